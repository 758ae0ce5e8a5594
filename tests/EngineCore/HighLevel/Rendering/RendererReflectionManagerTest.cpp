// RendererReflectionManager: the mirrored camera against numpy, which reflectors are listed,
// the camera's side of the plane, the view flags and planes around each view, aspect ratios,
// a refused frame, screen preservation and a read-back of a reflection map.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/ReflectionReferenceData.h"
#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
constexpr f32 kPi = 3.14159265358979f;

// What one view of the pass saw as it started.
struct ViewRecord
{
    // The first three come from the renderer, the last from the device. They are copied while the
    // view runs because the pass resets them afterwards.
    u8 mirrored, refraction, fogOverride, renderToTexture;
    Plane nearPlane, farPlane;
    f32 aspectRatioScale;
};

class RendererReflectionManagerTest : public RendererFixture
{
  protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        manager = renderer->GetReflectionManager();
        ASSERT_NE(manager, nullptr);
        // These tests call the manager directly and not through a whole frame, so the renderer has
        // to be given its scene by hand.
        renderer->scene = scene;
        // The observer is a function with a context pointer, so the lambda captures nothing and
        // gets the test through `this`.
        renderer->SetPassObserver(
            [](void *context, u32 pass)
            {
                // Keeping one pass out of all those reported gives one record per view, so
                // `views.size()` is the number of maps drawn: 2 for a mirror with both maps.
                if (pass != Renderer::kPassTerrain)
                    return;
                auto *test = static_cast<RendererReflectionManagerTest *>(context);
                Renderer *r = test->renderer;
                const ObjectCameraAttributes *view = static_cast<const ObjectCameraAttributes *>(
                    test->manager->GetReflectionCamera()->GetAttribute(Object::kKindCamera));
                test->views.push_back({r->mirroredView, r->refractionView, r->fogOverride,
                                       r->device->renderToTexture, r->viewFrustum.planes[Frustum::kNear],
                                       r->viewFrustum.planes[Frustum::kFar], view->aspectRatioScale});
            },
            this);
    }
    void TearDown() override
    {
        // The observer holds a pointer to this test, so it is removed before the fixture is taken
        // down.
        renderer->SetPassObserver(nullptr, nullptr);
        RendererFixture::TearDown();
    }
    GFXRenderMap *NewMap(u16 size)
    {
        GFXRenderMap *map = static_cast<GFXRenderMap *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceRenderMap));
        EXPECT_NE(map, nullptr);
        // The size is set before `Recreate`, so that the map is built with it.
        map->SetWidth(size);
        map->SetHeight(size);
        EXPECT_TRUE(map->Recreate());
        owned.push_back(map);
        return map;
    }
    static ObjectReflectorAttributes *ReflectorOf(Object *object)
    {
        return static_cast<ObjectReflectorAttributes *>(object->GetAttribute(Object::kKindReflector));
    }
    // A visible mirror at `position` facing +Z (its -Z axis turned to +Z), 4 x 4, with both
    // maps unless told otherwise.
    Object *PlaceMirror(const Vector3 &position, bool maps = true, const Vector3 &euler = {0.0f, kPi, 0.0f},
                        f32 size = 2.0f)
    {
        Object *mirror = Place(Object::kAttributeReflector, position);
        mirror->flags |= Object::kFlagVisible;
        Quaternion turn;
        turn.SetFromEulerAngles(euler.x, euler.y, euler.z);
        mirror->transform.SetRotation(turn, Transform::kParentSpace);
        // The scale is written straight into the field, so the flag and the invalidation that
        // follow must be done by hand. A scale of 2 gives the 4 x 4 mirror, so the unscaled one
        // spans 2 units.
        mirror->transform.scale = {size, size, 1.0f};
        mirror->transform.flags |= Transform::kHasScale;
        mirror->transform.InvalidateHierarchy();
        // Transforms come first, because the bounding volumes are worked out from them.
        mirror->UpdateTransforms(true);
        mirror->UpdateBoundingVolumes();
        if (maps)
        {
            ReflectorOf(mirror)->SetReflectionMap(NewMap(64));
            ReflectorOf(mirror)->SetRefractionMap(NewMap(64));
        }
        return mirror;
    }
    bool Render()
    {
        // A test may have just moved the camera or an object; the view set-up below must see the
        // new transforms.
        scene->UpdateObjectTransforms();
        // The camera's frustum as the frame's view set-up leaves it.
        EXPECT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
        // Emptied on each call, so the counts in the tests concern only the latest pass.
        views.clear();
        return manager->Render();
    }

    RendererReflectionManager *manager = nullptr;
    std::vector<ViewRecord> views;
};

