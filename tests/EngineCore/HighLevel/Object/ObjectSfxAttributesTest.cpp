// The effects attribute: the frame step and the bounds it keeps dirty, the box, the record
// block by version with entries that cannot be loaded, the 255 limit, reset, copy and the
// resources listed.
#include <gtest/gtest.h>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

// Runs particle emitters and polygon trails on an object and checks their stepping, bounds,
// storage and copying. The fixture makes one system and one trail resource, tuned to live briefly,
// plus an object to carry their instances. Tests add instances, step them with Update and read
// counts, bounds and the changed mark. Write and Read go through a file, so a block saved once can
// be loaded as several versions.
class ObjectSfxAttributesTest : public ObjectFixture
{
  protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        ResourceFactory *resources = kernel->GetResourceFactory();
        // The fixture owns this reference and the trail's, and gives them back in TearDown after
        // the object.
        sparks = static_cast<GFXParticleSystem *>(
            resources->CreateResource(kResourceParticleSystem, String("Sparks")));
        ASSERT_NE(sparks, nullptr);
        // Still particles that live one second, simulated on this thread.
        sparks->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
        sparks->initialSpeed = 0;
        sparks->lifeTime = 8;
        // Without a random part in the life time, the particles' end is predictable, and the tests
        // can bound how many frames they last.
        sparks->lifeRandomness = 0;
        ribbon = static_cast<GFXPolygonTrail *>(
            resources->CreateResource(kResourcePolygonTrail, String("Ribbon")));
        ASSERT_NE(ribbon, nullptr);
        ribbon->SetAutoStart(true);
        // A point at every step past the first (which makes the ring).
        ribbon->SetEmissionInterval(0.05f);
        // Longer than one 0.1 step, so points survive from frame to frame, yet short enough to run
        // out soon after a pause.
        ribbon->SetPointLifeTime(0.25f);
        object = Make(Object::kAttributeSfx, 1);
        sfx = Sfx(object);
        ASSERT_NE(sfx, nullptr);
    }
    // The object is released before the resources its instances play, and the base fixture with
    // the kernel goes last.
    void TearDown() override
    {
        object->Release();
        sparks->Release();
        ribbon->Release();
        ObjectFixture::TearDown();
    }
    // Valid only for objects made with kAttributeSfx, as the cast is unchecked.
    static ObjectSfxAttributes *Sfx(Object *o)
    {
        return static_cast<ObjectSfxAttributes *>(o->GetAttribute(Object::kKindSfx));
    }
    void Write(const std::string &name, ObjectSfxAttributes *from)
    {
        File file;
        ASSERT_TRUE(file.OpenForWrite(Data(name).c_str(), true, 256));
        EXPECT_TRUE(from->Save(file));
        ASSERT_TRUE(file.Close());
    }
    // The version comes from the caller and not from the file.
    bool Read(const std::string &name, ObjectSfxAttributes *into, u32 version)
    {
        File file;
        EXPECT_TRUE(file.OpenForRead(Data(name).c_str(), true, "", false, 0, false));
        return into->Load(file, version);
    }

    GFXParticleSystem *sparks = nullptr;
    GFXPolygonTrail *ribbon = nullptr;
    Object *object = nullptr;
    ObjectSfxAttributes *sfx = nullptr;
};

