// GFXDevice::UpdateViewport: the pixel viewport and scissor from the main target's viewport,
// the flipped y axis, an offscreen framebuffer's size and the aspect ratio.
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace
{
// An 800 x 600 target whose cache is current (it has no window, so EGL is never asked).
class GFXDeviceViewportTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GFXDeviceState::SetDriverType(kGFXDriverGLES2);
        target = QEL_NEW(GFXRenderTarget, kMemTextures);
        ASSERT_NE(target, nullptr);
        target->state = QEL_NEW(GFXDeviceState, kMemMisc);
        ASSERT_NE(target->state, nullptr);
        target->Resize(800, 600);
        device.SetMainRenderTarget(target);
        ASSERT_EQ(GFXDeviceState::GetCurrent(), target->state);
        cache = target->state;
    }
    void TearDown() override
    {
        device.SetMainRenderTarget(nullptr);
        target->Release();
        GFXDeviceState::SetDriverType(kGFXDriverNone);
    }
    void ExpectCacheRectangle(s32 x, s32 y, s32 width, s32 height) const
    {
        EXPECT_EQ(cache->pending.viewportX, x);
        EXPECT_EQ(cache->pending.viewportY, y);
        EXPECT_EQ(cache->pending.viewportWidth, width);
        EXPECT_EQ(cache->pending.viewportHeight, height);
        EXPECT_EQ(cache->pending.scissorX, x);
        EXPECT_EQ(cache->pending.scissorY, y);
        EXPECT_EQ(cache->pending.scissorWidth, width);
        EXPECT_EQ(cache->pending.scissorHeight, height);
    }

    GFXDevice device;
    GFXRenderTarget *target = nullptr;
    GFXDeviceState *cache = nullptr;
};
} // namespace

TEST_F(GFXDeviceViewportTest, TheViewportIsTheTargetsFractionInPixels)
{
    target->viewport = {0.25f, 0.5f, 0.5f, 0.5f};
    device.UpdateViewport(1.0f);
    EXPECT_EQ(device.viewportX, 200);
    EXPECT_EQ(device.viewportY, 300);
    EXPECT_EQ(device.viewportWidth, 400);
    EXPECT_EQ(device.viewportHeight, 300);
    EXPECT_EQ(device.viewportWidthF, 400.0f);
    EXPECT_EQ(device.viewportHeightF, 300.0f);
    EXPECT_FLOAT_EQ(device.inverseViewportWidth, 1.0f / 400.0f);
    EXPECT_FLOAT_EQ(device.inverseViewportHeight, 1.0f / 300.0f);
    EXPECT_FLOAT_EQ(device.aspectRatio, 0.75f);
    ExpectCacheRectangle(200, 300, 400, 300);
    EXPECT_EQ(cache->dirtyFlags2, 0xFFFFFFFFu) << "a fresh cache is dirty everywhere";

    // A y axis running down puts the same rectangle at the other end.
    device.caps.flipViewportY = 1;
    target->viewport = {0.0f, 0.1f, 1.0f, 0.5f};
    device.UpdateViewport(2.0f);
    EXPECT_EQ(device.viewportY, 60) << "the device keeps the unflipped rectangle";
    ExpectCacheRectangle(0, 600 - 300 - 60, 800, 300);
    EXPECT_FLOAT_EQ(device.aspectRatio, 2.0f * 300.0f / 800.0f);
}

TEST_F(GFXDeviceViewportTest, TheAspectRatioFollowsTheFactorAndTheRotation)
{
    struct Case
    {
        u16 width, height;
        f32 factor;
        s16 rotation;
        f32 expected;
    };
    const Case cases[] = {{800, 600, 1.0f, 0, 0.75f},  {800, 400, 1.0f, 90, 2.0f},
                          {800, 400, 1.0f, -90, 2.0f}, {800, 400, 1.0f, 180, 0.5f},
                          {800, 600, 0.001f, 0, 1.0f}, {0, 600, 1.0f, 0, 1.0f},
                          {800, 600, -1.0f, 0, 1.0f},  {600, 800, 3.0f, 0, 4.0f}};
    for (const Case &c : cases)
    {
        target->Resize(c.width, c.height);
        device.screenRotation = c.rotation;
        device.UpdateViewport(c.factor);
        EXPECT_FLOAT_EQ(device.aspectRatio, c.expected) << c.width << "x" << c.height << " " << c.rotation;
    }
    // Nothing to measure: zero sizes, no reciprocals.
    target->Resize(0, 0);
    device.UpdateViewport(1.0f);
    EXPECT_EQ(device.inverseViewportWidth, 0.0f);
    EXPECT_EQ(device.inverseViewportHeight, 0.0f);
}

// A bound offscreen framebuffer gives its own size: GFXRenderTargetTest binds real ones.
TEST_F(GFXDeviceViewportTest, TheWindowGivesItsSize)
{
    target->viewport = {0.0f, 0.0f, 0.5f, 1.0f};
    device.UpdateViewport(1.0f);
    ExpectCacheRectangle(0, 0, 400, 600);

    // A viewport past the target saturates instead of wrapping.
    target->viewport = {-1.0f, 0.0f, 200.0f, 1.0f};
    device.UpdateViewport(1.0f);
    EXPECT_EQ(device.viewportX, 0);
    EXPECT_EQ(device.viewportWidth, 0xFFFF);

    // Without a main target there is nothing to place.
    device.SetMainRenderTarget(nullptr);
    device.UpdateViewport(1.0f);
    EXPECT_EQ(device.viewportWidth, 0);
    EXPECT_EQ(device.aspectRatio, 1.0f);
}
