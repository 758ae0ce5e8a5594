// Window and GL context on Linux: X11 + EGL, or a headless EGL pbuffer.
#include "Platform/PlatformWindow.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Platform/PlatformDriver.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformFramePacer.h"
#include "Platform/PlatformSettings.h"

namespace
{
// The rate a window holds its presents to when its display reports none.
constexpr u64 kFallbackPeriodNanoseconds = 1000000000ull / 60;
} // namespace

struct PlatformWindowState
{
    u16 width = 0;
    u16 height = 0;
    Display *display = nullptr;
    Window window = 0;
    Atom deleteAtom = 0;
    // Set when another X client destroyed the window: it is neither drawn into nor
    // destroyed again.
    bool windowDestroyed = false;
    // The display's refresh rate in Hz; 0 when it reports none (no vertical blank to wait on).
    u32 refreshRate = 0;
    PlatformFramePacer pacer;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    EGLContext eglContext = EGL_NO_CONTEXT;
    // A window's last presented frame for the frame file, read at each present (the window
    // may vanish at any time); a pbuffer keeps its own and is read only when it is saved.
    u8 *capture = nullptr;
    u32 captureSize = 0;
    u32 presentedFrames = 0;
};

namespace
{
// The one open window, where the frame file is taken from.
PlatformWindowState *openState = nullptr;
XErrorHandler previousErrorHandler = nullptr;

PlatformEvent MakeEvent(u32 domain, u32 code)
{
    PlatformEvent event;
    std::memset(&event, 0, sizeof(event));
    event.domain = domain;
    event.code = code;
    return event;
}

void PushContact(u32 code, s32 x, s32 y)
{
    PlatformEvent event = MakeEvent(kPlatformDomainScreen, code);
    event.x = x;
    event.y = y;
    event.touchId = 0;
    PlatformEvents::Push(event);
}

void PushWindowState(u32 windowState)
{
    PlatformEvent event = MakeEvent(kPlatformDomainNavigator, kNavigatorEventWindowState);
    event.windowState = windowState;
    PlatformEvents::Push(event);
}

// Another client destroyed the window: nothing may draw into it or present to it any more,
// so the context stays current without a surface (draws then reach no buffer), and the
// player is asked to end.
void OnWindowDestroyed(PlatformWindowState &state)
{
    if (state.windowDestroyed)
        return;
    state.windowDestroyed = true;
    Log::Warning(kLogDevice, "The window was destroyed by another X client: the player ends");
    if (!eglMakeCurrent(state.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, state.eglContext))
        eglMakeCurrent(state.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    PlatformEvents::RequestExit();
}

// The mouse stands in for touch contact 0: the left button presses it, motion with the
// button held moves it. Focus and mapping stand in for the navigator's window state.
bool FetchXEvents(void *user)
{
    PlatformWindowState *state = static_cast<PlatformWindowState *>(user);
    if (!state->display)
        return false;
    while (XPending(state->display) > 0)
    {
        XEvent event;
        XNextEvent(state->display, &event);
        switch (event.type)
        {
        case ButtonPress:
            if (event.xbutton.button == Button1)
                PushContact(kScreenEventContactDown, event.xbutton.x, event.xbutton.y);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1)
                PushContact(kScreenEventContactReleased, event.xbutton.x, event.xbutton.y);
            break;
        case MotionNotify:
            if (event.xmotion.state & Button1Mask)
                PushContact(kScreenEventContactMoved, event.xmotion.x, event.xmotion.y);
            break;
        case FocusIn:
        case MapNotify:
            PushWindowState(kWindowStateFullScreen);
            break;
        case FocusOut:
            PushWindowState(kWindowStateThumbnail);
            break;
        case UnmapNotify:
            PushWindowState(kWindowStateInvisible);
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == state->deleteAtom)
                PlatformEvents::RequestExit();
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == state->window)
                OnWindowDestroyed(*state);
            break;
        default:
            break;
        }
    }
    return true;
}

// Xlib's own handler ends the process; an error on the window (another client destroyed it)
// or on the driver's requests is logged and the player goes on.
int OnXError(Display *display, XErrorEvent *error)
{
    char text[160];
    XGetErrorText(display, error->error_code, text, sizeof(text));
    Log::ErrorF(kLogDevice, "X error: %s (request %u, resource %#lx)", text, error->request_code,
                error->resourceid);
    return 0;
}

