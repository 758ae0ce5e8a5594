// Pattern search over byte texts with the script pattern language: classes, sets,
// repetitions, captures, anchors, balanced runs, frontiers and back-references.
#pragma once

#include "EngineCore/External/Pattern/PatternMatch.h"
#include "EngineCore/LowLevel/Core/Types.h"

// One matcher is bound to one subject and one pattern, both given as bytes with a length
// (the subject may hold NULs; so may the pattern, where a NUL is an ordinary character).
// Positions are byte offsets from the subject's start. Nothing is allocated; the matcher
// lives on the caller's stack.
//
// Errors in the pattern are found while matching, when the matcher reaches them, so a
// pattern can fail to match before an error further along is ever seen. Two rule sets:
// - strict (flags without kLenient): the first error ends the search; the caller reports
//   GetErrorMessage (the script string library raises it as a script error);
// - lenient (kLenient): each error is logged as a warning on channel 0 and handled the way
//   String::FindPattern documents (see the Error values).
// Recursion is bounded by kMaxDepth; a pattern that needs more ends the search with
// kErrorTooComplex under both rule sets.
class PatternMatcher
{
  public:
    static constexpr u32 kMaxCaptures = 32;
    static constexpr u32 kMaxDepth = 200;

    // Capture lengths that are not lengths.
    static constexpr s64 kCaptureOpen = -1;
    static constexpr s64 kCapturePosition = -2;

    enum Flags : u32
    {
        // Accept the look-behind %f(subpattern) beside the frontier %f[set].
        kLookBehind = 1,
        // Log errors as warnings and recover where the engine's searches recover.
        kLenient = 2,
        // The rules of String::FindPattern.
        kEngineRules = kLookBehind | kLenient,
    };

    enum Error : u32
    {
        kErrorNone = 0,
        // Lenient: the whole search ends without a match.
        kErrorEndsWithPercent,
        kErrorMissingBracket,
        kErrorTooManyCaptures,
        kErrorTooComplex,
        // Lenient: the attempt at this start position fails; the search goes on.
        kErrorUnbalanced,
        kErrorMissingParenthesis,
        kErrorMissingFrontierSet,
        // Lenient: capture 1 stands in for the invalid one (with no capture at all the
        // item matches the empty text).
        kErrorInvalidCaptureIndex,
        // A ')' with no open capture: strict rules only; lenient rules report it as
        // kErrorInvalidCaptureIndex.
        kErrorInvalidPatternCapture,
        // The check of the thread's InterruptScope ended the search: no match. Each matcher
        // takes the scope that is innermost when it is made.
        kErrorInterrupted,
    };

    // A capture after a successful match: `length` is the byte count, kCapturePosition for
    // a position capture "()" (whose position is `start`), or kCaptureOpen for a capture
    // the pattern never closed.
    struct Capture
    {
        u32 start;
        s64 length;
    };

    PatternMatcher(const char *subject, u32 subjectLength, const char *pattern, u32 patternLength, u32 flags);
    // The shared matcher's error hook points back at this object.
    PatternMatcher(const PatternMatcher &) = delete;
    PatternMatcher &operator=(const PatternMatcher &) = delete;

    // Matches the whole pattern at `position` only; a leading '^' is an ordinary character
    // here (a caller that anchors strips it). On success sets `end` (one past the match).
    bool MatchAt(u32 position, u32 &end);

    // The first match that starts at `from` or later (up to the subject's end, where only
    // an empty match fits); a leading '^' anchors the match at `from`. On success sets the
    // match's start and end.
    bool Find(u32 from, u32 &start, u32 &end);

    // The captures of the last successful match.
    u32 GetCaptureCount() const { return u32(state.level); }
    Capture GetCapture(u32 index) const;

    // The last error met (kErrorNone when none), and its text.
    Error GetError() const { return Error(state.error); }
    const char *GetErrorMessage() const;

  private:
    static void LogError(void *matcher, int error);

    // The one matcher of the program (External/Pattern), which the script VM's string
    // library uses as well.
    PatternMatch state;
};
