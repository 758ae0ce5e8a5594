// The renderer's construction, frames with and without a scene, the fade that suppresses a
// frame, a lit shape drawn by a view, the pass order, stereo eyes and the capture helpers.
#include <unistd.h>

#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererOverlayEffect.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionManager.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/TestWait.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "EngineCore/LowLevel/Movie/MOVDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"

namespace
{
// Reads a texture back through a framebuffer of its own.
struct FrameTextureReader : TextureFixture
{
    using TextureFixture::ReadLevel;
};

// What each pass saw: its id, the viewport, the camera's place and the view rectangle.
struct PassRecord
{
    u32 pass;
    // Held by value, since the target's viewport changes from one view to the next and must be
    // kept as it was during the pass.
    GFXViewport viewport;
    Vector3 camera;
    // The capture helpers change this for the length of a frame only, so it has to be sampled
    // while a pass runs.
    f32 fieldOfView;
    Vector2 viewRectPosition;
    f32 subView[4];
};

// Tests that call Observe get one PassRecord for each pass the renderer reports. Records pile up
// over frames until a test clears passes, so clear it before a frame whose views are to be
// counted.
class RendererFrameTest : public RendererFixture
{
  protected:
    void Observe()
    {
        // The observer is a plain function with a context pointer, so the lambda captures nothing
        // and gets the test object through the context.
        renderer->SetPassObserver(
            [](void *context, u32 pass)
            {
                RendererFrameTest *test = static_cast<RendererFrameTest *>(context);
                // The values follow the order in which PassRecord declares its fields. The array
                // cannot be copied by an initialiser, so it starts zeroed and the loop below fills
                // it.
                PassRecord record = {pass,
                                     test->device->GetMainRenderTarget()->viewport,
                                     test->camera->transform.GetGlobalTranslation(),
                                     test->cameraAttributes->fieldOfView,
                                     test->device->viewRectPosition,
                                     {}};
                for (u32 i = 0; i < 4; ++i)
                    record.subView[i] = test->cameraAttributes->subViewWindow[i];
                test->passes.push_back(record);
            },
            this);
    }
    // The records of one pass, in order.
    std::vector<PassRecord> Of(u32 pass) const
    {
        // The result is empty when the pass did not run. As a view reports the opaque pass once,
        // the size for that pass is the number of views drawn.
        std::vector<PassRecord> out;
        for (const PassRecord &record : passes)
        {
            if (record.pass == pass)
                out.push_back(record);
        }
        return out;
    }
    std::vector<PassRecord> passes;
};

TEST_F(RendererFrameTest, ConstructionBuildsResourcesAndSubObjects)
{
    // Fatal, because the next lines read through the pointer.
    ASSERT_NE(renderer->defaultMaterial, nullptr);
    EXPECT_EQ(renderer->defaultMaterial->emissive, 0xFF00FFFFu);
    EXPECT_EQ(renderer->secondPassMaterial->diffuse, 0x000000FFu);
    GFXMaterial *sky = renderer->skyMaterial;
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->emissive, 0x7F7F7FFFu);
    EXPECT_EQ(sky->ambient, 0x000000FFu);
    EXPECT_EQ(sky->diffuse, 0x000000FFu);
    EXPECT_EQ(sky->specular, 0x000000FFu);
    EXPECT_EQ(sky->addressingMode, 1);
    EXPECT_EQ(sky->filteringMode, 4);
    EXPECT_EQ(sky->blendingMode, 1);
    // Both bits are masked out together, so the check fails if either of them is set.
    EXPECT_EQ(sky->GetFlags1() & (GFXMaterial::kFlagDepthWrite | 0x400u), 0u) << "no depth writes, no fog";
    EXPECT_NE(sky->GetFlags1() & GFXMaterial::kFlagTwoSided, 0u);
    for (GFXMaterial *material :
         {renderer->helperMaterial, renderer->terrainMaterial, renderer->oceanMaterial})
        EXPECT_NE(material, nullptr);
    ASSERT_NE(renderer->boxMesh, nullptr);
    EXPECT_EQ(renderer->boxMesh->GetSubsetCount(), 6u) << "one subset per sky box face";
    // The bounding volumes are brought up to date before the box is read, because the size check
    // below relies on it.
    renderer->boxMesh->UpdateBoundingVolumes();
    const BoundingBox &box = renderer->boxMesh->GetBoundingBox();
    EXPECT_FLOAT_EQ(box.max.x - box.min.x, 10.0f);
    // Room for at least 128 entries is reserved in each list at construction, before any frame has
    // been drawn.
    for (Array<RendererDrawEntry> *list :
         {&renderer->opaqueList, &renderer->transparentList, &renderer->particleList1,
          &renderer->particleList2, &renderer->trailList1, &renderer->trailList2})
        EXPECT_GE(list->capacity, 128u);
    // Until a view is set up, the frustum holds the same placeholder plane (0, 1, 0, 0)
    // throughout.
    for (const Plane &plane : renderer->viewFrustum.planes)
        EXPECT_TRUE(plane.a == 0.0f && plane.b == 1.0f && plane.c == 0.0f && plane.d == 0.0f);
    EXPECT_NE(renderer->GetOverlayEffect(), nullptr);
    EXPECT_NE(renderer->GetShadowManager(), nullptr);
    EXPECT_NE(renderer->GetHUDManager(), nullptr);
    EXPECT_NE(renderer->GetOcclusionManager(), nullptr);
    EXPECT_NE(renderer->GetReflectionManager(), nullptr);
    EXPECT_EQ(renderer->editorHelpers, nullptr) << "the player has no editor helper block";
    EXPECT_FALSE(renderer->RenderEditorHelpers(camera));
    // A new renderer draws neither bars nor fade.
    RendererOverlayEffect *overlay = renderer->GetOverlayEffect();
    EXPECT_EQ(overlay->GetFadeMode(), 0u);
    EXPECT_EQ(overlay->GetLetterboxMode(), 0u);
    EXPECT_EQ(overlay->GetFadeColor(), 0u);
    EXPECT_EQ(overlay->GetFadeFactor(), 0.0f);
    // The setters return true on success. The chain stops at the first failure, and the getters
    // below then show how far it came.
    EXPECT_TRUE(overlay->SetFadeColor(0x11223344u) && overlay->SetFadeFactor(0.5f) &&
                overlay->SetLetterboxMode(2) && overlay->SetFadeMode(1));
    EXPECT_EQ(overlay->GetFadeColor(), 0x11223344u);
    EXPECT_EQ(overlay->GetFadeFactor(), 0.5f);
    EXPECT_EQ(overlay->GetLetterboxMode(), 2u);
    EXPECT_EQ(overlay->GetFadeMode(), 1u);
}

