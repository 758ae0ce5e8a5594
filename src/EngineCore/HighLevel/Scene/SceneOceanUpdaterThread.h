// SceneOceanUpdaterThread: the worker that steps the ocean simulation; started by its first
// user, never by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/Thread.h"

class SceneOceanUpdaterThread : public Thread
{
  public:
    SceneOceanUpdaterThread();
    ~SceneOceanUpdaterThread() override;

  protected:
    void Run() override;
};
