// Backtracking pattern matcher: one recursive walk over the pattern per start position;
// single-character items advance in a loop, repetitions, captures and look-behinds recurse.
// Every read of the pattern and of the subject is bounded by its end pointer.
#include "EngineCore/External/Pattern/PatternMatch.h"

#include <string.h>

// The small helpers every matching step calls stay in line in their callers, as they were before
// the interrupt's looks made the callers longer (GCC's own choice put them out of line).
#if defined(__GNUC__)
#define PATTERN_INLINE inline __attribute__((always_inline))
#define PATTERN_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define PATTERN_INLINE inline
#define PATTERN_UNLIKELY(x) (x)
#endif

namespace
{
enum Abort
{
    kContinue = 0,
    kAbortAttempt,
    kAbortSearch,
};

// Character classes of the C locale, whatever locale the process runs in.
bool InClass(unsigned char c, unsigned char classLetter)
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
        // Not a class: after '%' the character stands for itself.
        return c == classLetter;
    }
    // The upper-case letter of a class is its complement.
    return (classLetter >= 'A' && classLetter <= 'Z') ? !in : in;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Records an error and says how far it ends the search. Lenient rules report each error
// through the hook, a recovered one once per start position.
void Raise(PatternMatch *ms, int code)
{
    ms->error = code;
    if (!(ms->flags & kPatternLenient))
    {
        ms->abort = kAbortSearch;
        return;
    }
    if (code == kPatternInvalidPatternCapture)
        ms->error = code = kPatternInvalidCaptureIndex;
    bool recovered = false;
    switch (code)
    {
    case kPatternInterrupted:
        ms->abort = kAbortSearch;
        return; // not a fault of the pattern: nothing to report
    case kPatternEndsWithPercent:
    case kPatternMissingBracket:
    case kPatternTooManyCaptures:
    case kPatternTooComplex:
        ms->abort = kAbortSearch;
        break;
    case kPatternUnbalanced:
    case kPatternMissingParenthesis:
    case kPatternMissingFrontierSet:
        ms->abort = kAbortAttempt;
        break;
    default:
        recovered = true; // the search goes on where the error was met
        break;
    }
    if (recovered && ms->reported)
        return;
    if (ms->onError)
        ms->onError(ms->onErrorData, code);
    if (recovered)
        ms->reported = 1;
}

// Whether the caller asks the search to end (checked between steps); records it.
bool Interrupted(PatternMatch *ms)
{
    if (!ms->isInterrupted || !ms->isInterrupted(ms->interruptData))
        return false;
    Raise(ms, kPatternInterrupted);
    return true;
}

// One more turn of a loop that may repeat without bound (a repetition backing off or
// growing, a new start position): the turns of every loop of the search are counted
// together, and every kPatternInterruptSteps of them the caller's check is asked. Matching
// steps that are not loop turns are not counted: their number is bounded by the turns.
PATTERN_INLINE bool Turn(PatternMatch *ms)
{
    if (!PATTERN_UNLIKELY(--ms->turnsLeft == 0))
        return false;
    ms->turnsLeft = kPatternInterruptSteps;
    return Interrupted(ms);
}

// Subject bytes a linear scan (a repetition's longest run, a balanced run) passes between
// two looks at the interrupt check: about a millisecond. A repetition's run is scanned whole
// (a chunked scan cost every short run a few per cent) and looked at afterwards: the
// longest, over a whole string of 2 GB, takes about a second.
constexpr ptrdiff_t kScanChunk = ptrdiff_t(1) << 20;

// The end of the single-character item at `p` (a character, '.', a %-class or a [set]),
// or NULL after an error.
const char *ItemEnd(PatternMatch *ms, const char *p)
{
    const char *end = ms->patternEnd;
    char c = *p++;
    if (c == '%')
    {
        if (p >= end)
        {
            Raise(ms, kPatternEndsWithPercent);
            return NULL;
        }
        return p + 1;
    }
    if (c == '[')
    {
        if (p < end && *p == '^')
            p++;
        // The first character of a set is a member even when it is ']'.
        for (;;)
        {
            if (p >= end)
            {
                Raise(ms, kPatternMissingBracket);
                return NULL;
            }
            if (*p++ == '%' && p < end)
                p++; // an escaped character, such as %]
            if (p < end && *p == ']')
                return p + 1;
        }
    }
    return p;
}

