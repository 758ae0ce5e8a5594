// GFXFont: wrapping a glyph string into a box, line breaks written in place.
#include <cstring>

#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace
{
// The state of one wrap: the caller's arrays and where the pen is.
struct WrapState
{
    u16 *glyphs;
    u32 capacity;
    u32 *count;
    u16 *cursor;
    Vector2 *positions;
    f32 *widths;
    // In the unit of glyph widths, the line height: a box of aspect 2 with line height 0.1 is 20
    // wide.
    f32 boxWidth;
    f32 step;
    f32 penX;
    // Measured down from the top as a fraction of the box height, so 1 is the bottom edge.
    f32 lineBottom;
    u32 breaks;
    // The first glyph of the current line: a break opportunity before it would not move
    // the text on, so it is not taken again.
    u32 lineStart;
    bool hasOpportunity;
    // Set when the opportunity is a punctuation glyph. That glyph must stay visible, so a break is
    // inserted after it, whereas a space is overwritten.
    bool punctuation;
    u32 opportunity;
    // Glyphs placed since the last opportunity; it locates the start of the unfinished word when
    // the text is cut at the bottom.
    u32 run;

    void NewLine(u32 firstGlyph)
    {
        ++breaks;
        lineBottom += step;
        penX = 0.0f;
        lineStart = firstGlyph;
    }
    void Place(u32 t, f32 w)
    {
        // Maps the box to -1..1 with y pointing up: pen 5 in a box 20 wide gives x = -0.5, and a
        // line bottom of 0.1 gives y = 0.8.
        if (positions)
            positions[t] = Vector2{penX / boxWidth * 2.0f - 1.0f, (1.0f - lineBottom) * 2.0f - 1.0f};
        if (widths)
            widths[t] = w / boxWidth * 2.0f;
    }
    // Inserts a break at `at`; false when the caller's array has no room for it.
    bool InsertBreak(u32 at, u32 t)
    {
        // Room is needed for the break and the terminator: with capacity 10, a count of 8 passes
        // and 9 is refused.
        if (*count + 2 > capacity)
            return false;
        // The terminator is not part of the move, so it is written again below.
        std::memmove(glyphs + at + 1, glyphs + at, (size_t)(*count - at) * sizeof(u16));
        glyphs[at] = GFXFont::kBreakGlyph;
        ++*count;
        glyphs[*count] = 0;
        if (cursor && *cursor != GFXFont::kNoCursor && *cursor > t)
            ++*cursor;
        return true;
    }
    // Ends the text at `at` and reports it truncated.
    void Cut(u32 at, bool *truncated)
    {
        glyphs[at] = GFXFont::kBreakGlyph;
        *count = at;
        *truncated = true;
    }
};
} // namespace