// The array is taken by reference to keep its length of 3 in the type. `what` and `index` name the
// failing vector and reference case.
void ExpectNear(const Vector3 &got, const float (&want)[3], const char *what, u32 index)
{
    EXPECT_NEAR(got.x, want[0], 1e-4f) << what << " " << index;
    EXPECT_NEAR(got.y, want[1], 1e-4f) << what << " " << index;
    EXPECT_NEAR(got.z, want[2], 1e-4f) << what << " " << index;
}
} // namespace

TEST_F(RendererReflectionManagerTest, MirroredCameraMatchesNumpy)
{
    u32 index = 0;
    for (const ReflectionReferenceCase &c : kReflectionReference)
    {
        const Vector3 n = {c.normal[0], c.normal[1], c.normal[2]};
        const Vector3 position = {c.position[0], c.position[1], c.position[2]};
        Vector3 axes[3];
        for (u32 a = 0; a < 3; ++a)
            axes[a] = {c.axes[a][0], c.axes[a][1], c.axes[a][2]};
        Vector3 mirrored, mirroredAxes[3];
        RendererReflectionManager::MirrorCamera(n, c.d, position, axes, mirrored, mirroredAxes);
        ExpectNear(mirrored, c.mirroredPosition, "position", index);
        for (u32 a = 0; a < 3; ++a)
            ExpectNear(mirroredAxes[a], c.mirroredAxes[a], "axis", index);
        ++index;
    }
    // A vanishing axis stays zero.
    const Vector3 zero[3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector3 p, out[3];
    RendererReflectionManager::MirrorCamera({0, 0, 1}, 0.0f, {0, 0, 5}, zero, p, out);
    EXPECT_EQ(out[0].x, 0.0f);
    EXPECT_EQ(out[0].y, 0.0f);
    EXPECT_EQ(out[0].z, 0.0f);
    EXPECT_FLOAT_EQ(p.z, -5.0f);
    // The axis (0, 1, 0) lies in the mirror plane, so reflection alone would leave it as it is.
    // The expected -1 shows that the Y axis is turned round as well. The position simply changes
    // side, from z = 5 to -5.
    EXPECT_FLOAT_EQ(out[1].y, -1.0f);
}

TEST_F(RendererReflectionManagerTest, OceanFirstThenVisibleOpaqueReflectorsInView)
{
    ASSERT_TRUE(scene->CreateOcean(8, 1.0f, 4.0f));
    Object *ocean = scene->GetOceanObject();
    ASSERT_NE(ocean, nullptr);
    // A hidden ocean is still listed.
    ocean->flags &= ~Object::kFlagVisible;
    // The mirrors here have no maps: being listed does not depend on them, and they add no views
    // to the counts below.
    Object *seen = PlaceMirror({0.0f, 0.0f, 0.0f}, false);
    Object *hidden = PlaceMirror({1.0f, 0.0f, 0.0f}, false);
    hidden->flags &= ~Object::kFlagVisible;
    Object *transparent = PlaceMirror({-1.0f, 0.0f, 0.0f}, false);
    transparent->flags |= Object::kFlagDistanceClipping;
    // Not exactly zero: a fade factor as small as 5e-7 must already count as fully transparent.
    transparent->clippingFadeFactor = 5e-7f;
    // The camera stands at z = 10 looking towards -Z, so this one is outside the view.
    Object *behind = PlaceMirror({0.0f, 0.0f, 50.0f}, false);
    Object *parent = Place(Object::kAttributeGroup, {0.0f, 0.0f, 0.0f});
    parent->flags |= Object::kFlagVisible | Object::kFlagDistanceClipping;
    // The child is visible and unfaded itself; its parent's fade of 0 alone must keep it off the
    // list.
    parent->clippingFadeFactor = 0.0f;
    Object *child = PlaceMirror({0.0f, 1.0f, 0.0f}, false);
    ASSERT_TRUE(parent->GetGroupAttributes()->AddChild(child, true, ObjectGroupAttributes::kAppend));

    EXPECT_TRUE(Render());
    const Array<Object *> &listed = manager->GetReflectors();
    ASSERT_EQ(listed.count, 2u);
    EXPECT_EQ(listed.items[0], ocean);
    EXPECT_EQ(listed.items[1], seen);
    (void)behind;
    // The hidden ocean's maps are drawn once the camera is on the side its plane faces.
    ocean->UpdateTransforms(true);
    ObjectReflectorAttributes *oceanReflector = ReflectorOf(ocean);
    // The scene made both maps with their textures.
    ASSERT_NE(oceanReflector->GetReflectionMap(), nullptr);
    ASSERT_NE(oceanReflector->GetRefractionMap(), nullptr);
    ASSERT_NE(oceanReflector->GetRefractionMap()->GetTexture(), nullptr);
    // The plane may face up or down, so b is 1 or -1. Multiplying a height by it puts the camera
    // on the front side either way.
    const f32 up = oceanReflector->GetPlane().b;
    ASSERT_NEAR(std::fabs(up), 1.0f, 1e-5f);
    MoveTo(camera, {0.0f, 5.0f * up, 10.0f});
    EXPECT_TRUE(Render());
    EXPECT_EQ(manager->GetReflectors().items[0], ocean);
    // Both views belong to the ocean, one for each of its maps, as the listed mirror has none.
    EXPECT_EQ(views.size(), 2u);
    MoveTo(camera, {0.0f, 0.0f, 10.0f});

    // Without an ocean only the visible mirror stays; an opaque parent lists the child too.
    scene->DestroyOcean(false);
    parent->clippingFadeFactor = 1.0f;
    EXPECT_TRUE(Render());
    ASSERT_EQ(manager->GetReflectors().count, 2u);
    EXPECT_EQ(manager->GetReflectors().items[0], seen);
    EXPECT_EQ(manager->GetReflectors().items[1], child);
}

TEST_F(RendererReflectionManagerTest, OnlyACameraInFrontOfThePlaneRendersTheMaps)
{
    // A wide level mirror through y = 0 in front of the camera, which moves across its plane.
    Object *mirror = PlaceMirror({0.0f, 0.0f, 0.0f}, true, {kPi / 2.0f, 0.0f, 0.0f}, 50.0f);
    const f32 up = ReflectorOf(mirror)->GetPlane().b;
    ASSERT_NEAR(std::fabs(up), 1.0f, 1e-5f);
    const struct
    {
        // Measured towards the side the plane faces, so -3 is behind it.
        f32 height;
        // 2 when both maps are drawn, 0 when the reflector is passed over. A camera on the plane
        // or only 5e-7 in front of it counts as not in front, while 0.01 is enough.
        size_t views;
    } cases[] = {{0.0f, 0}, {5e-7f, 0}, {-3.0f, 0}, {0.01f, 2}, {3.0f, 2}};
    for (const auto &c : cases)
    {
        MoveTo(camera, {0.0f, c.height * up, 10.0f});
        EXPECT_TRUE(Render());
        // The side of the plane does not affect the listing, only whether the maps are drawn.
        EXPECT_EQ(manager->GetReflectors().count, 1u) << c.height;
        EXPECT_EQ(views.size(), c.views) << c.height;
    }
}

TEST_F(RendererReflectionManagerTest, FlagsPlanesAndAspectHoldOnlyAroundEachView)
{
    Object *mirror = PlaceMirror({0.0f, 0.0f, 0.0f});
    ObjectReflectorAttributes *reflector = ReflectorOf(mirror);
    reflector->reflectionSurfaceClipDistance = 7.0f;
    cameraAttributes->aspectRatioScale = 1.5f;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    // Width and height differ so that a swapped ratio would show: 1.5 x 0.25 / 0.5 is 0.75, while
    // the inverse ratio would give 3.
    const GFXViewport viewport = {0.0f, 0.0f, 0.5f, 0.25f};
    target->viewport = viewport;
    // Drawn through the map's framebuffer: the current aspect times h / w.
    ASSERT_TRUE(Render());
    ASSERT_EQ(views.size(), 2u);
    const ViewRecord &mirrored = views[0], &refraction = views[1];
    EXPECT_EQ(mirrored.mirrored, 1);
    EXPECT_EQ(mirrored.refraction, 0);
    EXPECT_EQ(mirrored.fogOverride, 1);
    EXPECT_EQ(mirrored.renderToTexture, device->renderMapValue);
    EXPECT_EQ(refraction.mirrored, 0);
    EXPECT_EQ(refraction.refraction, 1);
    EXPECT_EQ(refraction.fogOverride, 1);
    // Mirror plane: normal +Z through the origin. Mirrored view: near = the plane, far = the
    // plane reversed moved by the surface distance; refraction: near = the plane reversed.
    EXPECT_NEAR(mirrored.nearPlane.c, 1.0f, 1e-5f);
    EXPECT_NEAR(mirrored.nearPlane.d, 0.0f, 1e-5f);
    EXPECT_NEAR(mirrored.farPlane.c, -1.0f, 1e-5f);
    EXPECT_NEAR(mirrored.farPlane.d, 7.0f, 1e-5f);
    EXPECT_NEAR(refraction.nearPlane.c, -1.0f, 1e-5f);
    EXPECT_NEAR(refraction.nearPlane.d, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(mirrored.aspectRatioScale, 1.5f * 0.25f / 0.5f);
    // The pass must leave the renderer, the device and the viewport as they were, or the main view
    // drawn after it would run with a reflection's settings.
    EXPECT_EQ(renderer->mirroredView, 0);
    EXPECT_EQ(renderer->refractionView, 0);
    EXPECT_EQ(renderer->fogOverride, 0);
    EXPECT_EQ(device->renderToTexture, 0);
    EXPECT_EQ(target->viewport.width, viewport.width);
    EXPECT_EQ(target->viewport.height, viewport.height);

    // The mirrored camera sits at the camera's mirror image with its Y axis turned down.
    Object *view = manager->GetReflectionCamera();
    // (The refraction view moved it back to the camera's place last.)
    EXPECT_NEAR(view->transform.GetGlobalTranslation().z, 10.0f, 1e-4f);

    // Drawn in the back buffer: times (h x H) / (w x W) of a 128 x 64 window.
    const u8 framebuffers = device->caps.hasFramebuffers;
    device->caps.hasFramebuffers = 0;
    ASSERT_TRUE(target->Resize(128, 64));
    ASSERT_TRUE(Render());
    ASSERT_EQ(views.size(), 2u);
    // In pixels the view is 64 wide and 16 high, so the scale is 1.5 x 16 / 64 = 0.375. This
    // differs from the 0.75 above, so the two paths cannot be confused.
    EXPECT_FLOAT_EQ(views[0].aspectRatioScale, 1.5f * (0.25f * 64.0f) / (0.5f * 128.0f));
    ASSERT_TRUE(target->Resize(kSize, kSize));
    device->caps.hasFramebuffers = framebuffers;
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
}

TEST_F(RendererReflectionManagerTest, ARefusedFrameLeavesTheMapAndReleasesTheFramebuffer)
{
    Object *mirror = PlaceMirror({0.0f, 0.0f, 0.0f});
    GFXTexture *before = ReflectorOf(mirror)->GetReflectionMap()->GetTexture();
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    ASSERT_NE(state, nullptr);
    // A frame already open cannot begin again.
    state->frameFlags |= GFXDeviceState::kFrameInside;
    // Offsets and size all differ from the full viewport, so each of the four checks below would
    // notice a value that was not put back.
    const GFXViewport viewport = {0.1f, 0.2f, 0.5f, 0.5f};
    device->GetMainRenderTarget()->viewport = viewport;
    // The pass still reports success; a refused frame only means that no view is drawn.
    EXPECT_TRUE(Render());
    state->frameFlags &= ~GFXDeviceState::kFrameInside;
    EXPECT_TRUE(views.empty());
    // A framebuffer left bound would send later drawing into the map instead of the screen.
    EXPECT_EQ(device->GetFramebuffers().boundFramebuffer, 0u);
    EXPECT_EQ(ReflectorOf(mirror)->GetReflectionMap()->GetTexture(), before);
    const GFXViewport after = device->GetMainRenderTarget()->viewport;
    EXPECT_EQ(after.x, viewport.x);
    EXPECT_EQ(after.y, viewport.y);
    EXPECT_EQ(after.width, viewport.width);
    EXPECT_EQ(after.height, viewport.height);
    device->GetMainRenderTarget()->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
}

TEST_F(RendererReflectionManagerTest, ThePreservedScreenIsCopiedAndRestoredOnlyForAPartialViewport)
{
    Object *mirror = PlaceMirror({0.0f, 0.0f, 0.0f});
    // Colours are written as RGBA, so the maps clear to blue while the screen is cleared to green
    // below; the colour of a pixel then tells which of the two is on it.
    ReflectorOf(mirror)->reflectionClearColor = 0x0000FFFFu;
    ReflectorOf(mirror)->refractionClearColor = 0x0000FFFFu;
    GFXRenderTarget *target = device->GetMainRenderTarget();
    // The back-buffer path draws the maps over the lower left of the screen.
    const u8 framebuffers = device->caps.hasFramebuffers;
    device->caps.hasFramebuffers = 0;
    const struct
    {
        u8 preserved;
        GFXViewport viewport;
        // A copy is expected only when the back buffer is preserved and the viewport is partial;
        // the first two rows each lack one of these conditions.
        bool copied;
        u8 green;
    } cases[] = {
        {0, {0.0f, 0.0f, 0.5f, 0.5f}, false, 0},
        {1, {0.0f, 0.0f, 1.0f, 1.0f}, false, 0},
        {1, {0.0f, 0.0f, 0.5f, 0.5f}, true, 255},
    };
    for (const auto &c : cases)
    {
        // A texture left from an earlier row would look like a copy made in this one, so it is
        // released first.
        if (target->effectColorTextures[0])
        {
            target->effectColorTextures[0]->Release();
            target->effectColorTextures[0] = nullptr;
        }
        // Full size for the clear, so that all of the screen is green before the row's own
        // viewport is set.
        target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        device->Clear(true, true, false, true, 0x00FF00FFu, true, true, true, true);
        device->backBufferPreserved = c.preserved;
        target->viewport = c.viewport;
        ASSERT_TRUE(Render());
        EXPECT_EQ(views.size(), 2u);
        EXPECT_EQ(target->effectColorTextures[0] != nullptr, c.copied) << int(c.preserved);
        glFinish();
        // This pixel lies near the lower left corner, where the maps are drawn. It is green only
        // if the saved screen was put back, and otherwise keeps the blue of the maps.
        const std::vector<u8> pixel = Pixel(4, 4);
        EXPECT_EQ(pixel[1], c.green) << int(c.preserved) << " " << c.viewport.width;
        EXPECT_EQ(pixel[2], c.green ? 0 : 255) << int(c.preserved) << " " << c.viewport.width;
    }
    device->backBufferPreserved = 0;
    device->caps.hasFramebuffers = framebuffers;
    target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
}

TEST_F(RendererReflectionManagerTest, AReflectionMapShowsObjectsMirroredAndSkipsUnreflectedOnes)
{
    Object *mirror = PlaceMirror({0.0f, 0.0f, 0.0f});
    GFXMaterial *red = NewMaterial(0x000000FFu);
    // The colour is emissive over a black base, so the pixels do not depend on any light.
    red->emissive = 0xFF0000FFu;
    GFXMaterial *green = NewMaterial(0x000000FFu);
    green->emissive = 0x00FF00FFu;
    // Seen from the camera at z = 10: red on the right, green (not reflected) on the left.
    PlaceShape({2.0f, 0.0f, 4.0f}, red);
    Object *unreflected = PlaceShape({-2.0f, 0.0f, 4.0f}, green);
    unreflected->flags |= Object::kFlagNotReflected;
    ASSERT_TRUE(Render());
    ASSERT_EQ(views.size(), 2u);

    GFXRenderMap *map = ReflectorOf(mirror)->GetReflectionMap();
    ASSERT_NE(map->GetFramebuffer(), 0u);
    // Bound by hand because the pass has released it; `glReadPixels` reads from the bound
    // framebuffer.
    ASSERT_TRUE(device->BindFramebuffer(map->GetFramebuffer()));
    const u32 w = map->GetTexture()->GetWidth(), h = map->GetTexture()->GetHeight();
    std::vector<u8> pixels(size_t(w) * h * 4);
    glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    device->UnbindFramebuffer();
    u32 redRight = 0, redLeft = 0, greenAnywhere = 0;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
        {
            const u8 *p = &pixels[(size_t(y) * w + x) * 4];
            // The limits leave room for blended edges: a pixel counts only when one channel is
            // strong and the other weak.
            if (p[0] > 128 && p[1] < 64)
                ++(x >= w / 2 ? redRight : redLeft);
            if (p[1] > 128 && p[0] < 64)
                ++greenAnywhere;
        }
    EXPECT_GT(redRight, 10u);
    EXPECT_EQ(redLeft, 0u);
    EXPECT_EQ(greenAnywhere, 0u);
}

TEST_F(RendererReflectionManagerTest, WithoutItsCameraThePassDrawsNothing)
{
    PlaceMirror({0.0f, 0.0f, 0.0f});
    // A factory that cannot make camera attributes leaves the reflection camera without one.
    Object::SetAttributeMaker(Object::kKindCamera, []() -> ObjectAttribute * { return nullptr; });
    RendererReflectionManager *crippled = QEL_NEW(RendererReflectionManager, kMemMisc);
    Object::SetAttributeMaker(Object::kKindCamera, nullptr);
    ASSERT_NE(crippled, nullptr);
    crippled->SetRenderer(renderer);
    // The same preparation as in the `Render` helper, which cannot be used here because it runs
    // the fixture's own manager.
    scene->UpdateObjectTransforms();
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    views.clear();
    EXPECT_TRUE(crippled->Render());
    EXPECT_TRUE(views.empty());
    // The pass ends before it even gathers the reflectors, although a visible mirror with both
    // maps is in view.
    EXPECT_EQ(crippled->GetReflectors().count, 0u);
    QEL_DELETE(crippled);
    // The renderer's own manager draws both maps of the same mirror.
    EXPECT_TRUE(Render());
    EXPECT_EQ(views.size(), 2u);
}
