// Timer: wall-clock seconds since its start, as a float.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class Timer
{
  public:
    Timer() { Reset(); }

    // elapsed = 0, start = now.
    void Reset();
    // elapsed = now - start; the start stays.
    void Update();

    f32 elapsed;
    u32 startSeconds;
    u32 startMicroseconds;
};
