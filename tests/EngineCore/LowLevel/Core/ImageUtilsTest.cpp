#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
typedef std::vector<u8> Bytes;

// Source pixel used by the conversion table: channel values name themselves.
const u8 kR = 10, kG = 20, kB = 30, kA = 40;

Bytes Pixel(u8 format)
{
    switch (format)
    {
    case 1:
        return {kR, kG, kB};
    case 2:
        return {kB, kG, kR};
    case 3:
    case 4:
        return {kR, kG, kB, kA};
    case 5:
    case 6:
        return {kB, kG, kR, kA};
    case 7:
    case 8:
        return {kA, kR, kG, kB};
    default:
        return {kA, kB, kG, kR};
    }
}
} // namespace

TEST(ImageUtils, ConvertPixelsFollowsTheLayoutTable)
{
    // Every provided pair turns the named source pixel into the named target pixel, with
    // 255 for an alpha the source does not have.
    const u8 sources[] = {1, 2, 3, 7, 8, 9, 10};
    for (u8 src : sources)
        for (u8 dst = 1; dst <= 10; ++dst)
        {
            const bool fromAlphaFirst = src >= 7;
            const bool provided = !(fromAlphaFirst && (dst == 5 || dst == 6));
            Bytes in = Pixel(src);
            Bytes out(4, 0xEE);
            const bool ok = ImageUtils::ConvertPixels(1, 1, in.data(), src, out.data(), dst);
            ASSERT_EQ(ok, provided) << "pair " << (int)src << " -> " << (int)dst;
            if (!provided)
            {
                EXPECT_EQ(out, Bytes(4, 0xEE));
                continue;
            }
            Bytes expected = Pixel(dst);
            const bool srcHasAlpha = src >= 3;
            if (!srcHasAlpha && expected.size() == 4)
                for (u8 &byte : expected)
                    if (byte == kA)
                        byte = 255;
            out.resize(expected.size());
            EXPECT_EQ(out, expected) << "pair " << (int)src << " -> " << (int)dst;
        }
}

TEST(ImageUtils, ConvertPixelsRefusesBadArguments)
{
    u8 pixel[4] = {1, 2, 3, 4}, out[4] = {};
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, pixel, 1, out, 0));
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, pixel, 1, out, 11));
    for (u8 target = 1; target <= 10; ++target)
    {
        EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, pixel, 4, out, target));
        EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, pixel, 5, out, target));
        EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, pixel, 6, out, target));
    }
    EXPECT_FALSE(ImageUtils::ConvertPixels(0, 1, pixel, 1, out, 3));
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 0, pixel, 1, out, 3));
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, nullptr, 1, out, 3));
    EXPECT_FALSE(ImageUtils::ConvertPixels(1, 1, pixel, 1, nullptr, 3));
}

TEST(ImageUtils, ConvertPixelsInPlaceMatchesSeparateBuffers)
{
    struct Case
    {
        u8 src, dst;
    } cases[] = {{1, 3}, {2, 3}, {7, 9}, {9, 3}, {3, 1}, {3, 7}, {1, 9}, {2, 1}};
    const u32 width = 5, height = 3, n = width * height;
    for (const Case &c : cases)
    {
        const u32 srcBytes = c.src <= 2 ? 3 : 4, dstBytes = c.dst <= 2 ? 3 : 4;
        Bytes source(n * srcBytes);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = (u8)(i * 7 + 3);
        Bytes separate(n * dstBytes);
        ASSERT_TRUE(ImageUtils::ConvertPixels(width, height, source.data(), c.src, separate.data(), c.dst));
        Bytes inPlace(n * 4);
        std::memcpy(inPlace.data(), source.data(), source.size());
        ASSERT_TRUE(ImageUtils::ConvertPixels(width, height, inPlace.data(), c.src, inPlace.data(), c.dst));
        inPlace.resize(separate.size());
        EXPECT_EQ(inPlace, separate) << (int)c.src << " -> " << (int)c.dst;
    }
}

