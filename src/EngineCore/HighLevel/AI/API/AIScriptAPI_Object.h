// The script package "object": what its files share (the object argument, the rotation of
// an object in a space) and the functions of each family, which the package's record table
// in AIScriptAPI_Object.cpp lists.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class AIModelInstance;
class AIVariable;
class Object;
struct Quaternion;
struct Vector3;
struct lua_State;

namespace AIScriptAPI
{
namespace ObjectPackage
{
// The object the handle at `index` names (kind 2 only); null for anything else.
Object *ObjectArgument(lua_State *L, int index = 1);

// What the script functions and their native callbacks share.
// isKindOf: kTypeDummy (0) only for an object without attributes, any other mask when it
// shares a bit with the object's.
bool ObjectIsKindOf(const Object &object, u32 type);
// hasController by kControllerType; kControllerTypeAny (0) any of the five, false for an
// unknown type.
bool ObjectHasController(const Object &object, u32 type);
// getTransformOption: the Transform flag of the option; false for an unknown option.
bool ObjectHasTransformOption(const Object &object, u32 option);
// The number of AI model instances; 0 without an AI controller.
u32 ObjectAIModelCount(const Object &object);
// getRotation: the rotation in the space as the Euler angles, in degrees, setRotation takes.
Vector3 ObjectEulerAnglesInSpace(const Object &object, u32 space);
// getDistanceToObject: the distance between the two global translations.
f32 ObjectDistance(const Object &object, const Object &other);
// Rebuilds stale bounds, the children's first, so that a group's box holds them.
void RefreshObjectBounds(Object &object);

// How a rotation is given, and the sign rules that make getRotation read back what was set:
// Euler angles negated, yaw, pitch and roll as given, an axis negated with its angle as
// given. Angles are degrees.
enum RotationForm
{
    kFormEuler,
    kFormYawPitchRoll,
    kFormAxisAngle,
};
// The numbers the form takes: three, or four with the angle of an axis.
u32 RotationNumberCount(RotationForm form);
// The rotation of the angles (or of the axis in `angles` and `angle`).
Quaternion RotationFromDegrees(RotationForm form, const Vector3 &angles, f32 angle);
// What a rotation does: replaces the one in the space, is composed onto it, or is the
// target of one blend step by the factor from the rotation in the space.
enum RotationUse
{
    kUseSet,
    kUseRotate,
    kUseRotateTo,
};
// Each of the movers below ends by marking the object's bounds out of date up the chain and
// down its subtree.
void ObjectApplyRotation(Object &object, const Quaternion &rotation, u32 space, RotationUse use, f32 factor);
// The spherical blend from `from` towards `to` by the factor (clamped to [0, 1], NaN 0),
// set in the space.
void ObjectBlendRotation(Object &object, const Quaternion &from, const Quaternion &to, u32 space, f32 factor);
// The other object's rotation in the space set on this one; nothing turns in local space.
void ObjectMatchRotation(Object &object, const Object &other, u32 space);
// The translation turns about the pivot; the orientation stays.
void ObjectRotateAround(Object &object, const Vector3 &pivot, const Quaternion &rotation, u32 space);
// The -Z axis towards the target, blended by the factor as given (a negative one changes
// nothing).
void ObjectLookAt(Object &object, const Vector3 &target, const Vector3 &up, f32 factor, u32 space);
// The translation blend from `from` towards `to` by the factor (clamped as above), set in
// the space.
void ObjectBlendTranslation(Object &object, const Vector3 &from, const Vector3 &to, u32 space, f32 factor);
// The local scale, stored as given (zero and negative included).
void ObjectSetScale(Object &object, const Vector3 &scale);
// setTransformOption: inheriting the rotation needs the translation, inheriting the scale
// needs both; a change that would break this is refused (false). True when made.
bool ObjectSetTransformOption(Object &object, u32 option, bool enable);
// transformPoint (`point`: translation, rotation, scale and shear) and transformVector
// (rotation and shear): the value carried from one space to another; unchanged for equal
// spaces, an unknown space or no object.
Vector3 ObjectTransformValue(const Object *object, const Vector3 &value, u32 from, u32 to, bool point);

// Detaches the object (its old parent losing its group when it was the last child), then
// appends it to the new parent's children: a parent that is the object itself, null or a
// descendant leaves it detached.
void ObjectSetParent(Object &object, Object *newParent, bool keepGlobal);
// setAnimBank and setSoundBank: no name takes the controller away (true); a bank found
// relative to the running model goes to the controller, made when missing (true); a bank
// that cannot be had takes the controller away too (false).
bool ObjectSetAnimBank(Object &object, const char *name);
bool ObjectSetSoundBank(Object &object, const char *name);

// AI models of the object, by model name (the resource name after its last '/').
// addAIModel: the model named relative to the running model (the name itself outside AI
// code) joins the object's AI controller, made when missing; also true when it was there.
bool ObjectAddAIModel(Object &object, const char *name);
// removeAIModel: the first instance whose resource name is `name` goes, unless its code runs.
void ObjectRemoveAIModel(Object &object, const char *name);
// The first instance of the model; null without an AI controller or a match.
AIModelInstance *FindObjectAIModel(const Object &object, const char *name);
// The variable of that instance; null when the model or the variable is missing.
AIVariable *FindObjectAIVariable(const Object &object, const char *model, const char *variable);
bool ObjectHasAIEventHandler(const Object &object, const char *model, const char *handler);
// The name of the current state of the model's instance; "" without one.
const char *ObjectAIState(const Object &object, const char *model);

// Transforms.
int GetTranslation(lua_State *L);
int GetRotation(lua_State *L);
int GetScale(lua_State *L);
int GetDirection(lua_State *L);
int GetXAxis(lua_State *L);
int GetYAxis(lua_State *L);
int GetZAxis(lua_State *L);
int TransformVector(lua_State *L);
int TransformPoint(lua_State *L);
int GetTransformOption(lua_State *L);
int SetTransformOption(lua_State *L);
int ResetTranslation(lua_State *L);
int MatchTranslation(lua_State *L);
int SetTranslation(lua_State *L);
int Translate(lua_State *L);
int TranslateTo(lua_State *L);
int InterpolateTranslation(lua_State *L);
int ResetRotation(lua_State *L);
int MatchRotation(lua_State *L);
int SetRotation(lua_State *L);
int SetRotationYPR(lua_State *L);
int SetRotationAxisAngle(lua_State *L);
int Rotate(lua_State *L);
int RotateYPR(lua_State *L);
int RotateAxisAngle(lua_State *L);
int RotateTo(lua_State *L);
int RotateToYPR(lua_State *L);
int RotateToAxisAngle(lua_State *L);
int RotateAround(lua_State *L);
int InterpolateRotation(lua_State *L);
int LookAt(lua_State *L);
int LookAtWithUp(lua_State *L);
int SetUniformScale(lua_State *L);
int SetScale(lua_State *L);
int BindTransformToParentSkeletonJoint(lua_State *L);
// Binds the object's transform to the joint of its parent's skinned mesh whose name's CRC-32
// the name gives (no name is the empty name); false, and nothing changed, without a parent
// with a skinned mesh or without such a joint.
bool BindObjectToParentSkeletonJoint(Object &object, const char *name);
int UnbindTransformFromParentSkeletonJoint(lua_State *L);

// Events and AI models.
int SendEvent(lua_State *L);
int SendEventImmediate(lua_State *L);
int PostEvent(lua_State *L);
int AddAIModel(lua_State *L);
int RemoveAIModel(lua_State *L);
int GetAIModelCount(lua_State *L);
int GetAIModelNameAt(lua_State *L);
int HasAIModel(lua_State *L);
int HasAIEventHandler(lua_State *L);
int GetAIVariable(lua_State *L);
int SetAIVariable(lua_State *L);
int GetAIState(lua_State *L);

// Identity, hierarchy and state.
int GetHashCode(lua_State *L);
int IsEqualTo(lua_State *L);
int IsKindOf(lua_State *L);
int HasController(lua_State *L);
int GetScene(lua_State *L);
int GetParent(lua_State *L);
int SetParent(lua_State *L);
int GetModelName(lua_State *L);
int GetChildCount(lua_State *L);
int GetChildAt(lua_State *L);
int EnableDistanceClipping(lua_State *L);
int SetDistanceClippingThresholds(lua_State *L);
int SetDistanceClippingFadeTime(lua_State *L);
int EnableDistanceActivation(lua_State *L);
int SetDistanceActivationThresholds(lua_State *L);
int EnableFrustumActivation(lua_State *L);
int SetCanBeReflected(lua_State *L);
int SetCanBeRefracted(lua_State *L);
int SetCanBeOccluded(lua_State *L);
int CanBeReflected(lua_State *L);
int CanBeRefracted(lua_State *L);
int CanBeOccluded(lua_State *L);
int SetVisible(lua_State *L);
int IsVisible(lua_State *L);
int IsActive(lua_State *L);
int ForceInactive(lua_State *L);
int GetDistanceToObject(lua_State *L);
int GetBoundingSphereRadius(lua_State *L);
int GetBoundingSphereCenter(lua_State *L);
int GetBoundingBoxMin(lua_State *L);
int GetBoundingBoxMax(lua_State *L);
int SetSoundBank(lua_State *L);
int SetAnimBank(lua_State *L);
} // namespace ObjectPackage
} // namespace AIScriptAPI
