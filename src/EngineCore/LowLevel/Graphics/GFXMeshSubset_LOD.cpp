// GFXMeshSubset: level-of-detail index buffers made by collapsing interior edges. Vertices
// are never added or moved: every level indexes the subset's own vertex buffer. Border
// vertices (on edges of one triangle) never disappear, which keeps open outlines.
#include <cmath>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXGeometry;

namespace
{
// Builds a coarser index buffer from the subset's own by greedy edge collapses and appends it as a
// level of detail. GenerateLODIndexBuffer drives the work: BuildCollapseEdges lists the candidate
// edges, then CollapseBestEdge runs repeatedly on a copy of the indices, merging one vertex into
// another and dropping the triangles that fold flat. The steps share the candidates, the border
// list and the index copy, which have to stay in agreement. A step relies on a current bounding
// box, locked vertices and candidates that name an interior vertex first.
typedef Array<GFXMeshSubset::CollapseEdge, kMemMeshes> EdgeList;
typedef Array<u32, kMemMeshes> U32List;

bool Contains(const U32List &list, u32 value)
{
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] == value)
            return true;
    }
    return false;
}

bool Joins(const GFXMeshSubset::CollapseEdge &edge, u32 x, u32 y)
{
    return (edge.a == x && edge.b == y) || (edge.a == y && edge.b == x);
}

// Removes every edge joining x and y, in either order.
void RemoveJoining(EdgeList &edges, u32 x, u32 y)
{
    // After a removal another edge sits at position i, so i advances only when nothing was
    // removed.
    for (u32 i = 0; i < edges.count;)
    {
        if (Joins(edges.items[i], x, y))
            edges.RemoveAt(i);
        else
            ++i;
    }
}

bool TriangleHas(const u8 *indices, u8 indexSize, u32 triangle, u32 a, u32 b)
{
    bool hasA = false, hasB = false;
    for (u32 k = 0; k < 3; ++k)
    {
        const u32 v = ReadIndex(indices, indexSize, triangle * 3 + k);
        hasA |= v == a;
        hasB |= v == b;
    }
    return hasA && hasB;
}
} // namespace

// Returns the number of candidate edges still left, and 0 as well when it gives up early.
// keepRatio is the share of triangles to keep; threshold is only handed on to AppendLOD. The main
// index buffer is read, not reduced.
u32 GFXMeshSubset::GenerateLODIndexBuffer(f32 threshold, f32 keepRatio)
{
    if (!vertexBuffer)
        return 0;
    // A subset without indices gains a welded index buffer here and keeps it: unwelded triangles
    // share no vertex numbers, so every edge would count as border and nothing could collapse.
    if (!indexBuffer)
    {
        CreateSequentialIndexBuffer();
        WeldVertices();
    }
    // The score measures edge lengths against the box's diagonal: the box of the vertices
    // as they are now.
    ComputeBoundingBox();
    EdgeList edges;
    U32List border;
    if (!BuildCollapseEdges(edges, border))
        return 0;

    U32List indices;
    const u32 mainCount = indexBuffer->GetIndexCount();
    if (!indexBuffer->Lock(kGFXLockRead, 0, 0, 0))
        return 0;
    const bool copied = indices.SetCapacity(mainCount);
    for (u32 i = 0; copied && i < mainCount; ++i)
        indices.Add(ReadIndex(indexBuffer->GetLockPointer(), indexBuffer->GetIndexSize(), i));
    indexBuffer->Unlock();
    if (!copied)
        return 0;

    // The number of triangles to remove: 300 indices with keepRatio 0.25 give 300 * 0.75 / 3 = 75.
    // A ratio of 1 or more gives a target of 0. The upper cap is there because converting a float
    // beyond the range of u32 is undefined.
    const f32 wanted = f32(indices.count) * (1.0f - keepRatio) / 3.0f;
    const u32 target = wanted > 0.0f ? (wanted >= 4294967295.0f ? 0xFFFFFFFFu : u32(wanted)) : 0;
    u32 removedTotal = 0;
    if (vertexBuffer->Lock(kGFXLockRead, 0, 0, 0))
    {
        U32List removed;
        // The first step always runs.
        for (;;)
        {
            // One collapse usually takes out more than one triangle, so the total may pass the
            // target slightly. The loop also ends when candidates run out or a step removes
            // nothing.
            const bool collapsed = CollapseBestEdge(edges, border, indices, vertexBuffer, removed);
            removedTotal += removed.count;
            if (!edges.count || !collapsed || !removed.count || removedTotal >= target)
                break;
        }
        vertexBuffer->Unlock();
    }

    if (indices.count)
    {
        GFXIndexBuffer *reduced = nullptr;
        if (GFXIndexBuffer::Create(4, 0, 0, indices.count, &reduced))
        {
            if (reduced->Lock(kGFXLockWrite, 0, 0, 0))
            {
                std::memcpy(reduced->GetLockPointer(), indices.items, size_t(indices.count) * 4);
                reduced->Unlock();
            }
            reduced->Optimize(primitiveType == kTriangleList);
            // The reference from Create is given up only when AppendLOD answers with a negative
            // value; otherwise it stays with the appended level.
            if (AppendLOD(reduced, threshold) < 0)
                reduced->Release();
        }
        else if (reduced)
        {
            reduced->Release();
        }
        Log::MessageF(kLogNone, "%d faces removed ( %d%% left )", s32(removedTotal),
                      s32(f32(indices.count) / f32(mainCount) * 100.0f));
        flags |= kFlagLODs;
    }
    return edges.count;
}

