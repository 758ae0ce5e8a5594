// GFXDevice: text in the 2D overlay with bitmap fonts of kinds 1 and 2 and a dynamic font of
// a Debian TrueType face: lines, wrapping, justification, fitting, glyph ranges, the caret,
// clipping, cells, draws per page and where the ink lands.
#include <GLES2/gl2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/ImmediateTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// The dynamic font test depends on this file being installed; without it, loading the face fails
// and the test stops at its HasFace check.
const char *kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One glyph as read back from the vertex buffer: its box, the texture coordinates at the same two
// corners, and whether its slot is blank. v grows upwards, so vTop is the larger one.
struct GlyphQuad
{
    f32 left, bottom, right, top;
    f32 u0, vBottom, u1, vTop;
    bool degenerate;
};

// Arguments of Draw2DText that the tests vary. The defaults give a box over the whole overlay, 2 x
// 2 units, with no caret, no clipping and every glyph shown.
struct TextOptions
{
    Vector2 min = {-1.0f, -1.0f}, max = {1.0f, 1.0f};
    f32 textHeight = 0.1f;
    // 1 sets lines at the left, 2 at the right, 3 stretches them to the box's width.
    u8 align = 1;
    // When false, the block of lines is centred vertically.
    bool top = true;
    f32 lineSpacing = 0.0f;
    // 0xFFFF draws no caret; 0 is a real position, before the first glyph.
    u16 caret = 0xFFFF;
    // A half-open range: endGlyph itself is not shown.
    u16 firstGlyph = 0, endGlyph = 0xFFFF;
    f32 clipTop = 0.0f, clipBottom = 0.0f;
    bool utf8 = false;
};

// Keeps a 2D section open around each test. Bitmap and Dynamic make fonts and list them for
// release, Draw fills Draw2DText's long argument list from a TextOptions, and Quads turns the
// vertices of the last glyph draw back into boxes. A test lays out text, then compares those
// boxes, or the pixels, with numbers worked out by hand.
class GFXDeviceTextTest : public ImmediateDeviceFixture
{
  protected:
    void SetUp() override
    {
        // The base goes first, since the kernel and device used below are inherited from it.
        ImmediateDeviceFixture::SetUp();
        // Wholly white, 4 bytes per texel: the tests look at coordinates, not at letter shapes.
        std::vector<u8> white(64 * 64 * 4, 0xFF);
        pageTexture = static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
        ASSERT_TRUE(pageTexture->CreateColor(64, 64, 0, 0, 0, white.data(), 3, 1));
        ASSERT_TRUE(device->Begin2D(false, 1.0f));
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the 2D section ends, the fonts go before the page texture they
        // were given, and the base comes last.
        device->End2D();
        for (GFXFont *font : fonts)
            font->Release();
        pageTexture->Release();
        ImmediateDeviceFixture::TearDown();
    }
    // A bitmap font whose glyphs are all half a cell wide.
    GFXFont *Bitmap(u8 kind)
    {
        GFXFont *font =
            static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
        font->SetKind(kind);
        font->SetTexture(pageTexture);
        // The counter is wider than a byte, as a u8 could never reach 256 and the loop would not
        // end. The width 0.5 is kept in steps of 1/255 and so becomes 127/255.
        for (u32 g = 0; g < 256; ++g)
            font->SetGlyphWidth(u8(g), 0.5f);
        fonts.push_back(font);
        return font;
    }
    GFXFont *Dynamic()
    {
        GFXFont *font =
            static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
        font->SetKind(GFXFont::kKindDynamic);
        font->SetPageSize(256);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a pointer. The font is still listed for release when loading
        // fails.
        EXPECT_TRUE(font->SetFontDataFromFile(kFontPath));
        fonts.push_back(font);
        return font;
    }
    bool Draw(GFXFont *font, const char *text, const TextOptions &o = TextOptions())
    {
        // Counters start from zero here, so afterwards they describe this one text.
        device->frameStatistics = GFXFrameStatistics();
        return device->Draw2DText(&o.min, &o.max, 0.0f, text, o.utf8, false, font, 0xFFFFFFFFu, 0,
                                  o.textHeight, o.align, o.top, false, 0.0f, o.lineSpacing, o.caret,
                                  0xFF0000FFu, o.firstGlyph, o.endGlyph, 0, 0, 0, 0, o.clipTop, o.clipBottom,
                                  false);
    }
    // The glyph quads of the text's last page, by glyph index, in the box's local units.
    std::vector<GlyphQuad> Quads(u32 first, u32 end) const
    {
        const GFXVertexBuffer *b = device->overlayVertexBuffer;
        std::vector<GlyphQuad> quads;
        // Each glyph owns six consecutive vertices, two triangles. The bound leaves out an
        // incomplete group at the end.
        for (u32 slot = first; slot + 6 <= end; slot += 6)
        {
            // Per vertex, three position floats and then two texture coordinates.
            f32 v[6][5];
            for (u32 i = 0; i < 6; ++i)
            {
                const u8 *at = b->GetData() + u64(slot + i) * b->GetStride();
                std::memcpy(v[i], at + b->GetComponentOffset(kGFXVertexPosition), 12);
                std::memcpy(v[i] + 3, at + b->GetComponentOffset(kGFXVertexTexCoord0), 8);
            }
            // Vertices 0 and 2 are opposite corners, lower left and upper right, which is enough
            // to describe the box.
            GlyphQuad q = {v[0][0], v[0][1], v[2][0], v[2][1], v[0][3], v[0][4], v[2][3], v[2][4], true};
            // A slot is blank only when all 30 floats are zero, so a real glyph that touches the
            // origin is not mistaken for one.
            for (u32 i = 0; i < 6; ++i)
                for (u32 c = 0; c < 5; ++c)
                    q.degenerate = q.degenerate && v[i][c] == 0.0f;
            quads.push_back(q);
        }
        return quads;
    }
    std::vector<GlyphQuad> Quads() const
    {
        return Quads(device->overlayRange.first, device->overlayRange.end);
    }

