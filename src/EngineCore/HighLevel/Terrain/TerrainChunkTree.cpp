// TerrainChunkTree: building the tree from the chunk grid, its record in the terrain file
// (checked before any node is made), copies and release.
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"

#include <cfloat>
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The same bits as -1 in an s32, so stored parents and chunks cast straight to the signed fields
// of a node and back. A failed array Add answers it too.
constexpr u32 kNone = 0xFFFFFFFFu;
// The least bytes of a stored node (parent, chunk, flags) and of an inner node's part
// (bounds, three empty names, four children).
constexpr u64 kNodeBytes = 12;
// 52 bytes: six floats of bounds, a 4-byte length for each empty name and four 32-bit child
// indices.
constexpr u64 kInnerBytes = 24 + 3 * 4 + 16;

// The nodes BuildNode makes for rows [a, b) and columns [c, d), so that the node array is
// reserved once.
u64 CountNodes(u32 a, u32 b, u32 c, u32 d)
{
    // A range of at most one row and one column is a leaf, an empty range included. This test and
    // the halves below must stay the same as in BuildNode, or the reservation no longer matches
    // the nodes made. A 2 x 2 range gives 1 + 4 = 5 nodes, a 4 x 4 range 1 + 4 * 5 = 21.
    if (a + 1 >= b && c + 1 >= d)
        return 1;
    const u32 g = a + (b - a) / 2;
    const u32 h = c + (d - c) / 2;
    return 1 + CountNodes(a, g, c, h) + CountNodes(g, b, c, h) + CountNodes(a, g, h, d) +
           CountNodes(g, b, h, d);
}

// The minimum lies above the maximum, so the first box merged in sets both corners.
BoundingBox EmptyBox()
{
    return {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};
}
} // namespace

// A node as the record stores it, kept until the whole record has been checked.
struct TerrainChunkTree::StoredNode
{
    // kNone for a root.
    u32 parent;
    // kNone marks an inner node; any other value makes the node a leaf, which stores nothing after
    // its flags.
    u32 chunk;
    u32 flags;
    BoundingBox bounds;
    String names[TerrainChunkTreeNode::kTextureSlotCount];
    // All kNone for a leaf, whose record has no children.
    u32 children[4];
};

// The whole record, read first so that nothing is made from a record that fails.
class TerrainChunkTree::StoredRecord
{
  public:
    // False when the record is cut short or its counts pass the bytes present.
    bool Read(File &file, u32 terrainVersion);
    // Null when the record holds together for `chunkCount` chunks, else why it does not.
    const char *Check(u32 chunkCount) const;

    Array<u32, kMemTerrain> roots;
    Array<StoredNode, kMemTerrain> nodes;
};

// Each count is held against the bytes left before memory is reserved for it, so a short file with
// a large count fails without a large allocation. It looks only at sizes; whether the indices make
// sense is left to Check.
bool TerrainChunkTree::StoredRecord::Read(File &file, u32 terrainVersion)
{
    u16 rootCount = 0;
    if (!file.ReadUInt16(&rootCount) || (u64)rootCount * 2 > file.GetRemaining() ||
        !roots.SetCapacity(rootCount ? rootCount : 1))
        return false;
    for (u32 i = 0; i < rootCount; ++i)
    {
        u16 root = 0;
        if (!file.ReadUInt16(&root))
            return false;
        roots.Add(root);
    }
    u16 nodeCount = 0;
    if (!file.ReadUInt16(&nodeCount) || (u64)nodeCount * kNodeBytes > file.GetRemaining() ||
        !nodes.SetCapacity(nodeCount ? nodeCount : 1))
        return false;
    for (u32 i = 0; i < nodeCount; ++i)
    {
        // The capacity was reserved above for all nodes, so the array does not move while this
        // reference is in use.
        StoredNode &node = nodes.items[nodes.AddEmpty(true)];
        if (!file.ReadUInt32(&node.parent) || !file.ReadUInt32(&node.chunk) || !file.ReadUInt32(&node.flags))
            return false;
        for (u32 &child : node.children)
            child = kNone;
        if (node.chunk != kNone)
            continue;
        if (kInnerBytes > file.GetRemaining() || !file.ReadVector3(&node.bounds.min.x) ||
            !file.ReadVector3(&node.bounds.max.x))
            return false;
        for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
        {
            // Terrain versions up to 17 store two names per inner node; the later slots then stay
            // empty and take no bytes.
            if ((slot < 2 || terrainVersion > 17) && !file.ReadString(node.names[slot]))
                return false;
        }
        for (u32 &child : node.children)
        {
            if (!file.ReadUInt32(&child))
                return false;
        }
    }
    return true;
}

