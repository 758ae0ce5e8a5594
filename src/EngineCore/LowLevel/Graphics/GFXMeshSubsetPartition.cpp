// GFXMeshSubsetPartition: building the box tree and collecting what a frustum sees.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXSubsetReader.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Splitting stops at 16 triangles.
const u32 kLeafCorners = 48;

// Axes are numbered from 1: 1 is x, 2 is y, and any other value gives z. This overload returns a
// reference so that BuildNode can move one face of a box.
f32 &Coordinate(Vector3 &v, u8 axis)
{
    return axis == 1 ? v.x : (axis == 2 ? v.y : v.z);
}

f32 Coordinate(const Vector3 &v, u8 axis)
{
    return axis == 1 ? v.x : (axis == 2 ? v.y : v.z);
}

// Bounds are inclusive, so a point lying exactly on the split plane is inside both halves.
bool Contains(const BoundingBox &box, const Vector3 &p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

bool AppendTriangle(Array<u16, kMemMeshes> &list, const u16 *corners)
{
    for (u32 k = 0; k < 3; ++k)
    {
        if (list.Add(corners[k]) == kNoIndex)
            return false;
    }
    return true;
}
} // namespace

GFXMeshSubsetPartition::GFXMeshSubsetPartition() : depth(0) {}

void GFXMeshSubsetPartition::Clear()
{
    indices.Clear(true);
    nodes.Clear(true);
    working.Clear(true);
    upperSide.Clear(true);
    lowerSide.Clear(true);
}

u32 GFXMeshSubsetPartition::AddNode(s32 parent, const BoundingBox &box)
{
    Node node;
    std::memset(&node, 0, sizeof(node));
    // Zero is the root's index, so a missing child has to be marked with -1 after the memset.
    node.upper = node.lower = -1;
    node.parent = parent;
    node.box = box;
    return nodes.Add(node);
}

// Ties go to the later axis: extents of 4, 4, 2 give 2 (y), and a cube gives 3 (z).
u8 GFXMeshSubsetPartition::GetLongestAxis(u32 node) const
{
    const BoundingBox &box = nodes.items[node].box;
    const f32 dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
    if (dx > dy)
        return dx > dz ? 1 : 3;
    return dy > dz ? 2 : 3;
}

bool GFXMeshSubsetPartition::Build(GFXVertexBuffer *vertexBuffer, GFXIndexBuffer *indexBuffer, u32 maxDepth)
{
    Clear();
    depth = 0;
    const u32 vertexCount = vertexBuffer ? vertexBuffer->GetVertexCount() : 0;
    if (!vertexCount || (indexBuffer && !indexBuffer->GetIndexCount()) || vertexCount > kMaxVertices)
        return false;
    GFXSubsetReader reader;
    if (!reader.LockVertices(vertexBuffer) || !reader.LockIndices(indexBuffer))
        return false;
    const u32 corners = reader.GetTriangleCount() * 3;
    // This is a starting estimate of one node per two triangles plus the root: 1000 triangles
    // reserve 501 nodes.
    if (!nodes.SetCapacity(nodes.count + corners / 3 / 2 + 1))
        return false;

    // The root's box holds the vertices the corners refer to.
    BoundingBox rootBox = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    const u32 referenced = reader.GetCornerCount();
    for (u32 i = 0; i < referenced; ++i)
    {
        const Vector3 p = reader.GetPosition(reader.GetCorner(i));
        if (i == 0)
            rootBox = {p, p};
        else
            rootBox.Merge({p, p});
    }
    if (rootBox.IsZero() || AddNode(-1, rootBox) == kNoIndex)
    {
        Clear();
        return false;
    }
    // During the build this field holds the smallest remaining depth at which a node was split; it
    // becomes a level count only at the end.
    depth = maxDepth;
    // The indices are below the vertex count, so they fit 16 bits.
    if (!working.SetCapacity(corners) || !indices.SetCapacity(corners))
    {
        Clear();
        return false;
    }
    for (u32 i = 0; i < corners; ++i)
        working.Add(u16(reader.GetCorner(i)));
    // The corners now live in the working list, so the recursion needs only vertex positions and
    // just the vertices are locked again.
    reader.Unlock();
    if (!reader.LockVertices(vertexBuffer))
    {
        Clear();
        return false;
    }
    const bool built = BuildNode(reader, 0, maxDepth, 0, corners);
    reader.Unlock();
    working.Clear(true);
    upperSide.Clear(true);
    lowerSide.Clear(true);
    if (!built)
    {
        Clear();
        return false;
    }
    nodes.SetCapacity(nodes.count);
    // With maxDepth 8, a root that splits does so at 8 and gives 1; if a child also splits, at 7,
    // the result is 2. A single leaf leaves 8 and gives 1 as well.
    depth = maxDepth - depth + 1;
    return true;
}

