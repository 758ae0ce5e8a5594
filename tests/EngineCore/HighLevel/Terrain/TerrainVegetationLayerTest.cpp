// TerrainVegetationLayer: defaults, the layout of every terrain version from fixture
// records, the texture or model a record names, the record written back, and copies.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "TerrainRecordFile.h"

namespace
{
// A record of kind `kind` written with the File writer up to its resource name (none for
// kinds other than 0 and 1), in the current layout.
void WriteCurrentHead(File &file, u8 kind)
{
    // Head order: the kind byte, the flags byte, the colour, then 19 floats. What comes next
    // depends on the kind, so the caller goes on from here: kinds 0 and 1 need a resource name,
    // any other kind goes straight to the chunk count.
    file.WriteByte(kind);
    file.WriteByte(0x4);
    file.WriteUInt32(0x11223344);
    // By the fields the version test reads back, these are size x and y, viewDistance, b[0] to
    // b[6], rangeLow and rangeHigh, e1 and e2, c1 and c2, d1 and d2, and valueW last. Moving one
    // value shifts every later one into the wrong field.
    for (f32 value : {2.0f, 3.0f, 40.0f, 0.25f, 0.6f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f, -5.0f, 6.0f, 0.7f, 0.8f,
                      0.3f, 4.0f, 0.9f, 1.9f, 0.75f})
        file.WriteFloat(value);
}
} // namespace

