// The native callbacks of the sfx package: counts, actions on all or one, factor clamps, the
// kill box, the living particles and the placement of emitters and trail anchors as a plug-in
// calls them through its table, each beside its script twin from Lua on the same emitters,
// and the emitter position callback that no slot holds. Emitter rotations in the three
// spaces are checked against rotations computed apart (EmitterRotationReference.py).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EmitterRotationReferenceData.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

// Two emitters of one still particle system and one trail sit on the test object, which native
// calls reach by handle and Lua by the tag "E". A test calls a native callback, either through the
// plug-in table or directly, and then compares the result text or the fields of the engine's
// instances. Emitter index 0 is `first` and index 1 is `second`, while the trails count from 0 on
// their own. The twin tests run the callback on index 0 and the script function on index 1, so
// both must start alike. Living particles and trail points exist only after `effects->Update`, so
// tests that need them step frames first.
class NativeSFXTest : public QelTestPluginFixture
{
  protected:
    // Builds from the outside in: the base gives the kernel, the Lua state and the object used
    // below. A failed ASSERT here skips the test body, but TearDown still runs, which is why the
    // pointers start as null.
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetSFXPackage()});
        tags = std::make_unique<ScriptTaggedObjects>(L);
        ResourceFactory *resources = kernel->GetResourceFactory();
        // The reference that comes with the new resource belongs to the fixture and is given back
        // in TearDown.
        sparks = static_cast<GFXParticleSystem *>(
            resources->CreateResource(kResourceParticleSystem, String("Sparks")));
        ASSERT_NE(sparks, nullptr);
        // Still particles that live one second, simulated on this thread.
        sparks->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
        sparks->initialSpeed = 0;
        sparks->lifeTime = 8;
        sparks->lifeRandomness = 0;
        ribbon = static_cast<GFXPolygonTrail *>(
            resources->CreateResource(kResourcePolygonTrail, String("Ribbon")));
        ASSERT_NE(ribbon, nullptr);
        // Set before the trail is added, as no test starts it before counting on its points:
        // ActionsOnOneEmitterOrTrail expects more than one point after nothing but updates.
        ribbon->SetAutoStart(true);
        // The attributes have to be there before GetAttribute can hand them out.
        ASSERT_TRUE(object->CreateAttributes(Object::kAttributeSfx, false));
        effects = static_cast<ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx));
        ASSERT_NE(effects, nullptr);
        // The order of adding fixes the indices that the tests pass: `first` is 0, `second` is 1.
        // The trail is again 0, in a count of its own.
        first = effects->AddParticleSystem(sparks);
        second = effects->AddParticleSystem(sparks);
        trail = effects->AddPolygonTrail(ribbon);
        ASSERT_TRUE(first && second && trail);
        tags->Tag("E", object);
    }
    // Takes down in the reverse order: the instances go with the attributes, then the resources
    // they were made from are released, and the base goes last. The null checks cover a SetUp that
    // stopped halfway.
    void TearDown() override
    {
        if (object)
            object->DestroyAttributes(Object::kAttributeSfx, false);
        if (sparks)
            sparks->Release();
        if (ribbon)
            ribbon->Release();
        QelTestPluginFixture::TearDown();
    }
    // Wraps an engine handle on the target as an argument for a native call. Scripts use the tag
    // instead.
    QelX::AIVariable HandleOn(Object *target)
    {
        return NativeHandle(engine->CreateHandle(kAIHandleObject, target, false));
    }
    // The kill box getter's six results, as Call gives results.
    std::string KillBox(const std::vector<QelX::AIVariable> &arguments)
    {
        // The getter gives six results, so two entries are spare.
        QelX::AIVariable results[8];
        const NativeAPICallback callback =
            PluginTable().GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_sfx_getParticleEmitterKillBoxAt));
        // An empty slot counts as no results. The text is then empty and the comparison fails,
        // where a call through a null pointer would crash the whole run.
        const int count = callback ? callback(int(arguments.size()), arguments.data(), results) : 0;
        std::string written;
        for (int i = 0; i < count; ++i)
            written += (i ? " " : "") + NativeDescribe(results[i]);
        return written;
    }
    // Steps at most 20 frames of 0.1 s, two seconds in all, and stops at the first frame in which
    // `first` has a living particle. Nothing is promised about `second`. The ASSERT leaves this
    // helper alone, so the calling test goes on after a failure.
    void UntilAlive()
    {
        for (int frame = 0; frame < 20 && first->GetLiveCount() == 0; ++frame)
            effects->Update(0.1f);
        ASSERT_GT(first->GetLiveCount(), 0);
    }

    // Lets script code find the object as tagged ( 'E' ).
    std::unique_ptr<ScriptTaggedObjects> tags;
    // The two resources are held by one reference each, released in TearDown.
    GFXParticleSystem *sparks = nullptr;
    GFXPolygonTrail *ribbon = nullptr;
    // This pointer and the three instances below are borrowed from the object. They are not to be
    // used once its effect attributes are destroyed.
    ObjectSfxAttributes *effects = nullptr;
    GFXParticleSystemInstance *first = nullptr;
    GFXParticleSystemInstance *second = nullptr;
    GFXPolygonTrailInstance *trail = nullptr;
};

