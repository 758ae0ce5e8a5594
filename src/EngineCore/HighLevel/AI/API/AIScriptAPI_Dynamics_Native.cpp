// The native callbacks of the dynamics package's bodies: creating and destroying a body, its
// properties and switches, its collision bits, its motion and last collision, and the forces,
// impulses and velocities given in any space. Each stores into the object's dynamics
// controller what its script function of the same name stores, through the operations both
// share; the scene's next physics step applies it. The first argument is an object handle;
// an object without a controller makes a getter write its neutral result and a setter change
// nothing, and only the four create callbacks make a controller.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/Object.h"

using NativeCallback::Arguments;
namespace Dynamics = AIScriptAPI::Dynamics;
// Shortens the member pointers given to the templates, in the registration table and in the four
// exported callbacks at the end.
typedef DYNController C;

namespace
{
// Indexes into the arguments start at 0, so the handle is index 0 and the first value after it is
// index 1. The result can be null; ControllerOf and MakeController both accept that.
Object *ObjectAt(const Arguments &a)
{
    return a.Handle<Object>(0, kAIHandleObject);
}

// Looks a controller up and never makes one, which is why everything but the four create callbacks
// leaves a bare object as it is. An object whose dynamics bit is clear counts as having none.
DYNController *ControllerAt(const Arguments &a)
{
    return Dynamics::ControllerOf(ObjectAt(a));
}

// --- Bodies ---

// The create callbacks make the controller when missing; false for a bad handle and when it
// cannot be made, and then nothing else happens.
int DynamicsCreateSphereBody(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The wrapper reads from the caller's argument array by index, so one instance serves both the
    // handle and the values after it.
    const Arguments a(count, arguments);
    DYNController *controller = Dynamics::MakeController(ObjectAt(a));
    // The answer given below depends on the controller alone: true says that it was there or could
    // be made, and nothing about how the body creation went.
    if (controller)
        controller->CreateSphereBody(a.Number(1));
    return NativeCallback::Boolean(results[0], controller != nullptr);
}

// Same course as the sphere, with a vector that takes indexes 1 to 3.
int DynamicsCreateBoxBody(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    DYNController *controller = Dynamics::MakeController(ObjectAt(a));
    if (controller)
        controller->CreateBoxBody(a.Vector(1));
    return NativeCallback::Boolean(results[0], controller != nullptr);
}

// The object gets its controller first, then the two numbers and the small integer at index 3
// describe the capsule.
int DynamicsCreateCapsuleBody(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    DYNController *controller = Dynamics::MakeController(ObjectAt(a));
    // The cast keeps the low 8 bits of the last argument, so 258 would arrive as 2; no range check
    // is made here.
    if (controller)
        controller->CreateCapsuleBody(a.Number(1), a.Number(2), u8(a.Unsigned(3)));
    return NativeCallback::Boolean(results[0], controller != nullptr);
}

// Begins a body built from several pieces. The add and finalize callbacks below look the
// controller up without making it, so on an object that has none they answer false until a create
// callback has run.
int DynamicsCreateCompositeBody(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    DYNController *controller = Dynamics::MakeController(ObjectAt(Arguments(count, arguments)));
    if (controller)
        controller->CreateCompositeBody();
    return NativeCallback::Boolean(results[0], controller != nullptr);
}

int DynamicsAddCompositeBodySphereGeometry(int count, const QelX::AIVariable *arguments,
                                           QelX::AIVariable *results)
{
    // The number comes before the vector in the arguments, but the controller takes the vector
    // first. For the values 0.5, 0, 1, 0 after the handle, Number(1) is 0.5 and Vector(2) is (0,
    // 1, 0).
    const Arguments a(count, arguments);
    DYNController *controller = ControllerAt(a);
    // False has two sources here, a missing controller and a refusal by the controller itself, and
    // the caller cannot tell them apart.
    return NativeCallback::Boolean(
        results[0], controller && controller->AddCompositeBodySphereGeometry(a.Vector(2), a.Number(1)));
}

int DynamicsAddCompositeBodyBoxGeometry(int count, const QelX::AIVariable *arguments,
                                        QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    DYNController *controller = ControllerAt(a);
    // Indexes 4 to 6 are passed first and 1 to 3 second. Both are vectors, so swapping them would
    // compile without a word and exchange their roles.
    return NativeCallback::Boolean(
        results[0], controller && controller->AddCompositeBodyBoxGeometry(a.Vector(4), a.Vector(1)));
}

int DynamicsAddCompositeBodyCapsuleGeometry(int count, const QelX::AIVariable *arguments,
                                            QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    DYNController *controller = ControllerAt(a);
    // The vector comes last in the arguments, at 4 to 6, after the two numbers and the integer,
    // yet goes first to the controller. The integer is cut to 8 bits as in
    // DynamicsCreateCapsuleBody.
    return NativeCallback::Boolean(
        results[0], controller && controller->AddCompositeBodyCapsuleGeometry(
                                      a.Vector(4), a.Number(1), a.Number(2), u8(a.Unsigned(3))));
}

int DynamicsFinalizeCompositeBody(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    DYNController *controller = ControllerAt(Arguments(count, arguments));
    // Passes on the controller's own answer, or false without one.
    return NativeCallback::Boolean(results[0], controller && controller->FinalizeCompositeBody());
}

int DynamicsDestroyBody(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The object is kept, not just its controller, because the destruction goes through the
    // object.
    Object *object = ObjectAt(Arguments(count, arguments));
    // The test also covers a null object, for which ControllerOf gives null, so the call below
    // never runs on one.
    if (Dynamics::ControllerOf(object))
        object->DestroyDYNController();
    return 0;
}

// The body kind; nil without a body, a controller or an object.
int DynamicsGetBodyType(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const DYNController *controller = ControllerAt(Arguments(count, arguments));
    // A controller can exist while its body kind is still kBodyNone, so finding one is not enough
    // to report a kind.
    if (!controller || controller->bodyType == DYNController::kBodyNone)
        return NativeCallback::Nil(results[0]);
    // The enumerator goes out as a plain number, so its numeric values are part of what callers
    // see.
    return NativeCallback::Number(results[0], f32(controller->bodyType));
}

// --- Properties ---

// A number setter of the controller, the number stored as given or never negative.
template <void (DYNController::*set)(f32), bool nonNegative>
int DynamicsSetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // With nonNegative set, -0.5 is stored as 0. The three auto-idle settings are registered with
    // false, so a negative value reaches the controller unchanged; the other setters built on this
    // template clamp.
    const Arguments a(count, arguments);
    if (DYNController *controller = ControllerAt(a))
        (controller->*set)(nonNegative ? Dynamics::AtLeastZero(a.Number(1)) : a.Number(1));
    return 0;
}