TEST_F(ObjectSfxAttributesTest, LiveEffectsKeepTheBoundsDirtyUntilTheyFinish)
{
    Object *parent = Make(Object::kAttributeGroup, 2);
    Object *child = Child(parent, Object::kAttributeSfx, 3);
    ObjectSfxAttributes *effects = Sfx(child);
    struct Case
    {
        const char *what;
        bool emitter;
    };
    for (const Case &c : {Case{"emitter", true}, Case{"trail", false}})
    {
        SCOPED_TRACE(c.what);
        // Both cases share one attribute, so the first case's emitter must be gone before the
        // trail is watched alone.
        effects->RemoveAllParticleSystems();
        effects->RemoveAllPolygonTrails();
        if (c.emitter)
        {
            GFXParticleSystemInstance *emitter = effects->AddParticleSystem(sparks);
            ASSERT_NE(emitter, nullptr);
            // The pre-fill, then no more emission.
            effects->Update(0.0f);
            // Pausing stops new particles but lets the living ones age, so the effect runs out by
            // itself in the loop below.
            emitter->Pause();
        }
        else
        {
            GFXPolygonTrailInstance *trail = effects->AddPolygonTrail(ribbon);
            ASSERT_NE(trail, nullptr);
            // The first step makes the ring and the second adds a point, so one step would leave
            // nothing to watch.
            effects->Update(0.1f);
            effects->Update(0.1f);
            ASSERT_GT(trail->GetCount(), 0);
            trail->Pause();
        }
        u32 aliveFrames = 0;
        // Forty frames of 0.1 are four seconds, well beyond the one second of a particle and the
        // quarter second of a trail point. A loop that runs to its end means the effect never
        // finished.
        for (u32 frame = 0; frame < 40; ++frame)
        {
            // Cleared on both objects before the step, so a flag seen afterwards was set by this
            // very Update.
            child->state &= ~(u32)Object::kStateBoundsDirty;
            parent->state &= ~(u32)Object::kStateBoundsDirty;
            effects->Update(0.1f);
            const bool dirty = (child->state & Object::kStateBoundsDirty) != 0;
            // Dirty bounds must reach the parent as well, or its box would go on leaving out the
            // moving effect.
            EXPECT_EQ(dirty, (parent->state & Object::kStateBoundsDirty) != 0);
            // The changed mark tells of this step alone: it drops back to 0 in the first frame
            // with nothing alive.
            EXPECT_EQ(effects->changed, dirty ? 1 : 0);
            if (!dirty)
                break;
            ++aliveFrames;
        }
        // At least one live frame proves that there was something to watch; fewer than forty
        // proves that the loop ended at a quiet frame.
        EXPECT_GT(aliveFrames, 0u);
        EXPECT_LT(aliveFrames, 40u);
        // Finished effects stay quiet.
        effects->Update(0.1f);
        EXPECT_EQ(effects->changed, 0);
        EXPECT_EQ(child->state & Object::kStateBoundsDirty, 0u);
    }
    parent->Release();
}

TEST_F(ObjectSfxAttributesTest, BoxHoldsEmittersTrailsAndWhatTheyCover)
{
    BoundingBox box = {{7.0f, 7.0f, 7.0f}, {8.0f, 8.0f, 8.0f}};
    // With no effects there is no box: the call returns false and leaves the caller's values
    // alone.
    EXPECT_FALSE(sfx->GetBoundingBox(box));
    EXPECT_EQ(box.min.x, 7.0f);

    object->transform.SetTranslation({10.0f, 0.0f, 0.0f}, Transform::kParentSpace);
    object->transform.scale = {2.0f, 2.0f, 2.0f};
    // The scale was set directly in the field, so its flag and the invalidation must follow by
    // hand before a global position is read.
    object->transform.flags |= Transform::kHasScale;
    object->transform.InvalidateHierarchy();
    GFXParticleSystemInstance *emitter = sfx->AddParticleSystem(sparks);
    // Positions and anchors are local to the object: 1 * 2 + 10 puts the emitter at x = 12, and
    // the anchor at y = -3 goes to -6.
    emitter->position = {1.0f, 0.0f, 0.0f};
    GFXPolygonTrailInstance *trail = sfx->AddPolygonTrail(ribbon);
    trail->anchor0 = {0.0f, 1.0f, 0.0f};
    trail->anchor1 = {0.0f, -3.0f, 0.0f};
    // No Update has run yet, so this box comes from the emitter's position and the two anchors
    // alone.
    ASSERT_TRUE(sfx->GetBoundingBox(box));
    // Emitter at (12, 0, 0), anchors at (10, 2, 0) and (10, -6, 0), nothing alive yet.
    EXPECT_EQ(box.min, (Vector3{10.0f, -6.0f, 0.0f}));
    EXPECT_EQ(box.max, (Vector3{12.0f, 2.0f, 0.0f}));

    // Live particles and trail points add their own boxes.
    sfx->Update(0.1f);
    sfx->Update(0.1f);
    ASSERT_GT(emitter->GetLiveCount(), 0);
    ASSERT_GT(trail->GetCount(), 0);
    ASSERT_TRUE(sfx->GetBoundingBox(box));
    // The live bounds are joined to the fixed points and do not replace them, so the emitter's
    // place and the lower anchor must still be inside. The test asks for containment, as the exact
    // extent depends on the simulation.
    for (const Vector3 &p : {emitter->GetBoundsMin(), emitter->GetBoundsMax(), trail->GetBoundsMin(),
                             trail->GetBoundsMax(), Vector3{12.0f, 0.0f, 0.0f}, Vector3{10.0f, -6.0f, 0.0f}})
    {
        EXPECT_LE(box.min.x, p.x);
        EXPECT_LE(box.min.y, p.y);
        EXPECT_LE(box.min.z, p.z);
        EXPECT_GE(box.max.x, p.x);
        EXPECT_GE(box.max.y, p.y);
        EXPECT_GE(box.max.z, p.z);
    }
}

