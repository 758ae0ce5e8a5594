// The texture file readers against files written by ImageMagick and etc1tool, on the headless
// device: probing order, TGA, DDS and DDZ, PVR and ETC, JPEG in the background, dispatch.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <unistd.h>

#include <zlib.h>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// Fixture for the reader tests: it places files in the data path, asks ImageMagick for reference
// pixels, and builds DDS and PVR headers byte by byte. The builders and Magick are static because
// they use no fixture state, while Put and Named work on the data folder and the kernel.
class TextureReaders : public TextureFixture
{
  protected:
    // A file below the data path's texture folder; returns its full path.
    std::string Put(const std::string &name, const Bytes &bytes)
    {
        // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. The
        // bytes go through a std::string built from iterators, so zero bytes in binary files are
        // kept. Writing the same name again gives the same path, which the tests use for their
        // case files.
        EXPECT_TRUE(WriteData("Resources/Textures/" + name, std::string(bytes.begin(), bytes.end())));
        return Data("Resources/Textures/" + name);
    }
    // ImageMagick's pixels of a file, top row first, as rgb or rgba.
    static Bytes Magick(const std::string &path, const char *kind)
    {
        // The -auto-orient option applies the orientation stored in the file, so the result starts
        // with the top row however the file stores its rows. Errors go to /dev/null, so a failed
        // conversion shows only in the number of bytes; most callers assert that size before they
        // compare.
        return Run("convert " + path + " -auto-orient -depth 8 " + kind + ":- 2>/dev/null");
    }
    // The name carries no extension and nothing is loaded yet; the test calls Load itself, so it
    // can install its hook and files around that call. The cast relies on the factory making a
    // GFXTexture for kResourceTexture.
    GFXTexture *Named(const char *name)
    {
        return static_cast<GFXTexture *>(
            kernel->GetResourceFactory()->CreateResource(kResourceTexture, String(name)));
    }

    // A DDS header of 128 bytes (magic included).
    static Bytes DDSHeader(const char *magic, u32 width, u32 height, u32 pixelFlags, const char *fourCC,
                           u32 bits, u32 mipCount, u32 linearSize)
    {
        // Fields that are not set below stay zero, among them the colour masks. A reader can
        // therefore tell the uncompressed kinds apart only by the pixel flags and the bit count.
        Bytes h(128, 0);
        std::memcpy(h.data(), magic, 4);
        auto put = [&h](u32 offset, u32 value)
        {
            // Writes the value least significant byte first, whatever the byte order of the host:
            // 0x00081007 becomes 07 10 08 00. Offsets count from the start of the file, so they
            // include the four bytes of the magic.
            for (int i = 0; i < 4; ++i)
                h[offset + i] = (u8)(value >> (8 * i));
        };
        put(4, 124);
        put(8, 0x1007 | 0x80000);
        put(12, height);
        put(16, width);
        put(20, linearSize);
        put(28, mipCount);
        put(80, pixelFlags);
        // Null means uncompressed pixels and leaves the code zero. Exactly four characters are
        // copied, without the terminator, so the code must have at least four.
        if (fourCC)
            std::memcpy(h.data() + 84, fourCC, 4);
        put(88, bits);
        return h;
    }
    // The legacy PVR header before `data`.
    static Bytes PVRFile(u32 width, u32 height, u32 extraLevels, u32 pixelType, u32 alphaMask,
                         const Bytes &data, const char *tag = "PVR!")
    {
        Bytes f(52, 0);
        // Eleven words fill bytes 0 to 43, with height before width, unlike the order of the
        // parameters. The third counts the levels after the first, so 1 describes a chain of two,
        // and the data size is always the true one.
        const u32 words[11] = {52, height, width, extraLevels, pixelType, (u32)data.size(),
                               4,  0,      0,     0,           alphaMask};
        for (u32 w = 0; w < 11; ++w)
            for (int i = 0; i < 4; ++i)
                f[4 * w + i] = (u8)(words[w] >> (8 * i));
        // The tag follows directly on the eleven words, at 4 * 11 = 44. The last four of the 52
        // header bytes stay zero.
        std::memcpy(f.data() + 44, tag, 4);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
};

// Records every path the file layer is asked for, and serves none.
std::vector<std::string> requested;
// Returning false makes each attempt fail, so one Load walks through its whole list of candidates
// instead of stopping at the first file. The list is a file-level variable that outlives a test,
// so it has to be cleared before the hook is installed.
bool RecordPath(String &path, File *, float *, u32 *, u32 *, void *)
{
    requested.push_back(path.GetBuffer());
    return false;
}
} // namespace

