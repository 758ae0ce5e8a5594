// The native callbacks of the dynamics package's joints: creation with its second objects and
// names, the values every setter stores and its refusal of a joint of another kind, anchors
// and axes by their space, what the scene's next physics step hands to the ODE joints, a
// hinge limit that holds and a slider that slides in the real world, and each callback
// beside its script twin from Lua on the same objects.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "NativeDynamicsFixture.h"

namespace
{
// Drives the joint callbacks of the dynamics package and follows a value along its way: from the
// call into the controller's joint record, and from there, at the next scene frame, into the ODE
// joint. Records are found by the CRC32 of the joint's name and read directly, while ODE is asked
// through its own getters. A joint can exist as a record without an ODE joint, which is built
// during a frame once the bodies are there, so tests that read ODE run Frames first. The last test
// compares native calls and script functions on two objects placed alike.
constexpr f32 kJointDegree = 0.017453292f;
// The bound of the angle limits, 180 degrees: 270 degrees is stored as this value and -400 as its
// negative.
constexpr f32 kJointPi = 3.1415927f;
const f32 kJointInfinity = std::numeric_limits<f32>::infinity();
// Used as an input only. The tables expect 0 in its place, since a NaN is not equal even to itself
// and could not be matched.
const f32 kJointNaN = std::numeric_limits<f32>::quiet_NaN();

// The key under which a controller files a joint, computed here as well so that the tests can find
// a joint that a callback made by name.
u32 JointTestKey(const char *name)
{
    return CRC32::ComputeString(name);
}
} // namespace

// Adds helpers to the dynamics scene: Body makes an object ready to own joints, MakeJoint creates
// a joint on its controller without going through a callback, and JointOf fetches the stored
// record for inspection.
class NativeDynamicsJointsTest : public NativeDynamicsTest
{
  protected:
    // An object of the scene with a sphere body of radius 0.25, made by the callbacks.
    Object *Body(const Vector3 &position, bool dynamic = false)
    {
        // The sphere is made by the callback, which also gives the object its controller. Dynamics
        // are switched on only on request, as tests that just read records need no moving body.
        Object *placed = Place(position);
        const QelX::AIVariable h = HandleOn(placed);
        EXPECT_EQ(Call(kNativeAPI_dynamics_createSphereBody, {h, NativeNumber(0.25f)}), "b1");
        if (dynamic)
            Call(kNativeAPI_dynamics_enableDynamics, {h, NativeBoolean(true)});
        return placed;
    }
    // Null both for an object without a controller and for a key that names no joint, so a test
    // can ask about either without preparing anything.
    static DYNJoint *JointOf(Object *owner, u32 key)
    {
        DYNController *controller = owner->GetDYNController();
        return controller ? controller->FindJoint(key) : nullptr;
    }
    static DYNJoint *JointOf(Object *owner, const char *name) { return JointOf(owner, JointTestKey(name)); }
    // Creates the joint of `kind` named `name` on the owner, to the other object.
    static bool MakeJoint(Object *owner, u8 kind, const char *name, Object *other)
    {
        // The owner must already have a controller, since the pointer is followed unchecked. A
        // kind outside the five cases gives false, as does a creation the controller refuses.
        DYNController &c = *owner->GetDYNController();
        const u32 key = JointTestKey(name);
        switch (kind)
        {
        case DYNJoint::kBall:
            return c.CreateBallJoint(key, other);
        case DYNJoint::kHinge:
            return c.CreateHingeJoint(key, other);
        case DYNJoint::kHinge2:
            return c.CreateHinge2Joint(key, other);
        case DYNJoint::kSlider:
            return c.CreateSliderJoint(key, other);
        case DYNJoint::kUniversal:
            return c.CreateUniversalJoint(key, other);
        default:
            return false;
        }
    }
    // Anchors and axes lie in the record as three neighbouring values x, y, z, beginning at the
    // offset.
    static Vector3 StoredVector(const DYNJoint &joint, u32 offset)
    {
        return {joint.data[offset], joint.data[offset + 1], joint.data[offset + 2]};
    }
};

