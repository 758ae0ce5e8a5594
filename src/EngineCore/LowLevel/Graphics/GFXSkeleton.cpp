// GFXSkeleton: creation, the joint table, the bind pose and the skeleton file.
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <cmath>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const Quaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
const Vector3 kUnitScale = {1.0f, 1.0f, 1.0f};
// The smallest joint record: its chunk length word.
const u32 kChunkLengthBytes = 4;

Quaternion Normalized(const Quaternion &q)
{
    const f32 squared = q.GetSquaredLength();
    if (squared <= 1e-6f)
        return q;
    const f32 inverse = 1.0f / std::sqrt(squared);
    return {q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse};
}

void ResetJoint(GFXSkeletonJoint &joint)
{
    joint.translation = {0.0f, 0.0f, 0.0f};
    joint.rotation = kIdentity;
    joint.orientation = kIdentity;
    joint.scale = kUnitScale;
    joint.bindTranslation = {0.0f, 0.0f, 0.0f};
    joint.bindRotation = kIdentity;
    joint.bindScale = kUnitScale;
    joint.parentKey = GFXSkeleton::kNoParent;
    joint.name.Clear();
}

bool ReadQuaternion(File &file, Quaternion &q)
{
    f32 v[4];
    const bool read = file.ReadVector4(v);
    q = {v[0], v[1], v[2], v[3]};
    return read;
}

bool ReadVector(File &file, Vector3 &out)
{
    f32 v[3];
    const bool read = file.ReadVector3(v);
    out = {v[0], v[1], v[2]};
    return read;
}

u32 KeyOf(const String &text)
{
    return CRC32::Compute(text.GetCharCount(), text.GetBuffer());
}

void WriteQuaternion(File &file, const Quaternion &q)
{
    const f32 v[4] = {q.x, q.y, q.z, q.w};
    file.WriteVector4(v);
}

void WriteVector(File &file, const Vector3 &in)
{
    const f32 v[3] = {in.x, in.y, in.z};
    file.WriteVector3(v);
}
} // namespace

bool GFXSkeleton::Create(Resource **out)
{
    return CreateInstance<GFXSkeleton, kMemMeshes>(out, "skeleton");
}

GFXSkeleton::GFXSkeleton() : Resource(kResourceSkeleton), headerWord(0)
{
    SetFlag(kFlagSavable, true);
}

GFXSkeleton::~GFXSkeleton()
{
    ClearJoints();
}

void GFXSkeleton::ClearJoints()
{
    joints.Clear(true);
}

bool GFXSkeleton::AddJoint(const String &jointName)
{
    GFXSkeletonJoint joint;
    ResetJoint(joint);
    joint.name = jointName;
    return joints.Add(KeyOf(jointName), joint);
}

void GFXSkeleton::ComputeBindPose()
{
    const u32 count = joints.keys.count;
    GFXSkeletonJoint *all = joints.values.items;
    for (u32 i = 0; i < count; ++i)
    {
        GFXSkeletonJoint &joint = all[i];
        joint.bindTranslation = joint.translation;
        joint.bindRotation = Normalized(joint.rotation * joint.orientation);
        joint.bindScale = joint.scale;
    }
    // Each step uses the ancestor's local values, so the order of the joints does not
    // matter. Parent keys that loop are cut after as many steps as there are joints.
    for (u32 i = 0; i < count; ++i)
    {
        GFXSkeletonJoint &joint = all[i];
        u32 parentKey = joint.parentKey;
        u32 parent = 0;
        for (u32 steps = 0; steps < count && parentKey != kNoParent && joints.Find(parentKey, parent);
             ++steps)
        {
            const GFXSkeletonJoint &p = all[parent];
            const Quaternion r = Normalized(p.rotation * p.orientation);
            joint.bindRotation = Normalized(joint.bindRotation * r);
            joint.bindTranslation = r.ApplyRotation(joint.bindTranslation) + p.translation;
            parentKey = p.parentKey;
        }
    }
}

bool GFXSkeleton::ReadJoint(File &file, u8 version, u32 &key, GFXSkeletonJoint &joint)
{
    Vector3 discardedScale;
    if (version >= 2)
    {
        bool read = file.ReadUInt32(&key) && ReadVector(file, joint.translation) &&
                    ReadQuaternion(file, joint.rotation) && ReadQuaternion(file, joint.orientation) &&
                    ReadVector(file, discardedScale) && file.ReadUInt32(&joint.parentKey);
        if (read && version >= 3)
            read = file.ReadString(joint.name);
        return read;
    }
    // Version 1 names the joint and its parent; only their keys are kept. An empty parent
    // name hashes to 0, which names no joint: the joint is a root.
    String jointName, parentName;
    const bool read = file.ReadString(jointName) && ReadVector(file, joint.translation) &&
                      ReadQuaternion(file, joint.rotation) && ReadQuaternion(file, joint.orientation) &&
                      ReadVector(file, discardedScale) && file.ReadString(parentName);
    key = KeyOf(jointName);
    joint.parentKey = KeyOf(parentName);
    return read;
}

bool GFXSkeleton::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    u32 word = 0, count = 0;
    const bool read = file.ReadUInt32(&word) && file.ReadUInt32(&count);
    // Every record takes at least its chunk length: a count the file cannot hold is corrupt.
    if (!read || (u64)count * kChunkLengthBytes > file.GetSize() - file.GetCursor())
    {
        Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        return false;
    }
    if (count > kMaxJoints)
    {
        Log::WarningF(kLogLoadSave, "Skeleton '%s' has %u joints: at most %u are supported", name.GetBuffer(),
                      count, kMaxJoints);
        return false;
    }
    headerWord = word;
    ClearJoints();
    // Room for every record at once; when it cannot be had, records still grow the table.
    if (joints.keys.SetCapacity(count))
        joints.values.SetCapacity(count);

    for (u32 i = 0; i < count; ++i)
    {
        const bool opened = file.BeginReadChunk();
        const u32 recordStart = file.GetCursor();
        GFXSkeletonJoint joint;
        ResetJoint(joint);
        u32 key = 0;
        // A record cut short inside its chunk is left out. The first record of a key wins;
        // a later one is refused by the table.
        if (opened && ReadJoint(file, version, key, joint) &&
            file.GetCursor() - recordStart <= file.GetChunkSize())
            joints.Add(key, joint);
        file.EndReadChunk();
    }
    file.Close();
    ComputeBindPose();
    SetModified(false);
    return true;
}

bool GFXSkeleton::Reload()
{
    return Load();
}

bool GFXSkeleton::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.WriteUInt32(headerWord);
    file.WriteUInt32(joints.keys.count);
    for (u32 i = 0; i < joints.keys.count; ++i)
    {
        const GFXSkeletonJoint &joint = joints.values.items[i];
        if (!file.BeginWriteChunk())
            continue;
        file.WriteUInt32(joints.keys.items[i]);
        WriteVector(file, joint.translation);
        WriteQuaternion(file, joint.rotation);
        WriteQuaternion(file, joint.orientation);
        WriteVector(file, kUnitScale);
        file.WriteUInt32(joint.parentKey);
        file.WriteString(joint.name);
        file.EndWriteChunk();
    }
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}
