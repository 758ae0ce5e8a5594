// The physics body and joint overlay: the primitives queued for each body kind, the body's
// colour, the composite parts' rotation, and the ball and hinge-2 joints.
#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"

namespace
{
// Each test builds an object with a dynamics controller, gives it a body or joints, and compares
// the records that DrawPhysicsBody leaves in the helpers' primitive list with expected kinds,
// colours, points and radii. Body makes the object, Turn rotates it, World works out expected
// points from its transform, and Queue makes the call and returns a copy of the records.
// Transforms must be settled before World or Queue runs, since expected points come from the
// transform as it stands. The last test goes on through FlushPrimitives to the recorded draw call.
constexpr u32 kGreenBody = 0x40FF4088u, kRedBody = 0xFF404088u, kJoint = 0x40FF40FFu;

// Shared setup for the tests. The scale of 2 that Body applies is a trap: World leaves scale out,
// so a body drawn with scaled offsets or sizes would miss the expected points or radii.
class RendererHelpersPhysicsTest : public RendererHelpersFixture
{
  public:
    // A visible object with a dynamics controller, at `position`, scaled by 2 so that a
    // scale that reached the body would show.
    Object *Body(const Vector3 &position, Object *parent = nullptr)
    {
        // A child is created first and then moved in its parent's space, so for a parented object
        // `position` is relative to the parent; without a parent it is handed to Place.
        Object *object = parent ? Child(parent, 0, 0) : Place(0, position);
        if (parent)
            object->transform.SetTranslation(position, Transform::kParentSpace);
        // Scale is written straight into the field, so the flag, the invalidation and the update
        // that follow must be done by hand before the global transform is read.
        object->transform.scale = {2.0f, 2.0f, 2.0f};
        object->transform.flags |= Transform::kHasScale;
        object->transform.InvalidateHierarchy();
        object->UpdateTransforms(true);
        EXPECT_TRUE(object->CreateDYNController());
        DYNController *dynamics = object->GetDYNController();
        // Dynamics start enabled, so a body comes out green unless a test disables them or sets
        // the object idle.
        dynamics->EnableDynamics(true);
        return object;
    }
    // Dereferences the controller without a check, so it is meant for objects made by Body.
    static DYNController &Dynamics(Object *object) { return *object->GetDYNController(); }
    static void Turn(Object *object, const Vector3 &axis, f32 angle)
    {
        // The angle is in radians, and the rotation replaces the object's local one instead of
        // adding to it. The update at the end lets World and the overlay see the new pose, so
        // points taken from World before a Turn are stale.
        Quaternion q;
        q.SetFromAxisAngle(axis, angle);
        object->transform.SetRotation(q, Transform::kParentSpace);
        object->UpdateTransforms(true);
    }
    // The point of the object's space in the world through its own axes and position, which
    // carry rotation and no scale.
    static Vector3 World(Object *object, const Vector3 &local)
    {
        const Transform &t = object->transform;
        return t.GetGlobalTranslation() + t.GetGlobalXAxis() * local.x + t.GetGlobalYAxis() * local.y +
               t.GetGlobalZAxis() * local.z;
    }
    std::vector<HelperPrimitive> Queue(Object *object)
    {
        // Nothing but a flush or a clear empties the list between calls, so without this a second
        // Queue in the same test would also return the records of the first.
        helpers->primitives.Clear(false);
        helpers->DrawPhysicsBody(object);
        EXPECT_EQ(helpers->overlayPrimitives.count, 0u);
        // Copied out, so the result stays valid when the next call clears and refills the list.
        return std::vector<HelperPrimitive>(helpers->primitives.items,
                                            helpers->primitives.items + helpers->primitives.count);
    }
};

// The tolerance absorbs rounding from chained rotations; it is far smaller than the errors a stray
// scale, shear or offset would cause here.
void ExpectNear(const Vector3 &actual, const Vector3 &expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// The same rotation, whichever sign the quaternion takes.
void ExpectSameRotation(const Quaternion &actual, const Quaternion &expected)
{
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations. Equal rotations give 1, or -1 when one has all its signs flipped, hence the
    // absolute value below.
    const f32 dot =
        actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

// A record of a kind and colour, with its points and radius.
void ExpectRecord(const HelperPrimitive &record, u32 kind, u32 color, const Vector3 &a, const Vector3 &b,
                  f32 radius)
{
    EXPECT_EQ(record.kind, kind);
    EXPECT_EQ(record.color, color);
    // Physics records carry plain coordinates and refer to no object.
    EXPECT_EQ(record.objects[0], nullptr);
    EXPECT_EQ(record.objects[1], nullptr);
    ExpectNear(record.points[0], a);
    // The second point depends on the kind: the far end of a tube or line, the dimensions of a
    // box. For a sphere callers pass {}, which demands that it be zero.
    ExpectNear(record.points[1], b);
    EXPECT_NEAR(record.radius, radius, 1e-5f);
}

} // namespace

TEST_F(RendererHelpersPhysicsTest, BodyIsGreenOnlyWhileItsDynamicsRunAndItIsNotIdle)
{
    Object *object = Body({1.0f, 2.0f, 3.0f});
    Dynamics(object).CreateSphereBody(0.5f);
    const struct
    {
        bool dynamics, idle;
        u32 color;
    } cases[] = {
        {true, false, kGreenBody},
        {true, true, kRedBody},
        {false, false, kRedBody},
        {false, true, kRedBody},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dynamics " << c.dynamics << ", idle " << c.idle);
        // Both switches are set on every pass because the one body is reused, and a value left
        // from the previous case would otherwise carry over.
        Dynamics(object).EnableDynamics(c.dynamics);
        Dynamics(object).SetIdle(c.idle);
        const std::vector<HelperPrimitive> queued = Queue(object);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].color, c.color);
    }
}

