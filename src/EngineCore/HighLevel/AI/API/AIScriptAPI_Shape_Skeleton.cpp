// The script package "shape": the skeleton of a skinned shape: its joints named, read in
// global, parent or local space, blended toward override translations and rotations,
// scaled and offset, and linked to a master object's skeleton as a clone.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Shape;

namespace
{
const f32 kDegreesToRadians = 0.017453292f;
const f32 kRadiansToDegrees = 57.29578f;

// The skeleton instance of the skinned shape the object handle at `index` names; null
// for anything else.
GFXSkeletonInstance *GetSkeletonArgument(lua_State *L, int index, Object **object = nullptr)
{
    Object *found = GetShapeObjectArgument(L, index);
    const ObjectShapeAttributes *shape =
        found ? static_cast<ObjectShapeAttributes *>(found->GetAttribute(Object::kKindShape)) : nullptr;
    const GFXMeshInstance *instance = shape ? shape->GetMeshInstance() : nullptr;
    if (!instance || !(instance->GetState() & GFXMeshInstance::kStateSkinned))
        return nullptr;
    GFXSkeletonInstance *skeleton = instance->GetSkeletonInstance();
    if (!skeleton || !skeleton->GetSkeleton())
        return nullptr;
    if (object)
        *object = found;
    return skeleton;
}

// The joint that argument 2 names (nil as "") on the skeleton of the object argument 1
// names.
struct JointArgument
{
    Object *object;
    GFXSkeletonInstance *skeleton;
    u32 index;
};

bool GetJointArgument(lua_State *L, JointArgument &joint)
{
    joint.skeleton = GetSkeletonArgument(L, 1, &joint.object);
    if (!joint.skeleton)
        return false;
    const u32 key = CRC32::ComputeString(GetStringArgument(L, 2));
    return joint.skeleton->GetSkeleton()->FindJoint(key, joint.index) &&
           joint.index < joint.skeleton->GetJointCount();
}

// A joint's pose translation and rotation, read inside a read edit.
void ReadPose(const JointArgument &joint, Vector3 &translation, Quaternion &rotation)
{
    joint.skeleton->BeginJointEdit(GFXSkeletonInstance::kEditRead);
    const GFXSkeletonJointState &state = joint.skeleton->GetJoint(joint.index);
    translation = state.translation;
    rotation = state.rotation;
    joint.skeleton->EndJointEdit();
}

// A write edit: the joint to change; EndWrite rebuilds the whole pose at once and flags
// the object's transform and its ancestors', so that their bounds are recomputed.
GFXSkeletonJointState &BeginWrite(const JointArgument &joint)
{
    joint.skeleton->BeginJointEdit(GFXSkeletonInstance::kEditWrite);
    return joint.skeleton->GetJoint(joint.index);
}

void EndWrite(const JointArgument &joint)
{
    joint.skeleton->MarkDirty();
    joint.skeleton->EndJointEdit();
    SetObjectTransformDirty(joint.object, true, false);
}

// A local-space rotation carried out into `space`: the joint's rotation acts first.
Quaternion RotationFromLocalSpace(const Object &object, const Quaternion &rotation, u32 space)
{
    if (space == Transform::kGlobalSpace)
        return rotation * object.transform.GetGlobalRotation();
    if (space == Transform::kParentSpace && (object.transform.flags & Transform::kHasRotation))
        return rotation * object.transform.rotation;
    return rotation;
}

// A rotation given in `space` carried into the object's local space.
void RotationToLocalSpace(const Object &object, Quaternion &rotation, u32 space)
{
    if (space == Transform::kGlobalSpace)
        object.transform.RotationGlobalToLocal(rotation);
    else if (space == Transform::kParentSpace && (object.transform.flags & Transform::kHasRotation))
        rotation = rotation * object.transform.rotation.GetConjugate();
}

// Script angles in degrees, turned the scripts' way round.
Quaternion GetRotationArguments(lua_State *L, int first)
{
    const Vector3 angles = GetVectorArgument(L, first);
    Quaternion rotation;
    rotation.SetFromEulerAngles(-angles.x * kDegreesToRadians, -angles.y * kDegreesToRadians,
                                -angles.z * kDegreesToRadians);
    return rotation;
}

// The joint's rotation in the space of argument 3; false (three nils pushed) without the
// joint.
bool GetJointRotation(lua_State *L, Quaternion &rotation)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return false;
    Vector3 translation;
    ReadPose(joint, translation, rotation);
    rotation = RotationFromLocalSpace(*joint.object, rotation, GetUnsignedArgument(L, 3));
    return true;
}

