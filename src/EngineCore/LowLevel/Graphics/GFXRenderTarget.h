// A window or offscreen target the graphics device draws to.
#pragma once

// For now only what the engine outside the device reads: the platform window a window
// target draws to (null for offscreen targets). The device owns the window.
class GFXRenderTarget
{
  public:
    GFXRenderTarget() : platformWindow(nullptr) {}

    void *GetPlatformWindow() const { return platformWindow; }
    void SetPlatformWindow(void *window) { platformWindow = window; }

  private:
    void *platformWindow;
};
