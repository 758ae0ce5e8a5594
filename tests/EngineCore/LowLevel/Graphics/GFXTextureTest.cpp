// GFXTexture creation on the headless device: levels, sizes, formats, uploads, memory figures,
// the creation variants, context loss and allocation failures.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/TestLayers.h"

#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class GFXTextureTest : public TextureFixture
{
};
} // namespace

// Does without the fixture, because that one brings a device along. The kernel is a single shared
// instance, so this test installs the layers before Init and has to shut it down itself, after the
// texture has been released.
TEST(GFXTextureNoDevice, CreationNeedsAnInitialisedDevice)
{
    Kernel *kernel = Kernel::GetInstance();
    InstallTestLayers(*kernel);
    ASSERT_TRUE(kernel->Init(1));
    LogCapture log;
    GFXTexture *texture =
        static_cast<GFXTexture *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceTexture));
    // Enough data for the whole picture, so the missing device is the only reason left for Create
    // to refuse.
    const Bytes pixels(16 * 16 * 4, 9);
    EXPECT_FALSE(texture->Create(kPixelFormatRGBA, 0, 0, 16, 16, pixels.data(), 0, 0));
    EXPECT_TRUE(log.Logged(kLogNone, "Graphic device not initialized"));
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(texture->GetDeviceName(), 0u);
    texture->Release();
    kernel->Shutdown();
}

TEST_F(GFXTextureTest, MipLevelsFollowTheSizeTheDataAndTheDevice)
{
    // The device's own default texture is live from Init on.
    const u32 liveBefore = device->GetLiveTextureCount();
    // Sized for the largest case, 300 x 256 at four bytes a pixel, so that one buffer serves all
    // of them.
    const Bytes pixels = Pattern(300, 256, 4);
    // Asking for 0 levels means as many as possible. The longer side decides: 256 halves eight
    // times down to 1, which makes 9 levels for 256 x 256 and for 256 x 64. A request for 9 levels
    // at 4 x 4 is cut to 3 (4, 2, 1). Without pixels there is nothing to make smaller levels from,
    // and a side of 300 is no power of two, so both get one level.
    struct Case
    {
        u16 width, height;
        bool withPixels;
        u8 levels;
        u8 expectedLevels;
        bool powerOfTwo;
    } cases[] = {
        {256, 256, true, 0, 9, true}, {300, 256, true, 0, 1, false}, {256, 256, false, 0, 1, true},
        {256, 64, true, 0, 9, true},  {256, 256, true, 3, 3, true},  {4, 4, true, 9, 3, true},
        {1, 1, true, 0, 1, true},
    };
    for (const Case &c : cases)
    {
        GFXTexture *texture = NewTexture();
        ASSERT_TRUE(texture->Create(kPixelFormatRGBA, 0, 0, c.width, c.height,
                                    c.withPixels ? pixels.data() : nullptr, c.levels, 0))
            << c.width << "x" << c.height;
        EXPECT_EQ(texture->GetMipLevels(), c.expectedLevels) << c.width << "x" << c.height;
        EXPECT_EQ(texture->IsPowerOfTwo(), c.powerOfTwo);
        EXPECT_EQ(texture->GetFormat(), kPixelFormatRGBA);
        EXPECT_TRUE(glIsTexture(texture->GetDeviceName()));
        texture->Release();
    }
    EXPECT_EQ(device->GetLiveTextureCount(), liveBefore) << "every texture gave its name back";
}

