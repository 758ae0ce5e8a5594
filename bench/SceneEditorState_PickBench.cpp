// Scene editor state: the editor's pick in edit mode 0 on a scene of 1,000 and one of 10,000
// box shapes, the pick segment touching the bounding spheres of the same 100 in both:
// microseconds per pick on each scene and their ratio (the goal is at most 2). Only the
// touched shapes are tested mesh by mesh, so what grows with the scene is the gathering of
// the candidates.
#include <benchmark/benchmark.h>

#include <chrono>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/EditorDisplayFlags.h"
#include "EngineCore/HighLevel/Rendering/RenderingContext.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/MeshGenerator.h"

namespace
{
const u32 kSmallScene = 1000, kLargeScene = 10000;
// The unit boxes in a row down -z from the origin, 4 units apart, that the segment crosses.
const u32 kOnSegment = 100;
const f32 kRowSpacing = 4.0f;
// The others lie on a square grid 10 units below, in front of the camera but out of reach.
const f32 kGridSpacing = 4.0f, kGridDepth = -10.0f;
// Picks on one scene in a row, so each scene is timed with its own data warm.
const u32 kPicksPerBatch = 8;

// An editing host: the kernel in mode 0, so nothing it makes takes itself for a client.
bool StartedKernel()
{
    static const bool started = []
    {
        RenderingContext::Install(*Kernel::GetInstance());
        return Kernel::GetInstance()->Init(0);
    }();
    return started;
}

// Microseconds since `start`.
double Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

GFXMesh *UnitBox()
{
    GFXMesh *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    if (!mesh)
        return nullptr;
    if (!MeshGenerator::Get()->BuildBox(mesh->AddSubset(), {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}))
    {
        mesh->Release();
        return nullptr;
    }
    mesh->UpdateBoundingVolumes();
    return mesh;
}

bool AddBox(Scene *scene, GFXMesh *mesh, const Vector3 &position)
{
    Object *object = scene->CreateObject(Object::kAttributeShape);
    if (!object)
        return false;
    static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape))->SetMesh(mesh);
    object->transform.SetTranslation(position, Transform::kParentSpace);
    object->flags |= Object::kFlagVisible;
    return true;
}

// A scene of `count` boxes: the row on the segment first, then the grid below it; and the
// active camera at the segment's start, 4 units in front of the row, looking down -z.
Scene *PickScene(u32 count, GFXMesh *mesh)
{
    Scene *scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
    if (!scene)
        return nullptr;
    bool built = true;
    for (u32 i = 0; i < kOnSegment && built; ++i)
        built = AddBox(scene, mesh, {0.0f, 0.0f, -kRowSpacing * f32(i)});
    u32 side = 1;
    while (side * side < count - kOnSegment)
        ++side;
    for (u32 i = 0; i < count - kOnSegment && built; ++i)
    {
        const f32 x = kGridSpacing * (f32(i % side) - 0.5f * f32(side));
        const f32 z = kRowSpacing - kGridSpacing * f32(i / side);
        built = AddBox(scene, mesh, {x, kGridDepth, z});
    }
    Object *camera = built ? scene->CreateObject(Object::kAttributeCamera) : nullptr;
    if (!camera)
    {
        scene->Release();
        return nullptr;
    }
    camera->transform.SetTranslation({0.0f, 0.0f, kRowSpacing}, Transform::kParentSpace);
    camera->flags |= Object::kFlagVisible;
    scene->SetActiveCamera(camera);
    scene->UpdateObjectTransforms();
    return scene;
}

// From the camera through the whole row and a little beyond.
Segment PickSegment()
{
    return {{0.0f, 0.0f, kRowSpacing}, {0.0f, 0.0f, -kRowSpacing * f32(kOnSegment)}};
}

// An editor state on the scene in edit mode 0, showing shapes, with the pick segment set.
SceneEditorState *EditScene(Scene *scene)
{
    SceneEditorState *state = QEL_NEW(SceneEditorState, kMemGeneral);
    state->SetScene(scene);
    scene->SetEditorState(state);
    state->SetEditMode(SceneEditorState::kEditObjects);
    state->AddDisplayFlags(kEditorShowShapes);
    state->SetPickSegment(PickSegment());
    return state;
}

// Detaches and destroys the state, then lets go of the scene.
void ReleaseEditedScene(Scene *scene, SceneEditorState *state)
{
    scene->SetEditorState(nullptr);
    QEL_DELETE(state);
    scene->Release();
}

// The shapes whose bounding sphere the segment touches.
u32 TouchedShapes(SceneEditorState *state)
{
    Array<Object *, kMemObjects> touched;
    state->CollectObjectsOnSegment(Object::kAttributeShape, state->GetPickSegment(), touched);
    const u32 count = touched.count;
    touched.Clear(true);
    return count;
}

// The time of a batch of picks, in microseconds; false when a pick missed the nearest box.
bool TimePicks(SceneEditorState *state, Object *nearest, double &time)
{
    const auto start = std::chrono::steady_clock::now();
    for (u32 i = 0; i < kPicksPerBatch; ++i)
    {
        state->Pick();
        benchmark::DoNotOptimize(state->GetPickedObject());
    }
    time += Since(start);
    return state->GetPickedObject() == nearest;
}

void Pick(benchmark::State &run)
{
    GFXMesh *mesh = StartedKernel() ? UnitBox() : nullptr;
    Scene *small = mesh ? PickScene(kSmallScene, mesh) : nullptr;
    Scene *large = small ? PickScene(kLargeScene, mesh) : nullptr;
    if (mesh)
        mesh->Release();
    if (!large)
    {
        if (small)
            small->Release();
        run.SkipWithError("no kernel, mesh or scene");
        return;
    }
    SceneEditorState *smallState = EditScene(small);
    SceneEditorState *largeState = EditScene(large);
    // The first box made is the nearest on the segment.
    Object *smallNearest = small->GetObjectAt(0);
    Object *largeNearest = large->GetObjectAt(0);

    double smallTime = 0.0, largeTime = 0.0;
    for (auto _ : run)
    {
        if (!TimePicks(smallState, smallNearest, smallTime) ||
            !TimePicks(largeState, largeNearest, largeTime))
        {
            run.SkipWithError("a pick missed the nearest box");
            break;
        }
    }
    const double picks = double(run.iterations()) * kPicksPerBatch;
    run.counters["touched_1000"] = TouchedShapes(smallState);
    run.counters["touched_10000"] = TouchedShapes(largeState);
    run.counters["us_1000"] = smallTime / picks;
    run.counters["us_10000"] = largeTime / picks;
    run.counters["ratio"] = smallTime > 0.0 ? largeTime / smallTime : 0.0;
    ReleaseEditedScene(small, smallState);
    ReleaseEditedScene(large, largeState);
}
} // namespace

BENCHMARK(Pick)->Unit(benchmark::kMicrosecond);
