// The mesh instance stream: the version-50 round trip, older records built byte by byte,
// the load and save warnings, tidying before a save, and damaged counts.
#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/MeshInstanceTestSupport.h"

namespace
{
// A colour stream (format 3) of `count` words with bytes red, green, blue, alpha.
FileBytes &ColorStream(FileBytes &bytes, u32 count, u32 rgbaBytes)
{
    // The header is 11 bytes: the marker, a 1, the entry count, then a 4 that equals the bytes
    // written per entry below, and the format. UVStream has the same header with an 8 for its two
    // floats.
    bytes.U32(0xFFFFFFFFu).Byte(1).U32(count).Byte(4).Byte(3);
    // The word is written from its high byte down, so 0xFF000080 becomes FF 00 00 80 whatever the
    // byte order of the machine.
    for (u32 i = 0; i < count; ++i)
        bytes.Byte((u8)(rgbaBytes >> 24))
            .Byte((u8)(rgbaBytes >> 16))
            .Byte((u8)(rgbaBytes >> 8))
            .Byte((u8)rgbaBytes);
    return bytes;
}

// A lightmap coordinate stream (format 7) of `count` pairs (0.5, 0.25).
FileBytes &UVStream(FileBytes &bytes, u32 count)
{
    bytes.U32(0xFFFFFFFFu).Byte(1).U32(count).Byte(8).Byte(7);
    for (u32 i = 0; i < count; ++i)
        bytes.F32(0.5f).F32(0.25f);
    return bytes;
}

// Builds records as raw bytes and moves them through real files, so a test can compare a save byte
// for byte and load records that the current Save no longer writes.
class GFXMeshInstanceStreamTest : public MeshInstanceFixture
{
  protected:
    // A file holding `bytes`, its cursor at the start.
    void Open(File &file, const std::string &bytes = std::string())
    {
        // The counter gives each file of a test its own name, so a record is not written over one
        // opened earlier in the same test.
        ASSERT_TRUE(file.OpenForWrite(Data("record" + std::to_string(++files)).c_str(), true, 64));
        file.Append(u32(bytes.size()), bytes.data());
        file.SetCursor(0);
    }

    std::string Saved(GFXMeshInstance &instance)
    {
        File file;
        Open(file);
        EXPECT_TRUE(instance.Save(file));
        // The length is passed explicitly because the record contains zero bytes, at which a plain
        // C string conversion would stop.
        return std::string((const char *)file.GetData(), file.GetSize());
    }

    void Load(GFXMeshInstance &instance, const std::string &bytes, u32 version)
    {
        File file;
        Open(file, bytes);
        EXPECT_TRUE(instance.Load(file, version));
        // The reader has to end exactly at the end of the record. This catches a version that
        // reads a field too many or too few even when the loaded values happen to look right, and
        // it also holds for the damaged records below.
        EXPECT_EQ(file.GetCursor(), file.GetSize()) << "version " << version;
    }

    // The fields of a version-50 record up to the mesh name.
    static FileBytes Head(u32 options = 0, u8 opacity = 255, u16 lightMask = 1, u16 projectorMask = 1)
    {
        // The defaults are what an untouched instance saves, so a test that changes no field can
        // use Head() as the start of its expected record. Masks go low byte first: 0x109 is
        // written as 09 01, and the whole head takes 9 bytes.
        FileBytes bytes;
        bytes.U32(options).Byte(opacity);
        bytes.Byte((u8)lightMask)
            .Byte((u8)(lightMask >> 8))
            .Byte((u8)projectorMask)
            .Byte((u8)(projectorMask >> 8));
        return bytes;
    }

