// Timer: elapsed seconds from one start, on a clock that no step of the wall clock moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "EngineCore/LowLevel/Core/Timer.h"

TEST(Timer, ElapsedGrowsFromTheSameStartUntilReset)
{
    Timer timer;
    EXPECT_EQ(timer.elapsed, 0.0f);
    usleep(2000);
    timer.Update();
    const f32 first = timer.elapsed;
    EXPECT_GE(first, 0.002f);
    usleep(2000);
    timer.Update();
    EXPECT_GE(timer.elapsed, first + 0.002f) << "measured from the same start";

    timer.Reset();
    EXPECT_EQ(timer.elapsed, 0.0f);
    timer.Update();
    EXPECT_GE(timer.elapsed, 0.0f);
    EXPECT_LT(timer.elapsed, first);
}

// The probe (probe/TimerStepProbe.cpp) runs a Timer over 50 ms in which libfaketime steps
// the wall clock: back an hour, ahead two hours, and across 2106-02-07 06:28:16 UTC, where
// the wall clock's seconds pass 2^32. The probe prints the wall clock's seconds before and
// after, which show that the step took place, and the Timer's elapsed time, which must be
// the 50 ms that passed.
TEST(Timer, AStepOfTheWallClockChangesNoElapsedTime)
{
    const std::string faketime = QEL_LIBFAKETIME;
    ASSERT_EQ(access(faketime.c_str(), R_OK), 0)
        << "libfaketime is missing (" << faketime
        << "): scripts/install-deps.sh installs the faketime package";
    struct Case
    {
        const char *start, *step;
        double wallMove;
    };
    const Case cases[] = {
        {"+0", "-1h", -3600.0},
        {"+0", "+2h", 7200.0},
        {"@2106-02-07 06:28:15", "@2106-02-07 06:28:17", 2.0},
    };
    TestTempDir dir;
    for (const Case &c : cases)
    {
        const std::string stamp = dir / "stamp";
        ASSERT_TRUE(TestTempDir::WriteFile(stamp, c.start));
        const std::string command =
            "env TZ=UTC LD_PRELOAD='" + faketime + "' FAKETIME_TIMESTAMP_FILE='" + stamp +
            "' FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1 " QEL_TIMER_STEP_PROBE " '" + stamp +
            "' '" + c.step + "'";
        double before = 0.0, after = 0.0, elapsed = -1.0;
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        const int read = std::fscanf(pipe, "%lf %lf %lf", &before, &after, &elapsed);
        ASSERT_EQ(pclose(pipe), 0) << command;
        ASSERT_EQ(read, 3) << command;
        // The wall clock moved by the step and the 50 ms (and what starting the probe took).
        EXPECT_NEAR(after - before, c.wallMove, 0.5) << c.step << ": libfaketime did not step the wall clock";
        EXPECT_GE(elapsed, 0.049) << c.step;
        EXPECT_LT(elapsed, 1.0) << c.step;
    }
}
