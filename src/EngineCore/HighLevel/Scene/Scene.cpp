// Scene: construction and destruction, clearing, reinitialising, users, camera, name and terrain.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Sound/SceneMusicManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdaterThread.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// A manager of type T told its scene; null when it cannot be allocated.
template <typename T> T *CreateManager(Scene *scene, u32 category)
{
    T *manager = QEL_NEW(T, category);
    if (manager)
        manager->SetScene(scene);
    return manager;
}

template <typename T> void DestroyManager(T *&manager)
{
    T *doomed = manager;
    manager = nullptr;
    QEL_DELETE(doomed);
}

// Installed by the editing layer; main thread only, like the scenes.
Scene::EditorNoticeHook editorNoticeHook = nullptr;
} // namespace

void Scene::SetEditorNoticeHook(EditorNoticeHook hook)
{
    editorNoticeHook = hook;
}

void Scene::NotifyEditorState(EditorNotice notice, Object *object)
{
    if (editorState && editorNoticeHook)
        editorNoticeHook(this, notice, object);
}

Scene::Scene()
    : sceneID(0), flags(0), signatureKind((u8)ResourceContext::Get().defaultHeaderKind), fileVersion(0),
      nextObjectID(1), activeCamera(nullptr), navigationManager(nullptr), sectorManager(nullptr),
      musicManager(nullptr), dynamicsManager(nullptr), lightmapManager(nullptr), terrain(nullptr),
      oceanMeshInstance(nullptr), oceanObject(nullptr), oceanNormalMap(nullptr), oceanFoamMap(nullptr),
      oceanUpdatePending(0), skyBoxFaceMaps{}, backgroundTexture(nullptr), spareTexture(nullptr),
      lastUpdateStamp(kAlwaysUpdate), resourcePhaseStarted(0), maxFilesPerFrame(1), preloadSeconds(),
      preloadFiles()
{
    InitEnvironmentSettings();
    InitOceanSettings();
    // In this order; the terrain waits for the scene reader or a copy.
    musicManager = CreateManager<SceneMusicManager>(this, kMemSounds);
    navigationManager = CreateManager<SceneNavigationManager>(this, kMemNavigation);
    dynamicsManager = CreateManager<SceneDynamicsManager>(this, kMemDynamics);
    lightmapManager = CreateManager<SceneLightmapManager>(this, kMemTextures);
    sectorManager = CreateManager<SceneSectorManager>(this, kMemSectoring);
}

Scene::~Scene()
{
    // The state lets go of the scene before anything of it goes.
    NotifyEditorState(kEditorSceneDestroyed, nullptr);
    editorState = nullptr;
    StopPreload(true);
    Clear();
    DestroyManagers();
    if (!name.IsEmpty())
        Log::MessageF(kLogNone, "Closed Scene '%s'", name.GetBuffer());
    if (SceneFactory *factory = WorldContext::Get().sceneFactory)
        factory->RemoveScene(this);
}

void Scene::DestroyManagers()
{
    DestroyManager(navigationManager);
    DestroyManager(dynamicsManager);
    DestroyManager(lightmapManager);
    DestroyManager(sectorManager);
    DestroyManager(musicManager);
}

bool Scene::SetName(const String &newName)
{
    SceneFactory *factory = WorldContext::Get().sceneFactory;
    return factory && factory->NameScene(this, newName);
}

void Scene::Clear()
{
    RemoveAllUsers();
    SetActiveCamera(nullptr);
    ReleaseTextures();
    DestroyOcean(false);
    if (lightmapManager)
        lightmapManager->Clear();
    if (sectorManager)
        sectorManager->Clear();
    if (musicManager)
        musicManager->Clear();
    DestroyAllObjects();
    DestroyTerrain();
    ClearKindSets();
    if (dynamicsManager)
        dynamicsManager->ResetWorld();
    if (navigationManager)
        navigationManager->Clear();
    ResetEnvironmentSettings();
    // Not loaded, not paused; what was parked stays parked.
    flags = 0;
    objects.Clear(true);
    objectTags.Clear(true);
    tagsByObject.Clear(true);
    scratchObjects.Clear(true);
    sensorObjects.Clear(true);
    sensorContacts.Clear(true);
    users.Clear(true);
    terrainViewpoints.Clear(true);
    camerasToRender.Clear(true);
    if (SceneFactory *factory = WorldContext::Get().sceneFactory)
        factory->NotifySceneCleared(name);
}

