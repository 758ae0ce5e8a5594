// The script package "dynamics", its bodies from Lua against the scene's physics world: the
// records, the body creators, mass and surface, the change bits each setter raises, forces
// and velocities in the three spaces, the collision groups, the contacts of a landing and the
// neutral results of bad handles and objects without a body.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/DynamicsScriptFixture.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Drives the dynamics script functions through Lua snippets and compares the results with the C++
// controllers behind the scene's objects. Lua() runs a snippet and returns what its trace calls
// printed, with the calls separated by " | "; record() collects numbers in Recorded(), which keeps
// growing across snippets until a test clears it. Setters write into an object's DYNController and
// may raise bits in its changes field, and Frames() then advances the scene so that the physics
// body takes them up. Tests that inspect change bits or gathered forces therefore read them before
// a frame is stepped.
typedef DynamicsScriptFixture AIScriptAPI_DynamicsTest;

// Linear search by exact name, returning the first match or null when the package has no such
// record. The result must be checked before it is dereferenced, as the alias loop does with its
// two assertions.
const AIFunctionRecord *FindDynamicsRecord(const char *name)
{
    AIScriptPackage *package = AIScriptAPI::GetDynamicsPackage();
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        // One side becomes a std::string so that the characters are compared; two plain char
        // pointers would compare addresses.
        if (std::string(package->GetFunction(i)->name) == name)
            return package->GetFunction(i);
    }
    return nullptr;
}

// failNextAllocation ( ): the engine's next allocation fails.
int FailNextDynamicsAllocation(lua_State *)
{
    // The count of 1 limits the failure to a single allocation, so the script has to call this
    // directly before the function under test. The 0 returned tells Lua that no results were
    // pushed.
    Memory::FailNextAllocations(1);
    return 0;
}
} // namespace

// Pins the package as a table: a record moved, renamed or inserted shifts the indices below and
// fails here, even if each function still works when called by name.
TEST_F(AIScriptAPI_DynamicsTest, RecordsKeepTheirOrderHiddenFlagsAndAliases)
{
    AIScriptPackage *package = AIScriptAPI::GetDynamicsPackage();
    // Fatal on purpose, because the marks below read records up to index 112 and would run past
    // the end of a shorter table.
    ASSERT_EQ(package->GetFunctionCount(), 113u);
    struct
    {
        // Samples spread over the table rather than a full copy. Indices 102 and 103 sit on both
        // sides of the border between visible and hidden records, and 112 is the last one.
        u32 index;
        const char *name, *results, *arguments;
        u32 hidden;
    } marks[] = {
        {0, "getBodyType", "kType", "hObject", 0},
        {11, "getOffset", "x, y, z", "hObject", 0},
        {12, "setMass", "", "hObject, nMass", 0},
        {28, "addForce", "", "hObject, x, y, z, kSpace", 0},
        {32, "getAngularVelocity", "vx, vy, vz", "hObject, kSpace", 0},
        {41, "setGuardBox", "", "hObject, xmin, ymin, zmin, xmax, ymax, zmax", 0},
        {56, "isIdle", "bIdle", "hObject", 0},
        {61, "getLastCollisionContactObjectAt", "hObject", "hObject, nContact", 0},
        {62, "createBallJoint", "bOK", "hObject, hOtherObject, sJointName", 0},
        {67, "destroyJoint", "", "hObject, sJointName", 0},
        {68, "setBallJointAnchor", "", "hObject, sJointName, x, y, z, kSpace", 0},
        {78, "setSliderJointAxisExtensionLimitMin", "", "hObject, sJointName, nDistance", 0},
        {92, "setHinge2JointAxis2MotorAcceleration", "", "hObject, sJointName, nPower", 0},
        {102, "setUniversalJointAxis2AngleLimitCFM", "", "hObject, sJointName, nValue", 0},
        {103, "setCenterOfGravityOffset", "", "hObject, x, y, z", 1},
        {105, "addPonctualForce", "", "", 1},
        {110, "getSoftness", "nSoftness", "hObject", 1},
        {111, "setHinge2JointAxis1AngleMin", "", "hObject, sJointName, nAngle", 1},
        {112, "setHinge2JointAxis1AngleMax", "", "hObject, sJointName, nAngle", 1},
    };
    for (const auto &mark : marks)
    {
        const AIFunctionRecord *record = package->GetFunction(mark.index);
        EXPECT_STREQ(record->name, mark.name) << mark.index;
        EXPECT_STREQ(record->results, mark.results) << mark.name;
        EXPECT_STREQ(record->arguments, mark.arguments) << mark.name;
        EXPECT_EQ(record->hidden, mark.hidden) << mark.name;
    }
    // Exactly the last ten are hidden; names are unique and every record has its function.
    std::set<std::string> names;
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        EXPECT_EQ(record->hidden, i >= 103 ? 1u : 0u) << record->name;
        EXPECT_NE(record->function, nullptr) << record->name;
        EXPECT_STREQ(record->note, "") << record->name;
        // insert() reports false in second when the name is already in the set, so the message
        // names the record that repeats an earlier one.
        EXPECT_TRUE(names.insert(record->name).second) << record->name;
    }
    // The aliases share their functions' C functions.
    const char *aliases[][2] = {{"addPonctualForce", "addLinearImpulse"},
                                {"addConstantForce", "addForce"},
                                {"addPonctualTorque", "addAngularImpulse"},
                                {"addConstantTorque", "addTorque"},
                                {"setHinge2JointAxis1AngleMin", "setHinge2JointAxis1AngleLimitMin"},
                                {"setHinge2JointAxis1AngleMax", "setHinge2JointAxis1AngleLimitMax"}};
    for (const auto &alias : aliases)
    {
        ASSERT_NE(FindDynamicsRecord(alias[0]), nullptr) << alias[0];
        ASSERT_NE(FindDynamicsRecord(alias[1]), nullptr) << alias[1];
        // Equal function pointers prove that an alias cannot drift from its counterpart in
        // behaviour; testing one of the pair then covers the other.
        EXPECT_EQ(FindDynamicsRecord(alias[0])->function, FindDynamicsRecord(alias[1])->function) << alias[0];
    }

    ASSERT_EQ(package->GetConstantCount(), 6u);
    const char *constants[] = {"kTypeSphere", "kTypeBox", "kTypeCapsule", "kAxisX", "kAxisY", "kAxisZ"};
    for (u32 i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(package->GetConstant(i)->name, constants[i]);
        EXPECT_EQ(package->GetConstant(i)->type, u32(AIConstantRecord::kTypeNumber));
        EXPECT_EQ(package->GetConstant(i)->hidden, 0u);
    }
    // The records carry names and types, so the values are read through Lua. The axes count from 0
    // but the body types from 1. A composite body reports type 4, which has no constant here.
    EXPECT_EQ(Lua("trace ( dynamics.kTypeSphere, dynamics.kTypeBox, dynamics.kTypeCapsule, dynamics.kAxisX, "
                  "dynamics.kAxisY, dynamics.kAxisZ )"),
              "1 2 3 0 1 2");
}

