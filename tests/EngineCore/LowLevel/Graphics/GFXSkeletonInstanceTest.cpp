// Skeleton instances: the edit protocol, the pose through the hierarchy, overrides, scale
// inheritance, skinning against an independent reference, clones and attached transforms.
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/SkeletonInstanceReferenceData.h"

namespace
{
// The identity rotation; the order is x, y, z, w, with w last.
const Quaternion kNoTurn = {0.0f, 0.0f, 0.0f, 1.0f};

// One joint of a test skeleton. Parents are given by name, so a parent may come later in the list,
// be absent or close a loop.
struct JointDesc
{
    std::string name;
    // Empty for a root.
    std::string parent;
    // Relative to the parent: a child at (1, 0, 0) moves with the parent's position and turn.
    Vector3 translation;
    Quaternion rotation;
    Quaternion orientation;
};

// Hashes the characters without a terminating zero. It has to give the key that AddJoint stores
// for the same name, since Index finds joints through it.
u32 Key(const std::string &name)
{
    return CRC32::Compute((u32)name.size(), name.data());
}

// The angle is in radians.
Quaternion AxisAngle(const Vector3 &axis, f32 angle)
{
    Quaternion q;
    q.SetFromAxisAngle(axis, angle);
    return q;
}

void ExpectClose(const Vector3 &a, const Vector3 &b, f32 tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Equal rotations: q and -q are the same.
void ExpectSameRotation(const Quaternion &a, const Quaternion &b)
{
    // For unit quaternions the dot product is 1 for equal ones and -1 for q and -q, so its
    // absolute value is compared with 1.
    EXPECT_NEAR(std::fabs(a.Dot(b)), 1.0f, 1e-5f);
}

// Owns the skeletons that its tests build. Each carries one reference from the fixture, so a
// skeleton in use by one instance counts 2.
class GFXSkeletonInstanceTest : public KernelFixture
{
  protected:
    void TearDown() override
    {
        // Given back before the kernel fixture goes, because the skeletons come from its resource
        // factory.
        for (GFXSkeleton *s : skeletons)
            s->Release();
        KernelFixture::TearDown();
    }

    // Builds in three steps: add all names, fill each joint, then compute the bind pose. Joints
    // are looked up by key after the adding, so nothing here relies on an index matching the
    // position in the list.
    GFXSkeleton *MakeSkeleton(const std::vector<JointDesc> &joints)
    {
        GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceSkeleton));
        EXPECT_NE(skeleton, nullptr);
        for (const JointDesc &desc : joints)
            EXPECT_TRUE(skeleton->AddJoint(String(desc.name.c_str())));
        for (const JointDesc &desc : joints)
        {
            GFXSkeletonJoint &joint = skeleton->GetJoint(Index(skeleton, desc.name));
            joint.translation = desc.translation;
            joint.rotation = desc.rotation;
            joint.orientation = desc.orientation;
            // Only the key is stored, without a check that such a joint exists. That lets tests
            // build skeletons with an absent parent or a parent cycle.
            joint.parentKey = desc.parent.empty() ? GFXSkeleton::kNoParent : Key(desc.parent);
        }
        // Comes last because the bind pose is derived from the local values and parents of all
        // joints.
        skeleton->ComputeBindPose();
        skeletons.push_back(skeleton);
        return skeleton;
    }

    static u32 Index(const GFXSkeleton *skeleton, const std::string &name)
    {
        // Stays 0 when the name is missing; the failure is recorded with the name and the test
        // goes on with joint 0.
        u32 index = 0;
        EXPECT_TRUE(skeleton->FindJoint(Key(name), index)) << name;
        return index;
    }

    // A root at (1, 0, 0) turned a quarter about z, and a child one unit along its x axis.
    GFXSkeleton *Chain()
    {
        return MakeSkeleton({{"Root", "", {1.0f, 0.0f, 0.0f}, AxisAngle({0, 0, 1}, 1.5707964f), kNoTurn},
                             {"Child", "Root", {1.0f, 0.0f, 0.0f}, kNoTurn, kNoTurn}});
    }

