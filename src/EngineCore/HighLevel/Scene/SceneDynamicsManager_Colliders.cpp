// SceneDynamicsManager: the static collider geoms of objects and the ray casts against them.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include "EngineCore/HighLevel/Dynamics/DYNPhysics.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSubsetReader.h"

namespace
{
// Returns null for a null object or one without the collider attribute, so callers can pass either
// and test just the result.
ObjectColliderAttributes *ColliderOf(Object *object)
{
    if (!object || !object->HasAttributes(Object::kAttributeCollider))
        return nullptr;
    return static_cast<ObjectColliderAttributes *>(object->GetAttribute(Object::kKindCollider));
}

// The surface ID of the material the owner's shape shows on the record's subset; false
// when the owner has no shape or no material there.
bool GetSurfaceID(const ColliderGeomRecord *record, u8 &surfaceID)
{
    // Terrain records are made with a null owner, so they have no material to look up.
    const Object *owner = record->owner;
    if (!owner || !owner->HasAttributes(Object::kAttributeShape))
        return false;
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(owner->GetAttribute(Object::kKindShape));
    const GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    // The record's index is a mesh subset number, while the bound here is the instance's own
    // material count, so it is checked before the lookup.
    if (!instance || record->index >= instance->GetSubsetMaterialCount())
        return false;
    const GFXMaterial *material = instance->GetSubsetMaterial(record->index);
    if (!material)
        return false;
    surfaceID = material->GetCollisionSurfaceID();
    return true;
}

// The filter RayCastFirstColliderWithSurfaceID gives to CastNearest. A record without a material
// matches no ID at all, not even 0, whereas RayCastFirstCollider reports 0 for such a record.
bool HasSurfaceID(const ColliderGeomRecord *record, u8 wanted)
{
    u8 surfaceID;
    return GetSurfaceID(record, surfaceID) && surfaceID == wanted;
}

// ODE lays a box out as min x, max x, min y, max y, min z, max z. Touching counts as overlap: x
// ranges 0..1 and 1..2 overlap, 0..1 and 1.1..2 do not.
bool BoxesOverlap(const dReal a[6], const dReal b[6])
{
    return a[0] <= b[1] && a[1] >= b[0] && a[2] <= b[3] && a[3] >= b[2] && a[4] <= b[5] && a[5] >= b[4];
}

// Copies the owner's global translation and rotation to the geom. Scale is not part of a geom's
// pose; ReadColliderTriangles puts it into the vertices, so a new scale needs BuildColliderGeoms
// again, not just a new pose.
void PlaceGeom(dGeomID geom, Object *owner)
{
    const Vector3 t = owner->transform.GetGlobalTranslation();
    dGeomSetPosition(geom, t.x, t.y, t.z);
    dQuaternion q;
    DYNPhysics::ToPhysics(owner->transform.GetGlobalRotation(), q);
    dGeomSetQuaternion(geom, q);
}
} // namespace

