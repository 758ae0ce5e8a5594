// RendererHelpers: the passes that show what a scene does not draw of its objects: collider
// meshes, reflector rectangles, sensor volumes and occluder triangles.
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace
{
constexpr u32 kColliderColor = 0x804040FFu;
constexpr u32 kColliderAmbient = 0x302020FFu;
constexpr u32 kReflectorColor = 0x2020FF80u;
constexpr u32 kReflectorAmbient = 0x202030FFu;
constexpr u32 kOccluderColor = 0x640064FFu;
constexpr u32 kSensorEdgeColor = 0xFF00FF80u;
constexpr u8 kSensorOpacity = 127;
constexpr u8 kActiveSensorOpacity = 63;
// The collider overlay draws over the scene with this detail scale.
constexpr f32 kColliderDetailScale = 3.0f;

// Draws every object of the scene's set of the attribute kind that the pass shows.
template <typename Draw>
void DrawShownObjects(const RendererHelpers &helpers, const Scene *scene, u32 kind, Draw draw)
{
    u32 at = 0;
    while (Object *object = helpers.NextShownObject(scene, kind, at))
        draw(object);
}

// The collider and reflector helpers are shaded: the headlight over an ambient of their hue.
void LightVolumePass(RendererHelpers &helpers, GFXDevice *device, u32 ambient)
{
    helpers.SetupHeadlight();
    device->ambientColor = ambient;
}

// A box sensor, queued and drawn: its twelve edges around the box scaled by the object,
// turned with it and centred where the object carries the box's centre; when active also
// the box itself, translucent.
void DrawBoxSensor(RendererHelpers &helpers, const Transform &transform, const ObjectSensor &sensor,
                   const BoundingBox &box)
{
    GFXMaterial *material = helpers.BeginImmediateDraw(kHelperMaterialPurpleFlat, 255);
    const Vector3 size = {std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                          std::fabs(box.max.z - box.min.z)};
    Vector3 center = box.GetCenter();
    transform.LocalToGlobal(center, false, true, false, true);
    center += transform.GetGlobalTranslation();
    Vector3 corners[8];
    for (u32 k = 0; k < 8; ++k)
    {
        corners[k] = {(k & 1) ? size.x * 0.5f : -size.x * 0.5f, (k & 2) ? size.y * 0.5f : -size.y * 0.5f,
                      (k & 4) ? size.z * 0.5f : -size.z * 0.5f};
        transform.LocalToGlobal(corners[k], false, true, false, false);
        corners[k] += center;
    }
    helpers.AddBoxEdges(corners, kSensorEdgeColor);
    if (!material)
        return;
    if (sensor.IsActive() && helpers.BindHelperMesh(kHelperMeshCube3))
    {
        material->opacity = kActiveSensorOpacity;
        helpers.DrawHelperAt(center, transform.GetGlobalRotation(), size);
    }
    material->opacity = 255;
}

// A sphere sensor, drawn at once: three rims of its world sphere, and when active the ball,
// translucent.
void DrawSphereSensor(RendererHelpers &helpers, const ObjectSensor &sensor, const BoundingSphere &sphere)
{
    GFXMaterial *material = helpers.BeginImmediateDraw(kHelperMaterialPurpleFlat, kSensorOpacity);
    if (!material)
        return;
    const Vector3 radii = {sphere.radius, sphere.radius, sphere.radius};
    if (helpers.BindHelperMesh(kHelperMeshCircle))
        helpers.DrawInThreePlanes(sphere.center, radii);
    if (sensor.IsActive() && helpers.BindHelperMesh(kHelperMeshSphere))
    {
        material->opacity = kActiveSensorOpacity;
        helpers.DrawHelperAt(sphere.center, {0.0f, 0.0f, 0.0f, 1.0f}, radii);
    }
    material->opacity = 255;
}

// The third kind, drawn at once: a solid cylinder of the object's own size along its Z
// axis, centred on it; the sensor's values and its active flag play no part.
void DrawCylinderSensor(RendererHelpers &helpers, const Transform &transform)
{
    GFXMaterial *material = helpers.BeginImmediateDraw(kHelperMaterialPurpleFlat, kSensorOpacity);
    if (!material)
        return;
    if (helpers.BindHelperMesh(kHelperMeshCylinder))
    {
        const Vector3 &s = transform.scale;
        const Vector3 base = transform.GetGlobalTranslation() + transform.GetGlobalZAxis() * (0.5f * s.z);
        helpers.DrawHelperAt(base, transform.GetGlobalRotation(), {s.x, s.x, -s.z});
    }
    material->opacity = 255;
}
} // namespace

