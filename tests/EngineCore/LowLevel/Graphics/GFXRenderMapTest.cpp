// GFXRenderMap: its file, the sizing rule, the textures and framebuffer it makes, what it
// does on a device without framebuffers, and each failure with its log line.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"

namespace
{
// Fixture for the render map tests. The file tests write bytes and compare what Save and Load make
// of them. The device tests take a map from NewMap, call Recreate or Resize, then read its
// texture, depth texture, framebuffer and the captured log.
class GFXRenderMapTest : public TextureFixture
{
  protected:
    // The caller holds the returned reference and has to Release it. Width and height are the
    // desired size, the upper limit that Resize clamps to.
    GFXRenderMap *NewMap(u16 width = 256, u16 height = 256)
    {
        GFXRenderMap *map = static_cast<GFXRenderMap *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourceRenderMap));
        // An ASSERT needs a function that returns void, so this one uses EXPECT and a null check,
        // and a failed creation comes back as null.
        EXPECT_NE(map, nullptr);
        if (map)
        {
            map->SetWidth(width);
            map->SetHeight(height);
        }
        return map;
    }
    // Counts the resize lines logged since the last log.Clear(), which tells a real resize from a
    // call that found nothing to do.
    size_t Resizes() const
    {
        size_t n = 0;
        for (const auto &entry : log.channels)
            n += entry.first == kLogRendering && entry.second.rfind("Resized RenderMap", 0) == 0;
        return n;
    }
};

// Refuses depth textures and depth render buffers, makes every colour texture.
class NoDepthBackEnd : public RecordingTextureBackEnd
{
  public:
    u32 CreateTexture(u8 format, u32 width, u32 height, u32 levels, const void *pixels) override
    {
        // The base class still handles the request, so a refused texture passes through it too;
        // only the returned name turns into 0, which the caller takes as failure.
        const u32 name = RecordingTextureBackEnd::CreateTexture(format, width, height, levels, pixels);
        return format >= 14 && format <= 17 ? 0 : name;
    }
    u32 CreateRenderBuffer(u32, u32) override { return 0; }
};

// Lowest byte first, cut to the given number of bytes: 1000 is 0x03E8, so two bytes give E8 03.
std::string LittleEndian(u32 value, u32 bytes)
{
    std::string out;
    for (u32 i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}
} // namespace

TEST_F(GFXRenderMapTest, TheFileHoldsTheReservedWordAndTheSizeAndRoundTrips)
{
    ASSERT_TRUE(WriteData("Resources/RenderMaps/folder", ""));
    GFXRenderMap *map = static_cast<GFXRenderMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourceRenderMap, String("Mirror")));
    ASSERT_NE(map, nullptr);
    // A new map starts at 256x256 before any setter or load.
    EXPECT_EQ(map->GetWidth(), 256);
    EXPECT_EQ(map->GetHeight(), 256);
    map->SetWidth(1000);
    map->SetHeight(300);
    ASSERT_TRUE(map->Save());
    const std::string bytes = ReadData("Resources/RenderMaps/Mirror.rmp");
    // Eight bytes follow the header. The reserved word is 0 for a map that never loaded one.
    EXPECT_EQ(bytes, Header("NcX", 1) + LittleEndian(0, 4) + LittleEndian(1000, 2) + LittleEndian(300, 2));
    map->Release();

    ASSERT_TRUE(WriteData("Resources/RenderMaps/Copy.rmp", Header("NcX", 1) + LittleEndian(0xA1B2C3D4u, 4) +
                                                               LittleEndian(640, 2) + LittleEndian(48, 2)));
    GFXRenderMap *copy = static_cast<GFXRenderMap *>(
        kernel->GetResourceFactory()->CreateResource(kResourceRenderMap, String("Copy")));
    ASSERT_TRUE(copy->Load());
    // A reserved word other than 0 survives loading as it is, and loading does not mark the map
    // modified.
    EXPECT_EQ(copy->GetReserved(), 0xA1B2C3D4u);
    EXPECT_EQ(copy->GetWidth(), 640);
    EXPECT_EQ(copy->GetHeight(), 48);
    EXPECT_FALSE(copy->IsModified());
    // A file cut inside the size loads nothing.
    ASSERT_TRUE(WriteData("Resources/RenderMaps/Copy.rmp", Header("NcX", 1) + LittleEndian(0, 4) + "\x01"));
    // After the reserved word only one byte is left, half of the width.
    EXPECT_FALSE(copy->Load());
    // The failed load leaves the 640 of the load before it.
    EXPECT_EQ(copy->GetWidth(), 640);
    copy->Release();
}

