// DYNController: named joints to other bodies or to the static world: their records and
// setters, their library joints made in the next stepped frame, and their limits pushed in
// the frames after each change.
#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include <ode/ode.h>

#include <cmath>

#include "EngineCore/HighLevel/Dynamics/DYNPhysics.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
constexpr f32 kInfinity = HUGE_VALF;

// Offsets of each kind's values in DYNJoint::data.
enum HingeValues : u32
{
    kHingeAnchor = 0,
    kHingeAxis = 3,
    kHingeMin = 6,
    kHingeMax = 7,
    kHingeERP = 8,
    kHingeCFM = 9,
};
enum Hinge2Values : u32
{
    kHinge2Anchor = 0,
    kHinge2Axis1 = 3,
    kHinge2Axis2 = 6,
    kHinge2SuspensionERP = 9,
    kHinge2SuspensionCFM = 10,
    kHinge2Min = 11,
    kHinge2Max = 12,
    kHinge2ERP = 13,
    kHinge2CFM = 14,
    kHinge2MotorSpeed = 15,
    kHinge2MotorForce = 16,
};
enum SliderValues : u32
{
    kSliderAxis = 0,
    kSliderMin = 3,
    kSliderMax = 4,
    kSliderERP = 5,
    kSliderCFM = 6,
    kSliderBounce = 7,
};
enum UniversalValues : u32
{
    kUniversalAnchor = 0,
    kUniversalAxis1 = 3,
    kUniversalAxis2 = 6,
    kUniversalMin1 = 9,
    kUniversalMax1 = 10,
    kUniversalERP1 = 11,
    kUniversalCFM1 = 12,
    kUniversalMin2 = 13,
    kUniversalMax2 = 14,
    kUniversalERP2 = 15,
    kUniversalCFM2 = 16,
};

Vector3 GetVector(const DYNJoint &joint, u32 offset)
{
    return {joint.data[offset], joint.data[offset + 1], joint.data[offset + 2]};
}

void PutVector(DYNJoint &joint, u32 offset, const Vector3 &v)
{
    joint.data[offset] = v.x;
    joint.data[offset + 1] = v.y;
    joint.data[offset + 2] = v.z;
}

// A limit: stops open on both sides, then ERP 0.5 and CFM 0.01.
void PutLimit(DYNJoint &joint, u32 offset)
{
    joint.data[offset] = -kInfinity;
    joint.data[offset + 1] = kInfinity;
    joint.data[offset + 2] = 0.5f;
    joint.data[offset + 3] = 0.01f;
}

f32 Clamp(f32 value, f32 low, f32 high)
{
    return value < low ? low : (value > high ? high : value);
}

// The library asserts on a zero axis and on parallel hinge-2 or universal axes: such axes,
// kept as they were set, are given to it as a usable axis instead.
Vector3 UsableAxis(const Vector3 &axis, const Vector3 &fallback)
{
    return axis.GetSquaredLength() > 1e-10f ? axis : fallback;
}

Vector3 Cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A second axis that is usable beside the first: the given one unless it is zero or parallel
// to the first, else one perpendicular to the first.
Vector3 SecondAxis(const Vector3 &first, const Vector3 &second)
{
    const Vector3 a = first * (1.0f / first.GetLength());
    if (second.GetSquaredLength() > 1e-10f)
    {
        const Vector3 b = second * (1.0f / second.GetLength());
        if (Cross(a, b).GetSquaredLength() > 1e-8f)
            return second;
    }
    Vector3 perpendicular = Cross(a, {1.0f, 0.0f, 0.0f});
    if (perpendicular.GetSquaredLength() < 1e-4f)
        perpendicular = Cross(a, {0.0f, 1.0f, 0.0f});
    return perpendicular;
}

Vector3 ToWorldPoint(const Object &owner, const Vector3 &local)
{
    Vector3 v = local;
    owner.transform.LocalToGlobal(v, true, true, false, true);
    return v;
}

Vector3 ToWorldDirection(const Object &owner, const Vector3 &local)
{
    Vector3 v = local;
    owner.transform.LocalToGlobal(v, false, true, false, true);
    return v;
}

// The second body of a joint: the other object's body, null when it has none yet.
dBodyID OtherBody(const DYNJoint &joint)
{
    const DYNController *other = joint.other ? joint.other->GetDYNController() : nullptr;
    return other ? other->body : nullptr;
}
} // namespace

DYNJoint *DYNController::FindJoint(u32 key)
{
    return joints.FindValue(key);
}

