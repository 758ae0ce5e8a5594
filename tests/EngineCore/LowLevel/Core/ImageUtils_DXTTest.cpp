/*
 * Exercises the DXT1, DXT3 and DXT5 block decoders of ImageUtils together with its DDS header
 * query and DDS decoder. Hand-built input starts from a 128-byte header or an 8-byte colour block
 * made by the helpers, and the tests append pixel data to it; these cases pin exact palettes, edge
 * clipping and refusals. Other cases decode DDS files read through ImageTestData and compare them
 * with stored pixels, exactly for uncompressed data and within a bound per channel for blocks. The
 * tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"

namespace
{
typedef std::vector<u8> Bytes;

// Writes v with its lowest byte first, as DDS header fields are stored, whatever the byte order of
// the host. 124 at offset 4 becomes 7C 00 00 00. The vector must already hold at + 4 bytes,
// because indexing does not grow it.
void Put32(Bytes &b, size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (u8)(v >> (8 * i));
}

// Returns the header alone; a test appends or resizes to add pixel data. Offsets count from the
// start of the file, so they include the 4 bytes of magic.
Bytes DDSHeader(u32 width, u32 height, u32 flags, const char *fourCC, u32 bits, u32 mips)
{
    // 4 bytes of magic plus the 124-byte header. Fields not set below stay zero.
    Bytes h(128, 0);
    std::memcpy(h.data(), "DDS ", 4);
    // The header's own size field, which leaves out the magic.
    Put32(h, 4, 124);
    Put32(h, 12, height);
    Put32(h, 16, width);
    Put32(h, 28, mips);
    Put32(h, 80, flags);
    // Four characters are copied without the terminator. A null fourCC leaves the field zero, as
    // the uncompressed cases need.
    if (fourCC)
        std::memcpy(h.data() + 84, fourCC, 4);
    Put32(h, 88, bits);
    return h;
}

// Colour block with the given colours and every pixel on index `index`.
Bytes ColourBlock(u16 c0, u16 c1, u32 indices)
{
    // Two RGB565 endpoints, low byte first, then 2 index bits per pixel starting from the lowest
    // bits. The byte 0xE4 is 11 10 01 00 in binary, so it gives one row the indices 0, 1, 2, 3.
    return {(u8)c0,
            (u8)(c0 >> 8),
            (u8)c1,
            (u8)(c1 >> 8),
            (u8)indices,
            (u8)(indices >> 8),
            (u8)(indices >> 16),
            (u8)(indices >> 24)};
}

// All 16 pixels of a block use palette entries 0, 1, 2, 3, 0, 1, ... row by row.
const u32 kEveryIndex = 0xE4E4E4E4;

// The largest channel difference between our decoding and ImageMagick's.
int MaxDifference(const Bytes &a, const Bytes &b, u32 stride, u32 channel)
{
    int worst = 0;
    // The stride is the number of bytes per pixel. The loop ends with the shorter buffer, and an
    // empty one gives 0, so a caller has to compare the sizes first or a truncated result would
    // pass.
    for (size_t i = channel; i < a.size() && i < b.size(); i += stride)
        worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
    return worst;
}
} // namespace

TEST(ImageUtilsDXT, DXT1PaletteHasNoBitReplication)
{
    const Bytes block = ColourBlock(0xFFFF, 0x0000, kEveryIndex);
    u8 out[4 * 4 * 3];
    ASSERT_TRUE(ImageUtils::DecodeDXT1(4, 4, block.data(), out));
    // The first row shows the four palette entries. 31 << 3 is 248 and 63 << 2 is 252, with the
    // low bits left 0. Entry 2 is 2/3 of that, 165.3 to 165 and 168; entry 3 is 1/3, 82.7 rounded
    // up to 83, and 84.
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{248, 252, 248, 0, 0, 0, 165, 168, 165, 83, 84, 83}));
    // Exchanged colours: three-colour mode, entry 3 black.
    const Bytes swapped = ColourBlock(0x0000, 0xFFFF, kEveryIndex);
    ASSERT_TRUE(ImageUtils::DecodeDXT1(4, 4, swapped.data(), out));
    // With the first endpoint not above the second, entry 2 is the plain average: 248 / 2 = 124
    // and 252 / 2 = 126.
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{0, 0, 0, 248, 252, 248, 124, 126, 124, 0, 0, 0}));
}

TEST(ImageUtilsDXT, DXT3AndDXT5Alpha)
{
    // DXT3: explicit 4-bit alpha times 17; the colours always use the four-colour palette.
    Bytes dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    // The endpoints are in ascending order on purpose: in DXT1 this order selects three-colour
    // mode, so it shows whether the DXT3 decoder wrongly follows that rule.
    const Bytes colour = ColourBlock(0x0000, 0xFFFF, kEveryIndex);
    dxt3.insert(dxt3.end(), colour.begin(), colour.end());
    u8 out[4 * 4 * 4];
    ASSERT_TRUE(ImageUtils::DecodeDXT3(4, 4, dxt3.data(), out));
    // The low nibble of each byte comes first, so 0x10 holds alpha 0 and then 1, and pixel i
    // carries the value i. 15 * 17 = 255 reaches full opacity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[4 * i + 3], i * 17) << i;
    // Pixel 2 uses entry 2, one third of the way from black to 248, 252, 248. Three-colour mode
    // would give 124, 126, 124 here.
    EXPECT_EQ(Bytes(out + 8, out + 11), (Bytes{83, 84, 83}));

    // DXT5: alpha 0 = 255, alpha 1 = 0 gives the eight-step palette; pixel i uses index i % 8.
    auto alphaBlock = [&](u8 a0, u8 a1)
    {
        Bytes b = {a0, a1};
        // 16 indices of 3 bits make 48 bits, stored as 6 bytes with the lowest first. An index can
        // straddle two bytes, so they are gathered in one u64 before being split.
        u64 bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= (u64)(i % 8) << (3 * i);
        for (int i = 0; i < 6; ++i)
            b.push_back((u8)(bits >> (8 * i)));
        b.insert(b.end(), colour.begin(), colour.end());
        return b;
    };
    const Bytes down = alphaBlock(255, 0);
    ASSERT_TRUE(ImageUtils::DecodeDXT5(4, 4, down.data(), out));
    // Entries 2 to 7 step down by sevenths of 255 and round to nearest: 6/7 is 218.6, so 219, and
    // 1/7 is 36.4, so 36.
    const u8 eight[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[4 * i + 3], eight[i % 8]) << i;
    const Bytes up = alphaBlock(0, 255);
    ASSERT_TRUE(ImageUtils::DecodeDXT5(4, 4, up.data(), out));
    // When the first alpha is not above the second, only four values are interpolated, in fifths
    // (255 / 5 = 51), and indices 6 and 7 mean fixed 0 and 255.
    const u8 six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[4 * i + 3], six[i % 8]) << i;
}

TEST(ImageUtilsDXT, PartialEdgeBlocksWriteOnlyInsidePixels)
{
    // 6 x 6 reads 4 blocks; the right and bottom blocks write 2 columns and rows.
    Bytes blocks;
    const u16 colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (u16 c : colours)
    {
        // All indices are 0, so the whole block shows its first endpoint and any pixel taken from
        // the wrong block stands out.
        const Bytes b = ColourBlock(c, 0, 0);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    // The 8 extra bytes are a guard: a decoder that wrote the full 4 x 4 pixels of the last block
    // would run past the image and change them.
    Bytes out(6 * 6 * 3 + 8, 0xEE);
    ASSERT_TRUE(ImageUtils::DecodeDXT1(6, 6, blocks.data(), out.data()));
    for (u32 y = 0; y < 6; ++y)
        for (u32 x = 0; x < 6; ++x)
        {
            u8 rgb[3];
            // Blocks run left to right, then down, two per row. Pixel (5, 1) falls in block 0 * 2
            // + 1, the green one.
            const u16 c = colours[(y / 4) * 2 + x / 4];
            // Expands RGB565 without replicating bits: 0x07E0 gives green 0xFC. For blue, the cast
            // to u8 drops the green and red bits shifted above it.
            rgb[0] = (u8)((c & 0xF800) >> 8), rgb[1] = (u8)((c & 0x07E0) >> 3), rgb[2] = (u8)(c << 3);
            EXPECT_EQ(Bytes(out.begin() + (y * 6 + x) * 3, out.begin() + (y * 6 + x) * 3 + 3),
                      Bytes(rgb, rgb + 3));
        }
    EXPECT_EQ(Bytes(out.end() - 8, out.end()), Bytes(8, 0xEE));
}

TEST(ImageUtilsDXT, HeaderQuery)
{
    u32 w, h, bytes, format, mips;
    Bytes rgba = DDSHeader(3, 2, 0x41, nullptr, 32, 0);
    // One byte less than a full header is refused.
    EXPECT_FALSE(ImageUtils::GetDDSInfo(rgba.data(), 127, &w, &h, &bytes, &format, &mips));
    ASSERT_TRUE(ImageUtils::GetDDSInfo(rgba.data(), 128, &w, &h, &bytes, &format, &mips));
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(format, 7u);
    // A stored mip count of 0 is reported as 1, since the first level is there in any case.
    EXPECT_EQ(mips, 1u);

    // Flags and bit count must agree: 24 bits go without the alpha flag 0x1 and 32 bits with it. A
    // fourCC counts only when flag 0x4 is set, so "DXT1" with flags 0 is refused.
    struct Case
    {
        u32 flags;
        const char *fourCC;
        u32 bits;
        bool ok;
        u32 format, bytes;
    } cases[] = {
        {0x40, nullptr, 24, true, 1, 3},  {0x40, nullptr, 16, false, 0, 0}, {0x41, nullptr, 24, false, 0, 0},
        {0x40, nullptr, 32, false, 0, 0}, {0x4, "DXT1", 0, true, 11, 3},    {0x4, "DXT3", 0, true, 12, 4},
        {0x4, "DXT5", 0, true, 13, 4},    {0x4, "DXT2", 0, false, 0, 0},    {0x0, "DXT1", 0, false, 0, 0},
    };
    for (const Case &c : cases)
    {
        Bytes header = DDSHeader(8, 8, c.flags, c.fourCC, c.bits, 5);
        // Cleared so that a value left by the previous case cannot satisfy the checks.
        format = bytes = 0;
        EXPECT_EQ(ImageUtils::GetDDSInfo(header.data(), 128, &w, &h, &bytes, &format, &mips), c.ok)
            << c.flags << " " << c.bits;
        if (c.ok)
        {
            EXPECT_EQ(format, c.format);
            EXPECT_EQ(bytes, c.bytes);
            EXPECT_EQ(mips, 5u);
        }
    }
    Bytes wrong = DDSHeader(8, 8, 0x4, "DXT1", 0, 1);
    wrong[3] = 'Z';
    EXPECT_FALSE(ImageUtils::GetDDSInfo(wrong.data(), 128, &w, &h, &bytes));
}

TEST(ImageUtilsDXT, DecodeDDSUncompressed)
{
    Bytes rgb = DDSHeader(1, 1, 0x40, nullptr, 24, 1);
    rgb.insert(rgb.end(), {10, 20, 30});
    u8 out[4];
    ASSERT_TRUE(ImageUtils::DecodeDDS(rgb.data(), (u32)rgb.size(), 1, 1, out));
    // The file stores B, G, R and the decoder returns R, G, B; in the 32-bit case below alpha
    // keeps its place.
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{30, 20, 10}));
    Bytes rgba = DDSHeader(1, 1, 0x41, nullptr, 32, 1);
    rgba.insert(rgba.end(), {10, 20, 30, 40});
    ASSERT_TRUE(ImageUtils::DecodeDDS(rgba.data(), (u32)rgba.size(), 1, 1, out));
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{30, 20, 10, 40}));

    // ImageMagick's files.
    const Bytes small = ImageTestData::Read("small.rgb"), smallAlpha = ImageTestData::Read("small.rgba");
    const Bytes fileRGB = ImageTestData::Read("dds_rgb.dds"), fileRGBA = ImageTestData::Read("dds_rgba.dds");
    ASSERT_FALSE(fileRGB.empty());
    ASSERT_FALSE(fileRGBA.empty());
    // 13 x 7 is odd in both directions, and the vector comparison below covers the length as well
    // as the pixels.
    Bytes decoded(13 * 7 * 3);
    ASSERT_TRUE(ImageUtils::DecodeDDS(fileRGB.data(), (u32)fileRGB.size(), 13, 7, decoded.data()));
    EXPECT_EQ(decoded, small);
    decoded.resize(13 * 7 * 4);
    ASSERT_TRUE(ImageUtils::DecodeDDS(fileRGBA.data(), (u32)fileRGBA.size(), 13, 7, decoded.data()));
    EXPECT_EQ(decoded, smallAlpha);
}

TEST(ImageUtilsDXT, DecodeDDSRefusesShortData)
{
    // Uncompressed and block data shorter than the first level needs.
    Bytes rgb = DDSHeader(2, 2, 0x40, nullptr, 24, 1);
    // 2 x 2 pixels of 3 bytes need 12, so the data is one byte short.
    rgb.resize(128 + 11);
    u8 out[64];
    EXPECT_FALSE(ImageUtils::DecodeDDS(rgb.data(), (u32)rgb.size(), 2, 2, out));
    Bytes dxt1 = DDSHeader(5, 5, 0x4, "DXT1", 0, 1); // 2 x 2 blocks: 32 bytes
    dxt1.resize(128 + 31);
    EXPECT_FALSE(ImageUtils::DecodeDDS(dxt1.data(), (u32)dxt1.size(), 5, 5, out));
    dxt1.resize(128);
    EXPECT_FALSE(ImageUtils::DecodeDDS(dxt1.data(), (u32)dxt1.size(), 5, 5, out));
    // Sizes whose pixel count overflows 32 bits.
    Bytes huge = DDSHeader(0x10000, 0x10000, 0x4, "DXT5", 0, 1);
    huge.resize(128 + 64);
    EXPECT_FALSE(ImageUtils::DecodeDDS(huge.data(), (u32)huge.size(), 0x10000, 0x10000, out));
    // A zero width needs no data at all, yet it is refused rather than decoded to nothing.
    Bytes empty = DDSHeader(0, 4, 0x40, nullptr, 24, 1);
    EXPECT_FALSE(ImageUtils::DecodeDDS(empty.data(), (u32)empty.size(), 0, 4, out));
}

TEST(ImageUtilsDXT, DecodeDDSRefusesASizeOtherThanTheHeaders)
{
    // A caller that sized its output for 1 x 1 gets a refusal for a 17 x 9 file, whatever
    // the format, and its buffer is left as it was.
    struct Case
    {
        u32 flags;
        const char *fourCC;
        u32 bits;
        // Enough data for the full 17 x 9 image: 5 x 3 blocks, or 153 pixels. Short data therefore
        // cannot explain a refusal.
        u64 dataBytes;
    } cases[] = {{0x4, "DXT1", 0, 5 * 3 * 8},
                 {0x4, "DXT5", 0, 5 * 3 * 16},
                 {0x40, nullptr, 24, 17 * 9 * 3},
                 {0x41, nullptr, 32, 17 * 9 * 4}};
    for (const Case &c : cases)
    {
        Bytes file = DDSHeader(17, 9, c.flags, c.fourCC, c.bits, 1);
        file.resize(128 + c.dataBytes, 0x5A);
        Bytes out(4, 0xEE);
        EXPECT_FALSE(ImageUtils::DecodeDDS(file.data(), (u32)file.size(), 1, 1, out.data())) << c.flags;
        // Each dimension is also tried one too small on its own, so a check of just one of them
        // would fail here.
        EXPECT_FALSE(ImageUtils::DecodeDDS(file.data(), (u32)file.size(), 17, 8, out.data())) << c.flags;
        EXPECT_FALSE(ImageUtils::DecodeDDS(file.data(), (u32)file.size(), 16, 9, out.data())) << c.flags;
        EXPECT_EQ(out, Bytes(4, 0xEE));
        // Sized for 4 bytes per pixel, which also covers the 3-byte formats. This call succeeds,
        // which proves the refusals above came from the size alone.
        Bytes whole(17 * 9 * 4);
        EXPECT_TRUE(ImageUtils::DecodeDDS(file.data(), (u32)file.size(), 17, 9, whole.data())) << c.flags;
    }
}

TEST(ImageUtilsDXT, DecodesImageMagickBlocks)
{
    // ImageMagick expands RGB565 with bit replication and rounds the two-thirds colours
    // down; ours keeps the low bits 0 and rounds to nearest. The pixels agree within that:
    // at most 8 levels in red and blue, 4 in green.
    struct Case
    {
        const char *file, *expected;
        u32 bytes;
        int alphaTolerance;
    } cases[] = {{"dxt1.dds", "dxt1_magick.rgb", 3, 0},
                 {"dxt3.dds", "dxt3_magick.rgba", 4, 0},
                 {"dxt5.dds", "dxt5_magick.rgba", 4, 1}};
    for (const Case &c : cases)
    {
        const Bytes file = ImageTestData::Read(c.file);
        const Bytes expected = ImageTestData::Read(c.expected);
        ASSERT_FALSE(file.empty()) << c.file;
        u32 w, h, bytes;
        ASSERT_TRUE(ImageUtils::GetDDSInfo(file.data(), (u32)file.size(), &w, &h, &bytes));
        ASSERT_EQ(w, 37u);
        ASSERT_EQ(h, 23u);
        ASSERT_EQ(bytes, c.bytes);
        Bytes out(w * h * bytes);
        ASSERT_TRUE(ImageUtils::DecodeDDS(file.data(), (u32)file.size(), w, h, out.data())) << c.file;
        // Must hold before the comparisons: MaxDifference stops at the shorter buffer, and the
        // loop further down indexes expected by the length of out.
        ASSERT_EQ(out.size(), expected.size());
        // Replication adds up to 7 to a 5-bit channel (255 against 248) and up to 3 to the 6-bit
        // green (255 against 252); rounding can add 1 more, hence 8 and 4.
        EXPECT_LE(MaxDifference(out, expected, bytes, 0), 8) << c.file;
        EXPECT_LE(MaxDifference(out, expected, bytes, 1), 4) << c.file;
        EXPECT_LE(MaxDifference(out, expected, bytes, 2), 8) << c.file;
        if (bytes == 4)
        {
            // Explicit alpha agrees exactly; interpolated alpha within ImageMagick's rounding.
            EXPECT_LE(MaxDifference(out, expected, bytes, 3), c.alphaTolerance) << c.file;
        }
        // Endpoint colours match exactly once ImageMagick's replicated low bits are cleared.
        int exact = 0;
        for (size_t i = 0; i + 2 < out.size(); i += bytes)
            if (out[i] == (expected[i] & 0xF8) && out[i + 1] == (expected[i + 1] & 0xFC) &&
                out[i + 2] == (expected[i + 2] & 0xF8))
                ++exact;
        // 37 x 23 is 851 pixels, so at least 213 must match. The bounds above would also accept a
        // small constant offset in the colours; this count would not.
        EXPECT_GT(exact, (int)(w * h) / 4) << c.file;
    }
}
