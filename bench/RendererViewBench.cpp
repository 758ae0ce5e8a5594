// The renderer's view of 1,000 lit cubes (one material, one directional light), all visible,
// on a 64 x 64 headless target: visibility, lists, sorting, entry set-up and drawing, beside
// the same 1,000 DrawGeometry calls issued in a plain loop with the same matrices and light
// (the goal is at most 1.3 times the plain loop). Then the visibility cost per object for
// 10,000 objects of which 90% lie outside the frustum, at 1,000 and 10,000 objects, which
// must grow no faster than linearly.
#include <benchmark/benchmark.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kSide = 64;

// A started kernel with the headless device, one box mesh and one lit material.
struct Setup
{
    bool ready = false;
    GFXDevice *device = nullptr;
    Renderer *renderer = nullptr;
    GFXMesh *mesh = nullptr;
    GFXMaterial *material = nullptr;

    Setup()
    {
        device = StartHeadlessKernel(kSide, kSide);
        if (!device)
            return;
        renderer = RenderingContext::Get().GetRenderer();
        mesh = NewBoxMesh({0.1f, 0.1f, 0.1f});
        material = NewLitMaterial(0x808080FFu, 0x1000);
        ready = renderer && mesh && material;
    }
    ~Setup()
    {
        if (mesh)
            mesh->Release();
        if (material)
            material->Release();
        StopHeadlessKernel();
    }
};

Setup &Shared()
{
    static Setup setup;
    return setup;
}

// A scene of `count` cubes on a grid in front of a camera at z = 20, the fraction `outside`
// of them behind the camera, and one directional light.
Scene *MakeScene(Setup &setup, u32 count, f32 outside)
{
    Scene *scene = WorldContext::Get().sceneFactory->CreateScene(String());
    if (!scene)
        return nullptr;
    AddCamera(scene, {0.0f, 0.0f, 20.0f});
    AddDirectionalLight(scene, 0x1 | 0x4);
    const u32 inside = u32(f32(count) * (1.0f - outside));
    for (u32 i = 0; i < count; ++i)
    {
        const f32 x = f32(i % 32) * 0.2f - 3.2f, y = f32((i / 32) % 32) * 0.2f - 3.2f;
        const f32 z = i < inside ? -f32(i / 1024) : 40.0f + f32(i / 1024);
        AddShape(scene, setup.mesh, setup.material, {x, y, z});
    }
    scene->UpdateObjectTransforms();
    return scene;
}

void BM_RendererView(benchmark::State &state)
{
    Setup &setup = Shared();
    Scene *scene = setup.ready ? MakeScene(setup, 1000, 0.0f) : nullptr;
    if (!scene)
    {
        state.SkipWithError("no headless device");
        return;
    }
    for (auto _ : state)
        setup.renderer->RenderFrame(scene, true);
    state.counters["drawn"] = setup.renderer->opaqueList.count;
    scene->Release();
}
BENCHMARK(BM_RendererView)->Unit(benchmark::kMillisecond);

// The same draws without the renderer: the matrices, the light and the streams set by hand.
void BM_PlainDrawLoop(benchmark::State &state)
{
    Setup &setup = Shared();
    Scene *scene = setup.ready ? MakeScene(setup, 1000, 0.0f) : nullptr;
    if (!scene)
    {
        state.SkipWithError("no headless device");
        return;
    }
    GFXDevice *device = setup.device;
    ObjectCameraAttributes *camera =
        static_cast<ObjectCameraAttributes *>(scene->GetActiveCamera()->GetAttribute(Object::kKindCamera));
    camera->UpdateProjection(1.0f, 0);
    GFXMeshSubset *subset = setup.mesh->GetSubset(0);
    const GFXLight light = {2, 0, {0.0f, 0.0f, -1.0f}, 0.0f, 0xFFFFFFFFu};
    Array<Object *> shapes;
    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
    {
        if (scene->GetObjectAt(i)->HasAttributes(Object::kAttributeShape))
            shapes.Add(scene->GetObjectAt(i));
    }
    for (auto _ : state)
    {
        device->BeginFrame(true, true, true);
        device->SetViewProjection(camera->viewMatrix, &camera->inverseViewMatrix);
        device->projectionMatrix = camera->projectionMatrix;
        device->SetColorWriteEnable(true);
        device->SetDepthState(true, true);
        subset->GetVertexBuffer()->AddRef();
        device->vertexBuffer = subset->GetVertexBuffer();
        subset->GetIndexBuffer()->AddRef();
        device->indexBuffer = subset->GetIndexBuffer();
        setup.material->AddRef();
        device->material = setup.material;
        device->primitiveType = 0;
        for (u32 i = 0; i < shapes.count; ++i)
        {
            Object *object = shapes.items[i];
            device->SetModelMatrix(object->transform.globalMatrix, &object->transform.inverseGlobalMatrix);
            device->ClearLights();
            device->AddLight(&light);
            device->DrawGeometry(false, false, 15, 1.0f, 0.0f, 1.0f);
        }
        device->EndFrame();
    }
    scene->Release();
}
BENCHMARK(BM_PlainDrawLoop)->Unit(benchmark::kMillisecond);

// Visibility and lists only (no drawing): per object, 90% of them outside the frustum.
void BM_VisibilityPerObject(benchmark::State &state)
{
    Setup &setup = Shared();
    const u32 count = u32(state.range(0));
    Scene *scene = setup.ready ? MakeScene(setup, count, 0.9f) : nullptr;
    if (!scene)
    {
        state.SkipWithError("no headless device");
        return;
    }
    Object *camera = scene->GetActiveCamera();
    setup.renderer->scene = scene;
    setup.renderer->SetupView(camera, nullptr, nullptr);
    ObjectCameraAttributes *attributes =
        static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera));
    for (auto _ : state)
    {
        setup.renderer->CollectVisibleObjects(camera, true);
        // The frame's opaque pass hands the query candidates to the occlusion manager, which
        // drops them; without it they would pile up from one iteration to the next.
        attributes->occlusionCandidates.Clear(false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.counters["visible"] = setup.renderer->visibleShapes.count;
    setup.renderer->scene = nullptr;
    scene->Release();
}
BENCHMARK(BM_VisibilityPerObject)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace
