// The scene's physics world: its settings, its one-byte file block, the fixed-step frame
// against the real library, the contacts between bodies and the library's memory hooks.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"

// Each test drives the scene's physics manager directly and reads the outcome back through the
// library's own calls on its world and space. The helpers cover two separate needs: a controller
// that belongs to the scene, without which Update runs no steps, and bare library bodies whose
// motion or contacts can be measured.
class SceneDynamicsManagerTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        dynamics = scene->GetDynamicsManager();
        ASSERT_NE(dynamics, nullptr);
        ASSERT_NE(dynamics->GetWorld(), nullptr);
    }
    // An object of the scene with a dynamics controller, so that the world steps. Without
    // a body, dynamics on keeps it active once its change bits are spent.
    DYNController *AddController()
    {
        Object *object = Make(0, 0);
        EXPECT_TRUE(object->CreateDYNController());
        EXPECT_TRUE(scene->AddObject(object));
        // This gives up the local reference while the pointer is still used below, so the object
        // has to have been added to the scene first.
        object->Release();
        object->GetDYNController()->EnableDynamics(true);
        return object->GetDYNController();
    }
    // A bare body moving at 1 unit per second along x without gravity: its x counts the
    // simulated time.
    dBodyID AddClock()
    {
        dBodyID body = dBodyCreate(dynamics->GetWorld());
        dBodySetGravityMode(body, 0);
        dBodySetLinearVel(body, 1, 0, 0);
        return body;
    }
    // A sphere body at `y` with the controller as its data.
    dBodyID AddBall(DYNController *controller, dReal y, bool gravity)
    {
        dBodyID body = dBodyCreate(dynamics->GetWorld());
        dMass mass;
        // Density 1 and radius 0.5 give a mass of about 0.52. The radius has to match the sphere
        // geom made below.
        dMassSetSphere(&mass, 1, 0.5);
        dBodySetMass(body, &mass);
        dBodySetPosition(body, 0, y, 0);
        dBodySetGravityMode(body, gravity ? 1 : 0);
        // Only the pointer is kept by the library, so the controller must stay alive through every
        // Update that can touch this body.
        dBodySetData(body, controller);
        dGeomID geom = dCreateSphere(dynamics->GetSpace(), 0.5);
        // Once attached, the geom takes its position from the body, so it needs no placement of
        // its own.
        dGeomSetBody(geom, body);
        return body;
    }
    SceneDynamicsManager *dynamics = nullptr;
};

TEST_F(SceneDynamicsManagerTest, SettingsAreLimitedAndABadStepIsRefused)
{
    struct
    {
        u32 given, stored;
    } iterations[] = {{0, 1}, {1, 1}, {10, 10}, {100, 100}, {250, 100}};
    // The stored count stays within 1 to 100: 0 is raised to 1 and 250 is lowered to 100.
    for (const auto &row : iterations)
    {
        dynamics->SetIterationsPerStep(row.given);
        EXPECT_EQ(dynamics->GetIterationsPerStep(), row.stored) << row.given;
    }

    EXPECT_TRUE(dynamics->SetTimeStep(0.01f));
    // NaN fails every ordered comparison and infinity is greater than zero, so a plain check for a
    // positive step would not catch both.
    const f32 refused[] = {0.0f, -0.01f, std::numeric_limits<f32>::quiet_NaN(),
                           std::numeric_limits<f32>::infinity()};
    for (f32 step : refused)
    {
        EXPECT_FALSE(dynamics->SetTimeStep(step)) << step;
        // A refused step leaves the last accepted one in place.
        EXPECT_FLOAT_EQ(dynamics->GetTimeStep(), 0.01f);
    }

    // The world hears of the gravity only when the stored value changes.
    dynamics->SetGravity({0.0f, -5.0f, 0.0f});
    dVector3 g;
    dWorldGetGravity(dynamics->GetWorld(), g);
    EXPECT_DOUBLE_EQ(g[1], -5.0);
    // This changes the world behind the manager's back. If the repeated gravity below were passed
    // on, the world would read -5 again instead of -1.
    dWorldSetGravity(dynamics->GetWorld(), 0, -1, 0);
    dynamics->SetGravity({0.0f, -5.0f, 0.0f});
    dWorldGetGravity(dynamics->GetWorld(), g);
    EXPECT_DOUBLE_EQ(g[1], -1.0);

    // Reinitialising restores the stored settings and leaves the world's gravity alone.
    dynamics->Reinitialize();
    // The values stored before this point were a step of 0.01, 100 iterations and a gravity of -5,
    // so each default seen here shows a real reset.
    EXPECT_FLOAT_EQ(dynamics->GetTimeStep(), 1.0f / 120.0f);
    EXPECT_EQ(dynamics->GetIterationsPerStep(), 10u);
    EXPECT_FLOAT_EQ(dynamics->GetGravity().y, -9.81f);
    // Stored and simulated gravity now differ: the manager reports -9.81 while the world still
    // uses -1.
    dWorldGetGravity(dynamics->GetWorld(), g);
    EXPECT_DOUBLE_EQ(g[1], -1.0);
}

