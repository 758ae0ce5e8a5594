// Writes the fuzz seed corpora (tests/fuzz/seeds/<target>/) with the engine's own writers:
// the pack writer, the XML writer, the image encoders, the game file, File stream and
// script value writers and the compressor. Formats the engine only reads (DDS, PVR, ETC1,
// BMP headers of other sizes, cache entry headers) are laid out field by field. It also
// writes the regression inputs of the faults found by fuzzing (tests/fuzz/regressions/).
// Usage: qel-fuzz-seeds <tests/fuzz folder>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Engine/GameManager.h"
#include "ClientCore/Network/EnvironmentXML.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/MessageQueue.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimKeyTrack.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/EditionData.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"
#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "fuzz/FuzzTargets.h"

namespace
{
// The folder given on the command line. main sets it before the first seed is made, because Put
// builds its output paths from it; Written and the engine's own savers use fuzz::DataFolder()
// instead, so half-made files stay out of the corpus.
std::string root;

// Writes one input to root/kind/target/name, where kind is "seeds" or "regressions". A file of
// that name is replaced, so names must differ within a target. A failed write is printed to stderr
// and the run goes on with the next input.
void Put(const char *kind, const char *target, const char *name, const std::string &bytes)
{
    const std::string folder = root + "/" + kind + "/" + target;
    // mkdir makes one level at a time, so the kind folder has to come before the target folder,
    // and root itself must exist already. The results are ignored on purpose: from the second
    // input on the folders are there and mkdir fails with "exists". A real failure shows up when
    // the file is written.
    mkdir((root + "/" + kind).c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    if (!TestTempDir::WriteFile(folder + "/" + name, bytes))
        std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), name);
}

// A plain function with the folder kind fixed, so that besides being called here it can be handed
// as a callback to NetworkSeeds and SoundSeeds, which then write into the same tree without
// knowing root.
void Seed(const char *target, const char *name, const std::string &bytes)
{
    Put("seeds", target, name, bytes);
}

// The counterpart of Seed for the regression tree, in the same signature, so that main can hand it
// to SoundRegressions. The writers in this program call Put with "regressions" directly.
void Regression(const char *target, const char *name, const std::string &bytes)
{
    Put("regressions", target, name, bytes);
}

// Four bytes, lowest first, whatever the byte order of the machine. The braces build the string
// from a list of characters, so zero bytes count: U32(1) is 01 00 00 00 and has length 4.
// U32(0x31545844) gives the letters DXT1, which is how the texture headers below spell their
// format.
std::string U32(u32 v)
{
    return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

// The length comes from the buffer and not from a terminator, so zero bytes inside a binary record
// survive the copy.
std::string Bytes(const Buffer &buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer.GetData()), buffer.GetSize());
}

// A file's bytes once written with the File writers.
template <typename Fill> std::string Written(Fill fill)
{
    File file;
    // The calls share one file name. That works because the bytes are taken from the File's buffer
    // before the function returns, and the file is not read back from disk. If it cannot be opened
    // the result is an empty string, which a caller would store as an empty input.
    if (!file.OpenForWrite((fuzz::DataFolder() + "/written").c_str(), true, 256))
        return std::string();
    fill(file);
    return Bytes(*file.GetBuffer());
}

// A vertex stream (format, count) followed by a 4-byte index stream of `indexCount`, saved
// as a mesh subset holds them; `fill` writes their contents first. Empty when either
// cannot be made.
template <typename Fill> std::string SavedStreams(u8 format, u32 vertexCount, u32 indexCount, Fill fill)
{
    // Both pointers start as null because the && below stops at the first failure: if the vertex
    // buffer cannot be made the index buffer is not tried, and the releases at the end must be
    // able to tell what exists.
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    std::string bytes;
    if (GFXVertexBuffer::Create(format, 0, 0, vertexCount, &vertices) &&
        GFXIndexBuffer::Create(4, 0, 0, indexCount, &indices))
    {
        fill(*vertices, *indices);
        bytes = Written(
            [&](File &f)
            {
                // The vertex stream goes first and the index stream follows with nothing between
                // them. The reader has to find the start of the second from the length of the
                // first, which is what these inputs exercise.
                vertices->Save(f);
                indices->Save(f);
            });
    }
    if (vertices)
        vertices->Release();
    if (indices)
        indices->Release();
    return bytes;
}

// Test pixels computed from the position alone, so a new run of the program gives the same bytes
// and the corpus does not change without reason. The second term sets neighbouring bytes apart:
// positions 0 to 4 hold 0, 41, 82, 4 and 45. Larger values wrap at 256 through the cast.
std::vector<u8> Picture(u32 width, u32 height, u32 bytesPerPixel)
{
    std::vector<u8> pixels(width * height * bytesPerPixel);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (u8)(i * 7 / 5 + (i % 3) * 40);
    return pixels;
}

AIVariable Number(f32 value)
{
    AIVariable v;
    v.SetType(AIVariable::kTypeNumber);
    v.number = value;
    return v;
}

// Wraps a number in the given count of one-item tables, from the inside out: Nested(0) is the
// number 1, Nested(3) is {{{1}}}. The loop does not recurse, so the depth can be set far beyond
// what a recursive walk of the value could follow; Regressions asks for 2000.
AIVariable Nested(u32 levels)
{
    AIVariable value = Number(1.0f);
    for (u32 i = 0; i < levels; ++i)
    {
        AIVariable table;
        table.SetType(AIVariable::kTypeTable);
        table.table->Add(value);
        value = table;
    }
    return value;
}

// One table with a number, a string, a boolean, an XML document and a table three levels deep. It
// is shared by the script value, game file, AI model and environment seeds, so a value kind added
// here reaches those formats together. Hashtables are not among the items; AIModelSeeds adds one
// by itself.
AIVariable MixedTable()
{
    AIVariable table, text, flag, xml;
    table.SetType(AIVariable::kTypeTable);
    text.SetString(String("hello"));
    flag.SetType(AIVariable::kTypeBoolean);
    flag.boolean = 1;
    xml.SetType(AIVariable::kTypeXML);
    xml.xml->Parse("<a b=\"1\"><c/></a>");
    table.table->Add(Number(2.5f));
    table.table->Add(text);
    table.table->Add(flag);
    table.table->Add(xml);
    table.table->Add(Nested(3));
    return table;
}

void Packs()
{
    PakFile pack;
    Buffer script, xml, media;
    script.Append(40, "function onInit ( ) x = 1 + 2 end -- main");
    xml.Append(22, "<menu><item a='1'/></menu>");
    // 64 x 80 x 1 gives 5120 bytes, far more than the two text entries, so the pack holds one
    // entry of a clearly different size.
    const std::vector<u8> noise = Picture(64, 80, 1);
    media.Append((u32)noise.size(), noise.data());
    pack.AddSourceData(String("Games/Seed.gam"), script, false);
    pack.AddSourceData(String("Resources/XML/menu.xml"), xml, false);
    pack.AddSourceData(String("Resources/Sounds/a.ogg"), media, true);
    // The same buffer again under a second path, so the pack is built from two sources of equal
    // content.
    pack.AddSourceData(String("Copy/menu.xml"), xml, false);
    // The name set here, without folder or extension, and the folder passed to Build decide where
    // the pack lands: it is read back as seed.qmk in the data folder, and only when Build reports
    // success.
    pack.SetPath(String("seed"));
    String folder(fuzz::DataFolder().c_str());
    if (pack.Build(String(""), folder, false, true))
        Seed("Pack", "built.qmk", TestTempDir::ReadFile(fuzz::DataFolder() + "/seed.qmk"));
}

// Message records as the queue itself writes them: events to the user 7 and to an object in
// no scene with every argument kind, a state change and a variable set.
void MessageRecords()
{
    Game *game = Game::Create();
    GamePlayer *user = game->CreatePlayer(7, 0x80000000u, 0x80000000u);
    Object object;
    object.SetID(0x80000008u);
    MessageQueue *queue = game->GetMessageQueue();
    // Arguments are pushed first and the SendMessage after them sends what was pushed, so the
    // pushes must stay directly in front of their own message. The first string is the event,
    // state or variable name; what follows are its values.
    queue->PushStringArgument("onHit");
    queue->PushNumberArgument(3.0f);
    queue->PushStringArgument("x");
    queue->PushBooleanArgument(true);
    queue->PushObjectArgument(&object);
    queue->SendMessage(user, "Box", MessageQueue::kKindUserEvent);
    queue->PushStringArgument("onHit");
    // An object argument without an object, so the records hold the empty form of that argument
    // next to the real one sent above.
    queue->PushObjectArgument(nullptr);
    queue->SendMessage(&object, "Box", MessageQueue::kKindObjectEvent);
    queue->PushStringArgument("S");
    queue->SendMessage(user, "Box", MessageQueue::kKindUserStateChange);
    queue->PushStringArgument("v");
    queue->PushNumberArgument(1.5f);
    queue->SendMessage(&object, "Box", MessageQueue::kKindObjectVariableSet);
    Seed("MessageRecords", "records.bin", Bytes(queue->GetRecords()));
    // The game manager's hook sees the same records, and peers' events for the remote user
    // 5 and for the scene 4.
    const std::string arguments = char(2) + std::string(1, char(MessageQueue::kTagString)) + U32(6) +
                                  std::string("onHit", 6) + char(MessageQueue::kTagNumber) + U32(0x40400000u);
    std::string forwarded;
    for (const u8 kind : {MessageQueue::kKindUserEvent, MessageQueue::kKindSceneEvent})
    {
        // One record by hand: the kind byte, the target's id, the length of the name, the name,
        // then the argument block. Lengths count the closing zero, hence 4 for "Box" and 6 for
        // "onHit". The argument block is 17 bytes: the count 2, the tagged string, and the tagged
        // number 0x40400000, which is the float 3.0.
        const std::string rest = std::string(1, char(kind)) +
                                 U32(kind == MessageQueue::kKindUserEvent ? 5 : 4) + U32(4) +
                                 std::string("Box", 4) + arguments;
        // In front of a record stands its size in two bytes, low byte first, which does not count
        // itself. Here the record is 13 + 17 = 30 bytes, so the frame starts with 1E 00 and takes
        // 32 bytes.
        forwarded += std::string{char(rest.size()), char(rest.size() >> 8)} + rest;
    }
    Seed("QueueRecordFrames", "records.bin", Bytes(queue->GetRecords()) + forwarded);
    // A client's handshake, announce, scene join, diffusion list, hello, a message for user 5
    // and a voice frame, as a serving player receives them.
    const auto frame = [](char letter, u32 id1, u32 id2, const std::string &payload)
    { return "SMN3" + std::string(1, letter) + U32(u32(payload.size())) + U32(id1) + U32(id2) + payload; };
    // Cuts the first record out of the forwarded ones, the event for user 5, because the loop
    // above writes the user kind first. The size word gives 30, plus its own two bytes makes 32.
    // The u8 casts matter: a size byte of 0x80 or more would turn negative where char is signed.
    const std::string userRecord = forwarded.substr(0, 2 + (u8(forwarded[0]) | u8(forwarded[1]) << 8));
    // A frame is a 17-byte header, made of "SMN3", a letter, the payload size and two ids, and
    // then the payload; the frame helper fills in the size, so payloads can be edited freely. The
    // last frame packs two values in one word, 8000 in the low half and 1 in the high half, and is
    // followed by as many data bytes as its first word says, four.
    Seed("QMBINFrames", "session.bin",
         frame('T', 42, 4096, std::string(1, '\2') + U32(0)) + frame('S', 42, 4, U32(0)) +
             frame('T', 5, 1, U32(0) + U32(8) + std::string("Default", 8)) + frame('T', 5, 16, U32(3)) +
             frame('T', 5, 64, U32(0) + U32(1) + U32(6)) + frame('T', 5, 256, "") +
             frame('Y', 6, 4, U32(1) + U32(8) + std::string("Default", 8) + U32(2) + "U" + U32(6)) +
             frame('M', 5, 5, userRecord) + frame('N', 5, 0, U32(4) + U32(8000 | 1 << 16) + "abcd"));
    // Peers also send integers: a user variable set of each integer tag.
    std::string integers;
    // Relies on the integer tags having consecutive values from kTagS8 to kTagU32, ordered by
    // width: one byte up to kTagU8, two up to kTagU16, four after that. A tag placed between them
    // with another width would get the wrong number of value bytes.
    for (u8 tag = MessageQueue::kTagS8; tag <= MessageQueue::kTagU32; ++tag)
    {
        const u32 bytes = tag <= MessageQueue::kTagU8 ? 1 : tag <= MessageQueue::kTagU16 ? 2 : 4;
        // Two arguments, the variable name "v" and the integer. The value bytes are all FF, which
        // reads as -1 for a signed tag and as the largest value for an unsigned one, so a reader
        // that mixes up sign extension gives a visibly different number.
        const std::string rest = std::string(1, char(MessageQueue::kKindUserVariableSet)) + U32(7) + U32(4) +
                                 std::string("Box", 4) + char(2) + char(MessageQueue::kTagString) + U32(2) +
                                 std::string("v", 2) + char(tag) + std::string(bytes, '\xff');
        integers += std::string{char(rest.size()), char(rest.size() >> 8)} + rest;
    }
    Seed("MessageRecords", "integers.bin", integers);
    game->Release();
}