// Follows one ball through its states in order: created but inert, falling, touching the ground,
// idle, and woken again. Each stage starts from the state the one before it left, so the blocks
// cannot be reordered.
TEST_F(AIScriptAPI_DynamicsTest, ASphereRestsUntilSwitchedOnThenFallsLandsAndIdles)
{
    EXPECT_EQ(Lua("trace ( dynamics.createSphereBody ( b, 0.5 ), dynamics.getBodyType ( b ) )"), "true 1");
    ASSERT_NE(Controller(ball), nullptr);
    EXPECT_TRUE(ball->flags & Object::kFlagHasDYNController);
    // Alone the body neither moves nor collides.
    Frames(120);
    // After 120 frames a physics body exists, so the unchanged height of 2 shows that dynamics are
    // off, not that there was nothing to simulate.
    ASSERT_NE(Controller(ball)->body, nullptr);
    EXPECT_VECTOR_NEAR(ball->transform.GetGlobalTranslation(), (Vector3{0.0f, 2.0f, 0.0f}), 1e-5f);
    EXPECT_EQ(Lua("trace ( dynamics.getLastCollisionContactCount ( b ), dynamics.getLinearSpeed ( b ) )"),
              "0 0");

    Lua("dynamics.enableDynamics ( b, true ) dynamics.enableCollisions ( b, true ) "
        "dynamics.enableAutoIdle ( b, true )");
    Frames(10);
    EXPECT_EQ(Lua("trace ( dynamics.isIdle ( b ) )"), "false");
    EXPECT_LT(ball->transform.GetGlobalTranslation().y, 1.95f);
    EXPECT_GT(Controller(ball)->linearVelocity.GetLength(), 0.5f);
    // Falling: the speed is the length of the velocity.
    Recorded().clear();
    Lua("local x, y, z = dynamics.getLinearVelocity ( b ) "
        "record ( x, y, z, dynamics.getLinearSpeed ( b ) )");
    // Recorded() is indexed next, so a wrong number of values has to stop the test here.
    ASSERT_EQ(Recorded().size(), 4u);
    EXPECT_LT(Recorded()[1], -0.5f);
    EXPECT_FLOAT_EQ(Recorded()[3], std::sqrt(Recorded()[0] * Recorded()[0] + Recorded()[1] * Recorded()[1] +
                                             Recorded()[2] * Recorded()[2]));

    // It lands on the ground: contacts in global space, with the ground as their object.
    int frames = 0;
    // Steps one frame at a time so the loop ends on the first frame with a contact, when the
    // collision time still reads 0. The limit of 120 frames, two seconds, keeps a ball that never
    // lands from hanging the test.
    while (Controller(ball)->lastContacts.count == 0 && frames < 120)
    {
        Frames(1);
        ++frames;
    }
    ASSERT_LT(frames, 120);
    Recorded().clear();
    // Valid contact indices run from 0 to n - 1, so n is the first bad one and gives nil.
    // 4294967296 is 2 to the power 32 and would become 0 if cut to 32 bits; the nil result shows
    // that it is not mistaken for the first contact.
    EXPECT_EQ(Lua("local n = dynamics.getLastCollisionContactCount ( b ) "
                  "trace ( n > 0, dynamics.getLastCollisionTime ( b ), "
                  "tagOf ( dynamics.getLastCollisionContactObjectAt ( b, 0 ) ), "
                  "dynamics.getLastCollisionContactObjectAt ( b, n ) ) "
                  "record ( dynamics.getLastCollisionContactPositionAt ( b, 0 ) ) "
                  "record ( dynamics.getLastCollisionContactNormalAt ( b, 0 ) ) "
                  "trace ( dynamics.getLastCollisionContactPositionAt ( b, n ) ) "
                  "trace ( dynamics.getLastCollisionContactNormalAt ( b, 4294967296 ) )"),
              "true 0 Ground nil | nil nil nil | nil nil nil");
    // The first three numbers are the contact position and the next three its normal, so index 4
    // below is the normal's y.
    ASSERT_EQ(Recorded().size(), 6u);
    const Vector3 at = ball->transform.GetGlobalTranslation();
    EXPECT_NEAR(Recorded()[0], at.x, 0.05f);
    EXPECT_NEAR(Recorded()[1], 0.0f, 0.05f);
    EXPECT_NEAR(Recorded()[2], at.z, 0.05f);
    // The normal must be vertical, but its sign is left open: pointing up or down both pass.
    EXPECT_NEAR(std::fabs(Recorded()[4]), 1.0f, 1e-4f);

    // It comes to rest on the ground and the body idles: isIdle follows it.
    Frames(240);
    // The centre rests one radius, 0.5, above the ground at height 0.
    EXPECT_NEAR(ball->transform.GetGlobalTranslation().y, 0.5f, 0.02f);
    ASSERT_NE(Controller(ball)->body, nullptr);
    // Asks the ODE body itself, so the script's isIdle is checked against the engine's real state
    // and not just against a flag in the controller.
    EXPECT_FALSE(dBodyIsEnabled(Controller(ball)->body));
    EXPECT_EQ(Lua("trace ( dynamics.isIdle ( b ), dynamics.getLinearSpeed ( b ) )"), "true 0");
    // An impulse wakes it.
    Lua("dynamics.addLinearImpulse ( b, 0, 200, 0, 0 )");
    // The impulse is only stored by the script call; the body wakes when a frame applies it.
    Frames(1);
    EXPECT_TRUE(dBodyIsEnabled(Controller(ball)->body));
    EXPECT_EQ(Lua("trace ( dynamics.isIdle ( b ) )"), "false");
}

