// The screen context on Linux: the X display and window, or none for a headless pbuffer.
#include "Platform/PlatformWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Timer.h"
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
    // The display size: the frame's, whatever size the window is given.
    u16 width = 0;
    u16 height = 0;
    Display *display = nullptr;
    // The top-level window, which window managers manage and the user sees, and inside it the
    // view, a child window of the display size that the frame is drawn into. A window manager
    // may give the window another size than the display's (not all honour the size hints):
    // the view then stays centred in it, the rest of the window shows its black background,
    // and pointer positions are taken in the view.
    Window window = 0;
    Window view = 0;
    u32 windowWidth = 0;
    u32 windowHeight = 0;
    s32 viewX = 0;
    s32 viewY = 0;
    Atom deleteAtom = 0;
    // Set when another X client destroyed the window: it is neither drawn into nor
    // destroyed again.
    bool windowDestroyed = false;
    // Set when the connection to the X server broke (the client killed, the server gone):
    // no Xlib call is made on the display again.
    bool displayLost = false;
    // DISPLAY as it was opened, for the messages.
    String displayName;
    // The display's refresh rate in Hz; 0 when it reports none (no vertical blank to wait on).
    u32 refreshRate = 0;
    bool headless = false;
    PlatformFramePacer pacer;
    PlatformWindow::WindowLostHandler lostHandler = nullptr;
    void *lostUser = nullptr;
    PlatformWindow::FrameReader frameReader = nullptr;
    void *frameReaderUser = nullptr;
    Colormap colormap = 0;
    // A window's last presented frame for the frame file, read at each present (the window
    // may vanish at any time); a pbuffer keeps its own and is read only when it is saved.
    u8 *capture = nullptr;
    u32 captureSize = 0;
    u32 presentedFrames = 0;
    // The contact the left button started, down from its press until its release or until
    // the window is unmapped, and where it was last seen, in view pixels.
    bool contactDown = false;
    s32 contactX = 0;
    s32 contactY = 0;
    // What makes the window the foreground: mapped, and holding the keyboard focus (or given
    // it back by a press); and the state last told to the pump (the device starts active).
    bool mapped = false;
    bool focusLost = false;
    u32 reportedState = kWindowStateFullScreen;
    // The requests of the last focus taken for the window, first to last (0 for none): the
    // window may stop being viewable, or be destroyed by another client, between the check
    // and the request, and the server then refuses them (BadMatch, BadWindow), which is no
    // fault of the player's.
    unsigned long focusRequestFirst = 0;
    unsigned long focusRequestLast = 0;
};

