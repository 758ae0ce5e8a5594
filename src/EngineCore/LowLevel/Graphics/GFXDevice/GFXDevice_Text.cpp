// GFXDevice: text in the 2D overlay: glyph codes wrapped into a box, aligned and clipped, one
// textured quad per glyph into the overlay buffer, one draw per glyph page, and the caret.
#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXImmediate;

namespace
{
// Boxes no wider or no taller than this get no glyphs, and a top clip no larger than this counts
// as no clip.
constexpr f32 kEpsilon = 1e-6f;
// Caret index that means no caret. The byte limit below keeps real glyph indices under it: 32766
// bytes give an array of 2 * 32766 + 1 = 65533 glyphs.
constexpr u16 kNone = 0xFFFF;
// Glyph indices are 16-bit and a wrap may insert a break per glyph: one call draws at most
// this many bytes of text.
constexpr u32 kMaxTextBytes = 0x7FFE;

// One laid-out line: its glyph run [first, end) in the glyph array, its bottom above the
// box's lower edge, whether it ends with a newline, and its number among all lines.
struct TextLine
{
    u32 first;
    u32 end;
    f32 y;
    bool newline;
    // Counts the lines passed over above the viewport too, so it equals the number of break glyphs
    // in front of this line.
    u32 index;
};
} // namespace

