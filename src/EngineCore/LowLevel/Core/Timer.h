// Timer: seconds since its start, as a float, on the clock that never steps.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Nanoseconds on the monotonic clock (CLOCK_MONOTONIC), from an unspecified start: it never
// goes back, whatever the wall clock does. Safe in a signal handler.
u64 MonotonicNanoseconds();

// Measured on the monotonic clock: a step of the wall clock (NTP at boot, a resumed virtual
// machine, a user setting the date) changes no elapsed time, and nothing wraps in 2106.
class Timer
{
  public:
    Timer() { Reset(); }

    // elapsed = 0, start = now.
    void Reset();
    // elapsed = now - start; the start stays.
    void Update();

    f32 elapsed;
    // The start on the monotonic clock, as its seconds and the nanoseconds of the second.
    s64 startSeconds;
    s32 startNanoseconds;
};