// Makes one geom for each triangle-list subset that still has triangles after cleaning. Each
// subset goes through ReadColliderTriangles, then RemoveNullAreaTriangles, then AddColliderGeom;
// one that fails is passed over and the others are still built.
void SceneDynamicsManager::BuildColliderGeoms(Object *object)
{
    // Both attribute bits must be set, since the shape supplies the triangles and the collider
    // keeps the records.
    if (!object || (object->attributeMask & (Object::kAttributeShape | Object::kAttributeCollider)) !=
                       (Object::kAttributeShape | Object::kAttributeCollider))
        return;
    ObjectColliderAttributes *collider = ColliderOf(object);
    // Old records go first, or a rebuild would leave two geoms for each subset.
    // RemoveColliderGeoms takes colliderLock itself, so it is called before the lock below.
    if (collider && collider->records.count != 0)
        RemoveColliderGeoms(object);
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    const GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    const GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    if (!mesh)
        return;
    colliderLock.Lock();
    // Reused from subset to subset.
    Array<Vector3, kMemDynamics> vertices;
    Array<u32, kMemDynamics> indices;
    // The subset number k is stored in the record, and GetSurfaceID uses it to find the material.
    // Skipped subsets do not shift it: if subset 0 is a line list and subset 1 has triangles, the
    // sole record has index 1.
    for (u32 k = 0; k < mesh->GetSubsetCount(); ++k)
    {
        const GFXMeshSubset *subset = mesh->GetSubset(k);
        if (subset->GetPrimitiveType() != GFXMeshSubset::kTriangleList)
        {
            Log::Warning(kLogDebug, "Cannot build collision mesh from non triangle mesh primitives");
            continue;
        }
        if (!ReadColliderTriangles(object, subset, vertices, indices))
            continue;
        // Subsets flagged as having no degenerate triangles skip the area test on each triangle.
        if (!(subset->GetFlags() & GFXMeshSubset::kFlagNoDegenerate))
        {
            const u32 removed = RemoveNullAreaTriangles(vertices, indices);
            if (removed != 0)
                Log::WarningF(kLogNone, "%d null area polygon(s) detected in collision mesh '%s' : ignored.",
                              int(removed), Resource::GetWrittenName(mesh->GetName()).GetBuffer());
        }
        // A subset whose triangles were all removed gets no geom.
        if (indices.count != 0)
            AddColliderGeom(object, k, vertices.items, vertices.count, indices.items, indices.count);
    }
    colliderLock.Unlock();
}

bool SceneDynamicsManager::ReadColliderTriangles(Object *object, const GFXMeshSubset *subset,
                                                 Array<Vector3, kMemDynamics> &vertices,
                                                 Array<u32, kMemDynamics> &indices)
{
    // The arrays still hold the previous subset's data, and the loops below append to them.
    vertices.Clear(false);
    indices.Clear(false);
    GFXSubsetReader reader;
    if (!reader.LockVertices(subset->GetVertexBuffer()))
        return false;
    // Without a readable index buffer the vertices are taken in order.
    if (!reader.LockIndices(subset->GetIndexBuffer()))
        reader.LockIndices(nullptr);
    const u32 vertexCount = reader.GetVertexCount();
    // An incomplete last triangle is left out.
    const u32 cornerCount = reader.GetTriangleCount() * 3;
    // Room for everything is reserved before the first Add, so a failed allocation drops the whole
    // subset instead of leaving a partial mesh.
    if (!vertices.SetCapacity(vertexCount) || !indices.SetCapacity(cornerCount))
        return false;
    // The geom holds the object's scaled local shape; its own pose places it.
    for (u32 i = 0; i < vertexCount; ++i)
    {
        Vector3 p = reader.GetPosition(i);
        object->transform.LocalToGlobal(p, false, false, true, true);
        vertices.Add(p);
    }
    for (u32 i = 0; i < cornerCount; ++i)
        indices.Add(reader.GetCorner(i));
    return true;
}

// Packs the kept triangles to the front of the index array in place. The write position never
// passes the read position, so no unread triangle is overwritten. With three triangles and the
// second one null, the third moves from indices 6..8 to 3..5, the count becomes 6 and 1 is
// returned. The vertices stay as they are, even those no longer used.
u32 SceneDynamicsManager::RemoveNullAreaTriangles(const Array<Vector3, kMemDynamics> &vertices,
                                                  Array<u32, kMemDynamics> &indices)
{
    u32 removed = 0;
    u32 kept = 0;
    for (u32 i = 0; i + 3 <= indices.count; i += 3)
    {
        const u32 *corner = indices.items + i;
        // A corner past the vertices is left for AddColliderGeom to refuse.
        if (corner[0] < vertices.count && corner[1] < vertices.count && corner[2] < vertices.count)
        {
            const Vector3 triangle[3] = {vertices.items[corner[0]], vertices.items[corner[1]],
                                         vertices.items[corner[2]]};
            // The vertices are already scaled, so the limit applies to the scaled size. A right
            // triangle with legs of 1 under a scale of 0.001 has an area of 0.0000005 and is
            // removed.
            if (Math::ComputePolygonArea(triangle, 3) < 1e-6f)
            {
                ++removed;
                continue;
            }
        }
        for (u32 k = 0; k < 3; ++k)
            indices.items[kept + k] = corner[k];
        kept += 3;
    }
    indices.count = kept;
    return removed;
}

