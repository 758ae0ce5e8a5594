// Builds the sample game's application pack from its description folder with the engine's
// own writers: the game file through Game::Save, the AI models through AIModel::Save with
// their handlers' sources from the authoring templates (AIModel::AddHandler) compiled by the
// script VM (luaL_loadbuffer, lua_dump), the scenes through Scene::Save, and the pack
// through PakFile::Build.
//
// Usage: qel-make-sample SAMPLE_FOLDER OUTPUT.qmk
// SAMPLE_FOLDER holds Sample.xml: <Sample><Game name="..." swapInterval="0 to 4"/><UserAI
// name="..."><Variable name="..."/>...<Handler name="...">body</Handler>...</UserAI>...
// <ObjectAI name="...">(as UserAI)</ObjectAI>...<Scene name="..."><Camera position="x y z"
// lookAt="x y z"/><Object tag="..." ai="..." position="x y z"/>...</Scene>...<File
// entry="..." source="..." stored="true"/>...</Sample>; each UserAI is a user AI model of the
// game, each ObjectAI an AI model that scene objects run, each Scene a scene the game
// references (its camera the active one), each File a file of the folder and its path in
// the pack. A <Font name="..." trueType="/path.ttf"/> is a dynamic font wrapping that TrueType
// file, written by the font writer; the HUD template "SampleHUD" (BuildSampleHUD) is written
// by the template writer and uses the first font: a title label and, below it, the Button
// "next" whose click gives the title the text "Clicked". A <PixelMap name="..." size="w h"/>
// is a pixel map of that size written by the pixel map writer; the template's PixelMap
// component "canvas", beside the title, shows the first one at its own size. A <Sound name="..."
// frequency="Hz" seconds="..."/> is a tone the tool synthesises and encodes with the sound device's recording
// encoder; a <SoundBank name="..."><Sound index="n" name="..."/>...</SoundBank> maps indices to those sounds
// (SoundBank::Save); an <Object soundBank="..."/> gets a sound controller with that bank. A <Music .../> is a
// tone as a Sound is, written as a music resource; a scene's <Music name="..."/> puts it in the scene's music
// list.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace
{
int Fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "qel-make-sample: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    return 1;
}

// The folder part and the file name of the output, without its ".qmk".
bool SplitOutput(const std::string &output, std::string &folder, std::string &base)
{
    const size_t slash = output.rfind('/');
    folder = slash == std::string::npos ? "." : output.substr(0, slash);
    const std::string file = slash == std::string::npos ? output : output.substr(slash + 1);
    if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".qmk") != 0)
        return false;
    base = file.substr(0, file.size() - 4);
    return true;
}

// The folders below the work folder that hold what goes into the pack, deepest first.
const char *const kWorkFolders[] = {"Resources/AIModels",
                                    "Resources/Fonts",
                                    "Resources/HUD",
                                    "Resources/PixelMaps",
                                    "Resources/Scripts",
                                    "Resources/Meshes",
                                    "Resources/Materials",
                                    "Resources/Sounds",
                                    "Resources/Musics",
                                    "Resources/SoundBanks",
                                    "Resources/Textures",
                                    "Resources",
                                    "Games",
                                    "Scenes"};

bool IsPlainName(const char *name)
{
    return name && *name && FileUtils::IsSafeRelativePath(name) && !std::strchr(name, '/');
}

// The chunk's source compiled by the script VM under the chunk's own name, so that its
// errors read "[Handler] Model.name (line n): ...", written as the chunk file below the work
// folder.
bool CompileChunk(Script *chunk, const std::string &work, std::string &path)
{
    String error;
    if (!chunk->CompileSource(error))
    {
        std::fprintf(stderr, "qel-make-sample: %s\n", error.GetBuffer());
        return false;
    }
    const Buffer &bytes = chunk->GetCompiled();
    path = work + "/Resources/Scripts/" + chunk->GetName().GetBuffer() + ".lub";
    File file;
    return file.OpenForWrite(path.c_str(), true, bytes.GetSize()) &&
           file.WriteBytes(bytes.GetData(), 1, bytes.GetSize()) && file.Close();
}

// An AI model of the sample: its number variables (0 at start), its handlers, its file and
// its handlers' compiled chunks go into the pack. The caller gets the model with one
// reference, null after a failure (reported).
AIModel *AddAIModel(XMLNode *node, PakFile &pack, const std::string &work, const std::string &description)
{
    const char *modelName = node->GetValue("name");
    if (!IsPlainName(modelName))
    {
        Fail("an AI model needs a plain name in", description);
        return nullptr;
    }
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    AIModel *model = static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String(modelName)));
    if (!model)
    {
        Fail("cannot create the AI model", modelName);
        return nullptr;
    }
    int result = 0;
    for (XMLNode *variable = node->FindChild("Variable"); variable && result == 0;
         variable = variable->GetNextSibling("Variable"))
    {
        const char *variableName = variable->GetValue("name");
        if (!IsPlainName(variableName) || !model->variables.Add(String(variableName), AIModelVariable()))
            result = Fail("cannot add the variable in", description);
    }
    for (XMLNode *handler = node->FindChild("Handler"); handler && result == 0;
         handler = handler->GetNextSibling("Handler"))
    {
        const char *handlerName = handler->GetValue("name");
        const String name(handlerName ? handlerName : "");
        // The handler's parameter list, as its signature names them ("" when it takes none).
        const char *parameters = handler->GetValue("parameters");
        if (!IsPlainName(handlerName) ||
            !model->AddHandler(name, String(parameters ? parameters : ""), AIModel::IsCustomHandlerName(name),
                               String("QelSample"), String(handler->GetValue(nullptr))))
            result = Fail("cannot add the handler in", description);
    }
    const std::string modelEntry = std::string("Resources/AIModels/") + modelName + ".aim";
    if (result == 0 && !model->Save())
        result = Fail("cannot write", work + "/" + modelEntry);
    if (result == 0 &&
        !pack.AddSourceFile(String(modelEntry.c_str()), String((work + "/" + modelEntry).c_str()), false))
        result = Fail("cannot add", modelEntry);
    for (u32 i = 0; i < model->handlers.values.count && result == 0; ++i)
    {
        Script *chunk = model->handlers.values.items[i].chunk;
        std::string path;
        if (!chunk || !CompileChunk(chunk, work, path))
            result = Fail("cannot compile the handler", model->handlers.keys.items[i].GetBuffer());
        else if (!pack.AddSourceFile(String(path.c_str() + work.size() + 1), String(path.c_str()), false))
            result = Fail("cannot add", path);
    }
    if (result != 0)
    {
        model->Release();
        return nullptr;
    }
    return model;
}