bool DYNController::AddJoint(u32 key, Object *other, u8 kind, DYNJoint *&joint)
{
    joint = nullptr;
    // The library cannot join a body to itself (it stops the process).
    if (bodyType == kBodyNone || FindJoint(key) || (other && other == owner))
        return false;
    DYNJoint record = {};
    record.kind = kind;
    record.paramsChanged = 1;
    record.other = other;
    if (!joints.Add(key, record))
        return false;
    joint = FindJoint(key);
    changes |= kDYNChangeJoints;
    return true;
}

namespace
{
// The owner's position, or the midpoint between the two objects, in the owner's space.
Vector3 LocalAnchor(const Object &owner, const Object *other, bool midpoint)
{
    Vector3 p = owner.transform.GetGlobalTranslation();
    if (midpoint && other)
        p = (p + other->transform.GetGlobalTranslation()) * 0.5f;
    owner.transform.GlobalToLocal(p, true, true, false, true);
    return p;
}

Vector3 LocalDirection(const Object &owner, const Vector3 &world)
{
    Vector3 d = world;
    owner.transform.GlobalToLocal(d, false, true, false, true);
    return d;
}
} // namespace

bool DYNController::CreateBallJoint(u32 key, Object *other)
{
    DYNJoint *joint = nullptr;
    if (!owner || !AddJoint(key, other, DYNJoint::kBall, joint))
        return false;
    PutVector(*joint, 0, LocalAnchor(*owner, other, false));
    return true;
}

bool DYNController::CreateHingeJoint(u32 key, Object *other)
{
    DYNJoint *joint = nullptr;
    if (!owner || !AddJoint(key, other, DYNJoint::kHinge, joint))
        return false;
    PutVector(*joint, kHingeAnchor, LocalAnchor(*owner, other, false));
    PutVector(*joint, kHingeAxis, LocalDirection(*owner, {0.0f, 1.0f, 0.0f}));
    PutLimit(*joint, kHingeMin);
    return true;
}

bool DYNController::CreateHinge2Joint(u32 key, Object *other)
{
    DYNJoint *joint = nullptr;
    if (!owner || !AddJoint(key, other, DYNJoint::kHinge2, joint))
        return false;
    PutVector(*joint, kHinge2Anchor, LocalAnchor(*owner, other, true));
    PutVector(*joint, kHinge2Axis1, LocalDirection(*owner, {0.0f, 1.0f, 0.0f}));
    PutVector(*joint, kHinge2Axis2, LocalDirection(*owner, {1.0f, 0.0f, 0.0f}));
    joint->data[kHinge2SuspensionERP] = 0.5f;
    joint->data[kHinge2SuspensionCFM] = 0.0f;
    PutLimit(*joint, kHinge2Min);
    return true;
}

bool DYNController::CreateSliderJoint(u32 key, Object *other)
{
    DYNJoint *joint = nullptr;
    if (!owner || !AddJoint(key, other, DYNJoint::kSlider, joint))
        return false;
    Vector3 axis{0.0f, 1.0f, 0.0f};
    if (other)
    {
        const Vector3 d = other->transform.GetGlobalTranslation() - owner->transform.GetGlobalTranslation();
        const f32 squared = d.GetSquaredLength();
        axis = squared > 1e-10f ? LocalDirection(*owner, d * (1.0f / std::sqrt(squared))) : Vector3{0, 0, 0};
    }
    PutVector(*joint, kSliderAxis, axis);
    PutLimit(*joint, kSliderMin);
    joint->data[kSliderBounce] = 0.0f;
    return true;
}

bool DYNController::CreateUniversalJoint(u32 key, Object *other)
{
    DYNJoint *joint = nullptr;
    if (!owner || !AddJoint(key, other, DYNJoint::kUniversal, joint))
        return false;
    PutVector(*joint, kUniversalAnchor, LocalAnchor(*owner, other, true));
    PutVector(*joint, kUniversalAxis1, LocalDirection(*owner, {0.0f, 1.0f, 0.0f}));
    PutVector(*joint, kUniversalAxis2, LocalDirection(*owner, {1.0f, 0.0f, 0.0f}));
    PutLimit(*joint, kUniversalMin1);
    PutLimit(*joint, kUniversalMin2);
    return true;
}

bool DYNController::DestroyJoint(u32 key)
{
    u32 index = 0;
    if (!joints.Find(key, index))
        return false;
    if (joints.values.items[index].joint)
        dJointDestroy(joints.values.items[index].joint);
    joints.RemoveAt(index);
    return true;
}

