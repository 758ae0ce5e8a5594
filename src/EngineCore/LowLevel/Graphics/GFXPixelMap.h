// GFXPixelMap: the pixel map resource: an RGBA image that scripts and the host draw into.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class GFXPixelMap : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 1;

    // The resource factory's create function: a new pixel map with one reference, or null.
    static bool Create(Resource **out);

    GFXPixelMap();
    ~GFXPixelMap() override;
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(GFXPixelMap) + u32(width) * height * 4; }
    bool Load() override;
    bool Reload() override;
    bool Save() override;

    // A black, transparent image of that size; false when memory is exhausted.
    bool Resize(u16 newWidth, u16 newHeight);
    bool Lock();
    bool Unlock();
    bool IsLocked() const { return locked; }
    // Replaces the whole image with width x height RGBA pixels.
    void SetPixels(const void *rgba);
    // rgba packed with red in the highest byte; a pixel outside the image changes nothing.
    void SetPixel(u32 x, u32 y, u32 rgba);

    u16 width;
    u16 height;
    // 4 bytes a pixel, rows of width pixels; null for an empty map.
    u8 *data;

  private:
    bool locked;
};