TEST_F(NativeDynamicsJointsTest, CreationSecondObjectsAndNames)
{
    // Four stages of readiness are needed: two objects with bodies, one without a controller and,
    // below, one with a controller but no body.
    Object *a = Body({0.0f, 5.0f, 0.0f}), *plain = Place({3.0f, 5.0f, 0.0f}), *c = Body({6.0f, 5.0f, 0.0f});
    Object *bare = Place({9.0f, 5.0f, 0.0f});
    ASSERT_TRUE(bare->CreateDYNController());
    const QelX::AIVariable hA = HandleOn(a), hP = HandleOn(plain), hC = HandleOn(c), hBare = HandleOn(bare);
    // A number well past the end of the handle table, so it refers to nothing.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100);
    // Handles on the objects under another kind name no object.
    const QelX::AIVariable sceneKindA = NativeHandle(engine->CreateHandle(kAIHandleScene, a, false));
    // The handle is valid and leads to the real object, but its kind says scene; a callback that
    // ignored the kind would accept it.
    const QelX::AIVariable sceneKindC = NativeHandle(engine->CreateHandle(kAIHandleScene, c, false));
    const QelX::AIVariable nil = NativeNil();
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        const char *result;
    };
    // The rows build on one another: a name taken by an earlier row is what makes a later one
    // fail. "door" is made as a hinge on the first object, so the slider of that name is refused
    // there but accepted on the third object.
    const Case cases[] = {
        // Without a dynamics controller the second object is dropped by the ball joint, refused
        // by the hinge-2 joint and kept by the hinge joint.
        {kNativeAPI_dynamics_createBallJoint, {hA, hP, NativeText("world")}, "b1"},
        {kNativeAPI_dynamics_createHinge2Joint, {hA, hP, NativeText("wheel")}, "b0"},
        {kNativeAPI_dynamics_createHinge2Joint, {hA, sceneKindC, NativeText("wheel")}, "b0"},
        {kNativeAPI_dynamics_createHingeJoint, {hA, hP, NativeText("door")}, "b1"},
        // A name in use, whatever the kinds.
        {kNativeAPI_dynamics_createSliderJoint, {hA, hC, NativeText("door")}, "b0"},
        {kNativeAPI_dynamics_createUniversalJoint, {hA, hC, NativeText("world")}, "b0"},
        // The number 3 and the string "3" name one joint; so do nil and "".
        {kNativeAPI_dynamics_createHinge2Joint, {hA, hC, NativeNumber(3)}, "b1"},
        {kNativeAPI_dynamics_createBallJoint, {hA, hC, NativeText("3")}, "b0"},
        {kNativeAPI_dynamics_createUniversalJoint, {hA, hC, nil}, "b1"},
        {kNativeAPI_dynamics_createSliderJoint, {hA, hC, NativeText("")}, "b0"},
        {kNativeAPI_dynamics_createHingeJoint, {hA, nil, NativeBoolean(true)}, "b0"},
        // The same name on another object names another joint.
        {kNativeAPI_dynamics_createSliderJoint, {hC, hA, NativeText("door")}, "b1"},
        // A hinge to a second handle that names nothing goes to the world.
        {kNativeAPI_dynamics_createHingeJoint, {hC, bad, NativeText("gate")}, "b1"},
        // No body yet, no controller, a bad handle, a handle of another kind, a joint to itself.
        {kNativeAPI_dynamics_createBallJoint, {hBare, nil, NativeText("x")}, "b0"},
        {kNativeAPI_dynamics_createHingeJoint, {hP, hA, NativeText("x")}, "b0"},
        {kNativeAPI_dynamics_createHingeJoint, {bad, hA, NativeText("x")}, "b0"},
        {kNativeAPI_dynamics_createSliderJoint, {sceneKindA, hC, NativeText("x")}, "b0"},
        {kNativeAPI_dynamics_createBallJoint, {hA, hA, NativeText("self")}, "b0"},
    };
    for (const Case &t : cases)
        EXPECT_EQ(Call(t.identifier, t.arguments), t.result) << Slot(t.identifier);

    // What the accepted rows must have left behind. A null other object means a joint to the
    // world, as for the ball joint whose second object was dropped and for "gate". Key 0 is the
    // joint that was named with nil.
    const struct
    {
        Object *owner;
        u32 key;
        u8 kind;
        Object *other;
    } joints[] = {
        {a, JointTestKey("world"), DYNJoint::kBall, nullptr},
        {a, JointTestKey("door"), DYNJoint::kHinge, plain},
        {a, JointTestKey("3"), DYNJoint::kHinge2, c},
        {a, 0, DYNJoint::kUniversal, c},
        {c, JointTestKey("door"), DYNJoint::kSlider, a},
        {c, JointTestKey("gate"), DYNJoint::kHinge, nullptr},
    };
    for (const auto &j : joints)
    {
        const DYNJoint *joint = JointOf(j.owner, j.key);
        ASSERT_NE(joint, nullptr) << j.key;
        EXPECT_EQ(joint->kind, j.kind) << j.key;
        EXPECT_EQ(joint->other, j.other) << j.key;
    }
    // Four joints on the first object (world, door, 3 and the one named nil), two on the third
    // (door and gate). The refused rows added none.
    EXPECT_EQ(a->GetDYNController()->GetJointCount(), 4u);
    EXPECT_EQ(c->GetDYNController()->GetJointCount(), 2u);
    EXPECT_EQ(bare->GetDYNController()->GetJointCount(), 0u);
    EXPECT_EQ(plain->GetDYNController(), nullptr) << "a joint makes no controller";

    // The hinge to the object without a body stays without an ODE joint until it has one.
    Frames(2);
    // The joint to the world needs just its owner's body, so two frames are enough to build it,
    // while "door" still lacks the body at its other end.
    EXPECT_NE(JointOf(a, "world")->joint, nullptr);
    EXPECT_EQ(JointOf(a, "door")->joint, nullptr);
    // The callback now succeeds on the object that had no controller, which supplies the missing
    // body.
    EXPECT_EQ(Call(kNativeAPI_dynamics_createSphereBody, {hP, NativeNumber(0.25f)}), "b1");
    Frames(2);
    // It waits for the next pass that builds the controller's joints, which a creation starts.
    EXPECT_EQ(JointOf(a, "door")->joint, nullptr);
    // This joint serves to start the building pass, in which "door" is picked up along with it.
    EXPECT_EQ(Call(kNativeAPI_dynamics_createBallJoint, {hA, nil, NativeText("later")}), "b1");
    Frames(1);
    const dJointID door = JointOf(a, "door")->joint;
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(dJointGetType(door), dJointTypeHinge);
    // Index 1 is the second body of an ODE joint, so this shows that the hinge is attached to the
    // late body and not to the world.
    EXPECT_EQ(dJointGetBody(door, 1), plain->GetDYNController()->body);

    // Destroyed, the name is free again, and the ODE joint is gone from the body.
    const int before = dBodyGetNumJoints(a->GetDYNController()->body);
    // The callback gives no result, so its effect is read from the record and from the number of
    // ODE joints on the body, which falls by one straight away, without a frame.
    EXPECT_EQ(Call(kNativeAPI_dynamics_destroyJoint, {hA, NativeText("door")}), "");
    EXPECT_EQ(JointOf(a, "door"), nullptr);
    EXPECT_EQ(dBodyGetNumJoints(a->GetDYNController()->body), before - 1);
    // The freed name can even be used for another kind: the hinge becomes a slider.
    EXPECT_EQ(Call(kNativeAPI_dynamics_createSliderJoint, {hA, hC, NativeText("door")}), "b1");
    EXPECT_EQ(JointOf(a, "door")->kind, DYNJoint::kSlider);
    // A name that names no joint, or an object without a controller, changes nothing.
    Call(kNativeAPI_dynamics_destroyJoint, {hA, NativeText("none")});
    Call(kNativeAPI_dynamics_destroyJoint, {sceneKindA, NativeText("door")});
    Call(kNativeAPI_dynamics_destroyJoint, {hBare, NativeText("door")});
    // World, 3, the one named nil, later and the new door make five. The three calls above are
    // aimed at an unknown name, a handle of the wrong kind and an object that holds no joints.
    EXPECT_EQ(a->GetDYNController()->GetJointCount(), 5u);
    EXPECT_EQ(c->GetDYNController()->GetJointCount(), 2u);
}

