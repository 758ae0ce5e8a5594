// TerrainChunkTree: the level-of-detail quadtree over a terrain's chunks, its node meshes
// and textures and the draw list the renderer's terrain pass reads.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class GFXMaterial;
class GFXMesh;
class GFXTexture;
class Object;
class Terrain;
struct TerrainHeightSample;

// One node: a chunk for a leaf, a square group of chunks for an inner node.
struct TerrainChunkTreeNode
{
    static constexpr u32 kTextureSlotCount = 3;
    enum Flags : u32
    {
        // The node mesh is to be (re)built.
        kFlagBuildMesh = 0x2,
        // Loading texture slot 0, 1 or 2 failed: the slot is not tried again until its name
        // changes.
        kFlagSlot0Failed = 0x4,
        kFlagFailedMask = 0x1C,
        // The file of texture slot 0, 1 or 2 is being preloaded.
        kFlagSlot0Preloading = 0x20,
    };
    static u32 FailedFlag(u32 slot) { return kFlagSlot0Failed << slot; }
    static u32 PreloadingFlag(u32 slot) { return kFlagSlot0Preloading << slot; }

    bool IsLeaf() const { return chunk != -1; }
    bool IsRoot() const { return parent == -1; }

    // -1 for a root.
    s32 parent = -1;
    s32 children[4] = {-1, -1, -1, -1};
    // The chunk of a leaf, -1 for an inner node.
    s32 chunk = -1;
    u32 flags = kFlagBuildMesh;
    BoundingBox bounds{};
    // 0 for a leaf, else 1 + the level of child 0.
    u8 level = 0;
    // False only while neither the node nor any node below it holds a mesh, a texture or
    // a preload: unloading such a subtree again changes nothing, so it is passed over.
    u8 holdsResources = 1;
    // A leaf's is its chunk's (one more reference); an inner node's is its own.
    Object *object = nullptr;
    String textureNames[kTextureSlotCount];
    // Attached textures, one reference each; null when not attached.
    GFXTexture *textures[kTextureSlotCount] = {nullptr, nullptr, nullptr};
    // The pack content ids under which the slots count in the shared-texture table; 0 none.
    u32 sharedIds[kTextureSlotCount] = {0, 0, 0};
};

// One node to draw this frame, with the textures it is drawn with: its own, or those of an
// ancestor with the offset and scale of the node's part of the ancestor's area.
struct TerrainNodeDrawEntry
{
    u32 node;
    // The smallest squared distance from a camera to the node object's position.
    f32 squaredDistance;
    // 1 when a camera frustum meets the node bounds.
    u8 visible;
    // Not referenced.
    GFXTexture *textures[TerrainChunkTreeNode::kTextureSlotCount];
    f32 offsetZ;
    f32 offsetX;
    f32 scaleZ;
    f32 scaleX;
};

// A texture that nodes of the same pack contents share, with the count of slots holding it.
struct TerrainSharedTexture
{
    GFXTexture *texture;
    u32 count;
};

// A recently built node mesh, one reference held by the mesh cache.
struct TerrainCachedMesh
{
    u32 node;
    GFXMesh *mesh;
};

// Embedded in its terrain. Node indices are places in the node array and never change while
// the nodes exist. Main thread only.
class TerrainChunkTree
{
  public:
    // Both caches keep this many entries.
    static constexpr u32 kCacheCapacity = 92;
    // The deepest tree a stored record may describe; built trees of 65535 x 65535 chunks
    // stay within 17 levels.
    static constexpr u32 kMaxStoredDepth = 32;
    enum RefreshFlags : u32
    {
        kChunkHeightsChanged = 0x2,
    };

    // The defaults and the material of every node mesh (lit per pixel, casting and receiving
    // shadows).
    TerrainChunkTree();
    // Clears the tree and releases the material.
    ~TerrainChunkTree();
    TerrainChunkTree(const TerrainChunkTree &) = delete;
    TerrainChunkTree &operator=(const TerrainChunkTree &) = delete;

    // ---- Building, the record, copies (TerrainChunkTree.cpp) ----
    // A tree over the terrain's grid, replacing the nodes: square roots of e x e chunks side
    // by side (e the shorter side of the grid; a side that is not a power of two gives
    // leaves that repeat chunks). False, with the tree empty, for a null terrain, one without
    // chunks, or a grid its chunks do not fill (with a warning).
    bool Build(Terrain *owner);
    // Reads the record of the terrain file. A record that does not hold together (indices
    // past the nodes or chunks, a node reached twice, parents that do not match, no root,
    // cut short) is dropped with a warning and the tree is built from the chunks instead.
    // Every root then gets its mesh and asks for its textures. False when no tree results.
    bool Load(File &file, u32 terrainVersion, Terrain *owner);
    // The inner bounds from their children, then the record. False, writing nothing, for
    // more roots or nodes than 16-bit counts hold.
    bool Save(File &file);
    // Whether the record's root and node counts fit its 16-bit fields, as Save needs.
    bool FitsRecord() const { return roots.count <= 0xFFFFu && nodes.count <= 0xFFFFu; }
    // Re-creates the other tree's nodes over this tree's terrain, which the caller set: leaves
    // take their chunks' objects, inner nodes get objects of their own, textures start
    // detached. False (with the tree empty) when memory runs out.
    bool Copy(const TerrainChunkTree &other);
    // Releases every node with its object and textures, the caches and a pending preload.
    void Clear();

