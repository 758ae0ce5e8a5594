// Terrain: the terrain of a scene: its chunk tree, height maps, material and vegetation layers.
// Not yet: loads, draws, copies and lists no chunk or layer, and holds no layer; chunks are
// added one by one without an object.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class ObjectModel;
class ResourceReferenceList;
class Scene;
class TerrainChunk;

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

    // Takes the other terrain's flags; its chunks and layers are not copied yet. True.
    bool Copy(const Terrain &other);
    // Appends the models the terrain places (vegetation); true when anything was appended.
    bool ListReferencedModels(Array<ObjectModel *> &list);
    // Appends the resources the terrain uses; true when anything was appended.
    bool GetReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified, bool excludeModels);
    // The height and surface normal at (x, z); false outside the terrain's extent.
    bool GetHeightAndNormal(f32 x, f32 z, f32 &height, Vector3 &normal) const;
    // The height at (x, z); false outside the terrain's extent.
    bool GetHeight(f32 x, f32 z, f32 &height) const;

    enum Flags : u32
    {
        // The scene's physics world builds collision meshes of the chunks.
        kFlagChunkCollisions = 0x20,
    };
    // A new chunk at the end of the grid, with the default box; null without memory.
    TerrainChunk *AddChunk();
    u32 GetChunkCount() const { return chunks.count; }
    TerrainChunk *GetChunk(u32 index) const { return index < chunks.count ? chunks.items[index] : nullptr; }
    u32 GetFlags() const { return flags; }
    void SetFlags(u32 value) { flags = value; }

  private:
    Scene *scene;
    Array<TerrainChunk *, kMemTerrain> chunks;
    u32 flags;
};