    GFXTexture *pageTexture = nullptr;
    std::vector<GFXFont *> fonts;
};
} // namespace

TEST_F(GFXDeviceTextTest, MissingTextIsDoneAndAMissingFontIsNot)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    const TextOptions o;
    // Null text counts as done, like the empty string below: true, and no draw.
    EXPECT_TRUE(device->Draw2DText(&o.min, &o.max, 0, nullptr, false, false, font, ~0u, 0, 0.1f, 1, true,
                                   false, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0, false));
    EXPECT_TRUE(Draw(font, ""));
    EXPECT_EQ(device->frameStatistics.drawCalls, 0u);
    ASSERT_EQ(device->defaultFont, nullptr);
    // With neither a font argument nor a default font there is nothing to draw with, and the call
    // fails.
    EXPECT_FALSE(Draw(nullptr, "abc"));
    device->defaultFont = font;
    EXPECT_TRUE(Draw(nullptr, "abc"));
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    // Cleared before TearDown releases the font, so that the device does not go on pointing at it.
    device->defaultFont = nullptr;
    font->SetTexture(nullptr);
    EXPECT_FALSE(Draw(font, "abc")) << "a bitmap font without its page";
}

TEST_F(GFXDeviceTextTest, ANewlineStartsALinePitchLower)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    TextOptions o;
    o.lineSpacing = 0.5f;
    ASSERT_TRUE(Draw(font, "ab\ncd", o));
    const std::vector<GlyphQuad> q = Quads();
    // The newline takes a slot too, 2 + 1 + 2, so a quad's index equals its character's index in
    // the text.
    ASSERT_EQ(q.size(), 5u);
    EXPECT_TRUE(q[2].degenerate) << "the newline";
    // gh = 2 x 0.1, pitch = gh x 1.5; the first line at the top of the box.
    EXPECT_NEAR(q[0].bottom, 2.0f - 0.2f, 1e-5f);
    EXPECT_NEAR(q[0].bottom - q[3].bottom, 0.3f, 1e-5f);
    EXPECT_NEAR(q[3].left, 0.0f, 1e-6f) << "back at the left";
    // Across, a glyph height is gh x k wide (k = 1 on a square frame); widths are in 1/255.
    EXPECT_NEAR(q[1].left, 0.2f * 127.0f / 255.0f, 1e-5f);
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    // Five slots of six vertices, the blank newline included.
    EXPECT_EQ(device->frameStatistics.vertices, 30u);
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveTriangles);
}

TEST_F(GFXDeviceTextTest, LongTextWrapsAtSpacesAndJustifiedLinesFillTheBox)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    TextOptions o;
    // Halves the box across, from -1 to 0, and leaves its height at 2.
    o.max = {0.0f, 1.0f};
    o.align = 3;
    // The box is 1 wide: 10 glyphs of 0.1 per line at most.
    ASSERT_TRUE(Draw(font, "aaa bbb ccc ddd eee", o));
    std::vector<GlyphQuad> q = Quads();
    std::vector<f32> lineRight, lineBottom;
    for (const GlyphQuad &quad : q)
    {
        // Blank slots have a bottom of 0 and would be counted as lines of their own.
        if (quad.degenerate)
            continue;
        // Quads come in text order, so a change of bottom means a new line. Within a line the
        // furthest right edge is kept.
        if (lineBottom.empty() || std::fabs(lineBottom.back() - quad.bottom) > 1e-5f)
        {
            lineBottom.push_back(quad.bottom);
            lineRight.push_back(quad.right);
        }
        else
            lineRight.back() = std::fmax(lineRight.back(), quad.right);
    }
    // Must hold before the loop below, which skips the last line and would check nothing if there
    // were only one.
    ASSERT_GE(lineBottom.size(), 2u) << "wrapped";
    for (size_t i = 0; i + 1 < lineRight.size(); ++i)
        EXPECT_NEAR(lineRight[i], 1.0f, 1e-4f) << "line " << i;
    EXPECT_LT(lineRight.back(), 0.99f) << "the last line keeps its width";
}

