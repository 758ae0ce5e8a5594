// Game frame timing: factor, minimum with whole-millisecond sleeps, clamps, totals, average.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/KernelFixture.h"

namespace
{
std::vector<u32> sleeps;

class GameFrameTimeTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        sleeps.clear();
        Game::SetSleepFunction([](u32 microseconds) { sleeps.push_back(microseconds); });
        game = Game::Create();
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override
    {
        game->Release();
        Game::SetSleepFunction(nullptr);
        KernelFixture::TearDown();
    }
    Game *game = nullptr;
};

TEST_F(GameFrameTimeTest, AverageLeavesOutTheFirstLargestAndSmallest)
{
    game->ResetAverageFrameTime(16);
    game->RecordFrameTime(0.05f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.05f);
    game->RecordFrameTime(0.03f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.03f) << "two samples are both extremes";
    game->RecordFrameTime(0.04f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.04f) << "three samples average to the middle one";
    game->RecordFrameTime(0.02f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.035f);

    game->ResetAverageFrameTime(16);
    for (int i = 0; i < 10; ++i)
        game->RecordFrameTime(0.025f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.025f);
}

TEST_F(GameFrameTimeTest, RingKeepsTheNewestSamples)
{
    game->ResetAverageFrameTime(0);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 3u);
    for (f32 t : {0.09f, 0.01f, 0.02f, 0.03f})
        game->RecordFrameTime(t);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.02f) << "0.09 left the ring of three";
    game->ResetAverageFrameTime(3);
    game->RecordFrameTime(0.07f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.07f) << "a reset forgets the samples";
    game->ResetAverageFrameTime(100);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 64u);
}

TEST_F(GameFrameTimeTest, WithoutARingTheAverageIsTheLastFrame)
{
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 0u) << "no ring before the first reset";
    game->RecordFrameTime(0.04f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.04f);
    Memory::FailNextAllocations(1);
    game->ResetAverageFrameTime(8);
    EXPECT_EQ(game->GetFrameTimeSampleCapacity(), 0u);
    game->RecordFrameTime(0.06f);
    game->RecordFrameTime(0.02f);
    EXPECT_FLOAT_EQ(game->GetAverageFrameTime(), 0.02f);
}

TEST_F(GameFrameTimeTest, MinimumSleepsWholeMillisecondsAndWins)
{
    struct Case
    {
        f32 min, max, factor, measured;
        std::vector<u32> sleeps;
        f32 recorded;
    };
    const Case cases[] = {
        {0.02f, 0.1f, 1.0f, 0.0125f, {7000}, 0.02f}, {0.02f, 0.1f, 1.0f, 0.01999f, {}, 0.02f},
        {0.0001f, 0.005f, 1.0f, 0.05f, {}, 0.005f},  {0.0001f, -1.0f, 1.0f, 0.05f, {}, 0.0001f},
        {0.0001f, 0.1f, 0.0f, 0.05f, {}, 0.0001f},   {0.01f, 0.1f, 0.0f, 0.05f, {10000}, 0.01f},
        {0.0001f, 0.1f, 2.0f, 0.02f, {}, 0.04f},     {0.0001f, 5.0f, 1.0f, 3.0f, {}, 1.0f},
    };
    for (const Case &c : cases)
    {
        game->SetMinFrameTime(c.min);
        game->SetMaxFrameTime(c.max);
        game->SetFrameTimeFactor(c.factor);
        sleeps.clear();
        game->RecordFrameTime(c.measured);
        EXPECT_EQ(sleeps, c.sleeps) << c.measured;
        EXPECT_FLOAT_EQ(game->GetLastFrameTime(), c.recorded) << c.measured;
    }
}

TEST_F(GameFrameTimeTest, BoundsAndFactorStayInRange)
{
    game->SetMinFrameTime(0.0f);
    EXPECT_FLOAT_EQ(game->GetMinFrameTime(), 0.0001f);
    game->SetMaxFrameTime(2.0f);
    EXPECT_FLOAT_EQ(game->GetMaxFrameTime(), 1.0f);
    game->SetFrameTimeFactor(-2.0f);
    EXPECT_FLOAT_EQ(game->GetFrameTimeFactor(), 0.0f);
    game->ResetTotalFrameTime(-5.0f);
    EXPECT_EQ(game->GetTotalFrameTime(), 0.0);
    game->ResetTotalFrameTime(12.5f);
    EXPECT_EQ(game->GetTotalFrameTime(), 12.5);
}

TEST_F(GameFrameTimeTest, TotalTimeKeepsItsPrecisionOverLongRuns)
{
    // A day at 60 frames a second: summed in single precision the total would stall far
    // below the real value.
    const u32 frames = 60 * 60 * 60 * 24;
    const f32 step = 0.016f;
    for (u32 i = 0; i < frames; ++i)
        game->RecordFrameTime(step);
    EXPECT_NEAR(game->GetTotalFrameTime(), (f64)frames * (f64)step, 1e-3);
}

