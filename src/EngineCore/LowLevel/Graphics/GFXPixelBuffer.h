// GFXPixelBuffer: a reference-counted block of CPU pixels with a pixel format, which frames
// read back from the graphics device land in.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"

// Not a resource: no name, no type id; its creator holds the only reference. Main thread.
class GFXPixelBuffer : public RefCounted
{
  public:
    enum Format : u32
    {
        kFormatRGB = 1,
        kFormatRGBA = 2,
        kFormatBGR = 3,
        kFormatBGRA = 4,
    };
    enum LockMode : u32
    {
        kLockRead = 1,
        kLockWrite = 2,
        kLockReadWrite = 3,
    };

    // A buffer of `pixelCount` pixels with one reference for the caller. A format outside 1
    // to 4 is logged and gives a buffer without bytes; false, logged, when memory runs out.
    static bool Create(u32 pixelCount, u32 pixelFormat, GFXPixelBuffer **out);
    // 3 for formats 1 and 3, 4 for 2 and 4, else 0.
    static u32 GetBytesPerPixel(u32 pixelFormat);

    void Release() override { ReleaseReference(this); }
    ~GFXPixelBuffer() override;

    // Hands out `locked`, the pixels from index `first` on; count 0 means all of them. False
    // for a buffer without bytes and for a range past its end.
    bool Lock(u32 mode, u32 first, u32 pixels);
    void Unlock();

    u32 count = 0;
    u32 bytesPerPixel = 0;
    u32 format = 0;
    // The mode of the last Lock, 0 while unlocked.
    u32 lockMode = 0;
    // count x bytesPerPixel bytes, null when there are none.
    u8 *data = nullptr;
    // Null while unlocked.
    u8 *locked = nullptr;

    GFXPixelBuffer() = default;
};
