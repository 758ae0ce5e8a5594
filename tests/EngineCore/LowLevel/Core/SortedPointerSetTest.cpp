// SortedPointerSet: ascending address order, no duplicates, bisection that finds each one.
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Core/SortedPointerSet.h"

TEST(SortedPointerSetTest, KeepsAddressOrderWithoutDuplicates)
{
    // Elements of one array have ascending addresses, so the sorted position of &values[i] must be
    // i, whatever the order of the Add calls.
    int values[8];
    SortedPointerSet<int> set;
    for (int i : {5, 1, 7, 3, 0, 6, 2, 4})
        EXPECT_TRUE(set.Add(&values[i]));
    EXPECT_FALSE(set.Add(&values[3]));
    ASSERT_EQ(set.GetCount(), 8u);
    for (u32 i = 0; i < 8; ++i)
    {
        EXPECT_EQ(set.GetAt(i), &values[i]);
        // 99 is no valid position, so a Find that left index unwritten would show.
        u32 index = 99;
        EXPECT_TRUE(set.Find(&values[i], index));
        EXPECT_EQ(index, i);
    }
    EXPECT_TRUE(set.Remove(&values[0]));
    EXPECT_FALSE(set.Remove(&values[0]));
    EXPECT_FALSE(set.Contains(&values[0]));
    EXPECT_TRUE(set.Contains(&values[7]));
    EXPECT_EQ(set.GetAt(0), &values[1]);

    const u32 capacity = set.GetCapacity();
    set.Clear(false);
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(set.GetCapacity(), capacity);
    u32 index = 99;
    EXPECT_FALSE(set.Find(&values[4], index));
    // A failed Find still writes index: 0 in an empty set.
    EXPECT_EQ(index, 0u);
}
