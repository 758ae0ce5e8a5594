// The script package "sfx": emitters started, paused and stopped from Lua with their living
// particles read, the factors clamped and read back, the kill box, emitter placements and
// trail anchors brought into the object's local space from each space, the trails' states,
// and the neutral results of handles that name no object, objects without effects and
// indices past the end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/ObjectScriptFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace
{
// Runs short Lua scripts against one object carrying two emitters of the same particle system and
// one trail, then compares the traced text, and often the native fields too, with what the calls
// should leave behind. SetUp builds the resources and effects, and their order of adding fixes the
// script indices: emitters 0 and 1, trail 0. Time passes only where a test calls Update on the
// effects, so counts read between two script calls are exact. The tests share the pointers kept in
// the fixture, which stay valid until the effects attribute is destroyed.
class AIScriptAPI_SFXTest : public ObjectScriptFixture
{
  protected:
    // A failed assert returns from SetUp at once and leaves the later pointers null, which is why
    // TearDown tests each one before use.
    void SetUp() override
    {
        ObjectScriptFixture::SetUp();
        // The object package is needed beside sfx because the placement test passes
        // object.kGlobalSpace and its siblings as arguments.
        SetUpPackages({AIScriptAPI::GetSFXPackage(), AIScriptAPI::GetObjectPackage()});

        ResourceFactory *resources = kernel->GetResourceFactory();
        sparks = static_cast<GFXParticleSystem *>(
            resources->CreateResource(kResourceParticleSystem, String("Sparks")));
        ASSERT_NE(sparks, nullptr);
        // Still particles that live one second, simulated on this thread.
        sparks->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
        // With no speed and no spread in life, the particles stay where they are born and none
        // dies earlier than the others.
        sparks->initialSpeed = 0;
        sparks->lifeTime = 8;
        sparks->lifeRandomness = 0;
        ribbon = static_cast<GFXPolygonTrail *>(
            resources->CreateResource(kResourcePolygonTrail, String("Ribbon")));
        ASSERT_NE(ribbon, nullptr);
        ribbon->SetAutoStart(true);
        // A point every 0.05 s that lives 0.25 s leaves about five points on a running trail, so a
        // few frames are enough to find it non-empty.
        ribbon->SetEmissionInterval(0.05f);
        ribbon->SetPointLifeTime(0.25f);

        // The attribute has to exist before GetAttribute can hand out the effects that the
        // emitters and the trail are added to.
        ASSERT_TRUE(object->CreateAttributes(Object::kAttributeSfx, false));
        effects = static_cast<ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx));
        ASSERT_NE(effects, nullptr);
        // Scripts reach the emitters by order of adding: this one is index 0 and the next, made
        // from the same system, is index 1.
        first = effects->AddParticleSystem(sparks);
        second = effects->AddParticleSystem(sparks);
        trail = effects->AddPolygonTrail(ribbon);
        ASSERT_TRUE(first && second && trail);
    }
    // Undoes SetUp backwards: the emitters and trail go before the resources they were made from,
    // and the base fixture, which supplies the object, goes last. The bad handle test has already
    // destroyed the effects, so there this call finds none left.
    void TearDown() override
    {
        if (object)
            object->DestroyAttributes(Object::kAttributeSfx, false);
        if (sparks)
            sparks->Release();
        if (ribbon)
            ribbon->Release();
        ObjectScriptFixture::TearDown();
    }
    // Frames of the effects until the first emitter has living particles.
    void UntilAlive()
    {
        // Gives up after 20 frames of 0.1 s, two seconds in all, so an emitter that never emits
        // fails the assert below instead of hanging the test. If particles already live, no frame
        // runs.
        for (int frame = 0; frame < 20 && first->GetLiveCount() == 0; ++frame)
            effects->Update(0.1f);
        ASSERT_GT(first->GetLiveCount(), 0);
    }
    // The count comes back as traced text, so callers compare it with "0" and not with a number.
    std::string AliveCount()
    {
        return RunOne("trace ( sfx.getParticleEmitterAliveParticleCountAt ( h, 0 ) )");
    }

    // The test holds its own reference to both resources and gives it back in TearDown.
    GFXParticleSystem *sparks = nullptr;
    GFXPolygonTrail *ribbon = nullptr;
    // This and the three pointers below belong to the object's effects: they are not released here
    // and must not be read once the attribute is destroyed.
    ObjectSfxAttributes *effects = nullptr;
    GFXParticleSystemInstance *first = nullptr;
    GFXParticleSystemInstance *second = nullptr;
    GFXPolygonTrailInstance *trail = nullptr;
};

