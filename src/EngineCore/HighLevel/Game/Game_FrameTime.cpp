// Game frame timing: measured, scaled, held to a minimum, clamped, summed and averaged.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <ctime>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The longest minimum frame: its sleep, in whole milliseconds times 1000, must fit the 32-bit
// count of microseconds the sleep takes (about 4,295 s), far above any frame a game asks for.
constexpr f32 kLongestMinFrameTime = 4294.0f;

void SleepMicroseconds(u32 microseconds)
{
    // usleep may refuse a second or more; nanosleep takes any length and goes on after a
    // signal.
    timespec wait = {time_t(microseconds / 1000000u), long(microseconds % 1000000u) * 1000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

Game::SleepFunction sleepFunction = SleepMicroseconds;
} // namespace

void Game::SetSleepFunction(SleepFunction function)
{
    sleepFunction = function ? function : SleepMicroseconds;
}

void Game::UpdateFrameTime()
{
    frameTimer.Update();
    RecordFrameTime(frameTimer.elapsed);
    // The next frame is measured from here.
    frameTimer.Reset();
}

void Game::RecordFrameTime(f32 measuredSeconds)
{
    // A time below 0 or not a finite number is no duration (a clock gone wrong): it counts as
    // 0, so that the sleep below is never longer than the minimum frame time.
    if (!std::isfinite(measuredSeconds) || measuredSeconds < 0.0f)
        measuredSeconds = 0.0f;
    f32 t = frameTimeFactor * measuredSeconds;
    // An infinite factor times 0.
    if (!(t >= 0.0f))
        t = 0.0f;
    u32 sleptMilliseconds = 0;
    if (t < minFrameTime)
    {
        // Whole milliseconds only; the frame is not measured again after the sleep.
        sleptMilliseconds = (u32)((minFrameTime - t) * 1000.0f);
        if (sleptMilliseconds)
            sleepFunction(sleptMilliseconds * 1000u);
    }
    ++framesRun;
    secondsRun += (f64)measuredSeconds + sleptMilliseconds * 0.001;
    if (t > maxFrameTime)
        t = maxFrameTime;
    if (t < minFrameTime)
        t = minFrameTime;
    frameTime = t;
    totalFrameTime += (f64)t;

    if (frameTimeSamples.capacity == 0)
    {
        averageFrameTime = t;
        return;
    }
    if (frameTimeSamples.count == frameTimeSamples.capacity)
        frameTimeSamples.PopFront();
    frameTimeSamples.Push(t);

    // The average leaves out the first largest and the first smallest sample.
    u32 largestAt = kNoIndex;
    u32 smallestAt = kNoIndex;
    f32 largest = FLT_MIN;
    f32 smallest = FLT_MAX;
    for (u32 i = 0; i < frameTimeSamples.count; ++i)
    {
        const f32 sample = *frameTimeSamples.Get(i);
        if (sample > largest)
        {
            largest = sample;
            largestAt = i;
        }
        if (sample < smallest)
        {
            smallest = sample;
            smallestAt = i;
        }
    }
    f32 sum = 0.0f;
    u32 used = 0;
    for (u32 i = 0; i < frameTimeSamples.count; ++i)
    {
        if (i == largestAt || i == smallestAt)
            continue;
        sum += *frameTimeSamples.Get(i);
        ++used;
    }
    averageFrameTime = used ? sum / (f32)used : t;
}

void Game::SetMinFrameTime(f32 seconds)
{
    if (seconds > kLongestMinFrameTime)
    {
        Log::WarningF(kLogScripting,
                      "Game::SetMinFrameTime : %g s is longer than a frame may last, %g s kept",
                      double(seconds), double(kLongestMinFrameTime));
        seconds = kLongestMinFrameTime;
    }
    minFrameTime = seconds > 0.0001f ? seconds : 0.0001f;
}

void Game::SetMaxFrameTime(f32 seconds)
{
    maxFrameTime = seconds < 1.0f ? seconds : 1.0f;
}

void Game::ResetTotalFrameTime(f32 seconds)
{
    totalFrameTime = seconds > 0.0f ? (f64)seconds : 0.0;
}

void Game::SetFrameTimeFactor(f32 factor)
{
    frameTimeFactor = factor > 0.0f ? factor : 0.0f;
}

void Game::ResetAverageFrameTime(u32 sampleCount)
{
    const u32 capacity = sampleCount < kMinFrameTimeSamples
                             ? kMinFrameTimeSamples
                             : (sampleCount > kMaxFrameTimeSamples ? kMaxFrameTimeSamples : sampleCount);
    // SetCapacity keeps the ring when the capacity is unchanged and leaves none when a new
    // ring cannot be allocated; either way the samples are forgotten.
    frameTimeSamples.SetCapacity(capacity);
}
