// The script package "shape": the joints of a skinned shape named and read in each space,
// override translations and rotations blended in at once, custom scales and offsets, the
// inherit flag, clone links (cycles refused) and the object bounds every joint write flags.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EngineCore/HighLevel/AI/API/ScriptCaseFixture.h"
#include "EngineCore/HighLevel/AI/API/ShapeScriptFixture.h"

namespace
{
class AIScriptAPI_ShapeSkeletonTest : public ShapeScriptFixture
{
  protected:
    void SetUp() override
    {
        ShapeScriptFixture::SetUp();
        recorded.clear();
        lua_register(L, "record", Record);
        skinned->transform.SetTranslation({5.0f, 0.0f, 0.0f}, Transform::kParentSpace);
        skinned->state &= ~Object::kStateBoundsDirty;
    }
    // Runs the code with s naming the skinned object; what record ( ... ) kept.
    std::vector<f32> Numbers(const std::string &code)
    {
        recorded.clear();
        RunOne("local s = tagged ( 'skinned' ) " + code);
        return recorded;
    }
    static void ExpectNear(const std::vector<f32> &got, const Vector3 &want, const std::string &what)
    {
        ASSERT_EQ(got.size(), 3u) << what;
        EXPECT_NEAR(got[0], want.x, 1e-4f) << what;
        EXPECT_NEAR(got[1], want.y, 1e-4f) << what;
        EXPECT_NEAR(got[2], want.z, 1e-4f) << what;
    }
    bool BoundsDirty() const { return (skinned->state & Object::kStateBoundsDirty) != 0; }

    static std::vector<f32> recorded;
    static int Record(lua_State *state)
    {
        for (int i = 1; i <= lua_gettop(state); ++i)
            recorded.push_back(f32(lua_tonumber(state, i)));
        return 0;
    }
};
std::vector<f32> AIScriptAPI_ShapeSkeletonTest::recorded;
} // namespace

TEST_F(AIScriptAPI_ShapeSkeletonTest, NamesAndParents)
{
    const std::string first = skeleton->GetJoint(0).name.GetBuffer();
    EXPECT_EQ(RunOne("local s = tagged ( 'skinned' ) trace ( shape.getSkeletonName ( s ), "
                     "shape.getSkeletonJointCount ( s ), shape.getSkeletonJointNameAt ( s, 256 ) ) "
                     "trace ( shape.getSkeletonJointParentJointName ( s, 'Head' ), "
                     "shape.getSkeletonJointParentJointName ( s, 'Spine' ), "
                     "shape.getSkeletonJointParentJointName ( s, 'Hips' ) )"),
              "Looks/Bones 3 " + first + " | Spine Hips ");
}

TEST_F(AIScriptAPI_ShapeSkeletonTest, JointsReadInEachSpace)
{
    const Vector3 head = Pose(skinned, "Head").translation;
    ExpectNear(Numbers("record ( shape.getSkeletonJointTranslation ( s, 'Head', 2 ) )"), head, "local");
    ExpectNear(Numbers("record ( shape.getSkeletonJointTranslation ( s, 'Head', 5 ) )"), head, "space 5");
    const Vector3 moved = {head.x + 5.0f, head.y, head.z};
    ExpectNear(Numbers("record ( shape.getSkeletonJointTranslation ( s, 'Head', 0 ) )"), moved, "global");
    ExpectNear(Numbers("record ( shape.getSkeletonJointTranslation ( s, 'Head', 1 ) )"), moved, "parent");

    // A joint turned 90 degrees about Y: its axes in local space, and in global space under
    // an object turned back by the same angle.
    Numbers("shape.overrideSkeletonJointRotation ( s, 'Hips', 0, 90, 0, 2, 1 )");
    const std::vector<f32> local = Numbers("record ( shape.getSkeletonJointXAxis ( s, 'Hips', 2 ) ) "
                                           "record ( shape.getSkeletonJointYAxis ( s, 'Hips', 2 ) ) "
                                           "record ( shape.getSkeletonJointRotation ( s, 'Hips', 2 ) )");
    ASSERT_EQ(local.size(), 9u);
    EXPECT_NEAR(std::fabs(local[0]), 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(local[2]), 1.0f, 1e-4f);
    ExpectNear({local[3], local[4], local[5]}, {0.0f, 1.0f, 0.0f}, "y axis");
    ExpectNear({local[6], local[7], local[8]}, {0.0f, 90.0f, 0.0f}, "rotation");
    Quaternion back;
    back.SetFromEulerAngles(0.0f, 90.0f * 0.017453292f, 0.0f);
    skinned->transform.SetRotation(back, Transform::kParentSpace);
    ExpectNear(Numbers("record ( shape.getSkeletonJointXAxis ( s, 'Hips', 0 ) )"), {1.0f, 0.0f, 0.0f},
               "global x");
    ExpectNear(Numbers("record ( shape.getSkeletonJointRotation ( s, 'Hips', 1 ) )"), {0.0f, 0.0f, 0.0f},
               "parent rotation");
}

