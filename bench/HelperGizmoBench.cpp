// The editor helper block's move gizmo on the headless device with its calls recorded, as the
// helper tests see it: microseconds a call, its three arrows queued to the rasteriser.
#include <benchmark/benchmark.h>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/RecordingDevice.h"
#include "HeadlessSceneSupport.h"

namespace
{
void BM_HelperMoveGizmo(benchmark::State &state)
{
    GFXDevice *device = StartHeadlessKernel(64, 64);
    FileContext::Get().clientFlag = 0;
    Renderer *editor = device ? QEL_NEW(Renderer, kMemMisc) : nullptr;
    RendererHelpers *helpers = editor ? editor->editorHelpers : nullptr;
    Scene *scene = helpers ? WorldContext::Get().sceneFactory->CreateScene(String()) : nullptr;
    if (!scene)
    {
        state.SkipWithError("no headless device, helper block or scene");
        QEL_DELETE(editor);
        FileContext::Get().clientFlag = 1;
        StopHeadlessKernel();
        return;
    }
    // The camera gives the headlight its direction, as in an editor's view.
    AddCamera(scene, {0.0f, 0.0f, 10.0f});
    scene->UpdateObjectTransforms();
    helpers->scene = scene;
    Matrix44 view;
    view.SetIdentity();
    view.m[14] = -5.0f;
    device->BeginFrame(true, true, true);
    device->SetViewProjection(view, nullptr);
    device->projectionMatrix.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, 0.1f, 10.0f, false);
    const Quaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
    {
        RecordingDevice recorder(device);
        for (auto _ : state)
        {
            recorder.Clear();
            benchmark::DoNotOptimize(
                helpers->DrawMoveGizmo({0.0f, 0.0f, 0.0f}, identity, 0.8f, 1, true, true, true));
        }
    }
    device->EndFrame();
    helpers->scene = nullptr;
    scene->Release();
    QEL_DELETE(editor);
    FileContext::Get().clientFlag = 1;
    StopHeadlessKernel();
}
BENCHMARK(BM_HelperMoveGizmo)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