TEST_F(RendererFrameTest, FramesSkipTheSubObjectsThatCouldNotBeMade)
{
    PlaceShape({0.0f, 0.0f, 0.0f});
    PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 5.0f}, 0xFFFFFFFFu, 0x1 | 0x2 | 0x4);
    // The pointers are kept so that the renderer has its sub-objects back at the end. The checks
    // in between are EXPECT and not ASSERT, because a fatal failure would leave the test before
    // they are restored.
    RendererOverlayEffect *overlay = renderer->overlayEffect;
    RendererShadowManager *shadows = renderer->shadowManager;
    RendererHUDManager *hud = renderer->hudManager;
    RendererOcclusionManager *occlusion = renderer->occlusionManager;
    RendererReflectionManager *reflections = renderer->reflectionManager;
    renderer->overlayEffect = nullptr;
    renderer->shadowManager = nullptr;
    renderer->hudManager = nullptr;
    renderer->occlusionManager = nullptr;
    renderer->reflectionManager = nullptr;
    scene->backgroundColor = 0x204060FFu;
    // Two rounds, each with a plain and a stereo frame, so that a list that is filled but not
    // emptied would grow visibly.
    for (u32 frame = 0; frame < 2; ++frame)
    {
        EXPECT_TRUE(renderer->RenderFrame(scene, true));
        EXPECT_TRUE(renderer->RenderStereoFrame(scene, 0.2f, 0.5f, 1, true));
    }
    // One shape gives one entry even after several frames, so the opaque list is rebuilt for a
    // view and not appended to.
    EXPECT_EQ(renderer->opaqueList.count, 1u) << "the scene is drawn all the same";
    EXPECT_EQ(Pixel(1, 1), (std::vector<u8>{0x20, 0x40, 0x60, 0xFF}));
    EXPECT_EQ(cameraAttributes->occlusionCandidates.count, 0u) << "no candidate piles up";
    // Called directly as well, since it must cope with a null overlay effect on its own.
    renderer->DrawLetterbox();
    renderer->overlayEffect = overlay;
    renderer->shadowManager = shadows;
    renderer->hudManager = hud;
    renderer->occlusionManager = occlusion;
    renderer->reflectionManager = reflections;
}

TEST_F(RendererFrameTest, FramesClearWithTheBackgroundOrTheDefault)
{
    // Without a scene: the default background, black.
    ASSERT_TRUE(renderer->RenderFrame(nullptr, true));
    // The default colour is opaque, hence the alpha of 255.
    EXPECT_EQ(Pixel(5, 5), (std::vector<u8>{0, 0, 0, 255}));
    EXPECT_EQ(renderer->GetScene(), nullptr);
    // With a scene: its background colour.
    scene->backgroundColor = 0x204060FFu;
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(Pixel(60, 60), (std::vector<u8>{0x20, 0x40, 0x60, 0xFF}));
    EXPECT_EQ(renderer->GetScene(), scene);
}