TEST_F(GFXDeviceTextTest, TextTallerThanTheScreenIsFittedToAHeightOfTwo)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    TextOptions o;
    o.textHeight = 1.0f;
    o.top = false;
    ASSERT_TRUE(Draw(font, "a\nb\nc", o));
    const std::vector<GlyphQuad> q = Quads();
    // One line of height 2 fits: centred on it, the first line fills the box.
    EXPECT_NEAR(q[0].bottom, 0.0f, 1e-5f);
    EXPECT_NEAR(q[0].top, 2.0f, 1e-5f);
}

TEST_F(GFXDeviceTextTest, AGlyphRangeShowsItsGlyphsAndKeepsTheLayout)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    ASSERT_TRUE(Draw(font, "abcdef"));
    // Quads copies the vertices out, so this result outlives the second draw.
    const std::vector<GlyphQuad> all = Quads();
    TextOptions o;
    o.firstGlyph = 0;
    o.endGlyph = 3;
    ASSERT_TRUE(Draw(font, "abcdef", o));
    const std::vector<GlyphQuad> some = Quads();
    ASSERT_EQ(some.size(), 6u);
    for (u32 i = 0; i < 6; ++i)
    {
        // Glyphs 3 to 5 lie outside the range 0 to 3 and are blanked in place, which keeps the
        // later indices unchanged.
        EXPECT_EQ(some[i].degenerate, i >= 3) << i;
        if (i < 3)
        {
            EXPECT_EQ(std::memcmp(&some[i], &all[i], sizeof(GlyphQuad)), 0) << i;
        }
    }
    EXPECT_EQ(device->frameStatistics.vertices, 36u) << "hidden glyphs keep their slots";
}

TEST_F(GFXDeviceTextTest, TheCaretOfAnEmptyRightAlignedTextIsAVerticalLineAtTheRight)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    TextOptions o;
    o.align = 2;
    o.caret = 0;
    o.max = {0.5f, 0.0f};
    // An empty string draws nothing by itself; the caret is what makes this call produce a draw.
    ASSERT_TRUE(Draw(font, "", o));
    EXPECT_EQ(device->frameStatistics.drawCalls, 1u);
    EXPECT_EQ(device->primitiveType, kGFXPrimitiveLineStrip);
    EXPECT_NEAR(device->modelMatrix.m[12], 0.5f, 1e-6f) << "the unit quad placed at max.x";
    EXPECT_NEAR(device->modelMatrix.m[0], 0.0f, 1e-6f) << "of no width";
    // Vertically centred, gh = 0.1 high.
    EXPECT_NEAR(device->modelMatrix.m[13], -0.55f, 1e-6f);
    EXPECT_NEAR(device->modelMatrix.m[5], 0.1f, 1e-6f);
    // With text, one draw for the glyphs and one for the caret.
    o.caret = 1;
    ASSERT_TRUE(Draw(font, "ab", o));
    EXPECT_EQ(device->frameStatistics.drawCalls, 2u);
}

TEST_F(GFXDeviceTextTest, ClipTopCutsGlyphsWithTheirTexture)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    TextOptions o;
    o.textHeight = 1.0f;
    o.clipTop = 0.5f;
    ASSERT_TRUE(Draw(font, "a", o));
    const GlyphQuad q = Quads()[0];
    // The glyph is 2 high here, and clipping takes away its top half while the bottom stays in
    // place.
    EXPECT_NEAR(q.bottom, 0.0f, 1e-6f);
    EXPECT_NEAR(q.top, 1.0f, 1e-6f) << "the upper half hidden";
    // 'a' is cell 97: column 1, row 6 from the top; half its cell kept.
    const f32 cell = 1.0f / 16.0f;
    EXPECT_NEAR(q.u0, 1 * cell, 1e-6f);
    EXPECT_NEAR(q.vBottom, 1.0f - 6 * cell - cell, 1e-6f);
    // Row 6 spans v 0.625 down to 0.5625, and the cut ends it at 0.59375. Were v left at 0.625,
    // the whole letter would be squashed into half the height.
    EXPECT_NEAR(q.vTop, 1.0f - 6 * cell - cell * 0.5f, 1e-6f);
}