// Lays the text out once, then draws it once per glyph page. The bytes become glyph codes in the
// shared textGlyphs array, wrapping inserts breaks there, and the line table records runs of that
// array. Each page pass writes the whole string into the overlay buffer, with glyphs of other
// pages left degenerate. Glyph widths and the pen are in units of the text height, while positions
// are relative to the box's min corner. The caret is found during the first pass and drawn last,
// after the glyphs.
bool GFXDevice::Draw2DText(const Vector2 *min, const Vector2 *max, f32 rotation, const char *text, bool utf8,
                           bool rightToLeft, GFXFont *font, u32 color, u8 blendMode, f32 textHeight,
                           u8 horizontalAlign, bool topAligned, bool fixedWidth, f32 letterSpacing,
                           f32 lineSpacing, u16 caretIndex, u32 caretColor, u16 firstGlyph, u16 endGlyph, u32,
                           u32, u32, u32, f32 clipTop, f32 clipBottom, bool mipmapped)
{
    if (callTracer && min && max)
        TraceValues(
            kGFXCallDraw2DText,
            {min->x, min->y, max->x, max->y, rotation, textHeight, f32(horizontalAlign), f32(blendMode)},
            color, 0, text, font);
    // Null text counts as success with nothing drawn, whereas a missing font, state or corner is a
    // failure.
    if (!text)
        return true;
    if (!font)
        font = defaultFont;
    if (!font)
        return false;
    // A dynamic font has a texture per glyph page, looked up in the page loop, so the single font
    // texture is demanded of the other kinds only.
    const u8 kind = font->GetKind();
    if (kind != GFXFont::kKindDynamic && !font->GetTexture())
        return false;
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !min || !max)
        return false;
    SetOverlayColor(*this, *state, color);

    const size_t bytes = std::strlen(text);
    u32 length = u32(bytes);
    if (bytes > kMaxTextBytes)
    {
        Log::WarningF(kLogRendering, "Text of more than %u bytes: drawn up to there", kMaxTextBytes);
        length = kMaxTextBytes;
    }
    const u32 perGlyph = caps.hasQuadPrimitive ? 4 : 6;
    const GFXVertexBuffer *before = overlayVertexBuffer;
    const u32 beforeCount = before ? before->GetVertexCount() : 0;
    // Twice the text length, because wrapping can add a break per glyph and breaks take slots too:
    // 10 bytes as triangles ask for 10 * 6 * 2 = 120 vertices.
    if (!EnsureOverlayVertexBuffer(u32(u64(length) * perGlyph * 2)))
        return false;
    // The call above may have replaced or resized the buffer, and the streams must then be bound
    // to the new one before drawing.
    if (overlayVertexBuffer != before || overlayVertexBuffer->GetVertexCount() != beforeCount)
        BindVertexStreams();

    const f32 width = max->x - min->x, height = max->y - min->y;
    const f32 gh = height * textHeight;
    const f32 k = aspectRatio;
    const f32 across = gh * k;
    const bool caretShown = caretIndex != kNone;
    // Fallback caret at the left edge, one line high and centred: with height 0.4 and gh 0.1 it
    // runs from 0.15 above the bottom to 0.15 below the top. It stays in force when no laid-out
    // line claims the caret.
    Vector3 caretLow = {min->x, min->y + (height - gh) * 0.5f, 0.0f};
    Vector3 caretHigh = {min->x, max->y - (height - gh) * 0.5f, 0.0f};

    if (length && width > kEpsilon && height > kEpsilon)
    {
        SetOverlayModelMatrix(*this, *min, *max, rotation);
        // Puts the origin at the box's min corner, so x below runs from 0 to width and y from 0 to
        // height.
        modelMatrix.TranslateLocal({min->x, min->y, 0.0f});
        SetupTransforms();
        const bool mipmaps = mipmapped && kind != GFXFont::kKindDynamic && !noMipmappedText;
        // Clamping keeps filtering at the texture's border from picking up texels of the opposite
        // edge.
        state->SetStage(0, &GFXStageStates::addressU, kAddressClamp);
        state->SetStage(0, &GFXStageStates::addressV, kAddressClamp);
        state->SetStage(0, &GFXStageStates::mipFilter, mipmaps ? kMipLinear : kMipLinearNone);
        state->SetStage(0, &GFXStageStates::filter, kFilterLinear);
        state->Set(&GFXRenderStates::blendEnable, 1u);
        SetOverlayBlendMode(blendMode);
        if (useVertexPrograms && useFragmentPrograms &&
            !SetOverlayProgram(*this, *state, kOverlayFragmentKey, blendMode))
            return false;

        // The glyph string, cleared, with room for a break after every glyph.
        const u32 capacity = 2 * length + 1;
        // The array belongs to the device and is reused between calls, so it grows when too small
        // and is never shrunk here.
        if (textGlyphs.capacity < capacity && !textGlyphs.SetCapacity(capacity))
            return false;
        std::memset(textGlyphs.items, 0, capacity * sizeof(u16));
        u16 *glyphs = textGlyphs.items;
        if (kind == GFXFont::kKindDynamic)
            font->PrepareGlyphs(text, length, utf8);
        u32 count = 0;
        // A working copy: building and wrapping get its address and can move it along with the
        // glyphs, so afterwards it is compared with positions in the wrapped array.
        u16 cursor = caretIndex;
        font->BuildGlyphString(glyphs, capacity, &count, text, length, caretShown ? &cursor : nullptr, utf8);
        if (count)
        {
            bool truncated = false;
            // Wrapping edits the array in place and may change count. The width goes in relative
            // to box height times aspect: 0.8 / (0.4 * 0.75) = 2.67.
            const u32 breaks = font->WrapGlyphString(
                glyphs, capacity, &count, fixedWidth, letterSpacing, lineSpacing, textHeight,
                width / (height * k), true, &truncated, caretShown ? &cursor : nullptr, nullptr, nullptr);
            const u32 lineCount = breaks + 1;

            // Fit: lines beyond a height of 2 (the whole viewport) are not laid out.
            auto blockHeight = [&](u32 n) { return gh * f32(n) + gh * lineSpacing * f32(n - 1); };
            // n lines have n - 1 gaps: gh 0.1, spacing 0.2 and 3 lines give 0.3 + 0.04 = 0.34.
            f32 total = blockHeight(lineCount);
            u32 laidOut = lineCount;
            if (lineCount > 1 && total > 2.0f)
            {
                u32 n = lineCount - 1;
                // Finds the largest line count that fits, but at least one. With gh 0.5, no
                // spacing and 10 lines, n stops at 4, so the block is 2.0 high for centring and up
                // to 6 lines are laid out.
                while (blockHeight(n) > 2.0f && n > 1)
                    --n;
                total = blockHeight(n);
                laidOut = n + 2 < lineCount ? n + 2 : lineCount;
            }
            const f32 pitch = gh * (1.0f + lineSpacing);
            // Bottom of the first line above the box's lower edge. Centred example: height 1, gh
            // 0.1, three lines without spacing give 0.9 - 0.35 = 0.55, so the block spans 0.35 to
            // 0.65.
            const f32 top = topAligned ? height - gh : (height - gh) - (height - total) * 0.5f;

            // The lines in order; those above the viewport are passed over and let one more in.
            const u16 lineFeed = font->CharToGlyph('\n');
            Array<TextLine, kMemMisc> lines;
            u32 start = 0;
            // A start equal to count is still accepted, so a string ending in a newline gets an
            // empty last line.
            for (u32 j = 0; start <= count && lines.count < laidOut; ++j)
            {
                u32 end = start;
                while (end < count && glyphs[end] != lineFeed && glyphs[end] != GFXFont::kBreakGlyph)
                    ++end;
                const f32 y = top - f32(j) * pitch;
                // The line's bottom lies above the viewport's top edge at 1.0. j advances
                // regardless, so later lines keep their height and number.
                if (min->y + y > 1.0f)
                    ++laidOut;
                else
                    lines.Add({start, end, y, end < count && glyphs[end] == lineFeed, j});
                if (end >= count)
                    break;
                start = end + 1;
            }
            // Shaping and reading order, once for every page.
            for (u32 i = 0; i < lines.count; ++i)
            {
                const TextLine &line = lines.items[i];
                if (line.end <= line.first)
                    continue;
                // Shaping precedes reordering because Arabic letter forms depend on the neighbours
                // in logical order. Both rewrite the run in place without changing its bounds.
                if (kind == GFXFont::kKind8Bit && font->GetLanguage() == GFXFont::kLanguageArabic)
                    font->ShapeArabic(glyphs, line.first, line.end - line.first);
                if (rightToLeft)
                    font->ReorderRightToLeft(glyphs, line.first, line.end - line.first);
            }

            // A page is the high byte of a 16-bit glyph code, so 256 entries cover them all. Other
            // font kinds use page 0 alone.
            u8 pages[256];
            u32 pageCount = 1;
            pages[0] = 0;
            if (kind == GFXFont::kKindDynamic && !font->CollectGlyphPages(glyphs, count, pages, &pageCount))
                pageCount = 0;
            const u32 cellsPerRow = kind == GFXFont::kKindNumeric ? 4 : 16;
            const f32 cell = 1.0f / f32(cellsPerRow);
            // The clip is a fraction of the box height taken off the top: max y 0.9, height 0.4
            // and clipTop 0.25 put the limit at 0.8.
            const f32 usableTop = clipTop > kEpsilon ? max->y - clipTop * height : 0.0f;

            for (u32 pageIndex = 0; pageIndex < pageCount; ++pageIndex)
            {
                const u8 page = pages[pageIndex];
                GFXTexture *texture = font->GetTexture();
                if (kind == GFXFont::kKindDynamic)
                {
                    const GFXGlyphPage *glyphPage = font->GetGlyphPage(page);
                    texture = glyphPage ? glyphPage->texture : nullptr;
                }
                state->stages[0].texture = texture ? texture->GetDeviceName() : 0;
                if (state->stageCount < 1)
                    state->stageCount = 1;
                const u32 vertices = perGlyph * count;
                u8 *first = LockRange(overlayVertexBuffer, overlayRange, vertices);
                if (!first)
                    continue;
                // Every glyph owns its slot; the ones not drawn stay degenerate.
                std::memset(first, 0, u64(vertices) * overlayVertexBuffer->GetStride());
                VertexWriter writer(overlayVertexBuffer, first, false);
                for (u32 i = 0; i < lines.count; ++i)
                {
                    const TextLine &line = lines.items[i];
                    const u32 runLength = line.end - line.first;
                    const f32 w =
                        font->MeasureGlyphString(glyphs, fixedWidth, letterSpacing, line.first, runLength);
                    // Besides skipping empty runs, this keeps the division by w in the justified
                    // case valid.
                    if (!(w > 0.0f))
                        continue;
                    f32 unit = across, x0 = 0.0f;
                    switch (horizontalAlign)
                    {
                    case 0:
                        // With width 0.8, w 10 and across 0.03 the line is 0.3 wide, so it starts
                        // at 0.25 here and at 0.5 when right-aligned.
                        x0 = (width - w * across) * 0.5f;
                        break;
                    case 2:
                        x0 = width - w * across;
                        break;
                    case 3:
                        // Justified: lines ended by wrapping are stretched to the full width,
                        // while the last line and those ended by a newline keep their natural
                        // width. If wrapping reported truncation, all are stretched.
                        if (truncated || !(i + 1 == lines.count || line.newline))
                            unit = width / w;
                        break;
                    default:
                        break;
                    }
                    // Part of the line below the top clip, in text heights: limit 0.8, line bottom
                    // at 0.75 and gh 0.1 leave 0.5. A line wholly above the limit gets a negative
                    // value and draws nothing.
                    const f32 usable = clipTop > kEpsilon ? (usableTop - (min->y + line.y)) / gh : 1.0f;
                    const f32 bottomCut = (clipBottom * height - line.y) / gh;
                    f32 pen = 0.0f;
                    for (u32 g = line.first; g < line.end; ++g)
                    {
                        const u32 running = g - line.index;
                        const u16 code = glyphs[g];
                        const f32 gw = font->GetGlyphWidth(code);
                        if (caretShown && cursor == g && pageIndex == 0)
                        {
                            caretLow = modelMatrix.TransformPoint({x0 + pen * unit, line.y, 0.0f});
                            caretHigh = modelMatrix.TransformPoint({x0 + pen * unit, line.y + gh, 0.0f});
                        }
                        const u32 glyphPage = code >> 8;
                        const bool onPage =
                            kind == GFXFont::kKindDynamic ? glyphPage == page : glyphPage == 0;
                        const f32 offset = font->GetGlyphBaselineOffset(code);
                        f32 glyphHeight = font->GetGlyphHeight(code);
                        if (glyphHeight > usable - offset)
                            glyphHeight = usable - offset;
                        // Glyphs that fail this test still advance the pen below, so the drawn
                        // ones keep their places.
                        if (onPage && running >= firstGlyph && running < endGlyph && glyphHeight > 0.0f)
                        {
                            const u32 c = code & 0xFFu;
                            const f32 u0 = f32(c % cellsPerRow) * cell, u1 = u0 + gw * cell;
                            // Cell rows count down from v = 1. Code 65 with 16 cells per row is
                            // column 1, row 4: u starts at 0.0625 and v runs from 0.6875 to 0.75.
                            f32 vBottom = 1.0f - f32(c / cellsPerRow) * cell - cell;
                            f32 vTop = vBottom + cell;
                            // Lowers the texture edge by the same share as the quad, so a
                            // shortened glyph is cut rather than squashed.
                            if (glyphHeight < 1.0f)
                                vTop -= (1.0f - glyphHeight) * cell;
                            // The bottom cut is limited to between nothing and the whole glyph; a
                            // full cut makes the bottom and top edges meet.
                            f32 cut = bottomCut - offset;
                            cut = cut > 0.0f ? cut : 0.0f;
                            cut = cut < glyphHeight ? cut : glyphHeight;
                            vBottom += cut * cell;
                            const f32 left = x0 + pen * unit, right = x0 + (pen + gw) * unit;
                            const f32 bottom = line.y + gh * offset + gh * cut;
                            const f32 topY = line.y + gh * offset + gh * glyphHeight;
                            VertexWriter at = writer;
                            // The slot follows from the glyph index, not from how many glyphs were
                            // drawn, so skipped glyphs leave zeroed slots behind.
                            at.at += u64(g) * perGlyph * writer.stride;
                            // Quads use the first four corners. Triangles use all six, as 0-1-2
                            // and 3-4-5 with the same winding.
                            const f32 corners[6][4] = {
                                {left, bottom, u0, vBottom}, {left, topY, u0, vTop},
                                {right, topY, u1, vTop},     {right, bottom, u1, vBottom},
                                {left, bottom, u0, vBottom}, {right, topY, u1, vTop}};
                            for (u32 v = 0; v < perGlyph; ++v)
                            {
                                at.Position(corners[v][0], corners[v][1], 0.0f);
                                at.TexCoord(corners[v][2], corners[v][3]);
                                at.Next();
                            }
                        }
                        pen += (fixedWidth ? 1.0f : gw) + letterSpacing;
                    }
                    // A caret behind the line's last glyph matches no index inside the run, so it
                    // is placed here at the final pen position.
                    if (caretShown && cursor == line.end && pageIndex == 0)
                    {
                        caretLow = modelMatrix.TransformPoint({x0 + pen * unit, line.y, 0.0f});
                        caretHigh = modelMatrix.TransformPoint({x0 + pen * unit, line.y + gh, 0.0f});
                    }
                }
                overlayVertexBuffer->Unlock();
                overlayRange.end = overlayRange.first + vertices;
                // Must agree with perGlyph, which set how many vertices each slot holds.
                primitiveType = caps.hasQuadPrimitive ? kPrimitiveQuads : u8(kGFXPrimitiveTriangles);
                DrawPrimitives();
            }
        }
    }
    else if (!length && caretShown)
    {
        // An empty text keeps its caret on the aligned side, centred vertically.
        const f32 x =
            horizontalAlign == 0 ? (min->x + max->x) * 0.5f : (horizontalAlign == 2 ? max->x : min->x);
        // Only x changes; the vertical extent is the centred one set at the start.
        caretLow.x = caretHigh.x = x;
    }
    if (!caretShown)
        return true;
    const Vector2 caretMin = {caretLow.x, caretLow.y}, caretMax = {caretHigh.x, caretHigh.y};
    Draw2DQuad(&caretMin, &caretMax, 0.0f, false, caretColor, 0, nullptr, 0, 0, 0, 0, 0, 0, 1, 1, true, true,
               true);
    return true;
}
