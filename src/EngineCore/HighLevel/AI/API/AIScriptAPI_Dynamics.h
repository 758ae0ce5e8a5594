// The script package "dynamics": what its files share (the controller an object argument
// names) and the joint records, which the package object places after the body records.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class DYNController;
class Object;
struct AIFunctionRecord;
struct lua_State;

namespace AIScriptAPI
{
namespace Dynamics
{
// The object an object handle argument names when it has a dynamics controller, and that
// controller; null (and `object` null) for a bad handle, a handle of another kind or an
// object without one.
DYNController *GetControllerArgument(lua_State *L, int index, Object **object = nullptr);

// What the script functions and their native twins share.
// The object's controller while its dynamics bit is set; null for a null object.
DYNController *ControllerOf(const Object *object);
// The object's controller, made when missing; null for a null object or when it cannot be
// allocated.
DYNController *MakeController(Object *object);
// Coefficients, limits and damping are never negative (NaN is kept).
inline f32 AtLeastZero(f32 value)
{
    return value < 0.0f ? 0.0f : value;
}
// The mass as setMass takes it: the largest float asks for a kinematic body and keeps the
// stored mass; any other value, never negative, makes the body dynamic with it.
void SetMass(DYNController &controller, f32 mass);
// The kinematic switch, changed (and its change bit raised) only when it differs.
void SetKinematic(DYNController &controller, bool kinematic);
// A collision group bit number: 0 to 15 address a bit of the 16-bit groups, any other
// number none (a setter changes no bit, a getter reads false).
u16 CollisionBit(u32 bit);
inline u16 WithCollisionBit(u16 bits, u32 bit, bool value)
{
    return value ? u16(bits | CollisionBit(bit)) : u16(bits & ~CollisionBit(bit));
}
// A vector given in `space` turned to global axes as a direction: parent space through the
// parent's rotation and shear (unchanged without a parent), local space through the
// object's own; any other space is global already. Translation and scale never apply.
Vector3 VectorToGlobal(const Object &object, Vector3 v, u32 space);
// The opposite: a global direction in the object's parent or local space.
Vector3 VectorFromGlobal(const Object &object, Vector3 v, u32 space);

// Joints. A joint is known in its controller by the CRC-32 of its name's text, so a number
// names it by its "%g" text, and a null or empty name is the key 0.
u32 JointKey(const char *name);
// Joint angles, speeds and accelerations are given in degrees and kept in radians.
constexpr f32 kRadiansPerDegree = 0.017453292f;

// The joint records, in their fixed order, and the two hidden aliases that end the package.
extern const AIFunctionRecord kJointFunctions[];
extern const u32 kJointFunctionCount;
extern const AIFunctionRecord kJointAliasFunctions[];
extern const u32 kJointAliasFunctionCount;
} // namespace Dynamics
} // namespace AIScriptAPI

namespace QelX
{
struct AIVariable;
}

// Native callbacks of the package built for functions that hold no slot of the plug-in engine
// API table: reachable by direct call only.
namespace NativeCallback
{
int DynamicsSetSoftness(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int DynamicsGetSoftness(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int DynamicsGetLinearSpeedLimit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
int DynamicsGetAngularSpeedLimit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
} // namespace NativeCallback
