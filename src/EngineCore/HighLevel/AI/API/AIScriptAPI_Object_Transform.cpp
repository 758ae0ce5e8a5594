// The script package "object", its transform functions: translation, rotation and scale in
// the three spaces, steps towards targets, orientation towards points, axes, conversions
// between spaces, the inheritance options and the binding to a joint of the parent's
// skeleton. Angles are degrees at the script's side.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

using namespace AIScriptAPI;
using AIScriptAPI::ObjectPackage::ObjectArgument;

namespace
{
constexpr f32 kRadiansPerDegree = 0.017453292f;
constexpr f32 kDegreesPerRadian = 57.29578f;

using ObjectPackage::RotationForm;
using ObjectPackage::RotationUse;

Quaternion RotationArgument(lua_State *L, int first, RotationForm form)
{
    return ObjectPackage::RotationFromDegrees(form, GetVectorArgument(L, first),
                                              GetNumberArgument(L, first + 3));
}

// The interpolation factor of the blends: [0, 1], NaN 0.
f32 ClampFactor(f32 factor)
{
    return factor > 0.0f ? (factor < 1.0f ? factor : 1.0f) : 0.0f;
}

// Every change of the transform ends here: the scene rebuilds matrices and bounds up the
// chain and down the subtree.
void Changed(Object *object)
{
    SetObjectTransformDirty(object, true, true);
}

// set*, rotate* and rotateTo*: the rotation of `form` from argument 2, the space after it,
// and for rotateTo* the factor after the space.
int ApplyRotation(lua_State *L, RotationForm form, RotationUse use)
{
    Object *object = ObjectArgument(L);
    if (!object)
        return 0;
    const int spaceIndex = 2 + int(ObjectPackage::RotationNumberCount(form));
    ObjectPackage::ObjectApplyRotation(*object, RotationArgument(L, 2, form),
                                       GetUnsignedArgument(L, spaceIndex), use,
                                       GetNumberArgument(L, spaceIndex + 1));
    return 0;
}

typedef Vector3 (Transform::*AxisGetter)(u32 space) const;
int PushAxis(lua_State *L, AxisGetter axis, f32 sign)
{
    const Object *object = ObjectArgument(L);
    if (!object)
        return PushVector(L, {0.0f, 0.0f, 0.0f});
    const Vector3 v = (object->transform.*axis)(GetUnsignedArgument(L, 2));
    return PushVector(L, {v.x * sign, v.y * sign, v.z * sign});
}

// transformPoint and transformVector.
int PushTransformed(lua_State *L, bool point)
{
    return PushVector(L, ObjectPackage::ObjectTransformValue(ObjectArgument(L), GetVectorArgument(L, 2),
                                                             GetUnsignedArgument(L, 5),
                                                             GetUnsignedArgument(L, 6), point));
}

// The flags of the kTransformOption* constants, in their order.
const u32 kOptionFlags[] = {
    Transform::kInheritsParentTranslation,
    Transform::kInheritsParentRotation,
    Transform::kInheritsParentScale,
    Transform::kTranslationAffectedByParentRotation,
    Transform::kTranslationAffectedByParentScale,
};
constexpr u32 kOptionCount = sizeof(kOptionFlags) / sizeof(kOptionFlags[0]);

// Inheriting the rotation needs the translation, inheriting the scale needs both: a change
// that would leave an option without the ones it needs is refused.
bool OptionChangeAllowed(const Transform &transform, u32 option, bool enable)
{
    const bool translation = (transform.flags & Transform::kInheritsParentTranslation) != 0;
    const bool rotation = (transform.flags & Transform::kInheritsParentRotation) != 0;
    const bool scale = (transform.flags & Transform::kInheritsParentScale) != 0;
    switch (option)
    {
    case 0:
        return enable || !(rotation && scale);
    case 1:
        return enable ? translation : !scale;
    case 2:
        return !enable || (translation && rotation);
    default:
        return option < kOptionCount;
    }
}

// lookAt and lookAtWithUp: the target from argument 2, the up vector (when given) after it,
// then the space and the factor.
int LookAtFrom(lua_State *L, bool withUp)
{
    Object *object = ObjectArgument(L);
    if (!object)
        return 0;
    const Vector3 up = withUp ? GetVectorArgument(L, 5) : Vector3{0.0f, 1.0f, 0.0f};
    const int spaceIndex = withUp ? 8 : 5;
    ObjectPackage::ObjectLookAt(*object, GetVectorArgument(L, 2), up, GetNumberArgument(L, spaceIndex + 1),
                                GetUnsignedArgument(L, spaceIndex));
    return 0;
}
} // namespace

