// GFXRenderTarget: reading the frame back and copying it into textures, with this target
// current for the time of the work.
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Reads the target's pixels into memory and copies them into textures through the GL back end.
// ReadPixelsInto, ReadSurfaceInto and CopyToTexture check their input first; then a
// CurrentTargetScope makes this target current, a static GFXDeviceGL call does the work, and the
// scope's destructor puts the earlier target back. ReadPixels locks a pixel buffer and hands its
// memory to ReadPixelsInto. With another back end nothing is copied and the result is false.
bool HasGLBackEnd()
{
    const u32 type = GFXRenderTarget::GetBackEndType();
    return type == kGFXDriverGL || type == kGFXDriverGLES2;
}

// Makes a target the device's current one and puts the one before it back at the end.
class CurrentTargetScope
{
  public:
    CurrentTargetScope(GFXDevice *device, GFXRenderTarget *target) : device(device)
    {
        previous = device->GetMainRenderTarget();
        if (previous == target)
        {
            // A null `previous` can also mean that the device had no target before, so only
            // `switched` tells the destructor whether there is something to undo.
            previous = nullptr;
            switched = false;
            return;
        }
        // The device drops its reference to the target it leaves.
        if (previous)
            previous->AddRef();
        device->SetMainRenderTarget(target);
        switched = true;
    }
    ~CurrentTargetScope()
    {
        if (!switched)
            return;
        // The device takes the target back before the extra reference goes, so it cannot be
        // destroyed in between.
        device->SetMainRenderTarget(previous);
        if (previous)
            previous->Release();
    }

  private:
    GFXDevice *device;
    GFXRenderTarget *previous;
    bool switched;
};

bool HasAlpha(u8 format)
{
    switch (format)
    {
    case kPixelFormatRGBA:
    case kPixelFormatBGRA:
    case kPixelFormatARGB:
    case kPixelFormatABGR:
    case kPixelFormatDXT3:
    case kPixelFormatDXT5:
    case kPixelFormatPVRTC2RGBA:
    case kPixelFormatPVRTC4RGBA:
    case kPixelFormatColor16:
        return true;
    default:
        return false;
    }
}
} // namespace

bool GFXRenderTarget::ReadPixels(GFXPixelBuffer *buffer, u32 x, u32 y, u16 width, u16 height)
{
    if (!buffer || !buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0))
        return false;
    // A format above 0xFF is passed as 0 rather than cut to its low byte, which would turn 0x101
    // into format 1.
    const bool read =
        ReadPixelsInto(buffer->locked, u64(buffer->count) * buffer->bytesPerPixel,
                       buffer->format <= 0xFF ? u8(buffer->format) : u8(0), x, y, width, height);
    buffer->Unlock();
    return read;
}

bool GFXRenderTarget::ReadPixelsInto(u8 *out, u64 capacity, u8 pixelFormat, u32 x, u32 y, u16 width,
                                     u16 height)
{
    // BGR has no read-back.
    const u32 bytesPerPixel =
        pixelFormat == GFXPixelBuffer::kFormatBGR ? 0 : GFXPixelBuffer::GetBytesPerPixel(pixelFormat);
    if (!out || !bytesPerPixel || !state || !device || !HasGLBackEnd())
        return false;
    // A rectangle that starts beyond the target reads nothing; one that reaches past its
    // right or upper edge is cut there.
    if (x >= state->width || y >= state->height)
        return false;
    // With a target 100 wide, x = 90 and width = 20 leave 10 columns. The check above keeps the
    // subtraction from wrapping.
    const u32 columns = width < state->width - x ? width : state->width - x;
    const u32 rows = height < state->height - y ? height : state->height - y;
    // The capacity has to hold the cut rectangle only, and the product is taken in 64 bits so that
    // it cannot overflow.
    if (!columns || !rows || u64(columns) * rows * bytesPerPixel > capacity)
        return false;
    CurrentTargetScope scope(device, this);
    return GFXDeviceGL::ReadPixels(s32(x), s32(y), columns, rows, pixelFormat, out);
}

// Unlike ReadPixelsInto, this does not cut the rectangle to the target. The output is 4 bytes a
// pixel, so 64 x 64 needs a capacity of 16384.
bool GFXRenderTarget::ReadSurfaceInto(u8 *out, u64 capacity, u32 x, u32 y, u16 width, u16 height)
{
    if (!out || !state || !device || !HasGLBackEnd() || !width || !height ||
        u64(width) * height * 4 > capacity)
        return false;
    CurrentTargetScope scope(device, this);
    return GFXDeviceGL::ReadPixels(s32(x), s32(y), width, height, GFXDeviceGL::kReadRGBA, out);
}

bool GFXRenderTarget::CopyToTexture(GFXTexture *texture)
{
    if (!texture || !state || !device || !HasGLBackEnd())
        return false;
    const u8 format = texture->GetFormat();
    // Depth formats cannot take colour; a render buffer's name is no texture.
    if (GFXDeviceGL::IsDepthFormat(format) || texture->GetUsage() == GFXTexture::kUsageRenderBuffer ||
        !texture->GetDeviceName())
        return false;
    if (!texture->IsPowerOfTwo() && !device->caps.hasNonPowerOfTwoTextures)
        return false;
    CurrentTargetScope scope(device, this);
    // Equal sizes take the whole-surface copy, which refuses format 0 and is told whether the
    // texture has alpha.
    if (texture->GetWidth() == state->width && texture->GetHeight() == state->height)
    {
        if (format == 0)
            return false;
        return GFXDeviceGL::CopyToTexture(texture->GetDeviceName(), true, HasAlpha(format), state->width,
                                          state->height);
    }
    // Other sizes copy only what both have: a 512 x 512 texture and an 800 x 480 target give 512 x
    // 480.
    const u32 width = texture->GetWidth() < state->width ? texture->GetWidth() : state->width;
    const u32 height = texture->GetHeight() < state->height ? texture->GetHeight() : state->height;
    return GFXDeviceGL::CopyToTexture(texture->GetDeviceName(), false, false, width, height);
}
