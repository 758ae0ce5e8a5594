// String searching and rewriting: finds, replace, trims, the HTML and URL codecs, paths.
#include "EngineCore/LowLevel/Core/String.h"

#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/InterruptScope.h"
#include "EngineCore/LowLevel/Core/StringManager.h"
#include "EngineCore/LowLevel/Core/UTF8.h"

namespace
{
inline bool IsDigit(u8 c)
{
    return c >= '0' && c <= '9';
}
inline bool IsAlnum(u8 c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsControl(u8 c)
{
    return c < 0x20 || c == 0x7F;
}
inline bool IsHexDigit(u8 c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline u8 HexValue(u8 c)
{
    return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline u8 ToUpper(u8 c)
{
    return c >= 'a' && c <= 'z' ? u8(c - 'a' + 'A') : c;
}
inline bool SameChar(u8 a, u8 b, bool caseSensitive)
{
    return caseSensitive ? a == b : ToUpper(a) == ToUpper(b);
}

bool InSet(u8 c, const char *set, bool caseSensitive)
{
    for (; *set; ++set)
        if (SameChar(c, u8(*set), caseSensitive))
            return true;
    return false;
}

bool MatchesAt(const char *text, const char *what, u32 count, bool caseSensitive)
{
    for (u32 i = 0; i < count; ++i)
        if (!SameChar(u8(text[i]), u8(what[i]), caseSensitive))
            return false;
    return true;
}

// An occurrence [p, p + count) counts as a whole word unless a letter or digit touches it:
// before it, or after it when it ends before `end`.
bool IsWholeWord(const char *text, u32 p, u32 count, u32 end)
{
    if (p > 0 && IsAlnum(u8(text[p - 1])))
        return false;
    return !(p + count < end && IsAlnum(u8(text[p + count])));
}

// A long loop over a text looks at the thread's InterruptScope once every this many bytes.
const u32 kInterruptStride = 1u << 20;

// Whether the loop, at `position`, was ended by the thread's InterruptScope; it looks only
// once `position` reaches `nextLook`, and moves that a stride on.
bool Interrupted(u32 position, u64 &nextLook)
{
    if (position < nextLook)
        return false;
    nextLook = u64(position) + kInterruptStride;
    return InterruptScope::IsInterrupted();
}

// A scratch block for building a rewritten text of known maximum size.
class Scratch
{
  public:
    explicit Scratch(u64 capacity)
        : size(capacity <= 0xFFFFFFFEull ? u32(capacity) : 0),
          text(size ? StringManager::GetInstance()->Alloc(size) : nullptr)
    {
    }
    ~Scratch() { StringManager::GetInstance()->Free(size, text); }
    // Hands the block over (to a String that adopts it): the scratch holds none after.
    char *Release()
    {
        char *block = text;
        text = nullptr;
        size = 0;
        return block;
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    u32 size;
    char *text;
};

struct NamedEntity
{
    const char *name;
    u8 value;
};

// Named character references of ISO 8859-1, plus euro and mdash as their Windows-1252 bytes.
const NamedEntity kNamedEntities[] = {
    {"amp", '&'},    {"lt", '<'},     {"gt", '>'},     {"quot", '"'},   {"AElig", 198},  {"Aacute", 193},
    {"Acirc", 194},  {"Agrave", 192}, {"Aring", 197},  {"Atilde", 195}, {"Auml", 196},   {"Ccedil", 199},
    {"Eacute", 201}, {"Ecirc", 202},  {"Egrave", 200}, {"Euml", 203},   {"Iacute", 205}, {"Icirc", 206},
    {"Igrave", 204}, {"Iuml", 207},   {"Ntilde", 209}, {"Oacute", 211}, {"Ocirc", 212},  {"Ograve", 210},
    {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214},   {"Uacute", 218}, {"Ucirc", 219},  {"Ugrave", 217},
    {"Uuml", 220},   {"aacute", 225}, {"acirc", 226},  {"aelig", 230},  {"agrave", 224}, {"aring", 229},
    {"atilde", 227}, {"auml", 228},   {"ccedil", 231}, {"cent", 162},   {"copy", 169},   {"divide", 247},
    {"eacute", 233}, {"ecirc", 234},  {"egrave", 232}, {"euml", 235},   {"euro", 0x80},  {"iacute", 237},
    {"icirc", 238},  {"iexcl", 161},  {"igrave", 236}, {"iquest", 191}, {"iuml", 239},   {"laquo", 171},
    {"mdash", 0x96}, {"micro", 181},  {"middot", 183}, {"ntilde", 241}, {"oacute", 243}, {"ocirc", 244},
    {"ograve", 242}, {"oslash", 248}, {"otilde", 245}, {"ouml", 246},   {"para", 182},   {"plusmn", 177},
    {"pound", 163},  {"raquo", 187},  {"reg", 174},    {"sect", 167},   {"szlig", 223},  {"uacute", 250},
    {"ucirc", 251},  {"ugrave", 249}, {"uuml", 252},   {"yen", 165},    {"yuml", 255},
};

// Decodes the reference whose '&' is at text[0] and whose first ';' is text[semicolon].
// Writes the replacement to `out` and returns how many characters of text it replaces
// (0: not a reference this codec knows).
u32 DecodeReference(const char *text, u32 semicolon, char *out, u32 &outCount)
{
    const u32 span = semicolon + 1;
    if ((span == 6 && std::memcmp(text, "&#160;", 6) == 0) ||
        (span == 6 && std::memcmp(text, "&nbsp;", 6) == 0))
    {
        out[0] = ' ';
        outCount = 1;
        return span;
    }
    if (text[1] == '#')
    {
        // Leading decimal digits up to the ';' ("&#x41;" reads as 0). At most five
        // digits fit before the ';', so the value cannot overflow.
        u32 value = 0;
        for (u32 i = 2; i < semicolon && IsDigit(u8(text[i])); ++i)
            value = value * 10 + (text[i] - '0');
        if (value == 0)
            outCount = 0;
        else if (value < 255)
        {
            out[0] = char(value);
            outCount = 1;
        }
        else
            outCount = UTF8::Encode(value, out);
        return span;
    }
    for (const NamedEntity &entity : kNamedEntities)
    {
        const u32 nameLength = u32(std::strlen(entity.name));
        // A name is recognised from its letters alone (it lies before the ';', which is
        // no letter); Icirc alone needs its ';' right after it.
        if (nameLength >= semicolon || std::memcmp(text + 1, entity.name, nameLength) != 0)
            continue;
        if (entity.value == 206 && semicolon != nameLength + 1)
            continue;
        out[0] = char(entity.value);
        outCount = 1;
        return nameLength + 2;
    }
    return 0;
}
} // namespace

s32 String::Find(const char *text, u32 start, u32 end, bool caseSensitive, bool wholeWord) const
{
    if (!text || !*text || IsEmpty())
        return -1;
    const u32 count = length - 1;
    if (start >= count)
        return -1;
    if (end == kEndOfText)
        end = count;
    else if (end > count)
        return -1;
    const size_t textCount = std::strlen(text);
    if (textCount > end)
        return -1;
    for (u32 p = start; p + textCount <= end; ++p)
    {
        if ((p & (kInterruptStride - 1)) == 0 && InterruptScope::IsInterrupted())
            return -1;
        if (MatchesAt(data + p, text, u32(textCount), caseSensitive) &&
            (!wholeWord || IsWholeWord(data, p, u32(textCount), end)))
            return s32(p);
    }
    return -1;
}

s32 String::FindLast(const char *text, u32 start, u32 end, bool caseSensitive, bool wholeWord) const
{
    if (!text || !*text || IsEmpty())
        return -1;
    const u32 count = length - 1;
    if (start >= count)
        return -1;
    if (end > count)
        end = count;
    const size_t textCount = std::strlen(text);
    if (textCount > end)
        return -1;
    for (u64 p = end - textCount + 1; p-- > start;)
        if (MatchesAt(data + p, text, u32(textCount), caseSensitive) &&
            (!wholeWord || IsWholeWord(data, u32(p), u32(textCount), end)))
            return s32(p);
    return -1;
}

s32 String::FindFirstOf(const char *set, u32 start, u32 end, bool caseSensitive) const
{
    if (!set || IsEmpty())
        return -1;
    const u32 count = length - 1;
    if (end > count)
        end = count;
    for (u32 p = start; p < end; ++p)
        if (InSet(u8(data[p]), set, caseSensitive))
            return s32(p);
    return -1;
}

s32 String::FindLastOf(const char *set, u32 start, u32 last, bool caseSensitive) const
{
    if (!set || IsEmpty())
        return -1;
    const u32 count = length - 1;
    if (last >= count)
        last = count - 1;
    for (u64 p = u64(last) + 1; p-- > start;)
        if (InSet(u8(data[p]), set, caseSensitive))
            return s32(p);
    return -1;
}

bool String::Contains(const String &text) const
{
    if (text.IsEmpty())
        return true;
    if (text.length == length)
        return std::memcmp(data, text.data, length - 1) == 0;
    if (IsEmpty())
        return false;
    return std::strstr(data, text.data) != nullptr;
}

void String::Replace(const String &what, const String &with, bool wholeWord, const String &neighbourSet)
{
    if (what.IsEmpty() || IsEmpty())
        return;
    const u32 count = length - 1;
    const u32 whatCount = what.length - 1;
    const u32 withCount = with.GetCharCount();
    const char *neighbours = neighbourSet.GetBuffer();

    // The scan the engine has always made: after a partial match of k characters it
    // resumes at the mismatch, so an occurrence starting inside the partial match is not
    // seen ("aab" is not found in "aaab"). `onMatch` gets each occurrence's position; false
    // when the thread's InterruptScope ended the scan.
    auto scan = [&](auto onMatch)
    {
        u32 e = 0;
        u64 nextLook = 0;
        while (e < count)
        {
            if (Interrupted(e, nextLook))
                return false;
            u32 k = 0;
            while (k < whatCount && e + k < count && data[e + k] == what.data[k])
                ++k;
            if (k == 0)
                ++e;
            else if (k < whatCount)
                e += k;
            else if (wholeWord &&
                     ((e > 0 && InSet(u8(data[e - 1]), neighbours, true)) ||
                      (e + whatCount < count && InSet(u8(data[e + whatCount]), neighbours, true))))
                ++e;
            else
            {
                onMatch(e);
                e += whatCount;
            }
        }
        return true;
    };

    u64 matches = 0;
    if (!scan([&](u32) { ++matches; }) || matches == 0)
        return;
    Scratch scratch(u64(count) - matches * whatCount + matches * withCount + 1);
    if (!scratch.text)
        return;
    char *out = scratch.text;
    u32 outCount = 0;
    u32 copied = 0;
    const bool scanned = scan(
        [&](u32 e)
        {
            std::memcpy(out + outCount, data + copied, e - copied);
            outCount += e - copied;
            std::memcpy(out + outCount, with.GetBuffer(), withCount);
            outCount += withCount;
            copied = e + whatCount;
        });
    if (!scanned)
        return;
    std::memcpy(out + outCount, data + copied, count - copied);
    outCount += count - copied;
    if (outCount == 0)
    {
        Clear();
        return;
    }
    // The scratch holds the result exactly: it becomes this text's buffer, with no copy of
    // a text that may be hundreds of megabytes.
    out[outCount] = 0;
    const u32 size = scratch.size;
    Adopt(size, scratch.Release());
}

void String::TrimLeft(const char *set)
{
    if (!set || !*set || IsEmpty())
        return;
    const u32 count = length - 1;
    u32 skip = 0;
    while (skip < count && std::strchr(set, data[skip]))
        ++skip;
    if (skip == count)
        Clear();
    else if (skip)
        AssignBytes(data + skip, count - skip);
}

void String::TrimRight(const char *set)
{
    if (!set || !*set || IsEmpty())
        return;
    u32 keep = length - 1;
    while (keep > 0 && std::strchr(set, data[keep - 1]))
        --keep;
    if (keep == 0)
        Clear();
    else if (keep != length - 1)
        AssignBytes(data, keep);
}

void String::EncodeHTML()
{
    if (IsEmpty())
        return;
    const u32 count = length - 1;
    // No byte turns into more than six characters ("&#255;", "&#160;", "&#2047;" for
    // two bytes, and so on), so the result fits 6 × count.
    Scratch scratch(u64(count) * 6 + 1);
    if (!scratch.text)
        return;
    char *out = scratch.text;
    u32 outCount = 0;
    u64 nextLook = 0;
    for (u32 i = 0; i < count;)
    {
        if (Interrupted(i, nextLook))
            return;
        const u8 c = u8(data[i]);
        // In a run of spaces every second one is encoded: the check looks at the text as
        // encoded so far, where an encoded space ends in ';'.
        const bool repeatedSpace = c == ' ' && outCount > 0 && out[outCount - 1] == ' ';
        if (IsAlnum(c) || ((IsControl(c) || c == ' ') && !repeatedSpace))
        {
            out[outCount++] = char(c);
            ++i;
            continue;
        }
        s32 codePoint = c;
        u32 sequence = repeatedSpace ? 0 : UTF8::Decode(data + i, codePoint);
        if (repeatedSpace)
            codePoint = 160;
        else if (sequence == 0)
            codePoint = c; // not UTF-8: the byte stands for itself
        if (sequence == 0)
            sequence = 1;
        outCount += u32(std::snprintf(out + outCount, 16, "&#%u;", u32(codePoint)));
        i += sequence;
    }
    AssignBytes(out, outCount);
}

void String::DecodeHTML()
{
    if (IsEmpty())
        return;
    const u32 count = length - 1;
    // Every reference is at least as long as what it decodes to.
    Scratch scratch(u64(count) + 1);
    if (!scratch.text)
        return;
    char *out = scratch.text;
    u32 outCount = 0;
    u32 i = 0;
    u64 nextLook = 0;
    while (i < count)
    {
        if (Interrupted(i, nextLook))
            return;
        if (data[i] != '&')
        {
            out[outCount++] = data[i++];
            continue;
        }
        // The ';' must be among the seven characters after the '&'.
        u32 semicolon = 0;
        for (u32 k = 1; k <= 7 && i + k < count; ++k)
        {
            if (data[i + k] == ';')
            {
                semicolon = k;
                break;
            }
        }
        u32 written = 0;
        const u32 replaced = semicolon ? DecodeReference(data + i, semicolon, out + outCount, written) : 0;
        if (replaced == 0)
        {
            out[outCount++] = data[i++];
            continue;
        }
        outCount += written;
        i += replaced;
        // The search goes on one character after where the '&' stood; when the reference
        // decoded to nothing, that is one character past the reference.
        if (written == 0 && i < count)
            out[outCount++] = data[i++];
    }
    AssignBytes(out, outCount);
}

namespace
{
// Copies the bytes with each one that `plain` refuses written as %XX; a space becomes
// `space` instead when that is not 0. Sets the bytes written (at most 3 x count); false when
// the thread's InterruptScope ended it.
template <typename Plain>
bool PercentEncode(const char *data, u32 count, char *out, Plain plain, char space, u32 &outCount)
{
    outCount = 0;
    for (u32 i = 0; i < count; ++i)
    {
        if ((i & (kInterruptStride - 1)) == 0 && InterruptScope::IsInterrupted())
            return false;
        const u8 c = u8(data[i]);
        if (space && c == ' ')
            out[outCount++] = space;
        else if (plain(c))
            out[outCount++] = char(c);
        else
        {
            out[outCount++] = '%';
            out[outCount++] = "0123456789ABCDEF"[c >> 4];
            out[outCount++] = "0123456789ABCDEF"[c & 15];
        }
    }
    return true;
}
} // namespace

void String::EncodeURL()
{
    EncodeWithPercents(false);
}

void String::EncodeURIPath()
{
    EncodeWithPercents(true);
}

void String::EncodeWithPercents(bool path)
{
    if (IsEmpty())
        return;
    const u32 count = length - 1;
    Scratch scratch(u64(count) * 3 + 1);
    if (!scratch.text)
        return;
    const auto pathPlain = [](u8 c)
    { return IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/'; };
    u32 written = 0;
    const bool encoded = path ? PercentEncode(data, count, scratch.text, pathPlain, 0, written)
                              : PercentEncode(data, count, scratch.text, IsAlnum, '+', written);
    if (encoded)
        AssignBytes(scratch.text, written);
}

void String::DecodeURL()
{
    if (IsEmpty())
        return;
    const u32 count = length - 1;
    Scratch scratch(u64(count) + 1);
    if (!scratch.text)
        return;
    char *out = scratch.text;
    u32 outCount = 0;
    u64 nextLook = 0;
    for (u32 i = 0; i < count;)
    {
        if (Interrupted(i, nextLook))
            return;
        const u8 c = u8(data[i]);
        if (c == '+')
        {
            out[outCount++] = ' ';
            ++i;
        }
        else if (c == '%' && i + 2 < count && IsHexDigit(u8(data[i + 1])) && IsHexDigit(u8(data[i + 2])))
        {
            const u8 value = u8(HexValue(u8(data[i + 1])) << 4 | HexValue(u8(data[i + 2])));
            if (value)
                out[outCount++] = char(value);
            i += 3;
        }
        else
        {
            out[outCount++] = char(c);
            ++i;
        }
    }
    AssignBytes(out, outCount);
}

bool String::SplitAtLastSlash(String &head, String &tail, bool excludeSlash) const
{
    const s32 slash = FindLastOf("/", 0, kEndOfText, true);
    if (slash < 0)
        return false;
    String newHead = Left(*this, u32(slash) + (excludeSlash ? 0 : 1));
    String newTail;
    newTail.AssignBytes(data + slash + 1, length - 1 - u32(slash) - 1);
    head = static_cast<String &&>(newHead);
    tail = static_cast<String &&>(newTail);
    return true;
}

String String::GetDirectoryPart(bool excludeSlash, bool emptyIfNoSlash) const
{
    const s32 slash = FindLastOf("/", 0, kEndOfText, true);
    if (slash < 0)
        return emptyIfNoSlash ? String() : String(*this);
    return Left(*this, u32(slash) + (excludeSlash ? 0 : 1));
}