TEST_F(RendererFrameTest, FadeModeTwoDrawsNothingAtAll)
{
    // The painted pattern can be recomputed for any pixel with TestFrame::Colour, so the test can
    // tell an untouched window from one cleared to some colour.
    TestFrame::Paint(kSize, kSize);
    renderer->GetOverlayEffect()->SetFadeMode(2);
    PlaceShape({0.0f, 0.0f, 0.0f});
    Observe();
    // A frame suppressed by the fade still counts as a success.
    EXPECT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_TRUE(passes.empty()) << "no view";
    u8 rgb[3];
    // One pixel near each corner is enough to notice a clear, which would cover the whole window.
    for (u32 y : {2u, 62u})
    {
        for (u32 x : {2u, 62u})
        {
            TestFrame::Colour(x, y, kSize, kSize, rgb);
            EXPECT_EQ(Pixel(x, y), (std::vector<u8>{rgb[0], rgb[1], rgb[2], 255})) << "not even a clear";
        }
    }
}

TEST_F(RendererFrameTest, LitShapeIsDrawnOverTheBackground)
{
    scene->backgroundColor = 0x102030FFu;
    scene->ambientColor = 0x404040FFu;
    GFXMaterial *material = NewMaterial(0x404040FFu);
    material->ambient = 0x808080FFu;
    PlaceShape({0.0f, 0.0f, 0.0f}, material);
    // Shining along its -Z axis onto the face that looks at the camera.
    PlaceLight(ObjectLightAttributes::kTypeDirectional, {0.0f, 0.0f, 5.0f});
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // The three lists still hold the frame's only view after it ends, so they can be inspected
    // here.
    EXPECT_EQ(renderer->visibleShapes.count, 1u);
    EXPECT_EQ(renderer->lights.count, 1u);
    EXPECT_EQ(renderer->opaqueList.count, 1u);
    // The shape does not reach the corner, which shows the background without any lighting.
    EXPECT_EQ(Pixel(0, 0), (std::vector<u8>{0x10, 0x20, 0x30, 0xFF}));
    // 2 x (ambient 0x80 x 0x40 / 255 + N.L 1 x white x diffuse 0x40), the programs' doubling.
    const u32 expected = 2 * (0x80 * 0x40 / 255 + 0x40);
    const std::vector<u8> centre = Pixel(kSize / 2, kSize / 2);
    for (u32 c = 0; c < 3; ++c)
        EXPECT_NEAR(centre[c], expected, 2);
    // The list's end leaves no stream, material or light bound.
    EXPECT_EQ(device->vertexBuffer, nullptr);
    // A material left bound would carry over into whatever is drawn next.
    EXPECT_EQ(device->material, nullptr);
    EXPECT_EQ(device->directionalLights.count, 0u);
}

TEST_F(RendererFrameTest, ViewPassesRunInTheirOrder)
{
    Observe();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    std::vector<u32> order;
    for (const PassRecord &record : passes)
        order.push_back(record.pass);
    // The occlusion trigger runs even for an empty opaque list, after it.
    const std::vector<u32> expected = {
        Renderer::kPassTerrain,          Renderer::kPassResetTerrainState, Renderer::kPassOpaque,
        Renderer::kPassOcclusionQueries, Renderer::kPassCaptureScreen,     Renderer::kPassShadows,
        Renderer::kPassCurves,           Renderer::kPassEffectsFirst,      Renderer::kPassOcean,
        Renderer::kPassTransparent,      Renderer::kPassVegetation,        Renderer::kPassEffectsLast,
        Renderer::kPassPostEffects};
    // Comparing the whole vectors checks order and number at once. The thirteen passes are
    // reported once each, although this test places nothing for them to draw.
    EXPECT_EQ(order, expected);
}

