// Timer: differences of the monotonic clock in double precision.
#include "EngineCore/LowLevel/Core/Timer.h"

#include <ctime>

namespace
{
// CLOCK_MONOTONIC counts from an unspecified start (the boot) and never goes back; the wall
// clock (gettimeofday, CLOCK_REALTIME) may jump either way at any moment.
timespec Now()
{
    timespec now = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}
} // namespace

void Timer::Reset()
{
    const timespec now = Now();
    elapsed = 0.0f;
    startSeconds = s64(now.tv_sec);
    startNanoseconds = s32(now.tv_nsec);
}

void Timer::Update()
{
    const timespec now = Now();
    // The whole seconds are subtracted first, in integers: the difference keeps every
    // nanosecond however long the clock has run.
    const s64 seconds = s64(now.tv_sec) - startSeconds;
    const s64 nanoseconds = s64(now.tv_nsec) - s64(startNanoseconds);
    elapsed = f32(f64(seconds) + f64(nanoseconds) * 1e-9);
}