TEST(ImageUtils, ResampleHalvesExactlyAndAveragesOtherwise)
{
    // Exact halving: each 2 x 2 block averages rounding down.
    const u8 four[16] = {1, 2, 9, 9, 2, 2, 9, 9, 0, 0, 4, 4, 0, 0, 4, 5};
    u8 two[4] = {};
    ImageUtils::Resample(4, 4, 1, four, 2, 2, two, 0);
    EXPECT_EQ(Bytes(two, two + 4), (Bytes{1, 9, 0, 4}));

    // 3 x 3 to 1 x 1 averages pixels (0,0), (1,0), (0,1), (1,1) only.
    const u8 three[9] = {4, 8, 255, 12, 16, 255, 255, 255, 255};
    u8 one = 0;
    ImageUtils::Resample(3, 3, 1, three, 1, 1, &one, 0);
    EXPECT_EQ(one, (4 + 8 + 12 + 16) / 4);

    // 2 x 2 to 4 x 4: destination column 3 comes from source column 1 alone.
    const u8 small[4] = {0, 100, 0, 200};
    u8 big[16] = {};
    ImageUtils::Resample(2, 2, 1, small, 4, 4, big, 0);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(big[y * 4 + 3], y < 1 ? 150 : (y == 1 ? 150 : 200)) << y;
    // Row 0 maps to fy = 0: rows 0 and 1 averaged; rows 2, 3 map past the last row.
    EXPECT_EQ(big[0 * 4 + 3], (100 + 100 + 200 + 200) / 4);
    EXPECT_EQ(big[3 * 4 + 3], 200);

    // Zero destination size writes nothing.
    u8 untouched = 77;
    ImageUtils::Resample(2, 2, 1, small, 0, 4, &untouched, 0);
    EXPECT_EQ(untouched, 77);
}

TEST(ImageUtils, ResampleHonoursTheSourcePitch)
{
    // Rows of 3 pixels of which only 2 belong to the image.
    const u8 src[12] = {10, 20, 99, 99, 30, 40, 99, 99, 0, 0, 0, 0};
    u8 dst[1] = {};
    ImageUtils::Resample(2, 2, 1, src, 1, 1, dst, 4);
    EXPECT_EQ(dst[0], (10 + 20 + 30 + 40) / 4);
    // Multi-byte pixels: each byte is a channel.
    const u8 rgb[12] = {0, 10, 20, 4, 14, 24, 8, 18, 28, 12, 22, 32};
    u8 out[3] = {};
    ImageUtils::Resample(2, 2, 3, rgb, 1, 1, out, 0);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{6, 16, 26}));
}

TEST(ImageUtils, BlendImageMixesByAlpha)
{
    // Alpha 128 over an opaque pixel: m = 127, o = 255, alpha 255, channels weighted.
    u8 src[4] = {200, 100, 0, 128};
    u8 dst[4] = {0, 100, 200, 255};
    ImageUtils::BlendImage(1, 1, kPixelFormatRGBA, src, 0, 0, 1, 1, kPixelFormatRGBA, dst);
    const f32 ws = 128.0f / 255.0f, wd = 127.0f / 255.0f;
    EXPECT_EQ(dst[0], (u8)(s32)(0 * wd + 200 * ws));
    EXPECT_EQ(dst[1], 100); // equal channels keep their value
    EXPECT_EQ(dst[2], (u8)(s32)(200 * wd + 0 * ws));
    EXPECT_EQ(dst[3], 255);

    // Over a transparent destination the source is copied with its alpha.
    u8 clear[4] = {1, 2, 3, 0};
    ImageUtils::BlendImage(1, 1, kPixelFormatRGBA, src, 0, 0, 1, 1, kPixelFormatRGBA, clear);
    EXPECT_EQ(Bytes(clear, clear + 4), Bytes(src, src + 4));

    // B, G, R, A source onto a B, G, R destination at an offset; alpha 0 is skipped.
    u8 bgra[8] = {10, 20, 30, 255, 50, 60, 70, 0};
    u8 bgr[9] = {};
    ImageUtils::BlendImage(2, 1, kPixelFormatBGRA, bgra, 1, 0, 3, 1, kPixelFormatBGR, bgr);
    EXPECT_EQ(Bytes(bgr, bgr + 9), (Bytes{0, 0, 0, 10, 20, 30, 0, 0, 0}));

    // A position beyond the destination's width draws nothing.
    u8 target[4] = {9, 9, 9, 9};
    ImageUtils::BlendImage(1, 1, kPixelFormatRGBA, src, 1, 0, 1, 1, kPixelFormatRGBA, target);
    EXPECT_EQ(Bytes(target, target + 4), Bytes(4, 9));
}

