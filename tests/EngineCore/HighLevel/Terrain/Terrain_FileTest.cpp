// The terrain record of the scene file: what a save and a load give back, its sections byte
// by byte, every older version's layout, and damaged or oversized data.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/TerrainRecordFile.h"
#include "EngineCore/HighLevel/Terrain/TerrainTreeFixture.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
// The fixture of the terrain file tests. It owns every terrain made during a test beside the base
// fixture's own, which is the source of most saves here. Whatever creates a terrain has to put it
// into terrains, since TearDown frees only those.
class TerrainFileTest : public TerrainTreeFixture
{
  protected:
    // The extra terrains are deleted before the base fixture tears down, so they go while what the
    // base set up still stands.
    void TearDown() override
    {
        for (Terrain *loaded : terrains)
            QEL_DELETE(loaded);
        TerrainTreeFixture::TearDown();
    }
    // A new terrain loaded from the bytes.
    Terrain *Loaded(const std::string &bytes)
    {
        Terrain *loaded = QEL_NEW(Terrain, kMemTerrain);
        // The terrain is registered before it loads, and a failed load only marks the test failed
        // without leaving the function. Either way the pointer is returned and TearDown frees the
        // terrain.
        terrains.push_back(loaded);
        TerrainRecordFile file(bytes);
        EXPECT_TRUE(loaded->Load(file));
        return loaded;
    }
    // Saves the given terrain, or the fixture's own when source is null, and returns the complete
    // bytes. A failed save fails the test but still returns what the file holds.
    std::string Saved(Terrain *source = nullptr)
    {
        TerrainRecordFile file;
        EXPECT_TRUE((source ? source : terrain)->Save(file));
        return file.Bytes();
    }
    // 2 x 2 chunks of 16 with 5 x 5 samples, texture names, a sprite layer on chunks 0 and 3
    // with instances, colours, flags and the tree.
    void Filled()
    {
        CentredGrid(2, 2, 16.0f, 5, [](f32 x, f32 z) { return 0.1f * x - 0.05f * z; });
        for (u32 i = 0; i < 4; ++i)
        {
            for (u32 slot = 0; slot < 3; ++slot)
                terrain->SetChunkTextureName(
                    i, slot, String(("c" + std::to_string(i) + std::to_string(slot)).c_str()));
        }
        u32 layer;
        ASSERT_TRUE(terrain->AddVegetationLayer(layer));
        terrain->SetVegetationLayerSize(layer, {0.5f, 0.75f});
        terrain->SetVegetationLayerViewDistance(layer, 40.0f);
        for (u32 chunk : {0u, 3u})
        {
            ASSERT_TRUE(terrain->AddChunkToVegetationLayer(chunk, layer));
            // Axes that are not the identity show whether a vector or a sign gets mixed up on the
            // way. The scale takes the place of the colour's low byte in the stored instance: the
            // scale of 1.0 on the second one makes 0x556677FF of 0x55667788.
            ASSERT_TRUE(terrain->AddVegetationInstance(chunk, layer, {1, 2, 3}, {0, 1, 0}, {-1, 0, 0},
                                                       {0, 0, 1}, 0.5f, 0x11223344));
            ASSERT_TRUE(terrain->AddVegetationInstance(chunk, layer, {-4, 0, 5}, {1, 0, 0}, {0, 1, 0},
                                                       {0, 0, 1}, 1.0f, 0x55667788));
        }
        terrain->SetEmissiveColor(0x01020304);
        terrain->SetAmbientColor(0x05060708);
        terrain->SetDiffuseColor(0x090A0B0C);
        terrain->SetSpecularColor(0x0D0E0F10);
        terrain->SetNodeMeshResolution(8);
        // The bits add up to 0x31, the value the tests expect back from a load.
        terrain->SetFlags(0x1 | 0x10 | 0x20);
        // The tree is built last because it covers the chunks made above: one root and four leaves
        // give the 5 nodes and 2 levels named in the load message.
        ASSERT_TRUE(Tree().Build(terrain));
    }

    std::vector<Terrain *> terrains;
};

// Reads a u32 at an offset of the bytes.
u32 U32(const std::string &bytes, size_t at)
{
    // The low byte comes first, so the bytes 10 01 00 00 give 0x110. The cast to u8 before the
    // shift keeps a byte of 0x80 or more from spreading its sign over the higher bits. The caller
    // makes sure that four bytes exist at the offset.
    u32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= (u32)(u8)bytes[at + i] << (8 * i);
    return value;
}

