// VIDDevice: the device list and settings, opening and closing the capture, the target
// pixel map and the capture texture of HUD camera views.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <cstring>

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "Platform/PlatformCapture.h"

namespace
{
// The smallest power of two strictly above the side: 320 and 256 give 512, 0 and 1 give 2.
u16 PowerAbove(u16 side)
{
    // The search runs in 32 bits because a side of 32768 or more needs p = 65536; a 16-bit p would
    // wrap to 0 and never leave the loop. The narrowed result for such a side is 0, which gives
    // UpdateCaptureTexture a zero byte count and makes it fail.
    u32 p = 2;
    while (p <= side)
        p <<= 1;
    return (u16)p;
}

// Every 4-byte pixel black and opaque.
void FillOpaqueBlack(u8 *buffer, u32 size)
{
    // Up to three bytes left over at the end stay untouched, so the write never passes `size`.
    for (u32 i = 0; i + 4 <= size; i += 4)
    {
        buffer[i] = buffer[i + 1] = buffer[i + 2] = 0;
        buffer[i + 3] = 255;
    }
}
} // namespace

VIDDevice::VIDDevice()
    : available(true), capturing(false), horizontalFlip(true), textureUsers(0), textureBuffer(nullptr),
      textureBufferSize(0), captureTexture(nullptr), pixelMapBuffer(nullptr), pixelMapBufferSize(0),
      targetPixelMap(nullptr), captureWidth(320), captureHeight(240), captureRate(15), activeDevice(0),
      source(PlatformCapture::GetSource())
{
    // Clears the count and terminates all 256 names at once, so the list reads as empty until the
    // setters fill it.
    std::memset(&devices, 0, sizeof(devices));
    captureThread.SetMirror(horizontalFlip);
}

VIDDevice::~VIDDevice()
{
    Shutdown();
}

void VIDDevice::SetCaptureSource(PlatformCaptureSource *newSource)
{
    // The old source has to be closed before the pointer changes, since CloseCapture calls Close
    // on whichever source is current. Closing also drops the target pixel map and the texture
    // users, so they must be set up again.
    if (capturing)
        CloseCapture();
    source = newSource ? newSource : PlatformCapture::GetSource();
}

void VIDDevice::SetCaptureDeviceName(u8 index, const char *text)
{
    char *name = devices.names[index];
    // strncpy adds no terminator when the text fills all 7 characters, hence the explicit zero
    // after it: "Camera12" is stored as "Camera1". A null text gives an empty name. Any u8 index
    // fits the 256 entries, and the count is not changed here.
    std::strncpy(name, text ? text : "", kNameSize - 1);
    name[kNameSize - 1] = 0;
}

void VIDDevice::SetActiveCaptureDevice(u8 index)
{
    if (!capturing)
        activeDevice = index;
}

void VIDDevice::SetCaptureHorizontalFlip(bool flip)
{
    horizontalFlip = flip;
    captureThread.SetMirror(flip);
}

bool VIDDevice::GetCaptureSize(u16 &width, u16 &height)
{
    if (available && capturing && source->GetFrameSize(width, height))
        return true;
    width = height = 0;
    return false;
}

bool VIDDevice::GetCaptureFrame(u8 *buffer)
{
    // The buffer's size is unknown here, so each caller first checks that the frame fits:
    // GetCaptureTexture against its byte count, Update against the pixel map's sides.
    return available && capturing && buffer && source->GetFrame(buffer);
}

bool VIDDevice::OpenCapture()
{
    // An open capture reports success without being reopened, so a size or rate changed meanwhile
    // reaches the source only at the next opening.
    if (!available || capturing)
        return capturing;
    if (!captureThread.IsOpened())
        captureThread.SetOpened(source->Open(activeDevice, captureWidth, captureHeight, captureRate));
    capturing = captureThread.IsOpened();
    return capturing;
}

void VIDDevice::CloseCapture()
{
    // Cleared first, so size and frame queries fail from here on. The user count is forced to 0
    // whoever still holds a use; a late ReleaseCaptureTextureUser then finds 0 and does not
    // underflow. The opened flag guards the source's Close, which makes repeated calls harmless.
    capturing = false;
    ReleaseCaptureTexture();
    ReplaceReference(targetPixelMap, (GFXPixelMap *)nullptr);
    textureUsers = 0;
    FreePixelMapBuffer();
    if (captureThread.IsOpened())
        source->Close();
    captureThread.SetOpened(false);
}

void VIDDevice::FreePixelMapBuffer()
{
    // Free needs the allocated size, so pointer and size are always changed together.
    if (pixelMapBuffer)
        Memory::Free(pixelMapBuffer, pixelMapBufferSize);
    pixelMapBuffer = nullptr;
    pixelMapBufferSize = 0;
}

void VIDDevice::ReleaseCaptureTexture()
{
    ReplaceReference(captureTexture, (GFXTexture *)nullptr);
    if (textureBuffer)
        Memory::Free(textureBuffer, textureBufferSize);
    textureBuffer = nullptr;
    textureBufferSize = 0;
}