// Wraps in one pass. When a glyph overflows, `t` goes back to the last break opportunity and the
// glyphs after it are placed again on the new line, overwriting their first positions. The result
// is the number of breaks, not of lines. `positions` and `widths` are indexed like the glyphs, so
// they must also hold the inserted breaks.
u32 GFXFont::WrapGlyphString(u16 *glyphs, u32 capacity, u32 *count, bool fixedWidth, f32 spacing,
                             f32 lineSpacing, f32 lineHeight, f32 boxAspect, bool stopAtBottom,
                             bool *truncated, u16 *cursor, Vector2 *positions, f32 *widths) const
{
    bool ignored = false;
    if (!truncated)
        truncated = &ignored;
    *truncated = false;
    if (!glyphs || !count || !*count || *count >= capacity)
        return 0;
    WrapState s = {};
    s.glyphs = glyphs;
    s.capacity = capacity;
    s.count = count;
    s.cursor = cursor;
    s.positions = positions;
    s.widths = widths;
    s.boxWidth = lineHeight < 1e-6f ? 0.0f : boxAspect / lineHeight;
    // Line spacing is a fraction of the line height: 0.2 with height 0.1 advances 0.12 per line.
    s.step = (lineSpacing + 1.0f) * lineHeight;
    s.lineBottom = lineHeight;
    const u16 space = CharToGlyph(' '), lineFeed = CharToGlyph('\n');
    const u16 carriageReturn = CharToGlyph('\r'), tab = CharToGlyph('\t');
    for (u32 t = 0; t < *count; ++t)
    {
        const u16 g = glyphs[t];
        if (g == carriageReturn)
            continue;
        const f32 w = fixedWidth ? 1.0f : GetGlyphWidth(g);
        s.Place(t, w);
        ++s.run;
        // A glyph that exactly reaches the edge wraps too: in a box 3 wide with glyphs of 1 and no
        // spacing, two fit on a line.
        if (s.penX + w >= s.boxWidth)
        {
            if (g == lineFeed || g == space || g == tab)
            {
                glyphs[t] = kBreakGlyph;
                s.NewLine(t + 1);
                s.hasOpportunity = true;
                s.punctuation = false;
                s.opportunity = t;
            }
            else if (s.hasOpportunity && !s.punctuation && s.opportunity >= s.lineStart)
            {
                glyphs[s.opportunity] = kBreakGlyph;
                // The loop's increment resumes at the first glyph of the word that did not fit.
                t = s.opportunity;
                s.NewLine(t + 1);
                s.hasOpportunity = false;
                s.run = 0;
            }
            else if (s.hasOpportunity && s.punctuation && s.opportunity >= s.lineStart)
            {
                if (!s.InsertBreak(s.opportunity + 1, t))
                {
                    s.Cut(t, truncated);
                    return s.breaks;
                }
                t = s.opportunity + 1;
                s.NewLine(t + 1);
                s.hasOpportunity = false;
                s.run = 0;
            }
            else if (t == 0)
            {
                // Not even the first glyph fits, and there is nothing before it to break at.
                if (!stopAtBottom)
                    return s.breaks;
                s.Cut(0, truncated);
                return 0;
            }
            else
            {
                // The word is cut: the glyph starts the new line after an inserted break.
                if (!s.InsertBreak(t, t))
                {
                    s.Cut(t, truncated);
                    return s.breaks;
                }
                s.NewLine(t + 1);
                // The glyph now sits one place further on. It is placed here without another width
                // test, so the loop advances even in a box narrower than a glyph.
                ++t;
                s.Place(t, w);
                s.penX = w + spacing;
                s.run = 1;
            }
        }
        else if (g == lineFeed)
        {
            s.NewLine(t + 1);
            s.hasOpportunity = true;
            s.punctuation = false;
            // This lies before lineStart, so it cannot break the new line, but it remains a place
            // to cut at the bottom.
            s.opportunity = t;
        }
        else if (g == space || g == tab)
        {
            glyphs[t] = space;
            s.hasOpportunity = true;
            s.punctuation = false;
            s.opportunity = t;
            s.run = 0;
            s.penX += w + spacing;
        }
        else
        {
            s.penX += w + spacing;
            // Punctuation never replaces a recorded space, which can become a break without
            // lengthening the string.
            if ((!s.hasOpportunity || s.punctuation) && (g == 0x2E || g == 0x2C || g == 0x21))
            {
                s.hasOpportunity = true;
                s.punctuation = true;
                s.opportunity = t;
                s.run = 0;
            }
        }
        // The margin absorbs rounding in the summed steps. With height 0.25 and no line spacing
        // four lines fit, and the fifth, ending at 1.25, is cut.
        if (stopAtBottom && s.lineBottom > 1.0001f)
        {
            // After going back to an opportunity the run is 0, which gives t + 1; the cut then
            // falls on `t`, the break just written.
            const u32 runStart = t + 1 >= s.run ? t + 1 - s.run : 0;
            s.Cut(s.hasOpportunity ? s.opportunity : (runStart <= t ? runStart : t), truncated);
            // The break that opened the line below the box is not counted.
            return s.breaks ? s.breaks - 1 : 0;
        }
    }
    return s.breaks;
}
