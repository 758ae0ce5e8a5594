// RendererHUDManager: one component in 2D: its box, opacity and colours, its background and
// border, and the content of its kind.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/WaveFunction.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace
{

// Turns one HUD component, and through recursion its children, into 2D draw calls on the device.
// DrawComponent first has ComputeComponentBox resolve the effective opacity and the screen box,
// and draws nothing if that fails. It then draws the background, the content that fits the
// component's kind, and the border, and a container finally passes its own centre, half size and
// opacity down to its children. Colours keep alpha in their low byte, and the small helpers here
// scale that byte by opacity. The edit cursor's clock is shared by all edit fields, because it
// lives in the manager and not in the component.
u32 ClampAlpha(f32 alpha)
{
    // The negated test also catches NaN, which compares false with everything, so the cast below
    // never sees it.
    if (!(alpha > 0.0f))
        return 0;
    // The cast truncates, so 64.9 becomes 64, and values from 255 up are capped before they could
    // spill into the colour bytes.
    return alpha >= 255.0f ? 255u : static_cast<u32>(alpha);
}

u32 WithAlpha(u32 color, u32 alpha)
{
    return (color & 0xFFFFFF00u) | (alpha & 0xFFu);
}

f32 AlphaFraction(u32 color)
{
    return static_cast<f32>(color & 0xFF) / 255.0f;
}

GFXFont *TextFont(const HUDElement *c)
{
    // The component's own font wins over the tree's default. The result can be null, so a caller
    // that needs a font has to test for it, as the label case in DrawComponent does.
    if (c->GetFont())
        return c->GetFont();
    return c->GetTree() ? c->GetTree()->GetDefaultFont() : nullptr;
}

const Vector2 kNoOffset = {0.0f, 0.0f};
const Vector2 kUnitScale = {1.0f, 1.0f};
const f32 kNoCuts[4] = {0.0f, 0.0f, 0.0f, 0.0f};
} // namespace

u32 RendererHUDManager::ScaleColorAlpha(u32 color, f32 opacity)
{
    // The colour's own alpha is applied twice, so half-transparent colours come out fainter than a
    // plain product would give. Alpha 128 at opacity 1 gives 255 x 0.502 x 0.502 = 64.3, stored as
    // 64. Only alphas 0 and 255 are unchanged by the squaring.
    const f32 a = AlphaFraction(color);
    return WithAlpha(color, ClampAlpha(255.0f * opacity * a * a));
}

u32 RendererHUDManager::ScaleShadowAlpha(u32 shadowColor, u32 foregroundColor, f32 opacity)
{
    // The shadow's alpha is squared as in ScaleColorAlpha, while the foreground's alpha counts
    // once, so a shadow fades together with its text. A shadow alpha of 128 under an opaque
    // foreground at opacity 0.5 gives 255 x 0.5 x 0.252 = 32.1, stored as 32.
    const f32 s = AlphaFraction(shadowColor);
    return WithAlpha(shadowColor, ClampAlpha(255.0f * opacity * AlphaFraction(foregroundColor) * s * s));
}

u8 RendererHUDManager::ComputeCursorAlpha(f32 seconds, u32 foregroundAlpha)
{
    // One full sine per second: the cursor swells and fades during the first half second and stays
    // dark during the second half, where the sine is negative and is raised to 0 below. At 0.25 s
    // it reaches the foreground's alpha, at 0.75 s it is invisible.
    f32 a = std::sin(Math::kTwoPi * seconds) * static_cast<f32>(foregroundAlpha) / 255.0f;
    if (!(a > 0.0f))
        a = 0.0f;
    if (a > 1.0f)
        a = 1.0f;
    return static_cast<u8>(ClampAlpha(a * 255.0f));
}