TEST_F(ObjectSfxAttributesTest, RecordKeepsLoadableEntriesInOrderAndTrailsFromVersion25)
{
    // Exists in memory only, which lets it be saved by name now and be impossible to find later.
    GFXParticleSystem *missing = static_cast<GFXParticleSystem *>(
        kernel->GetResourceFactory()->CreateResource(kResourceParticleSystem, String("Missing")));
    const f32 xs[] = {1.0f, 2.0f, 3.0f};
    GFXParticleSystem *systems[] = {sparks, missing, sparks};
    // Each entry gets its own x, so the loaded list shows which ones survived and in what order.
    for (u32 i = 0; i < 3; ++i)
        sfx->AddParticleSystem(systems[i])->position = {xs[i], 0.0f, 0.0f};
    sfx->AddPolygonTrail(ribbon)->anchor1 = {0.0f, 4.0f, 0.0f};
    Write("effects", sfx);
    // Gone from memory and never saved: its entry cannot be loaded any more.
    sfx->RemoveAllParticleSystems();
    missing->Release();

    struct Case
    {
        u32 version;
        u32 trails;
    };
    // One file is read as three versions. At 24 the reader stops after the emitters, although
    // trails follow in the block; 25 is the first to take them.
    for (const Case &c : {Case{24, 0}, Case{25, 1}, Case{50, 1}})
    {
        SCOPED_TRACE(c.version);
        Object *loaded = Make(Object::kAttributeSfx, 2);
        ObjectSfxAttributes *into = Sfx(loaded);
        ASSERT_TRUE(Read("effects", into, c.version));
        // The middle entry is dropped without failing the load. The reader still has to get past
        // its fields, or the third entry would come out wrong.
        ASSERT_EQ(into->GetParticleSystemCount(), 2u);
        EXPECT_EQ(into->GetParticleSystemAt(0)->position.x, 1.0f);
        // The third entry moves up to index 1, so an index into the loaded list need not match the
        // one it had when saved.
        EXPECT_EQ(into->GetParticleSystemAt(1)->position.x, 3.0f);
        EXPECT_EQ(into->GetParticleSystemAt(1)->GetSystem(), sparks);
        ASSERT_EQ(into->GetPolygonTrailCount(), c.trails);
        if (c.trails)
        {
            EXPECT_EQ(into->GetPolygonTrailAt(0)->anchor1.y, 4.0f);
        }
        loaded->Release();
    }
}

TEST_F(ObjectSfxAttributesTest, SaveWritesAtMost255OfEachWithAWarning)
{
    // The index doubles as the position, so the load can show that the first 255 were kept and the
    // last 45 left out.
    for (u32 i = 0; i < 300; ++i)
        sfx->AddParticleSystem(sparks)->position = {(f32)i, 0.0f, 0.0f};
    sfx->AddPolygonTrail(ribbon);
    Write("many", sfx);
    // One warning for the whole list, not one for each of the 45 left out; the single trail is
    // within the limit and adds none.
    EXPECT_EQ(log.warnings.size(), 1u);
    Object *loaded = Make(Object::kAttributeSfx, 2);
    ASSERT_TRUE(Read("many", Sfx(loaded), 50));
    EXPECT_EQ(Sfx(loaded)->GetParticleSystemCount(), 255u);
    EXPECT_EQ(Sfx(loaded)->GetParticleSystemAt(254)->position.x, 254.0f);
    // The trail after the emitters is still found.
    EXPECT_EQ(Sfx(loaded)->GetPolygonTrailCount(), 1u);
    loaded->Release();
}