TEST_F(SceneDynamicsManagerTest, ResetWorldMakesAFreshWorldWithTheFixedValues)
{
    // The x part is not zero, so reading 0 from the new world shows that the old setting was not
    // carried over.
    dynamics->SetGravity({1.0f, 2.0f, 3.0f});
    dWorldID old = dynamics->GetWorld();
    dynamics->ResetWorld();
    dWorldID world = dynamics->GetWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_NE(dynamics->GetSpace(), nullptr);
    EXPECT_NE(dynamics->GetContactGroup(), nullptr);
    (void)old;
    dVector3 g;
    dWorldGetGravity(world, g);
    EXPECT_DOUBLE_EQ(g[0], 0.0);
    EXPECT_NEAR(g[1], -9.81, 1e-6);
    EXPECT_NEAR(dWorldGetContactSurfaceLayer(world), 0.001, 1e-9);
    EXPECT_NEAR(dWorldGetAutoDisableLinearThreshold(world), 0.01, 1e-9);
    EXPECT_NEAR(dWorldGetAutoDisableAngularThreshold(world), 0.01, 1e-9);
    // A single-precision 0.1 is off by about 1.5e-9 and would miss this tolerance, so the value
    // has to reach the library in double precision.
    EXPECT_NEAR(dWorldGetAutoDisableTime(world), 0.1, 1e-9);
    EXPECT_EQ(dWorldGetAutoDisableSteps(world), 0);
    // The query ray is the space's only geom.
    EXPECT_EQ(dSpaceGetNumGeoms(dynamics->GetSpace()), 1);
}

TEST_F(SceneDynamicsManagerTest, FileBlockIsOneByteAndATruncatedBlockIsRefused)
{
    File file;
    ASSERT_TRUE(file.OpenForWrite(Data("dyn").c_str(), true, 16));
    EXPECT_TRUE(dynamics->Save(file));
    ASSERT_EQ(file.GetSize(), 1u);
    // Writing left the cursor after the byte, so it goes back to the start before each read that
    // should succeed.
    file.SetCursor(0);
    u8 byte = 0;
    ASSERT_TRUE(file.ReadByte(&byte));
    EXPECT_EQ(byte, 1);
    file.SetCursor(0);
    EXPECT_TRUE(dynamics->Load(file));
    EXPECT_EQ(file.GetCursor(), 1u);
    // Nothing left to read.
    LogCapture log;
    // The load above consumed the only byte. The capture starts after it, so the single warning
    // counted below belongs to this failed load.
    EXPECT_FALSE(dynamics->Load(file));
    EXPECT_EQ(log.warnings.size(), 1u);
}

TEST_F(SceneDynamicsManagerTest, FramesRunWholeStepsAndDropTheRest)
{
    AddController();
    dBodyID clock = AddClock();
    struct
    {
        f32 frame;
        f64 simulated;
    } frames[] = {
        {0.000005f, 0.0},   // below the floor: nothing at all
        {0.5f, 60 / 120.0}, // 60 steps
        {3.0f, 1.0},        // counted as 1 s: 120 steps
    };
    // The clock body is not reset between rows, so the expected positions add up: 0, then 0.5,
    // then 1.5.
    f64 x = 0.0;
    for (const auto &row : frames)
    {
        dynamics->Update(row.frame);
        x += row.simulated;
        // One step moves the clock by about 0.0083, so this tolerance would expose a single
        // missing or extra step.
        EXPECT_NEAR(dBodyGetPosition(clock)[0], x, 1e-4) << row.frame;
        EXPECT_LT(dynamics->GetAccumulator(), dynamics->GetTimeStep());
    }
}

