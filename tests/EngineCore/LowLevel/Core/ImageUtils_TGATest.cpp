/*
 * Checks the TGA decoder, header query, packet planner and encoder against ImageMagick and against
 * files written out byte by byte. Files hold pixels as B, G, R with an optional alpha, while
 * ImageUtils hands out R, G, B with the bottom row first, so expected values are reordered and
 * reference pictures pass through FlipRows. Run-length encoding goes through a table of packets,
 * which PacketPlans tests on its own. The last test builds a raw file from a header and bands of
 * rows and requires the same bytes as the encoder that makes it whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
typedef std::vector<u8> Bytes;

// Makes the 18-byte header with no image ID and no colour map, since the bytes not set here stay
// 0. Sizes are stored low byte first: a width of 300 becomes 2C 01 in hex. Callers append the
// pixel data.
Bytes Header(u8 type, u16 width, u16 height, u8 bits, u8 descriptor)
{
    Bytes h(18, 0);
    h[2] = type;
    h[12] = (u8)width, h[13] = (u8)(width >> 8);
    h[14] = (u8)height, h[15] = (u8)(height >> 8);
    h[16] = bits;
    h[17] = descriptor;
    return h;
}
} // namespace

TEST(ImageUtilsTGA, DecodesImageMagickFiles)
{
    // Raw and run-length, 24 and 32 bits, both origins: all show the source picture.
    const char *files[] = {"tga24_raw_bottom", "tga24_raw_top", "tga24_rle_bottom", "tga24_rle_top",
                           "tga32_raw_bottom", "tga32_raw_top", "tga32_rle_bottom", "tga32_rle_top"};
    for (const char *name : files)
    {
        // The first five letters of the name choose the pixel size and the source picture to
        // compare with.
        const bool alpha = std::strncmp(name, "tga32", 5) == 0;
        const u32 bpp = alpha ? 4 : 3;
        const Bytes file = ImageTestData::Read(std::string(name) + ".tga");
        const Bytes source = ImageTestData::Read(alpha ? "small.rgba" : "small.rgb");
        ASSERT_FALSE(file.empty()) << name;
        u32 width, height, bytes;
        ASSERT_TRUE(ImageUtils::GetTGAInfo(file.data(), (u32)file.size(), &width, &height, &bytes));
        EXPECT_EQ(width, 13u);
        EXPECT_EQ(height, 7u);
        EXPECT_EQ(bytes, bpp);
        Bytes out(13 * 7 * bpp);
        ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), (u32)file.size(), 13, 7, out.data())) << name;
        // The decoder's first row is the picture's bottom row.
        EXPECT_EQ(ImageTestData::FlipRows(out, 13, 7, bpp), source) << name;
    }
}

TEST(ImageUtilsTGA, DecodesHandMadeFiles)
{
    // 2 x 2, 24 bits, origin bit clear: file rows land on output rows in order.
    Bytes file = Header(2, 2, 2, 24, 0);
    const u8 pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    file.insert(file.end(), pixels, pixels + 12);
    u8 out[12];
    ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), (u32)file.size(), 2, 2, out));
    // Only the channels are swapped: the first stored pixel 1, 2, 3 comes out as 3, 2, 1, and the
    // rows keep their order.
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    // Bit 0x20 puts the origin at the top. The first stored row is now the picture's top, so it
    // lands on the second output row.
    file[17] = 0x20;
    ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), (u32)file.size(), 2, 2, out));
    EXPECT_EQ(Bytes(out, out + 12), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));

    // An image ID is skipped.
    Bytes withId = Header(2, 1, 1, 24, 0);
    // An ID length of 3 moves the pixel data from offset 18 to 21, where 7, 8, 9 stand.
    withId[0] = 3;
    withId.insert(withId.end(), {'i', 'd', '!', 7, 8, 9});
    ASSERT_TRUE(ImageUtils::DecodeTGA(withId.data(), (u32)withId.size(), 1, 1, out));
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{9, 8, 7}));

    // One run packet of 4 pixels covers both rows of a 2 x 2 image; types 9 and 11 are
    // read as run-length too.
    for (u8 type : {10, 9, 11})
    {
        Bytes rle = Header(type, 2, 2, 32, 0x20);
        // The high bit of 0x83 marks a run and the low seven bits hold the count less one: 3 + 1 =
        // 4 pixels. In 32-bit pixels the alpha keeps its place behind the three swapped colours.
        rle.insert(rle.end(), {0x83, 1, 2, 3, 4});
        u8 rgba[16];
        ASSERT_TRUE(ImageUtils::DecodeTGA(rle.data(), (u32)rle.size(), 2, 2, rgba)) << (int)type;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bytes(rgba + 4 * i, rgba + 4 * i + 4), (Bytes{3, 2, 1, 4}));
    }

    // Run-length packets crossing rows with a literal: 3 x 2, top first.
    Bytes mixed = Header(10, 3, 2, 24, 0x20);
    // A run of two 1s (0x81), a literal packet of three pixels 2, 3, 4 (0x02), and a literal
    // packet of one pixel 5 (0x00). With 3 pixels to a row, the first packet ends inside row one
    // and the second crosses into row two.
    mixed.insert(mixed.end(), {0x81, 1, 1, 1, 0x02, 2, 2, 2, 3, 3, 3, 4, 4, 4, 0x00, 5, 5, 5});
    u8 six[18];
    ASSERT_TRUE(ImageUtils::DecodeTGA(mixed.data(), (u32)mixed.size(), 3, 2, six));
    // Output bottom row first: file's second row (3 4 5), then the first (1 1 2).
    EXPECT_EQ(Bytes(six, six + 18), (Bytes{3, 3, 3, 4, 4, 4, 5, 5, 5, 1, 1, 1, 1, 1, 1, 2, 2, 2}));
}

TEST(ImageUtilsTGA, LastPacketMayAnnounceMoreThanTheImageNeeds)
{
    // 13 x 1: a run of 2, then a literal packet announcing 128 pixels of which 11 remain.
    // Only those 11 follow in the file; the image decodes and the announced rest is never
    // looked for.
    Bytes file = Header(10, 13, 1, 24, 0);
    file.insert(file.end(), {0x81, 9, 9, 9, 0x7F});
    for (u8 i = 0; i < 11; ++i)
        file.insert(file.end(), {i, (u8)(i + 20), (u8)(i + 40)});
    Bytes out(13 * 3);
    ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), (u32)file.size(), 13, 1, out.data()));
    Bytes expected = {9, 9, 9, 9, 9, 9};
    for (u8 i = 0; i < 11; ++i)
        expected.insert(expected.end(), {(u8)(i + 40), (u8)(i + 20), i});
    EXPECT_EQ(out, expected);

    // One pixel short of the 11 still needed: refused.
    Bytes shortFile(file.begin(), file.end() - 1);
    EXPECT_FALSE(ImageUtils::DecodeTGA(shortFile.data(), (u32)shortFile.size(), 13, 1, out.data()));

    // A run packet announcing 128 where 3 remain ends the image too.
    Bytes run = Header(10, 5, 1, 32, 0);
    // A literal packet of two pixels (0x01) fills 2 of the 5 places. The run of 128 (0xFF) is cut
    // to the 3 that are left, so the last pixel repeats three times and nothing is written past
    // the 20 output bytes.
    run.insert(run.end(), {0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0xFF, 10, 20, 30, 40});
    Bytes rgba(5 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(run.data(), (u32)run.size(), 5, 1, rgba.data()));
    EXPECT_EQ(rgba, (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40}));
}

TEST(ImageUtilsTGA, RefusesWhatItCannotDecode)
{
    Bytes file = Header(2, 2, 2, 24, 0);
    // A complete raw file: 18 header bytes and 2 * 2 * 3 = 12 pixel bytes. Each refusal below
    // therefore comes from the one thing that the call changes.
    file.resize(18 + 12, 0);
    u8 out[16];
    // Both wrong sizes would need 18 output bytes where out has 16, so the mismatch must be found
    // before anything is written.
    EXPECT_FALSE(ImageUtils::DecodeTGA(file.data(), (u32)file.size(), 2, 3, out));
    EXPECT_FALSE(ImageUtils::DecodeTGA(file.data(), (u32)file.size(), 3, 2, out));
    EXPECT_FALSE(ImageUtils::DecodeTGA(nullptr, (u32)file.size(), 2, 2, out));
    EXPECT_FALSE(ImageUtils::DecodeTGA(file.data(), 0, 2, 2, out));
    EXPECT_FALSE(ImageUtils::DecodeTGA(file.data(), (u32)file.size(), 2, 2, nullptr));
    // Raw data shorter than the header says.
    EXPECT_FALSE(ImageUtils::DecodeTGA(file.data(), (u32)file.size() - 1, 2, 2, out));
    // A huge image ID pushes the data past the end.
    Bytes id = file;
    // The pixel data would start at 18 + 200 = 218, far beyond the 30 bytes of the file.
    id[0] = 200;
    EXPECT_FALSE(ImageUtils::DecodeTGA(id.data(), (u32)id.size(), 2, 2, out));
    // Run-length data that ends early, in a packet header or inside a packet.
    Bytes rle = Header(10, 2, 2, 24, 0);
    // The run covers 2 of the 4 pixels and then the data ends where the next packet header should
    // be.
    rle.insert(rle.end(), {0x81, 1, 2, 3});
    EXPECT_FALSE(ImageUtils::DecodeTGA(rle.data(), (u32)rle.size(), 2, 2, out));
    // The second packet announces two literal pixels, 6 bytes, but only 4 follow.
    rle.insert(rle.end(), {0x01, 1, 2, 3, 4});
    EXPECT_FALSE(ImageUtils::DecodeTGA(rle.data(), (u32)rle.size(), 2, 2, out));

    // 16 bits: refused by the decoder, reported as 2 bytes per pixel by the header query.
    Bytes sixteen = Header(2, 2, 2, 16, 0);
    // All 8 pixel bytes are present, so it is the depth that gets the file refused and not its
    // length.
    sixteen.resize(18 + 8, 0);
    u8 sentinel[16];
    std::memset(sentinel, 0xAB, sizeof(sentinel));
    EXPECT_FALSE(ImageUtils::DecodeTGA(sixteen.data(), (u32)sixteen.size(), 2, 2, sentinel));
    // The refusal must leave the output buffer as it was.
    EXPECT_EQ(sentinel[0], 0xAB);
    u32 w = 0, h = 0, bytes = 0;
    EXPECT_TRUE(ImageUtils::GetTGAInfo(sixteen.data(), (u32)sixteen.size(), &w, &h, &bytes));
    EXPECT_EQ(bytes, 2u);
    EXPECT_FALSE(ImageUtils::GetTGAInfo(sixteen.data(), 0, &w, &h, &bytes));
    // One byte less than the 18-byte header.
    EXPECT_FALSE(ImageUtils::GetTGAInfo(sixteen.data(), 17, &w, &h, &bytes));
}

TEST(ImageUtilsTGA, PacketPlans)
{
    const u8 abbc[4] = {'A', 'B', 'B', 'C'};
    s32 packets[130];
    ImageUtils::FindTGAPackets(4, 1, abbc, packets);
    // The table has one entry per pixel. At a packet's first pixel it holds the pixel count,
    // positive for a run and negative for literals; the other pixels of the packet hold 0. A B B C
    // thus becomes one literal, a run of two with its 0, and one literal.
    EXPECT_EQ(std::vector<s32>(packets, packets + 4), (std::vector<s32>{-1, 2, 0, -1}));

    u8 same[130], different[130];
    std::memset(same, 7, sizeof(same));
    for (int i = 0; i < 130; ++i)
        different[i] = (u8)i;
    ImageUtils::FindTGAPackets(130, 1, same, packets);
    // A packet count has seven bits, so a packet holds at most 128 pixels and 130 equal ones split
    // into 128 and 2. The same split applies to literals below.
    EXPECT_EQ(packets[0], 128);
    EXPECT_EQ(packets[128], 2);
    ImageUtils::FindTGAPackets(130, 1, different, packets);
    EXPECT_EQ(packets[0], -128);
    EXPECT_EQ(packets[128], -2);
    for (int i = 1; i < 128; ++i)
        EXPECT_EQ(packets[i], 0);

    packets[0] = 99;
    ImageUtils::FindTGAPackets(0, 1, same, packets);
    // With no pixels the table is not touched.
    EXPECT_EQ(packets[0], 99);
}

TEST(ImageUtilsTGA, EncodeBuildsWholeFiles)
{
    const u8 pixel[3] = {10, 20, 30};
    u8 dst[64];
    u32 length = 0;
    ASSERT_TRUE(ImageUtils::EncodeTGA(1, 1, 3, pixel, dst, &length, false, false));
    // 18 header bytes and one 3-byte pixel.
    EXPECT_EQ(length, 21u);
    EXPECT_EQ(dst[2], 2);
    EXPECT_EQ(dst[12], 1);
    EXPECT_EQ(dst[13], 0);
    EXPECT_EQ(dst[16], 24);
    EXPECT_EQ(Bytes(dst + 18, dst + 21), (Bytes{30, 20, 10}));
    ASSERT_TRUE(ImageUtils::EncodeTGA(1, 1, 3, pixel, dst, &length, true, false));
    EXPECT_EQ(dst[2], 10);
    // Run-length output adds one packet byte in front of the pixel, here 0x00 for a single
    // literal, which makes 22 bytes.
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(Bytes(dst + 18, dst + 22), (Bytes{0x00, 30, 20, 10}));
    ASSERT_TRUE(ImageUtils::EncodeTGA(1, 1, 3, pixel, dst, &length, false, true));
    // With the last argument set the input counts as B, G, R already and is stored in the order
    // given.
    EXPECT_EQ(Bytes(dst + 18, dst + 21), (Bytes{10, 20, 30}));

    EXPECT_FALSE(ImageUtils::EncodeTGA(1, 1, 2, pixel, dst, &length, false, false));
    EXPECT_FALSE(ImageUtils::EncodeTGA(1, 1, 3, nullptr, dst, &length, false, false));

    // Without memory for the packet table the encoder fails instead of returning a header.
    Memory::FailNextAllocations(1);
    // The same call succeeded above, so only the failed allocation can make it return false.
    EXPECT_FALSE(ImageUtils::EncodeTGA(1, 1, 3, pixel, dst, &length, true, false));
    Memory::FailNextAllocations(0);
}

TEST(ImageUtilsTGA, EncodedFilesRoundTripAndOpenInImageMagick)
{
    for (u32 bpp : {3u, 4u})
        for (bool rle : {false, true})
        {
            const Bytes source = ImageTestData::Read(bpp == 4 ? "small.rgba" : "small.rgb");
            // The encoder takes rows bottom first.
            const Bytes bottomFirst = ImageTestData::FlipRows(source, 13, 7, bpp);
            // The length of run-length output is not known beforehand, so the buffer takes the
            // capacity for this size and is cut to the written length afterwards.
            Bytes file(ImageUtils::GetTGAEncodedCapacity(13, 7, bpp));
            u32 length = 0;
            ASSERT_TRUE(
                ImageUtils::EncodeTGA(13, 7, bpp, bottomFirst.data(), file.data(), &length, rle, false));
            ASSERT_LE(length, file.size());
            file.resize(length);
            Bytes decoded(13 * 7 * bpp);
            ASSERT_TRUE(ImageUtils::DecodeTGA(file.data(), length, 13, 7, decoded.data()));
            EXPECT_EQ(decoded, bottomFirst);

            const std::string path = ImageTestData::TempPath(rle ? "rle.tga" : "raw.tga");
            // A file that cannot be opened is not reported here. The comparison with ImageMagick's
            // output then fails instead, as there is no picture to convert.
            if (std::FILE *f = std::fopen(path.c_str(), "wb"))
            {
                std::fwrite(file.data(), 1, file.size(), f);
                std::fclose(f);
            }
            const std::string format = bpp == 4 ? "rgba" : "rgb";
            // The file stores its bottom row first and -auto-orient turns the picture upright, so
            // the output matches source and not bottomFirst. Error text is merged into the output
            // and shows up as a mismatch.
            EXPECT_EQ(ImageTestData::Run("convert " + path + " -auto-orient " + format + ":- 2>&1"), source)
                << bpp << " " << rle;
            std::remove(path.c_str());
        }
}

TEST(ImageUtilsTGA, PiecesMakeTheFileThatEncodeMakesWhole)
{
    for (u32 bpp : {3u, 4u})
    {
        const Bytes source =
            ImageTestData::FlipRows(ImageTestData::Read(bpp == 4 ? "small.rgba" : "small.rgb"), 13, 7, bpp);
        Bytes whole(ImageUtils::GetTGAEncodedCapacity(13, 7, bpp));
        u32 length = 0;
        ASSERT_TRUE(ImageUtils::EncodeTGA(13, 7, bpp, source.data(), whole.data(), &length, false, false));
        whole.resize(length);

        // The header, then bands of 3, 3 and 1 rows.
        Bytes pieces(ImageUtils::kTGAHeaderSize);
        ASSERT_TRUE(ImageUtils::EncodeTGAHeader(13, 7, bpp, pieces.data()));
        const u32 rowBytes = 13 * bpp;
        for (u32 y = 0; y < 7; y += 3)
        {
            // y takes the values 0, 3 and 6. At 6 a full band would reach row 9, so the last one
            // has 7 - 6 = 1 row.
            const u32 rows = y + 3 <= 7 ? 3 : 7 - y;
            Bytes band(rows * rowBytes);
            ASSERT_TRUE(
                ImageUtils::EncodeTGARows(13, rows, bpp, source.data() + y * rowBytes, band.data(), false));
            // Bands join without padding or separators, since a raw file is just its rows one
            // after another (39 or 52 bytes each).
            pieces.insert(pieces.end(), band.begin(), band.end());
        }
        EXPECT_EQ(pieces, whole) << bpp;
    }
    u8 header[ImageUtils::kTGAHeaderSize];
    u8 pixel[4] = {};
    // The width field has 16 bits, so 0x10000 would be stored as 0; the header is refused instead.
    EXPECT_FALSE(ImageUtils::EncodeTGAHeader(0x10000, 1, 4, header));
    EXPECT_FALSE(ImageUtils::EncodeTGAHeader(1, 1, 2, header));
    EXPECT_FALSE(ImageUtils::EncodeTGARows(1, 1, 2, pixel, pixel, false));
    EXPECT_FALSE(ImageUtils::EncodeTGARows(1, 1, 4, nullptr, pixel, false));
}
