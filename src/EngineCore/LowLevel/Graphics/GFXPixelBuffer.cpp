// GFXPixelBuffer: creation, locking and release of the pixel bytes.
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"

// Allocates a reference-counted block of pixels in one of four formats and hands out pointers into
// it. Create derives the byte size from GetBytesPerPixel; Lock checks a range and sets locked and
// lockMode, and Unlock clears both.
u32 GFXPixelBuffer::GetBytesPerPixel(u32 pixelFormat)
{
    switch (pixelFormat)
    {
    case kFormatRGB:
    case kFormatBGR:
        return 3;
    case kFormatRGBA:
    case kFormatBGRA:
        return 4;
    default:
        return 0;
    }
}

bool GFXPixelBuffer::Create(u32 pixelCount, u32 pixelFormat, GFXPixelBuffer **out)
{
    *out = nullptr;
    GFXPixelBuffer *buffer = QEL_NEW(GFXPixelBuffer, kMemTextures);
    if (!buffer)
    {
        Log::Error(kLogNone, "Not enough memory to allocate pixel buffer");
        return false;
    }
    buffer->count = pixelCount;
    buffer->format = pixelFormat;
    buffer->bytesPerPixel = GetBytesPerPixel(pixelFormat);
    if (buffer->bytesPerPixel == 0)
        Log::Error(kLogNone, "Unknown pixel buffer pixel format");
    const u64 size = (u64)pixelCount * buffer->bytesPerPixel;
    if (size != 0)
    {
        buffer->data = ImageUtils::AllocBlock(size);
        if (!buffer->data)
        {
            Log::Error(kLogNone, "Not enough memory to allocate pixel buffer data");
            // The caller has not received the buffer yet, so its one reference is dropped here.
            buffer->Release();
            return false;
        }
    }
    *out = buffer;
    return true;
}

GFXPixelBuffer::~GFXPixelBuffer()
{
    ImageUtils::FreeBlock(data);
}

bool GFXPixelBuffer::Lock(u32 mode, u32 first, u32 pixels)
{
    if (count == 0)
        Log::Warning(kLogDebug, "Locking an empty pixel buffer");
    // 0 stands for the full count and not for the rest after first, so it can succeed with first 0
    // alone.
    if (pixels == 0)
        pixels = count;
    locked = nullptr;
    // The sum is 64-bit, so a large first cannot wrap past the check. With count 100, first 90 and
    // pixels 20 give 110 and fail, and locked stays null.
    if ((u64)bytesPerPixel * pixels == 0 || (u64)first + pixels > count || !data)
        return false;
    lockMode = mode;
    locked = data + (u64)first * bytesPerPixel;
    return true;
}

void GFXPixelBuffer::Unlock()
{
    locked = nullptr;
    lockMode = 0;
}
