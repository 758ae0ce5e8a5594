// ObjectShapeAttributes: the mesh instance, the curves, the box and the resources listed.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeCurve.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

#include <cmath>

// Holds one mesh instance and a list of curves, owns both, and derives the object's box and
// resource list from them. Setting a mesh builds a fresh instance; copying from another instance
// first makes an empty one when none is there. SetMesh and DestroyMeshInstance change the instance
// flag along with the pointer, and the record code relies on that flag. The box is gathered in
// local space and then carried to the world, so an owner is needed once there is a mesh or a
// curve.
ObjectShapeAttributes::~ObjectShapeAttributes()
{
    DestroyMeshInstance();
    for (u32 i = 0; i < curves.count; ++i)
        QEL_DELETE(curves.items[i]);
    curves.Clear(true);
}

GFXMesh *ObjectShapeAttributes::GetMesh() const
{
    return meshInstance ? meshInstance->GetMesh() : nullptr;
}

// The old instance is gone before the new one is allocated, so a failure does not bring it back. A
// pointer taken earlier from GetMeshInstance is dead either way.
bool ObjectShapeAttributes::SetMesh(GFXMesh *mesh)
{
    DestroyMeshInstance();
    meshInstance = QEL_NEW(GFXMeshInstance, kMemMeshes);
    if (!meshInstance)
        return false;
    meshInstance->SetMesh(mesh);
    flags |= kFlagMeshInstance;
    return true;
}

void ObjectShapeAttributes::DestroyMeshInstance()
{
    if (!meshInstance)
        return;
    QEL_DELETE(meshInstance);
    meshInstance = nullptr;
    flags &= (u8)~kFlagMeshInstance;
}

bool ObjectShapeAttributes::CopyMeshInstanceFrom(const GFXMeshInstance *source)
{
    if (!source)
        return true;
    if (!meshInstance && !SetMesh(nullptr))
        return false;
    return meshInstance->CopyFrom(source);
}

// A source without a shape attribute leaves the present instance in place and counts as success.
bool ObjectShapeAttributes::CopyFrom(const Object &source)
{
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(source.GetAttribute(Object::kKindShape));
    if (!shape)
        return true;
    return CopyMeshInstanceFrom(shape->meshInstance);
}

void ObjectShapeAttributes::Reset()
{
    if (!meshInstance || !(meshInstance->GetState() & GFXMeshInstance::kStateSkinned))
        return;
    if (GFXSkeletonInstance *skeleton = meshInstance->GetSkeletonInstance())
        skeleton->ResetToBindPose();
}

ObjectShapeCurve *ObjectShapeAttributes::AddCurve()
{
    ObjectShapeCurve *curve = QEL_NEW(ObjectShapeCurve, kMemMeshes);
    if (!curve)
        return nullptr;
    if (curves.Add(curve) == kNoIndex)
    {
        QEL_DELETE(curve);
        return nullptr;
    }
    flags |= kFlagCurves;
    return curve;
}

void ObjectShapeAttributes::RemoveCurve(u32 index)
{
    if (index >= curves.count)
        return;
    // Pointers to this curve handed out by AddCurve or GetCurve are dead from here on.
    QEL_DELETE(curves.items[index]);
    curves.RemoveAt(index);
}

bool ObjectShapeAttributes::GetBoundingBox(BoundingBox &out)
{
    BoundingBox local = {};
    bool found = false;
    GFXMesh *mesh = GetMesh();
    if (mesh)
    {
        local = mesh->GetBoundingBox();
        found = true;
        GFXSkeletonInstance *skeleton = meshInstance->GetSkeletonInstance();
        // An all-zero joint box is left out, since merging it would stretch the box to the origin:
        // a mesh box from 5 to 6 on each axis would become one from 0 to 6.
        if ((meshInstance->GetState() & GFXMeshInstance::kStateSkinned) && skeleton &&
            !skeleton->GetJointBounds().IsZero())
            local.Merge(skeleton->GetJointBounds());
    }
    for (u32 i = 0; i < curves.count; ++i)
    {
        const BoundingBox &curveBox = curves.items[i]->curve.GetBounds();
        // The first box is copied, not merged, as the zero start value of local would otherwise
        // pull the origin in.
        if (found)
            local.Merge(curveBox);
        else
            local = curveBox;
        found = true;
    }
    if (!found)
    {
        out = {};
        return false;
    }
    owner->transform.BoxLocalToGlobal(local, out);
    if (mesh && (meshInstance->options & kCubeBoxOptions))
    {
        // Half the diagonal becomes half the edge of a cube, which holds the box at any rotation
        // about its centre. A box from (0, 0, 0) to (2, 4, 4) has diagonal 6 and centre (1, 2, 2),
        // giving (-2, -1, -1) to (4, 5, 5).
        const Vector3 centre = out.GetCenter();
        const Vector3 diagonal = out.max - out.min;
        const f32 half =
            0.5f * std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
        out.min = {centre.x - half, centre.y - half, centre.z - half};
        out.max = {centre.x + half, centre.y + half, centre.z + half};
    }
    return true;
}

bool ObjectShapeAttributes::ListReferencedResources(u32 type, ResourceReferenceList &list, bool onlyModified,
                                                    bool)
{
    GFXMesh *mesh = GetMesh();
    if (!mesh)
        return false;
    const bool all = type == Resource::kAllTypes;
    bool listed = false;
    if (all || type == kResourceMesh)
        listed |= list.AddResource(*mesh, onlyModified);
    if ((all || type == kResourceSkeleton) && (mesh->GetMeshFlags() & GFXMesh::kFlagSkinned) &&
        mesh->GetSkeleton())
        listed |= list.AddResource(*mesh->GetSkeleton(), onlyModified);
    for (u32 subset = 0; subset < mesh->GetSubsetCount(); ++subset)
    {
        GFXMaterial *material = meshInstance->GetSubsetMaterial(subset);
        if (!material)
            continue;
        if (all || type == kResourceMaterial)
            listed |= list.AddResource(*material, onlyModified);
        // Asked whatever the type, because a material can refer to resources of the wanted type
        // without being of that type itself.
        listed |= material->GetReferencedResources(type, list, onlyModified);
    }
    return listed;
}
