// The player's window with its OpenGL ES 2.0 context: an X11 window with an EGL window surface
// when a display is there, else an EGL pbuffer on Mesa's surfaceless platform (llvmpipe).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct PlatformWindowState;

// One window per process. Open makes its context current on the calling thread, which must
// be the main thread: every GL call of the engine runs there.
class PlatformWindow
{
  public:
    // Null on failure, with the reason logged on the device-error channel.
    static PlatformWindow *Open(u16 width, u16 height);
    // Saves the last presented frame when the settings ask for it, then releases everything.
    static void Close(PlatformWindow *window);

    // Presents the back buffer and counts the frame for the frame limit.
    bool SwapBuffers();
    bool SetSwapInterval(u32 interval);

    u16 GetWidth() const;
    u16 GetHeight() const;
    bool IsHeadless() const;
    // The X11 window id, 0 for a pbuffer.
    unsigned long GetNativeWindow() const;

    // Last presented frame, RGBA rows bottom first, when capture is on; null otherwise.
    const u8 *GetCapturedPixels() const;

    // Made only by Open and destroyed only by Close.
    PlatformWindow() = default;
    ~PlatformWindow() = default;
    PlatformWindow(const PlatformWindow &) = delete;
    PlatformWindow &operator=(const PlatformWindow &) = delete;

  private:
    PlatformWindowState *state = nullptr;
};
