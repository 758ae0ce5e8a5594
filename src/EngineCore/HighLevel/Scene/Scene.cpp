// Scene: objects by ID, users, the active camera, loading, clearing and preloading.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Timer.h"

Scene::Scene()
    : sceneID(0), flags(0), signatureKind((u8)Kernel::GetInstance()->GetDefaultResourceHeaderKind()),
      nextObjectID(1), activeCamera(nullptr), maxFilesPerFrame(1), preloading(false)
{
}

Scene::~Scene()
{
    StopPreload(true);
    Clear();
    if (!name.IsEmpty())
        Log::MessageF(kLogNone, "Closed Scene '%s'", name.GetBuffer());
    if (SceneFactory *factory = Kernel::GetInstance()->GetSceneFactory())
        factory->RemoveScene(this);
}

bool Scene::AddObject(Object *object)
{
    return InsertObject(object, !object->IsRuntimeObject());
}

bool Scene::AddObjectKeepID(Object *object)
{
    return InsertObject(object, false);
}

bool Scene::InsertObject(Object *object, bool assignNewID)
{
    const u32 id = assignNewID ? nextObjectID++ : object->GetID();
    if (id == 0)
    {
        Log::Warning(kLogNone, "Skipping object with invalid ID");
        return false;
    }
    u32 index;
    if (!objects.FindInsertIndex(id, index) || !objects.Add(id, object))
        return false;
    object->SetID(id);
    object->SetScene(this);
    object->state |= Object::kStateBoundsDirty;
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        for (u32 i = 0; i < group->GetChildCount(); ++i)
        {
            Object *child = group->GetChildAt(i);
            const bool added = assignNewID && !child->IsRuntimeObject() ? InsertObject(child, true)
                                                                        : InsertObject(child, false);
            if (!added)
            {
                Log::Warning(kLogNone, "Could not add group object sub objects");
                return false;
            }
        }
    }
    return true;
}

bool Scene::RemoveObject(Object *object, bool recursive)
{
    if (!object)
        return false;
    u32 index;
    if (!objects.Find(object->GetID(), index) || objects.values.items[index] != object)
    {
        Log::WarningF(kLogNone, "Trying to remove an object which is not in the scene (ID:%x)",
                      object->GetID());
        return false;
    }
    objects.RemoveAt(index);
    if (ObjectGroupAttributes *group = object->GetGroupAttributes())
    {
        if (recursive)
        {
            for (u32 i = 0; i < group->GetChildCount(); ++i)
            {
                Object *child = group->GetChildAt(i);
                if (child->GetScene() == this)
                    RemoveObject(child, true);
            }
        }
        else
        {
            group->RemoveAllChildren(true);
        }
    }
    if (activeCamera == object)
        SetActiveCamera(nullptr);
    object->SetScene(nullptr);
    return true;
}

Object *Scene::GetObjectByID(u32 id) const
{
    u32 index;
    return objects.Find(id, index) ? objects.values.items[index] : nullptr;
}

void Scene::DeactivateAllObjects()
{
    for (u32 i = 0; i < objects.values.count; ++i)
    {
        Object *object = objects.values.items[i];
        if (object->state & Object::kStateActive)
        {
            object->state &= ~Object::kStateActive;
            object->OnDeactivate();
        }
    }
}

void Scene::UpdateObjectKindSets(Object *)
{
    // The scene keeps no per-kind sets yet: every walk goes through all its objects.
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
    Object *previous = activeCamera;
    activeCamera = camera;
    if (camera)
        camera->AddRef();
    if (previous)
        previous->Release();
}

void Scene::BuildFilePath(String &path) const
{
    Kernel *kernel = Kernel::GetInstance();
    SceneFactory *factory = kernel->GetSceneFactory();
    String head, tail;
    if (!name.SplitAtLastSlash(head, tail, false))
        tail = name;
    path = kernel->GetDataPath();
    path.Append(head);
    path.AppendText(factory ? factory->GetFolder().GetBuffer() : "Scenes/");
    path.Append(tail);
    path.AppendText(".scn");
}

bool Scene::OpenFile(File &file, u8 &version)
{
    if (name.IsEmpty())
    {
        Log::Warning(kLogLoadSave, "Trying to load a scene file an empty file name");
        return false;
    }
    String path;
    BuildFilePath(path);
    if (!file.OpenForRead(path.GetBuffer(), true, " ", true, 0, false))
        return false;
    const u8 kind = Resource::ReadSignature(file);
    if (kind == kSignatureUnknown)
    {
        Log::WarningF(kLogLoadSave, "Trying to load scene file '%s' with a bad magic number",
                      path.GetBuffer());
        file.Close();
        return false;
    }
    signatureKind = kind;
    version = 0;
    file.ReadByte(&version);
    if (version > kFileVersion)
        Log::WarningF(kLogLoadSave,
                      "Trying to load file '%s' which has been saved in a more recent format...",
                      path.GetBuffer());
    return true;
}