// Shared by object colliders and terrain chunks. It copies the mesh and creates the geom, but
// neither places it nor enters it in a table; the caller does both. Null means that nothing was
// created.
ColliderGeomRecord *SceneDynamicsManager::MakeGeomRecord(Object *owner, u32 index, const Vector3 *vertices,
                                                         u32 vertexCount, const u32 *indices, u32 indexCount)
{
    // dCreateTriMesh puts the geom into the space, so without one there is nothing to build. The
    // index count must be whole triangles.
    if (!space || vertexCount == 0 || indexCount < 3 || indexCount % 3 != 0)
        return nullptr;
    // Every index must name a vertex the record holds: the library reads them unchecked.
    for (u32 i = 0; i < indexCount; ++i)
    {
        // One bad index refuses the whole mesh, not just its triangle.
        if (indices[i] >= vertexCount)
            return nullptr;
    }
    ColliderGeomRecord *record = QEL_NEW(ColliderGeomRecord, kMemDynamics);
    if (!record)
        return nullptr;
    record->owner = owner;
    record->geom = nullptr;
    record->meshData = nullptr;
    record->index = index;
    // The record needs its own copies because ODE's trimesh data keeps pointers to the arrays it
    // is given, while the callers' arrays are temporary or reused for the next subset.
    bool copied = record->vertices.SetCapacity(vertexCount) && record->indices.SetCapacity(indexCount);
    for (u32 i = 0; copied && i < vertexCount; ++i)
        record->vertices.Add(vertices[i]);
    for (u32 i = 0; copied && i < indexCount; ++i)
        record->indices.Add(indices[i]);
    if (copied)
        record->meshData = dGeomTriMeshDataCreate();
    // Catches both a failed copy and a failed dGeomTriMeshDataCreate, since meshData stays null in
    // either case.
    if (!record->meshData)
    {
        QEL_DELETE(record);
        return nullptr;
    }
    // The strides are one Vector3 per vertex and three u32 per triangle. The record's arrays must
    // not be resized from here on, as ODE reads them in place.
    dGeomTriMeshDataBuildSingle(record->meshData, record->vertices.items, sizeof(Vector3), int(vertexCount),
                                record->indices.items, int(indexCount), 3 * sizeof(u32));
    // The geom is given no body, which makes it static: NearCallback sees a null body for it.
    record->geom = dCreateTriMesh(space, record->meshData, nullptr, nullptr, nullptr);
    return record;
}

// Enters the new record in two places: the manager's table, which the ray casts walk, and the
// collider's own list, which RemoveColliderGeoms empties. Returns null if the owner has no
// collider or the mesh is refused.
ColliderGeomRecord *SceneDynamicsManager::AddColliderGeom(Object *owner, u32 index, const Vector3 *vertices,
                                                          u32 vertexCount, const u32 *indices, u32 indexCount)
{
    ObjectColliderAttributes *collider = ColliderOf(owner);
    if (!collider)
        return nullptr;
    ColliderGeomRecord *record = MakeGeomRecord(owner, index, vertices, vertexCount, indices, indexCount);
    if (!record)
        return nullptr;
    PlaceGeom(record->geom, owner);
    // NearCallback reads this pointer back to tell a controller which object it touched.
    dGeomSetData(record->geom, owner);
    // One reference for each record, so an object with three collider geoms is held three times.
    // RemoveColliderGeoms gives them back one by one.
    owner->AddRef();
    colliderGeoms.Add(record, record);
    collider->AddGeomRecord(record);
    return record;
}

// Frees the ODE objects and the record, but leaves the tables, the collider's list and the owner's
// reference alone. Callers take the record out of its table first.
void SceneDynamicsManager::DestroyColliderGeom(ColliderGeomRecord *record)
{
    if (record->meshData)
        dGeomTriMeshDataDestroy(record->meshData);
    if (record->geom)
    {
        dGeomTriMeshClearTCCache(record->geom);
        dGeomDestroy(record->geom);
    }
    QEL_DELETE(record);
}

