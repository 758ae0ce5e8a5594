#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/LowLevel/Core/PVRDecompress.h"

namespace
{
typedef std::vector<u8> Bytes;

void Append32(Bytes &b, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((u8)(v >> (8 * i)));
}

// A PVRTC block: modulation word, then colour word (colour B high, colour A and mode low).
Bytes Blocks(u32 count, u32 modulation, u32 colour)
{
    Bytes b;
    for (u32 i = 0; i < count; ++i)
    {
        Append32(b, modulation);
        Append32(b, colour);
    }
    return b;
}

const u32 kOpaqueRedA = 0x8000 | (31 << 10);
const u32 kOpaqueGreenB = (0x8000u | (31u << 5)) << 16;

Bytes Pixel(const Bytes &out, u32 width, u32 x, u32 y)
{
    return Bytes(out.begin() + (y * width + x) * 4, out.begin() + (y * width + x) * 4 + 4);
}

// An ETC1 block from its two words, stored big-endian.
Bytes ETC1Block(u32 word0, u32 word1)
{
    return {(u8)(word0 >> 24), (u8)(word0 >> 16), (u8)(word0 >> 8), (u8)word0,
            (u8)(word1 >> 24), (u8)(word1 >> 16), (u8)(word1 >> 8), (u8)word1};
}
} // namespace

TEST(PVRDecompress, TwiddledBlockOrder)
{
    EXPECT_EQ(PVRTwiddleIndex(2, 2, 1, 0), 1u);
    EXPECT_EQ(PVRTwiddleIndex(2, 2, 0, 1), 2u);
    EXPECT_EQ(PVRTwiddleIndex(2, 2, 1, 1), 3u);
    // 4 blocks across, 2 down: the column's high bit follows the interleaved bits.
    EXPECT_EQ(PVRTwiddleIndex(2, 4, 0, 2), 4u);
    EXPECT_EQ(PVRTwiddleIndex(2, 4, 1, 3), 7u);
    // 2 across, 4 down: the row's high bit follows.
    EXPECT_EQ(PVRTwiddleIndex(4, 2, 2, 0), 4u);
    EXPECT_EQ(PVRTwiddleIndex(4, 4, 2, 1), 6u);

    EXPECT_TRUE(PVRIsPowerOfTwo(1));
    EXPECT_TRUE(PVRIsPowerOfTwo(1024));
    EXPECT_FALSE(PVRIsPowerOfTwo(0));
    EXPECT_FALSE(PVRIsPowerOfTwo(6));
}

TEST(PVRDecompress, FourBitsPerPixelColoursAndModulation)
{
    // Uniform blocks: weight 0 gives colour A, weight 8 colour B, each scaled to 8 bits.
    Bytes out(4 * 4 * 4);
    const Bytes allA = Blocks(4, 0x00000000, kOpaqueGreenB | kOpaqueRedA);
    DecompressPVRTC(allA.data(), false, 4, 4, out.data());
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(Pixel(out, 4, i % 4, i / 4), (Bytes{255, 0, 0, 255})) << i;
    const Bytes allB = Blocks(4, 0xFFFFFFFF, kOpaqueGreenB | kOpaqueRedA);
    DecompressPVRTC(allB.data(), false, 4, 4, out.data());
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(Pixel(out, 4, i % 4, i / 4), (Bytes{0, 255, 0, 255})) << i;

    // Mode flag set, modulation value 2: punch-through, the average of A and B.
    const Bytes punch = Blocks(4, 0xAAAAAAAA, kOpaqueGreenB | kOpaqueRedA | 1);
    DecompressPVRTC(punch.data(), false, 4, 4, out.data());
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(Pixel(out, 4, i % 4, i / 4), (Bytes{127, 127, 0, 0})) << i;
    // Mode flag set, value 1: weight 4 but opaque.
    const Bytes half = Blocks(4, 0x55555555, kOpaqueGreenB | kOpaqueRedA | 1);
    DecompressPVRTC(half.data(), false, 4, 4, out.data());
    EXPECT_EQ(Pixel(out, 4, 0, 0), (Bytes{127, 127, 0, 255}));
}

