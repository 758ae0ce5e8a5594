// GFXFont: text layout: glyph strings, Arabic shaping, right-to-left order, measuring and
// wrapping, and the preparation of dynamic glyphs for a text.
#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace
{
// Isolated, initial, medial and final glyph of each Arabic code page byte 0xC0 to 0xFF.
const u8 kArabicForms[64][4] = {
    {0xC0, 0xC0, 0xC0, 0xC0}, {0xC1, 0xC1, 0xC1, 0xC1}, {0xC2, 0xC2, 0xC2, 0xC2}, {0xC3, 0xC3, 0xC3, 0xC3},
    {0xC4, 0xC4, 0xC4, 0xC4}, {0xC5, 0xC5, 0xC5, 0xC5}, {0xC6, 0xFE, 0xFF, 0xFD}, {0xC7, 0xC7, 0x80, 0x80},
    {0xC8, 0x82, 0x83, 0x81}, {0xC9, 0x84, 0x84, 0x84}, {0xCA, 0x86, 0x87, 0x85}, {0xCB, 0x89, 0x8A, 0x88},
    {0xCC, 0x8C, 0x8D, 0x8B}, {0xCD, 0x8F, 0x90, 0x8E}, {0xCE, 0x92, 0x93, 0x91}, {0xCF, 0xCF, 0x94, 0x94},
    {0xD0, 0xD0, 0x95, 0x95}, {0xD1, 0xD1, 0x96, 0x96}, {0xD2, 0xD2, 0x97, 0x97}, {0xD3, 0x99, 0x9A, 0x98},
    {0xD4, 0x9C, 0x9D, 0x9B}, {0xD5, 0x9F, 0xA1, 0x9E}, {0xD6, 0xA3, 0xA5, 0xA2}, {0xD7, 0xA7, 0xA8, 0xA6},
    {0xD8, 0xAA, 0xAB, 0xA9}, {0xD9, 0xAF, 0xB0, 0xAE}, {0xDA, 0xB2, 0xB3, 0xB1}, {0xDB, 0xDB, 0xDB, 0xDB},
    {0xDC, 0xDC, 0xDC, 0xDC}, {0xDD, 0xDD, 0xDD, 0xDD}, {0xDE, 0xDE, 0xDE, 0xDE}, {0xDF, 0xDF, 0xDF, 0xDF},
    {0xE0, 0xE0, 0xE0, 0xE0}, {0xE1, 0xB5, 0xB6, 0xB4}, {0xE2, 0xB8, 0xB9, 0xB7}, {0xE3, 0xBC, 0xBD, 0xBA},
    {0xE4, 0xC0, 0xDB, 0xBE}, {0xE5, 0xDD, 0xDE, 0xDC}, {0xE6, 0xF3, 0xF4, 0xDF}, {0xE7, 0xF6, 0xF7, 0xF5},
    {0xE8, 0xE8, 0xF8, 0xF8}, {0xE9, 0xE9, 0xE9, 0xF9}, {0xEA, 0xFB, 0xFC, 0xFA}, {0xEB, 0xEB, 0xEB, 0xEB},
    {0xEC, 0xEC, 0xEC, 0xEC}, {0xED, 0xED, 0xED, 0xED}, {0xEE, 0xEE, 0xEE, 0xEE}, {0xEF, 0xEF, 0xEF, 0xEF},
    {0xF0, 0xF0, 0xF0, 0xF0}, {0xF1, 0xF1, 0xF1, 0xF1}, {0xF2, 0xF2, 0xF2, 0xF2}, {0xF3, 0xF3, 0xF3, 0xF3},
    {0xF4, 0xF4, 0xF4, 0xF4}, {0xF5, 0xF5, 0xF5, 0xF5}, {0xF6, 0xF6, 0xF6, 0xF6}, {0xF7, 0xF7, 0xF7, 0xF7},
    {0xF8, 0xF8, 0xF8, 0xF8}, {0xF9, 0xF9, 0xF9, 0xF9}, {0xFA, 0xFA, 0xFA, 0xFA}, {0xFB, 0xFB, 0xFB, 0xFB},
    {0xFC, 0xFC, 0xFC, 0xFC}, {0xFD, 0xFD, 0xFD, 0xFD}, {0xFE, 0xFE, 0xFE, 0xFE}, {0xFF, 0xFF, 0xFF, 0xFF},
};

// Punctuation and the letters that never join the letter after them.
const u8 kNoJoinAfter[] = {0x20, 0x2E, 0x3A, 0x3B, 0x21, 0x3F, 0x40, 0x3C, 0x3E, 0x28, 0x29, 0x5B, 0x5D, 0x0A,
                           0x22, 0xBF, 0xC4, 0xCF, 0x94, 0xD0, 0x95, 0xD1, 0x96, 0xD2, 0x97, 0xE8, 0xF8};
// Punctuation, which no letter joins.
const u32 kNoJoinBeforeCount = 16;

// ShapeArabic also calls this with a count shorter than the list, so the order of kNoJoinAfter
// matters: its first entries are tested on their own.
bool IsIn(const u8 *list, u32 count, u8 value)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (list[i] == value)
            return true;
    }
    return false;
}

