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

// Reproducible bytes that look random.
static std::vector<u8> NoiseBytes(size_t count, u32 seed)
{
    std::vector<u8> bytes(count);
    for (u8 &b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<u8>(seed >> 24);
    }
    return bytes;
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
    const std::vector<u8> bytes = NoiseBytes(100000 + 16, 0x12345678u);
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

namespace
{
// The register bit by bit, as the standard defines it: nothing shared with the engine's code.
u32 BitwiseCRC(const u8 *bytes, size_t length)
{
    u32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Restores the folding method whatever a test left.
struct FoldingChoice
{
    explicit FoldingChoice(bool enable) { CRC32::EnableFolding(enable); }
    ~FoldingChoice() { CRC32::EnableFolding(true); }
};
} // namespace

TEST(CRC32, BothMethodsGiveTheSameBitsOnEveryShortLengthAndStart)
{
    // Every length from 0 to 256 at every start within 16 bytes, through the table method
    // and through folding (where the processor has it), against the bitwise definition.
    const std::vector<u8> bytes = NoiseBytes(256 + 16, 0xC0FFEE11u);
    const bool methods[] = {false, true};
    for (bool folding : methods)
    {
        if (folding && !CRC32::HasFolding())
            continue;
        FoldingChoice choice(folding);
        for (size_t start = 0; start < 16; ++start)
            for (size_t length = 0; length <= 256; ++length)
            {
                const u32 expected = length ? BitwiseCRC(bytes.data() + start, length) : 0u;
                ASSERT_EQ(CRC32::Compute(static_cast<u32>(length), bytes.data() + start), expected)
                    << (folding ? "folding" : "table") << " start " << start << " length " << length;
            }
    }
    if (!CRC32::HasFolding())
        GTEST_SKIP() << "this processor has no carry-less multiplication: table method only";
}

TEST(CRC32, BothMethodsGiveTheSameBitsOnLargeInputs)
{
    // Many 64-byte steps with every kind of remainder, an all-ones and an all-zeros block.
    const std::vector<u8> bytes = NoiseBytes((1u << 20) + 64, 0x0BADF00Du);
    std::vector<u8> ones(4096, 0xFF), zeros(4096, 0);
    const u32 lengths[] = {1000, 1023, 4096, 65536 + 15, 1u << 20};
    for (u32 length : lengths)
        for (size_t start : {0, 1, 7, 13})
        {
            u32 table, folded;
            {
                FoldingChoice choice(false);
                table = CRC32::Compute(length, bytes.data() + start);
            }
            folded = CRC32::Compute(length, bytes.data() + start);
            ASSERT_EQ(table, ZlibCRC(bytes.data() + start, length)) << length << " at " << start;
            ASSERT_EQ(folded, table) << length << " at " << start;
        }
    EXPECT_EQ(CRC32::Compute(4096, ones.data()), ZlibCRC(ones.data(), 4096));
    EXPECT_EQ(CRC32::Compute(4096, zeros.data()), ZlibCRC(zeros.data(), 4096));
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