// Checks both halves of the timer: it is exactly 0 on the frame of a contact and afterwards
// advances with the stepped frames.
TEST_F(AIScriptAPI_DynamicsTest, CollisionTimeRestartsAtAContactAndGrowsByTheFrameTime)
{
    Lua("dynamics.createSphereBody ( b, 0.5 ) dynamics.enableDynamics ( b, true ) "
        "dynamics.enableCollisions ( b, true )");
    DYNController *controller = Controller(ball);
    int frames = 0;
    // The contact count is tested first, so the loop stops without another step once the ball has
    // landed and the timer has had no frame in which to grow.
    while (controller->lastContacts.count == 0 && frames++ < 120)
        Frames(1);
    ASSERT_GT(controller->lastContacts.count, 0u);
    EXPECT_EQ(controller->timeSinceLastCollision, 0.0f);
    // Lifted clear of the ground with gravity off: no contact, the time grows by a frame each
    // stepped frame, and the contact list empties.
    Lua("dynamics.enableGravity ( b, false ) dynamics.setLinearVelocity ( b, 0, 0, 0, 0 )");
    // The order matters: the new translation is set, the global transforms are refreshed from it,
    // and then the controller is told. The body keeps a position of its own and would otherwise
    // still be at the ground.
    ball->transform.SetTranslation({0.0f, 5.0f, 0.0f}, Transform::kParentSpace);
    ball->UpdateTransforms(true);
    controller->OnTransformChanged();
    // One frame with the ball in the air comes before the first reading, so that the old contacts
    // are gone from the list and the timer is already running.
    Frames(1);
    Recorded().clear();
    Lua("record ( dynamics.getLastCollisionTime ( b ), dynamics.getLastCollisionContactCount ( b ) )");
    Frames(3);
    Lua("record ( dynamics.getLastCollisionTime ( b ) )");
    ASSERT_EQ(Recorded().size(), 3u);
    EXPECT_EQ(Recorded()[1], 0.0f);
    // Index 0 is the first time, 1 the contact count and 2 the later time. Comparing the
    // difference, 3/60 or 0.05 s, leaves the timer's value at the first reading out of the test.
    EXPECT_NEAR(Recorded()[2] - Recorded()[0], 3 * kFrameTime, 1e-5f);
}

// Covers what a creator does to an existing controller: equal parameters change nothing, while a
// new size or kind gives up the joints attached to the old shape.
TEST_F(AIScriptAPI_DynamicsTest, CreatorsMakeTheControllerAndKeepOrDropTheBodyAndJoints)
{
    // Only a handle that does not resolve to an object is refused; a user handle is no object.
    EXPECT_EQ(Lua("trace ( dynamics.createSphereBody ( nil, 1 ), dynamics.createBoxBody ( 3, 1, 1, 1 ), "
                  "dynamics.createCapsuleBody ( testPackage.handle ( 3 ), 1, 1, 0 ), "
                  "dynamics.createCompositeBody ( { } ) )"),
              "false false false false");

    // The radius loses its sign, so -0.5 is stored as 0.5. The axis is cut to its low byte: 258 -
    // 256 = 2, the z axis. The stored size is therefore radius 0.5, length 2, axis 2.
    EXPECT_EQ(Lua("trace ( dynamics.createCapsuleBody ( w, -0.5, 2, 258 ), dynamics.getBodyType ( w ) )"),
              "true 3");
    EXPECT_VECTOR_NEAR(Controller(wheel)->shapeSize, (Vector3{0.5f, 2.0f, 2.0f}), 0.0f);

    // The same sphere again keeps the body and its joints; another radius drops them, and so
    // does a box.
    Lua("dynamics.createSphereBody ( w, 1 ) dynamics.createSphereBody ( b, 0.5 ) "
        "dynamics.createHingeJoint ( b, w, 'hinge' )");
    // The frame gives the ball its physics body, so there is a pointer to compare after the
    // repeated call.
    Frames(1);
    ASSERT_EQ(Controller(ball)->GetJointCount(), 1u);
    dxBody *body = Controller(ball)->body;
    ASSERT_NE(body, nullptr);
    Lua("dynamics.createSphereBody ( b, 0.5 )");
    EXPECT_EQ(Controller(ball)->GetJointCount(), 1u);
    // The same pointer means the body was not rebuilt, so whatever it holds, such as its motion,
    // survives a script that calls the creator again with equal values.
    EXPECT_EQ(Controller(ball)->body, body);
    Lua("dynamics.createSphereBody ( b, 0.75 )");
    // No frame has run since the new radius was given, so the joints are dropped inside the
    // creator call itself and not at the next step.
    EXPECT_EQ(Controller(ball)->GetJointCount(), 0u);
    // The first call repeats the present radius and changes nothing. The hinge is then made anew
    // under the same name, which is free again, before the change of kind is tried.
    Lua("dynamics.createSphereBody ( b, 0.75 ) dynamics.createHingeJoint ( b, w, 'hinge' ) "
        "dynamics.createBoxBody ( b, 1, 1, 1 )");
    EXPECT_EQ(Controller(ball)->GetJointCount(), 0u);
    EXPECT_EQ(Lua("trace ( dynamics.getBodyType ( b ) )"), "2");

    // A controller that cannot be allocated: the creator answers false and nothing is made.
    lua_register(L, "failNextAllocation", FailNextDynamicsAllocation);
    // Both calls are in one snippet, so Lua has finished compiling it before the failure is armed.
    // The crate is used because it has no controller yet and the creator must allocate one.
    EXPECT_EQ(Lua("failNextAllocation ( ) trace ( dynamics.createSphereBody ( c, 1 ) )"), "false");
    EXPECT_EQ(Controller(crate), nullptr);
    EXPECT_FALSE(crate->flags & Object::kFlagHasDYNController);
}

