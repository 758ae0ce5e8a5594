// IndexedHashTable: the same entries, order and answers as the linear HashTable it stands
// in for, under long random runs of its operations, and its memory given back.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "EngineCore/LowLevel/Core/IndexedHashTable.h"

typedef HashTable<u32, u32, kMemObjects> LinearTable;
typedef IndexedHashTable<u32, kMemObjects> IndexedTable;

class IndexedHashTableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        blocks = Memory::GetAllocationCount();
        bytes = Memory::GetAllocatedBytes();
    }
    void TearDown() override
    {
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    }
    // Same keys and values in the same order.
    static void ExpectSame(const LinearTable &linear, const IndexedTable &indexed, const char *what)
    {
        ASSERT_EQ(linear.keys.count, indexed.keys.count) << what;
        ASSERT_EQ(indexed.values.count, indexed.keys.count) << what;
        for (u32 i = 0; i < linear.keys.count; ++i)
        {
            ASSERT_EQ(linear.keys.items[i], indexed.keys.items[i]) << what << " at " << i;
            ASSERT_EQ(linear.values.items[i], indexed.values.items[i]) << what << " at " << i;
        }
    }

    u32 blocks = 0;
    u32 bytes = 0;
};

// Each case draws keys from a range small enough that adds meet present keys and removals
// meet absent ones, through the base class as owners use it.
TEST_F(IndexedHashTableTest, AgreesWithTheLinearTable)
{
    struct Case
    {
        const char *what;
        u32 keyRange;
        u32 steps;
        u32 keyStride;
    };
    const Case cases[] = {
        {"few keys, many collisions", 16, 4000, 1},
        {"consecutive IDs, as servers hand out", 3000, 20000, 1},
        {"keys on one hash line", 2000, 20000, 1u << 20},
        {"the whole u32 range", 0xFFFFFFFFu, 20000, 1},
    };
    for (const Case &c : cases)
    {
        LinearTable linear;
        IndexedTable indexed;
        HashTable<u32, u32, kMemObjects> &table = indexed;
        std::mt19937 random(7);
        std::vector<u32> seen;
        for (u32 step = 0; step < c.steps; ++step)
        {
            const u32 draw = random();
            u32 key = (c.keyRange == 0xFFFFFFFFu ? draw : (draw % c.keyRange)) * c.keyStride;
            // Present keys come back often, also in the wide range.
            if (!seen.empty() && draw % 3 == 0)
                key = seen[draw % seen.size()];
            seen.push_back(key);
            u32 a = 0, b = 0;
            switch (random() % 6)
            {
            case 0:
            case 1:
                ASSERT_EQ(linear.Add(key, step), table.Add(key, step)) << c.what;
                break;
            case 2:
                ASSERT_EQ(linear.AddKey(key), table.AddKey(key)) << c.what;
                break;
            case 3:
                linear.Remove(key);
                table.Remove(key);
                break;
            case 4:
            {
                const u32 at = linear.keys.count ? random() % linear.keys.count : 0;
                linear.RemoveAt(at);
                table.RemoveAt(at);
                break;
            }
            default:
                ASSERT_EQ(linear.SetValue(key, step), table.SetValue(key, step)) << c.what;
                break;
            }
            const bool found = linear.Find(key, a);
            ASSERT_EQ(found, table.Find(key, b)) << c.what;
            if (found)
            {
                ASSERT_EQ(a, b) << c.what << " position of " << key;
            }
        }
        ExpectSame(linear, indexed, c.what);
        for (u32 i = 0; i < linear.keys.count; ++i)
        {
            u32 position = 0;
            ASSERT_TRUE(indexed.Find(linear.keys.items[i], position)) << c.what;
            EXPECT_EQ(position, i) << c.what;
        }
    }
}

