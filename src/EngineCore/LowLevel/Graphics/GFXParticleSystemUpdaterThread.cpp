// GFXParticleSystemUpdaterThread: the particle worker's object.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdaterThread.h"

GFXParticleSystemUpdaterThread::GFXParticleSystemUpdaterThread()
{
    SetName("GFXParticleSystemUpdater");
}

GFXParticleSystemUpdaterThread::~GFXParticleSystemUpdaterThread() {}

// No particle system queues work yet, so a started thread ends at once.
void GFXParticleSystemUpdaterThread::Run() {}

bool GFXParticleSystemUpdaterThread::WaitIdle()
{
    // No job is ever queued, so there is nothing to wait for.
    return IsRunning();
}
