// The post-effect chain of the main render target on the headless device: which effects a
// target supports, the blur textures and their log line, colour levels and the chain order
// on read-backs, the bloom recipe on a uniform scene, history after an effect was off, the
// scene capture and the effects that need a depth copy.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GLStateCalls.h"
#include "HeadlessDeviceFixture.h"

namespace
{
class PostEffectTest : public HeadlessDeviceFixture
{
  protected:
    void SetUp() override
    {
        HeadlessDeviceFixture::SetUp();
        target = device->GetMainRenderTarget();
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->ResetPostEffects(true));
    }

    void Fill(u32 rgba)
    {
        target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        device->Clear(true, true, false, true, rgba, true, true, true, true);
    }
    void Enable(u32 effect, std::initializer_list<std::pair<u32, f32>> parameters)
    {
        for (u32 i = 0; i < GFXRenderTarget::kEffectCount; ++i)
            target->SetEffectEnabled(i, i == effect);
        for (const auto &p : parameters)
            target->SetEffectParameter(p.first, p.second);
    }
    static std::vector<int> Pixel(int x, int y)
    {
        u8 rgba[4] = {};
        glFinish();
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static void ExpectNear(const std::vector<int> &actual, const std::vector<int> &expected, int tolerance)
    {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], tolerance) << "channel " << i;
    }
    // A pixel of a framebuffer's colour texture.
    std::vector<int> FramebufferPixel(u32 framebuffer, int x, int y)
    {
        EXPECT_TRUE(device->BindFramebuffer(framebuffer));
        const std::vector<int> pixel = Pixel(x, y);
        device->UnbindFramebuffer();
        return pixel;
    }

    GFXRenderTarget *target = nullptr;
};

TEST_F(PostEffectTest, SupportFollowsTheSizeAndTheDevice)
{
    const struct
    {
        u16 width, height;
        bool effects;
    } sizes[] = {{16, 16}, {15, 16}, {16, 15}, {64, 32}};
    for (const auto &size : sizes)
    {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        target->Resize(size.width, size.height);
        const bool effects = size.width > 15 && size.height > 15;
        for (u32 i = 0; i < GFXRenderTarget::kEffectCount; ++i)
        {
            // Depth-based effects never run here; colour levels and saturation always do.
            const bool depthBased = i == 5 || i == 6 || i == 8;
            const bool always = i == 1 || i == 2;
            EXPECT_EQ(target->effectSupported[i], always || (effects && !depthBased)) << i;
        }
    }
    // Without framebuffers only colour levels and saturation stay, and enabling another
    // effect leaves it off.
    device->caps.hasFramebuffers = 0;
    EXPECT_FALSE(target->ResetPostEffects(true));
    EXPECT_EQ(target->SetEffectEnabled(GFXRenderTarget::kPostEffectBloom, 1), 0);
    EXPECT_EQ(target->effectEnabled[0], 0);
    EXPECT_EQ(target->SetEffectEnabled(GFXRenderTarget::kPostEffectColorLevels, 1), 1);
    EXPECT_EQ(target->SetEffectEnabled(GFXRenderTarget::kPostEffectColorSaturation, 1), 1);
    device->caps.hasFramebuffers = 1;

    // Indices of 62 or more change nothing.
    const f32 last = target->GetEffectParameter(61);
    target->SetEffectParameter(62, 7.0f);
    target->SetEffectParameter(0xFFFFFFFFu, 7.0f);
    EXPECT_EQ(target->GetEffectParameter(61), last);
}

TEST_F(PostEffectTest, ResizingDropsTheEffectObjectsAndTheNextFrameRemakesThem)
{
    ASSERT_TRUE(target->Resize(1024, 600));
    ASSERT_TRUE(target->CreateBlurTextures());
    ASSERT_TRUE(target->CreateEffectColorTexture(0));
    EXPECT_EQ(target->blurTextures[4]->GetWidth(), 64u);
    EXPECT_EQ(target->blurTextures[4]->GetHeight(), 37u);
    ASSERT_TRUE(target->Resize(640, 480));
    for (GFXTexture *texture : target->blurTextures)
        EXPECT_EQ(texture, nullptr);
    for (u32 framebuffer : target->blurFramebuffers)
        EXPECT_EQ(framebuffer, 0u);
    EXPECT_EQ(target->effectColorTextures[0], nullptr);
    ASSERT_TRUE(target->CreateBlurTextures());
    const std::vector<std::string> lines = Lines(kLogRendering);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Created blur textures : 512x300, 256x150, 64x37"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Created blur textures : 320x240, 160x120, 40x30"),
              lines.end());
}

