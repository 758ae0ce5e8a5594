// SceneEditorState: the gizmo's size on screen, the drop placement of a dragged object, the
// hover test of the gizmo's handles and the values of a move, scale or rotate drag.
#include <cfloat>
#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Cylinder.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

namespace
{
// Gizmo handle proportions, in units of the gizmo scale.
constexpr f32 kHoverHandleRadius = 0.1f;
constexpr f32 kHoverUniformHandleRadius = 0.175f;
// How far along the pick rays the pointer displacement of a scale or rotate drag is taken.
constexpr f32 kDragPointerDepth = 5.0f;
// Without a sector the drop test runs from this height down by kDropDefaultHeight.
constexpr f32 kDropDefaultTop = 250.0f;
constexpr f32 kDropDefaultHeight = 300.0f;

const Vector3 kEditorWorldAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// What the gizmo stands on: the last selected object, else the last selected curve point.
struct EditorGizmoTarget
{
    Object *object;
    Vector3 center;
    bool exists;
};

EditorGizmoTarget FindEditorGizmoTarget(const SceneEditorState &state)
{
    EditorGizmoTarget target = {
        state.FindLastSelected(SceneEditorState::kAllKinds, false), {0.0f, 0.0f, 0.0f}, false};
    if (target.object)
    {
        target.center = target.object->transform.GetGlobalTranslation();
        target.exists = true;
    }
    else if (state.GetLastSelectedCurvePoint() != SceneEditorState::kNoCurvePoint)
    {
        target.center = state.GetLastSelectedCurvePointPosition();
        target.exists = true;
    }
    return target;
}

// The object's global X, Y or Z axis for axis 1, 2 or 3; (0, 0, 0) for any other.
Vector3 EditorObjectAxis(const Object *object, u32 axis)
{
    switch (axis)
    {
    case 1:
        return object->transform.GetXAxis(Transform::kGlobalSpace);
    case 2:
        return object->transform.GetYAxis(Transform::kGlobalSpace);
    case 3:
        return object->transform.GetZAxis(Transform::kGlobalSpace);
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

Vector3 EditorWorldAxis(u32 axis)
{
    return axis >= 1 && axis <= 3 ? kEditorWorldAxes[axis - 1] : Vector3{0.0f, 0.0f, 0.0f};
}

// The pointer's displacement between two pick rays, measured a fixed depth along each.
f32 DragPointerAmount(const Segment &from, const Segment &to)
{
    const Vector3 p1 = from.start + from.GetDirection() * kDragPointerDepth;
    const Vector3 p2 = to.start + to.GetDirection() * kDragPointerDepth;
    return (p1 - p2).GetLength();
}

// The amount, negated when the far end of the pick ray moved against the axis.
f32 DragSignedAmount(f32 amount, const Segment &from, const Segment &to, const Vector3 &axis)
{
    return (to.end - from.end).Dot(axis) < 0.0f ? -amount : amount;
}

// Whether the enabled-axis entries of the mode let the handle be active.
bool IsHoverHandleEnabled(const SceneEditorState &state, u32 axis)
{
    if (state.gizmoMode < 1 || state.gizmoMode > 3)
        return false;
    const u8 *entries = &state.gizmoAxisEnabled[(state.gizmoMode - 1) * 3];
    switch (axis)
    {
    case 1:
    case 3:
        return entries[axis - 1] != 0;
    case 2:
        // The move gizmo in world space has no active Y handle.
        return entries[1] != 0 && !(state.gizmoMode == 1 && state.gizmoSpace == 1);
    case 4:
        return entries[0] && entries[1] && entries[2];
    default:
        return false;
    }
}

// Tests the three handle cylinders in X, Y, Z order; the first met sets the axis. The result
// is that of the last test made.
bool HoverHandleCylinders(const Segment &segment, const Vector3 &center, const Vector3 axes[3], f32 scale,
                          u8 &axis)
{
    bool met = false;
    for (u32 i = 0; i < 3 && !met; ++i)
    {
        const Cylinder handle = {center, center + axes[i], kHoverHandleRadius * scale};
        met = segment.IntersectsCylinder(handle);
        if (met)
            axis = (u8)(i + 1);
    }
    return met;
}
} // namespace

void SceneEditorState::UpdateGizmoScale()
{
    gizmoScale = 1.0f;
    if (gizmoMode != 0)
    {
        const EditorGizmoTarget target = FindEditorGizmoTarget(*this);
        if (target.exists)
            gizmoScale = (target.center - pickSegment.start).GetLength() * 0.125f;
    }
    const Object *camera = scene ? scene->GetActiveCamera() : nullptr;
    const ObjectCameraAttributes *attributes =
        camera ? static_cast<const ObjectCameraAttributes *>(camera->GetAttribute(Object::kKindCamera))
               : nullptr;
    if (attributes)
        gizmoScale *= 1.5f * attributes->viewPlaneScale;
}

void SceneEditorState::ComputeDropOffset(Vector3 &out, const Segment &from, const Segment &to)
{
    out = {0.0f, 0.0f, 0.0f};
    Object *object = FindLastSelected(kAllKinds, false);
    const f32 fromLength = (from.end - from.start).GetLength();
    // A pick ray of no length gives no depth to carry the drag to.
    if (!object || gizmoAxis == 0 || !scene || fromLength <= 0.0f)
        return;

    // The horizontal move: the drag at the far end of the rays carried back to the object.
    const Vector3 position = object->transform.GetGlobalTranslation();
    const f32 ratio = (from.start - position).GetLength() / fromLength;
    if (gizmoAxis == 1 || gizmoAxis == 4)
        out.x = ratio * (to.end.x - from.end.x);
    if (gizmoAxis == 3 || gizmoAxis == 4)
        out.z = ratio * (to.end.z - from.end.z);

    // The drop test runs down through the object's sector, or a fixed span without one.
    f32 top = kDropDefaultTop, height = kDropDefaultHeight;
    const SceneSectorManager *sectors = scene->GetSectorManager();
    const s32 sector = sectors ? sectors->FindSector(position) : -1;
    if (sector >= 0)
    {
        const BoundingBox &box = sectors->GetSector((u32)sector).box;
        top = box.max.y;
        height = std::fabs(box.max.y - box.min.y);
    }
    const Vector3 above = {position.x + out.x, top, position.z + out.z};
    const Segment drop = {above, {above.x, top - height, above.z}};

    // The nearest surface below: shapes other than the moved ones and its own children, and
    // the terrain.
    f32 nearest = FLT_MAX;
    Array<Object *, kMemObjects> shapes;
    scene->CollectObjects(Object::kAttributeShape, shapes);
    for (u32 i = 0; i < shapes.count; ++i)
    {
        Object *other = shapes.items[i];
        if (other == object || (GetObjectEditorFlags(other) & ObjectEditorFlags::kObjectEditorSelected) ||
            object->IsAncestorOf(other))
            continue;
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(other->GetAttribute(Object::kKindShape));
        u32 subset;
        f32 distanceSquared;
        if (shape && shape->IntersectSegment(drop, subset, &distanceSquared, nullptr))
            nearest = std::fmin(nearest, std::sqrt(distanceSquared));
    }
    const Terrain *terrain = scene->GetTerrain();
    f32 terrainDistanceSquared;
    if (terrain && terrain->IntersectSegment(drop, &terrainDistanceSquared))
        nearest = std::fmin(nearest, std::sqrt(terrainDistanceSquared));
    if (nearest == FLT_MAX)
        return;

    // The object rests on the surface: the bottom of its mesh box, or its origin.
    const f32 hitY = top - nearest;
    const ObjectShapeAttributes *shape =
        static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
    const GFXMesh *mesh = shape ? shape->GetMesh() : nullptr;
    if (mesh)
    {
        Vector3 low = mesh->GetBoundingBox().min, high = mesh->GetBoundingBox().max;
        object->transform.LocalToGlobal(low, true, true, true, true);
        object->transform.LocalToGlobal(high, true, true, true, true);
        out.y = hitY + std::fabs(high.y - low.y) * 0.5f - object->worldBox.GetCenter().y;
    }
    else
    {
        out.y = hitY - position.y;
    }
}

bool SceneEditorState::UpdateGizmoAxis()
{
    gizmoAxis = 0;
    const EditorGizmoTarget target = FindEditorGizmoTarget(*this);
    if (!target.exists)
        return false;
    const f32 s = gizmoScale;
    bool met = pickSegment.IntersectsSphere({target.center, s});
    if (!met)
        return false;

    if (target.object)
    {
        if (gizmoMode < 1 || gizmoMode > 3)
            return true;
        const bool worldAxes = gizmoSpace == 1 || (gizmoMode == 1 && gizmoLocalAxes == 0);
        Vector3 axes[3];
        for (u32 i = 0; i < 3; ++i)
            axes[i] = (worldAxes ? kEditorWorldAxes[i] : EditorObjectAxis(target.object, i + 1)) * s;
        if (gizmoMode == 3)
        {
            met = pickSegment.IntersectsSphere({target.center, kHoverUniformHandleRadius * s});
            if (met)
                gizmoAxis = 4;
        }
        if (gizmoAxis == 0)
            met = HoverHandleCylinders(pickSegment, target.center, axes, s, gizmoAxis);
    }
    else if (gizmoMode == 1)
    {
        // A curve point has handles only for moving, along the world axes.
        Vector3 axes[3];
        for (u32 i = 0; i < 3; ++i)
            axes[i] = kEditorWorldAxes[i] * s;
        met = HoverHandleCylinders(pickSegment, target.center, axes, s, gizmoAxis);
    }

    if (gizmoAxis != 0 && !IsHoverHandleEnabled(*this, gizmoAxis))
        gizmoAxis = 0;
    return met;
}

bool SceneEditorState::SetGizmoSpace(u32 space)
{
    gizmoSpace = space;
    OnSelectionChanged();
    return UpdateGizmoAxis();
}

bool SceneEditorState::SetGizmoMode(u32 mode)
{
    gizmoMode = mode;
    OnSelectionChanged();
    return UpdateGizmoAxis();
}

bool SceneEditorState::RefreshGizmo()
{
    UpdateGizmoScale();
    return UpdateGizmoAxis();
}

Vector3 SceneEditorState::ComputeGizmoTranslation(const Segment &from, const Segment &to)
{
    const Vector3 none = {0.0f, 0.0f, 0.0f};
    const EditorGizmoTarget target = FindEditorGizmoTarget(*this);
    const f32 fromLength = (from.start - from.end).GetLength();
    // A pick ray of no length gives no depth to carry the drag to.
    if (gizmoAxis == 0 || !target.exists || fromLength <= 0.0f)
        return none;
    const Vector3 axis = target.object && gizmoLocalAxes == 1 ? EditorObjectAxis(target.object, gizmoAxis)
                                                              : EditorWorldAxis(gizmoAxis);
    if (axis.IsZero())
        return none;
    // The whole displacement at the far end of the rays, carried back to the gizmo's depth;
    // only its sign comes from the axis.
    const f32 amount =
        (to.end - from.end).GetLength() / fromLength * (from.start - target.center).GetLength();
    return axis * DragSignedAmount(amount, from, to, axis);
}

Vector3 SceneEditorState::ComputeGizmoScale(const Segment &from, const Segment &to,
                                            const Vector3 &uniformAxis)
{
    Vector3 factors = {1.0f, 1.0f, 1.0f};
    const Object *object = FindLastSelected(kAllKinds, false);
    if (!object || gizmoAxis == 0 || gizmoAxis > 4)
        return factors;
    const Vector3 axis = gizmoAxis == 4 ? uniformAxis : EditorObjectAxis(object, gizmoAxis);
    f32 amount = DragSignedAmount(DragPointerAmount(from, to), from, to, axis);
    switch (gizmoAxis)
    {
    case 1:
        factors.x += amount;
        break;
    case 2:
        factors.y += amount;
        break;
    case 3:
        factors.z += amount;
        break;
    default:
        // A uniform shrink stops short of a factor of zero.
        amount = amount < -0.9f ? -0.9f : amount;
        factors += Vector3{amount, amount, amount};
        break;
    }
    return factors;
}

Quaternion SceneEditorState::ComputeGizmoRotation(const Segment &from, const Segment &to)
{
    Quaternion rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    const Object *object = FindLastSelected(kAllKinds, false);
    if (!object || gizmoAxis == 0)
        return rotation;
    const Vector3 rotationAxis = EditorWorldAxis(gizmoAxis);
    const Vector3 objectAxis = EditorObjectAxis(object, gizmoAxis);
    const f32 amount = DragPointerAmount(from, to);
    // The turn's sense: which way the far end of the ray moved across the object's axis.
    const f32 side = objectAxis.Cross(from.GetDirection()).Dot(to.end - from.end);
    rotation.SetFromAxisAngle(rotationAxis, side < 0.0f ? -amount : amount);
    return rotation;
}
