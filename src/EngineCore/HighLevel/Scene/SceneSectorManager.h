// SceneSectorManager: the sector tree of a scene, the sector of each object and terrain node
// in it, and the visibility sets of its leaves.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/ProgressObject.h"

class File;
struct Frustum;
class Object;
class Scene;
class SceneSectorPVS;
class TriangleTree;

// One sector: the root is sector 0, a parent comes before its children, and the two
// children of a split are appended together, child0 (at or above the split) first.
struct SceneSector
{
    s32 parent;
    s32 child0;
    s32 child1;
    u16 depth;
    // The manager's stamp when a frustum last touched the sector.
    u8 visibleStamp;
    // 0 none (a leaf), 1 x, 2 y, 3 z.
    u8 axis;
    f32 split;
    BoundingBox box;
    // Owned; only leaves of trees of at least 8 sectors have one.
    SceneSectorPVS *pvs;
};

// Owned by its scene, which makes it, tells it the scene and destroys it. Sectorising is
// long work that reports its progress through the base. Main thread only.
class SceneSectorManager : public ProgressObject
{
  public:
    enum Flags : u32
    {
        // With a terrain, objects widen only the height range of the root box.
        kFlagTerrainBounded = 0x1,
        // Splits fall on faces of the items' boxes; a sector without items is not split.
        kFlagSplitAtItemBounds = 0x2,
        kFlagPVSComplete = 0x4,
    };
    // The deepest tree a stored or set depth may ask for.
    static constexpr u16 kMaxDepthLimit = 20;
    // The most sectors a tree holds, built or stored: far beyond the 2,047 of the default
    // depth. A build stops splitting there, with a warning.
    static constexpr u32 kMaxSectorCount = 1u << 16;
    // The smallest minimum sector size on each axis: a size of zero or below (or not a
    // number) would let every sector split down to the depth limit.
    static constexpr f32 kMinSectorSizeFloor = 1.0f;

    SceneSectorManager();
    ~SceneSectorManager() override;

    void SetScene(Scene *owner) { scene = owner; }
    Scene *GetScene() const { return scene; }

    // Rebuilds the tree over the scene's shape objects and terrain chunks (bounded by the
    // terrain when there is one) and gives every object and every node of the terrain's
    // chunk tree its sector; false without a scene.
    bool Sectorize();
    // The leaf holding the point; -1 with no sector or outside the root box.
    s32 FindSector(const Vector3 &point) const;
    // The deepest sector below `start` that holds the point (child0 first at a split).
    s32 FindLeaf(s32 start, const Vector3 &point) const;
    // The smallest sector below `start` that wholly holds the box.
    s32 FindSectorForBox(s32 start, const BoundingBox &box) const;
    // Stores in the object the smallest sector that wholly holds `box` (the object's world
    // box when null), -1 when the box reaches out of the root box; nothing without sectors.
    void UpdateObjectSector(Object *object, const BoundingBox *box);
    // True when a = b, when either is -1, or when one is an ancestor of the other.
    bool AreSectorsRelated(s32 a, s32 b) const;
    bool PVSBoundsContain(const Vector3 &point) const;
    // Advances the stamp and stamps every sector the frustum touches; false with no sector.
    bool StampVisibleSectors(const Frustum &frustum);
    // The largest top among the terrain chunks wholly inside the box; false when none.
    bool GetHighestChunkTop(const BoundingBox &box, f32 &top) const;

    // Frees the sectors and their visibility sets; the scene's clear calls it.
    void Clear();
    // The scene file's sector content. Load refuses (false, tree left empty) a tree whose
    // indices or set sizes do not hold together.
    bool Save(File &file) const;
    bool Load(File &file, u32 sceneVersion);
    bool Copy(const SceneSectorManager &other);

