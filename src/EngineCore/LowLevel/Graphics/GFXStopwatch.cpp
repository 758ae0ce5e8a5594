// GFXStopwatch: stamps read from the kernel's frame timer.
#include "EngineCore/LowLevel/Graphics/GFXStopwatch.h"

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Timer.h"

// A stamp is a copy of the kernel frame timer's seconds, and the age is the clock now minus that
// copy; without a timer the clock reads 0.
f32 GFXStopwatch::GetFrameClock()
{
    const Timer *timer = DeviceContext::Get().frameTimer;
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
