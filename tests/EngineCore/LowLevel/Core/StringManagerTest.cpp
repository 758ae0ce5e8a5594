// StringManager: size classes, pool order, heap blocks and the owner-thread rule.
#include "EngineCore/LowLevel/Core/StringManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
typedef StringManager::ClassPool<16>::Node Node16;

// Counters of the allocator at one moment.
struct MemorySnapshot
{
    u32 blocks = Memory::GetAllocationCount();
    u32 bytes = Memory::GetAllocatedBytes();
};

bool InPool(const StringManager::PoolArray<16> &pools, u32 index, const char *buffer)
{
    return index < pools.count &&
           pools.items[index].Owns(reinterpret_cast<const StringManager::Buffer<16> *>(buffer));
}

// Runs `work` on a thread that does not own the manager.
template <typename F> void OnWorker(F work)
{
    std::thread worker(work);
    worker.join();
}
} // namespace

TEST(StringManagerTest, EachLengthGoesToItsSizeClass)
{
    StringManager manager;
    struct Case
    {
        u32 length;
        u32 poolClass;
    } cases[] = {{0, 16},  {1, 16},   {16, 16},   {17, 32},   {32, 32},  {33, 64},
                 {64, 64}, {65, 128}, {128, 128}, {129, 256}, {256, 256}};
    for (const Case &c : cases)
    {
        char *buffer = manager.Alloc(c.length);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(manager.GetPools16().count ? manager.GetPools16().items[0].usedCount : 0u,
                  c.poolClass == 16 ? 1u : 0u);
        EXPECT_EQ(manager.GetPools32().count ? manager.GetPools32().items[0].usedCount : 0u,
                  c.poolClass == 32 ? 1u : 0u);
        EXPECT_EQ(manager.GetPools64().count ? manager.GetPools64().items[0].usedCount : 0u,
                  c.poolClass == 64 ? 1u : 0u);
        EXPECT_EQ(manager.GetPools128().count ? manager.GetPools128().items[0].usedCount : 0u,
                  c.poolClass == 128 ? 1u : 0u);
        EXPECT_EQ(manager.GetPools256().count ? manager.GetPools256().items[0].usedCount : 0u,
                  c.poolClass == 256 ? 1u : 0u);
        // Any length of the same class gives the buffer back.
        manager.Free(c.poolClass, buffer);
        EXPECT_EQ(buffer, nullptr);
    }
    // Node counts and block sizes per class.
    EXPECT_EQ(manager.GetPools16().items[0].capacity, 8192u);
    EXPECT_EQ(manager.GetPools32().items[0].capacity, 8192u);
    EXPECT_EQ(manager.GetPools64().items[0].capacity, 4096u);
    EXPECT_EQ(manager.GetPools128().items[0].capacity, 2048u);
    EXPECT_EQ(manager.GetPools256().items[0].capacity, 1024u);
}

TEST(StringManagerTest, PoolBuffersAreHandedOutInAddressOrderAndReusedLastFreedFirst)
{
    StringManager manager;
    char *a = manager.Alloc(5);
    char *b = manager.Alloc(16);
    char *c = manager.Alloc(1);
    // A new pool threads its nodes in address order; the payload follows the two links.
    const Node16 *nodes = manager.GetPools16().items[0].nodes;
    EXPECT_EQ(a, nodes[0].value.text);
    EXPECT_EQ(b, nodes[1].value.text);
    EXPECT_EQ(c, nodes[2].value.text);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u) << "payloads stay 16-byte aligned";

    char *freedB = b;
    manager.Free(16, b);
    char *freedA = a;
    manager.Free(3, a);
    EXPECT_EQ(manager.Alloc(16), freedA);
    EXPECT_EQ(manager.Alloc(16), freedB);
    EXPECT_EQ(manager.Alloc(16), nodes[3].value.text);
}

TEST(StringManagerTest, AFullPoolOpensAnotherAndAFreedNodeOfTheFirstComesBackFirst)
{
    StringManager manager;
    std::vector<char *> buffers;
    for (u32 i = 0; i < 8192; ++i)
        buffers.push_back(manager.Alloc(16));
    ASSERT_EQ(manager.GetPools16().count, 1u);

    const MemorySnapshot before;
    char *extra = manager.Alloc(16);
    ASSERT_EQ(manager.GetPools16().count, 2u);
    EXPECT_TRUE(InPool(manager.GetPools16(), 1, extra));
    // The new pool is one block of 8192 nodes behind its header.
    const MemorySnapshot after;
    EXPECT_EQ(after.blocks - before.blocks, 1u);
    EXPECT_EQ(after.bytes - before.bytes, 8192u * sizeof(Node16) + ArrayBlock::kHeaderSize);

    char *fromFirst = buffers[100];
    manager.Free(16, buffers[100]);
    EXPECT_EQ(manager.Alloc(16), fromFirst);
    EXPECT_TRUE(InPool(manager.GetPools16(), 1, manager.Alloc(16)));
}

