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

// A write edit: the joint to change; EndWrite rebuilds the whole pose at once and flags
// the object's transform and its ancestors', so that their bounds are recomputed.
GFXSkeletonJointState &BeginWrite(const Joint &joint)
{
    joint.skeleton->BeginJointEdit(GFXSkeletonInstance::kEditWrite);
    return joint.skeleton->GetJoint(joint.index);
}

void EndWrite(const Joint &joint)
{
    joint.skeleton->MarkDirty();
    joint.skeleton->EndJointEdit();
    SetObjectTransformDirty(joint.object, true, false);
}

// A joint's pose translation and rotation, read inside a read edit, which rebuilds nothing.
const GFXSkeletonJointState &ReadPose(const Joint &joint)
{
    joint.skeleton->BeginJointEdit(GFXSkeletonInstance::kEditRead);
    const GFXSkeletonJointState &state = joint.skeleton->GetJoint(joint.index);
    joint.skeleton->EndJointEdit();
    return state;
}

// The skeleton of the object argument at `index`.
GFXSkeletonInstance *GetSkeletonArgument(lua_State *L, int index)
{
    return GetSkinnedSkeleton(GetShapeObjectArgument(L, index));
}

// The joint that argument 2 names (nil as "") on the skeleton of the object argument 1
// names.
bool GetJointArgument(lua_State *L, Joint &joint)
{
    return FindJoint(GetShapeObjectArgument(L, 1), GetStringArgument(L, 2), joint);
}

// shape.getSkeletonJoint<Axis>Axis (hObject, sJointName, kSpace) -> x, y, z
int PushJointAxis(lua_State *L, const Vector3 &axis)
{
    Joint joint;
    if (!GetJointArgument(L, joint))
        return PushNils(L, 3);
    return PushVector(L, GetJointRotation(joint, GetUnsignedArgument(L, 3)).ApplyRotation(axis));
}
} // namespace

GFXSkeletonInstance *AIScriptAPI::Shape::GetSkinnedSkeleton(Object *object)
{
    const GFXMeshInstance *instance = GetMeshInstance(object);
    if (!instance || !(instance->GetState() & GFXMeshInstance::kStateSkinned))
        return nullptr;
    GFXSkeletonInstance *skeleton = instance->GetSkeletonInstance();
    return skeleton && skeleton->GetSkeleton() ? skeleton : nullptr;
}

bool AIScriptAPI::Shape::FindJoint(Object *object, const char *name, Joint &joint)
{
    joint.object = object;
    joint.skeleton = GetSkinnedSkeleton(object);
    if (!joint.skeleton)
        return false;
    const u32 key = CRC32::ComputeString(name);
    return joint.skeleton->GetSkeleton()->FindJoint(key, joint.index) &&
           joint.index < joint.skeleton->GetJointCount();
}

Vector3 AIScriptAPI::Shape::GetJointTranslation(const Joint &joint, u32 space)
{
    Vector3 translation = ReadPose(joint).translation;
    PointFromLocalSpace(*joint.object, translation, space);
    return translation;
}

Quaternion AIScriptAPI::Shape::GetJointRotation(const Joint &joint, u32 space)
{
    Quaternion rotation = ReadPose(joint).rotation;
    if (space == Transform::kGlobalSpace)
        joint.object->transform.LocalToGlobalRotation(rotation);
    else if (space == Transform::kParentSpace)
        joint.object->transform.LocalToParentRotation(rotation);
    return rotation;
}

Vector3 AIScriptAPI::Shape::RotationToDegrees(const Quaternion &rotation)
{
    Vector3 angles;
    rotation.ToEulerAngles(angles);
    return {angles.x * -kRadiansToDegrees, angles.y * -kRadiansToDegrees, angles.z * -kRadiansToDegrees};
}

Quaternion AIScriptAPI::Shape::RotationFromDegrees(const Vector3 &degrees)
{
    Quaternion rotation;
    rotation.SetFromEulerAngles(-degrees.x * kDegreesToRadians, -degrees.y * kDegreesToRadians,
                                -degrees.z * kDegreesToRadians);
    return rotation;
}

const String *AIScriptAPI::Shape::GetJointParentName(const Joint &joint)
{
    const GFXSkeleton &skeleton = *joint.skeleton->GetSkeleton();
    u32 parent = 0;
    if (!skeleton.FindJoint(skeleton.GetJoint(joint.index).parentKey, parent))
        return nullptr;
    return &skeleton.GetJoint(parent).name;
}

void AIScriptAPI::Shape::OverrideJointTranslation(const Joint &joint, Vector3 target, u32 space, f32 factor)
{
    PointToLocalSpace(*joint.object, target, space);
    GFXSkeletonJointState &state = BeginWrite(joint);
    state.translationOverride = target;
    state.translationOverrideFactor = ClampUnit(factor);
    EndWrite(joint);
}

// The rotation given in the space carried into the object's local space.
void AIScriptAPI::Shape::OverrideJointRotation(const Joint &joint, const Vector3 &degrees, u32 space,
                                               f32 factor)
{
    Quaternion target = RotationFromDegrees(degrees);
    const Transform &transform = joint.object->transform;
    if (space == Transform::kGlobalSpace)
        transform.RotationGlobalToLocal(target);
    else if (space == Transform::kParentSpace && (transform.flags & Transform::kHasRotation))
        target = target * transform.rotation.GetConjugate();
    GFXSkeletonJointState &state = BeginWrite(joint);
    state.rotationOverride = target;
    state.rotationOverrideFactor = ClampUnit(factor);
    EndWrite(joint);
}