void RendererHUDManager::ComputeBackgroundCuts(const HUDElement *c, f32 cuts[4])
{
    // Zero cuts leave the whole background visible, which is the result for every kind except a
    // progress bar.
    cuts[0] = cuts[1] = cuts[2] = cuts[3] = 0.0f;
    if (c->GetType() != kHUDComponentProgress)
        return;
    // A full bar (255) gives no cut and an empty one (0) cuts everything. A value of 51 gives 1 -
    // 0.2 = 0.8.
    const f32 cut = 1.0f - static_cast<f32>(c->progressValue) / 255.0f;
    // Left, right, top, bottom: the part not yet reached is cut away.
    static const u8 kSide[4] = {1, 0, 2, 3};
    // kSide maps the progress type to the side that loses the cut: type 0 cuts the right and so
    // fills from the left, type 1 the reverse, type 2 cuts the top and type 3 the bottom. With a
    // value of 51 and type 0, only the left fifth shows. Other types keep zero cuts and show the
    // whole background.
    if (c->progressType < 4)
        cuts[kSide[c->progressType]] = cut;
}

void RendererHUDManager::ComputeSliderThumb(const HUDElement *c, const ComponentBox &box, f32 inverseAspect,
                                            Vector2 &min, Vector2 &max)
{
    // The thumb's length as a fraction of the slider's, square on screen.
    const f32 k = box.width != 0.0f ? (box.height / box.width) * inverseAspect : 0.0f;
    // The getters answer in fractions of the slider, from its lower corner, and are scaled to the
    // screen below. With width 0.8, height 0.1 and inverse aspect 0.5, k is 0.0625, which is 0.05
    // of screen width, the height times the inverse aspect.
    Vector2 unitMin, unitMax;
    c->GetSliderThumbMin(unitMin, k);
    c->GetSliderThumbMax(unitMax, k);
    // The corner comes from the centre and size, not from box.min, so the thumb does not follow
    // the pixel rounding of the box.
    const Vector2 corner = {box.centre.x - box.width * 0.5f, box.centre.y - box.height * 0.5f};
    min = {corner.x + unitMin.x * box.width, corner.y + unitMin.y * box.height};
    max = {corner.x + unitMax.x * box.width, corner.y + unitMax.y * box.height};
}

