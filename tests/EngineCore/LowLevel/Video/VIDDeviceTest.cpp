// The video capture front end: this platform's failing capture, the settings, texture
// users and the capture texture, frames into a pixel map, and the frame converters.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/TextureTestSupport.h"
#include "Platform/PlatformCapture.h"

namespace
{
// A camera that gives frames of a fixed size whose pixels count up from `first`.
class TestCaptureSource : public PlatformCaptureSource
{
  public:
    // The size and rate asked for are ignored, so the frame size comes from the `width` and
    // `height` fields alone. Opening succeeds each time, and a test sees it through `opens` and
    // `lastDevice`.
    bool Open(u8 device, u16, u16, u8) override
    {
        ++opens;
        lastDevice = device;
        open = true;
        return true;
    }
    void Close() override
    {
        ++closes;
        open = false;
    }
    // The size is written even while the camera is closed; only the result tells whether it is
    // open.
    bool GetFrameSize(u16 &w, u16 &h) override
    {
        w = width;
        h = height;
        return open;
    }
    // Writes width x height x 4 bytes with no padding between rows, so the destination needs that
    // much room.
    bool GetFrame(u8 *destination) override
    {
        for (u32 i = 0; i < (u32)width * height; ++i)
        {
            // On a little-endian machine 0x11223300 lands as the bytes 00 33 22 11, so red is the
            // byte that counts up.
            const u32 value = first + i;
            std::memcpy(destination + i * 4, &value, 4);
        }
        ++frames;
        return open;
    }
    u16 width = 4, height = 3;
    // The low byte starts at 0, so the twelve pixels of a 4 x 3 frame run to 0x1122330B without a
    // carry into the next byte.
    u32 first = 0x11223300;
    bool open = false;
    int opens = 0, closes = 0, frames = 0;
    u8 lastDevice = 0xFF;
};

// Lends `camera` to the device in the tests that need one. The camera is a member of the fixture,
// so the device must let go of it before the fixture is destroyed.
class VIDDeviceTest : public TextureFixture
{
  protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        video = DeviceContext::Get().videoDevice;
    }
    void TearDown() override
    {
        // Detaches the camera while it still exists, and before the base fixture takes down what
        // the device runs on.
        video->SetCaptureSource(nullptr);
        TextureFixture::TearDown();
    }
    // Gives a pixel map of the asked size, or null when it cannot be created or resized. The
    // caller holds the reference and must call Release.
    GFXPixelMap *NewPixelMap(u16 w, u16 h)
    {
        GFXPixelMap *map = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(kResourcePixelMap));
        if (map && !map->Resize(w, h))
        {
            map->Release();
            return nullptr;
        }
        return map;
    }
    VIDDevice *video = nullptr;
    TestCaptureSource camera;
};