    // Writes a local translation under a write edit, marking it dirty when asked.
    static void Write(GFXSkeletonInstance &instance, u32 joint, const Vector3 &t, bool markDirty)
    {
        // The order matters: Begin clears the dirty bit, so MarkDirty has to come inside the edit,
        // and End does the rebuild. Without the mark the local value is stored but the pose stays
        // as it was.
        instance.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
        instance.GetJoint(joint).localTranslation = t;
        if (markDirty)
            instance.MarkDirty();
        instance.EndJointEdit();
    }

    std::vector<GFXSkeleton *> skeletons;
};

TEST_F(GFXSkeletonInstanceTest, OnlyADirtyWriteEditRebuilds)
{
    GFXSkeleton *skeleton = Chain();
    const u32 root = Index(skeleton, "Root");
    GFXSkeletonInstance instance;
    instance.SetSkeleton(skeleton);
    // A copy, not a reference, as a rebuild writes into the joint itself.
    const Vector3 before = instance.GetJoint(root).translation;

    // A read edit never rebuilds, even with the dirty bit set inside it.
    instance.BeginJointEdit(GFXSkeletonInstance::kEditRead);
    instance.GetJoint(root).localTranslation = {5.0f, 0.0f, 0.0f};
    instance.MarkDirty();
    instance.EndJointEdit();
    EXPECT_EQ(instance.GetJoint(root).translation, before);
    // End clears the dirty bit even when the edit was a read and nothing was rebuilt.
    EXPECT_EQ(instance.GetState(), 0);
    EXPECT_EQ(instance.GetEditMode(), GFXSkeletonInstance::kEditNone);

    // A write edit without the dirty bit does not either.
    Write(instance, root, {6.0f, 0.0f, 0.0f}, false);
    EXPECT_EQ(instance.GetJoint(root).translation, before);

    // Begin clears a dirty bit left from before.
    instance.MarkDirty();
    instance.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
    instance.EndJointEdit();
    EXPECT_EQ(instance.GetJoint(root).translation, before);

    Write(instance, root, {7.0f, 0.0f, 0.0f}, true);
    // A root has no parent transform, so its local translation comes out unchanged. 7 differs from
    // the 5 and 6 written before, which shows that this very write took effect.
    ExpectClose(instance.GetJoint(root).translation, {7.0f, 0.0f, 0.0f});
    EXPECT_EQ(instance.GetState(), 0);
}

TEST_F(GFXSkeletonInstanceTest, AbsentParentKeyMakesARootWhoseOffsetIsIgnored)
{
    // B names a parent that is not in the skeleton. It is treated just like A, which has none, and
    // keeps its own local position.
    GFXSkeleton *skeleton = MakeSkeleton({{"A", "", {1.0f, 2.0f, 3.0f}, kNoTurn, kNoTurn},
                                          {"B", "Nowhere", {4.0f, 5.0f, 6.0f}, kNoTurn, kNoTurn},
                                          {"C", "A", {1.0f, 0.0f, 0.0f}, kNoTurn, kNoTurn}});
    GFXSkeletonInstance instance;
    instance.SetSkeleton(skeleton);
    const u32 a = Index(skeleton, "A"), b = Index(skeleton, "B"), c = Index(skeleton, "C");
    EXPECT_EQ(instance.GetJoint(a).parentIndex, GFXSkeletonJointState::kRoot);
    EXPECT_EQ(instance.GetJoint(b).parentIndex, GFXSkeletonJointState::kRoot);
    EXPECT_EQ(instance.GetJoint(c).parentIndex, a);

    instance.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
    instance.GetJoint(b).offset = {10.0f, 10.0f, 10.0f};
    // C ends at A's (1, 2, 3) plus its own (1, 0, 0) plus this offset, which is (2, 3, 3). The
    // larger offset on B, a root, changes nothing.
    instance.GetJoint(c).offset = {0.0f, 1.0f, 0.0f};
    instance.MarkDirty();
    instance.EndJointEdit();
    ExpectClose(instance.GetJoint(b).translation, {4.0f, 5.0f, 6.0f});
    // A child's offset is added after the parent transform.
    ExpectClose(instance.GetJoint(c).translation, {2.0f, 3.0f, 3.0f});
    // The box of every joint.
    ExpectClose(instance.GetJointBounds().min, {1.0f, 2.0f, 3.0f});
    // A gives the lowest corner and B the highest; C at (2, 3, 3) lies within them.
    ExpectClose(instance.GetJointBounds().max, {4.0f, 5.0f, 6.0f});
}

