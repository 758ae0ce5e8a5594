// HUDElement: texts, the edit cursor and typing, line counts and the glyph under a point.
#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace
{
// Bytes of the UTF-8 sequence a lead byte starts; 0 for a byte that starts none.
u32 SequenceLength(u8 lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xF8 && lead <= 0xFB)
        return 5;
    if (lead >= 0xFC && lead <= 0xFD)
        return 6;
    // Reached by the continuation bytes 0x80 to 0xBF and by 0xFE and 0xFF. Callers that step by
    // the result must handle 0, or they would stay on the same byte for ever.
    return 0;
}

bool IsLeadByte(u8 b)
{
    // Accepts exactly the bytes for which SequenceLength is not 0; the two have to change
    // together.
    return b < 0x80 || (b >= 0xC0 && b <= 0xFD);
}

// A text's glyphs laid out in its component's box: what the line count and the point search
// share.
struct TextLayout
{
    Array<u16, kMemHUD> glyphs;
    Array<Vector2, kMemHUD> positions;
    Array<f32, kMemHUD> widths;
    // The number of entries in use, inserted break glyphs included. The arrays are only given
    // capacity and written through their items, so this field is the bound for loops, not their
    // own counts.
    u32 count = 0;
    u32 breaks = 0;
};
} // namespace

void HUDElement::SetText(const String &value)
{
    // An unchanged text keeps its layout cache valid.
    if (value.Compare(text, true) == 0)
        return;
    text.Assign(value);
    InvalidateTextLayout();
}

void HUDElement::SetEditText(const String &value)
{
    if (value.Compare(text, true) == 0)
        return;
    // The cut counts bytes, so it can split a UTF-8 sequence at the end; cursor moves and deletion
    // limit their step to the bytes left. With a maximum of 4, "abcdef" becomes "abcd" and the
    // cursor goes to 4.
    if (value.GetCharCount() >= maxTextLength)
        text.Assign(String::Left(value, maxTextLength));
    else
        text.Assign(value);
    editCursor = u16(text.GetCharCount());
    InvalidateTextLayout();
}

void HUDElement::GetEditTextBeforeCursor(String &out) const
{
    const u32 length = text.GetCharCount();
    if (!length || editCursor == kNoCursor || editCursor >= length)
        out.Clear();
    else
        out.Assign(String::Left(text, editCursor));
}

void HUDElement::GetEditTextAfterCursor(String &out) const
{
    const u32 length = text.GetCharCount();
    if (!length || editCursor == kNoCursor || editCursor >= length)
        out.Clear();
    else
        out.AssignText(text.GetBuffer() + editCursor);
}

u16 HUDElement::GetEditCursorPosition(bool inCharacters) const
{
    if (!inCharacters || textEncoding != kHUDEncodingUTF8)
        return editCursor;
    const u8 *bytes = reinterpret_cast<const u8 *>(text.GetBuffer());
    const u32 length = text.GetCharCount();
    u32 at = 0;
    u16 characters = 0;
    // Counts the sequences that start before the cursor. For the bytes C3 A9 61, a cursor at 2
    // gives 1 character and a cursor at 3 gives 2. A byte that starts no sequence ends the count.
    while (at < editCursor && at < length)
    {
        const u32 step = SequenceLength(bytes[at]);
        if (!step)
            break;
        at += step;
        ++characters;
    }
    return characters;
}

void HUDElement::SetEditCursorPosition(u16 value, bool inCharacters)
{
    if (inCharacters && textEncoding == kHUDEncodingUTF8)
    {
        // A character position can only be found by walking from the start. Each
        // MoveEditCursorRight calls back here with a byte position, so the recursion ends at once,
        // and steps past the end of the text change nothing.
        editCursor = 0;
        for (u32 i = 0; i < value; ++i)
            MoveEditCursorRight();
        return;
    }
    const u32 length = text.GetCharCount();
    // A byte position is limited to the text length but not moved to the start of a sequence, so
    // the caller has to pass a boundary in UTF-8 text.
    editCursor = length == 0 ? 0 : u16(value < length ? value : length);
}

void HUDElement::MoveEditCursorRight()
{
    const u32 length = text.GetCharCount();
    if (!length || editCursor == kNoCursor || editCursor >= length)
        return;
    u32 step = 1;
    if (textEncoding == kHUDEncodingUTF8)
    {
        // A sequence cut by the maximum length runs past the end: it ends with the text.
        step = SequenceLength(u8(text.GetBuffer()[editCursor]));
        if (step > length - editCursor)
            step = length - editCursor;
    }
    SetEditCursorPosition(u16(editCursor + step), false);
}

void HUDElement::MoveEditCursorLeft()
{
    const u32 length = text.GetCharCount();
    if (!length || editCursor == 0 || editCursor == kNoCursor)
        return;
    if (textEncoding != kHUDEncodingUTF8)
    {
        SetEditCursorPosition(u16(editCursor - 1), false);
        return;
    }
    const u8 *bytes = reinterpret_cast<const u8 *>(text.GetBuffer());
    // The cursor is first brought back to the text's end, so the loop below never reads past it.
    // The loop takes at least one step, then goes on over continuation bytes: in C3 A9 61, a
    // cursor at 2 passes A9 and stops on C3 at 0.
    u32 at = editCursor < length ? editCursor : length;
    do
        --at;
    while (at > 0 && !IsLeadByte(bytes[at]));
    editCursor = u16(at);
}