// Fills the box only when it returns true; on false some fields may be unset and must not be read.
// A false return also drops the children, since DrawComponent leaves before it reaches them.
bool RendererHUDManager::ComputeComponentBox(const HUDElement *c, const Vector2 &parentCentre,
                                             const Vector2 &parentHalfSize, f32 opacityFactor,
                                             const Vector2 &viewportPixels, ComponentBox &out) const
{
    // The factor is the parent's resolved opacity, so opacities multiply down the tree: a child at
    // 255 inside a parent at 0.5 is drawn at 0.5.
    f32 o = static_cast<f32>(c->opacity) / 255.0f * opacityFactor;
    if (const HUDOpacityWave *wave = c->GetOpacityWave())
    {
        // The wave is evaluated at the tree's shared time, or at 0 for a component without a tree.
        // Its result may lie outside 0 to 1, so the product is cut off at both ends before it is
        // used.
        const WaveFunction function = {wave->type, wave->base, wave->amplitude, wave->phase, wave->frequency};
        o *= function.Evaluate(c->GetTree() ? c->GetTree()->waveTime : 0.0f);
        if (o <= 0.0f)
            return false;
        if (o >= 1.0f)
            o = 1.0f;
    }
    // Written as a negation so that a NaN opacity is rejected along with those too small to see.
    if (!(o >= 1e-6f))
        return false;
    out.opacity = o;

    // Positions are in units of the parent's half size, so 0 is the parent's centre and -1 and 1
    // are its edges.
    Vector2 centre = {parentCentre.x + parentHalfSize.x * c->position.x,
                      parentCentre.y + parentHalfSize.y * c->position.y};
    // Sizes are full extents measured in the parent's half size, so a size of 2 fills the parent
    // and a size of 1 covers half of it.
    const f32 h = parentHalfSize.y * c->size.y;
    f32 w = parentHalfSize.x * c->size.x;
    if (c->flags & kHUDFlagAspectInvariant)
    {
        // The width is derived from the height, so the shape keeps its proportions on any screen.
        // Size (0.4, 0.2) in a parent of half height 1 gives h = 0.2 and ratio 2, and with an
        // inverse aspect of 0.5 a width of 0.2. A size.y near zero gives width 0 and avoids the
        // division.
        const f32 ratio = std::fabs(c->size.y) < 1e-6f ? 0.0f : c->size.x / c->size.y;
        w = ratio * h * inverseHUDAspect;
    }
    // Origins 1 to 8: left, right, top, bottom, top left, top right, bottom left, bottom right.
    static const s8 kShiftX[9] = {0, 1, -1, 0, 0, 1, -1, 1, -1};
    // Y points up, so a top origin shifts the centre down by half the height and a bottom origin
    // shifts it up.
    static const s8 kShiftY[9] = {0, 0, 0, -1, 1, -1, -1, 1, 1};
    // The position names the chosen edge or corner, and the shift moves the centre half a size
    // away from it. Origin 0 and values from 9 up leave the position as the centre.
    if (c->origin < 9)
    {
        centre.x += kShiftX[c->origin] * w * 0.5f;
        centre.y += kShiftY[c->origin] * h * 0.5f;
    }
    out.centre = centre;
    out.width = w;
    out.height = h;
    out.min = {centre.x - w * 0.5f, centre.y - h * 0.5f};
    out.max = {centre.x + w * 0.5f, centre.y + h * 0.5f};
    // The screen spans -1 to 1 on both axes. A box that only touches an edge is kept. The test
    // uses the box before pixel rounding.
    if (out.max.x < -1.0f || out.min.x > 1.0f || out.max.y < -1.0f || out.min.y > 1.0f)
        return false;
    // Only min and max are snapped. Centre, width and height keep their exact values, so the
    // children, slider thumb and list parts derived from them are not rounded. The viewport test
    // guards the divisions by half its size.
    if ((c->flags & kHUDFlagPixelAdjusted) && viewportPixels.x > 0.0f && viewportPixels.y > 0.0f)
    {
        const f32 hx = viewportPixels.x * 0.5f;
        const f32 hy = viewportPixels.y * 0.5f;
        // Half the viewport converts screen units to pixels and back. For a 200 pixel width, hx is
        // 100: a min.x that RoundToPixel takes to 12 becomes 12.5 / 100 = 0.125.
        out.min.x = (HUDTree::RoundToPixel(out.min.x * hx) + 0.5f) / hx;
        out.max.x = (HUDTree::RoundToPixel(out.max.x * hx) + 0.5f) / hx;
        out.min.y = (HUDTree::RoundToPixel(out.min.y * hy) + 0.5f) / hy;
        out.max.y = (HUDTree::RoundToPixel(out.max.y * hy) + 0.5f) / hy;
    }
    return true;
}

void RendererHUDManager::DrawShape(GFXDevice *device, const HUDElement *c, const Vector2 &min,
                                   const Vector2 &max, f32 rotation, bool filled, u32 color,
                                   GFXTexture *texture, const f32 cuts[4], const Vector2 &uvOffset,
                                   const Vector2 &uvScale, bool clampU, bool clampV)
{
    // Background, border, slider thumb, check icon and content quads all pass through here, so
    // each follows the component's shape. A shape type above 2 draws none of them, while texts and
    // lists are still drawn because they go to the device by other routes.
    switch (c->shapeType)
    {
    case 0:
        device->Draw2DQuad(&min, &max, rotation, filled, color, c->blendMode, texture, cuts[0], cuts[1],
                           cuts[2], cuts[3], uvOffset.x, uvOffset.y, uvScale.x, uvScale.y, clampU, clampV,
                           true);
        break;
    case 1:
        device->Draw2DRoundedQuad(&min, &max, rotation, filled, color, c->blendMode, texture, cuts[0],
                                  cuts[1], cuts[2], cuts[3], uvOffset.x, uvOffset.y, uvScale.x, uvScale.y,
                                  clampU, clampV, true, c->cornerRadius);
        break;
    case 2:
        device->Draw2DEllipse(&min, &max, rotation, filled, color, c->blendMode, texture, cuts[0], cuts[1],
                              cuts[2], cuts[3], uvOffset.x, uvOffset.y, uvScale.x, uvScale.y, clampU, clampV,
                              true, c->ellipseMinAngle, c->ellipseMaxAngle);
        break;
    default:
        break;
    }
}