// Compares by component with a tolerance, since points that went through rotations and a scale and
// back do not return bit for bit.
void ExpectNear(const Vector3 &a, const Vector3 &b, const char *what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The same rotation: q and -q alike.
void ExpectSameRotation(const Quaternion &a, const Quaternion &b, const char *what)
{
    // For unit quaternions the dot is the cosine of half the angle between them, so a tolerance of
    // 1e-4 lets through a difference of about 1.6 degrees.
    EXPECT_NEAR(std::fabs(a.Dot(b)), 1.0f, 1e-4f) << what;
}
} // namespace

// Sets each factor on emitter 1 and reads it back in the same script, so emitter 0 can show
// afterwards that the index was respected.
TEST_F(AIScriptAPI_SFXTest, FactorsAreClampedAndReadBack)
{
    // Values of one trace are joined by spaces; separate traces in one script are joined by " | ".
    EXPECT_EQ(RunOne("trace ( sfx.getParticleEmitterCount ( h ), sfx.getTrailCount ( h ) )"), "2 1");
    // Speed and scale stop at 0, life time at 0.0001, and the generation rate stays within 0 to 1.
    // In Lua 0/0 is NaN, which has to come out as 0. The rows run in order and the last one for a
    // factor stays in force, which the field checks after the loop rely on.
    const struct
    {
        const char *setter;
        const char *getter;
        const char *value;
        const char *read;
    } cases[] = {
        {"InitialSpeedFactor", "InitialSpeedFactor", "2", "2"},
        {"InitialSpeedFactor", "InitialSpeedFactor", "-1", "0"},
        {"LifeTimeFactor", "LifeTimeFactor", "0", "0.0001"},
        {"LifeTimeFactor", "LifeTimeFactor", "3.5", "3.5"},
        {"GenerationRate", "GenerationRate", "5", "1"},
        {"GenerationRate", "GenerationRate", "0.25", "0.25"},
        {"GenerationRate", "GenerationRate", "0/0", "0"},
        {"UniformScale", "UniformScale", "-2", "0"},
        {"UniformScale", "UniformScale", "3", "3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RunOne(std::string("sfx.setParticleEmitter") + c.setter + "At ( h, 1, " + c.value +
                         " ) trace ( sfx.getParticleEmitter" + c.getter + "At ( h, 1 ) )"),
                  c.read)
            << c.setter << " " << c.value;
    // Left by the -1 row, the last one for the speed; the scale below is left by the row with 3.
    EXPECT_EQ(second->speedFactor8, 0.0f);
    EXPECT_EQ(second->uniformScale, 3.0f);
    // The first emitter kept a new emitter's values.
    EXPECT_EQ(RunOne("trace ( sfx.getParticleEmitterUniformScaleAt ( h, 0 ), "
                     "sfx.getParticleEmitterGenerationRateAt ( h, 0 ), "
                     "sfx.getParticleEmitterLifeTimeFactorAt ( h, 0 ), "
                     "sfx.getParticleEmitterInitialSpeedFactorAt ( h, 0 ) ) "
                     "trace ( sfx.getParticleEmitterKillBoxAt ( h, 0 ) ) trace ( "
                     "sfx.getParticleEmitterUseKillBoxAt ( h, 0 ) )"),
              "1 1 1 1 | -9999 -9999 -9999 9999 9999 9999 | false");
    // The minimum x of 1 lies above the maximum x of -1, and the box is still stored as given,
    // neither swapped nor refused. The switch takes the number 1 as true.
    EXPECT_EQ(RunOne("sfx.setParticleEmitterKillBoxAt ( h, 0, 1, 2, 3, -1, 5, 6 ) "
                     "sfx.setParticleEmitterUseKillBoxAt ( h, 0, 1 ) "
                     "trace ( sfx.getParticleEmitterKillBoxAt ( h, 0 ) ) trace ( "
                     "sfx.getParticleEmitterUseKillBoxAt ( h, 0 ) )"),
              "1 2 3 -1 5 6 | true");
    // The script's switch must reach the option bit of the instance; the mask keeps other options
    // out of the comparison.
    EXPECT_EQ(first->GetOptions() & GFXParticleSystemInstance::kOptionKillBox,
              u16(GFXParticleSystemInstance::kOptionKillBox));
    EXPECT_EQ(RunOne("sfx.setParticleEmitterUseKillBoxAt ( h, 0, false ) trace ( "
                     "sfx.getParticleEmitterUseKillBoxAt ( h, 0 ) )"),
              "false");
}

// Follows one emitter through its states. Between a script call and the count read after it no
// frame runs, so a change in the count comes from the call itself.
TEST_F(AIScriptAPI_SFXTest, EmittersStartPauseStopAndTheirParticlesRead)
{
    UntilAlive();
    // Every living particle reads as stored; the index of the living count reads nothing.
    const u16 alive = first->GetLiveCount();
    // No Update runs inside the loop, so the particle array and the living count stay the same
    // while every index is read.
    for (u16 i = 0; i < alive; ++i)
    {
        const GFXParticle &p = first->GetParticles()[i];
        char expected[128];
        // The %g form keeps six significant digits, as the traced numbers do, so the two texts can
        // be compared directly.
        snprintf(expected, sizeof expected, "%g %g %g | %g", p.position.x, p.position.y, p.position.z,
                 p.size);
        EXPECT_EQ(RunOne("trace ( sfx.getParticleEmitterAliveParticlePositionAt ( h, 0, " +
                         std::to_string(i) +
                         " ) ) trace ( sfx.getParticleEmitterAliveParticleSizeAt ( h, 0, " +
                         std::to_string(i) + " ) )"),
                  expected)
            << i;
    }
    // Valid indices run from 0 to alive - 1, so this is the first one past the end. The position
    // then gives three nils and the size one; 1e10 lies beyond the 32-bit range and must also read
    // nil.
    const std::string n = std::to_string(alive);
    EXPECT_EQ(RunOne("trace ( sfx.getParticleEmitterAliveParticlePositionAt ( h, 0, " + n +
                     " ) ) trace ( sfx.getParticleEmitterAliveParticleSizeAt ( h, 0, " + n +
                     " ) ) trace ( sfx.getParticleEmitterAliveParticleSizeAt ( h, 0, 1e10 ) )"),
              "nil nil nil | nil | nil");

    // A pause keeps the living particles; a stop removes them at once.
    EXPECT_EQ(RunOne("sfx.pauseParticleEmitterAt ( h, 0 ) trace ( sfx.getParticleEmitterAliveParticleCountAt "
                     "( h, 0 ) )"),
              n);
    // Only the indexed emitter is paused, although both come from the same system.
    EXPECT_TRUE(first->IsPaused());
    EXPECT_FALSE(second->IsPaused());
    EXPECT_EQ(RunOne("sfx.stopParticleEmitterAt ( h, 0 ) trace ( sfx.getParticleEmitterAliveParticleCountAt "
                     "( h, 0 ) )"),
              "0");
    // The hidden play starts like start.
    for (const char *start : {"sfx.playParticleEmitterAt ( h, 0 )", "sfx.startParticleEmitterAt ( h, 0 )",
                              "sfx.startAllParticleEmitters ( h )"})
    {
        // Both emitters are emptied before each way of starting, so the particles found afterwards
        // were born after that start and are not left from the round before.
        Run(objectInstance, "sfx.stopAllParticleEmitters ( this.getObject ( ) )");
        EXPECT_EQ(first->GetLiveCount(), 0) << start;
        EXPECT_EQ(second->GetLiveCount(), 0) << start;
        RunOne(start);
        // The emitter was paused earlier in the test, so a start also has to lift the pause.
        EXPECT_FALSE(first->IsPaused()) << start;
        UntilAlive();
    }
    Run(objectInstance, "sfx.pauseAllParticleEmitters ( this.getObject ( ) )");
    EXPECT_TRUE(first->IsPaused());
    EXPECT_TRUE(second->IsPaused());

    // A paused emitter's particles live on through a frame, unless a kill box with its
    // minimum above its maximum on one axis is on.
    UntilAlive();
    // The three frames of 0.05 s from here on add only 0.15 s to particles that live one second,
    // so a count of 0 at the end comes from the kill box and not from age.
    effects->Update(0.05f);
    ASSERT_NE(AliveCount(), "0");
    // The y range runs from -100 to -200, so no position can lie inside. The box is still switched
    // off here and must not remove anything yet.
    RunOne("sfx.setParticleEmitterKillBoxAt ( h, 0, -100, -100, -100, 100, -200, 100 )");
    effects->Update(0.05f);
    ASSERT_NE(AliveCount(), "0");
    RunOne("sfx.setParticleEmitterUseKillBoxAt ( h, 0, true )");
    effects->Update(0.05f);
    EXPECT_EQ(AliveCount(), "0");
}

// Places emitter 1 and both trail anchors from each space under a turned and scaled parent, then
// carries the stored values back to compare them with the input.
TEST_F(AIScriptAPI_SFXTest, PlacementsComeIntoTheObjectsLocalSpace)
{
    // The object at (10, 0, 0), turned about X, under a parent at (0, 5, 0) turned about Y and
    // scaled by 2.
    Object *parent = NewObject();
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    Quaternion turnY, turnX;
    // A quarter turn about Y for the parent and an eighth turn about X for the object. With two
    // different axes, global, parent and local space all differ, so mixing them up shows.
    turnY.SetFromEulerAngles(0.0f, 1.5707964f, 0.0f);
    turnX.SetFromEulerAngles(0.7853982f, 0.0f, 0.0f);
    parent->transform.SetTranslation({0.0f, 5.0f, 0.0f}, Transform::kParentSpace);
    parent->transform.SetRotation(turnY, Transform::kParentSpace);
    parent->transform.scale = {2.0f, 2.0f, 2.0f};
    // The scale is written straight into the field, so the flag that announces it is set by hand.
    parent->transform.flags |= Transform::kHasScale;
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(object, false, ~0u));
    object->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    object->transform.SetRotation(turnX, Transform::kParentSpace);
    // The parent comes first because the object's global placement builds on it.
    parent->UpdateTransforms(true);
    object->UpdateTransforms(true);

    const Vector3 point = {1.0f, 2.0f, 3.0f};
    // The position in this list is also the number handed to PointFromLocalSpace below, so the
    // order matters. The last entry, 9, names no space and must act like local space.
    const char *const spaces[] = {"object.kGlobalSpace", "object.kParentSpace", "object.kLocalSpace", "9"};
    for (u32 space = 0; space < 4; ++space)
    {
        const std::string s = spaces[space];
        Run(objectInstance,
            "local h = this.getObject ( ) sfx.setParticleEmitterTranslationAt ( h, 1, 1, 2, 3, " + s +
                " ) sfx.setTrailAnchor0At ( h, 0, 1, 2, 3, " + s +
                " ) sfx.setTrailAnchor1At ( h, 0, 1, 2, 3, " + s +
                " ) sfx.setParticleEmitterRotationAt ( h, 1, 30, -60, 90, " + s + " )");
        // Carried back out of local space, each point is where it was given.
        Vector3 back = second->position;
        // Converts the point in place, using the native counterpart of the conversion under test.
        AIScriptAPI::PointFromLocalSpace(*object, back, space);
        ExpectNear(back, point, s.c_str());
        // Exact equality is right here: the emitter and both anchors were given the same point in
        // the same space.
        EXPECT_EQ(trail->anchor0, second->position) << s;
        EXPECT_EQ(trail->anchor1, second->position) << s;
        // The emitter's rotation followed by the rotations it was given over is the one given.
        Quaternion given;
        // The script gives 30, -60 and 90 degrees; the engine's angles are the negated values in
        // radians, so 30 becomes about -0.5236.
        given.SetFromEulerAngles(-30.0f * 0.017453292f, 60.0f * 0.017453292f, -90.0f * 0.017453292f);
        // Global space includes the parent's turn, parent space only the object's own, and the
        // other two entries add nothing, hence the identity. The stored rotation is thus the given
        // one times the inverse of this.
        const Quaternion over = space == 0   ? object->transform.GetGlobalRotation()
                                : space == 1 ? object->transform.rotation
                                             : Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        ExpectSameRotation(second->rotation * over, given, s.c_str());
    }
    // The last pass used 9, so the point was stored untouched and compares exactly.
    EXPECT_EQ(second->position, point);
    // The hidden functions take local values whatever follows them.
    Run(objectInstance, "local h = this.getObject ( ) sfx.setParticleEmitterPositionAt ( h, 0, 4, 5, 6, 0 ) "
                        "sfx.setParticleEmitterOrientationAt ( h, 0, 0, 90, 0, 0 )");
    // The 0 after the coordinates would mean global space in the functions above; here 4, 5, 6
    // arrive unconverted, so it was ignored.
    EXPECT_EQ(first->position, (Vector3{4.0f, 5.0f, 6.0f}));
    Quaternion yaw;
    yaw.SetFromEulerAngles(0.0f, -90.0f * 0.017453292f, 0.0f);
    ExpectSameRotation(first->rotation, yaw, "orientation");
    // The object leaves the group again, so it is nobody's child when TearDown takes its effects
    // apart.
    EXPECT_TRUE(parent->GetGroupAttributes()->RemoveChild(object));
}

