/*
 * Checks the growth, shifting, copying and clean-up of Array through its public items, count and
 * capacity, and its memory use through the allocator's own counters. The usual shape is a snapshot
 * in Counters, an inner block whose end destroys the arrays, and a comparison that shows up a
 * leaked block. Text plays the item that owns memory; its static live count is shared, so tests
 * that use it set it to 0 first. Memory::FailNextAllocations arms failures, which the following
 * allocations use up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// A non-trivial item with a heap buffer, like String: empty when constructed, deep-copied
// on assignment, released on destruction. It counts the live instances.
struct Text
{
    static int live;
    char *data = nullptr;
    u32 size = 0;

    // The other constructors delegate here, so an instance is counted once, and data is already
    // null when Set first looks at it.
    Text() { ++live; }
    explicit Text(const char *s) : Text() { Set(s); }
    Text(const Text &other) : Text() { *this = other; }
    ~Text()
    {
        Set(nullptr);
        --live;
    }
    Text &operator=(const Text &other)
    {
        // Set frees the old buffer before it reads its argument, so assigning an item to itself
        // would copy from freed memory.
        if (this != &other)
            Set(other.data);
        return *this;
    }
    void Set(const char *s)
    {
        // Memory::Free is given the size of the block, so size has to stay what Alloc was asked
        // for: the length with its terminator, 2 for "x".
        if (data)
            Memory::Free(data, size);
        data = nullptr;
        size = 0;
        if (s)
        {
            size = u32(std::strlen(s)) + 1;
            data = static_cast<char *>(Memory::Alloc(size, kMemStrings, __FILE__, __LINE__));
            std::memcpy(data, s, size);
        }
    }
};
int Text::live = 0;

struct Counters
{
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetAllocatedBytes();
    void ExpectUnchanged() const
    {
        EXPECT_EQ(Memory::GetAllocationCount(), blocks);
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    }
};

u32 BlockSize(u32 capacity, u32 itemSize)
{
    return capacity * itemSize + ArrayBlock::kHeaderSize;
}

template <typename A> std::vector<int> Contents(const A &array)
{
    return std::vector<int>(array.items, array.items + array.count);
}
} // namespace

TEST(Array, FreshArrayHoldsNothing)
{
    Array<int> array;
    EXPECT_EQ(array.items, nullptr);
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, 0u);
}

TEST(Array, CapacityFollowsTheGrowthRuleAndBlocksAreSizedByIt)
{
    const Counters before;
    {
        Array<void *, kMemObjects> array;
        u32 expected = 0;
        for (u32 i = 0; i < 5000; ++i)
        {
            // The capacity expected for the coming Add, worked out while the array is still full:
            // 0, 4, 8 and so on by doubling to 1024, then 2048, 3072 and 4096 in steps of 1024.
            // The 5000 items end in a capacity of 5120.
            if (array.count == expected)
                expected = expected == 0 ? 4 : expected < 1024 ? expected * 2 : expected + 1024;
            ASSERT_EQ(array.Add(reinterpret_cast<void *>(uintptr_t(i))), i);
            ASSERT_EQ(array.capacity, expected) << "after " << i + 1 << " items";
            // The rule gives the smallest capacity of that series that holds the items: 5 items
            // give 8, 1025 give 2048.
            ASSERT_EQ((Array<void *, kMemObjects>::GetRuleCapacity(i + 1)), expected);
            ASSERT_EQ(ArrayBlock::GetCapacity(array.items), expected);
            // The array holds exactly one block of the size its capacity gives.
            ASSERT_EQ(Memory::GetAllocationCount(), before.blocks + 1);
            ASSERT_EQ(Memory::GetAllocatedBytes(), before.bytes + BlockSize(expected, sizeof(void *)));
        }
        for (u32 i = 0; i < 5000; ++i)
            ASSERT_EQ(array.items[i], reinterpret_cast<void *>(uintptr_t(i)));
    }
    before.ExpectUnchanged();
}

TEST(Array, ThresholdOf1024GrowsAdditively)
{
    // From 1024, doubling and adding 1024 both give 2048, so the 2048 case is what tells them
    // apart: 3072, not 4096. Below the threshold, 512 still doubles.
    const struct
    {
        u32 extraToReach;
        u32 expectedAfterOneMore;
    } cases[] = {{1024, 2048}, {2048, 3072}, {512, 1024}};
    for (const auto &c : cases)
    {
        Array<u16> array;
        ASSERT_TRUE(array.Grow(c.extraToReach));
        for (u32 i = 0; i < c.extraToReach; ++i)
            array.Add(u16(i));
        EXPECT_EQ(array.capacity, c.extraToReach);
        array.Add(7);
        EXPECT_EQ(array.capacity, c.expectedAfterOneMore);
    }
}

TEST(Array, ItemsAreAlignedForAnyType)
{
    struct alignas(16) Wide
    {
        long double value;
    };
    Array<Wide> array;
    array.Add(Wide{1.0L});
    // Wide asks for 16-byte alignment, so the block header in front of the items must not push
    // them off it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array.items) % 16, 0u);
}

TEST(Array, GrowWithExtraIsExact)
{
    Array<int> array;
    for (int i = 0; i < 3; ++i)
        array.Add(i);
    ASSERT_EQ(array.capacity, 4u);
    // The extra is added to the capacity, not the count: 4 + 6 gives 10. An extra of 0 means
    // growth by the rule, which doubles 10 to 20.
    EXPECT_TRUE(array.Grow(6));
    EXPECT_EQ(array.capacity, 10u);
    EXPECT_EQ(Contents(array), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(array.Grow(0));
    EXPECT_EQ(array.capacity, 20u);
}

TEST(Array, SetCapacityMovesTheItemsIntoAnExactBlock)
{
    const Counters before;
    {
        Array<int> array;
        for (int i = 0; i < 5; ++i)
            array.Add(i);
        EXPECT_TRUE(array.SetCapacity(100));
        EXPECT_EQ(array.capacity, 100u);
        EXPECT_TRUE(array.SetCapacity(5));
        EXPECT_EQ(array.capacity, 5u);
        EXPECT_EQ(Memory::GetAllocatedBytes(), before.bytes + BlockSize(5, sizeof(int)));
        // Below the count, or a block that cannot be had: nothing changes.
        EXPECT_FALSE(array.SetCapacity(4));
        Memory::FailNextAllocations(1);
        EXPECT_FALSE(array.SetCapacity(50));
        EXPECT_EQ(array.capacity, 5u);
        EXPECT_EQ(Contents(array), (std::vector<int>{0, 1, 2, 3, 4}));
    }
    before.ExpectUnchanged();
    EXPECT_EQ(Array<int>::GetRuleCapacity(0), 0u);
    // The capacities above 1024 are multiples of 1024, and the largest that fits 32 bits is
    // 4294966272, which is too small here; 0 says that no capacity will do.
    EXPECT_EQ(Array<int>::GetRuleCapacity(0xFFFFFFFFu), 0u);
}

TEST(Array, InsertRemoveAndFind)
{
    Array<int> array;
    EXPECT_TRUE(array.InsertAt(0, 5)); // at count: an append
    EXPECT_TRUE(array.InsertAt(1, 6));
    EXPECT_EQ(Contents(array), (std::vector<int>{5, 6}));
    EXPECT_TRUE(array.InsertAt(0, 1));
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 5, 6}));
    EXPECT_TRUE(array.InsertAt(2, 9));
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 5, 9, 6}));
    EXPECT_TRUE(array.InsertAt(1, 3)); // full: grows around the gap
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 3, 5, 9, 6}));
    EXPECT_EQ(array.capacity, 8u);

    array.RemoveAt(1);
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 5, 9, 6}));
    // With 4 items, index 4 is just past the end; this call and the next are ignored.
    array.RemoveAt(4);
    array.RemoveAt(0xFFFFFFFF);
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 5, 9, 6}));
    array.RemoveAt(3);
    EXPECT_EQ(Contents(array), (std::vector<int>{1, 5, 9}));

    int p = 0, q = 0;
    Array<int *> pointers;
    pointers.Add(&p);
    pointers.Add(&q);
    pointers.Add(&p);
    EXPECT_TRUE(pointers.Remove(&p));
    ASSERT_EQ(pointers.count, 2u);
    EXPECT_EQ(pointers.items[0], &q);
    EXPECT_EQ(pointers.items[1], &p);
    int r = 0;
    EXPECT_FALSE(pointers.Remove(&r));
    EXPECT_EQ(pointers.count, 2u);
}

TEST(Array, OwnItemsCanBeAddedAndInserted)
{
    Array<int> array;
    for (int i = 0; i < 4; ++i)
        array.Add(i * 10);
    array.Add(array.items[1]); // full: the source lives in the block being replaced
    EXPECT_EQ(Contents(array), (std::vector<int>{0, 10, 20, 30, 10}));
    // items[2] is 20, and making room at 1 moves it to index 3; reading it from its old place
    // afterwards would insert 10 instead.
    array.InsertAt(1, array.items[2]); // the source moves up with the tail
    EXPECT_EQ(Contents(array), (std::vector<int>{0, 20, 10, 20, 30, 10}));
    array.InsertAt(0, array.items[0]);
    array.InsertAt(1, array.items[0]);
    EXPECT_EQ(Contents(array), (std::vector<int>{0, 0, 0, 20, 10, 20, 30, 10}));
    array.InsertAt(3, array.items[7]); // full again
    EXPECT_EQ(Contents(array), (std::vector<int>{0, 0, 0, 10, 20, 10, 20, 30, 10}));

    Text::live = 0;
    {
        // Again with items that own a buffer, where a stale source would show as wrong text and a
        // lost or doubled destructor as a live count other than 0.
        Array<Text> texts;
        for (const char *s : {"a", "b", "c", "d"})
            texts.Add(Text(s));
        texts.Add(texts.items[0]);
        texts.InsertAt(0, texts.items[3]);
        texts.InsertAt(2, texts.items[5]);
        const char *expected[] = {"d", "a", "a", "b", "c", "d", "a"};
        ASSERT_EQ(texts.count, 7u);
        for (u32 i = 0; i < texts.count; ++i)
            EXPECT_STREQ(texts.items[i].data, expected[i]) << i;
    }
    EXPECT_EQ(Text::live, 0);
}

TEST(Array, NonTrivialItemsMoveAsBytesAndAreDestroyedOnLeaving)
{
    const Counters before;
    Text::live = 0;
    {
        Array<Text, kMemStrings> texts;
        texts.Add(Text("first"));
        const char *buffer = texts.items[0].data;
        for (int i = 0; i < 20; ++i)
            texts.InsertAt(0, Text("x"));
        // Growth and shifting relocate the bytes: the same buffer, no copy.
        EXPECT_EQ(texts.items[20].data, buffer);
        EXPECT_EQ(Text::live, 21);

        texts.RemoveAt(0);
        EXPECT_EQ(Text::live, 20);
        const Text second("x");
        EXPECT_FALSE(texts.Remove(second)); // bitwise: another buffer is another item
        Text alias;
        // A byte copy of item 3 shares its buffer, which is what Remove needs to find it. alias
        // owns nothing at this point, so no buffer is lost by overwriting it.
        std::memcpy(static_cast<void *>(&alias), &texts.items[3], sizeof(Text));
        EXPECT_TRUE(texts.Remove(alias));
        // Remove has destroyed the item and freed the buffer, so alias is zeroed to keep its
        // destructor from freeing it again.
        std::memset(static_cast<void *>(&alias), 0, sizeof(Text));
        EXPECT_EQ(texts.count, 19u);

        const u32 capacity = texts.capacity;
        Text *block = texts.items;
        texts.Clear(false);
        EXPECT_EQ(texts.count, 0u);
        EXPECT_EQ(texts.capacity, capacity);
        EXPECT_EQ(texts.items, block);
        EXPECT_EQ(Text::live, 2); // `second` and `alias`

        // With true the slot is constructed. The kept block may still hold bytes of earlier items
        // there, so null data shows that a constructor ran.
        const u32 slot = texts.AddEmpty(true);
        EXPECT_EQ(slot, 0u);
        EXPECT_EQ(texts.items[0].data, nullptr);
        texts.items[0].Set("kept");
        texts.Clear(true);
        EXPECT_EQ(texts.items, nullptr);
        EXPECT_EQ(texts.count, 0u);
        EXPECT_EQ(texts.capacity, 0u);
        EXPECT_EQ(Text::live, 2);
    }
    EXPECT_EQ(Text::live, 0);
    before.ExpectUnchanged();
}

TEST(Array, CopyMakesExactCapacityAndKeepsOrder)
{
    const Counters before;
    {
        Array<int> source, destination;
        for (int i = 0; i < 25; ++i)
            source.Add(i);
        // The old capacity and the item 99 are both to disappear. source itself has room for 32,
        // so 25 shows that the copy is sized by the count.
        destination.Grow(10);
        destination.Add(99);
        destination.Copy(source);
        EXPECT_EQ(destination.capacity, 25u);
        EXPECT_EQ(Contents(destination), Contents(source));

        destination.Copy(destination);
        EXPECT_EQ(Contents(destination), Contents(source));

        Array<int> empty;
        int *block = destination.items;
        destination.Copy(empty);
        EXPECT_EQ(destination.count, 0u);
        EXPECT_EQ(destination.items, block);
        EXPECT_EQ(destination.capacity, 25u);

        Text::live = 0;
        Array<Text> texts, copy;
        texts.Add(Text("one"));
        texts.Add(Text("two"));
        copy.Copy(texts);
        ASSERT_EQ(copy.count, 2u);
        EXPECT_STREQ(copy.items[1].data, "two");
        EXPECT_NE(copy.items[1].data, texts.items[1].data);
    }
    EXPECT_EQ(Text::live, 0);
    before.ExpectUnchanged();
}

TEST(Array, FailedAllocationChangesNothing)
{
    Array<int> array;
    // Four items fill the capacity of 4, so each call below has to ask for a new block and meets
    // the armed failure.
    for (int i = 0; i < 4; ++i)
        array.Add(i);
    int *block = array.items;
    const Counters before;

    Memory::FailNextAllocations(1);
    EXPECT_EQ(array.Add(4), 0xFFFFFFFFu);
    Memory::FailNextAllocations(1);
    EXPECT_EQ(array.AddEmpty(false), 0xFFFFFFFFu);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(array.InsertAt(1, 4));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(array.InsertAt(4, 4));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(array.Grow(0));
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(array.Grow(100));

    EXPECT_EQ(array.items, block);
    EXPECT_EQ(array.capacity, 4u);
    EXPECT_EQ(Contents(array), (std::vector<int>{0, 1, 2, 3}));
    before.ExpectUnchanged();

    // Copy leaves out what it cannot append and goes on.
    Array<int> source;
    for (int i = 0; i < 10; ++i)
        source.Add(i);
    Array<int> copy;
    // With both failures used up, item 0 is lost and the append of item 1 finds memory again, so
    // the copy runs from 1 to 9.
    Memory::FailNextAllocations(2); // the exact growth, then the first append's growth
    copy.Copy(source);
    EXPECT_EQ(Contents(copy), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // A block too large for 32 bits is refused without reaching the allocator.
    Array<u64> huge;
    // 0x20000000 items of 8 bytes are 4 GiB, which would wrap to 0 in 32-bit arithmetic.
    EXPECT_FALSE(huge.Grow(0x20000000));
    EXPECT_EQ(huge.capacity, 0u);
}

TEST(Array, EngineStringsKeepTheirBuffersAndAreReleasedWhenTheyLeave)
{
    // Texts longer than the largest pool class live on the heap, where the counters see them.
    const std::string longText(300, 'w');
    {
        String warmUp("short"); // opens the pool of its size class, which stays open
    }
    const Counters before;
    {
        Array<String, kMemStrings> strings;
        strings.Add(String(longText.c_str()));
        const char *buffer = strings.items[0].GetBuffer();
        const u32 length = strings.items[0].GetLength();
        for (int i = 0; i < 9; ++i)
            strings.InsertAt(0, String("short"));
        ASSERT_EQ(strings.count, 10u);
        EXPECT_EQ(strings.items[9].GetBuffer(), buffer);
        EXPECT_EQ(strings.items[9].GetLength(), length);

        Array<String, kMemStrings> copy;
        copy.Copy(strings);
        EXPECT_NE(copy.items[9].GetBuffer(), buffer);
        EXPECT_STREQ(copy.items[9].GetBuffer(), longText.c_str());

        // The long text goes with its item, and Clear(false) destroys the copy's strings but keeps
        // its block. The remaining "short" texts sit in the pool opened before the snapshot, so
        // they do not show in the count.
        strings.RemoveAt(9);
        copy.Clear(false);
        EXPECT_EQ(Memory::GetAllocationCount(), before.blocks + 2); // the two item blocks, no text
    }
    before.ExpectUnchanged();
}