void RendererHUDManager::DrawContentQuad(GFXDevice *device, const HUDElement *c, const ComponentBox &box,
                                         u32 color, GFXTexture *texture, const Vector2 &uvScale)
{
    // The content ignores the background's UV offset, scale and addressing modes. A null texture
    // is passed on, so a movie or map without one still produces a quad in the foreground colour.
    DrawShape(device, c, box.min, box.max, c->rotation, true, color, texture, kNoCuts, kNoOffset, uvScale,
              true, true);
}

void RendererHUDManager::DrawText(GFXDevice *device, HUDElement *c, const ComponentBox &box,
                                  const Vector2 &min, const Vector2 &max, f32 o)
{
    GFXFont *font = TextFont(c);
    const char *text = c->GetText().GetBuffer();
    // Only a label honours the display range. Buttons and checks show their text from 0 to 0xFFFF.
    const bool ranged = c->GetType() == kHUDComponentLabel;
    const u16 first = ranged ? c->displayRangeFirst : 0;
    const u16 last = ranged ? c->displayRangeLast : 0xFFFF;
    // Without a tree the shadow colour is 0, whose alpha of 0 makes the test below skip the shadow
    // pass.
    const u32 shadowSource = c->GetTree() ? c->GetTree()->GetDefaultTextShadowColor() : 0;
    const f32 shadowFraction = o * AlphaFraction(c->foregroundColor) * AlphaFraction(shadowSource);
    const u32 colors[2] = {ScaleShadowAlpha(shadowSource, c->foregroundColor, o),
                           ScaleColorAlpha(c->foregroundColor, o)};
    (void)box;
    // Pass 0 is the shadow and pass 1 the text, in that order so that the text covers its shadow.
    // An invisible shadow starts the loop at 1 and saves a draw.
    for (u32 pass = shadowFraction > 1e-6f ? 0 : 1; pass < 2; ++pass)
    {
        // The shadow sits slightly to the right and below, in screen units and not in pixels, so
        // its distance grows with the viewport.
        const Vector2 offset = pass == 0 ? Vector2{0.003f, -0.006f} : Vector2{0.0f, 0.0f};
        const Vector2 a = {min.x + offset.x, min.y + offset.y};
        const Vector2 b = {max.x + offset.x, max.y + offset.y};
        device->Draw2DText(&a, &b, c->rotation, text, c->textEncoding != 0, c->textDirection != 0, font,
                           colors[pass], c->blendMode, c->textHeight, c->textHorizontalAlignment,
                           c->textVerticalAlignment != 0, c->textCase != 0, c->letterSpacing, c->lineSpacing,
                           0xFFFF, 0xFFFFFFFFu, first, last, 0xFFFF, 0xFFFF, 0, 0, 0.0f, 0.0f,
                           (c->flags & kHUDFlagTextAntialiasing) != 0);
    }
}