void Regressions()
{
    // A version-0 pack (no index check, a zero key) of one entry that claims 0xF0000000
    // bytes from one stored byte: 49 bytes that made every open reserve 4 GB.
    std::string record = U32(1) + "b" + U32(0) + U32(1) + U32(0xF0000000u) + U32(0) + std::string(2, '\0');
    // The fixed part is 25 bytes: a zero byte, the length 8 and eight name characters, then three
    // words. The entry record is 23 bytes, so the last word is 48, the position of the single
    // stored byte "x". If the record changes length this sum follows it, which is why it is
    // computed and not written as a number.
    std::string pack =
        std::string(1, '\0') + U32(8) + "    bomb" + U32(0) + U32(1) + U32(25 + (u32)record.size());
    Put("regressions", "Pack", "huge_size.qmk", pack + record + "x");

    // Tables whose items claim more than their chunks hold: 04 FFFFFFFF 05000000 again
    // and again made 2^(n+1) values.
    std::string bomb;
    // Twelve repeats of nine bytes, 108 in total. The explicit length 9 is needed because the
    // literal contains zero bytes and would otherwise end at the first of them.
    for (int i = 0; i < 12; ++i)
        bomb += std::string("\x04\xff\xff\xff\xff\x05\x00\x00\x00", 9);
    Put("regressions", "ScriptValue", "multiplying_items.bin", bomb);
    // Nesting deeper than any walk of the value can follow.
    Put("regressions", "ScriptValue", "deep_nesting.bin", Written([](File &f) { Nested(2000).Write(f); }));
    // A game whose initial environment holds that value.
    Game *game = Game::Create();
    // The name decides the file: Save writes Games/Deep.gam below the data folder, in the Games
    // folder that main makes before calling here.
    game->name = "Deep";
    *game->GetEnvironmentVariable(String("deep")) = Nested(2000);
    if (game->Save())
        Put("regressions", "GameFile", "deep_environment.gam",
            TestTempDir::ReadFile(fuzz::DataFolder() + "/Games/Deep.gam"));
    game->Release();
    // x = a or a or ... a: quadratic to compile.
    std::string chain = "x = a";
    // The loop adds 19999 operands to the first one, so the line has 20000 of them and is 100000
    // characters long before the line break.
    for (int i = 1; i < 20000; ++i)
        chain += " or a";
    Put("regressions", "LuaSource", "long_or_chain.lua", chain + "\n");
    // Records that read past themselves when trusted: no arguments (255 assumed), a count
    // of 200 behind one name, a name length of 4 GB, and a size word past the end.
    const std::string head =
        std::string(1, char(MessageQueue::kKindUserEvent)) + U32(7) + U32(4) + std::string("Box", 4);
    // The size words put in front of these bodies are correct; what is false is inside. The bodies
    // are 14, 20 and 19 bytes: a count of zero, a count of 200 with one string that claims two
    // bytes and has one, and a string that claims 0xFFFFFFFF bytes and has none.
    const std::string bodies[] = {head + char(0),
                                  head + char(200) + char(MessageQueue::kTagString) + U32(2) + "a",
                                  head + char(1) + char(MessageQueue::kTagString) + U32(0xFFFFFFFFu)};
    std::string hostile;
    for (const std::string &body : bodies)
        hostile += std::string{char(body.size()), char(body.size() >> 8)} + body;
    // After the three complete records comes a size word of 65535 with only the 13 bytes of the
    // head behind it, so the record ends long before its stated size.
    Put("regressions", "MessageRecords", "reads_past_records.bin", hostile + "\xff\xff" + head);
    // The same before the game manager's hook, with the arguments a native handler reads:
    // an object token, a string past the record, an unknown tag.
    Put("regressions", "QueueRecordFrames", "reads_past_records.bin", hostile + "\xff\xff" + head);
    const std::string handlerHead = std::string(1, char(MessageQueue::kKindUserEvent)) + U32(0) + U32(4) +
                                    std::string("Box", 4) + char(4) + char(MessageQueue::kTagString) +
                                    U32(6) + std::string("onHit", 6) + char(MessageQueue::kTagObject) +
                                    U32(9);
    // The shared head announces four arguments and holds two, the event name and an object token.
    // The first body adds a string that claims 0xFFFFFF00 bytes and has two, and ends one argument
    // short. The second adds the tag 11 with a word, and then a boolean tag with no value byte
    // after it.
    const std::string handlerBodies[] = {handlerHead + char(MessageQueue::kTagString) + U32(0xFFFFFF00u) +
                                             "ab",
                                         handlerHead + char(11) + U32(1) + char(MessageQueue::kTagBoolean)};
    std::string handlerRecords;
    for (const std::string &body : handlerBodies)
        handlerRecords += std::string{char(body.size()), char(body.size() >> 8)} + body;
    Put("regressions", "QueueRecordFrames", "handler_arguments.bin", handlerRecords);
}
// The bytes of a resource file below the data folder.
std::string DataFile(const std::string &relative)
{
    return TestTempDir::ReadFile(fuzz::DataFolder() + "/" + relative);
}

// The float's bits in the same low-byte-first order as U32: Float(1) is 00 00 80 3F. The bits are
// copied with memcpy because reading a float through an integer pointer is undefined in C++.
std::string Float(f32 value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

// A length and the characters, with no closing zero in either, unlike the names in the message
// records above, whose length counts it. Text("") is therefore just four zero bytes.
std::string Text(const std::string &text)
{
    return U32((u32)text.size()) + text;
}

// A skeleton and a skinned mesh written by their own writers, and older files laid out
// field by field.
void Meshes()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    // Parent folder first, since mkdir makes one level. The engine's Save calls below write into
    // these folders of the data folder, and DataFile reads the results from there.
    mkdir((fuzz::DataFolder() + "/Resources").c_str(), 0755);
    mkdir((fuzz::DataFolder() + "/Resources/Meshes").c_str(), 0755);
    mkdir((fuzz::DataFolder() + "/Resources/Skeletons").c_str(), 0755);
    GFXSkeleton *skeleton =
        static_cast<GFXSkeleton *>(factory->CreateResource(kResourceSkeleton, String("Seed")));
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateResource(kResourceMesh, String("Seed")));
    if (!skeleton || !mesh)
        return;
    for (const char *name : {"Hips", "Spine", "Arm"})
        skeleton->AddJoint(String(name));
    // Starts at 1 so that joint 0 keeps no parent; after that a joint takes the one before it as
    // parent, which makes a single chain of three. The rotation 0, 0.6, 0, 0.8 has length 1 (0.36
    // + 0.64), as a rotation quaternion needs.
    for (u32 i = 1; i < skeleton->GetJointCount(); ++i)
    {
        skeleton->GetJoint(i).parentKey = skeleton->GetJointKey(i - 1);
        skeleton->GetJoint(i).translation = {0.0f, 1.0f, 0.0f};
        skeleton->GetJoint(i).rotation = {0.0f, 0.6f, 0.0f, 0.8f};
    }
    if (skeleton->Save())
        Seed("Skeleton", "rig.ske", DataFile("Resources/Skeletons/Seed.ske"));

    // A 5 x 5 grid of 32 triangles with LODs, joints and tangents, and a triangle.
    GFXMeshSubset *grid = mesh->AddSubset();
    // Null until made, so the release loops after the block are right whether the creation chain
    // ran to its end or stopped at one of the four buffers.
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr, *lod = nullptr;
    GFXVertexBuffer *tangents = nullptr;
    if (grid && GFXVertexBuffer::Create(2, 0, 0, 25, &vertices) &&
        GFXIndexBuffer::Create(2, 0, 0, 96, &indices) && GFXIndexBuffer::Create(2, 0, 0, 3, &lod) &&
        GFXVertexBuffer::Create(4, 0, 0, 25, &tangents))
    {
        // A vertex takes 40 bytes. Vertex 7, for example, is at x 2, y 0.5, z 1. Byte 32 is set to
        // 255 and byte 36 alternates between 0 and 1, which keeps it within the two joint
        // references, Spine and Arm, added further down.
        for (u32 v = 0; v < 25; ++v)
        {
            const f32 p[3] = {(f32)(v % 5), (f32)(v / 5) * 0.5f, (f32)(v % 3)};
            std::memcpy(vertices->GetData() + v * 40, p, sizeof(p));
            vertices->GetData()[v * 40 + 32] = 255;
            vertices->GetData()[v * 40 + 36] = (u8)(v % 2);
        }
        u16 *out = reinterpret_cast<u16 *>(indices->GetData());
        // Sixteen squares, four to a row, over five vertices a row. a is the square's first
        // corner: for q = 5 it is 1 * 5 + 1 = 6, giving the triangles 6, 11, 7 and 7, 11, 12. Six
        // indices a square fill the 96 of the index buffer exactly, and the highest, 24, is the
        // last vertex.
        for (u32 q = 0; q < 16; ++q)
        {
            const u16 a = (u16)(q / 4 * 5 + q % 4);
            const u16 quad[6] = {a, (u16)(a + 5), (u16)(a + 1), (u16)(a + 1), (u16)(a + 5), (u16)(a + 6)};
            std::memcpy(out + q * 6, quad, sizeof(quad));
        }
        // The coarser level is one triangle. Just its second and third index are written here; the
        // first stays as the buffer was created.
        reinterpret_cast<u16 *>(lod->GetData())[1] = 5;
        reinterpret_cast<u16 *>(lod->GetData())[2] = 1;
        grid->SetVertexBuffer(vertices);
        grid->SetIndexBuffer(indices);
        grid->SetTangentBuffer(tangents);
        grid->AddLODIndexBuffer(lod, 0.5f);
        grid->AddJointReferenceByName(String("Spine"));
        grid->AddJointReferenceByName(String("Arm"));
        mesh->SetSkeleton(skeleton);
    }
    // Drops this function's own references, whether or not the block above was entered. The mesh
    // is saved after this point, so the subset has to hold the buffers by itself from the moment
    // they were set.
    for (GFXVertexBuffer *b : {vertices, tangents})
        if (b)
            b->Release();
    for (GFXIndexBuffer *b : {indices, lod})
        if (b)
            b->Release();
    if (mesh->Save())
        Seed("Mesh", "skinned.msh", DataFile("Resources/Meshes/Seed.msh"));
    mesh->Release();
    skeleton->Release();

    // Version 6: bounds without a box, joint names; version 1: the obsolete string.
    const std::string triangle = U32(0xFFFFFFFFu) + std::string(1, 1) + U32(3) + std::string{32, 1} +
                                 Float(1) + std::string(28, 0) + Float(0) + Float(2) + std::string(24, 0) +
                                 std::string(8, 0) + Float(-3) + std::string(20, 0);
    // Closes the hand-made triangle: three indices of two bytes, 0, 1 and 2. Its vertices are 32
    // bytes each with a single non-zero coordinate, (1, 0, 0), (0, 2, 0) and (0, 0, -3), so the
    // vertex stream is 96 bytes after its header.
    const std::string index = U32(3) + std::string{2, 0, 0, 1, 0, 2, 0};
    // The signature is the length 3 and "NcX", then the version byte. The bounds are the four
    // floats 0, 0, 0 and 3, and 3 is also the distance of the farthest vertex from the origin. The
    // joint names come after the index stream, behind their count of 2.
    Seed("Mesh", "v6.msh",
         U32(3) + "NcX" + std::string(1, 6) + U32(0) + Float(0) + Float(0) + Float(0) + Float(3) + U32(1) +
             U32(0x5) + U32(0) + triangle + index + U32(2) + Text("Spine") + Text("Arm"));
    Seed("Mesh", "v1.msh",
         U32(3) + "NcX" + std::string(1, 1) + U32(0) + U32(1) + U32(0x1) + U32(0) + triangle + index +
             Text("old"));
    // Each of the two joints starts with the length of its record, not counting that word, and the
    // sums must match what follows: 14 floats, the joint's name and its parent's name. Root has 56
    // + 8 + 4 = 68 bytes, its parent being the empty text; Child has 56 + 9 + 8 = 73. Changing a
    // name means changing the sum.
    Seed("Skeleton", "v1.ske",
         U32(3) + "NcX" + std::string(1, 1) + U32(0) + U32(2) + U32(14 * 4 + 8 + 4) + Text("Root") +
             std::string(6 * 4, 0) + Float(1) + std::string(3 * 4, 0) + Float(1) + std::string(12, 0) +
             Text("") + U32(14 * 4 + 9 + 8) + Text("Child") + Float(1) + std::string(5 * 4, 0) + Float(1) +
             std::string(3 * 4, 0) + Float(1) + std::string(12, 0) + Text("Root"));
}

// A chunk: its length, then the bytes.
std::string Chunk(const std::string &bytes)
{
    // The length does not include its own four bytes, so a reader can skip the chunk by it.
    // Chunk(U32(0)) is eight bytes, the length 4 and then a zero word.
    return U32((u32)bytes.size()) + bytes;
}

// A tagged vertex stream of `count` vertices of `stride` bytes each, all `fill`.
std::string VertexStreamBytes(u8 format, u8 stride, u32 count, char fill)
{
    // An 11-byte header and the data. In the bytes the stride comes before the format, the other
    // way round from the parameters. Three vertices of stride 4 give 11 + 12 = 23 bytes. The
    // product is taken in size_t so that a large count does not wrap.
    return U32(0xFFFFFFFFu) + std::string(1, 1) + U32(count) + std::string{char(stride), char(format)} +
           std::string((size_t)count * stride, fill);
}