// Every value setter on a joint of its kind stores the value its unit and clamp give; on a
// joint of another kind under the same name, and on another name, it changes nothing.
TEST_F(NativeDynamicsJointsTest, EverySetterStoresItsValueAndOnlyOnItsKind)
{
    const QelX::AIVariable nan = NativeNumber(kJointNaN), inf = NativeNumber(kJointInfinity);
    // The offset is the place of the value in the joint's data, and the stored number is what
    // should stand there after units and clamping.
    struct Case
    {
        NativeAPIIdentifier identifier;
        u8 kind;
        u32 offset;
        QelX::AIVariable value;
        f32 stored;
    };
    // The offsets show how each kind lays out its data. A hinge has its anchor at 0, its axis at 3
    // and its limits from 6. Hinge-2 and universal joints have an anchor at 0, axes at 3 and 6 and
    // values from 9. A slider has no anchor: its axis is at 0 and its limits start at 3. Angles
    // are given in degrees and kept in radians, so -45 becomes about -0.785. ERP, CFM and bounce
    // values are held between 0 and 1, and NaN becomes 0.
    const Case cases[] = {
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMin, DYNJoint::kHinge, 6, NativeNumber(-45),
         -45.0f * kJointDegree},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMin, DYNJoint::kHinge, 6, NativeNumber(-400),
         -kJointPi},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, DYNJoint::kHinge, 7, NativeNumber(270),
         kJointPi},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, DYNJoint::kHinge, 7, NativeNumber(-400),
         -kJointPi},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, DYNJoint::kHinge, 7, nan, 0.0f},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, DYNJoint::kHinge, 7, inf, kJointPi},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitERP, DYNJoint::kHinge, 8, NativeNumber(1.5f), 1.0f},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitERP, DYNJoint::kHinge, 8, NativeNumber(-0.2f), 0.0f},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitCFM, DYNJoint::kHinge, 9, NativeNumber(0.25f), 0.25f},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitCFM, DYNJoint::kHinge, 9, nan, 0.0f},
        {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionERP, DYNJoint::kHinge2, 9, NativeNumber(0.8f),
         0.8f},
        {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionERP, DYNJoint::kHinge2, 9, NativeNumber(-1), 0.0f},
        {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionCFM, DYNJoint::kHinge2, 10, NativeNumber(1.5f),
         1.0f},
        {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMin, DYNJoint::kHinge2, 11, NativeNumber(-30),
         -30.0f * kJointDegree},
        {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMax, DYNJoint::kHinge2, 12, NativeNumber(400),
         kJointPi},
        {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMax, DYNJoint::kHinge2, 12, nan, 0.0f},
        {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitERP, DYNJoint::kHinge2, 13, NativeNumber(2), 1.0f},
        {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitCFM, DYNJoint::kHinge2, 14, NativeNumber(0.3f),
         0.3f},
        // The motor's speed is not clamped; its acceleration is never below 0. Both in radians.
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit, DYNJoint::kHinge2, 15, NativeNumber(720),
         720.0f * kJointDegree},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit, DYNJoint::kHinge2, 15, NativeNumber(-90),
         -90.0f * kJointDegree},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit, DYNJoint::kHinge2, 15, nan, 0.0f},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit, DYNJoint::kHinge2, 15, inf, kJointInfinity},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration, DYNJoint::kHinge2, 16, NativeNumber(-10),
         0.0f},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration, DYNJoint::kHinge2, 16, NativeNumber(180),
         180.0f * kJointDegree},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration, DYNJoint::kHinge2, 16, nan, 0.0f},
        // The slider's stops are distances, stored as given.
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin, DYNJoint::kSlider, 3, NativeNumber(-2.5f),
         -2.5f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin, DYNJoint::kSlider, 3,
         NativeNumber(-kJointInfinity), -kJointInfinity},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin, DYNJoint::kSlider, 3, nan, 0.0f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMax, DYNJoint::kSlider, 4, NativeNumber(1e6f),
         1e6f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMax, DYNJoint::kSlider, 4, nan, 0.0f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitERP, DYNJoint::kSlider, 5, NativeNumber(0.7f),
         0.7f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitCFM, DYNJoint::kSlider, 6, NativeNumber(-3),
         0.0f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitBounce, DYNJoint::kSlider, 7, NativeNumber(0.5f),
         0.5f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitBounce, DYNJoint::kSlider, 7, NativeNumber(9),
         1.0f},
        {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMin, DYNJoint::kUniversal, 9, NativeNumber(-200),
         -kJointPi},
        {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMax, DYNJoint::kUniversal, 10, NativeNumber(60),
         60.0f * kJointDegree},
        {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitERP, DYNJoint::kUniversal, 11,
         NativeNumber(0.9f), 0.9f},
        {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitCFM, DYNJoint::kUniversal, 12,
         NativeNumber(1.1f), 1.0f},
        {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMin, DYNJoint::kUniversal, 13, NativeNumber(-10),
         -10.0f * kJointDegree},
        {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMax, DYNJoint::kUniversal, 14, nan, 0.0f},
        {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitERP, DYNJoint::kUniversal, 15, NativeNumber(-5),
         0.0f},
        {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitCFM, DYNJoint::kUniversal, 16,
         NativeNumber(0.05f), 0.05f},
    };
    // One partner serves all rows; the joints are recorded on the owners, so it gathers no records
    // itself.
    Object *other = Body({0.0f, 5.0f, 5.0f});
    for (const Case &t : cases)
    {
        // "j" of the setter's kind on one object, of the next kind on another; "k" of the
        // setter's kind beside it.
        Object *own = Body({0.0f, 5.0f, 0.0f}), *mismatch = Body({3.0f, 5.0f, 0.0f});
        // Gives the following kind, and 1 after kUniversal, so the result always differs from the
        // setter's own kind.
        const u8 otherKind = u8(t.kind % DYNJoint::kUniversal + 1);
        ASSERT_TRUE(MakeJoint(own, t.kind, "j", other));
        // A second joint of the same kind on the same owner, left alone by the call. Its fresh
        // values tell what "j" held before the setter ran.
        ASSERT_TRUE(MakeJoint(own, t.kind, "k", other));
        ASSERT_TRUE(MakeJoint(mismatch, otherKind, "j", other));
        DYNJoint &joint = *JointOf(own, "j");
        // Copies, not references, so they keep the values from before the call for the comparison.
        const DYNJoint untouched = *JointOf(own, "k"), elsewhere = *JointOf(mismatch, "j");
        // Cleared by hand, so that a mark found afterwards must come from the setter and not from
        // the joint's creation.
        joint.paramsChanged = 0;
        JointOf(mismatch, "j")->paramsChanged = 0;
        // The same call goes to the matching and the mismatched joint. Both give no result, so a
        // refusal can be seen only in the data.
        for (Object *target : {own, mismatch})
            EXPECT_EQ(Call(t.identifier, {HandleOn(target), NativeText("j"), t.value}), "")
                << Slot(t.identifier);
        EXPECT_EQ(joint.data[t.offset], t.stored) << Slot(t.identifier) << " " << NativeDescribe(t.value);
        // The mark is what tells the next step that there are values to hand over to ODE.
        EXPECT_EQ(joint.paramsChanged, 1) << Slot(t.identifier);
        for (u32 i = 0; i < DYNJoint::kValueCount; ++i)
        {
            if (i != t.offset)
            {
                // Compares the bits and not the numbers, so even a change from 0 to -0 in a
                // neighbouring value would be noticed.
                EXPECT_EQ(std::memcmp(&joint.data[i], &untouched.data[i], sizeof(f32)), 0)
                    << Slot(t.identifier) << " value " << i;
            }
        }
        EXPECT_EQ(std::memcmp(JointOf(mismatch, "j")->data, elsewhere.data, sizeof(elsewhere.data)), 0)
            << Slot(t.identifier) << " on a joint of kind " << int(otherKind);
        // A refused setter must not mark the joint either, or the next step would pass its values
        // on for nothing.
        EXPECT_EQ(JointOf(mismatch, "j")->paramsChanged, 0) << Slot(t.identifier);
    }

    // The anchor and axis setters, in local space: stored as given, on their kind only.
    const struct
    {
        NativeAPIIdentifier identifier;
        u8 kind;
        u32 offset;
    } vectors[] = {
        {kNativeAPI_dynamics_setBallJointAnchor, DYNJoint::kBall, 0},
        {kNativeAPI_dynamics_setHingeJointAnchor, DYNJoint::kHinge, 0},
        {kNativeAPI_dynamics_setHingeJointAxis, DYNJoint::kHinge, 3},
        {kNativeAPI_dynamics_setHinge2JointAnchor, DYNJoint::kHinge2, 0},
        {kNativeAPI_dynamics_setHinge2JointAxis1, DYNJoint::kHinge2, 3},
        {kNativeAPI_dynamics_setHinge2JointAxis2, DYNJoint::kHinge2, 6},
        {kNativeAPI_dynamics_setSliderJointAxis, DYNJoint::kSlider, 0},
        {kNativeAPI_dynamics_setUniversalJointAnchor, DYNJoint::kUniversal, 0},
        {kNativeAPI_dynamics_setUniversalJointAxis1, DYNJoint::kUniversal, 3},
        {kNativeAPI_dynamics_setUniversalJointAxis2, DYNJoint::kUniversal, 6},
    };
    for (const auto &t : vectors)
    {
        // The owner is turned and scaled on purpose: with space 2, local, the vector must arrive
        // unchanged, and a conversion applied by mistake would alter it.
        Object *own = PlaceTurned({0.0f, 5.0f, 0.0f}, {2.0f, 3.0f, 4.0f}),
               *mismatch = Body({3.0f, 5.0f, 0.0f});
        // PlaceTurned makes no body, and MakeJoint needs the controller that comes with one.
        Call(kNativeAPI_dynamics_createSphereBody, {HandleOn(own), NativeNumber(0.25f)});
        ASSERT_TRUE(MakeJoint(own, t.kind, "j", other));
        ASSERT_TRUE(MakeJoint(mismatch, u8(t.kind % DYNJoint::kUniversal + 1), "j", other));
        // Taken after the joint is made and before the setter runs, as the state the refused call
        // has to preserve.
        const DYNJoint elsewhere = *JointOf(mismatch, "j");
        for (Object *target : {own, mismatch})
            Call(t.identifier, {HandleOn(target), NativeText("j"), NativeNumber(0.5f), NativeNumber(-2),
                                NativeNumber(7), NativeNumber(2)});
        // A tolerance of 0 demands the exact numbers: 0.5, -2 and 7 are all held exactly by an
        // f32.
        EXPECT_VECTOR_NEAR(StoredVector(*JointOf(own, "j"), t.offset), (Vector3{0.5f, -2.0f, 7.0f}), 0.0f);
        EXPECT_EQ(std::memcmp(JointOf(mismatch, "j")->data, elsewhere.data, sizeof(elsewhere.data)), 0)
            << Slot(t.identifier);
    }
}

