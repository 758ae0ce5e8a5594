// The one pattern matcher of the program: the pattern language of the Lua 5.0 string library
// (classes, sets, repetitions, captures, anchors, %b, %f and back-references) over byte
// texts given with a length. It depends on nothing but the C library, so the script VM and
// the engine's text searches both build on it.
#pragma once

#include <stddef.h>

enum
{
    kPatternMaxCaptures = 32,
    // Nested matching steps (captures, optional and repeated items, look-behinds) one search
    // may stack up; deeper patterns end the search with kPatternTooComplex.
    kPatternMaxDepth = 200,
};

// Capture lengths that are not lengths.
enum
{
    kPatternCaptureOpen = -1,
    kPatternCapturePosition = -2,
};

enum PatternFlags
{
    // Accept the look-behind %f(subpattern) beside the frontier %f[set].
    kPatternLookBehind = 1,
    // Recover from errors the way the engine's text searches do instead of ending at the
    // first one (see PatternError); each recovered error is reported through onError.
    kPatternLenient = 2,
};

enum PatternError
{
    kPatternOk = 0,
    // Lenient: the whole search ends without a match.
    kPatternEndsWithPercent,
    kPatternMissingBracket,
    kPatternTooManyCaptures,
    kPatternTooComplex,
    // Lenient: the attempt at this start position fails; the search goes on.
    kPatternUnbalanced,
    kPatternMissingParenthesis,
    kPatternMissingFrontierSet,
    // Lenient: capture 1 stands in for the invalid one (with no capture at all a
    // back-reference matches the empty text and a ')' is skipped).
    kPatternInvalidCaptureIndex,
    // A ')' with no open capture; lenient rules report it as kPatternInvalidCaptureIndex.
    kPatternInvalidPatternCapture,
    // The caller's interrupt check asked the search to end (both rules): no match.
    kPatternInterrupted,
};

struct PatternCapture
{
    const char *start;
    // Byte count, or kPatternCaptureOpen / kPatternCapturePosition.
    ptrdiff_t length;
};

typedef void (*PatternErrorHook)(void *data, int error);
// Asked every kPatternInterruptSteps turns of the search's loops (a repetition backing off
// or growing, a new start position) and every megabyte of a long run while a search runs:
// non-zero ends it with kPatternInterrupted (a script being stopped). Backtracking can take
// seconds.
typedef int (*PatternInterruptHook)(void *data);
enum
{
    kPatternInterruptSteps = 4096,
};

// The state of one search; it lives on the caller's stack and allocates nothing. Fill it
// with PatternMatch_Init; set onError and onErrorData afterwards to hear lenient errors,
// and isInterrupted and interruptData to let the search be interrupted.
struct PatternMatch
{
    const char *subject;
    const char *subjectEnd;
    const char *pattern;
    const char *patternEnd;
    unsigned flags;
    // Captures of the last successful match: `level` of them.
    int level;
    PatternCapture capture[kPatternMaxCaptures];
    // The last error met (kPatternOk when none). Under strict rules any error ends the
    // search: the caller reports PatternMatch_ErrorText(error, flags).
    int error;
    PatternErrorHook onError;
    void *onErrorData;
    PatternInterruptHook isInterrupted;
    void *interruptData;

    // Internal state.
    int depth;
    int baseDepth;
    int abort;
    int reported;
    int mustEndAtSubjectEnd;
    unsigned turnsLeft;
};

// `subject` and `pattern` may be NULL when their length is 0.
void PatternMatch_Init(PatternMatch *ms, const char *subject, size_t subjectLength, const char *pattern,
                       size_t patternLength, unsigned flags);

// Matches the whole pattern at `position` (a pointer into the subject) only; a leading '^'
// is an ordinary character here. Returns the end of the match, or NULL.
const char *PatternMatch_At(PatternMatch *ms, const char *position);

// The first match that starts at `from` or later, up to the subject's end (where only an
// empty match fits); a leading '^' anchors the match at `from`. Returns the end of the
// match and stores its start in `*matchStart`, or returns NULL.
const char *PatternMatch_Find(PatternMatch *ms, const char *from, const char **matchStart);

// The message of an error code, as the script string library words it.
const char *PatternMatch_ErrorText(int error, unsigned flags);