TEST_F(GFXTextureTest, TheDeviceRulesRefuseWhatItCannotTake)
{
    const u32 liveBefore = device->GetLiveTextureCount();
    const Bytes pixels = Pattern(300, 256, 4);
    // One texture goes through all the refusals, so each check also shows that an earlier failure
    // leaves the object ready for another Create.
    GFXTexture *texture = NewTexture();

    // Without textures whose sides are not powers of two.
    device->caps.hasNonPowerOfTwoTextures = 0;
    EXPECT_FALSE(texture->Create(kPixelFormatRGBA, 0, 0, 300, 256, pixels.data(), 0, 0));
    EXPECT_TRUE(log.Logged(kLogNone, "Graphic device does not support non power of two textures"));
    EXPECT_FALSE(texture->IsPowerOfTwo());
    EXPECT_EQ(texture->GetFormat(), 0);
    // Only up to the limited variant's own size.
    device->caps.hasLimitedNonPowerOfTwoTextures = 1;
    // The limit holds for each side: 300 is over it, while 200 x 256 just fits although 200 is no
    // power of two.
    device->caps.maxLimitedNonPowerOfTwoSize = 256;
    EXPECT_FALSE(texture->Create(kPixelFormatRGBA, 0, 0, 300, 256, pixels.data(), 0, 0));
    EXPECT_TRUE(texture->Create(kPixelFormatRGBA, 0, 0, 200, 256, pixels.data(), 0, 0));
    device->caps.hasNonPowerOfTwoTextures = 1;

    // Over the maximum size, and a side of 0, which is no power of two and no size.
    log.Clear();
    const u32 maximum = device->caps.maxTextureSize;
    // The capabilities belong to the device and steer every later call, so the old maximum is kept
    // and put back as soon as the check is done. Otherwise the next refusal could come from the
    // wrong rule.
    device->caps.maxTextureSize = 128;
    EXPECT_FALSE(texture->Create(kPixelFormatRGBA, 0, 0, 256, 16, nullptr, 0, 0));
    device->caps.maxTextureSize = maximum;
    EXPECT_FALSE(texture->Create(kPixelFormatRGBA, 0, 0, 0, 16, nullptr, 0, 0));
    EXPECT_FALSE(texture->IsPowerOfTwo());
    EXPECT_TRUE(log.warnings.empty());

    // Without mip-maps every texture has one level.
    device->caps.hasMipmaps = 0;
    // With mip-maps this size would get 7 levels, from 64 down to 1.
    ASSERT_TRUE(texture->Create(kPixelFormatRGBA, 0, 0, 64, 64, pixels.data(), 0, 0));
    EXPECT_EQ(texture->GetMipLevels(), 1);
    device->caps.hasMipmaps = 1;

    // A format the device cannot make.
    EXPECT_FALSE(texture->Create(kPixelFormatARGB, 0, 0, 8, 8, pixels.data(), 1, 0));
    EXPECT_EQ(texture->GetFormat(), 0);
    // The 64 x 64 texture made just before is gone as well: the failed Create gave up the old
    // device texture, so the object is empty and does not keep its earlier picture.
    EXPECT_EQ(device->GetLiveTextureCount(), liveBefore);
    texture->Release();
}

// The device is handed a byte count with the data and refuses levels it would read past it.
TEST_F(GFXTextureTest, TheDeviceReadsNoFurtherThanTheDataItIsGiven)
{
    // Notes what the device passes on, which lets the test see whether a refusal happens before
    // the back end is called.
    RecordingTextureBackEnd backEnd;
    device->SetTextureBackEnd(&backEnd);
    // More bytes than any case claims, so only the claimed count decides.
    const Bytes chain = Pattern(8, 16, 4);
    // RGBA 8 x 8 with four levels: 256 + 64 + 16 + 4 bytes. A compressed DXT1 8 x 8 chain
    // of two levels: 32 + 8 bytes.
    const struct
    {
        u8 format;
        u8 levels;
        u64 bytes;
        bool created;
    } cases[] = {
        {kPixelFormatRGBA, 1, 256, true}, {kPixelFormatRGBA, 1, 255, false},
        {kPixelFormatRGBA, 4, 340, true}, {kPixelFormatRGBA, 4, 339, false},
        {kPixelFormatRGBA, 4, 0, false},  {kPixelFormatDXT1, 2, 40, true},
        {kPixelFormatDXT1, 2, 39, false},
    };
    for (const auto &c : cases)
    {
        log.Clear();
        u32 name = 0;
        const size_t before = backEnd.creations.size();
        EXPECT_EQ(device->CreateTexture(&name, c.format, 8, 8, c.levels, 0, 0, chain.data(), c.bytes,
                                        c.format, nullptr, nullptr, 0),
                  c.created)
            << int(c.format) << " " << int(c.levels) << " " << c.bytes;
        // A created texture adds exactly one entry, a refused one none. The count is compared with
        // the one before the call because the recorder keeps the entries of earlier cases.
        EXPECT_EQ(backEnd.creations.size(), before + (c.created ? 1 : 0))
            << "nothing reaches GL when refused";
        // Every refusal leaves a warning, and a creation that works leaves none.
        EXPECT_EQ(log.warnings.empty(), c.created);
        device->DestroyTexture(&name, nullptr, nullptr);
    }
    // Without data the count is not read.
    u32 name = 0;
    EXPECT_TRUE(device->CreateTexture(&name, kPixelFormatRGBA, 8, 8, 1, 0, 0, nullptr, 0, kPixelFormatRGBA,
                                      nullptr, nullptr, 0));
    device->DestroyTexture(&name, nullptr, nullptr);
}