TEST(PVRDecompress, SmallImagesUseTwoByTwoBlocks)
{
    // A 4 x 4 image reads 4 blocks. Only block (0, 0) is red; the others are opaque black.
    // Pixel (2, 2) sits on block (0, 0)'s centre; pixel (0, 0) averages all four blocks.
    Bytes data = Blocks(1, 0, kOpaqueRedA);
    const Bytes black = Blocks(3, 0, 0x8000);
    data.insert(data.end(), black.begin(), black.end());
    Bytes out(4 * 4 * 4);
    DecompressPVRTC(data.data(), false, 4, 4, out.data());
    EXPECT_EQ(Pixel(out, 4, 2, 2), (Bytes{255, 0, 0, 255}));
    // 4 (P + Q + R + S) = 124, >> 1 = 62, plus 62 >> 5.
    EXPECT_EQ(Pixel(out, 4, 0, 0), (Bytes{63, 0, 0, 255}));
    // Pixel (3, 2): a quarter of the way to the next block column.
    // t1 = 31 * 4 + 1 * (0 - 31) = 93, c = 93 * 4 = 372, >> 1 = 186, + 5.
    EXPECT_EQ(Pixel(out, 4, 3, 2), (Bytes{191, 0, 0, 255}));
}

TEST(PVRDecompress, TranslucentColours)
{
    // Colour A translucent: alpha bits 14-12 = 7 -> 14; red 11-8 = 0xF -> 31; green 7-4 = 0 ->
    // 0; blue 3-1 = 0b111 -> 0b11100 | 0b11 = 31. Weight 0 everywhere.
    const u32 a = (7u << 12) | (0xFu << 8) | (0x0u << 4) | 0xE;
    const Bytes data = Blocks(4, 0, a);
    Bytes out(4 * 4 * 4);
    DecompressPVRTC(data.data(), false, 4, 4, out.data());
    // Alpha: 14 * 16 = 224 + 14 = 238.
    EXPECT_EQ(Pixel(out, 4, 1, 1), (Bytes{255, 0, 255, 238}));
}

TEST(PVRDecompress, TwoBitsPerPixelModes)
{
    // 16 x 8 at 2 bits per pixel: 2 x 2 blocks of 8 x 4.
    Bytes out(16 * 8 * 4);
    const u32 blackA = 0x8000, whiteB = 0xFFFFu << 16;
    // Mode clear: one bit per pixel, weight 0 or 8; here columns 0-3 of each row are set.
    const Bytes direct = Blocks(4, 0x0F0F0F0F, whiteB | blackA);
    DecompressPVRTC(direct.data(), true, 16, 8, out.data());
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
            EXPECT_EQ(out[(y * 16 + x) * 4], (x & 7) < 4 ? 255 : 0) << x << "," << y;

    // Mode set: stored values (column + row even) weight 8 in rows 0 and 2, 0 in rows 1 and
    // 3; every other pixel averages its four neighbours, which gives weight 4.
    const Bytes interpolated = Blocks(4, 0x00FF00FF, whiteB | blackA | 1);
    DecompressPVRTC(interpolated.data(), true, 16, 8, out.data());
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x)
        {
            const u32 r = y & 3, c = x & 7;
            const u8 expected = ((r + c) & 1) ? 127 : (r % 2 == 0 ? 255 : 0);
            EXPECT_EQ(out[(y * 16 + x) * 4], expected) << x << "," << y;
            EXPECT_EQ(out[(y * 16 + x) * 4 + 3], 255);
        }
}

TEST(PVRDecompress, NothingWrittenForEmptySizes)
{
    const Bytes data = Blocks(4, 0, kOpaqueRedA);
    u8 out[4] = {9, 9, 9, 9};
    DecompressPVRTC(data.data(), false, 4, 0, out);
    DecompressPVRTC(data.data(), false, 4, -3, out);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 9));
    // A size that is not a power of two decodes without reading past its blocks.
    Bytes odd = Blocks(3 * 2, 0, kOpaqueRedA);
    Bytes pixels(12 * 8 * 4);
    DecompressPVRTC(odd.data(), false, 12, 8, pixels.data());
}

