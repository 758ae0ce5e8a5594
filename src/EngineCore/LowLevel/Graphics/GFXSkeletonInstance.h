// GFXSkeletonInstance: the pose of one skinned mesh instance over a shared skeleton.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class GFXSkeleton;
class Transform;

// One joint of the pose: the inputs writers set, the model-space results and the skinning
// values relative to the bind pose.
struct GFXSkeletonJointState
{
    enum Flags : u32
    {
        // Computed in the current rebuild.
        kFlagComputed = 0x2,
        // Takes its parent's scale when that scale is uniform.
        kFlagInheritScale = 0x4,
        // attachedTransforms is not empty.
        kFlagAttached = 0x8,
        // Being computed: a parent chain that comes back here is cut.
        kFlagInProgress = 0x100,
    };
    static constexpr u32 kRoot = 255;

    u32 parentIndex;
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
    Vector3 localTranslation;
    // The skeleton joint's orientation is applied after it.
    Quaternion localRotation;
    Vector3 localScale;
    Vector3 skinTranslation;
    Quaternion skinRotation;
    Vector3 skinScale;
    // Takes a bind-pose vertex (model space) to its posed position (model space).
    Matrix44 skinMatrix;
    u32 flags;
    // Added after the parent transform, turned by the joint's rotation.
    Vector3 offset;
    // Kept for writers; the pose does not read it.
    Quaternion extraRotation;
    Vector3 customScale;
    f32 translationOverrideFactor;
    Vector3 translationOverride;
    f32 rotationOverrideFactor;
    Quaternion rotationOverride;
    // Object transforms moved with the joint; not owned.
    Array<Transform *, kMemMeshes> attachedTransforms;
};

// Writers call BeginJointEdit(kEditWrite), change inputs, call MarkDirty when they changed
// anything, then EndJointEdit, which rebuilds once and hands the result to the clones.
// Readers bracket their reads with BeginJointEdit(kEditRead) and EndJointEdit, which never
// rebuilds. Clones hold one reference each; cycles of clones are refused. Main thread only.
class GFXSkeletonInstance : public RefCounted
{
  public:
    enum EditMode : u8
    {
        kEditNone = 0,
        kEditRead = 1,
        kEditWrite = 2,
    };
    enum State : u8
    {
        kStateDirty = 0x2,
    };

    GFXSkeletonInstance();
    ~GFXSkeletonInstance() override;
    void Release() override { ReleaseReference(this); }

    // New joint states reset to the bind pose; the same skeleton does nothing.
    void SetSkeleton(GFXSkeleton *newSkeleton);
    GFXSkeleton *GetSkeleton() const { return skeleton; }

    bool BeginJointEdit(u8 mode);
    void EndJointEdit();
    void MarkDirty() { state |= kStateDirty; }
    u8 GetState() const { return state; }
    u8 GetEditMode() const { return editMode; }
    void ResetToBindPose();

    // False when the clone is already listed (nothing changes), when it would close a
    // cycle of clones, or when the list cannot grow.
    bool AddClone(GFXSkeletonInstance *clone);
    void RemoveClone(GFXSkeletonInstance *clone);
    void ReleaseClones();
    u32 GetCloneCount() const { return clones.count; }
    GFXSkeletonInstance *GetClone(u32 index) const { return clones.items[index]; }

    u32 GetJointCount() const { return joints.count; }
    GFXSkeletonJointState &GetJoint(u32 index) { return joints.items[index]; }
    const GFXSkeletonJointState &GetJoint(u32 index) const { return joints.items[index]; }
    const BoundingBox &GetJointBounds() const { return jointBounds; }

  private:
    void Rebuild();
    void UpdateJoint(u8 index);
    void UpdateBounds();
    void PropagateToClones();
    // Whether `target` is this instance or a clone of it, directly or through clones.
    bool Reaches(const GFXSkeletonInstance *target) const;
    void FreeJoints();

    u8 state;
    u8 editMode;
    GFXSkeleton *skeleton;
    Array<GFXSkeletonJointState, kMemMeshes> joints;
    Array<GFXSkeletonInstance *, kMemMeshes> clones;
    BoundingBox jointBounds;
};
