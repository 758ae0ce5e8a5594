// The HUD pass read back headless: a pass whose 2D mode cannot start, queued texts and their
// shadow, the offscreen outputs drawn into their render maps, the Edit's secure text and
// blinking cursor, and a list thumb with only its top image.
#include <cmath>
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
        EXPECT_TRUE(device->GetMainRenderTarget()->ReadPixelsInto(frame.rgba.data(), frame.rgba.size(), 2, 0,
                                                                  0, u16(frame.size), u16(frame.size)));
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

TEST_F(RendererHUDPixelsTest, AByteTextOfADynamicFontShowsItsCharacters)
{
    // A label's default encoding is bytes; in ASCII they draw as the same text in UTF-8.
    HUDElement *label = Add(kHUDComponentLabel, 0.0f, 0.0f, 2.0f, 1.0f, 0);
    label->SetFont(NewFont());
    label->SetText(String("Qel 54"));
    label->textHeight = 0.8f;
    label->foregroundColor = 0xFFFFFFFFu;
    std::vector<u8> frames[2];
    for (const u8 encoding : {u8(0), u8(kHUDEncodingUTF8)})
    {
        label->textEncoding = encoding;
        label->InvalidateTextLayout();
        Frame();
        frames[encoding != 0] = ReadFrame().rgba;
    }
    EXPECT_TRUE(frames[0] == frames[1]);
    u32 ink = 0;
    for (size_t i = 0; i < frames[0].size(); i += 4)
        ink += frames[0][i] == 255 ? 1 : 0;
    EXPECT_GT(ink, 20u);
}

