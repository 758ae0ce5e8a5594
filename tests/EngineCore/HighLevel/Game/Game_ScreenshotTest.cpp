// Game screenshots of a headless 1024 x 600 frame whose pixels are known: the files as
// ImageMagick reads them, the turns, the sizes, the names, and the texture mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageTestData.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/TestFrame.h"

namespace
{
constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 600;
typedef std::vector<u8> Bytes;

// What the host and the cache were handed.
struct Host
{
    std::string dir;
    std::vector<std::string> names;
    std::string file;
    bool storeAnswer = true;
    std::vector<std::string> stored;
    std::string storedFile;
    std::vector<std::string> opened;
};

class GameScreenshotTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = TestFrame::Open(kWidth, kHeight);
        ASSERT_NE(device, nullptr);
        game = Game::Create();
        ASSERT_NE(game, nullptr);
        ASSERT_NE(game->CreatePlayer(game->GetDefaultUserID(), 0x80000000u, 0x80000000u), nullptr);
        host.dir = dir.Path();
        game->SetScreenshotCallback(
            [](GamePlayer *, const String &name, Buffer &file, void *user)
            {
                Host *h = static_cast<Host *>(user);
                h->names.push_back(name.GetBuffer());
                h->file.assign(reinterpret_cast<const char *>(file.GetData()), file.GetSize());
                return TestTempDir::WriteFile(h->dir + "/" + name.GetBuffer(), h->file);
            },
            &host);
    }
    void TearDown() override
    {
        File::SetOpenHook(nullptr, nullptr);
        kernel->GetServices() = KernelServices();
        if (device)
            device->screenRotation = 0;
        if (game)
            game->Release();
        KernelFixture::TearDown();
        TestFrame::Close();
    }

    // The picture ImageMagick reads from the host's file: "W H FORMAT", and the pixels as a
    // viewer shows them (a TGA's bottom-left origin applied), as R, G, B rows, bottom row
    // first as the engine keeps them.
    std::string Identify(const std::string &name) const
    {
        const Bytes out = ImageTestData::Run("identify -format '%w %h %m' " + dir / name);
        return std::string(out.begin(), out.end());
    }
    Bytes Pixels(const std::string &name, u32 width, u32 height) const
    {
        return ImageTestData::FlipRows(ImageTestData::Run("convert " + dir / name + " -auto-orient rgb:-"),
                                       width, height, 3);
    }

    GFXDevice *device = nullptr;
    Game *game = nullptr;
    Host host;
};

// The frame turned as the viewport is: a quarter turn with direction 0 makes output row i of
// source column i read from the last source row to the first; direction 1 makes it source
// column width - 1 - i read from the first row to the last.
Bytes QuarterTurn(const Bytes &source, u32 width, u32 height, bool directionOne)
{
    Bytes out(source.size());
    for (u32 i = 0; i < width; ++i)
        for (u32 j = 0; j < height; ++j)
        {
            const u32 column = directionOne ? width - 1 - i : i, row = directionOne ? j : height - 1 - j;
            for (u32 c = 0; c < 3; ++c)
                out[((size_t)i * height + j) * 3 + c] = source[((size_t)row * width + column) * 3 + c];
        }
    return out;
}

double MeanDifference(const Bytes &a, const Bytes &b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i)
        total += std::abs((int)a[i] - (int)b[i]);
    return total / a.size();
}
} // namespace

