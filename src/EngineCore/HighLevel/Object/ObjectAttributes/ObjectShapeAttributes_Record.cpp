// ObjectShapeAttributes: the record chunk and the segment tests against the mesh.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

#include <cmath>

// Writes the attribute to its record chunk, reads it back, and finds where a world segment hits
// the mesh. The flags byte tells the reader whether an instance stream follows, so saving first
// brings it in line with what is held. The segment tests run in the mesh's local space and turn
// distances back into world units; the nearest-hit test builds on the one that collects every hit.
bool ObjectShapeAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    if (!meshInstance)
        flags &= (u8)~kFlagMeshInstance;
    // RemoveCurve leaves this bit set, so an emptied list is accounted for only here.
    if (curves.count == 0)
        flags &= (u8)~kFlagCurves;
    bool saved = file.WriteByte(flags);
    if (saved && (flags & kFlagMeshInstance) && !meshInstance->Save(file))
    {
        Log::Warning(kLogLoadSave, "Could not save mesh instance data");
        saved = false;
    }
    // Reached after a failed instance save too, so the chunk that was begun is closed.
    file.EndWriteChunk();
    return saved;
}

bool ObjectShapeAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    if (file.GetChunkSize() == 0)
        return file.EndReadChunk();
    bool loaded = true;
    // Older records have no flags byte, so the bits are forced: 0x4 becomes 0x2, an instance and
    // no curves.
    if (recordVersion >= 29)
        file.ReadKept(flags);
    else
        flags = (u8)((flags | kFlagMeshInstance) & ~kFlagCurves);
    // The order matters: SetMesh makes the empty instance that the stream then fills.
    if ((flags & kFlagMeshInstance) && SetMesh(nullptr) && !meshInstance->Load(file, recordVersion))
    {
        DestroyMeshInstance();
        Log::Warning(kLogLoadSave, "Could not load mesh instance data");
        loaded = false;
    }
    file.EndReadChunk();
    return loaded;
}

bool ObjectShapeAttributes::IntersectSegmentAll(const Segment &worldSegment,
                                                Array<u32, kMemGeneral> &subsetIndices,
                                                Array<f32, kMemGeneral> *distancesSquared,
                                                Array<u32, kMemGeneral> *triangleIndices)
{
    GFXMesh *mesh = GetMesh();
    if (!mesh)
        return false;
    const Transform &transform = owner->transform;
    Segment local;
    local.start = transform.inverseGlobalMatrix.TransformPoint(worldSegment.start);
    local.end = transform.inverseGlobalMatrix.TransformPoint(worldSegment.end);
    // Hits are appended, so the loop below starts here and leaves distances the caller already had
    // as they are.
    const u32 first = distancesSquared ? distancesSquared->count : 0;
    const bool hit = mesh->IntersectSegment(local, subsetIndices, distancesSquared, triangleIndices);
    if (!hit || !distancesSquared)
        return hit;
    // The mesh measures in its own space; the owner's scale and shear change lengths, so
    // each hit point is carried back to the world and measured there.
    Vector3 direction = local.end - local.start;
    const f32 lengthSquared =
        direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // A segment of almost no length gets a zero direction instead of a division by zero; its hit
    // points then fall on the start.
    direction =
        lengthSquared <= 1e-10f ? Vector3{0.0f, 0.0f, 0.0f} : direction * (1.0f / std::sqrt(lengthSquared));
    for (u32 i = first; i < distancesSquared->count; ++i)
    {
        // The root of the stored value is the way along the unit direction. With an owner at the
        // origin scaled by 2 and a segment starting there, 9 means 3 local units, 6 in the world,
        // and 36 is stored.
        const Vector3 point = local.start + direction * std::sqrt(distancesSquared->items[i]);
        const Vector3 offset = transform.globalMatrix.TransformPoint(point) - worldSegment.start;
        distancesSquared->items[i] = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    }
    return hit;
}

bool ObjectShapeAttributes::IntersectSegment(const Segment &worldSegment, u32 &subsetIndex,
                                             f32 *distanceSquared, u32 *triangleIndex)
{
    Array<u32, kMemGeneral> subsets;
    Array<f32, kMemGeneral> distances;
    Array<u32, kMemGeneral> triangles;
    bool hit = IntersectSegmentAll(worldSegment, subsets, &distances, &triangles);
    u32 best = 0;
    // Hit 0 leads at first and only a strictly smaller distance replaces it: 9, 4, 4 picks index
    // 1.
    for (u32 i = 1; hit && i < distances.count; ++i)
    {
        if (distances.items[i] < distances.items[best])
            best = i;
    }
    hit = hit && distances.count > 0 && best < subsets.count;
    if (hit)
    {
        subsetIndex = subsets.items[best];
        if (distanceSquared)
            *distanceSquared = distances.items[best];
        if (triangleIndex)
            *triangleIndex = best < triangles.count ? triangles.items[best] : 0;
    }
    subsets.Clear(true);
    distances.Clear(true);
    triangles.Clear(true);
    return hit;
}
