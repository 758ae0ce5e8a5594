// Triangle tree: splits at a vertex coordinate near the mean along the longest axis, keeps
// straddling triangles in the split node, and walks only the sides a segment reaches.
#include "EngineCore/LowLevel/Core/TriangleTree.h"

#include <cfloat>
#include <cmath>

#include "EngineCore/LowLevel/Core/Segment.h"

// A node is split only when it holds more triangles than this.
static const u32 kLeafTriangles = 16;
// Bounds the recursion whatever depth a caller asks for (the sector manager asks for 32).
static const u32 kMaxDepth = 64;

// Shared by all trees and not locked: queries must not run concurrently.
static u32 s_nodesVisited = 0;
static u32 s_trianglesTested = 0;

// Axis 1 is x, 2 is y and any other value z, matching what ChooseSplitAxis returns.
static f32 Coordinate(const Vector3 &v, u32 axis)
{
    return axis == 1 ? v.x : axis == 2 ? v.y : v.z;
}

static f32 &Coordinate(Vector3 &v, u32 axis)
{
    return axis == 1 ? v.x : axis == 2 ? v.y : v.z;
}

// Bounds are inclusive, so a triangle that only touches the split plane still fits in a half. A
// NaN coordinate fails the comparison, which leaves its triangle in the split node.
static bool Inside(const BoundingBox &box, const Vector3 &p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

static bool Inside(const BoundingBox &box, const TreeTriangle &t)
{
    return Inside(box, t.a) && Inside(box, t.b) && Inside(box, t.c);
}

static Vector3 TriangleNormal(const Vector3 &a, const Vector3 &b, const Vector3 &c)
{
    return (b - a).GetNormalized().Cross((c - b).GetNormalized()).GetNormalized();
}

TriangleTree::TriangleTree() : m_depth(0), m_lastHit(-1) {}

// Build starts here and comes back here when an allocation fails. The remembered hit must go too,
// because it indexes the triangle array.
void TriangleTree::Clear()
{
    m_nodes.Clear(true); // each node's destructor frees its triangle list
    m_triangles.Clear(true);
    m_depth = 0;
    m_lastHit = -1;
}

BoundingBox TriangleTree::ComputeBounds(const Array<Vector3> &points)
{
    BoundingBox box{};
    if (points.count == 0)
        return box;
    box.min = box.max = points.items[0];
    for (u32 i = 1; i < points.count; ++i)
    {
        const Vector3 &p = points.items[i];
        box.min = {std::fmin(box.min.x, p.x), std::fmin(box.min.y, p.y), std::fmin(box.min.z, p.z)};
        box.max = {std::fmax(box.max.x, p.x), std::fmax(box.max.y, p.y), std::fmax(box.max.z, p.z)};
    }
    return box;
}

// Strict comparisons settle ties towards the later axis: extents 4, 4, 1 give 2 (y), and 4, 4, 4
// give 3 (z).
u32 TriangleTree::ChooseSplitAxis(u32 node) const
{
    const BoundingBox &box = m_nodes.items[node].box;
    const f32 ex = std::fabs(box.max.x - box.min.x);
    const f32 ey = std::fabs(box.max.y - box.min.y);
    const f32 ez = std::fabs(box.max.z - box.min.z);
    if (ex > ey)
        return ex > ez ? 1 : 3;
    return ey > ez ? 2 : 3;
}

s32 TriangleTree::AddNode(s32 parent, const BoundingBox &box)
{
    const u32 index = m_nodes.AddEmpty(true);
    if (index == kNoIndex)
        return -1;
    m_nodes.items[index].parent = parent;
    m_nodes.items[index].box = box;
    return (s32)index;
}

// Takes three consecutive vertices per triangle; an empty array or a count not divisible by three
// leaves the tree empty. After a failed allocation queries find no tree rather than a partial one.
void TriangleTree::Build(const Array<Vector3> &vertices, u32 maxDepth)
{
    Clear();
    if (vertices.count == 0 || vertices.count % 3 != 0)
        return;
    if (maxDepth > kMaxDepth)
        maxDepth = kMaxDepth;

    const u32 triangleCount = vertices.count / 3;
    Array<u32> all;
    bool built = m_triangles.Grow(triangleCount) && all.Grow(triangleCount);
    // Room for every node the splits can make, so the array is not normally moved; the
    // recursion refers to nodes by index all the same.
    built = built && m_nodes.Grow(vertices.count <= 0x7FFFFFFFu ? 2 * vertices.count : vertices.count);
    // Triangle i keeps its input position: triangle 2 comes from vertices 6, 7 and 8. The indices
    // CollectIntersections reports follow this order.
    for (u32 i = 0; built && i < triangleCount; ++i)
    {
        TreeTriangle t;
        t.a = vertices.items[3 * i];
        t.b = vertices.items[3 * i + 1];
        t.c = vertices.items[3 * i + 2];
        t.normal = TriangleNormal(t.a, t.b, t.c);
        built = m_triangles.Add(t) != kNoIndex && all.Add(i) != kNoIndex;
    }
    // The root has to get index 0, where the queries start.
    built = built && AddNode(-1, ComputeBounds(vertices)) == 0;

    // During the recursion m_depth holds the lowest depthLeft of a split, hence the start at the
    // maximum. With maxDepth 32 and splits at 32, 31 and 30 it ends at 30, and the final depth is
    // 3; a root that is never split gives 1.
    m_depth = maxDepth;
    built = built && SplitNode(0, maxDepth, all);
    if (!built)
    {
        Clear();
        return;
    }
    // SplitNode lowered depth to the smallest depthLeft at which it split a node.
    m_depth = maxDepth - m_depth + 1;
}

// Shares the list out between the node and up to two new children, then recurses, upper side
// first. Each index lands in exactly one node. False means an allocation failed, and Build then
// discards everything.
bool TriangleTree::SplitNode(u32 node, u32 depthLeft, Array<u32> &list)
{
    if (list.count == 0)
        return true;
    // A split can pass the whole list to one child: if every triangle has corners at 0, 0 and 10
    // along the axis, the mean is about 3.3, the split is 0 and all of them fit the upper box. The
    // depth limit ends such a descent.
    if (depthLeft == 0 || list.count <= kLeafTriangles)
    {
        Array<u32> &own = m_nodes.items[node].triangles;
        for (u32 i = 0; i < list.count; ++i)
            if (own.Add(list.items[i]) == kNoIndex)
                return false;
        return true;
    }

    if (depthLeft < m_depth)
        m_depth = depthLeft;
    const u32 axis = ChooseSplitAxis(node);

    f32 sum = 0.0f;
    for (u32 i = 0; i < list.count; ++i)
    {
        const TreeTriangle &t = m_triangles.items[list.items[i]];
        sum += Coordinate(t.a, axis);
        sum += Coordinate(t.b, axis);
        sum += Coordinate(t.c, axis);
    }
    // Corners 0, 1, 2 and 6, 7, 8 have the mean 4; 2 and 6 are equally near, and 2, met first,
    // becomes the split. The first triangle then fits the lower box and the second the upper.
    const f32 mean = sum / (f32)(3 * list.count);
    // The vertex coordinate nearest the mean; the first of equally near ones wins.
    f32 split = Coordinate(m_triangles.items[list.items[0]].a, axis);
    f32 nearest = std::fabs(split - mean);
    for (u32 i = 0; i < list.count; ++i)
    {
        const TreeTriangle &t = m_triangles.items[list.items[i]];
        const f32 corners[3] = {Coordinate(t.a, axis), Coordinate(t.b, axis), Coordinate(t.c, axis)};
        for (f32 value : corners)
        {
            const f32 distance = std::fabs(value - mean);
            if (distance < nearest)
            {
                nearest = distance;
                split = value;
            }
        }
    }

    BoundingBox upperBox = m_nodes.items[node].box;
    BoundingBox lowerBox = upperBox;
    Coordinate(upperBox.min, axis) = split;
    Coordinate(lowerBox.max, axis) = split;
    m_nodes.items[node].split = split;
    m_nodes.items[node].axis = (u8)axis;

    Array<u32> upper;
    Array<u32> lower;
    Array<u32> &straddling = m_nodes.items[node].triangles;
    for (u32 i = 0; i < list.count; ++i)
    {
        const u32 index = list.items[i];
        const TreeTriangle &t = m_triangles.items[index];
        // A triangle that crosses the plane fits neither half and stays here, so queries must test
        // a node's own triangles whichever side they descend.
        Array<u32> &target = Inside(upperBox, t) ? upper : Inside(lowerBox, t) ? lower : straddling;
        if (target.Add(index) == kNoIndex)
            return false;
    }

    // Children are appended to the node array, which may move it: only indices are kept
    // across these calls, never references into it.
    if (upper.count)
    {
        const s32 child = AddNode((s32)node, upperBox);
        if (child < 0)
            return false;
        m_nodes.items[node].upperChild = child;
        if (!SplitNode((u32)child, depthLeft - 1, upper))
            return false;
        // The upper subtree holds its own copies of these indices by now, so the list need not be
        // kept through the lower side's recursion.
        upper.Clear(true);
    }
    if (lower.count)
    {
        const s32 child = AddNode((s32)node, lowerBox);
        if (child < 0)
            return false;
        m_nodes.items[node].lowerChild = child;
        if (!SplitNode((u32)child, depthLeft - 1, lower))
            return false;
    }
    return true;
}

// Stops at the first hit found, which need not be the nearest. Unlike the const queries below, it
// updates m_lastHit and the shared counters, and resets the counters before any early return.
bool TriangleTree::IntersectsSegment(const Segment &segment, bool facingOnly)
{
    s_nodesVisited = 0;
    s_trianglesTested = 0;
    if (m_nodes.count == 0)
        return false;
    f32 boxDistance;
    // Only the root's box is tested; below it the split planes alone prune the walk. A miss also
    // forgets the remembered triangle.
    if (!segment.IntersectBox(m_nodes.items[0].box, boxDistance))
    {
        m_lastHit = -1;
        return false;
    }
    // Runs of similar segments usually hit the same occluder: try it first.
    if (m_lastHit != -1)
    {
        // A hit here returns with both counters still at 0. If this triangle is missed and the
        // walk finds nothing, it stays remembered for the next call.
        const TreeTriangle &t = m_triangles.items[m_lastHit];
        if (segment.IntersectsTriangle(t.a, t.b, t.c, t.normal, facingOnly))
            return true;
    }
    return VisitAny(0, segment, facingOnly);
}

// Tests the node's own triangles, then recurses into the upper child but loops on to the lower
// one, so only upper descents use stack.
bool TriangleTree::VisitAny(u32 index, const Segment &segment, bool facingOnly)
{
    for (;;)
    {
        const TriangleTreeNode &node = m_nodes.items[index];
        ++s_nodesVisited;
        for (u32 i = 0; i < node.triangles.count; ++i)
        {
            const u32 triangle = node.triangles.items[i];
            const TreeTriangle &t = m_triangles.items[triangle];
            ++s_trianglesTested;
            if (segment.IntersectsTriangle(t.a, t.b, t.c, t.normal, facingOnly))
            {
                m_lastHit = (s32)triangle;
                return true;
            }
        }
        if (!node.HasChildren())
            return false;
        // Two ends on one side keep the whole segment there, and the other child can be skipped.
        // With the split at 5, ends at 6 and 9 need only the upper child, ends at 2 and 9 need
        // both.
        const bool startAbove = Coordinate(segment.start, node.axis) > node.split;
        const bool endAbove = Coordinate(segment.end, node.axis) > node.split;
        if (node.upperChild != -1 && (startAbove || endAbove) &&
            VisitAny((u32)node.upperChild, segment, facingOnly))
            return true;
        if (node.lowerChild == -1 || (startAbove && endAbove))
            return false;
        index = (u32)node.lowerChild;
    }
}

// best is both input and output: a hit replaces it only when strictly nearer, so after hits at 5,
// 3 and 3 the first one at 3 is kept.
bool TriangleTree::VisitNearest(u32 index, const Segment &segment, bool facingOnly, f32 &best,
                                s32 &bestTriangle) const
{
    const TriangleTreeNode &node = m_nodes.items[index];
    bool improved = false;
    if (node.HasChildren())
    {
        const bool startAbove = Coordinate(segment.start, node.axis) > node.split;
        const bool endAbove = Coordinate(segment.end, node.axis) > node.split;
        if (node.upperChild != -1 && (startAbove || endAbove))
            improved |= VisitNearest((u32)node.upperChild, segment, facingOnly, best, bestTriangle);
        // The |= evaluates its call even when improved is already true, so a hit in the upper
        // child does not skip the lower one, which may hold a nearer triangle.
        if (node.lowerChild != -1 && (!startAbove || !endAbove))
            improved |= VisitNearest((u32)node.lowerChild, segment, facingOnly, best, bestTriangle);
    }
    for (u32 i = 0; i < node.triangles.count; ++i)
    {
        const u32 triangle = node.triangles.items[i];
        const TreeTriangle &t = m_triangles.items[triangle];
        f32 distance;
        if (segment.IntersectTriangle(t.a, t.b, t.c, t.normal, distance, facingOnly) && distance < best)
        {
            best = distance;
            bestTriangle = (s32)triangle;
            improved = true;
        }
    }
    return improved;
}

// On a miss, or with an empty tree, distance is left at FLT_MAX.
bool TriangleTree::IntersectSegment(const Segment &segment, bool facingOnly, f32 &distance) const
{
    distance = FLT_MAX;
    if (m_nodes.count == 0)
        return false;
    s32 triangle = -1;
    return VisitNearest(0, segment, facingOnly, distance, triangle);
}

bool TriangleTree::IntersectSegmentWithNormal(const Segment &segment, bool facingOnly, f32 &distance,
                                              Vector3 &normal) const
{
    distance = FLT_MAX;
    if (m_nodes.count == 0)
        return false;
    s32 triangle = -1;
    // On a miss triangle is still -1 and must not be used as an index; normal keeps the caller's
    // value.
    if (!VisitNearest(0, segment, facingOnly, distance, triangle))
        return false;
    const TreeTriangle &t = m_triangles.items[triangle];
    normal = TriangleNormal(t.a, t.b, t.c);
    return true;
}

// Hits from the children come before the node's own in out. As a triangle is listed in one node
// only, a single query adds no index twice.
bool TriangleTree::VisitAll(u32 index, const Segment &segment, bool facingOnly, Array<u32> &out) const
{
    const TriangleTreeNode &node = m_nodes.items[index];
    bool found = false;
    if (node.HasChildren())
    {
        const bool startAbove = Coordinate(segment.start, node.axis) > node.split;
        const bool endAbove = Coordinate(segment.end, node.axis) > node.split;
        if (node.upperChild != -1 && (startAbove || endAbove))
            found |= VisitAll((u32)node.upperChild, segment, facingOnly, out);
        if (node.lowerChild != -1 && (!startAbove || !endAbove))
            found |= VisitAll((u32)node.lowerChild, segment, facingOnly, out);
    }
    for (u32 i = 0; i < node.triangles.count; ++i)
    {
        const u32 triangle = node.triangles.items[i];
        const TreeTriangle &t = m_triangles.items[triangle];
        if (segment.IntersectsTriangle(t.a, t.b, t.c, t.normal, facingOnly) && out.Add(triangle) != kNoIndex)
            found = true;
    }
    return found;
}

// out is not cleared: new indices go after those it already holds.
bool TriangleTree::CollectIntersections(const Segment &segment, bool facingOnly, Array<u32> &out) const
{
    if (m_nodes.count == 0)
        return false;
    return VisitAll(0, segment, facingOnly, out);
}

// Refers to the last IntersectsSegment call on whichever tree; the const queries do not count.
u32 TriangleTree::GetNodesVisited()
{
    return s_nodesVisited;
}

// Leaves out the test of the remembered triangle, which runs before the walk.
u32 TriangleTree::GetTrianglesTested()
{
    return s_trianglesTested;
}

// Counts a node's own triangles, not its subtree's, so a split node with nothing across its plane
// gives 0. An empty tree returns 2147483647.
u32 TriangleTree::GetMinNodeTriangles() const
{
    u32 smallest = 2147483647u;
    for (u32 i = 0; i < m_nodes.count; ++i)
        if (m_nodes.items[i].triangles.count < smallest)
            smallest = m_nodes.items[i].triangles.count;
    return smallest;
}

// The result can exceed kLeafTriangles when the depth ran out or many triangles cross a split
// plane. An empty tree returns 0.
u32 TriangleTree::GetMaxNodeTriangles() const
{
    u32 largest = 0;
    for (u32 i = 0; i < m_nodes.count; ++i)
        if (m_nodes.items[i].triangles.count > largest)
            largest = m_nodes.items[i].triangles.count;
    return largest;
}
