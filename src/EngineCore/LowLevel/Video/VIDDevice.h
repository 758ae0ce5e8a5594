// VIDDevice: the camera capture front end the kernel owns: the capture device list and
// settings, frames copied into a target pixel map at the capture rate, and a capture
// texture for HUD camera views. The platform capture layer reaches the camera; on this
// platform it has none, so every capture fails cleanly (0 x 0, false).
#pragma once

#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Video/VIDDeviceThread.h"

class GFXPixelMap;
class GFXTexture;
class PlatformCaptureSource;

class VIDDevice
{
  public:
    static constexpr u32 kMaxDevices = 256;
    static constexpr u32 kNameSize = 8;
    // The capture device list: the count and one zero-terminated name of at most 7
    // characters per device.
    struct DeviceList
    {
        u8 count;
        char names[kMaxDevices][kNameSize];
    };

    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice &) = delete;
    VIDDevice &operator=(const VIDDevice &) = delete;

    // The platform capture layer; the platform's own by default. Tests give a source that
    // produces frames; null restores the platform's.
    void SetCaptureSource(PlatformCaptureSource *source);

    const DeviceList &GetCaptureDeviceList() const { return devices; }
    void SetCaptureDeviceCount(u8 count) { devices.count = count; }
    void SetCaptureDeviceName(u8 index, const char *text);
    // Ignored while capturing.
    void SetActiveCaptureDevice(u8 index);
    u8 GetActiveCaptureDevice() const { return activeDevice; }
    void SetCaptureWidth(u16 width) { captureWidth = width; }
    void SetCaptureHeight(u16 height) { captureHeight = height; }
    u16 GetCaptureWidth() const { return captureWidth; }
    u16 GetCaptureHeight() const { return captureHeight; }
    // 0 is stored as 1.
    void SetCaptureRate(u8 rate) { captureRate = rate ? rate : 1; }
    u8 GetCaptureRate() const { return captureRate; }
    void SetCaptureHorizontalFlip(bool flip);
    bool GetCaptureHorizontalFlip() const { return horizontalFlip; }
    bool IsCapturing() const { return capturing; }

    // While capturing, the frames' size from the capture layer; else 0 x 0 and false.
    bool GetCaptureSize(u16 &width, u16 &height);
    // While capturing, the newest frame (rows packed) into the buffer.
    bool GetCaptureFrame(u8 *buffer);
    bool OpenCapture();
    void CloseCapture();
    // Frames go to the top-left corner of the pixel map at the capture rate; false without
    // a capture.
    bool StartCaptureToPixelMap(GFXPixelMap *pixelMap);
    GFXPixelMap *GetTargetPixelMap() const { return targetPixelMap; }
    // Without a target nothing; else lets it go and closes the capture when no texture
    // user remains.
    void StopCapture();
    // StopCapture, then 320 x 240 at 15 frames a second from device 0 (the game's reset).
    void StopCaptureAndReset();

    // A HUD camera view that shows the capture texture: false when the capture cannot
    // open. The last release closes the capture when no pixel map is targeted.
    bool AddCaptureTextureUser();
    void ReleaseCaptureTextureUser();
    u32 GetCaptureTextureUserCount() const { return textureUsers; }
    // The capture texture with the newest frame uploaded; null without a capture.
    GFXTexture *GetCaptureTexture();

    // The per-frame step: a due frame is copied into the target pixel map.
    void Update();
    bool Shutdown();

    // Frame converters for a capture layer, source to packed destination rows of
    // `rowWidth` pixels: `mirror` reads rows right to left, `flip` takes them bottom-up.
    // 4:2:2 Y'CbCr (Y0 Cb Y1 Cr) to R, G, B of 4-byte pixels (BT.601 studio range, 16.16
    // fixed point); 5-6-5 to 3 or 4 bytes; 24-bit R and B swapped into 3 or 4 bytes. The
    // alpha byte of 4-byte pixels is left as it is.
    static void ConvertYCbCr422(const u8 *source, u32 sourceBytes, u8 *destination, bool mirror, bool flip,
                                u32 rowWidth);
    static void Convert565(const u8 *source, u32 sourceBytes, u8 *destination, bool mirror, bool flip,
                           u32 rowWidth, u32 destinationBytesPerPixel);
    static void Swap24(const u8 *source, u32 sourceBytes, u8 *destination, bool mirror, bool flip,
                       u32 rowWidth, u32 destinationBytesPerPixel);

  private:
    bool UpdateCaptureTexture();
    void ReleaseCaptureTexture();
    void FreePixelMapBuffer();

    DeviceList devices;
    bool available;
    bool capturing;
    bool horizontalFlip;
    VIDDeviceThread captureThread;
    u32 textureUsers;
    u8 *textureBuffer;
    u32 textureBufferSize;
    GFXTexture *captureTexture;
    u8 *pixelMapBuffer;
    u32 pixelMapBufferSize;
    GFXPixelMap *targetPixelMap;
    Timer updateTimer;
    u16 captureWidth;
    u16 captureHeight;
    u8 captureRate;
    u8 activeDevice;
    PlatformCaptureSource *source;
};