TEST_F(GameScreenshotTest, FilesHoldTheFrameAsImageMagickReadsIt)
{
    const Bytes frame = TestFrame::Expected(kWidth, kHeight);
    const Bytes quarter = QuarterTurn(frame, kWidth, kHeight, false);
    const Bytes otherQuarter = QuarterTurn(frame, kWidth, kHeight, true);
    const Bytes half = QuarterTurn(quarter, kHeight, kWidth, false);
    const struct
    {
        const char *name;
        s16 rotation;
        const char *identified;
        const Bytes *expected;
        double tolerance;
    } cases[] = {
        {"shot.bmp", 0, "1024 600 BMP3", &frame, 0.0},
        {"shot.tga", 0, "1024 600 TGA", &frame, 0.0},
        {"shot.jpg", 0, "1024 600 JPEG", &frame, 2.0},
        {"SHOT.JPG", 0, "1024 600 JPEG", &frame, 2.0},
        {"right.tga", 90, "600 1024 TGA", &quarter, 0.0},
        {"left.bmp", -90, "600 1024 BMP3", &otherQuarter, 0.0},
        {"left.jpg", -90, "600 1024 JPEG", &otherQuarter, 2.0},
        {"half.tga", 180, "1024 600 TGA", &half, 0.0},
    };
    for (const auto &c : cases)
    {
        device->screenRotation = c.rotation;
        ASSERT_TRUE(game->SaveScreenshot(String(c.name), false, 0, 0)) << c.name;
        EXPECT_EQ(host.names.back(), c.name);
        const std::string identified = Identify(c.name);
        ASSERT_EQ(identified, c.identified) << c.name;
        const u32 width = (u32)std::atoi(identified.c_str());
        const Bytes pixels = Pixels(c.name, width, (u32)(c.expected->size() / 3 / width));
        if (c.tolerance == 0.0)
        {
            EXPECT_TRUE(pixels == *c.expected) << c.name;
        }
        else
        {
            EXPECT_LT(MeanDifference(pixels, *c.expected), c.tolerance) << c.name;
        }
    }
}

TEST_F(GameScreenshotTest, FileLayoutsOfTheThreeFormats)
{
    // A 32-bit BMP: rows of 4 x width bytes, B, G, R, A.
    ASSERT_TRUE(game->SaveScreenshot(String("small.bmp"), false, 5, 3));
    ASSERT_EQ(host.file.size(), 54u + 20u * 3u);
    EXPECT_EQ(host.file.substr(0, 2), "BM");
    EXPECT_EQ((u8)host.file[28], 32);
    EXPECT_EQ(Identify("small.bmp"), "5 3 BMP3");
    // Bottom-left pixel: red, as B, G, R, A.
    EXPECT_EQ(host.file.substr(54, 4), std::string("\x00\x00\xff\xff", 4));

    // A run-length TGA of 32 bits, bottom row first (descriptor 8: alpha bits, origin low).
    ASSERT_TRUE(game->SaveScreenshot(String("shot.tga"), false, 0, 0));
    EXPECT_EQ((u8)host.file[2], 10);
    EXPECT_EQ((u8)host.file[16], 32);
    EXPECT_EQ((u8)host.file[17] & 0x20, 0);
    const Bytes orientation = ImageTestData::Run("identify -format '%[orientation]' " + dir / "shot.tga");
    EXPECT_EQ(std::string(orientation.begin(), orientation.end()), "BottomLeft");
    EXPECT_LT(host.file.size(), 1024u * 600u) << "flat quadrants pack well";

    ASSERT_TRUE(game->SaveScreenshot(String("shot.jpg"), false, 0, 0));
    EXPECT_EQ(host.file.substr(0, 3), "\xff\xd8\xff");
}

TEST_F(GameScreenshotTest, OnlyARequestDifferingInBothSizesResizes)
{
    const struct
    {
        u16 width, height;
        const char *identified;
    } cases[] = {
        {1024, 300, "1024 600 TGA"}, {512, 600, "1024 600 TGA"}, {0, 300, "1024 600 TGA"},
        {512, 0, "1024 600 TGA"},    {512, 300, "512 300 TGA"},  {2048, 1200, "2048 1200 TGA"},
    };
    for (const auto &c : cases)
    {
        ASSERT_TRUE(game->SaveScreenshot(String("sized.tga"), false, c.width, c.height));
        EXPECT_EQ(Identify("sized.tga"), c.identified) << c.width << "x" << c.height;
    }
    // The resized picture keeps the quadrants (checked away from their borders).
    ASSERT_TRUE(game->SaveScreenshot(String("sized.tga"), false, 512, 300));
    const Bytes pixels = Pixels("sized.tga", 512, 300);
    ASSERT_EQ(pixels.size(), 512u * 300u * 3u);
    for (u32 y : {10u, 290u})
        for (u32 x : {10u, 500u})
        {
            u8 rgb[3];
            TestFrame::Colour(x, y, 512, 300, rgb);
            EXPECT_EQ(Bytes(pixels.begin() + (y * 512 + x) * 3, pixels.begin() + (y * 512 + x) * 3 + 3),
                      Bytes(rgb, rgb + 3))
                << x << "," << y;
        }
    // A request turned with the viewport: resized first, then turned.
    device->screenRotation = 90;
    ASSERT_TRUE(game->SaveScreenshot(String("sized.tga"), false, 512, 300));
    EXPECT_EQ(Identify("sized.tga"), "300 512 TGA");
}

