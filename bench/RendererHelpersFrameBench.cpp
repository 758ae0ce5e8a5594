// The editor overlays' frame pass over a scene of objects of every kind (shapes, lights,
// cameras, groups, dummies, sensors, occluders, colliders, reflectors and projectors), every
// display flag on and 50 objects selected, on a 64 x 64 headless target:
// - BM_EditorFrame: the renderer's whole frame of the scene in editing state beside the same
//   frame without an editor state, in the same run; milliseconds a frame and their ratio.
// - BM_DrawFrameRecorded: the frame pass alone with every device call recorded, as the tests'
//   recording device does; microseconds of main-thread CPU a frame and per object, at 500
//   and 5,000 objects (the cost per object must not grow by more than 1.5x).
#include <benchmark/benchmark.h>
#include <time.h>

#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "HeadlessSceneSupport.h"

namespace
{
const u16 kSide = 64;
const u32 kSelected = 50;

double WallMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e6 + now.tv_nsec * 1e-3;
}

double ThreadCpuMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec * 1e-3;
}

// A started kernel in editing mode with the headless device, a renderer with its helper
// block, one box mesh and one lit material.
struct EditorSetup
{
    bool ready = false;
    GFXDevice *device = nullptr;
    Renderer *editor = nullptr;
    GFXMesh *mesh = nullptr;
    GFXMaterial *material = nullptr;

    EditorSetup()
    {
        device = StartHeadlessKernel(kSide, kSide);
        if (!device)
            return;
        FileContext::Get().clientFlag = 0;
        editor = QEL_NEW(Renderer, kMemMisc);
        mesh = NewBoxMesh({0.1f, 0.1f, 0.1f});
        material = NewLitMaterial(0x808080FFu, 0x1000);
        ready = editor && editor->editorHelpers && mesh && material;
    }
    ~EditorSetup()
    {
        if (mesh)
            mesh->Release();
        if (material)
            material->Release();
        QEL_DELETE(editor);
        StopHeadlessKernel();
    }
};

EditorSetup &Shared()
{
    static EditorSetup setup;
    return setup;
}

// The kinds the scene cycles through; 0 is an object without attributes.
const u32 kFrameBenchKinds[] = {Object::kAttributeShape,
                                Object::kAttributeLight,
                                Object::kAttributeCamera,
                                Object::kAttributeGroup,
                                0,
                                Object::kAttributeSensor,
                                Object::kAttributeOccluder,
                                Object::kAttributeCollider,
                                Object::kAttributeReflector,
                                Object::kAttributeProjector,
                                Object::kAttributeShape};

// `count` objects of every kind on a grid in front of the camera, every display flag on and
// the first 50 selected; the editor state is attached to the scene.
Scene *MakeEditingScene(EditorSetup &setup, u32 count, SceneEditorState *&state)
{
    Scene *scene = WorldContext::Get().sceneFactory->CreateScene(String());
    if (!scene)
        return nullptr;
    AddCamera(scene, {0.0f, 0.0f, 20.0f});
    AddDirectionalLight(scene, 0x1 | 0x4);
    const u32 kinds = sizeof(kFrameBenchKinds) / sizeof(kFrameBenchKinds[0]);
    std::vector<Object *> objects;
    for (u32 i = 0; i < count; ++i)
    {
        const f32 x = f32(i % 32) * 0.2f - 3.2f, y = f32((i / 32) % 32) * 0.2f - 3.2f, z = -f32(i / 1024);
        const u32 kind = kFrameBenchKinds[i % kinds];
        Object *object = nullptr;
        if (kind == Object::kAttributeShape)
            object = AddShape(scene, setup.mesh, setup.material, {x, y, z});
        else
        {
            object = scene->CreateObject(kind);
            object->transform.SetTranslation({x, y, z}, Transform::kGlobalSpace);
            object->flags |= Object::kFlagVisible;
        }
        if (kind == Object::kAttributeSensor)
        {
            ObjectSensorAttributes *sensors =
                static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
            s32 index = -1;
            if (sensors->AddSensor(index))
                sensors->SetSensorShapeType(u32(index), 2);
        }
        objects.push_back(object);
    }
    scene->UpdateObjectTransforms();
    state = QEL_NEW(SceneEditorState, kMemGeneral);
    state->SetScene(scene);
    scene->SetEditorState(state);
    state->SetDisplayFlags(0xFFFFFFFFu);
    for (u32 i = 0; i < kSelected && i < objects.size(); ++i)
        state->SetObjectSelected(objects[i], true);
    return scene;
}

void DropEditingScene(Scene *scene, SceneEditorState *state)
{
    scene->SetEditorState(nullptr);
    QEL_DELETE(state);
    scene->Release();
}

void BM_EditorFrame(benchmark::State &state)
{
    EditorSetup &setup = Shared();
    SceneEditorState *editing = nullptr;
    Scene *scene = setup.ready ? MakeEditingScene(setup, u32(state.range(0)), editing) : nullptr;
    if (!scene)
    {
        state.SkipWithError("no headless device or helper block");
        return;
    }
    double withHelpers = 0.0, without = 0.0;
    for (auto _ : state)
    {
        scene->SetEditorState(editing);
        double start = WallMicroseconds();
        setup.editor->RenderFrame(scene, true);
        setup.device->Present();
        withHelpers += WallMicroseconds() - start;

        scene->SetEditorState(nullptr);
        start = WallMicroseconds();
        setup.editor->RenderFrame(scene, true);
        setup.device->Present();
        without += WallMicroseconds() - start;
    }
    scene->SetEditorState(editing);
    const double frames = double(state.iterations());
    state.counters["editor_ms"] = withHelpers / frames * 1e-3;
    state.counters["plain_ms"] = without / frames * 1e-3;
    state.counters["ratio"] = without > 0.0 ? withHelpers / without : 0.0;
    DropEditingScene(scene, editing);
}
BENCHMARK(BM_EditorFrame)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every call of the device kept, as the tests' recording device keeps it.
struct FrameBenchRecorder
{
    std::vector<GFXTracedCall> calls;
};

void BM_DrawFrameRecorded(benchmark::State &state)
{
    EditorSetup &setup = Shared();
    SceneEditorState *editing = nullptr;
    const u32 count = u32(state.range(0));
    Scene *scene = setup.ready ? MakeEditingScene(setup, count, editing) : nullptr;
    if (!scene)
    {
        state.SkipWithError("no headless device or helper block");
        return;
    }
    FrameBenchRecorder recorder;
    setup.device->SetCallTracer([](void *context, const GFXDevice &, const GFXTracedCall &call)
                                { static_cast<FrameBenchRecorder *>(context)->calls.push_back(call); },
                                &recorder);
    Object *camera = scene->GetActiveCamera();
    setup.editor->scene = scene;
    setup.editor->SetupView(camera, nullptr, nullptr);
    double cpu = 0.0;
    size_t calls = 0;
    for (auto _ : state)
    {
        recorder.calls.clear();
        setup.device->BeginFrame(true, true, true);
        const double start = ThreadCpuMicroseconds();
        setup.editor->editorHelpers->DrawFrame(scene, camera);
        cpu += ThreadCpuMicroseconds() - start;
        setup.device->Present();
        calls = recorder.calls.size();
    }
    setup.device->SetCallTracer(nullptr, nullptr);
    const double perFrame = cpu / double(state.iterations());
    state.counters["cpu_us"] = perFrame;
    state.counters["us_per_object"] = perFrame / double(count);
    state.counters["calls"] = double(calls);
    DropEditingScene(scene, editing);
}
BENCHMARK(BM_DrawFrameRecorded)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