// Geometries are gathered in a list first and become a body in a separate finalizing step. The
// test walks through the refusals, namely no kind, a wrong kind and an empty list, before the
// sequence that works.
TEST_F(AIScriptAPI_DynamicsTest, CompositeBodiesTakeGeometriesOnlyWhenComposite)
{
    // A controller of kind 0, made in C++, has no body type.
    ASSERT_TRUE(crate->CreateDYNController());
    EXPECT_EQ(Lua("trace ( dynamics.getBodyType ( c ), dynamics.finalizeCompositeBody ( c ) )"), "nil false");
    // A sphere body refuses each kind of geometry as well as finalizing, so a simple shape cannot
    // turn into a composite by accident.
    EXPECT_EQ(Lua("dynamics.createSphereBody ( b, 1 ) "
                  "trace ( dynamics.addCompositeBodySphereGeometry ( b, 1, 0, 0, 0 ), "
                  "dynamics.addCompositeBodyBoxGeometry ( b, 1, 1, 1, 0, 0, 0 ), "
                  "dynamics.addCompositeBodyCapsuleGeometry ( b, 1, 2, 1, 0, 0, 0 ), "
                  "dynamics.finalizeCompositeBody ( b ) )"),
              "false false false false");
    // The sphere is turned into a composite in place and reports type 4. Finalizing answers false
    // because no geometry has been added yet.
    EXPECT_EQ(Lua("trace ( dynamics.createCompositeBody ( b ), dynamics.getBodyType ( b ), "
                  "dynamics.finalizeCompositeBody ( b ) )"),
              "true 4 false");
    DYNController *controller = Controller(ball);
    // Cleared because creating the composite may have left bits set, which would hide whether the
    // adders raise the body bit.
    controller->changes = 0;
    // The sizes follow the same rules as in the simple creators: radius -0.5 is stored as 0.5, and
    // capsule axis 258 as 2. In the box call the first three numbers are the sizes and the last
    // three the position.
    EXPECT_EQ(Lua("trace ( dynamics.addCompositeBodySphereGeometry ( b, -0.5, 0, 1, 0 ), "
                  "dynamics.addCompositeBodyBoxGeometry ( b, 1, 2, 3, 4, 5, 6 ), "
                  "dynamics.addCompositeBodyCapsuleGeometry ( b, 0.25, 1, 258, 0, -1, 0 ) )"),
              "true true true");
    // Adding geometries must not request a rebuild; otherwise a frame between two calls could
    // build a body from half the list.
    EXPECT_EQ(controller->changes & DYNController::kDYNChangeBody, 0u);
    ASSERT_EQ(controller->compositeGeometries.count, 3u);
    const DYNCompositeGeometry &box = controller->compositeGeometries.items[1];
    EXPECT_EQ(box.kind, 2);
    EXPECT_VECTOR_NEAR(box.params, (Vector3{1, 2, 3}), 0.0f);
    EXPECT_VECTOR_NEAR(box.position, (Vector3{4, 5, 6}), 0.0f);
    EXPECT_EQ(controller->compositeGeometries.items[0].params.x, 0.5f);
    EXPECT_EQ(controller->compositeGeometries.items[2].params.z, 2.0f);
    EXPECT_EQ(Lua("trace ( dynamics.finalizeCompositeBody ( b ), dynamics.getBodyType ( b ) )"), "true 4");
    // Finalizing is what asks for the rebuild, and the frame after it makes the body.
    EXPECT_NE(controller->changes & DYNController::kDYNChangeBody, 0u);
    Frames(1);
    EXPECT_NE(controller->body, nullptr);
}

// A mass equal to the largest float is a request for a kinematic body and not a weight. The test
// also fixes which change bits that request raises and that repeating it raises none.
TEST_F(AIScriptAPI_DynamicsTest, MassTurnsKinematicAndBackAndADestroyedBodyStartsAgain)
{
    Lua("dynamics.createBoxBody ( b, 1, 1, 1 ) dynamics.setMass ( b, 20 )");
    DYNController *controller = Controller(ball);
    controller->changes = 0;
    // 3.4028235e38 is the largest 32-bit float. It switches the body to kinematic and leaves the
    // stored mass at 20, so the bits below contain no mass change.
    EXPECT_EQ(Lua("dynamics.setMass ( b, 3.4028235e38 ) trace ( dynamics.isKinematic ( b ), dynamics.getMass "
                  "( b ) )"),
              "true 20");
    EXPECT_EQ(controller->changes, u32(DYNController::kDYNChangeKinematic));
    controller->changes = 0;
    Lua("dynamics.setMass ( b, 3.4028235e38 )");
    EXPECT_EQ(controller->changes, 0u);
    EXPECT_EQ(Lua("dynamics.setMass ( b, 10 ) trace ( dynamics.isKinematic ( b ), dynamics.getMass ( b ) )"),
              "false 10");
    // An ordinary mass ends the kinematic state, so one call changes two things and raises both
    // bits.
    EXPECT_EQ(controller->changes, u32(DYNController::kDYNChangeMass | DYNController::kDYNChangeKinematic));
    // A negative mass is stored as 0 and not refused, so the former 10 is lost.
    EXPECT_EQ(Lua("dynamics.setMass ( b, -5 ) trace ( dynamics.getMass ( b ) )"), "0");

    // setKinematic with the state it has sets no bit.
    controller->changes = 0;
    Lua("dynamics.setKinematic ( b, false )");
    EXPECT_EQ(controller->changes, 0u);
    EXPECT_EQ(Lua("dynamics.setKinematic ( b, 1 ) trace ( dynamics.isKinematic ( b ) )"), "true");
    EXPECT_EQ(controller->changes, u32(DYNController::kDYNChangeKinematic));
    controller->changes = 0;
    Lua("dynamics.setKinematic ( b, true )");
    EXPECT_EQ(controller->changes, 0u);

    // Destroying the body removes the whole controller, so the local controller pointer dangles
    // from here on and must not be used again. The getters then answer as for an object without a
    // body.
    EXPECT_EQ(Lua("dynamics.destroyBody ( b ) trace ( dynamics.getMass ( b ), dynamics.getBodyType ( b ) )"),
              "0 nil");
    EXPECT_EQ(Controller(ball), nullptr);
    // The new controller starts from the defaults: mass 75 and not kinematic, although the old one
    // was kinematic when it was destroyed.
    EXPECT_EQ(Lua("dynamics.createBoxBody ( b, 1, 1, 1 ) trace ( dynamics.getMass ( b ), "
                  "dynamics.isKinematic ( b ) )"),
              "75 false");
}