TEST_F(RendererFrameTest, TheTerrainSeesThroughTheCurrentCameraBeforeTheScene)
{
    // Without a terrain nothing is listed.
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(scene->terrainViewpoints.count, 0u);

    // 2 x 2 flat chunks of 16 around the origin, under the camera at (0, 0, 10).
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    // i % 2 picks the column and i / 2 the row. Chunk 0 starts at (-16, -16) and chunk 3 at (0,
    // 0), so the four together cover -16 to 16 on both axes.
    for (u32 i = 0; i < 4; ++i)
    {
        u32 index = 0;
        ASSERT_TRUE(terrain->AddChunk(index));
        const f32 x = (f32)(i % 2) * 16.0f - 16.0f, z = (f32)(i / 2) * 16.0f - 16.0f;
        terrain->SetChunkBoundingBox(index, {{x, -1.0f, z}, {x + 16.0f, 1.0f, z + 16.0f}});
        // The position is the middle of the chunk: half of 16 from the corner of its box.
        terrain->SetChunkPosition(index, {x + 8.0f, 0.0f, z + 8.0f});
    }
    // The order matters: chunks are placed first, then the bounds are computed, and the tree is
    // built last from the finished terrain.
    terrain->ComputeBounds();
    ASSERT_TRUE(terrain->GetChunkTree().Build(terrain));
    // The draw list as the first pass of the view finds it.
    struct Seen
    {
        Terrain *terrain;
        std::vector<u32> entries;
    } seen = {terrain, {}};
    // This observer ignores the pass id, so the first element is the state at the view's very
    // first pass. It points to a local, which has to live until the last frame of this test.
    renderer->SetPassObserver(
        [](void *context, u32)
        {
            Seen *s = static_cast<Seen *>(context);
            s->entries.push_back(s->terrain->GetChunkTree().GetDrawEntryCount());
        },
        &seen);
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(seen.entries.empty());
    EXPECT_GT(seen.entries.front(), 0u) << "the tree chose its nodes before the first pass";
    EXPECT_EQ(scene->terrainViewpoints.count, 0u) << "the current camera is borrowed for the frame";

    // A listed viewpoint is used as it is and stays listed: far away, it draws the root.
    Object *far = Place(Object::kAttributeCamera, {5000.0f, 0.0f, 5000.0f});
    // The new object's global transform must be current before the terrain measures distances from
    // it.
    scene->UpdateObjectTransforms();
    // Add returns the index of the new element, and 0xFFFFFFFF stands for failure.
    ASSERT_NE(scene->terrainViewpoints.Add(far), 0xFFFFFFFFu);
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // From thousands of units away a single node stands for all four chunks.
    EXPECT_EQ(terrain->GetChunkTree().GetDrawEntryCount(), 1u);
    ASSERT_EQ(scene->terrainViewpoints.count, 1u);
    EXPECT_EQ(scene->terrainViewpoints.items[0], far);
    // The list is emptied by its count, so the scene no longer refers to this object as a
    // viewpoint.
    scene->terrainViewpoints.count = 0;
}

