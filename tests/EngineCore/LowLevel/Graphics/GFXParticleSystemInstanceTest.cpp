// Particle emitters: buffers, pre-fill and emission, pausing, kill box, spin, terrain and
// collider collision through stand-in scene services, the updater thread and the record.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/Kernel/DeviceContext.h"

#include <cmath>
#include <unistd.h>

#include <cstring>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdaterThread.h"

namespace
{
// A flat terrain at height 0 and a collider plane at y = 0, both facing up.
class StandInScene : public GFXParticleSceneServices
{
  public:
    u32 GetAmbientColor(Scene *) override { return ambient; }
    bool HasTerrain(Scene *) override { return terrain; }
    // The position is ignored: the ground is flat and endless, so the height is 0 and the normal
    // points up wherever a particle is.
    bool GetTerrainHeightAndNormal(Scene *, f32, f32, f32 &height, Vector3 &normal) override
    {
        height = 0.0f;
        normal = Vector3{0.0f, 1.0f, 0.0f};
        return true;
    }
    bool HasColliders(Scene *) override { return colliders; }
    // The counter makes lock balance visible: RayTestColliders expects exactly 1 while a ray is
    // cast, and the collider test expects 0 once Update has returned.
    void LockColliders(Scene *) override { ++locks; }
    void UnlockColliders(Scene *) override { --locks; }
    // A ray hits when its two ends lie on different sides of y = 0, with 0 itself counted as
    // above. From y = 1 straight down over a length of 2 it ends at -1 and hits; from 1 up to 1.1
    // it misses. The caller gets a normal but no hit point or distance.
    bool RayTestColliders(Scene *, const Vector3 &origin, const Vector3 &direction, f32 length,
                          Vector3 &normal) override
    {
        EXPECT_EQ(locks, 1);
        // Counted before the side test, so rays that miss are included in the total.
        ++rays;
        const f32 endY = origin.y + direction.y * length;
        if ((origin.y >= 0.0f) == (endY >= 0.0f))
            return false;
        normal = Vector3{0.0f, 1.0f, 0.0f};
        return true;
    }
    u32 ambient = 0xFFFFFFFFu;
    bool terrain = false;
    bool colliders = false;
    int locks = 0;
    int rays = 0;
};

// Each test gets a fresh particle system resource and its own scene services. The tests tune the
// system's fields first and then attach it to one or more emitters, so those emitters share one
// set of settings.
class GFXParticleSystemInstanceTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // The services pointer is shared by all emitters, while the services object lives inside
        // this fixture. The earlier pointer is kept so that TearDown can put it back before the
        // object is destroyed.
        saved = GFXParticleSystemInstance::GetSceneServices();
        GFXParticleSystemInstance::SetSceneServices(&services);
        system = static_cast<GFXParticleSystem *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceParticleSystem));
        ASSERT_NE(system, nullptr);
        // Still particles that live long: the simulation's own rules show.
        system->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
        // With no initial speed, particles stay where they spawn unless a test writes a velocity
        // into them.
        system->initialSpeed = 0;
        // On the scale where 8 is one second, 255 is almost 32 seconds, far longer than any test
        // here simulates. A particle that disappears was therefore removed by the rule under test,
        // not by age.
        system->lifeTime = 255;
        system->lifeRandomness = 0;
        Random::SetSeed(1234);
    }
    void TearDown() override
    {
        // The system came from the kernel's resource factory, so it is released while the kernel
        // is still up.
        system->Release();
        GFXParticleSystemInstance::SetSceneServices(saved);
        KernelFixture::TearDown();
    }
    // Casts away const so that a test can plant values in live particles between two steps. Ask
    // for the pointer again after each Update instead of keeping it, because a step can change
    // which particles sit at which index.
    GFXParticle *Front(GFXParticleSystemInstance &e) { return const_cast<GFXParticle *>(e.GetParticles()); }
    // Just a non-null handle: the address of the services object under another type. StandInScene
    // ignores its Scene argument, so nothing may dereference this pointer as a real Scene.
    Scene *scene() { return reinterpret_cast<Scene *>(&services); }

    StandInScene services;
    GFXParticleSceneServices *saved = nullptr;
    GFXParticleSystem *system = nullptr;
};
} // namespace