// Refresh rate of the screen's current mode; 0 when the display reports none (Xvfb).
u32 QueryRefreshRate(Display *display)
{
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return 0;
    XRRScreenConfiguration *configuration = XRRGetScreenInfo(display, DefaultRootWindow(display));
    if (!configuration)
        return 0;
    const short rate = XRRConfigCurrentRate(configuration);
    XRRFreeScreenConfigInfo(configuration);
    return rate > 0 ? static_cast<u32>(rate) : 0;
}

bool OpenXWindow(PlatformWindowState &state)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    state.display = XOpenDisplay(name);
    if (!state.display)
    {
        std::fprintf(stderr, "Cannot open the X display '%s': the player runs headless\n", name);
        Log::WarningF(kLogDevice, "Cannot open the X display '%s': the player runs headless", name);
        // Without a desktop there is nothing to open a URL in either.
        PlatformSettings::Get().openURLEnabled = false;
        return false;
    }
    previousErrorHandler = XSetErrorHandler(OnXError);
    state.refreshRate = QueryRefreshRate(state.display);
    const int screen = DefaultScreen(state.display);
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = BlackPixel(state.display, screen);
    attributes.event_mask =
        ButtonPressMask | ButtonReleaseMask | Button1MotionMask | FocusChangeMask | StructureNotifyMask;
    state.window =
        XCreateWindow(state.display, RootWindow(state.display, screen), 0, 0, state.width, state.height, 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName(state.display, state.window, "Qel Player");
    // The window keeps its size: touch positions are mapped against it.
    XSizeHints hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = state.width;
    hints.min_height = hints.max_height = state.height;
    XSetWMNormalHints(state.display, state.window, &hints);
    state.deleteAtom = XInternAtom(state.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(state.display, state.window, &state.deleteAtom, 1);
    XMapWindow(state.display, state.window);
    XFlush(state.display);
    return true;
}

bool OpenEGL(PlatformWindowState &state)
{
    const bool windowed = state.display != nullptr;
    if (windowed)
    {
        state.eglDisplay = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(state.display));
    }
    else
    {
        PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            state.eglDisplay =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    EGLint major = 0, minor = 0;
    const u32 modulesBefore = PlatformDriver::CountLoadedModules();
    const bool initialised =
        state.eglDisplay != EGL_NO_DISPLAY && eglInitialize(state.eglDisplay, &major, &minor);
    PlatformDriver::KeepModulesLoadedSince(modulesBefore);
    if (!initialised)
    {
        Log::ErrorF(kLogDevice, "Cannot initialize EGL display (error %#.4x)", eglGetError());
        state.eglDisplay = EGL_NO_DISPLAY;
        return false;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       windowed ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       16,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(state.eglDisplay, configAttributes, &config, 1, &configCount) || configCount < 1)
    {
        Log::ErrorF(kLogDevice, "No EGL configuration for OpenGL ES 2.0 (error %#.4x)", eglGetError());
        return false;
    }
    if (windowed)
    {
        state.eglSurface = eglCreateWindowSurface(state.eglDisplay, config,
                                                  static_cast<EGLNativeWindowType>(state.window), nullptr);
    }
    else
    {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, state.width, EGL_HEIGHT, state.height, EGL_NONE};
        state.eglSurface = eglCreatePbufferSurface(state.eglDisplay, config, pbufferAttributes);
    }
    if (state.eglSurface == EGL_NO_SURFACE)
    {
        Log::ErrorF(kLogDevice, "Cannot create EGL surface (error %#.4x)", eglGetError());
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    state.eglContext = eglCreateContext(state.eglDisplay, config, EGL_NO_CONTEXT, contextAttributes);
    if (state.eglContext == EGL_NO_CONTEXT ||
        !eglMakeCurrent(state.eglDisplay, state.eglSurface, state.eglSurface, state.eglContext))
    {
        Log::ErrorF(kLogDevice, "Cannot create OpenGL ES 2.0 context (error %#.4x)", eglGetError());
        return false;
    }
    return true;
}

void Release(PlatformWindowState &state)
{
    PlatformEvents::SetNativeSource(nullptr, nullptr, -1);
    if (state.eglDisplay != EGL_NO_DISPLAY)
    {
        eglMakeCurrent(state.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (state.eglContext != EGL_NO_CONTEXT)
            eglDestroyContext(state.eglDisplay, state.eglContext);
        if (state.eglSurface != EGL_NO_SURFACE)
            eglDestroySurface(state.eglDisplay, state.eglSurface);
        eglTerminate(state.eglDisplay);
        eglReleaseThread();
    }
    if (state.display)
    {
        if (state.window && !state.windowDestroyed)
            XDestroyWindow(state.display, state.window);
        XCloseDisplay(state.display);
        XSetErrorHandler(previousErrorHandler);
        previousErrorHandler = nullptr;
    }
    if (state.capture)
        Memory::Free(state.capture, state.captureSize);
    if (openState == &state)
        openState = nullptr;
}
} // namespace

PlatformWindow *PlatformWindow::Open(u16 width, u16 height)
{
    if (width == 0 || height == 0)
    {
        Log::ErrorF(kLogDevice, "Cannot open a window of %ux%u pixels", width, height);
        return nullptr;
    }
    PlatformWindow *window = QEL_NEW(PlatformWindow, kMemMisc);
    PlatformWindowState *state = window ? QEL_NEW(PlatformWindowState, kMemMisc) : nullptr;
    if (!state)
    {
        QEL_DELETE(window);
        return nullptr;
    }
    window->state = state;
    state->width = width;
    state->height = height;
    const PlatformSettings &settings = PlatformSettings::Get();
    if (!settings.headless)
        OpenXWindow(*state);
    if (!OpenEGL(*state))
    {
        Release(*state);
        QEL_DELETE(state);
        QEL_DELETE(window);
        return nullptr;
    }
    if (state->display && !settings.frameCaptureFile.IsEmpty())
    {
        const u64 size = u64(width) * height * 4;
        state->captureSize = static_cast<u32>(size);
        state->capture = static_cast<u8 *>(Memory::Alloc(state->captureSize, kMemMisc, __FILE__, __LINE__));
        if (!state->capture)
            state->captureSize = 0;
    }
    if (state->display)
        PlatformEvents::SetNativeSource(FetchXEvents, state, ConnectionNumber(state->display));
    openState = state;
    return window;
}

namespace
{
// Reads a rectangle of the default framebuffer (the frame being presented) as R, G, B, A
// rows, bottom row first, whatever framebuffer the engine has bound.
bool ReadRect(u32 x, u32 y, u32 width, u32 height, u8 *out)
{
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer != 0)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                 static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, out);
    const bool read = glGetError() == GL_NO_ERROR;
    if (framebuffer != 0)
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    return read;
}

