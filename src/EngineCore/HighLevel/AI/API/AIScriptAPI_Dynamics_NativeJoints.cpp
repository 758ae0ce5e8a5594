// The native callbacks of the dynamics package's joints: creating and destroying named ball,
// hinge, hinge-2, slider and universal joints, placing their anchors and axes and setting
// their limits, suspension and motor. Each calls the joint operation of the first object's
// dynamics controller that its script function of the same name calls, with the same joint
// key, space conversion and units; the controller clamps and stores, and the scene's next
// physics step hands the values to the physics joint. An object without a controller, a
// name that names no joint and a joint of another kind change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"

using NativeCallback::Arguments;
namespace Dynamics = AIScriptAPI::Dynamics;
typedef DYNController C;

namespace
{
// The object of argument `index` and its controller; null for a bad handle, a handle of
// another kind and an object without a dynamics controller.
Object *JointObjectAt(const Arguments &a, u32 index)
{
    return a.Handle<Object>(index, kAIHandleObject);
}

DYNController *JointControllerAt(const Arguments &a)
{
    return Dynamics::ControllerOf(JointObjectAt(a, 0));
}

u32 JointKeyAt(const Arguments &a, u32 index)
{
    return Dynamics::JointKey(a.Text(index));
}

// --- Creation and destruction ---

// (hObject, hOtherObject, sJointName) -> bOK, with the other object as the controller
// takes it.
template <bool (C::*create)(u32, Object *)>
int CreateJointWith(const Arguments &a, Object *other, QelX::AIVariable *results)
{
    DYNController *controller = JointControllerAt(a);
    return NativeCallback::Boolean(results[0], controller && (controller->*create)(JointKeyAt(a, 2), other));
}

// The hinge, slider and universal joints take the other object whatever it carries; a bad
// handle leaves none.
template <bool (C::*create)(u32, Object *)>
int DynamicsCreateJoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    return CreateJointWith<create>(a, JointObjectAt(a, 1), results);
}

// The ball joint drops another object without a dynamics controller: it then ties the
// body to the world.
int DynamicsCreateBallJoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *other = JointObjectAt(a, 1);
    return CreateJointWith<&C::CreateBallJoint>(a, Dynamics::ControllerOf(other) ? other : nullptr, results);
}

// The hinge-2 joint turns the other body: without one the call is refused.
int DynamicsCreateHinge2Joint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Object *other = JointObjectAt(a, 1);
    if (!Dynamics::ControllerOf(other))
        return NativeCallback::Boolean(results[0], false);
    return CreateJointWith<&C::CreateHinge2Joint>(a, other, results);
}

int DynamicsDestroyJoint(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (DYNController *controller = JointControllerAt(a))
        controller->DestroyJoint(JointKeyAt(a, 1));
    return 0;
}

// --- Anchors and axes ---

// (hObject, sJointName, x, y, z, kSpace): the vector carried into the object's local space,
// an anchor (kLocalSpaceTranslation) with translation and rotation, an axis
// (kLocalSpaceDirection) with rotation only; scale never applies.
template <bool (C::*set)(u32, const Vector3 &), u32 parts>
int DynamicsSetJointVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    Object *object = JointObjectAt(a, 0);
    DYNController *controller = Dynamics::ControllerOf(object);
    if (!controller)
        return 0;
    Vector3 v = a.Vector(2);
    AIScriptAPI::VectorToLocalSpace(*object, v, a.Unsigned(5), parts);
    (controller->*set)(JointKeyAt(a, 1), v);
    return 0;
}

template <bool (C::*set)(u32, const Vector3 &)>
constexpr NativeAPICallback kAnchor = DynamicsSetJointVector<set, AIScriptAPI::kLocalSpaceTranslation>;
template <bool (C::*set)(u32, const Vector3 &)>
constexpr NativeAPICallback kAxis = DynamicsSetJointVector<set, AIScriptAPI::kLocalSpaceDirection>;

// --- Limits, suspension and motor ---

// (hObject, sJointName, nValue): the number in radians where it is given in degrees, as
// given otherwise; the controller clamps it.
template <bool (C::*set)(u32, f32), bool degrees>
int DynamicsSetJointValue(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    DYNController *controller = JointControllerAt(a);
    if (!controller)
        return 0;
    const f32 value = a.Number(2);
    (controller->*set)(JointKeyAt(a, 1), degrees ? value * Dynamics::kRadiansPerDegree : value);
    return 0;
}

template <bool (C::*set)(u32, f32)> constexpr NativeAPICallback kDegrees = DynamicsSetJointValue<set, true>;
template <bool (C::*set)(u32, f32)> constexpr NativeAPICallback kPlain = DynamicsSetJointValue<set, false>;

