// GFXRenderTarget: a reference-counted target the device draws into, with its render-state
// cache; the window target owns the platform window and its GL context.
// Not yet: only window targets exist, so ReadPixels reads the window's framebuffer.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"

class GFXDeviceState;
class GFXPixelBuffer;
class PlatformWindow;

struct GFXViewport
{
    f32 x, y, width, height;
};

class GFXRenderTarget : public RefCounted
{
  public:
    // A window target takes the window over: it closes it when the last reference goes.
    static GFXRenderTarget *CreateWindowTarget(PlatformWindow *window, u16 x, u16 y, bool fullScreen);

    void Release() override { ReleaseReference(this); }

    // The pixel size, kept by the render-state cache; 0 x 0 without one.
    u16 GetWidth() const;
    u16 GetHeight() const;
    bool IsFullScreen() const { return fullScreen; }
    PlatformWindow *GetWindow() const { return window; }
    // The platform window as the system layer sees it (null for offscreen targets).
    void *GetPlatformWindow() const { return window; }

    void SetPosition(u16 newX, u16 newY);
    void SetSize(u16 newWidth, u16 newHeight);
    // Nothing to filter on this platform.
    void ApplyAntialiasingFilter() {}
    // Reads the rectangle into the buffer in the buffer's format (RGB, RGBA or BGRA), bottom
    // row first. Only the GL drivers read; false for the others, for a buffer too small and
    // for a rectangle outside the target.
    bool ReadPixels(GFXPixelBuffer *buffer, u32 readX, u32 readY, u32 readWidth, u32 readHeight);

    // In 0..1 units of the target.
    GFXViewport viewport{0.0f, 0.0f, 1.0f, 1.0f};
    // The cache every draw into this target goes through; owned, set by the window creation.
    GFXDeviceState *state = nullptr;

    GFXRenderTarget() = default;
    ~GFXRenderTarget() override;

  private:
    PlatformWindow *window = nullptr;
    u16 x = 0;
    u16 y = 0;
    bool fullScreen = false;
};