// A user AI model of the sample, which the game names among its user AI models.
int AddUserAI(XMLNode *node, Game *game, PakFile &pack, const std::string &work,
              const std::string &description)
{
    AIModel *model = AddAIModel(node, pack, work, description);
    if (!model)
        return 1;
    const int result =
        game->AddUserAIModel(model) ? 0 : Fail("cannot add the user AI model", node->GetValue("name"));
    model->Release();
    return result;
}

// "x y z" into the vector; false unless exactly three numbers.
bool ParseVector(const char *text, Vector3 &out)
{
    char extra = 0;
    return text && std::sscanf(text, "%f %f %f %c", &out.x, &out.y, &out.z, &extra) == 3;
}

// "0xRRGGBBAA" into the colour word; false unless the whole text is one number.
bool ParseColor(const char *text, u32 &out)
{
    char *end = nullptr;
    if (!text || !*text)
        return false;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (*end || value > 0xFFFFFFFFul)
        return false;
    out = static_cast<u32>(value);
    return true;
}

// A resource written by its own writer below the work folder and added to the pack.
int AddResourceFile(Resource *resource, const char *folder, const char *extension, const char *name,
                    PakFile &pack, const std::string &work)
{
    const std::string entry = std::string("Resources/") + folder + "/" + name + "." + extension;
    if (!resource->Save())
        return Fail("cannot write", work + "/" + entry);
    if (!pack.AddSourceFile(String(entry.c_str()), String((work + "/" + entry).c_str()), false))
        return Fail("cannot add", entry);
    return 0;
}

// A box mesh of the sample made by the mesh generator: <Mesh name="..." box="x y z"/>.
int AddMesh(XMLNode *node, PakFile &pack, const std::string &work, const std::string &description,
            Array<Resource *> &made)
{
    const char *meshName = node->GetValue("name");
    Vector3 size;
    if (!IsPlainName(meshName) || !ParseVector(node->GetValue("box"), size))
        return Fail("a <Mesh> needs a plain name and a box size in", description);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateResource(kResourceMesh, String(meshName)));
    if (!mesh)
        return Fail("cannot create the mesh", meshName);
    GFXMeshSubset *subset = mesh->AddSubset();
    int result = subset && MeshGenerator::Get()->BuildBox(subset, size, {0.0f, 0.0f, 0.0f})
                     ? 0
                     : Fail("cannot build the box of", meshName);
    if (result == 0)
    {
        mesh->UpdateBoundingVolumes();
        result = AddResourceFile(mesh, "Meshes", "msh", meshName, pack, work);
    }
    // The scenes that use it find it by name; the builder lets go of it at the end.
    made.Add(mesh);
    return result;
}

// A material of the sample: <Material name="..." diffuse="0xRRGGBBAA" .../> with the
// emissive, ambient and specular colours too, lit by dynamic lights.
int AddMaterial(XMLNode *node, PakFile &pack, const std::string &work, const std::string &description,
                Array<Resource *> &made)
{
    const char *materialName = node->GetValue("name");
    if (!IsPlainName(materialName))
        return Fail("a <Material> needs a plain name in", description);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    GFXMaterial *material =
        static_cast<GFXMaterial *>(factory->CreateResource(kResourceMaterial, String(materialName)));
    if (!material)
        return Fail("cannot create the material", materialName);
    const struct
    {
        const char *attribute;
        u32 *field;
    } colors[] = {{"emissive", &material->emissive},
                  {"ambient", &material->ambient},
                  {"diffuse", &material->diffuse},
                  {"specular", &material->specular}};
    int result = 0;
    for (const auto &color : colors)
    {
        const char *text = node->GetValue(color.attribute);
        if (text && !ParseColor(text, *color.field))
            result = Fail("a colour of 0xRRGGBBAA is wanted in", description);
    }
    // Lit, and lit by the scene's dynamic lights.
    material->SetLightingEnabled(true);
    material->SetMaterialFlag(0x1000, true);
    if (result == 0)
        result = AddResourceFile(material, "Materials", "mat", materialName, pack, work);
    made.Add(material);
    return result;
}

