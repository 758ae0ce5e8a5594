/*
 * Checks the JPEG half of ImageUtils: header query, decode, encode, save, and the memory source
 * that feeds libjpeg. Reference pictures come from ImageTestData with their top row first, while
 * the decoder and encoder work bottom row first, so FlipRows stands between the two in most
 * comparisons. Lossless steps are compared byte for byte, lossy ones through the two difference
 * helpers. The failure tests note Memory's allocation count before the calls and compare it
 * afterwards, and those that inject allocation failures must disarm them again before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/ImageUtils_JPG.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
typedef std::vector<u8> Bytes;
// Neither side is a multiple of 8, so the last column and row of JPEG blocks are only partly used
// (37 = 4 * 8 + 5, 23 = 2 * 8 + 7). A row takes 111 bytes, not a multiple of 4, so row padding
// would show up as well.
const u32 kW = 37, kH = 23;

// Largest difference between bytes at the same position. A size mismatch starts the result at 256,
// more than two bytes can differ by, so any sensible limit fails. Two empty buffers count as equal
// and give 0.
int MaxDifference(const Bytes &a, const Bytes &b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs((int)a[i] - (int)b[i]));
    return worst;
}

// The picture has hard colour edges that chroma subsampling blurs: cjpeg's own file of it
// is 12 levels off on average.
double MeanDifference(const Bytes &a, const Bytes &b)
{
    // Unlike MaxDifference, two empty buffers count as a failure here, which also keeps the
    // division below from dividing by zero.
    if (a.size() != b.size() || a.empty())
        return 256.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs((int)a[i] - (int)b[i]);
    return sum / (double)a.size();
}
} // namespace

TEST(ImageUtilsJPG, DecodesCjpegFilesAsDjpegDoes)
{
    // A baseline and a progressive file take different paths through the library, and each has its
    // own djpeg output to match exactly.
    for (const char *name : {"photo", "photo_progressive"})
    {
        const Bytes file = ImageTestData::Read(std::string(name) + ".jpg");
        const Bytes expected = ImageTestData::Read(std::string(name) + "_djpeg.rgb");
        ASSERT_FALSE(file.empty()) << name;
        u32 width = 0, height = 0;
        ASSERT_TRUE(ImageUtils::GetJPGInfo(file.data(), (u32)file.size(), &width, &height));
        EXPECT_EQ(width, kW);
        EXPECT_EQ(height, kH);
        // Exactly the 2553 bytes of a 37 x 23 picture at 3 bytes per pixel, with no spare room to
        // hide a write past the end.
        Bytes out(kW * kH * 3);
        ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), (u32)file.size(), kW, kH, out.data())) << name;
        // The decoder's first row is the picture's bottom row.
        EXPECT_EQ(ImageTestData::FlipRows(out, kW, kH, 3), expected) << name;
    }
}

TEST(ImageUtilsJPG, GreyAndCMYKFilesCannotOverrunTheOutput)
{
    // Grey: the header query stores the size and refuses; decoding widens grey to R, G, B.
    const Bytes grey = ImageTestData::Read("photo_grey.jpg");
    ASSERT_FALSE(grey.empty());
    u32 width = 0, height = 0;
    EXPECT_FALSE(ImageUtils::GetJPGInfo(grey.data(), (u32)grey.size(), &width, &height));
    EXPECT_EQ(width, kW);
    EXPECT_EQ(height, kH);
    Bytes out(kW * kH * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(grey.data(), (u32)grey.size(), kW, kH, out.data()));
    EXPECT_EQ(ImageTestData::FlipRows(out, kW, kH, 3), ImageTestData::Read("photo_grey_djpeg.rgb"));

    // CMYK: refused by both, nothing written past the buffer (the sanitizers watch).
    const Bytes cmyk = ImageTestData::Read("photo_cmyk.jpg");
    ASSERT_FALSE(cmyk.empty());
    EXPECT_FALSE(ImageUtils::GetJPGInfo(cmyk.data(), (u32)cmyk.size(), &width, &height));
    // The buffer still has room for 3 bytes per pixel, 2553 in all, where four components would
    // need 3404, so the refusal has to come before any row is written.
    EXPECT_FALSE(ImageUtils::DecodeJPG(cmyk.data(), (u32)cmyk.size(), kW, kH, out.data()));
}

TEST(ImageUtilsJPG, BadDataFailsWithoutEndingTheProcess)
{
    const Bytes file = ImageTestData::Read("photo.jpg");
    ASSERT_FALSE(file.empty());
    // The vectors made below are still alive at the final comparison, so the test relies on Memory
    // not counting std::vector storage.
    const u32 blocks = Memory::GetAllocationCount();
    Bytes out(kW * kH * 3);
    u32 width, height;

    // The size passed is sizeof, so the terminating zero belongs to the data.
    const u8 text[] = "this is not a JPEG file at all";
    EXPECT_FALSE(ImageUtils::GetJPGInfo(text, sizeof(text), &width, &height));
    EXPECT_FALSE(ImageUtils::DecodeJPG(text, sizeof(text), kW, kH, out.data()));
    // Header cut short: the source hands out an end marker, never bytes past the block.
    Bytes head(file.begin(), file.begin() + 40);
    EXPECT_FALSE(ImageUtils::GetJPGInfo(head.data(), (u32)head.size(), &width, &height));
    EXPECT_FALSE(ImageUtils::DecodeJPG(head.data(), (u32)head.size(), kW, kH, out.data()));
    // Picture cut short: decodes what is there.
    Bytes half(file.begin(), file.begin() + file.size() / 2);
    // The result is ignored on purpose: the call only has to return, and the count at the end
    // shows that it kept no block.
    ImageUtils::DecodeJPG(half.data(), (u32)half.size(), kW, kH, out.data());
    // Corrupt entropy data.
    Bytes noisy = file;
    // Starting halfway leaves the headers and tables readable, so the damage reaches the entropy
    // decoder. Stopping two bytes early spares the end marker, and XOR with a nonzero value
    // changes each byte it touches.
    for (size_t i = noisy.size() / 2; i < noisy.size() - 2; i += 7)
        noisy[i] ^= 0x5A;
    ImageUtils::DecodeJPG(noisy.data(), (u32)noisy.size(), kW, kH, out.data());
    // A JPEG whose size field claims a huge picture.
    Bytes huge = file;
    // Looks for the baseline frame header: marker (2 bytes), segment length (2), precision (1),
    // then height and width, high byte first, at offsets 5 to 8. The loop bound keeps those writes
    // inside the vector. Were no marker found, the file would decode and the expectation below
    // would fail, so a miss cannot go unnoticed.
    for (size_t i = 0; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0)
        {
            huge[i + 5] = 0xFF, huge[i + 6] = 0xF0; // height 65520
            huge[i + 7] = 0xFF, huge[i + 8] = 0xF0; // width 65520
            break;
        }
    // 65520 * 65520 * 3 is 12,878,611,200 bytes, which does not fit in 32 bits, so a size computed
    // in a u32 would wrap.
    EXPECT_FALSE(ImageUtils::DecodeJPG(huge.data(), (u32)huge.size(), kW, kH, out.data()));

    EXPECT_FALSE(ImageUtils::DecodeJPG(nullptr, 10, kW, kH, out.data()));
    EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), (u32)file.size(), 0, kH, out.data()));
    // One comparison covers all the calls above, whether they failed early or gave up halfway
    // through a picture.
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(ImageUtilsJPG, AllocationFailureInsideTheLibraryFailsCleanly)
{
    // The library's first allocation (its memory manager) fails: its error exit must bring
    // every entry point back with false and nothing leaked.
    const Bytes file = ImageTestData::Read("photo.jpg");
    ASSERT_FALSE(file.empty());
    const u32 blocks = Memory::GetAllocationCount();
    Bytes out(kW * kH * 3);
    u32 width, height;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::GetJPGInfo(file.data(), (u32)file.size(), &width, &height));
    // Armed anew before each entry point, because the call before has used up the single failure.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::DecodeJPG(file.data(), (u32)file.size(), kW, kH, out.data()));
    Bytes jpeg(64 * 1024);
    u32 length = (u32)jpeg.size();
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(ImageUtils::EncodeJPG(kW, kH, 3, out.data(), jpeg.data(), &length, 90));
    // Disarms whatever was not consumed, so that it cannot hit a later test in the same process.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
}

TEST(ImageUtilsJPG, DecodeFitsThePictureToTheRequestedSize)
{
    const Bytes file = ImageTestData::Read("photo.jpg");
    // The reference is what DecodeJPG itself gives at the file's own size, so any difference below
    // comes from the fitting step.
    const Bytes reference = ImageTestData::FlipRows(ImageTestData::Read("photo_djpeg.rgb"), kW, kH, 3);
    ASSERT_FALSE(file.empty());
    // 64 x 32 enlarges both sides of the 37 x 23 picture and 16 x 8 shrinks both. Each must equal
    // a full-size decode followed by Resample, byte for byte.
    for (u32 size : {64u, 16u})
    {
        Bytes out(size * size / 2 * 3);
        ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), (u32)file.size(), size, size / 2, out.data()));
        Bytes expected(out.size());
        ImageUtils::Resample(kW, kH, 3, reference.data(), size, size / 2, expected.data(), 0);
        EXPECT_EQ(out, expected) << size;
    }
}

TEST(ImageUtilsJPG, EncodeRoundTripsAndFailsWhenTheBufferIsFull)
{
    const Bytes source = ImageTestData::Read("photo.rgb");
    const Bytes bottomFirst = ImageTestData::FlipRows(source, kW, kH, 3);
    Bytes jpeg(64 * 1024);
    // The length works both ways: it goes in as the room in the buffer and comes back as the bytes
    // written, so it has to be set before each encode.
    u32 length = (u32)jpeg.size();
    ASSERT_TRUE(ImageUtils::EncodeJPG(kW, kH, 3, bottomFirst.data(), jpeg.data(), &length, 90));
    ASSERT_GT(length, 100u);
    ASSERT_LT(length, jpeg.size());
    // Same library, same settings as cjpeg -quality 90: the same coded picture.
    Bytes decoded(kW * kH * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(jpeg.data(), length, kW, kH, decoded.data()));
    EXPECT_EQ(ImageTestData::FlipRows(decoded, kW, kH, 3), ImageTestData::Read("photo_djpeg.rgb"));
    // The limit sits above the average of 12 levels that cjpeg's own file already shows for this
    // picture.
    EXPECT_LT(MeanDifference(decoded, bottomFirst), 16.0);

    // Too small a buffer: false, at once.
    u32 small = length / 2;
    EXPECT_FALSE(ImageUtils::EncodeJPG(kW, kH, 3, bottomFirst.data(), jpeg.data(), &small, 90));
    small = 10;
    EXPECT_FALSE(ImageUtils::EncodeJPG(kW, kH, 3, bottomFirst.data(), jpeg.data(), &small, 90));

    // A 1 x 1 picture fits the room kept for the markers.
    const u8 pixel[3] = {200, 10, 30};
    length = 2048;
    EXPECT_TRUE(ImageUtils::EncodeJPG(1, 1, 3, pixel, jpeg.data(), &length, 90));

    EXPECT_FALSE(ImageUtils::EncodeJPG(kW, kH, 4, bottomFirst.data(), jpeg.data(), &length, 90));
    EXPECT_FALSE(ImageUtils::EncodeJPG(kW, kH, 3, nullptr, jpeg.data(), &length, 90));
}

TEST(ImageUtilsJPG, RGBAEncodesAsItsRGBCopyDoes)
{
    const Bytes rgb = ImageTestData::Read("photo.rgb");
    // Guards the copy loop below, which reads 3 bytes for each of the 851 pixels.
    ASSERT_EQ(rgb.size(), (size_t)kW * kH * 3);
    Bytes rgba((size_t)kW * kH * 4);
    for (size_t i = 0; i < (size_t)kW * kH; ++i)
    {
        std::memcpy(&rgba[i * 4], &rgb[i * 3], 3);
        // The alpha runs through all 256 values, since 7 is odd and there are 851 pixels. A
        // constant alpha could leak into the colours less visibly.
        rgba[i * 4 + 3] = (u8)(i * 7);
    }
    const u32 room = (u32)ImageUtils::GetJPGEncodedCapacity(kW, kH);
    Bytes fromRGB(room), fromRGBA(room);
    u32 rgbLength = room, rgbaLength = room;
    // The rows go in top first here. That does not matter, as both encoders get the same order and
    // only their outputs are compared.
    ASSERT_TRUE(ImageUtils::EncodeJPG(kW, kH, 3, rgb.data(), fromRGB.data(), &rgbLength, 90));
    ASSERT_TRUE(ImageUtils::EncodeJPGFromRGBA(kW, kH, rgba.data(), fromRGBA.data(), &rgbaLength, 90));
    // Cut to the written length, so the comparison sees the files and not the unused tails.
    fromRGB.resize(rgbLength);
    fromRGBA.resize(rgbaLength);
    EXPECT_EQ(fromRGB, fromRGBA) << "the alpha is left out";

    u32 small = 100;
    EXPECT_FALSE(ImageUtils::EncodeJPGFromRGBA(kW, kH, rgba.data(), fromRGBA.data(), &small, 90));
    EXPECT_FALSE(ImageUtils::EncodeJPGFromRGBA(0, kH, rgba.data(), fromRGBA.data(), &rgbaLength, 90));
    // The room always holds the smallest picture's markers.
    const u8 pixel[4] = {1, 2, 3, 4};
    u32 one = (u32)ImageUtils::GetJPGEncodedCapacity(1, 1);
    EXPECT_TRUE(ImageUtils::EncodeJPGFromRGBA(1, 1, pixel, fromRGBA.data(), &one, 90));
}

TEST(ImageUtilsJPG, SavedFilesOpenInImageMagick)
{
    const Bytes source = ImageTestData::Read("photo.rgb");
    const Bytes bottomFirst = ImageTestData::FlipRows(source, kW, kH, 3);
    const std::string path = ImageTestData::TempPath("saved.jpg");
    ASSERT_TRUE(ImageUtils::SaveJPG(path.c_str(), kW, kH, 3, bottomFirst.data(), 90, false));
    EXPECT_EQ(ImageTestData::Run("identify -format '%w %h' " + path), Bytes({'3', '7', ' ', '2', '3'}));
    // ImageMagick writes raw R, G, B with the top row first, so it is compared with source and not
    // with bottomFirst.
    const Bytes magick = ImageTestData::Run("convert " + path + " rgb:-");
    EXPECT_LT(MeanDifference(magick, source), 16.0);
    const Bytes file = ImageTestData::ReadPath(path);
    Bytes ours(kW * kH * 3);
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), (u32)file.size(), kW, kH, ours.data()));
    // Both sides decode the same file, but two decoders may round differently, hence one level of
    // tolerance.
    EXPECT_LE(MaxDifference(ImageTestData::FlipRows(ours, kW, kH, 3), magick), 1);

    // B, G, R input (255, 0, 0) is pure blue.
    Bytes blue(8 * 8 * 3);
    for (size_t i = 0; i < blue.size(); i += 3)
        blue[i] = 255;
    ASSERT_TRUE(ImageUtils::SaveJPG(path.c_str(), 8, 8, 3, blue.data(), 90, true));
    const Bytes pixels = ImageTestData::Run("convert " + path + " rgb:-");
    ASSERT_EQ(pixels.size(), 8u * 8u * 3u);
    // The picture is one flat colour, so its first pixel speaks for all. Without the channel swap
    // the 255 would turn up in pixels[0].
    EXPECT_LT(pixels[0], 8);
    EXPECT_LT(pixels[1], 8);
    EXPECT_GT(pixels[2], 247);

    // A 1 x 1 image has room for its markers.
    EXPECT_TRUE(ImageUtils::SaveJPG(path.c_str(), 1, 1, 3, blue.data(), 90, false));
    std::remove(path.c_str());
    EXPECT_FALSE(ImageUtils::SaveJPG("/nonexistent-dir/x.jpg", 8, 8, 3, blue.data(), 90, false));
    // The 192 bytes of blue are fewer than the 256 that 8 x 8 pixels of 4 components would take,
    // so this must be refused before the pixels are read.
    EXPECT_FALSE(ImageUtils::SaveJPG(path.c_str(), 8, 8, 4, blue.data(), 90, false));
}

TEST(ImageUtilsJPG, MemorySourceSkipsNoFurtherThanItsEnd)
{
    jpeg_decompress_struct info;
    // The struct is only zeroed, not created through libjpeg, which is enough because the test
    // touches nothing but the source fields and the skip callback.
    std::memset(&info, 0, sizeof(info));
    JPGMemorySource source;
    const u8 data[10] = {};
    EXPECT_FALSE(JPGMemorySource::Attach(nullptr, &source, sizeof(data), data));
    EXPECT_FALSE(JPGMemorySource::Attach(&info, nullptr, sizeof(data), data));
    ASSERT_TRUE(JPGMemorySource::Attach(&info, &source, sizeof(data), data));
    // The decompressor points into the source object, so the source has to outlive its use.
    EXPECT_EQ(info.src, &source.manager);
    info.src->skip_input_data(&info, 4);
    EXPECT_EQ(info.src->next_input_byte, data + 4);
    EXPECT_EQ(info.src->bytes_in_buffer, 6u);
    // Only 6 bytes are left, so the skip stops at data + 10. Plain subtraction would wrap the
    // unsigned count of 6 - 100 to a huge value, and the library would read past the block.
    info.src->skip_input_data(&info, 100);
    EXPECT_EQ(info.src->next_input_byte, data + 10);
    EXPECT_EQ(info.src->bytes_in_buffer, 0u);
}