// Anchors are points and axes directions of the object's local space: from global space
// through the object's whole placement, from parent space through its own, scale never.
TEST_F(NativeDynamicsJointsTest, AnchorsAndAxesByTheirSpace)
{
    // Turned 90 degrees about Y, which carries local x onto global z and local z onto global
    // -x, and scaled (2, 3, 4).
    Object *turned = PlaceTurned({2.0f, 5.0f, 0.0f}, {2.0f, 3.0f, 4.0f});
    ASSERT_EQ(Call(kNativeAPI_dynamics_createSphereBody, {HandleOn(turned), NativeNumber(0.25f)}), "b1");
    // A child translated (1, 2, 3) and scaled 2 under a group at (10, 0, 0).
    Object *group = Place({10.0f, 0.0f, 0.0f}, Object::kAttributeGroup);
    // Placed at the origin first and moved after it has joined the group, so that its parent-space
    // translation is counted from the group.
    Object *child = Place({0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(child, false, ObjectGroupAttributes::kAppend));
    child->transform.SetTranslation({1.0f, 2.0f, 3.0f}, Transform::kParentSpace);
    // The scale is set directly, so its flag and the invalidation follow by hand, as in
    // PlaceTurned.
    child->transform.scale = {2.0f, 2.0f, 2.0f};
    child->transform.flags |= Transform::kHasScale;
    child->transform.InvalidateHierarchy();
    // Updating from the group downwards brings the child to (10 + 1, 2, 3) = (11, 2, 3) in global
    // space, the figure behind its global anchor row.
    group->UpdateTransforms(true);
    ASSERT_EQ(Call(kNativeAPI_dynamics_createSphereBody, {HandleOn(child), NativeNumber(0.25f)}), "b1");
    for (Object *owner : {turned, child})
    {
        // The hinge takes the anchors and its axis, the slider an axis of its own. Both are tied
        // to the world, so no second object plays a part.
        ASSERT_TRUE(MakeJoint(owner, DYNJoint::kHinge, "h", nullptr));
        ASSERT_TRUE(MakeJoint(owner, DYNJoint::kSlider, "s", nullptr));
    }
    // The space is a number: 0 is global, 1 parent and 2 local. Values outside that range go to
    // the nearer end, so -1 acts as global and 7 as local.
    struct Case
    {
        Object *owner;
        NativeAPIIdentifier identifier;
        const char *name;
        u32 offset;
        Vector3 given;
        f32 space;
        Vector3 stored;
    };
    // The turned object stands at (2, 5, 0). Its global point (2, 5, 1) is (0, 0, 1) away, and
    // global z is local x, which gives (1, 0, 0); dividing by the scale would have given 0.5. For
    // the child, parent point (4, 2, 3) minus (1, 2, 3) is (3, 0, 0), and global (14, 2, 3) minus
    // (11, 2, 3) is the same, again without halving for its scale of 2.
    const Case cases[] = {
        {turned, kNativeAPI_dynamics_setHingeJointAxis, "h", 3, {1, 0, 0}, 0, {0, 0, -1}},
        {turned, kNativeAPI_dynamics_setHingeJointAxis, "h", 3, {1, 0, 0}, 2, {1, 0, 0}},
        {turned, kNativeAPI_dynamics_setHingeJointAxis, "h", 3, {1, 0, 0}, -1, {0, 0, -1}},
        {turned, kNativeAPI_dynamics_setHingeJointAxis, "h", 3, {0, 0, 1}, 7, {0, 0, 1}},
        // Without a parent, parent space is global.
        {turned, kNativeAPI_dynamics_setSliderJointAxis, "s", 0, {0, 0, 1}, 1, {1, 0, 0}},
        // A point in global space: minus the translation, turned, never scaled.
        {turned, kNativeAPI_dynamics_setHingeJointAnchor, "h", 0, {2, 5, 1}, 0, {1, 0, 0}},
        {turned, kNativeAPI_dynamics_setHingeJointAnchor, "h", 0, {2, 5, 1}, 2, {2, 5, 1}},
        {child, kNativeAPI_dynamics_setHingeJointAnchor, "h", 0, {4, 2, 3}, 1, {3, 0, 0}},
        {child, kNativeAPI_dynamics_setHingeJointAnchor, "h", 0, {14, 2, 3}, 0, {3, 0, 0}},
        // A direction carries no translation.
        {child, kNativeAPI_dynamics_setSliderJointAxis, "s", 0, {0, 1, 0}, 1, {0, 1, 0}},
        {child, kNativeAPI_dynamics_setSliderJointAxis, "s", 0, {0, 1, 0}, 0, {0, 1, 0}},
    };
    for (const Case &t : cases)
    {
        // The rows write to the same joints in turn. The local row between the two global ones
        // stores a different axis, so the row for -1 cannot pass on a value left over from the
        // first.
        Call(t.identifier, {HandleOn(t.owner), NativeText(t.name), NativeNumber(t.given.x),
                            NativeNumber(t.given.y), NativeNumber(t.given.z), NativeNumber(t.space)});
        SCOPED_TRACE(Slot(t.identifier) + " in space " + std::to_string(t.space));
        // The small tolerance allows for the rounding of a quarter turn computed in f32.
        EXPECT_VECTOR_NEAR(StoredVector(*JointOf(t.owner, t.name), t.offset), t.stored, 1e-5f);
    }
}

// What the callbacks stored reaches the ODE joints at the next step, also when it was set
// before the joint was built, and again after every change.
TEST_F(NativeDynamicsJointsTest, TheNextStepHandsTheValuesToODE)
{
    // No frame runs until all joints are made and set, so the values wait in the records before
    // there is an ODE joint to take them.
    Object *a = Body({0.0f, 5.0f, 0.0f}), *b = Body({2.0f, 5.0f, 0.0f}), *c = Body({4.0f, 5.0f, 0.0f});
    const QelX::AIVariable hA = HandleOn(a), hB = HandleOn(b), hC = HandleOn(c);
    const QelX::AIVariable hinge = NativeText("hinge"), wheel = NativeText("wheel"),
                           rail = NativeText("rail"), cross = NativeText("cross");
    // The joints cover both ends: hinge and rail hold one body to the world, wheel and cross
    // connect two bodies. Two of them belong to the first object, so their values must not be
    // mixed up.
    ASSERT_EQ(Call(kNativeAPI_dynamics_createHingeJoint, {hA, NativeNil(), hinge}), "b1");
    ASSERT_EQ(Call(kNativeAPI_dynamics_createHinge2Joint, {hA, hB, wheel}), "b1");
    ASSERT_EQ(Call(kNativeAPI_dynamics_createSliderJoint, {hB, NativeNil(), rail}), "b1");
    ASSERT_EQ(Call(kNativeAPI_dynamics_createUniversalJoint, {hC, hB, cross}), "b1");
    // Values as a script would give them, angles in degrees. The slider's lower limit is NaN on
    // purpose.
    const struct
    {
        NativeAPIIdentifier identifier;
        QelX::AIVariable handle, name;
        f32 value;
    } settings[] = {
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMin, hA, hinge, -30},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, hA, hinge, 270},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitERP, hA, hinge, 0.25f},
        {kNativeAPI_dynamics_setHingeJointAxisAngleLimitCFM, hA, hinge, 0.125f},
        {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMin, hA, wheel, -20},
        {kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMax, hA, wheel, 20},
        {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionERP, hA, wheel, 0.8f},
        {kNativeAPI_dynamics_setHinge2JointAxis1SuspensionCFM, hA, wheel, 0.02f},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit, hA, wheel, 90},
        {kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration, hA, wheel, 180},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin, hB, rail, kJointNaN},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMax, hB, rail, 1.5f},
        {kNativeAPI_dynamics_setSliderJointAxisExtensionLimitBounce, hB, rail, 0.5f},
        {kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMax, hC, cross, 45},
        {kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMin, hC, cross, -60},
    };
    for (const auto &s : settings)
        Call(s.identifier, {s.handle, s.name, NativeNumber(s.value)});
    // A single frame both builds the four joints and hands them their values.
    Frames(1);
    const dJointID h = JointOf(a, "hinge")->joint, w = JointOf(a, "wheel")->joint,
                   r = JointOf(b, "rail")->joint, u = JointOf(c, "cross")->joint;
    // The ODE getters need a real joint, so the test stops here if one was not built.
    ASSERT_TRUE(h && w && r && u);
    const f32 tolerance = 1e-6f;
    // Keeping the getter as a function pointer lets the four joint families share one loop.
    const struct
    {
        dReal (*get)(dJointID, int);
        dJointID joint;
        int parameter;
        // Expected in ODE's units, radians. The hinge's 270 degrees arrive as pi after the clamp.
        // The wheel's motor speed arrives as the velocity of the second axis and its acceleration
        // as that axis's maximum force, while the parameters ending in 2 address the second axis.
        f32 expected;
    } reads[] = {
        {dJointGetHingeParam, h, dParamLoStop, -30.0f * kJointDegree},
        {dJointGetHingeParam, h, dParamHiStop, kJointPi},
        {dJointGetHingeParam, h, dParamStopERP, 0.25f},
        {dJointGetHingeParam, h, dParamStopCFM, 0.125f},
        {dJointGetHinge2Param, w, dParamLoStop, -20.0f * kJointDegree},
        {dJointGetHinge2Param, w, dParamHiStop, 20.0f * kJointDegree},
        {dJointGetHinge2Param, w, dParamSuspensionERP, 0.8f},
        {dJointGetHinge2Param, w, dParamSuspensionCFM, 0.02f},
        {dJointGetHinge2Param, w, dParamVel2, 90.0f * kJointDegree},
        {dJointGetHinge2Param, w, dParamFMax2, 180.0f * kJointDegree},
        // NaN reaches ODE as 0.
        {dJointGetSliderParam, r, dParamLoStop, 0.0f},
        {dJointGetSliderParam, r, dParamHiStop, 1.5f},
        {dJointGetSliderParam, r, dParamBounce, 0.5f},
        {dJointGetUniversalParam, u, dParamHiStop, 45.0f * kJointDegree},
        {dJointGetUniversalParam, u, dParamLoStop2, -60.0f * kJointDegree},
    };
    for (const auto &read : reads)
        EXPECT_NEAR(read.get(read.joint, read.parameter), read.expected, tolerance)
            << "parameter " << read.parameter;

    // A change after the joint was built reaches it at the next step.
    Call(kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, {hA, hinge, NativeNumber(45)});
    // A negative speed, which turns the motor the other way; it is passed on unclamped.
    Call(kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit, {hA, wheel, NativeNumber(-30)});
    // A hinge setter on the slider's name changes nothing on it.
    Call(kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, {hB, rail, NativeNumber(10)});
    // One more frame carries the changes over. The joint identifiers fetched earlier are still
    // used below, so the values must reach the existing ODE joints.
    Frames(1);
    EXPECT_NEAR(dJointGetHingeParam(h, dParamHiStop), 45.0f * kJointDegree, tolerance);
    EXPECT_NEAR(dJointGetHinge2Param(w, dParamVel2), -30.0f * kJointDegree, tolerance);
    // Still the 1.5 from the beginning, because the hinge setter aimed at the slider was ignored.
    EXPECT_NEAR(dJointGetSliderParam(r, dParamHiStop), 1.5f, tolerance);
}

