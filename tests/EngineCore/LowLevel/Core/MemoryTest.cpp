/*
 * Checks the allocation counters, the simulated failures, the byte copies and the object macros of
 * Memory. Free and the counters work with the size that the caller passes, so each block must be
 * freed with the size it was allocated with. The counters belong to the whole process, so tests
 * record them first and compare differences instead of expecting zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"

TEST(Memory, MatchingAllocAndFreeRestoreTheCounters)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    void *a = Memory::Alloc(100, kMemGeneral, __FILE__, __LINE__);
    // A request for 0 bytes still yields a non-null block that counts as one allocation, adds no
    // bytes and has to be freed.
    void *b = Memory::Alloc(0, kMemGeneral, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 2);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + 100);
    Memory::Free(a, 100);
    Memory::Free(b, 0);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Memory, CountersStayApartAtFourGiB)
{
    // Two blocks of 2 GiB (address space only: nothing touches them) make 4 GiB live,
    // where a byte count of 32 bits would carry into the block count.
    const u32 size = 0x80000000u;
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    void *first = Memory::Alloc(size, kMemGeneral, __FILE__, __LINE__);
    void *second = first ? Memory::Alloc(size, kMemGeneral, __FILE__, __LINE__) : nullptr;
    if (!second)
    {
        Memory::Free(first, size);
        GTEST_SKIP() << "the heap refuses 2 GiB blocks here";
    }
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 2);
    // 4 GiB does not fit the 32-bit figure: it reads as the largest value.
    EXPECT_EQ(Memory::GetAllocatedBytes(), 0xFFFFFFFFu);
    Memory::Free(second, size);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks + 1);
    // The figure returns to an exact value after having read as the maximum, so the limit applies
    // only to the reported number and not to the stored total.
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + size);
    Memory::Free(first, size);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Memory, FailedAllocationChangesNothing)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    Memory::FailNextAllocations(1);
    EXPECT_EQ(Memory::Alloc(64, kMemGeneral, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
    struct Probe
    {
        // The initialiser makes construction write to the object. QEL_NEW must therefore test the
        // allocation first, or it would store 7 through a null pointer.
        int value = 7;
    };
    Memory::FailNextAllocations(1);
    EXPECT_EQ(QEL_NEW(Probe, kMemGeneral), nullptr);

    // Skipped allocations succeed; the failures come after them, then allocations work again.
    Memory::FailNextAllocations(2, 1);
    void *skipped = Memory::Alloc(8, kMemGeneral, __FILE__, __LINE__);
    EXPECT_NE(skipped, nullptr);
    EXPECT_EQ(Memory::Alloc(8, kMemGeneral, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(Memory::Alloc(8, kMemGeneral, __FILE__, __LINE__), nullptr);
    void *after = Memory::Alloc(8, kMemGeneral, __FILE__, __LINE__);
    EXPECT_NE(after, nullptr);
    Memory::Free(skipped, 8);
    Memory::Free(after, 8);
}

TEST(Memory, NoticesChangeNoState)
{
    const u32 blocks = Memory::GetAllocationCount();
    const u32 bytes = Memory::GetAllocatedBytes();
    Memory::SetCategoryName(25, "Textures");
    Memory::AddDeviceMemory(14, 4096);
    Memory::RemoveDeviceMemory(14, 4096);
    // A null buffer is accepted.
    Memory::ReleaseLockBuffer(nullptr, 10);
    Memory::ShutdownHook();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}

TEST(Memory, MoveHandlesOverlapBothWays)
{
    char text[] = "abcdef";
    // The destination comes first. Copying forwards byte by byte would smear the first letter into
    // "aaaaaa", so this direction needs a backward copy, and the shift left needs a forward one.
    Memory::Move(text + 1, text, 5); // shift right by one item
    EXPECT_STREQ(text, "aabcde");
    Memory::Move(text, text + 1, 5); // and back left
    EXPECT_STREQ(text, "abcdee");
    char copy[7] = {};
    // Seven bytes include the terminating zero, and the destination is returned.
    EXPECT_EQ(Memory::Copy(copy, text, 7), copy);
    EXPECT_STREQ(copy, "abcdee");
}

TEST(Memory, NewAndDeleteConstructAndDestroyInPlace)
{
    // Static because a local class cannot use an ordinary local variable of the enclosing
    // function.
    static int destroyed = 0;
    struct Probe
    {
        explicit Probe(int v) : value(v) {}
        ~Probe() { ++destroyed; }
        int value;
    };
    const u32 bytes = Memory::GetAllocatedBytes();
    Probe *p = QEL_NEW(Probe, kMemGeneral, 42);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 42);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes + sizeof(Probe));
    // Takes only the pointer, yet it must run the destructor and take the full size of the object
    // off the counter.
    QEL_DELETE(p);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Memory::GetAllocatedBytes(), bytes);
}