// Compares the whole changes field, so a setter that raises an extra bit fails just like one that
// raises none.
TEST_F(AIScriptAPI_DynamicsTest, EachSetterRaisesExactlyItsChangeBit)
{
    Lua("dynamics.createSphereBody ( b, 1 )");
    DYNController *controller = Controller(ball);
    struct
    {
        const char *call;
        // The bits are written as numbers, so renumbering the constants fails here too. The order
        // of the rows counts because they share one controller: setMass stands before
        // setKinematic, since on a kinematic body it would raise 0x400000 as well as 0x1.
        u32 bit;
    } cases[] = {
        {"dynamics.setMass ( b, 5 )", 0x1},
        {"dynamics.setFriction ( b, 0.5 )", 0x2},
        {"dynamics.setSoftness ( b, 0.5 )", 0x4},
        {"dynamics.setBounce ( b, 0.5 )", 0x8},
        {"dynamics.setBounceThreshold ( b, 0.5 )", 0x10},
        {"dynamics.setLinearDamping ( b, 0.5 )", 0x20},
        {"dynamics.setLinearDampingEx ( b, 1, 2, 3 )", 0x20},
        {"dynamics.setAngularDamping ( b, 0.5 )", 0x40},
        {"dynamics.setAngularDampingEx ( b, 1, 2, 3 )", 0x40},
        {"dynamics.setLinearSpeedLimit ( b, 5 )", 0x80},
        {"dynamics.setLinearVelocity ( b, 1, 0, 0, 0 )", 0x100},
        {"dynamics.setAngularSpeedLimit ( b, 5 )", 0x200},
        {"dynamics.setAngularVelocity ( b, 1, 0, 0, 2 )", 0x400},
        {"dynamics.setGuardBox ( b, -1, -1, -1, 1, 1, 1 )", 0x800},
        {"dynamics.enableDynamics ( b, true )", 0x1000},
        {"dynamics.enableCollisions ( b, false )", 0x2000},
        {"dynamics.enableRotations ( b, true )", 0x4000},
        {"dynamics.enableGuardBox ( b, true )", 0x8000},
        {"dynamics.enableGravity ( b, false )", 0x10000},
        {"dynamics.enableAutoIdle ( b, true )", 0x20000},
        {"dynamics.setAutoIdleLinearThreshold ( b, 0.5 )", 0x40000},
        {"dynamics.setAutoIdleAngularThreshold ( b, 0.5 )", 0x80000},
        {"dynamics.setAutoIdleTime ( b, 0.5 )", 0x100000},
        {"dynamics.setIdle ( b, true )", 0x200000},
        {"dynamics.setKinematic ( b, true )", 0x400000},
        {"dynamics.setCollisionCategoryBit ( b, 3, true )", 0x1000000},
        {"dynamics.setCollisionMaskBit ( b, 16, true )", 0x1000000},
        {"dynamics.setOffset ( b, 1, 2, 3 )", 0},
        {"dynamics.addForce ( b, 1, 2, 3, 0 )", 0},
        {"dynamics.addTorque ( b, 1, 2, 3, 0 )", 0},
        {"dynamics.addLinearImpulse ( b, 1, 2, 3, 0 )", 0},
        {"dynamics.addAngularImpulse ( b, 1, 2, 3, 0 )", 0},
        {"dynamics.setCenterOfGravityOffset ( b, 1, 2, 3 )", 0},
    };
    for (const auto &c : cases)
    {
        // Bits accumulate until they are cleared, so without this each row would also see those of
        // the rows before it.
        controller->changes = 0;
        Lua(c.call);
        EXPECT_EQ(controller->changes, c.bit) << c.call;
    }
}