// Uses the number of trail points as the sign of each state.
TEST_F(AIScriptAPI_SFXTest, TrailsStartPauseAndStop)
{
    // The trail starts by itself; 0.4 s is several times the 0.05 s between points.
    for (int frame = 0; frame < 4; ++frame)
        effects->Update(0.1f);
    ASSERT_GT(trail->GetCount(), 0);
    RunOne("sfx.pauseTrailAt ( h, 0 )");
    const u16 points = trail->GetCount();
    effects->Update(0.05f);
    // Old points may expire during the frame while new ones must not appear, so the count may fall
    // but not rise.
    EXPECT_LE(trail->GetCount(), points);
    RunOne("sfx.stopTrailAt ( h, 0 )");
    EXPECT_EQ(trail->GetCount(), 0);
    RunOne("sfx.startTrailAt ( h, 0 )");
    for (int frame = 0; frame < 4; ++frame)
        effects->Update(0.1f);
    EXPECT_GT(trail->GetCount(), 0);
    // Stops a trail that is already paused; the start that follows has to bring it back from both
    // states.
    RunOne("sfx.pauseAllTrails ( h ) sfx.stopAllTrails ( h )");
    EXPECT_EQ(trail->GetCount(), 0);
    RunOne("sfx.startAllTrails ( h )");
    for (int frame = 0; frame < 4; ++frame)
        effects->Update(0.1f);
    EXPECT_GT(trail->GetCount(), 0);
}