// Decodes the sequence at `offset` without reading past `length`: a sequence cut by the
// end of the text is invalid (length 0).
u32 DecodeAt(const char *text, u32 length, u32 offset, s32 &codePoint)
{
    // The buffer starts zeroed and takes at most six bytes, so the decoder finds zeros where the
    // text ends instead of bytes beyond it. The caller must keep `offset` below `length`, or the
    // unsigned subtraction wraps.
    char bytes[8] = {};
    const u32 left = length - offset;
    std::memcpy(bytes, text + offset, left < 6 ? left : 6);
    return UTF8::Decode(bytes, codePoint);
}

bool IsDigitGlyph(u16 glyph)
{
    return glyph >= 0x30 && glyph <= 0x39;
}
} // namespace

// Walks the text once, rasterises the characters that have no glyph yet and uploads at the end. It
// changes the font, so it has to run before the const BuildGlyphString, which puts a space where a
// glyph is missing.
bool GFXFont::PrepareGlyphs(const char *text, u32 length, bool utf8)
{
    if (kind != kKindDynamic)
        return false;
    u32 offset = 0;
    while (text && offset < length)
    {
        // The cast keeps bytes from 0x80 up positive; a signed char would widen to a huge code
        // point.
        s32 codePoint = (u8)text[offset];
        u32 n = 1;
        if (utf8)
        {
            n = DecodeAt(text, length, offset, codePoint);
            // Invalid UTF-8 ends the walk, but the glyphs made so far are still uploaded and the
            // result is still true.
            if (!n)
                break;
        }
        if (!CharToGlyph((u32)codePoint))
            RasterizeGlyph((u32)codePoint);
        offset += n;
    }
    // Waiting until the loop is done lets several new glyphs share this upload of the last page.
    if (pageDirty && pages.count)
        UploadPage(pages.count - 1);
    return true;
}

