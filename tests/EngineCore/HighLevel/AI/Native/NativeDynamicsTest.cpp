// The native callbacks of the dynamics package: bodies, properties, switches and change bits,
// what the scene's physics step makes of them on the ODE bodies, the contacts of a real
// collision, forces and velocities in the three spaces, and each callback beside its script
// twin from Lua on the same objects.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "NativeDynamicsFixture.h"

// Calls the native dynamics callbacks with handles and numbers, then checks two things: the
// results, mostly compared as short text, and the state left in the object's DYNController. Values
// pass from a callback into the controller's fields and change bits, and from there a physics step
// run by Frames carries them to the ODE body, so tests that look at the body or at contacts must
// run frames first. The remaining tests run no frame and read what the callback stored. The last
// test calls the same functions from Lua and expects both routes to agree.
TEST_F(NativeDynamicsTest, BodiesMassClampsAndNeutralResults)
{
    // Three stages of set-up: box is given a body through the callback, bare gets a controller but
    // no body, and none stays without a controller. Together they separate the answers for a
    // missing body from those for a missing controller.
    Object *box = Place({0.0f, 5.0f, 0.0f}), *bare = Place({3.0f, 5.0f, 0.0f}),
           *none = Place({6.0f, 5.0f, 0.0f});
    ASSERT_TRUE(bare->CreateDYNController());
    const QelX::AIVariable b = HandleOn(box), c = HandleOn(bare), n = HandleOn(none);
    // An index 100 past the handle table's count, so it names no object at all; this is a
    // different case from none, whose handle is good but whose object has no controller.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100);
    EXPECT_EQ(Call(kNativeAPI_dynamics_createBoxBody, {b, NativeNumber(1), NativeNumber(2), NativeNumber(3)}),
              "b1");
    // Must stop the test on failure, because the next line dereferences the controller that this
    // flag announces.
    ASSERT_NE(box->flags & Object::kFlagHasDYNController, 0u);
    // Bound once and read directly from here on. It must not be used after the destroyBody call at
    // the end, which takes the controller off the box.
    const DYNController &body = *box->GetDYNController();

    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        // The results as text, separated by spaces: n before a number, b before a boolean as 0 or
        // 1, and nil. It is empty for a callback that returns nothing.
        std::string results;
    };
    // The rows run in order and build on one another, so they cannot be shuffled. Setting the
    // largest float as mass turns the box kinematic while getMass reads 75; setting 10 then ends
    // the kinematic state and reads back 10; setting -4 is clamped to 0. In the same way mask bit
    // 20 is set but reads back false, while bit 3 is kept.
    const Case cases[] = {
        {kNativeAPI_dynamics_getBodyType, {b}, "n2"},
        // A controller without a body has no kind: nil, not 0.
        {kNativeAPI_dynamics_getBodyType, {c}, "nil"},
        {kNativeAPI_dynamics_getBodyType, {n}, "nil"},
        {kNativeAPI_dynamics_createBoxBody, {bad, NativeNumber(1), NativeNumber(1), NativeNumber(1)}, "b0"},
        {kNativeAPI_dynamics_setMass, {b, NativeNumber(3.4028235e38f)}, ""},
        {kNativeAPI_dynamics_isKinematic, {b}, "b1"},
        {kNativeAPI_dynamics_getMass, {b}, "n75"},
        {kNativeAPI_dynamics_setMass, {b, NativeNumber(10)}, ""},
        {kNativeAPI_dynamics_isKinematic, {b}, "b0"},
        {kNativeAPI_dynamics_getMass, {b}, "n10"},
        {kNativeAPI_dynamics_setMass, {b, NativeNumber(-4)}, ""},
        {kNativeAPI_dynamics_getMass, {b}, "n0"},
        {kNativeAPI_dynamics_setFriction, {b, NativeNumber(-1)}, ""},
        {kNativeAPI_dynamics_getFriction, {b}, "n0"},
        {kNativeAPI_dynamics_setLinearDamping, {b, NativeNumber(0.5f)}, ""},
        {kNativeAPI_dynamics_getLinearDamping, {b}, "n0.5 n0.5 n0.5"},
        {kNativeAPI_dynamics_setAngularDampingEx,
         {b, NativeNumber(-1), NativeNumber(2), NativeNumber(3)},
         ""},
        {kNativeAPI_dynamics_getAngularDamping, {b}, "n0 n2 n3"},
        {kNativeAPI_dynamics_setCollisionMaskBit, {b, NativeNumber(20), NativeBoolean(true)}, ""},
        {kNativeAPI_dynamics_getCollisionMaskBit, {b, NativeNumber(20)}, "b0"},
        {kNativeAPI_dynamics_setCollisionMaskBit, {b, NativeNumber(3), NativeBoolean(true)}, ""},
        {kNativeAPI_dynamics_getCollisionMaskBit, {b, NativeNumber(3)}, "b1"},
        {kNativeAPI_dynamics_getCollisionCategoryBit, {b, NativeNumber(0)}, "b1"},
        {kNativeAPI_dynamics_isIdle, {bad}, "b1"},
        {kNativeAPI_dynamics_isIdle, {n}, "b1"},
        {kNativeAPI_dynamics_isIdle, {b}, "b0"},
        {kNativeAPI_dynamics_getLastCollisionContactPositionAt, {n, NativeNumber(0)}, "nil nil nil"},
        {kNativeAPI_dynamics_getLastCollisionContactNormalAt, {b, NativeNumber(0)}, "nil nil nil"},
        {kNativeAPI_dynamics_getLastCollisionContactObjectAt, {b, NativeNumber(0)}, "nil"},
        {kNativeAPI_dynamics_getLinearVelocity, {n, NativeNumber(2)}, "n0 n0 n0"},
        {kNativeAPI_dynamics_addCompositeBodySphereGeometry, {n, NativeNumber(1)}, "b0"},
        {kNativeAPI_dynamics_finalizeCompositeBody, {b}, "b0"},
    };
    for (const Case &t : cases)
        EXPECT_EQ(Call(t.identifier, t.arguments), t.results) << Slot(t.identifier);
    // Checked after the whole table, since several rows, addCompositeBodySphereGeometry among
    // them, were given the handle of this object and could have made a controller on the way.
    EXPECT_EQ(none->flags & Object::kFlagHasDYNController, 0u)
        << "only the create callbacks make a controller";

    // The auto-idle values and the guard box are stored as given.
    Call(kNativeAPI_dynamics_setAutoIdleTime, {b, NativeNumber(-1)});
    // Unlike mass and friction, which clamp a negative value to 0, the idle time keeps its -1.
    EXPECT_EQ(body.autoIdleTime, -1.0f);
    Call(kNativeAPI_dynamics_setGuardBox, {b, NativeNumber(5), NativeNumber(6), NativeNumber(7),
                                           NativeNumber(-5), NativeNumber(-6), NativeNumber(-7)});
    // The first three numbers go to guardBoxMin even though each is larger than its partner in
    // guardBoxMax: 5 stays the minimum and -5 the maximum, with no sorting. The tolerance of 0
    // asks for exact values.
    EXPECT_VECTOR_NEAR(body.guardBoxMin, (Vector3{5, 6, 7}), 0.0f);
    EXPECT_VECTOR_NEAR(body.guardBoxMax, (Vector3{-5, -6, -7}), 0.0f);

    // The callbacks that hold no slot, called directly.
    const std::vector<QelX::AIVariable> soft = {b, NativeNumber(-2)};
    EXPECT_EQ(Describe(NativeCallback::DynamicsSetSoftness, soft), "");
    // The -2 was clamped to 0 on its way in; the 0.25 set next lies above that bound and reads
    // back unchanged.
    EXPECT_EQ(body.softness, 0.0f);
    Describe(NativeCallback::DynamicsSetSoftness, {b, NativeNumber(0.25f)});
    EXPECT_EQ(Describe(NativeCallback::DynamicsGetSoftness, {b}), "n0.25");
    EXPECT_EQ(Describe(NativeCallback::DynamicsGetSoftness, {n}), "n0");
    // The negative limit is clamped to 0 and the 12 is kept, which the two getters below confirm.
    Call(kNativeAPI_dynamics_setLinearSpeedLimit, {b, NativeNumber(-3)});
    Call(kNativeAPI_dynamics_setAngularSpeedLimit, {b, NativeNumber(12)});
    EXPECT_EQ(Describe(NativeCallback::DynamicsGetLinearSpeedLimit, {b}), "n0");
    EXPECT_EQ(Describe(NativeCallback::DynamicsGetAngularSpeedLimit, {b}), "n12");
    // The neutral answer of the speed limits is a large number rather than 0: 9999 for the linear
    // one and 999 for the angular one. The first line reaches it through an object without a
    // controller, the second through a handle that names nothing.
    EXPECT_EQ(Describe(NativeCallback::DynamicsGetLinearSpeedLimit, {n}), "n9999");
    EXPECT_EQ(Describe(NativeCallback::DynamicsGetAngularSpeedLimit, {bad}), "n999");

    Call(kNativeAPI_dynamics_destroyBody, {b});
    // Destroying the body removes the whole controller, not just the body inside it, so
    // getBodyType is nil again for the same reason as on none.
    EXPECT_EQ(box->flags & Object::kFlagHasDYNController, 0u);
    EXPECT_EQ(Call(kNativeAPI_dynamics_getBodyType, {b}), "nil");
}