TEST_F(RendererFrameTest, StereoEyesTakeTheirHalvesAndTheCameraComesBack)
{
    Observe();
    const Vector3 start = camera->transform.GetGlobalTranslation();
    const f32 aspect = cameraAttributes->aspectRatioScale;
    // Mode 1 splits the target by y, with the left eye at 0.5 and the right one at 0. Mode 2
    // splits it by x, with the left eye first.
    const struct
    {
        u8 mode;
        GFXViewport left, right;
    } rows[] = {{1, {0.0f, 0.5f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f, 0.5f}},
                {2, {0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(int(row.mode));
        // Records of the previous mode would otherwise be counted as further eyes.
        passes.clear();
        ASSERT_TRUE(renderer->RenderStereoFrame(scene, 0.2f, 0.5f, row.mode, true));
        const std::vector<PassRecord> views = Of(Renderer::kPassOpaque);
        ASSERT_EQ(views.size(), 2u);
        for (u32 eye = 0; eye < 2; ++eye)
        {
            const GFXViewport &want = eye == 0 ? row.left : row.right;
            const GFXViewport &got = views[eye].viewport;
            EXPECT_TRUE(got.x == want.x && got.y == want.y && got.width == want.width &&
                        got.height == want.height);
        }
        // With a separation of 0.2 the left eye moves by -0.1. The right eye then moves +0.2 from
        // there and ends at +0.1.
        EXPECT_NEAR(views[0].camera.x, start.x - 0.1f, 1e-5f) << "left: -separation / 2";
        EXPECT_NEAR(views[1].camera.x, start.x + 0.1f, 1e-5f) << "right: then +separation";
        // The camera was moved in steps, so its place may differ by rounding. The aspect scale is
        // compared exactly.
        const Vector3 end = camera->transform.GetGlobalTranslation();
        EXPECT_NEAR(end.x, start.x, 1e-6f);
        EXPECT_EQ(cameraAttributes->aspectRatioScale, aspect);
        EXPECT_EQ(cameraAttributes->stereoConvergence, 0.0f);
        EXPECT_EQ(cameraAttributes->stereoEyeOffset, 0.0f);
        EXPECT_EQ(device->stereoEye, 0);
        EXPECT_EQ(renderer->stereoMode, 0u);
        EXPECT_EQ(renderer->GetHUDManager()->GetScale2D(), 1.0f);
    }
}

TEST_F(RendererFrameTest, InterlacedStereoEyesNeverClear)
{
    // A small shape that only the left eye sees: the eyes stand 20 units apart and converge
    // far away.
    scene->backgroundColor = 0x000000FFu;
    scene->ambientColor = 0xFFFFFFFFu;
    GFXMaterial *material = NewMaterial(0x000000FFu);
    material->ambient = 0xFFFFFFFFu;
    // With a separation of 20 the left eye stands at x = -10, straight in front of the shape. The
    // right eye at x = +10 has it far off to the side.
    PlaceShape({-10.0f, 0.0f, 0.0f}, material);
    struct StencilSeen
    {
        u32 enable, ref, func;
    };
    std::vector<StencilSeen> seen;
    // The state is taken from the pending block at the opaque pass. It can be checked there even
    // on a window that has no stencil bits.
    renderer->SetPassObserver(
        [](void *context, u32 pass)
        {
            if (pass != Renderer::kPassOpaque)
                return;
            const GFXRenderStates &pending = GFXDeviceState::GetCurrent()->pending;
            static_cast<std::vector<StencilSeen> *>(context)->push_back(
                {pending.stencilEnable, pending.stencilRef, pending.stencilFunc});
        },
        &seen);
    for (u8 mode : {3, 4})
    {
        SCOPED_TRACE(int(mode));
        seen.clear();
        // Painting first makes a skipped clear visible: the corner would keep the pattern instead
        // of turning black.
        TestFrame::Paint(kSize, kSize);
        ASSERT_TRUE(renderer->RenderStereoFrame(scene, 20.0f, 1000.0f, mode, true));
        // The left eye's shape survives the right eye's frame.
        const std::vector<u8> centre = Pixel(kSize / 2, kSize / 2);
        // The left eye draws first. A clear at the start of the right eye's frame would wipe this
        // pixel, since the right eye does not draw the shape there.
        EXPECT_GT(centre[0], 0x80);
        EXPECT_EQ(Pixel(1, 1), (std::vector<u8>{0, 0, 0, 255})) << "cleared once, before the eyes";
        ASSERT_EQ(seen.size(), 2u);
        for (u32 eye = 0; eye < 2; ++eye)
        {
            EXPECT_EQ(seen[eye].enable, 1u);
            EXPECT_EQ(seen[eye].func, u32(kGFXCompareEqual));
            // Both eyes use the same equality test and differ only in the reference: 0 for the
            // left eye, 1 for the right.
            EXPECT_EQ(seen[eye].ref, eye) << "the right eye draws where the pattern wrote 1";
        }
        // Without stencil bits the states never reach GL.
        GLint bits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &bits);
        if (bits == 0)
        {
            EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        }
    }
    // Without clear nothing is cleared at all.
    TestFrame::Paint(kSize, kSize);
    // The last argument switches off the clear that the loop above relied on, so the corner, which
    // the shape does not cover, must still show the pattern.
    ASSERT_TRUE(renderer->RenderStereoFrame(scene, 20.0f, 1000.0f, 3, false));
    u8 rgb[3];
    TestFrame::Colour(1, 1, kSize, kSize, rgb);
    EXPECT_EQ(Pixel(1, 1), (std::vector<u8>{rgb[0], rgb[1], rgb[2], 255}));
}

TEST_F(RendererFrameTest, CameraRenderMapsAreDrawnAndSecondaryViews)
{
    scene->backgroundColor = 0x204060FFu;
    scene->ambientColor = 0xFFFFFFFFu;
    GFXMaterial *material = NewMaterial(0x000000FFu);
    material->ambient = 0x808080FFu;
    PlaceShape({0.0f, 0.0f, 0.0f}, material);
    Object *mapCamera = Place(Object::kAttributeCamera, {0.0f, 0.0f, 10.0f});
    mapCamera->flags |= Object::kFlagVisible;
    ObjectCameraAttributes *mapAttributes =
        static_cast<ObjectCameraAttributes *>(mapCamera->GetAttribute(Object::kKindCamera));
    GFXRenderMap *map = static_cast<GFXRenderMap *>(
        kernel->GetResourceFactory()->CreateTemporaryResource(kResourceRenderMap));
    ASSERT_NE(map, nullptr);
    owned.push_back(map);
    // The size is set before Recreate, which builds the map's texture from it.
    map->SetWidth(32);
    map->SetHeight(32);
    ASSERT_TRUE(map->Recreate());
    mapAttributes->SetRenderMap(map);
    Observe();
    // Without framebuffers the map's view is drawn into the window and copied out. A map of 32
    // pixels in a window of 64 takes 0.5 of it in each direction.
    const struct
    {
        const char *what;
        u8 framebuffers;
        GFXViewport viewport;
    } rows[] = {{"framebuffer", 1, {0.0f, 0.0f, 1.0f, 1.0f}},
                {"copied from the viewport's corner", 0, {0.0f, 0.0f, 0.5f, 0.5f}}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.what);
        // The capability is overridden for one round to choose the path. It is put back to 1 after
        // the loop.
        device->caps.hasFramebuffers = row.framebuffers;
        passes.clear();
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        const std::vector<PassRecord> views = Of(Renderer::kPassOpaque);
        ASSERT_EQ(views.size(), 2u) << "the map's view, then the scene's";
        const GFXViewport &got = views[0].viewport;
        EXPECT_TRUE(got.x == row.viewport.x && got.y == row.viewport.y && got.width == row.viewport.width &&
                    got.height == row.viewport.height)
            << got.width << " x " << got.height;
        // The map's view narrowed the viewport in the second round, and the frame must leave it
        // whole again.
        EXPECT_EQ(device->GetMainRenderTarget()->viewport.width, 1.0f) << "restored";
        const Bytes pixels = FrameTextureReader::ReadLevel(map->GetTexture()->GetDeviceName(), 32, 32, 0);
        ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
        // The first texel lies in a corner of the map, outside the shape, and shows the scene's
        // background colour.
        EXPECT_EQ(pixels[0], 0x20);
        EXPECT_EQ(pixels[1], 0x40);
        EXPECT_EQ(pixels[2], 0x60);
        // Row 16, column 16 of 32 x 32 texels with 4 bytes each gives the byte offset (16 x 32 +
        // 16) x 4 = 2112.
        const u8 *centre = &pixels[(16 * 32 + 16) * 4];
        EXPECT_GT(centre[0], 0x60) << "the lit shape in the middle of the map";
    }
    device->caps.hasFramebuffers = 1;
    // The current camera draws into its map, so the scene's view through it is secondary:
    // no occlusion queries, no candidates.
    scene->SetActiveCamera(mapCamera);
    passes.clear();
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // Still two views, one into the map and one of the scene, both through the same camera.
    EXPECT_EQ(Of(Renderer::kPassOpaque).size(), 2u);
    EXPECT_TRUE(Of(Renderer::kPassOcclusionQueries).empty());
    EXPECT_EQ(mapAttributes->occlusionCandidates.count, 0u);
    // The camera lets go of the map before the test ends. The map itself is held in owned.
    mapAttributes->SetRenderMap(nullptr);
}