    // ---- Per frame, queries, refresh (TerrainChunkTree_Update.cpp) ----
    // Selects the nodes to draw for the cameras, builds their meshes, streams one texture at
    // most per load interval and sorts the draw list (visible first, then near to far).
    // Nothing without a terrain or cameras; cameras without a camera attribute are passed
    // over, and when none is left nothing is drawn.
    void Update(const Array<Object *> &cameras);
    // The chunk under (x, z) answers; the column and row are kept in the grid. With
    // interpolate the block's bilinear values, else the nearest sample's.
    f32 GetHeight(f32 x, f32 z, bool interpolate) const;
    Vector3 GetNormal(f32 x, f32 z, bool interpolate) const;
    // Gives every node object the smallest sector of the scene that holds its bounds.
    void UpdateSectors();
    // Applies the chunks' change bits to the leaves and their ancestors, and clears them.
    void RefreshFromChunks();
    // Whether a node carries textures at the current quality: leaves and roots always.
    bool CarriesTextures(u32 node) const;
    // Empties the slots of the nodes that carry no texture at the current quality or have
    // failed, after the quality changed.
    void ApplyTerrainsQuality();
    // Redirects an entry whose node lacks textures to the nearest complete ancestor's, and
    // returns the highest ancestor below it that still lacks textures (-1 when none).
    s32 FindTexturedAncestor(TerrainNodeDrawEntry &entry) const;
    // The inner nodes' bounds as the union of their children's, bottom up.
    void UpdateBounds();

    // ---- Node meshes and textures (TerrainChunkTree_Nodes.cpp) ----
    // Builds (or takes from the mesh cache) the node's grid mesh and puts it on the node
    // object; only for a node flagged kFlagBuildMesh.
    void BuildNodeMesh(u32 node);
    void ReleaseNodeMesh(u32 node);
    // Tries each named slot that holds no texture and has not failed; true when a texture
    // was attached.
    bool LoadNodeTextures(u32 node);
    void ReleaseNodeTexture(u32 node, u32 slot);
    // Renames a slot: the old texture goes (the caches are flushed first when it had one),
    // the failure bit is cleared. The same name does nothing.
    void SetNodeTextureName(u32 node, u32 slot, const String &name);
    // Builds or releases the mesh of the leaf that holds the chunk.
    void UpdateChunkNodeMesh(u32 chunk, bool build);
    void UnloadSubtree(u32 node);
    void FlushCaches();

    void SetTerrain(Terrain *owner) { terrain = owner; }
    Terrain *GetTerrain() const { return terrain; }
    const BoundingBox &GetBounds() const { return bounds; }
    void SetBounds(const BoundingBox &box) { bounds = box; }
    f32 GetLODThreshold() const { return lodThreshold; }
    void SetLODThreshold(f32 threshold) { lodThreshold = threshold; }
    // The share of this frame's draw entries whose textures are complete.
    f32 GetStatus() const { return status; }
    GFXMaterial *GetMaterial() const { return material; }
    u32 GetLoadInterval() const { return loadInterval; }
    void SetLoadInterval(u32 frames) { loadInterval = frames; }
    u8 GetQuality() const { return quality; }
    u8 GetDepth() const { return depth; }
    u32 GetChunkSize() const { return chunkSize; }
    const String &GetTextureFolder() const { return textureFolder; }
    void SetTextureFolder(const String &folder) { textureFolder = folder; }
    const String &GetPendingCacheFile() const { return pendingCacheFile; }
    const String &GetPendingPreloadName() const { return pendingPreloadName; }
    const String &GetPendingPreloadPath() const { return pendingPreloadPath; }

    u32 GetRootCount() const { return roots.count; }
    u32 GetRoot(u32 position) const { return roots.items[position]; }
    u32 GetNodeCount() const { return nodes.count; }
    const TerrainChunkTreeNode *GetNode(u32 index) const
    {
        return index < nodes.count ? nodes.items[index] : nullptr;
    }
    u32 GetDrawEntryCount() const { return drawList.count; }
    const TerrainNodeDrawEntry &GetDrawEntry(u32 index) const { return drawList.items[index]; }
    // Test seam: the renderer's tests give entries the textures, offsets and scales they check.
    TerrainNodeDrawEntry &GetDrawEntryForTest(u32 index) { return drawList.items[index]; }
    u32 GetCachedMeshCount() const { return meshCache.count; }
    u32 GetCachedTextureCount() const { return textureCache.count; }
    // The shared count of the texture under a pack content id; 0 when none.
    u32 GetSharedTextureCount(u32 id) const;