TEST_F(SceneDynamicsManagerTest, AShortFrameIsCountedAsSkippedAndOwedToTheNext)
{
    DYNController *controller = AddController();
    dBodyID clock = AddClock();
    // 0.005 s is less than the step of 1/120 s, about 0.0083 s, so nothing is simulated yet.
    dynamics->Update(0.005f);
    EXPECT_EQ(controller->skippedFrames, 1);
    EXPECT_DOUBLE_EQ(dBodyGetPosition(clock)[0], 0.0);
    EXPECT_NEAR(dynamics->GetAccumulator(), 0.005f, 1e-7);

    // The step takes the count back to zero.
    dynamics->Update(0.005f);
    EXPECT_EQ(controller->skippedFrames, 0);
    EXPECT_NEAR(dBodyGetPosition(clock)[0], 1.0 / 120.0, 1e-6);
    // The two frames give 0.01 s and one step uses about 0.00833 s, which leaves about 0.00167 s,
    // or 0.2 of a step.
    EXPECT_NEAR(dynamics->GetAccumulator() / dynamics->GetTimeStep(), (0.01 - 1.0 / 120.0) * 120.0, 1e-4);
}

TEST_F(SceneDynamicsManagerTest, WithoutControllersTimeNeverAccumulates)
{
    dBodyID clock = AddClock();
    for (int i = 0; i < 3; ++i)
    {
        // Three such frames make 0.015 s, enough for a step if the time were kept. A bare body
        // does not count as a controller.
        dynamics->Update(0.005f);
        EXPECT_EQ(dynamics->GetAccumulator(), 0.0f);
    }
    EXPECT_DOUBLE_EQ(dBodyGetPosition(clock)[0], 0.0);
}

TEST_F(SceneDynamicsManagerTest, ATinyStepCannotHoldTheFrameForever)
{
    AddController();
    dBodyID clock = AddClock();
    // At this step, one second would need a million steps, so the cap on steps per frame is what
    // ends the loop.
    ASSERT_TRUE(dynamics->SetTimeStep(1e-6f));
    dynamics->Update(1.0f);
    EXPECT_NEAR(dBodyGetPosition(clock)[0], SceneDynamicsManager::kMaxStepsPerFrame * 1e-6, 1e-6);
    // Time beyond the cap is discarded. If it were owed instead, the following frames would run
    // into the cap again.
    EXPECT_EQ(dynamics->GetAccumulator(), 0.0f);
}

TEST_F(SceneDynamicsManagerTest, SurfaceValuesCombinePerPairAndIdleBodiesStayApart)
{
    DYNController a, b;
    a.friction = 0.2f;
    b.friction = 1.0f;
    a.bounce = 0.1f;
    b.bounce = 0.5f;
    a.bounceThreshold = 0.3f;
    b.bounceThreshold = 0.7f;
    a.softness = 0.01f;
    b.softness = 0.02f;
    SceneDynamicsManager::ContactSurface s;
    // Friction and bounce threshold take the lower of the two values, bounce and softness the
    // higher.
    ASSERT_TRUE(SceneDynamicsManager::CombineContactSurface(&a, &b, s));
    EXPECT_FLOAT_EQ(s.friction, 0.2f);
    EXPECT_FLOAT_EQ(s.bounce, 0.5f);
    EXPECT_FLOAT_EQ(s.bounceThreshold, 0.3f);
    EXPECT_FLOAT_EQ(s.softness, 0.02f);
    // With one side absent, the other's values are used alone: friction becomes 1.0, replacing the
    // 0.2 left in the same struct.
    ASSERT_TRUE(SceneDynamicsManager::CombineContactSurface(nullptr, &b, s));
    EXPECT_FLOAT_EQ(s.friction, 1.0f);

    const u16 idle = DYNController::kDYNOptionIdle;
    // A contact is refused when each side is either absent or idle; one awake controller is enough
    // to allow it.
    struct
    {
        u16 first, second;
        bool secondPresent, contact;
    } rows[] = {
        {idle, 0, false, false},   // idle body on static ground
        {idle, idle, true, false}, // two idle bodies
        {idle, 0, true, true},     // idle and awake
        {0, 0, false, true},       // awake on static ground
    };
    for (const auto &row : rows)
    {
        a.options = row.first;
        b.options = row.second;
        EXPECT_EQ(SceneDynamicsManager::CombineContactSurface(&a, row.secondPresent ? &b : nullptr, s),
                  row.contact)
            << row.first << " " << row.second << " " << row.secondPresent;
    }
    EXPECT_FALSE(SceneDynamicsManager::CombineContactSurface(nullptr, nullptr, s));
}