TEST_F(ObjectSfxAttributesTest, ResetCopyAndReferences)
{
    GFXParticleSystemInstance *emitter = sfx->AddParticleSystem(sparks);
    emitter->position = {1.0f, 2.0f, 3.0f};
    // A unit quaternion, as 0.36 + 0.64 = 1, with unequal parts so that a lost rotation is noticed
    // in the copy.
    emitter->rotation = Quaternion{0.0f, 0.6f, 0.0f, 0.8f};
    GFXPolygonTrailInstance *trail = sfx->AddPolygonTrail(ribbon);
    trail->anchor0 = {0.5f, 0.0f, 0.0f};
    trail->anchor1 = {-0.5f, 0.0f, 0.0f};
    sfx->Update(0.1f);
    sfx->Update(0.1f);
    ASSERT_GT(emitter->GetLiveCount(), 0);
    ASSERT_GT(trail->GetCount(), 0);
    ASSERT_EQ(sfx->changed, 1);
    // Paused, the emitter restarts without its pre-fill.
    emitter->Pause();
    // Reset empties the instances in place and does not remove them: both pointers are used again
    // right after it and further down.
    sfx->Reset();
    EXPECT_EQ(sfx->changed, 0);
    EXPECT_EQ(emitter->GetLiveCount(), 0);
    EXPECT_EQ(trail->GetCount(), 0);

    // The copy replaces what the target had.
    Object *copy = Make(Object::kAttributeSfx, 2);
    ObjectSfxAttributes *target = Sfx(copy);
    // Two trails and no emitter, unlike the source, so leftovers from an appending copy would show
    // in the counts.
    target->AddPolygonTrail(ribbon);
    target->AddPolygonTrail(ribbon);
    ASSERT_TRUE(target->CopyFrom(*object));
    ASSERT_EQ(target->GetParticleSystemCount(), 1u);
    ASSERT_EQ(target->GetPolygonTrailCount(), 1u);
    const GFXParticleSystemInstance *copied = target->GetParticleSystemAt(0);
    // The copy gets an instance of its own that plays the same shared system, so stepping one
    // object does not move the other's particles.
    EXPECT_NE(copied, emitter);
    EXPECT_EQ(copied->GetSystem(), sparks);
    EXPECT_EQ(copied->position, emitter->position);
    EXPECT_EQ(copied->rotation.y, 0.6f);
    EXPECT_EQ(target->GetPolygonTrailAt(0)->anchor0, trail->anchor0);
    EXPECT_EQ(target->GetPolygonTrailAt(0)->anchor1, trail->anchor1);
    // A source without effects leaves none.
    Object *plain = Make(0, 3);
    // An object without the attribute counts as an empty source: the call succeeds and clears the
    // target. The sensor attribute, by contrast, refuses to copy a single sensor from such an
    // object.
    EXPECT_TRUE(target->CopyFrom(*plain));
    EXPECT_EQ(target->GetParticleSystemCount() + target->GetPolygonTrailCount(), 0u);

    ResourceReferenceList list;
    EXPECT_TRUE(sfx->ListReferencedResources(Resource::kAllTypes, list, false, false));
    ASSERT_EQ(list.count, 2u);
    // Emitters are listed before trails, and the source still has one of each after the reset.
    EXPECT_EQ(list.items[0].type, (u32)kResourceParticleSystem);
    EXPECT_EQ(list.items[1].type, (u32)kResourcePolygonTrail);
    ResourceReferenceList none;
    // The target was emptied by the last copy, so it has nothing to list and returns false.
    EXPECT_FALSE(target->ListReferencedResources(Resource::kAllTypes, none, false, false));
    copy->Release();
    plain->Release();
}
