// The script package "dynamics", its joints from Lua against the scene's physics world: the
// creation rules and names, the values of a new joint, the library joints built at the next
// stepped frame, the conversions and clamps of the setters, anchors and axes given in the
// three spaces, and setters that find no joint of their kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EngineCore/HighLevel/AI/API/DynamicsScriptFixture.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
class AIScriptAPI_DynamicsJointsTest : public DynamicsScriptFixture
{
  protected:
    DYNJoint *Joint(const Object *owner, const char *name) const
    {
        return Controller(owner)->FindJoint(CRC32::ComputeString(name));
    }
    static Vector3 JointVector(const DYNJoint *joint, u32 offset)
    {
        return {joint->data[offset], joint->data[offset + 1], joint->data[offset + 2]};
    }
};

Vector3 FromJoint(void (*get)(dJointID, dVector3), dJointID joint)
{
    dVector3 v;
    get(joint, v);
    return {f32(v[0]), f32(v[1]), f32(v[2])};
}
} // namespace

TEST_F(AIScriptAPI_DynamicsJointsTest, JointsAreNamedByTheirKeysAndNeedABodyAndAFreeName)
{
    // A controller without a body kind (made in C++) takes no joint; nor does an object
    // without a controller or a bad handle.
    ASSERT_TRUE(crate->CreateDYNController());
    EXPECT_EQ(Lua("trace ( dynamics.createBallJoint ( c, b, 'j' ), dynamics.createHingeJoint ( p, b, 'j' ), "
                  "dynamics.createSliderJoint ( nil, b, 'j' ), "
                  "dynamics.createUniversalJoint ( testPackage.handle ( 3 ), b, 'j' ) )"),
              "false false false false");

    Lua("dynamics.createSphereBody ( b, 0.5 ) dynamics.createSphereBody ( w, 0.5 )");
    EXPECT_EQ(Controller(ball)->changes & DYNController::kDYNChangeJoints, 0u);
    EXPECT_EQ(Lua("trace ( dynamics.createHingeJoint ( b, w, 'hinge' ), dynamics.createHingeJoint ( b, w, "
                  "'hinge' ) )"),
              "true false");
    EXPECT_NE(Controller(ball)->changes & DYNController::kDYNChangeJoints, 0u);
    // Two names of one CRC-32 name one joint.
    ASSERT_EQ(CRC32::ComputeString("plumless"), CRC32::ComputeString("buckeroo"));
    EXPECT_EQ(Lua("trace ( dynamics.createSliderJoint ( b, w, 'plumless' ), "
                  "dynamics.createBallJoint ( b, w, 'buckeroo' ) ) dynamics.destroyJoint ( b, 'buckeroo' )"),
              "true false");
    EXPECT_EQ(Joint(ball, "plumless"), nullptr);
    // A joint named nil is the joint named "".
    EXPECT_EQ(Lua("trace ( dynamics.createBallJoint ( b, w, nil ), dynamics.createBallJoint ( b, w, '' ) ) "
                  "dynamics.setBallJointAnchor ( b, '', 1, 2, 3, 2 )"),
              "true false");
    ASSERT_NE(Controller(ball)->FindJoint(0), nullptr);
    EXPECT_EQ(JointVector(Controller(ball)->FindJoint(0), 0), (Vector3{1, 2, 3}));

    // The ball joint takes the other object only when it has a controller, else the world; the
    // hinge-2 joint needs one; the others take whatever object the handle names.
    EXPECT_EQ(
        Lua("trace ( dynamics.createBallJoint ( b, p, 'toWorld' ), dynamics.createHinge2Joint ( b, p, 'h2' "
            "), "
            "dynamics.createHinge2Joint ( b, nil, 'h2' ), dynamics.createHinge2Joint ( b, w, 'h2' ), "
            "dynamics.createSliderJoint ( b, p, 'slider' ), dynamics.createUniversalJoint ( b, 7, 'u' ) )"),
        "true false false true true true");
    EXPECT_EQ(Joint(ball, "toWorld")->other, nullptr);
    EXPECT_EQ(Joint(ball, "h2")->other, wheel);
    EXPECT_EQ(Joint(ball, "slider")->other, plain);
    EXPECT_EQ(Joint(ball, "u")->other, nullptr);
    EXPECT_EQ(Joint(ball, "hinge")->other, wheel);

    // The ball's world joints are built at the next stepped frame; the slider waits for the
    // plain object's body.
    Frames(1);
    EXPECT_NE(Joint(ball, "toWorld")->joint, nullptr);
    EXPECT_NE(Joint(ball, "u")->joint, nullptr);
    EXPECT_EQ(Joint(ball, "slider")->joint, nullptr);
    // Destroying a joint takes its library joint with it.
    const int attached = dBodyGetNumJoints(Controller(ball)->body);
    Lua("dynamics.destroyJoint ( b, 'toWorld' ) dynamics.destroyJoint ( p, 'u' ) dynamics.destroyJoint ( b, "
        "'none' )");
    EXPECT_EQ(Joint(ball, "toWorld"), nullptr);
    EXPECT_NE(Joint(ball, "u"), nullptr);
    EXPECT_EQ(dBodyGetNumJoints(Controller(ball)->body), attached - 1);
}

