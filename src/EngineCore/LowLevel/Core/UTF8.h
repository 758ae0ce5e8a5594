// UTF-8: code points to byte sequences and back.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class UTF8
{
  public:
    // Writes 1 to 4 bytes (no terminator) and returns how many.
    static u32 Encode(u32 codePoint, char *out);
    // Reads one sequence of 1 to 6 bytes at `text`; returns its length and the code point,
    // or 0 and code point 0 for a sequence that is not well formed (a continuation byte or
    // 0xFE/0xFF as lead byte, or a missing continuation byte, the NUL included).
    static u32 Decode(const char *text, s32 &codePoint);
};
