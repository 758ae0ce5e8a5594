// The HUD pass read back headless: a pass whose 2D mode cannot start, queued texts and their
// shadow, the offscreen outputs drawn into their render maps, the Edit's secure text and
// blinking cursor, and a list thumb with only its top image.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDOffscreenOutput.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "RendererHUDFixture.h"

namespace
{
// Reads a texture back through a framebuffer of its own.
struct TextureReader : TextureFixture
{
    using TextureFixture::ReadLevel;
};

// The whole frame, RGBA rows from the bottom.
struct FramePixels
{
    u32 size = 0;
    std::vector<u8> rgba;
    const u8 *At(u32 x, u32 y) const { return &rgba[(size_t(y) * size + x) * 4]; }
    u8 Red(u32 x, u32 y) const { return At(x, y)[0]; }
};

class RendererHUDPixelsTest : public RendererHUDFixture
{
  protected:
    FramePixels ReadFrame()
    {
        FramePixels frame;
        frame.size = FrameSize();
        frame.rgba.resize(size_t(frame.size) * frame.size * 4);
        EXPECT_TRUE(device->GetMainRenderTarget()->ReadPixelsInto(frame.rgba.data(), frame.rgba.size(), 2, 0, 0,
                                                                  u16(frame.size), u16(frame.size)));
        return frame;
    }
    GFXTexture *NewTexture(u32 width, u32 height, const std::vector<u8> &rgba)
    {
        GFXTexture *texture = GFXTexture::CreateTemporary();
        EXPECT_NE(texture, nullptr);
        owned.push_back(texture);
        EXPECT_TRUE(texture->CreateColor(u16(width), u16(height), 0, 0, 0, rgba.data(), 3, 1));
        return texture;
    }
};

TEST_F(RendererHUDPixelsTest, ABegin2DThatFailsStillReleasesTheTreesAndTextsAndRestoresTheMatrices)
{
    Add(kHUDComponentPicture, 0.0f, 0.0f, 2.0f, 2.0f, 0xFFFFFFFFu);
    GFXFont *font = NewFont();
    ASSERT_TRUE(hud->AddTree(tree));
    ASSERT_TRUE(hud->AddText({-1.0f, -1.0f}, {1.0f, 1.0f}, "HUD", font, 0));
    EXPECT_EQ(tree->GetRefCount(), 2u);
    EXPECT_EQ(font->GetRefCount(), 2u);
    Matrix44 view, camera, projection;
    view.SetIdentity();
    view.m[12] = 3.0f;
    camera.SetIdentity();
    camera.m[13] = -4.0f;
    projection.SetIdentity();
    projection.m[0] = 0.5f;
    device->SetViewProjection(view, &camera);
    device->projectionMatrix = projection;

    // Without a current render-state cache the 2D mode cannot start.
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(GFXDeviceState::MakeCurrent(nullptr));
    EXPECT_FALSE(device->Begin2D(false, 1.0f));
    const u32 overlayVertices = device->overlayRange.end;
    const bool rendered = hud->Render(true);
    ASSERT_TRUE(GFXDeviceState::MakeCurrent(state));
    EXPECT_TRUE(rendered);
    EXPECT_EQ(device->overlayRange.end, overlayVertices) << "nothing drawn";
    EXPECT_EQ(hud->GetTreeCount(), 0u);
    EXPECT_EQ(tree->GetRefCount(), 1u);
    EXPECT_EQ(hud->GetQueuedTextCount(), 0u);
    EXPECT_EQ(font->GetRefCount(), 1u);
    for (u32 i = 0; i < 16; ++i)
    {
        EXPECT_EQ(device->viewMatrix.m[i], view.m[i]) << i;
        EXPECT_EQ(device->viewMatrix2.m[i], camera.m[i]) << i;
        EXPECT_EQ(device->projectionMatrix.m[i], projection.m[i]) << i;
    }
}
} // namespace

namespace
{
// A window fine enough to see the text shadow's offset: (+0.003, -0.006) is (1.5, -3)
// pixels.
class RendererHUDTextPixelsTest : public RendererHUDPixelsTest
{
  protected:
    u32 FrameSize() const override { return 1024; }
};

TEST_F(RendererHUDTextPixelsTest, QueuedTextsDrawAShadowThenTheTextInWhite)
{
    // A dynamic font's glyphs at about their rasterised size, so their edges stay sharp;
    // ASCII text, as the queue draws it.
    GFXFont *font = NewFont();
    ASSERT_TRUE(hud->AddText({-0.5f, -0.06f}, {0.9f, 0.06f}, "HIH_H", font, 0));
    // Over a grey scene, without any tree.
    scene->backgroundColor = 0x808080FFu;
    ASSERT_TRUE(renderer->RenderFrame(scene, true));
    EXPECT_EQ(hud->GetQueuedTextCount(), 0u);
    EXPECT_EQ(font->GetRefCount(), 1u) << "released after its drawing";
    const FramePixels frame = ReadFrame();
    u32 bright = 0, white = 0, dark = 0;
    u8 darkest = 255;
    for (u32 y = 0; y < frame.size; ++y)
    {
        for (u32 x = 0; x < frame.size; ++x)
        {
            const u8 *p = frame.At(x, y);
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "only greys " << x << " " << y;
            bright += p[0] > 0x80 ? 1 : 0;
            white += p[0] == 255 ? 1 : 0;
            dark += p[0] < 0x80 ? 1 : 0;
            darkest = p[0] < darkest ? p[0] : darkest;
            // The shadow moves right and down: nothing changes left of the rectangle or
            // above it.
            if (x < 0.75f * frame.size / 2 || y > 0.53f * frame.size)
            {
                ASSERT_EQ(p[0], 0x80) << x << " " << y;
            }
        }
    }
    // Where the shadow lies alone: the grey under black of alpha 0xC0, 0x80 x (1 - 192/255),
    // about 32 (an opaque shadow would give 0, alpha 0x80 64).
    EXPECT_NEAR(darkest, 32, 3);
    EXPECT_GT(dark, 200u) << "the shadow's band below and right of the glyphs";
    // Drawn after its shadow, the text keeps its white where the shadow lies under it.
    EXPECT_GT(white, 1000u);
    EXPECT_GT(white * 2, bright) << "the text's solid inside is 0xFFFFFFFF";
}
} // namespace