// Separates the two policies for negative input: coefficients and speed limits are clamped to 0,
// while idle thresholds, the guard box and the offset keep exactly what was passed.
TEST_F(AIScriptAPI_DynamicsTest, NegativeCoefficientsStoreZeroWhileThresholdsAndBoxesAreUnchecked)
{
    Lua("dynamics.createSphereBody ( b, 1 ) dynamics.setFriction ( b, -1 ) dynamics.setBounce ( b, -1 ) "
        "dynamics.setBounceThreshold ( b, -1 ) dynamics.setSoftness ( b, -1 ) "
        "dynamics.setLinearSpeedLimit ( b, -1 ) dynamics.setAngularSpeedLimit ( b, -1 ) "
        "dynamics.setAngularDampingEx ( b, -1, 2, -3 ) dynamics.setLinearDamping ( b, 0.5 ) "
        "dynamics.setAutoIdleLinearThreshold ( b, -1 ) dynamics.setAutoIdleAngularThreshold ( b, -2 ) "
        "dynamics.setAutoIdleTime ( b, -3 ) dynamics.setGuardBox ( b, 5, 6, 7, -5, -6, -7 ) "
        "dynamics.setOffset ( b, -1, -2, -3 )");
    // Damping is clamped for each axis on its own, so -1, 2, -3 becomes 0 2 0. The single-value
    // setter writes all three axes, which is why 0.5 reads back as three numbers.
    EXPECT_EQ(Lua("trace ( dynamics.getFriction ( b ), dynamics.getBounce ( b ), dynamics.getBounceThreshold "
                  "( b ), "
                  "dynamics.getSoftness ( b ), dynamics.getLinearSpeedLimit ( b ), "
                  "dynamics.getAngularSpeedLimit ( b ) ) "
                  "trace ( dynamics.getAngularDamping ( b ) ) trace ( dynamics.getLinearDamping ( b ) ) "
                  "trace ( dynamics.getOffset ( b ) )"),
              "0 0 0 0 0 0 | 0 2 0 | 0.5 0.5 0.5 | -1 -2 -3");
    const DYNController *controller = Controller(ball);
    EXPECT_EQ(controller->autoIdleLinearThreshold, -1.0f);
    EXPECT_EQ(controller->autoIdleAngularThreshold, -2.0f);
    EXPECT_EQ(controller->autoIdleTime, -3.0f);
    // The minimum corner is larger than the maximum on each axis and is stored that way; the
    // setter neither swaps nor sorts the corners.
    EXPECT_VECTOR_NEAR(controller->guardBoxMin, (Vector3{5, 6, 7}), 0.0f);
    EXPECT_VECTOR_NEAR(controller->guardBoxMax, (Vector3{-5, -6, -7}), 0.0f);
    // The offset is stored without a change bit and the softness hidden pair reads back.
    EXPECT_EQ(Lua("dynamics.setSoftness ( b, 0.25 ) dynamics.setLinearDampingEx ( b, 1, -2, 3 ) "
                  "trace ( dynamics.getSoftness ( b ) ) trace ( dynamics.getLinearDamping ( b ) )"),
              "0.25 | 1 0 3");
    // The centre of gravity offset reads 0 whatever was set, with or without a body.
    EXPECT_EQ(Lua("dynamics.setCenterOfGravityOffset ( b, 1, 2, 3 ) "
                  "trace ( dynamics.getCenterOfGravityOffset ( b ) ) "
                  "trace ( dynamics.getCenterOfGravityOffset ( p ) )"),
              "0 0 0 | 0 0 0");
}

// Category and mask are separate fields that both start as 0x1. The test then feeds them indices
// outside 0 to 15, a fraction and a negative number.
TEST_F(AIScriptAPI_DynamicsTest, CollisionGroupsHaveSixteenBitsAndStartWithBitZero)
{
    EXPECT_EQ(Lua("dynamics.createSphereBody ( b, 1 ) "
                  "trace ( dynamics.getCollisionCategoryBit ( b, 0 ), dynamics.getCollisionMaskBit ( b, 0 ), "
                  "dynamics.getCollisionCategoryBit ( b, 1 ), dynamics.getCollisionMaskBit ( b, 15 ) )"),
              "true true false false");
    const DYNController *controller = Controller(ball);
    Lua("dynamics.setCollisionMaskBit ( b, 16, true ) dynamics.setCollisionMaskBit ( b, 256, false ) "
        "dynamics.setCollisionCategoryBit ( b, 15, true ) dynamics.setCollisionCategoryBit ( b, 0, false ) "
        "dynamics.setCollisionMaskBit ( b, 3.7, 0 )");
    // Indices 16 and 256 leave the mask at 0x1; were 256 cut to a byte, it would clear bit 0.
    // Index 3.7 is truncated to 3, and the value 0 counts as true in Lua, so bit 3 is set: 0x1 +
    // 0x8 = 0x9.
    EXPECT_EQ(controller->collisionMaskBits, 0x9u);
    // From 0x1, setting bit 15 gives 0x8001, and clearing bit 0 leaves 0x8000.
    EXPECT_EQ(controller->collisionCategoryBits, 0x8000u);
    // 271 is 256 + 15, yet it reads false while bit 15 is set, so large indices do not wrap. The
    // true for -1 cannot come from the top bit, because bit 15 is clear in the mask 0x9.
    EXPECT_EQ(Lua("trace ( dynamics.getCollisionMaskBit ( b, 16 ), dynamics.getCollisionMaskBit ( b, 3 ), "
                  "dynamics.getCollisionCategoryBit ( b, 15 ), dynamics.getCollisionCategoryBit ( b, 271 ), "
                  "dynamics.getCollisionMaskBit ( b, -1 ) )"),
              "false true true false true");
}