TEST_F(GFXRenderMapTest, AFileAskingForMoreThanTheLargestSideIsLoweredWithAWarning)
{
    // 16 bytes asked for 65535 x 65000: recreating the map made 16384-pixel colour and depth
    // textures, two gigabytes.
    const struct
    {
        // Each side is lowered on its own: 4097x16 becomes 4096x16. Exactly 4096 is still allowed
        // and gives no warning.
        u16 width, height, loadedWidth, loadedHeight;
        bool warns;
    } cases[] = {{65535, 65000, 4096, 4096, true},
                 {4097, 16, 4096, 16, true},
                 {8, 60000, 8, 4096, true},
                 {4096, 4096, 4096, 4096, false},
                 {1000, 300, 1000, 300, false}};
    for (const auto &c : cases)
    {
        // Every case rewrites the same file, so the map is made anew for each and released at the
        // end of the pass.
        ASSERT_TRUE(WriteData("Resources/RenderMaps/Big.rmp", Header("NcX", 1) + LittleEndian(0, 4) +
                                                                  LittleEndian(c.width, 2) +
                                                                  LittleEndian(c.height, 2)));
        log.Clear();
        GFXRenderMap *map = static_cast<GFXRenderMap *>(
            kernel->GetResourceFactory()->CreateNamedResource(kResourceRenderMap, String("Big"), false));
        ASSERT_TRUE(map->Load());
        EXPECT_EQ(map->GetWidth(), c.loadedWidth) << c.width;
        EXPECT_EQ(map->GetHeight(), c.loadedHeight) << c.height;
        // The line quotes the size found in the file, not the lowered one.
        const std::string line = "Render map 'Big' asks for " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + " pixels, lowered to at most 4096 a side";
        EXPECT_EQ(log.Logged(kLogLoadSave, line), c.warns) << line;
        // One warning covers both sides, as with 65535x65000.
        EXPECT_EQ(log.warnings.size(), c.warns ? 1u : 0u);
        map->Release();
    }
}

TEST_F(GFXRenderMapTest, ResizeMakesASquarePowerOfTwoWithinTheDesiredSize)
{
    // The request goes down to powers of two; the desired size clamps it as it is.
    const struct
    {
        u16 width, height;
        // The smaller clamped side is used for both. 300x1000 goes down to 256x512, the desired
        // 512x128 clamps that to 256x128, and the side is 128. A request of 0 ends as 1, and a
        // desired 100 stays 100 although it is no power of two.
        u32 requestWidth, requestHeight, side;
    } cases[] = {{256, 256, 1024, 600, 256},
                 {1024, 1024, 1024, 600, 512},
                 {256, 256, 0, 0, 1},
                 {512, 128, 300, 1000, 128},
                 {100, 100, 4096, 4096, 100}};
    for (const auto &c : cases)
    {
        log.Clear();
        GFXRenderMap *map = NewMap(c.width, c.height);
        ASSERT_TRUE(map->Resize(c.requestWidth, c.requestHeight));
        ASSERT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetTexture()->GetWidth(), c.side) << c.width << " " << c.requestWidth;
        EXPECT_EQ(map->GetTexture()->GetHeight(), c.side);
        EXPECT_EQ(map->GetTexture()->GetUsage(), 2);
        ASSERT_NE(map->GetDepthTexture(), nullptr);
        EXPECT_EQ(map->GetDepthTexture()->GetWidth(), c.side);
        EXPECT_NE(map->GetFramebuffer(), 0u);
        const std::string line = "Resized RenderMap : " + std::to_string(c.side) + "x" +
                                 std::to_string(c.side) + " (desired : " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + ")";
        EXPECT_TRUE(log.Logged(kLogRendering, line)) << line;
        EXPECT_TRUE(log.warnings.empty());
        map->Release();
    }
}

TEST_F(GFXRenderMapTest, RecreatingTheSameSizeMakesNothingNew)
{
    GFXRenderMap *map = NewMap(128, 128);
    ASSERT_TRUE(map->Recreate());
    GFXTexture *first = map->GetTexture();
    const u32 framebuffer = map->GetFramebuffer();
    // Taken after the first Recreate, so an equal count later shows that the second call neither
    // made nor leaked a texture.
    const u32 textures = device->GetLiveTextureCount();
    ASSERT_TRUE(map->Recreate());
    EXPECT_EQ(map->GetTexture(), first);
    EXPECT_EQ(map->GetFramebuffer(), framebuffer);
    EXPECT_EQ(device->GetLiveTextureCount(), textures);
    EXPECT_EQ(Resizes(), 1u);
    // Another size makes new ones, and the old framebuffer goes.
    ASSERT_TRUE(map->Resize(64, 64));
    EXPECT_EQ(map->GetTexture()->GetWidth(), 64);
    EXPECT_EQ(Resizes(), 2u);
    // Counted on the device: the new framebuffer has replaced the old one instead of joining it.
    EXPECT_EQ(device->GetFramebuffers().names.count, 1u);
    map->Release();
    // The map owns its framebuffer, so the last Release takes it off the device.
    EXPECT_EQ(device->GetFramebuffers().names.count, 0u);
}

