// The terrain editing overlay's queueing of one selected curve layer holding one straight curve
// of length 10,000, 30,000 and 100,000, on a 64 x 64 headless target: milliseconds of one
// RendererHelpers::DrawTerrainEditing from empty queues, as the first frame pays it (the
// queues are freed before each call), and the records it queued.
#include <benchmark/benchmark.h>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kSide = 64;

void BM_TerrainCurveOverlay(benchmark::State &state)
{
    GFXDevice *device = StartHeadlessKernel(kSide, kSide);
    FileContext::Get().clientFlag = 0;
    Renderer *editor = device ? QEL_NEW(Renderer, kMemMisc) : nullptr;
    RendererHelpers *helpers = editor ? editor->editorHelpers : nullptr;
    Scene *scene = helpers ? WorldContext::Get().sceneFactory->CreateScene(String()) : nullptr;
    SceneEditorState *editing = scene ? QEL_NEW(SceneEditorState, kMemGeneral) : nullptr;
    u32 layer = 0, curve = 0;
    if (!editing || !scene->CreateTerrain() || !scene->GetTerrain()->AddCurveLayer(layer) ||
        !scene->GetTerrain()->AddCurve(layer, curve))
    {
        state.SkipWithError("no headless device, helper block, scene or terrain");
        return;
    }
    Terrain *terrain = scene->GetTerrain();
    terrain->AddCurvePoint(layer, curve, {0.0f, 0.0f, 0.0f});
    terrain->AddCurvePoint(layer, curve, {f32(state.range(0)), 0.0f, 0.0f});
    editing->SetScene(scene);
    scene->SetEditorState(editing);
    editing->SetCurveLayerSelected(layer, true);

    u32 queued = 0;
    for (auto _ : state)
    {
        helpers->primitives.Clear(true);
        helpers->DrawTerrainEditing(scene);
        queued = helpers->primitives.count;
        benchmark::DoNotOptimize(helpers->primitives.items);
    }
    state.counters["records"] = queued;
    helpers->primitives.Clear(true);

    scene->SetEditorState(nullptr);
    QEL_DELETE(editing);
    scene->Release();
    QEL_DELETE(editor);
    StopHeadlessKernel();
}
BENCHMARK(BM_TerrainCurveOverlay)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
} // namespace