// The space argument is 0 for global, 1 for parent and 2 for local. Controllers hold global
// vectors, so setters turn their input into global axes and getters turn it back. No frame is
// stepped, because that would use up the stored forces.
TEST_F(AIScriptAPI_DynamicsTest, VectorsTurnBetweenTheThreeSpaces)
{
    // The generic for walks a bare table, which needs a Lua that accepts this without pairs.
    Lua("for _, o in { b, t, c } do dynamics.createSphereBody ( o, 0.5 ) end");
    // Local space: the turned object's own x axis (global z), its scale left out.
    Lua("dynamics.addForce ( t, 1, 0, 0, 2 )");
    EXPECT_VECTOR_NEAR(Controller(turned)->force, (Vector3{0.0f, 0.0f, 1.0f}), 1e-5f);
    // Any other space is global.
    Lua("dynamics.addForce ( t, 1, 0, 0, 7 ) dynamics.addConstantForce ( t, 0, 1, 0, 0 )");
    // Forces add up until a frame uses them: (0,0,1) from the local call, (1,0,0) from space 7 and
    // (0,1,0) from the alias make (1,1,1).
    EXPECT_VECTOR_NEAR(Controller(turned)->force, (Vector3{1.0f, 1.0f, 1.0f}), 1e-5f);
    // Parent space: the parent's axes for the crate, global for an object without a parent.
    Lua("dynamics.addLinearImpulse ( c, 0, 0, 2, 1 ) dynamics.addPonctualTorque ( b, 0, 0, 2, 1 ) "
        "dynamics.addAngularImpulse ( c, 3, 0, 0, 2 ) dynamics.addConstantTorque ( t, 0, 0, 1, 2 )");
    // The parent's z axis points along global -x, so (0,0,2) in parent space becomes (-2,0,0).
    EXPECT_VECTOR_NEAR(Controller(crate)->linearImpulse, (Vector3{-2.0f, 0.0f, 0.0f}), 1e-5f);
    EXPECT_VECTOR_NEAR(Controller(ball)->angularImpulse, (Vector3{0.0f, 0.0f, 2.0f}), 1e-5f);
    EXPECT_VECTOR_NEAR(Controller(crate)->angularImpulse, (Vector3{0.0f, 0.0f, 3.0f}), 1e-5f);
    EXPECT_VECTOR_NEAR(Controller(turned)->torque, (Vector3{-1.0f, 0.0f, 0.0f}), 1e-5f);
    Lua("dynamics.setLinearVelocity ( t, 0, 0, 1, 2 ) dynamics.setAngularVelocity ( c, 1, 0, 0, 1 )");
    EXPECT_VECTOR_NEAR(Controller(turned)->linearVelocity, (Vector3{-1.0f, 0.0f, 0.0f}), 1e-5f);
    EXPECT_VECTOR_NEAR(Controller(crate)->angularVelocity, (Vector3{0.0f, 0.0f, 1.0f}), 1e-5f);

    // Reading back: the global velocity turned into the object's axes, or its parent's.
    Controller(turned)->linearVelocity = {0.0f, 0.0f, 3.0f};
    Controller(crate)->angularVelocity = {-3.0f, 0.0f, 0.0f};
    Recorded().clear();
    Lua("record ( dynamics.getLinearVelocity ( t, 2 ) ) record ( dynamics.getLinearVelocity ( t, 0 ) ) "
        "record ( dynamics.getLinearVelocity ( t, 1 ) ) record ( dynamics.getAngularVelocity ( c, 1 ) ) "
        "record ( dynamics.getAngularVelocity ( c, 9 ) )");
    ASSERT_EQ(Recorded().size(), 15u);
    // Three numbers for each call. Global (0,0,3) lies along the turned object's own x axis, hence
    // 3,0,0 in local space; its parent space equals global. The crate's (-3,0,0) becomes 0,0,3 in
    // its parent's axes and stays as it is for the unknown space 9.
    const f32 expected[] = {3, 0, 0, 0, 0, 3, 0, 0, 3, 0, 0, 3, -3, 0, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(Recorded()[i], expected[i], 1e-5f) << i;
}

// Tells the three ways of moving a body apart by how long they last. Gravity and damping are off
// so that a velocity stays constant between script calls and each change can be put down to one of
// them.
TEST_F(AIScriptAPI_DynamicsTest, ImpulsesActOnceForcesForOneFrameAndVelocitiesReplace)
{
    // A ball high above the ground without gravity or damping, moved only by the script.
    Lua("dynamics.createSphereBody ( b, 0.5 ) dynamics.enableGravity ( b, false ) "
        "dynamics.setLinearDamping ( b, 0 ) dynamics.setMass ( b, 2 )");
    Frames(1);
    // Disabled dynamics: the impulse is dropped and the velocities read 0.
    Lua("dynamics.addLinearImpulse ( b, 5, 0, 0, 0 ) dynamics.setLinearVelocity ( b, 1, 0, 0, 0 )");
    // These frames run with dynamics still off and must discard the impulse. Had it been kept, it
    // would add 5 / 2 = 2.5 to the velocity of 1 expected further down.
    Frames(2);
    EXPECT_EQ(Lua("trace ( dynamics.getLinearVelocity ( b ) ) trace ( dynamics.getLinearSpeed ( b ) )"),
              "0 0 0 | 0");

    Lua("dynamics.enableDynamics ( b, true )");
    Frames(1);
    // An impulse of 2 on a mass of 2 adds 1 unit per second at the next step, once.
    Lua("dynamics.addLinearImpulse ( b, 2, 0, 0, 0 )");
    Frames(1);
    EXPECT_NEAR(BodyVelocity(ball).x, 1.0f, 1e-3f);
    // Two more frames without a new call: an impulse left in the controller would raise the speed
    // by 1 on each of them.
    Frames(2);
    EXPECT_NEAR(BodyVelocity(ball).x, 1.0f, 1e-3f);
    // A force of 120 over the next frame (1/60 s) adds 1 more; then it stops.
    Lua("dynamics.addForce ( b, 120, 0, 0, 0 )");
    Frames(1);
    // 120 for 1/60 s is an impulse of 2, and 2 / 2 adds 1 to the earlier speed of 1.
    EXPECT_NEAR(BodyVelocity(ball).x, 2.0f, 1e-3f);
    Frames(2);
    EXPECT_NEAR(BodyVelocity(ball).x, 2.0f, 1e-3f);
    // A velocity from the script replaces the body's at the next stepped frame.
    Lua("dynamics.setLinearVelocity ( b, 0, 0, 3, 0 )");
    Frames(1);
    // The x component falls from 2 to 0, so the new velocity replaces the old one and is not added
    // to it.
    EXPECT_VECTOR_NEAR(BodyVelocity(ball), (Vector3{0.0f, 0.0f, 3.0f}), 1e-3f);
    Recorded().clear();
    Lua("record ( dynamics.getLinearSpeed ( b ) ) record ( dynamics.getLinearVelocity ( b ) )");
    ASSERT_EQ(Recorded().size(), 4u);
    EXPECT_NEAR(Recorded()[0], 3.0f, 1e-3f);
    EXPECT_NEAR(Recorded()[3], 3.0f, 1e-3f);
}

// Bad input must give a fixed answer and not a Lua error, so that a script can carry on. The
// getters are tried on five kinds of bad value; the setters must neither create a controller nor
// reach the ball.
TEST_F(AIScriptAPI_DynamicsTest, BadHandlesAndObjectsWithoutABodyGiveNeutralResults)
{
    // A handle of an earlier call, past the handles of the later calls.
    Lua("dynamics.createSphereBody ( b, 1 ) for i = 1, 50 do staleBall = tagged ( 'Ball' ) end");
    // X stands for the object under test. The neutral answer is not zero everywhere: the speed
    // limits read 9999 and 999, and an object without a body counts as idle.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"dynamics.getBodyType ( X )", "nil"},
        {"dynamics.getOffset ( X )", "0 0 0"},
        {"dynamics.getMass ( X ), dynamics.getFriction ( X ), dynamics.getBounce ( X ), "
         "dynamics.getBounceThreshold ( X ), dynamics.getSoftness ( X ), dynamics.getLinearSpeed ( X ), "
         "dynamics.getLastCollisionTime ( X ), dynamics.getLastCollisionContactCount ( X )",
         "0 0 0 0 0 0 0 0"},
        {"dynamics.getLinearSpeedLimit ( X ), dynamics.getAngularSpeedLimit ( X )", "9999 999"},
        {"dynamics.getLinearDamping ( X )", "0 0 0"},
        {"dynamics.getAngularDamping ( X )", "0 0 0"},
        {"dynamics.getLinearVelocity ( X, 2 )", "0 0 0"},
        {"dynamics.getAngularVelocity ( X, 1 )", "0 0 0"},
        {"dynamics.getLastCollisionContactPositionAt ( X, 0 )", "nil nil nil"},
        {"dynamics.getLastCollisionContactNormalAt ( X, 0 )", "nil nil nil"},
        {"dynamics.getLastCollisionContactObjectAt ( X, 0 )", "nil"},
        {"dynamics.isIdle ( X ), dynamics.isKinematic ( X ), dynamics.getCollisionCategoryBit ( X, 0 ), "
         "dynamics.getCollisionMaskBit ( X, 0 )",
         "true false false false"},
        {"dynamics.addCompositeBodySphereGeometry ( X, 1, 0, 0, 0 ), "
         "dynamics.addCompositeBodyBoxGeometry ( X, 1, 1, 1, 0, 0, 0 ), "
         "dynamics.addCompositeBodyCapsuleGeometry ( X, 1, 1, 0, 0, 0, 0 ), dynamics.finalizeCompositeBody ( "
         "X )",
         "false false false false"},
    };
    // The object without a controller, a user handle, a table, nil and a handle of a past call.
    for (const char *bad : {"p", "testPackage.handle ( 3 )", "{ }", "nil", "staleBall"})
    {
        for (const auto &c : cases)
        {
            std::string code = c.first;
            // Replaces every X, since one row may hold several calls. The replacement contains no
            // X, so searching again from the same position moves on; a function name with a
            // capital X would be damaged by this.
            for (size_t at = code.find('X'); at != std::string::npos; at = code.find('X', at))
                code.replace(at, 1, "bad");
            EXPECT_EQ(Lua(std::string("local bad = ") + bad + " trace ( " + code + " )"), c.second)
                << bad << ": " << code;
        }
    }
    // Every setter leaves everything as it was.
    const u32 before = Controller(ball)->changes;
    for (const char *bad : {"p", "testPackage.handle ( 3 )", "staleBall"})
    {
        // destroyBody comes last, so the setters run before anything could be removed. If the
        // stale handle still led to the ball, its controller would be gone and the assertion on it
        // below would stop the test.
        Lua(std::string("local bad = ") + bad +
            " dynamics.setMass ( bad, 1 ) dynamics.setFriction ( bad, 0 ) dynamics.setKinematic ( bad, true "
            ") "
            "dynamics.enableDynamics ( bad, true ) dynamics.setIdle ( bad, true ) dynamics.setOffset ( bad, "
            "1, 1, 1 ) "
            "dynamics.addForce ( bad, 1, 1, 1, 0 ) dynamics.setLinearVelocity ( bad, 1, 1, 1, 0 ) "
            "dynamics.setGuardBox ( bad, 0, 0, 0, 1, 1, 1 ) dynamics.setCollisionMaskBit ( bad, 1, true ) "
            "dynamics.destroyBody ( bad )");
    }
    EXPECT_EQ(Controller(plain), nullptr);
    ASSERT_NE(Controller(ball), nullptr);
    EXPECT_EQ(Controller(ball)->changes, before);
    EXPECT_EQ(Controller(ball)->force, (Vector3{}));
    // 75 is the mass a new controller starts with, so setMass on the stale handle did not get
    // through.
    EXPECT_EQ(Controller(ball)->mass, 75.0f);
}