TEST_F(GFXSkeletonInstanceTest, OverrideFactorsBlendTowardsTheTargets)
{
    GFXSkeleton *skeleton = Chain();
    const u32 child = Index(skeleton, "Child");
    GFXSkeletonInstance instance;
    instance.SetSkeleton(skeleton);
    // The hierarchy puts the child one unit along the root's turned x axis, R(q)x = -y.
    const Vector3 hierarchyT = instance.GetJoint(child).translation;
    // Both results are copied before any override is set, because factor 0 has to give exactly
    // this pose back.
    const Quaternion hierarchyR = instance.GetJoint(child).rotation;
    ExpectClose(hierarchyT, {1.0f, -1.0f, 0.0f});

    const Vector3 targetT = {-3.0f, 4.0f, 0.5f};
    const Quaternion targetR = AxisAngle({1, 0, 0}, 2.0f);
    struct Case
    {
        // 0 keeps the hierarchy's result, 1 takes the target and values between mix the two. Half
        // way from (1, -1, 0) to (-3, 4, 0.5) is (-1, 1.5, 0.25).
        f32 factor;
        Vector3 translation;
    } cases[] = {{0.0f, hierarchyT}, {1.0f, targetT}, {0.5f, (hierarchyT + targetT) * 0.5f}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.factor);
        // All cases share one instance. The case 0.5 follows 1, so it passes only if each rebuild
        // starts from the hierarchy and not from the last overridden pose.
        instance.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
        GFXSkeletonJointState &joint = instance.GetJoint(child);
        joint.translationOverride = targetT;
        joint.translationOverrideFactor = c.factor;
        // The negated quaternion is the same rotation, so the override has to reach the target
        // whichever sign it is given.
        joint.rotationOverride = -targetR;
        joint.rotationOverrideFactor = c.factor;
        instance.MarkDirty();
        instance.EndJointEdit();
        ExpectClose(instance.GetJoint(child).translation, c.translation);
        if (c.factor == 0.0f)
            ExpectSameRotation(instance.GetJoint(child).rotation, hierarchyR);
        if (c.factor == 1.0f)
        {
            // Compared exactly: at factor 1 the translation is the target itself, with no rounding
            // left from a blend.
            EXPECT_EQ(instance.GetJoint(child).translation, targetT);
            ExpectSameRotation(instance.GetJoint(child).rotation, targetR);
        }
    }
}

TEST_F(GFXSkeletonInstanceTest, InheritedScaleNeedsAUniformParentScale)
{
    GFXSkeleton *skeleton = Chain();
    const u32 root = Index(skeleton, "Root"), child = Index(skeleton, "Child");
    // The child's own scale is (1.5, 1, 0.5) times (1, 0.5, 0.5) = (1.5, 0.5, 0.25). A uniform
    // parent scale of 2 doubles it to (3, 1, 0.5). With (2, 1, 1) the flag is set but has no
    // effect, and without the flag the parent's scale is left out.
    struct Case
    {
        Vector3 parentScale;
        bool inherit;
        Vector3 expected;
    } cases[] = {{{2.0f, 2.0f, 2.0f}, true, {3.0f, 1.0f, 0.5f}},
                 {{2.0f, 1.0f, 1.0f}, true, {1.5f, 0.5f, 0.25f}},
                 {{2.0f, 2.0f, 2.0f}, false, {1.5f, 0.5f, 0.25f}}};
    for (const Case &c : cases)
    {
        // A new instance for each case, so the inherit flag and scales of one do not carry over
        // into the next.
        GFXSkeletonInstance instance;
        instance.SetSkeleton(skeleton);
        instance.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
        instance.GetJoint(root).localScale = c.parentScale;
        instance.GetJoint(child).localScale = {1.5f, 1.0f, 0.5f};
        instance.GetJoint(child).customScale = {1.0f, 0.5f, 0.5f};
        if (c.inherit)
            instance.GetJoint(child).flags |= GFXSkeletonJointState::kFlagInheritScale;
        instance.MarkDirty();
        instance.EndJointEdit();
        ExpectClose(instance.GetJoint(child).scale, c.expected);
    }
}

