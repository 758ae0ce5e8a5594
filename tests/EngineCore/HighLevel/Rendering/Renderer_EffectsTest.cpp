// Particle systems and trails: which effect objects a view collects, the lists they go to and
// their order, and their passes drawn after the transparent list. Projectors: which ones a
// view collects and which ones reach an object or a box, with their intensity.
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Drives the renderer's handling of effects and projectors through objects placed in a scene. The
// fixture's helpers bring each object to a known state in a fixed order: transforms, then the
// attribute's own update, then bounding volumes. The tests then run Collect and read the
// renderer's lists, or draw and read back pixels and the state left on the device. Projector tests
// also call the apply functions directly, which file into a list on the device that has to be
// cleared between calls. This search compares pointers, so objects sharing a position are still
// told apart.
bool Contains(const Array<Object *> &list, const Object *object)
{
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] == object)
            return true;
    }
    return false;
}

// Helpers that return a value check with EXPECT, because gtest's ASSERT macros return without one
// and compile only in void functions.
class RendererEffectsTest : public RendererFixture
{
  protected:
    // A still, opaque red system of big particles, all born at once on this thread.
    GFXParticleSystem *NewSystem(u8 priority = 127)
    {
        GFXParticleSystem *system = static_cast<GFXParticleSystem *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceParticleSystem));
        EXPECT_NE(system, nullptr);
        owned.push_back(system);
        system->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
        system->initialSpeed = 0;
        system->initialFill = 255;
        // The fade test calculates with four particles stacked in one place. Changing this count,
        // the zero speed or the zero size randomness invalidates its expected brightness.
        system->maxParticles = 4;
        system->lifeTime = 255;
        system->lifeRandomness = 0;
        system->sizeRandomness = 0;
        // All four slots of colour and size hold the same values, so a particle looks the same
        // whichever slots apply to it.
        for (u32 i = 0; i < 4; ++i)
        {
            system->colors[i] = 0xFF0000FFu;
            system->sizes[i] = 2.0f;
        }
        // The draw entry's priority comes from this field: a system made with 200 here shows up in
        // the particle list with priority 200.
        system->spareA = priority;
        return system;
    }
    // An effect object at the position with one emitter of the system, its particles born.
    Object *PlaceEmitter(const Vector3 &position, GFXParticleSystem *system)
    {
        Object *object = Place(Object::kAttributeSfx, position);
        object->flags |= Object::kFlagVisible;
        GFXParticleSystemInstance *emitter = SfxOf(object)->AddParticleSystem(system);
        EXPECT_NE(emitter, nullptr);
        // The order matters. The transform is set first, an update of zero seconds then gives
        // birth to the particles without ageing them, and the pause stops further emission. The
        // bounds come last, when there are live particles to enclose.
        object->UpdateTransforms(true);
        SfxOf(object)->Update(0.0f);
        emitter->Pause();
        EXPECT_GT(emitter->GetLiveCount(), 0);
        object->UpdateBoundingVolumes();
        return object;
    }
    // Unlike an emitter, a trail needs time to pass before it has anything to draw. Each update of
    // 0.1 s is longer than the emission interval of 0.05 s, and the point lifetime of 10 s keeps
    // the first points alive through the second update.
    Object *PlaceTrail(const Vector3 &position)
    {
        GFXPolygonTrail *ribbon = static_cast<GFXPolygonTrail *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourcePolygonTrail));
        EXPECT_NE(ribbon, nullptr);
        owned.push_back(ribbon);
        ribbon->SetAutoStart(true);
        ribbon->SetEmissionInterval(0.05f);
        ribbon->SetPointLifeTime(10.0f);
        Object *object = Place(Object::kAttributeSfx, position);
        object->flags |= Object::kFlagVisible;
        GFXPolygonTrailInstance *trail = SfxOf(object)->AddPolygonTrail(ribbon);
        EXPECT_NE(trail, nullptr);
        object->UpdateTransforms(true);
        SfxOf(object)->Update(0.1f);
        SfxOf(object)->Update(0.1f);
        EXPECT_GT(trail->GetCount(), 0);
        object->UpdateBoundingVolumes();
        return object;
    }
    // The cast is unchecked, so the object must have been placed with the matching attribute kind.
    // The same holds for ProjectorOf.
    static ObjectSfxAttributes *SfxOf(Object *object)
    {
        return static_cast<ObjectSfxAttributes *>(object->GetAttribute(Object::kKindSfx));
    }
    static ObjectProjectorAttributes *ProjectorOf(Object *object)
    {
        return static_cast<ObjectProjectorAttributes *>(object->GetAttribute(Object::kKindProjector));
    }
    // A projector at z = 5 looking down -Z at the origin, casting a white texture.
    Object *PlaceProjector(const Vector3 &position = {0.0f, 0.0f, 5.0f})
    {
        // Created on first use and shared by the later projectors of the same test. gtest builds a
        // new fixture object for each test, so the pointer starts out null every time.
        if (!white)
        {
            white = GFXTexture::CreateTemporary();
            owned.push_back(white);
            const u8 pixels[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255,
                                      255, 255, 255, 255, 255, 255, 255, 255};
            EXPECT_TRUE(white->CreateColor(2, 2, 0, 0, 0, pixels, 3, 1));
        }
        Object *object = Place(Object::kAttributeProjector, position);
        object->flags |= Object::kFlagVisible;
        ObjectProjectorAttributes *projector = ProjectorOf(object);
        projector->SetTextureMap(white);
        // With the projector at its default z = 5 and looking down -Z, the volume ends at z = -15.
        // Distance and transform are both set before UpdateFrustum, which has to see their final
        // values.
        projector->SetMaxClipDistance(20.0f);
        object->UpdateTransforms(true);
        projector->UpdateFrustum();
        object->UpdateBoundingVolumes();
        return object;
    }
    // Keeps the list's order, so comparing the result with an expected vector checks the sorting
    // as well as the membership.
    std::vector<Object *> Objects(const Array<RendererDrawEntry> &list) const
    {
        std::vector<Object *> out;
        for (u32 i = 0; i < list.count; ++i)
            out.push_back(list.items[i].object);
        return out;
    }

    // The client flag lets the post effects capture the scene; it outlives the kernel.
    void SetClientFlag()
    {
        savedClientFlag = kernel->GetClientFlag();
        kernel->SetClientFlag(1);
        clientFlagSet = true;
    }
    void TearDown() override
    {
        // Restores the flag only if the test changed it, since savedClientFlag otherwise holds
        // just its initial 0. It has to happen before the base TearDown, while the kernel can
        // still be called. gtest runs TearDown after a skip or a failed ASSERT too, so those paths
        // also restore it.
        if (clientFlagSet)
            kernel->SetClientFlag(savedClientFlag);
        RendererFixture::TearDown();
    }

    GFXTexture *white = nullptr;
    // Meaningful only once clientFlagSet is true.
    u32 savedClientFlag = 0;
    bool clientFlagSet = false;
};