TEST_F(VIDDeviceTest, WithoutACameraEveryCaptureFailsCleanly)
{
    EXPECT_EQ(video->GetCaptureDeviceList().count, 0);
    GFXPixelMap *map = NewPixelMap(8, 8);
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(video->StartCaptureToPixelMap(map));
    // Starting from 7 shows that the failing call itself writes the zeros.
    u16 w = 7, h = 7;
    EXPECT_FALSE(video->GetCaptureSize(w, h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(video->AddCaptureTextureUser());
    EXPECT_EQ(video->GetCaptureTexture(), nullptr) << "a HUD camera view shows no texture";
    // A user whose capture did not open is not counted, so there is nothing to release.
    EXPECT_EQ(video->GetCaptureTextureUserCount(), 0u);
    map->Release();
}

TEST_F(VIDDeviceTest, SettingsAndTheirReset)
{
    // A rate of 0 reads back as 1. The reset below must therefore change the rate as well, from 1
    // to 15.
    video->SetCaptureRate(0);
    EXPECT_EQ(video->GetCaptureRate(), 1);
    video->SetCaptureWidth(640);
    video->SetCaptureHeight(480);
    video->SetActiveCaptureDevice(2);
    video->StopCaptureAndReset();
    EXPECT_EQ(video->GetCaptureWidth(), 320);
    EXPECT_EQ(video->GetCaptureHeight(), 240);
    EXPECT_EQ(video->GetCaptureRate(), 15);
    EXPECT_EQ(video->GetActiveCaptureDevice(), 0);
    // Of the fourteen characters, the list keeps the first seven.
    video->SetCaptureDeviceName(3, "LongCameraName");
    EXPECT_STREQ(video->GetCaptureDeviceList().names[3], "LongCam");
}

TEST_F(VIDDeviceTest, TextureUsersHoldTheCaptureOpen)
{
    video->SetCaptureSource(&camera);
    // The device is chosen before the first user arrives, because that user's arrival opens the
    // camera with it.
    video->SetActiveCaptureDevice(1);
    ASSERT_TRUE(video->AddCaptureTextureUser());
    EXPECT_EQ(camera.lastDevice, 1);
    video->SetActiveCaptureDevice(3);
    EXPECT_EQ(video->GetActiveCaptureDevice(), 1) << "ignored during a capture";
    ASSERT_TRUE(video->AddCaptureTextureUser());
    // The second user shares the open capture. Only the release that brings the count back to zero
    // closes the camera.
    EXPECT_EQ(camera.opens, 1);
    video->ReleaseCaptureTextureUser();
    EXPECT_TRUE(video->IsCapturing());
    video->ReleaseCaptureTextureUser();
    EXPECT_FALSE(video->IsCapturing());
    EXPECT_EQ(camera.closes, 1);

    // A targeted pixel map keeps the capture through the last release.
    GFXPixelMap *map = NewPixelMap(8, 8);
    ASSERT_TRUE(video->AddCaptureTextureUser());
    ASSERT_TRUE(video->StartCaptureToPixelMap(map));
    video->ReleaseCaptureTextureUser();
    EXPECT_TRUE(video->IsCapturing());
    // With no users left, the map alone keeps the capture going until this call. Stopping comes
    // before the map's release, so the capture has ended by the time the test gives up its
    // reference.
    video->StopCapture();
    EXPECT_FALSE(video->IsCapturing());
    map->Release();
}

TEST_F(VIDDeviceTest, TheCaptureTextureIsThePowerOfTwoAboveTheCaptureSize)
{
    video->SetCaptureSource(&camera);
    const struct
    {
        // Each side becomes the next power of two strictly above it, so 256 gives 512 and 1 gives
        // 2. An empty frame still gets a 2 x 2 texture.
        u16 width, height, textureWidth, textureHeight;
    } cases[] = {{320, 240, 512, 256}, {256, 1, 512, 2}, {0, 0, 2, 2}};
    RecordingTextureBackEnd backEnd;
    for (const auto &c : cases)
    {
        camera.width = c.width;
        camera.height = c.height;
        ASSERT_TRUE(video->AddCaptureTextureUser());
        device->SetTextureBackEnd(&backEnd);
        backEnd.creations.clear();
        backEnd.updates.clear();
        GFXTexture *texture = video->GetCaptureTexture();
        // Taken out before the ASSERT below, whose early return would destroy the local recorder
        // while the device still used it.
        device->SetTextureBackEnd(nullptr);
        ASSERT_NE(texture, nullptr) << c.width;
        EXPECT_EQ(texture->GetWidth(), c.textureWidth) << c.width;
        EXPECT_EQ(texture->GetHeight(), c.textureHeight) << c.width;
        if (c.width && c.height)
        {
            ASSERT_EQ(backEnd.updates.size(), 1u);
            // The upload covers the frame only: 320 x 240 pixels of the 512 x 256 texture.
            EXPECT_EQ(backEnd.updates[0].width, c.width);
            EXPECT_EQ(backEnd.updates[0].height, c.height);
        }
        video->ReleaseCaptureTextureUser();
        EXPECT_EQ(video->GetCaptureTexture(), nullptr);
    }
}

TEST_F(VIDDeviceTest, ThePixelMapReceivesFramesAtTheCaptureRateInItsCorner)
{
    video->SetCaptureSource(&camera);
    GFXPixelMap *map = NewPixelMap(8, 8);
    ASSERT_TRUE(video->StartCaptureToPixelMap(map));
    // At 50 frames a second the period is 20 ms. The second Update falls inside it and takes no
    // frame; the 25 ms sleep carries the third past it.
    video->SetCaptureRate(50);
    video->Update();
    // Counted after the first Update, so the test does not depend on how many frames the start
    // took.
    const int first = camera.frames;
    video->Update();
    EXPECT_EQ(camera.frames, first) << "one per period";
    usleep(25000);
    video->Update();
    EXPECT_EQ(camera.frames, first + 1);
    ASSERT_TRUE(map->Lock());
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 8; ++x)
        {
            // The frame's bytes R, G, B, A as the map packs them, red in the high byte.
            const u32 expected = x < 4 && y < 3 ? __builtin_bswap32(camera.first + y * 4 + x) : 0;
            // Pixel (1, 2) is number 9 of the frame: 0x11223309, which the map holds as
            // 0x09332211. Outside the 4 x 3 corner the map stays 0.
            EXPECT_EQ(map->GetPixel((u16)x, (u16)y), expected) << x << "," << y;
        }
    map->Unlock();
    video->StopCapture();
    map->Release();
}

TEST_F(VIDDeviceTest, FrameConvertersFollowTheirTable)
{
    // Two rows of two pixels each.
    const u8 ycbcr[] = {16, 128, 235, 128, 81, 90, 145, 240};
    // The 0xEE filling makes any byte that a converter skips visible.
    std::vector<u8> out(16, 0xEE);
    VIDDevice::ConvertYCbCr422(ycbcr, sizeof(ycbcr), out.data(), false, false, 2);
    // White at Y 235: 76283 x 219 >> 16 is 254.
    const u8 plain[] = {0, 0, 0, 0xEE, 254, 254, 254, 0xEE};
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 8), std::vector<u8>(plain, plain + 8));
    // Y 81, Cb 90, Cr 240: C = 76283 x 65.
    const s32 c = 76283 * 65;
    // Sums can leave the byte range on both sides, and a bare cast would wrap them: 328 would
    // become 72.
    auto clamp = [](s32 v) { return (u8)(v < 0 ? 0 : v > 255 ? 255 : v); };
    EXPECT_EQ(out[8], clamp((c + 104595 * 112) >> 16));
    // The sum is -35253, which shifts to -1 and is clamped to 0.
    EXPECT_EQ(out[9], clamp((c - 53280 * 112 - 25624 * -38) >> 16));
    EXPECT_EQ(out[10], clamp((c + 132251 * -38) >> 16));
    EXPECT_EQ(out[11], 0xEE) << "alpha untouched";
    // Flipped and mirrored: the last source pixel comes first.
    VIDDevice::ConvertYCbCr422(ycbcr, sizeof(ycbcr), out.data(), true, true, 2);
    const s32 c1 = 76283 * (145 - 16);
    // Here the sum shifts to 328, so red is clamped to 255.
    EXPECT_EQ(out[0], clamp((c1 + 104595 * 112) >> 16));
    EXPECT_EQ(out[12], 0) << "then the first row, mirrored: its first pixel (black) last";

    // 5-6-5: pure red, green and blue, then the 3- and 4-byte forms.
    const u16 pixels565[] = {0xF800, 0x07E0, 0x001F};
    std::vector<u8> rgb(9), rgba(12, 0xEE);
    VIDDevice::Convert565((const u8 *)pixels565, sizeof(pixels565), rgb.data(), false, false, 3, 3);
    // Full channels end at 248 (31 x 8) and 252 (63 x 4), not 255, as the missing low bits stay
    // zero.
    EXPECT_EQ(rgb, (std::vector<u8>{248, 0, 0, 0, 252, 0, 0, 0, 248}));
    // The first flag mirrors each row, so blue leads.
    VIDDevice::Convert565((const u8 *)pixels565, sizeof(pixels565), rgba.data(), true, false, 3, 4);
    EXPECT_EQ(rgba, (std::vector<u8>{0, 0, 248, 0xEE, 0, 252, 0, 0xEE, 248, 0, 0, 0xEE}));

    const u8 bgr[] = {1, 2, 3, 4, 5, 6};
    std::vector<u8> swapped(6), swapped4(8, 0xEE);
    // With a width of 1 the six bytes are two rows. The second flag swaps the rows and each
    // pixel's bytes are reversed, so the whole array comes out backwards.
    VIDDevice::Swap24(bgr, sizeof(bgr), swapped.data(), false, true, 1, 3);
    EXPECT_EQ(swapped, (std::vector<u8>{6, 5, 4, 3, 2, 1}));
    VIDDevice::Swap24(bgr, sizeof(bgr), swapped4.data(), false, false, 2, 4);
    EXPECT_EQ(swapped4, (std::vector<u8>{3, 2, 1, 0xEE, 6, 5, 4, 0xEE}));
}
} // namespace