TEST_F(GFXTextureTest, EveryLevelHoldsTheCPUResampledChain)
{
    // RGBA and RGB, square and not: the device's levels are the CPU chain exactly.
    struct Case
    {
        // The RGB cases matter for row lengths: their small levels have rows of 6 and 3 bytes,
        // which are no multiple of four, the row alignment GL assumes by default. The level counts
        // follow the longer side: 32 gives 6, 16 gives 5 and 8 gives 4.
        u8 format;
        u32 bpp;
        u16 width, height;
        u32 levels;
    } cases[] = {
        {kPixelFormatRGBA, 4, 32, 32, 6}, {kPixelFormatRGB, 3, 16, 4, 5}, {kPixelFormatRGB, 3, 2, 8, 4}};
    for (const Case &c : cases)
    {
        const Bytes pixels = Pattern(c.width, c.height, c.bpp);
        GFXTexture *texture = NewTexture();
        ASSERT_TRUE(texture->Create(c.format, 0, 0, c.width, c.height, pixels.data(), 0, 0));
        const u32 levels = texture->GetMipLevels();
        EXPECT_EQ(levels, c.levels);
        // The expected levels are worked out on the CPU from the same pixels, so the comparisons
        // below ask for equal bytes and allow no rounding difference.
        const std::vector<Bytes> chain = Chain(pixels, c.width, c.height, c.bpp, levels);
        for (u32 level = 0; level < levels; ++level)
        {
            // Levels are read back with four bytes a pixel whatever the format, so Narrow brings
            // them down to the format's own size before they are compared.
            EXPECT_EQ(Narrow(ReadLevel(texture->GetDeviceName(), c.width, c.height, level), c.bpp),
                      chain[level])
                << c.width << "x" << c.height << " level " << level;
            // Reading back shows what is stored; drawing shows that the level can also be sampled,
            // which would fail for an incomplete chain.
            EXPECT_EQ(Narrow(DrawLevel(texture->GetDeviceName(), c.width, c.height, level), c.bpp),
                      chain[level])
                << "drawn, level " << level;
        }
        texture->Release();
    }
}

TEST_F(GFXTextureTest, DeviceMemoryFigures)
{
    GFXTexture *texture = NewTexture();
    const Bytes pixels = Pattern(256, 256, 4);
    ASSERT_TRUE(texture->Create(kPixelFormatRGB, 0, 0, 128, 64, pixels.data(), 3, 0));
    // Three levels at three bytes a pixel: 128 x 64 takes 24576, 64 x 32 takes 6144 and 32 x 16
    // takes 1536, together 32256.
    EXPECT_EQ(texture->GetDeviceMemorySize(), 32256u);
    ASSERT_TRUE(texture->Create(kPixelFormatDXT1, 0, 0, 256, 256, pixels.data(), 1, 0));
    EXPECT_EQ(texture->GetDeviceMemorySize(), 24576u);
    texture->Unload();
    EXPECT_EQ(texture->GetDeviceMemorySize(), 0u);

    const struct
    {
        u8 format;
        u32 bpp;
    } bpp[] = {{1, 3},  {2, 3},  {3, 4},  {10, 4}, {11, 0}, {13, 0}, {14, 4}, {15, 3},
               {16, 2}, {17, 4}, {18, 0}, {22, 2}, {23, 0}, {25, 0}, {26, 2}, {27, 0}};
    for (const auto &row : bpp)
        EXPECT_EQ(GFXTexture::GetBytesPerPixel(row.format), row.bpp) << (int)row.format;
    texture->Release();
}