TEST_F(AIScriptAPI_DynamicsJointsTest, NewJointsHoldTheirDefaultsAndAreBuiltInGlobalSpace)
{
    Lua("for _, o in { b, w, t } do dynamics.createSphereBody ( o, 0.5 ) end "
        "dynamics.createHingeJoint ( b, w, 'hinge' ) dynamics.createBallJoint ( b, nil, 'ball' ) "
        "dynamics.createSliderJoint ( t, nil, 'slider' ) dynamics.createSliderJoint ( b, w, 'toWheel' ) "
        "dynamics.createHinge2Joint ( t, w, 'wheel' ) dynamics.createUniversalJoint ( b, w, 'cross' )");
    const f32 inf = HUGE_VALF;
    const DYNJoint *hinge = Joint(ball, "hinge");
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->kind, DYNJoint::kHinge);
    EXPECT_EQ(JointVector(hinge, 0), (Vector3{}));
    EXPECT_EQ(JointVector(hinge, 3), (Vector3{0, 1, 0}));
    const f32 limits[] = {-inf, inf, 0.5f, 0.01f};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(hinge->data[6 + i], limits[i]) << i;
    EXPECT_EQ(JointVector(Joint(ball, "ball"), 0), (Vector3{}));
    // A slider without another object points along its object's own y; with one, at it.
    const DYNJoint *slider = Joint(turned, "slider");
    EXPECT_EQ(JointVector(slider, 0), (Vector3{0, 1, 0}));
    EXPECT_EQ(slider->data[7], 0.0f);
    EXPECT_VECTOR_NEAR(JointVector(Joint(ball, "toWheel"), 0), (Vector3{1, 0, 0}), 1e-6f);
    // The universal joint's anchor lies midway, its axes along global y and x.
    const DYNJoint *cross = Joint(ball, "cross");
    EXPECT_VECTOR_NEAR(JointVector(cross, 0), (Vector3{1.5f, 0, 0}), 1e-6f);
    EXPECT_EQ(JointVector(cross, 6), (Vector3{1, 0, 0}));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(cross->data[13 + i], limits[i]) << i;
    // The turned object keeps the hinge-2 values in its own axes, its scale left out: global
    // x is its -z, and the midpoint (3.5 along global x) lies 3.5 along its -z.
    const DYNJoint *wheelJoint = Joint(turned, "wheel");
    EXPECT_VECTOR_NEAR(JointVector(wheelJoint, 0), (Vector3{0, 0, -3.5f}), 1e-5f);
    EXPECT_VECTOR_NEAR(JointVector(wheelJoint, 3), (Vector3{0, 1, 0}), 1e-6f);
    EXPECT_VECTOR_NEAR(JointVector(wheelJoint, 6), (Vector3{0, 0, -1}), 1e-6f);
    const f32 hinge2[] = {0.5f, 0.0f, -inf, inf, 0.5f, 0.01f, 0.0f, 0.0f};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(wheelJoint->data[9 + i], hinge2[i]) << i;

    // The next stepped frame builds them on both bodies (or the world), anchors and axes
    // turned back into global space.
    Frames(1);
    EXPECT_EQ(Controller(ball)->changes & DYNController::kDYNChangeJoints, 0u);
    dJointID built = hinge->joint;
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(dJointGetType(built), dJointTypeHinge);
    EXPECT_EQ(dJointGetBody(built, 0), Controller(ball)->body);
    EXPECT_EQ(dJointGetBody(built, 1), Controller(wheel)->body);
    EXPECT_VECTOR_NEAR(FromJoint(dJointGetHingeAnchor, built), (Vector3{0, 2, 0}), 1e-4f);
    EXPECT_VECTOR_NEAR(FromJoint(dJointGetHingeAxis, built), (Vector3{0, 1, 0}), 1e-4f);
    ASSERT_NE(Joint(ball, "ball")->joint, nullptr);
    EXPECT_EQ(dJointGetBody(Joint(ball, "ball")->joint, 1), nullptr);
    dJointID wheelBuilt = wheelJoint->joint;
    ASSERT_NE(wheelBuilt, nullptr);
    EXPECT_EQ(dJointGetType(wheelBuilt), dJointTypeHinge2);
    EXPECT_VECTOR_NEAR(FromJoint(dJointGetHinge2Anchor, wheelBuilt), (Vector3{-0.5f, 2, 0}), 1e-4f);
    EXPECT_VECTOR_NEAR(FromJoint(dJointGetHinge2Axis2, wheelBuilt), (Vector3{1, 0, 0}), 1e-4f);
    EXPECT_EQ(dJointGetType(slider->joint), dJointTypeSlider);
    EXPECT_VECTOR_NEAR(FromJoint(dJointGetSliderAxis, slider->joint), (Vector3{0, 1, 0}), 1e-4f);
    EXPECT_EQ(dJointGetType(cross->joint), dJointTypeUniversal);
}