// What the script functions and the native callbacks share.
namespace AIScriptAPI
{
namespace ObjectPackage
{
u32 RotationNumberCount(RotationForm form)
{
    return form == kFormAxisAngle ? 4 : 3;
}

Quaternion RotationFromDegrees(RotationForm form, const Vector3 &v, f32 angle)
{
    Quaternion q;
    switch (form)
    {
    case kFormEuler:
        q.SetFromEulerAngles(-v.x * kRadiansPerDegree, -v.y * kRadiansPerDegree, -v.z * kRadiansPerDegree);
        break;
    case kFormYawPitchRoll:
        q.SetFromYawPitchRoll(v.x * kRadiansPerDegree, v.y * kRadiansPerDegree, v.z * kRadiansPerDegree);
        break;
    case kFormAxisAngle:
        q.SetFromAxisAngle({-v.x, -v.y, -v.z}, angle * kRadiansPerDegree);
        break;
    }
    return q;
}

void ObjectApplyRotation(Object &object, const Quaternion &q, u32 space, RotationUse use, f32 factor)
{
    Transform &transform = object.transform;
    if (use == kUseSet)
        transform.SetRotation(q, space);
    else if (use == kUseRotate)
        transform.Rotate(q, space);
    else
        transform.SetInterpolatedRotation(transform.GetRotationInSpace(space), q, space, factor);
    Changed(&object);
}

void ObjectBlendRotation(Object &object, const Quaternion &from, const Quaternion &to, u32 space, f32 factor)
{
    object.transform.SetInterpolatedRotation(from, to, space, factor);
    Changed(&object);
}

void ObjectMatchRotation(Object &object, const Object &other, u32 space)
{
    object.transform.SetRotation(other.transform.GetRotationInSpace(space), space);
    Changed(&object);
}

void ObjectRotateAround(Object &object, const Vector3 &pivot, const Quaternion &q, u32 space)
{
    object.transform.RotateAround(pivot, q, space);
    Changed(&object);
}

void ObjectLookAt(Object &object, const Vector3 &target, const Vector3 &up, f32 factor, u32 space)
{
    object.transform.LookAt(target, up, factor, space);
    Changed(&object);
}

void ObjectBlendTranslation(Object &object, const Vector3 &from, const Vector3 &to, u32 space, f32 factor)
{
    const f32 f = ClampFactor(factor);
    object.transform.SetTranslation(
        {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f}, space);
    Changed(&object);
}

void ObjectSetScale(Object &object, const Vector3 &scale)
{
    object.transform.scale = scale;
    object.transform.flags |= Transform::kHasScale;
    object.transform.InvalidateHierarchy();
    Changed(&object);
}

bool ObjectSetTransformOption(Object &object, u32 option, bool enable)
{
    Transform &transform = object.transform;
    const bool made = OptionChangeAllowed(transform, option, enable);
    if (made)
    {
        if (enable)
            transform.flags |= kOptionFlags[option];
        else
            transform.flags &= ~kOptionFlags[option];
        transform.InvalidateHierarchy();
    }
    Changed(&object);
    return made;
}

// A point carries translation, rotation, scale and shear; a vector rotation and shear only.
Vector3 ObjectTransformValue(const Object *object, const Vector3 &value, u32 from, u32 to, bool point)
{
    Vector3 v = value;
    if (!object || from == to || from > Transform::kLocalSpace || to > Transform::kLocalSpace)
        return v;
    const Transform &transform = object->transform;
    const bool scale = point;
    if (from == Transform::kParentSpace && to == Transform::kGlobalSpace)
    {
        if (transform.parent)
            transform.parent->LocalToGlobal(v, point, true, scale, true);
    }
    else if (from == Transform::kParentSpace)
        transform.ParentToLocal(v, point, true, scale);
    else if (from == Transform::kGlobalSpace && to == Transform::kParentSpace)
        transform.GlobalToParent(v, point, true, scale, true);
    else if (from == Transform::kGlobalSpace)
        transform.GlobalToLocal(v, point, true, scale, true);
    else if (to == Transform::kGlobalSpace)
        transform.LocalToGlobal(v, point, true, scale, true);
    else
        transform.LocalToParent(v, point, true, scale, true);
    return v;
}
} // namespace ObjectPackage
} // namespace AIScriptAPI