TEST_F(GFXDeviceTextTest, ADigitsFontUsesAFourByFourGrid)
{
    GFXFont *font = Bitmap(GFXFont::kKindNumeric);
    ASSERT_TRUE(Draw(font, "0123456789"));
    const std::vector<GlyphQuad> q = Quads();
    ASSERT_EQ(q.size(), 10u);
    for (u32 i = 0; i < 10; ++i)
    {
        // The cell comes from the font's own mapping, so the test does not assume where the digits
        // sit on the page.
        const u16 code = font->CharToGlyph('0' + i);
        EXPECT_NEAR(q[i].u0, (code % 4) * 0.25f, 1e-6f) << i;
        // Only the used part of the cell is sampled, 127/255 of a quarter page.
        EXPECT_NEAR(q[i].u1 - q[i].u0, 127.0f / 255.0f * 0.25f, 1e-6f);
        // Rows count from the top while v grows upwards: cell 5 is in row 1, so its bottom is at 1
        // - 0.25 - 0.25 = 0.5.
        EXPECT_NEAR(q[i].vBottom, 1.0f - (code / 4) * 0.25f - 0.25f, 1e-6f) << i;
        EXPECT_NEAR(q[i].vTop - q[i].vBottom, 0.25f, 1e-6f);
    }
}

TEST_F(GFXDeviceTextTest, ADynamicFontDrawsOnePerPageAndItsInkLiesInItsCells)
{
    GFXFont *font = Dynamic();
    ASSERT_TRUE(font->HasFace());
    TextOptions o;
    o.textHeight = 0.25f;
    o.caret = 2;
    o.utf8 = true;
    // Black first, so any bright pixel read back later comes from this text.
    device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
    ASSERT_TRUE(Draw(font, "Hi!", o));
    const std::vector<GlyphQuad> q = Quads(device->overlayRange.first, device->overlayRange.end);
    // The extra draw is the caret.
    EXPECT_EQ(device->frameStatistics.drawCalls, font->GetGlyphPageCount() + 1);
    // The ink (red) of the frame lies inside the glyph quads the layout gave (in pixels of
    // the 64 x 64 frame; one pixel of slack for filtering), apart from the caret's column.
    std::vector<u8> frame(64 * 64 * 4);
    // Rows are returned from the bottom up, the same direction as the quads' y, so no flip is
    // needed.
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    u32 inked = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const u8 *p = &frame[(y * 64 + x) * 4];
            // Green tells the text apart: the white glyphs have it, while the black background and
            // the caret colour 0xFF0000FF have none.
            if (p[1] < 64)
                continue;
            ++inked;
            bool inside = false;
            for (const GlyphQuad &quad : q)
            {
                // The box is 2 units wide over 64 pixels, hence 32 pixels per unit. Adding 0.5 to
                // x and y below tests the pixel's centre.
                const f32 l = (quad.left - 1.0f + 1.0f) * 32.0f, r = quad.right * 32.0f;
                const f32 b = quad.bottom * 32.0f, t = quad.top * 32.0f;
                inside = inside || (!quad.degenerate && x + 0.5f >= l - 1 && x + 0.5f <= r + 1 &&
                                    y + 0.5f >= b - 1 && y + 0.5f <= t + 1);
            }
            EXPECT_TRUE(inside) << x << "," << y;
        }
    // Guards against a blank frame, which would pass the loop above without a single check.
    EXPECT_GT(inked, 20u);
}

TEST_F(GFXDeviceTextTest, AnOverlongTextIsCutWithAWarning)
{
    GFXFont *font = Bitmap(GFXFont::kKind8Bit);
    // Longer than the 0x7FFE = 32766 bytes that are kept, and without spaces, so lines have to
    // break inside the word.
    const std::string text(40000, 'a');
    // Only warnings of the draw below may count.
    log.Clear();
    TextOptions o;
    // Tiny glyphs, about 0.001 wide, put some 2000 on a line, so the text fits in few lines.
    o.textHeight = 0.001f;
    // Cutting the text is no failure: the call returns true and logs one warning.
    ASSERT_TRUE(Draw(font, text.c_str(), o));
    EXPECT_EQ(log.warnings.size(), 1u);
    // The glyphs of 0x7FFE bytes and the breaks the wrap put between their lines.
    const u32 vertices = device->overlayRange.end - device->overlayRange.first;
    // At least the 32766 glyphs at six vertices each, 196596. The upper bound allows for fewer
    // breaks than glyphs without fixing their number.
    EXPECT_GE(vertices, 0x7FFEu * 6u);
    EXPECT_LT(vertices, 0x7FFEu * 12u);
}