// Part one records the paths that are tried while nothing can be opened. Part two puts real files
// with different pixels in place and reloads, so the pixel that comes back tells which file won.
TEST_F(TextureReaders, LoadProbesTheFormatsUnderBothRootsInOrder)
{
    TestTempDir alternative;
    kernel->SetExtraSearchPath(String((alternative.Path() + "/").c_str()));
    // A device with PVRTC and ETC1 opens those files too.
    device->caps.hasPVRTC = 1;
    requested.clear();
    File::SetOpenHook(RecordPath, nullptr);
    GFXTexture *texture = Named("Sets/Wall");
    EXPECT_FALSE(texture->Load());
    // The hook must go before the second part, since it would refuse the real files as well.
    File::SetOpenHook(nullptr, nullptr);
    std::vector<std::string> expected;
    // The extension is the outer loop and the root the inner one: both roots are tried for one
    // format before the next format, twelve paths in all. The texture folder is inserted between
    // the directory and the last part of the name, so "Sets/Wall" is looked for in
    // Sets/Resources/Textures.
    for (const char *extension : {"pvr", "etc", "ddz", "dds", "jpg", "tga"})
        for (const std::string &root : {alternative.Path() + "/", dir.Path() + "/"})
            expected.push_back(root + "Sets/Resources/Textures/Wall." + extension);
    EXPECT_EQ(requested, expected);
    EXPECT_EQ(LogCapture::Count(log.warnings, "Could not load texture 'Wall'"), 1u);

    // The alternative root wins over the data path, and DDS over TGA.
    const Bytes tga = []
    {
        Bytes f(18, 0);
        // The smallest useful TGA: type 2 (uncompressed true colour), 1 x 1, 24 bits. Its three
        // bytes are blue, green, red, so 1, 2, 3 reads back as 3, 2, 1.
        f[2] = 2, f[12] = 1, f[14] = 1, f[16] = 24;
        f.insert(f.end(), {1, 2, 3});
        return f;
    }();
    ASSERT_TRUE(WriteData("Sets/Resources/Textures/Wall.tga", std::string(tga.begin(), tga.end())));
    Bytes dds = DDSHeader("DDS ", 1, 1, 0x40, nullptr, 24, 1, 3);
    dds.insert(dds.end(), {9, 8, 7});
    ASSERT_TRUE(WriteData("Sets/Resources/Textures/Wall.dds", std::string(dds.begin(), dds.end())));
    ASSERT_TRUE(texture->Load());
    // The file holds 9, 8, 7 as blue, green, red. The read-back is always four bytes a pixel, and
    // a texture without alpha gives 255 in the fourth.
    EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 1, 1, 0), (Bytes{7, 8, 9, 255}));
    const std::string alternativeTga = alternative / "Sets/Resources/Textures/Wall.tga";
    ASSERT_EQ(system(("mkdir -p " + alternative.Path() + "/Sets/Resources/Textures").c_str()), 0);
    Bytes other = tga;
    // Byte 18 is the first after the header, the blue of the only pixel. With 50 there instead of
    // 1 the two TGA files can be told apart.
    other[18] = 50;
    ASSERT_TRUE(WriteBytes(alternativeTga, other));
    ASSERT_TRUE(texture->Reload());
    // The DDS lies under the data path and the new TGA under the alternative root, so this result
    // shows that the format is decided before the root.
    EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 1, 1, 0), (Bytes{7, 8, 9, 255})) << "DDS before TGA";
    // With the DDS gone only the two TGA files remain, and the root alone decides between them.
    unlink(Data("Sets/Resources/Textures/Wall.dds").c_str());
    ASSERT_TRUE(texture->Reload());
    EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 1, 1, 0), (Bytes{3, 2, 50, 255}))
        << "the alternative root first";
    kernel->SetExtraSearchPath(String());
    texture->Release();
}

// Eight files cover each combination of 24 or 32 bits, raw or run-length data, and bottom or top
// row first. The expected pixels come from reading the written file back with ImageMagick, not
// from the source pattern, so the check holds for whatever row order the file was given.
TEST_F(TextureReaders, TGAFromImageMagickGivesImageMagicksPixelsBottomRowFirst)
{
    const Bytes picture = Pattern(16, 8, 4, 5);
    const std::string raw = Put("picture.rgba", picture);
    struct Case
    {
        const char *name;
        const char *options;
        bool alpha;
    } cases[] = {
        {"raw24_bottom", "-type TrueColor -flip -orient BottomLeft -compress None", false},
        {"raw24_top", "-type TrueColor -orient TopLeft -compress None", false},
        {"rle24_bottom", "-type TrueColor -flip -orient BottomLeft -compress RLE", false},
        {"rle24_top", "-type TrueColor -orient TopLeft -compress RLE", false},
        {"raw32_bottom", "-flip -orient BottomLeft -compress None", true},
        {"raw32_top", "-orient TopLeft -compress None", true},
        {"rle32_bottom", "-flip -orient BottomLeft -compress RLE", true},
        {"rle32_top", "-orient TopLeft -compress RLE", true},
    };
    for (const Case &c : cases)
    {
        const std::string path = Data("Resources/Textures/") + c.name + ".tga";
        const std::string alpha = c.alpha ? "" : " -alpha off";
        ASSERT_EQ(
            system(
                ("convert -size 16x8 -depth 8 rgba:" + raw + alpha + " " + c.options + " " + path).c_str()),
            0);
        const Bytes file = ReadBytes(path);
        // Type 10 is run-length and type 2 is raw. These checks make sure ImageMagick wrote the
        // variant the case is named after; otherwise a case could pass without running the branch
        // of the reader it is meant for.
        ASSERT_EQ(file[2], strstr(c.name, "rle") ? 10 : 2) << c.name;
        ASSERT_EQ(file[16], c.alpha ? 32 : 24) << c.name;
        const u32 bpp = c.alpha ? 4 : 3;
        const Bytes magick = Magick(path, c.alpha ? "rgba" : "rgb");
        ASSERT_EQ(magick.size(), 16u * 8 * bpp) << c.name;

        GFXTexture *texture = NewTexture();
        ASSERT_TRUE(texture->LoadTGA(String(path.c_str()))) << c.name;
        EXPECT_EQ(texture->GetFormat(), c.alpha ? kPixelFormatRGBA : kPixelFormatRGB);
        // The chain goes down to a single pixel: 16x8, 8x4, 4x2, 2x1, 1x1.
        EXPECT_EQ(texture->GetMipLevels(), 5);
        // The read-back rows start at the texture's first row: the picture's bottom one.
        const Bytes level0 = Narrow(ReadLevel(texture->GetDeviceName(), 16, 8, 0), bpp);
        // Both row orders are held against the same flipped picture, so the reader has to turn a
        // top-first file over and leave a bottom-first one as it is.
        EXPECT_EQ(level0, FlipRows(magick, 16, 8, bpp)) << c.name;
        texture->Release();
    }
    EXPECT_TRUE(log.warnings.empty());
}