void ReadRows(const PlatformWindowState &state, u32 firstRow, u32 rows, u8 *out)
{
    ReadRect(0, firstRow, state.width, rows, out);
}

// The command line names the file: it is written as a host file, not through the file
// layer, which keeps content inside the data directory. It is written in bands of rows, so
// that no copy of the whole frame is made for it: a pbuffer (swaps leave it as it is) is
// read band by band, a window's copy of its last present is converted band by band.
bool WriteFrameFile(const PlatformWindowState &state, const char *file)
{
    constexpr u32 kBandBytes = 256 * 1024;
    const u32 rowBytes = u32(state.width) * 4;
    const u32 bandRows = rowBytes >= kBandBytes ? 1 : kBandBytes / rowBytes;
    const bool headless = !state.display;
    Buffer pixels, encoded;
    if (!encoded.Reserve(bandRows * rowBytes) || (headless && !pixels.Reserve(bandRows * rowBytes)))
        return false;
    u8 header[ImageUtils::kTGAHeaderSize];
    if (!ImageUtils::EncodeTGAHeader(state.width, state.height, 4, header))
        return false;
    std::FILE *out = std::fopen(file, "wb");
    if (!out)
        return false;
    bool written = std::fwrite(header, 1, sizeof(header), out) == sizeof(header);
    for (u32 row = 0; written && row < state.height; row += bandRows)
    {
        const u32 rows = state.height - row < bandRows ? state.height - row : bandRows;
        const u8 *source = state.capture + u64(row) * rowBytes;
        if (headless)
        {
            ReadRows(state, row, rows, pixels.GetData());
            source = pixels.GetData();
        }
        const size_t bytes = size_t(rows) * rowBytes;
        written = ImageUtils::EncodeTGARows(state.width, rows, 4, source, encoded.GetData(), false) &&
                  std::fwrite(encoded.GetData(), 1, bytes, out) == bytes;
    }
    // The data reaches the disk at the close: a full disk shows up there.
    if (std::fclose(out) != 0)
        written = false;
    return written;
}

