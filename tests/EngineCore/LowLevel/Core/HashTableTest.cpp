/*
 * Exercises a table that keeps keys and values in two parallel arrays, in a sorted form that
 * inserts in key order and a linear form that appends. Several tests drive both forms with the
 * same calls through a base class pointer, so they must agree on every answer though their
 * positions differ. The fixture compares allocation counters before and after each of its tests,
 * which turns a block left behind by a local table into a failure. The string key tests at the end
 * run without that accounting.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

typedef HashTable<u32, u32, kMemObjects> LinearTable;
typedef SortedHashTable<u32, u32, kMemObjects> SortedTable;

// Every test must give back every block it took.
class HashTableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The counters are a baseline, not expected to be zero, so blocks that already live
        // outside the test do not disturb the comparison.
        blocks = Memory::GetAllocationCount();
        bytes = Memory::GetAllocatedBytes();
    }
    void TearDown() override
    {
        // Runs after the test body has returned, so its local tables are already destroyed and
        // their destructors are checked as well.
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    }

    template <typename Table> static std::vector<u32> Keys(const Table &table)
    {
        // Copies only the first count items, never the spare capacity. The result is a snapshot
        // that later changes to the table cannot alter.
        return std::vector<u32>(table.keys.items, table.keys.items + table.keys.count);
    }
    template <typename Table> static std::vector<u32> Values(const Table &table)
    {
        return std::vector<u32>(table.values.items, table.values.items + table.values.count);
    }

    u32 blocks = 0;
    u32 bytes = 0;
};

TEST_F(HashTableTest, FindOnEmptyTableLeavesIndex)
{
    SortedTable sorted;
    LinearTable linear;
    // 77 is a marker: a failed search must not write to the index it was given.
    u32 index = 77;
    EXPECT_FALSE(sorted.Find(1, index));
    EXPECT_FALSE(linear.Find(1, index));
    EXPECT_EQ(index, 77u);
    EXPECT_EQ(sorted.FindValue(1), nullptr);
    // Removal by key and by position must both do nothing when there is no entry.
    sorted.Remove(1);
    sorted.RemoveAt(0);
    EXPECT_EQ(sorted.keys.count, 0u);
}

TEST_F(HashTableTest, SortedInsertsInOrderLinearAppends)
{
    SortedTable sorted;
    LinearTable linear;
    // Both used through the base class, as owners and the script API do.
    HashTable<u32, u32, kMemObjects> *tables[] = {&sorted, &linear};
    for (auto *table : tables)
    {
        EXPECT_TRUE(table->Add(5, 'a'));
        EXPECT_TRUE(table->Add(1, 'b'));
        EXPECT_TRUE(table->Add(3, 'c'));
    }
    // Key 1 goes in front of 5, then 3 between them, and each value has to move with its key: 'a',
    // added first, ends up last.
    EXPECT_EQ(Keys(sorted), (std::vector<u32>{1, 3, 5}));
    EXPECT_EQ(Values(sorted), (std::vector<u32>{'b', 'c', 'a'}));
    EXPECT_EQ(Keys(linear), (std::vector<u32>{5, 1, 3}));
    EXPECT_EQ(Values(linear), (std::vector<u32>{'a', 'b', 'c'}));

    for (auto *table : tables)
    {
        // Left unset on purpose of the assertion below, which ends the test before a failed search
        // could let it be read. Key 3 sits at position 1 in the sorted table and 2 in the linear
        // one, so the value is compared, not the position.
        u32 index;
        ASSERT_TRUE(table->Find(3, index));
        EXPECT_EQ(table->values.items[index], u32('c'));
        EXPECT_FALSE(table->Find(4, index));
        ASSERT_NE(table->FindValue(5), nullptr);
        EXPECT_EQ(*table->FindValue(5), u32('a'));
    }
}

TEST_F(HashTableTest, DuplicateKeyIsRefusedAndSetValueReplaces)
{
    SortedTable sorted;
    LinearTable linear;
    HashTable<u32, u32, kMemObjects> *tables[] = {&sorted, &linear};
    for (auto *table : tables)
    {
        table->Add(1, 10);
        table->Add(3, 30);
        table->Add(5, 50);
        // A refused key must change neither array: the counts stay at 3 and key 3 still holds 30,
        // not 99.
        EXPECT_FALSE(table->Add(3, 99));
        EXPECT_FALSE(table->AddKey(5));
        EXPECT_EQ(table->keys.count, 3u);
        EXPECT_EQ(table->values.count, 3u);
        EXPECT_EQ(*table->FindValue(3), 30u);
        EXPECT_EQ(*table->FindValue(5), 50u);

        EXPECT_TRUE(table->SetValue(3, 99));
        EXPECT_EQ(*table->FindValue(3), 99u);
        // SetValue only replaces. For the absent key 4 it reports false and adds no entry.
        EXPECT_FALSE(table->SetValue(4, 1));
        EXPECT_EQ(table->keys.count, 3u);
    }
}

TEST_F(HashTableTest, RemoveKeepsOrderAndIgnoresAbsentEntries)
{
    SortedTable table;
    table.Add(1, 'a');
    table.Add(3, 'b');
    table.Add(5, 'c');
    // Key 4 falls between 3 and 5, so removing whatever entry the search ends next to would show
    // here. Position 3 equals the count, the first position out of range.
    table.Remove(4);
    table.RemoveAt(3);
    EXPECT_EQ(Keys(table), (std::vector<u32>{1, 3, 5}));
    table.RemoveAt(0);
    EXPECT_EQ(Keys(table), (std::vector<u32>{3, 5}));
    EXPECT_EQ(Values(table), (std::vector<u32>{'b', 'c'}));
    table.Remove(5);
    EXPECT_EQ(Keys(table), (std::vector<u32>{3}));
    EXPECT_EQ(Values(table), (std::vector<u32>{'b'}));
}

TEST_F(HashTableTest, AddKeyLeavesPlainValueZero)
{
    SortedTable table;
    table.Add(2, 20);
    // Key 1 takes position 0, where 20 was stored until now. The new value must be zeroed after
    // the shift, or the old 20 would show through.
    ASSERT_TRUE(table.AddKey(1));
    EXPECT_EQ(Keys(table), (std::vector<u32>{1, 2}));
    EXPECT_EQ(Values(table), (std::vector<u32>{0, 20}));
    *table.FindValue(1) = 10;
    // FindValue points into the table's own value array, so the write above changed the entry
    // itself.
    EXPECT_EQ(Values(table), (std::vector<u32>{10, 20}));
}

TEST_F(HashTableTest, ClearKeepsOrReleasesBlocks)
{
    SortedTable table;
    for (u32 key = 0; key < 10; ++key)
        table.Add(key, key);
    u32 *keyBlock = table.keys.items;
    const u32 capacity = table.keys.capacity;
    table.Clear(false);
    EXPECT_EQ(table.keys.count, 0u);
    EXPECT_EQ(table.values.count, 0u);
    EXPECT_EQ(table.keys.items, keyBlock);
    EXPECT_EQ(table.keys.capacity, capacity);
    // The value array is compared with the key array's capacity: the two are expected to have
    // grown alike.
    EXPECT_EQ(table.values.capacity, capacity);
    table.Clear(true);
    EXPECT_EQ(table.keys.items, nullptr);
    EXPECT_EQ(table.values.items, nullptr);
    EXPECT_EQ(table.keys.capacity, 0u);
    EXPECT_EQ(table.values.capacity, 0u);
}

TEST_F(HashTableTest, CopyReplacesEveryEntryInSourceOrder)
{
    LinearTable source;
    source.Add(9, 90);
    source.Add(2, 20);
    source.Add(7, 70);
    // The target starts with ten entries against the source's three, so any entry left over from
    // before the copy would be noticed.
    SortedTable target;
    for (u32 key = 100; key < 110; ++key)
        target.Add(key, key);
    // The copy keeps the source's order, unsorted as it is.
    EXPECT_TRUE(target.Copy(source));
    // The keys are no longer ascending, which an ordered search depends on, so the entries are
    // checked by position.
    EXPECT_EQ(Keys(target), (std::vector<u32>{9, 2, 7}));
    EXPECT_EQ(Values(target), (std::vector<u32>{90, 20, 70}));
    // Copying a table onto itself must not empty it before its entries are read.
    EXPECT_TRUE(target.Copy(target));
    EXPECT_EQ(Keys(target), (std::vector<u32>{9, 2, 7}));
    LinearTable empty;
    EXPECT_TRUE(target.Copy(empty));
    EXPECT_EQ(target.keys.count, 0u);
}

TEST_F(HashTableTest, OrderedInsertionPositions)
{
    SortedTable table;
    for (u32 key = 10; key <= 50; key += 10)
        table.Add(key, key);
    u32 *block = table.keys.items;
    u32 index = 99;
    // Key 30 is already present, so there is no place to insert it and the index keeps its marker.
    EXPECT_FALSE(table.FindInsertIndex(30, index));
    EXPECT_EQ(index, 99u);
    // Five keys leave six gaps, and each is tried once. Key 25, for example, goes after 10 and 20,
    // hence position 2.
    const struct
    {
        u32 key;
        u32 position;
    } cases[] = {{5, 0}, {15, 1}, {25, 2}, {35, 3}, {45, 4}, {55, 5}};
    for (const auto &c : cases)
    {
        ASSERT_TRUE(table.FindInsertIndex(c.key, index)) << c.key;
        EXPECT_EQ(index, c.position) << c.key;
    }
    // Ascending keys append; a key below all goes to the front.
    table.Add(60, 60);
    // The sixth entry must fit into spare capacity: an append with room left may not move the
    // block.
    EXPECT_EQ(table.keys.items, block);
    table.Add(1, 1);
    EXPECT_EQ(Keys(table), (std::vector<u32>{1, 10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(Values(table), Keys(table));
}

TEST_F(HashTableTest, SortedTableAgreesWithReferenceMap)
{
    SortedTable table;
    std::map<u32, u32> reference;
    // A fixed seed gives the same sequence of operations on each run. The multiplication below
    // relies on unsigned arithmetic wrapping at 32 bits.
    u32 state = 12345;
    for (u32 step = 0; step < 4000; ++step)
    {
        state = state * 1664525u + 1013904223u;
        // The lowest 8 bits are dropped because they repeat after short periods in a generator of
        // this kind.
        const u32 key = (state >> 8) % 600;
        // The top four bits give 0 to 15. Values 0 to 10 add and 11 to 15 remove, so about 11
        // steps in 16 are insertions and the table fills up while still seeing many removals.
        if ((state >> 28) < 11)
        {
            const bool fresh = reference.find(key) == reference.end();
            EXPECT_EQ(table.Add(key, step), fresh);
            if (fresh)
                reference[key] = step;
        }
        else
        {
            table.Remove(key);
            reference.erase(key);
        }
    }
    // The counts must match before the walk below, which uses the map's size to index the table's
    // arrays. The map iterates in ascending key order, so position i must hold the same entry in
    // both.
    ASSERT_EQ(table.keys.count, reference.size());
    ASSERT_EQ(table.values.count, reference.size());
    u32 i = 0;
    for (const auto &entry : reference)
    {
        EXPECT_EQ(table.keys.items[i], entry.first);
        EXPECT_EQ(table.values.items[i], entry.second);
        ++i;
    }
    for (u32 key = 0; key < 600; ++key)
    {
        u32 index = 0xFFFFFFFFu;
        const bool present = reference.count(key) != 0;
        ASSERT_EQ(table.Find(key, index), present) << key;
        if (present)
        {
            EXPECT_EQ(table.keys.items[index], key);
        }
    }
}

TEST_F(HashTableTest, WordKeysCompareLastWordFirst)
{
    typedef HashTableWordKey<2> Key;
    SortedHashTable<Key, u32> table;
    // Each key's value is its place in this list, so the value array alone reveals the sorted
    // order.
    const Key keys[] = {{{5, 1}}, {{1, 2}}, {{9, 0}}, {{0, 1}}};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_TRUE(table.Add(keys[i], i));
    EXPECT_FALSE(table.Add(Key{{1, 2}}, 9));
    const u32 expectedOrder[] = {2, 3, 0, 1}; // {9,0} < {0,1} < {5,1} < {1,2}
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(table.values.items[i], expectedOrder[i]);

    typedef HashTableWordKey<4> WideKey;
    // The last word decides, 1 against 2, however large the words before it are.
    EXPECT_LT((HashTableKey<WideKey>::Compare(WideKey{{9, 9, 9, 1}}, WideKey{{0, 0, 0, 2}})), 0);
    EXPECT_EQ((HashTableKey<WideKey>::Compare(WideKey{{1, 2, 3, 4}}, WideKey{{1, 2, 3, 4}})), 0);
}

TEST_F(HashTableTest, NestedTablesCopyDeeplyAndFreeEverything)
{
    typedef SortedHashTable<u32, u32> Inner;
    SortedHashTable<u32, Inner> outer;
    ASSERT_TRUE(outer.AddKey(2));
    // This points into the outer table's value array and is good only until that table shifts or
    // grows, so the inner table is filled before the next key is added to the outer one.
    Inner *inner = outer.FindValue(2);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->keys.count, 0u);
    inner->Add(20, 200);
    inner->Add(21, 210);
    Inner other;
    other.Add(10, 100);
    ASSERT_TRUE(outer.Add(1, other)); // goes in front: moves the first inner table's bytes
    // The outer table must hold its own copy of this one, so emptying it here may not affect key
    // 1.
    other.Clear(true);

    SortedHashTable<u32, Inner> copy;
    ASSERT_TRUE(copy.Copy(outer));
    // The original is emptied before the copy is read, so inner blocks shared between the two
    // would be exposed.
    outer.Clear(true);
    ASSERT_EQ(copy.keys.count, 2u);
    EXPECT_EQ(*copy.values.items[0].FindValue(10), 100u);
    EXPECT_EQ(*copy.values.items[1].FindValue(21), 210u);
    EXPECT_EQ(copy.values.items[1].keys.count, 2u);
    copy.RemoveAt(0);
    EXPECT_EQ(copy.keys.items[0], 2u);
}

TEST_F(HashTableTest, OutOfMemoryKeepsKeysAndValuesInStep)
{
    SortedTable table;
    for (u32 key = 0; key < 4; ++key)
        table.Add(key * 10, key);
    // Both blocks are full. First the key block cannot grow; then, with room for keys
    // only, the value block cannot.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 1)
        {
            // Growing the key array alone moves the next failure to the value array. The key must
            // then not remain without its value.
            ASSERT_TRUE(table.keys.Grow(0));
        }
        Memory::FailNextAllocations(1);
        EXPECT_FALSE(table.Add(15, 99));
        // The failure is armed again because the previous attempt used it up. Key 15 belongs in
        // the middle and 45 at the end, so both kinds of insertion are tried.
        Memory::FailNextAllocations(1);
        EXPECT_FALSE(table.AddKey(45));
        EXPECT_EQ(Keys(table), (std::vector<u32>{0, 10, 20, 30}));
        EXPECT_EQ(Values(table), (std::vector<u32>{0, 1, 2, 3}));
    }

    SortedTable big;
    for (u32 key = 0; key < 40; ++key)
        big.Add(key, key);
    // Forty entries need larger blocks. The old entries must survive the failed copy, so they may
    // not be dropped before the new memory is obtained.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(table.Copy(big));
    EXPECT_EQ(Keys(table), (std::vector<u32>{0, 10, 20, 30}));
    EXPECT_EQ(Values(table), (std::vector<u32>{0, 1, 2, 3}));
    EXPECT_TRUE(table.Copy(big));
    EXPECT_EQ(table.keys.count, 40u);
    EXPECT_EQ(table.values.count, 40u);
}

TEST_F(HashTableTest, ValueReadFromTheTableSurvivesGrowth)
{
    SortedTable sorted;
    LinearTable linear;
    HashTable<u32, u32, kMemObjects> *tables[] = {&sorted, &linear};
    for (auto *table : tables)
    {
        for (u32 key = 1; key <= 4; ++key)
            table->Add(key, key * 100);
        // Only a full array makes the next add move the block. Item 3 is 400 in both tables, since
        // the keys 1 to 4 arrived in ascending order.
        ASSERT_EQ(table->values.count, table->values.capacity);
        EXPECT_TRUE(table->Add(0, table->values.items[3])); // the block moves during the add
        EXPECT_EQ(*table->FindValue(0), 400u);
    }
}

// String keys order by stored length first, then bytes as unsigned.
TEST(StringHashTable, KeysOrderByLengthThenBytes)
{
    StringHashTable<u32> table;
    const char *inserted[] = {"abc", "ba", "\xE9", "b", "ab", "Abc", "aa", "z"};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_TRUE(table.Add(String(inserted[i]), i));
    EXPECT_FALSE(table.Add(String("ab"), 99));
    // Length comes first, so "ba" precedes "Abc". Among single bytes 0xE9 is 233 and follows 'z'
    // at 122; compared as signed it would be negative and come first.
    const char *expected[] = {"b", "z", "\xE9", "aa", "ab", "ba", "Abc", "abc"};
    ASSERT_EQ(table.keys.count, 8u);
    for (u32 i = 0; i < 8; ++i)
        EXPECT_STREQ(table.keys.items[i].GetBuffer(), expected[i]) << i;
    u32 index;
    ASSERT_TRUE(table.Find(String("Abc"), index));
    EXPECT_EQ(table.values.items[index], 5u);
    ASSERT_TRUE(table.Find(String("abc"), index));
    EXPECT_EQ(table.values.items[index], 0u);
    EXPECT_FALSE(table.Find(String("abd"), index));
    EXPECT_FALSE(table.Find(String(), index));

    // The empty key (no buffer) sorts first and is found like any other.
    EXPECT_TRUE(table.Add(String(), 42));
    EXPECT_EQ(table.keys.items[0].GetLength(), 0u);
    ASSERT_TRUE(table.Find(String(), index));
    EXPECT_EQ(index, 0u);

    // A text finds what its String finds, without building one.
    for (const char *text : {"b", "z", "\xE9", "aa", "ab", "ba", "Abc", "abc", "abd", "a", "abcd", ""})
    {
        // Both searches start from the same marker, so on a miss they must agree by leaving it
        // alone.
        u32 byString = 99;
        u32 byText = 99;
        EXPECT_EQ(table.FindText(text, byText), table.Find(String(text), byString)) << text;
        EXPECT_EQ(byText, byString) << text;
    }
    ASSERT_TRUE(table.FindText(nullptr, index));
    EXPECT_EQ(index, 0u) << "null is the empty key";
}

TEST(StringHashTable, BinaryAndLinearSearchAgree)
{
    StringHashTable<u32> sorted;
    HashTable<String, u32> linear;
    String key;
    u32 state = 99;
    for (u32 i = 0; i < 300; ++i)
    {
        state = state * 1664525u + 1013904223u;
        key.Format("k%u", (state >> 8) % 500);
        // Some of the 300 draws from 500 possible keys can repeat, and both tables must refuse the
        // same ones.
        EXPECT_EQ(sorted.Add(key, i), linear.Add(key, i));
    }
    ASSERT_EQ(sorted.keys.count, linear.keys.count);
    // Strictly ascending neighbours prove both the order and the absence of duplicates.
    for (u32 i = 1; i < sorted.keys.count; ++i)
        EXPECT_LT((HashTableKey<String>::Compare(sorted.keys.items[i - 1], sorted.keys.items[i])), 0);
    for (u32 k = 0; k < 500; ++k)
    {
        key.Format("k%u", k);
        u32 a = 0, b = 0;
        const bool found = sorted.Find(key, a);
        ASSERT_EQ(found, linear.Find(key, b)) << k;
        if (found)
        {
            // The two tables store the entry at different positions, so only the values can be
            // compared.
            EXPECT_EQ(sorted.values.items[a], linear.values.items[b]);
        }
    }
}

TEST(StringHashTable, StringValuesAreCopiedAndReleased)
{
    SortedHashTable<u32, String> table;
    String text("localized text");
    ASSERT_TRUE(table.Add(2, text));
    // Different buffers show that the table holds its own copy of the text.
    EXPECT_NE(table.values.items[0].GetBuffer(), text.GetBuffer());
    ASSERT_TRUE(table.AddKey(1));
    // Key 1 sorts before 2, so position 0 is the new entry and must be an empty string, not a
    // remnant of the one that was shifted.
    EXPECT_EQ(table.values.items[0].GetLength(), 0u);
    EXPECT_TRUE(table.SetValue(1, String("one")));
    EXPECT_STREQ(table.FindValue(1)->GetBuffer(), "one");

    SortedHashTable<u32, String> copy;
    ASSERT_TRUE(copy.Copy(table));
    // Emptying the source first proves that the copy's strings do not depend on its buffers.
    table.Clear(true);
    EXPECT_STREQ(copy.FindValue(1)->GetBuffer(), "one");
    EXPECT_STREQ(copy.FindValue(2)->GetBuffer(), "localized text");
    copy.Remove(1);
    EXPECT_EQ(copy.keys.count, 1u);
    EXPECT_STREQ(copy.values.items[0].GetBuffer(), "localized text");

    // Nested tables of strings, as the localization tables hold them.
    SortedHashTable<u32, SortedHashTable<u32, String>> sections;
    ASSERT_TRUE(sections.Add(7, copy));
    ASSERT_TRUE(sections.AddKey(3));
    // Key 3 goes in front of 7, so position 0 must hold a fresh empty table while the section for
    // 7 moves up intact.
    EXPECT_EQ(sections.values.items[0].keys.count, 0u);
    EXPECT_STREQ(sections.FindValue(7)->FindValue(2)->GetBuffer(), "localized text");
}