void DYNController::DestroyAllJoints()
{
    while (joints.keys.count)
        DestroyJoint(joints.keys.items[0]);
}

void DYNController::DestroyJointsWith(const Object *object)
{
    for (u32 i = joints.keys.count; i-- > 0;)
    {
        const Object *other = joints.values.items[i].other;
        if (other && (other == object || !object))
            DestroyJoint(joints.keys.items[i]);
    }
}

void DYNController::ReleaseJointHandles()
{
    for (u32 i = 0; i < joints.values.count; ++i)
    {
        DYNJoint &joint = joints.values.items[i];
        if (joint.joint)
        {
            dJointDestroy(joint.joint);
            joint.joint = nullptr;
            joint.paramsChanged = 1;
        }
    }
}

bool DYNController::SetJointValue(u32 key, u8 kind, u32 offset, f32 value)
{
    DYNJoint *joint = FindJoint(key);
    if (!joint)
        return false;
    if (joint->kind == kind)
    {
        // NaN passes every clamp and would reach the library joint: it is stored as 0.
        joint->data[offset] = value == value ? value : 0.0f;
        joint->paramsChanged = 1;
        changes |= kDYNChangeJointParameters;
    }
    return true;
}

bool DYNController::SetJointAngle(u32 key, u8 kind, u32 offset, f32 value)
{
    return SetJointValue(key, kind, offset, Clamp(value, -Math::kPi, Math::kPi));
}

bool DYNController::SetJointUnit(u32 key, u8 kind, u32 offset, f32 value)
{
    return SetJointValue(key, kind, offset, Clamp(value, 0.0f, 1.0f));
}

bool DYNController::SetJointVector(u32 key, u8 kind, u32 offset, const Vector3 &value)
{
    DYNJoint *joint = FindJoint(key);
    if (!joint)
        return false;
    if (joint->kind == kind)
    {
        PutVector(*joint, offset, value);
        joint->paramsChanged = 1;
    }
    return true;
}

void DYNController::CreateJointsInWorld(dxWorld *world)
{
    if (!(changes & kDYNChangeJoints))
        return;
    SyncBodyFromObject();
    for (u32 i = 0; body && owner && i < joints.values.count; ++i)
    {
        DYNJoint &record = joints.values.items[i];
        if (record.joint)
            continue;
        dBodyID second = nullptr;
        if (record.other)
        {
            DYNController *other = record.other->GetDYNController();
            if (!other || !other->body)
                continue;
            other->SyncBodyFromObject();
            second = other->body;
        }
        dJointID joint = nullptr;
        switch (record.kind)
        {
        case DYNJoint::kBall:
            joint = dJointCreateBall(world, nullptr);
            break;
        case DYNJoint::kHinge:
            joint = dJointCreateHinge(world, nullptr);
            break;
        case DYNJoint::kHinge2:
            joint = dJointCreateHinge2(world, nullptr);
            break;
        case DYNJoint::kSlider:
            joint = dJointCreateSlider(world, nullptr);
            break;
        case DYNJoint::kUniversal:
            joint = dJointCreateUniversal(world, nullptr);
            break;
        default:
            break;
        }
        if (!joint)
            continue;
        record.joint = joint;
        dJointAttach(joint, body, second);
        const Vector3 anchor = ToWorldPoint(*owner, GetVector(record, 0));
        const Vector3 worldY = ToWorldDirection(*owner, {0.0f, 1.0f, 0.0f});
        switch (record.kind)
        {
        case DYNJoint::kBall:
            dJointSetBallAnchor(joint, anchor.x, anchor.y, anchor.z);
            break;
        case DYNJoint::kHinge:
        {
            const Vector3 axis = UsableAxis(ToWorldDirection(*owner, GetVector(record, kHingeAxis)), worldY);
            dJointSetHingeAnchor(joint, anchor.x, anchor.y, anchor.z);
            dJointSetHingeAxis(joint, axis.x, axis.y, axis.z);
            break;
        }
        case DYNJoint::kHinge2:
        {
            const Vector3 a1 = UsableAxis(ToWorldDirection(*owner, GetVector(record, kHinge2Axis1)), worldY);
            const Vector3 a2 = SecondAxis(a1, ToWorldDirection(*owner, GetVector(record, kHinge2Axis2)));
            const dReal axis1[3] = {a1.x, a1.y, a1.z};
            const dReal axis2[3] = {a2.x, a2.y, a2.z};
            dJointSetHinge2Anchor(joint, anchor.x, anchor.y, anchor.z);
            dJointSetHinge2Axes(joint, axis1, axis2);
            if (second)
                dBodySetFiniteRotationMode(second, 1);
            break;
        }
        case DYNJoint::kSlider:
        {
            const Vector3 axis = UsableAxis(ToWorldDirection(*owner, GetVector(record, kSliderAxis)), worldY);
            dJointSetSliderAxis(joint, axis.x, axis.y, axis.z);
            break;
        }
        case DYNJoint::kUniversal:
        {
            const Vector3 a1 =
                UsableAxis(ToWorldDirection(*owner, GetVector(record, kUniversalAxis1)), worldY);
            const Vector3 a2 = SecondAxis(a1, ToWorldDirection(*owner, GetVector(record, kUniversalAxis2)));
            dJointSetUniversalAnchor(joint, anchor.x, anchor.y, anchor.z);
            dJointSetUniversalAxis1(joint, a1.x, a1.y, a1.z);
            dJointSetUniversalAxis2(joint, a2.x, a2.y, a2.z);
            break;
        }
        default:
            break;
        }
    }
    changes &= ~u32(kDYNChangeJoints);
}