TEST_F(RendererEffectsTest, EffectObjectsAreCollectedIntoSortedListsAfterTheTransparentOnes)
{
    // Priority first, then far to near.
    Object *nearLow = PlaceEmitter({0.0f, 0.0f, 2.0f}, NewSystem(127));
    Object *farLow = PlaceEmitter({0.0f, 0.0f, -5.0f}, NewSystem(127));
    // Nearer than farLow, at z = -3 against -5, yet expected ahead of it because 200 outranks 127.
    // This separates the priority rule from the distance rule.
    Object *farHigh = PlaceEmitter({1.0f, 0.0f, -3.0f}, NewSystem(200));
    Object *trail = PlaceTrail({0.0f, 1.0f, 0.0f});
    // Not collected: hidden, behind the camera, or without any effect.
    Object *hidden = PlaceEmitter({0.0f, 0.0f, 0.0f}, NewSystem());
    hidden->flags &= ~Object::kFlagVisible;
    Object *behind = PlaceEmitter({0.0f, 0.0f, 40.0f}, NewSystem());
    Object *empty = Place(Object::kAttributeSfx, {0.0f, 0.0f, 0.0f});
    empty->flags |= Object::kFlagVisible;
    Collect();
    EXPECT_FALSE(Contains(renderer->visibleEffectObjects, hidden));
    EXPECT_FALSE(Contains(renderer->visibleEffectObjects, behind));
    EXPECT_FALSE(Contains(renderer->visibleEffectObjects, empty));
    EXPECT_TRUE(Contains(renderer->visibleEffectObjects, trail));
    // Without an ocean everything is drawn after the transparent list.
    EXPECT_EQ(renderer->particleList1.count, 0u);
    EXPECT_EQ(renderer->trailList1.count, 0u);
    EXPECT_EQ(Objects(renderer->particleList2), (std::vector<Object *>{farHigh, farLow, nearLow}));
    ASSERT_EQ(renderer->trailList2.count, 1u);
    // The ribbon was never given a priority, so 127 is the value it has from creation.
    EXPECT_EQ(renderer->trailList2.items[0].priority, 127);
    EXPECT_EQ(renderer->trailList2.items[0].object, trail);
    EXPECT_EQ(renderer->particleList2.items[0].priority, 200);
    EXPECT_EQ(renderer->particleList2.items[0].opacity, 1.0f);
    // A faded parent fades its effects.
    Object *parent = Place(Object::kAttributeGroup, {0.0f, 0.0f, 0.0f});
    parent->flags |= Object::kFlagVisible | Object::kFlagDistanceClipping;
    parent->clippingFadeFactor = 0.5f;
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(nearLow, true, ObjectGroupAttributes::kAppend));
    Collect();
    // Looks at every particle entry, so that the parent's fade is seen to reach its child and to
    // leave the two unparented emitters at full opacity.
    for (u32 i = 0; i < renderer->particleList2.count; ++i)
    {
        const RendererDrawEntry &entry = renderer->particleList2.items[i];
        EXPECT_EQ(entry.opacity, entry.object == nearLow ? 0.5f : 1.0f);
    }
}

