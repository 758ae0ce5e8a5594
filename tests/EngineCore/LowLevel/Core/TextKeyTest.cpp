// TextKey: the order of String keys for texts inside the key, at its inline limit and beyond
// it, texts found without making a key, copies that share a long text, and the keys a map
// refuses because their text could not be stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/TextKey.h"

namespace
{
// Only the direction of the two Compare results has to agree, not the size of the numbers they
// return.
int Sign(int order)
{
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Texts around the 11 characters a key holds inline, differing early, late and past the
// head, with bytes above 127 (which compare as unsigned) and the empty text.
std::vector<std::string> SampleTexts()
{
    // No two samples are equal, which the entry count checked later relies on. The literal after
    // \xFF is split because the hex escape would otherwise swallow the b, c, d, e and f that
    // follow.
    return {"",
            "a",
            "b",
            "\xE9",
            "Abc",
            "abc",
            "abcdefghijk",
            "abcdefghijl",
            "\xFF"
            "bcdefghijk",
            "abcdefghijkl",
            "abcdefghijkm",
            "abcdefghijkl\xFF",
            "abcdefghijklm",
            "abcdefghijkm"
            "a",
            "a much longer key that lives in its own block, end 1",
            "a much longer key that lives in its own block, end 2",
            "b much longer key that lives in its own block, end 1"};
}
} // namespace

TEST(TextKey, OrdersAsStringKeysAndFindsTextsWithoutAKey)
{
    const std::vector<std::string> texts = SampleTexts();
    for (const std::string &a : texts)
    {
        for (const std::string &b : texts)
        {
            // String's order is the reference. Each pair is tried in both orders and each text
            // against itself, so equality is covered as well.
            const int expected = Sign(HashTableKey<String>::Compare(String(a.c_str()), String(b.c_str())));
            EXPECT_EQ(Sign(TextKey::Compare(TextKey(a.c_str()), TextKey(b.c_str()))), expected)
                << a << " | " << b;
        }
    }

    SortedHashTable<TextKey, u32> table;
    // The value is the sample's position in the list; it ties an entry back to its text once the
    // table has sorted the keys.
    for (u32 i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(table.Add(TextKey(texts[i].c_str()), i));
    ASSERT_EQ(table.keys.count, texts.size());
    for (u32 i = 0; i < texts.size(); ++i)
    {
        u32 index = 99;
        ASSERT_TRUE(table.FindText(texts[i].c_str(), index)) << texts[i];
        EXPECT_EQ(table.values.items[index], i);
        EXPECT_STREQ(table.keys.items[index].GetBuffer(), texts[i].c_str());
        EXPECT_EQ(table.keys.items[index].GetCharCount(), texts[i].size());
    }
    // 99 lies outside the 17 entries, so a failed lookup that wrote an index would show. The first
    // miss differs from a stored text only in its twelfth character, the second only in its last.
    u32 index = 99;
    EXPECT_FALSE(table.FindText("abcdefghijkn", index));
    EXPECT_FALSE(table.FindText("a much longer key that lives in its own block, end 3", index));
    EXPECT_EQ(index, 99u);
    ASSERT_TRUE(table.FindText(nullptr, index));
    EXPECT_EQ(index, 0u) << "null is the empty key, which sorts first";
}

TEST(TextKey, CopiesShareALongTextAndGiveItBackOnce)
{
    const u32 blocks = Memory::GetAllocationCount();
    {
        const TextKey shortKey("eleven char");
        EXPECT_EQ(Memory::GetAllocationCount(), blocks) << "11 characters live inside the key";
        TextKey key("twelve chars");
        EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
        TextKey copy(key);
        TextKey assigned;
        assigned = copy;
        // Self-assignment must not release the block that the key still needs.
        assigned = assigned;
        EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1) << "copies share the block";
        EXPECT_EQ(copy.GetBuffer(), key.GetBuffer());
        // key drops its share here while copy and assigned still hold the block; the text read
        // through assigned below shows that it survived.
        key = shortKey;
        EXPECT_STREQ(key.GetBuffer(), "eleven char");
        EXPECT_STREQ(assigned.GetBuffer(), "twelve chars");
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(TextKey, AKeyWhoseTextCannotBeStoredIsRefusedNotEmptied)
{
    SortedHashTable<TextKey, u32> table;
    Memory::FailNextAllocations(1);
    const TextKey key("a long key that needs a block of its own");
    // Disarms the failure, so that a later allocation by the table cannot fail in place of the
    // key's.
    Memory::FailNextAllocations(0);
    EXPECT_FALSE(key.IsValid());
    EXPECT_EQ(key.GetLength(), 0u);
    EXPECT_FALSE(table.Add(key, 1));
    EXPECT_FALSE(table.AddKey(key));
    EXPECT_EQ(table.keys.count, 0u) << "no entry under the empty key or any other";
    // With a real empty key stored, the Find below would succeed if the refused key were treated
    // as empty.
    EXPECT_TRUE(table.AddKey(TextKey("")));
    u32 index;
    EXPECT_FALSE(table.Find(key, index));
}
