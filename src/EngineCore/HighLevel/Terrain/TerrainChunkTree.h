// TerrainChunkTree: the level-of-detail quadtree over a terrain's chunks, its node meshes
// and textures and the draw list the renderer's terrain pass reads.
// Not yet: builds, loads, saves and updates no node, so the tree stays without nodes, makes
// no material and draws nothing; copies take only the tree's own fields.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/String.h"

class GFXMaterial;
class GFXTexture;
class Object;
class Terrain;

// One node: a chunk for a leaf, a square group of chunks for an inner node.
struct TerrainChunkTreeNode
{
    static constexpr u32 kTextureSlotCount = 3;

    // -1 for a root.
    s32 parent = -1;
    s32 children[4] = {-1, -1, -1, -1};
    // The chunk of a leaf, -1 for an inner node.
    s32 chunk = -1;
    u32 flags = 0;
    BoundingBox bounds{};
    u8 level = 0;
    Object *object = nullptr;
    String textureNames[kTextureSlotCount];
    // Attached textures, one reference each; null when not attached.
    GFXTexture *textures[kTextureSlotCount] = {nullptr, nullptr, nullptr};
};

// Embedded in its terrain. Node indices are places in the node array.
class TerrainChunkTree
{
  public:
    TerrainChunkTree() = default;
    // Clears the tree.
    ~TerrainChunkTree();
    TerrainChunkTree(const TerrainChunkTree &) = delete;
    TerrainChunkTree &operator=(const TerrainChunkTree &) = delete;

    // The tree's own fields of the other tree: bounds and LOD threshold (the terrain sets
    // itself as the tree's terrain first). True.
    bool Copy(const TerrainChunkTree &other);
    // Applies the chunks' change bits to the leaves; a tree without nodes has none.
    void RefreshFromChunks();
    // Releases what belongs to the nodes; a tree without nodes has none.
    void Clear();

    void SetTerrain(Terrain *owner) { terrain = owner; }
    Terrain *GetTerrain() const { return terrain; }
    const BoundingBox &GetBounds() const { return bounds; }
    void SetBounds(const BoundingBox &box) { bounds = box; }
    f32 GetLODThreshold() const { return lodThreshold; }
    void SetLODThreshold(f32 threshold) { lodThreshold = threshold; }
    // The share of this frame's draw entries whose textures are complete.
    f32 GetStatus() const { return status; }
    GFXMaterial *GetMaterial() const { return material; }

    u32 GetRootCount() const { return roots.count; }
    u32 GetRoot(u32 position) const { return roots.items[position]; }
    u32 GetNodeCount() const { return nodes.count; }
    const TerrainChunkTreeNode *GetNode(u32 index) const
    {
        return index < nodes.count ? nodes.items[index] : nullptr;
    }

  private:
    Terrain *terrain = nullptr;
    BoundingBox bounds{};
    Array<u32, kMemTerrain> roots;
    Array<TerrainChunkTreeNode *, kMemTerrain> nodes;
    f32 status = 0.0f;
    f32 lodThreshold = 0.5f;
    // The one material of every node mesh, one reference held.
    GFXMaterial *material = nullptr;
};