    int files = 0;
};

TEST_F(GFXMeshInstanceStreamTest, Version50RoundTrip)
{
    GFXMesh *mesh = MakeMesh("Round", {3, 3, 2});
    // Lit with kept alpha: the colours stay whole. Lit per pixel: the lightmap stays.
    GFXMaterial *lit = MakeMaterial("Lit", GFXMaterial::kFlagLit, GFXMaterial::kFlag2Spare);
    GFXMaterial *perPixel =
        MakeMaterial("PerPixel", GFXMaterial::kFlagLit | GFXMaterial::kFlagPerPixelLighting);
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    // The four values differ from the defaults in Head(), so a field that was skipped on save or
    // load would show. The projector mask 0x109 has bits in both of its bytes.
    instance.options = 0x65;
    instance.opacity = 100;
    instance.lightMask = 6;
    instance.projectorMask = 0x109;
    instance.SetSubsetMaterial(0, lit);
    instance.SetSubsetMaterial(1, perPixel);
    // Colours go to subset 0 only and lightmap coordinates to subset 1 only, and subset 2 gets
    // neither. The lightmap list therefore has to carry an empty first entry through the file.
    instance.SetVertexColors(0, Colors(3, 0x10203040u));
    instance.SetLightmapUVs(1, UVs(3));
    const std::string bytes = Saved(instance);

    GFXMeshInstance loaded;
    Load(loaded, bytes, GFXMeshInstance::kStreamVersion);
    EXPECT_EQ(loaded.GetMesh(), mesh);
    EXPECT_EQ(loaded.options, 0x65u);
    EXPECT_EQ(loaded.opacity, 100);
    EXPECT_EQ(loaded.lightMask, 6);
    EXPECT_EQ(loaded.projectorMask, 0x109);
    ASSERT_EQ(loaded.GetSubsetMaterialCount(), 2u);
    EXPECT_EQ(loaded.GetSubsetMaterial(0), lit);
    EXPECT_EQ(loaded.GetSubsetMaterial(1), perPixel);
    ASSERT_NE(loaded.GetVertexColors(0), nullptr);
    // Three colours of 4 bytes make the 12 compared here; the three coordinate pairs further down
    // take 8 bytes each, hence 24.
    EXPECT_EQ(0,
              std::memcmp(loaded.GetVertexColors(0)->GetData(), instance.GetVertexColors(0)->GetData(), 12));
    ASSERT_NE(loaded.GetLightmapUVs(1), nullptr);
    EXPECT_EQ(loaded.GetLightmapUVs(0), nullptr);
    EXPECT_EQ(0, std::memcmp(loaded.GetLightmapUVs(1)->GetData(), instance.GetLightmapUVs(1)->GetData(), 24));
    EXPECT_EQ(loaded.GetState(), GFXMeshInstance::kStateVertexColors | GFXMeshInstance::kStateLightmapUVs);
    EXPECT_TRUE(log.warnings.empty());
    // What the reload holds is what a second save writes.
    EXPECT_EQ(Saved(loaded), bytes);
}

// Mesh and material both carry the prefix in memory, while the record must hold the bare names.
// Comparing the whole record also pins the order of the chunks: mesh name, materials, colours,
// lightmap coordinates.
TEST_F(GFXMeshInstanceStreamTest, ImportPrefixIsNotWritten)
{
    GFXMesh *mesh = MakeMesh("@@ImPOrT@@Imported", {1});
    GFXMaterial *material = MakeMaterial("@@ImPOrT@@Stone");
    GFXMeshInstance instance;
    instance.SetMesh(mesh);
    instance.SetSubsetMaterial(0, material);
    FileBytes expected = Head();
    expected.BeginChunk().Text("Imported").EndChunk();
    // A list is its count followed by one flag byte per entry, with the content after the flag.
    // Here 255 marks the entry that has a name; an entry without content is a single 0.
    expected.BeginChunk().U32(1).Byte(255).Text("Stone").EndChunk();
    expected.BeginChunk().U32(0).EndChunk();
    expected.BeginChunk().U32(0).EndChunk();
    EXPECT_EQ(Saved(instance), expected.bytes);
}

TEST_F(GFXMeshInstanceStreamTest, OlderRecordsReadTheFieldsOfTheirVersion)
{
    FileBytes noMesh;
    noMesh.BeginChunk().Text("").EndChunk();
    FileBytes emptyLists;
    emptyLists.BeginChunk().U32(0).EndChunk().BeginChunk().U32(0).EndChunk();
    // Each row pairs a record in the layout of its version with the values the instance must hold
    // afterwards. Fields the record lacks are expected at their defaults: options 0, opacity 255
    // and both masks 1.
    struct Case
    {
        u32 version;
        std::string bytes;
        // Up to version 32 only some option bits survive: 0xFF loads as 0x12 in versions 3 and 32,
        // while version 33 keeps all of 0xFF.
        u32 options;
        // Versions 9 and 10 store opacity as a float. 0.5 scales to 127.5 and ends as 127, so the
        // fraction is cut and not rounded up; 2.0 ends as 255. The second float has no effect on
        // the values checked, nor do the extra bytes after the opacity in versions 13 and 14.
        u8 opacity;
        // Only the version 47 row carries a light mask, the bytes 05 00 for 5; its projector mask
        // stays at the default.
        u16 lightMask, projectorMask;
        // This is the length of the list, empty entries included: the version 3 row has flags 0
        // and 255 and so counts 2 with a single stream.
        u32 colorCount;
    } cases[] = {
        // Only the colour block, without a chunk length; then the options in front of it.
        {1, ColorStream(FileBytes().U32(1).Byte(255), 2, 0xFF0000FFu).bytes, 0, 255, 1, 1, 1},
        {3, ColorStream(FileBytes().U32(0xFF).U32(2).Byte(0).Byte(255), 2, 0xFF0000FFu).bytes, 0x12, 255, 1,
         1, 2},
        {4, FileBytes().U32(0x10).BeginChunk().U32(0).EndChunk().BeginChunk().U32(0).EndChunk().bytes, 0x10,
         255, 1, 1, 0},
        {10, FileBytes().U32(0x02).F32(0.5f).F32(9.0f).Raw(noMesh.bytes).Raw(emptyLists.bytes).bytes, 0x02,
         127, 1, 1, 0},
        {9, FileBytes().U32(0).F32(2.0f).F32(0.0f).Raw(noMesh.bytes).Raw(emptyLists.bytes).bytes, 0, 255, 1,
         1, 0},
        {13, FileBytes().U32(0).Byte(7).Byte(1).Byte(2).Raw(noMesh.bytes).Raw(emptyLists.bytes).bytes, 0, 7,
         1, 1, 0},
        {14, FileBytes().U32(0).Byte(8).Byte(1).Raw(noMesh.bytes).Raw(emptyLists.bytes).bytes, 0, 8, 1, 1, 0},
        {32, FileBytes().U32(0xFF).Byte(9).Raw(noMesh.bytes).Raw(emptyLists.bytes).bytes, 0x12, 9, 1, 1, 0},
        {33,
         FileBytes()
             .U32(0xFF)
             .Byte(9)
             .Raw(noMesh.bytes)
             .Raw(emptyLists.bytes)
             .Raw(FileBytes().BeginChunk().U32(0).EndChunk().bytes)
             .bytes,
         0xFF, 9, 1, 1, 0},
        {47,
         FileBytes()
             .U32(0)
             .Byte(9)
             .Byte(5)
             .Byte(0)
             .Raw(noMesh.bytes)
             .Raw(emptyLists.bytes)
             .Raw(FileBytes().BeginChunk().U32(0).EndChunk().bytes)
             .bytes,
         0, 9, 5, 1, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.version);
        // A new instance per row keeps values loaded by one version from hiding a field that the
        // next one fails to set.
        GFXMeshInstance instance;
        Load(instance, c.bytes, c.version);
        EXPECT_EQ(instance.options, c.options);
        EXPECT_EQ(instance.opacity, c.opacity);
        EXPECT_EQ(instance.lightMask, c.lightMask);
        EXPECT_EQ(instance.projectorMask, c.projectorMask);
        EXPECT_EQ(instance.GetVertexColorsCount(), c.colorCount);
    }
}

TEST_F(GFXMeshInstanceStreamTest, LightmapListIsReadFromVersion23)
{
    // Options, opacity, no mesh, no material, no colour; version 23 adds the lightmap list.
    FileBytes v22 =
        FileBytes().U32(0).Byte(255).BeginChunk().Text("").EndChunk().BeginChunk().U32(0).EndChunk();
    // This third chunk is the colour list, the last one a version 22 record has.
    v22.BeginChunk().U32(0).EndChunk();
    FileBytes v23 = v22;
    // Two entries, the first empty and the second with four pairs, so that the load must both
    // clear entry 0 and fill entry 1.
    UVStream(v23.BeginChunk().U32(2).Byte(0).Byte(255), 4).EndChunk();

    GFXMeshInstance instance;
    GFXVertexBuffer *kept = UVs(2);
    instance.SetLightmapUVs(0, kept);
    // Version 22 knows no lightmap list, so loading it has to leave the coordinates already set on
    // the instance alone.
    Load(instance, v22.bytes, 22);
    EXPECT_EQ(instance.GetLightmapUVs(0), kept);
    Load(instance, v23.bytes, 23);
    ASSERT_EQ(instance.GetLightmapUVsCount(), 2u);
    EXPECT_EQ(instance.GetLightmapUVs(0), nullptr);
    ASSERT_NE(instance.GetLightmapUVs(1), nullptr);
    EXPECT_EQ(instance.GetLightmapUVs(1)->GetVertexCount(), 4u);
    // The version 23 load replaced the list, and the instance must have given its reference back.
    // The one that remains is held outside the instance.
    EXPECT_EQ(kept->GetRefCount(), 1u);
}

// Loading an old record can change the material it names. The plain material gains the lit flag
// and is marked modified; the one whose flags are 0x1000 stays unlit and unmodified, and the
// colours are dropped instead.
TEST_F(GFXMeshInstanceStreamTest, OldColouredRecordsLightTheirMaterial)
{
    MakeMesh("Old", {3});
    GFXMaterial *unlit = MakeMaterial("Unlit");
    GFXMaterial *keeps = MakeMaterial("Keeps", 0x1000);
    for (GFXMaterial *material : {unlit, keeps})
    {
        // The flag is cleared first so that IsModified() below reports only what the load did.
        material->SetModified(false);
        FileBytes record;
        record.U32(0).Byte(255).BeginChunk().Text("Old").EndChunk();
        record.BeginChunk().U32(1).Byte(255).Text(material->GetName().GetBuffer()).EndChunk();
        // The alpha is 0x80 on purpose: the lit case expects FF 00 00 FF, which shows that the
        // load itself made the colours opaque.
        ColorStream(record.BeginChunk().U32(1).Byte(255), 3, 0xFF000080u).EndChunk();
        GFXMeshInstance instance;
        Load(instance, record.bytes, 20);
        const bool lights = material == unlit;
        EXPECT_EQ((material->GetFlags1() & GFXMaterial::kFlagLit) != 0, lights);
        EXPECT_EQ(material->GetFlags1() & GFXMaterial::kFlagPerPixelLighting, 0u);
        EXPECT_EQ(material->IsModified(), lights);
        // Lit and not per pixel: the colours stay, made opaque; unlit they go.
        if (lights)
        {
            ASSERT_NE(instance.GetVertexColors(0), nullptr);
            EXPECT_EQ(0, std::memcmp(instance.GetVertexColors(0)->GetData(), "\xFF\x00\x00\xFF", 4));
        }
        else
        {
            EXPECT_EQ(instance.GetVertexColorsCount(), 0u);
        }
    }
}

TEST_F(GFXMeshInstanceStreamTest, LoadWarningsNameTheMesh)
{
    MakeMesh("Twelve", {12});
    struct Case
    {
        // An empty string here is a mesh name in its own right, and it draws its own warning. In
        // the three list fields it only means that the loop writes an empty list.
        std::string mesh;
        std::string materials;
        std::string colors;
        std::string lightmaps;
        // The rows trace as follows. Ten colours for 12 vertices are fixed, and two entries for a
        // mesh of one subset are discarded. A position stream among the colours and a colour
        // stream among the lightmaps fail to load. The stream cut to 12 bytes ends two bytes into
        // its count: 5 bytes of list head, 4 of marker, 1 byte, then 2.
        std::string warning;
    } cases[] = {
        {"Twelve", "", ColorStream(FileBytes().U32(1).Byte(255), 10, 0xFFFFFFFFu).bytes, "",
         "Invalid mesh instance vertex colors : fixed (Twelve.msh)"},
        {"Twelve", "", ColorStream(FileBytes().U32(2).Byte(0).Byte(255), 12, 0xFFFFFFFFu).bytes, "",
         "Invalid mesh instance vertex colors : discarded (Twelve.msh)"},
        {"", "", "", "", "Trying to load a mesh instance with empty mesh name"},
        {"Nowhere", "", "", "", "Trying to load a mesh instance with unknown mesh name"},
        {"", FileBytes().U32(1).Byte(255).Text("").bytes, "", "", "Null material name, discarding it."},
        {"", FileBytes().U32(1).Byte(255).Text("Absent").bytes, "", "",
         "Invalid material 'Absent', discarding it."},
        {"Twelve", "", VertexStream(FileBytes().U32(1).Byte(255), {{0, 0, 0}}).bytes, "",
         "Could not load mesh instance vertex colors (Twelve.msh)"},
        {"", "", ColorStream(FileBytes().U32(1).Byte(255), 2, 0).bytes.substr(0, 12), "",
         "Could not load mesh instance vertex colors (.msh)"},
        {"", "", "", ColorStream(FileBytes().U32(1).Byte(255), 2, 0).bytes,
         "Could not load mesh instance lightmap UVs."},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.warning);
        FileBytes record = Head();
        record.BeginChunk().Text(c.mesh).EndChunk();
        record.BeginChunk().Raw(c.materials.empty() ? FileBytes().U32(0).bytes : c.materials).EndChunk();
        record.BeginChunk().Raw(c.colors.empty() ? FileBytes().U32(0).bytes : c.colors).EndChunk();
        record.BeginChunk().Raw(c.lightmaps.empty() ? FileBytes().U32(0).bytes : c.lightmaps).EndChunk();
        // The log is emptied before the load so that the count of one belongs to this row alone.
        // The count goes by text, since a row with an empty mesh name can log that warning as
        // well.
        log.Clear();
        GFXMeshInstance instance;
        Load(instance, record.bytes, GFXMeshInstance::kStreamVersion);
        EXPECT_EQ(LogCapture::Count(log.warnings, c.warning), 1u);
        EXPECT_TRUE(log.Logged(kLogLoadSave, c.warning));
    }

