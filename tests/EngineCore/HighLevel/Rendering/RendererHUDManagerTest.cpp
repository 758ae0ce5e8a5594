// The HUD pass: the cover test, the trees' references, the component box and colours, and
// pixels of components drawn over the frame, read back headless.
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "RendererHUDFixture.h"

namespace
{
// Checks the HUD manager in two ways: some tests call its cover, box, colour, thumb and cut
// calculations directly, others render the fixture's tree over a black scene and compare pixels.
// Components made with Add are roots of that one tree and stay in it until destroyed, so a test
// that reuses the tree has to remove what it no longer wants. A final HUD pass empties the queue
// of trees, which is why Frame adds the tree again before each render. Pixel rows count from the
// bottom, so a larger y lies higher in the frame.
class RendererHUDManagerTest : public RendererHUDFixture
{
};

TEST_F(RendererHUDManagerTest, AnOpaqueFullViewportRootCoversTheView)
{
    // Every texel of this texture is opaque white, yet its row below expects no cover: the
    // decision does not depend on what the texels hold.
    GFXTexture *alpha = GFXTexture::CreateTemporary();
    ASSERT_NE(alpha, nullptr);
    owned.push_back(alpha);
    std::vector<u8> white(4 * 4 * 4, 0xFF);
    ASSERT_TRUE(alpha->CreateColor(4, 4, 0, 0, 0, white.data(), 3, 1));
    struct Case
    {
        const char *name;
        // A plain function pointer takes only lambdas without captures, so the texture is handed
        // in as a second argument.
        void (*change)(HUDElement *, GFXTexture *);
        bool covers;
    };
    // The first row is the baseline that covers the view. Each later row changes one property of
    // the same component and must lose the cover through that change alone.
    const Case cases[] = {
        {"opaque", [](HUDElement *, GFXTexture *) {}, true},
        {"opacity 254", [](HUDElement *c, GFXTexture *) { c->SetOpacity(254); }, false},
        {"background alpha 254", [](HUDElement *c, GFXTexture *) { c->backgroundColor = 0xFFFFFFFEu; },
         false},
        {"alpha texture", [](HUDElement *c, GFXTexture *t) { c->SetBackgroundImage(t); }, false},
        {"aspect invariant", [](HUDElement *c, GFXTexture *) { c->flags |= kHUDFlagAspectInvariant; }, false},
        {"rounded", [](HUDElement *c, GFXTexture *) { c->shapeType = 1; }, false},
        {"wave", [](HUDElement *c, GFXTexture *) { c->SetOpacityWaveModifier(0, 1.0f, 0.0f, 0.0f, 0.0f); },
         false},
        {"hidden", [](HUDElement *c, GFXTexture *) { c->SetVisible(false); }, false},
        {"short",
         [](HUDElement *c, GFXTexture *) {
             // The box then reaches from -0.995 to 0.995 in y, leaving a thin strip open at the
             // top and the bottom.
             c->SetSize({2.0f, 1.99f});
         },
         false},
        {"moved",
         [](HUDElement *c, GFXTexture *) {
             // Still 2 wide, the box now spans -0.99 to 1.01 and leaves a strip open at the left
             // edge.
             c->position = {0.01f, 0.0f};
         },
         false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        HUDElement *component = Add(kHUDComponentPicture, 0.0f, 0.0f, 2.0f, 2.0f, 0xFFFFFFFFu);
        c.change(component, alpha);
        ASSERT_TRUE(hud->AddTree(tree));
        EXPECT_EQ(hud->CoversViewport(), c.covers);
        // The tree is taken out of the queue and the component destroyed before the next row.
        // Otherwise the opaque component of the first row would stay in the tree and could cover
        // the view for the rows after it.
        hud->Clear();
        tree->DestroyComponent(component);
    }
}

TEST_F(RendererHUDManagerTest, TreesHoldOneReferenceForTheFrame)
{
    // Queuing the same tree twice must count once: one reference from its creation and one from
    // the queue make 2.
    ASSERT_TRUE(hud->AddTree(tree));
    ASSERT_TRUE(hud->AddTree(tree));
    EXPECT_EQ(hud->GetTreeCount(), 1u);
    EXPECT_EQ(tree->GetRefCount(), 2u);
    // A stereo eye keeps them; the last pass lets go.
    ASSERT_TRUE(hud->Render(false));
    EXPECT_EQ(tree->GetRefCount(), 2u);
    ASSERT_TRUE(hud->Render(true));
    EXPECT_EQ(hud->GetTreeCount(), 0u);
    EXPECT_EQ(tree->GetRefCount(), 1u);
    // The view matrices come back.
    Matrix44 view = device->viewMatrix;
    // A recognisable value in one element, so that a pass leaving another view matrix in the
    // device fails the comparison below.
    view.m[12] = 7.0f;
    device->SetViewProjection(view, nullptr);
    ASSERT_TRUE(hud->AddTree(tree));
    ASSERT_TRUE(hud->Render(true));
    EXPECT_EQ(device->viewMatrix.m[12], 7.0f);
}

TEST_F(RendererHUDManagerTest, BoxesFollowOriginsAspectAndPixelSnapping)
{
    HUDElement *c = Add(kHUDComponentPicture, 0.0f, 0.0f, 1.0f, 0.5f, 0xFFFFFFFFu);
    struct Case
    {
        // Selects the point of the box that sits at the position: 0 the centre, 1 the left edge, 2
        // the right, 3 the top, 4 the bottom, and 5 to 8 the top left, top right, bottom left and
        // bottom right corners.
        u8 origin;
        f32 xmin, ymin;
    };
    // The box of size (1, 0.5) at (0, 0): xmin -0.5, ymin -0.25 without origin.
    const Case cases[] = {{0, -0.5f, -0.25f}, {1, 0.0f, -0.25f}, {2, -1.0f, -0.25f},
                          {3, -0.5f, -0.5f},  {4, -0.5f, 0.0f},  {5, 0.0f, -0.5f},
                          {6, -1.0f, -0.5f},  {7, 0.0f, 0.0f},   {8, -1.0f, 0.0f}};
    const Vector2 noPixels = {0.0f, 0.0f};
    RendererHUDManager::ComponentBox box;
    for (const Case &k : cases)
    {
        SCOPED_TRACE(static_cast<int>(k.origin));
        c->origin = k.origin;
        ASSERT_TRUE(hud->ComputeComponentBox(c, {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, noPixels, box));
        EXPECT_FLOAT_EQ(box.min.x, k.xmin);
        EXPECT_FLOAT_EQ(box.min.y, k.ymin);
        EXPECT_FLOAT_EQ(box.centre.x, k.xmin + 0.5f);
    }
    // Entirely right of x = 1: not drawn.
    c->origin = 0;
    // With width 1 the left edge lies at 1.6 - 0.5 = 1.1, past the right end of the view.
    c->position = {1.6f, 0.0f};
    EXPECT_FALSE(hud->ComputeComponentBox(c, {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, noPixels, box));
    // Pixel snapping on a 10-pixel viewport: edges at +-2.5 pixels from the centre round down.
    c->position = {0.0f, 0.0f};
    c->SetSize({1.0f, 1.0f});
    c->flags |= kHUDFlagPixelAdjusted;
    // Half of the 10 pixels make one unit, so the edges at 0.5 and -0.5 are 2.5 and -2.5 pixels.
    // Rounding down, not towards zero, gives 2 and -3; half a pixel is then added before dividing
    // by 5.
    ASSERT_TRUE(hud->ComputeComponentBox(c, {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, {10.0f, 10.0f}, box));
    EXPECT_FLOAT_EQ(box.max.x, (2.0f + 0.5f) / 5.0f);
    EXPECT_FLOAT_EQ(box.min.x, (-3.0f + 0.5f) / 5.0f);
    EXPECT_FLOAT_EQ(box.width, 1.0f) << "the size keeps its unsnapped value";
    c->SetSize({0.5f, 0.5f});
    // The edge at 0.25 is 1.25 pixels, which rounds down to 1 and comes back as 1.5 / 5 = 0.3.
    ASSERT_TRUE(hud->ComputeComponentBox(c, {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, {10.0f, 10.0f}, box));
    EXPECT_FLOAT_EQ(box.max.x, (1.0f + 0.5f) / 5.0f) << "1.25 pixels";
    // Opacity waves: above 1 clamps to 1, at or below 0 hides.
    c->SetOpacityWaveModifier(0, 3.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(hud->ComputeComponentBox(c, {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, noPixels, box));
    EXPECT_EQ(box.opacity, 1.0f);
    // An invisible component is reported like one off the screen: the call returns false.
    c->SetOpacityWaveModifier(0, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(hud->ComputeComponentBox(c, {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, noPixels, box));
}

TEST_F(RendererHUDManagerTest, ColoursScaleTheirAlphaByOpacity)
{
    const f32 o = 128.0f / 255.0f;
    // 255 x 0.502 x 0.502^2, about 32.
    EXPECT_NEAR(RendererHUDManager::ScaleColorAlpha(0xFFFFFF80u, o) & 0xFF, 32u, 1u);
    // Alpha is the low byte, so the shift leaves red, green and blue, which scaling must not
    // touch.
    EXPECT_EQ(RendererHUDManager::ScaleColorAlpha(0x12345678u, 1.0f) >> 8, 0x123456u);
    // An opacity above 1 must saturate the alpha at 255 and not carry into the blue byte.
    EXPECT_EQ(RendererHUDManager::ScaleColorAlpha(0xFFFFFFFFu, 2.0f) & 0xFF, 255u);
    // The shadow takes the foreground alpha once and its own squared.
    EXPECT_NEAR(RendererHUDManager::ScaleShadowAlpha(0x000000FFu, 0xFFFFFF80u, 1.0f) & 0xFF, 128u, 1u);
    // The cursor blinks with sin(2 pi t), zero while the sine is not positive.
    EXPECT_EQ(RendererHUDManager::ComputeCursorAlpha(0.25f, 255), 255);
    // At three quarters of a period the sine is -1, which must give 0 rather than a negative or
    // wrapped alpha.
    EXPECT_EQ(RendererHUDManager::ComputeCursorAlpha(0.75f, 255), 0);
    EXPECT_NEAR(RendererHUDManager::ComputeCursorAlpha(0.25f, 128), 128, 1);
}

TEST_F(RendererHUDManagerTest, SliderThumbsAndProgressCuts)
{
    HUDElement *slider = Add(kHUDComponentSlider, 0.0f, 0.0f, 1.0f, 0.25f, 0);
    slider->sliderMinimum = 0;
    slider->sliderMaximum = 10;
    slider->sliderValue = 0;
    RendererHUDManager::ComponentBox box;
    ASSERT_TRUE(hud->ComputeComponentBox(slider, {0.0f, 0.0f}, {1.0f, 1.0f}, 1.0f, {0.0f, 0.0f}, box));
    Vector2 min, max;
    slider->progressType = 0;
    // The thumb is placed inside the box computed above, so that call has to come first. The value
    // equals the minimum, which puts the thumb at one end.
    RendererHUDManager::ComputeSliderThumb(slider, box, 1.0f, min, max);
    EXPECT_FLOAT_EQ(min.x, box.min.x) << "flush left";
    EXPECT_FLOAT_EQ(max.x - min.x, 0.25f) << "square on a square viewport";
    // The value stays at the minimum; only the direction is reversed, so the thumb moves to the
    // opposite end.
    slider->progressType = 1;
    RendererHUDManager::ComputeSliderThumb(slider, box, 1.0f, min, max);
    EXPECT_FLOAT_EQ(max.x, box.max.x) << "flush right";

    HUDElement *progress = Add(kHUDComponentProgress, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
    // Left uninitialised on purpose of the check: the call has to write all four entries, zeros
    // included.
    f32 cuts[4];
    const struct
    {
        u8 type, value;
        f32 expected[4];
    } rows[] = {{0, 0, {0, 1, 0, 0}},
                {0, 255, {0, 0, 0, 0}},
                {1, 0, {1, 0, 0, 0}},
                {2, 0, {0, 0, 1, 0}},
                {3, 0, {0, 0, 0, 1}}};
    for (const auto &row : rows)
    {
        progress->progressType = row.type;
        progress->progressValue = row.value;
        // The type picks the one entry that is cut, and the value sets how much: 0 cuts the whole
        // background (1), 255 cuts nothing (0).
        RendererHUDManager::ComputeBackgroundCuts(progress, cuts);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(cuts[i], row.expected[i]) << int(row.type) << " " << int(row.value) << " " << i;
    }
}

TEST_F(RendererHUDManagerTest, ComponentsAreDrawnOverTheScene)
{
    // A red left half, a green container child in the upper right quarter, and a blue component
    // whose box lies right of the viewport with a child that would reach into it.
    Add(kHUDComponentPicture, -0.5f, 0.0f, 1.0f, 2.0f, 0xFF0000FFu);
    HUDElement *container = Add(kHUDComponentContainer, 0.5f, 0.5f, 1.0f, 1.0f, 0);
    HUDElement *child = tree->CreateComponent(kHUDComponentPicture, nullptr);
    child->SetVisible(true);
    // Two units span the parent's box, so the child fills the container.
    child->SetSize({2.0f, 2.0f});
    child->backgroundColor = 0x00FF00FFu;
    container->AddChild(child);
    HUDElement *outside = Add(kHUDComponentContainer, 1.6f, -0.5f, 1.0f, 1.0f, 0x0000FFFFu);
    HUDElement *reaching = tree->CreateComponent(kHUDComponentPicture, nullptr);
    reaching->SetVisible(true);
    // Two units are one width of the parent, so the child would cover x from 0.1 to 1.1 and reach
    // the pixel tested at (48, 16) if it were drawn.
    reaching->position = {-2.0f, 0.0f};
    reaching->SetSize({2.0f, 2.0f});
    reaching->backgroundColor = 0x0000FFFFu;
    outside->AddChild(reaching);
    // A progress of value 0 draws no background.
    HUDElement *progress = Add(kHUDComponentProgress, 0.5f, -0.5f, 1.0f, 1.0f, 0xFFFFFFFFu);
    progress->progressValue = 0;
    Frame();
    EXPECT_EQ(Pixel(10, 32), (std::vector<u8>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(48, 48), (std::vector<u8>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(48, 16), (std::vector<u8>{0, 0, 0, 255})) << "no progress, no child of the outside box";
    EXPECT_EQ(hud->GetTreeCount(), 0u);
    // The same pixel turns white with a full value, so the black before came from the value and
    // not from a misplaced box.
    progress->progressValue = 255;
    Frame();
    EXPECT_EQ(Pixel(48, 16), (std::vector<u8>{255, 255, 255, 255}));
}

TEST_F(RendererHUDManagerTest, AFullScreenOpaqueComponentSkipsTheScene)
{
    // Doubling turns 0x33 into 0x66 and 0x66 into 0xCC; 0x99 would become 0x132 and saturates at
    // 0xFF.
    Add(kHUDComponentPicture, 0.0f, 0.0f, 2.0f, 2.0f, 0x336699FFu);
    Frame();
    // The overlay programs double the colour.
    EXPECT_EQ(Pixel(32, 32), (std::vector<u8>{0x66, 0xCC, 0xFF, 255}));
    // The queue lets go of the tree on this path too, leaving the creation reference.
    EXPECT_EQ(tree->GetRefCount(), 1u);
}
TEST_F(RendererHUDManagerTest, LabelTextIsDrawnInsideItsBoxInItsColour)
{
    GFXFont *font =
        static_cast<GFXFont *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceFont));
    ASSERT_NE(font, nullptr);
    owned.push_back(font);
    font->SetKind(GFXFont::kKindDynamic);
    // The TrueType font that scripts/install-deps.sh installs (fonts-dejavu-core).
    ASSERT_TRUE(font->SetFontDataFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    // The upper half of the frame, without background or border, UTF-8 as the sample's.
    HUDElement *label = Add(kHUDComponentLabel, 0.0f, 0.5f, 2.0f, 1.0f, 0);
    label->SetFont(font);
    label->SetText(String("MM"));
    label->textEncoding = kHUDEncodingUTF8;
    label->textHeight = 0.8f;
    // Yellow has no blue, so even the blended edges of the glyphs over black must keep blue at 0.
    label->foregroundColor = 0xFFFF00FFu;
    Frame();
    u32 ink = 0;
    for (u32 y = 0; y < kSize; ++y)
    {
        for (u32 x = 0; x < kSize; ++x)
        {
            const std::vector<u8> p = Pixel(x, y);
            if (y < kSize / 2)
                EXPECT_EQ(p, (std::vector<u8>{0, 0, 0, 255})) << "below the box " << x << " " << y;
            else if (p[0] == 255 && p[1] == 255 && p[2] == 0)
                ++ink;
            else
                EXPECT_EQ(p[2], 0) << "only shades of the foreground colour " << x << " " << y;
        }
    }
    EXPECT_GT(ink, 20u) << "solid glyph pixels in the foreground colour";
}
TEST_F(RendererHUDManagerTest, ListRowsScrollUnderTheirCutsAndCellsShowIcons)
{
    HUDElement *list = Add(kHUDComponentList, 0.0f, 0.0f, 2.0f, 2.0f, 0);
    // A fraction of the list's height: 0.25 is 16 of the 64 pixels.
    list->listRowHeight = 0.25f;
    list->listEvenRowColor = 0xFF0000FFu;
    list->listOddRowColor = 0x00FF00FFu;
    list->listScrollBarColors[0] = 0x0000FFFFu;
    // Without rows: the scroll bar only.
    Frame();
    // With nothing to scroll the thumb fills the track and hides its blue.
    EXPECT_EQ(Pixel(63, 32), (std::vector<u8>{0xCC, 0xCC, 0xCC, 255})) << "the thumb over the whole track";
    EXPECT_EQ(Pixel(20, 32), (std::vector<u8>{0, 0, 0, 255})) << "no rows";

    for (u32 i = 0; i < 6; ++i)
        list->AddListItem(String(""), nullptr);
    // Half a row scrolled: 6 rows of a quarter make 1.5 lists of content.
    list->SetListVerticalScrollPos(0.125f / 1.5f);
    Frame();
    // Scrolling by half a row moves 8 pixels of row 0 out at the top. Row 0 keeps y 56 to 63, row
    // 1 has 40 to 55, row 2 24 to 39, row 3 8 to 23 and row 4 0 to 7, so the samples alternate
    // from red, the even colour.
    const struct
    {
        u32 y;
        u8 red;
    } rows[] = {{60, 255}, {50, 0}, {30, 255}, {15, 0}, {4, 255}};
    for (const auto &row : rows)
        EXPECT_EQ(Pixel(20, row.y), (std::vector<u8>{row.red, u8(255 - row.red), 0, 255})) << row.y;

    // A cell with an icon and a text shows the icon, centred for alignment 3.
    GFXTexture *white = GFXTexture::CreateTemporary();
    ASSERT_NE(white, nullptr);
    owned.push_back(white);
    std::vector<u8> pixels(4 * 4 * 4, 0xFF);
    ASSERT_TRUE(white->CreateColor(4, 4, 0, 0, 0, pixels.data(), 3, 1));
    // Adds a column only when the list has none, so that index 0 is valid in either case.
    if (list->GetListColumnCount() == 0)
    {
        ASSERT_EQ(list->AddListColumn(), 0);
    }
    list->SetListColumnWidthAt(0, 1.0f);
    list->SetListColumnTextHAlignmentAt(0, 3);
    // Item 1 is the green row at y 40 to 55, since the list is still scrolled by half a row; y 48
    // below is its middle.
    list->SetListItemTextAt(1, 0, String("text"));
    list->SetListItemIconAt(1, 0, white);
    Frame();
    // The cells end where the scroll bar begins, so the icon is centred in the remaining width,
    // not in the frame.
    const f32 areaRight = (1.0f - list->listScrollBarWidth) * 64.0f;
    const u32 centre = u32(areaRight / 2.0f);
    EXPECT_EQ(Pixel(centre, 48), (std::vector<u8>{255, 255, 255, 255})) << "the icon, 0x808080 doubled";
    // A square icon no taller than the 16-pixel row reaches at most 8 pixels from its centre, so
    // 10 pixels away the row's own colour must show.
    EXPECT_EQ(Pixel(centre - 10, 48), (std::vector<u8>{0, 255, 0, 255})) << "the row beside it";
}
} // namespace