TEST_F(RendererHelpersPhysicsTest, SphereAndBoxBodiesSitAtTheOffsetUnscaled)
{
    // Parent and child turn about different axes, so swapping the order of the two rotations, or
    // dropping one, gives a different result.
    Object *parent = Place(Object::kAttributeGroup, {0.0f, 0.0f, -3.0f});
    Turn(parent, {0.0f, 0.0f, 1.0f}, 0.7f);
    Object *object = Body({4.0f, 0.0f, 0.0f}, parent);
    Turn(object, {0.0f, 1.0f, 0.0f}, 1.5707964f);
    DYNController &dynamics = Dynamics(object);
    // The offset is set once and expected for both bodies below: making a new body replaces the
    // old one but keeps the offset.
    dynamics.SetOffset({1.0f, 0.5f, 0.0f});
    const Vector3 centre = World(object, {1.0f, 0.5f, 0.0f});

    dynamics.CreateSphereBody(0.75f);
    std::vector<HelperPrimitive> queued = Queue(object);
    ASSERT_EQ(queued.size(), 1u);
    ExpectRecord(queued[0], kHelperPrimitiveSphere, kGreenBody, centre, {}, 0.75f);

    // A body box turns with the object in the world: its own rotation after its parent's.
    dynamics.CreateBoxBody({1.0f, 2.0f, 3.0f});
    queued = Queue(object);
    // A box takes two records, the box and its corners, with the same centre, dimensions and
    // rotation.
    ASSERT_EQ(queued.size(), 2u);
    const u32 kinds[2] = {kHelperPrimitiveBox, kHelperPrimitiveBoxCorners};
    for (u32 i = 0; i < 2; ++i)
    {
        ExpectRecord(queued[i], kinds[i], kGreenBody, centre, {1.0f, 2.0f, 3.0f}, 0.0f);
        ExpectSameRotation(queued[i].rotation, object->transform.rotation * parent->transform.rotation);
    }
}

TEST_F(RendererHelpersPhysicsTest, CapsuleLiesAlongItsAxisWithABallAtEachEnd)
{
    const struct
    {
        u8 axis;
        Vector3 along;
    } cases[] = {
        {0, {1.0f, 0.0f, 0.0f}},
        {1, {0.0f, 1.0f, 0.0f}},
        {2, {0.0f, 0.0f, 1.0f}},
        // Any other axis byte is built, and drawn, along Z.
        {5, {0.0f, 0.0f, 1.0f}},
    };
    Object *object = Body({1.0f, 2.0f, 3.0f});
    Dynamics(object).SetOffset({0.0f, 1.0f, 0.0f});
    for (const auto &c : cases)
    {
        SCOPED_TRACE(u32(c.axis));
        Dynamics(object).CreateCapsuleBody(0.25f, 4.0f, c.axis);
        const std::vector<HelperPrimitive> queued = Queue(object);
        ASSERT_EQ(queued.size(), 3u);
        // The object's position (1, 2, 3) plus the offset (0, 1, 0). A scaled offset would put it
        // at y = 4.
        const Vector3 middle = {1.0f, 3.0f, 3.0f};
        // The length of 4 runs between the ball centres, so each end lies 2 from the middle. For
        // axis 0 the ends are (-1, 3, 3) and (3, 3, 3), and the balls reach 0.25 further.
        const Vector3 a = middle - c.along * 2.0f, b = middle + c.along * 2.0f;
        ExpectRecord(queued[0], kHelperPrimitiveTube, kGreenBody, a, b, 0.25f);
        ExpectRecord(queued[1], kHelperPrimitiveSphere, kGreenBody, a, {}, 0.25f);
        ExpectRecord(queued[2], kHelperPrimitiveSphere, kGreenBody, b, {}, 0.25f);
    }
}