const NativeCallback::Registration kDynamicsJointRegistrations[] = {
    {kNativeAPI_dynamics_createBallJoint, DynamicsCreateBallJoint},
    {kNativeAPI_dynamics_createSliderJoint, DynamicsCreateJoint<&C::CreateSliderJoint>},
    {kNativeAPI_dynamics_createHingeJoint, DynamicsCreateJoint<&C::CreateHingeJoint>},
    {kNativeAPI_dynamics_createHinge2Joint, DynamicsCreateHinge2Joint},
    {kNativeAPI_dynamics_createUniversalJoint, DynamicsCreateJoint<&C::CreateUniversalJoint>},
    {kNativeAPI_dynamics_destroyJoint, DynamicsDestroyJoint},
    {kNativeAPI_dynamics_setBallJointAnchor, kAnchor<&C::SetBallJointAnchor>},
    {kNativeAPI_dynamics_setSliderJointAxis, kAxis<&C::SetSliderJointAxis>},
    {kNativeAPI_dynamics_setHingeJointAnchor, kAnchor<&C::SetHingeJointAnchor>},
    {kNativeAPI_dynamics_setHingeJointAxis, kAxis<&C::SetHingeJointAxis>},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMin, kDegrees<&C::SetHingeJointAxisAngleLimitMin>},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, kDegrees<&C::SetHingeJointAxisAngleLimitMax>},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitERP, kPlain<&C::SetHingeJointAxisAngleLimitERP>},
    {kNativeAPI_dynamics_setHingeJointAxisAngleLimitCFM, kPlain<&C::SetHingeJointAxisAngleLimitCFM>},
    {kNativeAPI_dynamics_setHinge2JointAnchor, kAnchor<&C::SetHinge2JointAnchor>},
    {kNativeAPI_dynamics_setHinge2JointAxis1, kAxis<&C::SetHinge2JointAxis1>},
    {kNativeAPI_dynamics_setHinge2JointAxis2, kAxis<&C::SetHinge2JointAxis2>},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMin, kDegrees<&C::SetHinge2JointAxis1AngleLimitMin>},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMax, kDegrees<&C::SetHinge2JointAxis1AngleLimitMax>},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitERP, kPlain<&C::SetHinge2JointAxis1AngleLimitERP>},
    {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitCFM, kPlain<&C::SetHinge2JointAxis1AngleLimitCFM>},
    {kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit,
     kDegrees<&C::SetHinge2JointAxis2MotorSpeedLimit>},
    {kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration,
     kDegrees<&C::SetHinge2JointAxis2MotorAcceleration>},
    {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionERP, kPlain<&C::SetHinge2JointAxis1SuspensionERP>},
    {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionCFM, kPlain<&C::SetHinge2JointAxis1SuspensionCFM>},
    {kNativeAPI_dynamics_setUniversalJointAnchor, kAnchor<&C::SetUniversalJointAnchor>},
    {kNativeAPI_dynamics_setUniversalJointAxis1, kAxis<&C::SetUniversalJointAxis1>},
    {kNativeAPI_dynamics_setUniversalJointAxis2, kAxis<&C::SetUniversalJointAxis2>},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMin,
     kDegrees<&C::SetUniversalJointAxis1AngleLimitMin>},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMax,
     kDegrees<&C::SetUniversalJointAxis1AngleLimitMax>},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitERP,
     kPlain<&C::SetUniversalJointAxis1AngleLimitERP>},
    {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitCFM,
     kPlain<&C::SetUniversalJointAxis1AngleLimitCFM>},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMin,
     kDegrees<&C::SetUniversalJointAxis2AngleLimitMin>},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMax,
     kDegrees<&C::SetUniversalJointAxis2AngleLimitMax>},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitERP,
     kPlain<&C::SetUniversalJointAxis2AngleLimitERP>},
    {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitCFM,
     kPlain<&C::SetUniversalJointAxis2AngleLimitCFM>},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin,
     kPlain<&C::SetSliderJointAxisExtensionLimitMin>},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMax,
     kPlain<&C::SetSliderJointAxisExtensionLimitMax>},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitERP,
     kPlain<&C::SetSliderJointAxisExtensionLimitERP>},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitCFM,
     kPlain<&C::SetSliderJointAxisExtensionLimitCFM>},
    {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitBounce,
     kPlain<&C::SetSliderJointAxisExtensionLimitBounce>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetDynamicsJointRegistrations()
{
    return {kDynamicsJointRegistrations,
            sizeof(kDynamicsJointRegistrations) / sizeof(kDynamicsJointRegistrations[0])};
}