// Two passes, in this order: first each index in a node is checked against its range, then the
// tree is walked from the roots. The walk follows child indices without testing them again, so it
// depends on the first pass.
const char *TerrainChunkTree::StoredRecord::Check(u32 chunkCount) const
{
    const u32 count = nodes.count;
    // A record without roots is accepted only for a terrain without chunks.
    if (roots.count == 0 && chunkCount != 0)
        return "no root";
    for (u32 i = 0; i < count; ++i)
    {
        const StoredNode &node = nodes.items[i];
        if (node.parent != kNone && node.parent >= count)
            return "a parent past the nodes";
        if (node.chunk != kNone && node.chunk >= chunkCount)
            return "a chunk past the chunks";
        for (u32 child : node.children)
        {
            if (node.chunk == kNone && child >= count)
                return "a child past the nodes";
        }
    }
    // From every root down: each node once, each child naming its parent, bounded depth.
    Array<u8, kMemTerrain> reached;
    struct Step
    {
        u32 node;
        u32 depth;
    };
    Array<Step, kMemTerrain> stack;
    if (!reached.SetCapacity(count ? count : 1) || !stack.SetCapacity(count ? count : 1))
        return "not enough memory";
    // The count is set by hand, as the capacity is already there; the loop below then gives each
    // flag its first value.
    reached.count = count;
    for (u32 i = 0; i < count; ++i)
        reached.items[i] = 0;
    for (u32 r = 0; r < roots.count; ++r)
    {
        const u32 root = roots.items[r];
        // The first pass covers the nodes' own indices only, so the root list is tested here,
        // before its first use as an index.
        if (root >= count)
            return "a root past the nodes";
        // Together with the parent test on children below, this keeps a root from also being the
        // child of another node.
        if (nodes.items[root].parent != kNone)
            return "a root with a parent";
        // The stack is empty at this point and a valid root means at least one node, so there is
        // room for the push.
        stack.Add({root, 1});
        while (stack.count)
        {
            const Step step = stack.items[--stack.count];
            // Catches a root listed twice, and a node naming the same child in two slots: both
            // copies are pushed before either is marked, and the second one popped ends here.
            if (reached.items[step.node])
                return "a node reached twice";
            // Roots count as depth 1. The bound also limits the recursion of ComputeLevels, which
            // runs on the nodes made from this record.
            if (step.depth > kMaxStoredDepth)
                return "too deep";
            reached.items[step.node] = 1;
            const StoredNode &node = nodes.items[step.node];
            if (node.chunk != kNone)
                continue;
            for (u32 child : node.children)
            {
                // A child can name just one parent, so two different nodes can't share it.
                if (nodes.items[child].parent != step.node)
                    return "a parent that does not match its children";
                // Each node is pushed at most once before the check above fails, so the
                // stack never passes the node count.
                if (reached.items[child] || stack.count == count)
                    return "a node reached twice";
                stack.Add({child, step.depth + 1});
            }
        }
    }
    return nullptr;
}

// ---- Lifecycle ----

