// GFXStopwatch: the kernel frame clock's value when an instance was made or last restarted;
// the base of the particle emitter and trail instances.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXStopwatch
{
  public:
    GFXStopwatch() { Restart(); }
    virtual ~GFXStopwatch() = default;

    // Takes the kernel frame clock's current value (0 without a kernel clock).
    void Restart();
    f32 GetStartTime() const { return startTime; }

  private:
    f32 startTime;
};
