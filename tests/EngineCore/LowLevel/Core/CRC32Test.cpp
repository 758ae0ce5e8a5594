#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/String.h"

// Taken during static initialisation, before main and before any kernel start-up.
static const u32 gEarlyCheck = CRC32::ComputeString("123456789");

static u32 ZlibCRC(const void *data, size_t length)
{
    return static_cast<u32>(crc32(0L, static_cast<const Bytef *>(data), static_cast<uInt>(length)));
}

TEST(CRC32, StandardCheckValueThroughBothForms)
{
    EXPECT_EQ(gEarlyCheck, 0xCBF43926u);
    CRC32::InitTable();
    EXPECT_EQ(CRC32::ComputeString("123456789"), 0xCBF43926u);
    EXPECT_EQ(CRC32::Compute(9, "123456789"), 0xCBF43926u);
    CRC32::InitTable(); // calling it again changes nothing
    EXPECT_EQ(CRC32::Compute(9, "123456789"), 0xCBF43926u);
}

TEST(CRC32, EmptyInputsGiveZero)
{
    EXPECT_EQ(CRC32::ComputeString(nullptr), 0u);
    EXPECT_EQ(CRC32::ComputeString(""), 0u);
    EXPECT_EQ(CRC32::Compute(0, nullptr), 0u);
}

TEST(CRC32, KnownNames)
{
    struct Case
    {
        const char *text;
        u32 crc;
    };
    const Case cases[] = {
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {"Default", 0x2CE33943u},
        {"Games/Main.gam", 0x25D24620u},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(CRC32::ComputeString(c.text), c.crc) << c.text;
        EXPECT_EQ(CRC32::Compute(static_cast<u32>(strlen(c.text)), c.text), c.crc) << c.text;
    }
}

TEST(CRC32, HighBytesHashAsUnsigned)
{
    // Every single byte value, then a name with Latin-1 and UTF-8 bytes.
    for (u32 b = 1; b < 256; ++b)
    {
        const char text[2] = {static_cast<char>(b), 0};
        ASSERT_EQ(CRC32::ComputeString(text), ZlibCRC(text, 1)) << b;
    }
    const char name[] = "Sc\xE8ne_\xC3\xA9t\xC3\xA9\xFF\x80";
    EXPECT_EQ(CRC32::ComputeString(name), ZlibCRC(name, strlen(name)));
    EXPECT_EQ(CRC32::Compute(static_cast<u32>(strlen(name)), name), ZlibCRC(name, strlen(name)));
}

TEST(CRC32, MatchesZlibOverEveryLengthAndAlignment)
{
    // Covers the eight-byte steps, the byte tail, unaligned starts and the interleaved
    // blocks of large inputs with every kind of remainder.
    std::vector<u8> bytes(100000 + 16);
    u32 state = 0x12345678u;
    for (u8 &b : bytes)
    {
        state = state * 1664525u + 1013904223u;
        b = static_cast<u8>(state >> 24);
    }
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t length = 1; length <= 80; ++length)
            ASSERT_EQ(CRC32::Compute(static_cast<u32>(length), bytes.data() + offset),
                      ZlibCRC(bytes.data() + offset, length))
                << "offset " << offset << " length " << length;
    const u32 longLengths[] = {3071, 3072, 3073, 3080, 4096, 6144, 6151, 9215, 100000};
    for (u32 length : longLengths)
        for (size_t offset : {0, 3})
            ASSERT_EQ(CRC32::Compute(length, bytes.data() + offset), ZlibCRC(bytes.data() + offset, length))
                << "offset " << offset << " length " << length;
    std::vector<u8> zeros(1000, 0);
    EXPECT_EQ(CRC32::Compute(1000, zeros.data()), ZlibCRC(zeros.data(), 1000));
}

TEST(CRC32, StringCharacterCountMatchesTextForm)
{
    const char *names[] = {"Default", "Scenes/Level1", "Sc\xE8ne", "x"};
    for (const char *name : names)
    {
        const String text(name);
        EXPECT_EQ(CRC32::Compute(text.GetCharCount(), text.GetBuffer()), CRC32::ComputeString(name)) << name;
    }
    const String empty;
    EXPECT_EQ(CRC32::Compute(empty.GetCharCount(), empty.GetBuffer()), CRC32::ComputeString(""));
}