void RendererHUDManager::DrawEditText(GFXDevice *device, HUDElement *c, const ComponentBox &box, f32 o)
{
    GFXFont *font = TextFont(c);
    // Declared outside the block because text may point into its buffer until the last draw of
    // this method.
    String stars;
    const char *text = c->GetText().GetBuffer();
    if (c->kindFlags & kHUDEditSecure)
    {
        // One '*' per byte of the text.
        const u32 bytes = c->GetText().GetCharCount();
        for (u32 i = 0; i < bytes; ++i)
            stars.AppendChar('*');
        // The buffer is fetched only after the last append, since growing the string may move it.
        text = stars.GetBuffer();
    }
    const bool antialias = (c->flags & kHUDFlagTextAntialiasing) != 0;
    const u32 shadowSource = c->GetTree() ? c->GetTree()->GetDefaultTextShadowColor() : 0;
    const u32 foreground = ScaleColorAlpha(c->foregroundColor, o);
    // The shadow pass passes 0xFFFF as cursor and highlight, as an unfocused field does for its
    // cursor, so neither is drawn a second time in the shadow.
    if (o * AlphaFraction(c->foregroundColor) * AlphaFraction(shadowSource) > 1e-6f)
    {
        const Vector2 a = {box.min.x + 0.003f, box.min.y - 0.006f};
        const Vector2 b = {box.max.x + 0.003f, box.max.y - 0.006f};
        device->Draw2DText(&a, &b, c->rotation, text, c->textEncoding != 0, c->textDirection != 0, font,
                           ScaleShadowAlpha(shadowSource, c->foregroundColor, o), c->blendMode, c->textHeight,
                           c->textHorizontalAlignment, c->textVerticalAlignment != 0, c->textCase != 0,
                           c->letterSpacing, c->lineSpacing, 0xFFFF, 0xFFFFFFFFu, c->displayRangeFirst,
                           c->displayRangeLast, 0xFFFF, 0xFFFF, 0, 0, 0.0f, 0.0f, antialias);
    }
    // The clock starts with the first edit field drawn, so the blink counts from then.
    if (!cursorClockStarted)
    {
        cursorClock.Reset();
        cursorClockStarted = true;
    }
    cursorClock.Update();
    // A frozen clock replaces the running time with a fixed one, which holds the cursor at a
    // constant alpha.
    const f32 blinkSeconds = cursorClockFrozen ? frozenCursorSeconds : cursorClock.elapsed;
    const u8 cursorAlpha = ComputeCursorAlpha(blinkSeconds, foreground & 0xFF);
    const bool focused = c->GetTree() && c->GetTree()->GetFocus() == c;
    // Only the field that has the tree's focus gets a cursor; 0xFFFF stands for no cursor.
    const u16 cursor = focused ? c->GetEditCursorPosition(false) : 0xFFFF;
    // The cursor takes the text's colour with its own alpha. That alpha came from the already
    // scaled foreground, so the cursor fades with the component too.
    device->Draw2DText(&box.min, &box.max, c->rotation, text, c->textEncoding != 0, c->textDirection != 0,
                       font, foreground, c->blendMode, c->textHeight, c->textHorizontalAlignment,
                       c->textVerticalAlignment != 0, c->textCase != 0, c->letterSpacing, c->lineSpacing,
                       cursor, WithAlpha(foreground, cursorAlpha), c->displayRangeFirst, c->displayRangeLast,
                       c->highlightFirst, c->highlightLast, 0, 0, 0.0f, 0.0f, antialias);
}

