#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/Pool.h"

namespace
{
// An item that, like a scene object, holds heap memory while in use and must be found in
// its initial state each time its node is handed out.
struct Probe
{
    static int constructed;
    static int destroyed;
    u32 state = 0;
    void *held = nullptr;

    Probe() { ++constructed; }
    ~Probe()
    {
        Memory::Free(held, 32);
        ++destroyed;
    }
    void Use()
    {
        state = 1;
        held = Memory::Alloc(32, kMemObjects, __FILE__, __LINE__);
    }
};
int Probe::constructed = 0;
int Probe::destroyed = 0;

template <typename P> std::vector<u32> UsedIndices(const P &pool)
{
    std::vector<u32> indices;
    for (auto *node = pool.usedHead; node; node = node->next)
        indices.push_back(u32(node - pool.nodes));
    return indices;
}
} // namespace

TEST(Pool, HandsOutNodesInOrderAndReusesFreedOnes)
{
    Pool<u64> pool(3);
    ASSERT_NE(pool.nodes, nullptr);
    u64 *a = pool.Alloc();
    u64 *b = pool.Alloc();
    u64 *c = pool.Alloc();
    EXPECT_EQ(a, &pool.nodes[0].value);
    EXPECT_EQ(b, &pool.nodes[1].value);
    EXPECT_EQ(c, &pool.nodes[2].value);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.usedCount, 3u);
    EXPECT_EQ(UsedIndices(pool), (std::vector<u32>{2, 1, 0}));

    EXPECT_TRUE(pool.Free(b));
    EXPECT_EQ(UsedIndices(pool), (std::vector<u32>{2, 0}));
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(UsedIndices(pool), (std::vector<u32>{1, 2, 0}));

    // Unlinking the head, the middle and the tail of the used list.
    const struct
    {
        u64 *value;
        std::vector<u32> remaining;
    } frees[] = {{b, {2, 0}}, {a, {2}}, {c, {}}};
    for (const auto &f : frees)
    {
        EXPECT_TRUE(pool.Free(f.value));
        EXPECT_EQ(UsedIndices(pool), f.remaining);
    }
    EXPECT_EQ(pool.usedCount, 0u);
    EXPECT_EQ(pool.usedHead, nullptr);
    // The free list hands out the most recently freed node first.
    EXPECT_EQ(pool.Alloc(), c);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Alloc(), b);
}

TEST(Pool, ForeignAddressesAreRefused)
{
    Pool<u64> pool(2);
    u64 outside = 0;
    EXPECT_FALSE(pool.Free(&pool.nodes[0].value)); // nothing in use yet
    u64 *a = pool.Alloc();
    EXPECT_FALSE(pool.Free(&outside));
    EXPECT_FALSE(pool.Free(reinterpret_cast<u64 *>(pool.nodes + 2)));
    EXPECT_FALSE(pool.Free(reinterpret_cast<u64 *>(pool.nodes) - 1));
    EXPECT_EQ(pool.usedCount, 1u);
    EXPECT_EQ(UsedIndices(pool), (std::vector<u32>{0}));
    EXPECT_TRUE(pool.Free(a));
}

TEST(Pool, ValuesAreConstructedInPlaceAndRenewedWhenGivenBack)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    Probe::constructed = Probe::destroyed = 0;
    {
        Pool<Probe, kMemObjects> pool(4);
        EXPECT_EQ(Memory::GetAllocatedBytes(),
                  bytes + 4 * sizeof(Pool<Probe>::Node) + ArrayBlock::kHeaderSize);
        EXPECT_EQ(Probe::constructed, 4);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.nodes) % 16, 0u);

        Probe *p = pool.Alloc();
        EXPECT_EQ(Probe::constructed, 4); // handing out constructs nothing
        p->Use();
        Probe *q = pool.Alloc();
        q->Use();
        EXPECT_TRUE(pool.Free(p));
        EXPECT_EQ(Probe::destroyed, 1);
        EXPECT_EQ(Probe::constructed, 5);
        Probe *again = pool.Alloc();
        EXPECT_EQ(again, p);
        EXPECT_EQ(again->state, 0u);
        EXPECT_EQ(again->held, nullptr);
        // q is still in use when the pool goes: every value is destroyed.
    }
    EXPECT_EQ(Probe::destroyed, Probe::constructed);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Pool, FailedBlockHandsOutNothing)
{
    const u32 blocks = Memory::GetAllocationCount();
    Probe::constructed = Probe::destroyed = 0;
    {
        Memory::FailNextAllocations(1);
        Pool<Probe> pool(8);
        EXPECT_EQ(pool.nodes, nullptr);
        EXPECT_EQ(pool.capacity, 0u);
        EXPECT_EQ(pool.Alloc(), nullptr);
        Probe heap;
        EXPECT_FALSE(pool.Free(&heap));
    }
    EXPECT_EQ(Probe::constructed, 1);
    EXPECT_EQ(Probe::destroyed, 1);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(Pool, PlainBuffersStayAsWritten)
{
    struct Buffer16
    {
        char bytes[16];
    };
    Pool<Buffer16, kMemStrings> pool(2);
    Buffer16 *buffer = pool.Alloc();
    std::memcpy(buffer->bytes, "fifteen chars..", 16);
    EXPECT_TRUE(pool.Free(buffer));
    EXPECT_EQ(pool.Alloc(), buffer);
    EXPECT_STREQ(buffer->bytes, "fifteen chars..");
}

namespace
{
// Pages of [start, start + size) the process has in memory.
u32 ResidentPages(const void *start, size_t size)
{
    const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = (uintptr_t)start & ~(page - 1);
    const size_t pages = ((uintptr_t)start + size - first + page - 1) / page;
    std::vector<unsigned char> resident(pages);
    if (mincore(reinterpret_cast<void *>(first), pages * page, resident.data()) != 0)
        return u32(pages);
    u32 count = 0;
    for (unsigned char r : resident)
        count += r & 1;
    return count;
}
} // namespace

// Making a pool of plain values writes nothing into its block (the string manager's pools
// hold megabytes the start-up never needs), and a node not yet handed out is refused as
// foreign.
TEST(Pool, PlainValuesLeaveTheBlockUntouchedUntilHandedOut)
{
    struct Buffer256
    {
        char bytes[256];
    };
    const u32 nodes = 16384; // about 4.5 MiB
    Pool<Buffer256, kMemStrings> pool(nodes);
    ASSERT_NE(pool.nodes, nullptr);
    const size_t blockSize = size_t(nodes) * sizeof(pool.nodes[0]);
    EXPECT_LE(ResidentPages(pool.nodes, blockSize), 2u);

    std::vector<Buffer256 *> handed;
    for (u32 i = 0; i < 64; ++i)
        handed.push_back(pool.Alloc());
    EXPECT_EQ(handed.back(), &pool.nodes[63].value);
    // 64 nodes of about 272 bytes: a few pages, not the block.
    EXPECT_LE(ResidentPages(pool.nodes, blockSize), 8u);
    EXPECT_FALSE(pool.Free(&pool.nodes[64].value));
    EXPECT_FALSE(pool.Free(&pool.nodes[nodes - 1].value));
    EXPECT_EQ(pool.usedCount, 64u);
    for (Buffer256 *buffer : handed)
        EXPECT_TRUE(pool.Free(buffer));
}
