// Skeletons: the joint table, the skeleton file in its three versions and the bind pose.
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include <zlib.h>

#include <cmath>
#include <map>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Graphics/SkeletonReferenceData.h"

namespace
{
// Marks a joint without a parent in files from version 2 on, where the parent is stored as a key.
// Version 1 has no such marker and stores an empty parent name.
const u32 kRoot = GFXSkeleton::kNoParent;

// Keys come from zlib here, not from the engine's CRC32, so the tests check the engine's hash
// against a second implementation. For an empty text the result is 0, which is what a version 1
// root ends up with as its parent key.
u32 Crc(const std::string &text)
{
    return (u32)crc32(0, reinterpret_cast<const Bytef *>(text.data()), (uInt)text.size());
}

// One joint as the tests describe it, independent of the file version: Record turns the names into
// keys where the version asks for them. An empty parent means a root.
struct JointRecord
{
    std::string name;
    std::string parent;
    Vector3 translation;
    Quaternion rotation;
    Quaternion orientation;
};

class GFXSkeletonTest : public KernelFixture
{
  protected:
    // Only creates the resource under its name; nothing is read until Load. The name picks the
    // file, so it has to match the one given to WriteSkeleton or WriteData. The caller releases
    // the result.
    GFXSkeleton *NewSkeleton(const char *name)
    {
        return static_cast<GFXSkeleton *>(
            kernel->GetResourceFactory()->CreateResource(kResourceSkeleton, String(name)));
    }

    // One record in the layout of `version`: names for version 1, keys from 2 on, the name
    // again in 3. The stored scale is never (1, 1, 1).
    static void Record(FileBytes &bytes, u8 version, const JointRecord &j)
    {
        bytes.BeginChunk();
        if (version == 1)
            bytes.Text(j.name);
        else
            bytes.U32(Crc(j.name));
        bytes.F32(j.translation.x).F32(j.translation.y).F32(j.translation.z);
        bytes.F32(j.rotation.x).F32(j.rotation.y).F32(j.rotation.z).F32(j.rotation.w);
        bytes.F32(j.orientation.x).F32(j.orientation.y).F32(j.orientation.z).F32(j.orientation.w);
        // The loader is expected to replace the stored scale by (1, 1, 1). Values that differ from
        // 1 and from each other make a loader that kept them fail the scale checks.
        bytes.F32(5.0f).F32(6.0f).F32(7.0f);
        // An empty parent needs its own case from version 2 on: hashing it would store 0 instead
        // of the root marker.
        if (version == 1)
            bytes.Text(j.parent);
        else
            bytes.U32(j.parent.empty() ? kRoot : Crc(j.parent));
        if (version == 3)
            bytes.Text(j.name);
        bytes.EndChunk();
    }

    // Writes the records in the order given, without sorting them or dropping repeated names, so a
    // test can hand the loader unsorted and duplicate joints. The count in the header is that of
    // the list, duplicates included.
    bool WriteSkeleton(const char *name, u8 version, const std::vector<JointRecord> &joints, u32 word = 77)
    {
        FileBytes bytes;
        bytes.Header("NcX", version).U32(word).U32((u32)joints.size());
        for (const JointRecord &j : joints)
            Record(bytes, version, j);
        return WriteData(std::string("Resources/Skeletons/") + name + ".ske", bytes.bytes);
    }

    static void ExpectNear(const Vector3 &a, const f32 *b, const std::string &what)
    {
        EXPECT_NEAR(a.x, b[0], 1e-4f) << what;
        EXPECT_NEAR(a.y, b[1], 1e-4f) << what;
        EXPECT_NEAR(a.z, b[2], 1e-4f) << what;
    }
    // q and -q are the same rotation.
    static void ExpectSameRotation(const Quaternion &a, const f32 *b, const std::string &what)
    {
        // Both quaternions must have unit length. Their dot product is then the cosine of half the
        // angle between the two rotations, and its sign carries no meaning. The tolerance of 1e-5
        // lets through a difference of about half a degree.
        const f32 dot = a.x * b[0] + a.y * b[1] + a.z * b[2] + a.w * b[3];
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << what;
    }
};

const Quaternion kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
} // namespace

