// Generated messages and keys for the digest tests; digest_reference.py builds the same bytes.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace DigestTestData
{
// Bytes 1 to 251, never 0, so the text stays whole in a String.
inline String Message(u32 length)
{
    String text;
    char *bytes = new char[length ? length : 1];
    for (u32 i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + 3) % 251 + 1);
    text.AppendBytes(length, bytes);
    delete[] bytes;
    return text;
}

inline String Key(u32 length)
{
    String text;
    char *bytes = new char[length ? length : 1];
    for (u32 i = 0; i < length; ++i)
        bytes[i] = char((i * 13 + 5) % 250 + 1);
    text.AppendBytes(length, bytes);
    delete[] bytes;
    return text;
}

inline String Repeat(char c, u32 count)
{
    String text;
    char *bytes = new char[count ? count : 1];
    for (u32 i = 0; i < count; ++i)
        bytes[i] = c;
    text.AppendBytes(count, bytes);
    delete[] bytes;
    return text;
}
} // namespace DigestTestData
