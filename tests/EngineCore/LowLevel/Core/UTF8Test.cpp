// UTF8: encoding and decoding of single code points.
#include "EngineCore/LowLevel/Core/UTF8.h"

#include <gtest/gtest.h>

#include <string>

TEST(UTF8Test, Encode)
{
    struct Case
    {
        u32 codePoint;
        std::string bytes;
    } cases[] = {{0x41, "A"},
                 {0xE9, "\xC3\xA9"},
                 {0x7FF, "\xDF\xBF"},
                 {0x20AC, "\xE2\x82\xAC"},
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x1F600, "\xF0\x9F\x98\x80"}};
    for (const Case &c : cases)
    {
        char out[8] = {};
        EXPECT_EQ(UTF8::Encode(c.codePoint, out), c.bytes.size());
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes);
    }
}

TEST(UTF8Test, Decode)
{
    struct Case
    {
        const char *bytes;
        u32 length;
        s32 codePoint;
    } cases[] = {
        {"A", 1, 0x41},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xC3\xA9x", 2, 0xE9},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF8\x88\x80\x80\x80", 5, 0x200000},
        {"\xFC\x84\x80\x80\x80\x80", 6, 0x4000000},
        {"\xC3"
         "A",
         0, 0},
        {"\x80", 0, 0},
        {"\xFE", 0, 0},
        {"\xFF", 0, 0},
        {"\xE2\x82", 0, 0},
        {"", 1, 0},
    };
    for (const Case &c : cases)
    {
        s32 codePoint = -1;
        EXPECT_EQ(UTF8::Decode(c.bytes, codePoint), c.length) << c.bytes;
        EXPECT_EQ(codePoint, c.codePoint) << c.bytes;
    }
}