// Fills edges with the collapse candidates and border with the vertices that must stay. False
// covers both a failure and a mesh with no candidate. Each edge is searched for in all triangles,
// so the time grows with the square of their number.
bool GFXMeshSubset::BuildCollapseEdges(Array<CollapseEdge, kMemMeshes> &edges, Array<u32, kMemMeshes> &border)
{
    if (!vertexBuffer || !indexBuffer)
        return false;
    edges.Clear(false);
    border.Clear(false);
    if (!indexBuffer->Lock(kGFXLockRead, 0, 0, 0))
        return false;
    const u8 *indices = indexBuffer->GetLockPointer();
    const u8 indexSize = indexBuffer->GetIndexSize();
    const u32 triangles = indexBuffer->GetIndexCount() / 3;
    const u32 vertexCount = vertexBuffer->GetVertexCount();
    bool sound = true;
    // Every index is checked before use, since CollapseBestEdge later turns these numbers into
    // vertex addresses.
    for (u32 i = 0; sound && i < triangles * 3; ++i)
        sound = ReadIndex(indices, indexSize, i) < vertexCount;
    for (u32 t = 0; sound && t < triangles; ++t)
    {
        for (u32 k = 0; k < 3; ++k)
        {
            const u32 a = ReadIndex(indices, indexSize, t * 3 + k);
            const u32 b = ReadIndex(indices, indexSize, t * 3 + (k + 1) % 3);
            bool shared = false;
            for (u32 other = 0; other < triangles && !shared; ++other)
                shared = other != t && TriangleHas(indices, indexSize, other, a, b);
            if (shared)
            {
                // Each triangle on an interior edge records it, so the edge arrives at least
                // twice, typically as (a, b) and (b, a). The pass after the unlock keeps the first
                // copy.
                sound = edges.Add({a, b}) != kNoIndex;
                continue;
            }
            if (!Contains(border, a))
                sound &= border.Add(a) != kNoIndex;
            if (!Contains(border, b))
                sound &= border.Add(b) != kNoIndex;
        }
    }
    indexBuffer->Unlock();
    if (!sound)
    {
        edges.Clear(false);
        border.Clear(false);
        return false;
    }

    for (u32 i = 0; i < edges.count; ++i)
    {
        for (u32 j = i + 1; j < edges.count;)
        {
            if (Joins(edges.items[j], edges.items[i].a, edges.items[i].b))
                edges.RemoveAt(j);
            else
                ++j;
        }
    }
    // The first vertex disappears in a collapse: border vertices stay second, and an edge
    // between two border vertices is no candidate.
    for (u32 i = 0; i < edges.count;)
    {
        CollapseEdge &edge = edges.items[i];
        const bool aOnBorder = Contains(border, edge.a);
        if (aOnBorder && Contains(border, edge.b))
        {
            edges.RemoveAt(i);
            continue;
        }
        if (aOnBorder)
            edge = {edge.b, edge.a};
        ++i;
    }
    return edges.count != 0;
}