// A tone of the sample: <Sound name="..." frequency="Hz" seconds="..."/> or <Music .../>, a
// sine at half of full scale synthesised at 44100 Hz and written as Ogg Vorbis by the sound
// device's recording encoder (on a silent device of its own), as a sound resource or as a
// music resource.
int AddTone(XMLNode *node, u32 type, const char *folder, const char *extension, PakFile &pack,
            const std::string &work, const std::string &description, Array<Resource *> &made)
{
    const char *toneName = node->GetValue("name");
    const char *frequencyText = node->GetValue("frequency");
    const char *secondsText = node->GetValue("seconds");
    const double frequency = frequencyText ? std::atof(frequencyText) : 0.0;
    const double seconds = secondsText ? std::atof(secondsText) : 0.0;
    if (!IsPlainName(toneName) || !(frequency > 0.0 && frequency < 20000.0) ||
        !(seconds > 0.0 && seconds <= 60.0))
        return Fail("a tone needs a plain name, a frequency and up to 60 seconds in", description);
    const u32 rate = 44100;
    SNDDevice encoder;
    encoder.SetBackEnd(SNDDevice::kBackEndSilent);
    if (!encoder.Init())
        return Fail("cannot start the encoder for", toneName);
    encoder.SetRecordingQuality(0.4f);
    const u32 count = (u32)(seconds * rate);
    Buffer &pcm = encoder.GetMicrophoneBuffer();
    // Room for every sample first: appended one at a time into a buffer that grows by each,
    // the samples would be copied once per sample.
    if (!pcm.Reserve(count * 2))
        return Fail("no memory for the samples of", toneName);
    for (u32 i = 0; i < count; ++i)
    {
        const s16 sample = (s16)(16383.0 * std::sin(2.0 * 3.14159265358979 * frequency * i / rate));
        pcm.Append(2, &sample);
    }
    const std::string entry = std::string("Resources/") + folder + "/" + toneName + "." + extension;
    if (pcm.GetSize() != count * 2 || !encoder.EncodeRecording(rate) ||
        !encoder.GetRecordingEncoded().SaveFile((work + "/" + entry).c_str()))
        return Fail("cannot encode", toneName);
    encoder.Shutdown();
    if (!pack.AddSourceFile(String(entry.c_str()), String((work + "/" + entry).c_str()), false))
        return Fail("cannot add", entry);
    // Banks and scenes name it; the resource itself is not loaded here.
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    Resource *tone = factory->CreateResource(type, String(toneName));
    if (!tone)
        return Fail("cannot create the tone", toneName);
    made.Add(tone);
    return 0;
}

int AddSoundBank(XMLNode *node, PakFile &pack, const std::string &work, const std::string &description,
                 Array<Resource *> &made)
{
    const char *bankName = node->GetValue("name");
    if (!IsPlainName(bankName))
        return Fail("a <SoundBank> needs a plain name in", description);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    SoundBank *bank = static_cast<SoundBank *>(factory->CreateResource(kResourceSoundBank, String(bankName)));
    if (!bank)
        return Fail("cannot create the sound bank", bankName);
    made.Add(bank);
    for (XMLNode *entry = node->FindChild("Sound"); entry; entry = entry->GetNextSibling("Sound"))
    {
        const char *index = entry->GetValue("index");
        const char *soundName = entry->GetValue("name");
        Resource *sound = soundName ? factory->FindResource(kResourceSound, String(soundName)) : nullptr;
        char *end = nullptr;
        const unsigned long value = index ? std::strtoul(index, &end, 10) : 0;
        if (!sound || !index || !*index || *end || value > SoundBank::kMaxSoundIndex ||
            !bank->SetSound((u32)value, static_cast<SNDSound *>(sound)))
            return Fail("a <Sound> of a bank needs an index and a sound of the sample in", description);
    }
    return AddResourceFile(bank, "SoundBanks", "snb", bankName, pack, work);
}

// ---- The scene's terrain ----

// The sample's ground: flat at `level` in front of the line z = flatTo, rising by `rise`
// towards z = -half behind it, so that the light shades the slope.
struct SampleGround
{
    f32 half;
    f32 level;
    f32 flatTo;
    f32 rise;

    f32 HeightAt(f32 z) const
    {
        if (z >= flatTo)
            return level;
        const f32 t = (flatTo - z) / (flatTo + half);
        return level + rise * t * t;
    }
};

// A texture entry of the pack written below the work folder: "Resources/Textures/<name>.<ext>".
std::string TextureEntry(const char *name, const char *extension)
{
    return std::string("Resources/Textures/") + name + "." + extension;
}

