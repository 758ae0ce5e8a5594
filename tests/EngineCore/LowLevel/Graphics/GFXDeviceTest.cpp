// GFXDevice on the headless window: initialisation, display size, clear, present and the
// saved last frame.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"
#include "Platform/PlatformWindow.h"

// A device that was never given to Init still answers: the display size comes from the launcher's
// settings, the description is a placeholder, and the mode list and the switch to full screen are
// refused. Shutdown still reports success, so a caller may shut down without knowing whether Init
// ever ran.
TEST(GFXDevice, BeforeInitTheDisplayIsTheLaunchSizeAndThereAreNoModes)
{
    GFXDevice device;
    EXPECT_FALSE(device.IsInitialized());
    u16 size[2] = {0, 0};
    ASSERT_TRUE(device.GetCurrentDisplaySize(size));
    EXPECT_EQ(size[0], PlatformSettings::Get().width);
    EXPECT_EQ(size[1], PlatformSettings::Get().height);
    Array<GFXDisplayMode> modes;
    EXPECT_FALSE(device.GetDisplayModes(modes));
    EXPECT_STREQ(device.GetDescription().GetBuffer(), "Unknown");
    EXPECT_FALSE(device.SwitchToFullScreen(10, 10));
    EXPECT_TRUE(device.Shutdown());
}

// Follows one 40 x 20 frame from clear to present to a TGA on disk. The steps build on each other:
// saving is tried before anything is presented, then after one real present and one disabled one,
// and the file is decoded only once the device is gone.
TEST(GFXDevice, HeadlessWindowClearsPresentsAndSavesTheLastFrame)
{
    TestTempDir dir;
    const std::string path = dir / "last.tga";
    PlatformSettings &settings = PlatformSettings::Get();
    settings.headless = true;
    settings.frameCaptureFile = path.c_str();
    ASSERT_TRUE(PlatformEvents::Init());
    LogCapture log;
    {
        GFXDevice device;
        ASSERT_TRUE(device.Init(0, 0, 40, 20, true, 1, 0, true, nullptr, false, false));
        EXPECT_EQ(device.GetDriverType(), kGFXDriverGLES2);
        EXPECT_TRUE(device.HasShaderCapability());
        EXPECT_TRUE(device.IsFullScreen());
        Array<GFXDisplayMode> modes;
        ASSERT_TRUE(device.GetDisplayModes(modes));
        // The headless window offers a single mode, and its width is the 40 passed to Init.
        ASSERT_EQ(modes.count, 1u);
        EXPECT_EQ(modes.items[0].width, 40);
        EXPECT_EQ(device.GetMainRenderTarget(), device.GetWindowRenderTarget());

        // Having no frame to save counts as success: the call returns true and logs a message, and
        // no file may appear at the path.
        EXPECT_TRUE(PlatformWindow::SaveLastFrame()) << "nothing presented yet";
        EXPECT_EQ(LogCapture::Count(log.messages, "No frame was presented: nothing saved to '" + path + "'"),
                  1u);
        EXPECT_NE(access(path.c_str(), F_OK), 0);

        // The colour is packed with red in the top byte: 0xFF8000FF is red FF, green 80, blue 00,
        // alpha FF. The decoded file is checked against these bytes at the end.
        device.clearColour = 0xFF8000FFu;
        device.Clear(true, true, true);
        const u32 before = PlatformEvents::GetPresentedFrameCount();
        EXPECT_TRUE(device.Present());
        EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before + 1);

        // While rendering is disabled Present still returns true, so only the frame counter tells
        // that nothing was shown.
        device.SetRenderingDisabled(true);
        EXPECT_TRUE(device.Present());
        EXPECT_EQ(PlatformEvents::GetPresentedFrameCount(), before + 1) << "nothing is shown while disabled";

        // Written while the window is open, so that a failure still reaches the log.
        EXPECT_TRUE(PlatformWindow::SaveLastFrame());
        EXPECT_EQ(LogCapture::Count(log.messages, "Last frame saved to '" + path + "'"), 1u);
        // An unwritable path is a real failure, unlike the missing frame above. The good file was
        // written under the earlier name, so it is still there to decode below.
        settings.frameCaptureFile = (dir / "missing/last.tga").c_str();
        EXPECT_FALSE(PlatformWindow::SaveLastFrame());
        EXPECT_EQ(LogCapture::Count(log.errors, "Cannot save the last frame to '" + dir / "missing/last.tga" +
                                                    "' (No such file or directory)"),
                  1u);
        EXPECT_TRUE(device.Shutdown());
        EXPECT_FALSE(device.IsInitialized());
    }
    // The whole frame in the clear colour: the pbuffer is read back in bands as it is written.
    const std::string file = TestTempDir::ReadFile(path);
    std::vector<u8> pixels(40 * 20 * 4);
    ASSERT_TRUE(ImageUtils::DecodeTGA(reinterpret_cast<const u8 *>(file.data()),
                                      static_cast<u32>(file.size()), 40, 20, pixels.data()));
    // Four bytes per pixel; the alpha byte is left unchecked.
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        ASSERT_EQ(pixels[i], 0xFF) << i;
        ASSERT_EQ(pixels[i + 1], 0x80) << i;
        ASSERT_EQ(pixels[i + 2], 0x00) << i;
    }
    // The settings outlive this test, so the capture path is emptied to keep it from reaching
    // whatever runs next.
    settings.frameCaptureFile.Clear();
    PlatformEvents::Shutdown();
}
