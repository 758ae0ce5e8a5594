// Platform events on Linux: the window's input, window-state changes and exit requests,
// in the shape of the tablet platform's event domains so the engine's pump reads them alike.
#pragma once

#include <signal.h>

#include "EngineCore/LowLevel/Core/Types.h"

enum PlatformEventDomain : u32
{
    kPlatformDomainScreen = 1,
    kPlatformDomainNavigator = 2,
    kPlatformDomainVirtualKeyboard = 3,
    kPlatformDomainLocale = 4,
    kPlatformDomainMediaRenderer = 5,
};

// Codes by domain.
enum PlatformEventCode : u32
{
    kScreenEventWindowCreated = 1,
    kScreenEventContactDown = 100,
    kScreenEventContactMoved = 101,
    kScreenEventContactReleased = 102,

    kNavigatorEventExit = 2,
    kNavigatorEventWindowState = 3,

    kVirtualKeyboardEventInfo = 3,
    kLocaleEventInfo = 1,

    kMediaRendererEventStateChange = 1,
    kMediaRendererEventWarning = 2,
};

// Window states of a navigator window-state event; only full screen is the foreground.
enum PlatformNavigatorWindowState : u32
{
    kWindowStateFullScreen = 0,
    kWindowStateThumbnail = 1,
    kWindowStateInvisible = 2,
};

struct PlatformEvent
{
    u32 domain;
    u32 code;
    // Screen contacts: position in window pixels and the contact identifier.
    s32 x;
    s32 y;
    s32 touchId;
    // Navigator window state.
    u32 windowState;
    // Media renderer: state (2 stopped, 3 playing), error code (0 none) and warning text.
    u32 mediaState;
    u32 mediaError;
    const char *mediaWarning;
};

// The process-wide event source. Everything runs on the main thread except the signal
// handlers, which only set atomic flags, wake a waiting GetEvent or WaitForTermination and
// tell the termination listener.
class PlatformEvents
{
  public:
    // Fetches the native events (X11) into the queue; answers false when the connection failed.
    typedef bool (*NativeSource)(void *user);
    // Told of a termination signal from its handler, on the thread that called Init; it may
    // do only what a signal handler may.
    typedef void (*TerminationListener)();

    // Installs the SIGINT, SIGTERM and SIGHUP handlers (InstallSignalHandlers, releasing
    // none) and the event queue; false when the queue or the wake-up pipe cannot be made. A
    // second call changes nothing and answers true.
    static bool Init();
    // The handlers alone, with their wake-up pipe; false when the pipe cannot be made. It uses
    // only plain data and system calls, so it may run before the program's static objects are
    // built. The caller is the main thread: a signal that another thread takes is sent on to
    // it. Requests taken from here on stay for Init. A second call changes nothing.
    //
    // The player is a good citizen of its parent's choices, as shells and Python's
    // interpreter are: a termination signal that is ignored when this runs (nohup ignores
    // SIGHUP, a shell ignores SIGINT for a job it starts in the background) stays ignored,
    // and the signal mask stays the one the player was started with, which every thread it
    // starts inherits; a signal the parent blocked stays pending until the parent's choice
    // changes. The one exception is `released` (bit 1 << signal number), the termination
    // signals that the player's own command blocked only to hold them while this program's
    // libraries were mapped: they are unblocked once the handlers are in place, so a request
    // held meanwhile is taken then.
    static bool InstallSignalHandlers(u32 released);
    // The signals this process ignores now that were not ignored when InstallSignalHandlers
    // first ran (SIGPIPE, which the client engine ignores for its sockets): a program the
    // player starts gets them back at their default, so that it sees the signals as the
    // player's parent left them. Before InstallSignalHandlers ran, every ignored signal.
    static void GetSignalsIgnoredSinceStart(sigset_t *out);
    // Restores the signal handlers it installed and drops queued events.
    static void Shutdown();

    // The next event: a pending exit request (signal or frame limit) first, then queued
    // events, then native ones. timeoutMs 0 does not wait, -1 waits until an event comes.
    // False when there is none.
    static bool GetEvent(PlatformEvent &out, s32 timeoutMs);
    // Queues an event behind the others; false when the queue is full or not set up.
    static bool Push(const PlatformEvent &event);
    // Asks for a navigator exit: the next GetEvent delivers it ahead of the queued events.
    static void RequestExit();

    // True once SIGINT, SIGTERM or SIGHUP has arrived since Init. Unlike the exit event that
    // GetEvent delivers once, this stays set: a host loop that runs no event pump (no game
    // yet) still learns of it. The handler also makes the file layer's request
    // (FileUtils::RequestTermination), which ends the file writes that wait on a pipe or a
    // device, whichever thread waits.
    static bool IsTerminationRequested();
    // Sleeps until a termination signal arrives or timeoutMs passes (-1 for no limit) and
    // answers IsTerminationRequested; returns at once when one has arrived already. Events
    // are neither read nor taken.
    static bool WaitForTermination(s32 timeoutMs);

    // The window's native event source and the descriptor to wait on (-1 for none).
    static void SetNativeSource(NativeSource source, void *user, int fd);

    // Called from the signal handler after the flags are set; null for none. Shutdown
    // removes it.
    static void SetTerminationListener(TerminationListener listener);
    // The wait that holds a frame to its minimum length: up to `microseconds`, ended at once
    // by a termination signal, an exit request of the window or the frame limit reached.
    // The window's events that come meanwhile are fetched into the queue for the next frame
    // (the wait ends when it is full).
    static void WaitBetweenFrames(u64 microseconds);

    // Counts a presented frame; once the frame limit of the settings is reached, the next
    // GetEvent delivers an exit request.
    static void OnFramePresented();
    static u32 GetPresentedFrameCount();
};