namespace
{
// The one open window, where the frame file is taken from.
PlatformWindowState *openState = nullptr;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIOErrorHandler = nullptr;
// A display whose connection broke is never closed (closing talks to the server); it is kept
// here, where it stays reachable until the process ends.
Display *lostDisplay = nullptr;
// Set once an X display asked for could not be opened; the player then has no window.
bool displayRefused = false;
// Why the graphics device could not come up on the screen; empty while it has not failed.
char deviceFailure[256];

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
// so the device lets go of its surface (draws then reach no buffer), and the player is
// asked to end.
void OnWindowDestroyed(PlatformWindowState &state)
{
    if (state.windowDestroyed)
        return;
    state.windowDestroyed = true;
    Log::Warning(kLogDevice, "The window was destroyed by another X client: the player ends");
    if (state.lostHandler)
        state.lostHandler(state.lostUser);
    PlatformEvents::RequestExit();
}

// The connection to the X server broke (the client was killed, the server ended): Xlib's
// default handlers would print twice and end the process with status 1. The player ends as
// when its window is closed instead, and nothing is asked of the display again: the events
// stop here and the device leaves its EGL objects on that display alone.
void OnDisplayLost(Display *, void *user)
{
    PlatformWindowState &state = *static_cast<PlatformWindowState *>(user);
    if (state.displayLost)
        return;
    state.displayLost = true;
    lostDisplay = state.display;
    std::fprintf(stderr, "The connection to the X display '%s' was lost: the player ends\n",
                 state.displayName.GetBuffer());
    Log::WarningF(kLogDevice, "The connection to the X display '%s' was lost: the player ends",
                  state.displayName.GetBuffer());
    PlatformEvents::SetNativeSource(nullptr, nullptr, -1);
    if (state.lostHandler)
        state.lostHandler(state.lostUser);
    PlatformEvents::RequestExit();
}

// Says nothing: OnDisplayLost, which Xlib calls next, tells the loss once.
int OnXIOError(Display *)
{
    return 0;
}

// A contact of the left button at (x, y) of the window `source`: where it is now seen, in view
// pixels, and the event for the pump.
void PushContactOf(PlatformWindowState &state, u32 code, Window source, s32 x, s32 y)
{
    // The top-level window reports a press beside the view (and the motion and release of its
    // contact) in its own pixels.
    if (source != state.view)
    {
        x -= state.viewX;
        y -= state.viewY;
    }
    state.contactDown = code != kScreenEventContactReleased;
    state.contactX = x;
    state.contactY = y;
    PushContact(code, x, y);
}

// The window was unmapped (minimised, another desktop, or for a moment while it is
// reparented): the pointer's grab by this window ends there and the button's release goes
// elsewhere, if anywhere, so the contact ends here, released where it was last seen, as the
// tablet ends a touch when the application leaves the foreground. Its later motion and
// release are not this window's any more. Nothing else ends a contact early: while the
// button is held, its motion and release come to this window whatever holds the focus or
// grabs the keyboard, and no other client can grab the pointer.
void EndContact(PlatformWindowState &state)
{
    if (state.contactDown)
        PushContactOf(state, kScreenEventContactReleased, state.view, state.contactX, state.contactY);
}

// Tells the pump when the window enters or leaves the foreground. A lost focus waits for the
// release of a contact in progress, which still comes here: the game sees the whole press
// before it pauses.
void UpdateWindowState(PlatformWindowState &state)
{
    u32 windowState = kWindowStateFullScreen;
    if (!state.mapped)
        windowState = kWindowStateInvisible;
    else if (state.focusLost && !state.contactDown)
        windowState = kWindowStateThumbnail;
    if (windowState == state.reportedState)
        return;
    state.reportedState = windowState;
    PushWindowState(windowState);
}

// The focus events of a keyboard grab and of its end (a hotkey daemon, a window manager's key
// binding) move no focus: they change nothing. Of the others, a FocusOut whose focus went
// into the view stays inside the window; any other says the focus left it, for another
// window, for none, or with the pointer while the focus follows the pointer; any FocusIn
// says it is back.
void OnFocusChange(PlatformWindowState &state, const XFocusChangeEvent &event)
{
    if (event.mode == NotifyGrab || event.mode == NotifyUngrab)
        return;
    if (event.type == FocusOut && event.detail == NotifyInferior)
        return;
    state.focusLost = event.type == FocusOut;
    UpdateWindowState(state);
}

// Asks the focus for the window when it is viewable (mapped, as its parents are); the server
// refuses it for any other window. Viewable is asked of the server, since an unmap (by the
// user, a window manager or another client) may wait in the queue behind the press.
void TakeFocus(PlatformWindowState &state, Time time)
{
    if (state.windowDestroyed)
        return;
    // The check's own refusal comes back during the check.
    state.focusRequestFirst = NextRequest(state.display);
    state.focusRequestLast = ~0ul;
    XWindowAttributes attributes;
    const bool viewable =
        XGetWindowAttributes(state.display, state.window, &attributes) && attributes.map_state == IsViewable;
    if (viewable)
        XSetInputFocus(state.display, state.window, RevertToParent, time);
    state.focusRequestLast = NextRequest(state.display) - 1;
}

// True for an error of the requests of the last focus taken that says the window stopped
// being viewable or was destroyed meanwhile.
bool IsFocusRefusal(const PlatformWindowState &state, const XErrorEvent &error)
{
    return state.focusRequestFirst != 0 && error.serial >= state.focusRequestFirst &&
           error.serial <= state.focusRequestLast &&
           (error.error_code == BadMatch || error.error_code == BadWindow);
}

// A press on the window is the user turning to it: when it had lost the focus it takes the
// focus back, which a window manager without click-to-focus (or none) would not give, and
// runs again before the press is taken, so the press is answered as any other. Only a press
// on the frame starts a contact: one beside it, where a window larger than the frame shows
// its background, is a touch off the tablet's screen, which gives the game nothing (and
// neither do its motion and release).
void OnPress(PlatformWindowState &state, const XButtonEvent &event)
{
    if (state.focusLost && event.button >= Button1 && event.button <= Button3)
    {
        TakeFocus(state, event.time);
        state.focusLost = false;
        UpdateWindowState(state);
    }
    if (event.button != Button1)
        return;
    const s32 x = event.window == state.view ? event.x : event.x - state.viewX;
    const s32 y = event.window == state.view ? event.y : event.y - state.viewY;
    if (x >= 0 && y >= 0 && x < s32(state.width) && y < s32(state.height))
        PushContactOf(state, kScreenEventContactDown, state.view, x, y);
}

// The view stays in the middle of the window, whatever its size.
void PlaceView(PlatformWindowState &state, u32 width, u32 height)
{
    if (width == state.windowWidth && height == state.windowHeight)
        return;
    state.windowWidth = width;
    state.windowHeight = height;
    state.viewX = (s32(width) - s32(state.width)) / 2;
    state.viewY = (s32(height) - s32(state.height)) / 2;
    XMoveWindow(state.display, state.view, state.viewX, state.viewY);
}

// The mouse stands in for touch contact 0: the left button presses it, motion with the
// button held moves it. Mapping and focus stand in for the navigator's window state. Moves,
// reparenting and windows covering this one change neither.
bool FetchXEvents(void *user)
{
    PlatformWindowState *state = static_cast<PlatformWindowState *>(user);
    if (!state->display || state->displayLost)
        return false;
    // A broken connection shows in XPending, which then calls OnDisplayLost.
    while (XPending(state->display) > 0 && !state->displayLost)
    {
        XEvent event;
        XNextEvent(state->display, &event);
        const Window source = event.xany.window;
        switch (event.type)
        {
        case ButtonPress:
            OnPress(*state, event.xbutton);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && state->contactDown)
            {
                PushContactOf(*state, kScreenEventContactReleased, source, event.xbutton.x, event.xbutton.y);
                UpdateWindowState(*state);
            }
            break;
        case MotionNotify:
            if ((event.xmotion.state & Button1Mask) && state->contactDown)
                PushContactOf(*state, kScreenEventContactMoved, source, event.xmotion.x, event.xmotion.y);
            break;
        case FocusIn:
        case FocusOut:
            OnFocusChange(*state, event.xfocus);
            break;
        case MapNotify:
            // A window mapped again is in front of the user, with or without the focus.
            if (source == state->window)
            {
                state->mapped = true;
                state->focusLost = false;
                UpdateWindowState(*state);
            }
            break;
        case UnmapNotify:
            if (source == state->window)
            {
                EndContact(*state);
                state->mapped = false;
                UpdateWindowState(*state);
            }
            break;
        case ConfigureNotify:
            if (source == state->window)
                PlaceView(*state, u32(event.xconfigure.width), u32(event.xconfigure.height));
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == state->deleteAtom)
                PlatformEvents::RequestExit();
            break;
        case DestroyNotify:
            // The view goes with the window, and first.
            if (event.xdestroywindow.window == state->window || event.xdestroywindow.window == state->view)
                OnWindowDestroyed(*state);
            break;
        default:
            break;
        }
    }
    return true;
}