// When the controller cannot be allocated, the create callbacks answer false and nothing
// else happens.
TEST_F(NativeDynamicsTest, CreatorsAnswerFalseWhenNoControllerCanBeMade)
{
    // One object serves all four creators. Each failure has to leave it without a controller, or
    // the next row would no longer start from a bare object.
    Object *object = Place({0.0f, 5.0f, 0.0f});
    const QelX::AIVariable h = HandleOn(object), one = NativeNumber(1);
    const struct
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
    } cases[] = {
        {kNativeAPI_dynamics_createSphereBody, {h, one}},
        {kNativeAPI_dynamics_createBoxBody, {h, one, one, one}},
        {kNativeAPI_dynamics_createCapsuleBody, {h, one, one, one}},
        {kNativeAPI_dynamics_createCompositeBody, {h}},
    };
    for (const auto &t : cases)
    {
        // Armed directly before the call, so that the failure falls on the allocation the creator
        // makes for the controller.
        Memory::FailNextAllocations(1);
        EXPECT_EQ(Call(t.identifier, t.arguments), "b0") << Slot(t.identifier);
        // Disarms the failure in case the callback never allocated; otherwise it would strike some
        // later allocation and blame the wrong row.
        Memory::FailNextAllocations(0);
        EXPECT_EQ(object->flags & Object::kFlagHasDYNController, 0u) << Slot(t.identifier);
        // The flag and the pointer are both checked because they have to agree: other code tests
        // the flag before it dereferences the pointer.
        EXPECT_EQ(object->GetDYNController(), nullptr) << Slot(t.identifier);
    }
}