TEST_F(RendererEffectsTest, AnOceanDrawnOverTheFrameBufferSplitsTheEffectsByItsSurface)
{
    ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
    // The surface lies at y = -0.5, so effects placed at y = -2 and y = 2 are on opposite sides of
    // it.
    scene->oceanPosition.y = -0.5f;
    // The camera stands above the surface: effects below it are on the far side.
    Object *below = PlaceEmitter({0.0f, -2.0f, 0.0f}, NewSystem());
    Object *above = PlaceEmitter({0.0f, 2.0f, 0.0f}, NewSystem());
    Object *trailBelow = PlaceTrail({1.0f, -2.0f, 0.0f});
    // Bit 0x2 of the ocean flags decides the split. Without it everything stays in the second
    // lists, as if there were no ocean; with it, what lies below the surface moves to the first
    // lists.
    const struct
    {
        bool framebuffer;
        std::vector<Object *> particles1, particles2;
        u32 trails1;
    } rows[] = {{false, {}, {below, above}, 0}, {true, {below}, {above}, 1}};
    for (const auto &row : rows)
    {
        scene->oceanFlags = row.framebuffer ? 0x2 : 0;
        Collect();
        std::vector<Object *> second = Objects(renderer->particleList2);
        // When both emitters share the list they have equal priority and sit at mirrored heights,
        // so their order is not what is being tested. The swap brings them into the order the
        // table uses.
        if (second.size() == 2 && second[0] == above)
            std::swap(second[0], second[1]);
        EXPECT_EQ(Objects(renderer->particleList1), row.particles1) << row.framebuffer;
        EXPECT_EQ(second, row.particles2) << row.framebuffer;
        EXPECT_EQ(renderer->trailList1.count, row.trails1) << row.framebuffer;
        // The scene has one trail, so a sum of 1 shows that it was neither dropped nor filed
        // twice. Where the first list is empty, this proves the trail is in the second.
        EXPECT_EQ(renderer->trailList1.count + renderer->trailList2.count, 1u);
    }
    (void)trailBelow;
    scene->oceanFlags = 0;
    scene->DestroyOcean(false);
}