// Mesh instance records: one written by the instance itself at version 50, and older
// layouts field by field; each input starts with its version byte.
void MeshInstances()
{
    GFXMesh *mesh = fuzz::MeshInstanceTargetMesh();
    Resource *material = Kernel::GetInstance()->GetResourceFactory()->FindResource(
        kResourceMaterial, String(fuzz::kMeshInstanceTargetMaterial));
    GFXVertexBuffer *colors = nullptr;
    GFXMeshInstance *instance = QEL_NEW(GFXMeshInstance, kMemMeshes);
    // All four are needed for a record the instance can write: the mesh and material the target
    // looks for by name, the instance, and a colour buffer of four vertices. The older layouts
    // below need none of them and are written in any case.
    if (mesh && material && instance && GFXVertexBuffer::Create(3, 0, 0, 4, &colors))
    {
        // Sixteen bytes are the whole buffer: four vertices of format 3, which takes four bytes a
        // vertex.
        std::memset(colors->GetData(), 0x7F, 16);
        instance->SetMesh(mesh);
        instance->options = 0x21;
        instance->opacity = 200;
        instance->SetSubsetMaterial(0, static_cast<GFXMaterial *>(material));
        instance->SetSubsetMaterial(1, static_cast<GFXMaterial *>(material));
        instance->SetVertexColors(0, colors);
        File file;
        const std::string path = fuzz::DataFolder() + "/instance-seed.bin";
        // Unlike Written, this reads the record back from disk, so the file has to be closed
        // before DataFile opens it. The instance does not write its version into the record, so
        // the byte 50 is put in front here.
        if (file.OpenForWrite(path.c_str(), true, 256) && instance->Save(file) && file.Close())
            Seed("MeshInstance", "v50.bin", std::string(1, char(50)) + DataFile("instance-seed.bin"));
    }
    if (colors)
        colors->Release();
    if (instance)
        QEL_DELETE(instance);

    const std::string name = Chunk(Text(fuzz::kMeshInstanceTargetMesh));
    // In these lists a byte of 255 comes before an item that is present, and a 0 stands alone for
    // one that is not. Of the two materials the first is named and the second is missing; in the
    // list built next it is the other way round, so both orders occur.
    const std::string materials = Chunk(U32(2) + std::string(1, char(255)) +
                                        Text(fuzz::kMeshInstanceTargetMaterial) + std::string(1, 0));
    const std::string uvs =
        Chunk(U32(2) + std::string(1, 0) + std::string(1, char(255)) + VertexStreamBytes(7, 8, 4, 0x3F));
    // The colour stream of this record has three vertices, where the other records carry four, so
    // a reader also meets a count that differs from theirs.
    Seed("MeshInstance", "v48-lightmap.bin",
         std::string(1, char(48)) + U32(0x45) + std::string{char(255), 3, 0, 2, 0} + name + materials +
             Chunk(U32(1) + std::string(1, char(255)) + VertexStreamBytes(3, 4, 3, 0x40)) + uvs);
    Seed("MeshInstance", "v20-coloured.bin",
         std::string(1, char(20)) + U32(0xFF) + std::string(1, char(128)) + name + materials +
             Chunk(U32(1) + std::string(1, char(255)) + VertexStreamBytes(3, 4, 4, char(0xC0))));
    // Where version 20 has one byte, 128, this layout has two floats, 0.5 and 0. The colour list
    // is present but has a count of zero.
    Seed("MeshInstance", "v10-opacity.bin",
         std::string(1, char(10)) + U32(0x12) + Float(0.5f) + Float(0.0f) + name + materials + Chunk(U32(0)));
    // The oldest layout has no mesh name and no materials: after the version byte come the count
    // and the colour stream directly, without a chunk length around them.
    Seed("MeshInstance", "v1-colours.bin",
         std::string(1, char(1)) + U32(1) + std::string(1, char(255)) + VertexStreamBytes(3, 4, 4, 0x10));
}
} // namespace

// A group holding a light and an occluder with two triangles, as its own record.
Object *SeedGroup()
{
    ObjectFactory *objects = WorldContext::Get().objectFactory;
    // The parent is a group and a camera at once because SceneSeeds also makes it the scene's
    // active camera. The ids 1, 2 and 3 are fixed: the tag "Lamp" set there refers to id 2, the
    // light.
    Object *group = objects->CreateObject(Object::kAttributeGroup | Object::kAttributeCamera, 1);
    Object *light = objects->CreateObject(Object::kAttributeLight, 2);
    Object *occluder = objects->CreateObject(Object::kAttributeOccluder, 3);
    auto *triangles = static_cast<ObjectOccluderAttributes *>(occluder->GetAttribute(Object::kKindOccluder));
    triangles->AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    triangles->AddTriangle({0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    // Once a child is added, the reference from its creation is given up and the group is what
    // keeps it alive. The group's own reference passes to the caller, who must release it.
    for (Object *child : {light, occluder})
    {
        group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend);
        child->Release();
    }
    return group;
}

// Scene files and object records written by the scene's and the object's own writers, an
// old-version scene file written section by section, and inputs with counts no file holds.
void SceneSeeds()
{
    Object *group = SeedGroup();
    Seed("ObjectRecord", "group.rec", Written([&](File &f) { group->Save(f); }));
    Seed("ObjectRecord", "version15.rec",
         Written(
             [](File &f)
             {
                 // The fields follow in the order of the old layout, with the version 15 in the
                 // byte after the first word. The ten floats are written as one block of 40 bytes,
                 // and the two empty chunks at the end stand for parts this object does not have.
                 const f32 values[10] = {1, 2, 3, 0, 0, 0, 1, 1, 1, 1};
                 f.WriteUInt32(2);
                 f.WriteByte(15);
                 f.WriteByte(0);
                 f.WriteUInt16(0);
                 f.WriteUInt32(4);
                 f.WriteUInt32(0x1);
                 f.WriteString(String("dropped"));
                 f.WriteUInt32(0x20000);
                 f.WriteBytes(values, 4, 10);
                 f.WriteString(String());
                 f.WriteEmptyChunk();
                 f.WriteEmptyChunk();
             }));
    Put("regressions", "ObjectRecord", "triangle_count.rec",
        Written(
            [](File &f)
            {
                // The occluder is saved with no triangles at all, so the record is valid and short
                // before its count is overwritten.
                Object *o = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeOccluder, 5);
                o->Save(f);
                o->Release();
                // The occluder's count, after the header (96 bytes) and the chunk length.
                f.SetCursor(100);
                // Overwrites the zero count in place, which leaves a record that claims a billion
                // triangles and holds none. The position is 96 + 4 = 100; if the object's header
                // changes length it must be adjusted, or the number lands in another field.
                f.WriteUInt32(1000000000u);
            }));

    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Seed"));
    if (scene)
    {
        // Order matters here: the group goes into the scene before it is made the active camera
        // and before its child, the light with id 2, is given a tag.
        scene->AddObject(group);
        scene->SetActiveCamera(group);
        scene->SetObjectTag(String("Lamp"), 2);
        scene->fogDensity = 0.5f;
        Seed("SceneFile", "scene.scn",
             Written(
                 [&](File &f)
                 {
                     // A scene file is the signature, the version byte and then the sections.
                     // Those first parts are written by hand because WriteSections starts after
                     // them.
                     Resource::WriteSignature(f, kSignatureNcX);
                     f.WriteByte(Scene::kFileVersion);
                     scene->WriteSections(f);
                 }));
        // The scene lets go of its objects first. The group survives this because SeedGroup's
        // reference is still held and is released just after.
        scene->Clear();
        scene->Release();
    }
    group->Release();
    // Version 6: fog, ambient, background and shadow chunks, seven object lists (a camera in
    // the third), then the camera ID and the edition data.
    auto version6 = [](u32 objects, u32 tagCount)
    {
        // One writer for two layouts, chosen by tagCount. With 0 it writes version 6: four section
        // chunks and seven object lists. With any other value it writes version 40: fifteen
        // section chunks, one object list and a chunk of tags.
        return Written(
            [&](File &f)
            {
                Resource::WriteSignature(f, kSignatureNcX);
                f.WriteByte(tagCount ? 40 : 6);
                const u32 sections = tagCount ? 15 : 4;
                // Each section chunk gets the same eight bytes, a float and a word, whatever its
                // place. The chunk length lets a reader go on to the next one.
                for (u32 i = 0; i < sections; ++i)
                {
                    f.BeginWriteChunk();
                    f.WriteFloat(0.25f);
                    f.WriteUInt32(0x11223344u);
                    f.EndWriteChunk();
                }
                for (u32 list = 0; list < (tagCount ? 1u : 7u); ++list)
                {
                    // The condition groups as (list == 2 || tagCount) ? objects : 0. In version 6
                    // the third list has the objects and the other six are empty; in version 40
                    // the single list has them.
                    f.WriteUInt32(list == 2 || tagCount ? objects : 0);
                    // A body is written only for a count of exactly one. With 0x7FFFFFFF, as in
                    // the regression input, the count stands there with no object behind it.
                    if (list == 2 && objects == 1)
                    {
                        Object *camera = WorldContext::Get().objectFactory->CreateObject(1, 9);
                        f.BeginWriteChunk();
                        camera->Save(f);
                        f.EndWriteChunk();
                        camera->Release();
                    }
                }
                // The id of the active camera. It is the 9 that the camera above was created with,
                // so in the version 6 seed the reader finds the object it names.
                f.WriteUInt32(9);
                if (tagCount)
                {
                    f.BeginWriteChunk();
                    // The tag chunk announces tagCount names but holds one, "Ghost", with no
                    // object id after it.
                    f.WriteUInt32(tagCount);
                    f.WriteString(String("Ghost"));
                    f.EndWriteChunk();
                }
                f.WriteEmptyChunk();
            });
    };
    Seed("SceneFile", "version6.scn", version6(1, 0));
    Put("regressions", "SceneFile", "huge_counts.scn", version6(0x7FFFFFFFu, 0x10000000u));
}

// Program texts: a key, the vertex-uniform limit in steps of 8, then a text of the engine's
// own generators for that key.
void ProgramTexts()
{
    GFXDevice device;
    // The vertex text is built through this device, so its limits are set before the first call.
    // The fragment text comes from a static function that takes the key alone.
    device.caps.maxTextureUnits = 8;
    device.caps.maxVertexUniforms = 128;
    const auto seed = [](const char *name, u64 key, const char *text)
    {
        std::string bytes;
        // The 64-bit key goes in as eight bytes, lowest first. The byte 16 after it is the uniform
        // limit in steps of 8: 16 * 8 = 128, the value given to the device above. The two must
        // change together, or the text would be paired with a limit it was not generated for.
        for (int i = 0; i < 8; ++i)
            bytes += char(key >> (8 * i));
        Seed("ProgramText", name, bytes + char(16) + text);
    };
    // Zeroed first, so that a field not named below is off. The key is then packed from the
    // description and the text generated from that same key, which keeps key and text in
    // agreement.
    GFXVertexProgramDesc vertex = {};
    vertex.skinWeights = 2;
    vertex.dirLights = vertex.pointLights = vertex.flatPointLights = vertex.pointLightsSquaredFalloff = 1;
    vertex.specular = vertex.tangentFrame = vertex.heightFog = vertex.distanceFog = vertex.lightmapCoords = 1;
    vertex.texGen[0] = 1;
    vertex.texGen[1] = 3;
    vertex.texMatrix[1] = 1;
    const u64 vertexKey = GFXProgramKeyLayout::PackVertex(vertex);
    GFXFragmentProgramDesc fragment = {};
    fragment.ppDirLights = fragment.ppPointLights = fragment.ppFlatPointLights = 1;
    fragment.effectMode = 10;
    fragment.normalMap = fragment.normalMapStrength = fragment.specularMap = fragment.ppSpecular = 1;
    fragment.fog = fragment.alphaTest = fragment.fresnel[0] = fragment.lightmap = fragment.baseProjective = 1;
    const u64 fragmentKey = GFXProgramKeyLayout::PackFragment(fragment);
    // For both kinds of program there is a pair: key 0, with nothing switched on, and a key with
    // many features at once, so that the texts differ as much as possible.
    seed("vertex_key0.bin", 0, device.BuildGenericVertexProgramText(0));
    seed("vertex_lit.bin", vertexKey, device.BuildGenericVertexProgramText(vertexKey));
    seed("fragment_key0.bin", 0, GFXDevice::BuildGenericFragmentProgramText(0));
    seed("fragment_lit.bin", fragmentKey, GFXDevice::BuildGenericFragmentProgramText(fragmentKey));
}

// High byte first, the byte order of TrueType files. Only the low 16 bits are kept, so a negative
// number is passed as 0x10000 less its size: 0x10000 - 200 is stored as FF 38, which reads as
// -200.
std::string BE16(u32 v)
{
    return std::string{char(v >> 8), char(v)};
}

std::string BE32(u32 v)
{
    return BE16(v >> 16) + BE16(v);
}