// Each setter raises its own change bit: the switches whatever they held, the kinematic
// switch only on a change, the offset none.
TEST_F(NativeDynamicsTest, EachSetterRaisesItsOwnChangeBit)
{
    Object *object = Place({0.0f, 5.0f, 0.0f});
    // The controller is made directly and has no body, which shows that the setters record their
    // values and bits without one. No frame runs in this test, so no physics step comes between a
    // call and the check of its bits.
    ASSERT_TRUE(object->CreateDYNController());
    DYNController &controller = *object->GetDYNController();
    const QelX::AIVariable h = HandleOn(object);
    const QelX::AIVariable one = NativeNumber(1), yes = NativeBoolean(true), no = NativeBoolean(false);
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        // The exact value expected in changes after the call, with 0 for a callback that raises
        // nothing.
        u32 bit;
    };
    // Order matters for the three setKinematic rows, which share one controller: off to on raises
    // the bit, on to on raises none, on to off raises it again. A row inserted between them must
    // not alter the kinematic state.
    const Case cases[] = {
        {kNativeAPI_dynamics_setMass, {h, one}, DYNController::kDYNChangeMass},
        {kNativeAPI_dynamics_setFriction, {h, one}, DYNController::kDYNChangeFriction},
        {kNativeAPI_dynamics_setBounce, {h, one}, DYNController::kDYNChangeBounce},
        {kNativeAPI_dynamics_setBounceThreshold, {h, one}, DYNController::kDYNChangeBounceThreshold},
        {kNativeAPI_dynamics_setLinearDamping, {h, one}, DYNController::kDYNChangeLinearDamping},
        {kNativeAPI_dynamics_setLinearDampingEx, {h, one, one, one}, DYNController::kDYNChangeLinearDamping},
        {kNativeAPI_dynamics_setAngularDamping, {h, one}, DYNController::kDYNChangeAngularDamping},
        {kNativeAPI_dynamics_setAngularDampingEx,
         {h, one, one, one},
         DYNController::kDYNChangeAngularDamping},
        {kNativeAPI_dynamics_setLinearSpeedLimit, {h, one}, DYNController::kDYNChangeLinearSpeedLimit},
        {kNativeAPI_dynamics_setAngularSpeedLimit, {h, one}, DYNController::kDYNChangeAngularSpeedLimit},
        {kNativeAPI_dynamics_setGuardBox,
         {h, one, one, one, one, one, one},
         DYNController::kDYNChangeGuardBox},
        {kNativeAPI_dynamics_enableDynamics, {h, no}, DYNController::kDYNChangeDynamics},
        {kNativeAPI_dynamics_enableCollisions, {h, no}, DYNController::kDYNChangeCollisions},
        // Rotations and gravity start on: switching them on again still raises the bit.
        {kNativeAPI_dynamics_enableRotations, {h, yes}, DYNController::kDYNChangeRotations},
        {kNativeAPI_dynamics_enableGuardBox, {h, no}, DYNController::kDYNChangeGuardBoxEnabled},
        {kNativeAPI_dynamics_enableGravity, {h, yes}, DYNController::kDYNChangeGravity},
        {kNativeAPI_dynamics_enableAutoIdle, {h, no}, DYNController::kDYNChangeAutoIdle},
        {kNativeAPI_dynamics_setAutoIdleLinearThreshold,
         {h, one},
         DYNController::kDYNChangeAutoIdleLinearThreshold},
        {kNativeAPI_dynamics_setAutoIdleAngularThreshold,
         {h, one},
         DYNController::kDYNChangeAutoIdleAngularThreshold},
        {kNativeAPI_dynamics_setAutoIdleTime, {h, one}, DYNController::kDYNChangeAutoIdleTime},
        {kNativeAPI_dynamics_setIdle, {h, no}, DYNController::kDYNChangeIdle},
        {kNativeAPI_dynamics_setKinematic, {h, yes}, DYNController::kDYNChangeKinematic},
        // Already kinematic: no change, no bit.
        {kNativeAPI_dynamics_setKinematic, {h, yes}, 0},
        {kNativeAPI_dynamics_setKinematic, {h, no}, DYNController::kDYNChangeKinematic},
        {kNativeAPI_dynamics_setCollisionCategoryBit,
         {h, NativeNumber(2), yes},
         DYNController::kDYNChangeCollisionBits},
        // A bit number past the sixteen changes no bit but still raises the change bit.
        {kNativeAPI_dynamics_setCollisionMaskBit,
         {h, NativeNumber(20), yes},
         DYNController::kDYNChangeCollisionBits},
        {kNativeAPI_dynamics_setOffset, {h, one, one, one}, 0},
        {kNativeAPI_dynamics_setLinearVelocity,
         {h, one, one, one, NativeNumber(0)},
         DYNController::kDYNChangeLinearVelocity},
        {kNativeAPI_dynamics_setAngularVelocity,
         {h, one, one, one, NativeNumber(0)},
         DYNController::kDYNChangeAngularVelocity},
        {kNativeAPI_dynamics_addForce, {h, one, one, one, NativeNumber(0)}, 0},
    };
    for (const Case &t : cases)
    {
        // Cleared before the call so that bits raised by earlier rows cannot be mistaken for this
        // one's.
        controller.changes = 0;
        EXPECT_EQ(Call(t.identifier, t.arguments), "") << Slot(t.identifier);
        // Compares the whole word instead of testing one bit, so a setter that raises an
        // additional bit fails too.
        EXPECT_EQ(controller.changes, t.bit) << Slot(t.identifier);
    }
    // Softness has no slot in the plug-in table and so cannot be a row above; it gets the same
    // check through a direct call.
    controller.changes = 0;
    Describe(NativeCallback::DynamicsSetSoftness, {h, one});
    EXPECT_EQ(controller.changes, DYNController::kDYNChangeSoftness);
}