TEST_F(TerrainFileTest, ASaveAndALoadGiveTheTerrainBack)
{
    Filled();
    // Layers of the other kinds are written but not read back.
    u32 index;
    ASSERT_TRUE(terrain->AddHeightMapLayer(index));
    ASSERT_TRUE(terrain->AddMaterialLayer(index));
    ASSERT_TRUE(terrain->AddCurveLayer(index));
    const std::string bytes = Saved();
    // Building the tree and saving may have logged already; after this the messages come from the
    // load alone.
    log.Clear();
    Terrain *loaded = Loaded(bytes);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Terrain loaded (4 chunks, 5 nodes, 2 levels)"));
    ASSERT_EQ(loaded->GetChunkCount(), 4u);
    for (u32 i = 0; i < 4; ++i)
    {
        const TerrainChunk &a = *terrain->GetChunk(i), &b = *loaded->GetChunk(i);
        // The mask 0x1E covers the modification bits, which a load clears, so a chunk changed
        // before the save comes back unmodified. The other flag bits must survive.
        EXPECT_EQ(b.flags, a.flags & ~0x1Eu) << i;
        EXPECT_EQ(b.box.min, a.box.min) << i;
        EXPECT_EQ(b.box.max, a.box.max) << i;
        EXPECT_EQ(b.GetObject()->transform.GetGlobalTranslation(),
                  a.GetObject()->transform.GetGlobalTranslation());
        // A fatal check, since the loop below indexes 25 samples, 5 x 5, in both chunks.
        ASSERT_EQ(b.heights.GetResolution(), 5) << i;
        // Heights are compared within 0.006 and not exactly, unlike the boxes and the instance
        // positions.
        for (u32 s = 0; s < 25; ++s)
            EXPECT_NEAR(b.heights.GetSamples()[s].height, a.heights.GetSamples()[s].height, 0.006f)
                << i << " " << s;
        for (u32 slot = 0; slot < 3; ++slot)
            EXPECT_STREQ(b.GetTextureName(slot).GetBuffer(), a.GetTextureName(slot).GetBuffer());
        // The key and instance counts must match before the loops index both sides; chunks 0 and 3
        // hold one list each and chunks 1 and 2 none.
        ASSERT_EQ(b.instances.keys.count, a.instances.keys.count) << i;
        for (u32 k = 0; k < a.instances.keys.count; ++k)
        {
            const auto &x = a.instances.values.items[k].instances, &y = b.instances.values.items[k].instances;
            ASSERT_EQ(y.count, x.count);
            for (u32 n = 0; n < x.count; ++n)
            {
                EXPECT_EQ(y.items[n].position, x.items[n].position);
                // The nine axis bytes are compared as strings of a given length, because zero
                // bytes among them would end an ordinary C string.
                EXPECT_EQ(std::string((const char *)y.items[n].axes, 9),
                          std::string((const char *)x.items[n].axes, 9));
                EXPECT_EQ(y.items[n].color, x.items[n].color);
            }
        }
    }
    EXPECT_EQ(loaded->GetEmissiveColor(), 0x01020304u);
    EXPECT_EQ(loaded->GetAmbientColor(), 0x05060708u);
    EXPECT_EQ(loaded->GetDiffuseColor(), 0x090A0B0Cu);
    EXPECT_EQ(loaded->GetSpecularColor(), 0x0D0E0F10u);
    EXPECT_EQ(loaded->GetNodeMeshResolution(), 8);
    EXPECT_EQ(loaded->GetFlags(), 0x31u);
    ASSERT_EQ(loaded->GetVegetationLayerCount(), 1u);
    EXPECT_EQ(loaded->GetVegetationLayer(0)->viewDistance, 40.0f);
    EXPECT_EQ(loaded->GetVegetationLayer(0)->coverage.GetChunkCount(), 2u);
    EXPECT_EQ(loaded->GetChunkTree().GetNodeCount(), 5u);
    // Node 0 is the root above four leaves and stands for no chunk of its own, which the index -1
    // says.
    EXPECT_EQ(loaded->GetChunkTree().GetNode(0)->chunk, -1);
    EXPECT_EQ(loaded->GetHeightMapLayerCount(), 0u);
    EXPECT_EQ(loaded->GetMaterialLayerCount(), 0u);
    EXPECT_EQ(loaded->GetCurveLayerCount(), 0u);
    // Saved again, the loaded terrain gives the same bytes as its own copy does.
    const std::string again = Saved(loaded);
    // The comparison starts at the loaded terrain, not at the first bytes: those also hold the
    // height-map, material and curve layers that a load drops. From here on a load and a save must
    // change nothing.
    EXPECT_EQ(Saved(Loaded(again)), again);
}

