// Dynamics controller joints against the real physics library: creation and its refusals,
// the setters' kinds and clamps, library joints made in the next stepped frame and their
// limits pushed after each change, hinge-2 wheels, waiting joints, and joints that go with
// their bodies or with their other object.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/LowLevel/Core/CRC32.h"

namespace
{
const u32 kHinge = CRC32::ComputeString("Hinge");
const u32 kWheel = CRC32::ComputeString("Wheel");

class DYNJointTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        dynamics = scene->GetDynamicsManager();
        ASSERT_NE(dynamics, nullptr);
    }
    // An object of the scene at `position` with a box body of dynamics on, no gravity.
    DYNController *Body(const Vector3 &position, bool withShape = true)
    {
        Object *object = Place(0, position);
        EXPECT_TRUE(object->CreateDYNController());
        DYNController *c = object->GetDYNController();
        if (withShape)
            c->CreateBoxBody({1.0f, 1.0f, 1.0f});
        c->EnableDynamics(true);
        c->EnableGravity(false);
        return c;
    }
    void Step(int steps) { dynamics->Update(steps / 120.0f); }

    SceneDynamicsManager *dynamics = nullptr;
};
} // namespace

TEST_F(DYNJointTest, CreationNeedsABodyTypeAndAFreeName)
{
    DYNController *shapeless = Body({0, 0, 0}, false);
    EXPECT_FALSE(shapeless->CreateHingeJoint(kHinge, nullptr)) << "no body type";
    DYNController *c = Body({0, 2, 0});
    EXPECT_TRUE(c->CreateHingeJoint(kHinge, nullptr));
    EXPECT_NE(c->changes & DYNController::kDYNChangeJoints, 0u);
    EXPECT_FALSE(c->CreateBallJoint(kHinge, nullptr)) << "the name is in use";
    const DYNJoint *hinge = c->FindJoint(kHinge);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->kind, DYNJoint::kHinge);
    EXPECT_EQ(hinge->paramsChanged, 1);
    EXPECT_EQ(hinge->joint, nullptr);
    EXPECT_EQ(hinge->data[4], 1.0f) << "the axis is world Y";
    EXPECT_EQ(hinge->data[6], -HUGE_VALF);
    EXPECT_EQ(hinge->data[8], 0.5f);
    EXPECT_EQ(hinge->data[9], 0.01f);

    // A slider towards another object at the same place has no axis.
    DYNController *other = Body({0, 2, 0});
    ASSERT_TRUE(c->CreateSliderJoint(kWheel, other->owner));
    EXPECT_EQ(c->FindJoint(kWheel)->data[0], 0.0f);
    EXPECT_EQ(c->FindJoint(kWheel)->data[1], 0.0f);
    // The library is given a usable axis all the same.
    Step(1);
    ASSERT_NE(c->FindJoint(kWheel)->joint, nullptr);
    dVector3 axis;
    dJointGetSliderAxis(c->FindJoint(kWheel)->joint, axis);
    EXPECT_NEAR(axis[1], 1.0, 1e-6);
}

TEST_F(DYNJointTest, SettersClampAndKeepToTheirKind)
{
    DYNController *c = Body({0, 0, 0});
    ASSERT_TRUE(c->CreateHingeJoint(kHinge, nullptr));
    struct Case
    {
        bool (DYNController::*set)(u32, f32);
        f32 value;
        u32 offset;
        f32 stored;
    };
    const Case cases[] = {
        {&DYNController::SetHingeJointAxisAngleLimitMin, 3.5f, 6, 3.1415927f},
        {&DYNController::SetHingeJointAxisAngleLimitMax, 4.0f, 7, 3.1415927f},
        {&DYNController::SetHingeJointAxisAngleLimitMin, -5.0f, 6, -3.1415927f},
        {&DYNController::SetHingeJointAxisAngleLimitMin, 0.25f, 6, 0.25f},
        {&DYNController::SetHingeJointAxisAngleLimitERP, 1.5f, 8, 1.0f},
        {&DYNController::SetHingeJointAxisAngleLimitCFM, -0.5f, 9, 0.0f},
    };
    for (const Case &k : cases)
    {
        EXPECT_TRUE((c->*k.set)(kHinge, k.value));
        EXPECT_EQ(c->FindJoint(kHinge)->data[k.offset], k.stored) << k.value;
    }
    const DYNJoint before = *c->FindJoint(kHinge);
    EXPECT_TRUE(c->SetSliderJointAxisExtensionLimitMin(kHinge, 2.0f)) << "a known name of another kind";
    EXPECT_EQ(std::memcmp(&before, c->FindJoint(kHinge), sizeof(before)), 0);
    EXPECT_FALSE(c->SetHingeJointAxisAngleLimitMin(kWheel, 1.0f)) << "an unknown name";

    ASSERT_TRUE(c->CreateHinge2Joint(kWheel, nullptr));
    EXPECT_TRUE(c->SetHinge2JointAxis2MotorAcceleration(kWheel, -3.0f));
    EXPECT_EQ(c->FindJoint(kWheel)->data[16], 0.0f);
    EXPECT_TRUE(c->SetHinge2JointAxis2MotorSpeedLimit(kWheel, -3.0f));
    EXPECT_EQ(c->FindJoint(kWheel)->data[15], -3.0f);
}