// In the real world: a pendulum on a hinge with limits stays within them where the same
// pendulum without limits swings far past them, and a body on a vertical slider slides down
// to the slider's lower stop and stays on its rail.
TEST_F(NativeDynamicsJointsTest, AHingeLimitHoldsAndASliderSlides)
{
    // The two pendulums start alike but 4 apart in z, the direction of their hinge axes, so they
    // swing in parallel planes without touching. Dynamics are on, so gravity moves them.
    Object *held = Body({0.0f, 5.0f, 0.0f}, true), *free = Body({0.0f, 5.0f, 4.0f}, true);
    Object *slide = Body({6.0f, 5.0f, 0.0f}, true);
    const QelX::AIVariable pivot = NativeText("pivot"), global = NativeNumber(0);
    for (Object *pendulum : {held, free})
    {
        const QelX::AIVariable h = HandleOn(pendulum);
        // The anchor lies 1 to the side of the body at the same height, so the pendulum starts out
        // level and falls. With an arm of 1 and a radius of 0.25 it comes no lower than 3.75, well
        // above the floor.
        const Vector3 at = pendulum->transform.GetGlobalTranslation();
        ASSERT_EQ(Call(kNativeAPI_dynamics_createHingeJoint, {h, NativeNil(), pivot}), "b1");
        Call(kNativeAPI_dynamics_setHingeJointAnchor,
             {h, pivot, NativeNumber(at.x + 1.0f), NativeNumber(at.y), NativeNumber(at.z), global});
        // An axis along z leaves the swing in the plane of x and y.
        Call(kNativeAPI_dynamics_setHingeJointAxis,
             {h, pivot, NativeNumber(0), NativeNumber(0), NativeNumber(1), global});
    }
    const QelX::AIVariable hHeld = HandleOn(held);
    // The angle counts from the pose in which the hinge was set up, so the limits lie 20 degrees
    // to either side of the level start.
    Call(kNativeAPI_dynamics_setHingeJointAxisAngleLimitMin, {hHeld, pivot, NativeNumber(-20)});
    Call(kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax, {hHeld, pivot, NativeNumber(20)});
    // A high ERP with a CFM of 0 makes the stop hard, which the narrow bounds at the end rely on.
    Call(kNativeAPI_dynamics_setHingeJointAxisAngleLimitERP, {hHeld, pivot, NativeNumber(0.8f)});
    Call(kNativeAPI_dynamics_setHingeJointAxisAngleLimitCFM, {hHeld, pivot, NativeNumber(0)});

    const QelX::AIVariable hSlide = HandleOn(slide), rail = NativeText("rail");
    ASSERT_EQ(Call(kNativeAPI_dynamics_createSliderJoint, {hSlide, NativeNil(), rail}), "b1");
    // The rail is vertical, so gravity pulls along it, and the extension counts from the starting
    // height of 5.
    Call(kNativeAPI_dynamics_setSliderJointAxis,
         {hSlide, rail, NativeNumber(0), NativeNumber(1), NativeNumber(0), global});
    Call(kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin, {hSlide, rail, NativeNumber(-1)});
    Call(kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMax, {hSlide, rail, NativeNumber(1)});
    // A stiff stop: the default CFM makes it a spring the body bounces on.
    Call(kNativeAPI_dynamics_setSliderJointAxisExtensionLimitERP, {hSlide, rail, NativeNumber(0.8f)});
    Call(kNativeAPI_dynamics_setSliderJointAxisExtensionLimitCFM, {hSlide, rail, NativeNumber(0)});

    // The first frame builds the ODE joints. Their identifiers are fetched after it and kept for
    // the whole run.
    Frames(1);
    const dJointID heldJoint = JointOf(held, "pivot")->joint, freeJoint = JointOf(free, "pivot")->joint;
    const dJointID railJoint = JointOf(slide, "rail")->joint;
    ASSERT_TRUE(heldJoint && freeJoint && railJoint);
    // The greatest swing to either side is recorded in every frame, since the final angle alone
    // would not show whether a limit had been passed on the way.
    f32 heldMost = 0.0f, freeMost = 0.0f, firstSlide = 0.0f;
    // 180 frames of 1/60 second are three seconds, enough for the free pendulum to swing out and
    // the slider to settle on its stop.
    for (int frame = 0; frame < 180; ++frame)
    {
        Frames(1);
        heldMost = std::fmax(heldMost, std::fabs(f32(dJointGetHingeAngle(heldJoint))));
        freeMost = std::fmax(freeMost, std::fabs(f32(dJointGetHingeAngle(freeJoint))));
        // Read early, after six frames of the loop, to show that the body moves gradually from its
        // start and downwards, as negative extension.
        if (frame == 5)
            firstSlide = f32(dJointGetSliderPosition(railJoint));
    }
    EXPECT_GT(freeMost, 60.0f * kJointDegree) << "the pendulum without limits swings far";
    // The bound of 24 degrees leaves 4 for the overshoot at the stop. The lower bound of 15 rules
    // out a pendulum that passes because it hardly moved.
    EXPECT_LT(heldMost, 24.0f * kJointDegree) << "the limited pendulum stays within 20 degrees";
    EXPECT_GT(heldMost, 15.0f * kJointDegree) << "the limited pendulum swings to its limit";

    EXPECT_LT(firstSlide, -0.01f) << "the body slides down its rail";
    // The extension rests at the lower limit of -1, so the body stands at 5 - 1 = 4. Unchanged x
    // and z show that the rail let it move along its axis alone.
    EXPECT_NEAR(dJointGetSliderPosition(railJoint), -1.0, 0.01);
    const Vector3 at = slide->transform.GetGlobalTranslation();
    EXPECT_NEAR(at.x, 6.0f, 0.01f);
    EXPECT_NEAR(at.y, 4.0f, 0.01f);
    EXPECT_NEAR(at.z, 0.0f, 0.01f);
}

