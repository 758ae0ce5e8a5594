// Geometry batching: 2,000 cubes of 24 vertices sharing one unlit material, drawn by the
// renderer on a 64 x 64 headless target with automatic batching on and off in the same run.
// Reports ms per frame and draw calls per frame; the goal is batching at least twice as fast
// on the CPU with at least ten times fewer draw calls.
#include <benchmark/benchmark.h>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kSide = 64;
const u32 kCubes = 2000;

// The kernel with its headless device and a scene of small cubes in front of the camera.
struct CubeScene
{
    Renderer *renderer = nullptr;
    GFXDevice *device = nullptr;
    Scene *scene = nullptr;
    u32 subsetVertices = 0;

    CubeScene()
    {
        device = StartHeadlessKernel(kSide, kSide);
        if (!device)
            return;
        renderer = RenderingContext::Get().GetRenderer();
        GFXMesh *mesh = NewBoxMesh({0.1f, 0.1f, 0.1f});
        GFXMaterial *material = NewTemporary<GFXMaterial>(kResourceMaterial);
        scene = WorldContext::Get().sceneFactory->CreateScene(String());
        if (renderer && mesh && material && scene)
            Fill(mesh, material);
        if (mesh)
            mesh->Release();
        if (material)
            material->Release();
    }
    void Fill(GFXMesh *mesh, GFXMaterial *material)
    {
        subsetVertices = mesh->GetSubset(0)->GetVertexBuffer()->GetVertexCount();
        material->emissive = 0x40C080FFu;
        material->SetLightingEnabled(false);
        AddCamera(scene, {0.0f, 0.0f, 20.0f});
        for (u32 i = 0; i < kCubes; ++i)
            AddShape(scene, mesh, material, {f32(i % 50) * 0.15f - 3.7f, f32(i / 50) * 0.15f - 3.0f, 0.0f});
        scene->UpdateObjectTransforms();
    }
    ~CubeScene()
    {
        if (scene)
            scene->Release();
        StopHeadlessKernel();
    }
};

CubeScene &Shared()
{
    static CubeScene cubes;
    return cubes;
}

void BM_CubesFrame(benchmark::State &state)
{
    CubeScene &cubes = Shared();
    if (!cubes.scene || !cubes.subsetVertices)
    {
        state.SkipWithError("no headless device");
        return;
    }
    cubes.renderer->SetAutomaticBatchingEnabled(state.range(0) != 0);
    u64 draws = 0, frames = 0;
    for (auto _ : state)
    {
        cubes.device->frameStatistics.drawCalls = 0;
        cubes.renderer->RenderFrame(cubes.scene, true);
        draws += cubes.device->frameStatistics.drawCalls;
        ++frames;
    }
    state.counters["draws_per_frame"] = frames ? f64(draws) / f64(frames) : 0.0;
    state.counters["subsets"] = cubes.renderer->opaqueList.count;
    state.counters["subset_vertices"] = cubes.subsetVertices;
}
BENCHMARK(BM_CubesFrame)->Arg(0)->Arg(1)->ArgName("batching")->Unit(benchmark::kMillisecond);
} // namespace
