// FixedString: a path text in a fixed 1024-byte buffer, for code that may not allocate.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The loader thread builds host and pack paths here, and the pack reader takes its
// loader-thread path in this form. `length` counts the terminating NUL, so the empty text
// has length 1. A text that does not fit is refused and the buffer is left as it was; the
// caller treats that as a failure, never as a reason to go on with the old text.
struct FixedString
{
    static constexpr u32 kCapacity = 1024;

    u32 length;
    char text[kCapacity];

    FixedString() : length(1) { text[0] = 0; }

    // A null or empty text empties the buffer. False when the text has 1024 characters or
    // more.
    bool Assign(const char *source);
    // Nothing to do for a null or empty text. False when the result would not fit.
    bool Append(const char *source);
    // Index of the first occurrence of `pattern`, -1 when there is none.
    s32 Find(const char *pattern) const;

    u32 GetCharCount() const { return length - 1; }
    const char *GetBuffer() const { return text; }
};
