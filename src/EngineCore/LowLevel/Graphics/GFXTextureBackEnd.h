// GFXTextureBackEnd: the texture and render-buffer work the device hands its back end.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// What reaches the back end once the device's checks passed; names are 0 for none. The
// device calls the GL layer; a test gives it another (GFXDevice::SetTextureBackEnd) to
// stand for a device that this machine's GL is not.
class GFXTextureBackEnd
{
  public:
    virtual u32 CreateTexture(u8 format, u32 width, u32 height, u32 levels, const void *pixels) = 0;
    virtual bool UpdateTexture(u32 name, s32 level, u32 x, u32 y, u32 width, u32 height, const void *pixels,
                               u8 format) = 0;
    virtual void DestroyTexture(u32 name) = 0;
    virtual u32 CreateRenderBuffer(u32 width, u32 height) = 0;
    virtual void DestroyRenderBuffer(u32 name) = 0;

  protected:
    ~GFXTextureBackEnd() = default;
};