// Objects without effects, bad handles and indices past the emitters give the neutral
// results; the index equal to the count is past them.
TEST_F(NativeSFXTest, NeutralResults)
{
    // Gets no effect attributes, unlike the fixture's object.
    Object *plain = NewObject();
    // A number 100 past the present handle count. The margin keeps it unused although the test
    // makes several more handles after this line.
    const QelX::AIVariable bad = NativeHandle(engine->GetHandles().count + 100), h = HandleOn(object);
    const QelX::AIVariable two = NativeNumber(2), zero = NativeNumber(0);
    // The neutral box reaches from -9999 to 9999 on the three axes.
    const std::string kBox = "n-9999 n-9999 n-9999 n9999 n9999 n9999";
    // The results are compared as text: "n" before a number, "b" before a boolean, and "nil",
    // parted by spaces.
    struct Case
    {
        NativeAPIIdentifier identifier;
        std::vector<QelX::AIVariable> arguments;
        std::string results;
    };
    // With `h` the index 2 is at fault, being equal to the count of emitters. With `plain` and
    // `bad` the index is 0, so the object or the handle alone is at fault. The last two rows name
    // a real emitter, but no frame has run yet, so particle 0 is already past a living count of 0.
    const Case cases[] = {
        {kNativeAPI_sfx_getParticleEmitterCount, {HandleOn(plain)}, "n0"},
        {kNativeAPI_sfx_getTrailCount, {HandleOn(plain)}, "n0"},
        {kNativeAPI_sfx_getParticleEmitterCount, {h}, "n2"},
        {kNativeAPI_sfx_getTrailCount, {h}, "n1"},
        {kNativeAPI_sfx_getParticleEmitterUniformScaleAt, {h, two}, "n1"},
        {kNativeAPI_sfx_getParticleEmitterGenerationRateAt, {h, two}, "n1"},
        {kNativeAPI_sfx_getParticleEmitterLifeTimeFactorAt, {HandleOn(plain), zero}, "n1"},
        {kNativeAPI_sfx_getParticleEmitterInitialSpeedFactorAt, {bad, zero}, "n1"},
        {kNativeAPI_sfx_getParticleEmitterUseKillBoxAt, {h, two}, "b0"},
        {kNativeAPI_sfx_getParticleEmitterAliveParticleCountAt, {h, two}, "n0"},
        {kNativeAPI_sfx_getParticleEmitterAliveParticlePositionAt, {h, zero, zero}, "nil nil nil"},
        {kNativeAPI_sfx_getParticleEmitterAliveParticleSizeAt, {h, zero, zero}, "nil"},
    };
    // On a failure the slot number tells which callback was wrong.
    for (const Case &c : cases)
        EXPECT_EQ(Call(c.identifier, c.arguments), c.results) << PluginEngineAPITable::FindSlot(c.identifier);
    EXPECT_EQ(KillBox({bad, zero}), kBox);
    EXPECT_EQ(KillBox({h, two}), kBox);
    // The actions leave an object without effects alone and touch nothing of the others.
    const u16 state = first->GetState();
    for (const NativeAPIIdentifier action :
         {kNativeAPI_sfx_stopAllParticleEmitters, kNativeAPI_sfx_pauseAllParticleEmitters,
          kNativeAPI_sfx_stopAllTrails, kNativeAPI_sfx_pauseAllTrails})
        EXPECT_EQ(Call(action, {HandleOn(plain)}), "");
    // The whole state word is compared, so a changed flag of any kind would show.
    EXPECT_EQ(first->GetState(), state);
    EXPECT_FALSE(trail->GetState() & GFXPolygonTrailInstance::kStatePaused);
}

// Each setter's clamp, the value stored and the getter's reading; the kill box stored as
// given and its option set by any value but nil and false.
TEST_F(NativeSFXTest, FactorClampsAndKillBox)
{
    // Index 1 addresses `second`, which leaves `first` as the untouched witness at the end of the
    // loop.
    const QelX::AIVariable h = HandleOn(object), one = NativeNumber(1);
    // The pointer to member lets one loop check four different fields. `stored` is what the field
    // must hold after the clamp, `read` is the getter's text for it.
    struct Case
    {
        NativeAPIIdentifier setter, getter;
        f32 value;
        f32 GFXParticleSystemInstance::*field;
        f32 stored;
        const char *read;
    };
    // A life factor of 0 is raised to 0.0001, a rate of 1.5 falls to 1 and one of -0.5 rises to 0,
    // and a scale of -2 becomes 0. The speed factor is kept eightfold: 0.5 is stored as 0.5 * 8 =
    // 4 and the getter divides again, giving 0.5.
    const Case cases[] = {
        {kNativeAPI_sfx_setParticleEmitterLifeTimeFactorAt, kNativeAPI_sfx_getParticleEmitterLifeTimeFactorAt,
         0.0f, &GFXParticleSystemInstance::lifeFactor, 0.0001f, "n0.0001"},
        {kNativeAPI_sfx_setParticleEmitterGenerationRateAt, kNativeAPI_sfx_getParticleEmitterGenerationRateAt,
         1.5f, &GFXParticleSystemInstance::rateFactor, 1.0f, "n1"},
        {kNativeAPI_sfx_setParticleEmitterGenerationRateAt, kNativeAPI_sfx_getParticleEmitterGenerationRateAt,
         -0.5f, &GFXParticleSystemInstance::rateFactor, 0.0f, "n0"},
        {kNativeAPI_sfx_setParticleEmitterUniformScaleAt, kNativeAPI_sfx_getParticleEmitterUniformScaleAt,
         -2.0f, &GFXParticleSystemInstance::uniformScale, 0.0f, "n0"},
        {kNativeAPI_sfx_setParticleEmitterInitialSpeedFactorAt,
         kNativeAPI_sfx_getParticleEmitterInitialSpeedFactorAt, 0.5f,
         &GFXParticleSystemInstance::speedFactor8, 4.0f, "n0.5"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Call(c.setter, {h, one, NativeNumber(c.value)}), "");
        // The field is read past the getter, so a setter and a getter that were wrong in the same
        // way could not hide each other.
        EXPECT_EQ(second->*c.field, c.stored) << PluginEngineAPITable::FindSlot(c.setter);
        EXPECT_EQ(Call(c.getter, {h, one}), c.read) << PluginEngineAPITable::FindSlot(c.getter);
    }
    EXPECT_EQ(first->lifeFactor, 1.0f) << "the other emitter keeps its values";

    // The fourth number, -1, is less than the first, 1. Reading the six back in this order shows
    // that the corners are neither sorted nor swapped.
    Call(kNativeAPI_sfx_setParticleEmitterKillBoxAt,
         {h, one, NativeNumber(1), NativeNumber(2), NativeNumber(3), NativeNumber(-1), NativeNumber(5),
          NativeNumber(6)});
    EXPECT_EQ(KillBox({h, one}), "n1 n2 n3 n-1 n5 n6");
    // The rule is Lua's own truth test, in which the number 0 counts as true.
    for (const QelX::AIVariable &use : {NativeNumber(0), NativeBoolean(false), NativeText(""), NativeNil()})
    {
        Call(kNativeAPI_sfx_setParticleEmitterUseKillBoxAt, {h, one, use});
        // The rule is worked out from the type first: nil is off, a boolean is off when false, and
        // whatever else is on without a look at its value.
        const bool expected = use.type != QelX::AIVariable::kTypeNil &&
                              !(use.type == QelX::AIVariable::kTypeBoolean && !use.booleanValue);
        EXPECT_EQ((second->GetOptions() & GFXParticleSystemInstance::kOptionKillBox) != 0, expected)
            << NativeDescribe(use);
        EXPECT_EQ(Call(kNativeAPI_sfx_getParticleEmitterUseKillBoxAt, {h, one}), expected ? "b1" : "b0");
    }
}