// A contact list can outlive the objects it refers to. The contact must stay counted while its
// object reads as nil, and no dead object may reach the script.
TEST_F(AIScriptAPI_DynamicsTest, AContactObjectDestroyedSinceTheStepReadsNil)
{
    // The ball lands on a wide kinematic box of the runtime object "Wheel", moved under it.
    wheel->transform.SetTranslation({0.0f, 0.25f, 0.0f}, Transform::kParentSpace);
    wheel->UpdateTransforms(true);
    Lua("dynamics.createBoxBody ( w, 4, 0.5, 4 ) dynamics.setKinematic ( w, true ) "
        "dynamics.enableCollisions ( w, true ) dynamics.createSphereBody ( b, 0.5 ) "
        "dynamics.enableDynamics ( b, true ) dynamics.enableCollisions ( b, true )");
    int frames = 0;
    while (Controller(ball)->lastContacts.count == 0 && frames++ < 120)
        Frames(1);
    ASSERT_GT(Controller(ball)->lastContacts.count, 0u);
    EXPECT_EQ(Lua("trace ( tagOf ( dynamics.getLastCollisionContactObjectAt ( b, 0 ) ) )"), "Wheel");

    // Destroyed now; a frame too short for a physics step keeps the contact list.
    ASSERT_TRUE(game->DestroyRuntimeObject(wheel->GetID(), false, true));
    // 0.001 s is well below the frame time of 1/60 s, so the scene updates without a physics step
    // and the list still has the entry for the destroyed wheel.
    scene->Update(0.001f, Scene::kAlwaysUpdate);
    ASSERT_GT(Controller(ball)->lastContacts.count, 0u);
    // The nil can be passed on without harm: getMass answers 0 for it, as for other bad handles.
    EXPECT_EQ(Lua("local o = dynamics.getLastCollisionContactObjectAt ( b, 0 ) "
                  "trace ( o, dynamics.getMass ( o ), dynamics.getLastCollisionContactCount ( b ) > 0 )"),
              "nil 0 true");
}