TEST_F(GameScreenshotTest, RefusalsDeliverNothing)
{
    for (const char *name : {"shot.jpeg", "shot.png", "abc", "", "shot."})
        EXPECT_FALSE(game->SaveScreenshot(String(name), false, 0, 0)) << name;
    EXPECT_TRUE(host.names.empty());

    // No screenshot callback, in either mode; no current user.
    game->SetScreenshotCallback(nullptr, nullptr);
    EXPECT_FALSE(game->SaveScreenshot(String("shot.tga"), false, 0, 0));
    EXPECT_FALSE(game->SaveScreenshot(String("shot.tga"), true, 0, 0));
    Game *empty = Game::Create();
    ASSERT_NE(empty, nullptr);
    empty->SetScreenshotCallback([](GamePlayer *, const String &, Buffer &, void *) { return true; },
                                 nullptr);
    EXPECT_FALSE(empty->SaveScreenshot(String("shot.tga"), false, 0, 0)) << "no current user";
    empty->Release();

    // Sizes whose pixels would pass what the codecs take are not resized to.
    game->SetScreenshotCallback([](GamePlayer *, const String &, Buffer &, void *) { return true; }, nullptr);
    EXPECT_TRUE(game->SaveScreenshot(String("big.tga"), false, 65535, 65535));
}

TEST_F(GameScreenshotTest, TextureModeStoresTheCacheFileAndReloadsALoadedTexture)
{
    KernelServices &services = kernel->GetServices();
    services.cacheStore.Set(
        [](const String &name, const Buffer &data, void *user)
        {
            Host *h = static_cast<Host *>(user);
            h->stored.push_back(name.GetBuffer());
            h->storedFile.assign(reinterpret_cast<const char *>(data.GetData()), data.GetSize());
            return h->storeAnswer;
        },
        &host);
    File::SetOpenHook(
        [](String &path, File *, float *, u32 *, u32 *, void *user)
        {
            static_cast<Host *>(user)->opened.push_back(path.GetBuffer());
            return false;
        },
        &host);
    auto opened = [this](const std::string &part)
    {
        for (const std::string &path : host.opened)
            if (path.find(part) != std::string::npos)
                return true;
        return false;
    };
    ResourceFactory *factory = kernel->GetResourceFactory();
    Resource *wall = factory->CreateResource(kResourceTexture, String("wall"));
    Resource *whole = factory->CreateResource(kResourceTexture, String("shot.jpeg"));
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(whole, nullptr);

    // An extension: stored under the name, the texture of the name without it reloaded.
    ASSERT_TRUE(game->SaveScreenshot(String("wall.jpg"), true, 0, 0));
    EXPECT_EQ(host.stored.back(), "Resources/Textures/wall.jpg");
    EXPECT_EQ(host.storedFile.substr(0, 3), "\xff\xd8\xff");
    EXPECT_TRUE(opened("wall")) << "the loaded texture reads its file again";
    EXPECT_TRUE(host.names.empty()) << "the host's callback is for files only";

    // A four-letter extension is no extension: a TGA stored as name + ".tga".
    host.opened.clear();
    ASSERT_TRUE(game->SaveScreenshot(String("shot.jpeg"), true, 0, 0));
    EXPECT_EQ(host.stored.back(), "Resources/Textures/shot.jpeg.tga");
    EXPECT_EQ((u8)host.storedFile[2], 10);
    EXPECT_TRUE(opened("shot.jpeg"));

    // No texture of that name: only stored.
    host.opened.clear();
    ASSERT_TRUE(game->SaveScreenshot(String("floor.tga"), true, 0, 0));
    EXPECT_EQ(host.stored.back(), "Resources/Textures/floor.tga");
    EXPECT_TRUE(host.opened.empty());

    // A refused store reloads nothing.
    host.storeAnswer = false;
    EXPECT_FALSE(game->SaveScreenshot(String("wall.tga"), true, 0, 0));
    EXPECT_TRUE(host.opened.empty());
    wall->Release();
    whole->Release();
}
