// Outside bytes escaped for a log line: controls and malformed UTF-8 as "\xHH", long runs cut.
#include "EngineCore/LowLevel/Core/LogQuote.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
const char kHexDigits[] = "0123456789abcdef";

// The room kept for the mark: "... (18,446,744,073,709,551,615 more bytes)" is 43 bytes.
constexpr u32 kMarkRoom = 44;

// The length of the well-formed UTF-8 sequence of two to four bytes at `p` (no overlong
// form, no surrogate, nothing past U+10FFFF), or 0. The C1 controls U+0080 to U+009F give
// 0 too: a terminal acts on them as on their one-byte forms.
u32 SequenceLength(const u8 *p, const u8 *end)
{
    const u8 lead = p[0];
    u32 length;
    u8 low = 0x80;
    u8 high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        if (lead == 0xC2)
            low = 0xA0;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 0;
    if ((u64)(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (u32 i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

// Where an escaping stands: bytes read and characters written.
struct Cursor
{
    const u8 *in;
    u32 written;
};

// Escapes from `at` while each whole unit (a byte, its escape or a UTF-8 sequence) fits
// below `limit` characters of `out`.
void Escape(Cursor &at, const u8 *end, char *out, u32 limit, bool keepTabs)
{
    while (at.in < end)
    {
        const u8 c = *at.in;
        if ((c >= 0x20 && c < 0x7F) || (c == '\t' && keepTabs))
        {
            if (at.written + 1 > limit)
                return;
            out[at.written++] = char(c);
            ++at.in;
            continue;
        }
        const u32 sequence = c >= 0x80 ? SequenceLength(at.in, end) : 0;
        if (sequence)
        {
            if (at.written + sequence > limit)
                return;
            std::memcpy(out + at.written, at.in, sequence);
            at.written += sequence;
            at.in += sequence;
            continue;
        }
        const char named = c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't' : 0;
        const u32 escapeLength = named ? 2 : 4;
        if (at.written + escapeLength > limit)
            return;
        out[at.written++] = '\\';
        if (named)
            out[at.written++] = named;
        else
        {
            out[at.written++] = 'x';
            out[at.written++] = kHexDigits[c >> 4];
            out[at.written++] = kHexDigits[c & 15];
        }
        ++at.in;
    }
}

// "... (12,345 more bytes)" into `out`, cut to `room` characters; returns its length.
u32 WriteMark(u64 count, char *out, u32 room)
{
    char digits[32];
    u32 digitCount = 0;
    do
    {
        digits[digitCount++] = char('0' + count % 10);
        count /= 10;
    } while (count);
    char mark[kMarkRoom + 1];
    u32 length = 0;
    for (const char *p = "... ("; *p; ++p)
        mark[length++] = *p;
    for (u32 i = digitCount; i-- > 0;)
    {
        mark[length++] = digits[i];
        if (i > 0 && i % 3 == 0)
            mark[length++] = ',';
    }
    const char *unit = digitCount == 1 && digits[0] == '1' ? " more byte)" : " more bytes)";
    for (const char *p = unit; *p; ++p)
        mark[length++] = *p;
    if (length > room)
        length = room;
    std::memcpy(out, mark, length);
    return length;
}
} // namespace

u32 LogQuote::Write(const void *bytes, u64 size, char *out, u32 outSize, bool keepTabs, u64 more)
{
    if (!out || outSize == 0)
        return 0;
    const u8 *in = static_cast<const u8 *>(bytes);
    const u8 *end = in ? in + size : in;
    const u32 room = outSize - 1;
    // First within the room that leaves space for a mark; when the rest does not fit in
    // that space either, the mark takes it.
    Cursor at = {in, 0};
    Escape(at, end, out, room > kMarkRoom ? room - kMarkRoom : 0, keepTabs);
    if (at.in < end || more)
    {
        const Cursor kept = at;
        if (!more)
            Escape(at, end, out, room, keepTabs);
        if (at.in < end || more)
        {
            at = kept;
            at.written += WriteMark(u64(end - kept.in) + more, out + kept.written, room - kept.written);
        }
    }
    out[at.written] = '\0';
    return at.written;
}

LogQuote::LogQuote(const void *bytes, u64 size)
{
    length = Write(bytes, size, text, sizeof(text));
}

LogQuote::LogQuote(const char *text) : LogQuote(text, text ? std::strlen(text) : 0) {}

LogQuote::LogQuote(const String &text) : LogQuote(text.GetBuffer(), text.GetCharCount()) {}
