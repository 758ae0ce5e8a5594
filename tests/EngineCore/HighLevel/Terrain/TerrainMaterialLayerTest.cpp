// TerrainMaterialLayer: defaults, the record byte for byte, the layout of every terrain
// version from fixture records, and copies.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "TerrainRecordFile.h"

// Checks a terrain material layer as a set of defaults, as a stored record and as the source of a
// copy. The defaults matter twice, because Read has to leave them in place for fields that an
// older record does not hold. Write is compared with bytes put together by hand, while Read is fed
// records in the layouts of ten versions, from 3 to 28. The last test needs a running kernel,
// since it counts the references on a real texture while a layer that uses it is copied.
TEST(TerrainMaterialLayer, Defaults)
{
    TerrainMaterialLayer layer;
    EXPECT_EQ(layer.color, 0xFFFFFFFFu);
    EXPECT_EQ(layer.vector1.x, 0.0f);
    EXPECT_EQ(layer.vector2.x, 1.0f);
    EXPECT_EQ(layer.vector2.y, 1.0f);
    EXPECT_EQ(layer.rangeLow, -10000.0f);
    EXPECT_EQ(layer.rangeHigh, 10000.0f);
    EXPECT_EQ(layer.valueT, 1.0f);
    // These six start at 0 and are checked as one sum; valueT is left out because it starts at 1.
    EXPECT_EQ(layer.valueS + layer.valueU + layer.valueV + layer.valueP + layer.valueQ + layer.valueR, 0.0f);
    EXPECT_EQ(layer.settingA + layer.settingB + layer.settingC + layer.settingWord, 0);
    EXPECT_TRUE(layer.textureName1.IsEmpty());
    EXPECT_EQ(layer.coverage.GetChunkCount(), 0u);
    EXPECT_EQ(layer.GetTexture(0), nullptr);
}

TEST(TerrainMaterialLayer, TheRecordIsWrittenInTheCurrentOrder)
{
    // The numbers differ from field to field, so two fields written in each other's place change
    // the bytes and fail the comparison.
    TerrainMaterialLayer layer;
    layer.settingA = 1;
    layer.settingB = 2;
    layer.settingC = 3;
    layer.textureName1 = "Rock";
    layer.textureName2 = "Sand";
    layer.vector1 = {1.5f, 2.5f};
    layer.vector2 = {3.5f, 4.5f};
    layer.valueS = 5.0f;
    layer.valueT = 6.0f;
    layer.valueU = 7.0f;
    layer.valueV = 8.0f;
    layer.rangeLow = -50.0f;
    layer.rangeHigh = 60.0f;
    layer.valueQ = 9.0f;
    layer.valueR = 10.0f;
    layer.valueP = 11.0f;
    layer.settingWord = 0x1234;
    layer.textureName3 = "Grass";
    layer.color = 0x11223344;
    // Chunk 4 is added before chunk 1 on purpose: the record keeps the order of adding and does
    // not sort by chunk index.
    ASSERT_TRUE(layer.coverage.AddChunk(4));
    ASSERT_TRUE(layer.coverage.FindMask(4)->SetSize(2));
    // A newly sized mask is zeroed, so setting value 2 of the 2 x 2 mask gives the bytes 0, 0,
    // 200, 0.
    layer.coverage.FindMask(4)->GetValues()[2] = 200;
    // A fully covered mask is stored as the single byte 0.
    ASSERT_TRUE(layer.coverage.AddChunk(1));
    ASSERT_TRUE(layer.coverage.FindMask(1)->SetSize(1));
    layer.coverage.FindMask(1)->GetValues()[0] = 255;

    TerrainRecordFile file;
    ASSERT_TRUE(layer.Write(file));
    FileBytes expected;
    // settingC is stored between settingA and settingB, so the settings 1, 2, 3 appear as 1, 3, 2.
    expected.Byte(1).Byte(3).Byte(2).Text("Rock").Text("Sand").F32(1.5f).F32(2.5f).F32(3.5f).F32(4.5f);
    // The order here is S, T, U, V, the low and high range, then Q, R, P; P comes last although
    // its letter is first.
    expected.F32(5.0f).F32(6.0f).F32(7.0f).F32(8.0f).F32(-50.0f).F32(60.0f).F32(9.0f).F32(10.0f).F32(11.0f);
    // After the setting word comes the chunk count 2. Chunk 4 follows with its size byte 2 and
    // four values, then chunk 1 with a lone 0 and no values.
    expected.U16(0x1234).U16(2).U16(4).Byte(2).Byte(0).Byte(0).Byte(200).Byte(0).U16(1).Byte(0);
    // The colour's four bytes as the word lies in memory: alpha first.
    expected.Text("Grass").Byte(0x44).Byte(0x33).Byte(0x22).Byte(0x11);
    EXPECT_EQ(file.Bytes(), expected.bytes);
    // Write changes the layer too: the full 1 x 1 mask is emptied in place, so its size drops from
    // 1 to 0.
    EXPECT_EQ(layer.coverage.FindMask(1)->GetSize(), 0);

    // A chunk index past 16 bits: nothing is written.
    ASSERT_TRUE(layer.coverage.AddChunk(70000));
    // Chunk indices are stored in 16 bits, at most 65535, so 70000 cannot be represented.
    TerrainRecordFile refused;
    EXPECT_FALSE(layer.Write(refused));
    // Zero bytes means the indices are checked before the first field; a check made while writing
    // the chunks would leave the settings and names in the file.
    EXPECT_EQ(refused.GetSize(), 0u);
}