namespace AIScriptAPI
{
namespace ObjectPackage
{
// object.getTranslation (hObject, kSpace) -> x, y, z; 0, 0, 0 for a bad handle.
int GetTranslation(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    if (!object)
        return PushVector(L, {0.0f, 0.0f, 0.0f});
    return PushVector(L, object->transform.GetTranslation(GetUnsignedArgument(L, 2)));
}

// object.getRotation (hObject, kSpace) -> x, y, z: the Euler angles setRotation takes.
int GetRotation(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    if (!object)
        return PushVector(L, {0.0f, 0.0f, 0.0f});
    return PushVector(L, ObjectEulerAnglesInSpace(*object, GetUnsignedArgument(L, 2)));
}

Vector3 ObjectEulerAnglesInSpace(const Object &object, u32 space)
{
    Vector3 angles;
    object.transform.GetRotationInSpace(space).ToEulerAngles(angles);
    return {-kDegreesPerRadian * angles.x, -kDegreesPerRadian * angles.y, -kDegreesPerRadian * angles.z};
}

// object.getScale (hObject) -> x, y, z; 1, 1, 1 for a bad handle.
int GetScale(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushVector(L, object ? object->transform.scale : Vector3{1.0f, 1.0f, 1.0f});
}

// object.getDirection (hObject, kSpace) -> x, y, z: where the object looks, its -Z axis.
int GetDirection(lua_State *L)
{
    return PushAxis(L, &Transform::GetZAxis, -1.0f);
}

int GetXAxis(lua_State *L)
{
    return PushAxis(L, &Transform::GetXAxis, 1.0f);
}

int GetYAxis(lua_State *L)
{
    return PushAxis(L, &Transform::GetYAxis, 1.0f);
}

int GetZAxis(lua_State *L)
{
    return PushAxis(L, &Transform::GetZAxis, 1.0f);
}

// object.transformVector (hObject, nVx, nVy, nVz, kSrcSpace, kDstSpace) -> x, y, z
int TransformVector(lua_State *L)
{
    return PushTransformed(L, false);
}

// object.transformPoint (hObject, nPx, nPy, nPz, kSrcSpace, kDstSpace) -> x, y, z
int TransformPoint(lua_State *L)
{
    return PushTransformed(L, true);
}

// object.getTransformOption (hObject, kTransformOption) -> bEnabled
int GetTransformOption(lua_State *L)
{
    const Object *object = ObjectArgument(L);
    return PushBoolean(L, object && ObjectHasTransformOption(*object, GetUnsignedArgument(L, 2)));
}

bool ObjectHasTransformOption(const Object &object, u32 option)
{
    return option < kOptionCount && (object.transform.flags & kOptionFlags[option]);
}

// object.setTransformOption (hObject, kTransformOption, bEnable) -> bOK: true when made.
int SetTransformOption(lua_State *L)
{
    Object *object = ObjectArgument(L);
    return PushBoolean(
        L, object && ObjectSetTransformOption(*object, GetUnsignedArgument(L, 2), GetBooleanArgument(L, 3)));
}

// object.resetTranslation (hObject, kSpace)
int ResetTranslation(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
    {
        object->transform.SetTranslation({0.0f, 0.0f, 0.0f}, GetUnsignedArgument(L, 2));
        Changed(object);
    }
    return 0;
}

// object.matchTranslation (hObject, hOtherObject, kSpace)
int MatchTranslation(lua_State *L)
{
    Object *object = ObjectArgument(L);
    const Object *other = ObjectArgument(L, 2);
    if (object && other)
    {
        const u32 space = GetUnsignedArgument(L, 3);
        object->transform.SetTranslation(other->transform.GetTranslation(space), space);
        Changed(object);
    }
    return 0;
}

// object.setTranslation (hObject, nTx, nTy, nTz, kSpace)
int SetTranslation(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
    {
        object->transform.SetTranslation(GetVectorArgument(L, 2), GetUnsignedArgument(L, 5));
        Changed(object);
    }
    return 0;
}

// object.translate (hObject, nTx, nTy, nTz, kSpace)
int Translate(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
    {
        object->transform.Translate(GetVectorArgument(L, 2), GetUnsignedArgument(L, 5));
        Changed(object);
    }
    return 0;
}

// object.translateTo (hObject, nTx, nTy, nTz, kSpace, nFactor): one step of the factor
// towards the target; once per frame it approaches geometrically.
int TranslateTo(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
    {
        const u32 space = GetUnsignedArgument(L, 5);
        ObjectBlendTranslation(*object, object->transform.GetTranslation(space), GetVectorArgument(L, 2),
                               space, GetNumberArgument(L, 6));
    }
    return 0;
}

// object.interpolateTranslation (hObject, x1, y1, z1, unused, x2, y2, z2, kSpace, nFactor)
int InterpolateTranslation(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        ObjectBlendTranslation(*object, GetVectorArgument(L, 2), GetVectorArgument(L, 6),
                               GetUnsignedArgument(L, 9), GetNumberArgument(L, 10));
    return 0;
}

// object.resetRotation (hObject, kSpace)
int ResetRotation(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        ObjectApplyRotation(*object, {0.0f, 0.0f, 0.0f, 1.0f}, GetUnsignedArgument(L, 2), kUseSet, 0.0f);
    return 0;
}

// object.matchRotation (hObject, hOtherObject, kSpace): in local space the other's rotation
// is the identity, so nothing turns.
int MatchRotation(lua_State *L)
{
    Object *object = ObjectArgument(L);
    const Object *other = ObjectArgument(L, 2);
    if (object && other)
        ObjectMatchRotation(*object, *other, GetUnsignedArgument(L, 3));
    return 0;
}

int SetRotation(lua_State *L)
{
    return ApplyRotation(L, kFormEuler, kUseSet);
}

int SetRotationYPR(lua_State *L)
{
    return ApplyRotation(L, kFormYawPitchRoll, kUseSet);
}

int SetRotationAxisAngle(lua_State *L)
{
    return ApplyRotation(L, kFormAxisAngle, kUseSet);
}

int Rotate(lua_State *L)
{
    return ApplyRotation(L, kFormEuler, kUseRotate);
}

int RotateYPR(lua_State *L)
{
    return ApplyRotation(L, kFormYawPitchRoll, kUseRotate);
}

int RotateAxisAngle(lua_State *L)
{
    return ApplyRotation(L, kFormAxisAngle, kUseRotate);
}

int RotateTo(lua_State *L)
{
    return ApplyRotation(L, kFormEuler, kUseRotateTo);
}

int RotateToYPR(lua_State *L)
{
    return ApplyRotation(L, kFormYawPitchRoll, kUseRotateTo);
}

int RotateToAxisAngle(lua_State *L)
{
    return ApplyRotation(L, kFormAxisAngle, kUseRotateTo);
}

// object.rotateAround (hObject, nPx, nPy, nPz, nRx, nRy, nRz, kSpace): the position turns
// about the pivot, the orientation stays.
int RotateAround(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        ObjectRotateAround(*object, GetVectorArgument(L, 2), RotationArgument(L, 5, kFormEuler),
                           GetUnsignedArgument(L, 8));
    return 0;
}

// object.interpolateRotation (hObject, rx1, ry1, rz1, unused, rx2, ry2, rz2, kSpace, nFactor)
int InterpolateRotation(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        ObjectBlendRotation(*object, RotationArgument(L, 2, kFormEuler), RotationArgument(L, 6, kFormEuler),
                            GetUnsignedArgument(L, 9), GetNumberArgument(L, 10));
    return 0;
}

// object.lookAt (hObject, nPx, nPy, nPz, kSpace, nFactor)
int LookAt(lua_State *L)
{
    return LookAtFrom(L, false);
}

// object.lookAtWithUp (hObject, nPx, nPy, nPz, nUx, nUy, nUz, kSpace, nFactor)
int LookAtWithUp(lua_State *L)
{
    return LookAtFrom(L, true);
}

// object.setUniformScale (hObject, nScale): stored as given, zero and negative included.
int SetUniformScale(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
    {
        const f32 scale = GetNumberArgument(L, 2);
        ObjectSetScale(*object, {scale, scale, scale});
    }
    return 0;
}

// object.setScale (hObject, nSx, nSy, nSz)
int SetScale(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        ObjectSetScale(*object, GetVectorArgument(L, 2));
    return 0;
}

// object.bindTransformToParentSkeletonJoint (hObject, sJointName) -> bOK
int BindTransformToParentSkeletonJoint(lua_State *L)
{
    Object *object = ObjectArgument(L);
    return PushBoolean(L, object && BindObjectToParentSkeletonJoint(*object, GetStringArgument(L, 2)));
}

// object.unbindTransformFromParentSkeletonJoint (hObject)
int UnbindTransformFromParentSkeletonJoint(lua_State *L)
{
    if (Object *object = ObjectArgument(L))
        object->BindToParentSkeletonJoint(-1);
    return 0;
}
} // namespace ObjectPackage
} // namespace AIScriptAPI

bool AIScriptAPI::ObjectPackage::BindObjectToParentSkeletonJoint(Object &object, const char *name)
{
    const Object *parent = object.GetParent();
    const ObjectShapeAttributes *shape =
        parent && parent->HasAttributes(Object::kAttributeShape)
            ? static_cast<const ObjectShapeAttributes *>(parent->GetAttribute(Object::kKindShape))
            : nullptr;
    const GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    const GFXSkeletonInstance *pose = instance && (instance->GetState() & GFXMeshInstance::kStateSkinned)
                                          ? instance->GetSkeletonInstance()
                                          : nullptr;
    const GFXSkeleton *skeleton = pose ? pose->GetSkeleton() : nullptr;
    if (!skeleton)
        return false;
    if (!name)
        name = "";
    const u32 key = CRC32::Compute(u32(std::strlen(name)), name);
    u32 index = 0;
    if (!skeleton->FindJoint(key, index))
        return false;
    object.BindToParentSkeletonJoint(s32(key));
    return true;
}