// The scene's next physics step applies what the callbacks stored to the ODE body.
TEST_F(NativeDynamicsTest, TheNextStepAppliesTheStoredValuesToTheBody)
{
    Object *ball = Place({0.0f, 10.0f, 0.0f});
    const QelX::AIVariable h = HandleOn(ball);
    EXPECT_EQ(Call(kNativeAPI_dynamics_createSphereBody, {h, NativeNumber(0.5f)}), "b1");
    Call(kNativeAPI_dynamics_enableDynamics, {h, NativeBoolean(true)});
    // With damping at 0 the speed of 4 set further down can be read back after a step without
    // having been slowed.
    Call(kNativeAPI_dynamics_setLinearDamping, {h, NativeNumber(0)});
    // This first frame gives a starting point: the body is present and its gravity mode is 1. The
    // 0 read after the second frame is then known to come from enableGravity.
    Frames(1);
    const DYNController &controller = *ball->GetDYNController();
    ASSERT_NE(controller.body, nullptr);
    EXPECT_EQ(dBodyGetGravityMode(controller.body), 1);

    Call(kNativeAPI_dynamics_setMass, {h, NativeNumber(3)});
    // Also needed for the velocity check: with gravity still on, the step would add falling speed
    // and v[1] would not stay at 0.
    Call(kNativeAPI_dynamics_enableGravity, {h, NativeBoolean(false)});
    Call(kNativeAPI_dynamics_setLinearVelocity,
         {h, NativeNumber(0), NativeNumber(0), NativeNumber(4), NativeNumber(0)});
    // One step must apply all three stored values. The new velocity replaces what the ball
    // gathered while falling in the first frame, hence the 0 expected in v[1].
    Frames(1);
    dMass mass;
    // ODE fills in a copy of the mass here, whereas dBodyGetLinearVel below returns a pointer into
    // the body itself, so v is to be read before anything changes the body again.
    dBodyGetMass(controller.body, &mass);
    EXPECT_NEAR(mass.mass, 3.0, 1e-4);
    EXPECT_EQ(dBodyGetGravityMode(controller.body), 0);
    const dReal *v = dBodyGetLinearVel(controller.body);
    EXPECT_NEAR(v[0], 0.0, 1e-4);
    EXPECT_NEAR(v[1], 0.0, 1e-4);
    EXPECT_NEAR(v[2], 4.0, 1e-4);
}

