/*
 * Checks a queue that keeps its items in a ring of fixed capacity. Items enter behind the last one
 * and leave at the head, and positions are counted from the head, so the order must survive the
 * point where the ring wraps. A push onto a full ring is refused and overwrites nothing. Changing
 * the capacity empties the queue, and a failed allocation leaves one with capacity 0 that refuses
 * pushes until a later resize succeeds.
 */
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Queue.h"

namespace
{
struct Event
{
    u32 kind, a, b;
};
} // namespace

TEST(Queue, RingWrapsAndDropsWhenFull)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    {
        Queue<u32, kMemNetwork> queue(4);
        // The ring is one block: the items and a single array header.
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 4 * sizeof(u32) + ArrayBlock::kHeaderSize);
        EXPECT_EQ(queue.capacity, 4u);
        EXPECT_EQ(queue.Front(), nullptr);
        for (u32 i = 1; i <= 4; ++i)
            EXPECT_TRUE(queue.Push(i));
        EXPECT_FALSE(queue.Push(5));
        EXPECT_EQ(queue.count, 4u);
        EXPECT_EQ(*queue.Front(), 1u);

        queue.PopFront();
        EXPECT_TRUE(queue.Push(6));
        // The head is now slot 1 with three items behind it, so the new one goes to (1 + 3) mod 4
        // = 0.
        EXPECT_EQ(queue.Get(3), queue.items + 0); // the slot just vacated
        const u32 expected[] = {2, 3, 4, 6};
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(*queue.Get(i), expected[i]);
        EXPECT_EQ(queue.Get(4), nullptr);
        EXPECT_EQ(queue.Get(0), queue.Front());

        // Drain through the wrap point.
        for (u32 i = 0; i < 4; ++i)
        {
            EXPECT_EQ(*queue.Front(), expected[i]);
            queue.PopFront();
        }
        EXPECT_EQ(queue.count, 0u);
        EXPECT_EQ(queue.head, 1u); // five pops on a ring of four
        queue.PopFront();          // empty: nothing happens
        EXPECT_EQ(queue.count, 0u);
        EXPECT_EQ(queue.head, 1u);
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Queue, RemoveAtKeepsTheOrderAcrossTheWrap)
{
    Queue<u32> queue(4);
    for (u32 i = 1; i <= 4; ++i)
        queue.Push(i);
    queue.PopFront();
    queue.Push(5); // the ring now wraps: 2 3 4 | 5
    struct Case
    {
        u32 index;
        u32 left[4];
        u32 count;
    };
    // The rows run in order on the same queue, each starting from what the one before left, so
    // they cannot be reordered. Only the first count values of left are compared.
    const Case cases[] = {
        {1, {2, 4, 5}, 3}, // from the middle, the wrapped item moves across the end
        {7, {2, 4, 5}, 3}, // past the end: nothing
        {2, {2, 4}, 2},    // the back
        {0, {4}, 1},       // the front
        {0, {}, 0},
    };
    for (const Case &c : cases)
    {
        queue.RemoveAt(c.index);
        ASSERT_EQ(queue.count, c.count) << c.index;
        for (u32 i = 0; i < c.count; ++i)
            EXPECT_EQ(*queue.Get(i), c.left[i]) << c.index << " " << i;
    }
    // The freed places take new items in order.
    for (u32 i = 10; i < 14; ++i)
        EXPECT_TRUE(queue.Push(i));
    // Exactly four fit again, so the removals neither lost a place nor gained one.
    EXPECT_FALSE(queue.Push(14));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(*queue.Get(i), 10 + i);
}

TEST(Queue, SetCapacityEmptiesAndResizes)
{
    const u32 bytes = Memory::GetAllocatedBytes();
    {
        Queue<Event> queue(3);
        queue.Push({1, 2, 3});
        queue.Push({4, 5, 6});
        queue.PopFront();
        Event *ring = queue.items;

        // The same capacity keeps the block but still discards the item left in it and moves the
        // head back from 1 to 0.
        EXPECT_TRUE(queue.SetCapacity(3));
        EXPECT_EQ(queue.items, ring);
        EXPECT_EQ(queue.count, 0u);
        EXPECT_EQ(queue.head, 0u);

        EXPECT_TRUE(queue.SetCapacity(64));
        EXPECT_EQ(queue.capacity, 64u);
        // Counts the new ring alone: the old one of three has been freed.
        EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 64 * sizeof(Event) + ArrayBlock::kHeaderSize);
        queue.Push({7, 8, 9});
        EXPECT_EQ(queue.Front()->b, 9u);

        queue.Clear();
        EXPECT_EQ(queue.count, 0u);
        EXPECT_EQ(queue.capacity, 64u);
    }
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Queue, WithoutARingEveryPushIsDropped)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    Memory::FailNextAllocations(1);
    Queue<u32> failed(8);
    EXPECT_EQ(failed.items, nullptr);
    EXPECT_EQ(failed.capacity, 0u);
    EXPECT_FALSE(failed.Push(1));
    EXPECT_EQ(failed.Front(), nullptr);
    EXPECT_EQ(failed.Get(0), nullptr);
    failed.PopFront();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);

    Queue<u32> resized(4);
    Memory::FailNextAllocations(1);
    // A resize that fails has already given up the old ring: the capacity is 0, not the former 4,
    // and the queue works again only after a resize that succeeds.
    EXPECT_FALSE(resized.SetCapacity(16));
    EXPECT_EQ(resized.capacity, 0u);
    EXPECT_FALSE(resized.Push(1));
    EXPECT_TRUE(resized.SetCapacity(2));
    EXPECT_TRUE(resized.Push(1));
}
