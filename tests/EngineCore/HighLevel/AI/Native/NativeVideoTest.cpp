// The native callbacks of the video package on the kernel's video device, where this machine
// lists no camera: the capture's size while none runs, the horizontal flip by the frame's
// boolean rule, a missing pixel map, and each callback beside its script twin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "Platform/PlatformCapture.h"
#include "QelTestPluginFixture.h"

namespace
{
// A camera that opens and reports frames of 2 x 2, so the device counts as capturing.
class NativeVideoCamera : public PlatformCaptureSource
{
  public:
    // The arguments are ignored, so opening succeeds whatever device or size is asked for, and the
    // flag set here is what the other methods answer from.
    bool Open(u8, u16, u16, u8) override { return open = true; }
    void Close() override { open = false; }
    bool GetFrameSize(u16 &w, u16 &h) override
    {
        // The size is written even while the camera is closed; the returned flag tells whether it
        // counts.
        w = h = 2;
        return open;
    }
    // Reports a frame without writing to the buffer, so pixels passed in stay as they were.
    bool GetFrame(u8 *) override { return open; }
    bool open = false;
};
} // namespace

// Registers the video package on top of the plug-in fixture and keeps the kernel's video device at
// hand, so a test can compare what a callback answers with what the device holds. The device is
// not made here, which is why TearDown puts its state back.
class NativeVideoTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetVideoPackage()});
        device = DeviceContext::Get().videoDevice;
        // A fatal failure here skips the test body but still runs TearDown, hence the null check
        // there.
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        if (device)
        {
            device->SetCaptureHorizontalFlip(false);
            device->CloseCapture();
            // CaptureSettings gives the device a camera that lives on the test's stack, so the
            // pointer must not stay behind for a later test.
            device->SetCaptureSource(nullptr);
            device->StopCaptureAndReset();
        }
        QelTestPluginFixture::TearDown();
    }

    VIDDevice *device = nullptr;
};

TEST_F(NativeVideoTest, SizeFlipAndMissingPixelMap)
{
    // Call gives the result as text in the form NativeDescribe writes, so "n0" is the number 0 and
    // not nil.
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureWidth, {}), "n0");
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureHeight, {}), "n0");
    struct Case
    {
        QelX::AIVariable flip;
        bool set;
    };
    // The number 0 and the empty text count as true, as in Lua; false and nil do not. The expected
    // values alternate, so from the second case on a setter that did nothing would fail.
    for (const Case &c : {Case{NativeNumber(0), true}, Case{NativeBoolean(false), false},
                          Case{NativeText(""), true}, Case{NativeNil(), false}})
    {
        EXPECT_EQ(Call(kNativeAPI_video_setCaptureHorizontalFlip, {c.flip}), "");
        EXPECT_EQ(device->GetCaptureHorizontalFlip(), c.set) << NativeDescribe(c.flip);
        EXPECT_EQ(Call(kNativeAPI_video_getCaptureHorizontalFlip, {}), c.set ? "b1" : "b0");
    }
    EXPECT_EQ(Call(kNativeAPI_video_startCaptureToPixelMap, {NativeText("NoSuchMap")}), "b0");
    EXPECT_EQ(Call(kNativeAPI_video_startCaptureToPixelMap, {NativeNil()}), "b0");
    EXPECT_EQ(Call(kNativeAPI_video_stopCapture, {}), "");
    // Compared with the device's own list instead of a fixed number, so the check does not depend
    // on the cameras present.
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureDeviceCount, {}),
              "n" + std::to_string(device->GetCaptureDeviceList().count));

    const NativeTwinCase cases[] = {
        {"video.getCaptureDeviceCount", kNativeAPI_video_getCaptureDeviceCount, ""},
        {"video.getCaptureWidth", kNativeAPI_video_getCaptureWidth, ""},
        {"video.getCaptureHeight", kNativeAPI_video_getCaptureHeight, ""},
        {"video.getCaptureHorizontalFlip", kNativeAPI_video_getCaptureHorizontalFlip, ""},
        {"video.startCaptureToPixelMap", kNativeAPI_video_startCaptureToPixelMap, "'NoSuchMap'"},
    };
    for (const NativeTwinCase &c : cases)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        // Fatal, because the comparison below indexes both lines: one traced by the native call,
        // one by its script twin.
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
}