// Each callback beside its script twin on two objects placed alike (children, turned and
// scaled, of a turned parent): the same results and the same joint records.
TEST_F(NativeDynamicsJointsTest, TwinsLeaveTheSameJoints)
{
    // A turned and scaled parent makes parent, global and local space differ for the children, so
    // twins that converted anchors or axes differently would store different values.
    Object *parent = PlaceTurned({1.0f, 2.0f, 3.0f}, {1.5f, 1.5f, 1.5f});
    // The parent needs the group attribute before it can take children.
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    Object *other = Body({0.0f, 5.0f, 5.0f});
    tags->Tag("O", other);
    // An object without a body or controller, on which the joint kinds differ: the tests above
    // show the ball joint dropping it and hinge-2 refusing it.
    tags->Tag("P", Place({0.0f, 5.0f, 8.0f}));
    // The arguments are Lua source that follows the owner in both calls, beginning with the second
    // object for a creation and with the joint's name for the others.
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        // The kind of the joint "j" both objects hold before the call, 0 for none.
        u8 kind;
        const char *arguments;
    };
    // Besides plain values, the rows include the awkward ones: a name already in use, a setter
    // aimed at another kind of joint, an unknown name to destroy, the spaces -1 and 7, angles and
    // factors beyond their bounds, and 0/0, which is NaN in Lua.
    const Case cases[] = {
        {"createBallJoint", kNativeAPI_dynamics_createBallJoint, 0, "tagged ( 'O' ), 'j'"},
        {"createBallJoint", kNativeAPI_dynamics_createBallJoint, 0, "tagged ( 'P' ), 3"},
        {"createBallJoint", kNativeAPI_dynamics_createBallJoint, DYNJoint::kSlider, "nil, 'j'"},
        {"createHingeJoint", kNativeAPI_dynamics_createHingeJoint, 0, "tagged ( 'P' ), nil"},
        {"createHinge2Joint", kNativeAPI_dynamics_createHinge2Joint, 0, "tagged ( 'O' ), 'j'"},
        {"createHinge2Joint", kNativeAPI_dynamics_createHinge2Joint, 0, "tagged ( 'P' ), 'j'"},
        {"createSliderJoint", kNativeAPI_dynamics_createSliderJoint, 0, "tagged ( 'O' ), ''"},
        {"createUniversalJoint", kNativeAPI_dynamics_createUniversalJoint, 0, "tagged ( 'O' ), 'u'"},
        {"destroyJoint", kNativeAPI_dynamics_destroyJoint, DYNJoint::kHinge, "'j'"},
        {"destroyJoint", kNativeAPI_dynamics_destroyJoint, DYNJoint::kHinge, "'x'"},
        {"setBallJointAnchor", kNativeAPI_dynamics_setBallJointAnchor, DYNJoint::kBall, "'j', 1, 2, 3, 0"},
        {"setHingeJointAnchor", kNativeAPI_dynamics_setHingeJointAnchor, DYNJoint::kHinge, "'j', 1, 2, 3, 1"},
        {"setHingeJointAxis", kNativeAPI_dynamics_setHingeJointAxis, DYNJoint::kHinge, "'j', 0, 0, 1, 0"},
        {"setHinge2JointAnchor", kNativeAPI_dynamics_setHinge2JointAnchor, DYNJoint::kHinge2,
         "'j', 1, 2, 3, 2"},
        {"setHinge2JointAxis1", kNativeAPI_dynamics_setHinge2JointAxis1, DYNJoint::kHinge2,
         "'j', 1, 1, 0, -1"},
        {"setHinge2JointAxis2", kNativeAPI_dynamics_setHinge2JointAxis2, DYNJoint::kHinge2,
         "'j', 0, 1, 1, 1"},
        {"setSliderJointAxis", kNativeAPI_dynamics_setSliderJointAxis, DYNJoint::kSlider, "'j', 1, 0, 0, 0"},
        {"setUniversalJointAnchor", kNativeAPI_dynamics_setUniversalJointAnchor, DYNJoint::kUniversal,
         "'j', -1, 4, 2, 0"},
        {"setUniversalJointAxis1", kNativeAPI_dynamics_setUniversalJointAxis1, DYNJoint::kUniversal,
         "'j', 0, 1, 0, 1"},
        {"setUniversalJointAxis2", kNativeAPI_dynamics_setUniversalJointAxis2, DYNJoint::kUniversal,
         "'j', 0, 0, 1, 7"},
        {"setHingeJointAxisAngleLimitMin", kNativeAPI_dynamics_setHingeJointAxisAngleLimitMin,
         DYNJoint::kHinge, "'j', -400"},
        {"setHingeJointAxisAngleLimitMax", kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax,
         DYNJoint::kHinge, "'j', 33.3"},
        {"setHingeJointAxisAngleLimitMax", kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax,
         DYNJoint::kSlider, "'j', 33.3"},
        {"setHingeJointAxisAngleLimitERP", kNativeAPI_dynamics_setHingeJointAxisAngleLimitERP,
         DYNJoint::kHinge, "'j', 1.5"},
        {"setHingeJointAxisAngleLimitCFM", kNativeAPI_dynamics_setHingeJointAxisAngleLimitCFM,
         DYNJoint::kHinge, "'j', 0.1"},
        {"setHinge2JointAxis1AngleLimitMin", kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMin,
         DYNJoint::kHinge2, "'j', -12"},
        {"setHinge2JointAxis1AngleLimitMax", kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitMax,
         DYNJoint::kHinge2, "'j', 0/0"},
        {"setHinge2JointAxis1AngleLimitERP", kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitERP,
         DYNJoint::kHinge2, "'j', 0.4"},
        {"setHinge2JointAxis1AngleLimitCFM", kNativeAPI_dynamics_setHinge2JointAxis1AngleLimitCFM,
         DYNJoint::kHinge2, "'j', -1"},
        {"setHinge2JointAxis1SuspensionERP", kNativeAPI_dynamics_setHinge2JointAxis1SuspensionERP,
         DYNJoint::kHinge2, "'j', 0.6"},
        {"setHinge2JointAxis1SuspensionCFM", kNativeAPI_dynamics_setHinge2JointAxis1SuspensionCFM,
         DYNJoint::kHinge2, "'j', 0.01"},
        {"setHinge2JointAxis2MotorSpeedLimit", kNativeAPI_dynamics_setHinge2JointAxis2MotorSpeedLimit,
         DYNJoint::kHinge2, "'j', 1000"},
        {"setHinge2JointAxis2MotorAcceleration", kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration,
         DYNJoint::kHinge2, "'j', -10"},
        {"setHinge2JointAxis2MotorAcceleration", kNativeAPI_dynamics_setHinge2JointAxis2MotorAcceleration,
         DYNJoint::kHinge2, "'j', 180"},
        {"setUniversalJointAxis1AngleLimitMin", kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMin,
         DYNJoint::kUniversal, "'j', -75"},
        {"setUniversalJointAxis1AngleLimitMax", kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitMax,
         DYNJoint::kUniversal, "'j', 75"},
        {"setUniversalJointAxis1AngleLimitERP", kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitERP,
         DYNJoint::kUniversal, "'j', 0.9"},
        {"setUniversalJointAxis1AngleLimitCFM", kNativeAPI_dynamics_setUniversalJointAxis1AngleLimitCFM,
         DYNJoint::kUniversal, "'j', 2"},
        {"setUniversalJointAxis2AngleLimitMin", kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMin,
         DYNJoint::kUniversal, "'j', -1000"},
        {"setUniversalJointAxis2AngleLimitMax", kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitMax,
         DYNJoint::kUniversal, "'j', 5"},
        {"setUniversalJointAxis2AngleLimitERP", kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitERP,
         DYNJoint::kUniversal, "'j', 0.2"},
        {"setUniversalJointAxis2AngleLimitCFM", kNativeAPI_dynamics_setUniversalJointAxis2AngleLimitCFM,
         DYNJoint::kUniversal, "'j', 0.3"},
        {"setSliderJointAxisExtensionLimitMin", kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMin,
         DYNJoint::kSlider, "'j', -2.5"},
        {"setSliderJointAxisExtensionLimitMax", kNativeAPI_dynamics_setSliderJointAxisExtensionLimitMax,
         DYNJoint::kSlider, "'j', 0/0"},
        {"setSliderJointAxisExtensionLimitERP", kNativeAPI_dynamics_setSliderJointAxisExtensionLimitERP,
         DYNJoint::kSlider, "'j', 0.75"},
        {"setSliderJointAxisExtensionLimitCFM", kNativeAPI_dynamics_setSliderJointAxisExtensionLimitCFM,
         DYNJoint::kSlider, "'j', 0.5"},
        {"setSliderJointAxisExtensionLimitBounce", kNativeAPI_dynamics_setSliderJointAxisExtensionLimitBounce,
         DYNJoint::kSlider, "'j', 3"},
    };
    // Every row gets two new children of its own, so no joint from an earlier row can affect it.
    for (const Case &t : cases)
    {
        Object *pair[2];
        // The loop variable is a reference to the array's pointer, so the new object is stored in
        // the pair.
        for (Object *&placed : pair)
        {
            // Both are made with the same placement under the same parent, so a difference in the
            // records must come from the calls.
            placed = PlaceTurned({0.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 4.0f});
            ASSERT_TRUE(
                parent->GetGroupAttributes()->AddChild(placed, false, ObjectGroupAttributes::kAppend));
            // The parent is updated before the body is made, so that the sphere is created at the
            // child's place in the hierarchy.
            parent->UpdateTransforms(true);
            Call(kNativeAPI_dynamics_createSphereBody, {HandleOn(placed), NativeNumber(0.25f)});
            // The joint that the setters and destroyJoint work on is made directly on the
            // controller, so its creation does not depend on the callbacks under comparison.
            if (t.kind)
            {
                ASSERT_TRUE(MakeJoint(placed, t.kind, "j", other));
            }
        }
        // The tags move to the new pair in each row: the native callback acts on 'N' and the
        // script function on 'S'.
        tags->Tag("N", pair[0]);
        tags->Tag("S", pair[1]);
        const std::string slot = Slot(t.identifier);
        // For destroyJoint with 'x' the script reads "trace ( qeltest.call ( slot, tagged ( 'N' ),
        // 'x' ) )", then "trace ( dynamics.destroyJoint ( tagged ( 'S' ), 'x' ) )". The two calls
        // work on separate objects, so neither sees what the other did.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    slot + ", tagged ( 'N' ), " + t.arguments + " ) )\ntrace ( dynamics." +
                                    t.function + " ( tagged ( 'S' ), " + t.arguments + " ) )");
        SCOPED_TRACE(std::string(t.function) + " ( " + t.arguments + " )");
        ASSERT_EQ(traced.size(), 2u);
        // Compares the returned values alone. Most setters return nothing, so the records below
        // carry the real comparison.
        EXPECT_EQ(traced[0], traced[1]);
        const DYNController &n = *pair[0]->GetDYNController(), &s = *pair[1]->GetDYNController();
        // Asserted before the loop, which uses one count to index both tables.
        ASSERT_EQ(n.GetJointCount(), s.GetJointCount());
        // Keys and records lie in parallel arrays, and position i is compared with position i, so
        // both sides must also file their joints in the same order.
        for (u32 i = 0; i < n.GetJointCount(); ++i)
        {
            const DYNJoint &a = n.joints.values.items[i], &b = s.joints.values.items[i];
            EXPECT_EQ(n.joints.keys.items[i], s.joints.keys.items[i]);
            EXPECT_EQ(a.kind, b.kind);
            // Both joints lead to the same partner object or both to none, so the pointers
            // themselves can be compared.
            EXPECT_EQ(a.other, b.other);
            // With equal marks, the next step would treat the two joints alike.
            EXPECT_EQ(a.paramsChanged, b.paramsChanged);
            // Compared as numbers and without tolerance, as both sides should do the same
            // arithmetic. A NaN would fail here even against a NaN, so the 0/0 rows also show that
            // none is stored.
            for (u32 v = 0; v < DYNJoint::kValueCount; ++v)
                EXPECT_EQ(a.data[v], b.data[v]) << "value " << v;
        }
    }
}
