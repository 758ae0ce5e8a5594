// RendererShadowManager: which caster candidates a record draws into its maps (size, and
// whether their shadow can reach the view) and which receiver subsets it draws with its
// shadow (the record's frustum, material flags, opacity), in one table keyed by candidate
// and subset so that a subset reached by several lights has a single entry.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Capsule.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

namespace
{
// How far a caster's shadow is followed from the caster.
constexpr f32 kShadowReach = 1000.0f;
// Receivers beyond these indices cannot be named by a 16-bit half of the key.
constexpr u32 kKeyLimit = 0x10000;

f32 PlaneValue(const Plane &plane, const Vector3 &p)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

// Whether the sphere lies wholly behind one of the planes.
bool SphereOutside(const Frustum &frustum, const BoundingSphere &sphere)
{
    for (const Plane &plane : frustum.planes)
        if (PlaneValue(plane, sphere.center) <= -sphere.radius)
            return true;
    return false;
}

Vector3 Corner(const BoundingBox &box, u32 i)
{
    return {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
            (i & 4) ? box.max.z : box.min.z};
}

Vector3 Away(const Vector3 &point, const Vector3 &light)
{
    const Vector3 d = point - light;
    const f32 squared = d.Dot(d);
    return squared > 1e-10f ? d * (1.0f / std::sqrt(squared)) : Vector3{0.0f, 0.0f, 0.0f};
}
} // namespace

bool RendererShadowManager::CollectCasters(u32 r)
{
    ShadowLightRecord &record = *records.items[r];
    record.casters.Clear(false);
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    for (u32 i = 0; i < casterCandidates.count; ++i)
    {
        Object *candidate = casterCandidates.items[i];
        const f32 size = attributes ? ComputeSizeFactor(*attributes, *candidate) : 1.0f;
        if (size > casterSizeThreshold && IsCasterRelevant(r, candidate))
            record.casters.Add(candidate);
    }
    return record.casters.count != 0;
}

bool RendererShadowManager::IsCasterRelevant(u32 r, Object *object)
{
    const ShadowLightRecord &record = *records.items[r];
    const BoundingBox &box = object->worldBox;
    const Vector3 centre = box.GetCenter();
    bool inside = true;
    for (const Plane &plane : cameraFrustum.planes)
        inside = inside && PlaneValue(plane, centre) >= 0.0f;
    if (inside || Renderer::IsPointInBox(box, cameraPosition))
        return true;
    if (record.kind == ShadowLightRecord::kKindDirectional)
    {
        const BoundingSphere &sphere = object->worldSphere;
        const Capsule capsule = {sphere.center, sphere.center + record.direction * kShadowReach,
                                 sphere.radius};
        return cameraFrustum.IntersectsCapsule(capsule);
    }
    // A point-light face: each box edge swept away from the light, clipped by the view.
    static const u8 kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                     {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto &edge : kEdges)
    {
        const Vector3 p = Corner(box, edge[0]), q = Corner(box, edge[1]);
        clipPolygonA.Clear(false);
        clipPolygonA.Add(p);
        clipPolygonA.Add(p + Away(p, record.position) * kShadowReach);
        clipPolygonA.Add(q + Away(q, record.position) * kShadowReach);
        clipPolygonA.Add(q);
        Array<Vector3> *input = &clipPolygonA, *output = &clipPolygonB;
        bool left = true;
        for (const Plane &plane : cameraFrustum.planes)
        {
            if (!Math::ClipPolygon(plane, *input, *output))
            {
                left = false;
                break;
            }
            input = output;
            output = output == &clipPolygonB ? &clipPolygonC : &clipPolygonB;
        }
        if (left)
            return true;
    }
    return false;
}

bool RendererShadowManager::CollectReceivers()
{
    receiverTable.Clear(false);
    const Renderer *renderer = owner;
    ObjectCameraAttributes *attributes =
        camera ? static_cast<ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera)) : nullptr;
    for (u32 r = 0; r < recordCount; ++r)
    {
        ShadowLightRecord &record = *records.items[r];
        record.receiverKeys.Clear(false);
        const Frustum &frustum =
            record.kind == ShadowLightRecord::kKindPointFace ? record.lightFrustum[0] : record.rangeFrustum;
        // Keys hold the candidate index in 16 bits: later candidates cannot be named.
        const u32 candidates = receiverCandidates.count < kKeyLimit ? receiverCandidates.count : kKeyLimit;
        for (u32 i = 0; i < candidates; ++i)
        {
            Object *receiver = receiverCandidates.items[i];
            f32 size = attributes ? ComputeSizeFactor(*attributes, *receiver) : 1.0f;
            size = size < 0.0f ? 0.0f : (size > 1.0f ? 1.0f : size);
            if (SphereOutside(frustum, receiver->worldSphere) || !frustum.IntersectsBox(receiver->worldBox))
                continue;
            ObjectShapeAttributes *shape =
                static_cast<ObjectShapeAttributes *>(receiver->GetAttribute(Object::kKindShape));
            GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
            GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
            if (!mesh || !mesh->GetSubsetCount())
                continue;
            const u32 subsets = mesh->GetSubsetCount() < kKeyLimit ? mesh->GetSubsetCount() : kKeyLimit;
            for (u32 j = 0; j < subsets; ++j)
            {
                GFXMeshSubset *subset = mesh->GetSubset(j);
                if (!subset || !subset->IndicesWithinVertices() ||
                    (renderer && !renderer->IsBoxInFrustum(subset->GetBoundingBox(), receiver->transform)))
                    continue;
                GFXMaterial *m =
                    j < instance->GetSubsetMaterialCount() ? instance->GetSubsetMaterial(j) : nullptr;
                if (!m || !(m->GetFlags1() & GFXMeshInstance::kMaterialReceivesShadows))
                    continue;
                if (ComputeSubsetOpacity(instance, m, j) < 1e-6f)
                    continue;
                if (!cascadeDepth[0] && (m->GetFlags1() & GFXMeshInstance::kMaterialCastsShadows))
                    continue;
                const u32 key = (i << 16) | j;
                u32 index;
                if (!receiverTable.Find(key, index))
                {
                    ShadowReceiverEntry entry = {};
                    entry.object = receiver;
                    entry.instance = instance;
                    entry.subset = j;
                    entry.sizeFactor = size;
                    // A table that cannot grow keeps its keys and entries in step and the key
                    // stays out of the record too.
                    if (!receiverTable.Add(key, entry))
                        continue;
                }
                record.receiverKeys.Add(key);
            }
        }
    }
    return receiverTable.keys.count != 0;
}