void HUDElement::InsertEditCharacter(u8 character)
{
    const u32 length = text.GetCharCount();
    if (length >= maxTextLength || !character)
        return;
    const char bytes[2] = {char(character), 0};
    // A cursor beyond the end, kNoCursor included, appends. The insertion comes before the cursor
    // move because the move reads the byte now standing at the cursor to find its step.
    text.Insert(String(bytes), editCursor < length ? editCursor : length);
    InvalidateTextLayout();
    MoveEditCursorRight();
}

void HUDElement::InsertEditBytes(const u8 *bytes, u8 count)
{
    const u32 length = text.GetCharCount();
    // The whole run must fit and hold no NUL, both checked before the first insertion, so a
    // refused call leaves the text untouched.
    if (!count || !bytes || length + count > maxTextLength)
        return;
    // A NUL would end the text there; it cannot be typed.
    for (u32 i = 0; i < count; ++i)
    {
        if (!bytes[i])
            return;
    }
    const u32 at = editCursor < length ? editCursor : length;
    // The bytes go in one by one at rising offsets, which keeps their order: C3 A9 inserted at 3
    // land at 3 and 4.
    for (u32 i = 0; i < count; ++i)
    {
        const char one[2] = {char(bytes[i]), 0};
        text.Insert(String(one), at + i);
    }
    InvalidateTextLayout();
    // Moves on by one character, not by count bytes, so a call is meant to carry the bytes of a
    // single character. In UTF-8 text, C3 at the cursor gives a step of 2.
    MoveEditCursorRight();
}

void HUDElement::DeleteEditCharacter()
{
    const u32 length = text.GetCharCount();
    if (!length || editCursor >= length)
        return;
    u32 count = 1;
    if (textEncoding == kHUDEncodingUTF8)
    {
        // A sequence cut by the maximum length loses only the bytes that are there.
        count = SequenceLength(u8(text.GetBuffer()[editCursor]));
        if (count > length - editCursor)
            count = length - editCursor;
    }
    // A count of 0 means that the cursor stands on a byte that starts no sequence; nothing is
    // erased then.
    if (!count)
        return;
    // The cursor keeps its offset, and the text that followed the erased bytes moves up to it.
    text.Erase(editCursor, count);
    InvalidateTextLayout();
}

void HUDElement::DeleteEditCharacterBefore()
{
    if (text.IsEmpty() || editCursor == 0)
        return;
    // The move comes first and leaves the cursor on the start of the character to erase. With C3
    // A9 61 and the cursor at 2, it goes to 0, two bytes are erased and 61 remains. An unset
    // cursor passes through both calls without a change.
    MoveEditCursorLeft();
    DeleteEditCharacter();
}

void HUDElement::SetEditTextEncoding(u8 encoding)
{
    if (encoding == textEncoding)
        return;
    textEncoding = encoding;
    InvalidateTextLayout();
}

void HUDElement::SetEditSecure(bool secure)
{
    if (((kindFlags & kHUDEditSecure) != 0) == secure)
        return;
    // This bit has the same value as the single selection bit of lists and the checked bit of
    // Checks, so it has a meaning only together with the component's kind.
    SetKindFlag(kHUDEditSecure, secure);
    InvalidateTextLayout();
}

u16 HUDElement::ClampHighlight(u16 value) const
{
    const u32 length = text.GetCharCount();
    // Everything past the end becomes length + 1, which stays distinct from a bound at the end
    // itself: for 5 bytes, 5 stays 5 and 9 or kNoCursor becomes 6. The cast cannot overflow, since
    // a length of 65535 or more lets every u16 value through unchanged.
    return value <= length ? value : u16(length + 1);
}

