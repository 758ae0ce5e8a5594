// Frame pacing: one present per period, never a burst to catch up.
#include "Platform/PlatformFramePacer.h"

void PlatformFramePacer::SetPeriod(u64 nanoseconds)
{
    period = nanoseconds;
    due = 0;
}

u64 PlatformFramePacer::TakeDelay(u64 now)
{
    if (period == 0)
        return 0;
    if (now >= due)
    {
        due = now + period;
        return 0;
    }
    const u64 delay = due - now;
    due += period;
    return delay;
}