TEST(TerrainVegetationLayer, Defaults)
{
    // These values matter beyond a fresh layer: a record too old to hold a field leaves its
    // default in place. The version test below relies on that, expecting for example 0.7 for
    // valueW in the rows before version 33.
    TerrainVegetationLayer layer;
    EXPECT_EQ(layer.kind, 0);
    EXPECT_EQ(layer.flags, 0);
    EXPECT_EQ(layer.filteringMode, 1);
    EXPECT_EQ(layer.color, 0x808080FFu);
    EXPECT_EQ(layer.size.x, 1.0f);
    EXPECT_EQ(layer.size.y, 1.0f);
    EXPECT_EQ(layer.valueW, 0.7f);
    EXPECT_EQ(layer.viewDistance, 0.0f);
    const f32 b[7] = {0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_EQ(layer.b[i], b[i]) << "b" << i + 1;
    EXPECT_EQ(layer.c1, 0.2f);
    EXPECT_EQ(layer.c2, 1.0f);
    EXPECT_EQ(layer.d1 + layer.d2 + layer.e1 + layer.e2, 0.0f);
    EXPECT_EQ(layer.rangeLow, -10000.0f);
    EXPECT_EQ(layer.rangeHigh, 10000.0f);
    EXPECT_EQ(layer.maxVisibleInstances, 1000000u);
    EXPECT_EQ(layer.visibleInstances.count, 0u);
    EXPECT_EQ(layer.GetTexture(), nullptr);
    EXPECT_EQ(layer.GetModel(), nullptr);
}

// One fixture record per terrain version, written field by field with the File writer in
// the layout of that version (a texture layer with no texture), read back field by field.
TEST(TerrainVegetationLayer, EachVersionReadsItsOwnLayout)
{
    // One flag per group of fields, true when the version's record holds the group. The same flag
    // decides both what is written and whether the record's value or the default is expected back.
    struct Case
    {
        u32 version;
        bool b34;
        bool c12;
        bool d12;
        bool b56;
        bool rangeE;
        bool w;
        bool b7;
        bool masks;
        bool name;
    };
    // Going down the table a flag that has turned true stays true, as groups are added and none is
    // taken out. Versions 37 and 39 share one layout here.
    const Case cases[] = {
        {2, true, false, false, false, false, false, false, false, false},
        {3, true, true, false, false, false, false, false, false, false},
        {20, true, true, true, false, false, false, false, false, false},
        {21, true, true, true, true, false, false, false, false, false},
        {27, true, true, true, true, false, false, false, true, false},
        {29, true, true, true, true, true, false, false, true, false},
        {33, true, true, true, true, true, true, false, true, false},
        {36, true, true, true, true, true, true, false, true, true},
        {37, true, true, true, true, true, true, true, true, true},
        {39, true, true, true, true, true, true, true, true, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        TerrainRecordFile file;
        file.WriteByte(0);
        file.WriteByte(0x4);
        file.WriteUInt32(0x11223344);
        for (f32 value : {2.0f, 3.0f, 40.0f, 0.25f, 0.6f})
            file.WriteFloat(value);
        if (c.b34)
        {
            file.WriteFloat(1.1f);
            file.WriteFloat(1.2f);
        }
        if (c.b56)
        {
            file.WriteFloat(1.3f);
            file.WriteFloat(1.4f);
        }
        // The order in the record is not the order in which the groups appeared: this float comes
        // first with version 37, yet it stands before the ranges of version 29 and the c values of
        // version 3.
        if (c.b7)
            file.WriteFloat(1.5f);
        if (c.rangeE)
        {
            for (f32 value : {-5.0f, 6.0f, 0.7f, 0.8f})
                file.WriteFloat(value);
        }
        if (c.c12)
        {
            file.WriteFloat(0.3f);
            file.WriteFloat(4.0f);
        }
        if (c.d12)
        {
            file.WriteFloat(0.9f);
            file.WriteFloat(1.9f);
        }
        if (c.w)
            file.WriteFloat(0.75f);
        // A layer of kind 0 has a resource name in all of these versions, so the string is written
        // even though the layer has no texture. Leaving it out would make the reader take the
        // chunk count for a string.
        file.WriteString(String());
        // The coverage: a count of one chunk, then that chunk's index, 3.
        file.WriteUInt16(1);
        file.WriteUInt16(3);
        if (c.masks)
        {
            // A mask is its size followed by its values: size 1 brings one byte, here 80.
            // WriteRecord further down writes size 0 and so no value at all.
            file.WriteByte(1);
            file.WriteByte(80);
        }
        if (c.name)
            file.WriteString(String("Ferns"));
        // A guard byte after the record. The cursor has to stop right before it, at size - 1, so a
        // reader that takes one field too many or too few is caught even when the fields
        // themselves look right.
        file.WriteByte(0x5A);

        // A new layer for each version, so that a field missing from the record shows its default
        // and not a value left by the row before.
        TerrainVegetationLayer layer;
        ASSERT_TRUE(layer.Read(file.Rewind(), c.version));
        EXPECT_EQ(file.GetCursor(), file.GetSize() - 1);
        EXPECT_EQ(layer.kind, 0);
        EXPECT_EQ(layer.flags, 0x4);
        EXPECT_EQ(layer.color, 0x11223344u);
        EXPECT_EQ(layer.size.x, 2.0f);
        EXPECT_EQ(layer.size.y, 3.0f);
        EXPECT_EQ(layer.viewDistance, 40.0f);
        EXPECT_EQ(layer.b[0], 0.25f);
        EXPECT_EQ(layer.b[1], 0.6f);
        EXPECT_EQ(layer.b[2], 1.1f);
        EXPECT_EQ(layer.b[3], 1.2f);
        EXPECT_EQ(layer.b[4], c.b56 ? 1.3f : 0.0f);
        EXPECT_EQ(layer.b[5], c.b56 ? 1.4f : 0.0f);
        EXPECT_EQ(layer.b[6], c.b7 ? 1.5f : 1.0f);
        EXPECT_EQ(layer.rangeLow, c.rangeE ? -5.0f : -10000.0f);
        EXPECT_EQ(layer.rangeHigh, c.rangeE ? 6.0f : 10000.0f);
        EXPECT_EQ(layer.e1, c.rangeE ? 0.7f : 0.0f);
        EXPECT_EQ(layer.e2, c.rangeE ? 0.8f : 0.0f);
        EXPECT_EQ(layer.c1, c.c12 ? 0.3f : 0.2f);
        EXPECT_EQ(layer.c2, c.c12 ? 4.0f : 1.0f);
        EXPECT_EQ(layer.d1, c.d12 ? 0.9f : 0.0f);
        EXPECT_EQ(layer.d2, c.d12 ? 1.9f : 0.0f);
        EXPECT_EQ(layer.valueW, c.w ? 0.75f : 0.7f);
        ASSERT_EQ(layer.coverage.GetChunkCount(), 1u);
        // Without mask bytes in the record the chunk is still covered and still has a mask to
        // find, only one of size 0.
        EXPECT_EQ(layer.coverage.FindMask(3)->GetSize(), c.masks ? 1 : 0);
        EXPECT_STREQ(layer.name.GetBuffer(), c.name ? "Ferns" : "");
        EXPECT_EQ(layer.GetTexture(), nullptr);
    }
}

TEST(TerrainVegetationLayer, OtherKindsHaveNoResourceName)
{
    TerrainRecordFile file;
    WriteCurrentHead(file, 2);
    // The chunk count follows the head at once, and with 0 chunks the layer's name comes next.
    file.WriteUInt16(0);
    file.WriteString(String("Stones"));
    TerrainVegetationLayer layer;
    ASSERT_TRUE(layer.Read(file.Rewind(), 39));
    EXPECT_EQ(layer.kind, 2);
    EXPECT_STREQ(layer.name.GetBuffer(), "Stones");
    // There is no guard byte here, so ending at the file's size means that the whole record was
    // used up.
    EXPECT_EQ(file.GetCursor(), file.GetSize());

    // Written back the same, byte for byte, without a name for its resource.
    TerrainRecordFile out;
    ASSERT_TRUE(layer.Write(out));
    EXPECT_EQ(out.Bytes(), file.Bytes());
}

class TerrainVegetationLayerResources : public KernelFixture
{
  protected:
    void SetUp() override
    {
        // The base class comes first because the resource folder is pushed on the kernel it
        // provides.
        KernelFixture::SetUp();
        ASSERT_TRUE(kernel->PushResourceFolder(String("Pack/")));
    }
    void TearDown() override
    {
        // Popped while the kernel is still there, in the reverse order of SetUp.
        kernel->PopResourceFolder();
        KernelFixture::TearDown();
    }
    // A record of the current version naming `resource`, with one chunk and a name.
    static void WriteRecord(File &file, u8 kind, const char *resource)
    {
        // The head is in the current layout only, so these records have to be read as version 39,
        // the last row of the version table.
        WriteCurrentHead(file, kind);
        file.WriteString(String(resource));
        file.WriteUInt16(1);
        file.WriteUInt16(8);
        file.WriteByte(0);
        file.WriteString(String("Layer"));
    }
};

TEST_F(TerrainVegetationLayerResources, ATextureLayerTakesItsTextureUnderTheResourceFolder)
{
    // Created under its full path before any record is read. The record says just "Grass", and the
    // pushed folder "Pack/" makes the two meet. The test holds the first reference.
    GFXTexture *grass = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("Pack/Grass")));
    ASSERT_NE(grass, nullptr);
    {
        // The scope ends the layer and its copy before the last count is checked: 1 at creation, 2
        // after the read, 3 after the copy, and 1 again once both are gone.
        TerrainRecordFile file;
        WriteRecord(file, 0, "Grass");
        TerrainVegetationLayer layer;
        ASSERT_TRUE(layer.Read(file.Rewind(), 39));
        EXPECT_EQ(layer.GetTexture(), grass);
        EXPECT_EQ(grass->GetRefCount(), 2u);

        // A copy holds one more; the filtering mode, the maximum and the visible
        // instances are the copy's own.
        layer.filteringMode = 2;
        layer.maxVisibleInstances = 10;
        ASSERT_NE(layer.visibleInstances.AddEmpty(false), 0xFFFFFFFFu);
        TerrainVegetationLayer copy;
        ASSERT_TRUE(copy.Copy(layer));
        EXPECT_EQ(copy.GetTexture(), grass);
        EXPECT_EQ(grass->GetRefCount(), 3u);
        EXPECT_EQ(copy.filteringMode, 1);
        EXPECT_EQ(copy.maxVisibleInstances, 1000000u);
        EXPECT_EQ(copy.visibleInstances.count, 0u);
        EXPECT_STREQ(copy.name.GetBuffer(), "Layer");
        EXPECT_EQ(copy.color, 0x11223344u);
        EXPECT_TRUE(copy.coverage.HasChunk(8));
    }
    EXPECT_EQ(grass->GetRefCount(), 1u);
    grass->Release();

    // A texture that cannot be had stays null; the rest is read.
    TerrainRecordFile missing;
    WriteRecord(missing, 0, "Missing");
    TerrainVegetationLayer layer;
    ASSERT_TRUE(layer.Read(missing.Rewind(), 39));
    EXPECT_EQ(layer.GetTexture(), nullptr);
    EXPECT_TRUE(layer.coverage.HasChunk(8));
    EXPECT_STREQ(layer.name.GetBuffer(), "Layer");
}

