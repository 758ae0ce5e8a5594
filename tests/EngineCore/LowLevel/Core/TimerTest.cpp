#include <gtest/gtest.h>

#include <unistd.h>

#include "EngineCore/LowLevel/Core/Timer.h"

TEST(Timer, ElapsedGrowsFromTheSameStartUntilReset)
{
    Timer timer;
    EXPECT_EQ(timer.elapsed, 0.0f);
    const u32 seconds = timer.startSeconds;
    const u32 microseconds = timer.startMicroseconds;
    EXPECT_LT(microseconds, 1000000u);

    usleep(2000);
    timer.Update();
    const f32 first = timer.elapsed;
    EXPECT_GE(first, 0.0019f); // 2 ms, less the rounding of seconds since 1970 in a double
    timer.Update();
    EXPECT_GE(timer.elapsed, first);
    EXPECT_EQ(timer.startSeconds, seconds);
    EXPECT_EQ(timer.startMicroseconds, microseconds);

    timer.Reset();
    EXPECT_EQ(timer.elapsed, 0.0f);
    EXPECT_NE(timer.startSeconds * 1000000ull + timer.startMicroseconds, seconds * 1000000ull + microseconds);
    timer.Update();
    EXPECT_GE(timer.elapsed, 0.0f);
}