TEST_F(GFXParticleSystemInstanceTest, NoParticlesWithoutCapacity)
{
    system->maxParticles = 0;
    GFXParticleSystemInstance emitter;
    // An emitter with no system attached must also accept Update and report nothing alive.
    EXPECT_FALSE(emitter.Update(0.1f, nullptr));
    emitter.SetSystem(system);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(emitter.Update(0.1f, nullptr));
    EXPECT_EQ(emitter.GetParticles(), nullptr);
    EXPECT_EQ(emitter.GetCapacity(), 0);
}

TEST_F(GFXParticleSystemInstanceTest, PrefillAndRandomPhase)
{
    GFXParticleSystemInstance filled;
    filled.SetSystem(system);
    // A step of zero length is enough to trigger the pre-fill. The 64 comes from the system's
    // default capacity and fill, which SetUp leaves alone.
    EXPECT_TRUE(filled.Update(0.0f, nullptr));
    EXPECT_EQ(filled.GetLiveCount(), 64);
    EXPECT_FLOAT_EQ(filled.GetEmissionPhase(), 0.0f);

    // With no pre-fill the emitter draws a random phase instead, a delay before its first
    // particle, so that emitters sharing a system do not all start together.
    system->initialFill = 0;
    system->emissionRate = 255;
    GFXParticleSystemInstance empty;
    empty.SetSystem(system);
    EXPECT_FALSE(empty.Update(0.0f, nullptr));
    const f32 phase = empty.GetEmissionPhase();
    EXPECT_GT(phase, 0.0f);
    // Nothing until the emission clock passes the phase (plus one emission interval).
    f32 clock = 0.0f;
    // Stops before a step would reach the phase. With a phase of 0.035 it runs three steps, at
    // clocks 0, 0.01 and 0.02, and leaves the clock at 0.03.
    while (clock + 0.01f < phase)
    {
        EXPECT_FALSE(empty.Update(0.01f, nullptr)) << clock;
        clock += 0.01f;
    }
    // Another tenth of a second covers the rest of the phase, the extra emission interval and the
    // one-frame lag of the clock.
    for (int i = 0; i < 10; ++i)
        empty.Update(0.01f, nullptr);
    EXPECT_GT(empty.GetLiveCount(), 0);
}

TEST_F(GFXParticleSystemInstanceTest, EmissionRateAndFullBuffer)
{
    system->maxParticles = 100;
    // The rate is a fraction of the capacity: 255 out of 255 emits a full buffer, here 100
    // particles, each second.
    system->emissionRate = 255;
    // A fill of 1 spawns nothing (100 / 255 rounds to 0) and starts without a phase.
    system->initialFill = 1;
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    emitter.Update(0.0f, nullptr);
    EXPECT_EQ(emitter.GetLiveCount(), 0);
    // Half a second at 100 a second would give 50; the lagging frame takes one away, and the
    // tolerance absorbs rounding.
    for (int i = 0; i < 50; ++i)
        emitter.Update(0.01f, nullptr);
    // 100 a second; the clock lags one frame.
    EXPECT_NEAR(emitter.GetLiveCount(), 49, 2);
    // One more second would bring the total to about 149, so this run checks that the count stops
    // at the capacity.
    for (int i = 0; i < 100; ++i)
        emitter.Update(0.01f, nullptr);
    EXPECT_EQ(emitter.GetLiveCount(), 100);
    // Full: no spawn; a particle that dies makes room for one at the next step.
    Front(emitter)[7].age = 1000.0f;
    // An age of 1000 is far beyond the particle's life, so this step removes it. The count of 99
    // shows that the freed slot is not refilled within the same step.
    emitter.Update(0.01f, nullptr);
    EXPECT_EQ(emitter.GetLiveCount(), 99);
    emitter.Update(0.01f, nullptr);
    EXPECT_EQ(emitter.GetLiveCount(), 100);
}