TEST_F(RendererEffectsTest, ParticlesAndTrailsAreDrawnByTheLastEffectPass)
{
    scene->backgroundColor = 0x000000FFu;
    PlaceEmitter({0.0f, 0.0f, 0.0f}, NewSystem());
    PlaceTrail({0.0f, 0.0f, 0.0f});
    Collect();
    // Runs the first effect pass alone in a frame of its own. Its list is empty without an ocean,
    // so the centre must keep the background's opaque black. The red seen after the full frame is
    // therefore not the first pass's work.
    ASSERT_TRUE(device->BeginFrame(true, true, true));
    renderer->DrawEffectsFirst(camera, true);
    device->EndFrame();
    EXPECT_EQ(Pixel(kSize / 2, kSize / 2), (std::vector<u8>{0, 0, 0, 255})) << "list 1 is empty";
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // The red billboards cover the centre.
    const std::vector<u8> centre = Pixel(kSize / 2, kSize / 2);
    EXPECT_GT(centre[0], 0xC0);
    EXPECT_LT(centre[1], 0x20);
    // The passes leave no material, light or projector behind, and fog off.
    EXPECT_EQ(device->material, nullptr);
    EXPECT_EQ(device->directionalLights.count, 0u);
    EXPECT_EQ(device->projectors.count, 0u);
    EXPECT_EQ(device->fogEnabled, 0);
    EXPECT_EQ(device->billboardPass, 0);
}

TEST_F(RendererEffectsTest, SoftParticlesGetTheSceneDepthOnlyWhereTheViewHoldsIt)
{
    scene->backgroundColor = 0x000000FFu;
    PlaceEmitter({0.0f, 0.0f, 0.0f}, NewSystem());
    Collect();
    ASSERT_EQ(renderer->particleList2.count, 1u);
    GFXRenderTarget *target = device->GetMainRenderTarget();
    ASSERT_TRUE(target->ResetPostEffects(true));
    // One colour-copy effect, neutral, draws the view into the framebuffer whose depth
    // attachment is the target's depth copy.
    SetClientFlag();
    target->SetEffectParameter(44, 0.0f);
    // What the particle pass hands the billboards; a marker tells "not begun" from null.
    const GFXTexture *notBegun = reinterpret_cast<const GFXTexture *>(&target);
    // Plays one frame by hand and returns the depth texture last handed to a billboard batch, or
    // the marker if no batch began. Switching the contrast effect on or off decides whether the
    // scene is captured. The capture must be prepared before the particles are drawn and the post
    // effects applied after them, all between BeginFrame and EndFrame.
    auto depthHanded = [&](bool mainView, bool captured)
    {
        // Set again on every call, so that a pointer left by an earlier row cannot pass for this
        // row's result.
        device->lastBillboardDepth = notBegun;
        target->SetEffectEnabled(GFXRenderTarget::kPostEffectContrast, captured);
        EXPECT_TRUE(device->BeginFrame(true, true, true));
        EXPECT_TRUE(target->PrepareSceneCapture());
        EXPECT_EQ((target->effectFlags & kEffectSceneCaptured) != 0, captured);
        device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
        renderer->DrawEffectsLast(camera, mainView);
        target->ApplyPostEffects();
        device->EndFrame();
        return device->lastBillboardDepth;
    };
    // Without depth textures there is no copy: nothing is captured and the particles draw hard.
    const u8 depthTextures = device->caps.hasDepthTextures;
    // Switches the capability off by hand, so the path without depth textures is tested even on
    // drivers that have them. The real value is put back before the skip below is decided, which
    // lets this part run on every driver.
    device->caps.hasDepthTextures = 0;
    renderer->SetSoftParticlesEnabled(true);
    target->SetEffectEnabled(GFXRenderTarget::kPostEffectContrast, true);
    ASSERT_TRUE(target->PrepareSceneCapture());
    EXPECT_EQ(target->effectFlags & kEffectSceneCaptured, 0u);
    EXPECT_EQ(target->GetDepthCopy(false), nullptr);
    device->caps.hasDepthTextures = depthTextures;
    if (!depthTextures)
        GTEST_SKIP() << "the GL driver offers no depth textures";

    // The first row meets all three conditions, the next three each drop a different one, and the
    // last drops them all. Each condition is thereby shown to be necessary: softness asked for,
    // the main view, and a captured scene.
    const struct
    {
        bool soft, mainView, captured, depth;
    } rows[] = {
        {true, true, true, true},   {false, true, true, false},   {true, false, true, false},
        {true, true, false, false}, {false, false, false, false},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.soft << row.mainView << row.captured);
        renderer->SetSoftParticlesEnabled(row.soft);
        const GFXTexture *handed = depthHanded(row.mainView, row.captured);
        ASSERT_NE(handed, notBegun);
        EXPECT_EQ(handed, row.depth ? target->GetDepthCopy(false) : nullptr);
        EXPECT_EQ(device->softParticles, 0) << "the batch ends hard";
        // Nothing behind them: the red particles show, soft or not.
        const std::vector<u8> centre = Pixel(kSize / 2, kSize / 2);
        EXPECT_GT(centre[0], 0xC0);
        EXPECT_LT(centre[1], 0x20);
    }
    // Backs up the first row: if the depth copy were null, the comparison there would hold for a
    // null pointer too and prove nothing.
    EXPECT_NE(target->GetDepthCopy(false), nullptr);
}