    // The fixed stream has the subset's count, its first colours kept, the new ones zero.
    FileBytes record = Head();
    record.BeginChunk().Text("Twelve").EndChunk().BeginChunk().U32(0).EndChunk();
    ColorStream(record.BeginChunk().U32(1).Byte(255), 10, 0x01020304u).EndChunk();
    record.BeginChunk().U32(0).EndChunk();
    GFXMeshInstance instance;
    Load(instance, record.bytes, GFXMeshInstance::kStreamVersion);
    const GFXVertexBuffer *fixed = instance.GetVertexColors(0);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->GetVertexCount(), 12u);
    // Offset 36 is the tenth colour, the last one that was in the file (9 * 4). The 12 bytes
    // compared cover it and the two added entries.
    EXPECT_EQ(0, std::memcmp(fixed->GetData() + 36, "\x01\x02\x03\x04\0\0\0\0\0\0\0\0", 12));
}

// Both materials are unlit and differ in blending. With blending 0 the colours go entirely; with
// blending 3 only their alpha is kept, so 0x11223344 is written as 0x00000044. The lightmap
// coordinates are dropped in both cases.
TEST_F(GFXMeshInstanceStreamTest, TidyingDropsWhatTheMaterialsCannotUse)
{
    GFXMesh *mesh = MakeMesh("Tidy", {2});
    struct Case
    {
        u8 blending;
        bool written;
    } cases[] = {{0, false}, {3, true}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.blending);
        GFXMaterial *unlit = MakeMaterial("Unlit" + std::to_string(c.blending), 0, 0, c.blending);
        GFXMaterial *extra = MakeMaterial("Extra" + std::to_string(c.blending));
        GFXMeshInstance instance;
        instance.SetMesh(mesh);
        instance.SetSubsetMaterial(0, unlit);
        // Index 2 stretches the material list to three entries although the mesh has one subset,
        // which gives the save something to cut.
        instance.SetSubsetMaterial(2, extra);
        instance.SetVertexColors(0, Colors(2, 0x11223344u));
        instance.SetLightmapUVs(0, UVs(2));
        instance.SetLightmap(nullptr);
        // Saving changes the instance as well as the file: the checks after the comparison look at
        // the instance itself.
        const std::string bytes = Saved(instance);
        FileBytes expected = Head();
        expected.BeginChunk().Text("Tidy").EndChunk();
        expected.BeginChunk().U32(1).Byte(255).Text(unlit->GetName().GetBuffer()).EndChunk();
        if (c.written)
            ColorStream(expected.BeginChunk().U32(1).Byte(255), 2, 0x00000044u).EndChunk();
        else
            expected.BeginChunk().U32(0).EndChunk();
        expected.BeginChunk().U32(0).EndChunk();
        EXPECT_EQ(bytes, expected.bytes);
        // The list was cut to the mesh's subsets, the extra material given back.
        EXPECT_EQ(instance.GetSubsetMaterialCount(), 1u);
        EXPECT_EQ(extra->GetRefCount(), 1u);
        EXPECT_EQ(instance.GetLightmap(), nullptr);
    }
}

