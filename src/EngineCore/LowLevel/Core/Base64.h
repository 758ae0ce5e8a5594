// Base64 text of bytes (standard alphabet, '=' padding, no line breaks) for scripts and plug-ins.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

class Base64
{
  public:
    // The Base64 text of `length` bytes at `data`; empty for a length of 0 or less, and
    // when memory runs out.
    static String Encode(s32 length, const u8 *data);
};
