// The native callbacks of the video package on the kernel's video device, where this machine
// lists no camera: the capture's size while none runs, the horizontal flip by the frame's
// boolean rule, a missing pixel map, and each callback beside its script twin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "NativeTwinCases.h"
#include "NativeValues.h"
#include "QelTestPluginFixture.h"

class NativeVideoTest : public QelTestPluginFixture
{
  protected:
    void SetUp() override
    {
        QelTestPluginFixture::SetUp();
        RegisterPackages({AIScriptAPI::GetVideoPackage()});
        device = DeviceContext::Get().videoDevice;
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        if (device)
            device->SetCaptureHorizontalFlip(false);
        QelTestPluginFixture::TearDown();
    }

    VIDDevice *device = nullptr;
};

TEST_F(NativeVideoTest, SizeFlipAndMissingPixelMap)
{
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureWidth, {}), "n0");
    EXPECT_EQ(Call(kNativeAPI_video_getCaptureHeight, {}), "n0");
    struct Case
    {
        QelX::AIVariable flip;
        bool set;
    };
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
        ASSERT_EQ(traced.size(), 2u) << c.function;
        EXPECT_EQ(traced[0], traced[1]) << c.function << " ( " << c.arguments << " )";
    }
}
