// Frame pacing: presents held to one per period, late ones not made up for.
#include "Platform/PlatformFramePacer.h"

#include <gtest/gtest.h>

TEST(PlatformFramePacer, HoldsPresentsToOnePerPeriodWithoutCatchingUp)
{
    struct Step
    {
        u64 now;
        u64 delay;
    };
    // Period 10: the first present goes at once; early ones wait for their turn; one that
    // comes late goes at once and the next is due a full period after it.
    const Step steps[] = {{100, 0}, {101, 9}, {111, 9}, {125, 5}, {200, 0}, {200, 10}, {215, 5}, {230, 0}};
    PlatformFramePacer pacer;
    pacer.SetPeriod(10);
    for (const Step &step : steps)
        EXPECT_EQ(pacer.TakeDelay(step.now), step.delay) << "at " << step.now;
}

TEST(PlatformFramePacer, NoPeriodNeverWaitsAndANewPeriodStartsAfresh)
{
    PlatformFramePacer pacer;
    EXPECT_EQ(pacer.TakeDelay(5), 0u);
    EXPECT_EQ(pacer.TakeDelay(5), 0u);
    pacer.SetPeriod(1000);
    EXPECT_EQ(pacer.TakeDelay(5), 0u);
    EXPECT_EQ(pacer.TakeDelay(6), 999u);
    pacer.SetPeriod(0);
    EXPECT_EQ(pacer.TakeDelay(7), 0u);
    pacer.SetPeriod(1000);
    EXPECT_EQ(pacer.TakeDelay(8), 0u) << "the first present after a change is not held";
}