TEST_F(SceneDynamicsManagerTest, TouchingBodiesRecordTheSameContactsAndStaticGroundHoldsStill)
{
    // The two local controllers belong to no scene object, so this one is needed to make the world
    // step.
    AddController();
    DYNController falling, ground;
    falling.options = DYNController::kDYNOptionDynamics;
    ground.options = 0; // dynamics off: static ground for the contact
    // The radii add up to 1.0 and the centres are 0.9 apart, so the spheres already overlap by 0.1
    // at the first step.
    dBodyID ball = AddBall(&falling, 0.9, true);
    dBodyID floor = AddBall(&ground, 0.0, false);
    Object *marker = Make(0, 0);
    // Only the floor's geom carries an object, so the ball's record names the marker and the
    // floor's record names nothing.
    dGeomSetData(dBodyGetFirstGeom(floor), marker);

    dynamics->Update(1.0f / 120.0f);
    ASSERT_GT(falling.stepContacts.count, 0u);
    ASSERT_EQ(falling.stepContacts.count, ground.stepContacts.count);
    EXPECT_LE(falling.stepContacts.count, 16u);
    const DYNContact &mine = falling.stepContacts.items[0];
    const DYNContact &theirs = ground.stepContacts.items[0];
    EXPECT_EQ(mine.other, marker);
    EXPECT_EQ(theirs.other, nullptr);
    // Both records hold the same normal; it is not reversed for the second body.
    EXPECT_FLOAT_EQ(mine.normal.y, theirs.normal.y);
    EXPECT_FLOAT_EQ(mine.normal.x, theirs.normal.x);

    // The ground never moves; the ball is pushed up and out.
    for (int i = 0; i < 60; ++i)
        dynamics->Update(1.0f / 60.0f);
    EXPECT_DOUBLE_EQ(dBodyGetPosition(floor)[1], 0.0);
    EXPECT_GT(dBodyGetPosition(ball)[1], 0.9);
    // The floor's geom holds the marker's pointer, so it is released only after the last Update.
    marker->Release();
}

TEST_F(SceneDynamicsManagerTest, MemoryHooksGiveAlignedBlocksAndCountThemBack)
{
    const u32 before = Memory::GetAllocationCount();
    void *block = SceneDynamicsManager::PhysicsAlloc(24);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    // Marking the last of the 24 bytes shows that growing the block copies its whole old content.
    static_cast<u8 *>(block)[23] = 7;
    void *grown = SceneDynamicsManager::PhysicsRealloc(block, 24, 4096);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 16, 0u);
    EXPECT_EQ(static_cast<u8 *>(grown)[23], 7);
    SceneDynamicsManager::PhysicsFree(grown, 4096);
    EXPECT_EQ(Memory::GetAllocationCount(), before);
    EXPECT_EQ(SceneDynamicsManager::PhysicsAlloc(0), nullptr);
    // The library cannot take a null block: a refusal of the engine allocator is met by the
    // system allocator, and the block still goes back to where it came from.
    Memory::FailNextAllocations(1);
    void *fallback = SceneDynamicsManager::PhysicsAlloc(40);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fallback) % 16, 0u);
    // The count has not moved because this block came from the system allocator. Freeing it must
    // recognise that, or the count would fall below its starting value.
    EXPECT_EQ(Memory::GetAllocationCount(), before);
    SceneDynamicsManager::PhysicsFree(fallback, 40);
    EXPECT_EQ(Memory::GetAllocationCount(), before);
    EXPECT_EQ(SceneDynamicsManager::PhysicsRealloc(nullptr, 0, 0), nullptr);
}

TEST_F(SceneDynamicsManagerTest, ConfigurationIsLoggedWordByWord)
{
    LogCapture log;
    SceneDynamicsManager::LogPhysicsConfiguration();
    ASSERT_GE(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0], "ODE Configuration :");
    EXPECT_TRUE(log.Logged(kLogDebug, "ODE Configuration :"));
    // The heading is the one message that may contain spaces. Its search starts at 100, past its
    // end, so nothing is found; other messages are searched from 0.
    for (const std::string &word : log.messages)
        EXPECT_EQ(word.find(' ', word == "ODE Configuration :" ? 100 : 0), std::string::npos) << word;
    EXPECT_TRUE(log.Logged(kLogDebug, "ODE_double_precision"));
}

TEST_F(SceneDynamicsManagerTest, TheKernelStartsTheLibraryAndAnEmptyWorldFindsNoCollider)
{
    EXPECT_TRUE(SceneDynamicsManager::IsPhysicsLibraryReady());
    // The value 9 is a marker: a cast that misses must leave the caller's normal untouched.
    Vector3 normal = {9.0f, 9.0f, 9.0f};
    EXPECT_FALSE(dynamics->RayCastAnyCollider({0.0f, 1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, normal));
    EXPECT_FLOAT_EQ(normal.x, 9.0f);
}
