// The ocean at grid size 128: one evolution step (spectrum, three inverse FFTs, normal-map
// bytes and mips) beside FFTW running the same three 128 x 128 complex inverse transforms
// (the goal is at most 3x), and the main thread's frame update with shaders on (µs per
// frame, the worker's evolution waited for outside the timing).
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <unistd.h>

#include <random>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
const int kGrid = 128;

Kernel *StartedKernel()
{
    static bool started = []
    {
        GameContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(1);
    }();
    (void)started;
    return Kernel::GetInstance();
}

// A scene with a 128 ocean made with shaders on (normals and a normal map).
struct OceanScene
{
    OceanScene()
    {
        StartedKernel();
        GFXDevice *device = DeviceContext::Get().graphicsDevice;
        device->useVertexPrograms = 1;
        device->useFragmentPrograms = 1;
        scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        scene->CreateOcean(kGrid, 1.0f, 4.0f);
        camera = scene->CreateObject(Object::kAttributeCamera);
        camera->transform.SetTranslation({0.5f, 6.0f, 0.5f}, Transform::kParentSpace);
        scene->SetActiveCamera(camera);
    }
    ~OceanScene() { scene->Release(); }
    void WaitForEvolution()
    {
        while (scene->IsOceanUpdatePending())
            usleep(50);
    }
    Scene *scene;
    Object *camera;
};
} // namespace

static void BM_EvolveOcean128(benchmark::State &state)
{
    OceanScene ocean;
    f32 time = 1.0f;
    for (auto _ : state)
    {
        ocean.scene->EvolveOcean(time);
        time += 0.016f;
        benchmark::DoNotOptimize(ocean.scene->GetOceanNormalMapPixels()[0]);
    }
}
BENCHMARK(BM_EvolveOcean128)->Unit(benchmark::kMicrosecond);

// Three complex-to-complex backward transforms in single precision, as the evolution runs.
static void BM_FFTWThreeInverse128(benchmark::State &state)
{
    fftwf_complex *in[3], *out[3];
    fftwf_plan plans[3];
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (int t = 0; t < 3; ++t)
    {
        in[t] = fftwf_alloc_complex(kGrid * kGrid);
        out[t] = fftwf_alloc_complex(kGrid * kGrid);
        plans[t] = fftwf_plan_dft_2d(kGrid, kGrid, in[t], out[t], FFTW_BACKWARD, FFTW_MEASURE);
        for (int i = 0; i < kGrid * kGrid; ++i)
        {
            in[t][i][0] = uniform(generator);
            in[t][i][1] = uniform(generator);
        }
    }
    for (auto _ : state)
    {
        for (int t = 0; t < 3; ++t)
            fftwf_execute(plans[t]);
        benchmark::DoNotOptimize(out[2][1][0]);
    }
    for (int t = 0; t < 3; ++t)
    {
        fftwf_destroy_plan(plans[t]);
        fftwf_free(in[t]);
        fftwf_free(out[t]);
    }
}
BENCHMARK(BM_FFTWThreeInverse128)->Unit(benchmark::kMicrosecond);

static void BM_UpdateOcean128Shaders(benchmark::State &state)
{
    OceanScene ocean;
    for (auto _ : state)
    {
        ocean.scene->UpdateOcean(0.016f);
        state.PauseTiming();
        ocean.WaitForEvolution();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateOcean128Shaders)->Unit(benchmark::kMicrosecond);