// shape.getSkeletonJoint<Axis>Axis (hObject, sJointName, kSpace) -> x, y, z
int PushJointAxis(lua_State *L, const Vector3 &axis)
{
    Quaternion rotation;
    if (!GetJointRotation(L, rotation))
        return PushNils(L, 3);
    return PushVector(L, rotation.ApplyRotation(axis));
}
} // namespace

// shape.getSkeletonName (hObject) -> sName: the skeleton of the instance's mesh.
int AIScriptAPI::Shape::GetSkeletonName(lua_State *L)
{
    const GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    const GFXMesh *mesh = instance ? instance->GetMesh() : nullptr;
    const GFXSkeleton *skeleton = mesh ? mesh->GetSkeleton() : nullptr;
    return skeleton ? PushString(L, skeleton->GetName()) : PushText(L, "");
}

// shape.getSkeletonJointCount (hObject) -> nCount
int AIScriptAPI::Shape::GetSkeletonJointCount(lua_State *L)
{
    const GFXSkeletonInstance *skeleton = GetSkeletonArgument(L, 1);
    return PushNumber(L, f32(skeleton ? skeleton->GetJointCount() : 0));
}

// shape.getSkeletonJointNameAt (hObject, iJointIndex) -> sName: the low 8 bits of the index.
int AIScriptAPI::Shape::GetSkeletonJointNameAt(lua_State *L)
{
    const GFXSkeletonInstance *instance = GetSkeletonArgument(L, 1);
    const GFXSkeleton *skeleton = instance ? instance->GetSkeleton() : nullptr;
    const u8 index = GetUnsigned8Argument(L, 2);
    return skeleton && index < skeleton->GetJointCount() ? PushString(L, skeleton->GetJoint(index).name)
                                                         : PushText(L, "");
}

// shape.overrideSkeletonJointTranslation (hObject, sJointName, tx, ty, tz, kSpace, nFactor):
// the joint moves that far toward the point.
int AIScriptAPI::Shape::OverrideSkeletonJointTranslation(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return 0;
    Vector3 target = GetVectorArgument(L, 3);
    PointToLocalSpace(*joint.object, target, GetUnsignedArgument(L, 6));
    GFXSkeletonJointState &state = BeginWrite(joint);
    state.translationOverride = target;
    state.translationOverrideFactor = ClampUnit(GetNumberArgument(L, 7));
    EndWrite(joint);
    return 0;
}

// shape.overrideSkeletonJointRotation (hObject, sJointName, rx, ry, rz, kSpace, nFactor)
int AIScriptAPI::Shape::OverrideSkeletonJointRotation(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return 0;
    Quaternion target = GetRotationArguments(L, 3);
    RotationToLocalSpace(*joint.object, target, GetUnsignedArgument(L, 6));
    GFXSkeletonJointState &state = BeginWrite(joint);
    state.rotationOverride = target;
    state.rotationOverrideFactor = ClampUnit(GetNumberArgument(L, 7));
    EndWrite(joint);
    return 0;
}

// shape.setSkeletonJointCustomScale (hObject, sJointName, sx, sy, sz), also the hidden
// shape.setSkeletonJointScale.
int AIScriptAPI::Shape::SetSkeletonJointCustomScale(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return 0;
    BeginWrite(joint).customScale = GetVectorArgument(L, 3);
    EndWrite(joint);
    return 0;
}

// shape.getSkeletonJointTranslation (hObject, sJointName, kSpace) -> x, y, z
int AIScriptAPI::Shape::GetSkeletonJointTranslation(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return PushNils(L, 3);
    Vector3 translation;
    Quaternion rotation;
    ReadPose(joint, translation, rotation);
    PointFromLocalSpace(*joint.object, translation, GetUnsignedArgument(L, 3));
    return PushVector(L, translation);
}

