// GFXMeshSubsetPartition: a tree of boxes over a subset's triangles, whose nodes own runs
// of a 16-bit index list, for drawing only what a frustum can see.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"

class GFXIndexBuffer;
class GFXVertexBuffer;
class GFXSubsetReader;
struct Frustum;
struct Matrix44;

// Each split node halves its box on its longest axis; a triangle that fits neither half
// stays in the split node's run, every other triangle moves down, so every triangle lies in
// exactly one run. Leaves hold at most 16 triangles unless the depth limit stops the
// splitting. Built once; later edits of the subset's buffers are not followed.
class GFXMeshSubsetPartition
{
  public:
    // Run indices are 16-bit.
    static constexpr u32 kMaxVertices = 65535;

    struct Node
    {
        // Split nodes only: the coordinate and the axis (1 x, 2 y, 3 z).
        f32 split;
        u8 axis;
        // Child node indices, -1 when none: `upper` has min[axis] = split, `lower` has
        // max[axis] = split.
        s32 upper;
        s32 lower;
        s32 parent;
        // The node's run in the index list; a multiple of 3 long.
        u32 first;
        u32 count;
        BoundingBox box;
    };

    GFXMeshSubsetPartition();

    // False, with the partition empty, without vertices, with an empty index buffer, with
    // more than kMaxVertices vertices, for a zero root box or when a lock or memory fails.
    bool Build(GFXVertexBuffer *vertexBuffer, GFXIndexBuffer *indexBuffer, u32 maxDepth);
    // Writes the runs of every node whose box the frustum (moved by `transform` when
    // given) touches into `out` (2-byte indices), and sets its draw count to their number.
    // False when out is null, has other than 2-byte indices or cannot be locked.
    bool CollectVisibleIndices(GFXIndexBuffer *out, const Frustum &frustum, const Matrix44 *transform);
    void Clear();

    u32 GetNodeCount() const { return nodes.count; }
    const Node &GetNode(u32 index) const { return nodes.items[index]; }
    u32 GetIndexCount() const { return indices.count; }
    const u16 *GetIndices() const { return indices.items; }
    // The number of split levels of the last build (1 for a single leaf).
    u32 GetDepth() const { return depth; }

  private:
    bool BuildNode(const GFXSubsetReader &reader, u32 node, u32 remaining, u32 start, u32 count);
    u32 AddNode(s32 parent, const BoundingBox &box);
    u8 GetLongestAxis(u32 node) const;
    void CollectNode(u32 node, const Frustum &frustum, u16 *out, u32 capacity, u32 &drawCount) const;

    Array<Node, kMemMeshes> nodes;
    Array<u16, kMemMeshes> indices;
    u32 depth;
    // The triangles being sorted, and the two side lists every level shares.
    Array<u16, kMemMeshes> working;
    Array<u16, kMemMeshes> upperSide;
    Array<u16, kMemMeshes> lowerSide;
};