TEST_F(GFXParticleSystemInstanceTest, PausedEmitterRunsOutThenDropsTime)
{
    system->lifeTime = 8; // one second
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    emitter.Update(0.0f, nullptr);
    ASSERT_EQ(emitter.GetLiveCount(), 64);
    // Pausing stops emission but not simulation: the 64 particles already alive keep ageing.
    emitter.Pause();
    // Eight steps make 0.8 seconds, still short of the one-second life, so Update must keep
    // answering true.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(emitter.Update(0.1f, nullptr));
    // Up to four more steps reach 1.2 seconds, which leaves room for rounding around the moment of
    // death. The loop ends as soon as the buffer is empty.
    for (int i = 0; i < 4 && emitter.GetLiveCount(); ++i)
        emitter.Update(0.1f, nullptr);
    EXPECT_EQ(emitter.GetLiveCount(), 0);
    EXPECT_FALSE(emitter.Update(0.1f, nullptr));
    // Time passed to a paused, empty emitter is discarded. If it piled up, the first step after a
    // restart would have to simulate the whole pause at once.
    EXPECT_FLOAT_EQ(emitter.GetPendingTime(), 0.0f);
    // Stop then Start: the pending reset runs paused (no pre-fill), emission resumes after.
    emitter.Stop();
    emitter.Start();
    // This step has no length, so emission by rate can add nothing; the 64 particles counted next
    // come from a fill made during this call.
    emitter.Update(0.0f, nullptr);
    EXPECT_EQ(emitter.GetLiveCount(), 64);
}

TEST_F(GFXParticleSystemInstanceTest, SystemWithoutAutostartStartsStopped)
{
    // Clears this one bit and keeps the main-thread flag, so the results can be read straight
    // after Update.
    system->systemFlags &= ~(u32)GFXParticleSystem::kFlagAutoStart;
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    EXPECT_TRUE(emitter.IsPaused());
    EXPECT_FALSE(emitter.Update(0.1f, nullptr));
    // Repeated because the first Update also handles the initial reset; neither call may pre-fill
    // or emit while the emitter is stopped.
    EXPECT_FALSE(emitter.Update(0.1f, nullptr));
    EXPECT_EQ(emitter.GetLiveCount(), 0);
}

TEST_F(GFXParticleSystemInstanceTest, KillBoxFacesBelongToTheBox)
{
    system->initialFill = 255;
    system->maxParticles = 2;
    // No emission, so a killed particle is not replaced and the live count shows the deaths
    // directly. The spin and collision tests rely on the same setting.
    system->emissionRate = 0;
    GFXParticleSystemInstance emitter;
    emitter.position = Vector3{1.0f, 2.0f, 3.0f};
    emitter.SetSystem(system);
    emitter.Update(0.0f, nullptr);
    ASSERT_EQ(emitter.GetLiveCount(), 2);
    emitter.SetOptions(GFXParticleSystemInstance::kOptionKillBox);
    // The lower corner equals the emitter position, so particle 0 lies exactly on three faces and
    // must survive. Particle 1 is moved to x = 5.0001, just past the upper face at 5, and must go.
    emitter.killBoxMin = Vector3{1.0f, 2.0f, 3.0f};
    emitter.killBoxMax = Vector3{5.0f, 5.0f, 5.0f};
    Front(emitter)[1].position.x = 5.0001f;
    emitter.Update(0.01f, nullptr);
    ASSERT_EQ(emitter.GetLiveCount(), 1);
    EXPECT_EQ(emitter.GetParticles()[0].position.x, 1.0f);
}

