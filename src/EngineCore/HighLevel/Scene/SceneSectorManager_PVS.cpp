// SceneSectorManager: the visibility sets of the leaves: their computation with sampled
// segments, the occluder tree it tests against, and what the sets hide.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorPVS.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Core/TriangleTree.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSubsetReader.h"

#include <cmath>
#include <cstdio>

namespace
{
// The occluder tree's leaves hold up to this many triangles.
const u32 kOccluderLeafSize = 32;
// The occluder test stops this short of the target sector's box.
const f32 kOccluderMargin = 0.1f;

f32 Length(const Vector3 &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Comparisons include equality, so boxes that only touch on a face, edge or corner count as
// overlapping.
bool BoxesOverlap(const BoundingBox &a, const BoundingBox &b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// A coordinate of a sampled target point: m + (1 - 2m) x a random fraction.
f32 TargetFraction(f32 m)
{
    // With 4 samples m is 0.25 and the span 0.5, so a random value of 0 gives 0.25 and one of 0.5
    // gives 0.5: the margin m keeps targets off the box's faces.
    const f32 span = 1.0f - 2.0f * m;
    return std::fabs(span) < 1e-6f ? m : m + span * Random::NextFloat();
}
} // namespace

// Runs in phases that depend on each other: a fresh tree, an empty set per leaf, the occluders, a
// test of the leaf pairs in both directions, then the inner sectors' bits, which are derived from
// the leaves'. Once BuildOccluders has run, every way out releases the occluder tree.
bool SceneSectorManager::SectorizeWithPVS()
{
    if (!Sectorize())
        return false;
    const u32 count = sectors.count;
    if (count < SceneSectorPVS::kMinSectors)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        if (!IsLeaf((s32)i))
            continue;
        // A set that got no storage is deleted rather than kept, because its IsVisible would
        // answer false for every sector. A null pointer makes the loops below and GetPVSCullRatio
        // pass the leaf over.
        SceneSectorPVS *pvs = QEL_NEW(SceneSectorPVS, kMemSectoring);
        if (pvs && !pvs->Allocate(count))
        {
            QEL_DELETE(pvs);
            pvs = nullptr;
        }
        sectors.items[i].pvs = pvs;
    }
    if (!BuildOccluders())
    {
        // Nothing can hide anything: no set is worth keeping.
        ReleaseOccluders();
        // The sets made above are still all zeros, which would read as everything hidden, so the
        // tree is built again without them.
        Sectorize();
        SetPosition(count);
        SetDetail("Complete");
        return true;
    }
    // Progress counts every sector, inner ones too. A leaf is paired only with later sectors, so
    // the steps tend to get shorter towards the end.
    SetTotal(count);
    char status[64];
    for (u32 a = 0; a < count && !IsCancelled(); ++a)
    {
        SetPosition(a);
        std::snprintf(status, sizeof(status), "Sector %d of %d", (int)a, (int)count);
        SetDetail(status);
        if (!IsLeaf((s32)a))
            continue;
        // A leaf sees itself without a test; the inner loop starts at a + 1 and never reaches this
        // bit.
        SceneSector &from = sectors.items[a];
        if (from.pvs)
            from.pvs->SetBit(a, true);
        for (u32 k = a + 1; k < count && !IsCancelled(); ++k)
        {
            if (!IsLeaf((s32)k))
                continue;
            // Both directions are tested, since CanSee is not symmetric: it clips only the source
            // box to pvsBounds and picks targets at random. A leaf outside pvsBounds is never a
            // source, so its set ends with just its own bit and, after propagation, those of its
            // ancestors.
            if (BoxesOverlap(sectors.items[a].box, pvsBounds) && sectors.items[a].pvs)
                sectors.items[a].pvs->SetBit(k, CanSee((s32)a, (s32)k));
            if (BoxesOverlap(sectors.items[k].box, pvsBounds) && sectors.items[k].pvs)
                sectors.items[k].pvs->SetBit(a, CanSee((s32)k, (s32)a));
        }
    }
    ReleaseOccluders();
    // Pairs not yet tested have clear bits and would read as hidden, so a cancelled run throws its
    // sets away.
    if (IsCancelled())
    {
        Sectorize();
        SetDetail("Cancelled");
        return false;
    }
    // Must follow the pair loop, because it reads the finished leaf bits; 0 is the root, so the
    // whole tree is covered.
    PropagatePVS(0);
    flags |= kFlagPVSComplete;
    SetPosition(count);
    SetDetail("Complete");
    return true;
}

// Works from the bottom up: both children are finished before their bits are combined, and the
// leaf test ends the recursion. If a leaf's set has sector 5 clear and sector 6 set, their
// parent's bit becomes set. A parent with both children hidden has its bit cleared, so running it
// again is harmless.
void SceneSectorManager::PropagatePVS(s32 sector)
{
    if (sector < 0 || (u32)sector >= sectors.count || IsLeaf(sector))
        return;
    const s32 child0 = sectors.items[sector].child0, child1 = sectors.items[sector].child1;
    PropagatePVS(child0);
    PropagatePVS(child1);
    for (u32 i = 0; i < sectors.count; ++i)
    {
        SceneSectorPVS *pvs = sectors.items[i].pvs;
        if (IsLeaf((s32)i) && pvs)
            pvs->SetBit((u32)sector, pvs->IsVisible((u32)child0) || pvs->IsVisible((u32)child1));
    }
}

// Tries a regular grid of source points in `from`, each with one random target in `to`, and
// answers true at the first segment nothing blocks. False means that every sample was blocked or
// skipped, so a narrow gap can be missed. The work grows with the cube of the sample count: 4
// gives 27 samples, 512 over 133 million.
bool SceneSectorManager::CanSee(s32 from, s32 to)
{
    if (from < 0 || to < 0 || (u32)from >= sectors.count || (u32)to >= sectors.count)
        return false;
    // The early test below compares the spheres around the two boxes: 10-unit cubes have diagonals
    // of about 17.3, so they pass with centres up to 17.3 apart.
    const BoundingBox &a = sectors.items[from].box;
    const BoundingBox &b = sectors.items[to].box;
    // Neighbours close enough to share their space always see each other.
    if (Length(a.GetCenter() - b.GetCenter()) <= (Length(a.max - a.min) + Length(b.max - b.min)) * 0.5f)
        return true;

    const u32 n = pvsSampleCount;
    // Loop indices run from 1 to n - 1, so with n = 4 the source fractions are 0.25, 0.5 and 0.75,
    // never on a face.
    const f32 m = 1.0f / (f32)n;
    BoundingBox r;
    // Sources are taken only from the part of the box inside pvsBounds. SectorizeWithPVS checks
    // for overlap first; without one this intersection would turn inside out.
    r.min = {std::fmax(a.min.x, pvsBounds.min.x), std::fmax(a.min.y, pvsBounds.min.y),
             std::fmax(a.min.z, pvsBounds.min.z)};
    r.max = {std::fmin(a.max.x, pvsBounds.max.x), std::fmin(a.max.y, pvsBounds.max.y),
             std::fmin(a.max.z, pvsBounds.max.z)};
    const Vector3 rExtent = r.max - r.min, bExtent = b.max - b.min;
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    const bool walkTerrain = terrain && terrain->GetChunkCount() != 0;

    for (u32 i = 1; i < n; ++i)
    {
        for (u32 j = 1; j < n; ++j)
        {
            for (u32 k = 1; k < n; ++k)
            {
                const Vector3 source = {r.min.x + i * m * rExtent.x, r.min.y + j * m * rExtent.y,
                                        r.min.z + k * m * rExtent.z};
                const f32 fx = TargetFraction(m), fy = TargetFraction(m), fz = TargetFraction(m);
                const Vector3 target = {b.min.x + fx * bExtent.x, b.min.y + fy * bExtent.y,
                                        b.min.z + fz * bExtent.z};
                // Where the line of sight leaves the source sector, and how far it then
                // runs to the target sector.
                f32 enter = 0.0f, reach = 0.0f;
                // Cast from target to source, so the hit is where the line meets the source box on
                // the target's side. The distances from IntersectBox are used through a square
                // root, as squared lengths from the segment's first point.
                const Segment back = {target, source};
                if (!back.IntersectBox(a, enter))
                    continue;
                const Vector3 toSource = source - target;
                const f32 toSourceLength = Length(toSource);
                // An `enter` of 400 puts the start 20 units from the target towards the source.
                // Starting there keeps whatever lies inside the source sector from blocking the
                // view.
                const Vector3 start =
                    toSourceLength > 0.0f ? target + toSource * (std::sqrt(enter) / toSourceLength) : target;
                const Segment sight = {start, target};
                if (!sight.IntersectBox(b, reach))
                    continue;
                const Vector3 toTarget = target - start;
                const f32 length = Length(toTarget);
                const Vector3 direction =
                    length > 0.0f ? toTarget * (1.0f / length) : Vector3{0.0f, 0.0f, 0.0f};

                // The terrain blocks the sample at the first unit step where it is at least
                // as high as the line; a line that never passes over the terrain is not
                // blocked by it.
                bool blocked = false;
                for (f32 t = 0.0f; walkTerrain && !blocked && t < length; t += 1.0f)
                {
                    const Vector3 p = start + direction * t;
                    f32 height = 0.0f;
                    blocked = terrain->GetHeight(p.x, p.z, height) && height >= p.y;
                }
                // Occluders count up to just short of the target sector.
                const f32 occluderLength = std::sqrt(reach) - kOccluderMargin;
                // A `reach` of 100 tests 9.9 units. When the target box is within the margin of
                // the start, no occluder is tested and only the terrain can block the sample.
                if (!blocked && occluders && occluderLength > 0.0f)
                    blocked =
                        occluders->IntersectsSegment({start, start + direction * occluderLength}, false);
                if (!blocked)
                    return true;
            }
        }
    }
    return false;
}

// Gathers world-space triangles from all accepted shapes into one flat list, three corners each,
// and builds a single tree from it. Every false return leaves `occluders` null.
bool SceneSectorManager::BuildOccluders()
{
    ReleaseOccluders();
    if (!scene)
        return false;
    occluders = QEL_NEW(TriangleTree, kMemSectoring);
    if (!occluders)
        return false;
    Array<Vector3> corners;
    const SceneObjectSet &shapes = scene->GetKindSet(Object::kKindShape);
    for (u32 i = 0; i < shapes.GetCount(); ++i)
    {
        Object *object = shapes.GetAt(i);
        Object *parent = object->GetParent();
        // The object's own flag is not enough: a child of a hidden parent must not occlude either.
        if (!(object->flags & Object::kFlagVisible) || (parent && !parent->IsVisible()))
            continue;
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
        GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
        GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
        if (!mesh || !(instance->GetState() & GFXMeshInstance::kStateVertexColors))
            continue;
        for (u32 s = 0; s < mesh->GetSubsetCount(); ++s)
        {
            const GFXMeshSubset *subset = mesh->GetSubset(s);
            GFXSubsetReader reader;
            // A subset that cannot be locked is left out and the build goes on; it then hides
            // nothing, which errs towards visible.
            if (!reader.LockVertices(subset->GetVertexBuffer()) ||
                !reader.LockIndices(subset->GetIndexBuffer()))
                continue;
            Vector3 triangle[3];
            for (u32 t = 0; t < reader.GetTriangleCount(); ++t)
            {
                reader.GetTriangle(t, triangle);
                // Sector boxes and sight lines are in world space, so the corners must be too. The
                // area is measured after this, so an object's scale counts when slivers are
                // dropped.
                for (Vector3 &corner : triangle)
                    object->transform.LocalToGlobal(corner, true, true, true, true);
                if (Math::ComputePolygonArea(triangle, 3) <= 1e-6f)
                    continue;
                for (const Vector3 &corner : triangle)
                    corners.Add(corner);
            }
        }
    }
    if (corners.count == 0)
    {
        ReleaseOccluders();
        return false;
    }
    occluders->Build(corners, kOccluderLeafSize);
    return true;
}

// The null matters to CanSee, which then tests the terrain alone.
void SceneSectorManager::ReleaseOccluders()
{
    QEL_DELETE(occluders);
    occluders = nullptr;
}

// Counts ordered pairs, as each direction has its own bit: 5 leaves with sets make 20 pairs, and 5
// hidden ones give 0.25.
f32 SceneSectorManager::GetPVSCullRatio() const
{
    u64 hidden = 0, visible = 0;
    for (u32 i = 0; i < sectors.count; ++i)
    {
        const SceneSectorPVS *pvs = sectors.items[i].pvs;
        if (!IsLeaf((s32)i) || !pvs)
            continue;
        for (u32 j = 0; j < sectors.count; ++j)
        {
            // Inner sectors' bits only repeat what their leaves say, so counting them would skew
            // the share.
            if (j == i || !IsLeaf((s32)j))
                continue;
            if (pvs->IsVisible(j))
                ++visible;
            else
                ++hidden;
        }
    }
    return hidden + visible ? (f32)((double)hidden / (double)(hidden + visible)) : 0.0f;
}