// The smallest TrueType file FreeType draws: the glyphs .notdef, 'A' (a triangle) and 'B' (a
// square) with their metrics and a format 4 character map, laid out table by table.
std::string TinyTrueType()
{
    // The font's header table, 54 bytes, with 1000 units to the em. The zero just before the last
    // field chooses the short form of the glyph index, where offsets are stored halved. That
    // choice is why glyphs below are padded to an even length and why loca divides by two.
    const std::string head = BE32(0x10000) + BE32(0x10000) + BE32(0) + BE32(0x5F0F3CF5) + BE16(0xB) +
                             BE16(1000) + std::string(16, '\0') + BE16(0) + BE16(0) + BE16(1000) +
                             BE16(1000) + BE16(0) + BE16(8) + BE16(2) + BE16(0) + BE16(0);
    // The final 3 is the number of width entries. It must match the three pairs in hmtx and the
    // glyph count of 3 in maxp, so a new glyph changes all of these tables.
    const std::string hhea = BE32(0x10000) + BE16(800) + BE16(0x10000 - 200) + BE16(0) + BE16(1000) +
                             BE16(0) + BE16(0) + BE16(1000) + BE16(1) + BE16(0) + BE16(0) +
                             std::string(8, '\0') + BE16(0) + BE16(3);
    const std::string maxp =
        BE32(0x10000) + BE16(3) + BE16(4) + BE16(1) + std::string(4, '\0') + BE16(2) + std::string(16, '\0');
    const std::string hmtx = BE16(500) + BE16(0) + BE16(600) + BE16(0) + BE16(700) + BE16(0);
    // One contour of on-curve points with 16-bit coordinate deltas.
    const auto glyph = [](const std::vector<int> &xs, const std::vector<int> &ys)
    {
        // One contour, a bounding box of 0, 0 to 500, 700 shared by both shapes, the index of the
        // last point, no instructions, and one flag byte a point. The flag 1 says the point is on
        // the curve and its deltas take 16 bits.
        std::string g = BE16(1) + BE16(0) + BE16(0) + BE16(500) + BE16(700) + BE16(u32(xs.size() - 1)) +
                        BE16(0) + std::string(xs.size(), '\x01');
        // Coordinates are steps from the previous point, the x values first and then the y values.
        // The triangle's steps 0, 250, 250 and 0, 700, -700 give the points (0, 0), (250, 700) and
        // (500, 0). The mask turns a negative step into its 16-bit form.
        for (int x : xs)
            g += BE16(u32(x) & 0xFFFF);
        for (int y : ys)
            g += BE16(u32(y) & 0xFFFF);
        // Keeps the length even so that halving it in loca loses nothing. The triangle is 29 bytes
        // and becomes 30; the square is 34 and stays as it is.
        if (g.size() % 2)
            g += '\0';
        return g;
    };
    const std::string triangle = glyph({0, 250, 250}, {0, 700, -700});
    const std::string square = glyph({0, 0, 500, 0}, {0, 600, 0, -600});
    const std::string glyf = triangle + square;
    // Four offsets for three glyphs, in units of two bytes: 0, 0, 15 and 32. Glyph 0, .notdef,
    // begins and ends at 0 and so has no outline.
    const std::string loca = BE16(0) + BE16(0) + BE16(u32(triangle.size() / 2)) + BE16(u32(glyf.size() / 2));
    // The character map has one range, 0x41 to 0x42, and the closing range at 0xFFFF that the
    // format requires. The glyph is the code plus a delta: with -64, 'A' (65) gives 1 and 'B' (66)
    // gives 2. The closing range adds 1 and wraps to glyph 0. The 32 is the subtable's length in
    // bytes.
    const std::string cmap = BE16(0) + BE16(1) + BE16(3) + BE16(1) + BE32(12) + BE16(4) + BE16(32) + BE16(0) +
                             BE16(4) + BE16(4) + BE16(1) + BE16(0) + BE16(0x42) + BE16(0xFFFF) + BE16(0) +
                             BE16(0x41) + BE16(0xFFFF) + BE16(0x10000 - 64) + BE16(1) + BE16(0) + BE16(0);
    // Listed in order of their tags, since readers may search the directory by halving it. A new
    // table has to be put in its alphabetical place.
    const std::pair<const char *, std::string> tables[] = {{"cmap", cmap}, {"glyf", glyf}, {"head", head},
                                                           {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca},
                                                           {"maxp", maxp}};
    const u32 count = sizeof(tables) / sizeof(*tables);
    // The 64 and 2 are the search helpers for the largest power of two within the count: four
    // tables of 16 bytes, and its logarithm. The last value is the remainder, 7 * 16 - 64 = 48.
    // They hold for four to seven tables; with eight they would be 128 and 3.
    std::string directory = BE32(0x10000) + BE16(count) + BE16(64) + BE16(2) + BE16(count * 16 - 64);
    std::string data;
    // Table data starts after the 12-byte header and seven 16-byte entries, at 124. The first
    // table, cmap, is 44 bytes, so glyf begins at 168.
    u32 offset = 12 + count * 16;
    for (const auto &table : tables)
    {
        // Pads to a multiple of four. The outer remainder keeps an aligned table as it is: 44
        // bytes get 0 more and not 4, while the 54 of head get 2. The checksum loop reads four
        // bytes at a time and depends on this.
        std::string padded = table.second + std::string((4 - table.second.size() % 4) % 4, '\0');
        // The checksum is the sum of the padded table as big-endian words, and it is meant to wrap
        // at 32 bits. The u8 casts stop bytes of 0x80 and above from being extended with ones.
        u32 sum = 0;
        for (size_t i = 0; i < padded.size(); i += 4)
            sum += u32(u8(padded[i])) << 24 | u32(u8(padded[i + 1])) << 16 | u32(u8(padded[i + 2])) << 8 |
                   u8(padded[i + 3]);
        // The entry gives the true length, without the padding, while the running offset moves on
        // by the padded one.
        directory += std::string(table.first, 4) + BE32(sum) + BE32(offset) + BE32(u32(table.second.size()));
        offset += u32(padded.size());
        data += padded;
    }
    return directory + data;
}

// Declared ahead of its definition because the font seeds need a texture by name before that
// point.
Resource *Named(u32 type, const char *name);

// Fonts of every kind, a particle system and a trail, written by their own writers. The
// dynamic font carries a few bytes in place of a TrueType file (no third-party font here).
void Effects()
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    for (const char *folder : {"/Resources", "/Resources/Fonts", "/Resources/Particles", "/Resources/Trails"})
        mkdir((fuzz::DataFolder() + folder).c_str(), 0755);
    // The kinds are taken as consecutive numbers that end with the dynamic one, which is included.
    // Each kind gets a resource and a file of its own, from Kind0 upward.
    for (u8 kind = 0; kind <= GFXFont::kKindDynamic; ++kind)
    {
        const std::string name = "Kind" + std::to_string(kind);
        GFXFont *font = static_cast<GFXFont *>(factory->CreateResource(kResourceFont, String(name.c_str())));
        if (!font)
            continue;
        font->SetKind(kind);
        font->SetLanguage(kind == GFXFont::kKind8Bit ? GFXFont::kLanguageArabic : 0);
        font->SetGlyphWidth('a', 0.5f);
        // Bitmap fonts draw from the texture the font target writes as "Stone".
        if (kind != GFXFont::kKindDynamic)
            font->SetTexture(static_cast<GFXTexture *>(Named(kResourceTexture, "Stone")));
        if (kind == GFXFont::kKindDynamic)
        {
            const std::string path = fuzz::DataFolder() + "/notafont.bin";
            TestTempDir::WriteFile(path, std::string("\x00\x01\x00\x00\x00\x04\x00\x80", 8));
            // The result is not looked at: the font is saved next whether or not these eight bytes
            // were accepted. They begin like a TrueType file and stop within its table directory.
            font->SetFontDataFromFile(path.c_str());
        }
        if (font->Save())
            Seed("Font", (name + ".fnt").c_str(), DataFile("Resources/Fonts/" + name + ".fnt"));
        // The same dynamic font is given a real outline file and saved a second time over its
        // first file. The first version has already been copied into the corpus above, so the
        // order of the two saves matters.
        if (kind == GFXFont::kKindDynamic)
        {
            const std::string path = fuzz::DataFolder() + "/tiny.ttf";
            TestTempDir::WriteFile(path, TinyTrueType());
            font->SetPageSize(64);
            if (font->SetFontDataFromFile(path.c_str()) && font->Save())
                Seed("Font", "truetype.fnt", DataFile("Resources/Fonts/" + name + ".fnt"));
        }
        font->Release();
    }
    GFXParticleSystem *system =
        static_cast<GFXParticleSystem *>(factory->CreateResource(kResourceParticleSystem, String("Seed")));
    if (system && system->Save())
        Seed("Effect", "system.par", DataFile("Resources/Particles/Seed.par"));
    if (system)
        system->Release();
    GFXPolygonTrail *trail =
        static_cast<GFXPolygonTrail *>(factory->CreateResource(kResourcePolygonTrail, String("Seed")));
    if (trail && trail->Save())
        Seed("Effect", "trail.tra", DataFile("Resources/Trails/Seed.tra"));
    if (trail)
        trail->Release();
}

// An animation clip of two channels: a translation track that gets a per-frame track, a
// rotation track, and a float track under a slot nothing plays.
void AnimationSeeds()
{
    mkdir((fuzz::DataFolder() + "/Resources/AnimClips").c_str(), 0755);
    AnimClip *clip = static_cast<AnimClip *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateResource(kResourceAnimClip, String("Seed")));
    if (!clip)
        return;
    clip->AddChannelByName(String("Hip"));
    clip->AddChannelByName(String("Knee"));
    AnimChannel *hip = clip->GetChannelAt(0);
    hip->AddTrack(kAnimTrackTranslation);
    hip->GetTrack(kAnimTrackTranslation)->SetKeyType(kAnimKeyVector3);
    // Keys at frames 0, 3, 6 and 9, so there are gaps between them that playing the clip must
    // fill.
    for (u32 frame = 0; frame < 4; ++frame)
        hip->GetTrack(kAnimTrackTranslation)->InsertKey(frame * 3, Vector3{f32(frame), 0, 1});
    hip->AddTrack(7);
    hip->GetTrack(7)->SetKeyType(kAnimKeyFloat);
    hip->GetTrack(7)->InsertKey(2, 0.5f);
    AnimChannel *knee = clip->GetChannelAt(1);
    knee->AddTrack(kAnimTrackRotation);
    knee->GetTrack(kAnimTrackRotation)->SetKeyType(kAnimKeyQuaternion);
    // From no rotation at frame 0 to half a turn about the z axis at frame 5.
    knee->GetTrack(kAnimTrackRotation)->InsertKey(0, Quaternion{0, 0, 0, 1});
    knee->GetTrack(kAnimTrackRotation)->InsertKey(5, Quaternion{0, 0, 1, 0});
    if (clip->Save())
        Seed("AnimClip", "clip.ani", DataFile("Resources/AnimClips/Seed.ani"));
    clip->Release();
}

// Model files: one written as the model writer lays it out around a group record, one of
// version 2; stored sector trees (after their version byte) of a sectorized scene.
void ModelAndSectorSeeds()
{
    Object *group = SeedGroup();
    auto model = [&](u8 version)
    {
        return Written(
            [&](File &f)
            {
                Resource::WriteSignature(f, kSignatureNcX);
                f.WriteUInt32(0);
                f.WriteByte(version);
                f.WriteByte(0);
                f.WriteUInt16(0);
                // The version decides the shape. Version 6 has a chunk with one named entry, then
                // the word 0x55 and the group. Version 2 has a zero word, 0x55, a string and four
                // floats that come from the older layouts, and then the same group. A field must
                // be written under the same version test as the reader applies, or what follows
                // shifts.
                if (version >= 6)
                {
                    f.BeginWriteChunk();
                    f.WriteUInt32(1);
                    f.WriteByte(1);
                    f.WriteString(String("Rock"));
                    f.EndWriteChunk();
                }
                else
                    f.WriteUInt32(0);
                f.WriteUInt32(0x55);
                if (version <= 3)
                    f.WriteString(String("Old"));
                if (version <= 4)
                {
                    const f32 dropped[4] = {1, 2, 3, 4};
                    f.WriteBytes(dropped, 4, 4);
                }
                f.BeginWriteChunk();
                group->Save(f);
                f.EndWriteChunk();
            });
    };
    Seed("ModelFile", "group.mdo", model(6));
    Seed("ModelFile", "version2.mdo", model(2));
    // The lambda uses the group by reference, so it is released only after both model files have
    // been written.
    group->Release();

    Scene *scene = WorldContext::Get().sceneFactory->GetScene(String("Sectors"));
    if (!scene)
        return;
    // Three shapes spread over 100 units in x and 50 in z, to give the sector manager something to
    // divide. The position is applied to a shape before it joins the scene, and the scene is
    // sectorized once the three are in.
    for (f32 x : {-40.0f, 0.0f, 60.0f})
    {
        Object *shape = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeShape, 0);
        shape->transform.SetTranslation({x, 0.0f, x * 0.5f}, Transform::kParentSpace);
        shape->UpdateTransforms(true);
        scene->AddObject(shape);
        shape->Release();
    }
    scene->GetSectorManager()->Sectorize();
    // A 3 x 3 grid with a lone node beside it: two clusters.
    SceneNavigationManager *mesh = scene->GetNavigationManager();
    // Nodes one unit apart: i = 5 is at (1, 0, 2). The tenth node is 8.5 units from its nearest
    // neighbour at (2, 0, 2), which leaves it outside the grid's cluster. Build has to run after
    // the last node is added and before the mesh is saved.
    for (u32 i = 0; i < 9; ++i)
        mesh->AddNode({static_cast<f32>(i / 3), 0.0f, static_cast<f32>(i % 3)});
    mesh->AddNode({8.0f, 0.5f, 8.0f});
    mesh->Build();
    Seed("NavigationMesh", "grid.bin", Written([&](File &f) { mesh->Save(f); }));
    // Two lightmaps, RGB and 5:6:5, compressed; and the raw form of the first block version.
    const u8 pixels[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const auto lightmaps = [&](u8 version)
    {
        return Written(
            [&](File &f)
            {
                f.WriteByte(version);
                f.WriteUInt32(2);
                for (u32 id = 1; id <= 2; ++id)
                {
                    // Four pixels take 12 bytes as RGB and 8 as 5:6:5, and the format byte is the
                    // id less one. The second lightmap simply uses the first 8 of the same 12
                    // bytes. The size written is the unpacked one in both versions, though version
                    // 2 stores the pixels compressed.
                    const u32 size = id == 1 ? 12 : 8;
                    f.WriteUInt32(id);
                    f.WriteByte((u8)(id - 1));
                    f.WriteUInt16(2);
                    f.WriteUInt16(2);
                    f.WriteUInt32(size);
                    if (version >= 2)
                        f.WriteCompressed(pixels, 1, size);
                    else
                        f.WriteBytes(pixels, 1, size);
                }
            });
    };
    Seed("Lightmaps", "two.bin", lightmaps(2));
    Seed("Lightmaps", "raw.bin", lightmaps(1));
    Seed("SectorTree", "tree.bin",
         Written(
             [&](File &f)
             {
                 f.WriteByte(Scene::kFileVersion);
                 scene->GetSectorManager()->Save(f);
             }));
    scene->Clear();
    scene->Release();
}

