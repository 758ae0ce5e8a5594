// HUDTimer: counting, ticks and the start, pause and stop rules.
#include "EngineCore/HighLevel/HUD/HUDTimer.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

// Adds up frame time into ticks, while two flags decide whether time counts and whether a start
// resumes.
HUDTimer::~HUDTimer()
{
    AIScriptAPI::ForgetHandles(this);
}

bool HUDTimer::Update(f32 dt)
{
    if (!(flags & kRunning))
        return false;
    elapsed += dt;
    if (elapsed < tickTime)
        return false;
    elapsed = 0.0f;
    return true;
}

void HUDTimer::Start()
{
    // A timer that is already running also restarts its count here.
    if (!(flags & kPaused))
        elapsed = 0.0f;
    flags = (flags | kRunning) & ~kPaused;
}

void HUDTimer::Pause()
{
    flags = (flags & ~kRunning) | kPaused;
}

void HUDTimer::Stop()
{
    // Dropping the paused flag too makes the next Start count from 0.
    flags &= ~(kRunning | kPaused);
}