  private:
    // A record read from the file before it is checked.
    struct StoredNode;
    class StoredRecord;

    // Building.
    TerrainChunkTreeNode *NewNode(s32 parent, u32 &index);
    bool BuildNode(u32 node, u32 rowStart, u32 rowEnd, u32 columnStart, u32 columnEnd);
    // The node takes its chunk's object, bounds and names (slot 2 as well when allNames).
    void TakeChunk(TerrainChunkTreeNode &node, bool allNames);
    // A new shape object at the centre of the node's bounds; false when none can be made.
    bool PlaceInnerObject(TerrainChunkTreeNode &node);
    void ComputeLevels(u32 node);
    // The tree's own fields from the terrain, as Build and Load take them.
    void TakeTerrainFields(Terrain *owner);
    // Drops a failed tree with the warning and leaves it empty.
    void FailBuild(const char *why);
    bool CreateStoredNodes(const StoredRecord &record, u32 terrainVersion);

    // Level of detail.
    bool SelectNodes(u32 node);
    void AppendEntry(u32 node);
    void StreamTextures();

    // Queries: the nearest sample of the chunk under (x, z) (null for a block without
    // samples), and the chunk with its fractions for the bilinear queries.
    const TerrainHeightSample *FindNearestSample(f32 x, f32 z) const;
    struct ChunkPoint;
    bool FindChunkPoint(f32 x, f32 z, ChunkPoint &point) const;
    // A coordinate along one axis of the grid: its chunk column (or row), clamped to the
    // grid, and its fraction across that chunk. The two axes are found apart, so that a
    // mesh finds each row and column of its grid once.
    struct AxisPoint
    {
        u32 cell;
        f32 fraction;
    };
    AxisPoint LocateOnAxis(f32 coordinate, bool alongZ) const;
    // The nearest sample of the chunk at the two axis points; null as FindNearestSample.
    const TerrainHeightSample *SampleAt(const AxisPoint &x, const AxisPoint &z) const;
    void RefreshNode(u32 node);

    // Node resources.
    void MarkHoldsResources(u32 node);
    bool WriteNodeGeometry(const TerrainChunkTreeNode &node, GFXMesh *mesh);
    void CacheMesh(u32 node, GFXMesh *mesh);
    GFXMesh *FindCachedMesh(u32 node);
    void CacheTexture(GFXTexture *texture);
    GFXTexture *FindSharedTexture(u32 id) const;
    void AddSharedTexture(u32 id, GFXTexture *texture);
    void ReleaseSharedTexture(u32 id);
    // Stores one reference of the texture in the slot, and in the texture cache with cache.
    void AttachTexture(u32 node, u32 slot, GFXTexture *texture, bool cache);
    // A slot with a name, no texture and no failure; an unsafe name fails here.
    bool IsSlotWanted(u32 node, u32 slot);
    bool LoadRootTextures(u32 node);
    bool LoadDownloadedTextures(u32 node);
    bool AttachDownloadedTexture(u32 node, u32 slot);
    // The frame's look at the pending download: a finished one lets its name go; a failed
    // one also fails every slot still waiting for that file, so that a node which left the
    // selection before its download failed does not hold up every later download.
    void PollPendingDownload();
    bool LoadPreloadedTextures(u32 node);
    // One slot's turn through the file manager; true when a texture was attached.
    bool LoadPreloadedSlot(u32 node, u32 slot);
    void ClearPendingPreload();
    // Cancels the pending preload and drops its file from the file manager's memory.
    void CancelPendingPreload();

    Terrain *terrain = nullptr;
    BoundingBox bounds{};
    u32 chunkColumns = 0;
    u32 chunkRows = 0;
    u32 chunkSize = 0;
    Array<u32, kMemTerrain> roots;
    Array<TerrainChunkTreeNode *, kMemTerrain> nodes;
    Array<TerrainNodeDrawEntry, kMemTerrain> drawList;
    SortedHashTable<u32, TerrainSharedTexture, kMemTerrain> sharedTextures;
    Queue<GFXTexture *, kMemTerrain> textureCache;
    Queue<TerrainCachedMesh, kMemTerrain> meshCache;
    u32 loadInterval = 1;
    u32 framesSinceLoad = 0;
    Array<Vector3, kMemTerrain> cameraPositions;
    Array<Frustum, kMemTerrain> cameraFrustums;
    // Each camera's size factor scale, which turns a diagonal over a distance into a screen
    // size.
    Array<f32, kMemTerrain> cameraScales;
    f32 status = 0.0f;
    f32 lodThreshold = 0.5f;
    String pendingCacheFile;
    String pendingPreloadName;
    String pendingPreloadPath;
    // The one material of every node mesh, one reference held.
    GFXMaterial *material = nullptr;
    u8 quality = 0;
    u8 depth = 0;
    String textureFolder;
};