// The resource named `name` of a type, unloaded: what the writers need of a map they name.
Resource *Named(u32 type, const char *name)
{
    return Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(type, String(name), false);
}

// Texture files of every reader, each behind the byte that picks its extension (the order of
// the texture target: tga, dds, ddz, jpg, pvr, etc) and the byte of device capabilities.
void TextureSeeds()
{
    const auto texture = [](const char *name, u8 extension, u8 caps, const std::string &file) {
        Seed("Texture", name, std::string{char(extension), char(caps)} + file);
    };
    const std::vector<u8> rgb = Picture(8, 4, 3), rgba = Picture(5, 3, 4);
    for (bool rle : {false, true})
    {
        // The buffer is made for the largest result the encoder can give, and length says how much
        // of it was used; only that part becomes the seed. The sides 8 x 4 and 5 x 3 give one even
        // picture and one odd one.
        std::vector<u8> out(ImageUtils::GetTGAEncodedCapacity(8, 4, 3));
        u32 length = 0;
        if (ImageUtils::EncodeTGA(8, 4, 3, rgb.data(), out.data(), &length, rle, false))
            texture(rle ? "rle.tga" : "raw.tga", 0, rle ? 4 : 16,
                    std::string(out.begin(), out.begin() + length));
        std::vector<u8> out4(ImageUtils::GetTGAEncodedCapacity(5, 3, 4));
        if (ImageUtils::EncodeTGA(5, 3, 4, rgba.data(), out4.data(), &length, rle, false))
            texture(rle ? "rle32.tga" : "raw32.tga", 0, rle ? 8 : 40,
                    std::string(out4.begin(), out4.begin() + length));
    }
    // DDS: the magic and the 124-byte header, then the levels.
    const auto dds = [](const char *magic, u32 width, u32 height, u32 mips, u32 fourCC, u32 bits, u32 flags,
                        u32 linearSize)
    {
        // The magic and seven words make 32 bytes, and the 44 zero bytes after them bring the
        // pixel format to its place at 76. With its 32 bytes and the last 20 the header is 128
        // bytes long, so level data starts there.
        std::string h = std::string(magic, 4) + U32(124) + U32(0x1007 | 0x20000) + U32(height) + U32(width) +
                        U32(linearSize) + U32(0) + U32(mips);
        h += std::string(44, '\0');
        h += U32(32) + U32(flags) + U32(fourCC) + U32(bits) + U32(0xFF0000) + U32(0xFF00) + U32(0xFF) +
             U32(0xFF000000u);
        h += U32(0x1000) + std::string(16, '\0');
        return h;
    };
    // A block with two colours, FFFF and 0000, and a two-bit choice for each of its 16 pixels. The
    // byte 1B holds the choices 3, 2, 1 and 0, so a row shows the two colours and both blends
    // between them. Because the first colour is the larger, the block has four colours and no
    // transparency.
    const std::string dxt1Blocks = std::string("\xff\xff\x00\x00\x1b\x1b\x1b\x1b", 8);
    std::string dxt1Chain;
    // The 8 x 8 level takes four blocks of 4 x 4 pixels. A smaller level still takes one whole
    // block.
    for (u32 i = 0; i < 4 + 1 + 1; ++i)
        dxt1Chain += dxt1Blocks;
    texture("dxt1.dds", 1, 0, dds("DDS ", 8, 8, 4, 0x31545844, 0, 4, 32) + dxt1Chain);
    texture("dxt1-decoded.dds", 1, 1 | 4, dds("DDS ", 8, 8, 4, 0x31545844, 0, 4, 32) + dxt1Chain);
    std::string dxt5;
    // An 8 x 4 picture is two blocks of 16 bytes, matching the 32 in the header. The alpha half
    // starts with the ends 0x10 and 0xF0; since the first is the smaller, the format uses four
    // blends between them plus the fixed values 0 and 255.
    for (u32 i = 0; i < 2; ++i)
        dxt5 += std::string("\x10\xf0\x92\x24\x49\x92\x24\x49", 8) + dxt1Blocks;
    texture("dxt5-decoded.dds", 1, 1 | 8 | 16, dds("DDS ", 8, 4, 1, 0x35545844, 0, 4, 32) + dxt5);
    // DXT3 keeps four bits of alpha a pixel in front of the colour block, so eight bytes of 0x77
    // give all 16 pixels the alpha 7 of 15.
    texture("dxt3-decoded.dds", 1, 1,
            dds("DDS ", 4, 4, 1, 0x33545844, 0, 4, 16) + std::string(8, '\x77') + dxt1Blocks);
    const std::vector<u8> bgr = Picture(4, 2, 3), bgra = Picture(4, 4, 4);
    texture("bgr.dds", 1, 4, dds("DDS ", 4, 2, 1, 0, 24, 0x40, 24) + std::string(bgr.begin(), bgr.end()));
    // Three levels of four-byte pixels: 4 x 4 takes 64 bytes, and the 20 bytes after it are the 2
    // x 2 level (16) and the 1 x 1 level (4).
    texture("bgra.dds", 1, 8 | 32,
            dds("DDS ", 4, 4, 3, 0, 32, 0x41, 64) + std::string(bgra.begin(), bgra.end()) +
                std::string(20, '\x40'));
    // DDZ: the same header after its magic, then the levels packed by zlib.
    {
        const std::string plain = dxt1Chain;
        std::vector<u8> packed(Compression::GetZlibBound(plain.size()));
        // Goes in as the room in the buffer and comes back as the bytes used, so the packed body
        // must be cut to it.
        u32 packedSize = (u32)packed.size();
        if (Compression::CompressZlib(plain.data(), (u32)plain.size(), packed.data(), &packedSize))
        {
            const std::string body(packed.begin(), packed.begin() + packedSize);
            texture("dxt1.ddz", 2, 0, dds("DDZ ", 8, 8, 4, 0x31545844, 0, 4, 32) + body);
            texture("dxt1-decoded.ddz", 2, 1, dds("DDZ ", 8, 8, 4, 0x31545844, 0, 4, 32) + body);
        }
    }
    {
        const std::vector<u8> photo = Picture(16, 8, 3);
        std::vector<u8> out(4096);
        u32 length = (u32)out.size();
        if (ImageUtils::EncodeJPG(16, 8, 3, photo.data(), out.data(), &length, 80))
            texture("photo.jpg", 3, 0, std::string(out.begin(), out.begin() + length));
        const std::vector<u8> odd = Picture(13, 7, 3);
        // Set again because the first encode replaced it with the size of its own result, which
        // would leave the second picture too little room. The sides 13 x 7 are not multiples of
        // the 8-pixel JPEG block, unlike the first picture's.
        length = (u32)out.size();
        if (ImageUtils::EncodeJPG(13, 7, 3, odd.data(), out.data(), &length, 50))
            texture("odd.jpg", 3, 4 | 16, std::string(out.begin(), out.begin() + length));
    }
    // The legacy PVR header (also ETC's): size, height, width, levels after the first, pixel
    // type, data size, bits, masks, the alpha mask, "PVR!", surfaces.
    const auto pvr = [](u32 width, u32 height, u32 levels, u32 type, u32 alpha, const std::string &body)
    {
        // Thirteen words, 52 bytes, which is also the value of the first. The data size is taken
        // from the body, so a changed body keeps the header right.
        return U32(52) + U32(height) + U32(width) + U32(levels) + U32(type) + U32((u32)body.size()) + U32(4) +
               U32(0) + U32(0) + U32(0) + U32(alpha) + "PVR!" + U32(1) + body;
    };
    // Three levels after the first make four. At 4 bits a pixel an 8 x 8 picture is 32 bytes, and
    // that is the smallest level the format stores, so the three smaller ones take 32 as well.
    texture("pvrtc4.pvr", 4, 64, pvr(8, 8, 3, 25, 1, std::string(32 + 32 + 32 + 32, '\x5a')));
    texture("pvrtc2.pvr", 4, 64, pvr(16, 8, 0, 24, 0, std::string(32, '\x33')));
    // An 8 x 4 picture is two ETC1 blocks of 8 bytes; the next level, 4 x 2, still takes a whole
    // block, which gives 16 + 8.
    texture("etc1.etc", 5, 128, pvr(8, 4, 1, 0x36, 0, std::string(16 + 8, '\x12')));
}

// Materials of every map kind over the resources the targets write as "Stone".
void MaterialSeeds()
{
    mkdir((fuzz::DataFolder() + "/Resources/Materials").c_str(), 0755);
    mkdir((fuzz::DataFolder() + "/Resources/TextureClips").c_str(), 0755);
    mkdir((fuzz::DataFolder() + "/Resources/RenderMaps").c_str(), 0755);
    mkdir((fuzz::DataFolder() + "/Resources/PixelMaps").c_str(), 0755);
    GFXTexture *stone = static_cast<GFXTexture *>(Named(kResourceTexture, "Stone"));
    GFXTextureClip *clip = static_cast<GFXTextureClip *>(Named(kResourceTextureClip, "Stone"));
    GFXRenderMap *renderMap = static_cast<GFXRenderMap *>(Named(kResourceRenderMap, "Stone"));
    GFXPixelMap *pixelMap = static_cast<GFXPixelMap *>(Named(kResourcePixelMap, "Stone"));
    // Every round makes, saves and releases a material of the same name, so the rounds share one
    // file and each must be copied into the corpus before the next begins. Between them the rounds
    // put a texture, a texture clip, a render map and a pixel map into the two effect map slots.
    for (u32 kind = 0; kind < 3; ++kind)
    {
        GFXMaterial *material = static_cast<GFXMaterial *>(Named(kResourceMaterial, "Seed"));
        material->SetLightingEnabled(true);
        material->SetBlendingMode(u8(kind + 1));
        if (kind == 0)
        {
            material->SetEffectMap0Texture(stone);
            material->SetEffectMap1TextureClip(clip);
            material->SetNormalMapTexture(stone);
            material->SetSpecularMapTextureClip(clip);
            if (material->GetOrCreateTexGen())
                material->GetTexGen(0)->mode = 2;
        }
        else if (kind == 1)
        {
            material->SetEffectMap0RenderMap(renderMap);
            material->SetEffectMap1PixelMap(pixelMap);
            material->GetOrCreateTexGen1();
        }
        else
        {
            material->SetEffectMap0PixelMap(pixelMap);
            material->SetEffectMap1Texture(stone);
            material->SetSpecularMapTexture(stone);
        }
        if (material->Save())
            Seed("Material", ("kind" + std::to_string(kind) + ".mat").c_str(),
                 DataFile("Resources/Materials/Seed.mat"));
        material->Release();
    }
    // Two frames of one texture and a third whose texture has no file, so the reader also has to
    // cope with a frame it cannot load.
    clip->AddFrame(stone);
    clip->AddFrame(stone);
    clip->AddFrame(static_cast<GFXTexture *>(Named(kResourceTexture, "Missing")));
    clip->SetCycleDuration(0.5f);
    if (clip->Save())
        Seed("TextureClip", "frames.txc", DataFile("Resources/TextureClips/Stone.txc"));
    renderMap->SetWidth(32);
    renderMap->SetHeight(16);
    if (renderMap->Save())
        Seed("RenderMap", "map.rmp", DataFile("Resources/RenderMaps/Stone.rmp"));
    // 16 bytes asking for 65535 x 65000 pixels made two gigabytes of textures.
    renderMap->SetWidth(65535);
    // The same render map is saved over its first file with sides close to the 16-bit limit. The
    // normal seed was taken before this, so the order must stay.
    renderMap->SetHeight(65000);
    if (renderMap->Save())
        Put("regressions", "RenderMap", "huge_side.rmp", DataFile("Resources/RenderMaps/Stone.rmp"));
    // Pixel maps with a brush file of each kind the brushes read.
    if (pixelMap->Resize(16, 8) && pixelMap->Save())
    {
        const std::string map = DataFile("Resources/PixelMaps/Stone.pmp");
        const std::vector<u8> rgba = Picture(5, 3, 4), rgb = Picture(6, 4, 3);
        std::vector<u8> out(ImageUtils::GetTGAEncodedCapacity(5, 3, 4));
        u32 length = 0;
        // The byte before the brush tells its kind. The values are those of the texture inputs: 0
        // for TGA and 3 for JPEG.
        if (ImageUtils::EncodeTGA(5, 3, 4, rgba.data(), out.data(), &length, true, false))
            Seed("PixelMap", "tga-brush.bin",
                 fuzz::JoinParts(
                     {map, std::string(1, '\0') + std::string(out.begin(), out.begin() + length)}));
        std::vector<u8> jpeg(4096);
        length = (u32)jpeg.size();
        if (ImageUtils::EncodeJPG(6, 4, 3, rgb.data(), jpeg.data(), &length, 90))
            Seed("PixelMap", "jpg-brush.bin",
                 fuzz::JoinParts(
                     {map, std::string(1, '\3') + std::string(jpeg.begin(), jpeg.begin() + length)}));
    }
    // The list type is spelled out because the four pointers have different classes, and a bare
    // braced list in a for loop needs one common type.
    for (Resource *resource : std::initializer_list<Resource *>{stone, clip, renderMap, pixelMap})
        resource->Release();
}