void RendererHelpers::DrawColliders(Scene *scene, Object *camera)
{
    GFXDevice *device = BeginHelperPass(scene, kEditorShowColliders);
    if (!device)
        return;
    LightVolumePass(*this, device, kColliderAmbient);
    DrawShownObjects(*this, scene, Object::kKindCollider,
                     [&](Object *object) { DrawColliderShape(camera, object); });
}

void RendererHelpers::DrawReflectors(Scene *scene, Object *camera)
{
    GFXDevice *device = BeginHelperPass(scene, kEditorShowReflectors);
    if (!device)
        return;
    LightVolumePass(*this, device, kReflectorAmbient);
    DrawShownObjects(*this, scene, Object::kKindReflector,
                     [&](Object *object) { DrawReflectorFrame(camera, object); });
}

void RendererHelpers::DrawSensors(Scene *scene)
{
    if (BeginHelperPass(scene, kEditorShowSensors))
        DrawShownObjects(*this, scene, Object::kKindSensor,
                         [&](Object *object) { DrawObjectSensors(object); });
}

void RendererHelpers::DrawOccluders(Scene *scene)
{
    if (BeginHelperPass(scene, kEditorShowOccluders))
        DrawShownObjects(*this, scene, Object::kKindOccluder,
                         [&](Object *object) { DrawOccluderTriangles(object); });
}

void RendererHelpers::DrawColliderShape(Object *camera, Object *object)
{
    if (!renderer || !object)
        return;
    // An object without the attribute (a mesh edit copy of an object without a collider)
    // draws as a collider whose flag is clear.
    const ObjectColliderAttributes *collider =
        static_cast<const ObjectColliderAttributes *>(object->GetAttribute(Object::kKindCollider));
    const bool firstPass =
        !(collider && (collider->flags & ObjectColliderAttributes::kFlagFollowsActivation));
    renderer->DrawObjectOverlay(camera, object, kColliderColor, firstPass, false, true, false, false,
                                kColliderDetailScale, nullptr);
}

void RendererHelpers::DrawReflectorFrame(Object *, Object *object)
{
    if (!object)
        return;
    // The mirror is the object's XY rectangle with its scale as half extents; the global
    // matrix carries the scale again.
    const Vector3 &s = object->transform.scale;
    const Matrix44 &global = object->transform.globalMatrix;
    const Vector3 corners[4] = {
        global.TransformPoint({-s.x, -s.y, 0.0f}), global.TransformPoint({-s.x, s.y, 0.0f}),
        global.TransformPoint({s.x, s.y, 0.0f}), global.TransformPoint({s.x, -s.y, 0.0f})};
    for (u32 i = 0; i < 4; ++i)
        AddLine(corners[i], corners[(i + 1) % 4], kReflectorColor);
}

void RendererHelpers::DrawOccluderTriangles(Object *object)
{
    const ObjectOccluderAttributes *occluder =
        object ? static_cast<const ObjectOccluderAttributes *>(object->GetAttribute(Object::kKindOccluder))
               : nullptr;
    if (!occluder)
        return;
    const Matrix44 &global = object->transform.globalMatrix;
    for (u32 t = 0; t < occluder->GetTriangleCount(); ++t)
    {
        const ObjectOccluderAttributes::Triangle &triangle = occluder->GetTriangle(t);
        const Vector3 a = global.TransformPoint(triangle.corners[0]),
                      b = global.TransformPoint(triangle.corners[1]),
                      c = global.TransformPoint(triangle.corners[2]);
        AddLine(a, b, kOccluderColor);
        AddLine(b, c, kOccluderColor);
        AddLine(c, a, kOccluderColor);
    }
}

void RendererHelpers::DrawObjectSensors(Object *object)
{
    const ObjectSensorAttributes *sensors =
        object ? static_cast<const ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor))
               : nullptr;
    for (u32 i = 0; sensors && i < sensors->GetSensorCount(); ++i)
    {
        const ObjectSensor &sensor = sensors->GetSensor(i);
        switch (sensor.shape)
        {
        case ObjectSensor::kShapeBox:
            DrawBoxSensor(*this, object->transform, sensor, sensors->GetSensorScaledBox(i));
            break;
        case ObjectSensor::kShapeSphere:
            DrawSphereSensor(*this, sensor, sensors->GetSensorWorldSphere(i));
            break;
        case ObjectSensor::kShapeCapsule:
            DrawCylinderSensor(*this, object->transform);
            break;
        default:
            // A shape this pass does not know ends the object's sensors.
            return;
        }
    }
}