u64 MonotonicNanoseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<u64>(now.tv_sec) * 1000000000ull + static_cast<u64>(now.tv_nsec);
}

void SleepNanoseconds(u64 nanoseconds)
{
    struct timespec delay;
    delay.tv_sec = static_cast<time_t>(nanoseconds / 1000000000ull);
    delay.tv_nsec = static_cast<long>(nanoseconds % 1000000000ull);
    // A signal cuts the wait short: the present goes out early, and the exit follows.
    nanosleep(&delay, nullptr);
}
} // namespace

void PlatformWindow::Close(PlatformWindow *window)
{
    if (!window)
        return;
    PlatformWindowState *state = window->state;
    Release(*state);
    QEL_DELETE(state);
    QEL_DELETE(window);
}

bool PlatformWindow::SaveLastFrame()
{
    const String &file = PlatformSettings::Get().frameCaptureFile;
    if (file.IsEmpty())
        return true;
    const PlatformWindowState *state = openState;
    if (!state || state->presentedFrames == 0)
    {
        Log::MessageF(kLogDevice, "No frame was presented: nothing saved to '%s'", file.GetBuffer());
        return true;
    }
    errno = 0;
    // A window without its copy of the frame could not allocate it when it opened.
    if ((state->display && !state->capture) || !WriteFrameFile(*state, file.GetBuffer()))
    {
        const int error = errno;
        Log::ErrorF(kLogDevice, "Cannot save the last frame to '%s' (%s)", file.GetBuffer(),
                    error ? std::strerror(error) : "out of memory");
        return false;
    }
    Log::MessageF(kLogDevice, "Last frame saved to '%s'", file.GetBuffer());
    return true;
}

bool PlatformWindow::SwapBuffers()
{
    if (state->display)
    {
        // A window destroyed since the last frame shows here, before anything reads it back
        // or presents into it (the driver fails on a window that is gone).
        FetchXEvents(state);
        if (state->windowDestroyed)
            return false;
        // The back buffer is undefined after the swap, so the frame is read before it.
        if (state->capture)
            ReadRows(*state, 0, state->height, state->capture);
        const u64 delay = state->pacer.TakeDelay(MonotonicNanoseconds());
        if (delay)
            SleepNanoseconds(delay);
    }
    const bool swapped = eglSwapBuffers(state->eglDisplay, state->eglSurface) == EGL_TRUE;
    ++state->presentedFrames;
    PlatformEvents::OnFramePresented();
    return swapped;
}

bool PlatformWindow::SetSwapInterval(u32 interval)
{
    // A pbuffer is never shown: headless runs present as fast as they can.
    if (!state->display)
        return true;
    state->pacer.SetPeriod(state->refreshRate ? 0 : kFallbackPeriodNanoseconds * interval);
    return !state->windowDestroyed &&
           eglSwapInterval(state->eglDisplay, static_cast<EGLint>(interval)) == EGL_TRUE;
}

bool PlatformWindow::ReadPixels(u32 x, u32 y, u32 width, u32 height, u8 *rgba) const
{
    if (!rgba || width == 0 || height == 0 || (u64)x + width > state->width ||
        (u64)y + height > state->height)
        return false;
    return ReadRect(x, y, width, height, rgba);
}

bool PlatformWindow::MakeCurrent()
{
    const EGLSurface surface = state->windowDestroyed ? EGL_NO_SURFACE : state->eglSurface;
    return eglMakeCurrent(state->eglDisplay, surface, surface, state->eglContext) == EGL_TRUE;
}

u16 PlatformWindow::GetWidth() const
{
    return state->width;
}

u16 PlatformWindow::GetHeight() const
{
    return state->height;
}

bool PlatformWindow::IsHeadless() const
{
    return state->display == nullptr;
}

unsigned long PlatformWindow::GetNativeWindow() const
{
    return state->window;
}