TerrainChunkTree::TerrainChunkTree() : textureCache(kCacheCapacity), meshCache(kCacheCapacity)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    // Stays null when there is no factory or the resource can't be made; the tree lives on without
    // it.
    material =
        factory ? static_cast<GFXMaterial *>(factory->CreateTemporaryResource(kResourceMaterial)) : nullptr;
    if (material)
    {
        material->SetLightingEnabled(true);
        material->SetMaterialFlag(
            GFXMeshInstance::kMaterialCastsShadows | GFXMeshInstance::kMaterialReceivesShadows, true);
        material->SetLightingMode(GFXMaterial::kLightingPerPixel);
    }
}

TerrainChunkTree::~TerrainChunkTree()
{
    Clear();
    if (material)
        material->Release();
    material = nullptr;
}

// Empties the tree but keeps the material, the terrain pointer and the fields taken from the
// terrain, so the tree can be filled again. Copy relies on the terrain pointer outliving this
// call.
void TerrainChunkTree::Clear()
{
    FlushCaches();
    CancelPendingPreload();
    for (u32 i = 0; i < nodes.count; ++i)
    {
        TerrainChunkTreeNode *node = nodes.items[i];
        // Drops the reference the node holds: the one TakeChunk added for a leaf, or the one from
        // creating an inner node's object.
        if (node->object)
            node->object->Release();
        node->object = nullptr;
        for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
        {
            // Takes the node by its index, so it must run while the node is still in the array.
            ReleaseNodeTexture(i, slot);
            node->textureNames[slot].Clear();
        }
        QEL_DELETE(node);
    }
    nodes.Clear(true);
    sharedTextures.Clear(true);
    // Roots and entries would name freed nodes.
    roots.Clear(true);
    drawList.Clear(true);
    depth = 0;
}

// ---- Building ----

TerrainChunkTreeNode *TerrainChunkTree::NewNode(s32 parent, u32 &index)
{
    // Nodes refer to each other by position in the array, and a new node always goes at the end.
    // The index is meaningful only when the result is not null.
    TerrainChunkTreeNode *node = QEL_NEW(TerrainChunkTreeNode, kMemTerrain);
    if (!node)
        return nullptr;
    index = nodes.Add(node);
    // The array did not take the node, so nothing else would free it.
    if (index == kNone)
    {
        QEL_DELETE(node);
        return nullptr;
    }
    node->parent = parent;
    return node;
}

void TerrainChunkTree::TakeTerrainFields(Terrain *owner)
{
    // A plain pointer with no reference taken: the terrain must outlive its use here.
    terrain = owner;
    bounds = owner->GetBounds();
    chunkColumns = owner->GetColumnCount();
    chunkRows = owner->GetRowCount();
    lodThreshold = owner->GetLODSwitchThreshold();
    // A grid without columns has chunks of no size rather than a division by zero.
    const f32 side = chunkColumns ? std::fabs(bounds.max.x - bounds.min.x) / (f32)chunkColumns : 0.0f;
    // Whole units, fraction dropped: a width of 1000 over 16 columns is 62.5 and gives 62. The
    // limits come before the cast because converting a float outside the u32 range is undefined;
    // NaN fails both comparisons and gives 0.
    chunkSize = side >= 4294967295.0f ? 0xFFFFFFFFu : (side > 0.0f ? (u32)side : 0);
}

// Clears first, so a caller that returns false after this leaves no half-built tree behind.
void TerrainChunkTree::FailBuild(const char *why)
{
    Clear();
    Log::WarningF(kLogLoadSave, "Terrain quadtree not built : %s", why);
}