TEST_F(GFXMeshInstanceStreamTest, StreamsThatCannotBeWrittenCloseTheirChunk)
{
    GFXMeshInstance instance;
    // Streams without vertices cannot be saved. The instance has no mesh, so there is no subset
    // count to cut the lists to, and index 1 leaves an empty entry in front.
    instance.SetVertexColors(1, Colors(0));
    instance.SetLightmapUVs(0, UVs(0));
    const std::string bytes = Saved(instance);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Could not save mesh instance vertex colors."), 1u);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Could not save mesh instance lightmap UVs."), 1u);
    FileBytes expected = Head();
    expected.BeginChunk().Text("").EndChunk().BeginChunk().U32(0).EndChunk();
    // The flag 255 is already written when the stream fails, so the chunk ends right after it. Its
    // length must still be right, or the reader could not find the next chunk.
    expected.BeginChunk().U32(2).Byte(0).Byte(255).EndChunk();
    expected.BeginChunk().U32(1).Byte(255).EndChunk();
    EXPECT_EQ(bytes, expected.bytes);
    // A reader of such a chunk finds the entries it lacks empty.
    log.Clear();
    GFXMeshInstance loaded;
    Load(loaded, bytes, GFXMeshInstance::kStreamVersion);
    EXPECT_EQ(loaded.GetVertexColors(1), nullptr);
    EXPECT_EQ(loaded.GetLightmapUVs(0), nullptr);
}