TEST_F(DYNJointTest, LibraryJointsComeInTheNextStepWithTheirLimits)
{
    DYNController *c = Body({0, 0, 0});
    ASSERT_TRUE(c->CreateHingeJoint(kHinge, nullptr));
    c->SetHingeJointAxisAngleLimitMin(kHinge, 1.0f);
    c->SetHingeJointAxisAngleLimitMax(kHinge, 1.5f);
    Step(1);
    DYNJoint *hinge = c->FindJoint(kHinge);
    ASSERT_NE(hinge->joint, nullptr);
    EXPECT_EQ(c->changes & DYNController::kDYNChangeJoints, 0u);
    EXPECT_EQ(dJointGetBody(hinge->joint, 0), c->body);
    EXPECT_EQ(dJointGetBody(hinge->joint, 1), nullptr) << "to the static world";
    // The next frame pushes the limits once.
    Step(1);
    EXPECT_EQ(hinge->paramsChanged, 0);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamLoStop), 1.0, 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamHiStop), 1.5, 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamStopCFM), 0.01, 1e-6);

    // A new range entirely above the old one: the low stop is written again after the high.
    c->SetHingeJointAxisAngleLimitMin(kHinge, 2.0f);
    c->SetHingeJointAxisAngleLimitMax(kHinge, 2.5f);
    Step(1);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamLoStop), 2.0, 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(hinge->joint, dParamHiStop), 2.5, 1e-6);

    // Anchors reach the library only at creation.
    dVector3 anchor;
    dJointGetHingeAnchor(hinge->joint, anchor);
    c->SetHingeJointAnchor(kHinge, {5, 5, 5});
    Step(1);
    dVector3 after;
    dJointGetHingeAnchor(hinge->joint, after);
    EXPECT_EQ(anchor[0], after[0]);
}

TEST_F(DYNJointTest, AHinge2WheelTurnsAboutTheJointsSecondAxisAndJoinedBodiesNeverTouch)
{
    DYNController *car = Body({0, 0, 0});
    DYNController *wheel = Body({0.5f, 0, 0});
    ASSERT_TRUE(car->CreateHinge2Joint(kWheel, wheel->owner));
    Step(1);
    const DYNJoint *joint = car->FindJoint(kWheel);
    ASSERT_NE(joint->joint, nullptr);
    EXPECT_EQ(dJointGetBody(joint->joint, 1), wheel->body);
    EXPECT_EQ(dBodyGetFiniteRotationMode(wheel->body), 1);
    // Turn the wheel: its finite rotation axis follows the joint's second axis before the
    // next step.
    dMatrix3 turn;
    dRFromAxisAndAngle(turn, 0, 1, 0, 0.5);
    dBodySetRotation(wheel->body, turn);
    dVector3 hingeAxis;
    dJointGetHinge2Axis2(joint->joint, hingeAxis);
    ASSERT_GT(std::fabs(hingeAxis[2]), 0.1) << "the second axis turned with the wheel";
    Step(1);
    dVector3 wheelAxis;
    dBodyGetFiniteRotationAxis(wheel->body, wheelAxis);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(wheelAxis[i], hingeAxis[i], 1e-6) << i;
    // The two boxes overlap, yet they make no contact: they are joined.
    EXPECT_EQ(car->lastContacts.count, 0u);
}

TEST_F(DYNJointTest, JointsWaitForTheOtherBodyAndGoWithBodiesAndObjects)
{
    DYNController *c = Body({0, 0, 0});
    DYNController *later = Body({3, 0, 0}, false);
    ASSERT_TRUE(c->CreateBallJoint(kHinge, later->owner));
    Step(1);
    EXPECT_EQ(c->FindJoint(kHinge)->joint, nullptr) << "the other object has no body yet";
    later->CreateSphereBody(0.5f);
    Step(2);
    EXPECT_EQ(c->FindJoint(kHinge)->joint, nullptr) << "tried again only at the next joint change";
    c->CreateHingeJoint(kWheel, nullptr);
    Step(1);
    EXPECT_NE(c->FindJoint(kHinge)->joint, nullptr);

    // A reset keeps the records and makes them again with the new body.
    c->Reset();
    EXPECT_EQ(c->GetJointCount(), 2u);
    EXPECT_EQ(c->FindJoint(kHinge)->joint, nullptr);
    Step(1);
    Step(1);
    EXPECT_NE(c->FindJoint(kHinge)->joint, nullptr);

    // The other object leaving the scene takes the joint that names it.
    scene->RemoveObject(later->owner, true);
    EXPECT_EQ(c->FindJoint(kHinge), nullptr);
    EXPECT_NE(c->FindJoint(kWheel), nullptr);

    // A new shape destroys every joint.
    c->CreateCapsuleBody(0.25f, 1.0f, 1);
    EXPECT_EQ(c->GetJointCount(), 0u);
    EXPECT_FALSE(c->DestroyJoint(kWheel));
}