TEST_F(RendererHelpersPhysicsTest, CompositePartsFollowTheOffsetAndABoxPartKeepsTheLocalRotation)
{
    Object *parent = Place(Object::kAttributeGroup, {0.0f, 5.0f, 0.0f});
    Turn(parent, {1.0f, 0.0f, 0.0f}, 0.9f);
    Object *object = Body({2.0f, 0.0f, 0.0f}, parent);
    Turn(object, {0.0f, 1.0f, 0.0f}, 0.4f);
    DYNController &dynamics = Dynamics(object);
    // Idle is set before the body exists and still turns every part red, so the state belongs to
    // the controller and survives making the body.
    dynamics.SetIdle(true);
    dynamics.SetOffset({0.0f, 0.0f, 1.0f});
    dynamics.CreateCompositeBody();
    ASSERT_TRUE(dynamics.AddCompositeBodySphereGeometry({1.0f, 0.0f, 0.0f}, 0.5f));
    ASSERT_TRUE(dynamics.AddCompositeBodyBoxGeometry({0.0f, 1.0f, 0.0f}, {0.2f, 0.4f, 0.6f}));
    ASSERT_TRUE(dynamics.AddCompositeBodyCapsuleGeometry({0.0f, 0.0f, 2.0f}, 0.1f, 1.0f, 0));

    const std::vector<HelperPrimitive> queued = Queue(object);
    // One record for the sphere, two for the box and three for the capsule, in the order the parts
    // were added.
    ASSERT_EQ(queued.size(), 6u);
    // The body's offset is added to each part's own position in the object's space: (1, 0, 0) plus
    // (0, 0, 1) gives (1, 0, 1).
    ExpectRecord(queued[0], kHelperPrimitiveSphere, kRedBody, World(object, {1.0f, 0.0f, 1.0f}), {}, 0.5f);
    // Not the world rotation the body box takes: the object's own, whatever its parent does.
    for (u32 i = 1; i <= 2; ++i)
    {
        ExpectRecord(queued[i], i == 1 ? kHelperPrimitiveBox : kHelperPrimitiveBoxCorners, kRedBody,
                     World(object, {0.0f, 1.0f, 1.0f}), {0.2f, 0.4f, 0.6f}, 0.0f);
        // The parent's turn of 0.9 is what separates this from the world rotation; with an
        // unturned parent both would match and the check would prove nothing.
        ExpectSameRotation(queued[i].rotation, object->transform.rotation);
    }
    // The part's centre (0, 0, 2) plus the offset gives z = 3, and a length of 1 along X puts the
    // ends at x = -0.5 and 0.5.
    const Vector3 a = World(object, {-0.5f, 0.0f, 3.0f}), b = World(object, {0.5f, 0.0f, 3.0f});
    ExpectRecord(queued[3], kHelperPrimitiveTube, kRedBody, a, b, 0.1f);
    ExpectRecord(queued[4], kHelperPrimitiveSphere, kRedBody, a, {}, 0.1f);
    ExpectRecord(queued[5], kHelperPrimitiveSphere, kRedBody, b, {}, 0.1f);
}