TEST(ImageUtils, FlipsAndTurns)
{
    // Odd height: the middle row stays.
    u8 rows[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(ImageUtils::FlipImage(2, 3, 1, rows, true));
    EXPECT_EQ(Bytes(rows, rows + 6), (Bytes{5, 6, 3, 4, 1, 2}));
    EXPECT_TRUE(ImageUtils::FlipImage(2, 3, 1, rows, false));
    EXPECT_EQ(Bytes(rows, rows + 6), (Bytes{6, 5, 4, 3, 2, 1}));
    u8 column[3] = {7, 8, 9};
    EXPECT_TRUE(ImageUtils::FlipImage(1, 3, 1, column, false));
    EXPECT_EQ(Bytes(column, column + 3), (Bytes{7, 8, 9}));

    // A wide row goes through the flip's chunked exchange intact.
    std::vector<u8> wide(3 * 1000 * 2);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = (u8)(i % 251);
    std::vector<u8> original = wide;
    EXPECT_TRUE(ImageUtils::FlipImage(1000, 2, 3, wide.data(), true));
    EXPECT_EQ(wide, ImageTestData::FlipRows(original, 1000, 2, 3));

    // 3 x 2 image a b c / d e f.
    const u8 image[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    u8 left[6], right[6];
    std::memcpy(left, image, 6);
    std::memcpy(right, image, 6);
    EXPECT_TRUE(ImageUtils::RotateImage(3, 2, 1, left, true));
    EXPECT_EQ(std::string(left, left + 6), "cfbead");
    EXPECT_TRUE(ImageUtils::RotateImage(3, 2, 1, right, false));
    EXPECT_EQ(std::string(right, right + 6), "daebfc");

    // No memory for the copy: false, image unchanged.
    u8 kept[6];
    std::memcpy(kept, image, 6);
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::RotateImage(3, 2, 1, kept, true));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(std::string(kept, kept + 6), "abcdef");
}

TEST(ImageUtils, RGB565WithoutBitReplication)
{
    const u8 rgb[8] = {255, 255, 255, 0, 8, 4, 8, 0}; // stride 4
    u16 packed[2] = {};
    EXPECT_TRUE(ImageUtils::PackRGB565(2, 1, 4, rgb, packed));
    EXPECT_EQ(packed[0], 0xFFFF);
    EXPECT_EQ(packed[1], (1 << 11) | (1 << 5) | 1);
    u8 out[8] = {0, 0, 0, 0xAA, 0, 0, 0, 0xBB};
    EXPECT_TRUE(ImageUtils::UnpackRGB565(2, 1, 4, packed, out));
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{248, 252, 248, 0xAA, 8, 4, 8, 0xBB}));
}