// Looks the record up by its pointer, so callers can ask about a record that may already have been
// removed. Null gives false.
bool SceneDynamicsManager::HoldsColliderGeom(ColliderGeomRecord *record) const
{
    u32 at;
    return record && colliderGeoms.Find(record, at);
}

// Empties the collider's list from the front until none is left. Only records found in the
// manager's table are destroyed and have their reference released; others are just unlinked.
void SceneDynamicsManager::RemoveColliderGeoms(Object *object)
{
    ObjectColliderAttributes *collider = ColliderOf(object);
    if (!collider)
        return;
    colliderLock.Lock();
    // Without this extra reference, releasing the last record's one could destroy the object while
    // the loop still reads its collider.
    object->AddRef();
    while (collider->records.count != 0)
    {
        ColliderGeomRecord *record = collider->records.items[0];
        // Asked before anything is removed, as the answer decides whether the record is destroyed.
        const bool held = HoldsColliderGeom(record);
        collider->RemoveGeomRecord(record);
        if (held)
        {
            colliderGeoms.Remove(record);
            DestroyColliderGeom(record);
            // The reference the record held; the extra one keeps the object alive here.
            object->Release();
        }
    }
    object->Release();
    colliderLock.Unlock();
}

// Moves the geom to its owner's present pose. Records the manager does not hold are ignored.
void SceneDynamicsManager::UpdateColliderGeomTransform(ColliderGeomRecord *record)
{
    if (HoldsColliderGeom(record) && record->owner)
        PlaceGeom(record->geom, record->owner);
}

// ODE leaves disabled geoms out of dSpaceCollide, so they make no contacts in a step. The ray
// casts walk the tables and do not test this flag.
void SceneDynamicsManager::SetColliderGeomEnabled(ColliderGeomRecord *record, bool enabled)
{
    if (!HoldsColliderGeom(record))
        return;
    if (enabled)
        dGeomEnable(record->geom);
    else
        dGeomDisable(record->geom);
}

// Parks a shared ray at the origin, pointing along +Z with zero length, so that no query leaves
// its segment behind.
void SceneDynamicsManager::ResetRay(dGeomID ray)
{
    dGeomRaySet(ray, 0, 0, 0, 0, 0, 1);
    dGeomRaySetLength(ray, 0);
}