// A number field; `neutral` without a controller.
template <f32 DYNController::*field, int neutral = 0>
int DynamicsGetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The neutral value is an int parameter turned into a float here, since floating-point
    // template parameters are not allowed before C++20. It is 0 unless an instance says otherwise,
    // as the two speed limit getters do.
    const DYNController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], controller ? controller->*field : f32(neutral));
}

// A vector field; 0, 0, 0 without a controller.
template <Vector3 DYNController::*field>
int DynamicsGetVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The field comes back as stored, with no space argument; velocities go through
    // DynamicsGetVelocity instead.
    const DYNController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Vector(results, controller ? controller->*field : Vector3{0.0f, 0.0f, 0.0f});
}

int DynamicsSetMass(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Goes through the shared operation because the value may also switch the body between
    // kinematic and dynamic. After a mass of 5 and then the largest float, getMass still reads 5
    // and isKinematic answers true.
    if (DYNController *controller = ControllerAt(a))
        Dynamics::SetMass(*controller, a.Number(1));
    return 0;
}

int DynamicsSetOffset(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The three components are passed as given, negative ones included, and no space is applied to
    // them.
    if (DYNController *controller = ControllerAt(a))
        controller->SetOffset(a.Vector(1));
    return 0;
}

// A damping setter: one coefficient for the three axes, or one per axis; never negative.
template <void (DYNController::*set)(const Vector3 &), bool perAxis>
int DynamicsSetDamping(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    DYNController *controller = ControllerAt(a);
    // The member call below has no check of its own, so a missing controller must leave here.
    if (!controller)
        return 0;
    // Picks which argument feeds each axis. With one coefficient, 0.3 gives (0.3, 0.3, 0.3); with
    // one per axis, 0.1, -0.2, 0.3 gives (0.1, 0, 0.3), each component being clamped by itself.
    const u32 y = perAxis ? 2 : 1, z = perAxis ? 3 : 1;
    (controller->*set)({Dynamics::AtLeastZero(a.Number(1)), Dynamics::AtLeastZero(a.Number(y)),
                        Dynamics::AtLeastZero(a.Number(z))});
    return 0;
}