// Turns text into a zero-terminated glyph string by one of two paths: byte by byte, or by decoding
// UTF-8. Text that does not fit is cut and still returns true. The UTF-8 path also converts
// `cursor` from a byte offset into a glyph index; the byte path leaves it alone, as there one byte
// makes one glyph.
bool GFXFont::BuildGlyphString(u16 *glyphs, u32 capacity, u32 *count, const char *text, u32 length,
                               u16 *cursor, bool utf8) const
{
    if (!glyphs || !count || !capacity)
        return false;
    // Emptied before the kind is checked, so a later false return still leaves a valid empty
    // string.
    glyphs[0] = 0;
    *count = 0;
    // Room for the glyphs, the terminator kept.
    const u32 room = capacity - 1;
    if (kind == kKindNumeric || ((kind == kKind8Bit || kind == kKindDynamic) && !utf8))
    {
        if (kind == kKindDynamic && !face)
            return false;
        // With capacity 4 and ten bytes of text, room is 3: three glyphs are written and the
        // terminator goes to index 3.
        const u32 n = length < room ? length : room;
        for (u32 i = 0; i < n; ++i)
        {
            const u8 byte = (u8)text[i];
            if (kind == kKind8Bit)
            {
                glyphs[i] = byte;
                continue;
            }
            // A dynamic font's codes name a cell of a glyph page, not a character: each byte
            // is looked up as the character PrepareGlyphs rasterised for it.
            const u16 glyph = CharToGlyph(byte);
            glyphs[i] = kind == kKindDynamic && !glyph ? 32 : glyph;
        }
        glyphs[n] = 0;
        *count = n;
        return true;
    }
    if (kind == kKindNone || (kind == kKindDynamic && !face))
        return false;
    u32 n = 0;
    u32 offset = 0;
    // -1 stands for no character yet, which lets a lam at the start of the text count as having
    // nothing before it.
    s32 previous = -1, beforePrevious = -1;
    while (text && offset < length && n < room)
    {
        s32 codePoint = 0;
        const u32 sequence = DecodeAt(text, length, offset, codePoint);
        u16 glyph;
        // The lam's glyph was already written in the previous pass, so n is at least 1 here and
        // stepping back overwrites that glyph.
        if (language == kLanguageArabic && previous == 0x644 &&
            (codePoint == 0x627 || codePoint == 0x625 || codePoint == 0x623))
        {
            // Lam then alef: one ligature in the lam's place.
            --n;
            const bool isolated = beforePrevious < 0 || beforePrevious == 0x20 || beforePrevious == 0xA0 ||
                                  beforePrevious <= 0x1E || codePoint == 0x625 || codePoint == 0x623;
            glyph = isolated ? 0x7F : 0x1F;
        }
        else
        {
            glyph = CharToGlyph((u32)codePoint);
        }
        // A glyph index never exceeds the byte offset it came from, so a converted cursor cannot
        // match a later offset. With two-byte letters, cursor 4 becomes 2 when the third letter is
        // reached.
        if (cursor && *cursor != kNoCursor && offset == *cursor)
            *cursor = (u16)n;
        // A missing glyph becomes a space, since a zero in the middle would end the string early.
        glyphs[n++] = glyph ? glyph : 32;
        // An invalid sequence has length 0 and would never advance; it leaves one glyph and ends
        // the string.
        if (!sequence)
            break;
        offset += sequence;
        beforePrevious = previous;
        previous = codePoint;
    }
    // A cursor at the end of the text meets no sequence in the loop: after three two-byte letters,
    // cursor 6 is brought down to 3.
    if (cursor && *cursor != kNoCursor && *cursor > n)
        *cursor = (u16)n;
    glyphs[n] = 0;
    *count = n;
    return true;
}

// Picks the joined form of each letter in place from its two neighbours. The glyphs must be in
// reading order, so this has to run before ReorderRightToLeft. A numeric font has nothing to shape
// and reports success.
bool GFXFont::ShapeArabic(u16 *glyphs, u32 start, u32 count) const
{
    if (kind == kKindNumeric)
        return true;
    if (kind != kKind8Bit)
        return false;
    if (language != kLanguageArabic || !glyphs)
        return true;
    for (u32 i = start; i < start + count; ++i)
    {
        const u8 g = (u8)glyphs[i];
        if (g < 0xC0)
            continue;
        // The previous glyph has already been replaced by its shaped form while the next one has
        // not. That is why kNoJoinAfter holds shaped codes such as 0x94 beside base codes such as
        // 0xCF. The ends of the range count as spaces.
        const u8 previous = i == start ? 0x20 : (u8)glyphs[i - 1];
        const u8 next = i + 1 == start + count ? 0x20 : (u8)glyphs[i + 1];
        const bool joinsPrevious = !IsIn(kNoJoinAfter, sizeof(kNoJoinAfter), previous);
        const bool joinsNext = !IsIn(kNoJoinAfter, kNoJoinBeforeCount, next);
        // For 0xC8 the row gives 0x83 when both sides join, 0x81 when just the previous does and
        // 0x82 when just the next does. With neither, the glyph stays, as it is its own isolated
        // form.
        const u8 *forms = kArabicForms[g - 0xC0];
        if (joinsPrevious && joinsNext)
            glyphs[i] = forms[2];
        else if (joinsPrevious)
            glyphs[i] = forms[3];
        else if (joinsNext)
            glyphs[i] = forms[1];
    }
    return true;
}

