// Player start-up and empty frames, headless: the client engine started as the launcher
// starts it, the graphics device opened on the EGL pbuffer, then empty frames (clear and
// present), without and with a frame file asked for. StartUpToFirstFrame is meant to run once per process
// (bench/startup.sh does), since the GL driver is loaded only once per process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

namespace
{
bool StartPlayer()
{
    PlatformSettings::Get().headless = true;
    PlatformEvents::Init();
    if (!Client_Create(""))
        return false;
    Client_SetViewport(nullptr, 0, 0, 0, 0);
    Client_SetFullScreen(true);
    Client_SetMode(1);
    ClientEngine *engine = Client_GetEngine();
    if (!engine->CreateGraphicsDevice(nullptr))
        return false;
    engine->GetKernel()->Render();
    return true;
}

void StopPlayer()
{
    Client_Stop();
    Client_Destroy();
    PlatformEvents::Shutdown();
}

void StartUpToFirstFrame(benchmark::State &state)
{
    setenv("HOME", "/tmp", 0);
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        const bool started = StartPlayer();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        StopPlayer();
        if (!started)
        {
            state.SkipWithError("the player did not start");
            break;
        }
    }
}
BENCHMARK(StartUpToFirstFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Empty frames; with a frame file asked for, as `--save-frame` asks, the frame is read back
// only when it is saved, so the frames cost the same.
void RunEmptyFrames(benchmark::State &state, const char *frameFile)
{
    setenv("HOME", "/tmp", 0);
    PlatformSettings::Get().frameCaptureFile = frameFile;
    if (!StartPlayer())
    {
        state.SkipWithError("the player did not start");
        return;
    }
    Kernel *kernel = Client_GetEngine()->GetKernel();
    for (auto _ : state)
    {
        kernel->RunOneFrame();
        kernel->Render();
    }
    StopPlayer();
    PlatformSettings::Get().frameCaptureFile.Clear();
}

void EmptyFrame(benchmark::State &state)
{
    RunEmptyFrames(state, "");
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

void EmptyFrameWithFrameFile(benchmark::State &state)
{
    RunEmptyFrames(state, "/tmp/qel-bench-frame.tga");
}
BENCHMARK(EmptyFrameWithFrameFile)->Unit(benchmark::kMicrosecond);
} // namespace