TEST_F(GFXSkeletonInstanceTest, SkinMatricesFollowTheReferencePoses)
{
    for (u32 s = 0; s < kSkeletonInstanceReferenceSkeletons; ++s)
    {
        SCOPED_TRACE(s);
        std::vector<JointDesc> joints;
        for (const SkeletonInstanceReferenceJoint &j : kSkeletonInstanceReferenceJoints)
        {
            // The joints of all reference skeletons sit in one table, so each pass picks out its
            // own. The vertex table further down is filtered the same way.
            if (j.skeleton != s)
                continue;
            joints.push_back({j.name,
                              j.parent,
                              {j.translation[0], j.translation[1], j.translation[2]},
                              {j.rotation[0], j.rotation[1], j.rotation[2], j.rotation[3]},
                              {j.orientation[0], j.orientation[1], j.orientation[2], j.orientation[3]}});
        }
        GFXSkeleton *skeleton = MakeSkeleton(joints);
        GFXSkeletonInstance instance;
        instance.SetSkeleton(skeleton);
        // The bind pose skins nothing.
        for (u32 i = 0; i < instance.GetJointCount(); ++i)
        {
            // Straight after SetSkeleton the instance stands in the bind pose. A skin matrix takes
            // points from their bind position to their posed one, so here each must be the
            // identity.
            Matrix44 identity;
            identity.SetIdentity();
            for (u32 k = 0; k < 16; ++k)
                EXPECT_NEAR(instance.GetJoint(i).skinMatrix.m[k], identity.m[k], 1e-5f) << i << " " << k;
        }

        instance.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
        for (const SkeletonInstanceReferenceJoint &j : kSkeletonInstanceReferenceJoints)
        {
            if (j.skeleton != s)
                continue;
            // Found by name, because the table's order need not be the order of the joint states.
            GFXSkeletonJointState &state = instance.GetJoint(Index(skeleton, j.name));
            state.localTranslation = {j.poseTranslation[0], j.poseTranslation[1], j.poseTranslation[2]};
            state.localRotation = {j.poseRotation[0], j.poseRotation[1], j.poseRotation[2],
                                   j.poseRotation[3]};
            state.localScale = {j.poseScale, j.poseScale, j.poseScale};
        }
        // One mark after all joints are written gives a single rebuild that sees the complete
        // pose.
        instance.MarkDirty();
        instance.EndJointEdit();
        for (const SkeletonInstanceReferenceVertex &v : kSkeletonInstanceReferenceVertices)
        {
            if (v.skeleton != s)
                continue;
            // Each vertex follows one joint only, so its matrix alone must carry the bind point to
            // the posed point. The tolerance of 1e-3 is wider than the default 1e-4.
            const Matrix44 &m = instance.GetJoint(Index(skeleton, v.joint)).skinMatrix;
            ExpectClose(m.TransformPoint({v.bind[0], v.bind[1], v.bind[2]}),
                        {v.posed[0], v.posed[1], v.posed[2]}, 1e-3f);
        }
    }
}