int DynamicsSetGuardBox(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The two corners are passed in the order given, without comparing or sorting them here.
    // Switching the box on is a separate call, enableGuardBox.
    if (DYNController *controller = ControllerAt(a))
        controller->SetGuardBox(a.Vector(1), a.Vector(4));
    return 0;
}

// --- Switches and collision bits ---

template <void (DYNController::*enable)(bool)>
int DynamicsEnable(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // Serves every switch whose controller member takes a single bool, setIdle included. The
    // kinematic switch has its own callback because it goes through the shared operation.
    const Arguments a(count, arguments);
    if (DYNController *controller = ControllerAt(a))
        (controller->*enable)(a.Boolean(1));
    return 0;
}

int DynamicsSetKinematic(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The shared operation raises the change bit only on a real change, so repeating the same
    // value has no effect.
    if (DYNController *controller = ControllerAt(a))
        Dynamics::SetKinematic(*controller, a.Boolean(1));
    return 0;
}

// An option bit; `neutral` without a controller (isIdle answers true).
template <u16 option, bool neutral = false>
int DynamicsHasOption(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The two uses differ in what a missing controller means: isIdle then answers true and
    // isKinematic false.
    const DYNController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], controller ? controller->HasOption(option) : neutral);
}

// Sets or clears one bit of the category or mask word; the change bit is raised whatever
// the bit number.
template <u16 DYNController::*bits, void (DYNController::*set)(u16)>
int DynamicsSetCollisionBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The controller's setter takes the whole word, so the current word is read, changed in one
    // bit and written back. From 0x0005, setting bit 1 gives 0x0007, and clearing bit 0 after that
    // gives 0x0006. Bit 16 addresses nothing, so the same word is written again.
    if (DYNController *controller = ControllerAt(a))
        (controller->*set)(Dynamics::WithCollisionBit(controller->*bits, a.Unsigned(1), a.Boolean(2)));
    return 0;
}

// Reads the word with the same bit numbering as the setter: a number above 15 gives an empty mask
// and therefore false, also when the whole word is set.
template <u16 DYNController::*bits>
int DynamicsGetCollisionBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const DYNController *controller = ControllerAt(a);
    return NativeCallback::Boolean(results[0],
                                   controller && (controller->*bits & Dynamics::CollisionBit(a.Unsigned(1))));
}

// --- Motion and last collision ---

// A stored global velocity in the space of argument 2.
template <Vector3 DYNController::*velocity>
int DynamicsGetVelocity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // The object is looked up apart from its controller because its transform is needed for the
    // change of space.
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    const DYNController *controller = Dynamics::ControllerOf(object);
    // Must come before the conversion, which dereferences the object: a bad handle leaves both
    // pointers null. All three results are still written, as zeros.
    if (!controller)
        return NativeCallback::Zeros(results, 3);
    // The inverse of the conversion in DynamicsApplyVector, so a velocity set and read back in the
    // same space agrees, apart from rounding, while neither the object's orientation nor its
    // velocity has changed.
    return NativeCallback::Vector(results,
                                  Dynamics::VectorFromGlobal(*object, controller->*velocity, a.Unsigned(1)));
}

int DynamicsGetLinearSpeed(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const DYNController *controller = ControllerAt(Arguments(count, arguments));
    // The length of the stored global velocity, so no space is asked for: (3, 0, 4) gives 5.
    return NativeCallback::Number(results[0], controller ? controller->linearVelocity.GetLength() : 0.0f);
}

