// The script VM's memory hooks: blocks from the string pools, contents kept across a
// reallocation, and every block given back.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/LuaAllocator.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
void Fill(void *block, u32 size)
{
    for (u32 i = 0; i < size; ++i)
        static_cast<u8 *>(block)[i] = u8(i * 7 + 1);
}

bool Holds(const void *block, u32 size)
{
    for (u32 i = 0; i < size; ++i)
    {
        if (static_cast<const u8 *>(block)[i] != u8(i * 7 + 1))
            return false;
    }
    return true;
}
} // namespace

TEST(LuaAllocatorTest, ReallocationKeepsTheSmallerOfTheTwoSizes)
{
    struct Case
    {
        u32 from;
        u32 to;
    };
    // Within a pool class, across classes, to and from heap blocks.
    const Case cases[] = {{100, 40}, {40, 100}, {16, 16}, {200, 300}, {300, 5000}, {5000, 12}};
    auto runCases = [&]()
    {
        for (const Case &c : cases)
        {
            void *block = LuaAllocator::Realloc(nullptr, 0, c.from);
            ASSERT_NE(block, nullptr);
            Fill(block, c.from);
            void *moved = LuaAllocator::Realloc(block, c.from, c.to);
            ASSERT_NE(moved, nullptr);
            EXPECT_TRUE(Holds(moved, c.from < c.to ? c.from : c.to)) << c.from << " -> " << c.to;
            LuaAllocator::Free(moved, c.to);
        }
    };
    // The first pass opens the pools, which stay; the second must give back all it takes.
    runCases();
    const u32 blocks = Memory::GetAllocationCount();
    runCases();
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(LuaAllocatorTest, TheHookFreesOnZeroAndRefusesWhatCannotBeHad)
{
    const u32 blocks = Memory::GetAllocationCount();
    void *block = LuaAllocator::Hook(nullptr, nullptr, 0, 600);
    ASSERT_NE(block, nullptr);
    Fill(block, 600);
    void *grown = LuaAllocator::Hook(nullptr, block, 600, 1200);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(Holds(grown, 600));

    // A failed reallocation leaves the old block as it was.
    Memory::FailNextAllocations(1);
    EXPECT_EQ(LuaAllocator::Hook(nullptr, grown, 1200, 2400), nullptr);
    Memory::FailNextAllocations(0);
    EXPECT_TRUE(Holds(grown, 600));
    EXPECT_EQ(LuaAllocator::Hook(nullptr, grown, 1200, size_t(1) << 33), nullptr);

    EXPECT_EQ(LuaAllocator::Hook(nullptr, grown, 1200, 0), nullptr);
    EXPECT_EQ(LuaAllocator::Hook(nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}