TEST_F(RendererEffectsTest, SoftParticlesFadeWhereTheyMeetTheScene)
{
    scene->backgroundColor = 0x000000FFu;
    // The red particles lie in z = 0, a tenth of their soft distance in front of a black box.
    GFXParticleSystem *system = NewSystem();
    // The soft distance. The box of edge 2 centred at z = -1.2 has its front face at z = -0.2, so
    // the gap to the particles is 0.2, and 0.2 / 2.0 gives the tenth that the expected colour is
    // built on.
    system->billboardParameter = 2.0f;
    PlaceEmitter({0.0f, 0.0f, 0.0f}, system);
    PlaceShape({0.0f, 0.0f, -1.2f}, NewMaterial(0x000000FFu), NewBox(2.0f));
    GFXRenderTarget *target = device->GetMainRenderTarget();
    ASSERT_TRUE(target->ResetPostEffects(true));
    if (!device->caps.hasDepthTextures)
        GTEST_SKIP() << "the GL driver offers no depth textures";
    // A contrast too small to matter draws the view into the post-effect framebuffer.
    SetClientFlag();
    scene->colorContrast = 1e-5f;
    // The hard row is the control. It shows the centre exactly as red as the spot beside the box,
    // so the loss of red in the soft row comes from the fading and not from the box itself.
    const struct
    {
        bool soft;
        bool faded;
    } rows[] = {{false, false}, {true, true}};
    for (const auto &row : rows)
    {
        renderer->SetSoftParticlesEnabled(row.soft);
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        EXPECT_NE(target->effectFlags & kEffectSceneCaptured, 0u);
        EXPECT_EQ(device->lastBillboardDepth, row.soft ? target->GetDepthCopy(false) : nullptr);
        const std::vector<u8> centre = Pixel(kSize / 2, kSize / 2);
        // Beside the box (which covers the middle half of the particles) nothing is behind them.
        const std::vector<u8> beside = Pixel(kSize / 2 + 12, kSize / 2 + 12);
        EXPECT_GT(beside[0], 0xC0);
        EXPECT_LT(beside[1], 0x20);
        // In front of the black box each of the four stacked particles keeps a tenth of its
        // alpha: 1 - 0.9^4 of the red, about 88.
        if (row.faded)
            EXPECT_NEAR(centre[0], 88, 16);
        else
            EXPECT_EQ(centre, beside);
    }
}

