// The environment a view prepares: the main target's post effects from the scene and the
// camera, the background quad, the sky box around the camera and the fog; and a frame with
// bloom, colour levels and a sky box.
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Rendering/RendererFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Each test fills the scene and the camera attributes, calls a single set-up or draw step of the
// renderer, and reads the outcome from the target's effect slots, the device state or the pixels.
// Only the last test goes through RenderFrame, so the others depend on what SetUp puts in place.
class RendererEnvironmentTest : public RendererFixture
{
  protected:
    // A fatal assertion here makes gtest skip the test body, so the tests use target without
    // checking it again.
    void SetUp() override
    {
        RendererFixture::SetUp();
        target = device->GetMainRenderTarget();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->ResetPostEffects(true));
        // Assigned by hand because most tests call the set-up steps without RenderFrame, which
        // otherwise receives the scene as an argument.
        renderer->scene = scene;
    }
    // The colour is packed with red in the top byte, so 0x30A050FF becomes the bytes 30 A0 50 FF
    // in each texel. The texture goes into owned, and callers do not release it themselves.
    GFXTexture *SolidTexture(u32 rgba)
    {
        u8 texels[4 * 4 * 4];
        for (u32 i = 0; i < 16; ++i)
        {
            texels[4 * i] = u8(rgba >> 24);
            texels[4 * i + 1] = u8(rgba >> 16);
            texels[4 * i + 2] = u8(rgba >> 8);
            texels[4 * i + 3] = u8(rgba);
        }
        GFXTexture *texture = GFXTexture::CreateTemporary();
        EXPECT_NE(texture, nullptr);
        EXPECT_TRUE(texture->CreateColor(4, 4, GFXTexture::kUsageStatic, 0, 0, texels, 3, 1));
        owned.push_back(texture);
        return texture;
    }
    // The post-effect set-up of one main view; the chain then runs so that a scene capture
    // the set-up began ends.
    void PrepareEffects()
    {
        // The slots and parameters stay readable after the chain has run, which is why the tests
        // check them only once this method returns.
        renderer->SetupPostEffects(camera);
        target->ApplyPostEffects();
    }

    GFXRenderTarget *target = nullptr;
};

TEST_F(RendererEnvironmentTest, PostEffectSlotsFollowTheSceneAndTheCamera)
{
    // Bloom: a threshold of 1.0 keeps it off whatever the intensity.
    scene->bloomIntensity = 0.8f;
    scene->bloomThreshold = 1.0f;
    PrepareEffects();
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectBloom], 0);
    // Only the threshold turns the slot on here, as the intensity is still 0.8 from the first
    // half.
    scene->bloomThreshold = 0.5f;
    scene->bloomParameter3 = 2.0f;
    scene->bloomColoring = 0.25f;
    scene->bloomMotionBlurFactor = 0.1f;
    PrepareEffects();
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectBloom], 1);
    // Parameters 0 to 4 hold the bloom values in this order. They are copied and not computed, so
    // exact comparison of floats is right.
    const f32 bloom[5] = {0.8f, 0.5f, 2.0f, 0.25f, 0.1f};
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(target->GetEffectParameter(i), bloom[i]) << i;

    // Colour levels and the rest of the scene's slots, with their parameters.
    scene->colorLevelsFactor = 0.5f;
    scene->colorLevelsRed = 1.5f;
    scene->colorLevelsGreen = 1.25f;
    scene->colorLevelsBlue = 0.75f;
    // A negative contrast must still enable its slot, so the condition cannot be a plain "greater
    // than zero". The monochrome factor of exactly 0 is the off case.
    scene->colorContrast = -0.3f;
    scene->monochromeFilterFactor = 0.0f;
    PrepareEffects();
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectColorLevels], 1);
    EXPECT_EQ(target->GetEffectParameter(6), 1.5f);
    EXPECT_EQ(target->GetEffectParameter(8), 0.75f);
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectContrast], 1);
    EXPECT_EQ(target->GetEffectParameter(44), -0.3f);
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectMonochrome], 0);

    // Camera effects: motion blur, distortion, velocity blur with the camera's clip matrix.
    cameraAttributes->motionBlurFactor = 0.5f;
    cameraAttributes->distortionFactor = 1.0f;
    cameraAttributes->distortionAmplitude = 0.02f;
    cameraAttributes->velocityBlurFactor = 0.3f;
    // SetupView has to precede the effects: it brings the camera's view-projection matrix up to
    // date, and the velocity blur then hands that matrix to the target.
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    PrepareEffects();
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectMotionBlur], 1);
    EXPECT_EQ(target->GetEffectParameter(13), 0.5f);
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectDistortion], 1);
    EXPECT_EQ(target->GetEffectParameter(31), 0.02f);
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectVelocityBlur], 1);
    EXPECT_EQ(target->GetEffectParameter(47), 0.3f);
    // A bytewise comparison demands an exact copy of the matrix, not a recomputed one that is
    // merely close.
    EXPECT_EQ(0, std::memcmp(target->currentViewProjection.m, cameraAttributes->viewProjectionMatrix.m,
                             sizeof(Matrix44)));

    // Without a scene every slot is off.
    renderer->scene = nullptr;
    // The camera still carries its motion blur, distortion and velocity blur factors, so this also
    // shows that they do not act without a scene.
    PrepareEffects();
    for (u32 i = 0; i < GFXRenderTarget::kEffectCount; ++i)
        EXPECT_EQ(target->effectEnabled[i], 0) << i;
}