bool Scene::Load()
{
    if (IsLoaded())
    {
        Log::Warning(kLogLoadSave, "Scene already loaded...");
        return true;
    }
    Timer timer;
    Clear();
    File file;
    u8 version = 0;
    if (!OpenFile(file, version))
        return false;
    // The sections (settings, objects, managers) are read by the scene file reader; this
    // form takes the header only.
    file.Close();
    if (ObjectModelFactory *models = Kernel::GetInstance()->GetObjectModelFactory())
    {
        for (u32 i = 0; i < modelsToLoad.count; ++i)
        {
            if (ObjectModel *model = models->LoadModel(modelsToLoad.items[i]))
            {
                if (loadedModels.Add(model) == 0xFFFFFFFFu)
                    model->Release();
            }
        }
    }
    timer.Update();
    Log::MessageF(kLogLoadSave,
                  "Scene '%s' loaded in %.1fs (%d objects, memory used: %dKo, allocs count: %d)",
                  name.GetBuffer(), (f64)timer.elapsed, (int)GetObjectCount(),
                  (int)(Memory::GetAllocatedBytes() >> 10), (int)Memory::GetAllocationCount());
    Reinitialize();
    flags |= kSceneLoaded;
    flags &= ~kSceneModified;
    StopPreload(false);
    if (SceneFactory *factory = Kernel::GetInstance()->GetSceneFactory())
        factory->NotifySceneLoaded(name);
    return true;
}

void Scene::DestroyAllObjects()
{
    // Taking the objects out first keeps the table stable while they are released.
    Array<Object *, kMemObjects> leaving;
    for (u32 i = 0; i < objects.values.count; ++i)
        leaving.Add(objects.values.items[i]);
    objects.Clear(true);
    SetActiveCamera(nullptr);
    for (u32 i = 0; i < leaving.count; ++i)
        leaving.items[i]->SetScene(nullptr);
    nextObjectID = 1;
}

void Scene::Clear()
{
    RemoveAllUsers();
    SetActiveCamera(nullptr);
    DestroyAllObjects();
    flags = 0;
    camerasToRender.Clear(true);
    if (SceneFactory *factory = Kernel::GetInstance()->GetSceneFactory())
        factory->NotifySceneCleared(name);
}

void Scene::Reinitialize()
{
    Log::MessageF(kLogNone, "Scene '%s' reinitialized", name.GetBuffer());
}

void Scene::Update(f32, u32)
{
    // Physics, activation, controllers and sensors run in the scene's own managers.
}

bool Scene::Preload(const Array<String> &additionalModels, u32 filesPerFrame)
{
    StopPreload(false);
    maxFilesPerFrame = filesPerFrame ? filesPerFrame : 1;
    for (u32 i = 0; i < additionalModels.count; ++i)
        modelsToLoad.Add(additionalModels.items[i]);
    if (IsLoaded())
        return true;
    // The file must exist for a later Load to succeed.
    File file;
    u8 version = 0;
    preloading = OpenFile(file, version);
    file.Close();
    return preloading;
}

f32 Scene::UpdatePreload()
{
    return GetPreloadProgress();
}

f32 Scene::GetPreloadProgress() const
{
    // The resources are loaded by Load itself, so nothing waits in between.
    return 1.0f;
}

void Scene::StopPreload(bool releaseModels)
{
    modelsToLoad.Clear(true);
    preloading = false;
    maxFilesPerFrame = 1;
    if (!releaseModels)
        return;
    for (u32 i = 0; i < loadedModels.count; ++i)
        loadedModels.items[i]->Release();
    loadedModels.Clear(true);
}

bool Scene::GetReferencedResources(u32, u32, ResourceReferenceList &, bool)
{
    // Objects carry no resources before their attributes and controllers do.
    return false;
}

bool Scene::ListReferencedModels(u32 kindMask, Array<ObjectModel *> &list, bool terrainOnly)
{
    if (terrainOnly)
        return false;
    bool added = false;
    for (u32 i = 0; i < objects.values.count; ++i)
    {
        Object *object = objects.values.items[i];
        ObjectModel *model = object->GetModel();
        const bool selected = kindMask == 0x7FFFFFFFu ? true
                              : kindMask == 0         ? object->attributeMask == 0
                                                      : (object->attributeMask & kindMask) != 0;
        if (!selected || !model)
            continue;
        bool listed = false;
        for (u32 j = 0; j < list.count && !listed; ++j)
            listed = list.items[j] == model;
        if (!listed && list.Add(model) != 0xFFFFFFFFu)
            added = true;
    }
    return added;
}
