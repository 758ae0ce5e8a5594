// Particle emitters: one frame of 100 emitters of 128 particles each, simulated on the
// updater thread and on the main thread. On the worker the frame is measured twice: until
// the worker has finished every job (its sleep-and-poll waits included), and as the main
// thread sees it (results taken, jobs handed over; the wait left out).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

namespace
{
const u32 kEmitters = 100;

void RunFrames(benchmark::State &state, bool mainThread, bool waitForWorker)
{
    Kernel *kernel = Kernel::GetInstance();
    GameContext::Install(*kernel);
    kernel->Init(1);
    GFXParticleSystem *system = static_cast<GFXParticleSystem *>(
        kernel->GetResourceFactory()->CreateTemporaryResource(kResourceParticleSystem));
    // Full emitters of moving, turning, ageing particles that live long enough to stay full.
    system->maxParticles = 128;
    system->initialFill = 255;
    system->emissionRate = 255;
    system->lifeTime = 255;
    system->gravity = -10;
    system->drag = 20;
    system->rotationSpeed = 60;
    system->shape = GFXParticleSystem::kShapeCone;
    system->shapeParameters[0] = 0.4f;
    system->SetOption(GFXParticleSystem::kFlagMainThread, mainThread);
    GFXParticleSystemInstance *emitters = new GFXParticleSystemInstance[kEmitters];
    for (u32 i = 0; i < kEmitters; ++i)
    {
        emitters[i].SetSystem(system);
        emitters[i].Update(0.0f, nullptr);
    }
    for (auto _ : state)
    {
        for (u32 i = 0; i < kEmitters; ++i)
            emitters[i].Update(0.016f, nullptr);
        if (!mainThread)
        {
            // The frame's work is done once the worker has finished every job; for the
            // main thread's share that wait is left out of the time.
            if (!waitForWorker)
                state.PauseTiming();
            for (u32 i = 0; i < kEmitters; ++i)
            {
                while ((emitters[i].GetState() & GFXParticleSystemInstance::kStateUpdateRunning) &&
                       !(emitters[i].GetState() & GFXParticleSystemInstance::kStateUpdateFinished))
                    usleep(0);
            }
            if (!waitForWorker)
                state.ResumeTiming();
        }
    }
    u32 live = 0;
    for (u32 i = 0; i < kEmitters; ++i)
        live += emitters[i].GetLiveCount();
    state.counters["particles"] = live;
    delete[] emitters;
    system->Release();
    kernel->Shutdown();
}

void BM_FrameOnUpdaterThread(benchmark::State &state)
{
    RunFrames(state, false, true);
}

void BM_FrameOnUpdaterThreadMainThreadShare(benchmark::State &state)
{
    RunFrames(state, false, false);
}

void BM_FrameOnMainThread(benchmark::State &state)
{
    RunFrames(state, true, false);
}
} // namespace

BENCHMARK(BM_FrameOnUpdaterThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameOnUpdaterThreadMainThreadShare)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameOnMainThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