// The settings as the device keeps them: rate and size truncated and clamped (a rate of 0 kept
// as 1), names read from the slot the index names modulo 256 and never past it, and the active
// device left alone while a capture runs. The script functions store the same.
TEST_F(NativeVideoTest, CaptureSettings)
{
    struct Case
    {
        const char *function;
        NativeAPIIdentifier identifier;
        QelX::AIVariable argument;
        // Null where the value has no script form in the table, as for NaN; the script half is
        // then skipped.
        const char *script;
        u32 stored;
    };
    // 258 leaves 2 after taking off 256, and the text '640' is read as a number. 4e9 is beyond a
    // signed 32-bit integer yet must end at the upper limit 1024, not wrap to a negative value and
    // end at 0.
    const Case cases[] = {
        {"setCaptureRate", kNativeAPI_video_setCaptureRate, NativeNumber(0), "0", 1},
        {"setCaptureRate", kNativeAPI_video_setCaptureRate, NativeNumber(-3), "-3", 1},
        {"setCaptureRate", kNativeAPI_video_setCaptureRate, NativeNil(), "nil", 1},
        {"setCaptureRate", kNativeAPI_video_setCaptureRate, NativeNumber(75), "75", 60},
        {"setCaptureRate", kNativeAPI_video_setCaptureRate, NativeNumber(29.9f), "29.9", 29},
        {"setCaptureRate", kNativeAPI_video_setCaptureRate, NativeNumber(std::nanf("")), nullptr, 1},
        {"setCaptureWidth", kNativeAPI_video_setCaptureWidth, NativeNumber(2000), "2000", 1024},
        {"setCaptureWidth", kNativeAPI_video_setCaptureWidth, NativeNumber(-5), "-5", 0},
        {"setCaptureWidth", kNativeAPI_video_setCaptureWidth, NativeText("640"), "'640'", 640},
        {"setCaptureHeight", kNativeAPI_video_setCaptureHeight, NativeNumber(4e9f), "4e9", 1024},
        {"setCaptureHeight", kNativeAPI_video_setCaptureHeight, NativeNumber(480.7f), "480.7", 480},
        {"setActiveCaptureDevice", kNativeAPI_video_setActiveCaptureDevice, NativeNumber(258), "258", 2},
    };
    for (const Case &c : cases)
    {
        // Held as std::string so that the comparisons below compare text, not pointers.
        const std::string function = c.function;
        // Reads back the setting that the row's function stores. The last branch takes any other
        // name as the active device, so a row for a new setter needs its own branch.
        auto stored = [&]() -> u32
        {
            return function == "setCaptureRate"     ? device->GetCaptureRate()
                   : function == "setCaptureWidth"  ? device->GetCaptureWidth()
                   : function == "setCaptureHeight" ? device->GetCaptureHeight()
                                                    : device->GetActiveCaptureDevice();
        };
        device->StopCaptureAndReset();
        EXPECT_EQ(Call(c.identifier, {c.argument}), "");
        EXPECT_EQ(stored(), c.stored) << function << " ( " << NativeDescribe(c.argument) << " )";
        if (!c.script)
            continue;
        // Reset again, so that the script call has to store the value itself and cannot pass on
        // what the native call left.
        device->StopCaptureAndReset();
        Run(objectInstance, "video." + function + " ( " + c.script + " )");
        EXPECT_EQ(stored(), c.stored) << "video." << function << " ( " << c.script << " )";
    }

    // Names: slot 260 is slot 4; a name that fills its 8 bytes is read as those 8 alone.
    device->SetCaptureDeviceName(4, "cam4");
    // The list is the device's own, so writes through this reference are what the callbacks read.
    VIDDevice::DeviceList &list = const_cast<VIDDevice::DeviceList &>(device->GetCaptureDeviceList());
    // Copies 8 letters without the literal's closing zero, into the last slot an index modulo 256
    // can reach.
    std::memcpy(list.names[255], "ABCDEFGH", 8);
    std::memcpy(list.names[6], "12345678", 8);
    // The fifth byte is the closing zero. Slot 7 follows slot 6, so a read running past the 8
    // bytes of slot 6 would give "12345678tail".
    std::memcpy(list.names[7], "tail", 5);
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureDeviceNameAt, {NativeNumber(260)}), "scam4");
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureDeviceNameAt, {NativeNumber(4)}), "scam4");
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureDeviceNameAt, {NativeNumber(255)}), "sABCDEFGH");
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureDeviceNameAt, {NativeNumber(6)}), "s12345678");
    // A slot without a name gives an empty text, not nil.
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureDeviceNameAt, {NativeNumber(9)}), "s");
    const NativeTwinCase twins[] = {
        {"video.getCaptureDeviceNameAt", kNativeAPI_video_getCaptureDeviceNameAt, "260"},
        {"video.getCaptureDeviceNameAt", kNativeAPI_video_getCaptureDeviceNameAt, "255"},
        {"video.getCaptureDeviceNameAt", kNativeAPI_video_getCaptureDeviceNameAt, "6"},
        {"video.getCaptureDeviceNameAt", kNativeAPI_video_getCaptureDeviceNameAt, "-1"},
    };
    for (const NativeTwinCase &c : twins)
    {
        const std::vector<std::string> traced = Run(objectInstance, NativeTwinCode(c));
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
    // Blanks all 8 bytes of each slot written above, since two of the names have no closing zero.
    std::memset(list.names[255], 0, 8);
    std::memset(list.names[6], 0, 8);
    std::memset(list.names[7], 0, 8);
    std::memset(list.names[4], 0, 8);

    // During a capture the active device stays; after it, the call takes.
    NativeVideoCamera camera;
    device->SetCaptureSource(&camera);
    // The table's last row left device 2 active; the reset brings it back to 0, the value expected
    // during the capture.
    device->StopCaptureAndReset();
    ASSERT_TRUE(device->OpenCapture());
    ASSERT_TRUE(device->IsCapturing());
    // The callback returns nothing whether or not it stores, so the refusal shows in the device
    // alone: still 0, not 3.
    EXPECT_EQ(Call(kNativeAPI_video_setActiveCaptureDevice, {NativeNumber(3)}), "");
    EXPECT_EQ(device->GetActiveCaptureDevice(), 0u);
    device->CloseCapture();
    // The same call with the same argument now stores 3, which shows that the running capture was
    // what held it back.
    EXPECT_EQ(Call(kNativeAPI_video_setActiveCaptureDevice, {NativeNumber(3)}), "");
    EXPECT_EQ(device->GetActiveCaptureDevice(), 3u);
}