bool TerrainChunkTree::Build(Terrain *owner)
{
    Clear();
    if (!owner || owner->GetChunkCount() == 0)
        return false;
    TakeTerrainFields(owner);
    // Multiplied in 64 bits so that large dimensions can't wrap. Requiring a chunk for each cell
    // keeps the chunk numbers computed in BuildNode in range, and a nonzero product keeps the
    // division by the shorter side valid.
    const u64 cells = (u64)chunkColumns * chunkRows;
    if (cells == 0 || cells > owner->GetChunkCount())
    {
        Log::WarningF(kLogNone, "Terrain quadtree not built : a %u x %u grid with %u chunks", chunkColumns,
                      chunkRows, owner->GetChunkCount());
        return false;
    }
    // The grid is cut into squares along its longer axis, one root for each. With 8 columns and 4
    // rows the side is 4 and there are two roots, over columns 0-3 and 4-7, each with 21 nodes.
    const bool wide = chunkColumns >= chunkRows;
    const u32 side = wide ? chunkRows : chunkColumns;
    const u32 rootCount = (wide ? chunkColumns : chunkRows) / side;
    const u64 total = CountNodes(0, side, 0, side) * rootCount;
    // Only a reservation; NewNode still checks each Add.
    if (total <= 0xFFFFFFFFu)
        nodes.SetCapacity((u32)total);
    for (u32 i = 0; i < rootCount; ++i)
    {
        u32 index;
        if (!NewNode(-1, index))
            continue;
        if (roots.Add(index) == kNone)
        {
            FailBuild("not enough memory");
            return false;
        }
        const bool built = wide ? BuildNode(index, 0, side, side * i, side * (i + 1))
                                : BuildNode(index, side * i, side * (i + 1), 0, side);
        if (!built)
        {
            FailBuild("not enough memory");
            return false;
        }
    }
    for (u32 i = 0; i < roots.count; ++i)
        ComputeLevels(roots.items[i]);
    // Node 0 is the first root, made before any of its children, and the roots cover squares of
    // equal side. For a side of 4 the leaves are level 0 and the root level 2, so the depth is 3.
    depth = roots.count ? (u8)(nodes.items[0]->level + 1) : 0;
    Log::MessageF(kLogNone, "Terrain quadtree built : %d nodes (total depth : %d)", (int)nodes.count,
                  (int)depth);
    return true;
}

void TerrainChunkTree::TakeChunk(TerrainChunkTreeNode &node, bool allNames)
{
    // With no such chunk the node keeps the values it had, which Copy counts on.
    const TerrainChunk *chunk = terrain->GetChunk((u32)node.chunk);
    if (!chunk)
        return;
    node.object = chunk->GetObject();
    if (node.object)
        node.object->AddRef();
    node.bounds = chunk->box;
    // Build asks for the first two names only; loading and copying ask for every slot.
    const u32 named = allNames ? TerrainChunkTreeNode::kTextureSlotCount : 2;
    for (u32 slot = 0; slot < named; ++slot)
        node.textureNames[slot] = chunk->GetTextureName(slot);
}

// Needs the final bounds, since the object goes to their centre in X and Z, at height 0. Bounds
// from 0 to 64 in X put it at 32.
bool TerrainChunkTree::PlaceInnerObject(TerrainChunkTreeNode &node)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    node.object = factory ? factory->CreateObject(Object::kAttributeShape, 0) : nullptr;
    if (!node.object)
        return false;
    const Vector3 centre = {(node.bounds.min.x + node.bounds.max.x) * 0.5f, 0.0f,
                            (node.bounds.min.z + node.bounds.max.z) * 0.5f};
    node.object->transform.SetTranslation(centre, Transform::kParentSpace);
    return true;
}

// Rows [a, b) and columns [c, d) of the grid.
bool TerrainChunkTree::BuildNode(u32 index, u32 a, u32 b, u32 c, u32 d)
{
    // Refers to the node itself, not to its slot in the array, so it stays valid when NewNode
    // makes the array grow.
    TerrainChunkTreeNode &node = *nodes.items[index];
    if (a + 1 >= b && c + 1 >= d)
    {
        // Chunks are numbered row by row: row 2, column 3 of an 8-column grid is chunk 19.
        node.chunk = (s32)(c + a * chunkColumns);
        TakeChunk(node, false);
        return true;
    }
    node.bounds = EmptyBox();
    const u32 g = a + (b - a) / 2;
    const u32 h = c + (d - c) / 2;
    // Child order: low rows and low columns, high rows and low columns, low rows and high columns,
    // high rows and high columns.
    const u32 ranges[4][4] = {{a, g, c, h}, {g, b, c, h}, {a, g, h, d}, {g, b, h, d}};
    // All four children are made before any is filled, so siblings sit next to each other in the
    // array, after their parent.
    for (u32 k = 0; k < 4; ++k)
    {
        u32 child;
        if (!NewNode((s32)index, child))
            return false;
        node.children[k] = (s32)child;
    }
    for (u32 k = 0; k < 4; ++k)
    {
        if (!BuildNode((u32)node.children[k], ranges[k][0], ranges[k][1], ranges[k][2], ranges[k][3]))
            return false;
        // A child's bounds are complete only once its own subtree is built, so the merge follows
        // the recursion.
        node.bounds.Merge(nodes.items[node.children[k]]->bounds);
    }
    return PlaceInnerObject(node);
}