void Scene::ReleaseTextures()
{
    SetBackgroundTexture(nullptr);
    for (u32 face = 0; face < kSkyBoxFaceCount; ++face)
        SetSkyBoxFaceMap(face, nullptr);
    skyBoxColor = 0x7F7F7FFFu;
    SetSpareTexture(nullptr);
}

void Scene::DestroyAllObjects()
{
    NotifyEditorState(kEditorAllObjectsLeaving, nullptr);
    // The particle worker may still be stepping the objects' effects.
    if (GFXParticleSystemUpdaterThread *particles = DeviceContext::Get().particleUpdater)
        particles->WaitIdle();
    // Every object leaves, so no joint or contact naming another object of the scene can
    // stay: its object may be gone before the joint's owner.
    const SceneObjectSet &bodies = kindSets[kSetDYNController];
    for (u32 i = 0; i < bodies.GetCount(); ++i)
    {
        if (DYNController *controller = bodies.GetAt(i)->GetDYNController())
        {
            controller->DestroyJointsWith(nullptr);
            controller->ForgetContactsWith(nullptr);
        }
    }
    // Leaving touches no other object's membership, so the table stays as it is until every
    // object has left; the tags keep tagged objects alive until they are removed.
    for (u32 i = 0; i < objects.values.count; ++i)
        objects.values.items[i]->SetScene(nullptr);
    objects.Clear(true);
    RemoveAllTags();
    SetActiveCamera(nullptr);
    nextObjectID = 1;
}

void Scene::Reinitialize()
{
    for (u32 i = 0; i < objects.values.count; ++i)
    {
        Object *object = objects.values.items[i];
        object->Reset();
        if (sectorManager)
            sectorManager->UpdateObjectSector(object, nullptr);
    }
    if (dynamicsManager)
        dynamicsManager->Reinitialize();
    if (musicManager)
        musicManager->Reset();
    Log::MessageF(kLogNone, "Scene '%s' reinitialized", name.GetBuffer());
}

void Scene::DeactivateAllObjects()
{
    // A handler may remove objects: the walk holds each one and skips those that left.
    Array<Object *, kMemObjects> walk;
    walk.Copy(objects.values);
    for (u32 i = 0; i < walk.count; ++i)
        walk.items[i]->AddRef();
    for (u32 i = 0; i < walk.count; ++i)
    {
        Object *object = walk.items[i];
        if (object->GetScene() == this && (object->state & Object::kStateActive))
        {
            object->state &= ~Object::kStateActive;
            object->OnDeactivate();
        }
    }
    for (u32 i = 0; i < walk.count; ++i)
        walk.items[i]->Release();
}

void Scene::AddUser(u32 userID)
{
    users.Add(userID, userID);
}

void Scene::RemoveUser(u32 userID)
{
    users.Remove(userID);
}

void Scene::RemoveAllUsers()
{
    users.Clear(true);
}

bool Scene::HasUser(u32 userID) const
{
    u32 index;
    return users.Find(userID, index);
}

void Scene::SetActiveCamera(Object *camera)
{
    if (camera == activeCamera)
        return;
    ReplaceReference(activeCamera, camera);
    SnapDistanceClipping();
}

void Scene::SnapDistanceClipping()
{
    if (!activeCamera)
        return;
    const Vector3 viewer = activeCamera->transform.GetGlobalTranslation();
    SceneObjectIterator it(this);
    for (Object *object = it.First(SceneObjectIterator::kVisibleKinds); object; object = it.Next())
    {
        // A step of 1000 s ends any fade at once.
        if (object->flags & Object::kFlagDistanceClipping)
            object->UpdateDistanceClipping((object->worldSphere.center - viewer).GetLength(), 1000.0f);
    }
}

bool Scene::CreateTerrain()
{
    DestroyTerrain();
    terrain = QEL_NEW(Terrain, kMemTerrain);
    if (!terrain)
        return false;
    terrain->SetScene(this);
    return true;
}

void Scene::DestroyTerrain()
{
    Terrain *doomed = terrain;
    terrain = nullptr;
    QEL_DELETE(doomed);
}
