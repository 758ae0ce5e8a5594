// SceneSectorManager: building the sector tree, the lookups, frustum stamping, and the
// stored form of the scene file's sector section.
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Divides a scene's space into a binary tree of boxes and finds the sectors for a point, an
// object's box or a frustum. Sectorize derives the root box from terrain and shapes, splits it
// recursively and then places the scene's objects; Load can fill the same array from a file
// instead. Sectors refer to each other by index into that one array, parents ahead of their
// children, so the links survive a move of the array while references into it do not. A sector may
// own a SceneSectorPVS, which Clear frees.
constexpr f32 kTolerance = 1e-6f;
// The bytes of a stored sector without its set: three indices, axis, split, set size, box.
constexpr u32 kSectorRecordBytes = 4 * 3 + 1 + 4 + 4 + 4 * 6;

// Axes count from 0 here, and a number other than 0 or 1 means z. SceneSector::axis is one higher,
// with 0 for no split, so callers subtract 1 first.
f32 Component(const Vector3 &v, u32 axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

void SetComponent(Vector3 &v, u32 axis, f32 value)
{
    (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
}

// The faces belong to the box, so a point on the plane between two children lies in both.
bool Contains(const BoundingBox &box, const Vector3 &p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// The item lies wholly in the box, with the tolerance on every face.
bool HoldsItem(const BoundingBox &box, const BoundingBox &item)
{
    for (u32 axis = 0; axis < 3; ++axis)
    {
        // For a box starting at 0, an item starting at -0.0000005 still counts as inside, one
        // starting at -0.1 does not.
        if (Component(box.min, axis) > Component(item.min, axis) + kTolerance ||
            Component(item.max, axis) - kTolerance > Component(box.max, axis))
            return false;
    }
    return true;
}

// The result is a leaf without a set. SplitSector adds the links once the children exist;
// ReadSectors overwrites them with the stored ones.
SceneSector MakeSector(s32 parent, u16 depth, const BoundingBox &box)
{
    SceneSector sector;
    sector.parent = parent;
    sector.child0 = -1;
    sector.child1 = -1;
    sector.depth = depth;
    sector.visibleStamp = 0;
    sector.axis = 0;
    sector.split = 0.0f;
    sector.box = box;
    sector.pvs = nullptr;
    return sector;
}

void ReadBox(File &file, BoundingBox &box)
{
    file.ReadVector3(&box.min.x);
    file.ReadVector3(&box.max.x);
}

void WriteBox(File &file, const BoundingBox &box)
{
    file.WriteVector3(&box.min.x);
    file.WriteVector3(&box.max.x);
}

const SceneObjectSet &ShapeObjects(const Scene *scene)
{
    return scene->GetKindSet(Object::kKindShape);
}

// The item boxes of a list (`itemAt` gives each) wholly inside `box`, in their order, added
// to `inside`; false when the list could not be made.
template <typename ItemAt>
bool GatherItems(u32 count, ItemAt itemAt, const BoundingBox &box,
                 Array<const BoundingBox *, kMemSectoring> &inside)
{
    // Makes room for the case that every item lies inside, on top of what the list already holds.
    // Sectorize relies on this appending to put the terrain chunks behind the shapes.
    if (count != 0 && !inside.SetCapacity(inside.count + count))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        const BoundingBox *item = itemAt(i);
        if (HoldsItem(box, *item))
            inside.Add(item);
    }
    return true;
}

// The items of a child sector among its parent's.
bool GatherChildItems(const Array<const BoundingBox *, kMemSectoring> &items, const BoundingBox &box,
                      Array<const BoundingBox *, kMemSectoring> &inside)
{
    return GatherItems(
        items.count, [&items](u32 i) { return items.items[i]; }, box, inside);
}
} // namespace

// The tree starts empty and without a scene, and Sectorize returns false until there is one. A
// maxItemsPerSector of 0 switches off the item limit in ChooseSplit.
SceneSectorManager::SceneSectorManager()
    : scene(nullptr), flags(0), maxDepth(10),
      maxItemsPerSector(0), minSectorSize{16.0f, 16.0f, 16.0f}, limits{{-10000.0f, -10000.0f, -10000.0f},
                                                                       {10000.0f, 10000.0f, 10000.0f}},
      pvsBounds(limits), pvsSampleCount(8), visibleStamp(0), leafCount(0), occluders(nullptr)
{
}

SceneSectorManager::~SceneSectorManager()
{
    ReleaseOccluders();
    Clear();
}

void SceneSectorManager::FreeAllPVS()
{
    for (u32 i = 0; i < sectors.count; ++i)
    {
        QEL_DELETE(sectors.items[i].pvs);
        sectors.items[i].pvs = nullptr;
    }
}

void SceneSectorManager::Clear()
{
    // The sets hang on raw pointers in the sectors, so they must be freed while the array still
    // lists them.
    FreeAllPVS();
    sectors.Clear(true);
    leafCount = 0;
    flags &= ~kFlagPVSComplete;
}

bool SceneSectorManager::SetMinSectorSize(const Vector3 &size)
{
    minSectorSize = size;
    bool kept = true;
    for (u32 axis = 0; axis < 3; ++axis)
    {
        // Negated so that NaN, which fails the comparison, is raised to the floor too; a plain
        // less-than would let it through.
        if (!(Component(size, axis) >= kMinSectorSizeFloor))
        {
            SetComponent(minSectorSize, axis, kMinSectorSizeFloor);
            kept = false;
        }
    }
    return kept;
}

// ---- Building ----

bool SceneSectorManager::Sectorize()
{
    if (!scene)
        return false;
    Clear();
    // Room for the whole tree of this depth, so that splitting seldom moves the array.
    const u64 reserve = (u64)1 << (maxDepth + 1);
    // For depth 10 this reserves 1 << 11 = 2048 places, enough for the 2047 sectors of a full
    // tree. The result can be ignored: Add reports a failure for the root, and MakeRoomForChildren
    // asks again for the rest.
    sectors.SetCapacity((u32)(reserve < kMaxSectorCount ? reserve : kMaxSectorCount));
    if (sectors.Add(MakeSector(-1, 0, ComputeSceneBounds())) == kNoIndex)
        return false;
    const SceneObjectSet &shapes = ShapeObjects(scene);
    const Terrain *terrain = scene->GetTerrain();
    // Use this reference only before SplitSector, which may move the array. The gathered pointers
    // lead to boxes of objects and chunks, not of sectors, so they stay good during the splitting.
    const BoundingBox &root = sectors.items[0].box;
    SectorItems items;
    bool gathered = GatherItems(
        shapes.GetCount(), [&shapes](u32 i) { return &shapes.GetAt(i)->worldBox; }, root, items);
    if (gathered && terrain)
        gathered = GatherItems(
            terrain->GetChunkCount(), [terrain](u32 i) { return &terrain->GetChunk(i)->box; }, root, items);
    // Reaching the bound only makes the tree coarser, so the function carries on and returns true.
    // When the items could not be listed, the budget of 0 leaves the root as the only leaf.
    if (!SplitSector(0, gathered ? maxDepth : 0, items))
        Log::WarningF(kLogLoadSave, "Scene '%s' sector tree stopped at its bound of %u sectors",
                      scene->name.GetBuffer(), kMaxSectorCount);
    // Every object is placed again, not just the shapes, because the indices they hold refer to
    // the tree that Clear removed.
    for (u32 i = 0; i < scene->GetObjectCount(); ++i)
    {
        Object *object = scene->GetObjectAt(i);
        UpdateObjectSector(object, &object->worldBox);
    }
    if (Terrain *owned = scene->GetTerrain())
        owned->GetChunkTree().UpdateSectors();
    Log::MessageF(kLogNone, "Scene '%s' successfully sectorized (%d sectors)", scene->name.GetBuffer(),
                  (int)sectors.count);
    return true;
}

BoundingBox SceneSectorManager::ComputeSceneBounds() const
{
    BoundingBox box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    const SceneObjectSet &shapes = ShapeObjects(scene);
    const Terrain *terrain = scene->GetTerrain();
    if (terrain && terrain->GetChunkCount() != 0)
    {
        // The terrain bounds the tree, with room above and below; objects widen it in
        // height only when the tree is bounded by the terrain.
        box = terrain->GetBounds();
        // Taken before either side moves, so both margins are equal: a terrain from 0 to 100 gives
        // -10 to 110.
        const f32 height = box.max.y - box.min.y;
        box.min.y -= 0.1f * height;
        box.max.y += 0.1f * height;
        // With the flag set, an object that sticks out beside the terrain does not widen the root,
        // and UpdateObjectSector gives it sector -1.
        const bool heightOnly = (flags & kFlagTerrainBounded) != 0;
        for (u32 i = 0; i < shapes.GetCount(); ++i)
        {
            const BoundingBox &item = shapes.GetAt(i)->worldBox;
            if (!heightOnly)
            {
                box.Merge(item);
                continue;
            }
            for (f32 y : {item.min.y, item.max.y})
            {
                box.min.y = std::fmin(box.min.y, y);
                box.max.y = std::fmax(box.max.y, y);
            }
        }
    }
    else if (shapes.GetCount() != 0)
    {
        // An inside-out box, so that the first merge takes over the item's bounds and the origin
        // is not drawn in.
        box = {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
        for (u32 i = 0; i < shapes.GetCount(); ++i)
            box.Merge(shapes.GetAt(i)->worldBox);
    }
    if (box.IsZero())
        return box;
    for (u32 axis = 0; axis < 3; ++axis)
    {
        const f32 low = Component(box.min, axis), high = Component(box.max, axis);
        // With a minimum of 16, an extent from 10 to 14 is 12 short and grows by 6 on each side,
        // to 4 and 20.
        const f32 shortfall = Component(minSectorSize, axis) - (high - low);
        if (shortfall > 0.0f)
        {
            SetComponent(box.min, axis, low - shortfall * 0.5f);
            SetComponent(box.max, axis, high + shortfall * 0.5f);
        }
        // Clamping follows the padding, so the limits win over the minimum size where the two
        // conflict.
        const f32 clampedLow = Component(box.min, axis), clampedHigh = Component(box.max, axis);
        SetComponent(box.min, axis, std::fmax(clampedLow, Component(limits.min, axis)));
        SetComponent(box.max, axis, std::fmin(clampedHigh, Component(limits.max, axis)));
    }
    return box;
}

// `budget` is the number of levels that may still be added below this sector. The result is false
// only when kMaxSectorCount prevented a split here or further down; a leaf left for lack of memory
// does not count as that.
bool SceneSectorManager::SplitSector(u32 index, u32 budget, const SectorItems &items)
{
    f32 position = 0.0f;
    u8 axis = 0;
    if (budget != 0)
    {
        if (scene->GetTerrain())
        {
            // Over terrain the ground plan is divided first; height is cut only where the longer
            // horizontal axis allows no cut.
            axis = ChooseSplit(index, kSplitHorizontal, items, position);
            if (!axis)
                axis = ChooseSplit(index, kSplitHeight, items, position);
        }
        else
            axis = ChooseSplit(index, kSplitAnyAxis, items, position);
    }
    // Past the sector bound, or without room for both children, the sector stays a leaf.
    const bool bounded = axis && sectors.count > kMaxSectorCount - 2;
    // Room is asked for last, so a sector that stays a leaf for another reason does not grow the
    // array.
    if (!axis || bounded || !MakeRoomForChildren())
    {
        ++leafCount;
        sectors.items[index].axis = 0;
        sectors.items[index].split = 0.0f;
        return !bounded;
    }
    const SceneSector parent = sectors.items[index];
    SceneSector child0 = MakeSector((s32)index, (u16)(parent.depth + 1), parent.box);
    SceneSector child1 = child0;
    // child0 takes the high side and child1 the low one: a range of 0 to 100 cut at 50 gives 50 to
    // 100 and 0 to 50. FindSectorForBox depends on this order.
    SetComponent(child0.box.min, axis - 1, position);
    SetComponent(child1.box.max, axis - 1, position);
    const u32 first = sectors.Add(child0);
    const u32 second = sectors.Add(child1);
    // Do not use this reference after the recursive calls below, since they may move the array.
    // The child boxes passed on are local copies for the same reason.
    SceneSector &split = sectors.items[index];
    split.child0 = (s32)first;
    split.child1 = (s32)second;
    split.axis = axis;
    split.split = position;
    // A child whose items cannot be listed is left a leaf.
    bool whole;
    {
        // The block ends this list's life before the one for child1 is made, so each level holds
        // one list at a time. An item that straddles the plane enters neither list and no longer
        // influences splits further down.
        SectorItems inside;
        const bool gathered = GatherChildItems(items, child0.box, inside);
        whole = SplitSector(first, gathered ? budget - 1 : 0, inside);
    }
    SectorItems inside;
    const bool gathered = GatherChildItems(items, child1.box, inside);
    // The call stands before `whole` on purpose: the other way round, a bound met under child0
    // would skip child1 and leave it out of leafCount.
    return SplitSector(second, gathered ? budget - 1 : 0, inside) && whole;
}

bool SceneSectorManager::MakeRoomForChildren()
{
    // Both places are secured before either child is added, so a sector cannot end up with just
    // one.
    if (sectors.capacity - sectors.count >= 2)
        return true;
    // Geometric growth keeps a tree that outgrows its reservation from copying the array
    // at every few splits.
    const u32 half = sectors.capacity / 2;
    // At a full capacity of 2048 it asks for 1024 more, and if that fails for just the 2 needed
    // now.
    return sectors.Grow(half > 2 ? half : 2) || sectors.Grow(2);
}

u8 SceneSectorManager::ChooseSplit(u32 index, SplitMode mode, const SectorItems &items, f32 &position) const
{
    const BoundingBox box = sectors.items[index].box;
    const bool atItemBounds = (flags & kFlagSplitAtItemBounds) != 0;
    // No split is reported as 0, with `position` left untouched.
    if ((maxItemsPerSector != 0 && items.count <= maxItemsPerSector) || (atItemBounds && items.count == 0))
        return 0;
    const Vector3 extent = box.max - box.min;
    u32 axis;
    // On a tie the horizontal mode takes z. With free choice, x must be strictly the longest, and
    // a cube is cut along z.
    if (mode == kSplitHeight)
        axis = 1;
    else if (mode == kSplitHorizontal)
        axis = extent.z < extent.x ? 0 : 2;
    else if (extent.y < extent.x && extent.z < extent.x)
        axis = 0;
    else if (extent.y >= extent.x && extent.z < extent.y)
        axis = 1;
    else
        axis = 2;
    const f32 low = Component(box.min, axis), size = Component(extent, axis);
    f32 ratio = 0.5f;
    if (atItemBounds)
    {
        const f32 centre = Component(box.GetCenter(), axis);
        // The search starts from the box diagonal and keeps the item face nearest the centre. In a
        // range of 0 to 100, an item from 30 to 45 offers distances 20 and 5, so the ratio becomes
        // 0.45 and the cut falls at 45.
        f32 best = std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z);
        for (u32 i = 0; i < items.count; ++i)
        {
            const BoundingBox &item = *items.items[i];
            for (const Vector3 *corner : {&item.min, &item.max})
            {
                const f32 d = std::fabs(Component(*corner, axis) - centre);
                if (d < best)
                {
                    ratio = (Component(*corner, axis) - low) / size;
                    best = d;
                }
            }
        }
        // Refuses cuts that would shave off a sliver. The negated form also catches the NaN that 0
        // / 0 gives when the box is flat along this axis.
        if (!(ratio >= 0.05f && ratio <= 0.95f))
            return 0;
    }
    const f32 offset = ratio * size;
    // With a minimum of 16, a range of 40 is halved at 20, but the resulting 20 would be cut at 10
    // and is refused.
    if (!(offset >= Component(minSectorSize, axis)))
        return 0;
    position = low + offset;
    return (u8)(axis + 1);
}

// ---- Lookups ----

void SceneSectorManager::UpdateObjectSector(Object *object, const BoundingBox *box)
{
    // Without a tree the object keeps the sector value it had.
    if (sectors.count == 0)
        return;
    const BoundingBox &itemBox = box ? *box : object->worldBox;
    const BoundingBox &root = sectors.items[0].box;
    for (u32 axis = 0; axis < 3; ++axis)
    {
        if (Component(itemBox.min, axis) + kTolerance < Component(root.min, axis) ||
            Component(itemBox.max, axis) - kTolerance > Component(root.max, axis))
        {
            // AreSectorsRelated treats -1 as related to everything, so an object outside the tree
            // is not ruled out by its sector.
            object->sector = -1;
            return;
        }
    }
    object->sector = FindSectorForBox(0, itemBox);
}

s32 SceneSectorManager::FindSectorForBox(s32 start, const BoundingBox &box) const
{
    // Descends while one child holds the whole box and returns the last sector reached, which need
    // not be a leaf.
    s32 s = start;
    while (s >= 0 && (u32)s < sectors.count)
    {
        const SceneSector &sector = sectors.items[s];
        if (sector.axis < 1 || sector.axis > 3)
            break;
        const u32 axis = sector.axis - 1u;
        // With the split at 50, a box from 60 to 70 goes to child0 and one from 20 to 30 to
        // child1, while 45 to 55 stays here. A flat box lying on the plane goes to child0, which
        // is tested first.
        if (sector.split <= Component(box.min, axis) + kTolerance)
            s = sector.child0;
        else if (sector.split >= Component(box.max, axis) - kTolerance)
            s = sector.child1;
        else
            break;
    }
    return s;
}

s32 SceneSectorManager::FindSector(const Vector3 &point) const
{
    if (sectors.count == 0 || !Contains(sectors.items[0].box, point))
        return -1;
    return FindLeaf(0, point);
}

s32 SceneSectorManager::FindLeaf(s32 start, const Vector3 &point) const
{
    // `start` must be a valid index, as it is not checked here. A point on the plane between two
    // children ends up in child0, and where neither child holds it the current sector is the
    // answer.
    s32 s = start;
    // Children always come after their parent, so the walk ends.
    for (;;)
    {
        const SceneSector &sector = sectors.items[s];
        if (sector.child0 != -1 && Contains(sectors.items[sector.child0].box, point))
            s = sector.child0;
        else if (sector.child1 == -1)
            return s;
        else if (Contains(sectors.items[sector.child1].box, point))
            s = sector.child1;
        else
            return s;
    }
}

bool SceneSectorManager::AreSectorsRelated(s32 a, s32 b) const
{
    // True when one sector is the other or one of its ancestors.
    if (a == b || a == -1 || b == -1)
        return true;
    if ((u32)a >= sectors.count || (u32)b >= sectors.count)
        return false;
    // The deeper sector climbs until both depths agree. From depths 3 and 1, `a` rises two levels
    // and then equals `b` only if `b` was its ancestor; two siblings never meet.
    while (a != -1 && sectors.items[a].depth > sectors.items[b].depth)
        a = sectors.items[a].parent;
    while (b != -1 && a != -1 && sectors.items[b].depth > sectors.items[a].depth)
        b = sectors.items[b].parent;
    return a == b;
}

bool SceneSectorManager::PVSBoundsContain(const Vector3 &point) const
{
    return Contains(pvsBounds, point);
}

namespace
{
void StampFrom(Array<SceneSector, kMemSectoring> &sectors, s32 s, const Frustum &frustum, u8 stamp)
{
    // A sector outside the frustum ends its branch, so nothing below it is stamped. child0 is
    // handled by recursion and child1 by the loop, which keeps the stack shallower.
    while (frustum.IntersectsBox(sectors.items[s].box))
    {
        SceneSector &sector = sectors.items[s];
        sector.visibleStamp = stamp;
        if (sector.child0 != -1)
            StampFrom(sectors, sector.child0, frustum, stamp);
        if (sector.child1 == -1)
            return;
        s = sector.child1;
    }
}
} // namespace

bool SceneSectorManager::StampVisibleSectors(const Frustum &frustum)
{
    if (sectors.count == 0)
        return false;
    // A new number sets this pass apart from the previous one without a walk to reset the old
    // stamps.
    ++visibleStamp;
    StampFrom(sectors, 0, frustum, visibleStamp);
    return true;
}

bool SceneSectorManager::GetHighestChunkTop(const BoundingBox &box, f32 &top) const
{
    const Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (!terrain)
        return false;
    f32 highest = FLT_MIN;
    bool found = false;
    for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
    {
        const BoundingBox &chunk = terrain->GetChunk(i)->box;
        if (HoldsItem(box, chunk) && chunk.max.y > highest)
        {
            highest = chunk.max.y;
            found = true;
        }
    }
    // `top` is written only on success, so a caller's default survives a false result.
    if (found)
        top = highest;
    return found;
}

// ---- Stored form ----

bool SceneSectorManager::Save(File &file) const
{
    file.WriteUInt32(flags);
    file.WriteUInt16(maxDepth);
    file.WriteUInt16(maxItemsPerSector);
    file.WriteVector3(&minSectorSize.x);
    file.WriteUInt16(pvsSampleCount);
    // Load reads this number and drops it, but the field must stay so that the bounds behind it
    // line up.
    file.WriteUInt16(1);
    WriteBox(file, pvsBounds);
    file.WriteUInt32(sectors.count);
    for (u32 i = 0; i < sectors.count; ++i)
    {
        // The depth is not written, because ReadSectors works it out from the parent.
        const SceneSector &sector = sectors.items[i];
        file.WriteInt32(sector.parent);
        file.WriteInt32(sector.child0);
        file.WriteInt32(sector.child1);
        file.WriteByte(sector.axis);
        file.WriteFloat(sector.split);
        const u32 pvsSize = sector.pvs ? sector.pvs->GetSize() : 0;
        file.WriteUInt32(pvsSize);
        if (pvsSize)
            file.WriteBytes(sector.pvs->GetBytes(), 1, pvsSize);
        WriteBox(file, sector.box);
    }
    WriteBox(file, limits);
    return true;
}

bool SceneSectorManager::Load(File &file, u32 sceneVersion)
{
    leafCount = 0;
    // Fields newer than the scene's version are not in the file and must not be read, or
    // everything behind them would shift. They keep their present values: the flags below 30, the
    // sampling fields below 35, the limits below 39.
    if (sceneVersion >= 30)
        file.ReadKept(flags);
    u16 depth = maxDepth;
    file.ReadKept(depth);
    SetMaxDepth(depth);
    file.ReadKept(maxItemsPerSector);
    Vector3 minimum = minSectorSize;
    file.ReadKept(minimum.x);
    file.ReadKept(minimum.y);
    file.ReadKept(minimum.z);
    // Stored sizes pass through the setter, so a file cannot bring in a minimum below the floor.
    if (!SetMinSectorSize(minimum))
        Log::WarningF(kLogLoadSave, "Scene sector minimum size raised to %g", (double)kMinSectorSizeFloor);
    if (sceneVersion >= 35)
    {
        u16 ignored = 0;
        file.ReadKept(pvsSampleCount);
        file.ReadUInt16(&ignored);
        ReadBox(file, pvsBounds);
    }
    u32 count = 0;
    file.ReadUInt32(&count);
    if (count == 0)
        return true;
    if (!ReadSectors(file, count))
    {
        Log::Warning(kLogLoadSave, "Scene sector tree is damaged: it will be built anew");
        // Also frees the sets of the sectors read before the damage was found.
        Clear();
        return false;
    }
    if (sceneVersion >= 39)
    {
        ReadBox(file, limits);
    }
    return true;
}

bool SceneSectorManager::ReadSectors(File &file, u32 count)
{
    Clear();
    // The count is checked against the bytes left before memory is taken for it: at 45 bytes a
    // record, 100 sectors need at least 4500. The 64-bit product cannot wrap around.
    if (count > kMaxSectorCount || (u64)count * kSectorRecordBytes > file.GetRemaining() ||
        !sectors.SetCapacity(count))
        return false;
    // Below eight sectors the expected size is 0, so a stored set in such a small tree counts as
    // damage.
    const u32 setBytes = count >= 8 ? SceneSectorPVS::GetByteCount(count) : 0;
    for (u32 i = 0; i < count; ++i)
    {
        SceneSector sector = MakeSector(-1, 0, BoundingBox());
        u32 pvsSize = 0;
        file.ReadInt32(&sector.parent);
        file.ReadInt32(&sector.child0);
        file.ReadInt32(&sector.child1);
        file.ReadByte(&sector.axis);
        file.ReadFloat(&sector.split);
        if (!file.ReadUInt32(&pvsSize))
            return false;
        // The root has no parent, every other sector an earlier one; children come later,
        // both or neither; a set is as long as the tree needs or absent.
        const bool rootOK = i == 0 ? sector.parent == -1 : (sector.parent >= 0 && (u32)sector.parent < i);
        const bool leaf = sector.child0 == -1 && sector.child1 == -1;
        const bool childrenOK = leaf || (sector.child0 > (s32)i && (u32)sector.child0 < count &&
                                         sector.child1 > (s32)i && (u32)sector.child1 < count);
        if (!rootOK || !childrenOK || (pvsSize != 0 && pvsSize != setBytes))
            return false;
        if (i != 0)
        {
            // The parent is already in the array with its depth set, since its index was just
            // checked to be lower than this one.
            const u32 depth = sectors.items[sector.parent].depth + 1u;
            if (depth > 0xFFFFu)
                return false;
            sector.depth = (u16)depth;
        }
        if (pvsSize)
        {
            sector.pvs = QEL_NEW(SceneSectorPVS, kMemSectoring);
            if (!sector.pvs || !sector.pvs->Create(pvsSize) ||
                !file.ReadBytes(sector.pvs->GetBytes(), 1, pvsSize))
            {
                // This sector is not in the array yet, so the caller's Clear would miss its set.
                QEL_DELETE(sector.pvs);
                return false;
            }
        }
        ReadBox(file, sector.box);
        if (leaf)
        {
            // A leftover axis would send FindSectorForBox on to child -1 and lose the leaf it had
            // found.
            sector.axis = 0;
            ++leafCount;
        }
        sectors.Add(sector);
    }
    return true;
}

bool SceneSectorManager::Copy(const SceneSectorManager &other)
{
    // Must come first, as it zeroes leafCount and drops kFlagPVSComplete, both of which are then
    // taken from `other`. The scene pointer is not taken over.
    Clear();
    flags = other.flags;
    maxItemsPerSector = other.maxItemsPerSector;
    maxDepth = other.maxDepth;
    minSectorSize = other.minSectorSize;
    leafCount = other.leafCount;
    pvsSampleCount = other.pvsSampleCount;
    pvsBounds = other.pvsBounds;
    limits = other.limits;
    if (!sectors.SetCapacity(other.sectors.count))
        return true;
    for (u32 i = 0; i < other.sectors.count; ++i)
    {
        SceneSector sector = other.sectors.items[i];
        sector.visibleStamp = 0;
        // The copied pointer still belongs to `other`. Each sector gets a set of its own, because
        // sharing one would free it twice.
        sector.pvs = nullptr;
        const SceneSectorPVS *source = other.sectors.items[i].pvs;
        if (source)
        {
            sector.pvs = QEL_NEW(SceneSectorPVS, kMemSectoring);
            if (sector.pvs && sector.pvs->Create(source->GetSize()))
                std::memcpy(sector.pvs->GetBytes(), source->GetBytes(), source->GetSize());
        }
        sectors.Add(sector);
    }
    return true;
}