// Writes the range back to front from a copy, keeping numbers readable: A 1 2 B becomes B 1 2 A.
// If the copy cannot be allocated the glyphs are untouched.
bool GFXFont::ReorderRightToLeft(u16 *glyphs, u32 start, u32 count) const
{
    if (kind == kKindNumeric)
        return true;
    if (kind != kKind8Bit)
        return false;
    if (!glyphs || !count)
        return true;
    u16 *copy = static_cast<u16 *>(Memory::Alloc(count * (u32)sizeof(u16), kMemTextures, __FILE__, __LINE__));
    if (!copy)
        return false;
    std::memcpy(copy, glyphs + start, count * sizeof(u16));
    u32 out = start;
    for (u32 i = count; i-- > 0;)
    {
        if (!IsDigitGlyph(copy[i]))
        {
            glyphs[out++] = copy[i];
            continue;
        }
        // A run of digits keeps its own order at its reversed place.
        u32 first = i;
        while (first > 0 && IsDigitGlyph(copy[first - 1]))
            --first;
        for (u32 k = first; k <= i; ++k)
            glyphs[out++] = copy[k];
        // The loop's own decrement then goes on with the glyph before the run.
        i = first;
    }
    Memory::Free(copy, count * (u32)sizeof(u16));
    return true;
}

// A dynamic glyph holds its page in the high byte and its cell in the low byte: 0x0341 is cell
// 0x41 of page 3. Control glyphs have no page, so the metrics below fall back to their defaults
// for them.
const GFXGlyphPage *GFXFont::GetPageOf(u16 glyph) const
{
    const u32 page = glyph >> 8;
    return page == kControlPage ? nullptr : GetGlyphPage(page);
}

// Widths are stored as bytes, where 255 means 1.0. A glyph without a page, or above 255 in a font
// that is not dynamic, has no width.
f32 GFXFont::GetGlyphWidth(u16 glyph) const
{
    if (kind == kKindDynamic)
    {
        const GFXGlyphPage *page = GetPageOf(glyph);
        return page ? page->widths[glyph & 0xFF] / 255.0f : 0.0f;
    }
    return glyph < 256 ? widths[glyph] / 255.0f : 0.0f;
}

// Without a page the height is the full 1.0, unlike the width, which falls back to 0.
f32 GFXFont::GetGlyphHeight(u16 glyph) const
{
    const GFXGlyphPage *page = kind == kKindDynamic ? GetPageOf(glyph) : nullptr;
    return page ? page->heights[glyph & 0xFF] / 255.0f : 1.0f;
}

f32 GFXFont::GetGlyphBaselineOffset(u16 glyph) const
{
    const GFXGlyphPage *page = kind == kKindDynamic ? GetPageOf(glyph) : nullptr;
    return page ? page->baselines[glyph & 0xFF] / 127.0f : 0.0f;
}

// Spacing goes between glyphs, not after the last: three glyphs of 0.5 with spacing 0.1 measure
// 1.7. Carriage returns add neither width nor a gap.
f32 GFXFont::MeasureGlyphString(const u16 *glyphs, bool fixedWidth, f32 spacing, u32 start, u32 count) const
{
    if (!glyphs || !count)
        return 0.0f;
    const u16 carriageReturn = CharToGlyph('\r');
    u32 n = 0;
    f32 width = 0.0f;
    for (u32 i = start; i < start + count; ++i)
    {
        if (glyphs[i] == carriageReturn)
            continue;
        ++n;
        width += fixedWidth ? 1.0f : GetGlyphWidth(glyphs[i]);
    }
    // Without the test, n - 1 would wrap when the range held nothing but carriage returns.
    return n ? (f32)(n - 1) * spacing + width : 0.0f;
}

// Adds to the caller's list without clearing it, so *pageCount must be set before the first call,
// and several strings can gather their pages in one list.
bool GFXFont::CollectGlyphPages(const u16 *glyphs, u32 count, u8 *pageList, u32 *pageCount) const
{
    if (kind != kKindDynamic || !glyphs || !pageList || !pageCount)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        const u32 page = glyphs[i] >> 8;
        if (page == kControlPage)
            continue;
        bool listed = false;
        for (u32 k = 0; k < *pageCount && !listed; ++k)
            listed = pageList[k] == page;
        // Pages are 0 to 254, so a list of 255 entries always has room.
        if (!listed && *pageCount < 255)
            pageList[(*pageCount)++] = (u8)page;
    }
    return true;
}