// An AI model of every variable kind, a function, two states and handlers (one custom) as
// the model writer writes it; the same declarations in the older layout, field by field.
void AIModelSeeds()
{
    mkdir((fuzz::DataFolder() + "/Resources/AIModels").c_str(), 0755);
    AIModel *model = static_cast<AIModel *>(Named(kResourceAIModel, "Seed"));
    const auto variable = [&](const char *name, const AIVariable &value)
    {
        // Adds the name first and then fills the entry that the lookup returns, since the table
        // makes the entry and this only copies the value into it.
        model->variables.AddKey(String(name));
        model->variables.FindValue(String(name))->value.Copy(value);
    };
    variable("score", Number(1.0f));
    AIVariable text, flag, map, document;
    text.SetString(String("hi"));
    flag.SetType(AIVariable::kTypeBoolean);
    map.SetType(AIVariable::kTypeHashtable);
    document.SetType(AIVariable::kTypeXML);
    document.xml->Parse("<a b=\"1\"/>");
    variable("label", text);
    variable("flag", flag);
    variable("list", MixedTable());
    variable("map", map);
    variable("doc", document);
    model->functions.AddKey(String("add"));
    for (const char *state : {"Idle", "Run"})
        model->states.AddKey(String(state));
    model->initialState = "Idle";
    for (const char *handler : {"onInit", "onEnterFrame", "onPing"})
        model->handlers.AddKey(String(handler));
    model->handlers.FindValue(String("onPing"))->flags = AIModelHandler::kFlagCustom;
    if (model->Save())
        Seed("AIModel", "current.aim", DataFile("Resources/AIModels/Seed.aim"));
    model->Release();

    // Versions 1 and 3: two variable blocks, base functions and states with the initial state,
    // then meta functions and handlers.
    for (u8 version : {1, 3})
    {
        // Version 1 stores strings that version 3 no longer has: one in a function or handler
        // entry, four in a state entry. For version 3 this writes nothing, so the same calls below
        // serve both layouts.
        const auto extra = [&](File &f, u32 count)
        {
            if (version == 1)
                for (u32 i = 0; i < count; ++i)
                    f.WriteString(String("old"));
        };
        // A list is its count and then a chunk for each name, with the rest of the entry inside
        // the chunk. The callback must write only into the file it is handed, so that its bytes
        // are covered by the chunk length.
        const auto entries = [&](File &f, std::initializer_list<const char *> names, const auto &rest)
        {
            f.WriteUInt32((u32)names.size());
            for (const char *name : names)
            {
                f.BeginWriteChunk();
                f.WriteString(String(name));
                rest(f);
                f.EndWriteChunk();
            }
        };
        const auto variables = [&](File &f)
        {
            f.WriteUInt32(2);
            f.BeginWriteChunk();
            f.WriteString(String("score"));
            f.WriteUInt32(AIVariable::kTypeNumber);
            f.WriteString(String());
            f.WriteByte(0);
            // The type was already written as a word of its own further up, so only the payload
            // goes here and not the full value.
            Number(3.0f).WritePayload(f);
            f.EndWriteChunk();
            f.BeginWriteChunk();
            f.WriteString(String("label"));
            f.WriteUInt32(AIVariable::kTypeString);
            f.WriteString(String("note"));
            f.WriteByte(1);
            text.WritePayload(f);
            f.EndWriteChunk();
        };
        Seed("AIModel", ("version" + std::to_string(version) + ".aim").c_str(),
             Written(
                 [&](File &f)
                 {
                     Resource::WriteSignature(f, kSignatureNcX);
                     f.WriteByte(version);
                     variables(f);
                     entries(f, {"add"},
                             [&](File &g)
                             {
                                 g.WriteByte(0);
                                 extra(g, 1);
                             });
                     entries(f, {"Idle", "Run"}, [&](File &g) { extra(g, 4); });
                     // The initial state comes right after the list of states and names one of the
                     // two just written.
                     f.WriteString(String("Run"));
                     variables(f);
                     entries(f, {"add"}, [&](File &g) { extra(g, 1); });
                     entries(f, {"onInit", "onEnterFrame", "onPing"},
                             [&](File &g)
                             {
                                 extra(g, 1);
                                 // The handler's extra byte exists from version 3 on. With
                                 // versions 1 and 3 in the loop, one input has the string and the
                                 // other has the byte.
                                 if (version >= 3)
                                     g.WriteByte(0);
                             });
                 }));
    }
}

// A bank naming the clip the target writes beside it, and that clip: channels for the
// skinned object's joints and its own transform, with tracks of every slot.
void AnimBankSeeds()
{
    mkdir((fuzz::DataFolder() + "/Resources/AnimBanks").c_str(), 0755);
    AnimClip *clip = static_cast<AnimClip *>(Named(kResourceAnimClip, "Fuzz"));
    AnimBank *bank = static_cast<AnimBank *>(Named(kResourceAnimBank, "Seed"));
    for (const char *channel : {"Hip", "Knee", "Foot"})
        clip->AddChannelByName(String(channel));
    for (u32 c = 0; c < clip->GetChannelCount(); ++c)
    {
        AnimChannel *channel = clip->GetChannelAt(c);
        channel->AddTrack(kAnimTrackTranslation);
        channel->GetTrack(kAnimTrackTranslation)->SetKeyType(kAnimKeyVector3);
        channel->AddTrack(kAnimTrackRotation);
        channel->GetTrack(kAnimTrackRotation)->SetKeyType(kAnimKeyQuaternion);
        channel->AddTrack(kAnimTrackScale);
        channel->GetTrack(kAnimTrackScale)->SetKeyType(kAnimKeyVector3);
        // The three tracks have keys at different frames, so no two tracks change in step: for the
        // third channel the translation keys are at 2, 12 and 22, the rotation keys at 0, 7 and
        // 14, the scale keys at 0, 5 and 10. The even rotation keys are (0, 0, 0, 0.8), which is
        // shorter than a unit quaternion.
        for (u32 frame = 0; frame < 3; ++frame)
        {
            channel->GetTrack(kAnimTrackTranslation)
                ->InsertKey(frame * 10 + c, Vector3{f32(frame), f32(c), 0});
            channel->GetTrack(kAnimTrackRotation)
                ->InsertKey(frame * 7, Quaternion{0, 0.6f * f32(frame & 1), 0, 0.8f});
            channel->GetTrack(kAnimTrackScale)->InsertKey(frame * 5, Vector3{1, 1 + f32(frame), 1});
        }
    }
    // The same clip in slots 0 and 3, so the bank has a gap between its used slots and names one
    // clip twice.
    bank->SetClip(0, clip);
    bank->SetClip(3, clip);
    if (clip->Save() && bank->Save())
        Seed("AnimBank", "bank.bin",
             fuzz::JoinParts(
                 {DataFile("Resources/AnimBanks/Seed.anb"), DataFile("Resources/AnimClips/Fuzz.ani")}));
    bank->Release();
    clip->Release();
}

// A template of every component kind with actions of many commands, timers and an initial
// action, as the template writer writes it; the same command texts one a line.
void HUDSeeds()
{
    mkdir((fuzz::DataFolder() + "/Resources/HUD").c_str(), 0755);
    HUDTemplate *hud = static_cast<HUDTemplate *>(Named(kResourceHUDTemplate, "Seed"));
    Resource *stone = Named(kResourceTexture, "Stone");
    Resource *font = Named(kResourceFont, "Stone");
    Resource *renderMap = Named(kResourceRenderMap, "Stone");
    Resource *pixelMap = Named(kResourcePixelMap, "Stone");
    const u8 kinds[] = {kHUDComponentContainer, kHUDComponentButton,  kHUDComponentList,
                        kHUDComponentLabel,     kHUDComponentPicture, kHUDComponentEdit,
                        kHUDComponentProgress,  kHUDComponentSlider,  kHUDComponentRenderMap,
                        kHUDComponentPixelMap,  kHUDComponentCheck,   kHUDComponentMovie};
    // sizeof counts elements here only because the kinds are stored as single bytes. A wider
    // element type would make the loop run past the end of the array.
    for (u32 i = 0; i < sizeof(kinds); ++i)
    {
        // Components are named by their place in the list, A for the container up to L for the
        // movie, and the commands below use these letters. Moving a kind within the list would
        // make the commands address another kind of component.
        const char name[2] = {char('A' + i), 0};
        HUDTemplateComponent *c = hud->CreateComponent(String(name), kinds[i]);
        c->flags = 0xFF;
        c->position = {0.1f * f32(i), 0.5f};
        c->size = {0.3f, 0.2f};
        c->opacity = 180;
        c->zOrder = u8(i);
        c->text.text = "Seed text";
        c->text.height = 0.4f;
        c->firstAction = "show";
        c->secondAction = "tick";
        c->eventActions[0] = "show";
        c->listRowHeight = 0.2f;
        c->sliderMaximum = 10;
        // The first component, the container A, has no parent and becomes the parent of the eleven
        // others.
        if (i > 0)
            c->parentName = "A";
        c->SetResource(kHUDTemplateBackgroundImage, stone);
        c->SetResource(kHUDTemplateFont, font);
        c->SetResource(kHUDTemplateRenderMap, renderMap);
        c->SetResource(kHUDTemplatePixelMap, pixelMap);
        c->SetResource(kHUDTemplateCheckedIcon, stone);
    }
    // A command is its number in brackets and then arguments of the form <kind,length>text. The
    // length must equal the number of characters that follow: <2,5>hello, <1,3>128. Kind 4 holds
    // component letters, 5 the timer T, and 6 the names of actions, so these texts depend on the
    // names created in this function.
    const std::string commands[] = {
        "<9><4,1>D<1,3>128",
        "<12><4,1>D<1,3>255<1,1>0<1,3>200",
        "<10><4,1>B<1,3>0.5<1,3>0.2<1,1>1<1,3>300",
        "<29><4,1>D<2,5>hello",
        "<4><4,1>C<3,1>1",
        "<15><5,1>T",
        "<13><1,2>50",
        "<2><6,4>tick<8,1>1",
        "<26><4,1>A<1,3>255<1,1>0<1,1>0<1,3>255",
        "<35><4,1>F<2,4>edit",
        "<39><4,1>K<3,1>1",
        "<22><4,1>G<1,2>80<1,1>2<1,3>100",
        "<58><4,1>A<1,3>0.7",
        "<36><4,1>A",
        "<37><4,1>A",
        "<51><4,1>F<1,1>0",
        "<24><6,4>show",
    };
    HUDTemplateAction *show = hud->CreateAction(String("show"));
    std::string lines;
    for (const std::string &command : commands)
    {
        show->commands.Add(String(command.c_str()));
        lines += command + "\n";
    }
    HUDTemplateAction *tick = hud->CreateAction(String("tick"));
    tick->commands.Add(String("<9><4,1>B<1,2>90"));
    tick->commands.Add(String("<16><5,1>T"));
    // Ties the pieces together: the timer T, named by the commands <15> and <16>, runs the action
    // "tick" every 25 milliseconds.
    HUDTemplateTimer *timer = hud->CreateTimer(String("T"));
    timer->tickMilliseconds = 25;
    timer->onTickAction = "tick";
    hud->SetInitialAction(String("show"));
    if (hud->Save())
        Seed("HUDTemplate", "every_kind.hud", DataFile("Resources/HUD/Seed.hud"));
    // Written from the collected lines and not from the saved file, so this seed does not depend
    // on the template being saved.
    Seed("HUDCommands", "commands.txt", lines);
    // The command texts against the components the command target makes.
    Seed("HUDCommands", "components.txt",
         "<9><4,1>B<1,2>10\n<29><4,1>B<2,3>abc\n<35><4,1>D<2,2>de\n<12><4,1>J<1,3>255<1,1>3<1,2>90\n"
         "<15><5,1>T\n<2><6,5>other\n<13><1,3>100\n<39><4,1>F<3,1>1\n<54><4,1>E<1,1>0\n<67>\n");
    hud->Release();
    for (Resource *resource : {stone, font, renderMap, pixelMap})
        resource->Release();
}

// Environments: the server's document for the session's user, and the local file the game
// manager writes for it.
void EnvironmentSeeds()
{
    fuzz::ClientSession session;
    GamePlayer *user = session.User();
    if (!user)
        return;
    AIVariable text, flag;
    // Contains the characters that XML has to escape, so the written document holds entities and
    // the reader must turn them back.
    text.SetString(String("Ann <&> \"x\""));
    flag.SetType(AIVariable::kTypeBoolean);
    flag.boolean = 1;
    user->SetEnvironmentVariable(String("score"), Number(12.5f));
    user->SetEnvironmentVariable(String("name"), text);
    user->SetEnvironmentVariable(String("flag"), flag);
    user->SetEnvironmentVariable(String("bag"), MixedTable());
    Buffer document;
    // The writer gives the environment alone; the reply around it is the <R> element added here.
    if (EnvironmentXML::WriteEnvironment(user, String("save"), &document))
        Seed("EnvironmentReply", "reply.xml", "<R>" + Bytes(document) + "</R>");
    // The long spelling, with "Var", type names and the user's id, next to one short "V" with a
    // number for its type, so one document holds both forms.
    Seed("EnvironmentReply", "named.xml",
         "<Reply><VE userId=\"" + std::to_string(user->GetUserID()) +
             "\" name=\"x\"><Var type=\"NUMBER\" name=\"a\">1.5</Var><Var type=\"BOOLEAN\" name=\"b\">true"
             "</Var><V t=\"2\" n=\"c\">&lt;text&gt;</V></VE></Reply>");
    if (session.manager->SaveEnvironment(user, String("seed")))
        Seed("EnvironmentFile", "binary.qms",
             TestTempDir::ReadFile(std::string(session.manager->GetSaveFolder().GetBuffer()) + "/seed.qms"));
    // The XML form of a local file: format 1, the size, the document packed.
    const std::string xml = "<Env><VE><V t=\"1\" n=\"n\">2</V><V t=\"2\" n=\"s\">two</V></VE></Env>";
    std::vector<u8> packed(Compression::GetZlibBound(xml.size()));
    u32 packedSize = (u32)packed.size();
    // The unpacked size goes in front of the packed bytes because the zlib data does not state it.
    // The leading byte 1 marks the XML form, as opposed to the binary file saved above.
    if (Compression::CompressZlib(xml.data(), (u32)xml.size(), packed.data(), &packedSize))
        Seed("EnvironmentFile", "xml.qms",
             std::string(1, '\1') + U32((u32)xml.size()) +
                 std::string(packed.begin(), packed.begin() + packedSize));
}

