// Frame pacing for a window whose display has no vertical blank for the driver to wait on
// (a virtual X server such as Xvfb): the swap interval is kept by sleeping before presents.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class PlatformFramePacer
{
  public:
    // Presents at most one per period from now on; 0 lets them through at once.
    void SetPeriod(u64 nanoseconds);
    u64 GetPeriod() const { return period; }

    // The wait, in nanoseconds, before a present at `now` (a monotonic clock); the next
    // present is then due one period after this one. A present that comes late is not made
    // up for by later ones.
    u64 TakeDelay(u64 now);

  private:
    u64 period = 0;
    u64 due = 0;
};
