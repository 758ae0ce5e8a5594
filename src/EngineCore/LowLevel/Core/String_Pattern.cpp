// String matching: the '*' wildcard match and the pattern search.
#include <cstring>

#include "EngineCore/LowLevel/Core/PatternMatcher.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace
{
inline u8 FoldCase(u8 c)
{
    return c >= 'a' && c <= 'z' ? u8(c - 'a' + 'A') : c;
}
} // namespace

// Iterative: on a mismatch the last '*' takes one character more and matching resumes
// after it. Earlier stars never need to be revisited, since the last one can absorb
// anything they could, so the work is bounded by text length times pattern length. The
// empty text is matched as the end of any text is: by a pattern of stars only.
bool String::MatchWildcard(const char *pattern, u32 position, bool caseSensitive) const
{
    if (!pattern || !*pattern)
        return false;
    const u32 count = GetCharCount();
    if (position > count)
        return false;
    const char *text = IsEmpty() ? "" : GetBuffer() + position;
    const char *const textEnd = text + (count - position);
    const char *p = pattern;
    const char *afterStar = nullptr;
    const char *starText = nullptr;
    while (text < textEnd)
    {
        if (*p == '*')
        {
            while (*p == '*')
                ++p;
            if (!*p)
                return true;
            afterStar = p;
            starText = text;
            continue;
        }
        if (*p && (caseSensitive ? *p == *text : FoldCase(u8(*p)) == FoldCase(u8(*text))))
        {
            ++p;
            ++text;
            continue;
        }
        if (!afterStar)
            return false;
        p = afterStar;
        text = ++starText;
    }
    while (*p == '*')
        ++p;
    return !*p;
}

bool String::FindPattern(const char *pattern, u32 *matchStart, u32 *matchEnd, u32 from, u32 to) const
{
    if (!pattern || !*pattern || IsEmpty())
        return false;
    const u32 count = GetCharCount();
    if (to > count)
        to = count;
    if (from > count || from > to)
        return false;
    const size_t patternLength = strlen(pattern);
    if (patternLength > 0xFFFFFFFFu)
        return false;
    PatternMatcher matcher(GetBuffer(), to, pattern, u32(patternLength), PatternMatcher::kEngineRules);
    u32 start, end;
    if (!matcher.Find(from, start, end))
        return false;
    if (matchStart)
        *matchStart = start;
    if (matchEnd)
        *matchEnd = end;
    return true;
}
