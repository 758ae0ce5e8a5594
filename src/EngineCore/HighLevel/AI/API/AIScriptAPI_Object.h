// The script package "object": what its files share (the object argument, the rotation of
// an object in a space) and the functions of each family, which the package's record table
// in AIScriptAPI_Object.cpp lists.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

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
// The object's rotation as a script reads it in a space: global (the chain's rotation),
// parent (the stored one), the identity in local space and any other.
Quaternion RotationInSpace(const Object &object, u32 space);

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