TEST(PVRDecompress, ETC1IndividualAndDifferentialModes)
{
    // Individual mode, all nibbles 0xF, both tables 7: index 1 (+183) clamps to 255,
    // index 3 (-183) gives 72.
    u32 width = 4, height = 4;
    Bytes out(4 * 4 * 4);
    const u32 word0 = 0xFFFFFF00 | (7 << 5) | (7 << 2);
    Bytes plus = ETC1Block(word0, 0x0000FFFF);
    EXPECT_EQ(DecompressETC1(plus.data(), &width, &height, out.data()), 8u);
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(Pixel(out, 4, i % 4, i / 4), (Bytes{255, 255, 255, 255}));
    Bytes minus = ETC1Block(word0, 0xFFFFFFFF);
    DecompressETC1(minus.data(), &width, &height, out.data());
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(Pixel(out, 4, i % 4, i / 4), (Bytes{72, 72, 72, 255}));

    // Differential: red 31 with difference -1 gives 255 and 247; table 0, index 2 (-2).
    // Green and blue 0 with difference 0. Flip 0: left half colour 1, right half colour 2.
    const u32 diff = (31u << 27) | (7u << 24) | 2;
    Bytes block = ETC1Block(diff, 0xFFFF0000);
    DecompressETC1(block.data(), &width, &height, out.data());
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(out, 4, x, y), (Bytes{(u8)(x < 2 ? 253 : 245), 0, 0, 255})) << x << "," << y;
    // Flip 1: top half colour 1, bottom half colour 2.
    Bytes flipped = ETC1Block(diff | 1, 0xFFFF0000);
    DecompressETC1(flipped.data(), &width, &height, out.data());
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(out, 4, x, y), (Bytes{(u8)(y < 2 ? 253 : 245), 0, 0, 255})) << x << "," << y;
}

TEST(PVRDecompress, ETC1PixelIndexBits)
{
    // Pixel (x, y) uses bit 4x + y of each half: give only pixel (1, 2) index 1 (+8 with
    // table 0) and every other pixel index 0 (+2).
    u32 width = 4, height = 4;
    const u32 bit = 4 * 1 + 2;
    Bytes block = ETC1Block(0x88888800, 1u << bit);
    Bytes out(4 * 4 * 4);
    DecompressETC1(block.data(), &width, &height, out.data());
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            EXPECT_EQ(out[(y * 4 + x) * 4], (x == 1 && y == 2) ? 136 + 8 : 136 + 2) << x << "," << y;
}

TEST(PVRDecompress, ETC1OddSizesStayInsideTheImage)
{
    // 2 x 2: one block through a 4 x 4 area, 8 bytes covered.
    u32 width = 2, height = 2;
    Bytes block = ETC1Block(0x88888800, 0);
    Bytes out(2 * 2 * 4 + 16, 0xEE);
    EXPECT_EQ(DecompressETC1(block.data(), &width, &height, out.data()), 8u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(Pixel(out, 2, i % 2, i / 2), (Bytes{138, 138, 138, 255}));
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(16, 0xEE));

    // 5 x 6: 2 x 2 blocks, 32 bytes; nothing past 5 x 6 pixels is written.
    width = 5, height = 6;
    Bytes blocks;
    for (int i = 0; i < 4; ++i)
    {
        Bytes b = ETC1Block(0x88888800, 0);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    Bytes big(5 * 6 * 4 + 16, 0xEE);
    EXPECT_EQ(DecompressETC1(blocks.data(), &width, &height, big.data()), 32u);
    EXPECT_EQ(Pixel(big, 5, 4, 5), (Bytes{138, 138, 138, 255}));
    EXPECT_EQ(Bytes(big.begin() + 5 * 6 * 4, big.end()), Bytes(16, 0xEE));
}