// Works from the leaves up, as a node's level is read from its first child and that must be set
// already.
void TerrainChunkTree::ComputeLevels(u32 index)
{
    TerrainChunkTreeNode &node = *nodes.items[index];
    if (node.IsLeaf() || node.children[0] < 0)
    {
        node.level = 0;
        return;
    }
    for (s32 child : node.children)
    {
        if (child >= 0)
            ComputeLevels((u32)child);
    }
    node.level = (u8)(nodes.items[node.children[0]]->level + 1);
}

// ---- The record ----

bool TerrainChunkTree::Save(File &file)
{
    // Counts and root indices are written in 16 bits, so this comes before the first byte.
    if (!FitsRecord())
        return false;
    // Inner nodes store their bounds, so these are brought up to date before writing.
    UpdateBounds();
    bool ok = file.WriteUInt16((u16)roots.count);
    // The write stands before the test of ok, so later writes are still attempted after one fails,
    // and the failure is kept for the result.
    for (u32 i = 0; i < roots.count; ++i)
        ok = file.WriteUInt16((u16)roots.items[i]) && ok;
    ok = file.WriteUInt16((u16)nodes.count) && ok;
    for (u32 i = 0; i < nodes.count; ++i)
    {
        const TerrainChunkTreeNode &node = *nodes.items[i];
        // A root's -1 goes out as 0xFFFFFFFF, the value Read and Check compare with kNone.
        ok = file.WriteUInt32((u32)node.parent) && ok;
        ok = file.WriteUInt32((u32)node.chunk) && ok;
        ok = file.WriteUInt32(node.flags) && ok;
        // A leaf ends here; its bounds and names are taken from its chunk again on loading.
        if (node.IsLeaf())
            continue;
        ok = file.WriteVector3(&node.bounds.min.x) && ok;
        ok = file.WriteVector3(&node.bounds.max.x) && ok;
        for (const String &name : node.textureNames)
            ok = file.WriteString(name) && ok;
        for (s32 child : node.children)
            ok = file.WriteUInt32((u32)child) && ok;
    }
    return ok;
}

// The terrain's chunks must be in place beforehand: their count bounds the record, and the leaves
// take objects, bounds and names from them. A record that fails costs only the stored tree, as
// Build then makes one from the chunks.
bool TerrainChunkTree::Load(File &file, u32 terrainVersion, Terrain *owner)
{
    Clear();
    if (!owner)
        return false;
    StoredRecord record;
    const char *why = record.Read(file, terrainVersion) ? record.Check(owner->GetChunkCount()) : "cut short";
    if (why)
    {
        Log::WarningF(kLogLoadSave, "Terrain quadtree record dropped (%s) : built from the chunks", why);
        return Build(owner);
    }
    // Must come before the nodes are made, because TakeChunk looks chunks up through the terrain
    // pointer.
    TakeTerrainFields(owner);
    if (!CreateStoredNodes(record, terrainVersion))
    {
        FailBuild("not enough memory");
        return false;
    }
    for (u32 i = 0; i < roots.count; ++i)
        ComputeLevels(roots.items[i]);
    depth = roots.count ? (u8)(nodes.items[0]->level + 1) : 0;
    for (u32 i = 0; i < roots.count; ++i)
    {
        BuildNodeMesh(roots.items[i]);
        LoadNodeTextures(roots.items[i]);
    }
    return true;
}