TEST_F(PostEffectTest, ColourLevelsScaleTheImageAndTheChainRestoresTheMatrices)
{
    Matrix44 view, view2, projection;
    view.SetIdentity();
    view.m[12] = 3.0f;
    view2.SetIdentity();
    view2.m[13] = -2.0f;
    projection.SetOrthographic({-4.0f, -2.0f}, {4.0f, 2.0f}, 0.5f, 9.0f, false);
    const struct
    {
        f32 level, factor;
        std::vector<int> expected;
    } cases[] = {{2.0f, 1.0f, {120, 200, 60}},
                 {0.0f, 1.0f, {0, 0, 0}},
                 {0.0f, 0.5f, {30, 50, 15}},
                 {1.0f, 1.0f, {60, 100, 30}}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " x " << c.factor);
        Fill(0x3C641EFFu);
        device->SetViewProjection(view, &view2);
        device->projectionMatrix = projection;
        Enable(GFXRenderTarget::kPostEffectColorLevels,
               {{5, c.factor}, {6, c.level}, {7, c.level}, {8, c.level}});
        ASSERT_TRUE(target->ApplyPostEffects());
        ExpectNear(Pixel(20, 10), c.expected, 2);
        EXPECT_EQ(0, std::memcmp(device->viewMatrix.m, view.m, sizeof(view.m)));
        EXPECT_EQ(0, std::memcmp(device->viewMatrix2.m, view2.m, sizeof(view2.m)));
        EXPECT_EQ(0, std::memcmp(device->projectionMatrix.m, projection.m, sizeof(projection.m)));
    }
}

TEST_F(PostEffectTest, TheChainRunsInItsOrder)
{
    // Levels double, saturation adds 0.2, contrast 1 maps t to 2t - 0.5, monochrome tints:
    // in that order a grey of 26 gives 52, 103, 78, then (78, 39, 20).
    Fill(0x1A1A1AFFu);
    Enable(GFXRenderTarget::kPostEffectColorLevels, {{5, 1.0f}, {6, 2.0f}, {7, 2.0f}, {8, 2.0f}});
    target->SetEffectEnabled(GFXRenderTarget::kPostEffectColorSaturation, 1);
    target->SetEffectEnabled(GFXRenderTarget::kPostEffectContrast, 1);
    target->SetEffectEnabled(GFXRenderTarget::kPostEffectMonochrome, 1);
    const std::pair<u32, f32> parameters[] = {{9, 1.0f},  {10, 0.2f}, {11, 0.2f}, {12, 0.2f}, {44, 1.0f},
                                              {14, 1.0f}, {15, 1.0f}, {16, 0.5f}, {17, 0.25f}};
    for (const auto &p : parameters)
        target->SetEffectParameter(p.first, p.second);
    ASSERT_TRUE(target->ApplyPostEffects());
    ExpectNear(Pixel(30, 20), {78, 39, 20}, 3);
}

TEST_F(PostEffectTest, BloomOnAUniformSceneAddsBothBlursByIntensity)
{
    // A uniform scene blurs to itself at every level: scene + s x I/3 + s x I/2. Above the
    // threshold nothing passes the bright pass.
    const struct
    {
        f32 passes, threshold;
        int expected;
    } cases[] = {{0.0f, 0.2f, 150}, {2.0f, 0.2f, 150}, {3.0f, 0.2f, 150},
                 {NAN, 0.2f, 150},  {1e9f, 0.2f, 150}, {1.0f, 0.6f, 100}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.passes << " " << c.threshold);
        Fill(0x646464FFu);
        Enable(GFXRenderTarget::kPostEffectBloom,
               {{0, 0.6f}, {1, c.threshold}, {2, c.passes}, {3, 1.0f}, {4, 0.0f}});
        ASSERT_TRUE(target->ApplyPostEffects());
        EXPECT_EQ(target->effectFlags & kEffectBloomHistoryInvalid, 0u);
        ExpectNear(Pixel(31, 15), {c.expected, c.expected, c.expected}, 3);
        ExpectNear(Pixel(0, 0), {c.expected, c.expected, c.expected}, 3);
        // The accumulation holds the blurs by intensity.
        const int accumulated = c.expected - 100;
        ExpectNear(FramebufferPixel(target->blurFramebuffers[0], 8, 4),
                   {accumulated, accumulated, accumulated}, 3);
    }
}