    // Visibility sets (SceneSectorManager_PVS.cpp). SectorizeWithPVS rebuilds the tree and
    // gives every leaf the set of sectors it may see, tested with sampled segments against
    // the terrain and the occluding geometry; it reports through the base ("Sector %d of
    // %d", "Complete", "Cancelled") and can be cancelled between pairs. False without a
    // scene, with fewer than 8 sectors, and when cancelled (the tree is then rebuilt
    // without sets). A scene without occluding geometry ends with no sets and true.
    bool SectorizeWithPVS();
    // Gives every inner sector below `sector` the union of its children's bits, in every
    // leaf's set.
    void PropagatePVS(s32 sector);
    // Whether sector `to` may be seen from sector `from`.
    bool CanSee(s32 from, s32 to);
    // The occluder tree from the visible shapes whose instance carries colour streams;
    // false when there is no triangle.
    bool BuildOccluders();
    void ReleaseOccluders();
    // The share of leaf pairs hidden from each other; 0 without pairs.
    f32 GetPVSCullRatio() const;
    void FreeAllPVS();
    bool IsLeaf(s32 sector) const { return sectors.items[sector].child0 == -1; }

    u32 GetSectorCount() const { return sectors.count; }
    const SceneSector &GetSector(u32 index) const { return sectors.items[index]; }
    u32 GetLeafCount() const { return leafCount; }
    u8 GetVisibleStamp() const { return visibleStamp; }

    // Settings (authoring).
    // Each component is raised to kMinSectorSizeFloor; false when one had to be.
    bool SetMinSectorSize(const Vector3 &size);
    const Vector3 &GetMinSectorSize() const { return minSectorSize; }
    void SetMaxItemsPerSector(u16 count) { maxItemsPerSector = count; }
    u16 GetMaxItemsPerSector() const { return maxItemsPerSector; }
    void SetMaxDepth(u16 depth) { maxDepth = depth > kMaxDepthLimit ? kMaxDepthLimit : depth; }
    u16 GetMaxDepth() const { return maxDepth; }
    void SetLimits(const BoundingBox &box) { limits = box; }
    const BoundingBox &GetLimits() const { return limits; }
    void SetTerrainBounded(bool on) { SetFlag(kFlagTerrainBounded, on); }
    bool IsTerrainBounded() const { return (flags & kFlagTerrainBounded) != 0; }
    void SetSplitAtItemBounds(bool on) { SetFlag(kFlagSplitAtItemBounds, on); }
    bool IsSplitAtItemBounds() const { return (flags & kFlagSplitAtItemBounds) != 0; }
    void SetPVSSampleCount(u16 count) { pvsSampleCount = count < 4 ? 4 : (count > 512 ? 512 : count); }
    u16 GetPVSSampleCount() const { return pvsSampleCount; }
    void SetPVSBounds(const BoundingBox &box) { pvsBounds = box; }
    const BoundingBox &GetPVSBounds() const { return pvsBounds; }
    u32 GetFlags() const { return flags; }

  private:
    enum SplitMode
    {
        kSplitHorizontal,
        kSplitHeight,
        kSplitAnyAxis,
    };
    void SetFlag(u32 flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    BoundingBox ComputeSceneBounds() const;
    // The boxes of the shape objects and terrain chunks wholly inside a sector, objects
    // first in the scene set's order, then chunks in theirs. A child's items are among its
    // parent's, so each split looks only at those, not at the whole scene.
    typedef Array<const BoundingBox *, kMemSectoring> SectorItems;
    // False when the sector count bound left a sector unsplit.
    bool SplitSector(u32 index, u32 budget, const SectorItems &items);
    // Room for two more sectors, the array grown by half again at least.
    bool MakeRoomForChildren();
    // The axis (0 refused) and position of a split of sector `index`.
    u8 ChooseSplit(u32 index, SplitMode mode, const SectorItems &items, f32 &position) const;
    bool ReadSectors(File &file, u32 count);

    Scene *scene;
    Array<SceneSector, kMemSectoring> sectors;
    u32 flags;
    u16 maxDepth;
    u16 maxItemsPerSector;
    Vector3 minSectorSize;
    BoundingBox limits;
    BoundingBox pvsBounds;
    u16 pvsSampleCount;
    u8 visibleStamp;
    u32 leafCount;
    // Exists only while SectorizeWithPVS runs.
    TriangleTree *occluders;
};
