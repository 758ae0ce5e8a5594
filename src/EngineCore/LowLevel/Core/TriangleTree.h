// A space partition over a static triangle soup, asked whether and where segments hit it
// (the sector manager's line-of-sight tests).
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct Segment;

struct TreeTriangle
{
    Vector3 a, b, c;
    Vector3 normal; // normalise(normalise(b - a) x normalise(c - b)); zero when degenerate
};

struct TriangleTreeNode
{
    f32 split;            // valid when the node has children
    u8 axis;              // 1 = x, 2 = y, 3 = z; valid when the node has children
    s32 upperChild;       // triangles with every vertex at or above split, or -1
    s32 lowerChild;       // triangles with every vertex at or below split (not upper), or -1
    s32 parent;           // -1 for the root
    Array<u32> triangles; // all of a leaf's triangles; those straddling the split otherwise
    BoundingBox box;

    TriangleTreeNode() : split(0.0f), axis(0), upperChild(-1), lowerChild(-1), parent(-1), box{} {}
    bool HasChildren() const { return upperChild != -1 || lowerChild != -1; }
};

class TriangleTree
{
  public:
    TriangleTree();

    // vertices: three per triangle. A count of 0 or not divisible by 3, or a failed
    // allocation, leaves the tree empty.
    void Build(const Array<Vector3> &vertices, u32 maxDepth);
    void Clear();

    // Does the segment hit any triangle? Tries the last triangle hit first.
    bool IntersectsSegment(const Segment &segment, bool facingOnly);
    // Nearest hit: distance receives its squared distance from the segment's start, or the
    // largest float when nothing is hit.
    bool IntersectSegment(const Segment &segment, bool facingOnly, f32 &distance) const;
    bool IntersectSegmentWithNormal(const Segment &segment, bool facingOnly, f32 &distance,
                                    Vector3 &normal) const;
    // Appends the index of every triangle hit (out is not cleared); true when any was added.
    bool CollectIntersections(const Segment &segment, bool facingOnly, Array<u32> &out) const;

    // Nodes visited and triangles tested by the most recent IntersectsSegment of any tree.
    static u32 GetNodesVisited();
    static u32 GetTrianglesTested();
    u32 GetMinNodeTriangles() const;
    u32 GetMaxNodeTriangles() const;

    u32 GetNodeCount() const { return m_nodes.count; }
    const TriangleTreeNode &GetNode(u32 index) const { return m_nodes.items[index]; }
    u32 GetTriangleCount() const { return m_triangles.count; }
    const TreeTriangle &GetTriangle(u32 index) const { return m_triangles.items[index]; }
    u32 GetDepth() const { return m_depth; }
    s32 GetLastHit() const { return m_lastHit; }

    // Requires at least one point (an empty array gives a zero box).
    static BoundingBox ComputeBounds(const Array<Vector3> &points);
    // The longest axis of the node's box (1 = x, 2 = y, 3 = z); ties go to the later axis.
    u32 ChooseSplitAxis(u32 node) const;

  private:
    TriangleTree(const TriangleTree &) = delete;
    TriangleTree &operator=(const TriangleTree &) = delete;

    bool SplitNode(u32 node, u32 depthLeft, Array<u32> &list);
    s32 AddNode(s32 parent, const BoundingBox &box);
    bool VisitAny(u32 node, const Segment &segment, bool facingOnly);
    bool VisitNearest(u32 node, const Segment &segment, bool facingOnly, f32 &best, s32 &bestTriangle) const;
    bool VisitAll(u32 node, const Segment &segment, bool facingOnly, Array<u32> &out) const;

    Array<TriangleTreeNode> m_nodes;
    Array<TreeTriangle> m_triangles;
    u32 m_depth;
    s32 m_lastHit;
};
