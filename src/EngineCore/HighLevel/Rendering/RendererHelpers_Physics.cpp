// RendererHelpers: the rigid body of an object's dynamics controller and its ball and hinge-2
// joints, queued as helper primitives.
#include <initializer_list>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpers.h"
#include "EngineCore/LowLevel/Core/Transform.h"

namespace
{
// Translucent green for a body that moves, red for one that rests or does not simulate.
constexpr u32 kPhysicsBodyMoving = 0x40FF4088u;
constexpr u32 kPhysicsBodyResting = 0xFF404088u;
constexpr u32 kPhysicsJointColor = 0x40FF40FFu;

// A point of the object's space in the world, never scaled: the body's sizes are already
// world sizes. The shear goes with the capsules, the composite parts and the joints.
Vector3 PhysicsPointToWorld(const Object &object, const Vector3 &local, bool shear)
{
    Vector3 v = local;
    object.transform.LocalToGlobal(v, true, true, false, shear);
    return v;
}

// A capsule's axis is kept as a float: 0 X, 1 Y, anything else Z, as the physics world
// builds it.
Vector3 CapsuleAxis(f32 storedAxis)
{
    if (storedAxis > -1.0f && storedAxis < 1.0f)
        return {1.0f, 0.0f, 0.0f};
    if (storedAxis >= 1.0f && storedAxis < 2.0f)
        return {0.0f, 1.0f, 0.0f};
    return {0.0f, 0.0f, 1.0f};
}

// A tube between the two ends and a ball on each; `shape` holds radius, length and axis.
void QueueCapsule(RendererHelpers &helpers, const Object &object, const Vector3 &centre, const Vector3 &shape,
                  u32 color)
{
    const Vector3 half = CapsuleAxis(shape.z) * (shape.y * 0.5f);
    const Vector3 a = PhysicsPointToWorld(object, centre - half, true);
    const Vector3 b = PhysicsPointToWorld(object, centre + half, true);
    helpers.AddTube(a, b, shape.x, color);
    helpers.AddSphere(a, shape.x, color);
    helpers.AddSphere(b, shape.x, color);
}

void QueueBox(RendererHelpers &helpers, const Vector3 &centre, const Quaternion &rotation,
              const Vector3 &size, u32 color)
{
    helpers.AddBox(centre, rotation, size, color);
    helpers.AddBoxCorners(centre, rotation, size, color);
}

void QueueCompositeParts(RendererHelpers &helpers, const Object &object, const DYNController &dynamics,
                         u32 color)
{
    for (u32 i = 0; i < dynamics.compositeGeometries.count; ++i)
    {
        const DYNCompositeGeometry &part = dynamics.compositeGeometries.items[i];
        const Vector3 at = dynamics.offset + part.position;
        switch (part.kind)
        {
        case DYNController::kBodySphere:
            helpers.AddSphere(PhysicsPointToWorld(object, at, true), part.params.x, color);
            break;
        case DYNController::kBodyBox:
            // The parts turn with the object's own rotation, not its parents'.
            QueueBox(helpers, PhysicsPointToWorld(object, at, true), object.transform.rotation, part.params,
                     color);
            break;
        case DYNController::kBodyCapsule:
            QueueCapsule(helpers, object, at, part.params, color);
            break;
        default:
            break;
        }
    }
}

void QueueBody(RendererHelpers &helpers, const Object &object, const DYNController &dynamics)
{
    const bool moving = dynamics.HasOption(DYNController::kDYNOptionDynamics) &&
                        !dynamics.HasOption(DYNController::kDYNOptionIdle);
    const u32 color = moving ? kPhysicsBodyMoving : kPhysicsBodyResting;
    switch (dynamics.bodyType)
    {
    case DYNController::kBodySphere:
        helpers.AddSphere(PhysicsPointToWorld(object, dynamics.offset, false), dynamics.shapeSize.x, color);
        break;
    case DYNController::kBodyBox:
        QueueBox(helpers, PhysicsPointToWorld(object, dynamics.offset, false),
                 object.transform.GetRotationInSpace(Transform::kGlobalSpace), dynamics.shapeSize, color);
        break;
    case DYNController::kBodyCapsule:
        QueueCapsule(helpers, object, dynamics.offset, dynamics.shapeSize, color);
        break;
    case DYNController::kBodyComposite:
        QueueCompositeParts(helpers, object, dynamics, color);
        break;
    default:
        break;
    }
}

// Where the controller keeps a joint's vectors among its values.
enum PhysicsJointValue : u32
{
    kPhysicsJointAnchor = 0,
    kPhysicsJointFirstAxis = 3,
    kPhysicsJointSecondAxis = 6,
};

Vector3 JointVector(const DYNJoint &joint, u32 offset)
{
    return {joint.data[offset], joint.data[offset + 1], joint.data[offset + 2]};
}

// A ball joint: lines from the object to the anchor and on to the other object. A hinge-2
// joint: a small ball at the anchor and its two axes, sized by the object's box. Every other
// kind shows nothing.
void QueueJoints(RendererHelpers &helpers, const Object &object, const DYNController &dynamics)
{
    for (u32 i = 0; i < dynamics.joints.values.count; ++i)
    {
        const DYNJoint &joint = dynamics.joints.values.items[i];
        if (joint.kind != DYNJoint::kBall && joint.kind != DYNJoint::kHinge2)
            continue;
        const Vector3 anchor = PhysicsPointToWorld(object, JointVector(joint, kPhysicsJointAnchor), true);
        if (joint.kind == DYNJoint::kBall)
        {
            helpers.AddLine(object.transform.GetGlobalTranslation(), anchor, kPhysicsJointColor);
            if (joint.other)
                helpers.AddLine(anchor, joint.other->transform.GetGlobalTranslation(), kPhysicsJointColor);
            continue;
        }
        const f32 r = (object.worldBox.max - object.worldBox.min).GetLength() * 0.5f;
        helpers.AddSphere(anchor, r / 20.0f, kPhysicsJointColor);
        for (u32 offset : {kPhysicsJointFirstAxis, kPhysicsJointSecondAxis})
        {
            Vector3 axis = JointVector(joint, offset);
            object.transform.LocalToGlobal(axis, false, true, false, true);
            helpers.AddLine(anchor, anchor + axis * (r / 3.0f), kPhysicsJointColor);
        }
    }
}
} // namespace

void RendererHelpers::DrawPhysicsBody(Object *object)
{
    const DYNController *dynamics =
        object && (object->flags & Object::kFlagHasDYNController) ? object->GetDYNController() : nullptr;
    if (!dynamics)
        return;
    QueueBody(*this, *object, *dynamics);
    QueueJoints(*this, *object, *dynamics);
}