// Sorts the triangles in working[start, start + count) under the given node. The upper half is
// handled by recursion and the lower half by going round the loop, which saves stack. The depth
// limit guarantees an end even when every triangle keeps falling on the same side.
bool GFXMeshSubsetPartition::BuildNode(const GFXSubsetReader &reader, u32 node, u32 remaining, u32 start,
                                       u32 count)
{
    while (count > kLeafCorners && remaining != 0)
    {
        if (remaining < depth)
            depth = remaining;
        const u8 axis = GetLongestAxis(node);
        const u16 *range = working.items + start;

        // The split is the coordinate in the range closest to the mean; the first of equally
        // close ones wins.
        f64 sum = 0.0;
        for (u32 i = 0; i < count; ++i)
            sum += Coordinate(reader.GetPosition(range[i]), axis);
        const f64 mean = sum / count;
        f32 split = Coordinate(reader.GetPosition(range[0]), axis);
        for (u32 i = 1; i < count; ++i)
        {
            const f32 c = Coordinate(reader.GetPosition(range[i]), axis);
            if (std::fabs(c - mean) < std::fabs(split - mean))
                split = c;
        }
        // Both boxes are copied before any child is added, and nodes are reached by index
        // throughout, because AddNode may move the node array.
        BoundingBox upperBox = nodes.items[node].box, lowerBox = nodes.items[node].box;
        Coordinate(upperBox.min, axis) = split;
        Coordinate(lowerBox.max, axis) = split;
        nodes.items[node].split = split;
        nodes.items[node].axis = axis;
        // Triangles that fit neither half are appended in the loop below, before any child writes
        // to the index list, so the node's run is contiguous.
        nodes.items[node].first = indices.count;
        nodes.items[node].count = 0;

        upperSide.Clear(false);
        lowerSide.Clear(false);
        for (u32 i = 0; i + 3 <= count; i += 3)
        {
            const u16 *t = range + i;
            const Vector3 p0 = reader.GetPosition(t[0]), p1 = reader.GetPosition(t[1]),
                          p2 = reader.GetPosition(t[2]);
            Array<u16, kMemMeshes> *side = nullptr;
            // The upper half is tested first, so a triangle lying wholly in the split plane goes
            // there.
            if (Contains(upperBox, p0) && Contains(upperBox, p1) && Contains(upperBox, p2))
                side = &upperSide;
            else if (Contains(lowerBox, p0) && Contains(lowerBox, p1) && Contains(lowerBox, p2))
                side = &lowerSide;
            if (!AppendTriangle(side ? *side : indices, t))
                return false;
            if (!side)
                nodes.items[node].count += 3;
        }
        // The side lists are shared by all levels and the recursion overwrites them, so their
        // counts are saved and their contents copied back first. With 60 corners, of which 36 go
        // up, 18 down and 6 stay, working holds the upper part at offset 0 and the lower part at
        // 36.
        const u32 upperCount = upperSide.count, lowerCount = lowerSide.count;
        if (upperCount)
            std::memcpy(working.items + start, upperSide.items, upperCount * sizeof(u16));
        if (lowerCount)
            std::memcpy(working.items + start + upperCount, lowerSide.items, lowerCount * sizeof(u16));

        --remaining;
        if (upperCount)
        {
            const u32 child = AddNode(s32(node), upperBox);
            if (child == kNoIndex)
                return false;
            nodes.items[node].upper = s32(child);
            // The recursion rewrites only its own upperCount entries, so the lower part behind
            // them is still intact afterwards.
            if (!BuildNode(reader, child, remaining, start, upperCount))
                return false;
        }
        // The node already has its run; falling through to the leaf code would overwrite first and
        // count.
        if (!lowerCount)
            return true;
        const u32 child = AddNode(s32(node), lowerBox);
        if (child == kNoIndex)
            return false;
        nodes.items[node].lower = s32(child);
        node = child;
        start += upperCount;
        count = lowerCount;
    }
    // A leaf takes the whole remaining range, either because it has at most 48 corners or because
    // the depth limit was reached.
    nodes.items[node].first = indices.count;
    nodes.items[node].count = count;
    for (u32 i = 0; i < count; ++i)
    {
        if (indices.Add(working.items[start + i]) == kNoIndex)
            return false;
    }
    return true;
}

bool GFXMeshSubsetPartition::CollectVisibleIndices(GFXIndexBuffer *out, const Frustum &frustum,
                                                   const Matrix44 *transform)
{
    if (!out || out->GetIndexSize() != 2 || !out->Lock(kGFXLockWrite, 0, 0, 0))
        return false;
    // The frustum is transformed as a copy, leaving the caller's unchanged.
    Frustum moved = frustum;
    if (transform)
        moved.Transform(*transform);
    u32 drawCount = 0;
    if (nodes.count)
        CollectNode(0, moved, reinterpret_cast<u16 *>(out->GetLockPointer()), out->GetIndexCount(),
                    drawCount);
    out->SetDrawCount(drawCount);
    out->Unlock();
    return true;
}

void GFXMeshSubsetPartition::CollectNode(u32 node, const Frustum &frustum, u16 *out, u32 capacity,
                                         u32 &drawCount) const
{
    for (;;)
    {
        const Node &n = nodes.items[node];
        // Child boxes lie within their parent's box, so a miss here rules out the whole subtree.
        if (!frustum.IntersectsBox(n.box))
            return;
        if (n.count)
        {
            // A buffer smaller than the partition takes what fits.
            const u32 room = capacity - drawCount;
            // drawCount never exceeds capacity, so room cannot wrap. With a capacity of 96 and 60
            // already written, a run of 48 is cut to 36.
            const u32 copied = n.count < room ? n.count : room;
            std::memcpy(out + drawCount, indices.items + n.first, copied * sizeof(u16));
            drawCount += copied;
        }
        if (n.upper != -1)
            CollectNode(u32(n.upper), frustum, out, capacity, drawCount);
        if (n.lower == -1)
            return;
        node = u32(n.lower);
    }
}