// Expects a record that passed Check and an empty tree. Nodes are added in stored order, so a
// stored index is also the array index and no link needs translating. On false the partial tree is
// left for the caller to clear.
bool TerrainChunkTree::CreateStoredNodes(const StoredRecord &record, u32)
{
    if (!roots.SetCapacity(record.roots.count ? record.roots.count : 1) ||
        !nodes.SetCapacity(record.nodes.count ? record.nodes.count : 1))
        return false;
    for (u32 i = 0; i < record.roots.count; ++i)
        roots.Add(record.roots.items[i]);
    for (u32 i = 0; i < record.nodes.count; ++i)
    {
        const StoredNode &stored = record.nodes.items[i];
        u32 index;
        TerrainChunkTreeNode *node = NewNode((s32)stored.parent, index);
        if (!node)
            return false;
        // The mesh has to be built in this session, and failures noted before saving are forgotten
        // so they don't carry over.
        node->flags =
            (stored.flags | TerrainChunkTreeNode::kFlagBuildMesh) & ~TerrainChunkTreeNode::kFlagFailedMask;
        node->chunk = (s32)stored.chunk;
        if (node->IsLeaf())
        {
            TakeChunk(*node, true);
            continue;
        }
        node->bounds = stored.bounds;
        for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
            node->textureNames[slot] = stored.names[slot];
        for (u32 k = 0; k < 4; ++k)
            node->children[k] = (s32)stored.children[k];
        if (!PlaceInnerObject(*node))
            return false;
        node->object->UpdateTransforms(true);
    }
    return true;
}

bool TerrainChunkTree::Copy(const TerrainChunkTree &other)
{
    // Without this, Clear would empty the source before it is read.
    if (&other == this)
        return true;
    // The copy keeps its own terrain pointer rather than taking the source's, so its leaves later
    // pick up chunks of its own terrain.
    Clear();
    bounds = other.bounds;
    chunkColumns = other.chunkColumns;
    chunkRows = other.chunkRows;
    chunkSize = other.chunkSize;
    lodThreshold = other.lodThreshold;
    // Depth and levels are copied along with the same node order, so ComputeLevels is not run.
    depth = other.depth;
    if (!roots.SetCapacity(other.roots.count ? other.roots.count : 1) ||
        !nodes.SetCapacity(other.nodes.count ? other.nodes.count : 1))
    {
        FailBuild("not enough memory");
        return false;
    }
    for (u32 i = 0; i < other.roots.count; ++i)
        roots.Add(other.roots.items[i]);
    for (u32 i = 0; i < other.nodes.count; ++i)
    {
        const TerrainChunkTreeNode &source = *other.nodes.items[i];
        u32 index;
        TerrainChunkTreeNode *node = NewNode(source.parent, index);
        if (!node)
        {
            FailBuild("not enough memory");
            return false;
        }
        // No mesh is taken from the source, so each node is marked to build its own.
        node->flags = source.flags | TerrainChunkTreeNode::kFlagBuildMesh;
        node->chunk = source.chunk;
        node->level = source.level;
        for (u32 k = 0; k < 4; ++k)
            node->children[k] = source.children[k];
        // A leaf whose chunk this terrain lacks keeps what the source knew of it.
        node->bounds = source.bounds;
        for (u32 slot = 0; slot < TerrainChunkTreeNode::kTextureSlotCount; ++slot)
            node->textureNames[slot] = source.textureNames[slot];
        if (node->IsLeaf())
        {
            // Runs after the source's bounds and names are set, so a chunk that exists replaces
            // them. Without a terrain the leaf keeps the copied values and has no object.
            if (terrain)
                TakeChunk(*node, true);
            continue;
        }
        if (!PlaceInnerObject(*node))
        {
            FailBuild("not enough memory");
            return false;
        }
        node->object->UpdateTransforms(true);
    }
    return true;
}
