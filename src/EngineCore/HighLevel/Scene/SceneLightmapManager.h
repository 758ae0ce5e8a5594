// SceneLightmapManager: the lightmaps of a scene's objects, by object ID.
// Not yet: holds no entries, so no object gets a lightmap.
#pragma once

class Scene;

// Owned by its scene, which makes it, tells it the scene and destroys it.
class SceneLightmapManager
{
  public:
    SceneLightmapManager();
    ~SceneLightmapManager();
    SceneLightmapManager(const SceneLightmapManager &) = delete;
    SceneLightmapManager &operator=(const SceneLightmapManager &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Frees every entry; the scene's clear calls it.
    void Clear();

  private:
    Scene *scene;
};
