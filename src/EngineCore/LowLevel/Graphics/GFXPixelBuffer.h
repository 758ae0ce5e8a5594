// GFXPixelBuffer: a block of pixels in memory that render targets read the frame into.
// Not yet: no conversions, no resource life (loading, pixel maps); it only holds its block.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Pixel formats of a pixel buffer.
enum GFXPixelBufferFormat : u8
{
    kGFXPixelBufferRGB = 1,
    kGFXPixelBufferRGBA = 2,
    kGFXPixelBufferBGRA = 4,
};

class GFXPixelBuffer
{
  public:
    GFXPixelBuffer() = default;
    ~GFXPixelBuffer();
    GFXPixelBuffer(const GFXPixelBuffer &) = delete;
    GFXPixelBuffer &operator=(const GFXPixelBuffer &) = delete;

    // A block of width x height pixels of the format, tightly packed rows; false (and
    // empty) for another format, a zero size or when memory runs out.
    bool Create(u8 format, u16 width, u16 height);
    void Destroy();

    static u32 GetBytesPerPixel(u8 format);
    u8 GetPixelFormat() const { return pixelFormat; }
    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }
    u8 *GetData() const { return data; }
    u64 GetDataSize() const { return dataSize; }

  private:
    u8 pixelFormat = 0;
    u16 width = 0;
    u16 height = 0;
    u8 *data = nullptr;
    u64 dataSize = 0;
};
