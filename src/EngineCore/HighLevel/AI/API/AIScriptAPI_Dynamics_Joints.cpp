// The script package "dynamics": its joint functions. A joint belongs to the controller of
// its first object and is named by the CRC-32 of its name; anchors and axes are kept in the
// object's own axes without scale, angles in radians.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"

using namespace AIScriptAPI;
using AIScriptAPI::Dynamics::GetControllerArgument;

namespace
{
// The key is the sole link between a joint and the later calls on it, so a setter must pass the
// same name text that creation got. The index varies with the signature: 3 for the create
// functions, which take a second object first, and 2 for destruction and the setters. Joints of
// one controller created without a name share the key 0.
u32 GetJointKeyArgument(lua_State *L, int index)
{
    return Dynamics::JointKey(GetStringArgument(L, index));
}

// The other object of a joint: argument 2 when it names an object.
Object *GetOtherObjectArgument(lua_State *L)
{
    // The cast relies on the kind asked for, which must stay kAIHandleObject. No dynamics
    // controller is required here, so an object without one is still passed on to the create call,
    // and a null result is passed on as well.
    return static_cast<Object *>(ResolveHandle(L, 2, kAIHandleObject));
}

// dynamics.createXJoint (hObject, hOtherObject, sJointName) -> bOK, with the other object as
// the controller takes it.
template <bool (DYNController::*Create)(u32, Object *)> int CreateJoint(lua_State *L, Object *other)
{
    // Argument 1 decides whose controller will hold the joint, so later calls must name this same
    // object first, not the other one.
    DYNController *controller = GetControllerArgument(L, 1);
    // The && keeps the member call away from a null controller and pushes false in that case;
    // otherwise the script gets the answer of the create function itself.
    return PushBoolean(L, controller && (controller->*Create)(GetJointKeyArgument(L, 3), other));
}

// The ball joint takes the other object only when it has a dynamics controller: without
// one the joint ties the body to the world.
int DynamicsCreateBallJoint(lua_State *L)
{
    // The returned controller is dropped on purpose: what counts is the out parameter, which stays
    // null when argument 2 has no controller. The creation then goes ahead with null instead of
    // being refused, unlike the hinge-2 joint.
    Object *other = nullptr;
    GetControllerArgument(L, 2, &other);
    return CreateJoint<&DYNController::CreateBallJoint>(L, other);
}

// The other object is handed over whether or not it has a controller, so the controller's own
// create function decides what to do with an object that has none.
int DynamicsCreateSliderJoint(lua_State *L)
{
    return CreateJoint<&DYNController::CreateSliderJoint>(L, GetOtherObjectArgument(L));
}

// Resolves its second object as the slider joint does, not as the ball joint: an object without a
// controller is not turned into null here.
int DynamicsCreateHingeJoint(lua_State *L)
{
    return CreateJoint<&DYNController::CreateHingeJoint>(L, GetOtherObjectArgument(L));
}

// A hinge-2 joint needs another object with a dynamics controller: it turns that body.
int DynamicsCreateHinge2Joint(lua_State *L)
{
    // Here the returned controller is tested, while the object it belongs to is what gets passed
    // on.
    Object *other = nullptr;
    // The refusal comes before argument 1 is looked at, so the script gets the same false as for a
    // first object without a controller.
    if (!GetControllerArgument(L, 2, &other))
        return PushBoolean(L, false);
    // From here on `other` is not null, because GetControllerArgument gives both the object and
    // its controller or neither.
    return CreateJoint<&DYNController::CreateHinge2Joint>(L, other);
}

// Takes the second object as the slider and hinge joints do, null included.
int DynamicsCreateUniversalJoint(lua_State *L)
{
    return CreateJoint<&DYNController::CreateUniversalJoint>(L, GetOtherObjectArgument(L));
}

// dynamics.destroyJoint (hObject, sJointName)
int DynamicsDestroyJoint(lua_State *L)
{
    // Without a controller the name is not even read and the call does nothing.
    if (DYNController *controller = GetControllerArgument(L, 1))
        controller->DestroyJoint(GetJointKeyArgument(L, 2));
    // No result goes back to Lua, so the script cannot learn from this call whether a joint was
    // there.
    return 0;
}

// What a joint vector carries into local space: never scale.
enum VectorKind : u32
{
    // An anchor is a position, so the object's own translation has to be taken out. For an
    // unrotated object at (10, 0, 0), the global anchor (12, 0, 0) becomes (2, 0, 0).
    kPoint = kLocalSpaceTranslation,
    // An axis has no position, so translation must not touch it: for the same object at (10, 0, 0)
    // the global axis (0, 1, 0) stays (0, 1, 0).
    kDirection = kLocalSpaceDirection,
};

// dynamics.setXJointAnchor / Axis (hObject, sJointName, x, y, z, kSpace): the vector turned
// into the object's own axes, scale left out: from global space through its global
// transform, from parent space through its own; any other space is local already.
template <bool (DYNController::*Set)(u32, const Vector3 &), VectorKind Kind> int SetJointVector(lua_State *L)
{
    // Filled by the controller lookup and needed for the change of space; it is null whenever the
    // controller is, so the check below also guards the `*object` further down.
    Object *object = nullptr;
    DYNController *controller = GetControllerArgument(L, 1, &object);
    if (!controller)
        return 0;
    // The three components take arguments 3 to 5, which puts the space at 6.
    Vector3 v = GetVectorArgument(L, 3);
    // Changes `v` in place and must run before the setter, which expects the object's own axes.
    // The transform is the one at the time of the call; a later move of the object does not
    // convert the vector again.
    VectorToLocalSpace(*object, v, GetUnsignedArgument(L, 6), Kind);
    (controller->*Set)(GetJointKeyArgument(L, 2), v);
    return 0;
}

// Chosen for each record of the table, next to the setter it belongs to, so one template serves
// both kinds of value.
enum ValueUnit
{
    // Slider distances and the ERP, CFM and bounce values go through unchanged.
    kPlain,
    // Angle limits, the motor speed limit and the motor acceleration are scaled: 90 degrees reach
    // the controller as about 1.5708.
    kDegrees,
};

// dynamics.setXJoint...Limit / Suspension / Motor (hObject, sJointName, nValue): the value
// in radians where the script gives degrees; the controller clamps it.
template <bool (DYNController::*Set)(u32, f32), ValueUnit Unit> int SetJointValue(lua_State *L)
{
    DYNController *controller = GetControllerArgument(L, 1);
    if (!controller)
        return 0;
    // Index 3 follows the object and the joint name.
    f32 value = GetNumberArgument(L, 3);
    // The scaling has to come before the setter, since the controller clamps in radians: a limit
    // of 45 is passed as about 0.7854, not as 45.
    if (Unit == kDegrees)
        value *= Dynamics::kRadiansPerDegree;
    (controller->*Set)(GetJointKeyArgument(L, 2), value);
    return 0;
}

// Shortens the member pointers in the tables below; local to this file.
typedef DYNController C;
} // namespace

