// SceneDynamicsManager: the static collider geoms of objects and the ray casts against them.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include "EngineCore/HighLevel/Dynamics/DYNPhysics.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"

namespace
{
ObjectColliderAttributes *ColliderOf(Object *object)
{
    if (!object || !object->HasAttributes(Object::kAttributeCollider))
        return nullptr;
    return static_cast<ObjectColliderAttributes *>(object->GetAttribute(Object::kKindCollider));
}

void PlaceGeom(dGeomID geom, Object *owner)
{
    const Vector3 t = owner->transform.GetGlobalTranslation();
    dGeomSetPosition(geom, t.x, t.y, t.z);
    dQuaternion q;
    DYNPhysics::ToPhysics(owner->transform.GetGlobalRotation(), q);
    dGeomSetQuaternion(geom, q);
}
} // namespace

void SceneDynamicsManager::BuildColliderGeoms(Object *object)
{
    if (!object || (object->attributeMask & (Object::kAttributeShape | Object::kAttributeCollider)) !=
                       (Object::kAttributeShape | Object::kAttributeCollider))
        return;
    ObjectColliderAttributes *collider = ColliderOf(object);
    if (collider && collider->records.count != 0)
        RemoveColliderGeoms(object);
    // The shape's subsets are not read into collision meshes yet: the object gets no geom.
}

ColliderGeomRecord *SceneDynamicsManager::AddColliderGeom(Object *owner, u32 index, const Vector3 *vertices,
                                                          u32 vertexCount, const u32 *indices, u32 indexCount)
{
    ObjectColliderAttributes *collider = ColliderOf(owner);
    if (!space || !collider || vertexCount == 0 || indexCount < 3 || indexCount % 3 != 0)
        return nullptr;
    // Every index must name a vertex the record holds: the library reads them unchecked.
    for (u32 i = 0; i < indexCount; ++i)
    {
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
    bool copied = record->vertices.SetCapacity(vertexCount) && record->indices.SetCapacity(indexCount);
    for (u32 i = 0; copied && i < vertexCount; ++i)
        record->vertices.Add(vertices[i]);
    for (u32 i = 0; copied && i < indexCount; ++i)
        record->indices.Add(indices[i]);
    if (copied)
        record->meshData = dGeomTriMeshDataCreate();
    if (!record->meshData)
    {
        QEL_DELETE(record);
        return nullptr;
    }
    dGeomTriMeshDataBuildSingle(record->meshData, record->vertices.items, sizeof(Vector3), int(vertexCount),
                                record->indices.items, int(indexCount), 3 * sizeof(u32));
    record->geom = dCreateTriMesh(space, record->meshData, nullptr, nullptr, nullptr);
    PlaceGeom(record->geom, owner);
    dGeomSetData(record->geom, owner);
    owner->AddRef();
    colliderGeoms.Add(record, record);
    collider->AddGeomRecord(record);
    return record;
}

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

bool SceneDynamicsManager::HoldsColliderGeom(ColliderGeomRecord *record) const
{
    u32 at;
    return record && colliderGeoms.Find(record, at);
}

void SceneDynamicsManager::RemoveColliderGeoms(Object *object)
{
    ObjectColliderAttributes *collider = ColliderOf(object);
    if (!collider)
        return;
    colliderLock.Lock();
    object->AddRef();
    while (collider->records.count != 0)
    {
        ColliderGeomRecord *record = collider->records.items[0];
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

void SceneDynamicsManager::UpdateColliderGeomTransform(ColliderGeomRecord *record)
{
    if (HoldsColliderGeom(record) && record->owner)
        PlaceGeom(record->geom, record->owner);
}

void SceneDynamicsManager::SetColliderGeomEnabled(ColliderGeomRecord *record, bool enabled)
{
    if (!HoldsColliderGeom(record))
        return;
    if (enabled)
        dGeomEnable(record->geom);
    else
        dGeomDisable(record->geom);
}

void SceneDynamicsManager::ResetQueryRay()
{
    dGeomRaySet(queryRay, 0, 0, 0, 0, 0, 1);
    dGeomRaySetLength(queryRay, 0);
}

bool SceneDynamicsManager::RayCastAnyCollider(const Vector3 &origin, const Vector3 &direction, f32 length,
                                              Vector3 &normal)
{
    if (!queryRay)
        return false;
    for (u32 i = 0; i < colliderGeoms.values.count; ++i)
    {
        ColliderGeomRecord *record = colliderGeoms.values.items[i];
        // The library normalises the direction.
        dGeomRaySet(queryRay, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
        dGeomRaySetLength(queryRay, length);
        dReal ray[6], box[6];
        dGeomGetAABB(queryRay, ray);
        dGeomGetAABB(record->geom, box);
        if (ray[0] > box[1] || ray[1] < box[0] || ray[2] > box[3] || ray[3] < box[2] || ray[4] > box[5] ||
            ray[5] < box[4])
            continue;
        dGeomRaySetClosestHit(queryRay, 0);
        dGeomRaySetFirstContact(queryRay, 1);
        dGeomRaySetBackfaceCull(queryRay, 0);
        dContactGeom contact;
        if (dCollide(queryRay, record->geom, 1 | CONTACTS_UNIMPORTANT, &contact, sizeof(dContactGeom)) > 0)
        {
            normal = DYNPhysics::FromPhysicsVector(contact.normal);
            ResetQueryRay();
            return true;
        }
    }
    ResetQueryRay();
    return false;
}