// Whether `c` is in the set that opens at `p` ('[') and closes at `close` (']').
bool InSet(unsigned char c, const char *p, const char *close)
{
    bool member = true;
    p++;
    if (*p == '^')
    {
        member = false;
        p++;
    }
    for (; p < close; p++)
    {
        if (*p == '%')
        {
            p++;
            if (InClass(c, static_cast<unsigned char>(*p)))
                return member;
        }
        else if (p + 2 < close && p[1] == '-')
        {
            if (static_cast<unsigned char>(p[0]) <= c && c <= static_cast<unsigned char>(p[2]))
                return member;
            p += 2;
        }
        else if (static_cast<unsigned char>(*p) == c)
            return member;
    }
    return !member;
}

PATTERN_INLINE bool SingleMatch(unsigned char c, const char *p, const char *itemEnd)
{
    switch (*p)
    {
    case '.':
        return true;
    case '%':
        return InClass(c, static_cast<unsigned char>(p[1]));
    case '[':
        return InSet(c, p, itemEnd - 1);
    default:
        return static_cast<unsigned char>(*p) == c;
    }
}

PATTERN_INLINE const char *Match(PatternMatch *ms, const char *s, const char *p);

const char *MaxExpand(PatternMatch *ms, const char *s, const char *p, const char *itemEnd)
{
    ptrdiff_t i = 0;
    while (s + i < ms->subjectEnd && SingleMatch(static_cast<unsigned char>(s[i]), p, itemEnd))
        i++;
    // A run of a megabyte or more counts as that many turns: one look for it.
    if (PATTERN_UNLIKELY(i >= kScanChunk) && Interrupted(ms))
        return NULL;
    // Longest run first, then one character less at a time.
    for (; i >= 0; i--)
    {
        if (Turn(ms))
            return NULL;
        const char *r = Match(ms, s + i, itemEnd + 1);
        if (r || ms->abort)
            return r;
    }
    return NULL;
}

const char *MinExpand(PatternMatch *ms, const char *s, const char *p, const char *itemEnd)
{
    for (;;)
    {
        if (Turn(ms))
            return NULL;
        const char *r = Match(ms, s, itemEnd + 1);
        if (r || ms->abort)
            return r;
        if (s < ms->subjectEnd && SingleMatch(static_cast<unsigned char>(*s), p, itemEnd))
            s++;
        else
            return NULL;
    }
}

const char *StartCapture(PatternMatch *ms, const char *s, const char *p, ptrdiff_t what)
{
    if (ms->level >= kPatternMaxCaptures)
    {
        Raise(ms, kPatternTooManyCaptures);
        return NULL;
    }
    ms->capture[ms->level].start = s;
    ms->capture[ms->level].length = what;
    ms->level++;
    const char *r = Match(ms, s, p);
    if (r == NULL)
        ms->level--; // undo the capture
    return r;
}

const char *EndCapture(PatternMatch *ms, const char *s, const char *p)
{
    int l = ms->level - 1;
    while (l >= 0 && ms->capture[l].length != kPatternCaptureOpen)
        l--;
    if (l < 0)
    {
        Raise(ms, kPatternInvalidPatternCapture);
        if (ms->abort || ms->level == 0)
            return ms->abort ? NULL : Match(ms, s, p);
        l = 0;
    }
    ptrdiff_t old = ms->capture[l].length;
    ms->capture[l].length = s - ms->capture[l].start;
    const char *r = Match(ms, s, p);
    if (r == NULL)
        ms->capture[l].length = old;
    return r;
}

// %1 to %9: the text of a closed capture again.
const char *BackReference(PatternMatch *ms, const char *s, char digit)
{
    int l = digit - '1';
    if (l < 0 || l >= ms->level || ms->capture[l].length == kPatternCaptureOpen)
    {
        Raise(ms, kPatternInvalidCaptureIndex);
        if (ms->abort)
            return NULL;
        if (ms->level == 0)
            return s;
        l = 0;
    }
    ptrdiff_t length = ms->capture[l].length;
    if (length < 0) // a position, or a capture still open: nothing to compare
        return NULL;
    if (ms->subjectEnd - s >= length && memcmp(ms->capture[l].start, s, static_cast<size_t>(length)) == 0)
        return s + length;
    return NULL;
}