// Runs reads, setters, stops and pauses through handles and indices that match nothing, then
// checks that the real emitter and trail kept their state.
TEST_F(AIScriptAPI_SFXTest, BadHandlesMissingEffectsAndIndicesPastTheEndChangeNothing)
{
    // Living particles are needed first, otherwise a stray stop or pause could pass unnoticed.
    UntilAlive();
    const u16 alive = first->GetLiveCount();
    const u16 points = trail->GetCount();
    const Vector3 anchor = trail->anchor0;
    // Every indexed function on index N of h.
    auto indexed = [](const char *n)
    {
        // N stands for the index and is replaced below, so no function name in this text may
        // contain a capital N.
        std::string code =
            "trace ( sfx.getParticleEmitterUniformScaleAt ( h, N ), sfx.getParticleEmitterGenerationRateAt ( "
            "h, N ), "
            "sfx.getParticleEmitterLifeTimeFactorAt ( h, N ), sfx.getParticleEmitterInitialSpeedFactorAt ( "
            "h, N ), "
            "sfx.getParticleEmitterAliveParticleCountAt ( h, N ), sfx.getParticleEmitterAliveParticleSizeAt "
            "( h, N, 0 ), "
            "sfx.getParticleEmitterUseKillBoxAt ( h, N ) ) "
            "trace ( sfx.getParticleEmitterAliveParticlePositionAt ( h, N, 0 ) ) "
            "trace ( sfx.getParticleEmitterKillBoxAt ( h, N ) ) "
            "sfx.setParticleEmitterTranslationAt ( h, N, 1, 1, 1, 0 ) sfx.setParticleEmitterRotationAt ( h, "
            "N, 9, 9, 9, 0 ) "
            "sfx.setParticleEmitterUniformScaleAt ( h, N, 5 ) sfx.setParticleEmitterGenerationRateAt ( h, N, "
            "0.5 ) "
            "sfx.setParticleEmitterLifeTimeFactorAt ( h, N, 5 ) sfx.setParticleEmitterInitialSpeedFactorAt ( "
            "h, N, 5 ) "
            "sfx.setParticleEmitterKillBoxAt ( h, N, 1, 1, 1, 0, 0, 0 ) sfx.setParticleEmitterUseKillBoxAt ( "
            "h, N, true ) "
            "sfx.setParticleEmitterPositionAt ( h, N, 1, 1, 1 ) sfx.setParticleEmitterOrientationAt ( h, N, "
            "9, 9, 9 ) "
            "sfx.stopParticleEmitterAt ( h, N ) sfx.pauseParticleEmitterAt ( h, N ) "
            "sfx.setTrailAnchor0At ( h, N, 1, 1, 1, 0 ) sfx.setTrailAnchor1At ( h, N, 1, 1, 1, 0 ) "
            "sfx.stopTrailAt ( h, N ) sfx.pauseTrailAt ( h, N )";
        for (size_t at = code.find('N'); at != std::string::npos; at = code.find('N', at + 1))
            code.replace(at, 1, n);
        return code;
    };
    // One entry for each trace. The factors and the kill box equal those of a new emitter, so the
    // particle count, size and position are what would betray a read from a living one.
    const std::vector<std::string> neutral = {"1 1 1 1 0 nil false", "nil nil nil",
                                              "-9999 -9999 -9999 9999 9999 9999"};
    // The calls without an index are kept apart, because on the real object they would stop both
    // emitters and the trail.
    const std::string whole = " trace ( sfx.getParticleEmitterCount ( h ), sfx.getTrailCount ( h ) ) "
                              "sfx.stopAllParticleEmitters ( h ) sfx.pauseAllParticleEmitters ( h ) "
                              "sfx.stopAllTrails ( h ) sfx.pauseAllTrails ( h )";
    std::vector<std::string> neutralWhole = neutral;
    neutralWhole.push_back("0 0");
    // None of these names an object. They are used with index 0, which is valid on the real
    // object, so the neutral results are due to the handle alone.
    const char *const handles[] = {"nil", "12345", "this.getUser ( )", "testPackage.handle ( 11 )",
                                   "testPackage.handle ( 5 )"};
    for (const char *handle : handles)
        EXPECT_EQ(Run(objectInstance, std::string("local h = ") + handle + " " + indexed("0") + whole),
                  neutralWhole)
            << handle;
    // Indices past the end of both lists.
    EXPECT_EQ(Run(objectInstance, "local h = this.getObject ( ) " + indexed("2")), neutral);
    // 4294967296 is 2 to the 32nd and would become 0 if cut to 32 bits. The setters would then hit
    // the first emitter, which is why its fields are checked next.
    EXPECT_EQ(Run(objectInstance, "local h = this.getObject ( ) " + indexed("4294967296")), neutral);
    EXPECT_EQ(first->GetLiveCount(), alive);
    EXPECT_FALSE(first->IsPaused());
    EXPECT_EQ(first->uniformScale, 1.0f);
    EXPECT_EQ(first->position, (Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(first->GetOptions() & GFXParticleSystemInstance::kOptionKillBox, 0);
    EXPECT_EQ(trail->GetCount(), points);
    EXPECT_EQ(trail->anchor0, anchor);

    // The object without effects: the same neutral results.
    object->DestroyAttributes(Object::kAttributeSfx, false);
    EXPECT_EQ(Run(objectInstance, "local h = this.getObject ( ) " + indexed("0") + whole), neutralWhole);
}