TEST(StringManagerTest, LongBuffersComeFromTheHeapWithTheirLengthInFront)
{
    StringManager manager;
    const MemorySnapshot before;
    char *buffer = manager.Alloc(257);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(StringManager::GetHeapLength(buffer), 257u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    const MemorySnapshot during;
    EXPECT_EQ(during.blocks - before.blocks, 1u);
    EXPECT_EQ(during.bytes - before.bytes, 257u + StringManager::kHeapHeaderSize);
    EXPECT_EQ(manager.GetPools256().count, 0u);

    manager.Free(257, buffer);
    EXPECT_EQ(buffer, nullptr);
    const MemorySnapshot after;
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST(StringManagerTest, FreeOfNothingChangesNothing)
{
    StringManager manager;
    char *kept = manager.Alloc(8);
    const MemorySnapshot before;
    char *none = nullptr;
    manager.Free(8, none);
    char *stillKept = kept;
    manager.Free(0, kept);
    EXPECT_EQ(kept, stillKept);
    EXPECT_EQ(manager.GetPools16().items[0].usedCount, 1u);
    const MemorySnapshot after;
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
    manager.Free(8, kept);
}

TEST(StringManagerTest, OtherThreadsUseTheHeapAndNeverThePools)
{
    StringManager manager;
    char *owned = manager.Alloc(10);
    const MemorySnapshot before;
    char *zero = reinterpret_cast<char *>(1);
    char *workerBuffer = nullptr;
    OnWorker(
        [&]
        {
            zero = manager.Alloc(0);
            workerBuffer = manager.Alloc(10);
            char *temporary = manager.Alloc(200);
            manager.Free(200, temporary);
        });
    EXPECT_EQ(zero, nullptr);
    ASSERT_NE(workerBuffer, nullptr);
    EXPECT_EQ(StringManager::GetHeapLength(workerBuffer), 10u);
    EXPECT_EQ(manager.GetPools16().count, 1u);
    EXPECT_EQ(manager.GetPools16().items[0].usedCount, 1u);
    EXPECT_EQ(manager.GetPools256().count, 0u);
    const MemorySnapshot during;
    EXPECT_EQ(during.blocks - before.blocks, 1u);
    EXPECT_EQ(during.bytes - before.bytes, 10u + StringManager::kHeapHeaderSize);

    // The owner gives a worker's short buffer back to the heap, with its stored length.
    manager.Free(10, workerBuffer);
    const MemorySnapshot after;
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(manager.GetPools16().items[0].usedCount, 1u);
    manager.Free(10, owned);
}

TEST(StringManagerTest, AWorkerReleasingAnOwnerBufferLeavesThePoolAlone)
{
    StringManager manager;
    char *owned = manager.Alloc(10);
    char *copy = owned;
    const MemorySnapshot before;
    OnWorker([&] { manager.Free(10, copy); });
    EXPECT_EQ(copy, nullptr);
    const MemorySnapshot after;
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
    // Still in use: the owner gives it back as usual.
    EXPECT_EQ(manager.GetPools16().items[0].usedCount, 1u);
    manager.Free(10, owned);
    EXPECT_EQ(manager.GetPools16().items[0].usedCount, 0u);
}

TEST(StringManagerTest, PoolFailuresFallBackToTheHeap)
{
    {
        StringManager manager;
        // The pool array cannot grow: the heap serves the request.
        Memory::FailNextAllocations(1);
        char *buffer = manager.Alloc(20);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(manager.GetPools32().count, 0u);
        EXPECT_EQ(StringManager::GetHeapLength(buffer), 20u);
        manager.Free(20, buffer);

        // Neither pool nor heap: null.
        Memory::FailNextAllocations(2);
        EXPECT_EQ(manager.Alloc(20), nullptr);
    }
    {
        StringManager manager;
        std::vector<char *> buffers;
        for (u32 i = 0; i < 8192; ++i)
            buffers.push_back(manager.Alloc(16));
        // The array has room for a second record but its node block cannot be allocated:
        // the record stays, empty, and is skipped; the next pool opens behind it.
        Memory::FailNextAllocations(1);
        char *fromHeap = manager.Alloc(16);
        ASSERT_NE(fromHeap, nullptr);
        ASSERT_EQ(manager.GetPools16().count, 2u);
        EXPECT_EQ(manager.GetPools16().items[1].nodes, nullptr);
        EXPECT_EQ(StringManager::GetHeapLength(fromHeap), 16u);

        char *pooled = manager.Alloc(16);
        ASSERT_EQ(manager.GetPools16().count, 3u);
        EXPECT_TRUE(InPool(manager.GetPools16(), 2, pooled));

        const MemorySnapshot before;
        manager.Free(16, fromHeap);
        const MemorySnapshot after;
        EXPECT_EQ(before.blocks - after.blocks, 1u);
        EXPECT_EQ(before.bytes - after.bytes, 16u + StringManager::kHeapHeaderSize);
        manager.Free(16, pooled);
        for (char *&buffer : buffers)
            manager.Free(16, buffer);
    }
}

TEST(StringManagerTest, DestructionAndReleaseGiveEveryBlockBack)
{
    const MemorySnapshot before;
    {
        StringManager manager;
        char *a = manager.Alloc(3);
        char *b = manager.Alloc(100);
        char *c = manager.Alloc(300);
        manager.Free(3, a);
        manager.Free(100, b);
        manager.Free(300, c);
    }
    const MemorySnapshot afterDestruction;
    EXPECT_EQ(afterDestruction.blocks, before.blocks);
    EXPECT_EQ(afterDestruction.bytes, before.bytes);

    StringManager manager;
    char *kept = manager.Alloc(40);
    char *dropped = manager.Alloc(4);
    manager.Free(4, dropped);
    // A pool still in use stays, with its array, so its buffer can still come back.
    EXPECT_FALSE(manager.ReleaseFreePools());
    EXPECT_EQ(manager.GetPools16().count, 0u);
    EXPECT_EQ(manager.GetPools64().count, 1u);
    manager.Free(40, kept);
    EXPECT_EQ(manager.GetPools64().items[0].usedCount, 0u);
    EXPECT_TRUE(manager.ReleaseFreePools());
    const MemorySnapshot afterRelease;
    EXPECT_EQ(afterRelease.blocks, before.blocks);
    EXPECT_EQ(afterRelease.bytes, before.bytes);
}

TEST(StringManagerTest, TheProcessManagerIsOwnedByTheMainThread)
{
    StringManager *manager = StringManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    char *buffer = manager->Alloc(12);
    ASSERT_GE(manager->GetPools16().count, 1u);
    bool pooled = false;
    for (u32 i = 0; i < manager->GetPools16().count; ++i)
        pooled |= InPool(manager->GetPools16(), i, buffer);
    EXPECT_TRUE(pooled);
    manager->Free(12, buffer);
}

TEST(StringManagerTest, OnlyPoolBuffersOfTheOwnerResizeAndOnlyWithinTheirClass)
{
    StringManager manager;
    char *pooled = manager.Alloc(10);
    char *heap = manager.Alloc(300);
    struct Case
    {
        u32 length;
        u32 newLength;
        bool expected;
    } cases[] = {{10, 16, true}, {10, 1, true}, {10, 17, false}, {10, 0, false}, {0, 10, false}};
    for (const Case &c : cases)
        EXPECT_EQ(manager.CanResize(c.length, pooled, c.newLength), c.expected)
            << c.length << " -> " << c.newLength;
    EXPECT_FALSE(manager.CanResize(10, nullptr, 12));
    EXPECT_FALSE(manager.CanResize(300, heap, 299));

    // A heap buffer of a pooled length (a worker's) is exact and never resizes.
    char *fromWorker = nullptr;
    bool onWorker = true;
    OnWorker(
        [&]
        {
            fromWorker = manager.Alloc(10);
            onWorker = manager.CanResize(10, pooled, 12);
        });
    EXPECT_FALSE(onWorker);
    EXPECT_FALSE(manager.CanResize(10, fromWorker, 12));

    struct ClassCase
    {
        u32 length;
        u32 sizeClass;
    } classes[] = {{1, 0},  {16, 0}, {17, 1},  {32, 1},  {33, 2},
                   {64, 2}, {65, 3}, {128, 3}, {129, 4}, {256, 4}};
    for (const ClassCase &c : classes)
        EXPECT_EQ(StringManager::ClassOf(c.length), c.sizeClass) << c.length;

    manager.Free(10, fromWorker);
    manager.Free(10, pooled);
    manager.Free(300, heap);
}

namespace
{
// The pool of the class that holds `buffer`, found the long way (every pool in array order);
// -1 when none does.
template <u32 kPayload> int OwningPool(const StringManager::PoolArray<kPayload> &pools, const char *buffer)
{
    for (u32 i = 0; i < pools.count; ++i)
        if (pools.items[i].usedCount != 0 &&
            pools.items[i].Owns(reinterpret_cast<const StringManager::Buffer<kPayload> *>(buffer)))
            return int(i);
    return -1;
}
} // namespace

// With many pools, whatever their blocks' addresses: a freed buffer goes back to the pool
// that holds it, to the head of that pool's free list, and the next buffers handed out are
// those of the first pool in array order that has a free node, most recently freed first.
TEST(StringManagerTest, FreedBuffersGoBackToTheirOwnPoolsAmongMany)
{
    StringManager manager;
    const u32 poolCount = 24;
    std::vector<char *> buffers;
    for (u32 i = 0; i < poolCount * 1024; ++i)
        buffers.push_back(manager.Alloc(200));
    ASSERT_EQ(manager.GetPools256().count, poolCount);

    // Freed in a scattered order: each lands in its own pool.
    std::vector<std::vector<char *>> freedByPool(poolCount);
    for (u32 step = 0; step < 3000; ++step)
    {
        const u32 i = (step * 7919u + 13u) % u32(buffers.size());
        if (!buffers[i])
            continue;
        const int pool = OwningPool(manager.GetPools256(), buffers[i]);
        ASSERT_GE(pool, 0);
        const u32 used = manager.GetPools256().items[pool].usedCount;
        char *freed = buffers[i];
        manager.Free(200, buffers[i]);
        EXPECT_EQ(buffers[i], nullptr);
        EXPECT_EQ(manager.GetPools256().items[pool].usedCount, used - 1);
        EXPECT_EQ(manager.GetPools256().items[pool].freeHead->value.text, freed);
        freedByPool[pool].push_back(freed);
    }
    // Handed out again: first pool with a free node, last freed first.
    for (u32 pool = 0; pool < poolCount; ++pool)
        while (!freedByPool[pool].empty())
        {
            char *again = manager.Alloc(129);
            ASSERT_EQ(again, freedByPool[pool].back()) << "pool " << pool;
            freedByPool[pool].pop_back();
            for (char *&buffer : buffers)
                if (!buffer)
                {
                    buffer = again;
                    break;
                }
        }
    for (char *&buffer : buffers)
        manager.Free(256, buffer);
    for (u32 pool = 0; pool < poolCount; ++pool)
        EXPECT_EQ(manager.GetPools256().items[pool].usedCount, 0u);
}

// After the free pools are released, the buffers of the pools still in use go back to them.
TEST(StringManagerTest, BuffersOfPoolsKeptByAReleaseGoBackToThem)
{
    const MemorySnapshot before;
    {
        StringManager manager;
        std::vector<char *> buffers;
        for (u32 i = 0; i < 6 * 8192; ++i)
            buffers.push_back(manager.Alloc(8));
        // Pools 0, 2 and 4 become free; 1, 3 and 5 keep one buffer each.
        std::vector<char *> kept;
        for (u32 i = 0; i < buffers.size(); ++i)
        {
            if (i % 8192 == 100 && (i / 8192) % 2 == 1)
                kept.push_back(buffers[i]);
            else
                manager.Free(8, buffers[i]);
        }
        EXPECT_FALSE(manager.ReleaseFreePools());
        ASSERT_EQ(manager.GetPools16().count, 3u);
        for (u32 i = 0; i < kept.size(); ++i)
        {
            EXPECT_EQ(OwningPool(manager.GetPools16(), kept[i]), int(i));
            manager.Free(8, kept[i]);
            EXPECT_EQ(kept[i], nullptr);
            EXPECT_EQ(manager.GetPools16().items[i].usedCount, 0u);
        }
        EXPECT_TRUE(manager.ReleaseFreePools());
    }
    const MemorySnapshot after;
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}

// A pool that its class's address order cannot take is given back at once: the request is
// served from the heap, and the record stays empty.
TEST(StringManagerTest, APoolTheAddressOrderCannotTakeIsGivenBack)
{
    const MemorySnapshot before;
    {
        StringManager manager;
        // The record array grows, the node block comes, the order cannot grow.
        Memory::FailNextAllocations(1, 2);
        char *fromHeap = manager.Alloc(50);
        ASSERT_NE(fromHeap, nullptr);
        EXPECT_EQ(StringManager::GetHeapLength(fromHeap), 50u);
        ASSERT_EQ(manager.GetPools64().count, 1u);
        EXPECT_EQ(manager.GetPools64().items[0].nodes, nullptr);
        char *pooled = manager.Alloc(50);
        ASSERT_EQ(manager.GetPools64().count, 2u);
        EXPECT_EQ(OwningPool(manager.GetPools64(), pooled), 1);
        manager.Free(50, fromHeap);
        manager.Free(50, pooled);
        EXPECT_EQ(manager.GetPools64().items[1].usedCount, 0u);
    }
    const MemorySnapshot after;
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
}
