// Timer: gettimeofday differences in double precision.
#include "EngineCore/LowLevel/Core/Timer.h"

#include <sys/time.h>

void Timer::Reset()
{
    timeval now;
    gettimeofday(&now, nullptr);
    elapsed = 0.0f;
    startSeconds = u32(now.tv_sec);
    startMicroseconds = u32(now.tv_usec);
}

void Timer::Update()
{
    timeval now;
    gettimeofday(&now, nullptr);
    const f64 current = f64(u32(now.tv_sec)) + f64(now.tv_usec) * 1e-6;
    const f64 start = f64(startSeconds) + f64(startMicroseconds) * 1e-6;
    elapsed = f32(current - start);
}