// The visible flag of c itself is not tested here, only those of its children before the
// recursion, so a caller that starts at a root decides that for itself.
void RendererHUDManager::DrawComponent(HUDElement *c, const Vector2 &parentCentre,
                                       const Vector2 &parentHalfSize, f32 opacityFactor)
{
    GFXDevice *device = renderer ? renderer->GetDevice() : nullptr;
    if (!device || !c)
        return;
    const Vector2 viewportPixels = {device->viewportWidthF, device->viewportHeightF};
    ComponentBox box;
    if (!ComputeComponentBox(c, parentCentre, parentHalfSize, opacityFactor, viewportPixels, box))
        return;
    const f32 o = box.opacity;
    const u8 kind = c->GetType();

    // Tests the plain product of opacity and alpha, so an invisible background costs no draw call.
    if (o * AlphaFraction(c->backgroundColor) > 1e-6f)
    {
        f32 cuts[4];
        ComputeBackgroundCuts(c, cuts);
        DrawShape(device, c, box.min, box.max, c->rotation, true, ScaleColorAlpha(c->backgroundColor, o),
                  c->GetBackgroundImage(), cuts, c->backgroundUVOffset, c->backgroundUVScale,
                  c->addressingModeU != 0, c->addressingModeV != 0);
    }
    const bool border = o * AlphaFraction(c->borderColor) > 1e-6f;
    const u32 borderColor = ScaleColorAlpha(c->borderColor, o);
    // A slider's border goes under its thumb; the other kinds get theirs after the content, so
    // that it lies on top.
    if (border && kind == kHUDComponentSlider)
        DrawShape(device, c, box.min, box.max, c->rotation, false, borderColor, nullptr, kNoCuts, kNoOffset,
                  kUnitScale, true, true);

    const u32 foreground = ScaleColorAlpha(c->foregroundColor, o);
    switch (kind)
    {
    case kHUDComponentButton:
        if (!c->GetText().IsEmpty())
            DrawText(device, c, box, box.min, box.max, o);
        break;
    case kHUDComponentLabel:
        // Unlike a button, a label is also skipped when neither it nor its tree has a font.
        if (!c->GetText().IsEmpty() && TextFont(c))
            DrawText(device, c, box, box.min, box.max, o);
        break;
    case kHUDComponentEdit:
        // Called even for an empty text, because the cursor of a focused field still has to show.
        DrawEditText(device, c, box, o);
        break;
    case kHUDComponentList:
        DrawListContent(device, c, box, o);
        break;
    case kHUDComponentMovie:
    {
        MOVMovie *movie = c->GetMovie();
        GFXTexture *texture = movie ? movie->GetTexture() : nullptr;
        DrawContentQuad(device, c, box, foreground, texture, kUnitScale);
        break;
    }
    case kHUDComponentRenderMap:
        DrawContentQuad(device, c, box, foreground,
                        c->GetRenderMap() ? c->GetRenderMap()->GetTexture() : nullptr, kUnitScale);
        break;
    case kHUDComponentPixelMap:
        DrawContentQuad(device, c, box, foreground,
                        c->GetPixelMap() ? c->GetPixelMap()->GetTexture() : nullptr, kUnitScale);
        break;
    case kHUDComponentSlider:
    {
        Vector2 min, max;
        // The thumb is drawn without rotation, at the place ComputeSliderThumb works out.
        ComputeSliderThumb(c, box, inverseHUDAspect, min, max);
        DrawShape(device, c, min, max, 0.0f, true, foreground, c->GetIconImage(), kNoCuts, kNoOffset,
                  kUnitScale, true, true);
        break;
    }
    case kHUDComponentCheck:
    {
        GFXTexture *icon = (c->kindFlags & kHUDCheckChecked) ? c->GetIconImage() : c->GetUncheckedIcon();
        Vector2 textMin = box.min;
        if (icon)
        {
            const Vector2 iconMin = box.min;
            // Height times inverse aspect makes the icon square on screen, at the left end of the
            // box.
            const Vector2 iconMax = {box.min.x + box.height * inverseHUDAspect, box.max.y};
            // The icon's alpha follows the opacity alone, unsquared: opacity 0.5 gives 127. The
            // foreground colour does not tint it.
            const u32 alpha = o < 1.0f ? ClampAlpha(o * 255.0f) : 255u;
            DrawShape(device, c, iconMin, iconMax, 0.0f, true, 0x80808000u | alpha, icon, kNoCuts, kNoOffset,
                      kUnitScale, true, true);
            // The text starts where the icon ends. Without an icon it keeps the full box.
            textMin.x = iconMax.x;
        }
        if (!c->GetText().IsEmpty())
            DrawText(device, c, box, textMin, box.max, o);
        break;
    }
    default:
        // Containers draw their children below; Pictures and Progresses are their background;
        // the capture view has no capture texture to show.
        break;
    }

    if (border && kind != kHUDComponentSlider)
        DrawShape(device, c, box.min, box.max, c->rotation, false, borderColor, nullptr, kNoCuts, kNoOffset,
                  kUnitScale, true, true);

    if (kind == kHUDComponentContainer)
    {
        // Children measure against half sizes, so the full width and height are halved before they
        // are handed down.
        const Vector2 halfSize = {box.width * 0.5f, box.height * 0.5f};
        for (u32 i = 0; i < c->GetChildCount(); ++i)
        {
            // Children are drawn in index order, so a later one covers an earlier one, and all of
            // them lie above the container's border.
            HUDElement *child = c->GetChildAt(i);
            if ((child->flags & kHUDFlagVisible) && child->opacity != 0)
                DrawComponent(child, box.centre, halfSize, o);
        }
    }
}
