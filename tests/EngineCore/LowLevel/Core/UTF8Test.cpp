#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/UTF8.h"

TEST(UTF8, EncodeWritesOneToFourBytes)
{
    struct Case
    {
        u32 codePoint;
        const char *bytes;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case &c : cases)
    {
        char out[8];
        memset(out, 0x55, sizeof(out));
        const u32 length = UTF8::Encode(c.codePoint, out);
        ASSERT_EQ(length, strlen(c.bytes)) << std::hex << c.codePoint;
        EXPECT_EQ(memcmp(out, c.bytes, length), 0) << std::hex << c.codePoint;
        EXPECT_EQ(out[length], 0x55) << "no terminator is written";

        s32 decoded = -1;
        EXPECT_EQ(UTF8::Decode(out, decoded), length);
        EXPECT_EQ(decoded, static_cast<s32>(c.codePoint));
    }
    // Encoding never writes more than four bytes nor a lead byte of a longer form.
    char out[8] = {};
    EXPECT_EQ(UTF8::Encode(0x3FFFFF, out), 4u);
    EXPECT_EQ(static_cast<u8>(out[0]) & 0xF8, 0xF0);
}

TEST(UTF8, DecodeReadsOneSequence)
{
    struct Case
    {
        const char *text;
        u32 length;
        s32 codePoint;
    };
    const Case cases[] = {
        {"", 1, 0}, // the NUL itself is a one-byte character
        {"Ab", 1, 'A'},
        {"\xE2\x82\xAC!", 3, 0x20AC},
        {"\xC0\x80", 2, 0},          // overlong forms are taken as they come
        {"\xED\xA0\x80", 3, 0xD800}, // and so are surrogates
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 6, 0x7FFFFFFF},
        // Failures: 0 and code point 0.
        {"\xC3"
         "A",
         0, 0},
        {"\x80", 0, 0},
        {"\xBF", 0, 0},
        {"\xFE\x80", 0, 0},
        {"\xFF", 0, 0},
        {"\xE2\x82", 0, 0}, // the terminator is not a continuation byte
        {"\xF0\x9F\x98", 0, 0},
    };
    for (const Case &c : cases)
    {
        s32 codePoint = -1;
        EXPECT_EQ(UTF8::Decode(c.text, codePoint), c.length) << c.text;
        EXPECT_EQ(codePoint, c.codePoint) << c.text;
    }
}
