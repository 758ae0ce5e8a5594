// The script package "video": this platform's capture layer (no camera, every start false),
// the settings' clamps, and a capture source standing for a camera that sends frames into a
// named pixel map at the capture rate until the capture stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPIFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPITestHelpers.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HeadlessDeviceFixture.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "Platform/PlatformCapture.h"

namespace
{
// A camera of 4 x 3 frames whose pixels count up from `first`.
class VideoScriptCamera : public PlatformCaptureSource
{
  public:
    // Ignores the device, size and rate it is asked for and just marks the camera open; the frame
    // size is fixed in GetFrameSize.
    bool Open(u8, u16, u16, u8) override { return open = true; }
    void Close() override { open = false; }
    bool GetFrameSize(u16 &w, u16 &h) override
    {
        w = 4;
        h = 3;
        return open;
    }
    bool GetFrame(u8 *destination) override
    {
        // Twelve pixels are 4 x 3, four bytes each, row by row. Pixel 9, for example, holds
        // 0x11223300 + 9 = 0x11223309. The memcpy puts no alignment demand on the destination.
        for (u32 i = 0; i < 12; ++i)
        {
            const u32 value = first + i;
            std::memcpy(destination + i * 4, &value, 4);
        }
        // Counts the frames asked for, so a test can tell whether an Update reached the camera.
        ++frames;
        return open;
    }
    u32 first = 0x11223300;
    bool open = false;
    int frames = 0;
};

// On the headless graphics device, which pixel maps need.
class AIScriptAPI_VideoTest : public HeadlessDevice<ScriptAPIFixture>
{
  protected:
    void SetUp() override
    {
        HeadlessDevice<ScriptAPIFixture>::SetUp();
        video = DeviceContext::Get().videoDevice;
        ASSERT_NE(video, nullptr);
        InstallApiModel();
        RegisterPackages({AIScriptAPI::GetVideoPackage()});
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the device may still be
        // null here, and the map too if it was never made.
        if (video)
        {
            // Stopping comes first, while the source is still set, so that an open capture can
            // close its camera. The source is then detached because the camera is a member of this
            // fixture and dies with it.
            video->StopCaptureAndReset();
            video->SetCaptureSource(nullptr);
        }
        if (map)
            map->Release();
        HeadlessDevice<ScriptAPIFixture>::TearDown();
    }
    std::string RunOne(const std::string &code)
    {
        return JoinedLines(Run(userInstance, std::string(kTraceAsText) + code));
    }
    // The pixel map "Screen" of w x h pixels, known to the resource factory by its name.
    void MakeScreen(u16 w, u16 h)
    {
        // The name is what lets a script reach the map. A failed ASSERT below leaves this helper
        // but not the calling test.
        map = static_cast<GFXPixelMap *>(
            kernel->GetResourceFactory()->CreateResource(kResourcePixelMap, String("Screen")));
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->Resize(w, h));
    }

    // Borrowed from the device context and not released here, unlike the map, whose reference
    // TearDown gives back.
    VIDDevice *video = nullptr;
    GFXPixelMap *map = nullptr;
    VideoScriptCamera camera;
};
} // namespace

