// GFXParticleSystemUpdaterThread: the worker that updates particle systems; started by its
// first user, never by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

class GFXParticleSystemUpdaterThread : public Thread
{
  public:
    GFXParticleSystemUpdaterThread();
    ~GFXParticleSystemUpdaterThread() override;

  protected:
    void Run() override;
};
