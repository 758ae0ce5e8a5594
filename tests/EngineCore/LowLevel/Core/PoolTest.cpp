#include <gtest/gtest.h>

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