namespace
{
// Lays out the component's text: false without font or text, or when the glyphs cannot be
// built. `withPlaces` also asks each glyph's position and width.
bool LayOut(const HUDElement &c, TextLayout &layout, bool withPlaces)
{
    const GFXFont *font = c.GetFont();
    const u32 length = c.GetText().GetCharCount();
    if (!font || !length)
        return false;
    HUDTree *tree = c.GetTree();
    const f32 k = tree ? tree->inverseAspectRatio : 1.0f;
    const f32 aspectRatio = tree ? tree->aspectRatio : 1.0f;
    Vector2 low, high;
    c.ComputeScreenSpacePoint(low, Vector2{-1.0f, -1.0f}, k);
    c.ComputeScreenSpacePoint(high, Vector2{1.0f, 1.0f}, k);
    const f32 height = high.y - low.y;
    // The box's on-screen width over height: its extents in viewport space, corrected by the
    // viewport's own ratio. Extents of 0.5 by 0.25 at a ratio of 2 give 4. A box without height
    // gives 0 instead of a division by 0.
    const f32 boxAspect = (high.x - low.x) * (height != 0.0f ? aspectRatio / height : 0.0f);
    // Room for a break after every glyph.
    const u64 capacity = 2 * (u64(length) + 1) - 1;
    // Five bytes of text ask for 11 entries. The size is computed in 64 bits so that doubling the
    // length cannot wrap.
    if (!layout.glyphs.SetCapacity(u32(capacity)))
        return false;
    if (withPlaces &&
        (!layout.positions.SetCapacity(u32(capacity)) || !layout.widths.SetCapacity(u32(capacity))))
        return false;
    if (!font->BuildGlyphString(layout.glyphs.items, u32(capacity), &layout.count, c.GetText().GetBuffer(),
                                length, nullptr, c.textEncoding == kHUDEncodingUTF8))
        return false;
    // Wrapping works on the glyphs built just above and updates their count, so it has to come
    // second. Its result is the number of line breaks, one less than the number of lines.
    layout.breaks = font->WrapGlyphString(layout.glyphs.items, u32(capacity), &layout.count, c.textCase == 1,
                                          c.letterSpacing, c.lineSpacing, c.textHeight, boxAspect, false,
                                          nullptr, nullptr, withPlaces ? layout.positions.items : nullptr,
                                          withPlaces ? layout.widths.items : nullptr);
    return true;
}
} // namespace

u32 HUDElement::GetTextTotalLineCount() const
{
    TextLayout layout;
    return LayOut(*this, layout, false) ? layout.breaks + 1 : 0;
}

// Finds the nearest line first, then the nearest glyph on it. The result indexes the laid-out
// glyphs, inserted breaks included, and is not a byte offset.
u16 HUDElement::GetEditCursorAtPoint(const Vector2 &point) const
{
    TextLayout layout;
    if (!LayOut(*this, layout, true) || !layout.count)
        return editCursor;
    const u32 n = layout.count;
    const u32 lines = layout.breaks + 1;
    // Spacing lies only between lines: three lines of height 0.1 with spacing 0.02 give 2 * 0.02 +
    // 3 * 0.1 = 0.34.
    const f32 block = lineSpacing * f32(lines - 1) + textHeight * f32(lines);
    const f32 start = (textVerticalAlignment == 0 && block < 0.999999f) ? 1.0f - block : 0.0f;

    // Each glyph gets the width of its line.
    Array<f32, kMemHUD> lineWidths;
    if (!lineWidths.SetCapacity(n))
        return editCursor;
    const u16 lineFeed = font->CharToGlyph('\n');
    u32 lineStart = 0;
    f32 sum = 0.0f;
    for (u32 g = 0; g < n; ++g)
    {
        const u16 glyph = layout.glyphs.items[g];
        const bool breakGlyph = glyph == GFXFont::kBreakGlyph;
        if (!breakGlyph)
            sum += layout.widths.items[g];
        // The last glyph closes its line too, so every entry of lineWidths is filled before it is
        // read. Widths 0.1, 0.2, a break and 0.4 give 0.3 for the first three entries and 0.4 for
        // the last.
        if (breakGlyph || glyph == lineFeed || g == n - 1)
        {
            for (u32 j = lineStart; j <= g; ++j)
                lineWidths.items[j] = sum;
            lineStart = g + 1;
            sum = 0.0f;
        }
    }

    Vector2 local;
    ComputeLocalPoint(local, point, tree ? tree->inverseAspectRatio : 1.0f);
    f32 bestLine = 9999.0f, bestHorizontal = 9999.0f;
    u16 result = editCursor;
    for (u32 g = 0; g < n; ++g)
    {
        const Vector2 &place = layout.positions.items[g];
        const f32 lineDistance = std::fabs(start + (local.y - place.y - textHeight * 0.5f));
        if (lineDistance >= bestLine)
            continue;
        const f32 w = lineWidths.items[g];
        // The box is 2 wide in local space. A line of width 0.5 leaves 1.5 free: alignment 0
        // shifts it by half of that, 0.75, and alignment 2 by all of it.
        const f32 offset =
            textHorizontalAlignment == 0 ? 1.0f - w * 0.5f : (textHorizontalAlignment == 2 ? 2.0f - w : 0.0f);
        const f32 horizontal = std::fabs(local.x - place.x - offset);
        // A line nearer by more than half the text height starts the horizontal search afresh, or
        // a glyph of a farther line could still win. The small amount added to bestLine lets the
        // other glyphs of the same line, at an equal distance, pass the test above.
        if (std::fabs(lineDistance - bestLine) > textHeight * 0.5f)
        {
            bestLine = lineDistance + 0.000001f;
            bestHorizontal = 9999.0f;
        }
        if (horizontal < bestHorizontal)
        {
            // Only the last glyph can place the cursor behind itself, at n; for the others the
            // result is the glyph's own index.
            if (g == n - 1)
            {
                // Beyond the middle of the last glyph is after it.
                const bool after = local.x > place.x + offset + layout.widths.items[g] * 0.5f;
                return u16(g + (after ? 1 : 0));
            }
            result = u16(g);
            bestHorizontal = horizontal + 0.000001f;
        }
    }
    return result;
}
