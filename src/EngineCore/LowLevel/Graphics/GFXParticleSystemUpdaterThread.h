// GFXParticleSystemUpdaterThread: the worker that simulates particle emitters handed to it
// as jobs; started by its first job, never by the kernel.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

struct GFXParticleUpdateJob
{
    GFXParticleSystemInstance *instance;
    Scene *scene;
    f32 dt;
    // The settings of the step, copied when it was handed over.
    GFXParticleSnapshot snapshot;
};

// The main thread appends jobs to one list under the mutex while the worker walks the other
// one without it; the worker swaps the lists under the mutex once it has walked its list.
// Every wait is a 1 ms sleep-and-poll.
class GFXParticleSystemUpdaterThread : public Thread
{
  public:
    GFXParticleSystemUpdaterThread();
    // Stops the thread (waiting for it, 1 ms at a time) and frees the lists.
    ~GFXParticleSystemUpdaterThread() override;

    // Starts the thread when it does not run; false when it cannot start or the list cannot
    // grow.
    bool AddJob(GFXParticleSystemInstance *instance, f32 dt, Scene *scene,
                const GFXParticleSnapshot &snapshot);
    // Waits, 1 ms at a time, while the thread runs and has jobs queued, so that nothing it
    // works on goes away under it; whether the thread runs.
    bool WaitIdle();
    // The worker's own random sequence (Park-Miller, as the main thread's); set before the
    // first job.
    void SetRandomSeed(s32 seed) { randomState = seed ? seed : 1; }

  protected:
    void Run() override;

  private:
    bool HasJobs();

    std::atomic<bool> stop;
    Mutex mutex;
    Array<GFXParticleUpdateJob, kMemParticles> jobLists[2];
    u32 readIndex;
    u32 writeIndex;
    s32 randomState;
};