TEST_F(RendererEnvironmentTest, DepthBlurNeedsAFocusRangeInsideTheClipRange)
{
    // The target never supports depth blur on this device: the slot is written and refused,
    // so the parameters tell whether the condition held.
    cameraAttributes->depthBlurFactor = 0.5f;
    // A near distance of 1 and a far one of 101 give a range of 100, which keeps the normalised
    // focus values easy to follow.
    cameraAttributes->minViewDistance = 1.0f;
    cameraAttributes->maxViewDistance = 101.0f;
    const struct
    {
        f32 focusMin, focusMax;
        bool on;
    } cases[] = {{0.5f, 200.0f, false}, {1.0f, 101.0f, false}, {11.0f, 200.0f, true}, {0.0f, 51.0f, true}};
    // One end strictly inside the clip range is enough. 0.5..200 encloses the range and 1..101
    // equals it, so both are off; 11..200 starts inside and 0..51 ends inside, so both are on.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.focusMin << ".." << c.focusMax);
        // The marker -1 shows whether this round wrote the slot. Without it, the 0.5 of an earlier
        // round could pass for a fresh write.
        target->SetEffectParameter(18, -1.0f);
        cameraAttributes->depthBlurFocusRangeMin = c.focusMin;
        cameraAttributes->depthBlurFocusRangeMax = c.focusMax;
        PrepareEffects();
        EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectDepthBlur], 0);
        EXPECT_EQ(target->GetEffectParameter(18) == 0.5f, c.on);
        if (c.on)
        {
            // Focus distances are raised to at least 1.01 but not capped at the far end. For
            // 11..200 the results are 0.1 and 1.99; for 0..51 they are 0.0001 and 0.5.
            const f32 start = std::fmax(1.01f, c.focusMin), end = std::fmax(1.01f, c.focusMax);
            EXPECT_FLOAT_EQ(target->GetEffectParameter(19), (start - 1.0f) / 100.0f);
            EXPECT_FLOAT_EQ(target->GetEffectParameter(20), (end - 1.0f) / 100.0f);
            EXPECT_EQ(target->GetEffectParameter(21), 1.0f);
            EXPECT_EQ(target->GetEffectParameter(22), 101.0f);
        }
    }
}

TEST_F(RendererEnvironmentTest, TheDistortionMapTakesTexturesAndPixelMapsOnly)
{
    GFXTexture *map = SolidTexture(0x7F7F00FFu);
    cameraAttributes->distortionMapFactor = 1.0f;
    cameraAttributes->distortionMapAmplitude = 0.5f;
    cameraAttributes->distortionMapAddressingModeU = 1;
    // The setter also records the kind of map, which the next line checks, because the kind
    // decides whether the slot is enabled.
    cameraAttributes->SetDistortionMapTexture(map);
    ASSERT_EQ(cameraAttributes->distortionMapType, ObjectCameraAttributes::kMapTypeTexture);
    PrepareEffects();
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectDistortionMap], 1);
    EXPECT_EQ(target->distortionMapTexture, map);
    EXPECT_EQ(target->GetEffectParameter(56), 1.0f);
    EXPECT_EQ(target->GetEffectParameter(51), 0.5f);

    // The same object under another kind (render map, movie, texture clip): off, and the
    // reference goes.
    for (u8 kind : {2, 3, 4})
    {
        SCOPED_TRACE(int(kind));
        // Writing the kind directly leaves the texture attached, so only the kind can be the
        // reason for the slot going off.
        cameraAttributes->distortionMapType = kind;
        PrepareEffects();
        EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectDistortionMap], 0);
        EXPECT_EQ(target->distortionMapTexture, nullptr);
    }
    // The kind is valid again, which leaves the zero amplitude as the only cause for the slot to
    // stay off.
    cameraAttributes->distortionMapType = ObjectCameraAttributes::kMapTypeTexture;
    cameraAttributes->distortionMapAmplitude = 0.0f;
    PrepareEffects();
    EXPECT_EQ(target->effectEnabled[GFXRenderTarget::kPostEffectDistortionMap], 0);
    cameraAttributes->SetDistortionMapTexture(nullptr);
}