TEST_F(RendererEffectsTest, ProjectorsCollectedByTheirNearestOpacityEnabledAndMapped)
{
    Object *plain = PlaceProjector();
    Object *disabled = PlaceProjector();
    // Bit 0x8 switches the projector off while its map and position stay the same as those of the
    // plain one.
    ProjectorOf(disabled)->projectorFlags |= 0x8;
    Object *unmapped = PlaceProjector();
    ProjectorOf(unmapped)->ClearMap();
    // Looking down -Z with a reach of 20, its volume runs from z = 80 to z = 60. All of it is
    // behind the camera, not just the projector's own position.
    Object *behind = PlaceProjector({0.0f, 0.0f, 80.0f});
    // A parent of opacity 0 hides a light or a shape, but not a projector with an opacity of
    // its own.
    Object *parent = Place(Object::kAttributeGroup, {0.0f, 0.0f, 0.0f});
    parent->flags |= Object::kFlagVisible | Object::kFlagDistanceClipping;
    parent->clippingFadeFactor = 0.0f;
    // Its own 0.5 is used as it stands. Multiplied by the parent's 0 it would give 0, and the
    // projector would be dropped like its sibling, which has no opacity of its own and so takes
    // the parent's 0.
    Object *ownOpacity = PlaceProjector();
    ownOpacity->flags |= Object::kFlagDistanceClipping;
    ownOpacity->clippingFadeFactor = 0.5f;
    Object *inherits = PlaceProjector();
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(ownOpacity, true, ObjectGroupAttributes::kAppend));
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(inherits, true, ObjectGroupAttributes::kAppend));
    Collect();
    EXPECT_TRUE(Contains(renderer->projectors, plain));
    EXPECT_FALSE(Contains(renderer->projectors, disabled));
    EXPECT_FALSE(Contains(renderer->projectors, unmapped));
    EXPECT_FALSE(Contains(renderer->projectors, behind));
    EXPECT_TRUE(Contains(renderer->projectors, ownOpacity));
    EXPECT_FALSE(Contains(renderer->projectors, inherits));
    // The two arrays run in parallel, with intensity i belonging to projector i. The counts must
    // match before the loop indexes both with the same i.
    ASSERT_EQ(renderer->projectorIntensities.count, renderer->projectors.count);
    for (u32 i = 0; i < renderer->projectors.count; ++i)
        EXPECT_EQ(renderer->projectorIntensities.items[i],
                  renderer->projectors.items[i] == ownOpacity ? 0.5f : 1.0f);
}