TEST_F(PostEffectTest, HistoryRestartsAfterAnEffectWasOff)
{
    // Bloom: a bright frame, a frame without bloom, then a black frame with half the history
    // kept: nothing of the bright frame may show.
    Fill(0xFFFFFFFFu);
    Enable(GFXRenderTarget::kPostEffectBloom, {{0, 1.0f}, {1, 0.2f}, {2, 1.0f}, {3, 1.0f}, {4, 0.5f}});
    ASSERT_TRUE(target->ApplyPostEffects());
    Enable(GFXRenderTarget::kPostEffectColorLevels, {{5, 0.0f}});
    ASSERT_TRUE(target->ApplyPostEffects());
    EXPECT_NE(target->effectFlags & kEffectBloomHistoryInvalid, 0u);
    Fill(0x000000FFu);
    Enable(GFXRenderTarget::kPostEffectBloom, {});
    ASSERT_TRUE(target->ApplyPostEffects());
    ExpectNear(Pixel(31, 15), {0, 0, 0}, 1);
    // With bloom on in the frame before, the history blends in.
    Fill(0xFFFFFFFFu);
    ASSERT_TRUE(target->ApplyPostEffects());
    Fill(0x000000FFu);
    ASSERT_TRUE(target->ApplyPostEffects());
    EXPECT_GT(Pixel(31, 15)[0], 20);

    // Motion blur: the first frame after a pause draws with alpha 0.
    Fill(0xFFFFFFFFu);
    Enable(GFXRenderTarget::kPostEffectMotionBlur, {{13, 0.5f}});
    ASSERT_TRUE(target->ApplyPostEffects());
    EXPECT_EQ(target->effectFlags & kEffectMotionBlurHistoryInvalid, 0u);
    Fill(0x000000FFu);
    ASSERT_TRUE(target->ApplyPostEffects());
    ExpectNear(Pixel(10, 10), {128, 128, 128}, 2);
    Enable(GFXRenderTarget::kPostEffectColorLevels, {{5, 0.0f}});
    ASSERT_TRUE(target->ApplyPostEffects());
    EXPECT_NE(target->effectFlags & kEffectMotionBlurHistoryInvalid, 0u);
    Fill(0x000000FFu);
    Enable(GFXRenderTarget::kPostEffectMotionBlur, {});
    ASSERT_TRUE(target->ApplyPostEffects());
    ExpectNear(Pixel(10, 10), {0, 0, 0}, 1);
}

TEST_F(PostEffectTest, OneCopyReadingEffectCapturesTheSceneWithoutACopy)
{
    kernel->SetClientFlag(1);
    if (!device->caps.hasDepthTextures)
        GTEST_SKIP() << "no depth textures: the scene capture needs one";
    // One effect: the scene goes into the first effect framebuffer and is read from there.
    Enable(GFXRenderTarget::kPostEffectContrast, {{44, 1.0f}});
    ASSERT_TRUE(target->PrepareSceneCapture());
    EXPECT_NE(target->effectFlags & kEffectSceneCaptured, 0u);
    device->Clear(true, true, false, true, 0x404040FFu, true, true, true, true);
    GLStateCalls calls;
    ASSERT_TRUE(target->ApplyPostEffects());
    EXPECT_EQ(calls.Count("glCopyTex"), 0u);
    // 2t - 0.5 of 0.25 is 0: black on the window.
    ExpectNear(Pixel(10, 10), {0, 0, 0}, 2);

    // Two effects: the window and one copy.
    Enable(GFXRenderTarget::kPostEffectContrast, {});
    target->SetEffectEnabled(GFXRenderTarget::kPostEffectMonochrome, 1);
    ASSERT_TRUE(target->PrepareSceneCapture());
    EXPECT_EQ(target->effectFlags & kEffectSceneCaptured, 0u);
    calls.Clear();
    ASSERT_TRUE(target->ApplyPostEffects());
    EXPECT_EQ(calls.Count("glCopyTex"), 2u);

    // Motion blur keeps the scene on the window.
    Enable(GFXRenderTarget::kPostEffectContrast, {});
    target->SetEffectEnabled(GFXRenderTarget::kPostEffectMotionBlur, 1);
    ASSERT_TRUE(target->PrepareSceneCapture());
    EXPECT_EQ(target->effectFlags & kEffectSceneCaptured, 0u);
}

TEST_F(PostEffectTest, EffectsThatNeedADepthCopyStopAtTheirPrologue)
{
    // Enabled by hand (this device never supports 5, 6 and 8): each runner fails, the chain
    // goes on and leaves the image alone.
    Fill(0x808080FFu);
    for (u32 effect : {5u, 6u, 8u, 10u})
        target->effectEnabled[effect] = 1;
    EXPECT_FALSE(target->RunDepthBlur());
    EXPECT_FALSE(target->RunAmbientOcclusion());
    EXPECT_FALSE(target->RunDepthOutline());
    EXPECT_FALSE(target->RunVelocityBlur());
    ASSERT_TRUE(target->ApplyDepthEffects());
    ASSERT_TRUE(target->ApplyPostEffects());
    ExpectNear(Pixel(10, 10), {128, 128, 128}, 1);
    EXPECT_EQ(target->effectFlags & kEffectDepthCopyCurrent, 0u);
}
} // namespace