TEST_F(RendererEnvironmentTest, TheBackgroundCoversTheViewportAndTheMatricesComeBack)
{
    // No background texture is set yet, and the draw reports that with false.
    EXPECT_FALSE(renderer->DrawBackground());
    scene->SetBackgroundTexture(SolidTexture(0x30A050FFu));
    ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
    // Copies, not references: the draw works with matrices of its own, and these are compared with
    // the device's afterwards.
    const Matrix44 view = device->viewMatrix, projection = device->projectionMatrix;
    // Opaque black differs from the texture in red, green and blue, so a pixel the quad did not
    // reach cannot pass.
    device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
    ASSERT_TRUE(renderer->DrawBackground());
    // Colour 0x808080 is the neutral of the doubling overlay programs: the texture as it is.
    for (u32 y : {0u, 31u, 63u})
        for (u32 x : {0u, 40u, 63u})
        {
            const std::vector<u8> pixel = Pixel(x, y);
            EXPECT_NEAR(pixel[0], 0x30, 2) << x << ", " << y;
            EXPECT_NEAR(pixel[1], 0xA0, 2);
            EXPECT_NEAR(pixel[2], 0x50, 2);
        }
    EXPECT_EQ(0, std::memcmp(device->viewMatrix.m, view.m, sizeof(Matrix44)));
    EXPECT_EQ(0, std::memcmp(device->projectionMatrix.m, projection.m, sizeof(Matrix44)));
    scene->SetBackgroundTexture(nullptr);
}

TEST_F(RendererEnvironmentTest, ASkyBoxWithOnlyTheTopFaceDrawsOnlyThatFace)
{
    // A sky box without any face map is not drawn, and the call returns false.
    EXPECT_FALSE(renderer->DrawSkyBox(camera));
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxTop, SolidTexture(0xFF0000FFu));
    scene->skyBoxColor = 0xFFFFFFFFu;
    // The targets are offsets from the camera's own place, so each look is exactly up, level or
    // down.
    const Vector3 at = camera->transform.GetGlobalTranslation();
    // The up vector must not be parallel to the view direction. Looking along Y therefore takes an
    // up vector on the Z axis, and only the level look can use Y.
    struct
    {
        Vector3 target, up;
        bool red;
    } looks[] = {{{at.x, at.y + 10.0f, at.z}, {0.0f, 0.0f, -1.0f}, true},
                 {{at.x, at.y, at.z - 10.0f}, {0.0f, 1.0f, 0.0f}, false},
                 {{at.x, at.y - 10.0f, at.z}, {0.0f, 0.0f, 1.0f}, false}};
    for (const auto &look : looks)
    {
        SCOPED_TRACE(look.red);
        camera->transform.LookAt(look.target, look.up, 1.0f, 0);
        // The turned transform has to be updated before SetupView derives the view from it, or the
        // draw would still use the former direction.
        camera->UpdateTransforms(true);
        ASSERT_TRUE(renderer->SetupView(camera, nullptr, nullptr));
        device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
        // Read after the clear and just before the draw, so that the difference counts the sky box
        // alone.
        const u32 draws = device->frameStatistics.drawCalls;
        ASSERT_TRUE(renderer->DrawSkyBox(camera));
        // The count rises by one in all three looks: the face with a map is submitted even when it
        // is out of sight, and the five without one are skipped.
        EXPECT_EQ(device->frameStatistics.drawCalls, draws + 1) << "subset 4 only";
        const std::vector<u8> centre = Pixel(32, 32);
        // Looking up, the red face fills the centre. In the other two looks the centre must keep
        // the exact clear colour.
        if (look.red)
        {
            EXPECT_GT(centre[0], 200);
            EXPECT_LT(centre[1], 30);
        }
        else
            EXPECT_EQ(centre, (std::vector<u8>{0, 0, 0, 255}));
    }
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxTop, nullptr);
}

