// Scene frame update: physics, activation by distance and view, the active objects' updates,
// then sensors, ocean and music; pausing parks the game's object messages.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/Frustum.h"

namespace
{
// Objects with the sfx attribute or one of these controllers have work in Object::Update;
// the dynamics controller is stepped by the physics world instead.
const u32 kUpdatedControllers = Object::kFlagHasAIController | Object::kFlagHasAnimController |
                                Object::kFlagHasNAVController | Object::kFlagHasSoundController;

// What the walk takes from the camera once per frame.
struct Viewer
{
    Object *camera;
    Vector3 position;
    // Null when the camera has no camera attribute: every object is then in view.
    const Frustum *frustum;
};

bool IsInView(const Viewer &viewer, const Object *object)
{
    if (!viewer.frustum)
        return true;
    return viewer.frustum->ClassifySphere(object->worldSphere) != Frustum::kOutside &&
           viewer.frustum->IntersectsBox(object->worldBox);
}

// The activation rule of one object judged from the camera; sets `distance` when the rule
// measured it.
bool ComputeActive(const Viewer &viewer, const Object *object, bool wasActive, f32 &distance, bool &measured)
{
    const u32 flags = object->flags;
    const u32 measuredFlags = Object::kFlagForcedInactive | Object::kFlagDistanceActivation |
                              Object::kFlagFrustumActivation | Object::kFlagDistanceClipping;
    measured = (flags & measuredFlags) != 0;
    if (!measured)
        return true;
    distance = (object->worldSphere.center - viewer.position).GetLength();
    if (flags & Object::kFlagForcedInactive)
        return false;
    const bool inView = !(flags & Object::kFlagFrustumActivation) || IsInView(viewer, object);
    if (flags & Object::kFlagDistanceActivation)
    {
        // Inner and outer distances give a hysteresis band; both tests are strict.
        if (!inView)
            return false;
        return distance < (wasActive ? object->activationOutDistance : object->activationInDistance);
    }
    return inView;
}

void UpdateObject(Object *object, f32 dt, Object *viewer)
{
    if ((object->attributeMask & Object::kAttributeSfx) || (object->flags & kUpdatedControllers))
        object->Update(dt, viewer);
}

// Tells the object it became active or inactive, then updates it when it is (still) active
// and in the scene: a handler may switch it back or take it out.
void RunTransition(Scene *scene, Object *object, bool wasActive, f32 dt, Object *viewer)
{
    const bool active = (object->state & Object::kStateActive) != 0;
    if (wasActive && !active)
        object->OnDeactivate();
    else if (!wasActive && active)
        object->OnActivate();
    if ((object->state & Object::kStateActive) && object->GetScene() == scene)
        UpdateObject(object, dt, viewer);
}

void StoreActive(Object *object, bool active)
{
    if (active)
        object->state |= Object::kStateActive;
    else
        object->state &= ~Object::kStateActive;
}

Object *FindTopAncestor(Object *object)
{
    while (Object *parent = object->GetParent())
        object = parent;
    return object;
}
} // namespace

void Scene::Update(f32 dt, u32 frameStamp)
{
    if (frameStamp != kAlwaysUpdate)
    {
        // A scene shared by several users runs once per frame.
        if (frameStamp == lastUpdateStamp)
            return;
        lastUpdateStamp = frameStamp;
    }
    if (ResourceContext::Get().stopping)
        return;
    if (flags & kScenePaused)
    {
        ParkObjectMessages();
    }
    else
    {
        // Bodies move before any distance of this frame is measured.
        if (dynamicsManager)
            dynamicsManager->Update(dt);
        sensorObjects.Clear(false);
        if (activeCamera)
            UpdateWithCamera(dt);
        else
            UpdateWithoutCamera(dt);
        UpdateSensors();
        UpdateOcean(dt);
    }
    if (musicManager)
        musicManager->Update(dt);
}

void Scene::SetPaused(bool pause)
{
    if (pause == IsPaused())
        return;
    if (pause)
    {
        flags |= kScenePaused | kSceneParkPending;
        return;
    }
    flags &= ~(kScenePaused | kSceneParkPending);
    if (WorldGameHooks *game = WorldContext::Get().game)
        game->PostParkedMessages(parkedMessages);
}

