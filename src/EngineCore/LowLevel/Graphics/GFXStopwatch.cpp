// GFXStopwatch: stamps read from the kernel's frame timer.
#include "EngineCore/LowLevel/Graphics/GFXStopwatch.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Timer.h"

f32 GFXStopwatch::GetFrameClock()
{
    const Timer *timer = Kernel::GetInstance()->GetFrameTimer();
    return timer ? timer->elapsed : 0.0f;
}

GFXStopwatch::GFXStopwatch() : stamp(GetFrameClock()) {}

void GFXStopwatch::Restart()
{
    stamp = GetFrameClock();
}

f32 GFXStopwatch::GetElapsed() const
{
    return GetFrameClock() - stamp;
}
