// Code points to and from UTF-8; decoding accepts the six-byte forms of older encoders.
#include "EngineCore/LowLevel/Core/UTF8.h"

// Converts single code points to and from bytes, keeping no state between calls. Encode takes the
// shortest form by range and puts six bits in each trailing byte, so 0x20AC becomes E2 82 AC.
// Decode takes the length from the lead byte and gathers the bits back in the same order.
u32 UTF8::Encode(u32 codePoint, char *out)
{
    if (codePoint < 0x80)
    {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | ((codePoint >> 6) & 0x1F));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | ((codePoint >> 12) & 0x0F));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | ((codePoint >> 18) & 0x07));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

u32 UTF8::Decode(const char *text, s32 &codePoint)
{
    const u8 lead = static_cast<u8>(text[0]);
    u32 length;
    u32 value;
    // A NUL gives length 1 with code point 0, so only a returned length of 0 tells failure.
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0)
        length = 2, value = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, value = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, value = lead & 0x07;
    else if ((lead & 0xFC) == 0xF8)
        length = 5, value = lead & 0x03;
    else if ((lead & 0xFE) == 0xFC)
        length = 6, value = lead & 0x01;
    else
    {
        // A continuation byte, 0xFE or 0xFF cannot start a sequence.
        codePoint = 0;
        return 0;
    }
    for (u32 i = 1; i < length; ++i)
    {
        const u8 next = static_cast<u8>(text[i]);
        if ((next & 0xC0) != 0x80)
        {
            codePoint = 0;
            return 0;
        }
        // For E2 82 AC the value goes 0x02, 0x82, 0x20AC.
        value = (value << 6) | (next & 0x3F);
    }
    // The longest form carries 1 + 5 * 6 = 31 bits, so the result is never negative.
    codePoint = static_cast<s32>(value);
    return length;
}