// Plug-in manifests written by the XML writer: unsigned, and signed by blocks of both
// forms over the plug-in's library.
void PluginSeeds()
{
    XMLObject document;
    document.Parse("<manifest><plugin name=\"Fuzz\"><files><platform type=\"Linux\"><arch type=\"x86\">"
                   "libFuzz.so</arch></platform><platform type=\"BlackBerry\"><arch type=\"armle\">"
                   "libFuzz.so</arch></platform></files><certificate>MIIBszCCAVmgAwIBAgIJ AKxQ\n"
                   "</certificate></plugin></manifest>");
    String text;
    if (!document.ToString(text))
        return;
    // The manifest is the XML writer's text and not the literal above, so spacing and quoting are
    // what the engine itself produces.
    const std::string manifest = text.GetBuffer();
    Seed("PluginManifest", "unsigned.xml", manifest);
    const std::string library = "Plugins/Fuzz/Contents/BlackBerry/libFuzz.so";
    // The checksum is taken over the characters of the library's path, without a closing zero, and
    // not over the library's contents.
    const u32 key = CRC32::Compute((u32)library.size(), library.data());
    // A blank separates the XML from the binary block. Here the 128 bytes follow the key directly;
    // in the other form, below, a length word (6) comes before its six bytes.
    const std::string element =
        " " + U32(2) + U32(7) + U32(0) + U32(23) + U32(1) + U32(key) + std::string(128, '\x42');
    Seed("PluginManifest", "signed.xml", manifest + element);
    std::string attributeForm = manifest;
    const size_t open = attributeForm.find("<certificate>");
    // 13 is the length of "<certificate>". If the writer ever spelled the tag differently, find
    // would fail and the manifest would stay unchanged.
    if (open != std::string::npos)
        attributeForm.replace(open, 13, "<certificate kind=\"x\">");
    Seed("PluginManifest", "signed_attributes.xml",
         attributeForm + " " + U32(1) + U32(23) + U32(1) + U32(key) + U32(6) + "sign!!");
}

// Layer records of the current terrain version behind its version byte: a material layer
// covering two chunks (one masked), a vegetation layer of sprites of the texture "Stone"
// (that the target writes), and a curve layer of two curves.
void LayerSeeds()
{
    // Has to come first: it writes the resources that the lookup of "Stone" further down finds by
    // name.
    fuzz::WriteNamedResources();
    TerrainMaterialLayer material;
    material.textureName1 = "Stone";
    material.textureName3 = "Detail";
    material.coverage.AddChunk(0);
    material.coverage.AddChunk(5);
    // Chunk 5 gets a 2 x 2 mask with the values 0, 40, 80 and 120. Chunk 0 is covered without a
    // mask, so the record holds both cases.
    if (TerrainMaskMap *mask = material.coverage.FindMask(5))
        if (mask->SetSize(2))
            for (u32 i = 0; i < 4; ++i)
                mask->GetValues()[i] = u8(40 * i);
    TerrainVegetationLayer vegetation;
    vegetation.kind = TerrainVegetationLayer::kKindTexture;
    vegetation.name = "Ferns";
    vegetation.coverage.AddChunk(1);
    if (Resource *stone = fuzz::GetNamedResource(kResourceTexture, "Stone"))
    {
        vegetation.SetTexture(static_cast<GFXTexture *>(stone));
        stone->Release();
    }
    TerrainCurveLayer curves;
    curves.name = "Roads";
    curves.textureName1 = "Stone";
    for (u32 c = 0; c < 2; ++c)
    {
        const u32 index = curves.curves.AddEmpty(true);
        // The index 0xFFFFFFFF means the curve could not be added. The function then stops without
        // writing a seed, since that value must not be used as an index.
        if (index == 0xFFFFFFFFu)
            return;
        // Three points for the first curve and four for the second, on a parabola, so the curves
        // bend and differ in length.
        for (u32 p = 0; p < 3 + c; ++p)
            curves.curves.items[index].AddPoint(Vector3{f32(p), f32(c), f32(p * p)});
    }
    curves.chunks.Add(2);
    curves.chunks.Add(7);
    // The version byte 39 leads, and the three records are written on their own and joined in the
    // order material, vegetation, curves.
    Seed("TerrainLayers", "current.bin",
         std::string(1, char(39)) + fuzz::JoinParts({Written([&](File &f) { material.Write(f); }),
                                                     Written([&](File &f) { vegetation.Write(f); }),
                                                     Written([&](File &f) { curves.Write(f); })}));
}

// A height map written by its writer; terrain records of each height storage form, each
// followed by a layer's mask list with masks and a list of indices alone.
void TerrainSeeds()
{
    mkdir((fuzz::DataFolder() + "/Resources/HeightMaps").c_str(), 0755);
    TerrainHeightMap *map = static_cast<TerrainHeightMap *>(Named(kResourceHeightMap, "Seed"));
    if (map->SetSize(5, 4))
    {
        // Heights from -1 at the two edges where x or z is 0 up to 5 at the far corner (4 * 3 *
        // 0.5 - 1), so the map has values on both sides of zero.
        for (u16 z = 0; z < 4; ++z)
            for (u16 x = 0; x < 5; ++x)
                map->SetValue(x, z, f32(x * z) * 0.5f - 1.0f);
        map->SetThirdSize(7);
        map->SetSettingBytes(1, 2);
        if (map->Save())
            Seed("HeightMap", "grid.hmp", DataFile("Resources/HeightMaps/Seed.hmp"));
    }
    map->Release();
    // Heights over a range that fits bytes, shorts, and only floats.
    const f32 ranges[] = {2.0f, 300.0f, 1e6f};
    for (u32 form = 0; form < 3; ++form)
    {
        Seed("TerrainRecords", ("heights" + std::to_string(form) + ".bin").c_str(),
             Written(
                 [&](File &f)
                 {
                     TerrainChunkHeights heights;
                     // The resolutions are 3, 5 and 7 for the three forms, so the inputs differ in
                     // size as well as in storage. A refused resolution leaves the input empty.
                     if (!heights.SetResolution(u8(3 + 2 * form)))
                         return;
                     const u32 n = heights.GetResolution();
                     for (u32 z = 0; z < n; ++z)
                         for (u32 x = 0; x < n; ++x)
                             heights.SetHeight(z, x, ranges[form] * f32((x * 7 + z * 3) % n) / f32(n));
                     // The normals are computed from the heights, so this has to follow the loop
                     // and precede the write.
                     heights.ComputeNormals(false);
                     heights.SetFlags(form == 1 ? u8(TerrainChunkHeights::kFlagBorderNormals) : 0);
                     heights.Write(f);
                     TerrainLayerCoverage coverage;
                     coverage.AddChunk(3);
                     coverage.AddChunk(9);
                     // Chunk 3 gets a 4 x 4 mask with values from 0 to 240 in steps of 16, and
                     // chunk 9 stays without one.
                     if (TerrainMaskMap *mask = coverage.FindMask(3))
                         if (mask->SetSize(4))
                             for (u32 i = 0; i < 16; ++i)
                                 mask->GetValues()[i] = u8(i * 16);
                     coverage.Write(f);
                     // The list of indices alone: a count of 2 and then the chunk numbers 3 and
                     // 12.
                     f.WriteUInt16(2);
                     f.WriteUInt16(3);
                     f.WriteUInt16(12);
                     // A chunk record with two instance lists, the second of two instances.
                     TerrainChunk chunk;
                     TerrainVegetationInstanceList list;
                     const TerrainVegetationInstance plant = {
                         {1, 2, 3}, {127, 0, 0, 0, 127, 0, 0, 0, 127}, 0x806040FF, 0};
                     // The same list is added twice, under 4 with one plant and then, after one
                     // more is appended, under 1. The keys go in out of order.
                     list.instances.Add(plant);
                     chunk.instances.Add(4, list);
                     list.instances.Add(plant);
                     chunk.instances.Add(1, list);
                     chunk.Save(f);
                 }));
    }
    LayerSeeds();
}

// Inputs of the mesh buffer, texture and pixel map targets that took tens of seconds and
// gigabytes: an index buffer naming a far vertex, a run-length TGA of 6163 x 6696 pixels in a
// few bytes, and pixel map files of 18246 x 18760 and 65535 x 65535 pixels (the pixel map
// file holds no pixels).
void ResourceRegressions()
{
    // Two triangles naming vertex 1e9: reordering them reserved and walked a billion entries.
    Put("regressions", "MeshBuffers", "huge_index.bin",
        SavedStreams(1, 3, 6,
                     [](GFXVertexBuffer &, GFXIndexBuffer &indices)
                     {
                         const u32 triangles[6] = {0, 1, 2, 2, 1, 1000000000u};
                         std::memcpy(indices.GetData(), triangles, sizeof(triangles));
                     }));
    // An 18-byte TGA header of type 10, run-length coded colour. The sides are stored low byte
    // first: 13 18 is 0x1813 = 6163 and 28 1A is 0x1A28 = 6696. After them come 24 bits a pixel
    // and a zero byte.
    const std::string header = std::string{0, 0, 10} + std::string(9, '\0') +
                               std::string{0x13, 0x18, 0x28, 0x1a} + std::string{24, 0};
    // In front are the bytes for the extension and the device capabilities. The picture data has
    // two packets: 82 repeats one pixel three times, and 05 announces six plain pixels but has the
    // bytes of one. More than 41 million pixels are therefore claimed and almost none given.
    Put("regressions", "Texture", "short_run_length.tga",
        std::string{0, 4} + header + std::string("\x82\x10\x20\x30\x05\x01\x02\x03", 8));
    for (u32 side : {18246u, 65535u})
        Put("regressions", "PixelMap", ("side" + std::to_string(side) + ".bin").c_str(),
            fuzz::JoinParts({Written(
                                 [&](File &f)
                                 {
                                     Resource::WriteSignature(f, kSignatureNcX);
                                     f.WriteByte(1);
                                     f.WriteUInt32(0);
                                     f.WriteUInt16(u16(side));
                                     // Both sides go into 16-bit fields. 65535 is the largest
                                     // value those can hold, so the second input is the largest
                                     // map the file can ask for.
                                     f.WriteUInt16(u16(side == 65535u ? side : 18760u));
                                 }),
                             std::string()}));
}

// An edition data file of one value of every kind, written by the table's writer.
void EditionSeeds()
{
    EditionData table;
    const char *keys[] = {"none", "text", "u8",  "u16",   "u32",   "s8",
                          "s16",  "s32",  "f32", "texts", "bytes", "floats"};
    // All keys are added before any is given a value. "none" gets no value afterwards, so the
    // table also has an entry of the empty kind.
    for (const char *key : keys)
        table.AddEntry(String(key));
    table.SetValue(String("text"), String("stone"));
    // The casts choose the SetValue overload and with it the kind that is stored; a plain 200
    // would be an int. The numbers need the width they are stored in: 513 has two different bytes,
    // 70000 does not fit 16 bits, and 200 would be negative as a signed byte.
    table.SetValue(String("u8"), u8(200));
    table.SetValue(String("u16"), u16(513));
    table.SetValue(String("u32"), u32(70000));
    table.SetValue(String("s8"), s8(-3));
    table.SetValue(String("s16"), s16(-300));
    table.SetValue(String("s32"), s32(-70000));
    table.SetValue(String("f32"), f32(0.5f));
    EditionArray<String> texts;
    texts.Add(String("a"));
    // An empty string inside the array, so the reader meets an element of length zero.
    texts.Add(String());
    table.SetValue(String("texts"), texts);
    EditionArray<u8> bytes;
    bytes.Add(1);
    bytes.Add(2);
    table.SetValue(String("bytes"), bytes);
    EditionArray<f32> floats;
    floats.Add(1.0f);
    table.SetValue(String("floats"), floats);
    const std::string path = fuzz::DataFolder() + "/seed.edf";
    if (table.Save(String(path.c_str())))
        Seed("EditionFile", "every_kind.edf", TestTempDir::ReadFile(path));
}

