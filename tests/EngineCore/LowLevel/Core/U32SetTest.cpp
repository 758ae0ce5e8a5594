// U32Set: membership of any u32 (the empty marker too), removals that keep every other value
// findable, and growth without losing values.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "EngineCore/LowLevel/Core/U32Set.h"

TEST(U32SetTest, HoldsEachValueOnceWhateverItIs)
{
    U32Set set;
    EXPECT_FALSE(set.Contains(0));
    EXPECT_FALSE(set.Remove(5));
    for (u32 value : {0u, 1u, 0xFFFFFFFFu, 0xFFFFFFFEu, 16u, 32u})
    {
        // Add reports success rather than novelty: the second call on a held value returns true as
        // well, so only GetCount shows that the twelve calls stored six values.
        EXPECT_TRUE(set.Add(value));
        EXPECT_TRUE(set.Add(value)) << "held already";
        EXPECT_TRUE(set.Contains(value));
    }
    EXPECT_EQ(set.GetCount(), 6u);
    EXPECT_TRUE(set.Remove(0xFFFFFFFFu)) << "the empty marker is a value like any other";
    EXPECT_FALSE(set.Contains(0xFFFFFFFFu));
    EXPECT_FALSE(set.Remove(0xFFFFFFFFu));
    EXPECT_EQ(set.GetCount(), 5u);
    set.Clear(false);
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_FALSE(set.Contains(16));
}

TEST(U32SetTest, AgreesWithAReferenceSetThroughAddsAndRemovals)
{
    // Values in a small range collide often: removals must shift the runs behind them back.
    std::mt19937 random(7);
    for (u32 range : {64u, 5000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(range);
        U32Set set;
        std::set<u32> reference;
        std::uniform_int_distribution<u32> pick(0, range - 1);
        for (int step = 0; step < 40000; ++step)
        {
            // The distribution's bounds are inclusive, so the widest range draws 0 to 0xFFFFFFFE
            // and would miss the empty marker; every 1000th step puts it in by hand, 40 times in
            // 40000 steps.
            const u32 value = range == 0xFFFFFFFFu && step % 1000 == 0 ? 0xFFFFFFFFu : pick(random);
            if (random() % 3 == 0)
                EXPECT_EQ(set.Remove(value), reference.erase(value) == 1);
            else
            {
                ASSERT_TRUE(set.Add(value));
                reference.insert(value);
            }
        }
        EXPECT_EQ(set.GetCount(), reference.size());
        for (u32 probe = 0; probe < 2000; ++probe)
        {
            const u32 value = pick(random);
            EXPECT_EQ(set.Contains(value), reference.count(value) == 1) << value;
        }
        // Random probes over the full 32-bit range almost always miss, so each held value is
        // looked up as well.
        for (u32 value : reference)
            EXPECT_TRUE(set.Contains(value)) << value;
    }
}

TEST(U32SetTest, AReservedSetTakesItsValuesWithoutLosingAny)
{
    U32Set set;
    ASSERT_TRUE(set.Reserve(262142));
    // The largest product, 262141 * 7919 = 2075894579, fits in 32 bits, so no two values wrap onto
    // each other; 1 is no multiple of 7919 and must be absent.
    for (u32 i = 0; i < 262142; ++i)
        ASSERT_TRUE(set.Add(i * 7919u));
    EXPECT_EQ(set.GetCount(), 262142u);
    EXPECT_TRUE(set.Contains(262141u * 7919u));
    EXPECT_FALSE(set.Contains(1));
    // A refused Reserve must leave the held values alone, which the unchanged count shows.
    EXPECT_FALSE(set.Reserve(0x80000000u)) << "slots past a 32-bit size";
    EXPECT_EQ(set.GetCount(), 262142u);
}
