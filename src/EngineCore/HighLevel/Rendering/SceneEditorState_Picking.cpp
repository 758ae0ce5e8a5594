// SceneEditorState: the editor's ray pick: the nearest object under the pick segment (its mesh,
// or a small invisible volume standing for a camera, light, sensor, group, sound emitter,
// projector or attribute-less object), else the terrain, else a point on the ground plane.
#include <cfloat>
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Cylinder.h"
#include "EngineCore/LowLevel/Core/Plane.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace
{
// Hits at or nearer than this squared distance (0.05 units) are ignored, so nothing is picked
// right at the ray's start.
constexpr f32 kPickThreshold = 0.0025f;
// Where a ray that meets nothing puts the pick point, in units from the camera.
constexpr f32 kPickFallbackDistance = 20.0f;

// The edit modes in which each kind of volume takes part.
bool PickAdmitsShapes(u32 mode)
{
    return mode == 0 || mode == 5 || mode == 10 || mode == 12 || mode == 13 || mode == 14;
}
bool PickAdmitsKind(u32 mode, u32 kindMode)
{
    return mode == 0 || mode == kindMode;
}
bool PickAdmitsProjectors(u32 mode)
{
    return mode == 0 || mode >= 15;
}

// The nearest of one object's volume hits beyond the threshold.
struct PickVolumeHits
{
    f32 nearest = FLT_MAX;

    void Add(bool hit, f32 distanceSquared)
    {
        if (hit && distanceSquared > kPickThreshold && distanceSquared < nearest)
            nearest = distanceSquared;
    }
    void AddSphere(const Segment &segment, const Vector3 &center, f32 radius)
    {
        f32 d = FLT_MAX;
        const bool hit = segment.IntersectSphere(BoundingSphere{center, radius}, d);
        Add(hit, d);
    }
    void AddCylinder(const Segment &segment, const Vector3 &start, const Vector3 &end, f32 radius)
    {
        f32 d = FLT_MAX;
        const bool hit = segment.IntersectCylinder(Cylinder{start, end, radius}, d);
        Add(hit, d);
    }
};

template <typename T> T *PickAttribute(const Object *object, u32 kind)
{
    return static_cast<T *>(object->GetAttribute(kind));
}

void PickShape(PickVolumeHits &hits, Object *object, const Segment &segment)
{
    ObjectShapeAttributes *shape = PickAttribute<ObjectShapeAttributes>(object, Object::kKindShape);
    u32 subset = 0;
    f32 d = FLT_MAX;
    if (shape)
    {
        const bool hit = shape->IntersectSegment(segment, subset, &d, nullptr);
        hits.Add(hit, d);
    }
}

void PickLight(PickVolumeHits &hits, const Object *object, const Segment &segment)
{
    const ObjectLightAttributes *light = PickAttribute<ObjectLightAttributes>(object, Object::kKindLight);
    if (!light)
        return;
    const Vector3 position = object->transform.GetGlobalTranslation();
    if (light->type == ObjectLightAttributes::kTypePoint)
        hits.AddSphere(segment, position, 0.2f);
    else if (light->type == ObjectLightAttributes::kTypeDirectional)
        hits.AddCylinder(segment, position, position - object->transform.GetGlobalZAxis().GetNormalized(),
                         0.2f);
}

void PickSensors(PickVolumeHits &hits, const Object *object, const Segment &segment)
{
    const ObjectSensorAttributes *sensors =
        PickAttribute<ObjectSensorAttributes>(object, Object::kKindSensor);
    if (!sensors)
        return;
    for (u32 i = 0; i < sensors->GetSensorCount(); ++i)
    {
        switch (sensors->GetSensor(i).shape)
        {
        case ObjectSensor::kShapeSphere:
        {
            const BoundingSphere sphere = sensors->GetSensorWorldSphere(i);
            hits.AddSphere(segment, sphere.center, sphere.radius);
            break;
        }
        case ObjectSensor::kShapeBox:
        {
            // The box is kept in the object's frame: the segment goes there instead.
            const Vector3 position = object->transform.GetGlobalTranslation();
            const Quaternion rotation = object->transform.GetRotationInSpace(Transform::kGlobalSpace);
            const Segment local = {rotation.ApplyInverseRotation(segment.start - position),
                                   rotation.ApplyInverseRotation(segment.end - position)};
            f32 d = FLT_MAX;
            const bool hit = local.IntersectBox(sensors->GetSensorScaledBox(i), d);
            hits.Add(hit, d);
            break;
        }
        case ObjectSensor::kShapeCapsule:
        {
            const Capsule capsule = sensors->GetSensorCapsule(i);
            hits.AddCylinder(segment, capsule.start, capsule.end, capsule.radius);
            break;
        }
        default:
            break;
        }
    }
}

// The twelve edges of the projector's frustum as thin cylinders. A frustum with a corner
// where its planes do not meet in one point has no edges to pick.
void PickProjector(PickVolumeHits &hits, const Object *object, const Segment &segment)
{
    const ObjectProjectorAttributes *projector =
        PickAttribute<ObjectProjectorAttributes>(object, Object::kKindProjector);
    if (!projector)
        return;
    Vector3 corners[8];
    if (!projector->frustum.GetCorners(corners))
        return;
    // Round the near rectangle (left-bottom, right-bottom, right-top, left-top); the far
    // corner behind each is two further on.
    const u32 ring[4] = {0, 1, 5, 4};
    const f32 radius = 0.1f;
    for (u32 i = 0; i < 4; ++i)
    {
        const u32 corner = ring[i], next = ring[(i + 1) % 4];
        hits.AddCylinder(segment, corners[corner], corners[next], radius);
        hits.AddCylinder(segment, corners[corner + 2], corners[next + 2], radius);
        hits.AddCylinder(segment, corners[corner], corners[corner + 2], radius);
    }
}

f32 PickDistanceBetween(const Object *a, const Object *b)
{
    return (a->transform.GetGlobalTranslation() - b->transform.GetGlobalTranslation()).GetLength();
}

// The nearest hit of the object's volumes that the edit mode admits, in the order shape,
// light, sensors, group, attribute-less sphere, sfx, camera, projector edges; FLT_MAX for
// none. The attribute-less and sfx volumes are sized by the camera distance, so without a
// camera they are not tested.
f32 PickObjectVolumes(Object *object, const Segment &segment, u32 mode, const Object *camera)
{
    PickVolumeHits hits;
    const Vector3 position = object->transform.GetGlobalTranslation();
    if (PickAdmitsShapes(mode))
        PickShape(hits, object, segment);
    if (PickAdmitsKind(mode, 3))
        PickLight(hits, object, segment);
    if (PickAdmitsKind(mode, 6))
        PickSensors(hits, object, segment);
    if (PickAdmitsKind(mode, 2) && object->GetAttribute(Object::kKindGroup))
        hits.AddSphere(segment, position, 0.1f);
    if (mode == 0 && object->attributeMask == 0 && camera)
    {
        const ObjectCameraAttributes *view =
            PickAttribute<ObjectCameraAttributes>(camera, Object::kKindCamera);
        const f32 viewFactor = view ? view->viewPlaneScale : 0.0f;
        const f32 radius = std::fmax(0.001f, PickDistanceBetween(camera, object) * 0.015f * viewFactor);
        hits.AddSphere(segment, object->worldBox.GetCenter(), radius);
    }
    if (PickAdmitsKind(mode, 4) && object->GetAttribute(Object::kKindSfx) && camera)
    {
        const f32 radius = std::fmax(0.001f, PickDistanceBetween(camera, object) * 0.025f);
        hits.AddSphere(segment, object->worldBox.GetCenter(), radius);
    }
    if (PickAdmitsKind(mode, 1) && object->GetAttribute(Object::kKindCamera))
        hits.AddSphere(segment, position, 0.5f);
    if (PickAdmitsProjectors(mode))
        PickProjector(hits, object, segment);
    return hits.nearest;
}

// Where a ray that met nothing points: its crossing of the ground plane (y = 0) when that
// lies within the grid's square, else 20 units ahead of the camera. Both are measured from
// the camera, where a tool starts its rays.
Vector3 PickGroundPoint(const Segment &segment, const Object &camera, f32 extent)
{
    const Vector3 eye = camera.transform.GetGlobalTranslation();
    const Vector3 direction = segment.GetDirection();
    f32 d = FLT_MAX;
    if (segment.IntersectPlane(Plane{0.0f, 1.0f, 0.0f, 0.0f}, d, false))
    {
        Vector3 ground = eye + direction * std::sqrt(d);
        ground.y = 0.0f;
        if (std::fabs(ground.x) <= extent && std::fabs(ground.z) <= extent)
            return ground;
    }
    return eye + direction * kPickFallbackDistance;
}
} // namespace

