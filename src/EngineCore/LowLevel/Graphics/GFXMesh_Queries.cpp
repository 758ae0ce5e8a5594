// GFXMesh: the triangle queries: triangles in a box, hits of a segment.
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSubsetReader.h"

namespace
{
// Touching boxes overlap.
bool BoxesOverlap(const BoundingBox &a, const BoundingBox &b)
{
    // One separated axis is enough to keep the boxes apart, so all three ranges must meet. With x
    // ranges 0..2 and 3..5, a.max.x >= b.min.x is 2 >= 3, which fails whatever y and z are.
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// Read locks of a triangle-list subset's vertices and indices; false to skip the subset.
bool LockTriangles(const GFXMeshSubset *subset, GFXSubsetReader &reader)
{
    // Other primitive types do not store three separate corners per triangle, so the queries pass
    // over them.
    if (subset->GetPrimitiveType() != GFXMeshSubset::kTriangleList || !subset->GetVertexBuffer())
        return false;
    return reader.LockVertices(subset->GetVertexBuffer()) && reader.LockIndices(subset->GetIndexBuffer());
}
} // namespace

// Appends three corners for each triangle found and keeps what the array already held. If it was
// empty, triangle k starts at entry 3 * k.
bool GFXMesh::CollectTrianglesInBox(const BoundingBox &queryBox, Array<Vector3, kMemGeneral> &out)
{
    bool found = false;
    for (u32 i = 0; i < subsets.count; ++i)
    {
        const GFXMeshSubset *subset = subsets.items[i];
        GFXSubsetReader reader;
        // The box test comes first because it needs no lock: buffers are locked just for subsets
        // that can contribute.
        if (!BoxesOverlap(queryBox, subset->GetBoundingBox()) || !LockTriangles(subset, reader))
            continue;
        Vector3 corners[3];
        for (u32 t = 0; t < reader.GetTriangleCount(); ++t)
        {
            reader.GetTriangle(t, corners);
            if (!queryBox.IntersectsTriangle(corners[0], corners[1], corners[2]))
                continue;
            for (const Vector3 &corner : corners)
                out.Add(corner);
            found = true;
        }
    }
    return found;
}

// The output arrays run in parallel: entry n of each one given describes the same hit, provided
// they start with equal lengths. Hits come in subset and triangle order, not sorted by distance.
bool GFXMesh::IntersectSegment(const Segment &segment, Array<u32, kMemGeneral> &subsetIndices,
                               Array<f32, kMemGeneral> *distancesSquared,
                               Array<u32, kMemGeneral> *triangleIndices)
{
    // The mesh's own sphere rejects most misses before a buffer is locked, so it must enclose the
    // current geometry.
    if (!subsets.count || !segment.IntersectsSphere(sphere))
        return false;
    // Without distances or triangle numbers, further hits in a subset would just repeat its index.
    // The break leaves the triangle loop alone, so later subsets are still tested and each is
    // listed at most once.
    const bool firstHitOnly = !distancesSquared && !triangleIndices;
    bool hit = false;
    for (u32 i = 0; i < subsets.count; ++i)
    {
        GFXSubsetReader reader;
        if (!LockTriangles(subsets.items[i], reader))
            continue;
        Vector3 corners[3];
        for (u32 t = 0; t < reader.GetTriangleCount(); ++t)
        {
            reader.GetTriangle(t, corners);
            f32 distanceSquared = 0.0f;
            if (!segment.IntersectTriangle(corners[0], corners[1], corners[2], distanceSquared, true))
                continue;
            subsetIndices.Add(i);
            if (distancesSquared)
                distancesSquared->Add(distanceSquared);
            if (triangleIndices)
                triangleIndices->Add(t);
            hit = true;
            if (firstHitOnly)
                break;
        }
    }
    return hit;
}