TEST_F(TerrainVegetationLayerResources, AModelLayerTakesItsModelAndCopiesHoldIt)
{
    ObjectModel *oak = WorldContext::Get().objectModelFactory->NewModel(0);
    ASSERT_NE(oak, nullptr);
    // The layer finds the model by this name, the pushed folder plus the record's "Trees/Oak".
    oak->SetName(String("Pack/Trees/Oak"));
    {
        TerrainRecordFile file;
        WriteRecord(file, 1, "Trees/Oak");
        TerrainVegetationLayer layer;
        ASSERT_TRUE(layer.Read(file.Rewind(), 39));
        EXPECT_EQ(layer.GetModel(), oak);
        EXPECT_EQ(oak->GetRefCount(), 2u);
        {
            TerrainVegetationLayer copy;
            ASSERT_TRUE(copy.Copy(layer));
            EXPECT_EQ(copy.GetModel(), oak);
            EXPECT_EQ(oak->GetRefCount(), 3u);
        }
        // The copy has given back its own reference, and the layer's is untouched.
        EXPECT_EQ(oak->GetRefCount(), 2u);

        // Written back with the model's name.
        TerrainRecordFile out;
        // The name written is the model's full one, not the shorter one that was read, so the
        // output is compared with a second record and not with the source bytes.
        ASSERT_TRUE(layer.Write(out));
        TerrainRecordFile expected;
        WriteRecord(expected, 1, "Pack/Trees/Oak");
        EXPECT_EQ(out.Bytes(), expected.Bytes());
    }
    EXPECT_EQ(oak->GetRefCount(), 1u);

    TerrainRecordFile missing;
    WriteRecord(missing, 1, "Trees/Elm");
    TerrainVegetationLayer layer;
    // A model that is not found does not fail the read, and the fields after its name still
    // arrive.
    ASSERT_TRUE(layer.Read(missing.Rewind(), 39));
    EXPECT_EQ(layer.GetModel(), nullptr);
    EXPECT_STREQ(layer.name.GetBuffer(), "Layer");
    oak->Release();
}