TEST_F(GFXSkeletonTest, EveryVersionLoadsJointsSortedByKeyWithUnitScale)
{
    const std::vector<JointRecord> records = {
        {"Hips", "", {0, 1, 0}, kIdentity, kIdentity},
        {"Spine", "Hips", {0, 2, 0}, kIdentity, kIdentity},
        {"Head", "Spine", {0, 3, 0}, kIdentity, kIdentity},
        // Same name, so same key: the first record wins.
        {"Spine", "Head", {9, 9, 9}, kIdentity, kIdentity},
        {"Tail", "Nobody", {0, 0, -1}, kIdentity, kIdentity},
    };
    // The same file is written over in each round, so the three versions are compared on identical
    // joints and every expectation that depends on the version names it.
    for (u8 version = 1; version <= 3; ++version)
    {
        ASSERT_TRUE(WriteSkeleton("Body", version, records, 0xABCD));
        GFXSkeleton *skeleton = NewSkeleton("Body");
        ASSERT_TRUE(skeleton->Load()) << (int)version;
        EXPECT_FALSE(skeleton->IsModified());
        EXPECT_EQ(skeleton->GetHeaderWord(), 0xABCDu);
        ASSERT_EQ(skeleton->GetJointCount(), 4u) << (int)version;
        // Strictly rising keys prove two things at once: the table is sorted, and no key is in it
        // twice.
        for (u32 i = 1; i < skeleton->GetJointCount(); ++i)
            EXPECT_LT(skeleton->GetJointKey(i - 1), skeleton->GetJointKey(i)) << (int)version;
        std::map<std::string, const GFXSkeletonJoint *> byName;
        for (const char *name : {"Hips", "Spine", "Head", "Tail"})
        {
            u32 index = 0;
            // The index is a position in the sorted table, not in the file, so joints have to be
            // looked up by key before they are read.
            ASSERT_TRUE(skeleton->FindJoint(Crc(name), index)) << name;
            EXPECT_EQ(skeleton->GetJointKey(index), CRC32::ComputeString(name));
            // These pointers lead into the skeleton's own joint table, so they are used up before
            // Release at the end of the round.
            byName[name] = &skeleton->GetJoint(index);
        }
        for (const auto &entry : byName)
        {
            const GFXSkeletonJoint &joint = *entry.second;
            EXPECT_EQ(joint.scale, (Vector3{1, 1, 1})) << entry.first;
            EXPECT_EQ(joint.bindScale, (Vector3{1, 1, 1})) << entry.first;
            // Version 1 files do contain the names, but the loader keeps only the key made from
            // them. A name survives loading only from version 3.
            EXPECT_STREQ(joint.name.GetBuffer(), version == 3 ? entry.first.c_str() : "") << entry.first;
        }
        EXPECT_EQ(byName["Spine"]->translation, (Vector3{0, 2, 0})) << "first record of the key";
        // A version-1 empty parent name hashes to 0; from version 2 the record says root.
        EXPECT_EQ(byName["Hips"]->parentKey, version == 1 ? 0u : kRoot);
        // Roots (an empty parent, a missing one) keep their own translation; the chain adds up.
        EXPECT_EQ(byName["Hips"]->bindTranslation, (Vector3{0, 1, 0}));
        // Nobody is not in the table, so the walk up from Tail ends there as it would at a root,
        // and the joint is loaded all the same.
        EXPECT_EQ(byName["Tail"]->bindTranslation, (Vector3{0, 0, -1}));
        // With identity rotations the chain is a plain sum: 3 for Head, 2 for Spine and 1 for Hips
        // give 6. Had the second Spine record won, its (9, 9, 9) would be in the sum and its
        // parent Head would close a cycle.
        EXPECT_EQ(byName["Head"]->bindTranslation, (Vector3{0, 6, 0}));
        skeleton->Release();
    }
    // Neither the repeated key nor the missing parent is reported: both are accepted input.
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(GFXSkeletonTest, SaveWritesVersion3AndLoadsBack)
{
    // The empty file brings the folder into being, so that Save has a place to put Rig.ske.
    ASSERT_TRUE(WriteData("Resources/Skeletons/keep", ""));
    GFXSkeleton *skeleton = NewSkeleton("Rig");
    ASSERT_TRUE(skeleton->AddJoint(String("B")));
    ASSERT_TRUE(skeleton->AddJoint(String("A")));
    EXPECT_FALSE(skeleton->AddJoint(String("A"))) << "a key already present";
    skeleton->SetHeaderWord(5);
    u32 a = 0, b = 0;
    // The joints are found by key because their places in the table need not follow the order in
    // which they were added.
    ASSERT_TRUE(skeleton->FindJoint(Crc("A"), a));
    ASSERT_TRUE(skeleton->FindJoint(Crc("B"), b));
    skeleton->GetJoint(b).parentKey = Crc("A");
    skeleton->GetJoint(b).translation = {1, 2, 3};
    // Set only to show that it gets lost: the expected file holds a scale of 1, 1, 1 and so does
    // the joint loaded from it. The rotation on the next line has unit length, 0.36 + 0.64 = 1,
    // and is kept.
    skeleton->GetJoint(b).scale = {4, 4, 4};
    skeleton->GetJoint(b).rotation = {0, 0.6f, 0, 0.8f};
    ASSERT_TRUE(skeleton->Save());
    EXPECT_FALSE(skeleton->IsModified());

    FileBytes expected;
    expected.Header("NcX", 3).U32(5).U32(2);
    // The keys are taken in the skeleton's own order, so the expected bytes do not depend on
    // whether A or B sorts first.
    const u32 keys[2] = {skeleton->GetJointKey(0), skeleton->GetJointKey(1)};
    for (u32 i = 0; i < 2; ++i)
    {
        const GFXSkeletonJoint &j = skeleton->GetJoint(i);
        expected.BeginChunk().U32(keys[i]);
        expected.F32(j.translation.x).F32(j.translation.y).F32(j.translation.z);
        expected.F32(j.rotation.x).F32(j.rotation.y).F32(j.rotation.z).F32(j.rotation.w);
        // The orientation was not set on either joint, so this expects AddJoint to start it as the
        // identity.
        expected.F32(0).F32(0).F32(0).F32(1);
        expected.F32(1).F32(1).F32(1).U32(j.parentKey).Text(j.name.GetBuffer()).EndChunk();
    }
    EXPECT_EQ(ReadData("Resources/Skeletons/Rig.ske"), expected.bytes);

    GFXSkeleton *loaded = NewSkeleton("Rig");
    ASSERT_TRUE(loaded->Load());
    ASSERT_EQ(loaded->GetJointCount(), 2u);
    ASSERT_TRUE(loaded->FindJoint(Crc("B"), b));
    EXPECT_STREQ(loaded->GetJoint(b).name.GetBuffer(), "B");
    EXPECT_EQ(loaded->GetJoint(b).parentKey, Crc("A"));
    EXPECT_EQ(loaded->GetJoint(b).scale, (Vector3{1, 1, 1}));
    EXPECT_EQ(loaded->GetHeaderWord(), 5u);
    loaded->Release();
    skeleton->Release();

    // No joints: loads, saves and computes nothing.
    GFXSkeleton *empty = NewSkeleton("Empty");
    // The saved file holds a header with a count of 0 and no records, and loading it has to
    // succeed instead of being taken for a damaged file.
    ASSERT_TRUE(empty->Save());
    ASSERT_TRUE(empty->Load());
    EXPECT_EQ(empty->GetJointCount(), 0u);
    empty->ComputeBindPose();
    empty->Release();
}

TEST_F(GFXSkeletonTest, ChildOfARotatedParent)
{
    // rot(q, v) = conj(q) . v . q: a quarter turn about Z by q = (0, 0, s, s) takes X to -Y.
    const f32 s = std::sqrt(0.5f);
    const Quaternion q = {0, 0, s, s};
    const Quaternion parentOrientation = {s, 0, 0, s};
    ASSERT_TRUE(WriteSkeleton("Arm", 3,
                              {{"Parent", "", {10, 20, 30}, q, parentOrientation},
                               {"Child", "Parent", {1, 0, 0}, kIdentity, kIdentity}}));
    GFXSkeleton *skeleton = NewSkeleton("Arm");
    ASSERT_TRUE(skeleton->Load());
    u32 child = 0;
    ASSERT_TRUE(skeleton->FindJoint(Crc("Child"), child));
    // Since rot(q, v) puts the conjugate on the left, the left factor of a product acts first: the
    // parent's rotation, then its orientation. In the other order X would stay X under the
    // orientation and then turn to -Y, which gives (10, 19, 30) and not (10, 20, 31).
    const Quaternion r = q * parentOrientation;
    const Vector3 expected = r.GetConjugate().RotateVector({1, 0, 0}) + Vector3{10, 20, 30};
    const GFXSkeletonJoint &joint = skeleton->GetJoint(child);
    // This expectation is built with the engine's own quaternion operators, so an error shared
    // with the pose code would go unnoticed. The fixed numbers further down do not depend on them.
    EXPECT_NEAR(joint.bindTranslation.x, expected.x, 1e-5f);
    EXPECT_NEAR(joint.bindTranslation.y, expected.y, 1e-5f);
    EXPECT_NEAR(joint.bindTranslation.z, expected.z, 1e-5f);
    // By hand: X turned by q gives -Y, which the parent's orientation turns to +Z.
    EXPECT_NEAR(joint.bindTranslation.x, 10.0f, 1e-5f);
    EXPECT_NEAR(joint.bindTranslation.y, 20.0f, 1e-5f);
    EXPECT_NEAR(joint.bindTranslation.z, 31.0f, 1e-5f);
    const f32 rb[4] = {r.x, r.y, r.z, r.w};
    // The child's own rotation and orientation are the identity, so its bind rotation is just what
    // it inherits from the parent.
    ExpectSameRotation(joint.bindRotation, rb, "child bind rotation");
    skeleton->Release();
}

TEST_F(GFXSkeletonTest, RandomHierarchiesAgreeWithTheReference)
{
    for (u32 h = 0; h < kSkeletonReferenceHierarchies; ++h)
    {
        FileBytes bytes;
        std::vector<const SkeletonReferenceJoint *> joints;
        // The reference table is flat and holds the joints of all hierarchies; each pass picks its
        // own by number and keeps them in table order.
        for (const SkeletonReferenceJoint &j : kSkeletonReferenceJoints)
            if (j.hierarchy == h)
                joints.push_back(&j);
        // Version 2 fits the reference data, which has keys but no names. The scale of 2 written
        // below is one more value the loader must ignore.
        bytes.Header("NcX", 2).U32(0).U32((u32)joints.size());
        for (const SkeletonReferenceJoint *j : joints)
        {
            bytes.BeginChunk().U32(j->key);
            for (f32 v : j->translation)
                bytes.F32(v);
            for (f32 v : j->rotation)
                bytes.F32(v);
            for (f32 v : j->orientation)
                bytes.F32(v);
            bytes.F32(2).F32(2).F32(2).U32(j->parentKey).EndChunk();
        }
        ASSERT_TRUE(WriteData("Resources/Skeletons/Random.ske", bytes.bytes));
        GFXSkeleton *skeleton = NewSkeleton("Random");
        ASSERT_TRUE(skeleton->Load());
        // Equal counts also show that no two joints of a hierarchy share a key, as the loader
        // would have dropped the second.
        ASSERT_EQ(skeleton->GetJointCount(), joints.size());
        for (const SkeletonReferenceJoint *j : joints)
        {
            u32 index = 0;
            ASSERT_TRUE(skeleton->FindJoint(j->key, index));
            const std::string what = "hierarchy " + std::to_string(h) + " key " + std::to_string(j->key);
            ExpectNear(skeleton->GetJoint(index).bindTranslation, j->bindTranslation, what);
            ExpectSameRotation(skeleton->GetJoint(index).bindRotation, j->bindRotation, what);
        }
        skeleton->Release();
    }
}

TEST_F(GFXSkeletonTest, ParentCyclesEndTheWalk)
{
    ASSERT_TRUE(WriteSkeleton("Loop", 3,
                              {{"A", "B", {1, 0, 0}, kIdentity, kIdentity},
                               {"B", "A", {0, 1, 0}, kIdentity, kIdentity},
                               {"C", "C", {0, 0, 1}, kIdentity, kIdentity}}));
    GFXSkeleton *skeleton = NewSkeleton("Loop");
    // Load works out the bind pose itself, so an endless walk would show up here as a call that
    // does not return. For A and B, which are each other's parent, returning is all that is
    // checked.
    ASSERT_TRUE(skeleton->Load());
    // Three joints: each walk stops after three steps.
    u32 c = 0;
    ASSERT_TRUE(skeleton->FindJoint(Crc("C"), c));
    // C starts with its own (0, 0, 1) and adds its parent, C again, once per step: 1 + 3 = 4. A
    // chain without a cycle has at most two parents above a joint in a table of three, so the
    // limit cannot cut a proper hierarchy short.
    EXPECT_EQ(skeleton->GetJoint(c).bindTranslation, (Vector3{0, 0, 4}));
    skeleton->Release();
}

TEST_F(GFXSkeletonTest, DamagedFilesAreRefusedBeforeAllocating)
{
    FileBytes huge;
    // The count claims over a thousand million joints while only four bytes follow it. A loader
    // that sized its table from the count would ask for a huge block before noticing.
    huge.Header("NcX", 3).U32(0).U32(0x40000000u).U32(0);
    std::vector<JointRecord> many;
    for (int i = 0; i < 256; ++i)
        many.push_back({"J" + std::to_string(i), "", {0, 0, 0}, kIdentity, kIdentity});
    ASSERT_TRUE(WriteSkeleton("Many", 2, many));
    // Leaving out the last of the 256 joints gives exactly 255, the largest count that must still
    // load.
    ASSERT_TRUE(WriteSkeleton("Max", 2, std::vector<JointRecord>(many.begin(), many.end() - 1)));
    ASSERT_TRUE(WriteData("Resources/Skeletons/Huge.ske", huge.bytes));
    ASSERT_TRUE(WriteData("Resources/Skeletons/Bad.ske", FileBytes().Header("NcZ", 3).U32(0).U32(0).bytes));
    const struct
    {
        const char *name;
        std::string warning;
    } cases[] = {
        {"Huge", "Trying to load corrupted resource file 'Huge'"},
        {"Many", "Skeleton 'Many' has 256 joints: at most 255 are supported"},
        {"Bad", "Trying to load corrupted resource file 'Bad'"},
    };
    for (const auto &c : cases)
    {
        GFXSkeleton *skeleton = NewSkeleton(c.name);
        log.Clear();
        // Counting starts once the skeleton exists, so the figure is about Load, and it is read
        // before counting is switched off again. The limit is 1 MiB.
        Memory::TrackRequestedBytes(true);
        EXPECT_FALSE(skeleton->Load()) << c.name;
        EXPECT_LT(Memory::GetRequestedBytes(), 1u << 20) << c.name;
        Memory::TrackRequestedBytes(false);
        // The whole list is compared, so one warning is required and a second one would fail the
        // test as well.
        EXPECT_EQ(log.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(skeleton->GetJointCount(), 0u);
        skeleton->Release();
    }
    GFXSkeleton *max = NewSkeleton("Max");
    EXPECT_TRUE(max->Load());
    EXPECT_EQ(max->GetJointCount(), 255u);
    max->Release();

    // A record cut short, and one whose chunk runs past the end, are left out.
    FileBytes cut;
    cut.Header("NcX", 2).U32(0).U32(3);
    // This chunk is properly closed but holds only a key and one float, 8 bytes. Its length is
    // right, so the reader can skip it and still find the record behind it.
    cut.BeginChunk().U32(Crc("Short")).F32(1).EndChunk();
    Record(cut, 2, {"Whole", "", {1, 1, 1}, kIdentity, kIdentity});
    // A chunk begins with its length, so writing 1000 by hand claims far more than the four bytes
    // that are left in the file.
    cut.U32(1000).U32(Crc("Past"));
    ASSERT_TRUE(WriteData("Resources/Skeletons/Cut.ske", cut.bytes));
    GFXSkeleton *skeleton = NewSkeleton("Cut");
    ASSERT_TRUE(skeleton->Load());
    ASSERT_EQ(skeleton->GetJointCount(), 1u);
    EXPECT_EQ(skeleton->GetJointKey(0), Crc("Whole"));
    skeleton->Release();
}

TEST_F(GFXSkeletonTest, CreationFailureIsLogged)
{
    // Starts as a value that is not null, so the check below proves that a failed Create clears
    // the pointer and does not just leave it alone.
    Resource *out = reinterpret_cast<Resource *>(1);
    // Only one allocation fails, which lets the second Create in this test succeed without a
    // reset.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(GFXSkeleton::Create(&out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate skeleton"));
    ASSERT_TRUE(GFXSkeleton::Create(&out));
    EXPECT_EQ(out->GetType(), (u32)kResourceSkeleton);
    EXPECT_TRUE(out->HasFlag(Resource::kFlagSavable));
    out->Release();
}