TEST_F(RendererEnvironmentTest, FogComesFromTheSceneUnlessTheReflectionPassSetIt)
{
    scene->fogDensity = 0.25f;
    scene->fogColor = 0x102030FFu;
    // 0x5 has bits 0 and 2 set and bit 1 clear, which is what the three flags read at the end
    // show: distance fog on, height fog off, fogFlag3 on.
    scene->fogFlags = 0x5;
    scene->heightFogLevel = 3.0f;
    scene->heightFogDensityFactor = 0.5f;
    scene->distanceFogStart = 7.0f;
    cameraAttributes->minViewDistance = 0.5f;
    cameraAttributes->maxViewDistance = 300.0f;

    // With the override set, SetupFog must leave the device's fog alone. The values below differ
    // from the scene's, so an overwrite would show.
    renderer->fogOverride = 1;
    device->fogDensity = 0.9f;
    device->fogColor = 0xABCDEFFFu;
    device->fogStart = 1.0f;
    renderer->SetupFog(camera);
    EXPECT_EQ(device->fogDensity, 0.9f);
    EXPECT_EQ(device->fogColor, 0xABCDEFFFu);
    EXPECT_EQ(device->fogStart, 1.0f);

    renderer->fogOverride = 0;
    renderer->SetupFog(camera);
    EXPECT_EQ(device->fogDensity, 0.25f);
    EXPECT_EQ(device->fogColor, 0x102030FFu);
    // The device's fog range comes from the camera's view distances, 0.5 to 300. The scene's
    // distanceFogStart of 7 goes to the renderer instead.
    EXPECT_EQ(device->fogStart, 0.5f);
    EXPECT_EQ(device->fogEnd, 300.0f);
    EXPECT_EQ(renderer->distanceFogOn, 1);
    EXPECT_EQ(renderer->heightFogOn, 0);
    EXPECT_EQ(renderer->fogFlag3, 1);
    EXPECT_EQ(renderer->heightFogLevel, 3.0f);
    EXPECT_EQ(renderer->heightFogDensityFactor, 0.5f);
    EXPECT_EQ(renderer->distanceFogStart, 7.0f);
}

TEST_F(RendererEnvironmentTest, AFrameWithBloomColourLevelsAndASkyBox)
{
    // Looking up at a grey top face: colour levels double it, bloom adds its glow.
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxTop, SolidTexture(0x404040FFu));
    scene->skyBoxColor = 0xFFFFFFFFu;
    const Vector3 at = camera->transform.GetGlobalTranslation();
    camera->transform.LookAt({at.x, at.y + 10.0f, at.z}, {0.0f, 0.0f, -1.0f}, 1.0f, 0);
    camera->UpdateTransforms(true);
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // The plain sky is measured, not assumed, and serves as the base for the two frames below.
    const int sky = Pixel(32, 32)[0];
    // A base near zero would make the doubling check pass for a black picture as well.
    EXPECT_GT(sky, 20);

    scene->colorLevelsFactor = 1.0f;
    scene->colorLevelsRed = scene->colorLevelsGreen = scene->colorLevelsBlue = 2.0f;
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_NEAR(Pixel(32, 32)[0], 2 * sky, 3);

    scene->bloomIntensity = 0.6f;
    // A threshold this low lets the grey sky contribute to the glow.
    scene->bloomThreshold = 0.01f;
    scene->bloomParameter3 = 1.0f;
    scene->bloomColoring = 1.0f;
    scene->bloomMotionBlurFactor = 0.0f;
    // The colour levels of 2 are still on. A measured sky of 64 would give (64 + 32) x 2 = 192,
    // and the expected value is capped at 255 because a channel holds no more.
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    // Bloom runs before the levels: (sky + sky x 0.5) x 2.
    EXPECT_NEAR(Pixel(32, 32)[0], std::min(255.0, 2 * 1.5 * sky), 6);
    scene->SetSkyBoxFaceMap(Scene::kSkyBoxTop, nullptr);
}
} // namespace
