// The script package "dynamics": scripts reach its functions and constants as dynamics.name.
// The functions store settings in the object's dynamics controller and raise its change
// bits; the scene's physics world takes them at its next stepped frame. The joint functions
// are in AIScriptAPI_Dynamics_Joints.cpp.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Transform.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Dynamics;

DYNController *AIScriptAPI::Dynamics::ControllerOf(const Object *object)
{
    return object && (object->flags & Object::kFlagHasDYNController) ? object->GetDYNController() : nullptr;
}

DYNController *AIScriptAPI::Dynamics::MakeController(Object *object)
{
    return object && object->CreateDYNController() ? object->GetDYNController() : nullptr;
}

void AIScriptAPI::Dynamics::SetMass(DYNController &controller, f32 mass)
{
    controller.SetMass(mass == DYNController::kInfiniteMass ? mass : AtLeastZero(mass));
}

void AIScriptAPI::Dynamics::SetKinematic(DYNController &controller, bool kinematic)
{
    if (kinematic != controller.HasOption(DYNController::kDYNOptionKinematic))
        controller.SetKinematic(kinematic);
}

u16 AIScriptAPI::Dynamics::CollisionBit(u32 bit)
{
    return bit < 16 ? u16(1u << bit) : 0;
}

u32 AIScriptAPI::Dynamics::JointKey(const char *name)
{
    return CRC32::ComputeString(name);
}

Vector3 AIScriptAPI::Dynamics::VectorToGlobal(const Object &object, Vector3 v, u32 space)
{
    const Transform &transform = object.transform;
    switch (space)
    {
    case Transform::kParentSpace:
        if (transform.parent && (transform.flags & Transform::kHasParent))
            transform.parent->LocalToGlobal(v, false, true, false, true);
        break;
    case Transform::kLocalSpace:
        transform.LocalToGlobal(v, false, true, false, true);
        break;
    default:
        break;
    }
    return v;
}

Vector3 AIScriptAPI::Dynamics::VectorFromGlobal(const Object &object, Vector3 v, u32 space)
{
    switch (space)
    {
    case Transform::kParentSpace:
        object.transform.GlobalToParent(v, false, true, false, true);
        break;
    case Transform::kLocalSpace:
        object.transform.GlobalToLocal(v, false, true, false, true);
        break;
    default:
        break;
    }
    return v;
}

DYNController *AIScriptAPI::Dynamics::GetControllerArgument(lua_State *L, int index, Object **object)
{
    Object *resolved = static_cast<Object *>(ResolveHandle(L, index, kAIHandleObject));
    DYNController *controller = ControllerOf(resolved);
    if (object)
        *object = controller ? resolved : nullptr;
    return controller;
}