// Performs one collapse: picks the best edge (a, b), redirects a to b in indices and edges, then
// cuts out the triangles that became flat. removed receives their starting positions in the index
// list as it was before the cut.
bool GFXMeshSubset::CollapseBestEdge(Array<CollapseEdge, kMemMeshes> &edges,
                                     const Array<u32, kMemMeshes> &border, Array<u32, kMemMeshes> &indices,
                                     GFXVertexBuffer *lockedVertices, Array<u32, kMemMeshes> &removed)
{
    removed.Clear(false);
    const f32 diagonal = (box.max - box.min).GetLength();
    const u8 *data = lockedVertices->GetLockPointer();
    const u8 stride = lockedVertices->GetStride();
    const s8 position = lockedVertices->GetComponentOffset(kGFXVertexPosition);
    const s8 normal = lockedVertices->GetComponentOffset(kGFXVertexNormal);
    const u32 vertexCount = lockedVertices->GetVertexCount();
    if (!data || position < 0)
        return false;

    // With unit normals the normal term spans -2 to 2 and the length term 0 to 1, so flatness
    // outweighs shortness. An edge of length 1 in a box of diagonal 10 scores 0.9 + 2 = 2.9
    // between equal normals, but 0.9 between perpendicular ones. On a tie the earlier edge wins.
    f32 best = -999999.0f;
    u32 a = 0xFFFFFFFFu, b = 0xFFFFFFFFu;
    for (u32 i = 0; i < edges.count; ++i)
    {
        const CollapseEdge &edge = edges.items[i];
        if (edge.a >= vertexCount || edge.b >= vertexCount)
            continue;
        const u8 *va = data + size_t(edge.a) * stride;
        const u8 *vb = data + size_t(edge.b) * stride;
        const f32 length = (ReadVector3(va, position) - ReadVector3(vb, position)).GetLength();
        // A box without extent gives no length term rather than a division by zero.
        f32 score = 1.0f - (diagonal > 0.0f ? length / diagonal : 0.0f);
        if (normal >= 0)
            score += 2.0f * ReadVector3(va, normal).Dot(ReadVector3(vb, normal));
        if (score > best)
        {
            best = score;
            a = edge.a;
            b = edge.b;
        }
    }

    for (u32 i = 0; i < indices.count; ++i)
    {
        if (indices.items[i] == a)
            indices.items[i] = b;
    }
    // If b is a border vertex, the edges that a led must not make b the vanishing end: they are
    // turned round, or dropped when their other end is on the border too. The collapsed edge
    // itself goes that way, or becomes (b, b) and is removed in the next loop.
    const bool bOnBorder = Contains(border, b);
    for (u32 i = 0; i < edges.count;)
    {
        CollapseEdge &edge = edges.items[i];
        if (edge.b == a)
            edge.b = b;
        if (edge.a == a)
        {
            if (!bOnBorder)
            {
                edge.a = b;
            }
            else if (Contains(border, edge.b))
            {
                edges.RemoveAt(i);
                continue;
            }
            else
            {
                edge = {edge.b, b};
            }
        }
        ++i;
    }
    for (u32 i = 0; i < edges.count;)
    {
        if (edges.items[i].a == b && edges.items[i].b == b)
            edges.RemoveAt(i);
        else
            ++i;
    }

    for (u32 i = 0; i + 2 < indices.count; i += 3)
    {
        const u32 *t = indices.items + i;
        u32 other = 0;
        if (t[0] == b && t[1] == b)
            other = t[2];
        else if (t[0] == b && t[2] == b)
            other = t[1];
        else if (t[1] == b && t[2] == b)
            other = t[0];
        else
            continue;
        // Triangle (a, b, c) has become (b, b, c), and its sides a-c and b-c now coincide. All
        // candidates joining b and c are dropped, not merged into one.
        if (removed.Add(i) == kNoIndex)
            return false;
        RemoveJoining(edges, b, other);
    }
    if (!removed.count)
        return false;
    for (u32 k = 0; k < removed.count; ++k)
    {
        // Positions were gathered in ascending order, and each cut moves the later ones down by 3.
        // With removed = {3, 9}, the second cut is at 9 - 3 = 6.
        const u32 at = removed.items[k] - 3 * k;
        std::memmove(indices.items + at, indices.items + at + 3, size_t(indices.count - at - 3) * 4);
        indices.count -= 3;
    }
    return true;
}