// An uncompressed 32-bit DDS of side x side pixels in the tint (0xRRGGBBAA), every other
// 2 x 2 cell of a checker darkened by a quarter: the pixels stored B, G, R, A. The engine has
// no DDS writer, so the header is written field by field with the File writer.
int AddGroundTexture(const char *name, u32 tint, PakFile &pack, const std::string &work)
{
    const u32 side = 64;
    const std::string entry = TextureEntry(name, "dds");
    const std::string path = work + "/" + entry;
    File file;
    if (!file.OpenForWrite(path.c_str(), true, 128 + side * side * 4))
        return Fail("cannot write", path);
    // The header after "DDS ", by its words: its size, flags (caps, height, width, pitch,
    // pixel format), height, width and pitch; at word 18 the pixel format (its size, flags
    // RGB with alpha, 32 bits, the red, green, blue and alpha masks); at word 26 the caps.
    u32 header[31] = {};
    const u32 leading[5] = {124, 0x100F, side, side, side * 4};
    const u32 format[8] = {32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::memcpy(header, leading, sizeof(leading));
    std::memcpy(header + 18, format, sizeof(format));
    header[26] = 0x1000;
    bool ok = file.WriteBytes("DDS ", 1, 4);
    for (u32 value : header)
        ok = ok && file.WriteUInt32(value);
    for (u32 y = 0; ok && y < side; ++y)
    {
        for (u32 x = 0; ok && x < side; ++x)
        {
            const bool dark = ((x / 2) + (y / 2)) % 2 != 0;
            u8 pixel[4];
            for (u32 c = 0; c < 3; ++c)
            {
                const u32 channel = (tint >> (24 - 8 * c)) & 0xFF;
                pixel[2 - c] = static_cast<u8>(dark ? channel * 3 / 4 : channel);
            }
            pixel[3] = 0xFF;
            ok = file.WriteBytes(pixel, 1, 4);
        }
    }
    if (!file.Close() || !ok)
        return Fail("cannot write", path);
    if (!pack.AddSourceFile(String(entry.c_str()), String(path.c_str()), false))
        return Fail("cannot add", entry);
    return 0;
}

// A small RGBA tuft of grass in the colour (0xRRGGBBAA), opaque inside a triangle standing on
// its bottom row and clear around it, written by the engine's TGA writer.
int AddSpriteTexture(const char *name, u32 color, PakFile &pack, const std::string &work)
{
    const u32 width = 16, height = 32;
    u8 pixels[width * height * 4];
    for (u32 y = 0; y < height; ++y)
    {
        // The writer stores the rows bottom first: the triangle narrows upwards.
        const f32 halfWidth = 0.5f * width * (1.0f - f32(y) / height);
        for (u32 x = 0; x < width; ++x)
        {
            u8 *pixel = pixels + 4 * (y * width + x);
            const bool inside = std::fabs(f32(x) + 0.5f - 0.5f * width) <= halfWidth;
            pixel[0] = static_cast<u8>(color >> 24);
            pixel[1] = static_cast<u8>(color >> 16);
            pixel[2] = static_cast<u8>(color >> 8);
            pixel[3] = inside ? 0xFF : 0x00;
        }
    }
    const std::string entry = TextureEntry(name, "tga");
    const std::string path = work + "/" + entry;
    if (!ImageUtils::SaveTGA(path.c_str(), width, height, 4, pixels, false, false))
        return Fail("cannot write", path);
    if (!pack.AddSourceFile(String(entry.c_str()), String(path.c_str()), false))
        return Fail("cannot add", entry);
    return 0;
}

// "x z" into the pair; false unless exactly two numbers.
bool ParsePair(const char *text, f32 &a, f32 &b)
{
    char extra = 0;
    return text && std::sscanf(text, "%f %f %c", &a, &b, &extra) == 2;
}

// The chunks of a <Terrain>: columns x columns chunks of chunkSize units centred on the
// origin, row by row from -Z, each with its <Chunk> texture, samples x samples heights of
// the ground with their normals, its object at its centre with y 0.
int AddTerrainChunks(Terrain *terrain, XMLNode *node, const SampleGround &ground, PakFile &pack,
                     const std::string &work, const std::string &description)
{
    const u32 columns = 2;
    const u8 samples = 17;
    const f32 size = 2.0f * ground.half / columns;
    XMLNode *chunkNode = node->FindChild("Chunk");
    for (u32 row = 0; row < columns; ++row)
    {
        for (u32 column = 0; column < columns; ++column, chunkNode = chunkNode->GetNextSibling("Chunk"))
        {
            const char *textureName = chunkNode ? chunkNode->GetValue("texture") : nullptr;
            u32 tint = 0;
            if (!chunkNode || !IsPlainName(textureName) || !ParseColor(chunkNode->GetValue("tint"), tint))
                return Fail("a <Terrain> needs four <Chunk texture=\"...\" tint=\"0xRRGGBBAA\"/> in",
                            description);
            u32 index = 0;
            if (!terrain->AddChunk(index))
                return Fail("cannot add a terrain chunk in", description);
            const f32 x0 = -ground.half + size * column, z0 = -ground.half + size * row;
            terrain->SetChunkBoundingBox(index,
                                         {{x0, ground.level, z0}, {x0 + size, ground.level, z0 + size}});
            terrain->SetChunkPosition(index, {x0 + 0.5f * size, 0.0f, z0 + 0.5f * size});
            TerrainChunkHeights &block = terrain->GetChunk(index)->heights;
            if (!block.SetResolution(samples))
                return Fail("cannot size the heights of a terrain chunk in", description);
            for (u32 x = 0; x < samples; ++x)
            {
                for (u32 z = 0; z < samples; ++z)
                    block.SetHeight(z, x, ground.HeightAt(z0 + z * size / (samples - 1)));
            }
            block.ComputeNormals(false);
            terrain->SetChunkTextureName(index, 0, String(textureName));
            if (const int failed = AddGroundTexture(textureName, tint, pack, work))
                return failed;
        }
    }
    terrain->UpdateAllChunkHeightBounds();
    terrain->ComputeBounds();
    return 0;
}

// The sprite layer of a <Terrain>: <Sprites texture="..." color="0xRRGGBBAA" size="w h"
// viewDistance="..." alphaRef="..."> with <Instance at="x z"/> children standing on the ground.
int AddTerrainSprites(Terrain *terrain, XMLNode *node, const SampleGround &ground, PakFile &pack,
                      const std::string &work, const std::string &description, Array<Resource *> &made)
{
    const char *textureName = node->GetValue("texture");
    u32 color = 0;
    f32 width = 0.0f, height = 0.0f;
    const char *distance = node->GetValue("viewDistance");
    const char *alphaRef = node->GetValue("alphaRef");
    if (!IsPlainName(textureName) || !ParseColor(node->GetValue("color"), color) ||
        !ParsePair(node->GetValue("size"), width, height) || !distance || !alphaRef)
        return Fail("a <Sprites> needs a texture, a colour, a size, a viewDistance and an alphaRef in",
                    description);
    if (const int failed = AddSpriteTexture(textureName, color, pack, work))
        return failed;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    GFXTexture *texture =
        static_cast<GFXTexture *>(factory->CreateResource(kResourceTexture, String(textureName)));
    if (!texture)
        return Fail("cannot create the texture", textureName);
    made.Add(texture);
    u32 layer = 0;
    if (!terrain->AddVegetationLayer(layer))
        return Fail("cannot add a vegetation layer in", description);
    terrain->SetVegetationLayerKind(layer, TerrainVegetationLayer::kKindTexture);
    terrain->SetVegetationLayerTexture(layer, texture);
    terrain->SetVegetationLayerSize(layer, {width, height});
    terrain->SetVegetationLayerViewDistance(layer, static_cast<f32>(std::atof(distance)));
    terrain->SetVegetationLayerValueB(layer, 1, static_cast<f32>(std::atof(alphaRef)));
    // Still sprites: the saved frame must not depend on the time.
    terrain->SetVegetationLayerValueC(layer, 1, 0.0f);
    for (XMLNode *child = node->FindChild("Instance"); child; child = child->GetNextSibling("Instance"))
    {
        f32 x = 0.0f, z = 0.0f;
        u32 chunk = 0;
        if (!ParsePair(child->GetValue("at"), x, z) ||
            !terrain->FindChunkAt(chunk, {x, ground.level, z}, true))
            return Fail("an <Instance at=\"x z\"/> on the terrain is wanted in", description);
        // Instances stand where their chunk's object stands, plus their position.
        terrain->AddChunkToVegetationLayer(chunk, layer);
        const Vector3 origin = terrain->GetChunk(chunk)->GetObject()->transform.GetGlobalTranslation();
        const Vector3 position = {x - origin.x, ground.HeightAt(z) - origin.y, z - origin.z};
        if (!terrain->AddVegetationInstance(chunk, layer, position, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f,
                                            0xFFFFFFFFu))
            return Fail("cannot add a vegetation instance in", description);
    }
    return 0;
}

// A scene's terrain: <Terrain half="..." level="..." flatTo="..." rise="..." resolution="..."
// flags="..."> with its four <Chunk> and its <Sprites>; Scene::Save writes it through
// Terrain::Save.
int AddTerrain(Scene *scene, XMLNode *node, PakFile &pack, const std::string &work,
               const std::string &description, Array<Resource *> &made)
{
    SampleGround ground = {};
    const char *values[4] = {node->GetValue("half"), node->GetValue("level"), node->GetValue("flatTo"),
                             node->GetValue("rise")};
    f32 *fields[4] = {&ground.half, &ground.level, &ground.flatTo, &ground.rise};
    for (u32 i = 0; i < 4; ++i)
    {
        if (!values[i])
            return Fail("a <Terrain> needs half, level, flatTo and rise in", description);
        *fields[i] = static_cast<f32>(std::atof(values[i]));
    }
    u32 flags = 0;
    const char *resolution = node->GetValue("resolution");
    if (!ParseColor(node->GetValue("flags"), flags) || !resolution || ground.half <= 0.0f ||
        ground.flatTo <= -ground.half)
        return Fail("a <Terrain> needs flags and a resolution in", description);
    if (!scene->CreateTerrain())
        return Fail("cannot create the terrain in", description);
    Terrain *terrain = scene->GetTerrain();
    terrain->SetNodeMeshResolution(static_cast<u8>(std::atoi(resolution)));
    terrain->SetFlags(flags);
    if (const int failed = AddTerrainChunks(terrain, node, ground, pack, work, description))
        return failed;
    if (XMLNode *sprites = node->FindChild("Sprites"))
    {
        if (const int failed = AddTerrainSprites(terrain, sprites, ground, pack, work, description, made))
            return failed;
    }
    if (!terrain->GetChunkTree().Build(terrain))
        return Fail("cannot build the terrain's tree in", description);
    return 0;
}

// An object of a sample scene: placed, tagged and running its AI model when asked.
bool FillObject(Scene *scene, Object *object, XMLNode *node)
{
    // Every object of the sample is drawn.
    object->flags |= Object::kFlagVisible;
    Vector3 position = {0.0f, 0.0f, 0.0f};
    const char *place = node->GetValue("position");
    if (place && !ParseVector(place, position))
        return false;
    object->transform.SetTranslation(position, Transform::kGlobalSpace);
    if (const char *target = node->GetValue("lookAt"))
    {
        Vector3 point;
        if (!ParseVector(target, point))
            return false;
        object->transform.LookAt(point, {0.0f, 1.0f, 0.0f}, 1.0f, Transform::kGlobalSpace);
    }
    if (const char *tag = node->GetValue("tag"))
    {
        if (!scene->SetObjectTag(String(tag), object->GetID()))
            return false;
    }
    if (const char *bankName = node->GetValue("soundBank"))
    {
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        Resource *bank = factory->FindResource(kResourceSoundBank, String(bankName));
        if (!bank || !object->CreateSoundController())
            return false;
        object->GetSoundController()->SetSoundBank(static_cast<SoundBank *>(bank));
    }
    if (const char *aiName = node->GetValue("ai"))
    {
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        Resource *model = factory->FindResource(kResourceAIModel, String(aiName));
        if (!model || !object->CreateAIController() ||
            !AIController::Of(object)->AddInstance(static_cast<AIModel *>(model)))
            return false;
    }
    return true;
}

// A scene of the sample, written by Scene::Save into the pack and referenced by the game:
// its camera object is the active camera; the objects follow.
int AddScene(XMLNode *node, Game *game, PakFile &pack, const std::string &work,
             const std::string &description, Array<Resource *> &made)
{
    const char *sceneName = node->GetValue("name");
    if (!IsPlainName(sceneName))
        return Fail("a <Scene> needs a plain name in", description);
    game->AddSceneReference(String(sceneName), 0);
    Scene *scene = game->FindScene(CRC32::ComputeString(sceneName));
    if (!scene)
        return Fail("cannot create the scene", sceneName);
    for (XMLNode *camera = node->FindChild("Camera"); camera; camera = camera->GetNextSibling("Camera"))
    {
        Object *object = scene->CreateObject(Object::kAttributeCamera);
        if (!object || !FillObject(scene, object, camera))
            return Fail("cannot place the camera in", description);
        scene->SetActiveCamera(object);
    }
    for (XMLNode *child = node->FindChild("Object"); child; child = child->GetNextSibling("Object"))
    {
        Object *object = scene->CreateObject(0);
        if (!object || !FillObject(scene, object, child))
            return Fail("cannot make an object of", sceneName);
    }
    const char *background = node->GetValue("background");
    const char *ambient = node->GetValue("ambient");
    if ((background && !ParseColor(background, scene->backgroundColor)) ||
        (ambient && !ParseColor(ambient, scene->ambientColor)))
        return Fail("a colour of 0xRRGGBBAA is wanted in", description);
    // Directional lights, enabled and dynamic, shining along their -Z axis.
    for (XMLNode *child = node->FindChild("Light"); child; child = child->GetNextSibling("Light"))
    {
        Object *object = scene->CreateObject(Object::kAttributeLight);
        ObjectLightAttributes *light =
            object ? static_cast<ObjectLightAttributes *>(object->GetAttribute(Object::kKindLight)) : nullptr;
        if (!light || !FillObject(scene, object, child))
            return Fail("cannot make a light of", sceneName);
        light->type = ObjectLightAttributes::kTypeDirectional;
        light->flags = 0x1 | 0x4;
        const char *color = child->GetValue("color");
        if (color && !ParseColor(color, light->color))
            return Fail("a colour of 0xRRGGBBAA is wanted in", description);
    }
    // Shapes: a mesh of the sample with a material of the sample on each subset.
    for (XMLNode *child = node->FindChild("Shape"); child; child = child->GetNextSibling("Shape"))
    {
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        const char *meshName = child->GetValue("mesh");
        const char *materialName = child->GetValue("material");
        GFXMesh *mesh = meshName
                            ? static_cast<GFXMesh *>(factory->FindResource(kResourceMesh, String(meshName)))
                            : nullptr;
        GFXMaterial *material =
            materialName
                ? static_cast<GFXMaterial *>(factory->FindResource(kResourceMaterial, String(materialName)))
                : nullptr;
        if (!mesh || !material)
            return Fail("a <Shape> needs a mesh and a material of the sample in", description);
        Object *object = scene->CreateObject(Object::kAttributeShape);
        ObjectShapeAttributes *shape =
            object ? static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape)) : nullptr;
        if (!shape || !shape->SetMesh(mesh) || !FillObject(scene, object, child))
            return Fail("cannot make a shape of", sceneName);
        if (const char *turn = child->GetValue("rotation"))
        {
            Vector3 degrees;
            if (!ParseVector(turn, degrees))
                return Fail("a rotation of three angles in degrees is wanted in", description);
            const f32 toRadians = 3.14159265358979f / 180.0f;
            Quaternion rotation;
            rotation.SetFromEulerAngles(degrees.x * toRadians, degrees.y * toRadians, degrees.z * toRadians);
            object->transform.SetRotation(rotation, Transform::kGlobalSpace);
        }
        for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
            shape->GetMeshInstance()->SetSubsetMaterial(i, material);
    }
    // The scene's music list: <Music name="..."/>, musics of the sample.
    for (XMLNode *child = node->FindChild("Music"); child; child = child->GetNextSibling("Music"))
    {
        const char *musicName = child->GetValue("name");
        Resource *music =
            musicName
                ? Kernel::GetInstance()->GetResourceFactory()->FindResource(kResourceMusic, String(musicName))
                : nullptr;
        if (!music || !scene->GetMusicManager()->AddMusic(static_cast<SNDMusic *>(music)))
            return Fail("a <Music> of a scene needs a music of the sample in", description);
    }
    if (XMLNode *terrainNode = node->FindChild("Terrain"))
    {
        if (const int failed = AddTerrain(scene, terrainNode, pack, work, description, made))
            return failed;
    }
    if (!scene->Save())
        return Fail("cannot save the scene", sceneName);
    const std::string entry = std::string("Scenes/") + sceneName + ".scn";
    if (!pack.AddSourceFile(String(entry.c_str()), String((work + "/" + entry).c_str()), false))
        return Fail("cannot add", entry);
    return 0;
}