// Sets up the output folder, the engine and the device, then runs the writers one after another.
// They share the data folder and some resource names such as "Seed" and "Stone", so a writer
// copies its result into the corpus before another reuses the name. Returns 2 when the folder
// argument is missing.
int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: qel-fuzz-seeds <tests/fuzz folder>\n");
        return 2;
    }
    root = argv[1];
    // Must precede the writers: they take their factories from the Kernel and save into the data
    // folder.
    fuzz::InitEngine();
    // Pixel maps are sized on the device.
    fuzz::InitDevice();
    // Needed by Game::Save, both for the game file seed below and for the deeply nested game in
    // Regressions.
    mkdir((fuzz::DataFolder() + "/Games").c_str(), 0755);

    Packs();
    Meshes();
    MeshInstances();
    Effects();
    AnimationSeeds();
    MessageRecords();
    ProgramTexts();

    XMLObject document;
    document.Parse(
        "<?xml version=\"1.0\"?><scene name=\"a&amp;b\"><object id='3' x=\"1.5\">text<![CDATA[raw]]>"
        "<!-- note --><child/></object><empty></empty></scene>");
    String text;
    // The seed is what the writer makes of the parsed document, which had an entity, both kinds of
    // quotes, a CDATA part, a comment and two forms of empty element.
    if (document.ToString(text))
        Seed("XML", "scene.xml", text.GetBuffer());

    // Images: the engine's encoders where it has them.
    const std::vector<u8> rgb = Picture(5, 3, 3), rgba = Picture(4, 4, 4);
    // Here the target reads a bare TGA file, so the seeds lack the two leading bytes that
    // TextureSeeds puts before its pictures. Three-byte pixels are encoded at 5 x 3 and four-byte
    // ones at 4 x 4, plain and run-length coded.
    for (bool rle : {false, true})
    {
        std::vector<u8> out(ImageUtils::GetTGAEncodedCapacity(5, 3, 3));
        u32 length = 0;
        if (ImageUtils::EncodeTGA(5, 3, 3, rgb.data(), out.data(), &length, rle, false))
            Seed("TGA", rle ? "rle.tga" : "raw.tga", std::string(out.begin(), out.begin() + length));
        std::vector<u8> out4(ImageUtils::GetTGAEncodedCapacity(4, 4, 4));
        if (ImageUtils::EncodeTGA(4, 4, 4, rgba.data(), out4.data(), &length, rle, false))
            Seed("TGA", rle ? "rle32.tga" : "raw32.tga", std::string(out4.begin(), out4.begin() + length));
    }
    // With a width of 5 a row is 15 bytes, and BMP rows are padded to a multiple of four, so the
    // picture makes the reader skip padding.
    if (ImageUtils::SaveBMP((fuzz::DataFolder() + "/seed.bmp").c_str(), 5, 3, 3, rgb.data()))
        Seed("BMP", "picture.bmp", TestTempDir::ReadFile(fuzz::DataFolder() + "/seed.bmp"));
    {
        const std::vector<u8> photo = Picture(16, 8, 3);
        std::vector<u8> out(4096);
        u32 length = (u32)out.size();
        if (ImageUtils::EncodeJPG(16, 8, 3, photo.data(), out.data(), &length, 80))
            Seed("JPEG", "photo.jpg", std::string(out.begin(), out.begin() + length));
    }
    // DDS: the 128-byte header (magic, size 124, flags, height, width, pitch, depth, mips,
    // pixel format at 76) of an uncompressed 4x2 BGR picture and of a 4x4 DXT1 one.
    {
        // A simpler header than the one in TextureSeeds: a single level, no linear size and no
        // alpha mask. The uncompressed picture passes 24 bits and no format letters, the
        // compressed one the letters DXT1 and no bit count.
        auto header = [](u32 width, u32 height, u32 fourCC, u32 bits, u32 formatFlags)
        {
            std::string h =
                "DDS " + U32(124) + U32(0x1007) + U32(height) + U32(width) + U32(0) + U32(0) + U32(1);
            h += std::string(44, '\0');
            h += U32(32) + U32(formatFlags) + U32(fourCC) + U32(bits) + U32(0xFF0000) + U32(0xFF00) +
                 U32(0xFF) + U32(0);
            h += U32(0x1000) + std::string(16, '\0');
            return h;
        };
        const std::vector<u8> pixels = Picture(4, 2, 3);
        Seed("DDS", "bgr.dds", header(4, 2, 0, 24, 0x40) + std::string(pixels.begin(), pixels.end()));
        Seed("DDS", "dxt1.dds",
             header(4, 4, 0x31545844, 0, 0x4) + std::string("\xff\xff\x00\x00\x1b\x1b\x1b\x1b", 8));
    }
    // ETC1: width - 1, height - 1, then the blocks.
    Seed("ETC1", "8x4.etc",
         std::string("\x07\x03", 2) + std::string("\x12\x34\x56\x02\xff\x00\x0f\xf0"
                                                  "\x80\x80\x80\x01\x12\x34\x56\x78",
                                                  16));
    // PVR: the 52-byte header (size, height, width, mips, flags 0x18 for 4 bpp PVRTC, data
    // size, bits, masks, magic "PVR!", surfaces) and one 8x8 image.
    Seed("PVR", "8x8.pvr",
         U32(52) + U32(8) + U32(8) + U32(0) + U32(0x8018) + U32(32) + U32(4) + U32(0) + U32(0) + U32(0) +
             U32(0) + "PVR!" + U32(1) + std::string(32, '\x5a'));

    // RunPattern takes the flags from the first byte and the pattern's length from the second,
    // modulo the size less one. Here 5 % 14 is 5, so the pattern is "%b()x" and the subject is
    // "(a(b)c)y". The explicit 15 is needed because the text starts with a zero byte.
    Seed("Pattern", "captures", std::string("\0\x05%b()x(a(b)c)y", 15));
    Seed("Pattern", "frontier", std::string("\3\x0a%f(ab)c%1abc", 14));
    // A name's form (as it is, below the game's folder's path, as a file URL), then the name.
    Seed("ContentName", "through-own-link", std::string(1, '\0') + "Saves/a.qms");
    // The forms 1 and 2 can be written inside the literal. Form 0 is added as a separate
    // one-character string in its seeds, because a leading zero would end the literal at once.
    Seed("ContentName", "through-theirs-out", std::string("\1evil/notes.txt"));
    Seed("ContentName", "shared-then-theirs", std::string("\2Mods/evil/notes.txt"));
    Seed("ContentName", "climb", std::string(1, '\0') + "sub/climb/private/secret.txt");
    Seed("ContentName", "dots", std::string("\1sub/../../G-0/./ok/f.lua"));

    // The game file as Game::Save writes it, with an environment of each value kind.
    {
        Game *game = Game::Create();
        // The name makes the file Games/Seed.gam, which is read back below after a successful
        // save.
        game->name = "Seed";
        *game->GetEnvironmentVariable(String("score")) = Number(12.5f);
        game->GetEnvironmentVariable(String("name"))->SetString(String("Ann"));
        *game->GetEnvironmentVariable(String("bag")) = MixedTable();
        game->AddResourceReference(1, String("Wall"));
        game->AddModelReference(String("Tree"));
        game->AddSceneReference(String("Level1"), 0);
        if (game->Save())
            Seed("GameFile", "seed.gam", TestTempDir::ReadFile(fuzz::DataFolder() + "/Games/Seed.gam"));
        game->Release();
    }

    Seed("ScriptValue", "values.bin",
         Written(
             [](File &f)
             {
                 // Three values one after another with nothing between them. The string "after" is
                 // read correctly only if the table and the number before it were consumed to
                 // exactly their last byte.
                 MixedTable().Write(f);
                 Number(3.0f).Write(f);
                 AIVariable text;
                 text.SetString(String("after"));
                 text.Write(f);
             }));
    Seed("FileStream", "stream.bin",
         Written(
             [](File &f)
             {
                 // The bytes 0, 2, 4 and 6 stand in front of a word, a string, a chunk and a
                 // compressed block. The four floats at the end follow the block without such a
                 // byte.
                 f.WriteByte(0);
                 f.WriteUInt32(7);
                 f.WriteByte(2);
                 f.WriteString(String("name"));
                 f.WriteByte(4);
                 f.BeginWriteChunk();
                 f.WriteFloat(1.5f);
                 f.WriteString(String("inside"));
                 f.EndWriteChunk();
                 f.WriteByte(6);
                 const char packed[] = "compressible compressible compressible";
                 // sizeof counts the closing zero of the text too, so 39 bytes are compressed and
                 // not 38.
                 f.WriteCompressed(packed, 1, sizeof(packed));
                 const f32 v[4] = {1, 2, 3, 4};
                 f.WriteVector4(v);
             }));
    Seed("FileStream", "text.txt", "12 -3.5 name, 0x10; 1e3\n4 5 6\n");

    // A downloaded entry's header: "QMC2", day, header length, then the name, Last-Modified,
    // ETag and Content-Length each behind its length byte, and a line break; the response
    // header it is checked against follows.
    {
        const std::string name = "http://127.0.0.1/a.qmk", modified = "Tue, 01 Jan 2030 00:00:00 GMT",
                          tag = "\"abc\"", length = "10";
        // The length bytes limit each of these texts to 255 characters; longer ones need the long
        // form below. With these texts the fields come to 63 bytes, the line break included.
        std::string fields = std::string(1, (char)name.size()) + name + (char)modified.size() + modified +
                             (char)tag.size() + tag + (char)length.size() + length + "\n";
        // The header length counts the whole header: 4 for the mark, 4 for the day, 2 for this
        // word itself, and the fields. Here that is 10 + 63 = 73.
        const u16 total = (u16)(10 + fields.size());
        std::string entry = "QMC2" + U32(20000) + std::string{(char)total, (char)(total >> 8)} + fields;
        // The response repeats the entry's own values, and its Content-Length of 10 is the number
        // of digits in the body, so the comparison finds the two alike.
        Seed("CacheEntry", "entry.qmc",
             entry + "HTTP/1.0 200 OK\r\nLast-Modified: " + modified + "\r\nETag: " + tag +
                 "\r\nContent-Length: 10\r\n\r\n0123456789");
        Seed("CacheEntry", "stored.sec", "SEC2payload");
    }
    // The long form, as the cache writes it for texts past a short header (here a 300-character
    // Last-Modified and a 222-character ETag): each text's length in two bytes. The data after
    // it is the response it is checked against, whose Content-Length is that data's length, so
    // the header reads whole and the comparison runs.
    {
        CacheEntry entry;
        entry.name = "http://127.0.0.1/a.qmk";
        const std::string modified(300, 'm'), tag = "\"" + std::string(220, 't') + "\"";
        // The values start with a blank, as the text behind the colon does in the response built
        // below.
        entry.lastModified = (" " + modified).c_str();
        entry.entityTag = (" " + tag).c_str();
        // Its own length among its bytes: found once the count of its digits stops changing.
        std::string response;
        size_t length = 0;
        do
        {
            // Each round writes the size of the round before and stops when that was right. The
            // text without the number is 594 bytes: the first round writes 0 and gives 595, the
            // second writes 595 and gives 597, and the third writes 597 and gives 597 again.
            length = response.size();
            response = "HTTP/1.0 200 OK\r\nLast-Modified: " + modified + "\r\nETag: " + tag +
                       "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n0123456789";
        } while (response.size() != length);
        entry.contentLength = (" " + std::to_string(response.size())).c_str();
        Buffer header;
        u32 lengthAt;
        if (entry.BuildCacheHeader(20000, header, lengthAt))
            Seed("CacheEntry", "long.qmc",
                 std::string((const char *)header.GetData(), header.GetSize()) + response);
    }

    // A skinned vertex stream and a 4-byte index stream as a mesh subset holds them, and an
    // older colour stream with 2-byte indices.
    {
        Seed("MeshBuffers", "skinned.bin",
             SavedStreams(2, 4, 6,
                          [](GFXVertexBuffer &vertices, GFXIndexBuffer &indices)
                          {
                              f32 *floats = reinterpret_cast<f32 *>(vertices.GetData());
                              for (u32 v = 0; v < 4; ++v)
                              {
                                  // A vertex is ten floats wide, 40 bytes: eight floats fill the
                                  // first 32 and the skin bytes the last 8.
                                  for (u32 i = 0; i < 8; ++i)
                                      floats[v * 10 + i] = f32(v + i) * 0.25f;
                                  // Four bytes that differ a little from vertex to vertex, then
                                  // four small numbers. They are copied as bytes because the place
                                  // they go to is addressed as floats just above.
                                  const u8 skin[8] = {u8(100 + v), 50, 30, 0, u8(v), 1, 2, 3};
                                  std::memcpy(vertices.GetData() + v * 40 + 32, skin, 8);
                              }
                              // Two triangles that share the edge from 1 to 2, with every index
                              // below the vertex count of 4.
                              const u32 triangles[6] = {0, 1, 2, 2, 1, 3};
                              std::memcpy(indices.GetData(), triangles, sizeof(triangles));
                          }));
        // The older form has no FFFFFFFF tag and no version byte: it starts with the count, 2,
        // then the stride 4 and format 3, and two four-byte colours. The index part has three
        // two-byte indices, 0, 1 and 1, which stay within the two vertices.
        Seed("MeshBuffers", "older.bin",
             U32(2) + std::string{4, 3, 1, 2, 3, (char)255, 4, 5, 6, (char)128} + U32(3) +
                 std::string{2, 0, 0, 1, 0, 1, 0});
    }

    // Good and broken escapes side by side: %41 is complete while %zz and "%2 " are not. There are
    // also a two-byte UTF-8 letter, named, decimal and hexadecimal entities, a number, a path, and
    // a backslash as the very last character, where an escape has nothing after it.
    Seed("Text", "url", "a+b%41%zz%2 caf\xc3\xa9 &amp;&lt;&#65;&#x42; 12.5 /a/b/c.txt \\\\d\\");
    // The smallest 32-bit signed integer, whose positive counterpart does not fit the type.
    Seed("Text", "numbers", "-2147483648");
    {
        const std::string plain = "zlib zlib zlib zlib zlib zlib";
        std::vector<u8> out(Compression::GetZlibBound(plain.size()));
        u32 packedSize = (u32)out.size();
        if (Compression::CompressZlib(plain.data(), (u32)plain.size(), out.data(), &packedSize))
            Seed("Text", "zlib", std::string(out.begin(), out.begin() + packedSize));
    }

    // These writers are handed Seed itself, so their inputs land in the same folders and report
    // failures in the same way.
    fuzz::NetworkSeeds(Seed);
    fuzz::SoundSeeds(Seed);
    SceneSeeds();
    ModelAndSectorSeeds();
    TextureSeeds();
    MaterialSeeds();
    AIModelSeeds();
    AnimBankSeeds();
    HUDSeeds();
    EnvironmentSeeds();
    PluginSeeds();
    TerrainSeeds();
    EditionSeeds();
    ResourceRegressions();
    Regressions();
    // Uses Regression in place of Seed, so the inputs go to the regressions tree.
    fuzz::SoundRegressions(Regression);
    return 0;
}