// One fixture record per terrain version, written field by field with the File writer in
// the layout of that version, read back and checked field by field.
TEST(TerrainMaterialLayer, EachVersionReadsItsOwnLayout)
{
    // Each flag is used twice: it decides whether the fixture record holds a block, and whether
    // the value read back should be the stored one or the default.
    struct Case
    {
        u32 version;
        bool settingC;   // C, with B after it; without it B follows A
        bool threeWords; // three u32 read and dropped
        bool stu;
        bool v;
        bool rangeQRP;
        bool word;
        bool masks;
        bool name3;
        bool color;
    };
    // Neighbouring versions fix where a field starts: 7 and 8 for valueV, 15 and 16 for the
    // colour, 24 and 25 for the setting word, 27 and 28 for the masks. Versions 25 and 27 share
    // one layout.
    const Case cases[] = {
        {3, false, true, false, false, false, false, false, false, false},
        {5, false, false, false, false, false, false, false, false, false},
        {7, true, false, true, false, false, false, false, false, false},
        {8, true, false, true, true, false, false, false, false, false},
        {15, true, false, true, true, false, false, false, true, false},
        {16, true, false, true, true, false, false, false, true, true},
        {24, true, false, true, true, true, false, false, true, true},
        {25, true, false, true, true, true, true, false, true, true},
        {27, true, false, true, true, true, true, false, true, true},
        {28, true, false, true, true, true, true, true, true, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version);
        TerrainRecordFile file;
        file.WriteByte(1);
        if (c.settingC)
            file.WriteByte(3);
        file.WriteByte(2);
        file.WriteString(String("Rock"));
        file.WriteString(String("Sand"));
        for (f32 value : {1.5f, 2.5f, 3.5f, 4.5f})
            file.WriteFloat(value);
        if (c.stu)
        {
            for (f32 value : {5.0f, 6.0f, 7.0f})
                file.WriteFloat(value);
        }
        if (c.v)
            file.WriteFloat(8.0f);
        if (c.rangeQRP)
        {
            for (f32 value : {-50.0f, 60.0f, 9.0f, 10.0f, 11.0f})
                file.WriteFloat(value);
        }
        if (c.word)
            file.WriteUInt16(0x1234);
        // These 12 bytes lie just before the chunk count. If Read did not step over them, it would
        // take 0xAAAA as the number of chunks.
        if (c.threeWords)
        {
            for (u32 word : {0xAAAAAAAAu, 0xBBBBBBBBu, 0xCCCCCCCCu})
                file.WriteUInt32(word);
        }
        file.WriteUInt16(2);
        file.WriteUInt16(4);
        // Chunk 4 gets a mask of size 1 with the single value 100; chunk 1 below gets only the
        // size byte 0.
        if (c.masks)
        {
            file.WriteByte(1);
            file.WriteByte(100);
        }
        file.WriteUInt16(1);
        if (c.masks)
            file.WriteByte(0);
        if (c.name3)
            file.WriteString(String("Grass"));
        if (c.color)
            file.WriteUInt32(0x11223344);
        // One byte that does not belong to the record. Read must stop in front of it, which is why
        // the cursor is expected at the size minus 1; reading too little or too much moves it
        // elsewhere.
        file.WriteByte(0x5A);

        TerrainMaterialLayer layer;
        ASSERT_TRUE(layer.Read(file.Rewind(), c.version));
        EXPECT_EQ(file.GetCursor(), file.GetSize() - 1);
        EXPECT_EQ(layer.settingA, 1);
        EXPECT_EQ(layer.settingB, 2);
        EXPECT_EQ(layer.settingC, c.settingC ? 3 : 0);
        EXPECT_STREQ(layer.textureName1.GetBuffer(), "Rock");
        EXPECT_STREQ(layer.textureName2.GetBuffer(), "Sand");
        EXPECT_EQ(layer.vector1.y, 2.5f);
        EXPECT_EQ(layer.vector2.x, 3.5f);
        EXPECT_EQ(layer.valueS, c.stu ? 5.0f : 0.0f);
        // The fallback is 1, not 0, since that is the default of valueT.
        EXPECT_EQ(layer.valueT, c.stu ? 6.0f : 1.0f);
        EXPECT_EQ(layer.valueU, c.stu ? 7.0f : 0.0f);
        EXPECT_EQ(layer.valueV, c.v ? 8.0f : 0.0f);
        EXPECT_EQ(layer.rangeLow, c.rangeQRP ? -50.0f : -10000.0f);
        EXPECT_EQ(layer.rangeHigh, c.rangeQRP ? 60.0f : 10000.0f);
        EXPECT_EQ(layer.valueQ, c.rangeQRP ? 9.0f : 0.0f);
        EXPECT_EQ(layer.valueR, c.rangeQRP ? 10.0f : 0.0f);
        EXPECT_EQ(layer.valueP, c.rangeQRP ? 11.0f : 0.0f);
        EXPECT_EQ(layer.settingWord, c.word ? 0x1234 : 0);
        ASSERT_EQ(layer.coverage.GetChunkCount(), 2u);
        EXPECT_EQ(layer.coverage.GetChunk(0), 4u);
        EXPECT_EQ(layer.coverage.GetChunk(1), 1u);
        // Without masks in the record every chunk is fully covered.
        EXPECT_EQ(layer.coverage.FindMask(4)->GetSize(), c.masks ? 1 : 0);
        // With one value there is nothing to blend, so the sample is 100 / 255, about 0.39.
        EXPECT_FLOAT_EQ(layer.coverage.FindMask(4)->Sample(0.5f, 0.5f), c.masks ? 100 / 255.0f : 1.0f);
        EXPECT_EQ(layer.coverage.FindMask(1)->GetSize(), 0);
        EXPECT_STREQ(layer.textureName3.GetBuffer(), c.name3 ? "Grass" : "");
        EXPECT_EQ(layer.color, c.color ? 0x11223344u : 0xFFFFFFFFu);
    }

    // A record cut short fails.
    TerrainRecordFile cut(FileBytes().Byte(1).Byte(3).Byte(2).U32(10).Raw("Ro"));
    // The first name claims ten bytes but only two follow, so the data runs out inside
    // textureName1, and Read has to return false.
    TerrainMaterialLayer layer;
    EXPECT_FALSE(layer.Read(cut, 28));
}