namespace
{
typedef void (*ParamSetter)(dJointID, int, dReal);

// A stop pair: the low stop again after the high one, so that a new low above the old high
// is not refused by the library.
void PushStops(ParamSetter set, dJointID joint, const f32 *values, int lo, int hi, int erp, int cfm)
{
    set(joint, lo, values[0]);
    set(joint, hi, values[1]);
    set(joint, lo, values[0]);
    set(joint, erp, values[2]);
    set(joint, cfm, values[3]);
}
} // namespace

void DYNController::ApplyJointParameters()
{
    for (u32 i = 0; i < joints.values.count; ++i)
    {
        DYNJoint &record = joints.values.items[i];
        if (!record.joint || !record.paramsChanged || (record.other && !OtherBody(record)))
            continue;
        const f32 *d = record.data;
        switch (record.kind)
        {
        case DYNJoint::kHinge:
            PushStops(&dJointSetHingeParam, record.joint, d + kHingeMin, dParamLoStop, dParamHiStop,
                      dParamStopERP, dParamStopCFM);
            break;
        case DYNJoint::kHinge2:
            PushStops(&dJointSetHinge2Param, record.joint, d + kHinge2Min, dParamLoStop, dParamHiStop,
                      dParamStopERP, dParamStopCFM);
            dJointSetHinge2Param(record.joint, dParamSuspensionERP, d[kHinge2SuspensionERP]);
            dJointSetHinge2Param(record.joint, dParamSuspensionCFM, d[kHinge2SuspensionCFM]);
            dJointSetHinge2Param(record.joint, dParamVel2, d[kHinge2MotorSpeed]);
            dJointSetHinge2Param(record.joint, dParamFMax2, d[kHinge2MotorForce]);
            break;
        case DYNJoint::kSlider:
            PushStops(&dJointSetSliderParam, record.joint, d + kSliderMin, dParamLoStop, dParamHiStop,
                      dParamStopERP, dParamStopCFM);
            dJointSetSliderParam(record.joint, dParamBounce, d[kSliderBounce]);
            break;
        case DYNJoint::kUniversal:
            PushStops(&dJointSetUniversalParam, record.joint, d + kUniversalMin1, dParamLoStop, dParamHiStop,
                      dParamStopERP, dParamStopCFM);
            PushStops(&dJointSetUniversalParam, record.joint, d + kUniversalMin2, dParamLoStop2,
                      dParamHiStop2, dParamStopERP2, dParamStopCFM2);
            break;
        default:
            break;
        }
        record.paramsChanged = 0;
    }
    UpdateWheelAxes();
}

void DYNController::UpdateWheelAxes()
{
    for (u32 i = 0; i < joints.values.count; ++i)
    {
        const DYNJoint &record = joints.values.items[i];
        dBodyID wheel = record.kind == DYNJoint::kHinge2 && record.joint ? OtherBody(record) : nullptr;
        if (!wheel)
            continue;
        dVector3 axis;
        dJointGetHinge2Axis2(record.joint, axis);
        dBodySetFiniteRotationAxis(wheel, axis[0], axis[1], axis[2]);
    }
}