// A measured time that is no duration, as a wall clock stepped back (an hour, or the 32-bit
// seconds wrapping in 2106) once gave, counts as 0: the frame sleeps the minimum at most,
// never hours, and the totals stay finite.
TEST_F(GameFrameTimeTest, AMeasureThatIsNoDurationSleepsTheMinimumAtMost)
{
    struct Case
    {
        f32 min, factor, measured;
        u32 slept;
    };
    const Case cases[] = {
        {0.02f, 1.0f, -3600.0f, 20000u},  {0.02f, 1.0f, -4.29e9f, 20000u}, {0.02f, 1.0f, -0.001f, 20000u},
        {0.02f, 1.0f, -INFINITY, 20000u}, {0.02f, 1.0f, NAN, 20000u},      {0.02f, 1.0f, INFINITY, 20000u},
        {0.02f, 3.0f, -3600.0f, 20000u},  {0.02f, INFINITY, 0.0f, 20000u}, {2.5f, 1.0f, -3600.0f, 2500000u},
        {0.0001f, 1.0f, -3600.0f, 0u},
    };
    game->ResetAverageFrameTime(16);
    f64 total = 0.0;
    for (const Case &c : cases)
    {
        game->SetMinFrameTime(c.min);
        game->SetFrameTimeFactor(c.factor);
        sleeps.clear();
        game->RecordFrameTime(c.measured);
        EXPECT_EQ(sleeps, c.slept ? std::vector<u32>{c.slept} : std::vector<u32>{}) << c.measured;
        EXPECT_FLOAT_EQ(game->GetLastFrameTime(), c.min) << c.measured;
        total += (f64)game->GetLastFrameTime();
    }
    EXPECT_DOUBLE_EQ(game->GetTotalFrameTime(), total);
    EXPECT_TRUE(std::isfinite(game->GetAverageFrameTime()));
    // The rate the game reports at its end counts those frames as no time at all.
    log.Clear();
    game->Release();
    game = Game::Create();
    bool rateSaid = false;
    for (const std::string &line : log.messages)
        if (line.rfind("Average FPS : ", 0) == 0)
        {
            rateSaid = true;
            EXPECT_TRUE(std::isfinite(std::atof(line.c_str() + 14))) << line;
        }
    EXPECT_TRUE(rateSaid);
}

TEST_F(GameFrameTimeTest, UpdateFrameTimeMeasuresTheFrame)
{
    game->UpdateFrameTime();
    EXPECT_GE(game->GetLastFrameTime(), game->GetMinFrameTime());
    EXPECT_LE(game->GetLastFrameTime(), game->GetMaxFrameTime());
    EXPECT_GT(game->GetTotalFrameTime(), 0.0);
}
} // namespace

TEST_F(GameFrameTimeTest, AGameGoesWithTheRateMeasuredOverTheFramesThatRan)
{
    const auto reportedRates = [this]()
    {
        std::vector<double> rates;
        for (const std::string &line : log.messages)
            if (line.rfind("Average FPS : ", 0) == 0)
                rates.push_back(std::atof(line.c_str() + 14));
        return rates;
    };
    // No frame, or a single one: nothing to measure a rate over, and nothing is said.
    for (int frames : {0, 1})
    {
        Game *brief = Game::Create();
        for (int i = 0; i < frames; ++i)
            brief->RecordFrameTime(0.02f);
        log.Clear();
        brief->Release();
        EXPECT_TRUE(reportedRates().empty()) << frames << " frames";
    }

    // Frames held to the minimum count their sleep: 12.5 ms measured plus 7 ms asleep, then
    // 30.5 ms: two frames in 50 ms, whatever the clamps and the smoothed average say.
    game->SetMinFrameTime(0.02f);
    game->RecordFrameTime(0.0125f);
    game->RecordFrameTime(0.0305f);
    ASSERT_EQ(sleeps, std::vector<u32>{7000});
    log.Clear();
    game->Release();
    const std::vector<double> rates = reportedRates();
    ASSERT_EQ(rates.size(), 1u);
    EXPECT_NEAR(rates[0], 40.0, 1e-3);

    // Very fast frames report their real rate, not the one of the minimum frame time.
    game = Game::Create();
    for (int i = 0; i < 4; ++i)
        game->RecordFrameTime(0.00001f);
    log.Clear();
    game->Release();
    game = Game::Create();
    ASSERT_EQ(reportedRates().size(), 1u);
    EXPECT_NEAR(reportedRates()[0], 100000.0, 1.0);
}

// The sleep counts microseconds in 32 bits: a minimum above about 4,295 s would wrap it, and
// one above about 4.3 million s (or infinity) would not convert at all. Such minimums are
// kept at 4,294 s with a warning, and the sleep never passes that.
TEST_F(GameFrameTimeTest, TheLongestMinimumFitsTheSleep)
{
    struct Case
    {
        f32 min, measured;
        f32 kept;
        u32 slept;
    };
    const Case cases[] = {
        {4294.0f, 0.0f, 4294.0f, 4294000000u}, {5000.0f, 0.0f, 4294.0f, 4294000000u},
        {1.0e7f, 0.0f, 4294.0f, 4294000000u},  {INFINITY, 0.0f, 4294.0f, 4294000000u},
        {2.5f, -1.0e9f, 2.5f, 2500000u},       {NAN, 0.0f, 0.0001f, 0u},
    };
    for (const Case &c : cases)
    {
        log.Clear();
        game->SetMinFrameTime(c.min);
        EXPECT_FLOAT_EQ(game->GetMinFrameTime(), c.kept) << c.min;
        EXPECT_EQ(log.warnings.size(), c.min > 4294.0f ? 1u : 0u) << c.min;
        sleeps.clear();
        game->RecordFrameTime(c.measured);
        EXPECT_EQ(sleeps, c.slept ? std::vector<u32>{c.slept} : std::vector<u32>{}) << c.min;
    }
}