namespace
{
DYNController *GetController(lua_State *L)
{
    return GetControllerArgument(L, 1);
}

f32 GetCoefficientArgument(lua_State *L, int index)
{
    return AtLeastZero(GetNumberArgument(L, index));
}

u16 GetGroupBitArgument(lua_State *L, int index)
{
    return CollisionBit(GetUnsignedArgument(L, index));
}

u16 WithGroupBitArgument(u16 bits, lua_State *L)
{
    return WithCollisionBit(bits, GetUnsignedArgument(L, 2), GetBooleanArgument(L, 3));
}

Vector3 GetGlobalVectorArgument(lua_State *L, const Object &object)
{
    return VectorToGlobal(object, GetVectorArgument(L, 2), GetUnsignedArgument(L, 5));
}

// A global vector pushed in the space of argument 2 (read only for an object with a
// controller); 0, 0, 0 without one.
int PushVectorInSpace(lua_State *L, const Object *object, const Vector3 &global)
{
    if (!object)
        return PushVector(L, {});
    return PushVector(L, VectorFromGlobal(*object, global, GetUnsignedArgument(L, 2)));
}

// Calls `apply` with the controller and the global vector of arguments 2 to 5.
template <typename Apply> int WithGlobalVector(lua_State *L, Apply apply)
{
    Object *object = nullptr;
    if (DYNController *controller = GetControllerArgument(L, 1, &object))
        apply(*controller, GetGlobalVectorArgument(L, *object));
    return 0;
}

// The flag switches: dynamics.enableX (hObject, bEnable).
template <void (DYNController::*Enable)(bool)> int EnableOption(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        (controller->*Enable)(GetBooleanArgument(L, 2));
    return 0;
}

// Setters of one number that is never negative.
template <void (DYNController::*Set)(f32)> int SetCoefficient(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        (controller->*Set)(GetCoefficientArgument(L, 2));
    return 0;
}

// Setters of one number stored as given.
template <void (DYNController::*Set)(f32)> int SetUnchecked(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        (controller->*Set)(GetNumberArgument(L, 2));
    return 0;
}

// Getters of one number field, with the neutral value for an object without a controller.
template <f32 DYNController::*Field, int Neutral = 0> int GetField(lua_State *L)
{
    const DYNController *controller = GetController(L);
    return PushNumber(L, controller ? controller->*Field : f32(Neutral));
}

// Getters of one vector field; 0, 0, 0 without a controller.
template <Vector3 DYNController::*Field> int GetVectorField(lua_State *L)
{
    const DYNController *controller = GetController(L);
    return PushVector(L, controller ? controller->*Field : Vector3{});
}

// --- Bodies ---

// dynamics.getBodyType (hObject) -> kType; nil without a body kind.
int DynamicsGetBodyType(lua_State *L)
{
    const DYNController *controller = GetController(L);
    if (!controller || controller->bodyType == DYNController::kBodyNone)
        return PushNil(L);
    return PushNumber(L, f32(controller->bodyType));
}

// The controller of the object argument 1 names, made when missing.
DYNController *MakeController(lua_State *L)
{
    return Dynamics::MakeController(static_cast<Object *>(ResolveHandle(L, 1, kAIHandleObject)));
}

// dynamics.createSphereBody (hObject, nRadius) -> bOK
int DynamicsCreateSphereBody(lua_State *L)
{
    DYNController *controller = MakeController(L);
    if (controller)
        controller->CreateSphereBody(GetNumberArgument(L, 2));
    return PushBoolean(L, controller != nullptr);
}

// dynamics.createBoxBody (hObject, nSx, nSy, nSz) -> bOK
int DynamicsCreateBoxBody(lua_State *L)
{
    DYNController *controller = MakeController(L);
    if (controller)
        controller->CreateBoxBody(GetVectorArgument(L, 2));
    return PushBoolean(L, controller != nullptr);
}

// dynamics.createCapsuleBody (hObject, nRadius, nLength, kAxis) -> bOK; the axis keeps its
// low 8 bits.
int DynamicsCreateCapsuleBody(lua_State *L)
{
    DYNController *controller = MakeController(L);
    if (controller)
        controller->CreateCapsuleBody(GetNumberArgument(L, 2), GetNumberArgument(L, 3),
                                      GetUnsigned8Argument(L, 4));
    return PushBoolean(L, controller != nullptr);
}

// dynamics.createCompositeBody (hObject) -> bOK
int DynamicsCreateCompositeBody(lua_State *L)
{
    DYNController *controller = MakeController(L);
    if (controller)
        controller->CreateCompositeBody();
    return PushBoolean(L, controller != nullptr);
}

// dynamics.addCompositeBodySphereGeometry (hObject, nRadius, nOx, nOy, nOz) -> bOK
int DynamicsAddCompositeBodySphereGeometry(lua_State *L)
{
    DYNController *controller = GetController(L);
    return PushBoolean(L, controller && controller->AddCompositeBodySphereGeometry(GetVectorArgument(L, 3),
                                                                                   GetNumberArgument(L, 2)));
}

// dynamics.addCompositeBodyBoxGeometry (hObject, nSx, nSy, nSz, nOx, nOy, nOz) -> bOK
int DynamicsAddCompositeBodyBoxGeometry(lua_State *L)
{
    DYNController *controller = GetController(L);
    return PushBoolean(L, controller && controller->AddCompositeBodyBoxGeometry(GetVectorArgument(L, 5),
                                                                                GetVectorArgument(L, 2)));
}

// dynamics.addCompositeBodyCapsuleGeometry (hObject, nRadius, nLength, kAxis, nOx, nOy, nOz)
// -> bOK
int DynamicsAddCompositeBodyCapsuleGeometry(lua_State *L)
{
    DYNController *controller = GetController(L);
    return PushBoolean(L, controller && controller->AddCompositeBodyCapsuleGeometry(
                                            GetVectorArgument(L, 5), GetNumberArgument(L, 2),
                                            GetNumberArgument(L, 3), GetUnsigned8Argument(L, 4)));
}

// dynamics.finalizeCompositeBody (hObject) -> bOK
int DynamicsFinalizeCompositeBody(lua_State *L)
{
    DYNController *controller = GetController(L);
    return PushBoolean(L, controller && controller->FinalizeCompositeBody());
}

// dynamics.destroyBody (hObject): the controller goes with its body, joints and settings.
int DynamicsDestroyBody(lua_State *L)
{
    Object *object = nullptr;
    if (GetControllerArgument(L, 1, &object))
        object->DestroyDYNController();
    return 0;
}

// dynamics.setOffset (hObject, x, y, z): stored as given, with no change bit.
int DynamicsSetOffset(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        controller->SetOffset(GetVectorArgument(L, 2));
    return 0;
}

// --- Mass and surface ---

// dynamics.setMass (hObject, nMass): the largest float asks for a kinematic body and keeps
// the mass; any other value makes the body dynamic again with that mass.
int DynamicsSetMass(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        Dynamics::SetMass(*controller, GetNumberArgument(L, 2));
    return 0;
}

// dynamics.setKinematic (hObject, bKinematic): nothing when the state is already that.
int DynamicsSetKinematic(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        Dynamics::SetKinematic(*controller, GetBooleanArgument(L, 2));
    return 0;
}

// Getters of one option flag; `neutral` without a controller.
template <u16 Option, bool Neutral = false> int IsOption(lua_State *L)
{
    const DYNController *controller = GetController(L);
    return PushBoolean(L, controller ? controller->HasOption(Option) : Neutral);
}

// dynamics.setLinearDamping (hObject, nCoef): all three axes.
int DynamicsSetLinearDamping(lua_State *L)
{
    if (DYNController *controller = GetController(L))
    {
        const f32 c = GetCoefficientArgument(L, 2);
        controller->SetLinearDamping({c, c, c});
    }
    return 0;
}

Vector3 GetCoefficientVectorArgument(lua_State *L, int first)
{
    return {GetCoefficientArgument(L, first), GetCoefficientArgument(L, first + 1),
            GetCoefficientArgument(L, first + 2)};
}

// dynamics.setLinearDampingEx (hObject, x, y, z)
int DynamicsSetLinearDampingEx(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        controller->SetLinearDamping(GetCoefficientVectorArgument(L, 2));
    return 0;
}

// dynamics.setAngularDamping (hObject, nCoef): all three axes.
int DynamicsSetAngularDamping(lua_State *L)
{
    if (DYNController *controller = GetController(L))
    {
        const f32 c = GetCoefficientArgument(L, 2);
        controller->SetAngularDamping({c, c, c});
    }
    return 0;
}

// dynamics.setAngularDampingEx (hObject, x, y, z)
int DynamicsSetAngularDampingEx(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        controller->SetAngularDamping(GetCoefficientVectorArgument(L, 2));
    return 0;
}

// dynamics.setCenterOfGravityOffset (hObject, x, y, z): kept for old scripts; does nothing.
int DynamicsSetCenterOfGravityOffset(lua_State *)
{
    return 0;
}

// dynamics.getCenterOfGravityOffset (hObject) -> x, y, z: always 0, 0, 0.
int DynamicsGetCenterOfGravityOffset(lua_State *L)
{
    return PushVector(L, {});
}

// --- Forces and velocities ---

// dynamics.addForce (hObject, x, y, z, kSpace): acts during the next stepped frame.
int DynamicsAddForce(lua_State *L)
{
    return WithGlobalVector(L, [](DYNController &c, const Vector3 &v) { c.AddForce(v); });
}

// dynamics.addTorque (hObject, x, y, z, kSpace)
int DynamicsAddTorque(lua_State *L)
{
    return WithGlobalVector(L, [](DYNController &c, const Vector3 &v) { c.AddTorque(v); });
}

// dynamics.addLinearImpulse (hObject, x, y, z, kSpace): acts once, at the next step.
int DynamicsAddLinearImpulse(lua_State *L)
{
    return WithGlobalVector(L, [](DYNController &c, const Vector3 &v) { c.AddLinearImpulse(v); });
}

// dynamics.addAngularImpulse (hObject, x, y, z, kSpace)
int DynamicsAddAngularImpulse(lua_State *L)
{
    return WithGlobalVector(L, [](DYNController &c, const Vector3 &v) { c.AddAngularImpulse(v); });
}

// dynamics.setLinearVelocity (hObject, x, y, z, kSpace)
int DynamicsSetLinearVelocity(lua_State *L)
{
    return WithGlobalVector(L, [](DYNController &c, const Vector3 &v) { c.SetLinearVelocity(v); });
}

// dynamics.setAngularVelocity (hObject, x, y, z, kSpace)
int DynamicsSetAngularVelocity(lua_State *L)
{
    return WithGlobalVector(L, [](DYNController &c, const Vector3 &v) { c.SetAngularVelocity(v); });
}

// dynamics.getLinearVelocity (hObject, kSpace) -> vx, vy, vz
int DynamicsGetLinearVelocity(lua_State *L)
{
    Object *object = nullptr;
    const DYNController *controller = GetControllerArgument(L, 1, &object);
    return PushVectorInSpace(L, object, controller ? controller->linearVelocity : Vector3{});
}

// dynamics.getAngularVelocity (hObject, kSpace) -> vx, vy, vz
int DynamicsGetAngularVelocity(lua_State *L)
{
    Object *object = nullptr;
    const DYNController *controller = GetControllerArgument(L, 1, &object);
    return PushVectorInSpace(L, object, controller ? controller->angularVelocity : Vector3{});
}

// dynamics.getLinearSpeed (hObject) -> nSpeed
int DynamicsGetLinearSpeed(lua_State *L)
{
    const DYNController *controller = GetController(L);
    return PushNumber(L, controller ? controller->linearVelocity.GetLength() : 0.0f);
}

// --- Switches and collision groups ---

// dynamics.setGuardBox (hObject, xmin, ymin, zmin, xmax, ymax, zmax): stored as given.
int DynamicsSetGuardBox(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        controller->SetGuardBox(GetVectorArgument(L, 2), GetVectorArgument(L, 5));
    return 0;
}

// dynamics.setCollisionCategoryBit (hObject, nBit, bValue)
int DynamicsSetCollisionCategoryBit(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        controller->SetCollisionCategoryBits(WithGroupBitArgument(controller->collisionCategoryBits, L));
    return 0;
}

// dynamics.getCollisionCategoryBit (hObject, nBit) -> bValue
int DynamicsGetCollisionCategoryBit(lua_State *L)
{
    const DYNController *controller = GetController(L);
    return PushBoolean(L, controller && (controller->collisionCategoryBits & GetGroupBitArgument(L, 2)));
}

// dynamics.setCollisionMaskBit (hObject, nBit, bValue)
int DynamicsSetCollisionMaskBit(lua_State *L)
{
    if (DYNController *controller = GetController(L))
        controller->SetCollisionMaskBits(WithGroupBitArgument(controller->collisionMaskBits, L));
    return 0;
}

// dynamics.getCollisionMaskBit (hObject, nBit) -> bValue
int DynamicsGetCollisionMaskBit(lua_State *L)
{
    const DYNController *controller = GetController(L);
    return PushBoolean(L, controller && (controller->collisionMaskBits & GetGroupBitArgument(L, 2)));
}

// --- Collisions ---

// dynamics.getLastCollisionContactCount (hObject) -> nCount
int DynamicsGetLastCollisionContactCount(lua_State *L)
{
    const DYNController *controller = GetController(L);
    return PushNumber(L, controller ? f32(controller->lastContacts.count) : 0.0f);
}

// The contact argument 2 names; null without a controller or past the last contact.
const DYNContact *GetContactArgument(lua_State *L)
{
    const DYNController *controller = GetController(L);
    const u32 index = GetUnsignedArgument(L, 2);
    return controller && index < controller->lastContacts.count ? &controller->lastContacts.items[index]
                                                                : nullptr;
}

// dynamics.getLastCollisionContactPositionAt (hObject, nContact) -> x, y, z; nil, nil, nil
// for no such contact.
int DynamicsGetLastCollisionContactPositionAt(lua_State *L)
{
    const DYNContact *contact = GetContactArgument(L);
    return contact ? PushVector(L, contact->position) : PushNils(L, 3);
}

// dynamics.getLastCollisionContactNormalAt (hObject, nContact) -> x, y, z
int DynamicsGetLastCollisionContactNormalAt(lua_State *L)
{
    const DYNContact *contact = GetContactArgument(L);
    return contact ? PushVector(L, contact->normal) : PushNils(L, 3);
}

// dynamics.getLastCollisionContactObjectAt (hObject, nContact) -> hObject; nil for a contact
// with no object (the static world).
int DynamicsGetLastCollisionContactObjectAt(lua_State *L)
{
    const DYNContact *contact = GetContactArgument(L);
    if (!contact || !contact->other)
        return PushNil(L);
    PushHandle(L, kAIHandleObject, contact->other);
    return 1;
}

typedef DYNController C;

const AIFunctionRecord kBodyFunctions[] = {
    // Bodies.
    {"getBodyType", DynamicsGetBodyType, "kType", "hObject", "", 0},
    {"createSphereBody", DynamicsCreateSphereBody, "bOK", "hObject, nRadius", "", 0},
    {"createBoxBody", DynamicsCreateBoxBody, "bOK", "hObject, nSx, nSy, nSz", "", 0},
    {"createCapsuleBody", DynamicsCreateCapsuleBody, "bOK", "hObject, nRadius, nLength, kAxis", "", 0},
    {"createCompositeBody", DynamicsCreateCompositeBody, "bOK", "hObject", "", 0},
    {"addCompositeBodySphereGeometry", DynamicsAddCompositeBodySphereGeometry, "bOK",
     "hObject, nRadius, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyBoxGeometry", DynamicsAddCompositeBodyBoxGeometry, "bOK",
     "hObject, nSx, nSy, nSz, nOx, nOy, nOz", "", 0},
    {"addCompositeBodyCapsuleGeometry", DynamicsAddCompositeBodyCapsuleGeometry, "bOK",
     "hObject, nRadius, nLength, kAxis, nOx, nOy, nOz", "", 0},
    {"finalizeCompositeBody", DynamicsFinalizeCompositeBody, "bOK", "hObject", "", 0},
    {"destroyBody", DynamicsDestroyBody, "", "hObject", "", 0},
    {"setOffset", DynamicsSetOffset, "", "hObject, x, y, z", "", 0},
    {"getOffset", GetVectorField<&C::offset>, "x, y, z", "hObject", "", 0},
    // Mass and surface.
    {"setMass", DynamicsSetMass, "", "hObject, nMass", "", 0},
    {"getMass", GetField<&C::mass>, "nMass", "hObject", "", 0},
    {"setKinematic", DynamicsSetKinematic, "", "hObject, bKinematic", "", 0},
    {"isKinematic", IsOption<C::kDYNOptionKinematic>, "bKinematic", "hObject", "", 0},
    {"setFriction", SetCoefficient<&C::SetFriction>, "", "hObject, nCoef", "", 0},
    {"getFriction", GetField<&C::friction>, "nFriction", "hObject", "", 0},
    {"setBounce", SetCoefficient<&C::SetBounce>, "", "hObject, nCoef", "", 0},
    {"getBounce", GetField<&C::bounce>, "nBounce", "hObject", "", 0},
    {"setBounceThreshold", SetCoefficient<&C::SetBounceThreshold>, "", "hObject, nThreshold", "", 0},
    {"getBounceThreshold", GetField<&C::bounceThreshold>, "nThreshold", "hObject", "", 0},
    {"setLinearDamping", DynamicsSetLinearDamping, "", "hObject, nCoef", "", 0},
    {"setLinearDampingEx", DynamicsSetLinearDampingEx, "", "hObject, x, y, z", "", 0},
    {"getLinearDamping", GetVectorField<&C::linearDamping>, "x, y, z", "hObject", "", 0},
    {"setAngularDamping", DynamicsSetAngularDamping, "", "hObject, nCoef", "", 0},
    {"setAngularDampingEx", DynamicsSetAngularDampingEx, "", "hObject, x, y, z", "", 0},
    {"getAngularDamping", GetVectorField<&C::angularDamping>, "x, y, z", "hObject", "", 0},
    // Forces and velocities.
    {"addForce", DynamicsAddForce, "", "hObject, x, y, z, kSpace", "", 0},
    {"addTorque", DynamicsAddTorque, "", "hObject, x, y, z, kSpace", "", 0},
    {"addLinearImpulse", DynamicsAddLinearImpulse, "", "hObject, x, y, z, kSpace", "", 0},
    {"addAngularImpulse", DynamicsAddAngularImpulse, "", "hObject, x, y, z, kSpace", "", 0},
    {"getAngularVelocity", DynamicsGetAngularVelocity, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setAngularVelocity", DynamicsSetAngularVelocity, "", "hObject, x, y, z, kSpace", "", 0},
    {"setAngularSpeedLimit", SetCoefficient<&C::SetAngularSpeedLimit>, "", "hObject, nLimit", "", 0},
    {"getAngularSpeedLimit", GetField<&C::angularSpeedLimit, 999>, "nLimit", "hObject", "", 0},
    {"getLinearVelocity", DynamicsGetLinearVelocity, "vx, vy, vz", "hObject, kSpace", "", 0},
    {"setLinearVelocity", DynamicsSetLinearVelocity, "", "hObject, x, y, z, kSpace", "", 0},
    {"getLinearSpeed", DynamicsGetLinearSpeed, "nSpeed", "hObject", "", 0},
    {"setLinearSpeedLimit", SetCoefficient<&C::SetLinearSpeedLimit>, "", "hObject, nLimit", "", 0},
    {"getLinearSpeedLimit", GetField<&C::linearSpeedLimit, 9999>, "nLimit", "hObject", "", 0},
    // Switches and collision groups.
    {"setGuardBox", DynamicsSetGuardBox, "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"enableDynamics", EnableOption<&C::EnableDynamics>, "", "hObject, bEnable", "", 0},
    {"enableCollisions", EnableOption<&C::EnableCollisions>, "", "hObject, bEnable", "", 0},
    {"enableRotations", EnableOption<&C::EnableRotations>, "", "hObject, bEnable", "", 0},
    {"enableGuardBox", EnableOption<&C::EnableGuardBox>, "", "hObject, bEnable", "", 0},
    {"enableGravity", EnableOption<&C::EnableGravity>, "", "hObject, bEnable", "", 0},
    {"enableAutoIdle", EnableOption<&C::EnableAutoIdle>, "", "hObject, bEnable", "", 0},
    {"setCollisionCategoryBit", DynamicsSetCollisionCategoryBit, "", "hObject, nBit, bValue", "", 0},
    {"getCollisionCategoryBit", DynamicsGetCollisionCategoryBit, "bValue", "hObject, nBit", "", 0},
    {"setCollisionMaskBit", DynamicsSetCollisionMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getCollisionMaskBit", DynamicsGetCollisionMaskBit, "bValue", "hObject, nBit", "", 0},
    {"setAutoIdleLinearThreshold", SetUnchecked<&C::SetAutoIdleLinearThreshold>, "", "hObject, nThreshold",
     "", 0},
    {"setAutoIdleAngularThreshold", SetUnchecked<&C::SetAutoIdleAngularThreshold>, "", "hObject, nThreshold",
     "", 0},
    {"setAutoIdleTime", SetUnchecked<&C::SetAutoIdleTime>, "", "hObject, nTime", "", 0},
    {"setIdle", EnableOption<&C::SetIdle>, "", "hObject, bIdle", "", 0},
    {"isIdle", IsOption<C::kDYNOptionIdle, true>, "bIdle", "hObject", "", 0},
    // Collisions.
    {"getLastCollisionTime", GetField<&C::timeSinceLastCollision>, "nTime", "hObject", "", 0},
    {"getLastCollisionContactCount", DynamicsGetLastCollisionContactCount, "nCount", "hObject", "", 0},
    {"getLastCollisionContactPositionAt", DynamicsGetLastCollisionContactPositionAt, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactNormalAt", DynamicsGetLastCollisionContactNormalAt, "x, y, z",
     "hObject, nContact", "", 0},
    {"getLastCollisionContactObjectAt", DynamicsGetLastCollisionContactObjectAt, "hObject",
     "hObject, nContact", "", 0},
};

// Hidden records kept for old scripts; the joint aliases follow them.
const AIFunctionRecord kHiddenFunctions[] = {
    {"setCenterOfGravityOffset", DynamicsSetCenterOfGravityOffset, "", "hObject, x, y, z", "", 1},
    {"getCenterOfGravityOffset", DynamicsGetCenterOfGravityOffset, "x, y, z", "hObject", "", 1},
    {"addPonctualForce", DynamicsAddLinearImpulse, "", "", "", 1},
    {"addConstantForce", DynamicsAddForce, "", "", "", 1},
    {"addPonctualTorque", DynamicsAddAngularImpulse, "", "", "", 1},
    {"addConstantTorque", DynamicsAddTorque, "", "", "", 1},
    {"setSoftness", SetCoefficient<&C::SetSoftness>, "", "hObject, nCoef", "", 1},
    {"getSoftness", GetField<&C::softness>, "nSoftness", "hObject", "", 1},
};

const AIConstantRecord kConstants[] = {
    {"kTypeSphere", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kTypeBox", AIConstantRecord::kTypeNumber, 2.0f, 0},
    {"kTypeCapsule", AIConstantRecord::kTypeNumber, 3.0f, 0},
    {"kAxisX", AIConstantRecord::kTypeNumber, 0.0f, 0},
    {"kAxisY", AIConstantRecord::kTypeNumber, 1.0f, 0},
    {"kAxisZ", AIConstantRecord::kTypeNumber, 2.0f, 0},
};

template <u32 N> constexpr u32 CountOf(const AIFunctionRecord (&)[N])
{
    return N;
}

// The records in their fixed order: the body functions, the joint functions, the hidden
// body records, the hidden joint aliases.
class AIScriptAPI_Dynamics final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "dynamics"; }
    u32 GetFunctionCount() const override
    {
        return CountOf(kBodyFunctions) + Dynamics::kJointFunctionCount + CountOf(kHiddenFunctions) +
               Dynamics::kJointAliasFunctionCount;
    }
    u32 GetConstantCount() const override { return sizeof(kConstants) / sizeof(kConstants[0]); }
    const AIFunctionRecord *GetFunction(u32 index) const override
    {
        if (index < CountOf(kBodyFunctions))
            return &kBodyFunctions[index];
        index -= CountOf(kBodyFunctions);
        if (index < Dynamics::kJointFunctionCount)
            return &Dynamics::kJointFunctions[index];
        index -= Dynamics::kJointFunctionCount;
        if (index < CountOf(kHiddenFunctions))
            return &kHiddenFunctions[index];
        return &Dynamics::kJointAliasFunctions[index - CountOf(kHiddenFunctions)];
    }
    const AIConstantRecord *GetConstant(u32 index) const override { return &kConstants[index]; }
};

AIScriptAPI_Dynamics package;
} // namespace

AIScriptPackage *AIScriptAPI::GetDynamicsPackage()
{
    return &package;
}
