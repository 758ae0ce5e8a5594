// The full-screen effect passes on the headless device: the neutral state of BeginEffectPass,
// the quad over the viewport, blend kinds, the formulas of six passes against numpy, the
// clamps and rounding of the distortion and outline passes, the passes without program text
// and the geometry passes.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "EffectPassReferenceData.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLStateCalls.h"
#include "HeadlessDeviceFixture.h"

namespace
{
// Each test draws into the small headless window and then looks at cached state, at uniforms or at
// pixels read back. Textures made through the helpers belong to the fixture until TearDown, and
// Pass brackets a draw with the begin and end that the device expects.
class EffectPassTest : public HeadlessDeviceFixture
{
  protected:
    void SetUp() override
    {
        // The base has to run first, since the device used on the next line comes from it.
        HeadlessDeviceFixture::SetUp();
        target = device->GetMainRenderTarget();
        ASSERT_NE(target, nullptr);
        ClearWindow(0x000000FFu);
    }
    void TearDown() override
    {
        // The fixture holds one reference to each texture and gives it back before the base is
        // torn down.
        for (GFXTexture *texture : textures)
            texture->Release();
        HeadlessDeviceFixture::TearDown();
    }

    // Colours are 0xRRGGBBAA. The viewport is set back to the full target so that the clear
    // reaches every pixel; a test that wants a smaller viewport has to set it again after this
    // call.
    void ClearWindow(u32 rgba)
    {
        target->viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        device->Clear(true, true, false, true, rgba, true, true, true, true);
    }

    // A window-sized texture whose texel (x, y) the reference script knows.
    GFXTexture *PatternTexture()
    {
        std::vector<u8> texels(size_t(kWidth) * kHeight * 4);
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x)
            {
                // The products wrap at 256 just as in the expected values of the tests, so texel
                // (16, 8) has red (592 + 88) % 256 = 168. Different factors for x and y make a
                // shifted or flipped image show up.
                u8 *t = &texels[(size_t(y) * kWidth + x) * 4];
                t[0] = u8((37 * x + 11 * y) % 256);
                t[1] = u8((13 * x + 71 * y) % 256);
                t[2] = u8((5 * x + 29 * y + 100) % 256);
                t[3] = 255;
            }
        return Texture(kWidth, kHeight, texels.data());
    }
    GFXTexture *Texture(u16 width, u16 height, const u8 *rgba)
    {
        // The checks here are EXPECT, because ASSERT cannot be used in a function that returns a
        // value. The texture is entered in the list so that TearDown releases it.
        GFXTexture *texture = GFXTexture::CreateTemporary();
        EXPECT_NE(texture, nullptr);
        EXPECT_TRUE(texture->CreateColor(width, height, GFXTexture::kUsageStatic, 0, 0, rgba, 3, 1));
        textures.push_back(texture);
        return texture;
    }

