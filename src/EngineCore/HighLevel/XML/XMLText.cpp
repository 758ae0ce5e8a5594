// XMLText: forward scans over the parser's text, each bounded by the end of the text.
#include "EngineCore/HighLevel/XML/XMLText.h"

#include <cctype>
#include <cstring>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// The range holds tab, line feed, vertical tab, form feed and carriage return. Bytes from 0x80 up
// fall outside it whether char is signed or not, so UTF-8 sequences are kept.
inline bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The space is left out on purpose: TrimRange drops these characters unconditionally but outer
// spaces only on request.
inline bool IsLineBlank(char c)
{
    return c == '\t' || c == '\r' || c == '\n';
}

// The cast matters: std::tolower is undefined for negative values other than EOF, which a signed
// char from 0x80 up would give.
inline int Lower(char c)
{
    return std::tolower((unsigned char)c);
}
} // namespace

const char *XMLText::SkipBlanks(const char *p, const char *end)
{
    if (!p)
        return nullptr;
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

const char *XMLText::ScanTo(const char *p, const char *end, char c, char escape)
{
    if (!p)
        return nullptr;
    // With no separate escape to honour, a plain memchr gives the same answer as the loop below.
    if (!escape || escape == c)
    {
        const void *found = p < end ? std::memchr(p, c, (size_t)(end - p)) : nullptr;
        return found ? static_cast<const char *>(found) : end;
    }
    while (p < end)
    {
        char current = *p;
        if (current == c)
            return p;
        // Consuming the pair together keeps the second character from matching or escaping.
        // Looking for a quote in a\"b" passes the one at index 2 and returns index 4.
        if (current == escape)
        {
            // The escaped character is skipped too; an escape at the very end stops there.
            if (++p == end)
                return end;
        }
        ++p;
    }
    return end;
}

const char *XMLText::ScanToAny(const char *p, const char *end, const char *set, char escape)
{
    if (!p)
        return nullptr;
    bool afterEscape = false;
    for (; p < end; ++p)
    {
        char current = *p;
        if (escape && current == escape && !afterEscape)
        {
            afterEscape = true;
            continue;
        }
        afterEscape = false;
        // The test for zero is needed because strchr also matches the set's own terminator.
        if (current && std::strchr(set, current))
            return p;
    }
    return end;
}

s32 XMLText::CompareN(const char *s, const char *end, const char *pattern, u32 n, char escape)
{
    if (!s)
        return -1;
    u32 i = 0;
    bool afterEscape = false;
    for (; s < end && i < n; ++s)
    {
        if (escape && *s == escape && !afterEscape)
        {
            afterEscape = true;
            continue;
        }
        afterEscape = false;
        if (Lower(*s) != Lower(pattern[i]))
            break;
        ++i;
    }
    // Also reached with n of 0, so an empty pattern equals any non-null text.
    if (i == n)
        return 0;
    // A text that ends first compares as its terminating NUL would.
    s8 mine = s < end ? (s8)*s : 0;
    // The raw bytes are ordered here, not their lower-case forms: 'B' against 'a' gives -1. Only
    // the result 0 ignores case.
    return mine > (s8)pattern[i] ? 1 : -1;
}

const char *XMLText::Find(const char *s, const char *end, const char *pattern, u32 n, char escape)
{
    if (!s)
        return nullptr;
    bool afterEscape = false;
    for (; s < end; ++s)
    {
        if (escape && *s == escape && !afterEscape)
        {
            afterEscape = true;
            continue;
        }
        afterEscape = false;
        // Each try restarts one character on, so overlapping starts are found: ]]> in a]]]> fails
        // at index 1 and matches at index 2. CompareN stops at the same end, so a pattern cut off
        // there does not match.
        if (CompareN(s, end, pattern, n, escape) == 0)
            return s;
    }
    return end;
}

const char *XMLText::FindZ(const char *s, const char *end, const char *pattern, char escape)
{
    // With no character to drop and no end, CountChars is a string length that gives 0 for a null
    // pattern.
    return Find(s, end, pattern, CountChars(0, pattern, nullptr), escape);
}

u32 XMLText::CountChars(char c, const char *text, const char *end)
{
    if (!text)
        return 0;
    u32 count = 0;
    bool afterDropped = false;
    for (; (!end || text < end) && *text; ++text)
    {
        // Of two in a row the second is kept: with a backslash as c, a\\b counts 3.
        if (c && *text == c && !afterDropped)
        {
            afterDropped = true;
            continue;
        }
        afterDropped = false;
        ++count;
    }
    return count;
}

// The loop must stay in step with CountChars, since `out` needs room for that count plus the NUL.
// A null text writes just the NUL.
void XMLText::CopyChars(char *out, char c, const char *text, const char *end)
{
    if (!out)
        return;
    bool afterDropped = false;
    for (; text && (!end || text < end) && *text; ++text)
    {
        if (c && *text == c && !afterDropped)
        {
            afterDropped = true;
            continue;
        }
        afterDropped = false;
        *out++ = *text;
    }
    *out = 0;
}

void XMLText::TrimRange(const char **start, const char **end, bool trimSpaces)
{
    const char *s = *start;
    const char *e = *end;
    if (e <= s)
    {
        *end = s;
        return;
    }
    // The tail goes first, so a text of line blanks alone is already empty when the front is
    // scanned.
    while (e > s && IsLineBlank(e[-1]))
        --e;
    while (s < e && IsLineBlank(*s))
        ++s;
    // Spaces alone count as empty even without trimSpaces. Otherwise they stay unless asked for: a
    // line feed, space, x, space gives " x " or, with trimSpaces, "x".
    const char *firstNonSpace = s;
    while (firstNonSpace < e && *firstNonSpace == ' ')
        ++firstNonSpace;
    if (firstNonSpace == e)
        s = e;
    else if (trimSpaces)
    {
        s = firstNonSpace;
        while (e > s && e[-1] == ' ')
            --e;
    }
    *start = s;
    *end = e;
}

void XMLText::Extract(const char *start, const char *end, String &out, bool trimSpaces)
{
    if (!start || !end)
    {
        out.Clear();
        return;
    }
    // This moves the local copies of the bounds; the caller's pointers are untouched.
    TrimRange(&start, &end, trimSpaces);
    if (end == start)
    {
        out.Clear();
        return;
    }
    // Assigning through an empty String takes a buffer of exactly this length.
    String text;
    text.AppendBytes((u32)(end - start), start);
    out = static_cast<String &&>(text);
}
