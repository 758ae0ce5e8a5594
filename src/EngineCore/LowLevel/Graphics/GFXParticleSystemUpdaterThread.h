// GFXParticleSystemUpdaterThread: the worker that updates particle systems; started by its
// first user, never by the kernel.
// Not yet: no particle system queues jobs, so it updates nothing.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

class GFXParticleSystemUpdaterThread : public Thread
{
  public:
    GFXParticleSystemUpdaterThread();
    ~GFXParticleSystemUpdaterThread() override;

    // Waits, 1 ms at a time, while the thread runs and has jobs queued, so that nothing it
    // works on goes away under it; whether the thread runs.
    bool WaitIdle();

  protected:
    void Run() override;
};