TEST_F(GFXSkeletonInstanceTest, ClonesTakeThePoseBySkeletonAndKey)
{
    GFXSkeleton *skeleton = Chain();
    // Shares "Child" only; "Other" keeps its own pose.
    GFXSkeleton *other = MakeSkeleton({{"Base", "", {0.0f, 5.0f, 0.0f}, kNoTurn, kNoTurn},
                                       {"Child", "Base", {0.0f, 0.0f, 2.0f}, kNoTurn, kNoTurn},
                                       {"Other", "Base", {3.0f, 0.0f, 0.0f}, kNoTurn, kNoTurn}});
    // Made on the heap because instances are reference counted and AddClone keeps a reference to
    // the clone.
    GFXSkeletonInstance *master = QEL_NEW(GFXSkeletonInstance, kMemMeshes);
    GFXSkeletonInstance *same = QEL_NEW(GFXSkeletonInstance, kMemMeshes);
    GFXSkeletonInstance *foreign = QEL_NEW(GFXSkeletonInstance, kMemMeshes);
    master->SetSkeleton(skeleton);
    same->SetSkeleton(skeleton);
    foreign->SetSkeleton(other);
    EXPECT_TRUE(master->AddClone(same));
    EXPECT_TRUE(master->AddClone(foreign));
    // Copied now to show later that a joint without a counterpart in the master does not move.
    const Vector3 otherBefore = foreign->GetJoint(Index(other, "Other")).translation;

    const u32 child = Index(skeleton, "Child");
    Write(*master, child, {0.0f, 0.0f, 4.0f}, true);
    // The clone on the same skeleton receives the results as they are.
    EXPECT_EQ(same->GetJoint(child).translation, master->GetJoint(child).translation);
    // Compared exactly and not within a tolerance, since a clone on the same skeleton gets the
    // finished matrices instead of computing its own.
    for (u32 k = 0; k < 16; ++k)
        EXPECT_EQ(same->GetJoint(child).skinMatrix.m[k], master->GetJoint(child).skinMatrix.m[k]);
    // The other one rebuilds from its own hierarchy.
    const GFXSkeletonJointState &foreignChild = foreign->GetJoint(Index(other, "Child"));
    // The local value travels by key, so (0, 0, 4) replaces the clone's own (0, 0, 2). Its parent
    // is still Base at (0, 5, 0), which the master does not have, and the sum is (0, 5, 4).
    EXPECT_EQ(foreignChild.localTranslation, (Vector3{0.0f, 0.0f, 4.0f}));
    ExpectClose(foreignChild.translation, {0.0f, 5.0f, 4.0f});
    EXPECT_EQ(foreign->GetJoint(Index(other, "Other")).translation, otherBefore);
    // The edit that the master runs on its clone must be closed again by the time the master's own
    // edit ends.
    EXPECT_EQ(foreign->GetEditMode(), GFXSkeletonInstance::kEditNone);

    master->Release();
    same->Release();
    foreign->Release();
}

