// The Ogg codecs' memory functions over the engine allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "EngineCore/External/ogg/OGGMemoryWrapper.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// Checks allocation, zeroed allocation and resizing by comparing the engine allocator's block and
// byte counts before and after, so a leaked or doubly counted block shows up as a difference.
// Forced failures are armed just before the call under test and disarmed right after it, so that
// they cannot reach later allocations.
TEST(OGGMemoryWrapper, BlocksComeFromTheEngineAllocator)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    EXPECT_EQ(OGGMemoryWrapper::Malloc(0), nullptr);
    void *block = OGGMemoryWrapper::Malloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((uintptr_t)block % 16, 0u) << "aligned as malloc's blocks are";
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    // A lower bound, since the allocator may count more than the 100 bytes asked for; the exact
    // check comes after the free.
    EXPECT_GE(Memory::GetAllocatedBytes(), bytes + 100);
    OGGMemoryWrapper::Free(block);
    OGGMemoryWrapper::Free(nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);

    Memory::FailNextAllocations(1);
    EXPECT_EQ(OGGMemoryWrapper::Malloc(100), nullptr);
    Memory::FailNextAllocations(0);
}

TEST(OGGMemoryWrapper, CallocZeroes)
{
    u8 *block = static_cast<u8 *>(OGGMemoryWrapper::Calloc(16, 4));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], 0) << i;
    OGGMemoryWrapper::Free(block);
    EXPECT_EQ(OGGMemoryWrapper::Calloc(0, 4), nullptr);
    EXPECT_EQ(OGGMemoryWrapper::Calloc(4, 0), nullptr);
    // The product is 0x100010000, which cut to 32 bits is 0x10000, so a wrapped size would yield a
    // 64 KB block instead of null.
    EXPECT_EQ(OGGMemoryWrapper::Calloc(0x10000, 0x10001), nullptr) << "beyond 32 bits";
}

TEST(OGGMemoryWrapper, ReallocKeepsTheBytesThatFit)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    u8 *block = static_cast<u8 *>(OGGMemoryWrapper::Realloc(nullptr, 10));
    ASSERT_NE(block, nullptr) << "Realloc(null, n) is Malloc(n)";
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    for (u8 i = 0; i < 10; ++i)
        block[i] = i;
    block = static_cast<u8 *>(OGGMemoryWrapper::Realloc(block, 1000));
    ASSERT_NE(block, nullptr);
    for (u8 i = 0; i < 10; ++i)
        EXPECT_EQ(block[i], i);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1) << "the old block is freed";
    block = static_cast<u8 *>(OGGMemoryWrapper::Realloc(block, 4));
    ASSERT_NE(block, nullptr);
    for (u8 i = 0; i < 4; ++i)
        EXPECT_EQ(block[i], i);

    Memory::FailNextAllocations(1);
    // The result is not assigned to block, because the old pointer must stay usable for the check
    // below and the final free.
    EXPECT_EQ(OGGMemoryWrapper::Realloc(block, 50), nullptr);
    Memory::FailNextAllocations(0);
    EXPECT_EQ(block[3], 3) << "a failed Realloc leaves the block as it was";

    EXPECT_EQ(OGGMemoryWrapper::Realloc(block, 0), nullptr) << "Realloc(p, 0) frees p";
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    // Equal byte counts show that the 10, 1000 and 4 byte stages left nothing behind.
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    EXPECT_EQ(OGGMemoryWrapper::Realloc(nullptr, 0), nullptr);
}