TEST(ImageUtils, ImageBytesAreCheckedIn64Bits)
{
    u32 bytes = 0;
    EXPECT_TRUE(ImageUtils::GetImageBytes(640, 480, 3, &bytes));
    EXPECT_EQ(bytes, 640u * 480u * 3u);
    EXPECT_FALSE(ImageUtils::GetImageBytes(0, 480, 3, &bytes));
    // 65536 x 65536 x 4 wraps to 0 in 32 bits.
    EXPECT_FALSE(ImageUtils::GetImageBytes(65536, 65536, 4, &bytes));
    EXPECT_FALSE(ImageUtils::GetImageBytes(8193, 8192, 4, &bytes));
    EXPECT_TRUE(ImageUtils::GetImageBytes(8192, 8192, 4, &bytes));

    const u32 blocks = Memory::GetAllocationCount();
    u8 *block = ImageUtils::AllocBlock(100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ((uintptr_t)block % 16, 0u);
    ImageUtils::FreeBlock(block);
    ImageUtils::FreeBlock(nullptr);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    EXPECT_EQ(ImageUtils::AllocBlock(0xFFFFFFFFull), nullptr);
}

TEST(ImageUtils, DecodeBMPReadsImageMagickFiles)
{
    const Bytes file = ImageTestData::Read("bmp24.bmp");
    const Bytes rgb = ImageTestData::Read("small.rgb");
    ASSERT_FALSE(file.empty());
    Bytes out(13 * 7 * 3);
    ASSERT_TRUE(ImageUtils::DecodeBMP(file.data(), (u32)file.size(), 13, 7, out.data()));
    // B, G, R with the picture's top row first.
    Bytes expected(rgb.size());
    ImageUtils::ConvertPixels(13, 7, rgb.data(), kPixelFormatRGB, expected.data(), kPixelFormatBGR);
    EXPECT_EQ(out, expected);

    // Wrong size, compression, bit depth and truncated data are refused.
    EXPECT_FALSE(ImageUtils::DecodeBMP(file.data(), (u32)file.size(), 12, 7, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeBMP(file.data(), (u32)file.size() - 2, 13, 7, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeBMP(file.data(), 40, 13, 7, out.data()));
    const Bytes rle = ImageTestData::Read("bmp_rle8.bmp");
    const Bytes deep = ImageTestData::Read("bmp32.bmp");
    ASSERT_FALSE(rle.empty());
    ASSERT_FALSE(deep.empty());
    EXPECT_FALSE(ImageUtils::DecodeBMP(rle.data(), (u32)rle.size(), 13, 7, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeBMP(deep.data(), (u32)deep.size(), 13, 7, out.data()));
    // Width 1: rows of 4 bytes (3 pixel bytes and a pad byte).
    u8 tiny[54 + 8] = {'B', 'M'};
    tiny[10] = 54, tiny[18] = 1, tiny[22] = 2, tiny[26] = 1, tiny[28] = 24;
    const u8 pixels[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::memcpy(tiny + 54, pixels, 8);
    u8 two[6] = {};
    ASSERT_TRUE(ImageUtils::DecodeBMP(tiny, sizeof(tiny), 1, 2, two));
    EXPECT_EQ(Bytes(two, two + 6), (Bytes{4, 5, 6, 1, 2, 3}));
}

TEST(ImageUtils, EncodeBMPPadsRowsAndSwapsRedAndBlue)
{
    // 24 bits, width 5: rows of 15 pixel bytes padded to 16; 54 + 16 x height bytes.
    Bytes rgb(5 * 2 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = (u8)(i + 1);
    EXPECT_EQ(ImageUtils::GetBMPEncodedSize(5, 2, 3), 54u + 16u * 2u);
    Bytes file(54 + 32, 0xEE);
    u32 length = 0;
    ASSERT_TRUE(ImageUtils::EncodeBMP(5, 2, 3, rgb.data(), file.data(), &length));
    EXPECT_EQ(length, 86u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[2], 86);
    EXPECT_EQ(file[10], 54);
    EXPECT_EQ(file[14], 40);
    EXPECT_EQ(file[18], 5);
    EXPECT_EQ(file[22], 2);
    EXPECT_EQ(file[26], 1);
    EXPECT_EQ(file[28], 24);
    EXPECT_EQ(file[34], 32);
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 60), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(file[54 + 15], 0) << "pad byte";
    EXPECT_EQ(file[54 + 16], 18) << "second row, first pixel's blue";
    const std::string path = ImageTestData::TempPath("encoded.bmp");
    std::FILE *out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(file.data(), 1, length, out);
    std::fclose(out);
    EXPECT_EQ(ImageTestData::Run("identify -format '%w %h' " + path + " 2>&1"), Bytes({'5', ' ', '2'}));
    std::remove(path.c_str());

    // 32 bits: rows of 4 x width bytes, the fourth byte kept.
    const u8 rgba[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    u8 deep[54 + 8];
    ASSERT_TRUE(ImageUtils::EncodeBMP(2, 1, 4, rgba, deep, &length));
    EXPECT_EQ(length, 62u);
    EXPECT_EQ(deep[28], 32);
    EXPECT_EQ(Bytes(deep + 54, deep + 62), (Bytes{30, 20, 10, 40, 70, 60, 50, 80}));
    EXPECT_FALSE(ImageUtils::EncodeBMP(2, 1, 2, rgba, deep, &length));
    EXPECT_FALSE(ImageUtils::EncodeBMP(0, 1, 4, rgba, deep, &length));
}

TEST(ImageUtils, SavePPMOpensInImageMagick)
{
    const Bytes rgb = ImageTestData::Read("small.rgb");
    const std::string path = ImageTestData::TempPath("out.ppm");
    ASSERT_TRUE(ImageUtils::SavePPM(path.c_str(), 13, 7, rgb.data()));
    EXPECT_EQ(ImageTestData::Run("identify -format '%w %h' " + path + " 2>&1"), Bytes({'1', '3', ' ', '7'}));
    EXPECT_EQ(ImageTestData::Run("convert " + path + " rgb:- 2>&1"), rgb);
    std::remove(path.c_str());
    EXPECT_FALSE(ImageUtils::SavePPM("/nonexistent-dir/x.ppm", 13, 7, rgb.data()));
}

TEST(ImageUtils, DecodeETC1WritesWholeBlocksOnly)
{
    // Two blocks per row of data for a width of 6; only columns 0 to 3 are decoded. Each
    // block is an individual-mode block of one flat grey (all nibbles v, table 0, all
    // indices 0: +2).
    auto block = [](u8 v)
    {
        const u8 nibble = (u8)((v << 4) | v);
        return Bytes{nibble, nibble, nibble, 0, 0, 0, 0, 0};
    };
    Bytes data;
    for (u8 v : {1, 2, 3, 4})
    {
        Bytes b = block(v);
        data.insert(data.end(), b.begin(), b.end());
    }
    Bytes out(6 * 8 * 3, 0xEE);
    ImageUtils::DecodeETC1(6, 8, data.data(), out.data());
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 6; ++x)
        {
            const u8 expected = x >= 4 ? 0xEE : (u8)((y < 4 ? 1 : 3) * 17 + 2);
            EXPECT_EQ(out[(y * 6 + x) * 3], expected) << x << "," << y;
        }
}