int DynamicsGetLastCollisionContactCount(int count, const QelX::AIVariable *arguments,
                                         QelX::AIVariable *results)
{
    // The upper bound for the contact getters below: with a count of 2, the indexes 0 and 1 name
    // contacts.
    const DYNController *controller = ControllerAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], controller ? f32(controller->lastContacts.count) : 0.0f);
}

// The contact argument 2 names; null without a controller and for an index at or past the
// contact count, which gives the neutral results.
const DYNContact *ContactAt(const Arguments &a)
{
    // The result points into the controller's own contact list, so it should be used at once and
    // not kept past a change of that list or the end of the controller.
    const DYNController *controller = ControllerAt(a);
    const u32 index = a.Unsigned(1);
    // The controller is tested before its count is read. The index is unsigned, so one comparison
    // is enough to bound it: with two contacts, index 2 already gives null.
    return controller && index < controller->lastContacts.count ? &controller->lastContacts.items[index]
                                                                : nullptr;
}

// Stands in for a vector when there is no contact. A real contact at the origin gives three zeros,
// so nil is what tells the two cases apart.
int Nils(QelX::AIVariable *results)
{
    // Each of the three results has to be written, since the returned count promises all of them
    // to the caller.
    for (int i = 0; i < 3; ++i)
        NativeCallback::Nil(results[i]);
    return 3;
}

template <Vector3 DYNContact::*field>
int DynamicsGetContactVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    // Position and normal share this path; the vector goes out as the contact holds it, with no
    // space argument.
    const DYNContact *contact = ContactAt(Arguments(count, arguments));
    return contact ? NativeCallback::Vector(results, contact->*field) : Nils(results);
}

int DynamicsGetLastCollisionContactObjectAt(int count, const QelX::AIVariable *arguments,
                                            QelX::AIVariable *results)
{
    // A null object goes to the handle result both when the index names no contact and when the
    // contact has no other object. The contact count tells these cases apart.
    const DYNContact *contact = ContactAt(Arguments(count, arguments));
    return NativeCallback::Handle(results[0], kAIHandleObject, contact ? contact->other : nullptr);
}

// --- Forces and velocities ---

// Calls the controller's operation with the vector of arguments 2 to 4 in the space of
// argument 5, turned to global axes; nothing without a controller.
template <void (DYNController::*apply)(const Vector3 &)>
int DynamicsApplyVector(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // One template for the forces, the impulses and the two velocity setters. The vector sits at
    // indexes 1 to 3 and the space at 4.
    const Arguments a(count, arguments);
    const Object *object = ObjectAt(a);
    // The controller test also guards `*object`. The turn to global axes uses the orientation at
    // the time of the call, so a vector given in local space does not follow the object when it
    // turns later.
    if (DYNController *controller = Dynamics::ControllerOf(object))
        (controller->*apply)(Dynamics::VectorToGlobal(*object, a.Vector(1), a.Unsigned(4)));
    return 0;
}