TEST_F(AIScriptAPI_ShapeSkeletonTest, OverridesBlendAtOnceAndFactorZeroRestores)
{
    const Vector3 before = Pose(skinned, "Head").translation;
    Numbers("shape.overrideSkeletonJointTranslation ( s, 'Head', 10, 0, 0, 2, 0.5 )");
    const Vector3 halfway = Pose(skinned, "Head").translation;
    EXPECT_NEAR(halfway.x, before.x + 0.5f * (10.0f - before.x), 1e-4f);
    EXPECT_NEAR(halfway.y, before.y * 0.5f, 1e-4f);
    EXPECT_TRUE(BoundsDirty());
    Numbers("shape.overrideSkeletonJointTranslation ( s, 'Head', 10, 0, 0, 2, 0 )");
    EXPECT_NEAR(Pose(skinned, "Head").translation.x, before.x, 1e-5f);
    EXPECT_NEAR(Pose(skinned, "Head").translation.y, before.y, 1e-5f);

    // A global target is carried into the object's space first.
    Numbers("shape.overrideSkeletonJointTranslation ( s, 'Head', 15, 0, 0, 0, 2 )");
    EXPECT_NEAR(Pose(skinned, "Head").translation.x, 10.0f, 1e-4f);
    EXPECT_EQ(Pose(skinned, "Head").translationOverrideFactor, 1.0f);

    // With factor 1 the pose rotation is the override, for any joint.
    for (const char *joint : {"Hips", "Spine", "Head"})
    {
        const std::string name = std::string("'") + joint + "'";
        ExpectNear(Numbers("shape.overrideSkeletonJointRotation ( s, " + name +
                           ", 0, 30, 0, 2, 1 ) "
                           "record ( shape.getSkeletonJointRotation ( s, " +
                           name + ", 2 ) )"),
                   {0.0f, 30.0f, 0.0f}, joint);
    }
}