// shape.getSkeletonJointRotation (hObject, sJointName, kSpace) -> x, y, z: degrees.
int AIScriptAPI::Shape::GetSkeletonJointRotation(lua_State *L)
{
    Quaternion rotation;
    if (!GetJointRotation(L, rotation))
        return PushNils(L, 3);
    Vector3 angles;
    rotation.ToEulerAngles(angles);
    return PushVector(
        L, {angles.x * -kRadiansToDegrees, angles.y * -kRadiansToDegrees, angles.z * -kRadiansToDegrees});
}

int AIScriptAPI::Shape::GetSkeletonJointXAxis(lua_State *L)
{
    return PushJointAxis(L, {1.0f, 0.0f, 0.0f});
}
int AIScriptAPI::Shape::GetSkeletonJointYAxis(lua_State *L)
{
    return PushJointAxis(L, {0.0f, 1.0f, 0.0f});
}
int AIScriptAPI::Shape::GetSkeletonJointZAxis(lua_State *L)
{
    return PushJointAxis(L, {0.0f, 0.0f, 1.0f});
}

// shape.getSkeletonJointParentJointName (hObject, sJointName) -> sParent: "" for a root.
int AIScriptAPI::Shape::GetSkeletonJointParentJointName(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return PushText(L, "");
    const GFXSkeleton &skeleton = *joint.skeleton->GetSkeleton();
    u32 parent = 0;
    if (!skeleton.FindJoint(skeleton.GetJoint(joint.index).parentKey, parent))
        return PushText(L, "");
    return PushString(L, skeleton.GetJoint(parent).name);
}

// shape.setSkeletonJointInheritsParentUniformScale (hObject, sJointName, bInherits): the
// value the joint has already rebuilds and flags nothing.
int AIScriptAPI::Shape::SetSkeletonJointInheritsParentUniformScale(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return 0;
    const bool inherits = GetBooleanArgument(L, 3);
    const u32 flags = joint.skeleton->GetJoint(joint.index).flags;
    if (((flags & GFXSkeletonJointState::kFlagInheritScale) != 0) == inherits)
        return 0;
    GFXSkeletonJointState &state = BeginWrite(joint);
    state.flags = inherits ? state.flags | GFXSkeletonJointState::kFlagInheritScale
                           : state.flags & ~u32(GFXSkeletonJointState::kFlagInheritScale);
    EndWrite(joint);
    return 0;
}

// shape.addSkeletonCloneModifier (hObject, hMasterObject): the object's skeleton follows
// the master's from the master's next rebuild; the skeleton instance refuses a link that
// would close a cycle.
int AIScriptAPI::Shape::AddSkeletonCloneModifier(lua_State *L)
{
    GFXSkeletonInstance *clone = GetSkeletonArgument(L, 1);
    GFXSkeletonInstance *master = clone ? GetSkeletonArgument(L, 2) : nullptr;
    if (master)
        master->AddClone(clone);
    return 0;
}

// shape.setSkeletonJointTranslation (hObject, sJointName, tx, ty, tz): the joint's custom
// translation, which root joints do not use.
int AIScriptAPI::Shape::SetSkeletonJointTranslation(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return 0;
    BeginWrite(joint).offset = GetVectorArgument(L, 3);
    EndWrite(joint);
    return 0;
}

// shape.setSkeletonJointRotation (hObject, sJointName, rx, ry, rz): the pose has no custom
// rotation; only the object's bounds are flagged.
int AIScriptAPI::Shape::SetSkeletonJointRotation(lua_State *L)
{
    JointArgument joint;
    if (GetJointArgument(L, joint))
        SetObjectTransformDirty(joint.object, true, false);
    return 0;
}

// shape.setSkeletonJointUniformScale (hObject, sJointName, nScale)
int AIScriptAPI::Shape::SetSkeletonJointUniformScale(lua_State *L)
{
    JointArgument joint;
    if (!GetJointArgument(L, joint))
        return 0;
    const f32 scale = GetNumberArgument(L, 3);
    BeginWrite(joint).customScale = {scale, scale, scale};
    EndWrite(joint);
    return 0;
}