// A ball dropped on the floor: the contact callbacks give what the step recorded, and an
// index at or past the count gives the neutral results.
TEST_F(NativeDynamicsTest, ContactsOfARealCollisionMatchTheStep)
{
    // With a radius of 0.5 the lowest point of the ball starts at a height of 0.1, so it needs
    // only a short fall.
    Object *ball = Place({0.0f, 0.6f, 0.0f});
    const QelX::AIVariable h = HandleOn(ball);
    ASSERT_EQ(Call(kNativeAPI_dynamics_createSphereBody, {h, NativeNumber(0.5f)}), "b1");
    Call(kNativeAPI_dynamics_enableDynamics, {h, NativeBoolean(true)});
    Call(kNativeAPI_dynamics_enableCollisions, {h, NativeBoolean(true)});
    const DYNController &controller = *ball->GetDYNController();
    // Stops at the first frame that records a contact, so the contacts examined are those of that
    // very step. The limit of 120 frames keeps a ball that never lands from looping for ever.
    for (int i = 0; i < 120 && controller.lastContacts.count == 0; ++i)
        Frames(1);
    // No further frame runs after this, so the count and the contact items stay as they are while
    // the callbacks are compared with them.
    const u32 count = controller.lastContacts.count;
    ASSERT_GT(count, 0u) << "the ball never touched the floor";
    EXPECT_EQ(Call(kNativeAPI_dynamics_getLastCollisionContactCount, {h}), "n" + std::to_string(count));
    const QelX::AIVariable handle = h;
    for (u32 i = 0; i < count; ++i)
    {
        const DYNContact &contact = controller.lastContacts.items[i];
        // The index travels as a float, because numbers in an AIVariable are held that way.
        const std::vector<QelX::AIVariable> at = {handle, NativeNumber(f32(i))};
        QelX::AIVariable results[3];
        // The slot is called directly here instead of through Call, because the raw results are
        // needed: floats to compare exactly with the recorded contact and, for the object, a
        // handle to resolve.
        const NativeAPICallback position = PluginTable().GetSlot(
            PluginEngineAPITable::FindSlot(kNativeAPI_dynamics_getLastCollisionContactPositionAt));
        // The callback takes the argument count, the arguments and the array for its results, and
        // returns how many results it wrote. That number is asserted before the array is read.
        ASSERT_EQ(position(2, at.data(), results), 3);
        EXPECT_VECTOR_NEAR((Vector3{results[0].numberValue, results[1].numberValue, results[2].numberValue}),
                           contact.position, 0.0f);
        const NativeAPICallback normal = PluginTable().GetSlot(
            PluginEngineAPITable::FindSlot(kNativeAPI_dynamics_getLastCollisionContactNormalAt));
        ASSERT_EQ(normal(2, at.data(), results), 3);
        EXPECT_VECTOR_NEAR((Vector3{results[0].numberValue, results[1].numberValue, results[2].numberValue}),
                           contact.normal, 0.0f);
        const NativeAPICallback other = PluginTable().GetSlot(
            PluginEngineAPITable::FindSlot(kNativeAPI_dynamics_getLastCollisionContactObjectAt));
        ASSERT_EQ(other(2, at.data(), results), 1);
        // Ruled out before the comparison, so that two null pointers cannot pass as a match.
        ASSERT_NE(contact.other, nullptr) << "the floor is an object";
        // The callback answers with a handle, not a pointer. Resolving it as an object must lead
        // back to the very object the step recorded.
        EXPECT_EQ(engine->ResolveHandle(results[0], kAIHandleObject), contact.other);
    }
    // The first index that is out of range: with one contact recorded, index 0 is valid and index
    // 1 must already give nil.
    const QelX::AIVariable past = NativeNumber(f32(count));
    EXPECT_EQ(Call(kNativeAPI_dynamics_getLastCollisionContactPositionAt, {h, past}), "nil nil nil");
    EXPECT_EQ(Call(kNativeAPI_dynamics_getLastCollisionContactNormalAt, {h, past}), "nil nil nil");
    EXPECT_EQ(Call(kNativeAPI_dynamics_getLastCollisionContactObjectAt, {h, past}), "nil");
}

