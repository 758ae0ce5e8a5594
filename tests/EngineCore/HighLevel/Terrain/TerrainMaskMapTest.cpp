// TerrainMaskMap: the record (a full map costs one byte), reading over a map, sizes and the
// bilinear coverage.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"
#include "TerrainRecordFile.h"

namespace
{
void FillMap(TerrainMaskMap &map, u8 n, u8 value)
{
    ASSERT_TRUE(map.SetSize(n));
    std::memset(map.GetValues(), value, (size_t)n * n);
}
} // namespace

TEST(TerrainMaskMap, AFullMapIsWrittenAsOneByteAndEmptied)
{
    TerrainMaskMap full;
    FillMap(full, 4, 255);
    EXPECT_FLOAT_EQ(full.Sample(0.3f, 0.6f), 1.0f);
    TerrainRecordFile file;
    ASSERT_TRUE(full.Write(file));
    EXPECT_EQ(file.Bytes(), std::string(1, '\0'));
    EXPECT_EQ(full.GetSize(), 0);
    EXPECT_EQ(full.GetValues(), nullptr);
    EXPECT_FLOAT_EQ(full.Sample(0.3f, 0.6f), 1.0f);

    // One byte short of full: the size, then the sixteen values.
    TerrainMaskMap almost;
    FillMap(almost, 4, 255);
    almost.GetValues()[9] = 254;
    TerrainRecordFile almostFile;
    ASSERT_TRUE(almost.Write(almostFile));
    std::string expected(17, (char)255);
    expected[0] = 4;
    expected[1 + 9] = (char)254;
    EXPECT_EQ(almostFile.Bytes(), expected);
    EXPECT_EQ(almost.GetSize(), 4);
}

TEST(TerrainMaskMap, ReadingTakesTheRecordOverTheMap)
{
    // The single byte 0: an empty map, whatever it was.
    TerrainMaskMap map;
    FillMap(map, 3, 7);
    TerrainRecordFile empty(std::string(1, '\0'));
    ASSERT_TRUE(map.Read(empty));
    EXPECT_EQ(map.GetSize(), 0);

    // A map of the record's size is overwritten in place.
    FillMap(map, 2, 9);
    const u8 *block = map.GetValues();
    TerrainRecordFile record(FileBytes().Byte(2).Byte(1).Byte(2).Byte(3).Byte(4).Byte(0xEE));
    ASSERT_TRUE(map.Read(record));
    EXPECT_EQ(map.GetValues(), block);
    EXPECT_EQ(std::string((const char *)map.GetValues(), 4), std::string("\1\2\3\4", 4));
    EXPECT_EQ(record.GetCursor(), 5u);

    // A record of another size replaces the bytes; one whose bytes are not all there fails
    // before anything is reserved.
    TerrainRecordFile bigger(FileBytes().Byte(3).Raw(std::string(9, '\5')));
    ASSERT_TRUE(map.Read(bigger));
    EXPECT_EQ(map.GetSize(), 3);
    EXPECT_EQ(map.GetValues()[8], 5);
    TerrainRecordFile cut(FileBytes().Byte(200).Raw(std::string(100, '\5')));
    TerrainMaskMap other;
    const u32 blocks = Memory::GetAllocationCount();
    EXPECT_FALSE(other.Read(cut));
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(other.GetSize(), 0);
}

TEST(TerrainMaskMap, SamplesBilinearly)
{
    // The column x = 1 is full.
    TerrainMaskMap map;
    ASSERT_TRUE(map.SetSize(2));
    const u8 values[4] = {0, 255, 0, 255};
    std::memcpy(map.GetValues(), values, 4);
    EXPECT_FLOAT_EQ(map.Sample(0.25f, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(map.Sample(0.75f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(map.Sample(1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(map.Sample(0.0f, 0.0f), 0.0f);
}

TEST(TerrainMaskMap, SizesAndCopies)
{
    TerrainMaskMap map;
    FillMap(map, 3, 42);
    const u8 *block = map.GetValues();
    EXPECT_TRUE(map.SetSize(3));
    EXPECT_EQ(map.GetValues(), block);
    EXPECT_EQ(map.GetValues()[4], 42);
    ASSERT_TRUE(map.SetSize(5));
    EXPECT_EQ(map.GetSize(), 5);
    for (u32 i = 0; i < 25; ++i)
        EXPECT_EQ(map.GetValues()[i], 0) << i;

    // A copy owns its bytes.
    map.GetValues()[6] = 77;
    TerrainMaskMap copy;
    ASSERT_TRUE(copy.Copy(map));
    EXPECT_EQ(copy.GetSize(), 5);
    EXPECT_NE(copy.GetValues(), map.GetValues());
    copy.GetValues()[6] = 1;
    EXPECT_EQ(map.GetValues()[6], 77);

    // Without memory the map stays empty.
    TerrainMaskMap starved;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(starved.SetSize(4));
    EXPECT_EQ(starved.GetSize(), 0);
}