// %bxy at `p` (just after "%b"): a run from x to the y that balances it.
const char *Balance(PatternMatch *ms, const char *s, const char *p)
{
    if (p + 1 >= ms->patternEnd)
    {
        Raise(ms, kPatternUnbalanced);
        return NULL;
    }
    if (s >= ms->subjectEnd || *s != p[0])
        return NULL;
    char open = p[0];
    char close = p[1];
    int depth = 1;
    for (ptrdiff_t scanned = 1; ++s < ms->subjectEnd; scanned++)
    {
        if (scanned % kScanChunk == 0 && Interrupted(ms))
            return NULL;
        if (*s == close)
        {
            if (--depth == 0)
                return s + 1;
        }
        else if (*s == open)
            depth++;
    }
    return NULL;
}

void StartAttempt(PatternMatch *ms)
{
    ms->level = 0;
    ms->abort = kContinue;
    ms->depth = ms->baseDepth;
}

// %f(subpattern) with `p` at the '(': whether a match of the subpattern ends exactly at `s`.
// Stores the position after the closing ')' in `*next`.
bool LookBehind(PatternMatch *ms, const char *s, const char *p, const char **next)
{
    int depth = 0;
    const char *close = p;
    for (; close < ms->patternEnd; close++)
    {
        if (*close == '%')
        {
            close++;
            if (close >= ms->patternEnd)
                break;
        }
        else if (*close == '(')
            depth++;
        else if (*close == ')' && --depth == 0)
            break;
    }
    if (close >= ms->patternEnd)
    {
        Raise(ms, kPatternMissingParenthesis);
        return false;
    }
    PatternMatch sub;
    PatternMatch_Init(&sub, ms->subject, static_cast<size_t>(s - ms->subject), p + 1,
                      static_cast<size_t>(close - p - 1), ms->flags);
    sub.onError = ms->onError;
    sub.onErrorData = ms->onErrorData;
    sub.isInterrupted = ms->isInterrupted;
    sub.interruptData = ms->interruptData;
    sub.turnsLeft = ms->turnsLeft;
    sub.baseDepth = ms->depth;
    sub.reported = ms->reported;
    sub.mustEndAtSubjectEnd = 1;
    // every start from the subject's beginning, '^' being an ordinary character here
    const char *e = NULL;
    for (const char *q = sub.subject;; q++)
    {
        if (Turn(&sub))
            break;
        StartAttempt(&sub);
        e = Match(&sub, q, sub.pattern);
        if (e != NULL || sub.abort == kAbortSearch || q >= sub.subjectEnd)
            break;
    }
    ms->reported = sub.reported;
    ms->turnsLeft = sub.turnsLeft;
    if (sub.error != kPatternOk)
        ms->error = sub.error;
    if (sub.abort == kAbortSearch)
    {
        ms->abort = kAbortSearch;
        return false;
    }
    *next = close + 1;
    return e != NULL;
}

