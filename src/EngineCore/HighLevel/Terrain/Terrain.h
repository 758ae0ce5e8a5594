// Terrain: the terrain of a scene: its chunk tree, height maps, material and vegetation layers.
// Not yet: has no chunks, so it loads, draws, collides and lists nothing.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class ObjectModel;
class ResourceReferenceList;
class Scene;

// Owned by its scene, which makes it, tells it the scene and destroys it.
class Terrain
{
  public:
    Terrain();
    // Forgets the scene.
    ~Terrain();
    Terrain(const Terrain &) = delete;
    Terrain &operator=(const Terrain &) = delete;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Takes the other terrain's chunks and layers; there are none to take yet. True.
    bool Copy(const Terrain &other);
    // Appends the models the terrain places (vegetation); true when anything was appended.
    bool ListReferencedModels(Array<ObjectModel *> &list);
    // Appends the resources the terrain uses; true when anything was appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified, bool excludeModels);
    // The height and surface normal at (x, z); false outside the terrain's extent.
    bool GetHeightAndNormal(f32 x, f32 z, f32 &height, Vector3 &normal) const;
    // The height at (x, z); false outside the terrain's extent.
    bool GetHeight(f32 x, f32 z, f32 &height) const;
    // The chunks of the chunk tree; none yet.
    u32 GetChunkCount() const { return 0; }

  private:
    Scene *scene;
};