bool VIDDevice::StartCaptureToPixelMap(GFXPixelMap *pixelMap)
{
    // A capture that texture users already opened is shared rather than opened again.
    if (!pixelMap || !available || (!capturing && !OpenCapture()))
        return false;
    ReplaceReference(targetPixelMap, pixelMap);
    FreePixelMapBuffer();
    const u64 bytes = (u64)pixelMap->GetWidth() * pixelMap->GetHeight() * 4;
    // A pixel map without area is accepted as the target but gets no buffer, and Update skips it
    // for that reason. A 320 x 240 map needs 320 * 240 * 4 = 307200 bytes.
    if (!bytes)
        return true;
    pixelMapBuffer = static_cast<u8 *>(Memory::Alloc((u32)bytes, kMemVideo, __FILE__, __LINE__));
    if (!pixelMapBuffer)
    {
        ReplaceReference(targetPixelMap, (GFXPixelMap *)nullptr);
        return false;
    }
    pixelMapBufferSize = (u32)bytes;
    FillOpaqueBlack(pixelMapBuffer, pixelMapBufferSize);
    return true;
}

void VIDDevice::StopCapture()
{
    if (!targetPixelMap)
        return;
    ReplaceReference(targetPixelMap, (GFXPixelMap *)nullptr);
    FreePixelMapBuffer();
    // Remaining texture users keep the capture running without a target.
    if (!textureUsers)
        CloseCapture();
}

void VIDDevice::StopCaptureAndReset()
{
    StopCapture();
    // Written directly, not through SetActiveCaptureDevice, which would ignore the device change
    // while texture users keep the capture open.
    captureWidth = 320;
    captureHeight = 240;
    activeDevice = 0;
    captureRate = 15;
}

bool VIDDevice::AddCaptureTextureUser()
{
    if (!available || !OpenCapture())
        return false;
    ++textureUsers;
    return true;
}

void VIDDevice::ReleaseCaptureTextureUser()
{
    // The last use is handled apart from the others so that an extra release at 0 cannot wrap the
    // unsigned count.
    if (textureUsers > 1)
    {
        --textureUsers;
        return;
    }
    textureUsers = 0;
    if (!targetPixelMap)
        CloseCapture();
}

bool VIDDevice::UpdateCaptureTexture()
{
    u16 width, height;
    if (!capturing || !textureUsers || !GetCaptureSize(width, height))
    {
        ReleaseCaptureTexture();
        return false;
    }
    // A texture that is large enough is kept, even when frames shrink. Frames of 320 x 240 get a
    // 512 x 256 texture; a change to 640 x 480 replaces it with 1024 x 512.
    if (captureTexture && captureTexture->GetWidth() >= width && captureTexture->GetHeight() >= height)
        return true;
    ReleaseCaptureTexture();
    ResourceFactory *factory = ResourceContext::Get().factory;
    captureTexture =
        factory ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture)) : nullptr;
    const u16 textureWidth = PowerAbove(width), textureHeight = PowerAbove(height);
    if (!captureTexture || !captureTexture->CreateColor(textureWidth, textureHeight,
                                                        GFXTexture::kUsageDynamic, 0, 0, nullptr, 0, 1))
    {
        // Every failure after this point of creation also goes through the common release, so
        // texture and buffer exist together or not at all.
        ReleaseCaptureTexture();
        return false;
    }
    const u64 bytes = (u64)textureWidth * textureHeight * captureTexture->GetBytesPerPixel();
    textureBuffer =
        bytes ? static_cast<u8 *>(Memory::Alloc((u32)bytes, kMemVideo, __FILE__, __LINE__)) : nullptr;
    if (!textureBuffer)
    {
        ReleaseCaptureTexture();
        return false;
    }
    textureBufferSize = (u32)bytes;
    FillOpaqueBlack(textureBuffer, textureBufferSize);
    return true;
}

GFXTexture *VIDDevice::GetCaptureTexture()
{
    u16 width, height;
    // A frame is read only when it fits the texture's buffer.
    if (UpdateCaptureTexture() && GetCaptureSize(width, height) &&
        (u64)width * height * 4 <= textureBufferSize && GetCaptureFrame(textureBuffer))
        captureTexture->Upload(textureBuffer, 0, 0, width, height, 1);
    // Without a new frame the texture is returned with its earlier contents; it is null once
    // UpdateCaptureTexture has failed and released it.
    return captureTexture;
}

void VIDDevice::Update()
{
    if (!available || !capturing || !targetPixelMap || !pixelMapBuffer)
        return;
    updateTimer.Update();
    const f32 interval = captureRate < 1 ? 0.0f : 1.0f / captureRate;
    if (updateTimer.elapsed < interval)
        return;
    // Restarted before the frame is tried, so a failed attempt waits a whole interval, 1/15 s at
    // the default rate, before the next. Lock comes last in the condition below, so Unlock runs
    // only after a successful Lock.
    updateTimer.Reset();
    u16 width, height;
    if (GetCaptureSize(width, height) && targetPixelMap->GetWidth() >= width &&
        targetPixelMap->GetHeight() >= height && GetCaptureFrame(pixelMapBuffer) && targetPixelMap->Lock())
    {
        targetPixelMap->CopyPixels(reinterpret_cast<const u32 *>(pixelMapBuffer), width, height);
        targetPixelMap->Unlock();
    }
}

bool VIDDevice::Shutdown()
{
    // `available` stays set, so the destructor may repeat this after an explicit call.
    if (available)
        CloseCapture();
    return true;
}
