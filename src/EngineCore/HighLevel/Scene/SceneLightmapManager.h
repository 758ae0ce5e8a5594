// SceneLightmapManager: the lightmaps of a scene's objects, by object ID.
// Not yet: holds no entries, so no object gets a lightmap and the saved block is empty.
#pragma once

class File;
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
    // The scene file's lightmap block: version 2 and the entries (none yet). Load keeps
    // nothing of a stored block yet. Both true.
    bool Save(File &file) const;
    bool Load(File &file);

  private:
    Scene *scene;
};
