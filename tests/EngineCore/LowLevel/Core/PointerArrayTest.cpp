/*
 * Checks that a pointer list takes each address once, in the order added, and stays empty but
 * usable after a failed allocation.
 */
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/PointerArray.h"

TEST(PointerArray, AddUniqueKeepsOneEntryPerPointerInOrder)
{
    int a = 0, b = 0;
    PointerArray list;
    EXPECT_TRUE(list.AddUnique(&a));
    EXPECT_TRUE(list.AddUnique(&b));
    EXPECT_FALSE(list.AddUnique(&a));
    // Null is an entry like another: stored once, then refused as a duplicate.
    EXPECT_TRUE(list.AddUnique(nullptr));
    EXPECT_FALSE(list.AddUnique(nullptr));
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[0], &a);
    EXPECT_EQ(list.items[1], &b);
    EXPECT_EQ(list.items[2], nullptr);
}

TEST(PointerArray, StorageThatCannotGrowRefusesThePointer)
{
    int a = 0, b = 0;
    PointerArray list;
    // Hits the storage request of the first add.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(list.AddUnique(&a));
    EXPECT_EQ(list.count, 0u);
    EXPECT_TRUE(list.AddUnique(&a));
    EXPECT_TRUE(list.AddUnique(&b));
    EXPECT_EQ(list.count, 2u);
}