TEST_F(RendererFrameTest, CaptureHelpersSetAndRestoreTheView)
{
    Observe();
    // The four numbers are the two corners of the region, from (0.25, 0.5) to (0.75, 1.0). The
    // camera's sub-view window takes all four, and the device's view rectangle starts at the first
    // corner.
    ASSERT_TRUE(renderer->RenderFrameRegion(scene, 0.25f, 0.5f, 0.75f, 1.0f, true));
    ASSERT_EQ(Of(Renderer::kPassOpaque).size(), 1u);
    const PassRecord region = Of(Renderer::kPassOpaque)[0];
    EXPECT_EQ(region.viewRectPosition.x, 0.25f);
    EXPECT_EQ(region.viewRectPosition.y, 0.5f);
    EXPECT_EQ(region.subView[0], 0.25f);
    EXPECT_EQ(region.subView[3], 1.0f);
    // The region applies to one frame only: afterwards the view rectangle and the sub-view window
    // span 0 to 1 again.
    EXPECT_EQ(device->viewRectPosition.x, 0.0f);
    EXPECT_EQ(device->viewRectSize.x, 1.0f);
    EXPECT_EQ(cameraAttributes->subViewWindow[0], 0.0f);
    EXPECT_EQ(cameraAttributes->subViewWindow[2], 1.0f);

    // A capture twice the window's size in each direction takes 2 x 2 tiles.
    passes.clear();
    GFXPixelBuffer *out = nullptr;
    // The first argument counts pixels, not bytes: the capture is twice kSize in each direction.
    ASSERT_TRUE(GFXPixelBuffer::Create(2 * kSize * 2 * kSize, 2, &out));
    scene->backgroundColor = 0x11AA33FFu;
    EXPECT_TRUE(renderer->RenderTiledCapture(scene, 2 * kSize, 2 * kSize, out));
    EXPECT_EQ(Of(Renderer::kPassOpaque).size(), 4u);
    // The very last pixel of the buffer belongs to the last tile, so the right colour here shows
    // that the tiles were put together up to the end.
    const u8 *last = out->data + (u64(2 * kSize) * 2 * kSize - 1) * 4;
    EXPECT_EQ(last[0], 0x11);
    EXPECT_EQ(last[1], 0xAA);
    // This buffer is released before out is reused for the next one, or the pointer to it would be
    // lost.
    out->Release();
    // An output that cannot hold the capture is refused before any tile.
    passes.clear();
    // kSize pixels amount to one row of the window, far below the four windows the capture needs.
    ASSERT_TRUE(GFXPixelBuffer::Create(kSize, 2, &out));
    EXPECT_FALSE(renderer->RenderTiledCapture(scene, 2 * kSize, 2 * kSize, out));
    EXPECT_TRUE(passes.empty());
    out->Release();

    // A cube face turns the camera and widens its view for the frame only.
    passes.clear();
    const Quaternion rotation = camera->transform.rotation;
    const f32 fieldOfView = cameraAttributes->fieldOfView;
    ASSERT_TRUE(renderer->RenderCubeFace(scene, 1, true));
    ASSERT_EQ(Of(Renderer::kPassOpaque).size(), 1u);
    // The expected value is pi / 4, half of the 90 degrees that a cube face spans.
    EXPECT_FLOAT_EQ(Of(Renderer::kPassOpaque)[0].fieldOfView, 0.7853982f);
    EXPECT_EQ(cameraAttributes->fieldOfView, fieldOfView);
    EXPECT_EQ(camera->transform.rotation.w, rotation.w);
    // A panorama draws four strips.
    passes.clear();
    ASSERT_TRUE(renderer->RenderPanorama(scene));
    const std::vector<PassRecord> strips = Of(Renderer::kPassOpaque);
    ASSERT_EQ(strips.size(), 4u);
    // The strips lie side by side, a quarter of the target's width apart: 0, 0.25, 0.5 and 0.75.
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(strips[i].viewport.x, 0.25f * f32(i));
    EXPECT_EQ(device->GetMainRenderTarget()->viewport.width, 1.0f);
}
} // namespace