TEST_F(GFXSkeletonInstanceTest, AddCloneKeepsOneEntryAndRefusesCycles)
{
    GFXSkeleton *skeleton = Chain();
    GFXSkeletonInstance *a = QEL_NEW(GFXSkeletonInstance, kMemMeshes);
    GFXSkeletonInstance *b = QEL_NEW(GFXSkeletonInstance, kMemMeshes);
    GFXSkeletonInstance *c = QEL_NEW(GFXSkeletonInstance, kMemMeshes);
    for (GFXSkeletonInstance *i : {a, b, c})
        i->SetSkeleton(skeleton);

    EXPECT_TRUE(a->AddClone(b));
    // A second add of the same clone is refused and takes no further reference: b counts 2, one
    // for the test and one for a.
    EXPECT_FALSE(a->AddClone(b));
    EXPECT_EQ(a->GetCloneCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 2u);

    EXPECT_TRUE(b->AddClone(c));
    // With a to b to c in place, this tries a cycle of one, then of two, then of three through b.
    // Clones are held by reference, so a closed ring would keep its members alive for good.
    EXPECT_FALSE(a->AddClone(a));
    EXPECT_FALSE(b->AddClone(a));
    EXPECT_FALSE(c->AddClone(a));
    // A refused add must not leave a reference or an entry behind.
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(c->GetCloneCount(), 0u);

    a->RemoveClone(b);
    EXPECT_EQ(a->GetCloneCount(), 0u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    // With the link gone the other direction is no cycle.
    EXPECT_TRUE(c->AddClone(a));
    // The chain is now b to c to a. Each release gives up the test's own reference; those held for
    // clones go with the instance that holds them.
    for (GFXSkeletonInstance *i : {a, b, c})
        i->Release();
}

TEST_F(GFXSkeletonInstanceTest, AttachedTransformsTakeTheJointPoseAsParentSpace)
{
    GFXSkeleton *skeleton = Chain();
    const u32 child = Index(skeleton, "Child");
    GFXSkeletonInstance instance;
    instance.SetSkeleton(skeleton);
    Transform attached;
    // Cleared first, so that the dirty bit checked at the end can only come from the rebuild.
    attached.flags &= ~(u32)Transform::kDirty;
    instance.GetJoint(child).attachedTransforms.Add(&attached);
    // The list entry and the flag are set together, and the transform is then written when the
    // next dirty edit ends.
    instance.GetJoint(child).flags |= GFXSkeletonJointState::kFlagAttached;

    instance.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
    instance.GetJoint(child).localScale = {2.0f, 3.0f, 4.0f};
    instance.MarkDirty();
    instance.EndJointEdit();
    const GFXSkeletonJointState &joint = instance.GetJoint(child);
    EXPECT_EQ(attached.translation, joint.translation);
    ExpectSameRotation(attached.rotation, joint.rotation);
    // The scale is not uniform, so mixed-up axes would show. The root's scale is left alone, and
    // the transform receives the child's (2, 3, 4) as it is.
    EXPECT_EQ(attached.scale, (Vector3{2.0f, 3.0f, 4.0f}));
    EXPECT_TRUE(attached.flags & Transform::kHasScale);
    EXPECT_TRUE(attached.flags & Transform::kDirty);
}

TEST_F(GFXSkeletonInstanceTest, ParentCyclesEndTheRebuild)
{
    // Each joint's parent is the next one and R leads back to P, so no joint is a root to start
    // from. ComputeBindPose inside MakeSkeleton meets the loop first, then SetSkeleton; both have
    // to return.
    GFXSkeleton *skeleton = MakeSkeleton({{"P", "Q", {1.0f, 0.0f, 0.0f}, kNoTurn, kNoTurn},
                                          {"Q", "R", {0.0f, 1.0f, 0.0f}, kNoTurn, kNoTurn},
                                          {"R", "P", {0.0f, 0.0f, 1.0f}, kNoTurn, kNoTurn}});
    GFXSkeletonInstance instance;
    instance.SetSkeleton(skeleton);
    for (u32 i = 0; i < instance.GetJointCount(); ++i)
    {
        // The parents all exist, so the links are kept and not turned into roots. The rebuild has
        // to end by itself, with every joint marked as computed and its position finite.
        EXPECT_NE(instance.GetJoint(i).parentIndex, GFXSkeletonJointState::kRoot);
        EXPECT_TRUE(std::isfinite(instance.GetJoint(i).translation.x));
        EXPECT_TRUE(instance.GetJoint(i).flags & GFXSkeletonJointState::kFlagComputed);
    }
}

TEST_F(GFXSkeletonInstanceTest, AnotherSkeletonRebuildsTheStatesAndTheSameOneKeepsThem)
{
    GFXSkeleton *skeleton = Chain();
    GFXSkeleton *single = MakeSkeleton({{"Only", "", {0.0f, 0.0f, 0.0f}, kNoTurn, kNoTurn}});
    GFXSkeletonInstance instance;
    instance.SetSkeleton(skeleton);
    // One reference from the fixture and one from the instance.
    EXPECT_EQ(skeleton->GetRefCount(), 2u);
    Write(instance, 0, {9.0f, 9.0f, 9.0f}, true);
    // Setting the skeleton that is already set must not rebuild the states, or the written (9, 9,
    // 9) would fall back to the bind pose.
    instance.SetSkeleton(skeleton);
    EXPECT_EQ(instance.GetJoint(0).localTranslation, (Vector3{9.0f, 9.0f, 9.0f}));

    instance.SetSkeleton(single);
    EXPECT_EQ(instance.GetJointCount(), 1u);
    // The instance let go of the old skeleton when it took the new one, which leaves the fixture's
    // reference.
    EXPECT_EQ(skeleton->GetRefCount(), 1u);
    // Null is a valid argument: it removes the joint states and releases the skeleton.
    instance.SetSkeleton(nullptr);
    EXPECT_EQ(instance.GetJointCount(), 0u);
    EXPECT_EQ(single->GetRefCount(), 1u);
}
} // namespace