// Each entry pairs a slot of the engine API table with its callback. Many callbacks are instances
// of one template and have the same type, so a wrong field or setter still compiles; compare slot
// name, member and flags when editing. The plain and Ex damping entries share a setter and differ
// only in the per-axis flag.
const NativeCallback::Registration kDynamicsRegistrations[] = {
    {kNativeAPI_dynamics_getBodyType, DynamicsGetBodyType},
    {kNativeAPI_dynamics_createSphereBody, DynamicsCreateSphereBody},
    {kNativeAPI_dynamics_createBoxBody, DynamicsCreateBoxBody},
    {kNativeAPI_dynamics_createCapsuleBody, DynamicsCreateCapsuleBody},
    {kNativeAPI_dynamics_createCompositeBody, DynamicsCreateCompositeBody},
    {kNativeAPI_dynamics_addCompositeBodySphereGeometry, DynamicsAddCompositeBodySphereGeometry},
    {kNativeAPI_dynamics_addCompositeBodyBoxGeometry, DynamicsAddCompositeBodyBoxGeometry},
    {kNativeAPI_dynamics_addCompositeBodyCapsuleGeometry, DynamicsAddCompositeBodyCapsuleGeometry},
    {kNativeAPI_dynamics_finalizeCompositeBody, DynamicsFinalizeCompositeBody},
    {kNativeAPI_dynamics_destroyBody, DynamicsDestroyBody},
    {kNativeAPI_dynamics_setOffset, DynamicsSetOffset},
    {kNativeAPI_dynamics_getOffset, DynamicsGetVector<&C::offset>},
    {kNativeAPI_dynamics_setMass, DynamicsSetMass},
    {kNativeAPI_dynamics_getMass, DynamicsGetNumber<&C::mass>},
    {kNativeAPI_dynamics_setFriction, DynamicsSetNumber<&C::SetFriction, true>},
    {kNativeAPI_dynamics_getFriction, DynamicsGetNumber<&C::friction>},
    {kNativeAPI_dynamics_setBounce, DynamicsSetNumber<&C::SetBounce, true>},
    {kNativeAPI_dynamics_getBounce, DynamicsGetNumber<&C::bounce>},
    {kNativeAPI_dynamics_setBounceThreshold, DynamicsSetNumber<&C::SetBounceThreshold, true>},
    {kNativeAPI_dynamics_getBounceThreshold, DynamicsGetNumber<&C::bounceThreshold>},
    {kNativeAPI_dynamics_setLinearDamping, DynamicsSetDamping<&C::SetLinearDamping, false>},
    {kNativeAPI_dynamics_setLinearDampingEx, DynamicsSetDamping<&C::SetLinearDamping, true>},
    {kNativeAPI_dynamics_getLinearDamping, DynamicsGetVector<&C::linearDamping>},
    {kNativeAPI_dynamics_setAngularDamping, DynamicsSetDamping<&C::SetAngularDamping, false>},
    {kNativeAPI_dynamics_setAngularDampingEx, DynamicsSetDamping<&C::SetAngularDamping, true>},
    {kNativeAPI_dynamics_getAngularDamping, DynamicsGetVector<&C::angularDamping>},
    {kNativeAPI_dynamics_addForce, DynamicsApplyVector<&C::AddForce>},
    {kNativeAPI_dynamics_addTorque, DynamicsApplyVector<&C::AddTorque>},
    {kNativeAPI_dynamics_addLinearImpulse, DynamicsApplyVector<&C::AddLinearImpulse>},
    {kNativeAPI_dynamics_addAngularImpulse, DynamicsApplyVector<&C::AddAngularImpulse>},
    {kNativeAPI_dynamics_getAngularVelocity, DynamicsGetVelocity<&C::angularVelocity>},
    {kNativeAPI_dynamics_setAngularVelocity, DynamicsApplyVector<&C::SetAngularVelocity>},
    {kNativeAPI_dynamics_setAngularSpeedLimit, DynamicsSetNumber<&C::SetAngularSpeedLimit, true>},
    {kNativeAPI_dynamics_getLinearVelocity, DynamicsGetVelocity<&C::linearVelocity>},
    {kNativeAPI_dynamics_setLinearVelocity, DynamicsApplyVector<&C::SetLinearVelocity>},
    {kNativeAPI_dynamics_getLinearSpeed, DynamicsGetLinearSpeed},
    {kNativeAPI_dynamics_setLinearSpeedLimit, DynamicsSetNumber<&C::SetLinearSpeedLimit, true>},
    {kNativeAPI_dynamics_setGuardBox, DynamicsSetGuardBox},
    {kNativeAPI_dynamics_enableDynamics, DynamicsEnable<&C::EnableDynamics>},
    {kNativeAPI_dynamics_enableCollisions, DynamicsEnable<&C::EnableCollisions>},
    {kNativeAPI_dynamics_enableRotations, DynamicsEnable<&C::EnableRotations>},
    {kNativeAPI_dynamics_enableGuardBox, DynamicsEnable<&C::EnableGuardBox>},
    {kNativeAPI_dynamics_enableGravity, DynamicsEnable<&C::EnableGravity>},
    {kNativeAPI_dynamics_enableAutoIdle, DynamicsEnable<&C::EnableAutoIdle>},
    {kNativeAPI_dynamics_setAutoIdleLinearThreshold,
     DynamicsSetNumber<&C::SetAutoIdleLinearThreshold, false>},
    {kNativeAPI_dynamics_setAutoIdleAngularThreshold,
     DynamicsSetNumber<&C::SetAutoIdleAngularThreshold, false>},
    {kNativeAPI_dynamics_setAutoIdleTime, DynamicsSetNumber<&C::SetAutoIdleTime, false>},
    {kNativeAPI_dynamics_setIdle, DynamicsEnable<&C::SetIdle>},
    {kNativeAPI_dynamics_isIdle, DynamicsHasOption<C::kDYNOptionIdle, true>},
    {kNativeAPI_dynamics_getLastCollisionTime, DynamicsGetNumber<&C::timeSinceLastCollision>},
    {kNativeAPI_dynamics_getLastCollisionContactCount, DynamicsGetLastCollisionContactCount},
    {kNativeAPI_dynamics_getLastCollisionContactPositionAt, DynamicsGetContactVector<&DYNContact::position>},
    {kNativeAPI_dynamics_getLastCollisionContactNormalAt, DynamicsGetContactVector<&DYNContact::normal>},
    {kNativeAPI_dynamics_getLastCollisionContactObjectAt, DynamicsGetLastCollisionContactObjectAt},
    {kNativeAPI_dynamics_setKinematic, DynamicsSetKinematic},
    {kNativeAPI_dynamics_isKinematic, DynamicsHasOption<C::kDYNOptionKinematic>},
    {kNativeAPI_dynamics_setCollisionCategoryBit,
     DynamicsSetCollisionBit<&C::collisionCategoryBits, &C::SetCollisionCategoryBits>},
    {kNativeAPI_dynamics_getCollisionCategoryBit, DynamicsGetCollisionBit<&C::collisionCategoryBits>},
    {kNativeAPI_dynamics_setCollisionMaskBit,
     DynamicsSetCollisionBit<&C::collisionMaskBits, &C::SetCollisionMaskBits>},
    {kNativeAPI_dynamics_getCollisionMaskBit, DynamicsGetCollisionBit<&C::collisionMaskBits>},
};
} // namespace

