// TerrainCurveLayer: the record byte for byte, curves coming back as Catmull-Rom, values G
// and H by version, counts that do not fit 16 bits, damaged records, deep copies and
// release.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"
#include "TerrainRecordFile.h"

namespace
{
// Two curves (a polyline of two points, a B-spline of one) over chunks 3 and 9.
void Fill(TerrainCurveLayer &layer)
{
    layer.name = "Roads";
    layer.settingA = 5;
    // Record() spells this flag as the plain byte 2, so the two helpers must change together; the
    // same holds for the other values set here.
    layer.settingB = TerrainCurveLayer::kFlagHidden;
    layer.textureName1 = "Asphalt";
    layer.textureName2 = "Edge";
    layer.valueF = 0.5f;
    layer.color = 0xA0B0C0D0;
    layer.valueG = 3.0f;
    layer.valueH = 9.0f;
    // AddEmpty gives 0xFFFFFFFF on failure. A failed ASSERT in this helper ends Fill alone, not
    // the calling test, which would carry on with a half-filled layer.
    ASSERT_NE(layer.curves.AddEmpty(true), 0xFFFFFFFFu);
    ASSERT_TRUE(layer.curves.items[0].AddPoint({1.0f, 2.0f, 3.0f}));
    ASSERT_TRUE(layer.curves.items[0].AddPoint({4.0f, 5.0f, 6.0f}));
    ASSERT_NE(layer.curves.AddEmpty(true), 0xFFFFFFFFu);
    layer.curves.items[1].SetType(kCurveTypeBSpline);
    ASSERT_TRUE(layer.curves.items[1].AddPoint({-1.0f, 0.0f, 1.0f}));
    layer.chunks.Add(3);
    layer.chunks.Add(9);
}

// The expected bytes are put together by hand rather than through Write, so a mistake shared by
// Write and Read still shows. Without G and H the record is eight bytes shorter, the layout read
// for versions before 35.
FileBytes Record(bool withGH)
{
    FileBytes bytes;
    bytes.Text("Roads").Byte(5).Byte(2).Text("Asphalt").Text("Edge").F32(0.5f);
    // The colour goes lowest byte first: 0xA0B0C0D0 becomes D0 C0 B0 A0.
    bytes.Byte(0xD0).Byte(0xC0).Byte(0xB0).Byte(0xA0);
    if (withGH)
        bytes.F32(3.0f).F32(9.0f);
    // The curve count comes first, then for each curve a type byte, a 16-bit point count and three
    // floats per point. The chunk count and the 16-bit chunk indices close the record.
    bytes.U16(2);
    bytes.Byte(0).U16(2).F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f).F32(5.0f).F32(6.0f);
    bytes.Byte(1).U16(1).F32(-1.0f).F32(0.0f).F32(1.0f);
    bytes.U16(2).U16(3).U16(9);
    return bytes;
}
} // namespace

TEST(TerrainCurveLayer, Defaults)
{
    TerrainCurveLayer layer;
    EXPECT_EQ(layer.color, 0xFFFFFFFFu);
    EXPECT_EQ(layer.valueF, 0.0f);
    EXPECT_EQ(layer.valueG, 2.0f);
    EXPECT_EQ(layer.valueH, 8.0f);
    EXPECT_EQ(layer.curves.count, 0u);
    EXPECT_EQ(layer.GetTexture(1), nullptr);
}

TEST(TerrainCurveLayer, TheRecordIsWrittenByteForByteAndCurvesComeBackAsCatmullRom)
{
    TerrainCurveLayer layer;
    Fill(layer);
    TerrainRecordFile file;
    ASSERT_TRUE(layer.Write(file));
    EXPECT_EQ(file.Bytes(), Record(true).bytes);

    TerrainCurveLayer back;
    ASSERT_TRUE(back.Read(file.Rewind(), 39));
    // A cursor at the end shows that Read took the whole record; a field skipped or read at the
    // wrong width would leave it elsewhere.
    EXPECT_EQ(file.GetCursor(), file.GetSize());
    EXPECT_STREQ(back.name.GetBuffer(), "Roads");
    EXPECT_EQ(back.settingB, TerrainCurveLayer::kFlagHidden);
    EXPECT_STREQ(back.textureName2.GetBuffer(), "Edge");
    EXPECT_EQ(back.color, 0xA0B0C0D0u);
    EXPECT_EQ(back.valueG, 3.0f);
    ASSERT_EQ(back.curves.count, 2u);
    for (u32 i = 0; i < 2; ++i)
    {
        // The source curves are a polyline and a B-spline, stored with type bytes 0 and 1, so the
        // stored type does not decide what Read gives.
        EXPECT_EQ(back.curves.items[i].GetType(), kCurveTypeCatmullRom) << i;
        ASSERT_EQ(back.curves.items[i].GetPointCount(), layer.curves.items[i].GetPointCount());
        for (u32 p = 0; p < back.curves.items[i].GetPointCount(); ++p)
            EXPECT_EQ(back.curves.items[i].GetPoint(p).position, layer.curves.items[i].GetPoint(p).position);
    }
    ASSERT_EQ(back.chunks.count, 2u);
    EXPECT_EQ(back.chunks.items[1], 9u);

    // Before version 35 the record has no G and H: they keep 2.0 and 8.0.
    TerrainRecordFile old(Record(false));
    TerrainCurveLayer older;
    ASSERT_TRUE(older.Read(old, 34));
    EXPECT_EQ(older.valueG, 2.0f);
    EXPECT_EQ(older.valueH, 8.0f);
    EXPECT_EQ(older.curves.count, 2u);
    EXPECT_EQ(old.GetCursor(), old.GetSize());
    TerrainRecordFile current(Record(true));
    TerrainCurveLayer newer;
    // 34 and 35 sit on either side of the change: the same reader must now take eight more bytes
    // before the curve count.
    ASSERT_TRUE(newer.Read(current, 35));
    EXPECT_EQ(newer.valueH, 9.0f);
}