bool SceneEditorState::CollectObjectsOnSegment(u32 kindMask, const Segment &segment,
                                               Array<Object *, kMemObjects> &out)
{
    return scene && scene->CollectObjectsOnSegment(kindMask, segment, out);
}

void SceneEditorState::Pick()
{
    const Segment &segment = pickSegment;
    Object *camera = scene ? scene->GetActiveCamera() : nullptr;

    // The nearest object among those whose bounding sphere the segment touches; none while
    // the current layer is locked.
    Object *best = nullptr;
    f32 bestDistance = FLT_MAX;
    const bool locked =
        currentLayer < layers.count && (layers.items[currentLayer].flags & EditorLayer::kEditorLayerLocked);
    Array<Object *, kMemObjects> candidates;
    CollectObjectsOnSegment(kAllKinds, segment, candidates);
    for (u32 i = 0; i < candidates.count && !locked; ++i)
    {
        Object *candidate = candidates.items[i];
        if (!candidate || candidate == camera || !IsObjectShown(candidate))
            continue;
        // Strictly nearer only: at equal distances the earlier object stays.
        const f32 d = PickObjectVolumes(candidate, segment, editMode, camera);
        if (d < bestDistance)
        {
            best = candidate;
            bestDistance = d;
        }
    }
    candidates.Clear(true);

    // The terrain instead, when it is nearer.
    pickedTerrainChunk = -1;
    pickedObject = best;
    const Vector3 direction = segment.GetDirection();
    const Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    f32 terrainDistance = FLT_MAX;
    if (terrain && terrain->IntersectSegment(segment, &terrainDistance) && terrainDistance > kPickThreshold &&
        terrainDistance < bestDistance)
    {
        u32 chunk = 0;
        if (terrain->FindNearestChunk(chunk, segment.start + direction * std::sqrt(terrainDistance)))
            pickedTerrainChunk = s32(chunk);
        pickedObject = nullptr;
        bestDistance = terrainDistance;
    }

    // The point of the hit; without one, the ground's. Without a camera there is no ground
    // point and the last one stays.
    if (bestDistance < FLT_MAX)
        pickedPoint = segment.start + direction * std::sqrt(bestDistance);
    else if (camera)
        pickedPoint = PickGroundPoint(segment, *camera, f32(gridSize) * gridSpacing);

    // The subset, triangle and material of a picked shape.
    pickedMaterial = nullptr;
    pickedSubset = -1;
    ObjectShapeAttributes *shape =
        pickedObject ? PickAttribute<ObjectShapeAttributes>(pickedObject, Object::kKindShape) : nullptr;
    u32 subset = 0, triangle = 0;
    if (shape && shape->IntersectSegment(segment, subset, nullptr, &triangle))
    {
        pickedSubset = s32(subset);
        pickedTriangle = s32(triangle);
        const GFXMeshInstance *instance = shape->GetMeshInstance();
        if (instance && subset < instance->GetSubsetMaterialCount())
            pickedMaterial = instance->GetSubsetMaterial(subset);
    }
}
