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
    // Null on failure, with the reason logged on the device-error channel. When the display
    // that DISPLAY names cannot be opened, the window is a pbuffer and standard error and
    // the log say so.
    static PlatformWindow *Open(u16 width, u16 height);
    static void Close(PlatformWindow *window);

    // Writes the last presented frame of the open window to the file the launch settings
    // name. True when none is asked for or the file was written, and when no frame was ever
    // presented (the log says so); false, logged, when the file cannot be written.
    static bool SaveLastFrame();

    // Presents the back buffer and counts the frame for the frame limit. False, presenting
    // nothing, once another X client has destroyed the window.
    bool SwapBuffers();
    // Presents wait for that many vertical blanks of the display; a display without them
    // has the window hold its presents to that many 60 Hz periods. No effect headless.
    bool SetSwapInterval(u32 interval);
    // Makes the window's context current on the calling thread with its surface (without
    // one once another X client destroyed the window); false when EGL refuses.
    bool MakeCurrent();

    // Reads a rectangle of the frame in the window's framebuffer into R, G, B, A rows,
    // bottom row first; false for a rectangle outside the window or a failed read.
    bool ReadPixels(u32 x, u32 y, u32 width, u32 height, u8 *rgba) const;

    u16 GetWidth() const;
    u16 GetHeight() const;
    bool IsHeadless() const;
    // The X11 window id, 0 for a pbuffer.
    unsigned long GetNativeWindow() const;

    // Made only by Open and destroyed only by Close.
    PlatformWindow() = default;
    ~PlatformWindow() = default;
    PlatformWindow(const PlatformWindow &) = delete;
    PlatformWindow &operator=(const PlatformWindow &) = delete;

  private:
    PlatformWindowState *state = nullptr;
};
