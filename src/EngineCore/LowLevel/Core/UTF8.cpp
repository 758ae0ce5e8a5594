// UTF-8 sequences of up to six bytes when reading, at most four when writing.
#include "EngineCore/LowLevel/Core/UTF8.h"

u32 UTF8::Encode(u32 codePoint, char *out)
{
    if (codePoint < 0x80)
    {
        out[0] = char(codePoint);
        return 1;
    }
    if (codePoint < 0x800)
    {
        out[0] = char(0xC0 | (codePoint >> 6));
        out[1] = char(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000)
    {
        out[0] = char(0xE0 | (codePoint >> 12));
        out[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = char(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | ((codePoint >> 18) & 0x07));
    out[1] = char(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = char(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = char(0x80 | (codePoint & 0x3F));
    return 4;
}

u32 UTF8::Decode(const char *text, s32 &codePoint)
{
    const u8 lead = u8(text[0]);
    codePoint = 0;
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    u32 length;
    u32 value;
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        value = lead & 0x1F;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        value = lead & 0x0F;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        value = lead & 0x07;
    }
    else if ((lead & 0xFC) == 0xF8)
    {
        length = 5;
        value = lead & 0x03;
    }
    else if ((lead & 0xFE) == 0xFC)
    {
        length = 6;
        value = lead & 0x01;
    }
    else
    {
        return 0; // a continuation byte, 0xFE or 0xFF
    }
    // Stops at the first byte that is not a continuation byte, so it never reads past a NUL.
    for (u32 i = 1; i < length; ++i)
    {
        const u8 next = u8(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    codePoint = s32(value);
    return length;
}