// A space number tells how the vector given to a callback is meant, while the controller stores it
// in global space. The checks therefore read the controller's fields directly after the call,
// before a step could use them up.
TEST_F(NativeDynamicsTest, ForcesAndVelocitiesInTheThreeSpaces)
{
    Object *plainBody = Place({0.0f, 5.0f, 0.0f});
    ASSERT_TRUE(plainBody->CreateDYNController());
    const QelX::AIVariable h = HandleOn(plainBody);
    // The space argument is a plain number: 0 for global, 1 for parent and 2 for local.
    const QelX::AIVariable global = NativeNumber(0), parent = NativeNumber(1), local = NativeNumber(2);
    Call(kNativeAPI_dynamics_addForce, {h, NativeNumber(1), NativeNumber(0), NativeNumber(0), global});
    Call(kNativeAPI_dynamics_addForce, {h, NativeNumber(0), NativeNumber(2), NativeNumber(0), global});
    // Forces add up instead of replacing one another: (1, 0, 0) and then (0, 2, 0) leave (1, 2,
    // 0).
    EXPECT_VECTOR_NEAR(plainBody->GetDYNController()->force, (Vector3{1, 2, 0}), 0.0f);
    // Parent space without a parent is global.
    Call(kNativeAPI_dynamics_setLinearVelocity,
         {h, NativeNumber(1), NativeNumber(2), NativeNumber(3), parent});
    EXPECT_VECTOR_NEAR(plainBody->GetDYNController()->linearVelocity, (Vector3{1, 2, 3}), 0.0f);

    // Turned 90 degrees about Y: (0, 0, 1) in local space is stored turned, and reads back in
    // local space; the translation and scale of a second turned object change nothing.
    Object *turned = PlaceTurned({0.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    Object *moved = PlaceTurned({7.0f, -3.0f, 2.0f}, {2.0f, 3.0f, 4.0f});
    Vector3 expected = {0.0f, 0.0f, 1.0f};
    // The expected vector comes from the object's own transform, so the test does not fix whether
    // the quarter turn carries z to +x or to -x.
    turned->transform.LocalToGlobal(expected, false, true, false, true);
    // Makes sure the object really is turned. Without a turn, local and global space would be the
    // same and the checks below would pass without proving any conversion.
    ASSERT_GT(std::fabs(expected.x), 0.99f) << "a quarter turn about Y carries z onto x";
    // Both objects are held to the same expected vector. If the scale of (2, 3, 4) or the position
    // of the second one leaked into the conversion, its result would differ in length or
    // direction.
    for (Object *target : {turned, moved})
    {
        ASSERT_TRUE(target->CreateDYNController());
        const QelX::AIVariable t = HandleOn(target);
        Call(kNativeAPI_dynamics_setLinearVelocity,
             {t, NativeNumber(0), NativeNumber(0), NativeNumber(1), local});
        EXPECT_VECTOR_NEAR(target->GetDYNController()->linearVelocity, expected, 1e-6f);
        EXPECT_EQ(Call(kNativeAPI_dynamics_getLinearVelocity, {t, local}), "n0 n0 n1");
        Call(kNativeAPI_dynamics_addLinearImpulse,
             {t, NativeNumber(0), NativeNumber(0), NativeNumber(1), local});
        // The impulse has a field of its own, still zero before this call, so a single add leaves
        // just the converted vector.
        EXPECT_VECTOR_NEAR(target->GetDYNController()->linearImpulse, expected, 1e-6f);
    }

    // None of the six makes a controller.
    Object *none = Place({0.0f, 5.0f, 0.0f});
    const QelX::AIVariable n = HandleOn(none);
    for (const NativeAPIIdentifier identifier :
         {kNativeAPI_dynamics_addForce, kNativeAPI_dynamics_addTorque, kNativeAPI_dynamics_addLinearImpulse,
          kNativeAPI_dynamics_addAngularImpulse, kNativeAPI_dynamics_setLinearVelocity,
          kNativeAPI_dynamics_setAngularVelocity})
        EXPECT_EQ(Call(identifier, {n, NativeNumber(1), NativeNumber(1), NativeNumber(1), local}), "");
    // One check after the loop is enough for the six callbacks, since none of them is expected to
    // take a controller away again.
    EXPECT_EQ(none->flags & Object::kFlagHasDYNController, 0u);
}

// Each callback beside its script twin: the getters give the same values, the setters leave
// the same controllers.
TEST_F(NativeDynamicsTest, TwinsGiveTheSameResults)
{
    Object *a = Place({0.0f, 5.0f, 0.0f});
    Object *turned = PlaceTurned({2.0f, 5.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    tags->Tag("A", a);
    tags->Tag("T", turned);
    // P is never given a controller, so its rows compare the neutral answers of the two routes.
    tags->Tag("P", Place({4.0f, 5.0f, 0.0f}));
    // The velocities are set in global space on a turned object and read below in local space for
    // the linear one and parent space for the angular one, so the two routes also have to agree on
    // the conversion.
    Run(objectInstance,
        "dynamics.createBoxBody ( tagged ( 'A' ), 1, 2, 3 ) dynamics.createSphereBody ( tagged "
        "( 'T' ), 1 ) dynamics.setLinearVelocity ( tagged ( 'T' ), 1, 2, 3, 0 ) "
        "dynamics.setAngularVelocity ( tagged ( 'T' ), 3, 2, 1, 0 )");
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        // Lua source text, pasted unchanged into both calls. For the getters it includes the
        // target; for the setters it holds only what follows the target.
        const char *arguments;
    };
    const Case getters[] = {
        {"getBodyType", kNativeAPI_dynamics_getBodyType, "tagged ( 'A' )"},
        {"getBodyType", kNativeAPI_dynamics_getBodyType, "tagged ( 'P' )"},
        {"getMass", kNativeAPI_dynamics_getMass, "tagged ( 'A' )"},
        {"getFriction", kNativeAPI_dynamics_getFriction, "tagged ( 'P' )"},
        {"getOffset", kNativeAPI_dynamics_getOffset, "tagged ( 'A' )"},
        {"getLinearDamping", kNativeAPI_dynamics_getLinearDamping, "tagged ( 'A' )"},
        {"getLinearVelocity", kNativeAPI_dynamics_getLinearVelocity, "tagged ( 'T' ), 2"},
        {"getAngularVelocity", kNativeAPI_dynamics_getAngularVelocity, "tagged ( 'T' ), 1"},
        {"getLinearSpeed", kNativeAPI_dynamics_getLinearSpeed, "tagged ( 'T' )"},
        {"isIdle", kNativeAPI_dynamics_isIdle, "tagged ( 'P' )"},
        {"isKinematic", kNativeAPI_dynamics_isKinematic, "tagged ( 'A' )"},
        {"getCollisionCategoryBit", kNativeAPI_dynamics_getCollisionCategoryBit, "tagged ( 'A' ), 0"},
        {"getCollisionMaskBit", kNativeAPI_dynamics_getCollisionMaskBit, "tagged ( 'A' ), 16"},
        {"getLastCollisionTime", kNativeAPI_dynamics_getLastCollisionTime, "tagged ( 'A' )"},
        {"getLastCollisionContactCount", kNativeAPI_dynamics_getLastCollisionContactCount, "tagged ( 'A' )"},
        {"getLastCollisionContactPositionAt", kNativeAPI_dynamics_getLastCollisionContactPositionAt,
         "tagged ( 'A' ), 0"},
        {"getLastCollisionContactObjectAt", kNativeAPI_dynamics_getLastCollisionContactObjectAt,
         "tagged ( 'A' ), 0"},
    };
    for (const Case &t : getters)
    {
        // Both calls are made in one script run with no frame between them, so they see the same
        // state. The native result is traced first and the script result second.
        const std::vector<std::string> traced =
            Run(objectInstance, std::string(ScriptTaggedObjects::kTraceAsText) + "trace ( qeltest.call ( " +
                                    Slot(t.identifier) + ", " + t.arguments + " ) )\ntrace ( dynamics." +
                                    t.function + " ( " + t.arguments + " ) )");
        // Asserted before the two lines are indexed: a script that broke off early would have
        // traced fewer.
        ASSERT_EQ(traced.size(), 2u) << t.function;
        EXPECT_EQ(traced[0], traced[1]) << t.function << " ( " << t.arguments << " )";
    }

    // These rows leave out the target, because each side writes to an object of its own. The
    // values include ones that get adjusted, such as the largest float and -2 for the mass, so the
    // special cases are compared as well as the plain stores.
    const Case setters[] = {
        {"setMass", kNativeAPI_dynamics_setMass, "3.4028235e38"},
        {"setMass", kNativeAPI_dynamics_setMass, "-2"},
        {"setFriction", kNativeAPI_dynamics_setFriction, "-1"},
        {"setBounce", kNativeAPI_dynamics_setBounce, "0.5"},
        {"setLinearDampingEx", kNativeAPI_dynamics_setLinearDampingEx, "-1, 2, 3"},
        {"setAngularDamping", kNativeAPI_dynamics_setAngularDamping, "0.25"},
        {"setGuardBox", kNativeAPI_dynamics_setGuardBox, "4, 5, 6, 1, 2, 3"},
        {"setOffset", kNativeAPI_dynamics_setOffset, "1, 2, 3"},
        {"enableGravity", kNativeAPI_dynamics_enableGravity, "false"},
        {"setKinematic", kNativeAPI_dynamics_setKinematic, "true"},
        {"setCollisionCategoryBit", kNativeAPI_dynamics_setCollisionCategoryBit, "5, true"},
        {"setCollisionMaskBit", kNativeAPI_dynamics_setCollisionMaskBit, "0, false"},
        {"setAutoIdleTime", kNativeAPI_dynamics_setAutoIdleTime, "-1"},
        {"addForce", kNativeAPI_dynamics_addForce, "1, 2, 3, 2"},
        {"addTorque", kNativeAPI_dynamics_addTorque, "1, 2, 3, 1"},
        {"addAngularImpulse", kNativeAPI_dynamics_addAngularImpulse, "1, 2, 3, 2"},
        {"setLinearVelocity", kNativeAPI_dynamics_setLinearVelocity, "0, 0, 1, 2"},
        {"setAngularVelocity", kNativeAPI_dynamics_setAngularVelocity, "0, 1, 0, 2"},
    };
    for (const Case &s : setters)
    {
        // A fresh pair for each row keeps one setter's effects out of the next comparison. The two
        // share position, turn and scale, since a vector given in local space would otherwise be
        // converted differently on each side.
        Object *native = PlaceTurned({0.0f, 5.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
        Object *script = PlaceTurned({0.0f, 5.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
        ASSERT_TRUE(native->CreateDYNController());
        ASSERT_TRUE(script->CreateDYNController());
        // Starts both sides from 0, so that the comparison of changes covers only what the setter
        // itself raised.
        native->GetDYNController()->changes = script->GetDYNController()->changes = 0;
        // The same two names are tagged anew in each pass, so that the script text always reaches
        // the current pair.
        tags->Tag("N", native);
        tags->Tag("S", script);
        Run(objectInstance, "qeltest.call ( " + Slot(s.identifier) + ", tagged ( 'N' ), " + s.arguments +
                                " )\ndynamics." + s.function + " ( tagged ( 'S' ), " + s.arguments + " )");
        const DYNController &n = *native->GetDYNController(), &c = *script->GetDYNController();
        // The change bits are compared along with the values: a setter that stored the right
        // number but raised another bit would tell the physics step something different.
        EXPECT_EQ(n.changes, c.changes) << s.function;
        EXPECT_EQ(n.options, c.options) << s.function;
        EXPECT_EQ(n.mass, c.mass) << s.function;
        EXPECT_EQ(n.friction, c.friction) << s.function;
        EXPECT_EQ(n.bounce, c.bounce) << s.function;
        EXPECT_EQ(n.autoIdleTime, c.autoIdleTime) << s.function;
        EXPECT_EQ(n.collisionCategoryBits, c.collisionCategoryBits) << s.function;
        EXPECT_EQ(n.collisionMaskBits, c.collisionMaskBits) << s.function;
        // Walks the vector fields through pointers to members and asks for exact equality. A row
        // added for a setter that writes some other field needs that field compared here as well,
        // or a difference in its value would go unnoticed.
        for (const Vector3 DYNController::*field :
             {&DYNController::linearDamping, &DYNController::angularDamping, &DYNController::guardBoxMin,
              &DYNController::guardBoxMax, &DYNController::offset, &DYNController::force,
              &DYNController::torque, &DYNController::angularImpulse, &DYNController::linearVelocity,
              &DYNController::angularVelocity})
            EXPECT_VECTOR_NEAR(n.*field, c.*field, 0.0f);
    }
}