TEST_F(AIScriptAPI_VideoTest, WithoutACameraNothingStartsAndTheSettingsClamp)
{
    MakeScreen(8, 8);
    EXPECT_EQ(
        RunOne("trace ( video.getCaptureDeviceCount ( ), '[' .. video.getCaptureDeviceNameAt ( 300 ) .. ']', "
               "video.startCaptureToPixelMap ( 'Screen' ), video.startCaptureToPixelMap ( 'Nothing' ), "
               "video.getCaptureWidth ( ), video.getCaptureHeight ( ), video.getCaptureHorizontalFlip ( ) )"),
        "0 [] false false 0 0 true");
    EXPECT_EQ(video->GetTargetPixelMap(), nullptr);
    // Slot 300 is slot 44: the count is not consulted.
    video->SetCaptureDeviceName(44, "Cam44");
    // The index is cut to a whole number and then to eight bits: 300 - 256 = 44, and 44.9 becomes
    // 44.
    EXPECT_EQ(RunOne("trace ( video.getCaptureDeviceNameAt ( 300 ), video.getCaptureDeviceNameAt ( 44.9 ) )"),
              "Cam44 Cam44");

    // The cases run in order on one device and their settings stay: the flip switched off by the
    // last case is still off in the check after the loop. Each value is read from the device,
    // since the script's width getter reports the open capture instead.
    const struct
    {
        const char *call;
        int (*read)(const VIDDevice &);
        int expected;
    } cases[] = {
        {"video.setCaptureRate ( 100 )", [](const VIDDevice &v) { return int(v.GetCaptureRate()); }, 60},
        {"video.setCaptureRate ( 0 )", [](const VIDDevice &v) { return int(v.GetCaptureRate()); }, 1},
        {"video.setCaptureRate ( 24.9 )", [](const VIDDevice &v) { return int(v.GetCaptureRate()); }, 24},
        {"video.setCaptureWidth ( -5 )", [](const VIDDevice &v) { return int(v.GetCaptureWidth()); }, 0},
        {"video.setCaptureWidth ( 5000 )", [](const VIDDevice &v) { return int(v.GetCaptureWidth()); }, 1024},
        {"video.setCaptureHeight ( 480.5 )", [](const VIDDevice &v) { return int(v.GetCaptureHeight()); },
         480},
        {"video.setActiveCaptureDevice ( 258 )",
         [](const VIDDevice &v) { return int(v.GetActiveCaptureDevice()); }, 2},
        {"video.setCaptureHorizontalFlip ( false )",
         [](const VIDDevice &v) { return int(v.GetCaptureHorizontalFlip()); }, 0},
    };
    for (const auto &c : cases)
    {
        RunOne(c.call);
        EXPECT_EQ(c.read(*video), c.expected) << c.call;
    }
    // The requested width is not the open capture's.
    EXPECT_EQ(RunOne("video.setCaptureWidth ( 640 ) trace ( video.getCaptureWidth ( ), "
                     "video.getCaptureHorizontalFlip ( ) )"),
              "0 false");
}

TEST_F(AIScriptAPI_VideoTest, ACameraSendsItsFramesIntoTheNamedPixelMapUntilStopped)
{
    video->SetCaptureSource(&camera);
    MakeScreen(8, 8);
    // An unknown map name must fail before the camera is opened.
    EXPECT_EQ(RunOne("trace ( video.startCaptureToPixelMap ( 'Nothing' ) )"), "false");
    EXPECT_FALSE(camera.open);
    // The size traced is the camera's own 4 x 3. A rate of 50 gives a period of 20 ms, on which
    // the sleep below relies.
    EXPECT_EQ(RunOne("video.setActiveCaptureDevice ( 0 ) video.setCaptureRate ( 50 ) "
                     "trace ( video.startCaptureToPixelMap ( 'Screen' ), video.getCaptureWidth ( ), "
                     "video.getCaptureHeight ( ) )"),
              "true 4 3");
    EXPECT_EQ(video->GetTargetPixelMap(), map);
    // A device chosen while the capture is open is kept for the next one.
    RunOne("video.setActiveCaptureDevice ( 3 )");
    EXPECT_EQ(video->GetActiveCaptureDevice(), 0);

    video->Update();
    // Counted after the first Update, so the checks below hold whether or not that call already
    // took a frame.
    const int first = camera.frames;
    video->Update();
    EXPECT_EQ(camera.frames, first) << "one frame per period of the rate";
    // 25 ms is longer than the 20 ms period but shorter than two, so one more frame is due.
    usleep(25000);
    video->Update();
    EXPECT_EQ(camera.frames, first + 1);
    ASSERT_TRUE(map->Lock());
    // Column 1 of row 2 is pixel 2 * 4 + 1 = 9, counted with the camera's width and not the map's
    // 8. Its value 0x11223309 reads back with its bytes reversed, as 0x09332211.
    EXPECT_EQ(map->GetPixel(1, 2), __builtin_bswap32(camera.first + 2 * 4 + 1));
    map->Unlock();

    RunOne("video.stopCapture ( )");
    EXPECT_EQ(video->GetTargetPixelMap(), nullptr);
    EXPECT_FALSE(camera.open);
    EXPECT_EQ(RunOne("trace ( video.getCaptureWidth ( ) )"), "0");
}