TEST_F(GFXTextureTest, DXTReachesTheDeviceUntouchedOrIsDecodedHere)
{
    // 8 x 8, the four levels of DXT5 blocks: 4 blocks, then 1 for each smaller level.
    Bytes blocks = Pattern(7 * 16, 1, 1, 3);
    RecordingTextureBackEnd recorder;
    device->SetTextureBackEnd(&recorder);
    GFXTexture *texture = NewTexture();
    ASSERT_TRUE(device->caps.hasS3TC) << "Mesa offers S3TC";
    ASSERT_TRUE(texture->Create(kPixelFormatDXT5, 0, 0, 8, 8, blocks.data(), 4, 0));
    ASSERT_EQ(recorder.creations.size(), 1u);
    EXPECT_EQ(recorder.creations[0].format, kPixelFormatDXT5);
    EXPECT_EQ(recorder.creations[0].levels, 4u);
    // The recorder received the very bytes passed to Create, so the compressed data was neither
    // decoded nor resampled on the way.
    EXPECT_EQ(recorder.creations[0].data, blocks) << "every level, byte for byte";
    device->SetTextureBackEnd(nullptr);
    texture->Unload();

    // Without S3TC: level 0 is decoded by the image routines and the chain made from it.
    device->caps.hasS3TC = 0;
    // The same call as before now ends in another format, so callers must ask GetFormat afterwards
    // and not rely on the format they passed in.
    ASSERT_TRUE(texture->Create(kPixelFormatDXT5, 0, 0, 8, 8, blocks.data(), 4, 0));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGBA);
    EXPECT_EQ(texture->GetMipLevels(), 4);
    Bytes decoded(8 * 8 * 4);
    // Only the first four blocks, 64 bytes, belong to level 0. The blocks of the smaller levels
    // that follow in the data are not used here, as those levels are resampled from the decoded
    // picture.
    ImageUtils::DecodeDXT5(8, 8, blocks.data(), decoded.data());
    const std::vector<Bytes> chain = Chain(decoded, 8, 8, 4, 4);
    for (u32 level = 0; level < 4; ++level)
        EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 8, 8, level), chain[level]) << level;
    // DXT1 is decoded to RGB, where DXT5 becomes RGBA. Its 8 x 4 pixels are two blocks of 8 bytes,
    // so the buffer made for DXT5 is long enough.
    ASSERT_TRUE(texture->Create(kPixelFormatDXT1, 0, 0, 8, 4, blocks.data(), 1, 0));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGB);
    Bytes rgb(8 * 4 * 3);
    ImageUtils::DecodeDXT1(8, 4, blocks.data(), rgb.data());
    EXPECT_EQ(Narrow(ReadLevel(texture->GetDeviceName(), 8, 4, 0), 3), rgb);
    device->caps.hasS3TC = 1;
    texture->Release();
}

TEST_F(GFXTextureTest, PlainPicturesBecomeTheDevicesPreferredFormat)
{
    // A device that prefers BGRA gets the RGBA picture converted, and shows the same colours.
    device->caps.preferredRGBAFormat = kPixelFormatBGRA;
    const Bytes pixels = Pattern(8, 8, 4);
    GFXTexture *texture = NewTexture();
    ASSERT_TRUE(texture->Create(kPixelFormatRGBA, 0, 0, 8, 8, pixels.data(), 1, 0));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatBGRA);
    // Drawing gives the colours back in RGBA order, so equal bytes mean that the channels were
    // really swapped for BGRA. Data that was only relabelled would show red and blue exchanged.
    EXPECT_EQ(DrawLevel(texture->GetDeviceName(), 8, 8, 0), pixels);
    device->caps.preferredRGBAFormat = kPixelFormatRGBA;
    texture->Release();
}