// The template lives in the unnamed namespace and cannot be named from other files, so this
// wrapper gives it the linkage the header promises. The clamp to zero is on, and `results` is
// passed along but not used by the setter.
int NativeCallback::DynamicsSetSoftness(int count, const QelX::AIVariable *arguments,
                                        QelX::AIVariable *results)
{
    return DynamicsSetNumber<&C::SetSoftness, true>(count, arguments, results);
}

// Keeps the default neutral value, so 0 means either a softness of 0 or no controller.
int NativeCallback::DynamicsGetSoftness(int count, const QelX::AIVariable *arguments,
                                        QelX::AIVariable *results)
{
    return DynamicsGetNumber<&C::softness>(count, arguments, results);
}

int NativeCallback::DynamicsGetLinearSpeedLimit(int count, const QelX::AIVariable *arguments,
                                                QelX::AIVariable *results)
{
    // Without a controller the answer is 9999, not 0, so a caller does not take a missing
    // controller for a limit of zero. A stored limit of 9999 looks the same.
    return DynamicsGetNumber<&C::linearSpeedLimit, 9999>(count, arguments, results);
}

int NativeCallback::DynamicsGetAngularSpeedLimit(int count, const QelX::AIVariable *arguments,
                                                 QelX::AIVariable *results)
{
    // The same scheme with 999 as the neutral value; the matching setter is reached through the
    // registration table.
    return DynamicsGetNumber<&C::angularSpeedLimit, 999>(count, arguments, results);
}

NativeCallback::RegistrationList NativeCallback::GetDynamicsRegistrations()
{
    // The table is private to this file, so this is how it is handed out. It has static storage
    // and stays valid after the return, and its length follows the entries by itself.
    return {kDynamicsRegistrations, sizeof(kDynamicsRegistrations) / sizeof(kDynamicsRegistrations[0])};
}