// The actions on all emitters and trails, and the living particles read from the records.
TEST_F(NativeSFXTest, ActionsAndLivingParticles)
{
    const QelX::AIVariable h = HandleOn(object), zero = NativeNumber(0);
    UntilAlive();
    // Taken once. No frame is stepped before the stop below, so the count and the records stay as
    // they are while they are compared.
    const u16 alive = first->GetLiveCount();
    for (u16 i = 0; i < alive; ++i)
    {
        // The living particles fill the front of the array, so the index a plug-in passes is the
        // index of the record.
        const GFXParticle &p = first->GetParticles()[i];
        char expected[128];
        // Written in the form the results come in. A particle at the origin with size 1 would give
        // "n0 n0 n0 | n1".
        std::snprintf(expected, sizeof expected, "n%g n%g n%g | n%g", p.position.x, p.position.y,
                      p.position.z, p.size);
        // Both results go into one string, so a failure shows position and size of the particle
        // together.
        EXPECT_EQ(Call(kNativeAPI_sfx_getParticleEmitterAliveParticlePositionAt, {h, zero, NativeNumber(i)}) +
                      " | " +
                      Call(kNativeAPI_sfx_getParticleEmitterAliveParticleSizeAt, {h, zero, NativeNumber(i)}),
                  expected)
            << i;
    }
    // At and past the living count: nil, and nothing beyond the records read.
    for (const f32 past : {f32(alive), f32(first->GetCapacity()), 1e10f})
    {
        // The first value is the lowest index without a particle, the second lies past the array
        // itself, and 1e10 is more than a 32-bit integer holds, so the range has to be settled
        // before the number serves as an index.
        EXPECT_EQ(
            Call(kNativeAPI_sfx_getParticleEmitterAliveParticlePositionAt, {h, zero, NativeNumber(past)}),
            "nil nil nil");
        EXPECT_EQ(Call(kNativeAPI_sfx_getParticleEmitterAliveParticleSizeAt, {h, zero, NativeNumber(past)}),
                  "nil");
    }
    EXPECT_EQ(Call(kNativeAPI_sfx_getParticleEmitterAliveParticleCountAt, {h, zero}),
              "n" + std::to_string(alive));

    Call(kNativeAPI_sfx_pauseAllParticleEmitters, {h});
    EXPECT_TRUE(first->IsPaused() && second->IsPaused());
    EXPECT_EQ(first->GetLiveCount(), alive) << "a pause keeps the living particles";
    Call(kNativeAPI_sfx_startAllParticleEmitters, {h});
    // With the `||` inside, this demands that neither emitter is still paused.
    EXPECT_FALSE(first->IsPaused() || second->IsPaused());
    Call(kNativeAPI_sfx_stopAllParticleEmitters, {h});
    // No frame is stepped between the stop and this count: the particles are gone with the call,
    // not at the next update.
    EXPECT_EQ(Call(kNativeAPI_sfx_getParticleEmitterAliveParticleCountAt, {h, zero}), "n0");
    EXPECT_EQ(Call(kNativeAPI_sfx_getParticleEmitterAliveParticleCountAt, {h, NativeNumber(1)}), "n0");
    // A stop pauses as well, so a stopped emitter does not begin again by itself.
    EXPECT_TRUE(first->IsPaused());

    Call(kNativeAPI_sfx_pauseAllTrails, {h});
    EXPECT_NE(trail->GetState() & GFXPolygonTrailInstance::kStatePaused, 0u);
    Call(kNativeAPI_sfx_startAllTrails, {h});
    EXPECT_EQ(trail->GetState() & GFXPolygonTrailInstance::kStatePaused, 0u);
    Call(kNativeAPI_sfx_stopAllTrails, {h});
    // The stop leaves a reset marked as pending. ActionsOnOneEmitterOrTrail checks that the paused
    // flag is set with it.
    EXPECT_NE(trail->GetState() & GFXPolygonTrailInstance::kStateResetPending, 0u);
}

