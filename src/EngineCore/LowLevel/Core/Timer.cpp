// Timer: differences of the monotonic clock in double precision.
#include "EngineCore/LowLevel/Core/Timer.h"

#include <ctime>

namespace
{
constexpr u64 kNanosecondsPerSecond = 1000000000u;
} // namespace

// CLOCK_MONOTONIC counts from an unspecified start (the boot) and never goes back; the wall
// clock (gettimeofday, CLOCK_REALTIME) may jump either way at any moment.
u64 MonotonicNanoseconds()
{
    timespec now = {0, 0};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return u64(now.tv_sec) * kNanosecondsPerSecond + u64(now.tv_nsec);
}

void Timer::Reset()
{
    const u64 now = MonotonicNanoseconds();
    elapsed = 0.0f;
    startSeconds = s64(now / kNanosecondsPerSecond);
    startNanoseconds = s32(now % kNanosecondsPerSecond);
}

void Timer::Update()
{
    const u64 now = MonotonicNanoseconds();
    // The whole seconds are subtracted first, in integers: the difference keeps every
    // nanosecond however long the clock has run.
    const s64 seconds = s64(now / kNanosecondsPerSecond) - startSeconds;
    const s64 nanoseconds = s64(now % kNanosecondsPerSecond) - s64(startNanoseconds);
    elapsed = f32(f64(seconds) + f64(nanoseconds) * 1e-9);
}
