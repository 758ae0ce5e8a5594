// GFXStopwatch: reads the kernel frame clock.
#include "EngineCore/LowLevel/Graphics/GFXStopwatch.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Timer.h"

void GFXStopwatch::Restart()
{
    Timer *clock = Kernel::GetInstance()->GetFrameTimer();
    startTime = clock ? clock->elapsed : 0.0f;
}
