// The dynamics controller against the real physics library: body shapes and their
// rebuilds, composite and capsule geometry, the mass, forces and impulses over steps,
// damping, speed limit and guard box, the change bits and the record block.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/LowLevel/Core/File.h"

class DYNControllerTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        dynamics = scene->GetDynamicsManager();
        ASSERT_NE(dynamics, nullptr);
    }
    // A controller on an object of the scene at `position`.
    DYNController *Add(const Vector3 &position = {0.0f, 0.0f, 0.0f})
    {
        object = Place(0, position);
        EXPECT_TRUE(object->CreateDYNController());
        return object->GetDYNController();
    }
    // A body with dynamics on and without gravity, built by one stepped frame.
    DYNController *AddFloatingSphere()
    {
        DYNController *c = Add();
        c->CreateSphereBody(0.5f);
        c->EnableDynamics(true);
        c->EnableGravity(false);
        c->SetLinearDamping({0.0f, 0.0f, 0.0f});
        c->SetAngularDamping({0.0f, 0.0f, 0.0f});
        Step(1);
        EXPECT_NE(c->body, nullptr);
        return c;
    }
    void Step(int steps) { dynamics->Update(steps / 120.0f); }
    static u32 GeomCount(dBodyID body)
    {
        u32 n = 0;
        for (dGeomID g = dBodyGetFirstGeom(body); g; g = dBodyGetNextGeom(g))
            ++n;
        return n;
    }

    SceneDynamicsManager *dynamics = nullptr;
    Object *object = nullptr;
};

TEST_F(DYNControllerTest, ABoxBodyIsBuiltAtTheNextStepAndStaysFrozenByDefault)
{
    DYNController *c = Add({0.0f, 5.0f, 0.0f});
    c->CreateBoxBody({1.0f, -2.0f, 3.0f});
    EXPECT_EQ(c->body, nullptr);
    EXPECT_FLOAT_EQ(c->shapeSize.y, 2.0f);
    // A frame that runs no step builds nothing.
    dynamics->Update(0.005f);
    EXPECT_EQ(c->body, nullptr);
    dynamics->Update(0.005f);
    ASSERT_NE(c->body, nullptr);
    EXPECT_FALSE(dBodyIsEnabled(c->body));
    EXPECT_TRUE(dBodyIsKinematic(c->body));
    EXPECT_EQ(dBodyGetData(c->body), c);
    ASSERT_EQ(GeomCount(c->body), 1u);
    EXPECT_EQ(dGeomGetData(dBodyGetFirstGeom(c->body)), object);
    EXPECT_NEAR(dBodyGetPosition(c->body)[1], 5.0, 1e-6);
    Step(60);
    EXPECT_FLOAT_EQ(object->transform.GetGlobalTranslation().y, 5.0f);
    EXPECT_NEAR(dBodyGetPosition(c->body)[1], 5.0, 1e-6);
}

TEST_F(DYNControllerTest, ShapeCallsRebuildOnlyWhenTheShapeChanges)
{
    DYNController *c = Add();
    c->CreateSphereBody(1.0f);
    Step(1);
    dBodyID first = c->body;
    ASSERT_NE(first, nullptr);
    c->CreateSphereBody(1.0f);
    EXPECT_EQ(c->body, first);
    EXPECT_EQ(c->changes & DYNController::kDYNChangeBody, 0u);
    // The stored radius is 1, the given -1 differs.
    c->CreateSphereBody(-1.0f);
    EXPECT_EQ(c->body, nullptr);
    EXPECT_FLOAT_EQ(c->shapeSize.x, 1.0f);
    EXPECT_NE(c->changes & DYNController::kDYNChangeBody, 0u);
    Step(1);
    ASSERT_NE(c->body, nullptr);
    // The rebuilt body takes the stored settings again: still frozen.
    EXPECT_TRUE(dBodyIsKinematic(c->body));
    EXPECT_FALSE(dBodyIsEnabled(c->body));

    c->CreateCapsuleBody(0.5f, 2.0f, 1);
    Step(1);
    dBodyID capsule = c->body;
    c->CreateCapsuleBody(0.5f, 2.0f, 1);
    EXPECT_EQ(c->body, capsule);
    c->CreateCapsuleBody(0.5f, 2.0f, 2);
    EXPECT_EQ(c->body, nullptr);
}