// Writes the pack; the work folder holds the game file while the pack is built.
// A dynamic font of the sample: <Font name="..." trueType="/path/to/file.ttf"/>, the TrueType
// file wrapped by the font writer.
int AddFont(XMLNode *node, PakFile &pack, const std::string &work, const std::string &description,
            Array<Resource *> &made, GFXFont *&first)
{
    const char *fontName = node->GetValue("name");
    const char *trueType = node->GetValue("trueType");
    if (!IsPlainName(fontName) || !trueType || !*trueType)
        return Fail("a <Font> needs a plain name and a trueType file in", description);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    GFXFont *font = static_cast<GFXFont *>(factory->CreateResource(kResourceFont, String(fontName)));
    if (!font)
        return Fail("cannot create the font", fontName);
    made.Add(font);
    font->SetKind(GFXFont::kKindDynamic);
    if (!font->SetFontDataFromFile(trueType))
        return Fail("cannot read the TrueType file", trueType);
    if (!first)
        first = font;
    return AddResourceFile(font, "Fonts", "fnt", fontName, pack, work);
}

// A pixel map of the sample with the size its file gives it.
struct SamplePixelMap
{
    GFXPixelMap *map = nullptr;
    u16 width = 0;
    u16 height = 0;
};

// A pixel map of the sample: <PixelMap name="..." size="width height"/>, its pixels
// transparent until a script draws on it.
int AddPixelMap(XMLNode *node, PakFile &pack, const std::string &work, const std::string &description,
                Array<Resource *> &made, SamplePixelMap &first)
{
    const char *mapName = node->GetValue("name");
    const char *size = node->GetValue("size");
    unsigned width = 0, height = 0;
    char end = 0;
    if (!IsPlainName(mapName) || !size || std::sscanf(size, "%u %u%c", &width, &height, &end) != 2 ||
        width == 0 || height == 0 || width > 1024 || height > 1024)
        return Fail("a <PixelMap> needs a plain name and a size of 1 to 1024 a side in", description);
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    GFXPixelMap *map =
        static_cast<GFXPixelMap *>(factory->CreateResource(kResourcePixelMap, String(mapName)));
    if (!map)
        return Fail("cannot create the pixel map", mapName);
    made.Add(map);
    // The tool has no graphics device to size the map's texture: the file carries the size.
    const std::string entry = std::string("Resources/PixelMaps/") + mapName + ".pmp";
    if (!map->SaveWithSize(static_cast<u16>(width), static_cast<u16>(height)))
        return Fail("cannot write", work + "/" + entry);
    if (!pack.AddSourceFile(String(entry.c_str()), String((work + "/" + entry).c_str()), false))
        return Fail("cannot add", entry);
    if (!first.map)
        first = {map, static_cast<u16>(width), static_cast<u16>(height)};
    return 0;
}

