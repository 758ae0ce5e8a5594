// The player's screen on Linux: the native display (X11 when a display is there, none for a
// headless EGL pbuffer on Mesa's surfaceless platform), its window and the view inside it
// that the frame is drawn into, the display size, presents with their pacing, and the last
// presented frame for the launcher.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

struct PlatformWindowState;

// What a visual of the X screen holds: its depth and the bits of its red, green and blue.
struct PlatformVisualFormat
{
    u32 depth;
    u32 redBits;
    u32 greenBits;
    u32 blueBits;
};

// One screen context per process, made and closed on the main thread. The EGL side (display,
// config, context, surface) belongs to the graphics device, which asks this layer for the
// native display, the native window of its config's visual and the display size.
class PlatformWindow
{
  public:
    // Opens the native display: X11 when DISPLAY names one and headless is not asked for.
    // A display that cannot be opened is said on standard error; the context then has no
    // native display and stays windowed, so the EGL set-up on it fails. Null only when
    // memory runs out.
    static PlatformWindow *CreateContext();
    // Destroys the window when it is still there, stops the event source and closes the
    // native display.
    static void Close(PlatformWindow *context);

    // The requests of the platform's events and the rotation lock: nothing to ask here,
    // each succeeds (kept so that the window creation keeps its order of steps).
    bool RequestScreenEvents();
    bool RequestNavigatorEvents();
    bool RequestVirtualKeyboardEvents();
    bool LockRotation(bool locked);

    // True when no window is wanted (an EGL pbuffer is drawn into instead).
    bool IsHeadless() const;
    // The X display (a Display*), null headless or when it could not be opened.
    void *GetNativeDisplay() const;
    // The depth of the X screen's root window; 0 headless or without a display.
    u32 GetScreenDepth() const;
    // The format of a visual of the display; false when the display has no such visual
    // (or there is no display).
    bool GetVisualFormat(u32 visualId, PlatformVisualFormat &format) const;
    // Makes the mapped X window of that visual and of the display size, and inside it the
    // view the frame is drawn into, which keeps the display size, centred, whatever size a
    // window manager gives the window; nothing headless. False when the visual is unknown to
    // the display or there is no display.
    bool CreateWindow(u32 visualId);
    // The X11 id of the view (the window the frame is drawn into), 0 without a window.
    unsigned long GetNativeWindow() const;
    // Destroys the window (unless another client did) and stops its events.
    void DestroyWindow();
    // The display size: the launcher's window size (1024x600 by default), in both modes; the
    // frame's size, and the view's.
    bool GetDisplaySize(u16 &width, u16 &height) const;
    u16 GetWidth() const;
    u16 GetHeight() const;

    // Called when another X client destroyed the window, so the device stops drawing into
    // its surface, or when the connection to the X server broke, so the device leaves the
    // EGL objects made on it alone; the player is asked to end as well.
    typedef void (*WindowLostHandler)(void *user);
    void SetWindowLostHandler(WindowLostHandler handler, void *user);
    bool IsWindowDestroyed() const;
    // True once the connection to the X server broke (the player's client killed, as xkill
    // does, or the server gone): said once on standard error and in the log, and no Xlib call
    // is made on the display again; the display is never closed.
    bool IsDisplayLost() const;

    // Reads `rows` rows of the frame being presented from `firstRow` up, RGBA, tightly
    // packed; installed by the device.
    typedef bool (*FrameReader)(void *user, u32 firstRow, u32 rows, u8 *rgba);
    void SetFrameReader(FrameReader reader, void *user);

    // Before a present: fetches the window's events, takes the copy of the frame the frame
    // file needs (a window's back buffer is undefined after the swap) and waits out the
    // pacing. False when another client destroyed the window or the connection broke:
    // nothing is presented then.
    bool BeginPresent();
    // After a present: counts the frame for the frame limit.
    void EndPresent();
    // Presents wait for that many vertical blanks; a display without them has the window
    // hold its presents to that many 60 Hz periods. No pacing headless.
    void SetSwapPeriod(u32 interval);

    // True once an X display that was asked for could not be opened in this process: the
    // window creation fails on it and the player has nothing to show.
    static bool WasDisplayRefused();
    // Set by the graphics device when it could not come up on the open context's screen,
    // with the warning of the step that failed ("eglInitialize failed"), and cleared as it
    // starts again: the player then has nothing to show. The failure is kept as one line
    // that names the screen, "EGL cannot draw on the X display ':1' (depth 8): eglInitialize
    // failed", or headless "EGL cannot draw on Mesa's surfaceless display: ..."; null while
    // there is none.
    static void SetDeviceFailure(const char *step);
    static void ClearDeviceFailure();
    static const char *GetDeviceFailure();

    // Writes the last presented frame of the open context to the file the launch settings
    // name. True when none is asked for or the file was written, and when no frame was ever
    // presented (the log says so); false, logged, when the file cannot be written.
    static bool SaveLastFrame();

    // Made only by CreateContext and destroyed only by Close.
    PlatformWindow() = default;
    ~PlatformWindow() = default;
    PlatformWindow(const PlatformWindow &) = delete;
    PlatformWindow &operator=(const PlatformWindow &) = delete;

  private:
    PlatformWindowState *state = nullptr;
};
