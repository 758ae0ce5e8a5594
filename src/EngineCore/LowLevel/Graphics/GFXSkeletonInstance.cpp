// GFXSkeletonInstance: joint states, the edit protocol, the pose rebuild, clones and
// attached transforms.
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace
{
const Quaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
const f32 kEpsilon = 1e-6f;

Vector3 Scaled(const Vector3 &a, const Vector3 &b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

bool IsUniform(const Vector3 &s)
{
    return std::fabs(s.x - s.y) < kEpsilon && std::fabs(s.y - s.z) < kEpsilon;
}

void ResetJoint(GFXSkeletonJointState &joint, const GFXSkeletonJoint &bone)
{
    joint.localTranslation = bone.translation;
    joint.localRotation = bone.rotation;
    joint.localScale = bone.scale;
    joint.customScale = {1.0f, 1.0f, 1.0f};
    joint.offset = {0.0f, 0.0f, 0.0f};
    joint.extraRotation = kIdentity;
    joint.translationOverrideFactor = 0.0f;
    joint.translationOverride = {0.0f, 0.0f, 0.0f};
    joint.rotationOverrideFactor = 0.0f;
    joint.rotationOverride = kIdentity;
}
} // namespace

GFXSkeletonInstance::GFXSkeletonInstance() : state(0), editMode(kEditNone), skeleton(nullptr), jointBounds()
{
}

GFXSkeletonInstance::~GFXSkeletonInstance()
{
    SetSkeleton(nullptr);
    ReleaseClones();
    FreeJoints();
}

void GFXSkeletonInstance::FreeJoints()
{
    // Clear destroys every state, and with it its attached list.
    joints.Clear(true);
}

void GFXSkeletonInstance::SetSkeleton(GFXSkeleton *newSkeleton)
{
    if (newSkeleton == skeleton)
        return;
    if (skeleton)
    {
        skeleton->Release();
        skeleton = nullptr;
        FreeJoints();
    }
    skeleton = newSkeleton;
    if (!skeleton)
        return;
    skeleton->AddRef();
    const u32 count = skeleton->GetJointCount() < GFXSkeleton::kMaxJoints ? skeleton->GetJointCount()
                                                                          : GFXSkeleton::kMaxJoints;
    // All or nothing: a partial list would shift every later joint's index.
    if (count && !joints.SetCapacity(count))
        return;
    for (u32 i = 0; i < count; ++i)
    {
        const u32 slot = joints.AddEmpty(true);
        GFXSkeletonJointState &joint = joints.items[slot];
        joint.flags = 0;
        joint.translation = joint.localTranslation = {0.0f, 0.0f, 0.0f};
        joint.scale = joint.localScale = {1.0f, 1.0f, 1.0f};
        joint.rotation = joint.localRotation = kIdentity;
        joint.skinMatrix.SetIdentity();
    }
    for (u32 i = 0; i < joints.count; ++i)
    {
        u32 parent = 0;
        const bool found =
            skeleton->FindJoint(skeleton->GetJoint(i).parentKey, parent) && parent < joints.count;
        joints.items[i].parentIndex = found ? parent : GFXSkeletonJointState::kRoot;
    }
    ResetToBindPose();
}

bool GFXSkeletonInstance::BeginJointEdit(u8 mode)
{
    editMode = mode;
    state &= ~kStateDirty;
    return true;
}

void GFXSkeletonInstance::EndJointEdit()
{
    if (editMode != kEditRead && (state & kStateDirty))
        Rebuild();
    state &= ~kStateDirty;
    editMode = kEditNone;
}

void GFXSkeletonInstance::ResetToBindPose()
{
    if (!skeleton)
        return;
    BeginJointEdit(kEditWrite);
    for (u32 i = 0; i < joints.count; ++i)
    {
        ResetJoint(joints.items[i], skeleton->GetJoint(i));
        MarkDirty();
    }
    EndJointEdit();
}

void GFXSkeletonInstance::Rebuild()
{
    for (u32 i = 0; i < joints.count; ++i)
    {
        GFXSkeletonJointState &joint = joints.items[i];
        joint.translation = joint.localTranslation;
        joint.rotation = joint.localRotation * skeleton->GetJoint(i).orientation;
        joint.scale = Scaled(joint.customScale, joint.localScale);
        joint.flags &= ~(u32)GFXSkeletonJointState::kFlagComputed;
    }
    for (u32 i = 0; i < joints.count; ++i)
        UpdateJoint((u8)i);
    UpdateBounds();
    PropagateToClones();
}

void GFXSkeletonInstance::UpdateJoint(u8 index)
{
    GFXSkeletonJointState &joint = joints.items[index];
    if (joint.flags & (GFXSkeletonJointState::kFlagComputed | GFXSkeletonJointState::kFlagInProgress))
        return;
    const GFXSkeletonJoint &bone = skeleton->GetJoint(index);
    if (joint.parentIndex != GFXSkeletonJointState::kRoot)
    {
        // A parent chain that leads back here stops at this joint: the parent then uses its
        // values as they stand.
        joint.flags |= GFXSkeletonJointState::kFlagInProgress;
        UpdateJoint((u8)joint.parentIndex);
        joint.flags &= ~(u32)GFXSkeletonJointState::kFlagInProgress;
        const GFXSkeletonJointState &parent = joints.items[joint.parentIndex];
        joint.rotation = joint.rotation * parent.rotation;
        joint.translation =
            parent.rotation.ApplyRotation(Scaled(parent.scale, joint.translation)) + parent.translation;
        if (joint.offset != Vector3{0.0f, 0.0f, 0.0f})
            joint.translation += joint.rotation.ApplyRotation(joint.offset);
        if ((joint.flags & GFXSkeletonJointState::kFlagInheritScale) && IsUniform(parent.scale))
            joint.scale = Scaled(parent.scale, joint.scale);
    }
    if (joint.translationOverrideFactor > kEpsilon)
        joint.translation +=
            (joint.translationOverride - joint.translation) * joint.translationOverrideFactor;
    if (joint.rotationOverrideFactor > kEpsilon)
        joint.rotation = Math::Slerp(joint.rotation, joint.rotationOverride, joint.rotationOverrideFactor);

    joint.skinTranslation = joint.translation - bone.bindTranslation;
    joint.skinRotation = bone.bindRotation.GetConjugate() * joint.rotation;
    joint.skinScale = joint.scale;
    Matrix44 &m = joint.skinMatrix;
    m.SetFromTranslationRotation(joint.translation, joint.skinRotation);
    for (u32 k = 0; k < 3; ++k)
    {
        m.m[k] *= joint.skinScale.x;
        m.m[4 + k] *= joint.skinScale.y;
        m.m[8 + k] *= joint.skinScale.z;
    }
    const Vector3 shift = m.TransformNormal(-bone.bindTranslation);
    m.m[12] += shift.x;
    m.m[13] += shift.y;
    m.m[14] += shift.z;
    joint.flags |= GFXSkeletonJointState::kFlagComputed;

    if (!(joint.flags & GFXSkeletonJointState::kFlagAttached))
        return;
    // The attached objects are children of the skinned object: the joint's model-space pose
    // is their parent-space pose.
    for (u32 i = 0; i < joint.attachedTransforms.count; ++i)
    {
        Transform *t = joint.attachedTransforms.items[i];
        t->SetTranslation(joint.translation, Transform::kParentSpace);
        t->SetRotation(joint.rotation, Transform::kParentSpace);
        t->scale = joint.scale;
        t->flags |= Transform::kHasScale;
        t->InvalidateHierarchy();
    }
}

void GFXSkeletonInstance::UpdateBounds()
{
    if (!joints.count)
    {
        jointBounds.min = jointBounds.max = {0.0f, 0.0f, 0.0f};
        return;
    }
    jointBounds.min = jointBounds.max = joints.items[0].translation;
    for (u32 i = 1; i < joints.count; ++i)
        jointBounds.Merge({joints.items[i].translation, joints.items[i].translation});
}

void GFXSkeletonInstance::PropagateToClones()
{
    for (u32 c = 0; c < clones.count; ++c)
    {
        GFXSkeletonInstance *clone = clones.items[c];
        const bool same = clone->skeleton == skeleton;
        if (!same)
            clone->BeginJointEdit(kEditWrite);
        for (u32 i = 0; i < joints.count; ++i)
        {
            u32 j = 0;
            if (!clone->skeleton || !clone->skeleton->FindJoint(skeleton->GetJointKey(i), j) ||
                j >= clone->joints.count)
                continue;
            const GFXSkeletonJointState &from = joints.items[i];
            GFXSkeletonJointState &to = clone->joints.items[j];
            to.localTranslation = from.localTranslation;
            to.localRotation = from.localRotation;
            to.localScale = from.localScale;
            to.translationOverrideFactor = from.translationOverrideFactor;
            to.translationOverride = from.translationOverride;
            to.rotationOverrideFactor = from.rotationOverrideFactor;
            to.rotationOverride = from.rotationOverride;
            to.customScale = from.customScale;
            if (same)
            {
                to.translation = from.translation;
                to.rotation = from.rotation;
                to.scale = from.scale;
                to.skinMatrix = from.skinMatrix;
            }
            else
            {
                clone->MarkDirty();
            }
        }
        if (!same)
            clone->EndJointEdit();
    }
}

bool GFXSkeletonInstance::Reaches(const GFXSkeletonInstance *target) const
{
    if (this == target)
        return true;
    // The clone graph has no cycle (AddClone refuses them), so the walk ends.
    for (u32 i = 0; i < clones.count; ++i)
    {
        if (clones.items[i]->Reaches(target))
            return true;
    }
    return false;
}

bool GFXSkeletonInstance::AddClone(GFXSkeletonInstance *clone)
{
    if (!clone)
        return false;
    for (u32 i = 0; i < clones.count; ++i)
    {
        if (clones.items[i] == clone)
            return false;
    }
    // This instance reached from the clone would make the two propagate to each other.
    if (clone->Reaches(this))
        return false;
    if (clones.Add(clone) == kNoIndex)
        return false;
    clone->AddRef();
    return true;
}

void GFXSkeletonInstance::RemoveClone(GFXSkeletonInstance *clone)
{
    for (u32 i = 0; i < clones.count; ++i)
    {
        if (clones.items[i] == clone)
        {
            clones.RemoveAt(i);
            clone->Release();
            return;
        }
    }
}

void GFXSkeletonInstance::ReleaseClones()
{
    for (u32 i = 0; i < clones.count; ++i)
        clones.items[i]->Release();
    clones.Clear(true);
}
