/*
 * Compares Base64::Encode with known texts: the three padding cases, all 64 characters of the
 * alphabet, lengths of 0 or less, and an input of 30000 bytes. Most checks go through the Encode
 * helper, which also checks the length of the returned String.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/LowLevel/Core/Base64.h"
#include "EngineCore/LowLevel/Core/String.h"

// A negative length means strlen; bytes that contain zeros need their length given.
static std::string Encode(const char *text, s32 length = -1)
{
    if (length < 0)
        length = s32(strlen(text));
    String encoded = Base64::Encode(length, reinterpret_cast<const u8 *>(text));
    if (!encoded.IsEmpty())
    {
        // GetLength counts the terminator but is 0 for the empty string, so that case is left out.
        EXPECT_EQ(encoded.GetLength(), strlen(encoded.GetBuffer()) + 1);
    }
    return encoded.GetBuffer();
}

TEST(Base64, PublishedTestVectors)
{
    const struct
    {
        const char *bytes;
        const char *text;
    } cases[] = {
        {"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes;
}

TEST(Base64, EmptyAndNegativeLengthsGiveTheEmptyString)
{
    String encoded = Base64::Encode(0, reinterpret_cast<const u8 *>("abc"));
    EXPECT_EQ(encoded.GetLength(), 0u);
    encoded = Base64::Encode(-5, reinterpret_cast<const u8 *>("abc"));
    EXPECT_EQ(encoded.GetLength(), 0u);
}

TEST(Base64, HighBytesAndZerosUseTheWholeAlphabet)
{
    EXPECT_EQ(Encode("\xFF\xFF\xFF"), "////");
    EXPECT_EQ(Encode("\xFB\xEF\xBE", 3), "++++");
    EXPECT_EQ(Encode("\0\0\0\0", 4), "AAAAAA==");
    // These 48 bytes hold the 6-bit values 0 to 63 in order, so the result is the alphabet itself.
    EXPECT_EQ(Encode("\x00\x10\x83\x10\x51\x87\x20\x92\x8B\x30\xD3\x8F\x41\x14\x93\x51\x55\x97"
                     "\x61\x96\x9B\x71\xD7\x9F\x82\x18\xA3\x92\x59\xA7\xA2\x9A\xAB\xB2\xDB\xAF"
                     "\xC3\x1C\xB3\xD3\x5D\xB7\xE3\x9E\xBB\xF3\xDF\xBF",
                     48),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(Base64, LongInputEncodesInOnePass)
{
    std::string bytes(30000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 3);
    const std::string text = Encode(bytes.data(), s32(bytes.size()));
    ASSERT_EQ(text.size(), 40000u);
    EXPECT_EQ(text.substr(0, 8), Encode(bytes.data(), 6));
    // 29997 is a multiple of 3, so the last group stands alone and gives the characters from 29997
    // / 3 * 4 = 39996.
    EXPECT_EQ(text.substr(39996), Encode(bytes.data() + 29997, 3));
}