TEST_F(TextureReaders, TGASizesAndMessages)
{
    const Bytes picture = Pattern(300, 200, 3, 11);
    const std::string raw = Put("wide.rgb", picture);
    const std::string wide = Data("Resources/Textures/wide.tga");
    ASSERT_EQ(
        system(("convert -size 300x200 -depth 8 rgb:" + raw + " -flip -orient BottomLeft " + wide).c_str()),
        0);
    GFXTexture *texture = NewTexture();
    ASSERT_TRUE(texture->LoadTGA(String(wide.c_str())));
    EXPECT_EQ(LogCapture::Count(log.warnings, "Bad texture size (300x200) : '" + wide + "'"), 1u);
    // Each side goes up to the next power of two by itself: 300 to 512 and 200 to 256.
    EXPECT_EQ(texture->GetWidth(), 512);
    EXPECT_EQ(texture->GetHeight(), 256);
    // Stretched: the bottom-first picture resampled to the power-of-two size.
    Bytes stretched(512 * 256 * 3);
    // The picture is flipped before it is resampled, to match the bottom-first rows the texture
    // holds. The comparison below is exact, so the reader has to give the same result as this
    // routine with these arguments.
    ImageUtils::Resample(300, 200, 3, FlipRows(Magick(wide, "rgb"), 300, 200, 3).data(), 512, 256,
                         stretched.data(), 0);
    EXPECT_EQ(Narrow(ReadLevel(texture->GetDeviceName(), 512, 256, 0), 3), stretched);

    // A power-of-two picture needs no resampling and says nothing.
    log.Clear();
    const std::string square = Data("Resources/Textures/square.tga");
    ASSERT_EQ(system(("convert -size 256x256 xc:'#204080' -type TrueColor " + square).c_str()), 0);
    ASSERT_TRUE(texture->LoadTGA(String(square.c_str())));
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_TRUE(log.warnings.empty());

    // Headers the reader refuses or warns about, with the texts as the engine writes them.
    auto header = [](u8 colourMap, u8 type, u8 depth, u16 x, u16 width, u16 height)
    {
        Bytes f(18, 0);
        // Position, width and height get only their low byte, so the values passed here must stay
        // below 256.
        f[1] = colourMap, f[2] = type, f[8] = (u8)x, f[12] = (u8)width, f[14] = (u8)height, f[16] = depth;
        // The body is filler of the size an uncompressed picture would have, so a refusal comes
        // from the header and not from missing data. A width of 0 gives no body at all, as the
        // last check of this test needs.
        f.insert(f.end(), (size_t)width * height * (depth / 8), 0x40);
        return f;
    };
    // The number in the second text is the image type; the pairs in the next two are colour map
    // flag and depth. The first file is one byte short of the 18-byte header. The offset case is
    // the only one that loads, with a warning. Each text must contain %s, which is replaced once
    // the path is known.
    struct Case
    {
        Bytes file;
        bool loads;
        std::string text;
    } cases[] = {
        {Bytes(17, 0), false, "Invalid size image file : '%s'"},
        {header(0, 1, 24, 0, 2, 2), false, "Unknown TGA image format (1) : '%s'"},
        {header(1, 2, 24, 0, 2, 2), false, "Unknown TGA image format (1/24) : '%s'"},
        {header(0, 10, 16, 0, 2, 2), false, "Unknown TGA image format (0/16) : '%s'"},
        {header(0, 2, 32, 3, 2, 2), true, "TGA internal offset not supported, image wil be incorrect : '%s'"},
    };
    for (Case &c : cases)
    {
        log.Clear();
        const std::string path = Put("case.tga", c.file);
        EXPECT_EQ(texture->LoadTGA(String(path.c_str())), c.loads) << c.text;
        std::string text = c.text;
        text.replace(text.find("%s"), 2, path);
        EXPECT_TRUE(log.Logged(kLogLoadSave, text)) << text;
    }

    // A picture of no pixels is refused.
    EXPECT_FALSE(texture->LoadTGA(String(Put("empty.tga", header(0, 2, 24, 0, 0, 4)).c_str())));
    texture->Release();
}