TEST_F(GFXTextureTest, CreationVariants)
{
    GFXTexture *texture = NewTexture();
    // Colour, usage 0 without pixels: opaque white in the device's RGBA format, one level.
    ASSERT_TRUE(texture->CreateColor(4, 4, GFXTexture::kUsageStatic, 0, 0, nullptr, 0, 0));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGBA);
    EXPECT_EQ(texture->GetMipLevels(), 1);
    EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 4, 4, 0), Bytes(4 * 4 * 4, 0xFF));
    // Usage 3 is refused and changes nothing.
    const u32 name = texture->GetDeviceName();
    EXPECT_FALSE(texture->CreateColor(4, 4, GFXTexture::kUsageRenderBuffer, 0, 0, nullptr, 0, 0));
    // The refusal comes before the existing texture is touched: name, size and usage all stay.
    // This differs from a Create that fails on an unsupported format, which leaves the object
    // empty.
    EXPECT_EQ(texture->GetDeviceName(), name);
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetUsage(), GFXTexture::kUsageStatic);
    // Usage 2: a render texture without data.
    ASSERT_TRUE(texture->CreateColor(16, 8, GFXTexture::kUsageRenderTexture, 0, 0, nullptr, 0, 1));
    EXPECT_EQ(texture->GetMipLevels(), 1);
    EXPECT_EQ(texture->GetUsage(), GFXTexture::kUsageRenderTexture);
    // RGB and 16-bit colour: white in format 1 and 22.
    ASSERT_TRUE(texture->CreateRGB(2, 2, GFXTexture::kUsageStatic, 0, 0, nullptr, 0, 0));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGB);
    // The texture has three bytes a pixel, but reading it back fills in an alpha of 255, hence
    // four bytes of 0xFF for each pixel.
    EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 2, 2, 0), Bytes(2 * 2 * 4, 0xFF));
    ASSERT_TRUE(texture->Create16(2, 2, GFXTexture::kUsageStatic, 0, 0, nullptr, 0, 0));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGB565);
    EXPECT_EQ(DrawLevel(texture->GetDeviceName(), 2, 2, 0), Bytes(2 * 2 * 4, 0xFF));
    // Depth: a render buffer for usage 3, depth textures otherwise.
    ASSERT_TRUE(texture->CreateDepth(32, 32, GFXTexture::kUsageRenderBuffer, 0, 0));
    // For a render buffer the device name belongs to another kind of GL object, so it has to be
    // checked with glIsRenderbuffer and is counted apart from the textures.
    EXPECT_EQ(texture->GetFormat(), kPixelFormatDepth24);
    EXPECT_EQ(device->GetLiveRenderBufferCount(), 1u);
    EXPECT_TRUE(glIsRenderbuffer(texture->GetDeviceName()));
    ASSERT_TRUE(texture->CreateDepth16(32, 32, GFXTexture::kUsageRenderTexture, 0, 0));
    // The object switches from a render buffer to a texture here, and the old name has to be
    // deleted as the kind it was.
    EXPECT_EQ(device->GetLiveRenderBufferCount(), 0u) << "made again, the texture gave its buffer back";
    EXPECT_TRUE(glIsTexture(texture->GetDeviceName()));
    ASSERT_TRUE(texture->CreateDepthStencil(8, 8, GFXTexture::kUsageStatic, 0, 0));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatDepth24Stencil8);
    device->caps.hasDepthTextures = 0;
    // Without depth textures this usage has nothing to fall back on and is refused.
    EXPECT_FALSE(texture->CreateDepth32(8, 8, GFXTexture::kUsageRenderTexture, 0, 0));
    device->caps.hasDepthTextures = 1;
    texture->Release();
}

