// The engine's face of the shared pattern matcher: offsets instead of pointers, and the
// lenient rules' errors logged as warnings on channel 0.
#include "EngineCore/LowLevel/Core/PatternMatcher.h"

#include "EngineCore/LowLevel/Core/InterruptScope.h"
#include "EngineCore/LowLevel/Core/Log.h"

// Wraps the shared C-style matcher in a class that speaks in byte offsets. The constructor binds
// subject and pattern to one matching state and installs the optional hooks; MatchAt and Find then
// run the matcher on that state, and the capture and error getters read what the last run left
// there. Results go out as differences from the subject's start. The assertions hold the two sets
// of constants equal, because capture lengths, flags and error codes cross over without
// translation.
static_assert(PatternMatcher::kMaxCaptures == u32(kPatternMaxCaptures) &&
                  PatternMatcher::kMaxDepth == u32(kPatternMaxDepth) &&
                  PatternMatcher::kCaptureOpen == kPatternCaptureOpen &&
                  PatternMatcher::kCapturePosition == kPatternCapturePosition,
              "the engine's matcher constants are the shared matcher's");
static_assert(u32(PatternMatcher::kLookBehind) == u32(kPatternLookBehind) &&
                  u32(PatternMatcher::kLenient) == u32(kPatternLenient),
              "flags");
// GetError casts the stored code straight to Error, so the numbers must agree. An enumerator added
// near the top of only one list shifts these later ones and stops the build.
static_assert(u32(PatternMatcher::kErrorTooComplex) == u32(kPatternTooComplex) &&
                  u32(PatternMatcher::kErrorMissingFrontierSet) == u32(kPatternMissingFrontierSet) &&
                  u32(PatternMatcher::kErrorInvalidPatternCapture) == u32(kPatternInvalidPatternCapture),
              "error codes");
static_assert(u32(PatternMatcher::kErrorInterrupted) == u32(kPatternInterrupted), "error codes");

PatternMatcher::PatternMatcher(const char *subject, u32 subjectLength, const char *pattern, u32 patternLength,
                               u32 flags)
{
    PatternMatch_Init(&state, subject, subjectLength, pattern, patternLength, flags);
    if (flags & kLenient)
    {
        state.onError = LogError;
        state.onErrorData = this;
    }
    // The scope is looked up once, here; a thread without one leaves the interrupt hook as
    // PatternMatch_Init set it.
    if (InterruptScope *scope = InterruptScope::GetCurrent())
    {
        state.isInterrupted = InterruptScope::Ask;
        state.interruptData = scope;
    }
}

// Static so that it fits the hook's plain function pointer; the matcher comes back as the untyped
// argument, and its flags help choose the text.
void PatternMatcher::LogError(void *matcher, int error)
{
    const PatternMatcher *self = static_cast<const PatternMatcher *>(matcher);
    Log::Warning(kLogNone, PatternMatch_ErrorText(error, self->state.flags));
}

bool PatternMatcher::MatchAt(u32 position, u32 &end)
{
    // The end itself is allowed: with 5 bytes, position 5 goes on and 6 fails before a pointer
    // past the end is formed.
    if (position > u32(state.subjectEnd - state.subject))
        return false;
    const char *e = PatternMatch_At(&state, state.subject + position);
    if (e == nullptr)
        return false;
    end = u32(e - state.subject);
    return true;
}

bool PatternMatcher::Find(u32 from, u32 &start, u32 &end)
{
    if (from > u32(state.subjectEnd - state.subject))
        return false;
    const char *s;
    const char *e = PatternMatch_Find(&state, state.subject + from, &s);
    if (e == nullptr)
        return false;
    // Offsets count from the subject's start, not from `from`: finding "ab" in "xxab" from 1 gives
    // start 2 and end 4.
    start = u32(s - state.subject);
    end = u32(e - state.subject);
    return true;
}

PatternMatcher::Capture PatternMatcher::GetCapture(u32 index) const
{
    // An index past the last capture yields start 0 and kCaptureOpen, the same length as a capture
    // left unclosed.
    Capture c = {0, kCaptureOpen};
    if (index < u32(state.level))
    {
        c.start = u32(state.capture[index].start - state.subject);
        c.length = state.capture[index].length;
    }
    return c;
}

const char *PatternMatcher::GetErrorMessage() const
{
    return state.error == kPatternOk ? "" : PatternMatch_ErrorText(state.error, state.flags);
}