TEST_F(AIScriptAPI_ShapeSkeletonTest, ScalesOffsetsAndTheInheritFlag)
{
    const Vector3 hips = Pose(skinned, "Hips").translation;
    const Vector3 spine = Pose(skinned, "Spine").translation;
    // Root joints do not use the custom translation; others add it.
    Numbers("shape.setSkeletonJointTranslation ( s, 'Hips', 0, 4, 0 )");
    EXPECT_NEAR(Pose(skinned, "Hips").translation.y, hips.y, 1e-5f);
    Numbers("shape.setSkeletonJointTranslation ( s, 'Spine', 0, 4, 0 )");
    EXPECT_NEAR(Pose(skinned, "Spine").translation.y, spine.y + 4.0f, 1e-4f);

    Numbers("shape.setSkeletonJointCustomScale ( s, 'Spine', 1, 2, 3 )");
    EXPECT_EQ(Pose(skinned, "Spine").customScale.z, 3.0f);
    Numbers("shape.setSkeletonJointScale ( s, 'Spine', 4, 5, 6 )");
    EXPECT_EQ(Pose(skinned, "Spine").customScale.y, 5.0f);
    Numbers("shape.setSkeletonJointUniformScale ( s, 'Head', 2 )");
    EXPECT_EQ(Pose(skinned, "Head").customScale.x, 2.0f);
    EXPECT_EQ(Pose(skinned, "Head").customScale.z, 2.0f);

    // The value the joint has already: no rebuild (a pose value planted here stays) and no
    // flag; the other value: a rebuild and the flag.
    GFXSkeletonJointState &head = Pose(skinned, "Head");
    const bool inherits = (head.flags & GFXSkeletonJointState::kFlagInheritScale) != 0;
    head.translation.x = 1234.0f;
    skinned->state &= ~Object::kStateBoundsDirty;
    Numbers(std::string("shape.setSkeletonJointInheritsParentUniformScale ( s, 'Head', ") +
            (inherits ? "true" : "false") + " )");
    EXPECT_EQ(head.translation.x, 1234.0f);
    EXPECT_FALSE(BoundsDirty());
    Numbers(std::string("shape.setSkeletonJointInheritsParentUniformScale ( s, 'Head', ") +
            (inherits ? "false" : "true") + " )");
    EXPECT_NE(head.translation.x, 1234.0f);
    EXPECT_TRUE(BoundsDirty());
    EXPECT_NE((head.flags & GFXSkeletonJointState::kFlagInheritScale) != 0, inherits);

    // The hidden rotation setter only flags the bounds.
    skinned->state &= ~Object::kStateBoundsDirty;
    head.translation.x = 1234.0f;
    Numbers("shape.setSkeletonJointRotation ( s, 'Head', 10, 20, 30 )");
    EXPECT_EQ(head.translation.x, 1234.0f);
    EXPECT_TRUE(BoundsDirty());
    // A joint that is not there changes nothing.
    skinned->state &= ~Object::kStateBoundsDirty;
    Numbers("shape.setSkeletonJointRotation ( s, 'Neck', 10, 20, 30 ) "
            "shape.overrideSkeletonJointRotation ( s, 'Neck', 0, 30, 0, 2, 1 )");
    EXPECT_FALSE(BoundsDirty());
}

TEST_F(AIScriptAPI_ShapeSkeletonTest, CloneLinksFollowTheMasterAndRefuseCycles)
{
    GFXSkeletonInstance *master = Shape(skinned)->GetMeshInstance()->GetSkeletonInstance();
    GFXSkeletonInstance *clone = Shape(twin)->GetMeshInstance()->GetSkeletonInstance();
    // Not skinned, itself as its master, or the wrong way round once linked: refused.
    RunOne("local s = tagged ( 'skinned' ) local t = tagged ( 'twin' ) "
           "shape.addSkeletonCloneModifier ( h, s ) shape.addSkeletonCloneModifier ( s, h ) "
           "shape.addSkeletonCloneModifier ( s, s ) shape.addSkeletonCloneModifier ( t, s ) "
           "shape.addSkeletonCloneModifier ( s, t ) shape.addSkeletonCloneModifier ( t, s )");
    ASSERT_EQ(master->GetCloneCount(), 1u);
    EXPECT_EQ(master->GetClone(0), clone);
    EXPECT_EQ(clone->GetCloneCount(), 0u);

    // The clone follows from the master's next rebuild.
    Numbers("shape.overrideSkeletonJointTranslation ( s, 'Head', 3, 3, 3, 2, 1 )");
    EXPECT_NEAR(Pose(twin, "Head").translation.x, 3.0f, 1e-5f);
    EXPECT_NEAR(Pose(twin, "Head").translation.z, 3.0f, 1e-5f);
}