TEST_F(AIScriptAPI_DynamicsJointsTest, SettersConvertDegreesAndTheControllerClamps)
{
    // Two bodies in motion without gravity, so that their joints are stepped.
    Lua("for _, o in { b, w } do dynamics.createSphereBody ( o, 0.5 ) dynamics.enableDynamics ( o, true ) "
        "dynamics.enableGravity ( o, false ) end "
        "dynamics.createHingeJoint ( b, w, 'hinge' ) dynamics.createHinge2Joint ( b, w, 'h2' ) "
        "dynamics.createSliderJoint ( b, w, 'slider' ) dynamics.createUniversalJoint ( b, w, 'u' )");
    const f32 pi = 3.1415927f;
    struct
    {
        const char *setter, *joint, *value;
        u32 offset;
        f32 stored;
    } cases[] = {
        {"setHingeJointAxisAngleLimitMin", "hinge", "-270", 6, -pi},
        {"setHingeJointAxisAngleLimitMin", "hinge", "45", 6, 0.7853982f},
        {"setHingeJointAxisAngleLimitMax", "hinge", "400", 7, pi},
        {"setHingeJointAxisAngleLimitERP", "hinge", "2", 8, 1.0f},
        {"setHingeJointAxisAngleLimitERP", "hinge", "-1", 8, 0.0f},
        {"setHingeJointAxisAngleLimitCFM", "hinge", "0.25", 9, 0.25f},
        {"setHinge2JointAxis1SuspensionERP", "h2", "1.5", 9, 1.0f},
        {"setHinge2JointAxis1SuspensionCFM", "h2", "0.125", 10, 0.125f},
        {"setHinge2JointAxis1AngleLimitMin", "h2", "-90", 11, -1.5707964f},
        {"setHinge2JointAxis1AngleMin", "h2", "-45", 11, -0.7853982f},
        {"setHinge2JointAxis1AngleLimitMax", "h2", "30", 12, 0.5235988f},
        {"setHinge2JointAxis1AngleMax", "h2", "720", 12, pi},
        {"setHinge2JointAxis1AngleLimitERP", "h2", "-3", 13, 0.0f},
        {"setHinge2JointAxis1AngleLimitCFM", "h2", "3", 14, 1.0f},
        {"setHinge2JointAxis2MotorSpeedLimit", "h2", "-180", 15, -pi},
        {"setHinge2JointAxis2MotorSpeedLimit", "h2", "720", 15, 4 * pi},
        {"setHinge2JointAxis2MotorAcceleration", "h2", "-10", 16, 0.0f},
        {"setHinge2JointAxis2MotorAcceleration", "h2", "90", 16, 1.5707964f},
        {"setSliderJointAxisExtensionLimitMin", "slider", "-5", 3, -5.0f},
        {"setSliderJointAxisExtensionLimitMax", "slider", "7", 4, 7.0f},
        {"setSliderJointAxisExtensionLimitERP", "slider", "0.75", 5, 0.75f},
        {"setSliderJointAxisExtensionLimitCFM", "slider", "-0.5", 6, 0.0f},
        {"setSliderJointAxisExtensionLimitBounce", "slider", "9", 7, 1.0f},
        {"setUniversalJointAxis1AngleLimitMin", "u", "-60", 9, -1.0471976f},
        {"setUniversalJointAxis1AngleLimitMax", "u", "60", 10, 1.0471976f},
        {"setUniversalJointAxis1AngleLimitERP", "u", "0.5", 11, 0.5f},
        {"setUniversalJointAxis1AngleLimitCFM", "u", "2", 12, 1.0f},
        {"setUniversalJointAxis2AngleLimitMin", "u", "-200", 13, -pi},
        {"setUniversalJointAxis2AngleLimitMax", "u", "10", 14, 0.17453292f},
        {"setUniversalJointAxis2AngleLimitERP", "u", "-1", 15, 0.0f},
        {"setUniversalJointAxis2AngleLimitCFM", "u", "0.5", 16, 0.5f},
    };
    for (const auto &c : cases)
    {
        DYNJoint *joint = Joint(ball, c.joint);
        joint->paramsChanged = 0;
        Lua(std::string("dynamics.") + c.setter + " ( b, '" + c.joint + "', " + c.value + " )");
        EXPECT_NEAR(joint->data[c.offset], c.stored, 1e-5f) << c.setter << " " << c.value;
        EXPECT_EQ(joint->paramsChanged, 1) << c.setter;
    }

    // Built at the next stepped frame with the values set so far.
    DYNJoint *hinge = Joint(ball, "hinge");
    Frames(1);
    ASSERT_NE(hinge->joint, nullptr);
    EXPECT_EQ(hinge->paramsChanged, 0);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamHiStop), pi, 1e-5f);

    // A missing joint, a joint of another kind or an object without a controller: nothing.
    f32 before[DYNJoint::kValueCount];
    for (u32 i = 0; i < DYNJoint::kValueCount; ++i)
        before[i] = hinge->data[i];
    Lua("dynamics.setSliderJointAxisExtensionLimitMin ( b, 'hinge', 3 ) "
        "dynamics.setHinge2JointAxis1AngleLimitMax ( b, 'hinge', 3 ) dynamics.setBallJointAnchor ( b, "
        "'hinge', 1, 1, 1, 2 ) "
        "dynamics.setHingeJointAxisAngleLimitMin ( b, 'missing', 10 ) "
        "dynamics.setHingeJointAxisAngleLimitMin ( p, 'hinge', 10 ) "
        "dynamics.setHingeJointAxis ( w, 'hinge', 1, 0, 0, 2 ) dynamics.setHingeJointAnchor ( nil, 'hinge', "
        "1, 0, 0, 2 )");
    EXPECT_EQ(hinge->paramsChanged, 0);
    for (u32 i = 0; i < DYNJoint::kValueCount; ++i)
        EXPECT_EQ(hinge->data[i], before[i]) << i;

    // A changed limit reaches the built joint at the next stepped frame.
    Lua("dynamics.setHingeJointAxisAngleLimitMax ( b, 'hinge', 30 ) dynamics.setHingeJointAxisAngleLimitERP "
        "( b, 'hinge', 0.2 )");
    EXPECT_EQ(hinge->paramsChanged, 1);
    Frames(1);
    EXPECT_EQ(hinge->paramsChanged, 0);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamHiStop), 0.5235988f, 1e-5f);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamStopERP), 0.2f, 1e-5f);
}

