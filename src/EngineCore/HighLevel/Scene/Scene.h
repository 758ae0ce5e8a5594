// Scene: a reference-counted game scene with its objects, its users and the cameras to render.
// Not yet: Load reads the scene file header only; no settings, objects or per-kind sets.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class Object;
class ObjectModel;
class ResourceReferenceList;

// The scene holds one reference on each of its objects and on its active camera. Main
// thread only.
class Scene : public RefCounted
{
  public:
    enum Flags : u32
    {
        kSceneLoaded = 0x2,
        kSceneRenamed = 0x4,
        kSceneModified = 0x8,
        kScenePaused = 0x10,
    };
    // Highest scene file version this reader knows.
    static constexpr u8 kFileVersion = 40;

    Scene();
    // Stops the preload, clears the scene and leaves the factory ("Closed Scene '%s'").
    ~Scene() override;
    void Release() override { ReleaseReference(this); }

    u32 GetID() const { return sceneID; }
    bool IsLoaded() const { return (flags & kSceneLoaded) != 0; }

    // Objects. AddObject gives the object the next scene ID unless it carries a runtime ID;
    // AddObjectKeepID keeps the ID it has. Group children are added after their group.
    bool AddObject(Object *object);
    bool AddObjectKeepID(Object *object);
    // Removes the object (with recursive, its group descendants too; without, the group
    // lets go of its children, which stay in the scene).
    bool RemoveObject(Object *object, bool recursive);
    Object *GetObjectByID(u32 id) const;
    u32 GetObjectCount() const { return objects.keys.count; }
    // Every active object leaves the active state.
    void DeactivateAllObjects();
    // Objects call it whenever they gain or lose an attribute or a controller, so that
    // the scene's per-kind object sets follow.
    void UpdateObjectKindSets(Object *object);

    // The users in the scene, by ascending ID.
    void AddUser(u32 userID);
    void RemoveUser(u32 userID);
    void RemoveAllUsers();
    bool HasUser(u32 userID) const;
    u32 GetUserCount() const { return users.keys.count; }
    u32 GetUserAt(u32 index) const { return users.keys.items[index]; }

    // Makes the object the active camera (holding a reference); the same object again
    // changes nothing.
    void SetActiveCamera(Object *camera);
    Object *GetActiveCamera() const { return activeCamera; }

    // Reads the scene file ("Scenes/" below the data path); a loaded scene warns and
    // answers true.
    bool Load();
    // Back to the unloaded state: no objects, users, camera; the preload is kept.
    void Clear();
    // Every object back to its start state; logs "Scene '%s' reinitialized".
    void Reinitialize();
    // One frame of the scene.
    void Update(f32 dt, u32 frameCount);

    // Background preload of the scene and of extra models that Load then loads.
    bool Preload(const Array<String> &additionalModels, u32 maxFilesPerFrame);
    // One preload step; the progress, -1 when preloading failed.
    f32 UpdatePreload();
    // 1 for a loaded scene or when nothing is pending; 0..0.99 while files are awaited.
    f32 GetPreloadProgress() const;
    // Drops the preload state; with releaseModels also the models it loaded.
    void StopPreload(bool releaseModels);

    // What the scene's objects use; true when anything was added.
    bool GetReferencedResources(u32 kindMask, u32 type, ResourceReferenceList &list, bool onlyModified);
    bool ListReferencedModels(u32 kindMask, Array<ObjectModel *> &list, bool terrainOnly);

    String name;
    u32 sceneID;
    u32 flags;
    u8 signatureKind;
    // Emptied and refilled by the kernel for each user before the scene is drawn.
    Array<Object *> camerasToRender;

  private:
    bool InsertObject(Object *object, bool assignNewID);
    bool OpenFile(File &file, u8 &version);
    void BuildFilePath(String &path) const;
    void DestroyAllObjects();

    u32 nextObjectID;
    Object *activeCamera;
    SortedHashTable<u32, Object *, kMemObjects> objects;
    SortedHashTable<u32, u32> users;
    // Preload state: extra models that Load loads, and the models it loaded.
    u32 maxFilesPerFrame;
    bool preloading;
    Array<String> modelsToLoad;
    Array<ObjectModel *> loadedModels;
};
