// The editor helper block's move gizmo on the headless device with its calls recorded, as the
// helper tests see it: microseconds a call, one gizmo a frame as an editor draws it, timed
// from an idle rasteriser to the end of the call (the rasteriser's threads draw after it).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>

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
    const Quaternion identity = {0.0f, 0.0f, 0.0f, 1.0f};
    RecordingDevice *recorder = QEL_NEW(RecordingDevice, kMemMisc, device);
    auto frame = [&]() -> double
    {
        device->BeginFrame(true, true, true);
        device->SetViewProjection(view, nullptr);
        device->projectionMatrix.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, 0.1f, 10.0f, false);
        recorder->Clear();
        glFinish();
        const auto start = std::chrono::steady_clock::now();
        helpers->DrawMoveGizmo({0.0f, 0.0f, 0.0f}, identity, 0.8f, 1, true, true, true);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        device->EndFrame();
        return elapsed.count();
    };
    // The rasteriser compiles each program's code at its first draw, which takes longer than
    // many gizmos: one untimed frame first.
    frame();
    for (auto _ : state)
        state.SetIterationTime(frame());
    QEL_DELETE(recorder);
    helpers->scene = nullptr;
    scene->Release();
    QEL_DELETE(editor);
    FileContext::Get().clientFlag = 1;
    StopHeadlessKernel();
}
BENCHMARK(BM_HelperMoveGizmo)->Unit(benchmark::kMicrosecond)->UseManualTime();
} // namespace