// The getters beside their script twins, and each setter natively on the first emitter and
// from Lua on the second, leaving both alike.
TEST_F(NativeSFXTest, TwinsGiveTheSameResults)
{
    // Without a living particle, the count, position and size getters would be compared on their
    // neutral answers alone.
    UntilAlive();
    // Written straight into the fields, so that the getters on index 1 have values to read that no
    // setter under test has touched.
    second->killBoxMin = {-1.0f, -2.0f, -3.0f};
    second->rateFactor = 0.25f;
    // The arguments are Lua source. Next to plain reads there are nil for the object, the emitter
    // index 2, which is past the end, and the particle index 1e6, so the neutral answers are
    // compared too.
    const NativeTwinCase getters[] = {
        {"sfx.getParticleEmitterCount", kNativeAPI_sfx_getParticleEmitterCount, "tagged ( 'E' )"},
        {"sfx.getParticleEmitterCount", kNativeAPI_sfx_getParticleEmitterCount, "this.getObject ( )"},
        {"sfx.getTrailCount", kNativeAPI_sfx_getTrailCount, "tagged ( 'E' )"},
        {"sfx.getTrailCount", kNativeAPI_sfx_getTrailCount, "nil"},
        {"sfx.getParticleEmitterGenerationRateAt", kNativeAPI_sfx_getParticleEmitterGenerationRateAt,
         "tagged ( 'E' ), 1"},
        {"sfx.getParticleEmitterUniformScaleAt", kNativeAPI_sfx_getParticleEmitterUniformScaleAt,
         "tagged ( 'E' ), 2"},
        {"sfx.getParticleEmitterLifeTimeFactorAt", kNativeAPI_sfx_getParticleEmitterLifeTimeFactorAt,
         "tagged ( 'E' ), 0"},
        {"sfx.getParticleEmitterInitialSpeedFactorAt", kNativeAPI_sfx_getParticleEmitterInitialSpeedFactorAt,
         "tagged ( 'E' ), 0"},
        {"sfx.getParticleEmitterKillBoxAt", kNativeAPI_sfx_getParticleEmitterKillBoxAt, "tagged ( 'E' ), 1"},
        {"sfx.getParticleEmitterKillBoxAt", kNativeAPI_sfx_getParticleEmitterKillBoxAt, "nil, 0"},
        {"sfx.getParticleEmitterUseKillBoxAt", kNativeAPI_sfx_getParticleEmitterUseKillBoxAt,
         "tagged ( 'E' ), 1"},
        {"sfx.getParticleEmitterAliveParticleCountAt", kNativeAPI_sfx_getParticleEmitterAliveParticleCountAt,
         "tagged ( 'E' ), 0"},
        {"sfx.getParticleEmitterAliveParticlePositionAt",
         kNativeAPI_sfx_getParticleEmitterAliveParticlePositionAt, "tagged ( 'E' ), 0, 0"},
        {"sfx.getParticleEmitterAliveParticlePositionAt",
         kNativeAPI_sfx_getParticleEmitterAliveParticlePositionAt, "tagged ( 'E' ), 0, 1e6"},
        {"sfx.getParticleEmitterAliveParticleSizeAt", kNativeAPI_sfx_getParticleEmitterAliveParticleSizeAt,
         "tagged ( 'E' ), 0, 0"},
    };
    for (const NativeTwinCase &c : getters)
    {
        // One run gives two traced lines, one for each way of calling. The size is asserted before
        // the lines are read, as a script that stopped early would leave fewer.
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }

    // The setters are judged by comparing the two emitters, and the rates are compared after every
    // case. Left at 0.25, the rate of `second` could fail the first case, which sets the scale
    // alone.
    second->killBoxMin = first->killBoxMin;
    second->rateFactor = first->rateFactor;
    struct SetterCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *values;
    };
    // The names lack the "sfx." that is put in front below. -4 has to be clamped on both sides,
    // '0.00001' is text that must become a number and is then below the least life factor of
    // 0.0001, and the box has its larger corner first.
    const SetterCase setters[] = {
        {"setParticleEmitterUniformScaleAt", kNativeAPI_sfx_setParticleEmitterUniformScaleAt, "-4"},
        {"setParticleEmitterGenerationRateAt", kNativeAPI_sfx_setParticleEmitterGenerationRateAt, "0.75"},
        {"setParticleEmitterLifeTimeFactorAt", kNativeAPI_sfx_setParticleEmitterLifeTimeFactorAt,
         "'0.00001'"},
        {"setParticleEmitterInitialSpeedFactorAt", kNativeAPI_sfx_setParticleEmitterInitialSpeedFactorAt,
         "3"},
        {"setParticleEmitterKillBoxAt", kNativeAPI_sfx_setParticleEmitterKillBoxAt, "4, 5, 6, 1, 2, 3"},
        {"setParticleEmitterUseKillBoxAt", kNativeAPI_sfx_setParticleEmitterUseKillBoxAt, "0"},
    };
    for (const SetterCase &s : setters)
    {
        const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(s.identifier));
        // For the first case the script calls the slot with tagged ( 'E' ), 0, -4 and then
        // sfx.setParticleEmitterUniformScaleAt with tagged ( 'E' ), 1, -4.
        Run(objectInstance, std::string("qeltest.call ( ") + slot + ", tagged ( 'E' ), 0, " + s.values +
                                " )\nsfx." + s.function + " ( tagged ( 'E' ), 1, " + s.values + " )");
        // The whole list is compared after each setter, not just the field it is meant for, so one
        // side writing elsewhere is seen as well. The values of earlier cases stay in place.
        EXPECT_EQ(first->uniformScale, second->uniformScale) << s.function;
        EXPECT_EQ(first->rateFactor, second->rateFactor) << s.function;
        EXPECT_EQ(first->lifeFactor, second->lifeFactor) << s.function;
        EXPECT_EQ(first->speedFactor8, second->speedFactor8) << s.function;
        EXPECT_EQ(first->GetOptions(), second->GetOptions()) << s.function;
        EXPECT_EQ(first->killBoxMax.x, second->killBoxMax.x) << s.function;
    }
}