const char *DoMatch(PatternMatch *ms, const char *s, const char *p)
{
    const char *pend = ms->patternEnd;
    for (;;)
    {
        if (p >= pend)
            return (ms->mustEndAtSubjectEnd && s != ms->subjectEnd) ? NULL : s;
        switch (*p)
        {
        case '(':
            if (p + 1 < pend && p[1] == ')')
                return StartCapture(ms, s, p + 2, kPatternCapturePosition);
            return StartCapture(ms, s, p + 1, kPatternCaptureOpen);
        case ')':
            return EndCapture(ms, s, p + 1);
        case '$':
            if (p + 1 == pend)
                return (s == ms->subjectEnd) ? s : NULL;
            break; // elsewhere an ordinary character
        case '%':
            if (p + 1 >= pend)
                break; // ItemEnd reports it
            if (p[1] == 'b')
            {
                s = Balance(ms, s, p + 2);
                if (s == NULL)
                    return NULL;
                p += 4;
                continue;
            }
            if (p[1] == 'f')
            {
                const char *q = p + 2;
                if (q < pend && *q == '[')
                {
                    const char *itemEnd = ItemEnd(ms, q);
                    if (itemEnd == NULL)
                        return NULL;
                    // The subject is seen with a NUL byte on either side.
                    unsigned char previous = (s == ms->subject) ? 0 : static_cast<unsigned char>(s[-1]);
                    unsigned char current = (s < ms->subjectEnd) ? static_cast<unsigned char>(*s) : 0;
                    if (InSet(previous, q, itemEnd - 1) || !InSet(current, q, itemEnd - 1))
                        return NULL;
                    p = itemEnd;
                    continue;
                }
                if ((ms->flags & kPatternLookBehind) && q < pend && *q == '(')
                {
                    if (!LookBehind(ms, s, q, &p))
                        return NULL;
                    continue;
                }
                Raise(ms, kPatternMissingFrontierSet);
                return NULL;
            }
            if (IsDigit(p[1]))
            {
                s = BackReference(ms, s, p[1]);
                if (s == NULL)
                    return NULL;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }
        const char *itemEnd = ItemEnd(ms, p);
        if (itemEnd == NULL)
            return NULL;
        bool m = s < ms->subjectEnd && SingleMatch(static_cast<unsigned char>(*s), p, itemEnd);
        if (itemEnd < pend)
        {
            switch (*itemEnd)
            {
            case '?':
            {
                if (m)
                {
                    const char *r = Match(ms, s + 1, itemEnd + 1);
                    if (r || ms->abort)
                        return r;
                }
                p = itemEnd + 1;
                continue;
            }
            case '*':
                return MaxExpand(ms, s, p, itemEnd);
            case '+':
                return m ? MaxExpand(ms, s + 1, p, itemEnd) : NULL;
            case '-':
                return MinExpand(ms, s, p, itemEnd);
            default:
                break;
            }
        }
        if (!m)
            return NULL;
        s++;
        p = itemEnd;
    }
}

PATTERN_INLINE const char *Match(PatternMatch *ms, const char *s, const char *p)
{
    if (ms->depth >= kPatternMaxDepth)
    {
        Raise(ms, kPatternTooComplex);
        return NULL;
    }
    ms->depth++;
    const char *r = DoMatch(ms, s, p);
    ms->depth--;
    return r;
}

const char *FindFrom(PatternMatch *ms, const char *from, const char **matchStart)
{
    const char *p = ms->pattern;
    bool anchor = p < ms->patternEnd && *p == '^';
    if (anchor)
        p++;
    const char *s = from;
    for (;;)
    {
        if (Turn(ms))
            return NULL;
        StartAttempt(ms);
        const char *e = Match(ms, s, p);
        if (e != NULL)
        {
            *matchStart = s;
            return e;
        }
        if (ms->abort == kAbortSearch || anchor || s >= ms->subjectEnd)
            return NULL;
        ms->reported = 0; // a new start position may report again
        s++;
    }
}
} // namespace

void PatternMatch_Init(PatternMatch *ms, const char *subject, size_t subjectLength, const char *pattern,
                       size_t patternLength, unsigned flags)
{
    // A match is reported by a pointer into the subject, so an empty text needs one too.
    static const char empty[1] = {0};
    if (subject == NULL)
        subject = empty;
    if (pattern == NULL)
        pattern = empty;
    ms->subject = subject;
    ms->subjectEnd = subject + subjectLength;
    ms->pattern = pattern;
    ms->patternEnd = pattern + patternLength;
    ms->flags = flags;
    ms->level = 0;
    ms->error = kPatternOk;
    ms->onError = NULL;
    ms->onErrorData = NULL;
    ms->isInterrupted = NULL;
    ms->interruptData = NULL;
    ms->turnsLeft = kPatternInterruptSteps;
    ms->depth = 0;
    ms->baseDepth = 0;
    ms->abort = kContinue;
    ms->reported = 0;
    ms->mustEndAtSubjectEnd = 0;
}

const char *PatternMatch_At(PatternMatch *ms, const char *position)
{
    StartAttempt(ms);
    ms->reported = 0;
    return Match(ms, position, ms->pattern);
}

const char *PatternMatch_Find(PatternMatch *ms, const char *from, const char **matchStart)
{
    ms->reported = 0;
    return FindFrom(ms, from, matchStart);
}

const char *PatternMatch_ErrorText(int error, unsigned flags)
{
    switch (error)
    {
    case kPatternOk:
        return "no error";
    case kPatternEndsWithPercent:
        return "malformed pattern (ends with `%')";
    case kPatternMissingBracket:
        return "malformed pattern (missing `]')";
    case kPatternTooManyCaptures:
        return "too many captures";
    case kPatternTooComplex:
        return "pattern too complex";
    case kPatternUnbalanced:
        return "unbalanced pattern";
    case kPatternMissingParenthesis:
        return "malformed pattern (missing `)')";
    case kPatternMissingFrontierSet:
        return (flags & kPatternLookBehind) ? "missing `[' or `(' after `%f' in pattern"
                                            : "missing `[' after `%f' in pattern";
    case kPatternInvalidCaptureIndex:
        return "invalid capture index";
    case kPatternInvalidPatternCapture:
        return "invalid pattern capture";
    case kPatternInterrupted:
        return "pattern search interrupted";
    default:
        return "bad pattern";
    }
}
