// TerrainChunkTree: the per-frame level-of-detail selection and texture streaming, which
// nodes carry textures, the height and normal queries, the refresh from chunk changes and
// the sectors of the nodes.
#include <cmath>
#include <cstdlib>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"
#include "EngineCore/HighLevel/Terrain/TerrainGridCell.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// a / b, or 0 for an extent of 0.
f32 Fraction(f32 a, f32 b)
{
    return b != 0.0f ? a / b : 0.0f;
}

f32 Length(const Vector3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

f32 SquaredLength(const Vector3 &v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Visible entries first, then near to far; an entry without a distance goes last.
int CompareEntries(const void *a, const void *b)
{
    const TerrainNodeDrawEntry &x = *static_cast<const TerrainNodeDrawEntry *>(a);
    const TerrainNodeDrawEntry &y = *static_cast<const TerrainNodeDrawEntry *>(b);
    if (x.visible != y.visible)
        return x.visible ? -1 : 1;
    // NaN compares false both ways, so it would tie with near and far entries alike and give qsort
    // an inconsistent order. As INFINITY it has one fixed place.
    const f32 dx = std::isnan(x.squaredDistance) ? INFINITY : x.squaredDistance;
    const f32 dy = std::isnan(y.squaredDistance) ? INFINITY : y.squaredDistance;
    return dx < dy ? -1 : (dy < dx ? 1 : 0);
}

// A slot without a texture name needs nothing, so a node with no names at all counts as complete.
bool SlotsComplete(const TerrainChunkTreeNode &node)
{
    for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
    {
        if (!node.textureNames[slot].IsEmpty() && !node.textures[slot])
            return false;
    }
    return true;
}
} // namespace

// Where a point falls: its chunk (null past the chunks) and its fractions inside it.
struct TerrainChunkTree::ChunkPoint
{
    const TerrainChunk *chunk;
    f32 u;
    f32 v;
};

// ---- Level of detail ----

void TerrainChunkTree::Update(const Array<Object *> &cameras)
{
    // These early exits leave the last draw list and status in place, while the exit further down
    // empties the list.
    if (!terrain || cameras.count == 0)
        return;
    cameraPositions.Clear(false);
    cameraFrustums.Clear(false);
    cameraScales.Clear(false);
    for (u32 i = 0; i < cameras.count; ++i)
    {
        const Object *camera = cameras.items[i];
        const ObjectCameraAttributes *attributes =
            camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
                   : nullptr;
        if (!attributes)
            continue;
        cameraPositions.Add(camera->transform.GetGlobalTranslation());
        cameraFrustums.Add(attributes->frustum);
        cameraScales.Add(attributes->inverseViewPlaneScale);
    }
    drawList.Clear(false);
    // The three arrays are read with one shared index, so they must stay parallel. With no usable
    // camera, or with unequal counts, the frame ends with an empty list and status 1.
    if (cameraPositions.count == 0 || cameraPositions.count != cameraFrustums.count ||
        cameraPositions.count != cameraScales.count)
    {
        status = 1.0f;
        return;
    }

    bounds = terrain->GetBounds();
    Scene *scene = terrain->GetScene();
    if (textureFolder.IsEmpty() && scene)
        textureFolder = scene->name.GetDirectoryPart(false, true);
    // The first game's option; the quality stays as it is without a game.
    u8 wanted = quality;
    if (WorldGameHooks *game = WorldContext::Get().game)
        game->GetTerrainsQuality(wanted);
    // A new quality is applied before the selection, because AppendEntry copies the texture
    // pointers of the nodes and must not pick up ones that are about to be released.
    if (wanted != quality)
    {
        quality = wanted;
        ApplyTerrainsQuality();
    }

    if (drawList.capacity < terrain->GetChunkCount())
        drawList.SetCapacity(terrain->GetChunkCount());
    for (u32 i = 0; i < roots.count; ++i)
    {
        // False means that the root was not refined and nothing was listed for it, so it is drawn
        // whole.
        if (!SelectNodes(roots.items[i]))
            AppendEntry(roots.items[i]);
    }
    // Sorting comes before streaming: StreamTextures walks the list in order and limits its loads,
    // so near visible nodes get the first chance.
    if (drawList.count > 1)
        std::qsort(drawList.items, drawList.count, sizeof(TerrainNodeDrawEntry), CompareEntries);
    StreamTextures();
}

// Returns false when the node is too small on screen for every camera, which leaves listing it to
// the caller. True means that the node's whole area is already in the draw list, through itself or
// its descendants.
bool TerrainChunkTree::SelectNodes(u32 index)
{
    const TerrainChunkTreeNode &node = *nodes.items[index];
    const Vector3 centre = node.bounds.GetCenter();
    const f32 diagonal = Length(node.bounds.max - node.bounds.min);
    bool refined = false;
    for (u32 c = 0; c < cameraPositions.count && !refined; ++c)
    {
        const f32 distance = Length(cameraPositions.items[c] - centre);
        // The ratio grows with the node's size and falls with distance: a diagonal of 100 seen
        // from 400 away at scale 1 gives 0.25, which refines for thresholds up to 0.25. The clamp
        // to 0..1 also turns a NaN into 0. One camera is enough.
        const f32 ratio = diagonal * Math::SafeInverse(distance) * cameraScales.items[c];
        refined = lodThreshold <= std::fmin(std::fmax(ratio, 0.0f), 1.0f);
    }
    if (!refined)
        return false;
    bool childRefined[4] = {false, false, false, false};
    bool anyRefined = false;
    for (u32 k = 0; k < 4; ++k)
    {
        // Each child is visited even after one has been refined, since the recursion is what adds
        // the entries below it.
        if (node.children[k] >= 0)
            childRefined[k] = SelectNodes((u32)node.children[k]);
        anyRefined = anyRefined || childRefined[k];
    }
    // With no refined child the node itself is detailed enough, and a refined leaf ends here too.
    // Its children are not drawn, so what their subtrees hold is unloaded.
    if (!anyRefined)
    {
        AppendEntry(index);
        for (s32 child : node.children)
        {
            if (child >= 0)
                UnloadSubtree((u32)child);
        }
        return true;
    }
    for (u32 k = 0; k < 4; ++k)
    {
        // Refined children have listed their own area, so the others are added to close the gaps.
        // With child 0 refined, children 1 to 3 are appended here and the parent is not drawn.
        if (node.children[k] >= 0 && !childRefined[k])
            AppendEntry((u32)node.children[k]);
    }
    return true;
}

void TerrainChunkTree::AppendEntry(u32 index)
{
    const TerrainChunkTreeNode &node = *nodes.items[index];
    TerrainNodeDrawEntry entry;
    entry.node = index;
    const Vector3 position =
        node.object ? node.object->transform.GetGlobalTranslation() : node.bounds.GetCenter();
    // The distance is the one to the nearest camera, and one frustum that touches the box makes
    // the entry visible. A NaN distance fails the comparison below and leaves INFINITY.
    entry.squaredDistance = INFINITY;
    entry.visible = 0;
    for (u32 c = 0; c < cameraPositions.count; ++c)
    {
        const f32 d = SquaredLength(cameraPositions.items[c] - position);
        if (d < entry.squaredDistance)
            entry.squaredDistance = d;
        if (!entry.visible && cameraFrustums.items[c].IntersectsBox(node.bounds))
            entry.visible = 1;
    }
    for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
        entry.textures[slot] = node.textures[slot];
    // Offset 0 and scale 1 map the node onto the whole of its own textures. FindTexturedAncestor
    // replaces them when an ancestor's textures stand in.
    entry.offsetZ = entry.offsetX = 0.0f;
    entry.scaleZ = entry.scaleX = 1.0f;
    drawList.Add(entry);
}

// Walks the sorted draw list, builds the meshes that are flagged, lends textures of ancestors to
// incomplete nodes and starts loads at a limited rate. Status ends as the share of entries that
// are not waiting.
void TerrainChunkTree::StreamTextures()
{
    PollPendingDownload();
    ++framesSinceLoad;
    u32 pending = 0;
    for (u32 i = 0; i < drawList.count; ++i)
    {
        TerrainNodeDrawEntry &entry = drawList.items[i];
        const TerrainChunkTreeNode &node = *nodes.items[entry.node];
        // This comes before the texture check, so a node with complete textures still gets its
        // mesh rebuilt.
        if (node.flags & TerrainChunkTreeNode::kFlagBuildMesh)
            BuildNodeMesh(entry.node);
        if (SlotsComplete(node))
            continue;
        // The call has two results: it may fill the entry with an ancestor's textures, and it
        // returns an incomplete ancestor to load first, or -1. Coarse textures thus arrive before
        // fine ones and soon cover many nodes.
        const s32 ancestor = FindTexturedAncestor(entry);
        u32 candidate = entry.node;
        if (ancestor != -1)
            candidate = (u32)ancestor;
        else if (!CarriesTextures(entry.node) || (node.flags & TerrainChunkTreeNode::kFlagFailedMask))
            continue;
        // The interval is tested first, so no load is tried too early. A successful load resets
        // the counter, and with an interval above 0 the entries after it then wait for a later
        // frame. A failed try counts as pending and lets the next entry try.
        if (framesSinceLoad < loadInterval || !LoadNodeTextures(candidate))
            ++pending;
        else
            framesSinceLoad = 0;
    }
    // With 10 of 40 entries pending the status is 0.75; an empty list counts as finished.
    status = drawList.count ? 1.0f - (f32)pending / (f32)drawList.count : 1.0f;
}

// Leaves and roots carry textures at any quality, which leaves a fallback at the top of each
// branch. Between them quality 4 uses each level and quality 5 none. Lower values use every (5 -
// quality)th level: quality 2 takes levels divisible by 3.
bool TerrainChunkTree::CarriesTextures(u32 index) const
{
    const TerrainChunkTreeNode &node = *nodes.items[index];
    if (node.IsLeaf() || node.IsRoot() || quality == 4)
        return true;
    // This must stay ahead of the modulo, whose divisor would be 0 for quality 5.
    if (quality == 5)
        return false;
    return (s32)node.level % (5 - (s32)quality) == 0;
}

void TerrainChunkTree::ApplyTerrainsQuality()
{
    for (u32 i = 0; i < nodes.count; ++i)
    {
        // A carrying node with a failed slot falls through as well, so its remaining textures are
        // released along with those of nodes that no longer carry any.
        if (CarriesTextures(i) && !(nodes.items[i]->flags & TerrainChunkTreeNode::kFlagFailedMask))
            continue;
        for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
            ReleaseNodeTexture(i, slot);
    }
}

s32 TerrainChunkTree::FindTexturedAncestor(TerrainNodeDrawEntry &entry) const
{
    const TerrainChunkTreeNode &node = *nodes.items[entry.node];
    s32 remembered = -1;
    // The walk goes from the parent to the root and stops at the first complete ancestor. Each
    // incomplete one overwrites the last, so the result is the highest one below that stop, or the
    // highest of all when none is complete.
    for (s32 a = node.parent; a != -1; a = nodes.items[a]->parent)
    {
        const TerrainChunkTreeNode &ancestor = *nodes.items[a];
        if (!CarriesTextures((u32)a) || (ancestor.flags & TerrainChunkTreeNode::kFlagFailedMask))
            continue;
        if (!SlotsComplete(ancestor))
        {
            remembered = a;
            continue;
        }
        for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
            entry.textures[slot] = ancestor.textures[slot];
        const f32 extentZ = std::fabs(ancestor.bounds.max.z - ancestor.bounds.min.z);
        const f32 extentX = std::fabs(ancestor.bounds.max.x - ancestor.bounds.min.x);
        // The window of the node inside the ancestor's textures, as fractions of its extent. For
        // an ancestor from 0 to 400 and a node from 100 to 200, the offset is 0.25 and the scale
        // 0.25.
        entry.offsetZ = Fraction(node.bounds.min.z - ancestor.bounds.min.z, extentZ);
        entry.offsetX = Fraction(node.bounds.min.x - ancestor.bounds.min.x, extentX);
        entry.scaleZ = Fraction(std::fabs(node.bounds.max.z - node.bounds.min.z), extentZ);
        entry.scaleX = Fraction(std::fabs(node.bounds.max.x - node.bounds.min.x), extentX);
        break;
    }
    return remembered;
}

// Rebuilds the boxes of the inner nodes from the leaves upwards. Leaf boxes are the input and stay
// unchanged.
void TerrainChunkTree::UpdateBounds()
{
    struct Walk
    {
        static void Node(Array<TerrainChunkTreeNode *, kMemTerrain> &nodes, u32 index)
        {
            TerrainChunkTreeNode &node = *nodes.items[index];
            if (node.IsLeaf())
                return;
            // The first child's box is assigned, not merged, so that the old box is dropped and a
            // node can shrink as well as grow.
            bool first = true;
            for (s32 child : node.children)
            {
                if (child < 0)
                    continue;
                Node(nodes, (u32)child);
                if (first)
                    node.bounds = nodes.items[child]->bounds;
                else
                    node.bounds.Merge(nodes.items[child]->bounds);
                first = false;
            }
        }
    };
    for (u32 i = 0; i < roots.count; ++i)
        Walk::Node(nodes, roots.items[i]);
}

// ---- Queries ----

TerrainChunkTree::AxisPoint TerrainChunkTree::LocateOnAxis(f32 coordinate, bool alongZ) const
{
    const u32 cells = alongZ ? chunkRows : chunkColumns;
    const f32 low = alongZ ? bounds.min.z : bounds.min.x;
    const f32 extent = std::fabs(alongZ ? bounds.max.z - bounds.min.z : bounds.max.x - bounds.min.x);
    AxisPoint point;
    // For 4 cells over 0 to 400, coordinate 250 gives 2.5 and so cell 2. Coordinates outside the
    // bounds take the first or last cell.
    point.cell =
        cells ? TerrainClampedIndex(Fraction((f32)cells * (coordinate - low), extent), cells - 1) : 0;
    const f32 size = (f32)chunkSize;
    // The fraction is measured in chunk sizes from the cell's start: 250 in cell 2 with size 100
    // gives 0.5. It is not clamped, so 450 stays in cell 3 with 1.5. Cell and fraction agree as
    // long as the bounds span cells times chunkSize.
    point.fraction = Fraction(coordinate - low - (f32)point.cell * size, size);
    return point;
}

bool TerrainChunkTree::FindChunkPoint(f32 x, f32 z, ChunkPoint &point) const
{
    point = {nullptr, 0.0f, 0.0f};
    if (!terrain || chunkColumns == 0 || chunkRows == 0)
        return false;
    const AxisPoint column = LocateOnAxis(x, false);
    const AxisPoint row = LocateOnAxis(z, true);
    // Chunks lie row after row along X. The index is formed in 64 bits so that a large grid cannot
    // wrap round to a valid chunk.
    const u64 index = column.cell + (u64)chunkColumns * row.cell;
    point.chunk = index < terrain->GetChunkCount() ? terrain->GetChunk((u32)index) : nullptr;
    point.u = column.fraction;
    point.v = row.fraction;
    return point.chunk != nullptr;
}

const TerrainHeightSample *TerrainChunkTree::SampleAt(const AxisPoint &x, const AxisPoint &z) const
{
    if (!terrain || chunkColumns == 0 || chunkRows == 0)
        return nullptr;
    const u64 index = x.cell + (u64)chunkColumns * z.cell;
    if (index >= terrain->GetChunkCount())
        return nullptr;
    const TerrainChunkHeights &block = terrain->GetChunk((u32)index)->heights;
    const u32 n = block.GetResolution();
    if (n == 0)
        return nullptr;
    // The step is truncated, not rounded: with 33 samples a side, fraction 0.5 gives step 16 and
    // 0.99 gives 31. A fraction outside 0..1 lands on an edge sample.
    const u32 xStep = TerrainClampedIndex(x.fraction * (f32)(n - 1), n - 1);
    const u32 zStep = TerrainClampedIndex(z.fraction * (f32)(n - 1), n - 1);
    return &block.GetSample(zStep, xStep);
}

const TerrainHeightSample *TerrainChunkTree::FindNearestSample(f32 x, f32 z) const
{
    if (!terrain || chunkColumns == 0 || chunkRows == 0)
        return nullptr;
    return SampleAt(LocateOnAxis(x, false), LocateOnAxis(z, true));
}

f32 TerrainChunkTree::GetHeight(f32 x, f32 z, bool interpolate) const
{
    if (interpolate)
    {
        ChunkPoint point;
        // The block takes the Z fraction first, hence v before u. A point without a chunk has
        // height 0.
        return FindChunkPoint(x, z, point) ? point.chunk->heights.GetHeight(point.v, point.u) : 0.0f;
    }
    const TerrainHeightSample *sample = FindNearestSample(x, z);
    return sample ? sample->height : 0.0f;
}

Vector3 TerrainChunkTree::GetNormal(f32 x, f32 z, bool interpolate) const
{
    if (interpolate)
    {
        ChunkPoint point;
        if (FindChunkPoint(x, z, point))
            return point.chunk->heights.GetNormal(point.v, point.u);
        // As a block without samples answers.
        return TerrainChunkHeights().GetNormal(0.0f, 0.0f);
    }
    const TerrainHeightSample *sample = FindNearestSample(x, z);
    if (!sample)
        return {0.0f, 0.0f, 0.0f};
    // Scales the stored components so that 127 becomes 1. The result is not normalised again.
    const f32 k = 1.0f / 127.0f;
    return {sample->nx * k, sample->ny * k, sample->nz * k};
}

// ---- Refresh and sectors ----

void TerrainChunkTree::RefreshFromChunks()
{
    if (!terrain)
        return;
    for (u32 i = 0; i < roots.count; ++i)
        RefreshNode(roots.items[i]);
}

// Changes are found at the leaves, which alone refer to a chunk here, and each changed leaf then
// marks its ancestors up to the root.
void TerrainChunkTree::RefreshNode(u32 index)
{
    TerrainChunkTreeNode &node = *nodes.items[index];
    if (!node.IsLeaf())
    {
        for (s32 child : node.children)
        {
            if (child >= 0)
                RefreshNode((u32)child);
        }
        return;
    }
    // Removing a chunk does not renumber the leaves: a leaf whose chunk is gone stays.
    const TerrainChunk *chunk = terrain->GetChunk((u32)node.chunk);
    const u32 bits = chunk ? chunk->flags & TerrainChunk::kFlagsModified : 0;
    if (!bits)
        return;
    // `bits` was copied beforehand, so the steps below still know what changed after the flags are
    // turned off on the chunk one at a time.
    for (u32 bit = TerrainChunk::kFlagGeometryModified; bit <= TerrainChunk::kFlagTexture3Modified; bit <<= 1)
    {
        if (bits & bit)
            terrain->SetChunkModified((u32)node.chunk, bit, false, false);
    }
    const bool heights = (bits & TerrainChunk::kFlagGeometryModified) != 0;
    if (heights)
    {
        FlushCaches();
        node.flags |= TerrainChunkTreeNode::kFlagBuildMesh;
    }
    bool slotChanged[TerrainChunkTreeNode::kTextureSlotCount];
    for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
    {
        // The shift relies on the texture flags being consecutive bits in slot order.
        slotChanged[slot] = (bits & (TerrainChunk::kFlagTexture1Modified << slot)) != 0;
        if (!slotChanged[slot])
            continue;
        ReleaseNodeTexture(index, slot);
        FlushCaches();
        node.textureNames[slot] = chunk->GetTextureName(slot);
        // Without this a slot that failed under its old name would keep the node out of streaming,
        // and the new texture would not be tried.
        node.flags &= ~TerrainChunkTreeNode::FailedFlag(slot);
    }
    // Ancestors cover the same ground, so their meshes and the changed texture slots are stale
    // too. Their texture names stay, which lets streaming load the slots again.
    for (s32 a = node.parent; a != -1; a = nodes.items[a]->parent)
    {
        TerrainChunkTreeNode &ancestor = *nodes.items[a];
        if (heights)
            ancestor.flags |= TerrainChunkTreeNode::kFlagBuildMesh;
        for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
        {
            if (!slotChanged[slot])
                continue;
            ancestor.flags &= ~TerrainChunkTreeNode::FailedFlag(slot);
            ReleaseNodeTexture((u32)a, slot);
        }
    }
}

void TerrainChunkTree::UpdateSectors()
{
    Scene *scene = terrain ? terrain->GetScene() : nullptr;
    SceneSectorManager *sectors = scene ? scene->GetSectorManager() : nullptr;
    if (!sectors)
        return;
    for (u32 i = 0; i < nodes.count; ++i)
    {
        TerrainChunkTreeNode &node = *nodes.items[i];
        // Nodes without an object have nothing to place in a sector.
        if (node.object)
            sectors->UpdateObjectSector(node.object, &node.bounds);
    }
}
