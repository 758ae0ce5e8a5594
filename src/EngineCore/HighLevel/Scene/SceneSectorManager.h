// SceneSectorManager: the sector tree of a scene and the sector of each object in it.
// Not yet: builds no sectors, so every object keeps sector -1 and the saved tree is empty.
#pragma once

#include "EngineCore/LowLevel/Core/ProgressObject.h"

class File;
class Object;
class Scene;
struct BoundingBox;

// Owned by its scene, which makes it, tells it the scene and destroys it. Sectorising is
// long work that reports its progress through the base.
class SceneSectorManager : public ProgressObject
{
  public:
    SceneSectorManager();
    ~SceneSectorManager() override;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Stores in the object the smallest sector that wholly holds `box` (the object's world
    // box when null); nothing while there is no sector.
    void UpdateObjectSector(Object *object, const BoundingBox *box);
    // Frees the sectors and their visibility sets; the scene's clear calls it.
    void Clear();
    // The scene file's sector content: the tree's settings at their defaults, no sector and
    // the limits. Load keeps nothing of a stored tree yet. Both true.
    bool Save(File &file) const;
    bool Load(File &file, u32 sceneVersion);

  private:
    Scene *scene;
};