TEST_F(GFXRenderMapTest, AViewDrawnIntoTheFramebufferReadsBackFromTheColourTexture)
{
    GFXRenderMap *map = NewMap(32, 32);
    ASSERT_TRUE(map->Recreate());
    ASSERT_TRUE(device->BindFramebuffer(map->GetFramebuffer()));
    ASSERT_TRUE(device->Begin2D(true, 1.0f));
    device->Clear(true, true, false, true, 0x000000FFu, true, true, true, true);
    // The right half in the colour the programs double back: 0x40 draws as 0x80.
    const Vector2 min = {0.0f, -1.0f}, max = {1.0f, 1.0f};
    // The quad spans x from 0 to 1 and the full height, which is pixel columns 16 to 31 of 32.
    // Green is 0x20 and reads back as 0x40.
    ASSERT_TRUE(device->Draw2DQuad(&min, &max, 0, true, 0x40201000u | 0xFF, 0, nullptr, 0, 0, 0, 0, 0, 0, 1,
                                   1, true, true, false));
    device->End2D();
    // Flushed while the map's framebuffer is still bound; the pixels are read after it is unbound.
    GFXDeviceState::GetCurrent()->Flush();
    ASSERT_TRUE(device->UnbindFramebuffer());
    const Bytes pixels = ReadLevel(map->GetTexture()->GetDeviceName(), 32, 32, 0);
    ASSERT_EQ(pixels.size(), 32u * 32u * 4u);
    for (u32 y = 0; y < 32; ++y)
        for (u32 x = 0; x < 32; ++x)
        {
            // Four bytes a pixel, row by row: x 16, y 3 starts at byte 448.
            const u8 *p = &pixels[(y * 32 + x) * 4];
            const int red = x >= 16 ? 0x80 : 0;
            ASSERT_NEAR(p[0], red, 1) << x << "," << y;
            ASSERT_NEAR(p[1], x >= 16 ? 0x40 : 0, 1);
        }
    map->Release();
}

TEST_F(GFXRenderMapTest, WithoutFramebuffersTheMapKeepsOnlyItsColourTexture)
{
    // Switched off before the map is made and put back at the end. A device without framebuffers
    // is no failure: Resize returns true and warns of nothing.
    device->caps.hasFramebuffers = 0;
    GFXRenderMap *map = NewMap();
    ASSERT_TRUE(map->Resize(1024, 600));
    EXPECT_EQ(map->GetTexture()->GetWidth(), 256);
    EXPECT_EQ(map->GetDepthTexture(), nullptr);
    EXPECT_EQ(map->GetFramebuffer(), 0u);
    EXPECT_TRUE(log.warnings.empty());
    map->Release();
    device->caps.hasFramebuffers = 1;
}

TEST_F(GFXRenderMapTest, FailuresLogTheirLinesAndKeepWhatWorks)
{
    // No depth texture: a warning, true, no framebuffer.
    NoDepthBackEnd noDepth;
    device->SetTextureBackEnd(&noDepth);
    // With and without depth textures the result must be the same, since the back end refuses
    // depth render buffers as well.
    for (u8 depthTextures : {1, 0})
    {
        log.Clear();
        device->caps.hasDepthTextures = depthTextures;
        GFXRenderMap *map = NewMap(64, 64);
        EXPECT_TRUE(map->Recreate());
        EXPECT_NE(map->GetTexture(), nullptr);
        EXPECT_EQ(map->GetDepthTexture(), nullptr);
        EXPECT_EQ(map->GetFramebuffer(), 0u);
        EXPECT_TRUE(log.Logged(kLogRendering, "Could not create RenderMap depth texture"))
            << int(depthTextures);
        map->Release();
    }
    device->caps.hasDepthTextures = 1;

    // Textures GL does not know cannot make a framebuffer.
    log.Clear();
    RecordingTextureBackEnd fake;
    // Replaces noDepth on the device. Both back ends are locals, so each has to stay alive while
    // it is set.
    device->SetTextureBackEnd(&fake);
    GFXRenderMap *map = NewMap(64, 64);
    EXPECT_TRUE(map->Recreate());
    EXPECT_EQ(map->GetFramebuffer(), 0u);
    // The depth texture is not kept without a framebuffer, yet Recreate still returns true because
    // the colour texture exists.
    EXPECT_EQ(map->GetDepthTexture(), nullptr);
    EXPECT_TRUE(log.Logged(kLogRendering, "Could not create RenderMap RTT object"));
    map->Release();

    // No colour texture: false.
    fake.accept = false;
    // The colour texture is the one part Recreate cannot do without.
    map = NewMap(64, 64);
    EXPECT_FALSE(map->Recreate());
    map->Release();
    // Takes the local back end off the device before it goes out of scope, after the last map that
    // used it is released.
    device->SetTextureBackEnd(nullptr);

    log.Clear();
    Memory::FailNextAllocations(1);
    Resource *none = kernel->GetResourceFactory()->CreateTemporaryResource(kResourceRenderMap);
    // Disarms the forced failure before the checks, so that it cannot hit a later allocation.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(log.Logged(kLogNone, "Not enough memory to allocate render map."));
}
