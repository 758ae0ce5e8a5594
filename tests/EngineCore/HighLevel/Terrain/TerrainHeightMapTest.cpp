// TerrainHeightMap: its ".hmp" file written and read byte for byte where the factory puts
// it, damaged and missing files, reloads, sampling, edits and maps that are not usable.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"

class TerrainHeightMapTest : public KernelFixture
{
  protected:
    // A map of that name, not entered in the factory's name table.
    TerrainHeightMap *Map(const char *name)
    {
        auto *map = static_cast<TerrainHeightMap *>(
            kernel->GetResourceFactory()->CreateNamedResource(kResourceHeightMap, String(name), false));
        EXPECT_NE(map, nullptr);
        return map;
    }
    // A 2 x 2 map of the values 0, 1, 2, 3.
    static void Fill0123(TerrainHeightMap &map)
    {
        ASSERT_TRUE(map.SetSize(2, 2));
        for (u16 i = 0; i < 4; ++i)
            map.SetValue(i % 2, i / 2, (f32)i);
    }
    static std::string HeightMapFile(u32 count, const std::vector<f32> &values)
    {
        FileBytes bytes;
        bytes.Raw(Header("NcX", 0)).U16(3).U16(1).U16(9).Byte(4).Byte(5).U32(count);
        for (f32 value : values)
            bytes.F32(value);
        return bytes.bytes;
    }
};

TEST_F(TerrainHeightMapTest, SavedAndLoadedByteForByteWhereTheFactoryPutsIt)
{
    // The folder the factory's path builder names for type 23.
    ASSERT_TRUE(WriteData("Resources/HeightMaps/Other.hmp", ""));
    TerrainHeightMap *map = Map("Ground");
    ASSERT_TRUE(map->SetSize(3, 1));
    map->SetValue(0, 0, 1.5f);
    map->SetValue(1, 0, -2.0f);
    map->SetValue(2, 0, 7.25f);
    map->SetThirdSize(9);
    map->SetSettingBytes(4, 5);
    map->SetModified(true);
    ASSERT_TRUE(map->Save());
    EXPECT_FALSE(map->IsModified());
    EXPECT_EQ(ReadData("Resources/HeightMaps/Ground.hmp"), HeightMapFile(3, {1.5f, -2.0f, 7.25f}));

    TerrainHeightMap *back = Map("Ground");
    ASSERT_TRUE(back->Load());
    EXPECT_EQ(back->GetWidth(), 3);
    EXPECT_EQ(back->GetHeight(), 1);
    EXPECT_EQ(back->GetThirdSize(), 9);
    EXPECT_EQ(back->GetSettingByte1(), 4);
    EXPECT_EQ(back->GetSettingByte2(), 5);
    ASSERT_EQ(back->GetValueCount(), 3u);
    EXPECT_EQ(std::memcmp(back->GetValues(), map->GetValues(), 12), 0);
    EXPECT_FALSE(back->IsModified());

    // Loading again without Reload appends the values; Reload takes them afresh.
    ASSERT_TRUE(back->Load());
    EXPECT_EQ(back->GetValueCount(), 6u);
    ASSERT_TRUE(back->Reload());
    EXPECT_EQ(back->GetValueCount(), 3u);
    back->Release();
    map->Release();

    // The factory finds the file by the map's name.
    auto *loaded = static_cast<TerrainHeightMap *>(
        kernel->GetResourceFactory()->GetResource(kResourceHeightMap, String("Ground")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetValueCount(), 3u);
    loaded->Release();
}

// A file that is missing, not a resource file, or whose count passes its bytes: false and
// the map as it was.
TEST_F(TerrainHeightMapTest, ABadFileLeavesTheMapAsItWas)
{
    const struct
    {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"Missing", ""},
        {"Foreign",
         FileBytes().Raw(Header("ABC", 0)).U16(1).U16(1).U16(1).Byte(0).Byte(0).U32(1).F32(1).bytes},
        {"Short", HeightMapFile(1000, {1.0f, 2.0f})},
        {"Cut", HeightMapFile(0, {}).substr(0, 10)},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty())
        {
            ASSERT_TRUE(WriteData(std::string("Resources/HeightMaps/") + c.name + ".hmp", c.bytes));
        }
        TerrainHeightMap *map = Map(c.name);
        Fill0123(*map);
        map->SetThirdSize(2);
        // The first load warms the string manager's pools, which stay for the process.
        EXPECT_FALSE(map->Load());
        const u32 blocks = Memory::GetAllocationCount();
        EXPECT_FALSE(map->Load());
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(map->GetWidth(), 2);
        EXPECT_EQ(map->GetThirdSize(), 2);
        EXPECT_EQ(map->GetValueCount(), 4u);
        EXPECT_EQ(map->GetValues()[3], 3.0f);
        map->Release();
    }
}