// "canvas": a PixelMap component beside the title that shows the map pixel for pixel in the
// tablet's 1024 x 600 viewport, its texture unchanged (the overlay doubles the grey
// foreground) and no box behind it.
bool BuildSampleCanvas(HUDTemplate *hud, const SamplePixelMap &map)
{
    HUDTemplateComponent *canvas = hud->CreateComponent(String("canvas"), kHUDComponentPixelMap);
    if (!canvas)
        return false;
    canvas->flags = kHUDFlagVisible | kHUDFlagActive;
    canvas->position = {0.75f, 0.7f};
    canvas->size = {map.width / 512.0f, map.height / 300.0f};
    canvas->opacity = 255;
    canvas->zOrder = 127;
    canvas->backgroundColor = 0x00000000u;
    canvas->foregroundColor = 0x808080FFu;
    canvas->borderColor = 0x00000000u;
    canvas->uvScale = {1.0f, 1.0f};
    canvas->addressingModeU = 1;
    canvas->addressingModeV = 1;
    canvas->SetResource(kHUDTemplatePixelMap, map.map);
    return true;
}

// The records of the sample's HUD template. Every component, action and timer of the sample
// HUD is made here.
bool BuildSampleHUD(HUDTemplate *hud, GFXFont *font, const SamplePixelMap &canvas)
{
    // "title": a label across the upper part of the viewport.
    HUDTemplateComponent *title = hud->CreateComponent(String("title"), kHUDComponentLabel);
    if (!title)
        return false;
    title->flags = kHUDFlagVisible | kHUDFlagActive | kHUDFlagTextAntialiasing;
    title->position = {0.0f, 0.7f};
    title->size = {1.2f, 0.3f};
    // Transparent at first: the initial action "fadeIn" brings it in.
    title->opacity = 0;
    title->zOrder = 127;
    title->cornerRadius = 0.05f;
    // No background or border: only the text shows, in yellow.
    title->backgroundColor = 0x00000000u;
    title->foregroundColor = 0xFFFF00FFu;
    title->borderColor = 0x00000000u;
    title->uvScale = {1.0f, 1.0f};
    title->addressingModeU = 1;
    title->addressingModeV = 1;
    title->text.text = String("Qel sample");
    title->text.height = 0.6f;
    title->text.letterSpacing = 0.0f;
    title->text.lineSpacing = 0.05f;
    // UTF-8: a dynamic font maps characters to glyphs only for encoded text.
    title->text.encoding = 1;
    title->SetResource(kHUDTemplateFont, font);

    // "fadeIn", the initial action: one command text, interpolate-opacity of "title" to 255,
    // linear, over 200 ms ("<command type>", then each argument "<type,length>" and its bytes:
    // 4 a component name, 1 a number).
    HUDTemplateAction *fadeIn = hud->CreateAction(String("fadeIn"));
    if (!fadeIn || fadeIn->commands.Add(String("<12><4,5>title<1,3>255<1,1>1<1,3>200")) == 0xFFFFFFFFu)
        return false;
    hud->SetInitialAction(String("fadeIn"));

    // "next": a Button below the title, under the cube; its on-clicked action "showClicked" is
    // one set-label-text command that gives the title the text "Clicked" (2 a string argument).
    HUDTemplateComponent *next = hud->CreateComponent(String("next"), kHUDComponentButton);
    if (!next)
        return false;
    next->flags = kHUDFlagVisible | kHUDFlagActive | kHUDFlagFocusable | kHUDFlagTextAntialiasing;
    next->position = {0.0f, -0.7f};
    next->size = {0.5f, 0.2f};
    next->opacity = 255;
    next->zOrder = 127;
    next->cornerRadius = 0.05f;
    // A blue box with white text and no border.
    next->backgroundColor = 0x2050C0FFu;
    next->foregroundColor = 0xFFFFFFFFu;
    next->borderColor = 0x00000000u;
    next->uvScale = {1.0f, 1.0f};
    next->addressingModeU = 1;
    next->addressingModeV = 1;
    next->text.text = String("Next");
    next->text.height = 0.6f;
    next->text.letterSpacing = 0.0f;
    next->text.lineSpacing = 0.05f;
    next->text.encoding = 1;
    next->SetResource(kHUDTemplateFont, font);
    next->secondAction = String("showClicked");
    HUDTemplateAction *showClicked = hud->CreateAction(String("showClicked"));
    if (!showClicked || showClicked->commands.Add(String("<29><4,5>title<2,7>Clicked")) == 0xFFFFFFFFu)
        return false;
    return !canvas.map || BuildSampleCanvas(hud, canvas);
}