TEST_F(RendererHUDPixelsTest, OffscreenOutputsAreDrawnIntoTheirRenderMaps)
{
    GFXRenderMap *map = static_cast<GFXRenderMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourceRenderMap, String("Mirror")));
    ASSERT_NE(map, nullptr);
    owned.push_back(map);
    map->SetWidth(32);
    map->SetHeight(32);
    ASSERT_TRUE(map->Recreate());
    // A blue upper half and a red lower left quarter, routed into the map (which is smaller
    // than the window); the rest of the map is cleared to transparent black.
    HUDElement *blue = Add(kHUDComponentPicture, 0.0f, 0.5f, 2.0f, 1.0f, 0x0000FFFFu);
    HUDElement *red = Add(kHUDComponentPicture, -0.5f, -0.5f, 1.0f, 1.0f, 0xFF0000FFu);
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(blue, String("Mirror")));
    ASSERT_TRUE(tree->SetComponentOffscreenOutput(red, String("Mirror")));
    const struct
    {
        const char *what;
        u8 framebuffers;
    } rows[] = {{"into the map's framebuffer", 1}, {"into the back buffer's corner, copied", 0}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.what);
        // Green left over from before, which the pass must replace.
        ASSERT_TRUE(device->BindFramebuffer(map->GetFramebuffer()));
        device->Clear(true, false, false, true, 0x00FF00FFu, true, true, true, true);
        device->UnbindFramebuffer();
        device->caps.hasFramebuffers = row.framebuffers;
        Frame();
        device->caps.hasFramebuffers = 1;
        EXPECT_EQ(device->GetMainRenderTarget()->viewport.width, 1.0f) << "restored";
        EXPECT_EQ(device->GetMainRenderTarget()->viewport.height, 1.0f) << "restored";
        EXPECT_EQ(Pixel(8, 8), (std::vector<u8>{0, 0, 0, 255})) << "not on screen";
        const Bytes pixels = TextureReader::ReadLevel(map->GetTexture()->GetDeviceName(), 32, 32, 0);
        ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
        // Rows from the bottom: the output's 2D space covers the whole map.
        u32 wrong = 0;
        for (u32 y = 0; y < 32; ++y)
        {
            for (u32 x = 0; x < 32; ++x)
            {
                const std::vector<u8> texel(&pixels[(y * 32 + x) * 4], &pixels[(y * 32 + x) * 4 + 4]);
                const std::vector<u8> expected = y >= 16  ? std::vector<u8>{0, 0, 255, 255}
                                                 : x < 16 ? std::vector<u8>{255, 0, 0, 255}
                                                          : std::vector<u8>{0, 0, 0, 0};
                if (texel != expected && ++wrong <= 4)
                    ADD_FAILURE() << "texel " << x << " " << y << ": " << int(texel[0]) << " "
                                  << int(texel[1]) << " " << int(texel[2]) << " " << int(texel[3]);
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

class RendererHUDEditTest : public RendererHUDPixelsTest
{
  protected:
    // A white Edit over the middle of the frame, without background or border.
    HUDElement *AddEdit(const char *text, bool secure)
    {
        HUDElement *edit = Add(kHUDComponentEdit, 0.0f, 0.0f, 2.0f, 1.0f, 0);
        edit->SetEditFont(font ? font : (font = NewFont()));
        edit->SetEditTextEncoding(kHUDEncodingUTF8);
        edit->SetEditSecure(secure);
        edit->SetEditText(String(text));
        edit->textHeight = 0.8f;
        edit->foregroundColor = 0xFFFFFFFFu;
        return edit;
    }
    // The frame's brightest red.
    u8 Brightest()
    {
        const FramePixels frame = ReadFrame();
        u8 brightest = 0;
        for (size_t i = 0; i < frame.rgba.size(); i += 4)
            brightest = frame.rgba[i] > brightest ? frame.rgba[i] : brightest;
        return brightest;
    }

    GFXFont *font = nullptr;
};

TEST_F(RendererHUDEditTest, ASecureEditShowsAStarPerByteOfItsText)
{
    // Two 2-byte characters (e acute twice) in UTF-8, then the same frame with four stars.
    HUDElement *edit = AddEdit("\xC3\xA9\xC3\xA9", true);
    Frame();
    const FramePixels secure = ReadFrame();
    tree->DestroyComponent(edit);
    AddEdit("****", false);
    Frame();
    const FramePixels four = ReadFrame();
    EXPECT_TRUE(secure.rgba == four.rgba) << "four stars";
    u32 ink = 0;
    for (size_t i = 0; i < four.rgba.size(); i += 4)
        ink += four.rgba[i] == 255 ? 1 : 0;
    EXPECT_GT(ink, 10u) << "the stars are drawn";
    // Two stars would differ.
    tree->DestroyComponent(tree->GetRootAt(0));
    AddEdit("**", false);
    Frame();
    EXPECT_FALSE(ReadFrame().rgba == four.rgba);
}

TEST_F(RendererHUDEditTest, TheCursorShowsOnlyInTheFocusedEditAndBlinks)
{
    // An empty Edit shows nothing but its cursor.
    HUDElement *edit = AddEdit("", false);
    edit->SetActive(true);
    edit->flags |= kHUDFlagFocusable;
    ASSERT_TRUE(tree->SetFocus(edit));
    // Each phase of the blink, read from a frozen clock so that how long a frame takes to draw
    // does not matter: the alpha a = clamp(sin(2 pi t), 0, 1) of a white cursor over black. The
    // cursor is the closed outline of a quad of zero width, which passes over its pixels twice:
    // 255 x (1 - (1 - a)^2).
    for (const double phase : {0.1, 0.25, 0.4, 0.6, 0.7, 0.75, 1.25})
    {
        SCOPED_TRACE(phase);
        hud->FreezeCursorClock(static_cast<f32>(phase));
        Frame();
        const double a = std::fmax(0.0, std::fmin(1.0, std::sin(2.0 * 3.14159265358979 * phase)));
        EXPECT_NEAR(Brightest(), 255.0 * (1.0 - (1.0 - a) * (1.0 - a)), 2.0);
        // The same frame without the focus draws no cursor at all.
        EXPECT_TRUE(tree->SetFocus(nullptr));
        Frame();
        EXPECT_EQ(Brightest(), 0) << "unfocused";
        EXPECT_TRUE(tree->SetFocus(edit));
    }
}

TEST_F(RendererHUDPixelsTest, AThumbWithOnlyItsTopImageRunsItsMiddleUpToTheCap)
{
    // A list over the whole frame without rows: its scroll bar only, a quarter of the width.
    HUDElement *list = Add(kHUDComponentList, 0.0f, 0.0f, 2.0f, 2.0f, 0);
    list->listScrollBarWidth = 0.25f;
    list->listArrowHeight = 0.25f;
    list->listScrollBarColors[0] = 0x000000FFu;
    list->listScrollBarColors[1] = 0xFFFFFFFFu;
    list->listScrollBarColors[2] = 0x0000FFFFu;
    // The top cap's image: transparent in its lower texel, red in its upper one.
    list->SetListScrollBarForegroundTopImage(NewTexture(1, 2, {0, 0, 0, 0, 255, 0, 0, 255}));
    Vector2 thumbMin, thumbMax, arrowMin, arrowMax;
    list->GetListScrollBarThumbMin(thumbMin);
    list->GetListScrollBarThumbMax(thumbMax);
    list->GetListScrollBarTopArrowMin(arrowMin);
    list->GetListScrollBarTopArrowMax(arrowMax);
    // The thumb fills the track between the arrows; the cap is as tall as an arrow, or half
    // the thumb when that is less.
    const f32 length = thumbMax.y - thumbMin.y;
    const f32 cap = std::fmin(length / 2.0f, arrowMax.y - arrowMin.y);
    ASSERT_GT(cap * kSize, 8.0f);
    Frame();
    const u32 x = u32((thumbMin.x + thumbMax.x) / 2.0f * kSize);
    auto row = [&](f32 v) { return u32(v * kSize); };
    const struct
    {
        const char *what;
        u32 y;
        std::vector<u8> colour;
    } rows[] = {
        {"the bottom arrow", row(thumbMin.y) - 2, {0, 0, 255, 255}},
        {"the middle, from the thumb's bottom", row(thumbMin.y) + 1, {255, 255, 255, 255}},
        {"the middle, just below the cap", row(thumbMax.y - cap) - 2, {255, 255, 255, 255}},
        {"the cap's transparent foot over the track, not the middle",
         row(thumbMax.y - cap) + 1,
         {0, 0, 0, 255}},
        {"the cap's red head", row(thumbMax.y) - 2, {255, 0, 0, 255}},
        {"the top arrow", row(thumbMax.y) + 2, {0, 0, 255, 255}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(Pixel(x, r.y), r.colour) << r.what << " at " << x << " " << r.y;
}
} // namespace