// The hidden position setter is in no slot; called directly, it writes the position as given.
TEST_F(NativeSFXTest, EmitterPositionWithoutSlot)
{
    // After the handle come the index 1 and the point (2, -3, 4). There is no argument for a
    // space, so nothing is converted.
    const std::vector<QelX::AIVariable> arguments = {HandleOn(object), NativeNumber(1), NativeNumber(2),
                                                     NativeNumber(-3), NativeNumber(4)};
    // The function itself is handed over here, where Call takes an identifier and goes through the
    // table.
    EXPECT_EQ(Describe(NativeCallback::SfxSetParticleEmitterPositionAt, arguments), "");
    EXPECT_EQ(second->position.x, 2.0f);
    EXPECT_EQ(second->position.y, -3.0f);
    EXPECT_EQ(second->position.z, 4.0f);
    const Vector3 before = first->position;
    // Index 2 is equal to the emitter count, so the point (9, 9, 9) must land on neither emitter.
    EXPECT_EQ(
        Describe(NativeCallback::SfxSetParticleEmitterPositionAt,
                 {HandleOn(object), NativeNumber(2), NativeNumber(9), NativeNumber(9), NativeNumber(9)}),
        "");
    EXPECT_EQ(first->position.x, before.x);
    EXPECT_EQ(second->position.x, 2.0f);
}

// One emitter or trail at a time: a stop takes the living particles at once and a pause keeps
// them; a start clears only the paused flag. A trail's pause cuts the strip at its newest
// point, its stop empties it.
TEST_F(NativeSFXTest, ActionsOnOneEmitterOrTrail)
{
    const QelX::AIVariable h = HandleOn(object), zero = NativeNumber(0);
    UntilAlive();
    const u16 alive = first->GetLiveCount();
    // Index 0 is `first`. `second` is looked at in between to show that the action did not spread.
    Call(kNativeAPI_sfx_pauseParticleEmitterAt, {h, zero});
    EXPECT_EQ(first->GetState() & GFXParticleSystemInstance::kStatePaused,
              GFXParticleSystemInstance::kStatePaused);
    EXPECT_EQ(first->GetLiveCount(), alive);
    EXPECT_FALSE(second->IsPaused());
    Call(kNativeAPI_sfx_startParticleEmitterAt, {h, zero});
    EXPECT_FALSE(first->IsPaused());
    // The index comes as text and has to be converted to 0.
    Call(kNativeAPI_sfx_stopParticleEmitterAt, {h, NativeText("0")});
    EXPECT_EQ(first->GetLiveCount(), 0);
    // Both flags are masked and compared together, as a stop must set the two of them, where the
    // pause above is checked for its one flag.
    EXPECT_EQ(first->GetState() &
                  (GFXParticleSystemInstance::kStatePaused | GFXParticleSystemInstance::kStateResetPending),
              GFXParticleSystemInstance::kStatePaused | GFXParticleSystemInstance::kStateResetPending);
    Call(kNativeAPI_sfx_startParticleEmitterAt, {h, zero});
    EXPECT_FALSE(first->IsPaused());
    EXPECT_NE(first->GetState() & GFXParticleSystemInstance::kStateResetPending, 0u)
        << "a start leaves the stopped flag as the stop left it";
    EXPECT_FALSE(second->IsPaused());

    // Lets the strip grow. The frames stepped by UntilAlive may have been too few for two points.
    for (int frame = 0; frame < 4; ++frame)
        effects->Update(0.1f);
    // With a single point the newest and the oldest would be the same record, and the two checks
    // on `cut` would contradict each other.
    ASSERT_GT(trail->GetCount(), 1);
    const u16 points = trail->GetCount();
    Call(kNativeAPI_sfx_pauseTrailAt, {h, zero});
    EXPECT_NE(trail->GetState() & GFXPolygonTrailInstance::kStatePaused, 0u);
    const GFXTrailPoint *ring = trail->GetPoints();
    // The points lie in a ring that starts at the oldest, so the newest is count - 1 places on,
    // wrapped at the capacity. With capacity 8, head 6 and 4 points it is (6 + 4 - 1) % 8 = 1.
    EXPECT_EQ(ring[(trail->GetHead() + points - 1) % trail->GetCapacity()].cut, 1u) << "the newest point";
    EXPECT_EQ(ring[trail->GetHead()].cut, 0u) << "the oldest point";
    Call(kNativeAPI_sfx_startTrailAt, {h, zero});
    EXPECT_EQ(trail->GetState() & GFXPolygonTrailInstance::kStatePaused, 0u);
    Call(kNativeAPI_sfx_stopTrailAt, {h, zero});
    // The strip is empty straight after the call, with no update in between.
    EXPECT_EQ(trail->GetCount(), 0);
    EXPECT_EQ(trail->GetState() &
                  (GFXPolygonTrailInstance::kStatePaused | GFXPolygonTrailInstance::kStateResetPending),
              GFXPolygonTrailInstance::kStatePaused | GFXPolygonTrailInstance::kStateResetPending);
}

