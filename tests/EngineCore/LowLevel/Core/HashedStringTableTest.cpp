// HashedStringTable against the plain string table it indexes: the same entries in the same
// order after any run of insertions, removals, copies and clears, the same answers to every
// lookup (the keys that compare equal without being byte-equal included), and a table that
// keeps answering right when its index cannot get memory.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/HashedStringTable.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
typedef HashedStringTable<u32, kMemObjects> HashedTable;
typedef StringHashTable<u32, kMemObjects> PlainTable;

// Keys that probe the key order's corners: the empty key and an emptied String (length 1)
// differ, case matters, and bytes after an inner NUL are not compared.
std::vector<String> HashedStringTableKeys(u32 generated)
{
    std::vector<String> keys = {
        String(),    String("a"),    String("A"),    String("ab"),
        String("b"), String("Tree"), String("tree"), String("a longer tag than most")};
    String emptied("x");
    emptied.Erase(0, 1);
    keys.push_back(emptied);
    String inner;
    inner.AppendBytes(4, "ab\0c");
    keys.push_back(inner);
    String innerTwin;
    innerTwin.AppendBytes(4, "ab\0d");
    keys.push_back(innerTwin);
    for (u32 i = 0; i < generated; ++i)
        keys.push_back(String(("tag" + std::to_string(i * 7919u % 1000u)).c_str()));
    return keys;
}

void ExpectSameTables(const HashedTable &hashed, const PlainTable &plain, const std::vector<String> &probes,
                      const std::string &where)
{
    ASSERT_EQ(hashed.keys.count, plain.keys.count) << where;
    ASSERT_EQ(hashed.values.count, plain.values.count) << where;
    for (u32 i = 0; i < plain.keys.count; ++i)
    {
        ASSERT_EQ(HashTableKey<String>::Compare(hashed.keys.items[i], plain.keys.items[i]), 0)
            << where << " " << i;
        ASSERT_EQ(hashed.values.items[i], plain.values.items[i]) << where << " " << i;
    }
    for (const String &probe : probes)
    {
        u32 found = 0xDEADu, expected = 0xDEADu;
        ASSERT_EQ(hashed.Find(probe, found), plain.Find(probe, expected))
            << where << " " << probe.GetBuffer();
        ASSERT_EQ(found, expected) << where << " " << probe.GetBuffer();
        found = expected = 0xDEADu;
        ASSERT_EQ(hashed.FindText(probe.GetBuffer(), found), plain.FindText(probe.GetBuffer(), expected))
            << where << " text " << probe.GetBuffer();
        ASSERT_EQ(found, expected) << where << " text " << probe.GetBuffer();
    }
}

template <typename Table> void DropEveryThirdEntryInPlace(Table &table)
{
    u32 kept = 0;
    for (u32 i = 0; i < table.keys.count; ++i)
    {
        if (i % 3 == 0)
        {
            table.keys.items[i].~String();
            continue;
        }
        std::memmove(static_cast<void *>(table.keys.items + kept), static_cast<void *>(table.keys.items + i),
                     sizeof(String));
        table.values.items[kept++] = table.values.items[i];
    }
    table.keys.count = table.values.count = kept;
}
} // namespace

TEST(HashedStringTable, AgreesWithThePlainTableThroughRandomOperations)
{
    const std::vector<String> keys = HashedStringTableKeys(300);
    HashedTable hashed;
    PlainTable plain;
    std::mt19937 random(102);
    for (u32 step = 0; step < 6000; ++step)
    {
        const String &key = keys[random() % keys.size()];
        const u32 operation = random() % 100;
        std::string what;
        if (operation < 55)
        {
            what = "Add";
            ASSERT_EQ(hashed.Add(key, step), plain.Add(key, step)) << step;
        }
        else if (operation < 60)
        {
            what = "AddKey";
            ASSERT_EQ(hashed.AddKey(key), plain.AddKey(key)) << step;
        }
        else if (operation < 80)
        {
            what = "Remove";
            hashed.Remove(key);
            plain.Remove(key);
        }
        else if (operation < 97)
        {
            what = "RemoveAt";
            const u32 at = plain.keys.count ? random() % (plain.keys.count + 1) : 0;
            hashed.RemoveAt(at);
            plain.RemoveAt(at);
        }
        else if (operation < 99)
        {
            what = "Copy";
            HashedTable copy;
            ASSERT_TRUE(copy.Copy(hashed));
            ExpectSameTables(copy, plain, keys, "copy at " + std::to_string(step));
            hashed.Clear(step % 2 == 0);
            hashed = copy;
        }
        else
        {
            what = "Clear";
            hashed.Clear(step % 2 == 0);
            plain.Clear(step % 2 == 0);
        }
        if (step % 50 == 0 || what == "Copy" || what == "Clear")
            ExpectSameTables(hashed, plain, keys, what + " at " + std::to_string(step));
    }
    ExpectSameTables(hashed, plain, keys, "end");
}

TEST(HashedStringTable, KeepsAnsweringWhenItsIndexCannotGrow)
{
    const std::vector<String> keys = HashedStringTableKeys(100);
    HashedTable hashed;
    PlainTable plain;
    // Each insertion in turn loses one of its first allocations: the table either refuses
    // the key as the plain table does on its own failure, or keeps it and finds it without
    // its index until a later insertion rebuilds the index.
    for (u32 i = 0; i < keys.size(); ++i)
    {
        Memory::FailNextAllocations(1, i % 3);
        const bool added = hashed.Add(keys[i], i);
        Memory::FailNextAllocations(0);
        if (added)
        {
            ASSERT_TRUE(plain.Add(keys[i], i)) << i;
        }
        ExpectSameTables(hashed, plain, keys, "insertion " + std::to_string(i));
    }
    EXPECT_GT(plain.keys.count, keys.size() / 2);
    // Entries taken out in place, as an owner dropping many at once does, are looked up
    // right once the index is rebuilt.
    DropEveryThirdEntryInPlace(hashed);
    DropEveryThirdEntryInPlace(plain);
    hashed.RebuildIndex();
    ExpectSameTables(hashed, plain, keys, "rebuilt");
}