// The valid files and the same files one byte shorter stand side by side, so the length check can
// be neither too loose nor too strict. The tight file matters most: a check that assumed more
// bytes for run-length data would refuse a correct picture.
TEST_F(TextureReaders, TGADataThatEndsBeforeTheImageIsRefused)
{
    // Files of the engine's own writer: one pixel pattern raw and run-length, and a solid
    // picture whose run-length data is as short as data can be (one packet a 128 pixels).
    auto encode = [](u32 width, u32 height, u32 bpp, const Bytes &pixels, bool rle)
    {
        // The buffer starts at the largest size the encoder may need and is then cut to the length
        // it reports. Without the cut the spare bytes would hide a file that is one byte short.
        Bytes file((size_t)ImageUtils::GetTGAEncodedCapacity(width, height, bpp));
        u32 length = 0;
        EXPECT_TRUE(
            ImageUtils::EncodeTGA(width, height, bpp, pixels.data(), file.data(), &length, rle, false));
        file.resize(length);
        return file;
    };
    const Bytes pattern = Pattern(16, 8, 4, 5);
    const Bytes solid(256 * 128 * 3, 0x5A);
    const Bytes raw = encode(16, 8, 4, pattern, false);
    const Bytes rle = encode(16, 8, 4, pattern, true);
    const Bytes tight = encode(256, 128, 3, solid, true);
    // A run packet is one count byte and one pixel, here 1 + 3 bytes, and covers at most 128
    // pixels. So 32768 pixels take 256 packets, or 1024 bytes after the 18-byte header.
    ASSERT_EQ(tight.size(), 18u + 256 * 128 / 128 * 4) << "one 4-byte packet a 128 pixels";
    auto cut = [](Bytes file, size_t bytes)
    {
        // The file is taken by value, so the full version stays intact for its own case.
        file.resize(file.size() - bytes);
        return file;
    };
    // By hand: 4097 x 7880 pixels of 32 bits announced by 23 bytes (one run packet), and a
    // 4 x 4 picture whose second packet stops inside its literal pixels.
    Bytes announced(18, 0);
    // Sizes are stored low byte first: 0x01 and 0x10 make 0x1001 = 4097, and 0xC8 and 0x1E make
    // 0x1EC8 = 7880.
    announced[2] = 10, announced[12] = 0x01, announced[13] = 0x10, announced[14] = 0xC8, announced[15] = 0x1E;
    announced[16] = 32;
    // 0xFF is a run of 128 copies of the one 4-byte pixel that follows, far fewer than the header
    // asks for.
    announced.insert(announced.end(), {0xFF, 1, 2, 3, 4});
    ASSERT_EQ(announced.size(), 23u);
    Bytes stopped(18, 0);
    stopped[2] = 10, stopped[12] = 4, stopped[14] = 4, stopped[16] = 24;
    // 0x85 is a run of 6 pixels in the colour 30, 20, 10, which leaves 10 of the 16 to fill. 0x7F
    // then announces 128 literal pixels, but only two bytes follow, not even one whole pixel.
    stopped.insert(stopped.end(), {0x85, 30, 20, 10, 0x7F, 1, 2});
    const struct
    {
        const char *name;
        Bytes file;
        u32 width, height;
        bool loads;
    } cases[] = {
        {"raw", raw, 16, 8, true},
        {"rle", rle, 16, 8, true},
        {"tight", tight, 256, 128, true},
        {"raw less a byte", cut(raw, 1), 16, 8, false},
        {"rle less a byte", cut(rle, 1), 16, 8, false},
        {"tight less a byte", cut(tight, 1), 256, 128, false},
        {"announced", announced, 4097, 7880, false},
        {"stopped", stopped, 4, 4, false},
    };
    GFXTexture *texture = NewTexture();
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        const std::string path = Put("short.tga", c.file);
        ASSERT_EQ(texture->LoadTGA(String(path.c_str())), c.loads);
        const std::string warning = "TGA data ends before the image (" + std::to_string(c.width) + "x" +
                                    std::to_string(c.height) + ") : '" + path + "'";
        // Checked both ways: the warning must appear for each refused file and must be absent for
        // each one that loads.
        EXPECT_EQ(log.Logged(kLogLoadSave, warning), !c.loads);
        if (c.loads)
        {
            EXPECT_EQ(texture->GetWidth(), c.width);
            EXPECT_EQ(texture->GetHeight(), c.height);
            const Bytes level = ReadLevel(texture->GetDeviceName(), c.width, c.height, 0);
            // Among the files that load, a width of 16 means the 32-bit pattern, compared as it
            // is. The other is the 24-bit solid picture, whose added alpha has to be dropped
            // first.
            EXPECT_EQ(c.width == 16 ? level : Narrow(level, 3), c.width == 16 ? pattern : solid);
        }
    }
    texture->Release();
}