TEST_F(GFXParticleSystemInstanceTest, SpinTurnsAtLeastOneUnitAndStaysBelow65535)
{
    system->rotationSpeed = 1;
    system->rotationRandomness = 0;
    system->maxParticles = 4;
    system->initialFill = 255;
    system->emissionRate = 0;
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    emitter.Update(0.0f, nullptr);
    ASSERT_EQ(emitter.GetLiveCount(), 4);
    // Angles run from 0 to 65534 and wrap within that range: 65534 plus one gives 0, and 0 minus
    // one gives 65534. A spin of 0 still turns by one unit, in the negative direction, which is
    // why the first case ends at 65534.
    const struct
    {
        s8 spin;
        u16 angle;
        u16 next;
    } cases[] = {{0, 0, 65534}, {-127, 10, 9}, {127, 65534, 0}, {127, 100, 101}};
    for (u32 i = 0; i < 4; ++i)
    {
        Front(emitter)[i].spin = cases[i].spin;
        Front(emitter)[i].angle = cases[i].angle;
    }
    // A tiny step: trunc(spinStep x |spin|) is 0, so one unit.
    emitter.Update(1e-6f, nullptr);
    ASSERT_EQ(emitter.GetLiveCount(), 4);
    for (u32 i = 0; i < 4; ++i)
    {
        EXPECT_EQ(emitter.GetParticles()[i].angle, cases[i].next) << i;
        EXPECT_LT(emitter.GetParticles()[i].angle, 65535);
    }
}

TEST_F(GFXParticleSystemInstanceTest, TerrainCollisionKillsOrSlides)
{
    services.terrain = true;
    system->maxParticles = 4;
    system->initialFill = 255;
    system->emissionRate = 0;
    // The main-thread flag is left out on purpose here: the counts are read right after Update, so
    // terrain collision has to finish its step before that call returns.
    system->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagTerrainCollision;
    for (bool kill : {true, false})
    {
        system->SetOption(GFXParticleSystem::kFlagKillOnCollision, kill);
        GFXParticleSystemInstance emitter;
        emitter.position = Vector3{0.0f, 1.0f, 0.0f};
        emitter.SetSystem(system);
        emitter.Update(0.0f, scene());
        ASSERT_EQ(emitter.GetLiveCount(), 4);
        // Two particles fall through the ground this step, two stay above it.
        Front(emitter)[0].velocity = Vector3{1.0f, -20.0f, 0.0f};
        Front(emitter)[1].velocity = Vector3{0.0f, -30.0f, 2.0f};
        // From y = 1, a speed of -20 over 0.1 seconds leads to -1 and a speed of -30 to -2, both
        // below the ground at 0. The two untouched particles stay near 1.
        emitter.Update(0.1f, scene());
        EXPECT_EQ(emitter.GetLiveCount(), kill ? 2 : 4);
        if (!kill)
        {
            // Without killing, the particle is put back on the surface and loses just the part of
            // its velocity along the normal: (1, -20, 0) becomes (1, 0, 0).
            const GFXParticle &p = emitter.GetParticles()[0];
            EXPECT_FLOAT_EQ(p.position.y, 0.0f);
            EXPECT_FLOAT_EQ(p.velocity.y, 0.0f);
            EXPECT_FLOAT_EQ(p.velocity.x, 1.0f);
        }
    }
}

TEST_F(GFXParticleSystemInstanceTest, ColliderRaysUnderTheLock)
{
    services.colliders = true;
    system->maxParticles = 3;
    system->initialFill = 255;
    system->emissionRate = 0;
    // Collider collision runs on the main thread even without flag 0x100.
    system->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagColliderCollision;
    for (bool kill : {true, false})
    {
        system->SetOption(GFXParticleSystem::kFlagKillOnCollision, kill);
        GFXParticleSystemInstance emitter;
        emitter.position = Vector3{0.0f, 1.0f, 0.0f};
        emitter.SetSystem(system);
        emitter.Update(0.0f, scene());
        // Falls from y = 1 to -1 and crosses the plane. Particle 1 rises to 1.1, so it casts a ray
        // that misses, which gives two rays and one hit.
        Front(emitter)[0].velocity = Vector3{2.0f, -20.0f, 0.0f};
        Front(emitter)[1].velocity = Vector3{0.0f, 1.0f, 0.0f};
        // Reset after the pre-fill step, so the count covers the moving step alone.
        services.rays = 0;
        emitter.Update(0.1f, scene());
        EXPECT_EQ(services.locks, 0);
        // The still particle casts no ray.
        EXPECT_EQ(services.rays, 2);
        // One hit out of three particles: two are left when collision kills, all three when it
        // slides.
        EXPECT_EQ(emitter.GetLiveCount(), kill ? 2 : 3);
        if (!kill)
        {
            EXPECT_FLOAT_EQ(emitter.GetParticles()[0].velocity.y, 0.0f);
            EXPECT_FLOAT_EQ(emitter.GetParticles()[0].velocity.x, 2.0f);
        }
    }
    // Without a collider in the scene, no ray.
    services.colliders = false;
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    emitter.Update(0.0f, scene());
    services.rays = 0;
    // Fast enough to cross the plane, so a count of zero comes from the scene reporting no
    // colliders and not from a lack of movement.
    Front(emitter)[0].velocity = Vector3{0.0f, -20.0f, 0.0f};
    emitter.Update(0.1f, scene());
    EXPECT_EQ(services.rays, 0);
}