// A damaged count must not decide how much memory a load takes. In turn, one of the three lists
// claims 0xFFFFFFFF entries while its chunk holds just two more bytes; the other two lists are
// empty.
TEST_F(GFXMeshInstanceStreamTest, CountsBeyondTheChunkReserveNothing)
{
    for (const char *block : {"materials", "colors", "lightmaps"})
    {
        SCOPED_TRACE(block);
        FileBytes record = Head();
        record.BeginChunk().Text("").EndChunk();
        for (const char *name : {"materials", "colors", "lightmaps"})
        {
            record.BeginChunk();
            if (std::strcmp(name, block) == 0)
                record.U32(0xFFFFFFFFu).Byte(0).Byte(7);
            else
                record.U32(0);
            record.EndChunk();
        }
        // A first load lets the pools that serve every later one (strings and the like) be made.
        {
            GFXMeshInstance first;
            Load(first, record.bytes, GFXMeshInstance::kStreamVersion);
        }
        // Taken after the first instance is destroyed, so its memory is not in the figure. The
        // second instance is still alive at the check, and whatever its lists reserved counts
        // towards the 4096 bytes.
        const u32 bytesBefore = Memory::GetAllocatedBytes();
        GFXMeshInstance instance;
        Load(instance, record.bytes, GFXMeshInstance::kStreamVersion);
        EXPECT_LT(Memory::GetAllocatedBytes() - bytesBefore, 4096u);
        // The two bytes after the count can account for two entries at most, so the lists may not
        // grow beyond that.
        EXPECT_LE(instance.GetSubsetMaterialCount() + instance.GetVertexColorsCount() +
                      instance.GetLightmapUVsCount(),
                  2u);
        EXPECT_EQ(instance.GetSubsetMaterial(0), nullptr);
        EXPECT_EQ(instance.GetVertexColors(1), nullptr);
        EXPECT_EQ(instance.GetLightmapUVs(0), nullptr);
    }
}
} // namespace
