// GFXSkeleton: the skeleton resource: the joints skinned meshes follow, in their bind pose.
#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class File;

// One joint: its local values relative to its parent and the model-space bind pose that
// ComputeBindPose derives from them.
struct GFXSkeletonJoint
{
    Vector3 translation;
    Quaternion rotation;
    // Applied after the rotation.
    Quaternion orientation;
    // Always (1, 1, 1) once loaded.
    Vector3 scale;
    Vector3 bindTranslation;
    Quaternion bindRotation;
    Vector3 bindScale;
    // GFXSkeleton::kNoParent for a root.
    u32 parentKey;
    // Empty for joints read from files older than version 3.
    String name;
};

// Keys are the CRC-32 of the joint names, ascending; a joint's index in this order is the
// joint index that skeleton instances, meshes and scripts use.
typedef SortedHashTable<u32, GFXSkeletonJoint, kMemMeshes> GFXSkeletonJointTable;

// Joint indices are 8-bit wherever joints are walked, and 255 means no parent, so a
// skeleton holds at most 255 joints. Main thread only.
class GFXSkeleton : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 3;
    static constexpr u32 kNoParent = 0xFFFFFFFFu;
    static constexpr u32 kMaxJoints = 255;

    // The resource factory's create function: a new skeleton with one reference, or null.
    static bool Create(Resource **out);

    GFXSkeleton();
    ~GFXSkeleton() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXSkeleton); }
    // The skeleton file, versions 1 to 3; the joints end up sorted by key, the first of
    // two equal keys kept, and the bind pose computed.
    bool Load() override;
    bool Reload() override;
    // Always version 3.
    bool Save() override;

    // Fills the bind fields of every joint from the local values of the joint and its
    // ancestors; a parent key that names no joint makes a root.
    void ComputeBindPose();
    // An identity root named `name`; false when its key is present or memory runs out.
    // The bind pose is not recomputed.
    bool AddJoint(const String &name);

    u32 GetJointCount() const { return joints.keys.count; }
    u32 GetJointKey(u32 index) const { return joints.keys.items[index]; }
    GFXSkeletonJoint &GetJoint(u32 index) { return joints.values.items[index]; }
    const GFXSkeletonJoint &GetJoint(u32 index) const { return joints.values.items[index]; }
    // The index of the joint of `key` (binary search).
    bool FindJoint(u32 key, u32 &index) const { return joints.Find(key, index); }
    // The file's first value, kept for the writer and read by nothing.
    u32 GetHeaderWord() const { return headerWord; }
    void SetHeaderWord(u32 word) { headerWord = word; }

  private:
    // One record inside its chunk; false when the record is cut short.
    static bool ReadJoint(File &file, u8 version, u32 &key, GFXSkeletonJoint &joint);
    void ClearJoints();

    u32 headerWord;
    GFXSkeletonJointTable joints;
};