TEST_F(AIScriptAPI_DynamicsJointsTest, AnchorsAndAxesAreKeptInTheObjectsAxesWithoutScale)
{
    Lua("for _, o in { t, c } do dynamics.createSphereBody ( o, 0.5 ) end "
        "dynamics.createHingeJoint ( t, nil, 'th' ) dynamics.createHingeJoint ( c, nil, 'ch' )");
    const DYNJoint *th = Joint(turned, "th");
    const DYNJoint *ch = Joint(crate, "ch");
    struct
    {
        const char *call;
        const DYNJoint *joint;
        u32 offset;
        Vector3 stored;
    } cases[] = {
        // Local space, and any space past it: unchanged.
        {"dynamics.setHingeJointAnchor ( t, 'th', 1, 2, 3, 2 )", th, 0, {1, 2, 3}},
        {"dynamics.setHingeJointAnchor ( t, 'th', 4, 5, 6, 9 )", th, 0, {4, 5, 6}},
        // Global space: the point 1 along global z from the turned object is 1 along its x,
        // whatever its scale of 2; a direction is only turned.
        {"dynamics.setHingeJointAnchor ( t, 'th', -4, 2, 1, 0 )", th, 0, {1, 0, 0}},
        {"dynamics.setHingeJointAxis ( t, 'th', 1, 0, 0, 0 )", th, 3, {0, 0, -1}},
        // Parent space: the crate sits at (1, 0, 0) in its parent's axes and is not turned
        // within them.
        {"dynamics.setHingeJointAnchor ( c, 'ch', 1, 0, 1, 1 )", ch, 0, {0, 0, 1}},
        {"dynamics.setHingeJointAxis ( c, 'ch', 0, 0, 2, 1 )", ch, 3, {0, 0, 2}},
        // Turned's parent space is the global space: the global point of the case above.
        {"dynamics.setHingeJointAnchor ( t, 'th', -4, 2, 1, 1 )", th, 0, {1, 0, 0}},
    };
    for (const auto &c : cases)
    {
        Lua(c.call);
        EXPECT_VECTOR_NEAR(JointVector(c.joint, c.offset), c.stored, 1e-5f);
    }

    // Built, the joint keeps its anchor and axis when they are set again.
    Lua("dynamics.setHingeJointAnchor ( t, 'th', 0, 0, 0, 2 ) dynamics.setHingeJointAxis ( t, 'th', 0, 1, 0, "
        "2 )");
    Frames(1);
    ASSERT_NE(th->joint, nullptr);
    const Vector3 anchor = FromJoint(dJointGetHingeAnchor, th->joint);
    EXPECT_VECTOR_NEAR(anchor, turned->transform.GetGlobalTranslation(), 1e-4f);
    Lua("dynamics.setHingeJointAnchor ( t, 'th', 1, 1, 1, 2 ) dynamics.setHingeJointAxis ( t, 'th', 1, 0, 0, "
        "2 )");
    Frames(1);
    EXPECT_EQ(JointVector(th, 0), (Vector3{1, 1, 1}));
    EXPECT_VECTOR_NEAR(FromJoint(dJointGetHingeAnchor, th->joint), anchor, 1e-4f);
    EXPECT_VECTOR_NEAR(FromJoint(dJointGetHingeAxis, th->joint), (Vector3{0, 1, 0}), 1e-4f);
}

TEST_F(AIScriptAPI_DynamicsJointsTest, ABodyIsNeverJoinedToItself)
{
    // The physics library stops the process on a joint between a body and itself.
    EXPECT_EQ(
        Lua("dynamics.createSphereBody ( b, 0.5 ) dynamics.enableDynamics ( b, true ) "
            "trace ( dynamics.createHingeJoint ( b, b, 'self' ), dynamics.createBallJoint ( b, b, 'self' ), "
            "dynamics.createSliderJoint ( b, b, 'self' ), dynamics.createUniversalJoint ( b, b, 'self' ), "
            "dynamics.createHinge2Joint ( b, b, 'self' ) )"),
        "false false false false false");
    EXPECT_EQ(Controller(ball)->GetJointCount(), 0u);
    Frames(2);
    EXPECT_NE(Controller(ball)->body, nullptr);
}
