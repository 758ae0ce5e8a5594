// Base64 encoding: three bytes become four characters of six bits each, high bits first.
#include "EngineCore/LowLevel/Core/Base64.h"

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

String Base64::Encode(s32 length, const u8 *data)
{
    String text;
    if (length <= 0)
        return text;
    // The text is built in a scratch block and handed to the String once: appending
    // character by character would take a new buffer for every character.
    const u32 textLength = (u32(length) + 2) / 3 * 4; // below 2^32 for any s32 length
    char *scratch = static_cast<char *>(Memory::Alloc(textLength, kMemStrings, __FILE__, __LINE__));
    if (!scratch)
        return text;
    char *out = scratch;
    u32 remaining = u32(length);
    for (; remaining >= 3; remaining -= 3, data += 3)
    {
        const u32 group = (u32(data[0]) << 16) | (u32(data[1]) << 8) | data[2];
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = kAlphabet[(group >> 6) & 0x3F];
        *out++ = kAlphabet[group & 0x3F];
    }
    if (remaining)
    {
        const u32 group = (u32(data[0]) << 16) | (remaining == 2 ? u32(data[1]) << 8 : 0);
        *out++ = kAlphabet[(group >> 18) & 0x3F];
        *out++ = kAlphabet[(group >> 12) & 0x3F];
        *out++ = remaining == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        *out++ = '=';
    }
    text.AppendBytes(textLength, scratch);
    Memory::Free(scratch, textLength);
    return text;
}