TEST_F(RendererHelpersPhysicsTest, ShearReachesCapsulesPartsAndJointsButNotTheBodyOffset)
{
    // Shear x += y: a point at height 1 of the object's space moves 1 along x.
    Object *object = Body({1.0f, 2.0f, 3.0f});
    // As with the scale in Body, writing the field directly calls for the flag, the invalidation
    // and the update.
    object->transform.shear = {1.0f, 0.0f, 0.0f};
    object->transform.flags |= Transform::kHasShear;
    object->transform.InvalidateHierarchy();
    object->UpdateTransforms(true);
    DYNController &dynamics = Dynamics(object);
    dynamics.SetOffset({0.0f, 1.0f, 0.0f});

    dynamics.CreateSphereBody(0.5f);
    // The offset (0, 1, 0) is added without shear, giving (1, 3, 3); sheared it would be (2, 3,
    // 3).
    ExpectRecord(Queue(object)[0], kHelperPrimitiveSphere, kGreenBody, {1.0f, 3.0f, 3.0f}, {}, 0.5f);
    dynamics.CreateBoxBody({1.0f, 1.0f, 1.0f});
    ExpectNear(Queue(object)[0].points[0], {1.0f, 3.0f, 3.0f});
    dynamics.CreateCapsuleBody(0.1f, 2.0f, 0);
    // The ends in the object's space are (-1, 1, 0) and (1, 1, 0). Shear adds y to x, making them
    // (0, 1, 0) and (2, 1, 0), and the object's position then gives the two points expected here.
    ExpectRecord(Queue(object)[0], kHelperPrimitiveTube, kGreenBody, {1.0f, 3.0f, 3.0f}, {3.0f, 3.0f, 3.0f},
                 0.1f);
    dynamics.CreateCompositeBody();
    ASSERT_TRUE(dynamics.AddCompositeBodySphereGeometry({0.0f, 0.0f, 0.0f}, 0.5f));
    // The part sits at the offset (0, 1, 0) in the object's space, which shear moves to (1, 1, 0),
    // so it lands 1 further along x than the sphere body with the same offset.
    ExpectRecord(Queue(object)[0], kHelperPrimitiveSphere, kGreenBody, {2.0f, 3.0f, 3.0f}, {}, 0.5f);
    ASSERT_TRUE(dynamics.CreateBallJoint(1, nullptr));
    ASSERT_TRUE(dynamics.SetBallJointAnchor(1, {0.0f, 1.0f, 0.0f}));
    const std::vector<HelperPrimitive> queued = Queue(object);
    ASSERT_EQ(queued.size(), 2u);
    // The anchor is sheared like a part but does not take the body's offset, which would have
    // raised it to y = 4. The line starts at the object's own position.
    ExpectRecord(queued[1], kHelperPrimitiveLine, kJoint, {1.0f, 2.0f, 3.0f}, {2.0f, 3.0f, 3.0f}, 0.0f);
}

TEST_F(RendererHelpersPhysicsTest, BallJointDrawsLinesToItsAnchorAndOnToTheOtherObject)
{
    Object *object = Body({1.0f, 0.0f, 0.0f});
    Turn(object, {0.0f, 0.0f, 1.0f}, 1.5707964f);
    Object *other = Place(0, {-4.0f, 2.0f, 0.0f});
    DYNController &dynamics = Dynamics(object);
    dynamics.CreateSphereBody(1.0f);
    ASSERT_TRUE(dynamics.CreateBallJoint(1, other));
    ASSERT_TRUE(dynamics.SetBallJointAnchor(1, {0.0f, 3.0f, 0.0f}));
    ASSERT_TRUE(dynamics.CreateBallJoint(2, nullptr));
    ASSERT_TRUE(dynamics.SetBallJointAnchor(2, {1.0f, 0.0f, 0.0f}));
    // No body any more, the joints stay.
    dynamics.bodyType = DYNController::kBodyNone;

    const std::vector<HelperPrimitive> queued = Queue(object);
    // Two lines for the joint with another object and one for the joint without, in the order the
    // joints were made.
    ASSERT_EQ(queued.size(), 3u);
    const Vector3 origin = {1.0f, 0.0f, 0.0f};
    const Vector3 first = World(object, {0.0f, 3.0f, 0.0f}), second = World(object, {1.0f, 0.0f, 0.0f});
    ExpectRecord(queued[0], kHelperPrimitiveLine, kJoint, origin, first, 0.0f);
    ExpectRecord(queued[1], kHelperPrimitiveLine, kJoint, first, {-4.0f, 2.0f, 0.0f}, 0.0f);
    // A joint to the world has no second line.
    ExpectRecord(queued[2], kHelperPrimitiveLine, kJoint, origin, second, 0.0f);
}