// Counts and chunk indices are 16-bit in the record: one that does not fit is refused
// whole, rather than written as another chunk or a wrong count.
TEST(TerrainCurveLayer, CountsThatDoNotFitSixteenBitsAreNotWritten)
{
    struct Case
    {
        const char *name;
        void (*spoil)(TerrainCurveLayer &);
    };
    // Each case takes one quantity to 65536, one past the 16-bit limit, on top of what Fill made:
    // 2 chunks + 65534, 1 point + 65535, 2 curves + 65534. Cut to 16 bits, 65536 would be stored
    // as 0.
    const Case cases[] = {
        {"chunk index", [](TerrainCurveLayer &l) { l.chunks.Add(65536); }},
        {"chunk count",
         [](TerrainCurveLayer &l)
         {
             for (u32 i = 0; i < 65534; ++i)
                 l.chunks.Add(1);
         }},
        {"point count",
         [](TerrainCurveLayer &l)
         {
             for (u32 i = 0; i < 65535; ++i)
                 l.curves.items[1].AddPoint({0.0f, 0.0f, 0.0f});
         }},
        {"curve count",
         [](TerrainCurveLayer &l)
         {
             for (u32 i = 0; i < 65534; ++i)
                 l.curves.AddEmpty(true);
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TerrainCurveLayer layer;
        Fill(layer);
        c.spoil(layer);
        TerrainRecordFile file;
        EXPECT_FALSE(layer.Write(file));
        // An empty file shows that the refusal comes before the first byte, so no partial record
        // is left behind.
        EXPECT_EQ(file.GetSize(), 0u);
    }
    // The largest stored index still fits.
    TerrainCurveLayer layer;
    Fill(layer);
    layer.chunks.items[0] = 65535;
    TerrainRecordFile file;
    ASSERT_TRUE(layer.Write(file));
    TerrainCurveLayer back;
    ASSERT_TRUE(back.Read(file.Rewind(), 39));
    EXPECT_EQ(back.chunks.items[0], 65535u);
}

TEST(TerrainCurveLayer, DamagedRecordsFailWithoutReadingPastThem)
{
    // Counts beyond the bytes present fail before anything is reserved.
    FileBytes manyCurves;
    // The record ends right after a count of 60000 curves, so not even the first one can be read.
    manyCurves.Text("R").Byte(0).Byte(0).Text("").Text("").F32(0.0f).U32(0).F32(0.0f).F32(0.0f).U16(60000);
    TerrainRecordFile curves(manyCurves);
    TerrainCurveLayer layer;
    EXPECT_FALSE(layer.Read(curves, 39));
    EXPECT_EQ(layer.curves.count, 0u);

    FileBytes manyPoints = manyCurves;
    // Drops the two bytes of the curve count so that a different one can follow the same header.
    manyPoints.bytes.resize(manyPoints.bytes.size() - 2);
    // One curve claims 60000 points, which would need 720000 bytes, but only four follow.
    manyPoints.U16(1).Byte(3).U16(60000).F32(1.0f);
    TerrainRecordFile points(manyPoints);
    TerrainCurveLayer other;
    EXPECT_FALSE(other.Read(points, 39));

    // A record cut anywhere fails.
    const std::string whole = Record(true).bytes;
    // The loop stops one byte short of the full length, since the complete record is valid and
    // would load.
    for (size_t cut = 0; cut < whole.size(); ++cut)
    {
        TerrainRecordFile file(whole.substr(0, cut));
        TerrainCurveLayer cutLayer;
        EXPECT_FALSE(cutLayer.Read(file, 39)) << cut;
    }
}

TEST(TerrainCurveLayer, CopiesShareNoPointStorageAndLayersFreeTheirCurves)
{
    // A first layer leaves the string pools as the measured one needs them.
    {
        TerrainCurveLayer warm;
        Fill(warm);
    }
    const u32 blocks = Memory::GetAllocationCount();
    {
        // The inner scope destroys both layers before the blocks are counted again.
        TerrainCurveLayer source;
        Fill(source);
        // Lengths give every point its samples.
        source.curves.items[0].SetType(kCurveTypeCatmullRom);
        source.curves.items[0].ComputeLengths();
        TerrainCurveLayer copy;
        ASSERT_TRUE(copy.Copy(source));
        EXPECT_STREQ(copy.name.GetBuffer(), "Roads");
        EXPECT_EQ(copy.valueH, 9.0f);
        ASSERT_EQ(copy.curves.count, 2u);
        // Unlike a trip through the record, Copy keeps the curve's type.
        EXPECT_EQ(copy.curves.items[1].GetType(), kCurveTypeBSpline);
        EXPECT_EQ(copy.chunks.count, 2u);
        // The copy is edited first and then the source, since shared points could show from either
        // side.
        copy.curves.items[0].SetPoint(1, {7.0f, 7.0f, 7.0f});
        EXPECT_EQ(source.curves.items[0].GetPoint(1).position, (Vector3{4.0f, 5.0f, 6.0f}));
        source.curves.items[1].SetPoint(0, {8.0f, 8.0f, 8.0f});
        EXPECT_EQ(copy.curves.items[1].GetPoint(0).position, (Vector3{-1.0f, 0.0f, 1.0f}));
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