TEST_F(IndexedHashTableTest, CopyAndClearKeepTheIndexInStep)
{
    IndexedTable source;
    for (u32 key = 100; key > 0; --key)
        ASSERT_TRUE(source.Add(key * 7, key));
    source.Remove(350);
    IndexedTable copy;
    copy.Add(5, 5);
    copy = source;
    LinearTable expected;
    ASSERT_TRUE(expected.Copy(source));
    ExpectSame(expected, copy, "copy");
    u32 position = 0;
    EXPECT_FALSE(copy.Find(5, position)) << "the copy's own entries are gone";
    EXPECT_FALSE(copy.Find(350, position));
    ASSERT_TRUE(copy.Find(7, position));
    EXPECT_EQ(position, 98u);
    EXPECT_TRUE(copy.Add(5, 1)) << "appended after the copied entries";
    ASSERT_TRUE(copy.Find(5, position));
    EXPECT_EQ(position, 99u);

    copy.Clear(false);
    EXPECT_FALSE(copy.Find(7, position));
    EXPECT_TRUE(copy.Add(7, 1));
    ASSERT_TRUE(copy.Find(7, position));
    EXPECT_EQ(position, 0u);
    copy.Clear(true);
    source.Clear(true);
    EXPECT_EQ(source.keys.capacity, 0u);
}

// Many entries leaving at once (a link's users) leave what removing each would leave, the
// index in step, whether few leave (each key is forgotten) or most (the index is built
// anew from those that stay).
TEST_F(IndexedHashTableTest, FlaggedEntriesLeaveInOnePassAsTheyWouldOneByOne)
{
    struct Case
    {
        const char *what;
        // Whether the entry at the position leaves.
        bool (*leaves)(u32 position);
    };
    const Case cases[] = {
        {"none", [](u32) { return false; }},
        {"one in the middle", [](u32 position) { return position == 1500; }},
        {"every tenth", [](u32 position) { return position % 10 == 3; }},
        {"the last nine tenths, as a link that came last", [](u32 position) { return position >= 300; }},
        {"all but every hundredth", [](u32 position) { return position % 100 != 0; }},
        {"all", [](u32) { return true; }},
    };
    for (const Case &c : cases)
    {
        LinearTable linear;
        IndexedTable indexed;
        // Keys far apart and out of order, as user IDs of several links.
        for (u32 i = 0; i < 3000; ++i)
        {
            const u32 key = (i * 2654435761u) ^ 0x5A5A;
            ASSERT_TRUE(linear.Add(key, i));
            ASSERT_TRUE(indexed.Add(key, i));
        }
        // A removal and an add first: the stamps no longer follow the positions one to one.
        linear.RemoveAt(10);
        indexed.RemoveAt(10);
        ASSERT_TRUE(linear.Add(7, 7));
        ASSERT_TRUE(indexed.Add(7, 7));
        std::vector<u8> flags(indexed.keys.count);
        std::vector<u32> gone;
        for (u32 i = 0; i < indexed.keys.count; ++i)
        {
            flags[i] = c.leaves(i) ? 1 : 0;
            if (flags[i])
                gone.push_back(indexed.keys.items[i]);
        }
        for (u32 i = linear.keys.count; i-- > 0;)
        {
            if (flags[i])
                linear.RemoveAt(i);
        }
        indexed.RemoveFlagged(flags.data());
        ExpectSame(linear, indexed, c.what);
        u32 position = 0;
        for (u32 key : gone)
            ASSERT_FALSE(indexed.Find(key, position)) << c.what << " " << key;
        for (u32 i = 0; i < linear.keys.count; ++i)
        {
            ASSERT_TRUE(indexed.Find(linear.keys.items[i], position)) << c.what;
            ASSERT_EQ(position, i) << c.what;
        }
        // The table goes on as before: an add after the others, a removal in the middle.
        ASSERT_TRUE(indexed.Add(8, 8));
        ASSERT_TRUE(indexed.Find(8, position));
        EXPECT_EQ(position, indexed.keys.count - 1) << c.what;
        if (indexed.keys.count > 2)
        {
            const u32 second = indexed.keys.items[1];
            indexed.RemoveAt(0);
            ASSERT_TRUE(indexed.Find(second, position));
            EXPECT_EQ(position, 0u) << c.what;
        }
    }
}