TEST_F(RendererHelpersPhysicsTest, Hinge2JointShowsItsBallAndAxesAndOtherJointsNothing)
{
    Object *object = Body({0.0f, 1.0f, 0.0f});
    Turn(object, {0.0f, 1.0f, 0.0f}, 1.5707964f);
    Object *other = Place(0, {0.0f, 1.0f, 4.0f});
    DYNController &dynamics = Dynamics(object);
    dynamics.CreateSphereBody(1.0f);
    // The hinge, slider and universal joints are there to show that they add no records, even
    // though each links to another object.
    ASSERT_TRUE(dynamics.CreateHingeJoint(1, other));
    ASSERT_TRUE(dynamics.CreateSliderJoint(2, other));
    ASSERT_TRUE(dynamics.CreateUniversalJoint(3, other));
    ASSERT_TRUE(dynamics.CreateHinge2Joint(4, other));
    ASSERT_TRUE(dynamics.SetHinge2JointAnchor(4, {0.0f, 0.0f, 2.0f}));
    ASSERT_TRUE(dynamics.SetHinge2JointAxis1(4, {0.0f, 1.0f, 0.0f}));
    // An axis of length 2 shows that the length is kept: its line is drawn twice as long as that
    // of the unit axis 1.
    ASSERT_TRUE(dynamics.SetHinge2JointAxis2(4, {0.0f, 0.0f, 2.0f}));
    // A box whose diagonal is 6: r = 3, the ball's radius r / 20, the axes r / 3 a unit.
    object->worldBox = {{-1.0f, -1.0f, -2.0f}, {1.0f, 3.0f, 2.0f}};

    const std::vector<HelperPrimitive> queued = Queue(object);
    // The body's sphere, then the hinge-2 joint's ball and two axis lines. Unlike a ball joint, it
    // gets no line to the other object.
    ASSERT_EQ(queued.size(), 4u);
    EXPECT_EQ(queued[0].color, kGreenBody) << "the body";
    const Vector3 anchor = World(object, {0.0f, 0.0f, 2.0f});
    ExpectRecord(queued[1], kHelperPrimitiveSphere, kJoint, anchor, {}, 0.15f);
    const Vector3 axis1 = object->transform.GetGlobalYAxis(),
                  axis2 = object->transform.GetGlobalZAxis() * 2.0f;
    ExpectRecord(queued[2], kHelperPrimitiveLine, kJoint, anchor, anchor + axis1, 0.0f);
    ExpectRecord(queued[3], kHelperPrimitiveLine, kJoint, anchor, anchor + axis2, 0.0f);
}

TEST_F(RendererHelpersPhysicsTest, AnObjectWithoutDynamicsQueuesNothing)
{
    // Three ways to have nothing to draw: an object without a controller, a null object, and a
    // controller without a body or joints.
    Object *plain = Place(0, {});
    EXPECT_TRUE(Queue(plain).empty());
    EXPECT_TRUE(Queue(nullptr).empty());
    // A controller whose body is not made yet, without joints.
    EXPECT_TRUE(Queue(Body({})).empty());
}

TEST_F(RendererHelpersPhysicsTest, QueuedBodyIsDrawnTranslucentByTheFlush)
{
    Object *object = Body({0.0f, 0.0f, -5.0f});
    Dynamics(object).CreateSphereBody(0.5f);
    helpers->DrawPhysicsBody(object);
    // Cleared just before the flush, so the draws counted below come from the flush alone.
    recorder->Clear();
    helpers->FlushPrimitives();
    const std::vector<RecordedCall> draws = recorder->Of(kGFXCallDrawGeometry);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].emissive, kGreenBody);
    // The low byte of kGreenBody, so the colour's alpha becomes the draw's opacity.
    EXPECT_EQ(draws[0].opacity, 0x88);
    // Element 14 of the model matrix holds the z translation, here the object's -5.
    EXPECT_EQ(draws[0].model.m[14], -5.0f);
}

// The physics overlay under its name and with its arguments, checked when the tests are built.
namespace RendererHelpersPhysicsOperations
{
using H = RendererHelpers;
// The build fails if the signature changes, so a caller relying on it is not broken unnoticed.
QEL_EXPECT_OPERATION(&H::DrawPhysicsBody, void (H::*)(Object *));
} // namespace RendererHelpersPhysicsOperations
