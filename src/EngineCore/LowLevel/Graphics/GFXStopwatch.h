// GFXStopwatch: the time an instance was last drawn, on the kernel's frame clock.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Base of the per-object graphics instances. The renderer restamps an instance each time it
// draws it; the animation controller stops posing a skinned instance that has not been drawn
// for a while. Every stamp taken within one kernel frame is equal. Main thread only.
class GFXStopwatch
{
  public:
    // Stamps the current frame clock.
    GFXStopwatch();
    virtual ~GFXStopwatch() = default;

    void Restart();
    // Seconds of the frame clock since the stamp.
    f32 GetElapsed() const;
    f32 GetStamp() const { return stamp; }

    // The elapsed seconds of the kernel's frame timer, 0 before the kernel has one.
    static f32 GetFrameClock();

  private:
    f32 stamp;
};