// The sample's HUD template "SampleHUD", written at the template's file version.
int AddSampleHUD(GFXFont *font, const SamplePixelMap &canvas, PakFile &pack, const std::string &work,
                 Array<Resource *> &made)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    HUDTemplate *hud =
        static_cast<HUDTemplate *>(factory->CreateResource(kResourceHUDTemplate, String("SampleHUD")));
    if (!hud)
        return Fail("cannot create the HUD template", "SampleHUD");
    made.Add(hud);
    if (!BuildSampleHUD(hud, font, canvas))
        return Fail("cannot build the HUD template", "SampleHUD");
    return AddResourceFile(hud, "HUD", "hud", "SampleHUD", pack, work);
}

int Build(const std::string &sampleFolder, const std::string &output, const std::string &work)
{
    Buffer text;
    const std::string description = sampleFolder + "/Sample.xml";
    if (!text.LoadFile(description.c_str(), 0, 0) || !text.Append(1, ""))
        return Fail("cannot read", description);
    XMLObject sample;
    if (!sample.Parse(reinterpret_cast<const char *>(text.GetData())))
        return Fail("cannot parse", description);
    XMLNode *root = sample.GetRootElement();
    XMLNode *gameNode = root ? root->FindChild("Game") : nullptr;
    const char *gameName = gameNode ? gameNode->GetValue("name") : nullptr;
    if (!gameName || !*gameName || !FileUtils::IsSafeRelativePath(gameName) || std::strchr(gameName, '/'))
        return Fail("no usable <Game name=\"...\"/> in", description);

    Kernel *kernel = Kernel::GetInstance();
    kernel->SetDataPath(String((work + "/").c_str()));
    for (const char *folder : kWorkFolders)
    {
        if (!FileUtils::CreateDirectory(String((work + "/" + folder).c_str())))
            return Fail("cannot create", work + "/" + folder);
    }
    std::string folder, base;
    if (!SplitOutput(output, folder, base))
        return Fail("the output must be a .qmk file", output);
    PakFile pack;
    pack.SetPath(String(base.c_str()));
    Game *game = Game::Create();
    if (!game)
        return Fail("cannot create the game", "");
    game->name = gameName;
    // The game file keeps the game's swap interval, which the player applies when it loads it.
    if (const char *interval = gameNode->GetValue("swapInterval"))
    {
        char *end = nullptr;
        const unsigned long value = std::strtoul(interval, &end, 10);
        if (!*interval || *end || value > 4)
        {
            game->Release();
            return Fail("swapInterval wants 0 to 4 in", description);
        }
        game->SetOption(kOptionSwapInterval, static_cast<u32>(value), false);
    }
    for (XMLNode *userAI = root->FindChild("UserAI"); userAI; userAI = userAI->GetNextSibling("UserAI"))
    {
        if (const int failed = AddUserAI(userAI, game, pack, work, description))
        {
            game->Release();
            return failed;
        }
    }
    // The object AI models, meshes and materials first: the scenes' objects use them.
    Array<AIModel *> objectModels;
    Array<Resource *> made;
    int failed = 0;
    for (XMLNode *objectAI = root->FindChild("ObjectAI"); objectAI && !failed;
         objectAI = objectAI->GetNextSibling("ObjectAI"))
    {
        AIModel *model = AddAIModel(objectAI, pack, work, description);
        if (!model)
            failed = 1;
        else
            objectModels.Add(model);
    }
    for (XMLNode *mesh = root->FindChild("Mesh"); mesh && !failed; mesh = mesh->GetNextSibling("Mesh"))
        failed = AddMesh(mesh, pack, work, description, made);
    for (XMLNode *material = root->FindChild("Material"); material && !failed;
         material = material->GetNextSibling("Material"))
        failed = AddMaterial(material, pack, work, description, made);
    for (XMLNode *soundNode = root->FindChild("Sound"); soundNode && !failed;
         soundNode = soundNode->GetNextSibling("Sound"))
        failed = AddTone(soundNode, kResourceSound, "Sounds", "snd", pack, work, description, made);
    for (XMLNode *musicNode = root->FindChild("Music"); musicNode && !failed;
         musicNode = musicNode->GetNextSibling("Music"))
        failed = AddTone(musicNode, kResourceMusic, "Musics", "mus", pack, work, description, made);
    for (XMLNode *bankNode = root->FindChild("SoundBank"); bankNode && !failed;
         bankNode = bankNode->GetNextSibling("SoundBank"))
        failed = AddSoundBank(bankNode, pack, work, description, made);
    for (XMLNode *sceneNode = root->FindChild("Scene"); sceneNode && !failed;
         sceneNode = sceneNode->GetNextSibling("Scene"))
        failed = AddScene(sceneNode, game, pack, work, description, made);
    GFXFont *font = nullptr;
    for (XMLNode *fontNode = root->FindChild("Font"); fontNode && !failed;
         fontNode = fontNode->GetNextSibling("Font"))
        failed = AddFont(fontNode, pack, work, description, made, font);
    SamplePixelMap canvas;
    for (XMLNode *mapNode = root->FindChild("PixelMap"); mapNode && !failed;
         mapNode = mapNode->GetNextSibling("PixelMap"))
        failed = AddPixelMap(mapNode, pack, work, description, made, canvas);
    if (!failed)
        failed = AddSampleHUD(font, canvas, pack, work, made);
    for (u32 i = 0; i < objectModels.count; ++i)
        objectModels.items[i]->Release();
    for (u32 i = 0; i < made.count; ++i)
        made.items[i]->Release();
    if (failed)
    {
        game->Release();
        return failed;
    }
    const bool saved = game->Save();
    game->Release();
    const std::string gameFile = work + "/Games/" + gameName + ".gam";
    if (!saved)
        return Fail("cannot write", gameFile);

    const std::string gameEntry = std::string("Games/") + gameName + ".gam";
    if (!pack.AddSourceFile(String(gameEntry.c_str()), String(gameFile.c_str()), false))
        return Fail("cannot add", gameEntry);
    for (XMLNode *file = root->FindChild("File"); file; file = file->GetNextSibling("File"))
    {
        const char *entry = file->GetValue("entry");
        const char *source = file->GetValue("source");
        const char *stored = file->GetValue("stored");
        if (!entry || !source || !FileUtils::IsSafeRelativePath(source) ||
            !FileUtils::IsSafeRelativePath(entry))
            return Fail("a <File> needs safe relative entry and source paths in", description);
        const std::string path = sampleFolder + "/" + source;
        if (!pack.AddSourceFile(String(entry), String(path.c_str()),
                                stored && std::strcmp(stored, "true") == 0))
            return Fail("cannot add", entry);
    }
    if (!FileUtils::CreateDirectory(String(folder.c_str())))
        return Fail("cannot create", folder);
    String outputFolder(folder.c_str());
    if (!pack.Build(String(), outputFolder, false, true))
        return Fail("cannot build", output);
    std::printf("qel-make-sample: %s with the game '%s'\n", output.c_str(), gameName);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SAMPLE_FOLDER OUTPUT.qmk\n", argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/qel-sample-XXXXXX";
    if (!mkdtemp(pattern))
        return Fail("cannot create a work folder", "");
    const std::string work = pattern;
    Kernel *kernel = Kernel::GetInstance();
    GameContext::Install(*kernel);
    kernel->Init(1);
    const int result = Build(argv[1], argv[2], work);
    kernel->Shutdown();
    for (const char *folder : kWorkFolders)
    {
        const std::string path = work + "/" + folder;
        Array<String> names;
        FileUtils::FindFiles(String((path + "/*").c_str()), names);
        for (u32 i = 0; i < names.count; ++i)
            FileUtils::DeleteFile(String((path + "/" + names.items[i].GetBuffer()).c_str()));
        rmdir(path.c_str());
    }
    rmdir(work.c_str());
    return result;
}