// An index equal to the emitter or trail count, a trail index on an object with emitters
// only, an object without effects and handles that name nothing or another kind change
// nothing; the anchors address the trails, never the emitters.
TEST_F(NativeSFXTest, PerIndexCallbacksPastTheEndChangeNothing)
{
    // Gives `first` living particles, so that a stop which reached it by mistake would show in the
    // count.
    UntilAlive();
    // An object with emitters only.
    Object *emittersOnly = NewObject();
    ASSERT_TRUE(emittersOnly->CreateAttributes(Object::kAttributeSfx, false));
    ObjectSfxAttributes *onlyEffects =
        static_cast<ObjectSfxAttributes *>(emittersOnly->GetAttribute(Object::kKindSfx));
    // With this one emitter and no trail, trail index 0 is out of range while emitter index 0 is
    // not.
    GFXParticleSystemInstance *lone = onlyEffects->AddParticleSystem(sparks);
    ASSERT_NE(lone, nullptr);
    const QelX::AIVariable h = HandleOn(object), zero = NativeNumber(0), nine = NativeNumber(9);
    // Emitter and trail have an index each, because the same handle can have a different count of
    // either.
    struct Case
    {
        QelX::AIVariable handle, emitter, trail;
    };
    // The first two rows are one past the end of what the object has, the third has no effects at
    // all, and the fourth names no handle. The last points at the right object but is of another
    // handle kind, so the kind has to be checked before the object behind it is used.
    const Case cases[] = {
        {h, NativeNumber(2), NativeNumber(1)},
        {HandleOn(emittersOnly), NativeNumber(1), zero},
        {HandleOn(NewObject()), zero, zero},
        {NativeHandle(engine->GetHandles().count + 50), zero, zero},
        {NativeHandle(engine->CreateHandle(kAIHandleUser, object, false)), zero, zero},
    };
    // The values from before the calls. No frame is stepped inside the loop, so they must come
    // back exactly.
    const u16 alive = first->GetLiveCount(), state = first->GetState(), trailState = u16(trail->GetState());
    const u16 points = trail->GetCount();
    const Vector3 position = first->position, anchor = trail->anchor0, lonePosition = lone->position;
    const Quaternion rotation = first->rotation;
    for (const Case &c : cases)
    {
        // Handle, index, three times 9 and space 0. The same six arguments serve as a point and,
        // for the rotation callback, as angles in degrees.
        const std::vector<QelX::AIVariable> emitterPoint = {c.handle, c.emitter, nine, nine, nine, zero};
        const std::vector<QelX::AIVariable> trailPoint = {c.handle, c.trail, nine, nine, nine, zero};
        // The start comes last, yet it would not hide a stop that went through: a start clears the
        // paused flag alone, so the lost particles and the pending reset would remain.
        for (const NativeAPIIdentifier action :
             {kNativeAPI_sfx_stopParticleEmitterAt, kNativeAPI_sfx_pauseParticleEmitterAt,
              kNativeAPI_sfx_startParticleEmitterAt})
            EXPECT_EQ(Call(action, {c.handle, c.emitter}), "");
        for (const NativeAPIIdentifier action :
             {kNativeAPI_sfx_stopTrailAt, kNativeAPI_sfx_pauseTrailAt, kNativeAPI_sfx_startTrailAt})
            EXPECT_EQ(Call(action, {c.handle, c.trail}), "");
        EXPECT_EQ(Call(kNativeAPI_sfx_setParticleEmitterTranslationAt, emitterPoint), "");
        EXPECT_EQ(Call(kNativeAPI_sfx_setParticleEmitterRotationAt, emitterPoint), "");
        EXPECT_EQ(Call(kNativeAPI_sfx_setTrailAnchor0At, trailPoint), "");
        EXPECT_EQ(Call(kNativeAPI_sfx_setTrailAnchor1At, trailPoint), "");
        EXPECT_EQ(first->GetLiveCount(), alive) << NativeDescribe(c.handle);
        EXPECT_EQ(first->GetState(), state);
        EXPECT_EQ(u16(trail->GetState()), trailState);
        EXPECT_EQ(trail->GetCount(), points);
        EXPECT_EQ(first->position, position);
        EXPECT_EQ(first->rotation.w, rotation.w);
        EXPECT_EQ(trail->anchor0, anchor);
        EXPECT_EQ(lone->position, lonePosition) << "the anchors never reach the emitters";
    }
    // The anchors on the object that has both reach its trail alone.
    Call(kNativeAPI_sfx_setTrailAnchor0At,
         {h, zero, NativeNumber(1), NativeNumber(2), NativeNumber(3), NativeNumber(2)});
    // Space 2 is the object's own, so the numbers arrive in the anchor as given.
    Call(kNativeAPI_sfx_setTrailAnchor1At,
         {h, zero, NativeNumber(4), NativeNumber(5), NativeNumber(6), NativeNumber(2)});
    EXPECT_EQ(trail->anchor0, (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(trail->anchor1, (Vector3{4.0f, 5.0f, 6.0f}));
    // Emitter 0 and trail 0 share the index. The unmoved emitter shows that the anchor calls
    // looked in the list of trails.
    EXPECT_EQ(first->position, position);
    // TearDown clears the fixture's object alone. The effects made here use `sparks` and have to
    // go before that resource is released.
    emittersOnly->DestroyAttributes(Object::kAttributeSfx, false);
}

// Points come into the object's local space; rotations are the negated Euler angles' quaternion
// relative to the object.
TEST_F(NativeSFXTest, EmitterPlacement)
{
    const QelX::AIVariable h = HandleOn(object), zero = NativeNumber(0);
    // Sends three numbers and a space to index 0, whether that is an emitter or a trail. For the
    // rotation callback the numbers are angles.
    auto Point = [&](NativeAPIIdentifier identifier, f32 x, f32 y, f32 z, f32 space) {
        Call(identifier, {h, zero, NativeNumber(x), NativeNumber(y), NativeNumber(z), NativeNumber(space)});
    };
    // Space 2 is local: nothing is converted.
    Point(kNativeAPI_sfx_setParticleEmitterTranslationAt, 10.0f, 1.0f, -2.0f, 2.0f);
    EXPECT_EQ(first->position, (Vector3{10.0f, 1.0f, -2.0f}));
    // Moves the object to x = 10. The update brings its global transform up to date before the
    // next calls convert points with it.
    object->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    object->UpdateTransforms(true);
    // Space 0 is global: (10, 1, 0) less the object's place (10, 0, 0) gives (0, 1, 0).
    Point(kNativeAPI_sfx_setParticleEmitterTranslationAt, 10.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(first->position, (Vector3{0.0f, 1.0f, 0.0f}));
    // Space 1 is the parent's, where the object also lies at x = 10, so the result is the same.
    Point(kNativeAPI_sfx_setTrailAnchor1At, 10.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(trail->anchor1, (Vector3{0.0f, 1.0f, 0.0f}));

    // Zero angles give the identity exactly. A negated zero does no harm, as -0 compares equal to
    // 0.
    Point(kNativeAPI_sfx_setParticleEmitterRotationAt, 0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(first->rotation.x, 0.0f);
    EXPECT_EQ(first->rotation.y, 0.0f);
    EXPECT_EQ(first->rotation.z, 0.0f);
    EXPECT_EQ(first->rotation.w, 1.0f);
    Point(kNativeAPI_sfx_setParticleEmitterRotationAt, 0.0f, 90.0f, 0.0f, 2.0f);
    Quaternion yaw;
    // The 90 degrees are negated and turned into radians: -90 * pi / 180 = -1.5707963. The test
    // demands the same sign of the quaternion too, and leaves 1e-6 for rounding.
    yaw.SetFromEulerAngles(0.0f, -1.5707963f, 0.0f);
    EXPECT_NEAR(first->rotation.x, yaw.x, 1e-6f);
    EXPECT_NEAR(first->rotation.y, yaw.y, 1e-6f);
    EXPECT_NEAR(first->rotation.z, yaw.z, 1e-6f);
    EXPECT_NEAR(first->rotation.w, yaw.w, 1e-6f);
}

// Random angles in the three spaces (and 7, which is local) of an object two levels under
// turned ancestors, some levels not inheriting their parent's rotation: the stored rotation is
// the one computed apart, up to sign.
TEST_F(NativeSFXTest, EmitterRotationsMatchTheReference)
{
    // Degrees to radians, pi / 180.
    const f32 k = 0.017453292f;
    // Negates the angles as the callback does, so the reference data can give all its angles in
    // one convention: 90 degrees become -1.5707963.
    auto Euler = [k](const f32 *degrees)
    {
        Quaternion q;
        q.SetFromEulerAngles(-degrees[0] * k, -degrees[1] * k, -degrees[2] * k);
        return q;
    };
    Object *grand = NewObject(), *parent = NewObject();
    // A node needs group attributes before it can take a child. The chain is grand, parent,
    // object.
    ASSERT_TRUE(grand->CreateAttributes(Object::kAttributeGroup, false));
    ASSERT_TRUE(parent->CreateAttributes(Object::kAttributeGroup, false));
    ASSERT_TRUE(grand->GetGroupAttributes()->AddChild(parent, false, ~0u));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(object, false, ~0u));
    const QelX::AIVariable h = HandleOn(object), one = NativeNumber(1);
    int index = 0;
    for (const EmitterRotationReferenceCase &c : kEmitterRotationReferenceCases)
    {
        // The three local rotations are set anew for each case, so nothing of the last case's
        // angles remains.
        grand->transform.SetRotation(Euler(c.grand), Transform::kParentSpace);
        parent->transform.SetRotation(Euler(c.parent), Transform::kParentSpace);
        object->transform.SetRotation(Euler(c.child), Transform::kParentSpace);
        // A child with three zero angles is tested as one that has no rotation at all, which is
        // another state than holding an identity rotation. It has to follow SetRotation above.
        if (c.child[0] == 0.0f && c.child[1] == 0.0f && c.child[2] == 0.0f)
            object->transform.flags &= ~u32(Transform::kHasRotation);
        // Writes the flag directly, past the transform's setters, so the cached transforms below
        // must be marked stale by hand, or the update could keep the old ones.
        const auto inherit = [](Object *o, bool on)
        {
            if (on)
                o->transform.flags |= Transform::kInheritsParentRotation;
            else
                o->transform.flags &= ~u32(Transform::kInheritsParentRotation);
            o->transform.InvalidateHierarchy();
        };
        inherit(parent, c.parentInherits);
        inherit(object, c.childInherits);
        // Updates from the top, so that the parent and the object are current when the callback
        // reads them.
        grand->UpdateTransforms(true);
        Call(kNativeAPI_sfx_setParticleEmitterRotationAt,
             {h, one, NativeNumber(c.angles[0]), NativeNumber(c.angles[1]), NativeNumber(c.angles[2]),
              NativeNumber(f32(c.space))});
        const Quaternion &got = second->rotation;
        // q and -q are the same rotation. A negative dot product means the two lie on opposite
        // sides, and the expected values are flipped: a result of (0, 0, 0, -1) for a stored (0,
        // 0, 0, 1) gives -1 and passes.
        const f32 sign =
            got.x * c.stored[0] + got.y * c.stored[1] + got.z * c.stored[2] + got.w * c.stored[3] < 0.0f
                ? -1.0f
                : 1.0f;
        // Looser than the 1e-6 in EmitterPlacement, as the rounding of three levels of rotations
        // adds up here.
        EXPECT_NEAR(got.x, sign * c.stored[0], 2e-5f) << "case " << index;
        EXPECT_NEAR(got.y, sign * c.stored[1], 2e-5f) << "case " << index;
        EXPECT_NEAR(got.z, sign * c.stored[2], 2e-5f) << "case " << index;
        EXPECT_NEAR(got.w, sign * c.stored[3], 2e-5f) << "case " << index;
        ++index;
    }
    // The object belongs to the fixture, so it is taken out of this test's hierarchy before
    // TearDown deals with it.
    EXPECT_TRUE(parent->GetGroupAttributes()->RemoveChild(object));
}

// The per-index callbacks beside their script twins: each natively on the first emitter (or
// on the trail), from Lua on the second (or on a twin trail), leaving both alike.
TEST_F(NativeSFXTest, PerIndexTwinsAgree)
{
    // Becomes trail index 1. It is added before any frame runs, so it gathers its points over the
    // same updates as `trail` and their counts can be compared.
    GFXPolygonTrailInstance *other = effects->AddPolygonTrail(ribbon);
    ASSERT_NE(other, nullptr);
    // Turn, offset and an uneven scale together make a conversion that leaves out a part, or takes
    // the parts in the wrong order, change the result.
    Quaternion turn;
    turn.SetFromEulerAngles(0.4f, -0.9f, 1.3f);
    object->transform.SetTranslation({2.0f, -3.0f, 5.0f}, Transform::kParentSpace);
    object->transform.SetRotation(turn, Transform::kParentSpace);
    object->transform.scale = {2.0f, 0.5f, 3.0f};
    // The scale is written straight into the transform, so the flag that says there is one has to
    // be set by hand.
    object->transform.flags |= Transform::kHasScale;
    object->UpdateTransforms(true);
    // Gives the stop cases something to clear: particles in `first` and points in both trails.
    UntilAlive();
    for (int frame = 0; frame < 4; ++frame)
        effects->Update(0.1f);
    struct TwinCase
    {
        const char *function;
        NativeAPIIdentifier identifier;
        const char *values;
    };
    // The cases build on each other: pause, start, stop and start again act on the state the one
    // before left. '1' is a number given as text, and 5 is none of the three spaces, so both sides
    // must fall back alike.
    const TwinCase emitterCases[] = {
        {"setParticleEmitterTranslationAt", kNativeAPI_sfx_setParticleEmitterTranslationAt, "1, 2, 3, 0"},
        {"setParticleEmitterTranslationAt", kNativeAPI_sfx_setParticleEmitterTranslationAt, "1, 2, 3, 1"},
        {"setParticleEmitterTranslationAt", kNativeAPI_sfx_setParticleEmitterTranslationAt, "'1', 2, 3, 5"},
        {"setParticleEmitterRotationAt", kNativeAPI_sfx_setParticleEmitterRotationAt, "30, -60, 90, 0"},
        {"setParticleEmitterRotationAt", kNativeAPI_sfx_setParticleEmitterRotationAt, "30, -60, 90, 1"},
        {"setParticleEmitterRotationAt", kNativeAPI_sfx_setParticleEmitterRotationAt, "30, -60, 90, 2"},
        {"pauseParticleEmitterAt", kNativeAPI_sfx_pauseParticleEmitterAt, ""},
        {"startParticleEmitterAt", kNativeAPI_sfx_startParticleEmitterAt, ""},
        {"stopParticleEmitterAt", kNativeAPI_sfx_stopParticleEmitterAt, ""},
        {"startParticleEmitterAt", kNativeAPI_sfx_startParticleEmitterAt, ""},
    };
    // The callback on index 0, then the script function on index 1.
    const auto runTwins = [this](const TwinCase &c)
    {
        const std::string slot = std::to_string(PluginEngineAPITable::FindSlot(c.identifier));
        // Actions have no values, and then the comma must go too: "1, )" would be a syntax error
        // in Lua. A pause becomes sfx.pauseParticleEmitterAt ( tagged ( 'E' ), 1 ).
        const std::string values = *c.values ? std::string(", ") + c.values : std::string();
        Run(objectInstance, "qeltest.call ( " + slot + ", tagged ( 'E' ), 0" + values + " )\nsfx." +
                                c.function + " ( tagged ( 'E' ), 1" + values + " )");
    };
    for (const TwinCase &c : emitterCases)
    {
        runTwins(c);
        // Compared exactly, without a tolerance: both ways have to do the same arithmetic, not
        // just come close.
        EXPECT_EQ(first->position, second->position) << c.function << " ( " << c.values << " )";
        EXPECT_EQ(first->rotation.x, second->rotation.x) << c.function << " ( " << c.values << " )";
        EXPECT_EQ(first->rotation.w, second->rotation.w) << c.function << " ( " << c.values << " )";
        EXPECT_EQ(first->GetState(), second->GetState()) << c.function;
        // The two emitters need not hold equally many particles, so the test asks just whether
        // both are empty or both are not.
        EXPECT_EQ(first->GetLiveCount() == 0, second->GetLiveCount() == 0) << c.function;
    }
    // The anchors are given in global, parent and local space in turn. The stop stands last, since
    // it empties both strips and the pause before it needs points to cut.
    const TwinCase trailCases[] = {
        {"setTrailAnchor0At", kNativeAPI_sfx_setTrailAnchor0At, "1, 2, 3, 0"},
        {"setTrailAnchor1At", kNativeAPI_sfx_setTrailAnchor1At, "-1, 2, 3, 1"},
        {"setTrailAnchor1At", kNativeAPI_sfx_setTrailAnchor1At, "4, 4, 4, 2"},
        {"pauseTrailAt", kNativeAPI_sfx_pauseTrailAt, ""},
        {"startTrailAt", kNativeAPI_sfx_startTrailAt, ""},
        {"stopTrailAt", kNativeAPI_sfx_stopTrailAt, ""},
    };
    for (const TwinCase &c : trailCases)
    {
        runTwins(c);
        EXPECT_EQ(trail->anchor0, other->anchor0) << c.function << " ( " << c.values << " )";
        EXPECT_EQ(trail->anchor1, other->anchor1) << c.function << " ( " << c.values << " )";
        // Holds for the anchor cases as well, which must leave the state and the points of both
        // trails alone.
        EXPECT_EQ(trail->GetState(), other->GetState()) << c.function;
        EXPECT_EQ(trail->GetCount(), other->GetCount()) << c.function;
    }
}