TEST_F(GFXTextureTest, Uploads)
{
    GFXTexture *texture = NewTexture();
    const Bytes first = Pattern(16, 8, 4, 1);
    ASSERT_TRUE(texture->Create(kPixelFormatRGBA, 0, 0, 16, 8, first.data(), 0, 0));
    ASSERT_EQ(texture->GetMipLevels(), 5);

    // A full upload with levels 0 writes every level from one consecutive block.
    Bytes block;
    std::vector<Bytes> levels;
    // The sides halve down to 1 and stay there: 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1. Each level
    // gets its own pattern, so levels written in the wrong place or from the wrong offset show up.
    for (u32 i = 0; i < 5; ++i)
    {
        levels.push_back(Pattern(Side(16, i), Side(8, i), 4, 20 + i));
        block.insert(block.end(), levels.back().begin(), levels.back().end());
    }
    // A rectangle of all zeros stands for the whole texture. The block must hold all five levels
    // without gaps, largest first: 171 pixels, 684 bytes.
    ASSERT_TRUE(texture->Upload(block.data(), 0, 0, 0, 0, 0));
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 16, 8, i), levels[i]) << "level " << i;

    // A rectangle of level 0.
    const Bytes patch = Pattern(3, 2, 4, 99);
    // The arguments after the data are x, y, width, height and the number of levels. The data
    // holds just the rectangle, packed in rows of 3 pixels.
    ASSERT_TRUE(texture->Upload(patch.data(), 5, 4, 3, 2, 1));
    const Bytes level0 = ReadLevel(texture->GetDeviceName(), 16, 8, 0);
    // Row y of the patch lands at byte ((4 + y) * 16 + 5) * 4 of the level, so the first one
    // covers bytes 276 to 287: 12 bytes, three pixels.
    for (u32 y = 0; y < 2; ++y)
        EXPECT_EQ(Bytes(level0.begin() + ((4 + y) * 16 + 5) * 4, level0.begin() + ((4 + y) * 16 + 8) * 4),
                  Bytes(patch.begin() + y * 12, patch.begin() + y * 12 + 12));
    // Several levels are only written by a full update.
    EXPECT_FALSE(texture->Upload(patch.data(), 5, 4, 3, 2, 2));

    // Compressed textures take no uploads.
    const Bytes blocks(8 * 4, 0x55);
    // Four blocks of 8 bytes are all that one DXT1 level of 8 x 8 needs.
    ASSERT_TRUE(texture->Create(kPixelFormatDXT1, 0, 0, 8, 8, blocks.data(), 1, 0));
    EXPECT_FALSE(texture->Upload(blocks.data(), 0, 0, 0, 0, 1));
    texture->Release();
}