// Xlib's own handler ends the process; an error on the window (another client destroyed it)
// or on the driver's requests is logged and the player goes on. A focus refused because the
// window stopped being viewable just before it is expected, and not logged.
int OnXError(Display *display, XErrorEvent *error)
{
    if (openState && openState->display == display && IsFocusRefusal(*openState, *error))
        return 0;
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

bool OpenXDisplay(PlatformWindowState &state)
{
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    state.displayName = name;
    state.display = XOpenDisplay(name);
    if (!state.display)
    {
        std::fprintf(stderr, "Cannot open the X display '%s'\n", name);
        displayRefused = true;
        // Without a desktop there is nothing to open a URL in either.
        PlatformSettings::Get().openURLEnabled = false;
        return false;
    }
    previousErrorHandler = XSetErrorHandler(OnXError);
    previousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    XSetIOErrorExitHandler(state.display, OnDisplayLost, &state);
    state.refreshRate = QueryRefreshRate(state.display);
    return true;
}

bool OpenXWindow(PlatformWindowState &state, u32 visualId)
{
    XVisualInfo pattern;
    std::memset(&pattern, 0, sizeof(pattern));
    pattern.visualid = visualId;
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(state.display, VisualIDMask, &pattern, &count);
    if (!visual || count < 1)
    {
        if (visual)
            XFree(visual);
        return false;
    }
    const Window root = RootWindow(state.display, visual->screen);
    state.colormap = XCreateColormap(state.display, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = BlackPixel(state.display, visual->screen);
    attributes.border_pixel = 0;
    attributes.colormap = state.colormap;
    // Both take the button: a press beside the view lands on the window.
    const long pointerMask = ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
    const unsigned long valueMask = CWBackPixel | CWBorderPixel | CWColormap | CWEventMask;
    attributes.event_mask = pointerMask | FocusChangeMask | StructureNotifyMask;
    state.window = XCreateWindow(state.display, root, 0, 0, state.width, state.height, 0, visual->depth,
                                 InputOutput, visual->visual, valueMask, &attributes);
    attributes.event_mask = pointerMask | StructureNotifyMask;
    if (state.window)
        state.view = XCreateWindow(state.display, state.window, 0, 0, state.width, state.height, 0,
                                   visual->depth, InputOutput, visual->visual, valueMask, &attributes);
    XFree(visual);
    if (!state.view)
        return false;
    state.windowWidth = state.width;
    state.windowHeight = state.height;
    XStoreName(state.display, state.window, "Qel Player");
    // The window asks to keep the display size; a window manager that gives it another gets
    // the view centred in it.
    XSizeHints hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = state.width;
    hints.min_height = hints.max_height = state.height;
    XSetWMNormalHints(state.display, state.window, &hints);
    // It takes the focus as window managers give it.
    XWMHints wmHints;
    std::memset(&wmHints, 0, sizeof(wmHints));
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(state.display, state.window, &wmHints);
    state.deleteAtom = XInternAtom(state.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(state.display, state.window, &state.deleteAtom, 1);
    XMapWindow(state.display, state.view);
    XMapWindow(state.display, state.window);
    XFlush(state.display);
    return true;
}

void DestroyXWindow(PlatformWindowState &state)
{
    PlatformEvents::SetNativeSource(nullptr, nullptr, -1);
    // On a lost connection the server has freed the window and the colormap itself.
    const bool connected = state.display && !state.displayLost;
    // The view goes with the window.
    if (connected && state.window && !state.windowDestroyed)
        XDestroyWindow(state.display, state.window);
    if (connected && state.colormap)
        XFreeColormap(state.display, state.colormap);
    if (connected)
        XSync(state.display, False);
    state.window = 0;
    state.view = 0;
    state.colormap = 0;
}

void Release(PlatformWindowState &state)
{
    DestroyXWindow(state);
    if (state.display)
    {
        if (!state.displayLost)
            XCloseDisplay(state.display);
        state.display = nullptr;
        XSetErrorHandler(previousErrorHandler);
        XSetIOErrorHandler(previousIOErrorHandler);
        previousErrorHandler = nullptr;
        previousIOErrorHandler = nullptr;
    }
    if (state.capture)
        Memory::Free(state.capture, state.captureSize);
    state.capture = nullptr;
    if (openState == &state)
        openState = nullptr;
}
} // namespace

PlatformWindow *PlatformWindow::CreateContext()
{
    const PlatformSettings &settings = PlatformSettings::Get();
    PlatformWindow *context = QEL_NEW(PlatformWindow, kMemMisc);
    PlatformWindowState *state = context ? QEL_NEW(PlatformWindowState, kMemMisc) : nullptr;
    if (!state)
    {
        QEL_DELETE(context);
        return nullptr;
    }
    context->state = state;
    state->width = settings.width;
    state->height = settings.height;
    const char *name = std::getenv("DISPLAY");
    state->headless = settings.headless || !name || !*name;
    if (!state->headless)
        OpenXDisplay(*state);
    if (!settings.frameCaptureFile.IsEmpty() && !state->headless)
    {
        const u64 size = u64(state->width) * state->height * 4;
        state->captureSize = static_cast<u32>(size);
        state->capture = static_cast<u8 *>(Memory::Alloc(state->captureSize, kMemMisc, __FILE__, __LINE__));
        if (!state->capture)
            state->captureSize = 0;
    }
    openState = state;
    return context;
}

namespace
{
// Why a frame file was not written: a step of the player's own, said as `step`, or a call on
// the file, said by its errno (`error`), taken as the call failed. `named` tells a failure
// after the new file took the name (its folder's flush).
struct FrameFileFailure
{
    const char *step = nullptr;
    int error = 0;
    bool named = false;
};

// The command line names the file: it is written as a host file, not through the file
// layer, which keeps content inside the data directory. It is written in bands of rows, so
// that no copy of the whole frame is made for it: a pbuffer (swaps leave it as it is) is
// read band by band, a window's copy of its last present is converted band by band. The
// bands go to a temporary file that replaces the old one once whole (a kill or a full disk
// leaves the old file); temporaries of the same file left by killed runs go first.
bool WriteFrameFile(const PlatformWindowState &state, const char *file, FrameFileFailure &failure)
{
    constexpr u32 kBandBytes = 256 * 1024;
    const u32 rowBytes = u32(state.width) * 4;
    const u32 bandRows = rowBytes >= kBandBytes ? 1 : kBandBytes / rowBytes;
    const bool headless = state.headless;
    // A window without its copy of the frame could not allocate it when it opened.
    if (!headless && !state.capture)
    {
        failure.step = "no memory for the window's copy of the frame";
        return false;
    }
    Buffer pixels, encoded;
    u8 header[ImageUtils::kTGAHeaderSize];
    if (!encoded.Reserve(bandRows * rowBytes) || (headless && !pixels.Reserve(bandRows * rowBytes)))
    {
        failure.step = "no memory for a band of the frame's rows";
        return false;
    }
    if (!ImageUtils::EncodeTGAHeader(state.width, state.height, 4, header))
    {
        failure.step = "the frame's size does not fit a TGA header";
        return false;
    }
    FileUtils::RemoveStaleTemporaryFilesOf(file);
    FileReplacement out;
    if (!out.Begin(file) || !out.Write(header, sizeof(header)))
    {
        failure.error = errno;
        return false;
    }
    for (u32 row = 0; row < state.height; row += bandRows)
    {
        const u32 rows = state.height - row < bandRows ? state.height - row : bandRows;
        const u8 *source = state.capture + u64(row) * rowBytes;
        if (headless)
        {
            if (!state.frameReader || !state.frameReader(state.frameReaderUser, row, rows, pixels.GetData()))
            {
                failure.step = "the graphics device could not read the frame back";
                return false;
            }
            source = pixels.GetData();
        }
        const size_t bytes = size_t(rows) * rowBytes;
        if (!ImageUtils::EncodeTGARows(state.width, rows, 4, source, encoded.GetData(), false))
        {
            failure.step = "the frame's rows could not be encoded";
            return false;
        }
        if (!out.Write(encoded.GetData(), bytes))
        {
            failure.error = errno;
            return false;
        }
    }
    if (out.Commit())
        return true;
    failure.error = errno;
    failure.named = out.IsNamed();
    return false;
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

void PlatformWindow::Close(PlatformWindow *context)
{
    if (!context)
        return;
    PlatformWindowState *state = context->state;
    Release(*state);
    QEL_DELETE(state);
    QEL_DELETE(context);
}

bool PlatformWindow::RequestScreenEvents()
{
    return true;
}

bool PlatformWindow::RequestNavigatorEvents()
{
    return true;
}

bool PlatformWindow::RequestVirtualKeyboardEvents()
{
    return true;
}

bool PlatformWindow::LockRotation(bool)
{
    return true;
}

bool PlatformWindow::IsHeadless() const
{
    return state->headless;
}

void *PlatformWindow::GetNativeDisplay() const
{
    return state->display;
}

namespace
{
u32 ScreenDepth(const PlatformWindowState &state)
{
    if (!state.display || state.displayLost)
        return 0;
    return u32(DefaultDepth(state.display, DefaultScreen(state.display)));
}
} // namespace

u32 PlatformWindow::GetScreenDepth() const
{
    return ScreenDepth(*state);
}

bool PlatformWindow::GetVisualFormat(u32 visualId, PlatformVisualFormat &format) const
{
    if (!state->display || state->displayLost)
        return false;
    XVisualInfo pattern;
    std::memset(&pattern, 0, sizeof(pattern));
    pattern.visualid = visualId;
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(state->display, VisualIDMask, &pattern, &count);
    if (!visual || count < 1)
    {
        if (visual)
            XFree(visual);
        return false;
    }
    format.depth = u32(visual->depth);
    format.redBits = u32(__builtin_popcountl(visual->red_mask));
    format.greenBits = u32(__builtin_popcountl(visual->green_mask));
    format.blueBits = u32(__builtin_popcountl(visual->blue_mask));
    XFree(visual);
    return true;
}

bool PlatformWindow::CreateWindow(u32 visualId)
{
    if (state->headless)
        return true;
    if (!state->display || state->displayLost || state->window || !OpenXWindow(*state, visualId))
        return false;
    PlatformEvents::SetNativeSource(FetchXEvents, state, ConnectionNumber(state->display));
    return true;
}

unsigned long PlatformWindow::GetNativeWindow() const
{
    return state->view;
}

void PlatformWindow::DestroyWindow()
{
    DestroyXWindow(*state);
}

bool PlatformWindow::GetDisplaySize(u16 &width, u16 &height) const
{
    width = state->width;
    height = state->height;
    return width != 0 && height != 0;
}

u16 PlatformWindow::GetWidth() const
{
    return state->width;
}

u16 PlatformWindow::GetHeight() const
{
    return state->height;
}

void PlatformWindow::SetWindowLostHandler(WindowLostHandler handler, void *user)
{
    state->lostHandler = handler;
    state->lostUser = user;
}

bool PlatformWindow::IsWindowDestroyed() const
{
    return state->windowDestroyed;
}

bool PlatformWindow::IsDisplayLost() const
{
    return state->displayLost;
}

void PlatformWindow::SetFrameReader(FrameReader reader, void *user)
{
    state->frameReader = reader;
    state->frameReaderUser = user;
}

bool PlatformWindow::WasDisplayRefused()
{
    return displayRefused;
}

void PlatformWindow::SetDeviceFailure(const char *step)
{
    const PlatformWindowState *state = openState;
    if (!state)
        std::snprintf(deviceFailure, sizeof(deviceFailure), "the graphics device could not come up: %s",
                      step);
    else if (state->headless)
        std::snprintf(deviceFailure, sizeof(deviceFailure),
                      "EGL cannot draw on Mesa's surfaceless display: %s", step);
    else if (const u32 depth = ScreenDepth(*state))
        std::snprintf(deviceFailure, sizeof(deviceFailure),
                      "EGL cannot draw on the X display '%s' (depth %u): %s", state->displayName.GetBuffer(),
                      depth, step);
    else
        std::snprintf(deviceFailure, sizeof(deviceFailure), "EGL cannot draw on the X display '%s': %s",
                      state->displayName.GetBuffer(), step);
}

void PlatformWindow::ClearDeviceFailure()
{
    deviceFailure[0] = '\0';
}

const char *PlatformWindow::GetDeviceFailure()
{
    return deviceFailure[0] ? deviceFailure : nullptr;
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
    FrameFileFailure failure;
    if (!WriteFrameFile(*state, file.GetBuffer(), failure))
    {
        const char *cause = failure.step    ? failure.step
                            : failure.error ? std::strerror(failure.error)
                                            : "the file refused the write without a cause";
        if (failure.named)
            Log::ErrorF(kLogDevice,
                        "The last frame is in place in '%s', but its folder could not be flushed to the disk "
                        "(%s): a crash may still undo the save",
                        file.GetBuffer(), cause);
        else
            Log::ErrorF(kLogDevice, "Cannot save the last frame to '%s' (%s)", file.GetBuffer(), cause);
        return false;
    }
    Log::MessageF(kLogDevice, "Last frame saved to '%s'", file.GetBuffer());
    return true;
}

bool PlatformWindow::BeginPresent()
{
    if (state->headless)
        return true;
    // A window destroyed since the last frame, or a connection that broke, shows here,
    // before anything reads it back or presents into it (the driver fails on a window that
    // is gone).
    FetchXEvents(state);
    if (state->windowDestroyed || state->displayLost || !state->view)
        return false;
    // The back buffer is undefined after the swap, so the frame is read before it.
    if (state->capture && state->frameReader)
        state->frameReader(state->frameReaderUser, 0, state->height, state->capture);
    const u64 delay = state->pacer.TakeDelay(MonotonicNanoseconds());
    if (delay)
        SleepNanoseconds(delay);
    return true;
}

void PlatformWindow::EndPresent()
{
    ++state->presentedFrames;
    PlatformEvents::OnFramePresented();
}

void PlatformWindow::SetSwapPeriod(u32 interval)
{
    // A pbuffer is never shown: headless runs present as fast as they can.
    if (!state->headless)
        state->pacer.SetPeriod(state->refreshRate ? 0 : kFallbackPeriodNanoseconds * interval);
}