void AIScriptAPI::Shape::SetJointCustomScale(const Joint &joint, const Vector3 &scale)
{
    BeginWrite(joint).customScale = scale;
    EndWrite(joint);
}

void AIScriptAPI::Shape::SetJointOffset(const Joint &joint, const Vector3 &offset)
{
    BeginWrite(joint).offset = offset;
    EndWrite(joint);
}

void AIScriptAPI::Shape::SetJointRotation(const Joint &joint)
{
    SetObjectTransformDirty(joint.object, true, false);
}

void AIScriptAPI::Shape::SetJointInheritsParentUniformScale(const Joint &joint, bool inherits)
{
    const u32 flags = joint.skeleton->GetJoint(joint.index).flags;
    if (((flags & GFXSkeletonJointState::kFlagInheritScale) != 0) == inherits)
        return;
    GFXSkeletonJointState &state = BeginWrite(joint);
    state.flags = inherits ? state.flags | GFXSkeletonJointState::kFlagInheritScale
                           : state.flags & ~u32(GFXSkeletonJointState::kFlagInheritScale);
    EndWrite(joint);
}

void AIScriptAPI::Shape::AddSkeletonClone(Object *object, Object *master)
{
    GFXSkeletonInstance *clone = GetSkinnedSkeleton(object);
    GFXSkeletonInstance *source = clone ? GetSkinnedSkeleton(master) : nullptr;
    if (source)
        source->AddClone(clone);
}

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
    Joint joint;
    if (GetJointArgument(L, joint))
        OverrideJointTranslation(joint, GetVectorArgument(L, 3), GetUnsignedArgument(L, 6),
                                 GetNumberArgument(L, 7));
    return 0;
}

// shape.overrideSkeletonJointRotation (hObject, sJointName, rx, ry, rz, kSpace, nFactor)
int AIScriptAPI::Shape::OverrideSkeletonJointRotation(lua_State *L)
{
    Joint joint;
    if (GetJointArgument(L, joint))
        OverrideJointRotation(joint, GetVectorArgument(L, 3), GetUnsignedArgument(L, 6),
                              GetNumberArgument(L, 7));
    return 0;
}

// shape.setSkeletonJointCustomScale (hObject, sJointName, sx, sy, sz), also the hidden
// shape.setSkeletonJointScale.
int AIScriptAPI::Shape::SetSkeletonJointCustomScale(lua_State *L)
{
    Joint joint;
    if (GetJointArgument(L, joint))
        SetJointCustomScale(joint, GetVectorArgument(L, 3));
    return 0;
}

// shape.getSkeletonJointTranslation (hObject, sJointName, kSpace) -> x, y, z
int AIScriptAPI::Shape::GetSkeletonJointTranslation(lua_State *L)
{
    Joint joint;
    if (!GetJointArgument(L, joint))
        return PushNils(L, 3);
    return PushVector(L, GetJointTranslation(joint, GetUnsignedArgument(L, 3)));
}

// shape.getSkeletonJointRotation (hObject, sJointName, kSpace) -> x, y, z: degrees.
int AIScriptAPI::Shape::GetSkeletonJointRotation(lua_State *L)
{
    Joint joint;
    if (!GetJointArgument(L, joint))
        return PushNils(L, 3);
    return PushVector(L, RotationToDegrees(GetJointRotation(joint, GetUnsignedArgument(L, 3))));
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
    Joint joint;
    const String *parent = GetJointArgument(L, joint) ? GetJointParentName(joint) : nullptr;
    return parent ? PushString(L, *parent) : PushText(L, "");
}

// shape.setSkeletonJointInheritsParentUniformScale (hObject, sJointName, bInherits)
int AIScriptAPI::Shape::SetSkeletonJointInheritsParentUniformScale(lua_State *L)
{
    Joint joint;
    if (GetJointArgument(L, joint))
        SetJointInheritsParentUniformScale(joint, GetBooleanArgument(L, 3));
    return 0;
}

// shape.addSkeletonCloneModifier (hObject, hMasterObject): the object's skeleton follows
// the master's from the master's next rebuild; the skeleton instance refuses a link that
// would close a cycle.
int AIScriptAPI::Shape::AddSkeletonCloneModifier(lua_State *L)
{
    AddSkeletonClone(GetShapeObjectArgument(L, 1), GetShapeObjectArgument(L, 2));
    return 0;
}

// shape.setSkeletonJointTranslation (hObject, sJointName, tx, ty, tz): the joint's custom
// translation, which root joints do not use.
int AIScriptAPI::Shape::SetSkeletonJointTranslation(lua_State *L)
{
    Joint joint;
    if (GetJointArgument(L, joint))
        SetJointOffset(joint, GetVectorArgument(L, 3));
    return 0;
}

// shape.setSkeletonJointRotation (hObject, sJointName, rx, ry, rz)
int AIScriptAPI::Shape::SetSkeletonJointRotation(lua_State *L)
{
    Joint joint;
    if (GetJointArgument(L, joint))
        SetJointRotation(joint);
    return 0;
}

// shape.setSkeletonJointUniformScale (hObject, sJointName, nScale)
int AIScriptAPI::Shape::SetSkeletonJointUniformScale(lua_State *L)
{
    Joint joint;
    if (!GetJointArgument(L, joint))
        return 0;
    const f32 scale = GetNumberArgument(L, 3);
    SetJointCustomScale(joint, {scale, scale, scale});
    return 0;
}