void Scene::ParkObjectMessages()
{
    if (!(flags & kSceneParkPending))
        return;
    // A queue in the middle of its flush cannot give up records: the next paused update
    // tries again.
    WorldGameHooks *game = WorldContext::Get().game;
    if (game && !game->ParkObjectMessages(parkedMessages))
        return;
    flags &= ~kSceneParkPending;
}

// Handlers run during the walk may remove objects or add new ones: the walk goes over the
// objects present when it began, each held, and skips those that have left. Objects added
// meanwhile wait for the next frame.
void Scene::TakeWalkSnapshot()
{
    walkObjects.Clear(false);
    if (walkObjects.capacity < objects.values.count)
        walkObjects.SetCapacity(objects.values.count);
    for (u32 i = 0; i < objects.values.count; ++i)
    {
        Object *object = objects.values.items[i];
        if (walkObjects.Add(object) != kNoIndex)
            object->AddRef();
    }
}

void Scene::ReleaseWalkSnapshot()
{
    // The sensor candidates hold no references: those that left the scene go while the
    // walk still keeps them alive.
    u32 kept = 0;
    for (u32 i = 0; i < sensorObjects.count; ++i)
    {
        if (sensorObjects.items[i]->GetScene() == this)
            sensorObjects.items[kept++] = sensorObjects.items[i];
    }
    sensorObjects.count = kept;
    // Emptied before the releases, which may destroy objects; the storage stays for the
    // next frame.
    const u32 count = walkObjects.count;
    walkObjects.count = 0;
    for (u32 i = 0; i < count; ++i)
        walkObjects.items[i]->Release();
}

void Scene::UpdateWithCamera(f32 dt)
{
    Viewer viewer;
    viewer.camera = activeCamera;
    viewer.camera->AddRef();
    viewer.position = viewer.camera->transform.GetGlobalTranslation();
    const auto *cameraAttributes =
        static_cast<const ObjectCameraAttributes *>(viewer.camera->GetAttribute(Object::kKindCamera));
    viewer.frustum = cameraAttributes ? &cameraAttributes->frustum : nullptr;

    TakeWalkSnapshot();
    for (u32 i = 0; i < walkObjects.count; ++i)
    {
        Object *object = walkObjects.items[i];
        if (object->GetScene() != this || (object->state & Object::kStateDestroyPending))
            continue;
        if (object != viewer.camera)
        {
            const bool wasActive = (object->state & Object::kStateActive) != 0;
            f32 distance = 0.0f;
            bool measured = false;
            StoreActive(object, ComputeActive(viewer, object, wasActive, distance, measured));
            if (measured && (object->flags & Object::kFlagDistanceClipping))
                object->UpdateDistanceClipping(distance, dt);
            RunTransition(this, object, wasActive, dt, viewer.camera);
        }
        CollectSensorObject(object);
    }

    // The camera moves last, so every object was judged from where it stood at the start.
    Object *camera = viewer.camera;
    camera->Update(dt, nullptr);
    FindTopAncestor(camera)->UpdateTransforms(true);
    if (sectorManager)
        sectorManager->UpdateObjectSector(camera, nullptr);
    ReleaseWalkSnapshot();
    camera->Release();
}

void Scene::UpdateWithoutCamera(f32 dt)
{
    TakeWalkSnapshot();
    for (u32 i = 0; i < walkObjects.count; ++i)
    {
        Object *object = walkObjects.items[i];
        if (object->GetScene() != this || (object->state & Object::kStateDestroyPending))
            continue;
        const bool wasActive = (object->state & Object::kStateActive) != 0;
        StoreActive(object, !(object->flags & Object::kFlagForcedInactive));
        RunTransition(this, object, wasActive, dt, nullptr);
        CollectSensorObject(object);
    }
    ReleaseWalkSnapshot();
}

void Scene::CollectSensorObject(Object *object)
{
    if (!(object->state & Object::kStateActive) || object->GetScene() != this)
        return;
    const auto *sensors =
        static_cast<const ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
    if (sensors && (sensors->flags & ObjectSensorAttributes::kFlagAnyActive))
        sensorObjects.Add(object);
}