// Builds on KernelFixture because the texture comes from the kernel's resource factory.
class TerrainMaterialLayerCopy : public KernelFixture
{
};

TEST_F(TerrainMaterialLayerCopy, CopiesTheRecordAndDeepMasksButNotTheTextures)
{
    GFXTexture *rock = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->CreateResource(kResourceTexture, String("Rock")));
    ASSERT_NE(rock, nullptr);
    TerrainMaterialLayer source;
    source.SetTexture(0, rock);
    // One reference belongs to the test from creating the texture, the second to the layer.
    EXPECT_EQ(rock->GetRefCount(), 2u);
    source.textureName1 = "Rock";
    source.textureName3 = "Grass";
    source.settingWord = 7;
    source.valueV = 3.0f;
    source.color = 0x10203040;
    ASSERT_TRUE(source.coverage.AddChunk(2));
    ASSERT_TRUE(source.coverage.FindMask(2)->SetSize(2));
    source.coverage.FindMask(2)->GetValues()[0] = 50;

    {
        TerrainMaterialLayer copy;
        ASSERT_TRUE(copy.Copy(source));
        EXPECT_STREQ(copy.textureName1.GetBuffer(), "Rock");
        EXPECT_STREQ(copy.textureName3.GetBuffer(), "Grass");
        EXPECT_EQ(copy.settingWord, 7);
        EXPECT_EQ(copy.valueV, 3.0f);
        EXPECT_EQ(copy.color, 0x10203040u);
        // The copy has the name "Rock" but no texture pointer, so the count stays at 2.
        EXPECT_EQ(copy.GetTexture(0), nullptr);
        EXPECT_EQ(rock->GetRefCount(), 2u);
        ASSERT_TRUE(copy.coverage.HasChunk(2));
        // Writing 60 into the copy must leave the source's 50 alone, which holds only if the mask
        // bytes are separate.
        copy.coverage.FindMask(2)->GetValues()[0] = 60;
        EXPECT_EQ(source.coverage.FindMask(2)->GetValues()[0], 50);
    }
    // Clearing the slot gives back the layer's reference; the one left is the test's own, released
    // last.
    source.SetTexture(0, nullptr);
    EXPECT_EQ(rock->GetRefCount(), 1u);
    rock->Release();
}
