// UTF-8 encoding and decoding of single code points (font layout, HUD edit texts, HTML text).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class UTF8
{
  public:
    // Writes 1 to 4 bytes for `codePoint` at `out` (no terminator) and returns how many.
    // Code points at or above 0x200000 keep only their low 21 bits.
    static u32 Encode(u32 codePoint, char *out);
    // Reads one sequence of 1 to 6 bytes at `text` and returns its length with the code
    // point in `codePoint`. A continuation byte, 0xFE or 0xFF as lead byte, or a missing
    // continuation byte (the terminating NUL included) gives 0 and code point 0. Reading
    // stops at the first byte that is not a continuation byte, so it never passes a NUL.
    static u32 Decode(const char *text, s32 &codePoint);
};