namespace
{
using RendererOverlayTest = RendererFixture;

// The overlay is drawn through whole frames, with a scene and without one. The settings persist on
// the overlay effect between frames, so the steps below build on each other and the modes are
// reset at the end.
TEST_F(RendererOverlayTest, LetterboxBarsAndFade)
{
    scene->backgroundColor = 0x808080FFu;
    RendererOverlayEffect *overlay = renderer->GetOverlayEffect();
    // Mode 1: bars over the top and bottom tenths; mode 2: over the left and right ones.
    const struct
    {
        u32 mode;
        // A tenth of 64 pixels is about 6, so 1 and 62 fall inside the bars, while 16, 32 and 48
        // are clear of them. Each row checks one bar and one point beside it.
        u32 barX, barY, clearX, clearY;
    } rows[] = {{1, 32, 62, 32, 48}, {1, 32, 1, 62, 32}, {2, 1, 32, 32, 62}, {2, 62, 32, 16, 32}};
    for (const auto &row : rows)
    {
        overlay->SetLetterboxMode(row.mode);
        ASSERT_TRUE(renderer->RenderFrame(scene, true));
        EXPECT_EQ(Pixel(row.barX, row.barY), (std::vector<u8>{0, 0, 0, 255})) << row.mode;
        EXPECT_EQ(Pixel(row.clearX, row.clearY)[0], 0x80) << row.mode;
    }
    overlay->SetLetterboxMode(0);
    // Fade mode 1 draws the fade colour over the frame at the factor.
    overlay->SetFadeColor(0xFF0000FFu);
    overlay->SetFadeFactor(1.0f);
    overlay->SetFadeMode(1);
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // Only a change from the grey is required, not an exact blend.
    EXPECT_NE(Pixel(32, 32), (std::vector<u8>{0x80, 0x80, 0x80, 0xFF}));
    // A frame without scene still draws the bars and the fade over its clear.
    overlay->SetFadeFactor(0.0f);
    // Fade mode 1 is still on here, so the grey centre checked below shows that a factor of 0
    // draws nothing visible.
    overlay->SetLetterboxMode(1);
    // A frame without a scene has no background colour of its own and clears with this default.
    renderer->SetDefaultBackgroundColor(0x808080FFu);
    ASSERT_TRUE(renderer->RenderFrame(nullptr, true));
    EXPECT_EQ(Pixel(32, 62), (std::vector<u8>{0, 0, 0, 255}));
    EXPECT_EQ(Pixel(32, 32), (std::vector<u8>{0x80, 0x80, 0x80, 0xFF})) << "a fade of factor 0";
    overlay->SetFadeFactor(1.0f);
    ASSERT_TRUE(renderer->RenderFrame(nullptr, true));
    EXPECT_NE(Pixel(32, 32), (std::vector<u8>{0x80, 0x80, 0x80, 0xFF}));
    overlay->SetLetterboxMode(0);
    overlay->SetFadeMode(0);
}

// The draw fits a texture into the window by its aspect and fills the rest with black. The pixels
// are checked after each direct call, with no frame around it.
TEST_F(RendererOverlayTest, FullScreenTexturesAreLetterboxedByTheirAspect)
{
    GFXTexture *wide = GFXTexture::CreateTemporary();
    ASSERT_NE(wide, nullptr);
    owned.push_back(wide);
    // 32 bytes hold 4 x 2 texels of 4 bytes. The 2 x 2 texture below needs only 16 of them and
    // uses the same buffer.
    std::vector<u8> white(4 * 4 * 2, 0xFF);
    ASSERT_TRUE(wide->CreateColor(4, 2, 0, 0, 0, white.data(), 3, 1));
    // Twice as wide as the square window: a band of half the height in the middle.
    renderer->DrawFullScreenTexture(wide);
    // At 2:1 the picture takes 32 of the 64 rows, from 16 to 47, so row 2 lies in the black part.
    EXPECT_EQ(Pixel(32, 2), (std::vector<u8>{0, 0, 0, 255})) << "black above and below";
    EXPECT_GT(Pixel(32, 32)[0], 0x70) << "the texture in the middle";
    GFXTexture *square = GFXTexture::CreateTemporary();
    owned.push_back(square);
    ASSERT_TRUE(square->CreateColor(2, 2, 0, 0, 0, white.data(), 3, 1));
    renderer->DrawFullScreenTexture(square);
    EXPECT_GT(Pixel(32, 2)[0], 0x70) << "as wide as the window: the whole screen";
    // Null is allowed: the black quad is still drawn and covers the white texture of the previous
    // call.
    renderer->DrawFullScreenTexture(nullptr);
    EXPECT_EQ(Pixel(32, 32), (std::vector<u8>{0, 0, 0, 255})) << "only the black quad";
    // The letterboxing must not leave a changed viewport behind.
    EXPECT_EQ(device->GetMainRenderTarget()->viewport.width, 1.0f);
}

TEST_F(RendererOverlayTest, AnOverlayMovieShowsItsPictureFullScreen)
{
    // Two frames and no sound channels are enough, as the test shows a single paused picture.
    MovieTest::MovieSettings settings;
    settings.frames = 2;
    settings.channels = 0;
    ASSERT_TRUE(WriteData("overlay.ogg", MovieTest::WriteMovie(settings)));
    MOVMovie *movie = DeviceContext::Get().movieDevice->CreateExternalMovie(String("overlay.ogg"));
    ASSERT_NE(movie, nullptr);
    // The first frame becomes ready some time after the movie is created, so the test waits for
    // it. The assertion after the wait catches the case where it did not arrive.
    testwait::Until([&] { return movie->IsFrameReady(); });
    ASSERT_TRUE(movie->IsFrameReady());
    // Paused, the waiting frame is uploaded at the draw.
    movie->Pause();
    renderer->DrawFullScreenMovie(movie);
    // 4:3 in the square window: black bands above and below the picture (rows 8 to 55).
    EXPECT_EQ(Pixel(32, 2), (std::vector<u8>{0, 0, 0, 255}));
    // At 4:3 the picture is 64 x 3 / 4 = 48 rows high, leaving 8 black rows on either side. Rows 2
    // and 61 lie in those bands.
    EXPECT_EQ(Pixel(32, 61), (std::vector<u8>{0, 0, 0, 255}));
    // The pattern's bright square in the picture's top-left quarter: luma 235 with
    // Cb 170 and Cr 100 converts to about (195, 241, 255); below it the first bar is dark.
    const std::vector<u8> square = Pixel(6, 50), bar = Pixel(6, 14);
    // Red is 235 + 1.402 x (100 - 128), about 196, and green 235 - 0.344 x 42 + 0.714 x 28, about
    // 241. The wide tolerance allows for losses in the encoded movie.
    EXPECT_NEAR(square[0], 195, 24);
    EXPECT_NEAR(square[1], 241, 24);
    // Blue would be 235 + 1.772 x 42, about 309, and is clamped to 255, so a lower limit is
    // enough.
    EXPECT_GT(square[2], 230);
    // Rows count from the bottom, so y = 14 lies in the lower part of the picture, well away from
    // the bright square at y = 50.
    EXPECT_LT(bar[1], 60);
    movie->Release();
}
} // namespace
