// SceneFactory: the list of live scenes, found by name, owned by the kernel.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

class Scene;

// The list holds no reference: a scene stands in it from its creation to its destruction.
// No two listed scenes have equal names; a scene's ID is the CRC-32 of its name.
class SceneFactory
{
  public:
    // Called with the scene's name at the end of a load or a clear; a host's seam.
    typedef void (*SceneCallback)(const String &sceneName, void *user, SceneFactory *factory);

    SceneFactory();
    ~SceneFactory();
    SceneFactory(const SceneFactory &) = delete;
    SceneFactory &operator=(const SceneFactory &) = delete;

    // The listed scene of that name with one more reference, else a new empty one.
    Scene *GetScene(const String &name);
    // A new scene of that name, registered; null when the name is taken or memory runs out.
    Scene *CreateScene(const String &name);
    // Names the scene when no listed scene has the name; sets its ID.
    bool NameScene(Scene *scene, const String &name);
    // Takes a scene out of the list (its destructor); false when it was not listed.
    bool RemoveScene(Scene *scene);
    // A scene outside the list, with the name when one is given; null when memory runs out.
    Scene *NewScene(const String *name);

    void SetSceneLoadedCallback(SceneCallback function, void *user);
    void SetSceneClearedCallback(SceneCallback function, void *user);
    // Called by the scene at the end of its load and of its clear.
    void NotifySceneLoaded(const String &sceneName);
    void NotifySceneCleared(const String &sceneName);

    void Dump() const;
    u32 GetSceneCount() const { return scenes.count; }
    // "Scenes/": the folder of the scene files.
    const String &GetFolder() const { return folder; }

  private:
    static void ApplyName(Scene *scene, const String &name);

    Array<Scene *> scenes;
    String folder;
    SceneCallback loadedCallback;
    void *loadedCallbackUser;
    SceneCallback clearedCallback;
    void *clearedCallbackUser;
};
