// Window and GL context on Linux: X11 + EGL, or a headless EGL pbuffer.
#include "Platform/PlatformWindow.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Platform/PlatformEvents.h"
#include "Platform/PlatformSettings.h"

struct PlatformWindowState
{
    u16 width = 0;
    u16 height = 0;
    Display *display = nullptr;
    Window window = 0;
    Atom deleteAtom = 0;
    EGLDisplay eglDisplay = EGL_NO_DISPLAY;
    EGLSurface eglSurface = EGL_NO_SURFACE;
    EGLContext eglContext = EGL_NO_CONTEXT;
    u8 *capture = nullptr;
    u32 captureSize = 0;
    bool captured = false;
};

namespace
{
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
        default:
            break;
        }
    }
    return true;
}

bool OpenXWindow(PlatformWindowState &state)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    state.display = XOpenDisplay(name);
    if (!state.display)
        return false;
    const int screen = DefaultScreen(state.display);
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = BlackPixel(state.display, screen);
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | Button1MotionMask | FocusChangeMask |
                            StructureNotifyMask;
    state.window = XCreateWindow(state.display, RootWindow(state.display, screen), 0, 0, state.width,
                                 state.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWEventMask, &attributes);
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
            state.eglDisplay = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    EGLint major = 0, minor = 0;
    if (state.eglDisplay == EGL_NO_DISPLAY || !eglInitialize(state.eglDisplay, &major, &minor))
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
        if (state.window)
            XDestroyWindow(state.display, state.window);
        XCloseDisplay(state.display);
    }
    if (state.capture)
        Memory::Free(state.capture, state.captureSize);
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
    if (!settings.frameCaptureFile.IsEmpty())
    {
        const u64 size = u64(width) * height * 4;
        state->captureSize = static_cast<u32>(size);
        state->capture = static_cast<u8 *>(Memory::Alloc(state->captureSize, kMemMisc, __FILE__, __LINE__));
        if (!state->capture)
            state->captureSize = 0;
    }
    if (state->display)
        PlatformEvents::SetNativeSource(FetchXEvents, state, ConnectionNumber(state->display));
    return window;
}

namespace
{
// The command line names the file: it is written as a host file, not through the file
// layer, which keeps content inside the data directory.
bool SaveCapture(const PlatformWindowState &state, const String &file)
{
    const u64 capacity = ImageUtils::GetTGAEncodedCapacity(state.width, state.height, 4);
    Buffer encoded;
    if (capacity == 0 || capacity > 0xFFFFFFFFu || !encoded.Reserve(static_cast<u32>(capacity)))
        return false;
    u32 length = static_cast<u32>(capacity);
    if (!ImageUtils::EncodeTGA(state.width, state.height, 4, state.capture, encoded.GetData(), &length, false, false) ||
        !encoded.SetSize(length))
        return false;
    return encoded.SaveFile(file.GetBuffer());
}
} // namespace

void PlatformWindow::Close(PlatformWindow *window)
{
    if (!window)
        return;
    PlatformWindowState *state = window->state;
    const String &file = PlatformSettings::Get().frameCaptureFile;
    if (state->captured && !file.IsEmpty() && !SaveCapture(*state, file))
        Log::ErrorF(kLogDevice, "Cannot save the last frame to '%s'", file.GetBuffer());
    Release(*state);
    QEL_DELETE(state);
    QEL_DELETE(window);
}

bool PlatformWindow::SwapBuffers()
{
    // The back buffer is undefined after the swap, so the frame is read before it.
    if (state->capture)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, state->width, state->height, GL_RGBA, GL_UNSIGNED_BYTE, state->capture);
        state->captured = true;
    }
    const bool swapped = eglSwapBuffers(state->eglDisplay, state->eglSurface) == EGL_TRUE;
    PlatformEvents::OnFramePresented();
    return swapped;
}

bool PlatformWindow::SetSwapInterval(u32 interval)
{
    return eglSwapInterval(state->eglDisplay, static_cast<EGLint>(interval)) == EGL_TRUE;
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

const u8 *PlatformWindow::GetCapturedPixels() const
{
    return state->captured ? state->capture : nullptr;
}