    // Reads one pixel, with y counted from the bottom as OpenGL does, and drops alpha, so tests
    // compare colour only.
    static std::vector<int> Pixel(int x, int y)
    {
        u8 rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    // All four channels of the whole window, for comparing two states byte by byte.
    static std::vector<u8> Window()
    {
        std::vector<u8> pixels(size_t(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The uniform of the program the last pass drew with.
    std::vector<f32> Uniform(const char *name) const
    {
        // A value of -9 marks components the query did not write: a uniform with fewer than four
        // components, or a name that was not found, leaves them in place.
        f32 value[4] = {-9, -9, -9, -9};
        const GLint location = glGetUniformLocation(GLuint(lastProgram), name);
        EXPECT_GE(location, 0) << name;
        glGetUniformfv(GLuint(lastProgram), location, value);
        return {value[0], value[1], value[2], value[3]};
    }
    // Runs one pass between a begin and an end; remembers its program.
    bool Pass(const std::function<bool()> &pass)
    {
        // The end call is made even when the pass returns false, so a refused pass does not leave
        // the device inside an effect pass.
        EXPECT_TRUE(device->BeginEffectPass());
        const bool drawn = pass();
        // The program is taken from the state cache before the end call, while it is still the one
        // the pass selected. Uniform reads from it later.
        lastProgram = state->program;
        EXPECT_TRUE(device->EndEffectPass());
        // Waits until the drawing is complete before a test reads pixels.
        glFinish();
        return drawn;
    }

    GFXRenderTarget *target = nullptr;
    std::vector<GFXTexture *> textures;
    // Zero until the first call of Pass; draws made directly between begin and end do not update
    // it.
    u32 lastProgram = 0;
};

TEST_F(EffectPassTest, BeginSetsTheNeutralFullScreenState)
{
    // A light, depth test, blending and another address mode are set first, so that the checks
    // below prove a reset and not merely defaults that were there anyway.
    GFXLight light = {kGFXLightDirectional, 0, {0, 0, 1}, 1.0f, 0xFFFFFFFFu};
    ASSERT_TRUE(device->AddLight(&light));
    state->Set(&GFXRenderStates::depthTestEnable, 1u);
    state->Set(&GFXRenderStates::blendEnable, 1u);
    state->SetStage(1, &GFXStageStates::addressU, 19u);

    ASSERT_TRUE(device->BeginEffectPass());
    EXPECT_EQ(device->insideEffectPass, 1u);
    EXPECT_EQ(device->directionalLights.count, 0u);
    EXPECT_EQ(device->vertexBuffer, device->quadVertexBuffer);
    // Four vertices are enough for the full-screen quad, and no index buffer is bound for it.
    EXPECT_EQ(device->quadVertexBuffer->GetUsedCount(), 4u);
    EXPECT_EQ(device->indexBuffer, nullptr);
    const GFXRenderStates &s = state->pending;
    EXPECT_EQ(s.fillMode, u32(kGFXFillSolid));
    EXPECT_EQ(s.colorSource, u32(kGFXColorSourceMaterial));
    EXPECT_EQ(s.colorWriteMask, 15u);
    EXPECT_EQ(s.depthTestEnable, 0u);
    EXPECT_EQ(s.depthWriteEnable, 0u);
    EXPECT_EQ(s.blendEnable, 0u);
    // The blend factors are put in place although blending is off.
    EXPECT_EQ(s.blendSrc, u32(kGFXBlendSrcAlpha));
    EXPECT_EQ(s.blendDst, u32(kGFXBlendInvSrcAlpha));
    EXPECT_EQ(s.cullEnable, 0u);
    EXPECT_EQ(s.lightingEnable, 0u);
    EXPECT_EQ(s.depthFunc, u32(kGFXCompareLessEqual));
    // Limited by both the units the device has and the stages the cache holds, whichever is
    // smaller.
    for (u32 i = 0; i < device->caps.maxTextureUnits && i < GFXDeviceState::kStageCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(state->stages[i].texture, 0u);
        EXPECT_EQ(state->stages[i].states.addressU, 21u);
        EXPECT_EQ(state->stages[i].states.addressV, 21u);
        EXPECT_EQ(state->stages[i].states.mipFilter, 26u);
        EXPECT_EQ(state->stages[i].states.filter, 30u);
        EXPECT_EQ(state->stages[i].states.texGenMode, 31u);
    }
    // The unit quad covers clip space: (0, 0) -> (-1, -1), (1, 1) -> (1, 1).
    const Vector3 low = device->modelMatrix.TransformPoint({0, 0, 0});
    const Vector3 high = device->modelMatrix.TransformPoint({1, 1, 0});
    EXPECT_EQ(low.x, -1.0f);
    EXPECT_EQ(low.y, -1.0f);
    EXPECT_EQ(high.x, 1.0f);
    EXPECT_EQ(high.y, 1.0f);
    ASSERT_TRUE(device->EndEffectPass());
    EXPECT_EQ(device->insideEffectPass, 0u);
    // Ending the pass also unbinds the quad, so ordinary drawing afterwards has to bind its own
    // vertex buffer.
    EXPECT_EQ(device->vertexBuffer, nullptr);
}

TEST_F(EffectPassTest, TheQuadCoversExactlyTheViewportAndShowsTheTextureUnderIt)
{
    // A colour pass inside (0.25, 0.25, 0.5, 0.5): red there, the clear colour elsewhere.
    target->viewport = {0.25f, 0.25f, 0.5f, 0.5f};
    ASSERT_TRUE(Pass([&] { return device->DrawColorPass(0xFF0000FFu, 0, 1.0f); }));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            // The viewport in pixels on the 64 x 32 window: x from 0.25 x 64 = 16 up to 48, y from
            // 0.25 x 32 = 8 up to 24, the upper ends not included.
            const bool inside = x >= 16 && x < 48 && y >= 8 && y < 24;
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            ASSERT_EQ(Pixel(x, y), (inside ? std::vector<int>{255, 0, 0} : std::vector<int>{0, 0, 0}))
                << x << ", " << y;
        }

    // A copy of a window-sized texture in the same viewport reads the texels under it.
    ClearWindow(0x000000FFu);
    GFXTexture *pattern = PatternTexture();
    target->viewport = {0.25f, 0.25f, 0.5f, 0.5f};
    ASSERT_TRUE(Pass([&] { return device->DrawCopyPass(pattern, false); }));
    // Rows 8 and 23 and columns 16 and 47 are the outermost ones inside the viewport, where an
    // offset of one pixel would show first.
    for (int y : {8, 13, 23})
        for (int x : {16, 30, 47})
        {
            // The copy must not squeeze the whole texture into the viewport: pixel (x, y) has to
            // show texel (x, y), so the expected value uses window coordinates.
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const std::vector<int> expected = {(37 * x + 11 * y) % 256, (13 * x + 71 * y) % 256,
                                               (5 * x + 29 * y + 100) % 256};
            const std::vector<int> actual = Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(actual[c], expected[c], 1);
        }
    // One pixel to the left of the first column and one to the right of the last must still be
    // black.
    EXPECT_EQ(Pixel(15, 8), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Pixel(48, 23), (std::vector<int>{0, 0, 0}));
}

TEST_F(EffectPassTest, TheColourPassScalesEveryByteAndSaturates)
{
    const struct
    {
        // Alpha is scaled like the other bytes, and fractions are cut off: 0xFF x 0.5 = 127.5
        // gives 0x7F. Doubling 0x80 gives 256, which saturates to 0xFF, and a NaN factor counts as
        // 0.
        u32 color;
        f32 factor;
        u32 expected;
    } cases[] = {{0x80FF40C8u, 0.5f, 0x407F2064u},
                 {0x80FF40C8u, 2.0f, 0xFFFF80FFu},
                 {0x10203040u, 0.0f, 0x00000000u},
                 {0x10203040u, NAN, 0x00000000u}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << " x " << c.factor);
        // Begin and end are called directly instead of through Pass, because the pending state is
        // checked between them.
        ASSERT_TRUE(device->BeginEffectPass());
        ASSERT_TRUE(device->DrawColorPass(c.color, 1, c.factor));
        EXPECT_EQ(state->pending.emissiveColor, c.expected);
        EXPECT_EQ(state->pending.baseColor, c.expected);
        device->EndEffectPass();
    }
    // Halved grey reads back halved.
    ASSERT_TRUE(Pass([&] { return device->DrawColorPass(0xC8643CFFu, 0, 1.0f); }));
    // Kind 3 multiplies the source by the target colour and the target by the source colour, and
    // the sum is twice their product. The factor 0.5 first turns (200, 100, 60) into (100, 50,
    // 30), so red becomes 200 x 2 x 100 / 255, about 157, green about 39 and blue about 14.
    ASSERT_TRUE(Pass([&] { return device->DrawColorPass(0xC8643CFFu, 3, 0.5f); }));
    const std::vector<int> halved = Pixel(10, 10);
    // The 2x multiply of (100, 50, 30): target x 2 x colour.
    EXPECT_NEAR(halved[0], std::min(255.0, 200 * 2 * 100 / 255.0), 2);
    EXPECT_NEAR(halved[1], 100 * 2 * 50 / 255.0, 2);
    EXPECT_NEAR(halved[2], 60 * 2 * 30 / 255.0, 2);
}

TEST_F(EffectPassTest, BlendKindsFollowTheirFactor)
{
    const struct
    {
        // Kinds 0 and 1 need no blending at a factor of 1 or more in these cases, since the source
        // then replaces the target; below 1 they switch it on. Kinds 2 to 4 blend even at 1, and
        // the unknown kind 9 leaves blending off.
        u8 kind;
        f32 factor;
        u32 enabled, source, destination;
    } cases[] = {
        {0, 1.0f, 0, 0, 0},
        {0, 2.0f, 0, 0, 0},
        {0, 0.5f, 1, kGFXBlendSrcAlpha, kGFXBlendZero},
        {1, 1.0f, 0, 0, 0},
        {1, 0.25f, 1, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
        {2, 1.0f, 1, kGFXBlendZero, kGFXBlendSrcColor},
        {3, 1.0f, 1, kGFXBlendDstColor, kGFXBlendSrcColor},
        {4, 1.0f, 1, kGFXBlendSrcAlpha, kGFXBlendOne},
        {9, 0.5f, 0, 0, 0},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.factor);
        ASSERT_TRUE(device->BeginEffectPass());
        ASSERT_TRUE(device->DrawColorPass(0xFFFFFFFFu, c.kind, c.factor));
        EXPECT_EQ(state->pending.blendEnable, c.enabled);
        // With blending off the factors have no effect, so the zeros in those rows are not
        // compared.
        if (c.enabled)
        {
            EXPECT_EQ(state->pending.blendSrc, c.source);
            EXPECT_EQ(state->pending.blendDst, c.destination);
        }
        device->EndEffectPass();
    }
    // Kind 1 with 0.25 cross-fades white over black by a quarter.
    ClearWindow(0x000000FFu);
    ASSERT_TRUE(Pass([&] { return device->DrawColorPass(0xFFFFFFFFu, 1, 0.25f); }));
    // The factor counts twice: it scales the colour bytes and also the alpha that the blend
    // multiplies them by. White thus arrives as 255 x 0.25 x 0.25, about 16, not 64.
    EXPECT_NEAR(Pixel(5, 5)[0], 0.25 * 0.25 * 255, 2);
}

TEST_F(EffectPassTest, PassFormulasMatchTheReference)
{
    GFXTexture *pattern = PatternTexture();
    // The shadow tint pass takes no colour argument, so the colour is set on the device before the
    // cases run.
    device->shadowColor = 0x4080BFFFu;
    const struct
    {
        const char *name;
        std::function<bool()> pass;
        const EffectPassSample *samples;
        size_t count;
        // The colour the target holds before the pass. The shadow tint samples start from grey
        // 0xC0, the others from black.
        u32 clear;
    } cases[] = {
        {"monochrome", [&] { return device->DrawMonochromePass(pattern, 0, 1.0f, 1.0f, 0.8f, 0.5f); },
         kMonochromeSamples, sizeof(kMonochromeSamples) / sizeof(EffectPassSample), 0x000000FFu},
        {"greyscale", [&] { return device->DrawGreyscalePass(pattern, 0, 1.0f); }, kGreyscaleSamples,
         sizeof(kGreyscaleSamples) / sizeof(EffectPassSample), 0x000000FFu},
        {"contrast", [&] { return device->DrawContrastPass(pattern, 0, 0.5f); }, kContrastSamples,
         sizeof(kContrastSamples) / sizeof(EffectPassSample), 0x000000FFu},
        {"bright", [&] { return device->DrawBrightPass(pattern, 0, 1.0f, 0.5f, 0.7f); }, kBrightSamples,
         sizeof(kBrightSamples) / sizeof(EffectPassSample), 0x000000FFu},
        {"texture", [&] { return device->DrawTexturePass(pattern, 0, 1.0f); }, kTextureSamples,
         sizeof(kTextureSamples) / sizeof(EffectPassSample), 0x000000FFu},
        {"shadow tint", [&] { return device->DrawShadowTintPass(pattern); }, kShadowTintSamples,
         sizeof(kShadowTintSamples) / sizeof(EffectPassSample), 0xC0C0C0FFu},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from its own clear colour, so nothing of the previous image can remain
        // under it.
        ClearWindow(c.clear);
        ASSERT_TRUE(Pass(c.pass));
        // Guards against a sample table that is empty or cut short, with which the loop below
        // would pass while checking little or nothing.
        ASSERT_GT(c.count, 20u);
        for (size_t i = 0; i < c.count; ++i)
        {
            const EffectPassSample &s = c.samples[i];
            const std::vector<int> actual = Pixel(s.x, s.y);
            // A tolerance of 2 leaves room for rounding in the shader and the framebuffer; alpha
            // is not part of the samples.
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_NEAR(actual[channel], s.rgb[channel], 2)
                    << s.x << ", " << s.y << " channel " << channel;
        }
    }
}

TEST_F(EffectPassTest, BlurOffsetsDistortionClampsAndOutlineWidths)
{
    // A texture of width 0 puts every tap on the same texel.
    GFXTexture *empty = GFXTexture::CreateTemporary();
    // Made without the Texture helper, so it has to be entered for release by hand. It never gets
    // an image, which is why its width is 0.
    textures.push_back(empty);
    ASSERT_EQ(empty->GetWidth(), 0u);
    ASSERT_TRUE(Pass([&] { return device->DrawHorizontalBlurPass(empty, 0, 1.0f); }));
    // All offsets must be plain zeros, not the infinities that dividing by a width of 0 would
    // give.
    EXPECT_EQ(Uniform("uVPCustom0"), (std::vector<f32>{0, 0, 0, 0}));
    GFXTexture *pattern = PatternTexture();
    ASSERT_TRUE(Pass([&] { return device->DrawVerticalBlurPass(pattern, 0, 0.5f); }));
    // The taps lie 0.75, 1.75 and 2.75 texels away, divided by the texture's height of 32. These
    // quotients are exact in binary, so the vectors can be compared without a tolerance.
    EXPECT_EQ(Uniform("uVPCustom0"), (std::vector<f32>{0.75f / 32, 1.75f / 32, 2.75f / 32, 0}));
    // The factor is handed to the shader in all four components.
    EXPECT_EQ(Uniform("uFPCustom1"), (std::vector<f32>{0.5f, 0.5f, 0.5f, 0.5f}));
    // Skipped blurs draw nothing.
    EXPECT_FALSE(device->DrawHorizontalBlurPassChecked(pattern, 0, 1.0f, true));
    EXPECT_FALSE(device->DrawVerticalBlurPassChecked(pattern, 0, 1.0f, true));

    // Tiling to 0.1..1000, frequency to 0..10, amplitude to 0..1.
    device->elapsedTime = 1.0f;
    const struct
    {
        // The arguments come as amplitude, frequency, tiling, while the uniform holds tiling
        // twice, then frequency, then amplitude. The first row exceeds every upper limit, the
        // second falls below every lower one and the third is inside and keeps its values.
        f32 amplitude, frequency, tiling;
        std::vector<f32> expected;
    } distortions[] = {
        {3.0f, 50.0f, 5000.0f, {1000.0f, 1000.0f, 10.0f * 6.2831855f, 1.0f}},
        {-1.0f, -2.0f, 0.01f, {0.1f, 0.1f, 0.0f, 0.0f}},
        {0.5f, 1.0f, 4.0f, {4.0f, 4.0f, 6.2831855f, 0.5f}},
    };
    for (const auto &d : distortions)
    {
        ASSERT_TRUE(Pass(
            [&]
            { return device->DrawDistortionPass(pattern, 0, 1.0f, d.amplitude, d.frequency, d.tiling); }));
        // With elapsedTime at 1 the third component is the clamped frequency times 2 pi: 50 is cut
        // to 10 and gives about 62.83.
        const std::vector<f32> actual = Uniform("uFPCustom0");
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(actual[i], d.expected[i]) << i;
    }

    // Widths round to whole pixels, at least one; the threshold stays at 0.005 or more.
    const struct
    {
        // 1.5 rounds to 2 and 3.4 to 3. 0.2 would round to 0 and is raised to 1, so the outline
        // does not vanish; NaN ends at 1 as well.
        f32 width, threshold;
        f32 pixels, expectedThreshold;
    } outlines[] = {
        {1.5f, 0.001f, 2, 0.005f}, {0.2f, 0.1f, 1, 0.1f}, {NAN, 0.0f, 1, 0.005f}, {3.4f, 0.2f, 3, 0.2f}};
    for (const auto &o : outlines)
    {
        SCOPED_TRACE(o.width);
        ASSERT_TRUE(Pass(
            [&]
            {
                return device->DrawDepthOutlinePass(0xFF0000FFu, 1, 0.5f, o.threshold, o.width, 1.0f, 10.0f,
                                                    pattern, 1.0f, 100.0f);
            }));
        // The width is passed as a fraction of the target, separately for each axis: 2 pixels are
        // 2 / 64 across and 2 / 32 up, which keeps the outline equally thick in both directions.
        EXPECT_FLOAT_EQ(Uniform("uFPCustom3")[0], o.pixels / kWidth);
        EXPECT_FLOAT_EQ(Uniform("uFPCustom3")[1], o.pixels / kHeight);
        EXPECT_FLOAT_EQ(Uniform("uFPCustom2")[3], o.expectedThreshold);
    }
}

TEST_F(EffectPassTest, TheDistortionMapClampsOrRepeatsItsMap)
{
    GFXTexture *pattern = PatternTexture();
    // Four texels of (127, 127, 0, 255), the byte value that stands for no offset in either
    // direction.
    const u8 neutral[4 * 4] = {127, 127, 0, 255, 127, 127, 0, 255, 127, 127, 0, 255, 127, 127, 0, 255};
    GFXTexture *map = Texture(2, 2, neutral);
    // Without a map the pass refuses to draw, though the source texture is there.
    EXPECT_FALSE(Pass(
        [&] { return device->DrawDistortionMapPass(pattern, 0, 1.0f, 1.0f, nullptr, 0, 0, 1, 1, 1, 1); }));
    for (u8 addressing : {1, 0, 2})
    {
        SCOPED_TRACE(int(addressing));
        // Declared inside the loop and before the pass begins, so each addressing value is judged
        // by its own list of calls.
        GLStateCalls calls;
        ASSERT_TRUE(device->BeginEffectPass());
        ASSERT_TRUE(
            device->DrawDistortionMapPass(pattern, 0, 1.0f, 1.0f, map, 0, 0, 1, 1, addressing, addressing));
        const bool clamp = addressing == 1;
        // The strings are glTexParameteri on GL_TEXTURE_2D for GL_TEXTURE_WRAP_S, with
        // GL_CLAMP_TO_EDGE for addressing 1 and GL_REPEAT for 0 and 2.
        EXPECT_TRUE(calls.Has(clamp ? "glTexParameteri(0xde1, 0x2802, 0x812f)"
                                    : "glTexParameteri(0xde1, 0x2802, 0x2901)"));
        // Afterwards stage 1 is empty and clamped again.
        EXPECT_EQ(state->stages[1].texture, 0u);
        // Stage 1 has to return to the neutral values of BeginEffectPass, or a later pass in the
        // same bracket would inherit the map's addressing.
        EXPECT_EQ(state->stages[1].states.addressU, 21u);
        EXPECT_EQ(state->stages[1].states.addressV, 21u);
        device->EndEffectPass();
    }
    // A neutral map (127 / 255 x 2 - 0.99607843 is no offset) leaves the image in place.
    ASSERT_TRUE(
        Pass([&] { return device->DrawDistortionMapPass(pattern, 0, 1.0f, 1.0f, map, 0, 0, 1, 1, 1, 1); }));
    // Texel (20, 10) has red 850 % 256 = 82, so a shift by a single texel to the side, 37 more or
    // less, would fall far outside the tolerance.
    EXPECT_NEAR(Pixel(20, 10)[0], (37 * 20 + 11 * 10) % 256, 3);
}

TEST_F(EffectPassTest, PassesWithoutProgramTextReturnFalseAndLeaveTheTarget)
{
    GFXTexture *pattern = PatternTexture();
    // Fills the window with the pattern first, so that a stray draw would change something that
    // the snapshot can show.
    ASSERT_TRUE(Pass([&] { return device->DrawCopyPass(pattern, false); }));
    const std::vector<u8> before = Window();
    Matrix44 identity;
    identity.SetIdentity();
    const struct
    {
        const char *name;
        std::function<bool()> pass;
    } cases[] = {
        {"velocity blur",
         [&] { return device->DrawVelocityBlurPass(pattern, 0, 1.0f, pattern, identity, identity); }},
        {"ambient occlusion",
         [&] { return device->DrawAmbientOcclusionPass(0xFFFFFFFFu, 0, 0.5f, 0.5f, pattern, 1.0f, 10.0f); }},
        {"depth from texture", [&] { return device->DrawDepthFromTexturePass(pattern); }},
        {"colour and depth", [&] { return device->DrawColorAndDepthPass(pattern, pattern); }},
        {"stencil write", [&] { return device->DrawStencilWritePass(pattern, 0.5f); }},
        {"stencil test", [&] { return device->DrawStencilTestPass(pattern, pattern); }},
        {"stencil combine", [&] { return device->DrawStencilCombinePass(pattern, pattern); }},
        {"square root", [&] { return device->DrawSquareRootPass(pattern); }},
        {"luma to alpha", [&] { return device->DrawLumaToAlphaPass(pattern); }},
        {"edge smoothing", [&] { return device->DrawEdgeSmoothingPass(pattern); }},
        // Null textures.
        {"null copy", [&] { return device->DrawCopyPass(nullptr, false); }},
        {"null blur", [&] { return device->DrawHorizontalBlurPass(nullptr, 0, 1.0f); }},
        {"null composite", [&] { return device->DrawBloomCompositePass(pattern, 0, 1.0f, nullptr, 1.0f); }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        // Taken anew for every case; neither the refused pass nor the begin and end around it may
        // count a draw call.
        const u32 draws = device->frameStatistics.drawCalls;
        EXPECT_FALSE(Pass(c.pass));
        EXPECT_EQ(device->frameStatistics.drawCalls, draws);
        // The whole window is compared, alpha included, so even a partial draw would be noticed.
        EXPECT_EQ(Window(), before);
    }
}

TEST_F(EffectPassTest, GeometryPassesDrawTrianglesAndRebindTheQuad)
{
    GFXTexture *pattern = PatternTexture();
    // Two triangles over the left half of the target, in unit-quad space.
    GFXVertexBuffer *buffer = nullptr;
    // Format 20 is filled below with five floats for each vertex, packed without gaps: x, y, z,
    // then u, v.
    ASSERT_TRUE(GFXVertexBuffer::Create(20, 0, 0, 6, &buffer));
    ASSERT_TRUE(buffer->Lock(kGFXLockWrite, 0, 0, 0));
    // Each u and v equals the vertex's x and y, so the triangles show the part of the texture that
    // lies under them, as the quad does.
    const f32 vertices[6][5] = {{0, 0, 0, 0, 0}, {0.5f, 0, 0, 0.5f, 0}, {0.5f, 1, 0, 0.5f, 1},
                                {0, 0, 0, 0, 0}, {0.5f, 1, 0, 0.5f, 1}, {0, 1, 0, 0, 1}};
    std::memcpy(buffer->GetLockPointer(), vertices, sizeof(vertices));
    buffer->Unlock();
    // Only after this does the buffer count as holding six vertices to draw, which make the two
    // triangles expected below.
    buffer->SetUsedCount(6);

    // Missing geometry is refused before the triangle counter is read, so these calls have no part
    // in the difference checked below.
    EXPECT_FALSE(Pass([&] { return device->DrawScreenBufferPass(pattern, nullptr); }));
    EXPECT_FALSE(Pass([&] { return device->DrawScreenMeshPass(pattern, nullptr); }));
    ASSERT_TRUE(device->BeginEffectPass());
    const u32 triangles = device->frameStatistics.triangles;
    ASSERT_TRUE(device->DrawScreenBufferPass(pattern, buffer));
    // Six vertices drawn as triangles: two.
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveTriangles);
    EXPECT_EQ(device->frameStatistics.triangles, triangles + 2);
    // The pass puts the quad back with its four vertices, so another full-screen pass can follow
    // before EndEffectPass.
    EXPECT_EQ(device->vertexBuffer, device->quadVertexBuffer);
    EXPECT_EQ(device->quadVertexBuffer->GetUsedCount(), 4u);
    device->EndEffectPass();
    // Pass is not used here, so the wait before reading pixels has to be made by hand.
    glFinish();
    // The left half shows the texture, the right half the clear colour.
    EXPECT_NEAR(Pixel(10, 10)[1], (13 * 10 + 71 * 10) % 256, 2);
    // Half of the 64 columns are covered, 0 to 31, so column 50 keeps the black from SetUp.
    EXPECT_EQ(Pixel(50, 10), (std::vector<int>{0, 0, 0}));
    // The buffer is not in the fixture's list, so the test gives back its own reference.
    buffer->Release();
}
} // namespace
