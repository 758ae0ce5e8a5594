// Backtracking pattern matcher: one recursive walk over the pattern per start position,
// single-character items matched in a loop, repetitions and captures by recursion.
#include "EngineCore/LowLevel/Core/PatternMatcher.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Character classes of the C locale, independent of the process locale.
bool InClass(u8 c, u8 classLetter)
{
    bool in;
    switch (classLetter | 0x20)
    {
    case 'a':
        in = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        break;
    case 'c':
        in = c < 0x20 || c == 0x7F;
        break;
    case 'd':
        in = c >= '0' && c <= '9';
        break;
    case 'l':
        in = c >= 'a' && c <= 'z';
        break;
    case 'p':
        in = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
             (c >= 0x7B && c <= 0x7E);
        break;
    case 's':
        in = c == ' ' || (c >= '\t' && c <= '\r');
        break;
    case 'u':
        in = c >= 'A' && c <= 'Z';
        break;
    case 'w':
        in = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
        break;
    case 'x':
        in = (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
        break;
    case 'z':
        in = c == 0;
        break;
    default:
        // Not a class: '%' makes the character stand for itself.
        return c == classLetter;
    }
    // An upper-case class letter is the complement.
    return (classLetter >= 'A' && classLetter <= 'Z') ? !in : in;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

PatternMatcher::PatternMatcher(const char *subject, u32 subjectLength, const char *pattern, u32 patternLength,
                               u32 matchFlags)
    : subjectStart(subject), subjectEnd(subject + subjectLength), patternStart(pattern),
      patternEnd(pattern + patternLength), flags(matchFlags), mustEndAtSubjectEnd(false), level(0), depth(0),
      abort(kContinue), error(kErrorNone), warnedThisAttempt(false)
{
}

bool PatternMatcher::MatchAt(u32 position, u32 &end)
{
    if (position > u32(subjectEnd - subjectStart))
        return false;
    ResetAttempt();
    const char *result = Match(subjectStart + position, patternStart);
    if (!result)
        return false;
    end = u32(result - subjectStart);
    return true;
}

bool PatternMatcher::Find(u32 from, u32 &start, u32 &end)
{
    if (from > u32(subjectEnd - subjectStart))
        return false;
    const char *p = patternStart;
    const bool anchored = p < patternEnd && *p == '^';
    if (anchored)
        ++p;
    const char *s = subjectStart + from;
    for (;;)
    {
        ResetAttempt();
        const char *result = Match(s, p);
        if (result)
        {
            start = u32(s - subjectStart);
            end = u32(result - subjectStart);
            return true;
        }
        if (abort == kAbortSearch || anchored || s == subjectEnd)
            return false;
        ++s;
    }
}

PatternMatcher::Capture PatternMatcher::GetCapture(u32 index) const
{
    Capture capture = {0, kCaptureOpen};
    if (index < level)
    {
        capture.start = u32(captures[index].start - subjectStart);
        capture.length = captures[index].length;
    }
    return capture;
}

const char *PatternMatcher::GetErrorMessage() const
{
    switch (error)
    {
    case kErrorNone:
        return "";
    case kErrorEndsWithPercent:
        return "malformed pattern (ends with `%')";
    case kErrorMissingBracket:
        return "malformed pattern (missing `]')";
    case kErrorMissingParenthesis:
        return "malformed pattern (missing `)')";
    case kErrorTooManyCaptures:
        return "too many captures";
    case kErrorTooComplex:
        return "pattern too complex";
    case kErrorUnbalanced:
        return "unbalanced pattern";
    case kErrorMissingFrontierSet:
        return (flags & kLookBehind) ? "missing `[' or `(' after `%f' in pattern"
                                     : "missing `[' after `%f' in pattern";
    case kErrorInvalidCaptureIndex:
        return "invalid capture index";
    case kErrorInvalidPatternCapture:
        return "invalid pattern capture";
    }
    return "";
}

void PatternMatcher::ResetAttempt()
{
    level = 0;
    depth = 0;
    abort = kContinue;
    warnedThisAttempt = false;
}

// Records an error; true when matching may go on (a lenient recovery), false when the
// current walk must stop.
bool PatternMatcher::Raise(Error code)
{
    error = code;
    bool recovers = false;
    if (!(flags & kLenient))
        abort = kAbortSearch;
    else if (code <= kErrorTooComplex)
        abort = kAbortSearch;
    else if (code < kErrorInvalidCaptureIndex)
        abort = kAbortAttempt;
    else
        recovers = true;
    if ((flags & kLenient) && !(recovers && warnedThisAttempt))
    {
        Log::Warning(kLogNone, GetErrorMessage());
        warnedThisAttempt = warnedThisAttempt || recovers;
    }
    return recovers;
}

const char *PatternMatcher::Match(const char *s, const char *p)
{
    if (depth >= kMaxDepth)
    {
        Raise(kErrorTooComplex);
        return nullptr;
    }
    ++depth;
    const char *result = MatchSequence(s, p);
    --depth;
    return result;
}

// Matches the pattern from p at s; single-character items advance in the loop, everything
// that may need to back off recurses through Match.
const char *PatternMatcher::MatchSequence(const char *s, const char *p)
{
    for (;;)
    {
        if (p == patternEnd)
            return (!mustEndAtSubjectEnd || s == subjectEnd) ? s : nullptr;
        switch (*p)
        {
        case '(':
            if (p + 1 < patternEnd && p[1] == ')')
                return StartCapture(s, p + 2, kCapturePosition);
            return StartCapture(s, p + 1, kCaptureOpen);
        case ')':
            return EndCapture(s, p + 1);
        case '$':
            if (p + 1 == patternEnd)
                return s == subjectEnd ? s : nullptr;
            break;
        case '%':
            if (p + 1 == patternEnd)
                break; // ItemEnd reports it
            if (p[1] == 'b')
            {
                s = Balance(s, p + 2);
                if (!s)
                    return nullptr;
                p += 4;
                continue;
            }
            if (p[1] == 'f')
            {
                p += 2;
                if (!Frontier(s, p))
                    return nullptr;
                continue;
            }
            if (IsDigit(p[1]))
            {
                s = BackReference(s, p[1]);
                if (!s)
                    return nullptr;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }

        const char *itemEnd = ItemEnd(p);
        if (!itemEnd)
            return nullptr;
        const bool matched = s < subjectEnd && MatchesItem(u8(*s), p, itemEnd);
        const char suffix = itemEnd < patternEnd ? *itemEnd : '\0';
        switch (suffix)
        {
        case '?':
            if (matched)
            {
                const char *result = Match(s + 1, itemEnd + 1);
                if (result || abort)
                    return result;
            }
            p = itemEnd + 1;
            continue;
        case '*':
            return MaxExpand(s, p, itemEnd);
        case '+':
            return matched ? MaxExpand(s + 1, p, itemEnd) : nullptr;
        case '-':
            return MinExpand(s, p, itemEnd);
        default:
            if (!matched)
                return nullptr;
            ++s;
            p = itemEnd;
            continue;
        }
    }
}

// The end of the single-character item at p: '.', a literal, '%' and one character, or a
// bracketed set. Null after an error.
const char *PatternMatcher::ItemEnd(const char *p)
{
    const char c = *p++;
    if (c == '%')
    {
        if (p == patternEnd)
        {
            Raise(kErrorEndsWithPercent);
            return nullptr;
        }
        return p + 1;
    }
    if (c != '[')
        return p;
    if (p < patternEnd && *p == '^')
        ++p;
    // The first member is taken as it is, so "[]]" is the set of ']'.
    for (;;)
    {
        if (p == patternEnd)
        {
            Raise(kErrorMissingBracket);
            return nullptr;
        }
        if (*p++ == '%' && p < patternEnd)
            ++p;
        if (p < patternEnd && *p == ']')
            return p + 1;
    }
}

bool PatternMatcher::MatchesItem(u8 c, const char *p, const char *itemEnd) const
{
    switch (*p)
    {
    case '.':
        return true;
    case '%':
        return InClass(c, u8(p[1]));
    case '[':
        return InSet(c, p, itemEnd - 1);
    default:
        return u8(*p) == c;
    }
}

// p is the set's '[' and setEnd its closing ']'.
bool PatternMatcher::InSet(u8 c, const char *p, const char *setEnd) const
{
    bool complement = false;
    ++p;
    if (*p == '^')
    {
        complement = true;
        ++p;
    }
    for (; p < setEnd; ++p)
    {
        if (*p == '%')
        {
            ++p;
            if (InClass(c, u8(*p)))
                return !complement;
        }
        else if (p[1] == '-' && p + 2 < setEnd)
        {
            if (u8(p[0]) <= c && c <= u8(p[2]))
                return !complement;
            p += 2;
        }
        else if (u8(*p) == c)
            return !complement;
    }
    return complement;
}

// The longest run first, then one character less at a time.
const char *PatternMatcher::MaxExpand(const char *s, const char *p, const char *itemEnd)
{
    u64 count = 0;
    while (s + count < subjectEnd && MatchesItem(u8(s[count]), p, itemEnd))
        ++count;
    for (;;)
    {
        const char *result = Match(s + count, itemEnd + 1);
        if (result || abort || count == 0)
            return result;
        --count;
    }
}

// The shortest run first, then one character more at a time.
const char *PatternMatcher::MinExpand(const char *s, const char *p, const char *itemEnd)
{
    for (;;)
    {
        const char *result = Match(s, itemEnd + 1);
        if (result || abort)
            return result;
        if (s < subjectEnd && MatchesItem(u8(*s), p, itemEnd))
            ++s;
        else
            return nullptr;
    }
}

const char *PatternMatcher::StartCapture(const char *s, const char *p, s64 what)
{
    if (level >= kMaxCaptures)
    {
        Raise(kErrorTooManyCaptures);
        return nullptr;
    }
    captures[level].start = s;
    captures[level].length = what;
    ++level;
    const char *result = Match(s, p);
    if (!result)
        --level;
    return result;
}

const char *PatternMatcher::EndCapture(const char *s, const char *p)
{
    s32 index = s32(level) - 1;
    while (index >= 0 && captures[index].length != kCaptureOpen)
        --index;
    if (index < 0)
    {
        if (!(flags & kLenient))
        {
            Raise(kErrorInvalidPatternCapture);
            return nullptr;
        }
        if (!Raise(kErrorInvalidCaptureIndex))
            return nullptr;
        if (level == 0)
            return Match(s, p);
        index = 0;
    }
    const s64 previous = captures[index].length;
    captures[index].length = s - captures[index].start;
    const char *result = Match(s, p);
    if (!result)
        captures[index].length = previous;
    return result;
}

const char *PatternMatcher::BackReference(const char *s, char digit)
{
    s32 index = digit - '1';
    if (index < 0 || u32(index) >= level || captures[index].length == kCaptureOpen)
    {
        if (!Raise(kErrorInvalidCaptureIndex))
            return nullptr;
        if (level == 0)
            return s;
        index = 0;
    }
    // An open or position capture has no text to compare.
    const s64 length = captures[index].length;
    if (length < 0)
        return nullptr;
    if (subjectEnd - s >= length && memcmp(captures[index].start, s, size_t(length)) == 0)
        return s + length;
    return nullptr;
}

// p is just past "%b": a run from the opening character to its matching closing one.
const char *PatternMatcher::Balance(const char *s, const char *p)
{
    if (patternEnd - p < 2)
    {
        Raise(kErrorUnbalanced);
        return nullptr;
    }
    if (s == subjectEnd || *s != p[0])
        return nullptr;
    const char open = p[0], close = p[1];
    u64 depthOfRun = 1;
    while (++s < subjectEnd)
    {
        if (*s == close)
        {
            if (--depthOfRun == 0)
                return s + 1;
        }
        else if (*s == open)
            ++depthOfRun;
    }
    return nullptr;
}

// p is just past "%f"; on success it moves past the set or the parenthesised pattern.
bool PatternMatcher::Frontier(const char *s, const char *&p)
{
    if (p < patternEnd && *p == '(' && (flags & kLookBehind))
        return LookBehind(s, p);
    if (p == patternEnd || *p != '[')
    {
        Raise(kErrorMissingFrontierSet);
        return false;
    }
    const char *setEnd = ItemEnd(p);
    if (!setEnd)
        return false;
    // Outside the subject both neighbours read as the byte 0.
    const u8 previous = s == subjectStart ? 0 : u8(s[-1]);
    const u8 current = s == subjectEnd ? 0 : u8(*s);
    if (InSet(previous, p, setEnd - 1) || !InSet(current, p, setEnd - 1))
        return false;
    p = setEnd;
    return true;
}

// p is at the '(' after "%f": succeeds, consuming nothing, when some match of the enclosed
// pattern, started anywhere from the subject's beginning, ends exactly at s.
bool PatternMatcher::LookBehind(const char *s, const char *&p)
{
    const char *close = p + 1;
    for (u32 open = 1; close < patternEnd; ++close)
    {
        if (*close == '%')
        {
            if (++close == patternEnd)
                break;
        }
        else if (*close == '(')
            ++open;
        else if (*close == ')' && --open == 0)
            break;
    }
    if (close >= patternEnd)
    {
        Raise(kErrorMissingParenthesis);
        return false;
    }

    PatternMatcher inner(subjectStart, u32(s - subjectStart), p + 1, u32(close - (p + 1)), flags);
    inner.mustEndAtSubjectEnd = true;
    bool found = false;
    for (const char *start = subjectStart; start <= s && !found; ++start)
    {
        inner.level = 0;
        inner.abort = kContinue;
        inner.depth = depth;
        inner.warnedThisAttempt = warnedThisAttempt;
        found = inner.Match(start, inner.patternStart) != nullptr;
        warnedThisAttempt = inner.warnedThisAttempt;
        if (inner.error != kErrorNone)
            error = inner.error;
        if (inner.abort)
        {
            abort = inner.abort;
            return false;
        }
    }
    if (!found)
        return false;
    p = close + 1;
    return true;
}
