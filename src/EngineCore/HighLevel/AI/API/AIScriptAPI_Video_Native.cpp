// The native callbacks of the video package: the camera count, the capture's size and
// horizontal flip, starting a capture into a pixel map and stopping it, on the kernel's video
// device. Each gives what its script function of the same name gives.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

using NativeCallback::Arguments;

namespace
{
VIDDevice *VideoDevice()
{
    return DeviceContext::Get().videoDevice;
}

int VideoGetCaptureDeviceCount(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const VIDDevice *device = VideoDevice();
    return NativeCallback::Number(results[0], device ? f32(device->GetCaptureDeviceList().count) : 0.0f);
}

// The open capture's width or height, 0 while none is open.
template <bool width> int VideoGetCaptureSize(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    u16 w = 0, h = 0;
    if (VIDDevice *device = VideoDevice())
        device->GetCaptureSize(w, h);
    return NativeCallback::Number(results[0], f32(width ? w : h));
}

int VideoGetCaptureHorizontalFlip(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    const VIDDevice *device = VideoDevice();
    return NativeCallback::Boolean(results[0], !device || device->GetCaptureHorizontalFlip());
}

int VideoSetCaptureHorizontalFlip(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (VIDDevice *device = VideoDevice())
        device->SetCaptureHorizontalFlip(Arguments(count, arguments).Boolean(0));
    return 0;
}

int VideoStopCapture(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (VIDDevice *device = VideoDevice())
        device->StopCapture();
    return 0;
}

int VideoStartCaptureToPixelMap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    return NativeCallback::Boolean(
        results[0], AIScriptAPI::VideoPackage::StartCaptureToPixelMap(Arguments(count, arguments).Text(0)));
}

// The name slot modulo 256; the count is not consulted.
int VideoGetCaptureDeviceNameAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    char name[VIDDevice::kNameSize + 1];
    AIScriptAPI::VideoPackage::GetCaptureDeviceName(Arguments(count, arguments).Unsigned(0), name);
    return NativeCallback::Text(results[0], name);
}

// Ignored by the device while a capture is open.
int VideoSetActiveCaptureDevice(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (VIDDevice *device = VideoDevice())
        device->SetActiveCaptureDevice(u8(Arguments(count, arguments).Unsigned(0)));
    return 0;
}

// The number truncated toward zero (negatives and NaN 0) and clamped to [0, limit].
u32 VideoClamped(int count, const QelX::AIVariable *arguments, u32 limit)
{
    const u32 value = Arguments(count, arguments).Unsigned(0);
    return value < limit ? value : limit;
}

// Up to 1024, 0 included.
template <void (VIDDevice::*set)(u16)>
int VideoSetCaptureSize(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (VIDDevice *device = VideoDevice())
        (device->*set)(u16(VideoClamped(count, arguments, 1024)));
    return 0;
}

// Up to 60; the device keeps 0 as 1.
int VideoSetCaptureRate(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    if (VIDDevice *device = VideoDevice())
        device->SetCaptureRate(u8(VideoClamped(count, arguments, 60)));
    return 0;
}

const NativeCallback::Registration kVideoRegistrations[] = {
    {kNativeAPI_video_getCaptureDeviceCount, VideoGetCaptureDeviceCount},
    {kNativeAPI_video_startCaptureToPixelMap,
     NativeCallback::InGame<VideoStartCaptureToPixelMap, NativeCallback::FalseResult>},
    {kNativeAPI_video_stopCapture, VideoStopCapture},
    {kNativeAPI_video_getCaptureWidth, VideoGetCaptureSize<true>},
    {kNativeAPI_video_getCaptureHeight, VideoGetCaptureSize<false>},
    {kNativeAPI_video_getCaptureHorizontalFlip, VideoGetCaptureHorizontalFlip},
    {kNativeAPI_video_setCaptureHorizontalFlip, VideoSetCaptureHorizontalFlip},
    {kNativeAPI_video_getCaptureDeviceNameAt, VideoGetCaptureDeviceNameAt},
    {kNativeAPI_video_setActiveCaptureDevice, VideoSetActiveCaptureDevice},
    {kNativeAPI_video_setCaptureWidth, VideoSetCaptureSize<&VIDDevice::SetCaptureWidth>},
    {kNativeAPI_video_setCaptureHeight, VideoSetCaptureSize<&VIDDevice::SetCaptureHeight>},
    {kNativeAPI_video_setCaptureRate, VideoSetCaptureRate},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetVideoRegistrations()
{
    return {kVideoRegistrations, sizeof(kVideoRegistrations) / sizeof(kVideoRegistrations[0])};
}