// The same files are loaded twice, once handed to the device compressed and once decoded in
// software, and both must look like ImageMagick's own decoding. The tolerance of 8 allows for S3TC
// decoders that round the colours between the two end points differently.
TEST_F(TextureReaders, DDSFromImageMagickDecodesAsImageMagickDoes)
{
    const Bytes picture = Pattern(32, 16, 4, 3);
    const std::string raw = Put("dxt.rgba", picture);
    for (const char *compression : {"dxt1", "dxt5"})
    {
        const bool alpha = std::string(compression) == "dxt5";
        const std::string path = Data(std::string("Resources/Textures/") + compression + ".dds");
        ASSERT_EQ(system(("convert -size 32x16 -depth 8 rgba:" + raw + (alpha ? "" : " -alpha off") +
                          " -define dds:compression=" + compression + " -define dds:mipmaps=0 " + path)
                             .c_str()),
                  0);
        const Bytes magick = Magick(path, "rgba");
        ASSERT_EQ(magick.size(), 32u * 16 * 4);
        // On the device's own S3TC, and decoded by the image routines without it.
        for (u8 s3tc : {1, 0})
        {
            device->caps.hasS3TC = s3tc;
            GFXTexture *texture = NewTexture();
            ASSERT_TRUE(texture->LoadDDS(String(path.c_str()))) << compression;
            // Without S3TC the decoded format follows the kind of file: DXT5 keeps its alpha as
            // RGBA, while DXT1 becomes plain RGB.
            EXPECT_EQ(texture->GetFormat(), s3tc ? (alpha ? kPixelFormatDXT5 : kPixelFormatDXT1)
                                                 : (alpha ? kPixelFormatRGBA : kPixelFormatRGB));
            // The file's first row is the picture's top row; so is the texture's.
            EXPECT_LE(MaxDifference(DrawLevel(texture->GetDeviceName(), 32, 16, 0), magick), 8)
                << compression << " s3tc " << (int)s3tc;
            texture->Release();
        }
        device->caps.hasS3TC = 1;
    }

    // DXT3 from blocks made here, against the image routines, with its level chain.
    // 32 x 8: 16 blocks, then 4, 2, and one for each of the three last levels.
    Bytes blocks = Pattern((16 + 4 + 2 + 3) * 16, 1, 1, 9);
    Bytes dds = DDSHeader("DDS ", 32, 8, 0x4, "DXT3", 0, 6, 16 * 16);
    dds.insert(dds.end(), blocks.begin(), blocks.end());
    device->caps.hasS3TC = 0;
    GFXTexture *texture = NewTexture();
    ASSERT_TRUE(texture->LoadDDS(String(Put("dxt3.dds", dds).c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGBA);
    Bytes decoded(32 * 8 * 4);
    // Only the first 16 blocks are read here, the largest level, because the levels follow one
    // another from large to small. The software path must match this exactly, and the device path
    // further down within the tolerance.
    ImageUtils::DecodeDXT3(32, 8, blocks.data(), decoded.data());
    EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 32, 8, 0), decoded);
    device->caps.hasS3TC = 1;
    ASSERT_TRUE(texture->LoadDDS(String(Data("Resources/Textures/dxt3.dds").c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatDXT3);
    EXPECT_EQ(texture->GetMipLevels(), 6);
    EXPECT_LE(MaxDifference(DrawLevel(texture->GetDeviceName(), 32, 8, 0), decoded), 8);
    texture->Release();
}

TEST_F(TextureReaders, DDSHeadersKindsAndMessages)
{
    // Uncompressed: 32 bits with alpha becomes format 3, 24 bits format 1, B and R exchanged.
    GFXTexture *texture = NewTexture();
    Bytes rgba = DDSHeader("DDS ", 8, 8, 0x41, nullptr, 32, 1, 0);
    const Bytes bgra = Pattern(8, 8, 4, 2);
    rgba.insert(rgba.end(), bgra.begin(), bgra.end());
    ASSERT_TRUE(texture->LoadDDS(String(Put("rgba.dds", rgba).c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGBA);
    Bytes swapped = bgra;
    // The file stores blue first and the texture red first, so bytes 0 and 2 of each pixel change
    // places while green and alpha stay.
    for (size_t i = 0; i < swapped.size(); i += 4)
        std::swap(swapped[i], swapped[i + 2]);
    EXPECT_EQ(ReadLevel(texture->GetDeviceName(), 8, 8, 0), swapped);
    Bytes rgb = DDSHeader("DDS ", 8, 8, 0x40, nullptr, 24, 1, 0);
    const Bytes bgr = Pattern(8, 8, 3, 4);
    rgb.insert(rgb.end(), bgr.begin(), bgr.end());
    ASSERT_TRUE(texture->LoadDDS(String(Put("rgb.dds", rgb).c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGB);
    EXPECT_TRUE(log.warnings.empty());

    // 32 bits without the alpha flag, and a wrong magic, are refused with their texts.
    Bytes noAlpha = DDSHeader("DDS ", 8, 8, 0x40, nullptr, 32, 1, 0);
    noAlpha.insert(noAlpha.end(), bgra.begin(), bgra.end());
    std::string path = Put("noalpha.dds", noAlpha);
    EXPECT_FALSE(texture->LoadDDS(String(path.c_str())));
    EXPECT_TRUE(
        log.Logged(kLogLoadSave,
                   "The file \"" + path + "\" doesn't appear to be R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5 !"));
    // 200 bytes is longer than magic and header together, so both readers fail on the magic and
    // not on the length, which has its own case below.
    path = Put("magic.dds", Bytes(200, 'x'));
    EXPECT_FALSE(texture->LoadDDS(String(path.c_str())));
    EXPECT_TRUE(
        log.Logged(kLogLoadSave, "The file \"" + path + "\" doesn't appear to be a valid .dds file !"));
    EXPECT_FALSE(texture->LoadDDZ(String(path.c_str())));
    EXPECT_TRUE(
        log.Logged(kLogLoadSave, "The file \"" + path + "\" doesn't appear to be a valid .ddz file !"));
    // Files shorter than the magic and header fail without a word.
    log.Clear();
    // 126 bytes, two short of the 128 that magic and header take.
    EXPECT_FALSE(texture->LoadDDS(String(Put("tiny.dds", Bytes(rgba.begin(), rgba.begin() + 126)).c_str())));
    EXPECT_TRUE(log.warnings.empty());

    // A 4 x 4 DXT1 loads with the small-size warning; the same data as DDZ says nothing.
    Bytes small = DDSHeader("DDS ", 4, 4, 0x4, "DXT1", 0, 1, 8);
    // A 4 x 4 picture in DXT1 is a single block of 8 bytes.
    const Bytes block = Pattern(8, 1, 1, 6);
    small.insert(small.end(), block.begin(), block.end());
    path = Put("small.dds", small);
    ASSERT_TRUE(texture->LoadDDS(String(path.c_str())));
    EXPECT_TRUE(log.Logged(
        kLogLoadSave, "The file \"" + path +
                          "\" has a width and/or height smaller than 8, this may crash on some systems"));
    Bytes ddz = DDSHeader("DDZ ", 4, 4, 0x4, "DXT1", 0, 1, 8);
    Bytes packed(64);
    uLongf packedSize = packed.size();
    // Only the data after the header is packed with zlib; the DDZ header itself stays plain.
    // packedSize goes in as the room in the buffer and comes back as the length used, so it sets
    // how much is appended.
    ASSERT_EQ(compress(packed.data(), &packedSize, block.data(), block.size()), Z_OK);
    ddz.insert(ddz.end(), packed.begin(), packed.begin() + packedSize);
    log.Clear();
    ASSERT_TRUE(texture->LoadDDZ(String(Put("small.ddz", ddz).c_str())));
    EXPECT_TRUE(log.warnings.empty());
    Bytes decoded(4 * 4 * 3);
    ImageUtils::DecodeDXT1(4, 4, block.data(), decoded.data());
    EXPECT_LE(MaxDifference(Narrow(DrawLevel(texture->GetDeviceName(), 4, 4, 0), 3), decoded), 8);
    // Data that does not inflate fails without a word.
    ddz.back() ^= 0xFF;
    // Both changed bytes lie in the four-byte checksum that ends a zlib stream. The packed block
    // is untouched, so the load fails only because inflating reports the mismatch.
    ddz[ddz.size() - 3] ^= 0xFF;
    EXPECT_FALSE(texture->LoadDDZ(String(Put("broken.ddz", ddz).c_str())));
    EXPECT_TRUE(log.warnings.empty());
    texture->Release();
}

TEST_F(TextureReaders, DDSLevelsNeverReachPastTheirData)
{
    // A 4 x 4 DXT1 with three levels needs three whole blocks, though "twice level 0" says
    // 16 bytes; a file holding two blocks gets two levels, one whose second block is cut
    // short one level.
    RecordingTextureBackEnd recorder;
    // The recorder keeps the level count and bytes of each creation, which shows exactly how much
    // data the reader passes on.
    device->SetTextureBackEnd(&recorder);
    const Bytes blocks = Pattern(24, 1, 1, 8);
    // The header asks for 3 levels each time. 4x4, 2x2 and 1x1 take one 8-byte block each, so the
    // level count is the number of whole blocks: 12 bytes give 1 level and the 4 left over are
    // dropped.
    struct Case
    {
        u32 dataBytes;
        u32 levels;
    } cases[] = {{24, 3}, {16, 2}, {12, 1}, {8, 1}};
    GFXTexture *texture = NewTexture();
    for (const Case &c : cases)
    {
        recorder.creations.clear();
        Bytes dds = DDSHeader("DDS ", 4, 4, 0x4, "DXT1", 0, 3, 8);
        dds.insert(dds.end(), blocks.begin(), blocks.begin() + c.dataBytes);
        ASSERT_TRUE(texture->LoadDDS(String(Put("levels.dds", dds).c_str()))) << c.dataBytes;
        ASSERT_EQ(recorder.creations.size(), 1u);
        EXPECT_EQ(recorder.creations[0].levels, c.levels) << c.dataBytes;
        EXPECT_EQ(recorder.creations[0].data, Bytes(blocks.begin(), blocks.begin() + c.levels * 8))
            << c.dataBytes;
    }
    // Data that ends before the first level is refused, stored or inflated: a header of a
    // few bytes asking for the device's largest DXT5 picture makes nothing.
    const u32 side = device->caps.maxTextureSize;
    // Most rows sit just below what is needed: 4x4 DXT1 takes 8 bytes and gets 7, and 8x8 DXT5
    // takes four 16-byte blocks, 64 bytes, and gets 63. The rows with 90 bytes pair a tiny file
    // with the largest size the device allows.
    struct Short
    {
        const char *magic;
        u32 width, height;
        const char *fourCC;
        u32 dataBytes;
    } shorts[] = {{"DDS ", 4, 4, "DXT1", 0},  {"DDS ", 4, 4, "DXT1", 7},
                  {"DDS ", 8, 8, "DXT5", 63}, {"DDS ", side, side, "DXT5", 90},
                  {"DDZ ", 4, 4, "DXT1", 7},  {"DDZ ", side, side, "DXT5", 90}};
    for (const Short &c : shorts)
    {
        recorder.creations.clear();
        log.Clear();
        Bytes file = DDSHeader(c.magic, c.width, c.height, 0x4, c.fourCC, 0, 1, 8);
        // The pattern has only 24 bytes, so no more than that is copied and the rest is filled up
        // with 0x5A.
        Bytes data(blocks.begin(), blocks.begin() + std::min<u32>(c.dataBytes, 24));
        data.resize(c.dataBytes, 0x5A);
        if (c.magic[2] == 'Z')
        {
            // The short data is packed correctly, so it inflates without error and the refusal
            // must come from comparing the inflated size with the picture.
            Bytes packed(data.size() + 64);
            uLongf packedSize = packed.size();
            ASSERT_EQ(compress(packed.data(), &packedSize, data.data(), data.size()), Z_OK);
            data.assign(packed.begin(), packed.begin() + packedSize);
        }
        file.insert(file.end(), data.begin(), data.end());
        const std::string path = Put(c.magic[2] == 'Z' ? "short.ddz" : "short.dds", file);
        const String name(path.c_str());
        EXPECT_FALSE(c.magic[2] == 'Z' ? texture->LoadDDZ(name) : texture->LoadDDS(name)) << c.dataBytes;
        EXPECT_TRUE(log.Logged(kLogLoadSave, "DDS data ends before the image (" + std::to_string(c.width) +
                                                 "x" + std::to_string(c.height) + ") : '" + path + "'"))
            << c.magic << c.width << " " << c.dataBytes;
        EXPECT_TRUE(recorder.creations.empty());
    }
    // Sizes beyond 16 bits or the device's maximum are refused, not cut.
    Bytes huge = DDSHeader("DDS ", 65536 + 4, 4, 0x4, "DXT1", 0, 1, 8);
    huge.insert(huge.end(), blocks.begin(), blocks.end());
    recorder.creations.clear();
    EXPECT_FALSE(texture->LoadDDS(String(Put("huge.dds", huge).c_str())));
    huge = DDSHeader("DDS ", device->caps.maxTextureSize * 2, 4, 0x4, "DXT1", 0, 1, 8);
    huge.insert(huge.end(), blocks.begin(), blocks.end());
    EXPECT_FALSE(texture->LoadDDS(String(Put("huge.dds", huge).c_str())));
    EXPECT_TRUE(recorder.creations.empty());
    texture->Release();
}

TEST_F(TextureReaders, PVRAndETC)
{
    // PVRTC 4 bits with alpha (type 25) becomes format 21 on a device with PVRTC.
    const Bytes data = Pattern(32 * 2, 1, 1, 2);
    const std::string pvr = Put("rock.pvr", PVRFile(8, 8, 1, 25, 0xFF, data));
    GFXTexture *texture = NewTexture();
    // This device has none: the file is skipped without a word.
    ASSERT_FALSE(device->caps.hasPVRTC);
    EXPECT_FALSE(texture->LoadPVR(String(pvr.c_str())));
    EXPECT_TRUE(log.warnings.empty());
    RecordingTextureBackEnd recorder;
    // The real device has no PVRTC, so the recorder receives the textures while the capability is
    // switched on. Both are put back before the ETC part, which draws on the real device.
    device->SetTextureBackEnd(&recorder);
    device->caps.hasPVRTC = 1;
    ASSERT_TRUE(texture->LoadPVR(String(pvr.c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatPVRTC4RGBA);
    EXPECT_EQ(texture->GetMipLevels(), 2);
    ASSERT_EQ(recorder.creations.size(), 1u);
    EXPECT_EQ(recorder.creations[0].data, data);
    // The other types and the messages.
    struct Case
    {
        u32 type, alpha;
        u8 format;
    } cases[] = {
        {12, 0, kPixelFormatPVRTC2RGB}, {24, 1, kPixelFormatPVRTC2RGBA}, {13, 0, kPixelFormatPVRTC4RGB}};
    for (const Case &c : cases)
    {
        ASSERT_TRUE(texture->LoadPVR(String(Put("t.pvr", PVRFile(8, 8, 0, c.type, c.alpha, data)).c_str())));
        EXPECT_EQ(texture->GetFormat(), c.format) << c.type;
    }
    std::string path = Put("tag.pvr", PVRFile(8, 8, 0, 25, 0, data, "PVR?"));
    EXPECT_FALSE(texture->LoadPVR(String(path.c_str())));
    EXPECT_TRUE(
        log.Logged(kLogLoadSave, "The file \"" + path + "\" doesn't appear to be a valid .pvr file !"));
    // 0x36 is the type the ETC files below carry. Each reader is given the other's type once,
    // because both formats share the same header and only the type tells them apart.
    path = Put("type.pvr", PVRFile(8, 8, 0, 0x36, 0, data));
    EXPECT_FALSE(texture->LoadPVR(String(path.c_str())));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "The file \"" + path +
                                             "\" doesn't appear to be compressed using PVRTC2 or PVRTC4 !"));
    device->SetTextureBackEnd(nullptr);
    device->caps.hasPVRTC = 0;

    // ETC1: etc1tool's blocks in the legacy header, on this device's own ETC1.
    ASSERT_TRUE(device->caps.hasETC1) << "Mesa offers ETC1";
    const Bytes picture = Pattern(16, 8, 3, 13);
    const std::string raw = Put("etc.rgb", picture);
    const std::string png = Data("Resources/Textures/etc.png");
    const std::string pkm = Data("Resources/Textures/etc.pkm");
    const std::string decodedPng = Data("Resources/Textures/etc_decoded.png");
    // The blocks alone for the texture; the same with etc1tool's header for its decoding.
    ASSERT_EQ(
        system(("convert -size 16x8 -depth 8 rgb:" + raw + " " + png + " && etc1tool " + png +
                " --encodeNoHeader -o " + pkm + " >/dev/null && etc1tool " + png + " --encode -o " + pkm +
                ".hdr >/dev/null && etc1tool " + pkm + ".hdr --decode -o " + decodedPng + " >/dev/null")
                   .c_str()),
        0);
    const Bytes blocks = ReadBytes(pkm);
    // 16 x 8 pixels are 4 x 2 blocks of 8 bytes. Any other size would mean that the tool had
    // written its own header in front.
    ASSERT_EQ(blocks.size(), 4u * 2 * 8);
    const Bytes reference = Magick(decodedPng, "rgb");
    ASSERT_EQ(reference.size(), 16u * 8 * 3);
    path = Put("stone.etc", PVRFile(16, 8, 0, 0x36, 0, blocks));
    ASSERT_TRUE(texture->LoadETC(String(path.c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatETC1);
    // No tolerance here, unlike DXT: the drawn pixels must equal etc1tool's decoding exactly.
    EXPECT_EQ(Narrow(DrawLevel(texture->GetDeviceName(), 16, 8, 0), 3), reference);
    path = Put("bad.etc", PVRFile(16, 8, 0, 25, 0, blocks));
    EXPECT_FALSE(texture->LoadETC(String(path.c_str())));
    EXPECT_TRUE(
        log.Logged(kLogLoadSave, "The file \"" + path + "\" doesn't appear to be compressed using ETC1 !"));
    path = Put("badtag.etc", PVRFile(16, 8, 0, 0x36, 0, blocks, "XXXX"));
    EXPECT_FALSE(texture->LoadETC(String(path.c_str())));
    EXPECT_TRUE(
        log.Logged(kLogLoadSave, "The file \"" + path + "\" doesn't appear to be a valid .etc file !"));
    texture->Release();
}

TEST_F(TextureReaders, JPEGDecodesOnItsThreadAndTheFactoryCompletesIt)
{
    const std::string path = Data("Resources/Textures/Photo.jpg");
    // Writing any file creates the texture folder, which convert needs because it does not make
    // directories itself.
    ASSERT_TRUE(WriteData("Resources/Textures/keep", ""));
    ASSERT_EQ(system(("convert -size 1000x600 gradient:'#ff0000-#0000ff' -quality 90 " + path).c_str()), 0);
    ResourceFactory *factory = kernel->GetResourceFactory();
    GFXTexture *texture = static_cast<GFXTexture *>(factory->GetResource(kResourceTexture, String("Photo")));
    ASSERT_NE(texture, nullptr);
    // Nothing is made before the factory completes it on the main thread.
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(factory->GetPendingResourceCount(), 1u);
    // Each call completes what has finished decoding and returns how many are still pending. The
    // body therefore runs only while the picture is unfinished, and the format must still be 0
    // there.
    while (factory->ReleasePendingResources() != 0)
    {
        EXPECT_EQ(texture->GetFormat(), 0);
        usleep(1000);
    }
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGB);
    EXPECT_EQ(texture->GetWidth(), 1024);
    EXPECT_EQ(texture->GetHeight(), 1024);
    // 1024 halves ten times down to 1, which makes eleven levels.
    EXPECT_EQ(texture->GetMipLevels(), 11);
    EXPECT_EQ(texture->GetRefCount(), 1u) << "the factory gave its reference back";
    // The picture stretched to 1024 x 1024, as the image routines decode it.
    const Bytes file = ReadBytes(path);
    Bytes expected(1024 * 1024 * 3);
    // The target size goes into the decoder, so it does the stretching itself: 1000 and 600 both
    // go up to 1024.
    ASSERT_TRUE(ImageUtils::DecodeJPG(file.data(), (u32)file.size(), 1024, 1024, expected.data()));
    EXPECT_EQ(Narrow(ReadLevel(texture->GetDeviceName(), 1024, 1024, 0), 3), expected);
    // The bottom row is blue, the top one red.
    EXPECT_GT(expected[2], 200);
    EXPECT_GT(expected[1023 * 1024 * 3], 200);

    // Unload waits for a decode in progress, then releases what it made.
    ASSERT_TRUE(texture->LoadJPG(String(path.c_str())));
    texture->Unload();
    EXPECT_FALSE(texture->IsDecoding());
    EXPECT_EQ(texture->GetFormat(), 0);
    EXPECT_EQ(texture->GetDeviceName(), 0u);
    EXPECT_EQ(factory->ReleasePendingResources(), 0u);

    // Without a thread the picture decodes at once.
    Thread::FailNextStarts(1);
    ASSERT_TRUE(texture->LoadJPG(String(path.c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGB);
    EXPECT_FALSE(texture->IsDecoding());
    // Not a JPEG: refused without a word.
    log.Clear();
    EXPECT_FALSE(texture->LoadJPG(String(Put("not.jpg", Bytes(100, 0x12)).c_str())));
    EXPECT_TRUE(log.warnings.empty());
    texture->Release();
}

TEST_F(TextureReaders, LoadFileChoosesByTheLastThreeCharacters)
{
    Bytes tga(18, 0);
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 24;
    tga.insert(tga.end(), {1, 2, 3});
    // The mixed case in the name checks that the extension is compared without regard to case.
    const std::string path = Put("Mixed.Tga", tga);
    GFXTexture *texture = NewTexture();
    EXPECT_TRUE(texture->LoadFile(String(path.c_str())));
    EXPECT_EQ(texture->GetFormat(), kPixelFormatRGB);
    // The content is the same valid TGA as before, so only the name can cause the refusal.
    EXPECT_FALSE(texture->LoadFile(String(Put("Mixed.png", tga).c_str())));
    EXPECT_TRUE(log.Logged(kLogLoadSave, "Unknown texture file format"));
    EXPECT_FALSE(texture->LoadFile(String(Put("x.tpl", tga).c_str())));
    EXPECT_FALSE(texture->LoadFile(String(Put("x.bmp", tga).c_str())));
    // An empty name has no three last characters to look at and must simply fail.
    EXPECT_FALSE(texture->LoadFile(String("")));
    texture->Release();
}
