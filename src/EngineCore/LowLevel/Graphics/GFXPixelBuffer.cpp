// GFXPixelBuffer: its block of pixels.
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"

#include "EngineCore/LowLevel/Core/Memory.h"

GFXPixelBuffer::~GFXPixelBuffer()
{
    Destroy();
}

u32 GFXPixelBuffer::GetBytesPerPixel(u8 format)
{
    switch (format)
    {
    case kGFXPixelBufferRGB:
        return 3;
    case kGFXPixelBufferRGBA:
    case kGFXPixelBufferBGRA:
        return 4;
    default:
        return 0;
    }
}

bool GFXPixelBuffer::Create(u8 format, u16 newWidth, u16 newHeight)
{
    Destroy();
    const u64 bytes = u64(GetBytesPerPixel(format)) * newWidth * newHeight;
    if (!bytes || bytes > 0xFFFFFFFFull)
        return false;
    data = static_cast<u8 *>(Memory::Alloc(static_cast<u32>(bytes), kMemTextures, __FILE__, __LINE__));
    if (!data)
        return false;
    pixelFormat = format;
    width = newWidth;
    height = newHeight;
    dataSize = bytes;
    return true;
}

void GFXPixelBuffer::Destroy()
{
    if (data)
        Memory::Free(data, static_cast<u32>(dataSize));
    data = nullptr;
    dataSize = 0;
    pixelFormat = 0;
    width = height = 0;
}