// Each record binds a script name to one instance of the templates above. Setters of the same
// shape have the same signature, so a record with the wrong member, or with kPlain for an angle,
// still compiles: check name, member and unit together when editing.
const AIFunctionRecord AIScriptAPI::Dynamics::kJointFunctions[] = {
    {"createBallJoint", DynamicsCreateBallJoint, "bOK", "hObject, hOtherObject, sJointName", "", 0},
    {"createSliderJoint", DynamicsCreateSliderJoint, "bOK", "hObject, hOtherObject, sJointName", "", 0},
    {"createHingeJoint", DynamicsCreateHingeJoint, "bOK", "hObject, hOtherObject, sJointName", "", 0},
    {"createHinge2Joint", DynamicsCreateHinge2Joint, "bOK", "hObject, hOtherObject, sJointName", "", 0},
    {"createUniversalJoint", DynamicsCreateUniversalJoint, "bOK", "hObject, hOtherObject, sJointName", "", 0},
    {"destroyJoint", DynamicsDestroyJoint, "", "hObject, sJointName", "", 0},
    {"setBallJointAnchor", SetJointVector<&C::SetBallJointAnchor, kPoint>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setSliderJointAxis", SetJointVector<&C::SetSliderJointAxis, kDirection>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHingeJointAnchor", SetJointVector<&C::SetHingeJointAnchor, kPoint>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHingeJointAxis", SetJointVector<&C::SetHingeJointAxis, kDirection>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHinge2JointAnchor", SetJointVector<&C::SetHinge2JointAnchor, kPoint>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHinge2JointAxis1", SetJointVector<&C::SetHinge2JointAxis1, kDirection>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setHinge2JointAxis2", SetJointVector<&C::SetHinge2JointAxis2, kDirection>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setUniversalJointAnchor", SetJointVector<&C::SetUniversalJointAnchor, kPoint>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setUniversalJointAxis1", SetJointVector<&C::SetUniversalJointAxis1, kDirection>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setUniversalJointAxis2", SetJointVector<&C::SetUniversalJointAxis2, kDirection>, "",
     "hObject, sJointName, x, y, z, kSpace", "", 0},
    {"setSliderJointAxisExtensionLimitMin", SetJointValue<&C::SetSliderJointAxisExtensionLimitMin, kPlain>,
     "", "hObject, sJointName, nDistance", "", 0},
    {"setSliderJointAxisExtensionLimitMax", SetJointValue<&C::SetSliderJointAxisExtensionLimitMax, kPlain>,
     "", "hObject, sJointName, nDistance", "", 0},
    {"setSliderJointAxisExtensionLimitERP", SetJointValue<&C::SetSliderJointAxisExtensionLimitERP, kPlain>,
     "", "hObject, sJointName, nValue", "", 0},
    {"setSliderJointAxisExtensionLimitCFM", SetJointValue<&C::SetSliderJointAxisExtensionLimitCFM, kPlain>,
     "", "hObject, sJointName, nValue", "", 0},
    {"setSliderJointAxisExtensionLimitBounce",
     SetJointValue<&C::SetSliderJointAxisExtensionLimitBounce, kPlain>, "", "hObject, sJointName, nValue", "",
     0},
    {"setHingeJointAxisAngleLimitMin", SetJointValue<&C::SetHingeJointAxisAngleLimitMin, kDegrees>, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHingeJointAxisAngleLimitMax", SetJointValue<&C::SetHingeJointAxisAngleLimitMax, kDegrees>, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHingeJointAxisAngleLimitERP", SetJointValue<&C::SetHingeJointAxisAngleLimitERP, kPlain>, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHingeJointAxisAngleLimitCFM", SetJointValue<&C::SetHingeJointAxisAngleLimitCFM, kPlain>, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAxis1AngleLimitMin", SetJointValue<&C::SetHinge2JointAxis1AngleLimitMin, kDegrees>, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHinge2JointAxis1AngleLimitMax", SetJointValue<&C::SetHinge2JointAxis1AngleLimitMax, kDegrees>, "",
     "hObject, sJointName, nAngle", "", 0},
    {"setHinge2JointAxis1AngleLimitERP", SetJointValue<&C::SetHinge2JointAxis1AngleLimitERP, kPlain>, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAxis1AngleLimitCFM", SetJointValue<&C::SetHinge2JointAxis1AngleLimitCFM, kPlain>, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAxis2MotorSpeedLimit", SetJointValue<&C::SetHinge2JointAxis2MotorSpeedLimit, kDegrees>,
     "", "hObject, sJointName, nSpeed", "", 0},
    {"setHinge2JointAxis2MotorAcceleration",
     SetJointValue<&C::SetHinge2JointAxis2MotorAcceleration, kDegrees>, "", "hObject, sJointName, nPower", "",
     0},
    {"setHinge2JointAxis1SuspensionERP", SetJointValue<&C::SetHinge2JointAxis1SuspensionERP, kPlain>, "",
     "hObject, sJointName, nValue", "", 0},
    {"setHinge2JointAxis1SuspensionCFM", SetJointValue<&C::SetHinge2JointAxis1SuspensionCFM, kPlain>, "",
     "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAxis1AngleLimitMin", SetJointValue<&C::SetUniversalJointAxis1AngleLimitMin, kDegrees>,
     "", "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis1AngleLimitMax", SetJointValue<&C::SetUniversalJointAxis1AngleLimitMax, kDegrees>,
     "", "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis1AngleLimitERP", SetJointValue<&C::SetUniversalJointAxis1AngleLimitERP, kPlain>,
     "", "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAxis1AngleLimitCFM", SetJointValue<&C::SetUniversalJointAxis1AngleLimitCFM, kPlain>,
     "", "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAxis2AngleLimitMin", SetJointValue<&C::SetUniversalJointAxis2AngleLimitMin, kDegrees>,
     "", "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis2AngleLimitMax", SetJointValue<&C::SetUniversalJointAxis2AngleLimitMax, kDegrees>,
     "", "hObject, sJointName, nAngle", "", 0},
    {"setUniversalJointAxis2AngleLimitERP", SetJointValue<&C::SetUniversalJointAxis2AngleLimitERP, kPlain>,
     "", "hObject, sJointName, nValue", "", 0},
    {"setUniversalJointAxis2AngleLimitCFM", SetJointValue<&C::SetUniversalJointAxis2AngleLimitCFM, kPlain>,
     "", "hObject, sJointName, nValue", "", 0},
};
// Computed here because the header declares the array without a size, so sizeof cannot be applied
// to it elsewhere. It follows the table when records are added.
const u32 AIScriptAPI::Dynamics::kJointFunctionCount = sizeof(kJointFunctions) / sizeof(kJointFunctions[0]);

// Both names use the same template instances as setHinge2JointAxis1AngleLimitMin and
// setHinge2JointAxis1AngleLimitMax, degrees included. They differ from the records above in the
// name and in the last field, which is 1 instead of 0.
const AIFunctionRecord AIScriptAPI::Dynamics::kJointAliasFunctions[] = {
    {"setHinge2JointAxis1AngleMin", SetJointValue<&C::SetHinge2JointAxis1AngleLimitMin, kDegrees>, "",
     "hObject, sJointName, nAngle", "", 1},
    {"setHinge2JointAxis1AngleMax", SetJointValue<&C::SetHinge2JointAxis1AngleLimitMax, kDegrees>, "",
     "hObject, sJointName, nAngle", "", 1},
};
// Counted apart from the main table, so the aliases are not part of kJointFunctionCount.
const u32 AIScriptAPI::Dynamics::kJointAliasFunctionCount =
    sizeof(kJointAliasFunctions) / sizeof(kJointAliasFunctions[0]);
