/*
 * Checks the ImageUtils functions that query, load or save whole image files, including the
 * warnings they log. Queries run on stored images, on small files written to a temporary path and
 * on files that an open hook serves empty. The save tests write BMP and TGA files and let
 * ImageMagick's convert read them back, so that tool has to be installed. The fixture routes log
 * warnings into one shared list, emptied before each test, and the tests check its contents.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"

// The image functions that read or write whole files through the engine's File.

namespace
{
typedef std::vector<u8> Bytes;

// Lives outside the fixture because the callback is a plain function that receives no object to
// store into.
std::vector<std::string> imageWarnings;
// Puts the channel number in front of the text, so one string comparison checks both: channel 3
// with "x" is kept as "3 x".
void KeepWarning(u32 channel, const char *text)
{
    imageWarnings.push_back(std::to_string(channel) + " " + text);
}

// Without QEL_SOURCE_ROOT the path is relative to the working directory, so the tests then have to
// run from the source root.
std::string Fixture(const char *name)
{
    const char *root = std::getenv("QEL_SOURCE_ROOT");
    return std::string(root ? root : ".") + "/tests/EngineCore/LowLevel/Core/data/images/" + name;
}

// Replaces what is already at the path. An empty vector still creates the file, with 0 bytes,
// which the empty-file test relies on. Removing the file is left to the caller.
std::string WriteTemp(const char *name, const Bytes &bytes)
{
    const std::string path = ImageTestData::TempPath(name);
    if (std::FILE *f = std::fopen(path.c_str(), "wb"))
    {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

// The warning list outlives each test, so SetUp empties it, or the exact counts would include
// earlier warnings. TearDown unregisters the callback so that tests outside this fixture do not
// add to the list.
class ImageFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        imageWarnings.clear();
        Log::SetWarningCallback(KeepWarning);
    }
    void TearDown() override { Log::SetWarningCallback(nullptr); }
};
} // namespace

TEST_F(ImageFiles, HeaderQueriesOfFiles)
{
    u32 w = 0, h = 0, bytes = 0;
    EXPECT_TRUE(ImageUtils::GetTGAFileInfo(Fixture("tga32_rle_top.tga").c_str(), &w, &h, &bytes));
    EXPECT_EQ(w, 13u);
    EXPECT_EQ(h, 7u);
    EXPECT_EQ(bytes, 4u);
    // Reset before the next query, so that the values checked have to come from that call.
    w = h = 0;
    EXPECT_TRUE(ImageUtils::GetJPGFileInfo(Fixture("photo.jpg").c_str(), &w, &h));
    EXPECT_EQ(w, 37u);
    EXPECT_EQ(h, 23u);
    EXPECT_FALSE(ImageUtils::GetJPGFileInfo(Fixture("photo_grey.jpg").c_str(), &w, &h));
    w = h = bytes = 0;
    EXPECT_TRUE(ImageUtils::GetDDSFileInfo(Fixture("dxt5.dds").c_str(), &w, &h, &bytes));
    EXPECT_EQ(w, 37u);
    EXPECT_EQ(h, 23u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_FALSE(ImageUtils::GetTGAFileInfo("/nonexistent/file.tga", &w, &h, &bytes));
    // Holds for the two refusals above as well: the grey JPG and the missing file return false
    // without a warning.
    EXPECT_TRUE(imageWarnings.empty());

    // DDZ: a DDS header behind the "DDZ " magic; height from offset 12, width from 16.
    Bytes ddz = ImageTestData::Read("dxt1.dds");
    // Turns "DDS " into "DDZ "; the rest of the header stays, so the size is still 37 x 23.
    ddz[2] = 'Z';
    const std::string ddzPath = WriteTemp("a.ddz", ddz);
    w = h = 0;
    EXPECT_TRUE(ImageUtils::GetDDZFileInfo(ddzPath.c_str(), &w, &h));
    EXPECT_EQ(w, 37u);
    EXPECT_EQ(h, 23u);
    std::remove(ddzPath.c_str());
    // A plain DDS file differs in that one byte of magic, and here the refusal does log a warning.
    EXPECT_FALSE(ImageUtils::GetDDZFileInfo(Fixture("dxt1.dds").c_str(), &w, &h));
    ASSERT_EQ(imageWarnings.size(), 1u);
    EXPECT_EQ(imageWarnings[0],
              "3 The file \"" + Fixture("dxt1.dds") + "\" doesn't appear to be a valid .ddz file !");

    // PVR: width at 8, height at 4, alpha mask at 40.
    Bytes pvr(52, 0);
    // The fields are little-endian, so setting the low byte is enough for these values. A nonzero
    // alpha mask makes the format 4 bytes per pixel.
    pvr[4] = 16, pvr[8] = 32, pvr[40] = 0xFF;
    const std::string pvrPath = WriteTemp("a.pvr", pvr);
    EXPECT_TRUE(ImageUtils::GetPVRFileInfo(pvrPath.c_str(), &w, &h, &bytes));
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 16u);
    EXPECT_EQ(bytes, 4u);
    // Cut just before the alpha mask: width and height are still present, but the query must
    // refuse the file.
    pvr.resize(40);
    const std::string shortPath = WriteTemp("short.pvr", pvr);
    EXPECT_FALSE(ImageUtils::GetPVRFileInfo(shortPath.c_str(), &w, &h, &bytes));
    std::remove(pvrPath.c_str());
    std::remove(shortPath.c_str());
}

// Serves every path as an empty file, as the download cache can for an entry it holds no
// bytes of yet.
static bool ServeEmpty(String &, File *, float *, u32 *, u32 *size, void *)
{
    *size = 0;
    // Returning true with a size of 0 lets the open succeed with no bytes to read, a state that a
    // 0-byte file on disk does not reach.
    return true;
}

TEST_F(ImageFiles, EmptyFilesAreReportedAndRefused)
{
    // A host file of 0 bytes does not open at all.
    const std::string path = WriteTemp("empty.img", Bytes());
    u32 w, h, bytes;
    EXPECT_FALSE(ImageUtils::GetTGAFileInfo(path.c_str(), &w, &h, &bytes));
    std::remove(path.c_str());

    // One that opens empty is reported.
    File::SetOpenHook(ServeEmpty, nullptr);
    const char *name = "cached/empty.img";
    EXPECT_FALSE(ImageUtils::GetTGAFileInfo(name, &w, &h, &bytes));
    EXPECT_FALSE(ImageUtils::GetJPGFileInfo(name, &w, &h));
    EXPECT_FALSE(ImageUtils::GetDDSFileInfo(name, &w, &h, &bytes));
    EXPECT_FALSE(ImageUtils::GetDDZFileInfo(name, &w, &h));
    EXPECT_FALSE(ImageUtils::GetPVRFileInfo(name, &w, &h, &bytes));
    // The fixture does not clear the hook, so it is removed here, before the checks; otherwise
    // later tests would also get empty files.
    File::SetOpenHook(nullptr, nullptr);
    // One warning for each of the five queries made under the hook. The host file tried first adds
    // none.
    ASSERT_EQ(imageWarnings.size(), 5u);
    for (const std::string &warning : imageWarnings)
        EXPECT_EQ(warning, std::string("3 Null size image file : '") + name + "'");
}

TEST_F(ImageFiles, SavedBMPOpensInImageMagick)
{
    // An R, G, B (, A) buffer, first row at the bottom of the picture.
    for (u32 bpp : {3u, 4u})
    {
        const Bytes source = ImageTestData::Read(bpp == 4 ? "small.rgba" : "small.rgb");
        // The stored pixels have their top row first, while SaveBMP takes the bottom row first.
        const Bytes bottomFirst = ImageTestData::FlipRows(source, 13, 7, bpp);
        const std::string path = ImageTestData::TempPath("saved.bmp");
        ASSERT_TRUE(ImageUtils::SaveBMP(path.c_str(), 13, 7, bpp, bottomFirst.data()));
        const Bytes file = ImageTestData::ReadPath(path);
        // A row of 13 pixels takes 39 bytes, padded to 40, after 54 bytes of headers. The size is
        // the same for 4-byte input, because the file is written with 24 bits per pixel and alpha
        // is dropped.
        ASSERT_EQ(file.size(), 54u + 7u * 40u);
        // Error output is merged into the result, so a failing convert shows its message in the
        // comparison.
        EXPECT_EQ(ImageTestData::Run("convert " + path + " rgb:- 2>&1"), ImageTestData::Read("small.rgb"));
        // The engine reads its own files back (B, G, R, top row first).
        Bytes bgr(13 * 7 * 3);
        ASSERT_TRUE(ImageUtils::DecodeBMP(file.data(), (u32)file.size(), 13, 7, bgr.data()));
        Bytes rgb(bgr.size());
        ImageUtils::ConvertPixels(13, 7, bgr.data(), kPixelFormatBGR, rgb.data(), kPixelFormatRGB);
        EXPECT_EQ(rgb, ImageTestData::Read("small.rgb"));
        std::remove(path.c_str());
    }
    // 2 x 2: file size 70; width 1: rows of 4 bytes.
    const u8 pixels[12] = {};
    const std::string path = ImageTestData::TempPath("tiny.bmp");
    // Each row of 2 pixels is 6 bytes padded to 8, so the file has 54 + 2 * 8 = 70 bytes. Byte 2
    // is the low byte of the size field in the header.
    ASSERT_TRUE(ImageUtils::SaveBMP(path.c_str(), 2, 2, 3, pixels));
    Bytes file = ImageTestData::ReadPath(path);
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(file[2], 70);
    // Written over the 70-byte file, so the length of 62 also shows that the old contents are cut
    // off.
    ASSERT_TRUE(ImageUtils::SaveBMP(path.c_str(), 1, 2, 3, pixels));
    EXPECT_EQ(ImageTestData::ReadPath(path).size(), 54u + 8u);
    std::remove(path.c_str());
    EXPECT_FALSE(ImageUtils::SaveBMP("/nonexistent-dir/x.bmp", 2, 2, 3, pixels));
}

TEST_F(ImageFiles, SavedTGAOpensInImageMagick)
{
    for (u32 bpp : {3u, 4u})
        for (bool rle : {false, true})
            for (bool bgr : {false, true})
            {
                const Bytes source = ImageTestData::Read(bpp == 4 ? "small.rgba" : "small.rgb");
                Bytes input = ImageTestData::FlipRows(source, 13, 7, bpp);
                // Swaps red and blue to match the flag passed to SaveTGA. The picture is
                // unchanged, so all eight combinations must read back as the same source.
                if (bgr)
                    for (size_t i = 0; i < input.size(); i += bpp)
                        std::swap(input[i], input[i + 2]);
                const std::string path = ImageTestData::TempPath("saved.tga");
                ASSERT_TRUE(ImageUtils::SaveTGA(path.c_str(), 13, 7, bpp, input.data(), rle, bgr));
                const std::string format = bpp == 4 ? "rgba" : "rgb";
                // The -auto-orient option applies the orientation stored in the file, so the rows
                // come out top first like the source.
                EXPECT_EQ(ImageTestData::Run("convert " + path + " -auto-orient " + format + ":- 2>&1"),
                          source)
                    << bpp << rle << bgr;
                std::remove(path.c_str());
            }
    // One-byte pixels are written as they are (types 3 and 11).
    const u8 grey[6] = {1, 2, 3, 3, 3, 3};
    const std::string path = ImageTestData::TempPath("grey.tga");
    ASSERT_TRUE(ImageUtils::SaveTGA(path.c_str(), 3, 2, 1, grey, true, false));
    const Bytes file = ImageTestData::ReadPath(path);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ(file[2], 11);
    EXPECT_EQ(file[16], 8);
    // 0x02 starts a raw packet of 3 pixels and 0x82 a run of 3, the low bits holding the count
    // less one. The value 3 ends the first row and fills the second, yet the run does not join
    // them: packets stop at the end of a row. Nothing follows the pixel data.
    EXPECT_EQ(Bytes(file.begin() + 18, file.end()), (Bytes{0x02, 1, 2, 3, 0x82, 3}));
    std::remove(path.c_str());
    // Two bytes per pixel is not a supported size and is refused.
    EXPECT_FALSE(ImageUtils::SaveTGA(path.c_str(), 3, 2, 2, grey, false, false));
}