TEST_F(GFXParticleSystemInstanceTest, AmbientColourScalesTheKeys)
{
    services.ambient = 0x80FF00FFu;
    system->systemFlags |= GFXParticleSystem::kFlagAmbientColor;
    // Four equal keys give the same colour at any age, so blending between keys cannot affect the
    // result.
    system->colors[0] = system->colors[1] = system->colors[2] = system->colors[3] = 0xFF8040FFu;
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    emitter.Update(0.0f, scene());
    emitter.Update(0.01f, scene());
    ASSERT_GT(emitter.GetLiveCount(), 0);
    const u32 color = emitter.GetParticles()[0].color;
    // Expected bytes from the lowest up, each the key byte times the ambient byte over 255: FF x
    // FF gives FF, 40 x 00 gives 00, 80 x FF gives 80 and FF x 80 gives 80. The tolerance of 1
    // allows for rounding.
    const u32 expected[4] = {0xFF, 0x00, 0x80, 0x80};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NEAR((color >> (8 * i)) & 0xFF, expected[i], 1) << i;
}

TEST_F(GFXParticleSystemInstanceTest, SpawnedParticlesFollowTheOwner)
{
    system->initialFill = 255;
    system->maxParticles = 8;
    system->initialSpeed = 255;
    system->speedRandomness = 0;
    system->shape = GFXParticleSystem::kShapeLine;
    system->shapeParameters[0] = 0.0f;
    system->shapeParameters[1] = 0.0f;
    // Declared before the emitter, which is given its address, so it is destroyed after the
    // emitter.
    Transform owner;
    owner.SetTranslation(Vector3{10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    GFXParticleSystemInstance emitter;
    emitter.SetOwner(&owner);
    emitter.SetSystem(system);
    emitter.Update(0.0f, nullptr);
    ASSERT_EQ(emitter.GetLiveCount(), 8);
    for (u32 i = 0; i < 8; ++i)
    {
        // Line shape with no tilt: straight down -Z at 8 units a second, from the owner.
        const GFXParticle &p = emitter.GetParticles()[i];
        EXPECT_FLOAT_EQ(p.position.x, 10.0f);
        EXPECT_NEAR(p.velocity.z, -8.0f, 1e-4f);
    }
    // All eight particles have x = 10, so the 0.5 is the margin the bounds add around particle
    // centres.
    EXPECT_FLOAT_EQ(emitter.GetBoundsMin().x, 10.0f - 0.5f);
    // Shapes above 5 start at the emitter without velocity.
    system->shape = 9;
    GFXParticleSystemInstance odd;
    odd.position = Vector3{1.0f, 2.0f, 3.0f};
    odd.SetSystem(system);
    odd.Update(0.0f, nullptr);
    ASSERT_EQ(odd.GetLiveCount(), 8);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(odd.GetParticles()[3].position, (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(odd.GetParticles()[3].velocity, (Vector3{0.0f, 0.0f, 0.0f}));
}

TEST_F(GFXParticleSystemInstanceTest, UpdaterThreadGivesTheSameParticles)
{
    system->maxParticles = 128;
    // 128 / 255 rounds to 0, so neither emitter is pre-filled or given a random phase, and both
    // begin from the same empty state.
    system->initialFill = 1;
    system->emissionRate = 200;
    system->initialSpeed = 100;
    system->speedRandomness = 200;
    system->lifeRandomness = 100;
    system->gravity = -20;
    system->rotationSpeed = 90;
    system->drag = 30;
    system->shape = GFXParticleSystem::kShapeCone;
    system->shapeParameters[0] = 0.5f;
    GFXParticleSystemUpdaterThread *updater = DeviceContext::Get().particleUpdater;
    ASSERT_NE(updater, nullptr);

    // On the main thread.
    GFXParticleSystemInstance onMain;
    onMain.SetSystem(system);
    onMain.Update(0.0f, nullptr);
    // Seeded after the reset step, so the sequence starts with the first timed step. The rate
    // works out at about 100 a second, so half a second yields some 50 particles.
    Random::SetSeed(99);
    // Emission follows the clock of the step before: the second step spawns.
    onMain.Update(0.5f, nullptr);
    onMain.Update(0.5f, nullptr);
    ASSERT_GT(onMain.GetLiveCount(), 10);

    // On the worker, with the same sequence.
    system->systemFlags &= ~(u32)GFXParticleSystem::kFlagMainThread;
    // The worker draws from the updater's own generator, so it needs the seed separately; the
    // main-thread seed does not reach it.
    updater->SetRandomSeed(99);
    GFXParticleSystemInstance onWorker;
    onWorker.SetSystem(system);
    onWorker.Update(0.0f, nullptr);
    // Polls the finished bit. The second wait depends on Update having cleared that bit when it
    // handed over the new step; otherwise it would return at once on the old result.
    const auto waitForStep = [&onWorker]
    {
        while (!(onWorker.GetState() & GFXParticleSystemInstance::kStateUpdateFinished))
            usleep(1000);
    };
    onWorker.Update(0.5f, nullptr);
    waitForStep();
    onWorker.Update(0.5f, nullptr);
    // The result reaches the front buffer at a later frame.
    EXPECT_EQ(onWorker.GetLiveCount(), 0);
    waitForStep();
    // Brings the finished step to the front buffer without adding time, so both emitters are
    // compared after the same one second.
    onWorker.Update(0.0f, nullptr);
    ASSERT_EQ(onWorker.GetLiveCount(), onMain.GetLiveCount());
    // Field by field: the padding bytes of a particle hold whatever was there.
    for (u32 i = 0; i < onMain.GetLiveCount(); ++i)
    {
        const GFXParticle &a = onWorker.GetParticles()[i], &b = onMain.GetParticles()[i];
        const f32 floatsA[] = {a.age,  a.position.x, a.position.y, a.position.z,
                               a.size, a.velocity.x, a.velocity.y, a.velocity.z};
        const f32 floatsB[] = {b.age,  b.position.x, b.position.y, b.position.z,
                               b.size, b.velocity.x, b.velocity.y, b.velocity.z};
        // Compares the bits, which is stricter than ==, since 0.0 and -0.0 differ here. Both paths
        // must do the same arithmetic in the same order.
        EXPECT_EQ(std::memcmp(floatsA, floatsB, sizeof(floatsA)), 0) << i;
        EXPECT_EQ(a.color, b.color) << i;
        EXPECT_EQ(a.life, b.life) << i;
        EXPECT_EQ(a.gravity, b.gravity) << i;
        EXPECT_EQ(a.sizeFactor, b.sizeFactor) << i;
        EXPECT_EQ(a.angle, b.angle) << i;
        EXPECT_EQ(a.spin, b.spin) << i;
    }
    EXPECT_TRUE(updater->WaitIdle());
    // The destructor waits for a job still running.
}

TEST_F(GFXParticleSystemInstanceTest, JobThatCannotBeAddedKeepsItsTime)
{
    system->systemFlags &= ~(u32)GFXParticleSystem::kFlagMainThread;
    GFXParticleSystemUpdaterThread *updater = DeviceContext::Get().particleUpdater;
    // The failure is injected into a thread start, so the updater must not have started yet. It
    // starts when the first job needs it.
    ASSERT_FALSE(updater->IsRunning());
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(system);
    emitter.Update(0.0f, nullptr);
    Thread::FailNextStarts(1);
    emitter.Update(0.25f, nullptr);
    // The refused step leaves its 0.25 seconds pending and the running bit clear, so the next
    // Update can try again with that time included.
    EXPECT_FLOAT_EQ(emitter.GetPendingTime(), 0.25f);
    EXPECT_FALSE(emitter.GetState() & GFXParticleSystemInstance::kStateUpdateRunning);
    emitter.Update(0.25f, nullptr);
    EXPECT_FLOAT_EQ(emitter.GetPendingTime(), 0.0f);
    EXPECT_TRUE(updater->IsRunning());
    // Waits for the handed-over step before the emitter and the system go away.
    EXPECT_TRUE(updater->WaitIdle());
}

TEST_F(GFXParticleSystemInstanceTest, ManyEmittersOnTheWorker)
{
    system->systemFlags &= ~(u32)GFXParticleSystem::kFlagMainThread;
    system->emissionRate = 255;
    GFXParticleSystemInstance emitters[16];
    for (auto &e : emitters)
        e.SetSystem(system);
    // No waiting between frames, so an Update can arrive while the emitter's previous step is
    // still on the worker.
    for (int frame = 0; frame < 30; ++frame)
    {
        for (auto &e : emitters)
            e.Update(0.02f, nullptr);
    }
    // Once both job lists are empty every handed-over step has finished.
    EXPECT_TRUE(DeviceContext::Get().particleUpdater->WaitIdle());
    for (auto &e : emitters)
    {
        // Read once, so both bits below come from the same moment. Running together with finished
        // is allowed: it marks a result that no Update has picked up yet.
        const u16 state = e.GetState();
        EXPECT_TRUE(!(state & GFXParticleSystemInstance::kStateUpdateRunning) ||
                    (state & GFXParticleSystemInstance::kStateUpdateFinished));
        // The pre-fill gives 64 particles, and 0.6 seconds is too short for any to die of age, so
        // the count cannot fall below that.
        EXPECT_GE(e.GetLiveCount(), 64);
    }
}

TEST_F(GFXParticleSystemInstanceTest, RecordRoundTrips)
{
    ASSERT_TRUE(WriteData("Resources/Particles/folder", ""));
    GFXParticleSystem *named = static_cast<GFXParticleSystem *>(
        kernel->GetResourceFactory()->CreateResource(kResourceParticleSystem, String("Sparks")));
    ASSERT_TRUE(named->Save());
    GFXParticleSystemInstance emitter;
    emitter.SetSystem(named);
    // Drops the test's own reference. The emitter must hold one of its own, because the system is
    // used through it from here on.
    named->Release();
    emitter.position = Vector3{1.0f, -2.0f, 3.5f};
    emitter.rotation = Quaternion{0.0f, 0.6f, 0.0f, 0.8f};
    GFXParticleSystemInstance empty;
    {
        // The inner scope ends the writer before the same path is opened for reading.
        File file;
        ASSERT_TRUE(file.OpenForWrite(Data("record").c_str(), true, 64));
        EXPECT_TRUE(emitter.Save(file));
        // Saving without a system succeeds too. The two records stand back to back, so the first
        // Load must consume exactly what the first Save wrote or the second starts at the wrong
        // place.
        EXPECT_TRUE(empty.Save(file));
        ASSERT_TRUE(file.Close());
    }
    File file;
    ASSERT_TRUE(file.OpenForRead(Data("record").c_str(), true, "", false, 0, false));
    GFXParticleSystemInstance loaded, loadedEmpty;
    EXPECT_TRUE(loaded.Load(file));
    // Compares pointers: loading must find the resource that is already alive and not create a
    // second copy.
    EXPECT_EQ(loaded.GetSystem(), emitter.GetSystem());
    EXPECT_EQ(loaded.position, emitter.position);
    EXPECT_EQ(loaded.rotation.y, 0.6f);
    EXPECT_EQ(loaded.rotation.w, 0.8f);
    // A record without a system loads its placement but answers false.
    EXPECT_FALSE(loadedEmpty.Load(file));
    ResourceReferenceList references;
    EXPECT_TRUE(loaded.GetReferencedResources(Resource::kAllTypes, references, false));
    ASSERT_EQ(references.count, 1u);
    EXPECT_EQ(references.items[0].type, kResourceParticleSystem);
}