TEST_F(GFXTextureTest, LostContextRecreatesFromTheCPUCopyOrTheFile)
{
    // Without context loss no texture keeps a copy.
    const Bytes pixels = Pattern(8, 8, 4);
    GFXTexture *plain = NewTexture();
    // Made before context loss is switched on, because the decision to keep a copy is taken when
    // the texture is created.
    ASSERT_TRUE(plain->Create(kPixelFormatRGBA, 0, 0, 8, 8, pixels.data(), 0, 0));
    EXPECT_FALSE(plain->HasCPUCopy());

    device->SetContextCanBeLost(true);
    GFXTexture *copied = NewTexture();
    ASSERT_TRUE(copied->Create(kPixelFormatRGBA, 0, 0, 8, 8, pixels.data(), 0, 0));
    EXPECT_TRUE(copied->HasCPUCopy());
    GFXTexture *depth = NewTexture();
    ASSERT_TRUE(depth->CreateDepth16(16, 16, GFXTexture::kUsageRenderBuffer, 0, 0));
    // A depth buffer has no pixels worth keeping: its size and format are enough to make it again.
    EXPECT_FALSE(depth->HasCPUCopy());

    // A named texture loads again from its file.
    const Bytes tga = []
    {
        // A TGA of 2 x 2 pixels, uncompressed and 24 bits deep. Colours are stored as blue, green,
        // red, so the first pixel, 10, 20, 30, must come back as 30, 20, 10 with an alpha of 255.
        Bytes file(18, 0);
        file[2] = 2;
        file[12] = 2, file[14] = 2, file[16] = 24;
        const u8 bgr[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        file.insert(file.end(), bgr, bgr + 12);
        return file;
    }();
    ASSERT_TRUE(WriteData("Resources/Textures/Named.tga", std::string(tga.begin(), tga.end())));
    GFXTexture *named = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->GetResource(kResourceTexture, String("Named")));
    ASSERT_NE(named, nullptr);
    // Even with context loss switched on, a texture that came from a file keeps no copy, since the
    // file can be read again. The file therefore has to be there when the context is lost.
    EXPECT_FALSE(named->HasCPUCopy());

    // The context goes, taking every object along; the kernel makes them again.
    const u32 names[3] = {copied->GetDeviceName(), named->GetDeviceName(), depth->GetDeviceName()};
    // Deleting the GL objects directly imitates the loss, as the engine's own objects know nothing
    // of it. The order in the array matters: the first two names are textures, the third is a
    // render buffer.
    glDeleteTextures(2, names);
    glDeleteRenderbuffers(1, &names[2]);
    log.Clear();
    EXPECT_TRUE(DeviceContext::Get().HandleGraphicContextLoss());
    EXPECT_TRUE(log.Logged(kLogDebug, "Handling graphic context loss..."));
    const std::vector<Bytes> chain = Chain(pixels, 8, 8, 4, 4);
    // The smaller levels are checked too, since a texture made again with its first level alone
    // would not be the one that was lost.
    for (u32 level = 0; level < 4; ++level)
        EXPECT_EQ(ReadLevel(copied->GetDeviceName(), 8, 8, level), chain[level]) << level;
    EXPECT_EQ(ReadLevel(named->GetDeviceName(), 2, 2, 0),
              (Bytes{30, 20, 10, 255, 60, 50, 40, 255, 90, 80, 70, 255, 120, 110, 100, 255}));
    EXPECT_TRUE(glIsRenderbuffer(depth->GetDeviceName()));
    device->SetContextCanBeLost(false);
    for (GFXTexture *texture : {plain, copied, depth, named})
        texture->Release();
}

TEST_F(GFXTextureTest, AllocationFailures)
{
    ResourceFactory *factory = kernel->GetResourceFactory();
    struct Case
    {
        u32 type;
        const char *text;
    } cases[] = {{kResourceTexture, "Not enough memory to allocate texture."},
                 {kResourceTextureClip, "Not enough memory to allocate texture clip."},
                 {kResourceTextureCube, "Not enough memory to allocate texture cube."}};
    for (const Case &c : cases)
    {
        // One failure is armed for each type and cleared after the call, so none is left over to
        // hit the next one.
        Memory::FailNextAllocations(1);
        EXPECT_EQ(factory->InstantiateResource(c.type), nullptr);
        Memory::FailNextAllocations(0);
        // The error must be logged exactly once: a message from both the type and the factory
        // would count as two.
        EXPECT_EQ(LogCapture::Count(log.errors, c.text), 1u) << c.text;
        EXPECT_TRUE(log.Logged(kLogNone, c.text));
    }

    // The mip chain's staging block.
    GFXTexture *texture = NewTexture();
    const Bytes pixels = Pattern(64, 32, 4);
    // Armed only after the texture and the pixels exist, so the failure hits an allocation made
    // inside Create.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(texture->Create(kPixelFormatRGBA, 0, 0, 64, 32, pixels.data(), 0, 0));
    Memory::FailNextAllocations(0);
    EXPECT_TRUE(log.Logged(kLogNone, "Could not allocate memory for texture (64x32)"));
    // Format and width are back at 0, so a failed Create does not leave the size of a texture that
    // was not made.
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(texture->GetWidth(), 0);
    texture->Release();
}
