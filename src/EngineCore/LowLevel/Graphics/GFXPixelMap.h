// GFXPixelMap: an RGBA image that scripts and the host draw into, uploaded as a texture.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"

class GFXPixelMap : public RefCounted
{
  public:
    GFXPixelMap();
    ~GFXPixelMap() override;
    void Release() override { ReleaseReference(this); }

    // A black, transparent image of that size; false when memory is exhausted.
    bool Create(u16 newWidth, u16 newHeight);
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