TEST_F(RendererEffectsTest, ProjectorsReachObjectsByMaskScopeAndVolume)
{
    Object *projector = PlaceProjector();
    ProjectorOf(projector)->SetColor(0x20408080u);
    Object *inside = PlaceShape({0.0f, 0.0f, 0.0f});
    Object *aside = PlaceShape({30.0f, 0.0f, 0.0f});
    Object *beyond = PlaceShape({0.0f, 0.0f, -30.0f});
    Object *group = Place(Object::kAttributeGroup, {0.0f, 0.0f, 0.0f});
    group->flags |= Object::kFlagVisible;
    Collect();
    ASSERT_EQ(renderer->projectors.count, 1u);
    // Written straight into the collected array, because the projector itself is unfaded and would
    // give 1. The calls below rely on this value, so Collect must not run again in this test.
    renderer->projectorIntensities.items[0] = 0.5f;
    // Each failing row changes one thing from the first. The projector's mask is left as created,
    // and the rows show that it shares bit 0x1 but not 0x2. The shape at z = -30 lies past the
    // volume's end at z = -15, and the one at x = 30 lies outside its sides. Flag 0x8 disables,
    // 0x2 limits the projector to its parent, and 0x4 to its parent's descendants.
    const struct
    {
        const char *what;
        Object *object;
        u32 mask;
        u32 flags;
        bool filed;
    } rows[] = {
        {"inside", inside, 0x1, 0, true},
        {"mask shares no bit", inside, 0x2, 0, false},
        {"beside the volume", aside, 0x1, 0, false},
        {"beyond its far distance", beyond, 0x1, 0, false},
        {"disabled", inside, 0x1, 0x8, false},
        {"only its parent, which it lacks", inside, 0x1, 0x2, false},
        {"only its parent's descendants, no parent", inside, 0x1, 0x4, false},
    };
    for (const auto &row : rows)
    {
        ProjectorOf(projector)->projectorFlags = row.flags;
        // ApplyProjectors adds to this list, so without clearing it the count would include the
        // projector filed for an earlier row.
        device->projectors.Clear(false);
        EXPECT_EQ(renderer->ApplyProjectors(row.object, row.mask), row.filed) << row.what;
        EXPECT_EQ(device->projectors.count, row.filed ? 1u : 0u) << row.what;
    }
    // Alpha 0x80 at intensity 0.5; the volume and the world-to-projector matrix.
    ProjectorOf(projector)->projectorFlags = 0;
    device->projectors.Clear(false);
    ASSERT_TRUE(renderer->ApplyProjectors(inside, 0x1));
    const GFXProjector &filed = device->projectors.items[0];
    // Only the alpha byte is scaled: 0x80 is 128, times 0.5 is 64, or 0x40. The colour bytes 20,
    // 40 and 80 pass through unchanged.
    EXPECT_EQ(filed.color, 0x20408040u);
    // The z translation of the matrix. The unrotated projector stands at z = 5, so the world
    // origin lies at z = -5 in its space, which is in front of it.
    EXPECT_EQ(filed.view.m[14], -5.0f);
    EXPECT_EQ(filed.nearDistance, ProjectorOf(projector)->minClipDistance);
    EXPECT_EQ(filed.farDistance, 20.0f);
    EXPECT_EQ(filed.mapKind, ObjectProjectorAttributes::kMapTypeTexture);
    // Scope: its parent, then a descendant of its parent.
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(projector, true, ObjectGroupAttributes::kAppend));
    // The projector now has a parent, the group, but the shape is not that parent, so it is still
    // refused.
    ProjectorOf(projector)->projectorFlags = 0x2;
    device->projectors.Clear(false);
    EXPECT_FALSE(renderer->ApplyProjectors(inside, 0x1));
    ASSERT_TRUE(group->GetGroupAttributes()->AddChild(inside, true, ObjectGroupAttributes::kAppend));
    // Both are now children of the group, which makes the shape a descendant of the projector's
    // parent and brings it into scope.
    ProjectorOf(projector)->projectorFlags = 0x4;
    EXPECT_TRUE(renderer->ApplyProjectors(inside, 0x1));
    device->projectors.Clear(false);
    // Boxes: no mask or scope, but flag 0x10 keeps them out.
    EXPECT_TRUE(renderer->ApplyProjectorsToBox(inside->worldBox));
    ProjectorOf(projector)->projectorFlags = 0x10;
    EXPECT_FALSE(renderer->ApplyProjectorsToBox(inside->worldBox));
    EXPECT_FALSE(renderer->ApplyProjectorsToBox(aside->worldBox));
    device->projectors.Clear(false);
}

TEST_F(RendererEffectsTest, AProjectorLightsTheShapeItReaches)
{
    scene->backgroundColor = 0x000000FFu;
    // Black ambient light on a black material, with no light placed, keeps the first picture dark.
    // That leaves room for the brightness to rise, and the projector is the only thing added
    // between the two frames.
    scene->ambientColor = 0x000000FFu;
    GFXMaterial *dark = NewMaterial(0x000000FFu);
    PlaceShape({0.0f, 0.0f, 0.0f}, dark);
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    const std::vector<u8> before = Pixel(kSize / 2, kSize / 2);
    Object *projector = PlaceProjector();
    // Additive white.
    ProjectorOf(projector)->SetOption(2);
    ProjectorOf(projector)->SetColor(0xFFFFFFFFu);
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(renderer->projectors.count, 1u);
    const std::vector<u8> after = Pixel(kSize / 2, kSize / 2);
    EXPECT_GT(after[0], before[0] + 0x40) << "the projected map adds light";
    EXPECT_EQ(device->projectors.count, 0u) << "emptied at the list's end";
}
} // namespace