TEST_F(DYNControllerTest, CompositeBodiesCentreTheirMassAndIgnoreLateShapes)
{
    DYNController *c = Add();
    EXPECT_FALSE(c->AddCompositeBodyBoxGeometry({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(c->FinalizeCompositeBody());
    c->CreateCompositeBody();
    EXPECT_FALSE(c->FinalizeCompositeBody());
    EXPECT_TRUE(c->AddCompositeBodyBoxGeometry({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(c->AddCompositeBodyBoxGeometry({2.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(c->FinalizeCompositeBody());
    Step(1);
    ASSERT_NE(c->body, nullptr);
    EXPECT_NEAR(c->centerOfMassOffset.x, 1.0f, 1e-6f);
    EXPECT_NEAR(c->centerOfMassOffset.y, 0.0f, 1e-6f);
    // The body sits at the mass centre, the object stays where it was.
    EXPECT_NEAR(dBodyGetPosition(c->body)[0], 1.0, 1e-6);
    std::vector<double> xs;
    for (dGeomID g = dBodyGetFirstGeom(c->body); g; g = dBodyGetNextGeom(g))
        xs.push_back(dGeomGetOffsetPosition(g)[0]);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_NEAR(std::min(xs[0], xs[1]), -1.0, 1e-6);
    EXPECT_NEAR(std::max(xs[0], xs[1]), 1.0, 1e-6);
    dMass mass;
    dBodyGetMass(c->body, &mass);
    EXPECT_NEAR(mass.mass, 75.0, 1e-4);

    // A shape added to the built body changes nothing until the body goes.
    EXPECT_TRUE(c->AddCompositeBodySphereGeometry({0.0f, 4.0f, 0.0f}, 1.0f));
    EXPECT_TRUE(c->FinalizeCompositeBody());
    Step(1);
    EXPECT_EQ(GeomCount(c->body), 2u);
    c->ReleaseBody(true, false);
    c->changes |= DYNController::kDYNChangeBody;
    Step(1);
    ASSERT_NE(c->body, nullptr);
    EXPECT_EQ(GeomCount(c->body), 3u);
    EXPECT_GT(c->centerOfMassOffset.y, 0.0f);
}

TEST_F(DYNControllerTest, CapsuleAxisAndInfiniteMass)
{
    DYNController *c = Add();
    c->CreateCapsuleBody(0.5f, 2.0f, 1);
    Step(1);
    ASSERT_NE(c->body, nullptr);
    dQuaternion q;
    dGeomGetOffsetQuaternion(dBodyGetFirstGeom(c->body), q);
    // A quarter turn about x.
    EXPECT_NEAR(q[0], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(q[1], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(q[2], 0.0, 1e-6);
    dMass mass;
    dBodyGetMass(c->body, &mass);
    // Long along y: the y inertia is the smallest.
    EXPECT_LT(mass.I[5], mass.I[0]);
    EXPECT_NEAR(mass.I[0], mass.I[10], 1e-6);
    EXPECT_NEAR(mass.mass, 75.0, 1e-4);

    c->SetMass(DYNController::kInfiniteMass);
    EXPECT_FLOAT_EQ(c->mass, 75.0f);
    EXPECT_TRUE(c->HasOption(DYNController::kDYNOptionKinematic));
    c->CreateSphereBody(1.0f);
    c->mass = DYNController::kInfiniteMass;
    c->EnableDynamics(true);
    Step(1);
    ASSERT_NE(c->body, nullptr);
    dBodyGetMass(c->body, &mass);
    EXPECT_NEAR(mass.mass, 1.0, 1e-9);
    EXPECT_TRUE(dBodyIsKinematic(c->body));
    // A finite mass makes it dynamic again.
    c->SetMass(10.0f);
    EXPECT_FALSE(c->HasOption(DYNController::kDYNOptionKinematic));
    Step(1);
    EXPECT_FALSE(dBodyIsKinematic(c->body));
    dBodyGetMass(c->body, &mass);
    EXPECT_NEAR(mass.mass, 10.0, 1e-5);
}

TEST_F(DYNControllerTest, MassesTheLibraryWouldAbortOnAreRefused)
{
    LogCapture log;
    DYNController *c = Add();
    // A zero mass and a zero radius: the library would stop the process.
    c->SetMass(0.0f);
    c->CreateSphereBody(1.0f);
    Step(1);
    ASSERT_NE(c->body, nullptr);
    EXPECT_EQ(log.warnings.size(), 1u);
    c->mass = 5.0f;
    c->CreateSphereBody(0.0f);
    Step(1);
    EXPECT_NE(c->body, nullptr);
    c->CreateBoxBody({1.0f, 1.0f, 1.0f});
    Step(1);
    ASSERT_NE(c->body, nullptr);
    dMass mass;
    dBodyGetMass(c->body, &mass);
    EXPECT_NEAR(mass.mass, 5.0, 1e-6);
    // A later zero mass leaves the body's mass as it was.
    c->SetMass(0.0f);
    Step(1);
    dBodyGetMass(c->body, &mass);
    EXPECT_NEAR(mass.mass, 5.0, 1e-6);
}

// A capsule built along z: its geom keeps no offset rotation and its mass is long along z.
static void ExpectAlongZ(dBodyID body, const std::string &what)
{
    ASSERT_NE(body, nullptr) << what;
    dQuaternion q;
    dGeomGetOffsetQuaternion(dBodyGetFirstGeom(body), q);
    EXPECT_NEAR(q[0], 1.0, 1e-6) << what << ": turned";
    EXPECT_NEAR(std::fabs(q[1]) + std::fabs(q[2]) + std::fabs(q[3]), 0.0, 1e-6) << what << ": turned";
    dMass mass;
    dBodyGetMass(body, &mass);
    EXPECT_LT(mass.I[10], mass.I[0]) << what << ": not long along z";
    EXPECT_NEAR(mass.I[0], mass.I[5], 1e-6) << what;
}

TEST_F(DYNControllerTest, ACapsuleAxisPastZIsKeptAndBuiltAlongZ)
{
    DYNController *c = Add();
    c->CreateCapsuleBody(0.5f, 2.0f, 7);
    EXPECT_FLOAT_EQ(c->shapeSize.z, 7.0f) << "stored as given";
    Step(1);
    ExpectAlongZ(c->body, "axis 7");
    const dBodyID built = c->body;
    c->CreateCapsuleBody(0.5f, 2.0f, 7);
    EXPECT_EQ(c->body, built) << "the same axis keeps the body";

    c->CreateCompositeBody();
    ASSERT_TRUE(c->AddCompositeBodyCapsuleGeometry({0.0f, 0.0f, 0.0f}, 0.5f, 2.0f, 200));
    ASSERT_TRUE(c->FinalizeCompositeBody());
    Step(1);
    ExpectAlongZ(c->body, "composite axis 200");

    // A record may hold any float as the axis: only 0 and 1 (as integers) turn the capsule.
    const f32 stored[] = {3.0f, 255.0f, 256.0f, 257.0f, -1.0f, 1e30f, NAN, INFINITY};
    for (f32 axis : stored)
    {
        DYNController source;
        source.CreateCapsuleBody(0.5f, 2.0f, 2);
        source.shapeSize.z = axis;
        File file;
        ASSERT_TRUE(file.OpenForWrite(Data("capsule").c_str(), true, 256));
        ASSERT_TRUE(source.Save(file));
        file.SetCursor(0);
        ASSERT_TRUE(c->Load(file, Object::kRecordVersion));
        Step(1);
        ExpectAlongZ(c->body, "stored axis " + std::to_string(axis));

        // The shape call compares the stored axis converted to an integer, as 8 bits; a
        // value no integer holds equals no axis.
        const dBodyID loaded = c->body;
        const bool integral = std::isfinite(axis) && std::fabs(axis) < 1e18f;
        c->CreateCapsuleBody(0.5f, 2.0f, integral ? u8(s64(axis)) : 0);
        EXPECT_EQ(c->body == loaded, integral) << axis;
    }
}

TEST_F(DYNControllerTest, ImpulsesActOneStepAndForcesAverageOverSkippedFrames)
{
    DYNController *c = AddFloatingSphere();
    // Through PreStep alone: the impulse becomes impulse / step.
    c->AddLinearImpulse({0.0f, 10.0f, 0.0f});
    c->PreStep(1.0f / 120.0f);
    EXPECT_NEAR(dBodyGetForce(c->body)[1], 1200.0, 1e-2);
    EXPECT_FLOAT_EQ(c->linearImpulse.y, 0.0f);
    dBodySetForce(c->body, 0, 0, 0);

    // A force in a frame without step and again in a frame of two steps: F, then 2F.
    const f32 mass = c->mass;
    const Vector3 f = {60.0f, 0.0f, 0.0f};
    c->AddForce(f);
    dynamics->Update(0.005f);
    EXPECT_EQ(c->skippedFrames, 1);
    c->AddForce(f);
    dynamics->Update(2.0f / 120.0f - 0.005f + 1e-5f);
    EXPECT_EQ(c->skippedFrames, 0);
    EXPECT_NEAR(c->linearVelocity.x, 3.0f * f.x / 120.0f / mass, 1e-4f);
    EXPECT_FLOAT_EQ(c->force.x, 0.0f);
}

TEST_F(DYNControllerTest, DampingSpeedLimitAndGuardBoxAfterAStep)
{
    DYNController *c = AddFloatingSphere();
    const f32 step = 1.0f / 120.0f;
    struct
    {
        const char *what;
        Vector3 damping;
        f32 limit;
        Vector3 velocity, expected;
    } rows[] = {
        {"damping", {0.5f, 0.0f, 0.0f}, 9999.0f, {1.0f, 2.0f, 0.0f}, {1.0f - 0.5f * step, 2.0f, 0.0f}},
        {"stopping damping", {200.0f, 0.0f, 0.0f}, 9999.0f, {3.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},
        {"speed limit", {0.0f, 0.0f, 0.0f}, 5.0f, {6.0f, 8.0f, 0.0f}, {3.0f, 4.0f, 0.0f}},
        {"below the limit", {0.0f, 0.0f, 0.0f}, 50.0f, {6.0f, 8.0f, 0.0f}, {6.0f, 8.0f, 0.0f}},
    };
    for (const auto &row : rows)
    {
        c->linearDamping = row.damping;
        c->linearSpeedLimit = row.limit;
        dBodySetLinearVel(c->body, row.velocity.x, row.velocity.y, row.velocity.z);
        c->PostStep(step);
        EXPECT_NEAR(c->linearVelocity.x, row.expected.x, 1e-5f) << row.what;
        EXPECT_NEAR(c->linearVelocity.y, row.expected.y, 1e-5f) << row.what;
        EXPECT_NEAR(dBodyGetLinearVel(c->body)[0], row.expected.x, 1e-5) << row.what;
    }

    c->linearSpeedLimit = 9999.0f;
    c->SetGuardBox({-1.0f, -10.0f, -10.0f}, {1.0f, 10.0f, 10.0f});
    c->EnableGuardBox(true);
    dBodySetPosition(c->body, 2, 0, 0);
    dBodySetLinearVel(c->body, 4, 1, 0);
    c->PostStep(step);
    EXPECT_DOUBLE_EQ(dBodyGetPosition(c->body)[0], 1.0);
    EXPECT_DOUBLE_EQ(dBodyGetLinearVel(c->body)[0], 0.0);
    EXPECT_DOUBLE_EQ(dBodyGetLinearVel(c->body)[1], 1.0);
    // The controller's own velocity keeps the value the step gave.
    EXPECT_FLOAT_EQ(c->linearVelocity.x, 4.0f);
    EXPECT_FLOAT_EQ(c->currentPosition.x, 1.0f);
}

TEST_F(DYNControllerTest, ChangeBitsWaitForASteppedFrameAndAreClearedByIt)
{
    DYNController *c = AddFloatingSphere();
    EXPECT_EQ(c->changes, 0u);
    c->SetFriction(0.5f);
    c->EnableGravity(true);
    c->SetLinearVelocity({0.0f, 0.0f, 3.0f});
    dynamics->Update(0.005f);
    const u32 pending = DYNController::kDYNChangeFriction | DYNController::kDYNChangeGravity |
                        DYNController::kDYNChangeLinearVelocity;
    EXPECT_EQ(c->changes & pending, pending);
    EXPECT_EQ(dBodyGetGravityMode(c->body), 0);
    dynamics->Update(0.005f);
    EXPECT_EQ(c->changes, 0u);
    EXPECT_EQ(dBodyGetGravityMode(c->body), 1);
    EXPECT_NEAR(c->linearVelocity.z, 3.0f, 1e-5f);

    // Idle follows the library after every step; setting it disables the body.
    c->SetIdle(true);
    Step(1);
    EXPECT_FALSE(dBodyIsEnabled(c->body));
    EXPECT_TRUE(c->HasOption(DYNController::kDYNOptionIdle));
    c->SetLinearVelocity({1.0f, 0.0f, 0.0f});
    c->SetIdle(false);
    Step(1);
    EXPECT_TRUE(dBodyIsEnabled(c->body));
    EXPECT_FALSE(c->HasOption(DYNController::kDYNOptionIdle));
}

TEST_F(DYNControllerTest, TheObjectFollowsTheInterpolatedPoseAndAMoveTeleportsTheBody)
{
    DYNController *c = AddFloatingSphere();
    c->SetLinearVelocity({1.2f, 0.0f, 0.0f});
    Step(1);
    // Half a step owed: the object lies halfway between the last two poses.
    dynamics->Update(1.5f / 120.0f);
    const f32 x = object->transform.GetGlobalTranslation().x;
    EXPECT_NEAR(x, c->previousPosition.x + 0.5f * (c->currentPosition.x - c->previousPosition.x), 1e-5f);
    EXPECT_LT(x, c->currentPosition.x);
    EXPECT_GT(x, c->previousPosition.x);
    // Following the body is no teleport.
    object->UpdateTransforms(true);
    Step(1);
    EXPECT_GT(dBodyGetPosition(c->body)[0], c->previousPosition.x);

    // Moved by a script: the body jumps there at the next stepped frame.
    MoveTo(object, {0.0f, 20.0f, 0.0f});
    Step(1);
    EXPECT_NEAR(dBodyGetPosition(c->body)[1], 20.0, 1e-5);
    EXPECT_NEAR(object->transform.GetGlobalTranslation().y, 20.0f, 1e-5f);
}

TEST_F(DYNControllerTest, ResetDropsTheBodyAndTheMotion)
{
    DYNController *c = AddFloatingSphere();
    c->AddForce({1.0f, 0.0f, 0.0f});
    c->skippedFrames = 3;
    EXPECT_TRUE(c->Reset());
    EXPECT_EQ(c->body, nullptr);
    EXPECT_EQ(c->changes, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(c->force.x, 0.0f);
    EXPECT_EQ(c->skippedFrames, 0);
    EXPECT_EQ(c->bodyType, DYNController::kBodySphere);
    Step(1);
    EXPECT_NE(c->body, nullptr);
}

TEST_F(DYNControllerTest, RecordBlockRoundTripsAndOldVersionsReadLess)
{
    DYNController source;
    source.CreateCompositeBody();
    source.AddCompositeBodyCapsuleGeometry({1.0f, 2.0f, 3.0f}, 0.5f, 2.0f, 2);
    source.AddCompositeBodyBoxGeometry({-1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
    source.offset = {0.5f, 0.0f, 0.0f};
    source.options = DYNController::kDYNOptionDynamics | DYNController::kDYNOptionGuardBox;
    source.mass = 12.0f;
    source.friction = 0.3f;
    source.bounce = 0.25f;
    source.linearDamping = {0.1f, 0.2f, 0.3f};
    source.linearSpeedLimit = 40.0f;
    source.autoIdleTime = 2.0f;
    source.guardBoxMin = {-5.0f, -6.0f, -7.0f};
    source.collisionCategoryBits = 6;
    source.collisionMaskBits = 9;
    File file;
    ASSERT_TRUE(file.OpenForWrite(Data("dyn").c_str(), true, 256));
    ASSERT_TRUE(source.Save(file));
    const u32 size = file.GetSize();
    // chunk length, type, size, count, two shape chunks, offset, reserved, options, 5
    // floats, 2 dampings, limit, 3 auto-idle, guard box, 2 bit sets
    EXPECT_EQ(size, 4u + 1 + 12 + 2 + 2 * (4 + 1 + 2 + 24) + 12 + 12 + 2 + 20 + 24 + 4 + 12 + 24 + 4);

    struct
    {
        u32 version;
        bool read;
        u16 category;
    } rows[] = {
        {Object::kRecordVersion, true, 6}, {50, true, 6}, {40, true, 1}, {31, true, 1}, {30, false, 1}};
    for (const auto &row : rows)
    {
        DYNController copy;
        file.SetCursor(0);
        ASSERT_TRUE(copy.Load(file, row.version)) << row.version;
        EXPECT_EQ(file.GetCursor(), size) << row.version;
        EXPECT_EQ(copy.collisionCategoryBits, row.category) << row.version;
        if (!row.read)
        {
            EXPECT_EQ(copy.bodyType, 0) << row.version;
            EXPECT_FLOAT_EQ(copy.mass, 75.0f);
            continue;
        }
        EXPECT_EQ(copy.bodyType, DYNController::kBodyComposite);
        ASSERT_EQ(copy.compositeGeometries.count, 2u);
        EXPECT_EQ(copy.compositeGeometries.items[0].kind, DYNController::kBodyCapsule);
        EXPECT_FLOAT_EQ(copy.compositeGeometries.items[0].position.z, 3.0f);
        EXPECT_FLOAT_EQ(copy.compositeGeometries.items[1].params.z, 3.0f);
        EXPECT_FLOAT_EQ(copy.offset.x, 0.5f);
        EXPECT_EQ(copy.options, source.options);
        EXPECT_FLOAT_EQ(copy.mass, 12.0f);
        EXPECT_FLOAT_EQ(copy.bounce, 0.25f);
        EXPECT_FLOAT_EQ(copy.linearDamping.z, 0.3f);
        EXPECT_FLOAT_EQ(copy.linearSpeedLimit, 40.0f);
        EXPECT_FLOAT_EQ(copy.autoIdleTime, 2.0f);
        EXPECT_FLOAT_EQ(copy.guardBoxMin.y, -6.0f);
        EXPECT_EQ(copy.changes, 0xFFFFFFFFu);
    }

    // The largest float as the mass loads a kinematic body.
    source.mass = DYNController::kInfiniteMass;
    file.SetCursor(0);
    ASSERT_TRUE(source.Save(file));
    DYNController kinematic;
    file.SetCursor(0);
    ASSERT_TRUE(kinematic.Load(file, Object::kRecordVersion));
    EXPECT_TRUE(kinematic.HasOption(DYNController::kDYNOptionKinematic));

    // A block whose length runs past the bytes present is refused.
    File cut;
    ASSERT_TRUE(cut.OpenForWrite(Data("cut").c_str(), true, 32));
    cut.WriteUInt32(400);
    cut.WriteByte(1);
    cut.SetCursor(0);
    DYNController refused;
    EXPECT_FALSE(refused.Load(cut, Object::kRecordVersion));
    EXPECT_EQ(refused.bodyType, 0);
}

TEST_F(DYNControllerTest, CopyTakesSettingsButNoBody)
{
    DYNController *c = AddFloatingSphere();
    c->friction = 0.4f;
    DYNController copy;
    EXPECT_FALSE(copy.CopyFrom(nullptr));
    ASSERT_TRUE(copy.CopyFrom(c));
    EXPECT_EQ(copy.bodyType, DYNController::kBodySphere);
    EXPECT_FLOAT_EQ(copy.shapeSize.x, 0.5f);
    EXPECT_FLOAT_EQ(copy.friction, 0.4f);
    EXPECT_EQ(copy.body, nullptr);
    EXPECT_EQ(copy.changes, 0xFFFFFFFFu);
}

TEST_F(DYNControllerTest, LeavingTheSceneTakesTheBodyOutOfItsWorld)
{
    DYNController *c = AddFloatingSphere();
    const int geoms = dSpaceGetNumGeoms(dynamics->GetSpace());
    object->AddRef();
    ASSERT_TRUE(scene->RemoveObject(object, false));
    EXPECT_EQ(c->body, nullptr);
    EXPECT_EQ(dSpaceGetNumGeoms(dynamics->GetSpace()), geoms - 1);
    // Back in the scene, the next stepped frame builds it again.
    ASSERT_TRUE(scene->AddObject(object));
    object->Release();
    Step(1);
    EXPECT_NE(c->body, nullptr);
}