// Stops at the first record in table order that is hit, which need not be the nearest, and reports
// only the normal. The normal is left untouched when nothing is hit.
bool SceneDynamicsManager::RayCastAnyCollider(const Vector3 &origin, const Vector3 &direction, f32 length,
                                              Vector3 &normal)
{
    if (!colliderRay)
        return false;
    for (u32 i = 0; i < colliderGeoms.values.count; ++i)
    {
        ColliderGeomRecord *record = colliderGeoms.values.items[i];
        // The library normalises the direction.
        dGeomRaySet(colliderRay, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
        dGeomRaySetLength(colliderRay, length);
        // Comparing boxes is much cheaper than a trimesh collision, so it rules out distant geoms
        // first.
        dReal ray[6], box[6];
        dGeomGetAABB(colliderRay, ray);
        dGeomGetAABB(record->geom, box);
        if (!BoxesOverlap(ray, box))
            continue;
        // Any contact will do here, so the ray takes the first triangle found instead of searching
        // for the closest, and hits back faces too.
        dGeomRaySetClosestHit(colliderRay, 0);
        dGeomRaySetFirstContact(colliderRay, 1);
        dGeomRaySetBackfaceCull(colliderRay, 0);
        dContactGeom contact;
        if (dCollide(colliderRay, record->geom, 1 | CONTACTS_UNIMPORTANT, &contact, sizeof(dContactGeom)) > 0)
        {
            normal = DYNPhysics::FromPhysicsVector(contact.normal);
            ResetRay(colliderRay);
            return true;
        }
    }
    ResetRay(colliderRay);
    return false;
}

// Finds the nearest hit among the given records, for the collider and terrain queries alike. On a
// miss best is null and point and normal are not written, but distance may already hold the
// segment's length.
bool SceneDynamicsManager::CastNearest(const Segment &segment,
                                       const Array<ColliderGeomRecord *, kMemDynamics> &records,
                                       RecordFilter filter, u8 surfaceID, ColliderGeomRecord *&best,
                                       Vector3 &point, Vector3 &normal, f32 &distance)
{
    best = nullptr;
    if (!queryRay || records.count == 0)
        return false;
    const Vector3 d = segment.end - segment.start;
    const f32 length = d.GetLength();
    // Written as a negated comparison so that a NaN length is refused along with a tiny one.
    if (!(length > 1e-6f))
        return false;
    const Vector3 direction = d.GetSquaredLength() > 1e-10f ? d * (1.0f / length) : Vector3{};
    dGeomRaySet(queryRay, segment.start.x, segment.start.y, segment.start.z, direction.x, direction.y,
                direction.z);
    dGeomRaySetLength(queryRay, length);
    dReal ray[6];
    dGeomGetAABB(queryRay, ray);
    // The distance starts as the full length and shrinks with each nearer hit. For a length of 10
    // and hits at 7, 4 and 5, the record hit at 4 wins. On a tie the earlier record stays.
    distance = length;
    for (u32 i = 0; i < records.count; ++i)
    {
        ColliderGeomRecord *record = records.items[i];
        dReal box[6];
        dGeomGetAABB(record->geom, box);
        // The filter runs before the collision, so a record it rejects cannot hide a matching one
        // behind it.
        if (!BoxesOverlap(ray, box) || (filter && !filter(record, surfaceID)))
            continue;
        dGeomRaySetClosestHit(queryRay, 1);
        dGeomRaySetFirstContact(queryRay, 0);
        dGeomRaySetBackfaceCull(queryRay, 0);
        dContactGeom contact;
        // For a ray, ODE gives the distance from its start to the hit as the contact depth.
        if (dCollide(queryRay, record->geom, 1, &contact, sizeof(dContactGeom)) > 0 &&
            contact.depth < distance)
        {
            best = record;
            point = DYNPhysics::FromPhysicsVector(contact.pos);
            normal = DYNPhysics::FromPhysicsVector(contact.normal);
            distance = f32(contact.depth);
        }
    }
    ResetRay(queryRay);
    return best != nullptr;
}

// The hit object is optional and is returned without adding a reference.
bool SceneDynamicsManager::RayCastFirstCollider(const Segment &segment, Object **hit, Vector3 &point,
                                                Vector3 &normal, f32 &distance, u8 &surfaceID)
{
    ColliderGeomRecord *best;
    if (!CastNearest(segment, colliderGeoms.values, nullptr, 0, best, point, normal, distance))
        return false;
    if (hit)
        *hit = best->owner;
    // A hit without a material still counts and reports surface 0.
    if (!GetSurfaceID(best, surfaceID))
        surfaceID = 0;
    return true;
}

// Colliders with other surfaces do not block the ray; it passes through them to the nearest one
// with the wanted ID.
bool SceneDynamicsManager::RayCastFirstColliderWithSurfaceID(const Segment &segment, Object **hit,
                                                             Vector3 &point, Vector3 &normal, f32 &distance,
                                                             u8 surfaceID)
{
    ColliderGeomRecord *best;
    if (!CastNearest(segment, colliderGeoms.values, &HasSurfaceID, surfaceID, best, point, normal, distance))
        return false;
    if (hit)
        *hit = best->owner;
    return true;
}

bool SceneDynamicsManager::RayCastFirstTerrainChunk(const Segment &segment, u32 &chunkIndex, Vector3 &point,
                                                    Vector3 &normal, f32 &distance, u8 &surfaceID)
{
    ColliderGeomRecord *best;
    if (!CastNearest(segment, terrainGeoms.values, nullptr, 0, best, point, normal, distance))
        return false;
    // For terrain, the record's index is the chunk number given to BuildTerrainChunkGeom.
    chunkIndex = best->index;
    surfaceID = 0;
    return true;
}
