// Scene editor state: rectangle selection in edit mode 0 over scenes of 1,000 and 10,000
// objects (the cost per object must not grow by more than 1.5x), and reading a settings
// record of 8 and of 64 layers of 1,000 members on scenes of 8,000 and 64,000 objects (the
// cost per member must not grow by more than 2x). The counters give the time per object or
// per member.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Transform.h"

namespace
{
// An editing host: the kernel in mode 0.
Kernel *StartedKernel()
{
    static bool started = []
    {
        RenderingContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(0);
    }();
    (void)started;
    return Kernel::GetInstance();
}

// A scene of `count` visible dummies on a square grid in front of a camera at z = 100 that
// looks down -z, the grid's middle in the view.
Scene *GridScene(u32 count)
{
    StartedKernel();
    Scene *scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    u32 side = 1;
    while (side * side < count)
        ++side;
    for (u32 i = 0; i < count; ++i)
    {
        Object *object = factory->CreateObject(0, 0);
        object->flags |= Object::kFlagVisible;
        const f32 step = 60.0f / (f32)side;
        object->transform.SetTranslation({-30.0f + step * (i % side), -30.0f + step * (i / side), 0.0f},
                                         Transform::kParentSpace);
        scene->AddObject(object);
        object->Release();
    }
    Object *camera = factory->CreateObject(Object::kAttributeCamera, 0);
    camera->transform.SetTranslation({0.0f, 0.0f, 100.0f}, Transform::kParentSpace);
    scene->AddObject(camera);
    camera->Release();
    scene->SetActiveCamera(camera);
    scene->UpdateObjectTransforms();
    static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
        ->UpdateProjection(1.0f, 0);
    return scene;
}

void SelectInRectangle(benchmark::State &run)
{
    const u32 count = (u32)run.range(0);
    Scene *scene = GridScene(count);
    SceneEditorState editor;
    editor.SetScene(scene);
    editor.SetRectangleStart({-0.2f, -0.2f});
    editor.SetRectangleEnd({0.2f, 0.2f});
    for (auto _ : run)
    {
        editor.SelectInRectangle(true);
        benchmark::DoNotOptimize(editor.GetSelectionCount());
        editor.SelectInRectangle(false);
    }
    // Two walks over the scene per iteration.
    run.counters["per_object"] = benchmark::Counter(
        2.0 * count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    editor.SetScene(nullptr);
    scene->Release();
}

void ReadSettings(benchmark::State &run)
{
    const u32 layers = (u32)run.range(0);
    const u32 members = 1000;
    Scene *scene = GridScene(layers * members);
    static BenchTempFolder folder("editor");
    File file;
    if (!folder.Made() ||
        !file.OpenForWrite((folder.Path() + "/settings" + std::to_string(layers)).c_str(), true, 0))
    {
        run.SkipWithError("no file");
        return;
    }
    {
        SceneEditorState writer;
        writer.SetScene(scene);
        u16 added;
        for (u32 layer = 1; layer < layers; ++layer)
            writer.AddLayer(added);
        for (u32 i = 0; i < layers * members; ++i)
            writer.AddLayerObject(i / members, scene->GetObjectAt(i));
        writer.WriteSettings(file);
    }
    for (auto _ : run)
    {
        SceneEditorState reader;
        reader.SetScene(scene);
        file.SetCursor(0);
        benchmark::DoNotOptimize(reader.ReadSettings(file));
    }
    run.counters["per_member"] =
        benchmark::Counter((double)layers * members,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    scene->Release();
}
} // namespace

BENCHMARK(SelectInRectangle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadSettings)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