TEST_F(TerrainHeightMapTest, SamplesBilinearlyOverWidthAndHeight)
{
    TerrainHeightMap *map = Map("Sampled");
    Fill0123(*map);
    EXPECT_FLOAT_EQ(map->Sample(0.25f, 0.25f), 1.5f);
    EXPECT_FLOAT_EQ(map->Sample(1.0f, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(map->Sample(0.0f, 0.0f), 0.0f);
    f32 low = 0.0f, high = 0.0f;
    map->GetRange(low, high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 3.0f);
    map->Fill(6.0f);
    EXPECT_FLOAT_EQ(map->Sample(0.7f, 0.2f), 6.0f);
    // Outside the grid SetValue does nothing.
    map->SetValue(2, 0, 1.0f);
    map->SetValue(0, 2, 1.0f);
    map->GetRange(low, high);
    EXPECT_EQ(low, 6.0f);

    // Unchanged sizes answer at once; new ones give zeros.
    const f32 *block = map->GetValues();
    EXPECT_TRUE(map->SetSize(2, 2));
    EXPECT_EQ(map->GetValues(), block);
    ASSERT_TRUE(map->SetSize(3, 2));
    EXPECT_EQ(map->GetValueCount(), 6u);
    EXPECT_EQ(map->GetValues()[5], 0.0f);
    // Without memory the map stays as it was.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(map->SetSize(40, 40));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(map->GetWidth(), 3);
    EXPECT_EQ(map->GetValueCount(), 6u);

    TerrainHeightMap *empty = Map("Empty");
    EXPECT_EQ(empty->Sample(0.5f, 0.5f), 1.0f);
    empty->GetRange(low, high);
    EXPECT_EQ(low, 3.4028235e38f);
    EXPECT_EQ(high, -3.4028235e38f);
    empty->Release();
    map->Release();
}

// A map is sampled and edited only when width and height are both non-zero and it holds
// width x height values: a width of 0 with a height of 5 would index before the values, and
// a short count past them.
TEST_F(TerrainHeightMapTest, AMapThatIsNotUsableSamplesAsOneAndTakesNoEdits)
{
    const struct
    {
        const char *name;
        u16 width, height;
        u32 count;
    } cases[] = {{"Flat", 0, 5, 3}, {"Thin", 4, 0, 3}, {"Short", 2, 2, 3}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<f32> values(c.count, 9.0f);
        FileBytes bytes;
        bytes.Raw(Header("NcX", 0)).U16(c.width).U16(c.height).U16(1).Byte(0).Byte(0).U32(c.count);
        for (f32 value : values)
            bytes.F32(value);
        ASSERT_TRUE(WriteData(std::string("Resources/HeightMaps/") + c.name + ".hmp", bytes.bytes));
        TerrainHeightMap *map = Map(c.name);
        ASSERT_TRUE(map->Load());
        EXPECT_EQ(map->Sample(0.9f, 0.9f), 1.0f);
        EXPECT_EQ(map->Sample(0.0f, 0.0f), 1.0f);
        map->Fill(2.0f);
        map->SetValue(0, 0, 2.0f);
        map->SetValue(1, 1, 2.0f);
        for (u32 i = 0; i < map->GetValueCount(); ++i)
            EXPECT_EQ(map->GetValues()[i], 9.0f) << i;
        map->Release();
    }
}

TEST_F(TerrainHeightMapTest, CreationFailsWithItsOwnMessage)
{
    Resource *made = nullptr;
    ASSERT_TRUE(TerrainHeightMap::Create(&made));
    EXPECT_EQ(made->GetType(), (u32)kResourceHeightMap);
    EXPECT_TRUE(made->HasFlag(Resource::kFlagSavable));
    made->Release();

    Memory::FailNextAllocations(1);
    EXPECT_FALSE(TerrainHeightMap::Create(&made));
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate height map."));
    ASSERT_FALSE(log.errors.empty());
    EXPECT_EQ(log.errors.back(), "Not enough memory to allocate height map.");
}