TEST_F(TerrainFileTest, TheSectionsOfASmallTerrain)
{
    // One chunk, one sprite layer with two instances on it.
    CentredGrid(1, 1, 16.0f, 3, [](f32, f32) { return 1.0f; });
    u32 layer;
    ASSERT_TRUE(terrain->AddVegetationLayer(layer));
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(0, layer));
    ASSERT_TRUE(terrain->AddVegetationInstance(0, layer, {1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f,
                                               0xAABBCCDD));
    ASSERT_TRUE(terrain->AddVegetationInstance(0, layer, {2, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f,
                                               0x10203040));
    terrain->SetFlags(0x110);
    ASSERT_TRUE(Tree().Build(terrain));
    const std::string bytes = Saved();
    // The first byte is the version a save writes. It has no length ahead of it, so the sections
    // start at offset 1.
    ASSERT_EQ((u8)bytes[0], 39);
    // Six sections, each a length and its content, then the flags word and nothing more.
    std::vector<std::string> sections;
    size_t at = 1;
    for (int i = 0; i < 6; ++i)
    {
        const u32 length = U32(bytes, at);
        // Checked before the content is cut out: a wrong length would otherwise send the next
        // round's U32 past the end of the bytes.
        ASSERT_LE(at + 4 + length, bytes.size()) << i;
        sections.push_back(bytes.substr(at + 4, length));
        at += 4 + length;
    }
    ASSERT_EQ(at + 4, bytes.size());
    EXPECT_EQ(U32(bytes, at), 0x110u);

    // Chunks: bounds, count 1, one column and row, resolution, three size settings, then
    // the record: flags, position, box, heights, three names, one list of two instances.
    const std::string &chunks = sections[0];
    // The bounds are two vectors of 12 bytes, so the three 16-bit numbers start at 24. The
    // explicit length of 6 is needed because the text contains zero bytes.
    EXPECT_EQ(chunks.substr(24, 6), std::string("\x01\x00\x01\x00\x01\x00", 6));
    // Adds up to 37: 24 for the bounds, 6 for count, columns and rows, 1 for the resolution and 6
    // for the three 16-bit size settings.
    const size_t record = 24 + 6 + 1 + 6;
    EXPECT_EQ(U32(chunks, record), terrain->GetChunk(0)->flags);
    // Counted from the end, which spares working out the lengths of the height block and the
    // names. An instance takes 25 bytes: 12 of position, 9 of axes and 4 of colour. Ahead of the
    // two stand 8 bytes of layer key and instance count, and 4 of list count.
    const size_t instances = chunks.size() - 2 * 25 - 8 - 4;
    EXPECT_EQ(U32(chunks, instances), 1u) << "one list";
    EXPECT_EQ(U32(chunks, instances + 4), 0u) << "of layer 0";
    EXPECT_EQ(U32(chunks, instances + 8), 2u) << "with two instances";
    // The list count, key and instance count take 12 bytes, the position and axes of the first
    // instance 21 more. The scale of 1.0 has become 0xFF in place of the colour's 0xDD.
    EXPECT_EQ(U32(chunks, instances + 12 + 21), 0xAABBCCFFu) << "the scale in the alpha byte";
    EXPECT_EQ(sections[1], std::string("\x00\x00", 2)) << "no height-map layer";
    // Four colours of 4 bytes and a 16-bit layer count of zero make 18. Emissive comes first and
    // specular last, at offset 12.
    ASSERT_EQ(sections[2].size(), 18u) << "four colours and no material layer";
    EXPECT_EQ(U32(sections[2], 0), terrain->GetEmissiveColor());
    EXPECT_EQ(U32(sections[2], 12), terrain->GetSpecularColor());
    EXPECT_EQ(sections[3].substr(0, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(sections[4], std::string("\x00\x00", 2)) << "no curve layer";
    EXPECT_EQ(sections[5].substr(0, 6), std::string("\x01\x00\x00\x00\x01\x00", 6)) << "one root, one node";

    // Sections longer than their readers read are stepped over to their ends.
    std::string longer = bytes;
    size_t offset = 1;
    for (int i = 0; i < 6; ++i)
    {
        // The length is read before it is overwritten, since the junk belongs behind the old
        // content. The offset then moves by the grown length, so that it lands on the next
        // section's length field.
        const u32 length = U32(longer, offset);
        const u32 grown = length + 5;
        // The four bytes are copied in the host's own order, which agrees with U32 on a
        // little-endian machine.
        longer.replace(offset, 4, std::string((const char *)&grown, 4));
        longer.insert(offset + 4 + length, "junk!");
        offset += 4 + grown;
    }
    Terrain *loaded = Loaded(longer);
    ASSERT_EQ(loaded->GetChunkCount(), 1u);
    // The flags word lies behind all six lengthened sections. It reads correctly only if the
    // loader moved to each section's stated end and not to where its reader stopped.
    EXPECT_EQ(loaded->GetFlags(), 0x110u);
    EXPECT_EQ(loaded->GetSpecularColor(), terrain->GetSpecularColor());
    ASSERT_EQ(loaded->GetVegetationLayerCount(), 1u);
    EXPECT_EQ(loaded->GetChunk(0)->instances.values.items[0].instances.count, 2u);
    EXPECT_EQ(loaded->GetChunkTree().GetNodeCount(), 1u);
}

// Terrain data of an older version, written field by field: two chunks side by side with
// 3 x 3 samples, one vegetation layer on the second chunk, and the tree record of those
// chunks.
class TerrainVersionTest : public TerrainFileTest
{
  protected:
    // A sprite layer without a texture as `version` lays out its record: its values are
    // 1, 2, 3, ... in the order that version stores them.
    static void WriteVegetationLayer(File &file, u32 version)
    {
        // One counter runs through all the calls below, so a field's value is its place in the
        // version's order. Version 3 stores 1 to 9 and its c1 is 8; in version 39 ten more fields
        // are stored and c1 is 15. The expectations in EveryVersionsLayoutIsRead are worked out
        // from these places, so a change here must be made there too.
        f32 next = 1.0f;
        const auto values = [&](u32 count)
        {
            for (u32 i = 0; i < count; ++i, next += 1.0f)
                file.WriteFloat(next);
        };
        file.WriteByte(TerrainVegetationLayer::kKindTexture);
        file.WriteByte(0x4);
        file.WriteUInt32(0x11223344);
        values(5); // size, view distance, b1, b2
        if (version > 1)
        {
            values(2); // b3, b4
            if (version > 20)
            {
                values(2); // b5, b6
                // Versions 29 to 36 store four values here and version 37 onwards five, the extra
                // one coming first. That moves e1 and all that follows up by one.
                if (version > 28)
                    values(version > 36 ? 5 : 4); // b7, range low and high, e1, e2
                values(4);                        // c1, c2, d1, d2
                if (version > 32)
                    values(1); // W
            }
            else if (version > 2)
                values(version == 20 ? 4 : 2); // c1, c2, d1, d2
        }
        file.WriteString(String());
        // The coverage list: one entry, which is chunk 1. The version test expects the layer on
        // the second chunk alone.
        file.WriteUInt16(1);
        file.WriteUInt16(1);
        if (version >= 27)
            file.WriteByte(0);
        if (version > 35)
            file.WriteString(String("grass"));
    }

    std::string Data(u32 version, u32 flags)
    {
        // This terrain only supplies chunk positions, boxes, heights and a tree to copy into the
        // record. It joins terrains so that TearDown frees it too.
        Terrain *source = QEL_NEW(Terrain, kMemTerrain);
        terrains.push_back(source);
        CentredGrid(
            2, 1, 16.0f, 3, [](f32 x, f32) { return x * 0.5f; }, source);
        EXPECT_TRUE(source->GetChunkTree().Build(source));
        TerrainRecordFile file;
        file.WriteByte((u8)version);
        file.BeginWriteChunk();
        const BoundingBox &bounds = source->GetBounds();
        // From version 11 the header holds the bounds, then the count of 2, 2 columns and 1 row.
        // Earlier data has the count alone, yet the test expects the same bounds and grid, so the
        // loader has to find them from the chunks.
        if (version >= 11)
        {
            file.WriteVector3(&bounds.min.x);
            file.WriteVector3(&bounds.max.x);
            file.WriteUInt16(2);
            file.WriteUInt16(2);
            file.WriteUInt16(1);
        }
        else
            file.WriteUInt16(2);
        if (version >= 31)
            file.WriteByte(6);
        if (version >= 34)
            file.WriteUInt16(7);
        if (version >= 38)
        {
            file.WriteUInt16(8);
            file.WriteUInt16(9);
        }
        // The chunk records are written by hand because their layout depends on the version, for
        // instance two texture names before version 18 and three from then on.
        for (u32 i = 0; i < 2; ++i)
        {
            TerrainChunk &chunk = *source->GetChunk(i);
            const Vector3 position = chunk.GetObject()->transform.GetGlobalTranslation();
            file.WriteUInt32(0x1);
            file.WriteVector3(&position.x);
            file.WriteVector3(&chunk.box.min.x);
            file.WriteVector3(&chunk.box.max.x);
            chunk.heights.Write(file);
            for (u32 slot = 0; slot < (version >= 18 ? 3u : 2u); ++slot)
                file.WriteString(String("n"));
            // No instance list is stored. An entry that a loaded chunk has in its table therefore
            // comes from the vegetation layer's coverage.
            file.WriteUInt32(0);
        }
        file.EndWriteChunk();
        file.WriteEmptyChunk();
        file.BeginWriteChunk();
        // The emissive colour was added in front of the others, not behind them. A reader that
        // expects it before version 26 would take the ambient colour for it and shift the rest.
        if (version >= 26)
            file.WriteUInt32(0x11111111);
        if (version >= 4)
        {
            file.WriteUInt32(0x22222222);
            file.WriteUInt32(0x33333333);
            file.WriteUInt32(0x44444444);
        }
        file.EndWriteChunk();
        file.BeginWriteChunk();
        file.WriteUInt16(1);
        WriteVegetationLayer(file, version);
        file.EndWriteChunk();
        // This section stands between the vegetation and the tree, so data older than version 32
        // goes straight from one to the other.
        if (version >= 32)
        {
            file.BeginWriteChunk();
            file.WriteUInt16(0);
            file.EndWriteChunk();
        }
        // Without a stored tree, before version 12, the loader builds one itself, and the
        // treeBuilt column of the cases checks for its message.
        if (version >= 12)
        {
            file.BeginWriteChunk();
            source->GetChunkTree().Save(file);
            file.EndWriteChunk();
        }
        if (version >= 17)
            file.WriteUInt32(flags);
        return file.Bytes();
    }
};

TEST_F(TerrainVersionTest, EveryVersionsLayoutIsRead)
{
    const struct
    {
        // How stored flags turn into loaded ones: up to version 21 the bits 0x110 are added, so
        // 0x1 gives 0x111. From 22 to 38 a stored 0x10 brings 0x100 with it, and 0 stays 0. From
        // 39 the word is taken as it is. Before version 17 no word is stored, and the result is
        // 0x110.
        u32 version, storedFlags;
        bool treeBuilt;
        u32 flags, emissive, resolution;
        // A setting the version does not store is 1024. Version 34 stores the first, as 7, and
        // version 38 adds the other two, 8 and 9.
        u16 sizes[3];
    } cases[] = {
        {1, 0, true, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {2, 0, true, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {3, 0, true, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {10, 0, true, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {11, 0, true, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {12, 0, false, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {17, 0x1, false, 0x111, 0x000000FF, 32, {1024, 1024, 1024}},
        {20, 0, false, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {21, 0, false, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {22, 0x10, false, 0x110, 0x000000FF, 32, {1024, 1024, 1024}},
        {22, 0, false, 0x0, 0x000000FF, 32, {1024, 1024, 1024}},
        {25, 0, false, 0x0, 0x000000FF, 32, {1024, 1024, 1024}},
        {26, 0, false, 0x0, 0x11111111, 32, {1024, 1024, 1024}},
        {27, 0, false, 0x0, 0x11111111, 32, {1024, 1024, 1024}},
        {29, 0, false, 0x0, 0x11111111, 32, {1024, 1024, 1024}},
        {30, 0, false, 0x0, 0x11111111, 32, {1024, 1024, 1024}},
        {31, 0, false, 0x0, 0x11111111, 6, {1024, 1024, 1024}},
        {32, 0x10, false, 0x110, 0x11111111, 6, {1024, 1024, 1024}},
        {33, 0, false, 0x0, 0x11111111, 6, {1024, 1024, 1024}},
        {34, 0, false, 0x0, 0x11111111, 6, {7, 1024, 1024}},
        {36, 0, false, 0x0, 0x11111111, 6, {7, 1024, 1024}},
        {37, 0, false, 0x0, 0x11111111, 6, {7, 1024, 1024}},
        {38, 0x10, false, 0x110, 0x11111111, 6, {7, 8, 9}},
        {39, 0x10, false, 0x10, 0x11111111, 6, {7, 8, 9}},
        {39, 0x100, false, 0x100, 0x11111111, 6, {7, 8, 9}},
        {40, 0x10, false, 0x10, 0x11111111, 6, {7, 8, 9}},
    };
    for (const auto &c : cases)
    {
        const std::string bytes = Data(c.version, c.storedFlags);
        // The log is emptied for each case; otherwise a tree message from Data or from an earlier
        // version would satisfy the check below.
        log.Clear();
        const Terrain *loaded = Loaded(bytes);
        const std::string at =
            "version " + std::to_string(c.version) + " flags " + std::to_string(c.storedFlags);
        ASSERT_EQ(loaded->GetChunkCount(), 2u) << at;
        EXPECT_EQ(loaded->GetColumnCount(), 2u) << at;
        EXPECT_EQ(loaded->GetRowCount(), 1u) << at;
        EXPECT_EQ(loaded->GetBounds().max.x, 32.0f) << at;
        // The second chunk spans 16 to 32 in x and 0 to 16 in z, so its centre is at 24 and 8.
        EXPECT_EQ(loaded->GetChunk(1)->GetObject()->transform.GetGlobalTranslation(), (Vector3{24, 0, 8}))
            << at;
        EXPECT_EQ(loaded->GetChunk(0)->flags, 0x1u) << at;
        EXPECT_STREQ(loaded->GetChunk(0)->GetTextureName(2).GetBuffer(), c.version >= 18 ? "n" : "") << at;
        // Compared with treeBuilt in both directions: the message must appear when there was no
        // tree to read, and must be absent when the stored tree was used.
        EXPECT_EQ(log.Logged(kLogNone, "Terrain quadtree built : 2 nodes (total depth : 1)"), c.treeBuilt)
            << at;
        EXPECT_EQ(loaded->GetChunkTree().GetNodeCount(), 2u) << at;
        EXPECT_EQ(loaded->GetFlags(), c.flags) << at;
        EXPECT_EQ(loaded->GetEmissiveColor(), c.emissive) << at;
        EXPECT_EQ(loaded->GetAmbientColor(), c.version >= 4 ? 0x22222222u : 0x404040FFu) << at;
        EXPECT_EQ(loaded->GetSpecularColor(), c.version >= 4 ? 0x44444444u : 0x000000FFu) << at;
        EXPECT_EQ(loaded->GetNodeMeshResolution(), c.resolution) << at;
        for (u32 s = 0; s < 3; ++s)
            EXPECT_EQ(loaded->GetSizeSetting(s), c.sizes[s]) << at << " setting " << s;
        // The vegetation layer, its values where this version stores them.
        ASSERT_EQ(loaded->GetVegetationLayerCount(), 1u) << at;
        const TerrainVegetationLayer &layer = *loaded->GetVegetationLayer(0);
        EXPECT_EQ(layer.flags, 0x4) << at;
        EXPECT_EQ(layer.color, 0x11223344u) << at;
        EXPECT_EQ(layer.size.y, 2.0f) << at;
        EXPECT_EQ(layer.viewDistance, 3.0f) << at;
        EXPECT_EQ(layer.b[1], 5.0f) << at;
        // The fourth b value is the seventh float stored, hence 7. Version 1 ends after five
        // floats and leaves the default of 1.
        EXPECT_EQ(layer.b[3], c.version > 1 ? 7.0f : 1.0f) << at;
        // The place of c1 in the stored order: 8 up to version 20, 10 from 21, 14 from 29 and 15
        // from 37. The checks below count from it, for example d2 three places later: 8 + 3 = 11
        // in version 20.
        const f32 c1 = c.version > 28 ? (c.version > 36 ? 15.0f : 14.0f) : (c.version > 20 ? 10.0f : 8.0f);
        EXPECT_EQ(layer.c1, c.version > 2 ? c1 : 0.2f) << at;
        EXPECT_EQ(layer.d2, c.version >= 20 ? c1 + 3.0f : 0.0f) << at;
        // The value stored just before c1 from version 29 on: 13 in version 29 and 14 in version
        // 37. Older data leaves it at 0.
        EXPECT_EQ(layer.e2, c.version > 28 ? c1 - 1.0f : 0.0f) << at;
        EXPECT_EQ(layer.b[6], c.version > 36 ? 10.0f : 1.0f) << at;
        EXPECT_EQ(layer.valueW, c.version > 32 ? c1 + 4.0f : 0.7f) << at;
        EXPECT_STREQ(layer.name.GetBuffer(), c.version > 35 ? "grass" : "") << at;
        ASSERT_EQ(layer.coverage.GetChunkCount(), 1u) << at;
        EXPECT_EQ(layer.coverage.GetChunk(0), 1u) << at;
        EXPECT_EQ(loaded->GetChunk(0)->instances.keys.count, 0u) << at;
        // The chunk record had no lists, so this entry with key 0 was made from the layer's
        // coverage of chunk 1. Chunk 0, which the layer does not cover, gets none.
        ASSERT_EQ(loaded->GetChunk(1)->instances.keys.count, 1u) << at;
        EXPECT_EQ(loaded->GetChunk(1)->instances.keys.items[0], 0u) << at;
        EXPECT_FALSE(log.Logged(kLogLoadSave, "Terrain data: the vegetation layer section is damaged; its "
                                              "reading stops there"))
            << at;
        EXPECT_TRUE(log.Logged(kLogLoadSave, "Terrain loaded (2 chunks, 2 nodes, 1 levels)")) << at;
    }
}

TEST_F(TerrainFileTest, BeforeVersion30TheScaleIsAByteOfItsOwn)
{
    // A chunk record with one list of one instance: scale byte 0x80 ahead of the colour
    // 0x11223344 in version 29; in version 30 the colour's first byte is the scale.
    for (u32 version : {29u, 30u})
    {
        TerrainRecordFile file;
        const Vector3 zero = {0, 0, 0};
        // The modification bits are stored set on purpose, to show that the load clears them and
        // keeps 0x1.
        file.WriteUInt32(0x1E | 0x1);
        file.WriteVector3(&zero.x);
        file.WriteVector3(&zero.x);
        file.WriteVector3(&zero.x);
        TerrainChunkHeights().Write(file);
        for (int i = 0; i < 3; ++i)
            file.WriteString(String("t"));
        file.WriteUInt32(1);
        file.WriteUInt32(0);
        file.WriteUInt32(1);
        file.WriteVector3(&zero.x);
        const s8 axes[9] = {127, 0, 0, 0, 127, 0, 0, 0, 127};
        file.WriteBytes(axes, 1, 9);
        if (version == 29)
            file.WriteByte(0x80);
        file.WriteUInt32(0x11223344);
        // The same file object is written and then read, so the cursor has to go back to the start
        // first.
        file.Rewind();
        TerrainChunk chunk;
        ASSERT_TRUE(chunk.Load(file, version)) << version;
        EXPECT_EQ(chunk.flags, 0x1u) << "the modification bits are cleared";
        ASSERT_EQ(chunk.instances.keys.count, 1u);
        // In version 29 the separate byte 0x80 replaces the colour's low byte 0x44, giving
        // 0x11223380. In version 30 the 0x44 is already the scale and the colour stays whole.
        EXPECT_EQ(chunk.instances.values.items[0].instances.items[0].color,
                  version == 29 ? 0x11223380u : 0x11223344u);
    }
}

TEST_F(TerrainFileTest, DamagedSectionsKeepWhatWasRead)
{
    Filled();
    const std::string good = Saved();
    // The first chunk section's count, at byte 1 + 4 + 24, raised past what its bytes hold.
    std::string many = good;
    // The count becomes 65535 while the section still holds four records.
    many.replace(29, 2, "\xFF\xFF", 2);
    // Taken before the load, so that the later comparison shows the count was refused before any
    // chunk got its scene object.
    const u32 objects = WorldContext::Get().objectFactory->GetUsedCount();
    log.Clear();
    Terrain *loaded = Loaded(many);
    EXPECT_EQ(loaded->GetChunkCount(), 0u);
    EXPECT_EQ(WorldContext::Get().objectFactory->GetUsedCount(), objects) << "no chunk object was made";
    EXPECT_TRUE(
        log.Logged(kLogLoadSave, "Terrain data: the chunk section is damaged; its reading stops there"));
    // The sections after it are read all the same.
    EXPECT_EQ(loaded->GetSpecularColor(), 0x0D0E0F10u);
    EXPECT_EQ(loaded->GetFlags(), 0x31u);
    EXPECT_EQ(loaded->GetVegetationLayerCount(), 1u);
    // The layer itself loads, but it still names chunks 0 and 3 of a terrain that now has none.
    // Such an entry is reported and does not stop the section.
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Terrain data: vegetation layer 0 lists chunk 0 of 0"));

    // Data that ends inside the chunk section, and no data at all.
    for (size_t size : {(size_t)40, (size_t)0})
    {
        Terrain *cut = Loaded(good.substr(0, size));
        EXPECT_EQ(cut->GetChunkCount(), 0u) << size;
        EXPECT_EQ(cut->GetChunkTree().GetNodeCount(), 0u) << size;
    }
}

TEST_F(TerrainFileTest, InstanceListsAreCheckedAgainstTheirBytesAndLayers)
{
    Filled();
    // A key stored twice adds to the first list; a key without a layer is dropped.
    TerrainChunk &chunk = *terrain->GetChunk(1);
    TerrainVegetationInstanceList stray;
    stray.instances.Add({{0, 0, 0}, {127, 0, 0, 0, 127, 0, 0, 0, 127}, 0xFF, 0});
    // The list goes straight into the chunk's table under key 5, while the terrain has only layer
    // 0. Filled gave chunk 1 no instances, so this is its one list and the table must be empty
    // after the load.
    ASSERT_TRUE(chunk.instances.Add(5, stray));
    const std::string bytes = Saved();
    log.Clear();
    Terrain *loaded = Loaded(bytes);
    EXPECT_EQ(loaded->GetChunk(1)->instances.keys.count, 0u);
    EXPECT_TRUE(log.Logged(kLogLoadSave,
                           "Terrain data: chunk 1 holds instances of vegetation layer 5, which is none"));

    TerrainRecordFile file;
    TerrainChunk twice;
    ASSERT_TRUE(twice.instances.Add(0, stray));
    ASSERT_TRUE(twice.Save(file));
    // The record again, its key list doubled by hand: count 2, then the same list twice.
    std::string record = file.Bytes();
    // From the end: one instance of 25 bytes, its key and count of 8, and the list count of 4. The
    // check below confirms that the offset meets the list count.
    const size_t lists = record.size() - (8 + 25) - 4;
    ASSERT_EQ(U32(record, lists), 1u);
    record.replace(lists, 4, std::string("\x02\x00\x00\x00", 4));
    // Appends the 33 bytes behind the list count once more, which gives the second list the same
    // key 0.
    record += record.substr(lists + 4);
    TerrainRecordFile doubled(record);
    TerrainChunk read;
    // A chunk record does not hold its version, so the caller passes it.
    ASSERT_TRUE(read.Load(doubled, 39));
    ASSERT_EQ(read.instances.keys.count, 1u);
    EXPECT_EQ(read.instances.values.items[0].instances.count, 2u);

    // An instance count past the bytes ends the record.
    std::string huge = file.Bytes();
    // The instance count stands behind the list count and the key, 8 bytes in. It becomes
    // 0x0FFFFFFF, which at 25 bytes each would mean about 6.7 GB. The loader has to compare it
    // with the bytes left before it reserves anything.
    huge.replace(lists + 8, 4, std::string("\xFF\xFF\xFF\x0F", 4));
    TerrainRecordFile cut(huge);
    TerrainChunk none;
    EXPECT_FALSE(none.Load(cut, 39));
    EXPECT_EQ(none.instances.keys.count, 0u) << "nothing made for it";
}

// A chunk record whose lists come in falling key order, one key twice: the table holds the
// keys in order, each list its instances in record order, the repeat's after the first's.
TEST_F(TerrainFileTest, ManyInstanceListsLoadInKeyOrder)
{
    TerrainRecordFile file;
    const Vector3 zero = {0, 0, 0};
    file.WriteUInt32(0);
    for (int i = 0; i < 3; ++i)
        file.WriteVector3(&zero.x);
    TerrainChunkHeights().Write(file);
    for (int i = 0; i < 3; ++i)
        file.WriteString(String());
    std::vector<u32> keys;
    // Counts from 2999 down to 0. The test comes before the decrement, because an unsigned key is
    // never below zero.
    for (u32 key = 3000; key-- > 0;)
        keys.push_back(key);
    keys.push_back(1234);
    file.WriteUInt32((u32)keys.size());
    std::map<u32, std::vector<u32>> expected;
    for (size_t l = 0; l < keys.size(); ++l)
    {
        const u32 key = keys[l];
        // Lists hold 0, 1 or 2 instances, so empty ones occur and must keep their key. Key 1234
        // has 1234 % 3 = 1 in its first list and 2 in the repeat, 3 together.
        const u32 count = key % 3 + (l + 1 == keys.size() ? 1 : 0);
        file.WriteUInt32(key);
        file.WriteUInt32(count);
        std::vector<u32> &colours = expected[key];
        for (u32 k = 0; k < count; ++k)
        {
            const Vector3 position = {(f32)key, (f32)k, 0.0f};
            const s8 axes[9] = {127, 0, 0, 0, 127, 0, 0, 0, 127};
            // The low byte is the instance's place in the merged list, as colours keeps growing
            // over a repeated key. Key 1234, or 0x4D2, gets 0x4D200 first and then 0x4D201 and
            // 0x4D202 from the repeat.
            const u32 colour = key << 8 | (u32)colours.size();
            file.WriteVector3(&position.x);
            file.WriteBytes(axes, 1, 9);
            file.WriteUInt32(colour);
            colours.push_back(colour);
        }
    }
    file.Rewind();
    TerrainChunk chunk;
    ASSERT_TRUE(chunk.Load(file, 39));
    // The whole record has to be used up; a list skipped or misread would leave the cursor
    // elsewhere.
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    ASSERT_EQ(chunk.instances.keys.count, 3000u);
    u32 position = 0;
    // The map goes through its keys in rising order, the order the table must have, so position
    // counts along in both.
    for (const auto &entry : expected)
    {
        ASSERT_EQ(chunk.instances.keys.items[position], entry.first) << position;
        u32 at = kNoIndex;
        EXPECT_TRUE(chunk.instances.Find(entry.first, at));
        EXPECT_EQ(at, position);
        const Array<TerrainVegetationInstance, kMemTerrain> &list =
            chunk.instances.values.items[position].instances;
        ASSERT_EQ(list.count, (u32)entry.second.size()) << entry.first;
        for (u32 k = 0; k < list.count; ++k)
            EXPECT_EQ(list.items[k].color, entry.second[k]) << entry.first << " " << k;
        ++position;
    }
}

// Version 11 data of chunks in a row whose height blocks claim 255 x 255 samples and store
// none, but for the last, which stores all of its 2 x 2; each chunk names a texture.
std::string HollowBlocks(u32 count)
{
    TerrainRecordFile file;
    // Version 11 keeps the data short: it has bounds and a grid, but no tree section, no flags
    // word, three colours and two texture names per chunk.
    file.WriteByte(11);
    file.BeginWriteChunk();
    const BoundingBox bounds = {{0, 0, 0}, {16.0f * count, 0, 16}};
    file.WriteVector3(&bounds.min.x);
    file.WriteVector3(&bounds.max.x);
    file.WriteUInt16((u16)count);
    file.WriteUInt16((u16)count);
    file.WriteUInt16(1);
    for (u32 i = 0; i < count; ++i)
    {
        const BoundingBox box = {{16.0f * i, 0, 0}, {16.0f * i + 16, 0, 16}};
        const Vector3 position = box.GetCenter();
        file.WriteUInt32(0);
        file.WriteVector3(&position.x);
        file.WriteVector3(&box.min.x);
        file.WriteVector3(&box.max.x);
        const bool last = i + 1 == count;
        // Version 1, n, spacing, flags (floats), reserved, count, the samples.
        file.WriteByte(1);
        file.WriteByte(last ? 2 : 255);
        file.WriteByte(1);
        file.WriteByte(0);
        file.WriteByte(0);
        // The number of samples that follow, apart from the n x n that the block claims. Zero
        // against 255 x 255 leaves 65,025 for the loader to make up, while the last block's 4
        // match its 2 x 2.
        file.WriteUInt16(last ? 4 : 0);
        for (u32 k = 0; last && k < 4; ++k)
        {
            file.WriteFloat(2.0f);
            file.WriteByte(0);
            file.WriteByte(0);
        }
        file.WriteString(String(("t" + std::to_string(i)).c_str()));
        file.WriteString(String());
        file.WriteUInt32(0);
    }
    file.EndWriteChunk();
    file.WriteEmptyChunk();
    file.BeginWriteChunk();
    for (int i = 0; i < 3; ++i)
        file.WriteUInt32(0x22222222);
    file.EndWriteChunk();
    file.BeginWriteChunk();
    file.WriteUInt16(0);
    file.EndWriteChunk();
    return file.Bytes();
}

// Blocks that store fewer samples than their n x n make up the rest only so far per terrain
// (a million samples, 8 MB): a few kilobytes of data cannot ask for gigabytes. Past that a
// block short of samples is left empty, with one warning, and the rest of the data loads.
TEST_F(TerrainFileTest, BlocksShortOfSamplesCostBoundedMemory)
{
    const u32 count = 64;
    const std::string bytes = HollowBlocks(count);
    ASSERT_LT(bytes.size(), 8000u);
    log.Clear();
    const u32 before = Memory::GetAllocatedBytes();
    const Terrain *loaded = Loaded(bytes);
    // The growth covers everything the load allocated and kept, chunks and names as well as
    // samples.
    const u32 grown = Memory::GetAllocatedBytes() - before;
    ASSERT_EQ(loaded->GetChunkCount(), count);
    // Sixteen blocks of 65,025 samples fit the allowance; the seventeenth does not.
    u64 samples = 0;
    for (u32 i = 0; i < count; ++i)
    {
        const TerrainChunk &chunk = *loaded->GetChunk(i);
        samples += chunk.heights.GetSampleCount();
        // Sixteen blocks make 1,040,400 samples and a seventeenth would bring 1,105,425, over the
        // allowance. The last block stores all its samples, takes nothing from the allowance and
        // loads even after it has run out.
        EXPECT_EQ(chunk.heights.GetResolution(), i < 16 ? 255 : (i + 1 == count ? 2 : 0)) << i;
        EXPECT_STREQ(chunk.GetTextureName(0).GetBuffer(), ("t" + std::to_string(i)).c_str()) << i;
    }
    EXPECT_EQ(samples, 16u * 65025u + 4u);
    // At 8 bytes a sample the sixteen blocks take about 8.3 MB, which leaves room for the rest
    // under 12 MB. Filling all 63 short blocks would take about 33 MB and fail here.
    EXPECT_LT(grown, 12u << 20) << "bytes taken by loading " << bytes.size() << " bytes of data";
    EXPECT_EQ(loaded->GetChunk(count - 1)->heights.GetSample(1, 1).height, 2.0f);
    // The whole list of warnings is compared, so a second warning for one of the 46 later short
    // blocks would fail the test.
    EXPECT_EQ(log.warnings, std::vector<std::string>{"Terrain data: a height block stores 0 of its 65025 "
                                                     "samples; it and every later block short of samples "
                                                     "are left empty"});
    EXPECT_EQ(loaded->GetAmbientColor(), 0x22222222u);
}

TEST_F(TerrainFileTest, CountsPastSixteenBitsAreNotSaved)
{
    Filled();
    u32 layer;
    ASSERT_TRUE(terrain->AddMaterialLayer(layer));
    // 70000 is more than the 65535 that a 16-bit field can hold; written there it would be cut to
    // 4464.
    ASSERT_TRUE(terrain->GetMaterialLayer(layer)->coverage.AddChunk(70000));
    TerrainRecordFile file;
    log.Clear();
    EXPECT_FALSE(terrain->Save(file));
    // A refused save leaves the file without a single byte, so no half-written record can be taken
    // for a terrain.
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Terrain not saved : too many material layer chunks for the file"));
}
} // namespace

namespace
{
// What the idle callback was given.
u32 idleCalls = 0;
// The callback below captures nothing and hands its findings over through these globals, which the
// test resets or overwrites itself.
Kernel *idleKernel = nullptr;
} // namespace

// The host's idle callback gets its turn once per chunk written, with the kernel.
TEST_F(TerrainFileTest, TheIdleCallbackRunsOncePerChunkSaved)
{
    Filled();
    Kernel *kernel = Kernel::GetInstance();
    idleCalls = 0;
    Saved();
    EXPECT_EQ(idleCalls, 0u) << "without a callback nothing is called";
    kernel->SetBusyTickService(
        [](Kernel *k)
        {
            ++idleCalls;
            idleKernel = k;
        });
    Saved();
    // The callback is taken out again because the kernel is shared, and later saves would go on
    // calling it.
    kernel->SetBusyTickService(nullptr);
    // One call for each of the four chunks. The count started at 0 and the save without a callback
    // added nothing.
    EXPECT_EQ(idleCalls, 4u);
    EXPECT_EQ(idleKernel, kernel);
}
