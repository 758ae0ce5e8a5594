// Platform event source: a queue fed by the window, the signal handlers and the frame limit.
#include "Platform/PlatformEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "Platform/PlatformSettings.h"

namespace
{
constexpr u32 kQueueCapacity = 256;

struct EventState
{
    bool initialised = false;
    Queue<PlatformEvent> *queue = nullptr;
    PlatformEvents::NativeSource nativeSource = nullptr;
    void *nativeUser = nullptr;
    int nativeFd = -1;
    u32 presentedFrames = 0;
    bool frameLimitReported = false;
};

EventState state;
// Taken by the event pump as one exit event each, ahead of the queue, so that no full queue
// loses them: from a signal, and from the platform (RequestExit).
std::atomic<bool> signalExit{false};
std::atomic<bool> platformExit{false};
// Stays set until the next Init, for loops that run no pump.
std::atomic<bool> terminationRequested{false};
// The handlers may be installed before the program's static objects are built
// (InstallSignalHandlers): what they and their installation use is plain data, set before
// any code runs.
constexpr int kTerminationSignals[3] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];
// Which of the three have the handler: an ignored one is left as it is.
bool handlerInstalled[3] = {false, false, false};
bool handlersInstalled = false;
// The signals the parent had ignored, read once by the first InstallSignalHandlers.
sigset_t ignoredAtStart;
bool ignoredAtStartKnown = false;
// Written by the signal handlers to wake a waiting GetEvent; both ends are non-blocking.
int wakePipe[2] = {-1, -1};
// The thread that called Init, which runs the frames and the scripts (0: none yet).
std::atomic<pid_t> mainThread{0};
std::atomic<PlatformEvents::TerminationListener> terminationListener{nullptr};

bool IsIgnored(int signal)
{
    struct sigaction current;
    return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_IGN;
}

pid_t CurrentThread()
{
    return pid_t(syscall(SYS_gettid));
}

void OnTerminationSignal(int signal)
{
    const int savedErrno = errno;
    // The flags are set before the wake-up, so whoever wakes finds them. A file write that
    // waits on a pipe or a device, on any thread, gives up on the file layer's (FileUtils).
    terminationRequested.store(true);
    signalExit.store(true);
    FileUtils::RequestTermination();
    if (wakePipe[1] >= 0)
    {
        char byte = 1;
        ssize_t ignored = write(wakePipe[1], &byte, 1);
        (void)ignored;
    }
    // The listener acts on what the main thread runs, so it runs there: a signal that another
    // thread took is sent on to the main thread.
    const pid_t main = mainThread.load();
    if (main != 0 && CurrentThread() != main)
        syscall(SYS_tgkill, getpid(), main, signal);
    else if (PlatformEvents::TerminationListener listener = terminationListener.load())
        listener();
    errno = savedErrno;
}

void DrainWakePipe()
{
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof(bytes)) > 0)
    {
    }
}

PlatformEvent MakeExitEvent()
{
    PlatformEvent event;
    std::memset(&event, 0, sizeof(event));
    event.domain = kPlatformDomainNavigator;
    event.code = kNavigatorEventExit;
    return event;
}

bool IsFrameLimitDue()
{
    const u32 limit = PlatformSettings::Get().frameLimit;
    return limit != 0 && state.presentedFrames >= limit && !state.frameLimitReported;
}

bool TakeImmediate(PlatformEvent &out)
{
    if (signalExit.exchange(false, std::memory_order_relaxed))
    {
        DrainWakePipe();
        out = MakeExitEvent();
        return true;
    }
    if (platformExit.exchange(false))
    {
        out = MakeExitEvent();
        return true;
    }
    if (IsFrameLimitDue())
    {
        state.frameLimitReported = true;
        out = MakeExitEvent();
        return true;
    }
    if (state.queue && state.queue->count)
    {
        out = *state.queue->Front();
        state.queue->PopFront();
        return true;
    }
    return false;
}

void Wait(s32 timeoutMs)
{
    struct pollfd fds[2];
    nfds_t count = 0;
    if (wakePipe[0] >= 0)
        fds[count++] = {wakePipe[0], POLLIN, 0};
    if (state.nativeFd >= 0)
        fds[count++] = {state.nativeFd, POLLIN, 0};
    if (count == 0)
        return;
    poll(fds, count, timeoutMs < 0 ? -1 : timeoutMs);
}
} // namespace

bool PlatformEvents::InstallSignalHandlers(u32 released)
{
    if (handlersInstalled)
        return true;
    if (!ignoredAtStartKnown)
    {
        sigemptyset(&ignoredAtStart);
        for (int signal = 1; signal < NSIG; ++signal)
            if (IsIgnored(signal))
                sigaddset(&ignoredAtStart, signal);
        ignoredAtStartKnown = true;
    }
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kTerminationSignals)
        if (released & (1u << signal))
            sigaddset(&held, signal);
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        wakePipe[0] = wakePipe[1] = -1;
        // Without handlers the signals take their usual course rather than wait for ever.
        pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
        return false;
    }
    signalExit.store(false);
    platformExit.store(false);
    terminationRequested.store(false);
    FileUtils::ClearTerminationRequest();
    mainThread.store(CurrentThread());
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A closed terminal ends the player as any other request to stop does, unless whoever
    // started it chose to ignore it.
    for (int i = 0; i < 3; ++i)
    {
        const int signal = kTerminationSignals[i];
        handlerInstalled[i] = false;
        if (sigaction(signal, nullptr, &previousActions[i]) != 0 ||
            (!(previousActions[i].sa_flags & SA_SIGINFO) && previousActions[i].sa_handler == SIG_IGN))
            continue;
        handlerInstalled[i] = sigaction(signal, &action, nullptr) == 0;
    }
    // Only what the player's command held: a request that came meanwhile is pending, and is
    // taken here by the handler. What the parent blocked stays blocked.
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
    handlersInstalled = true;
    return true;
}

bool PlatformEvents::Init()
{
    if (state.initialised)
        return true;
    // Handlers installed earlier keep the requests they took.
    if (!InstallSignalHandlers(0))
        return false;
    state.queue = QEL_NEW(Queue<PlatformEvent>, kMemMisc, kQueueCapacity);
    if (!state.queue || state.queue->capacity == 0)
    {
        QEL_DELETE(state.queue);
        state.queue = nullptr;
        return false;
    }
    state.presentedFrames = 0;
    state.frameLimitReported = false;
    state.initialised = true;
    return true;
}

void PlatformEvents::GetSignalsIgnoredSinceStart(sigset_t *out)
{
    sigemptyset(out);
    for (int signal = 1; signal < NSIG; ++signal)
        if (IsIgnored(signal) && !(ignoredAtStartKnown && sigismember(&ignoredAtStart, signal)))
            sigaddset(out, signal);
}

void PlatformEvents::Shutdown()
{
    if (handlersInstalled)
    {
        for (int i = 0; i < 3; ++i)
            if (handlerInstalled[i])
                sigaction(kTerminationSignals[i], &previousActions[i], nullptr);
        handlersInstalled = false;
        terminationListener.store(nullptr);
        mainThread.store(0);
        close(wakePipe[0]);
        close(wakePipe[1]);
        wakePipe[0] = wakePipe[1] = -1;
    }
    if (!state.initialised)
        return;
    QEL_DELETE(state.queue);
    state.queue = nullptr;
    state.nativeSource = nullptr;
    state.nativeUser = nullptr;
    state.nativeFd = -1;
    state.initialised = false;
}

bool PlatformEvents::GetEvent(PlatformEvent &out, s32 timeoutMs)
{
    if (TakeImmediate(out))
        return true;
    if (state.nativeSource && state.nativeSource(state.nativeUser) && TakeImmediate(out))
        return true;
    if (timeoutMs == 0)
        return false;
    // Waits until the native connection or a signal has something; a wake-up that brings
    // no event (an X event the window ignores) waits again when asked to wait for ever.
    for (;;)
    {
        Wait(timeoutMs);
        if (TakeImmediate(out))
            return true;
        if (state.nativeSource && state.nativeSource(state.nativeUser) && TakeImmediate(out))
            return true;
        if (timeoutMs > 0)
            return false;
        if (state.nativeFd < 0 && wakePipe[0] < 0)
            return false;
    }
}

bool PlatformEvents::Push(const PlatformEvent &event)
{
    return state.queue && state.queue->Push(event);
}

void PlatformEvents::RequestExit()
{
    platformExit.store(true);
}

bool PlatformEvents::IsTerminationRequested()
{
    return terminationRequested.load();
}

bool PlatformEvents::WaitForTermination(s32 timeoutMs)
{
    if (terminationRequested.load())
        return true;
    // Without the pipe (no Init) no signal can wake the wait: it only sleeps its time.
    if (wakePipe[0] < 0 && timeoutMs < 0)
        return false;
    // The pipe is left as it is: the pump drains it when it takes the exit event.
    struct pollfd entry = {wakePipe[0], POLLIN, 0};
    poll(&entry, wakePipe[0] >= 0 ? 1 : 0, timeoutMs < 0 ? -1 : timeoutMs);
    return terminationRequested.load();
}

void PlatformEvents::SetNativeSource(NativeSource source, void *user, int fd)
{
    state.nativeSource = source;
    state.nativeUser = user;
    state.nativeFd = source ? fd : -1;
}

void PlatformEvents::OnFramePresented()
{
    ++state.presentedFrames;
}

u32 PlatformEvents::GetPresentedFrameCount()
{
    return state.presentedFrames;
}

void PlatformEvents::SetTerminationListener(TerminationListener listener)
{
    terminationListener.store(listener);
}

void PlatformEvents::WaitBetweenFrames(u64 microseconds)
{
    const u64 end = MonotonicNanoseconds() + microseconds * 1000u;
    // Events that Xlib has read already do not show on its descriptor.
    if (state.nativeSource)
        state.nativeSource(state.nativeUser);
    for (;;)
    {
        if (terminationRequested.load() || platformExit.load() || IsFrameLimitDue())
            return;
        // The next frame's pump takes them: nothing is dropped.
        if (state.queue && state.queue->count >= state.queue->capacity)
            return;
        const u64 now = MonotonicNanoseconds();
        if (now >= end)
            return;
        const u64 left = end - now;
        const timespec wait = {time_t(left / 1000000000u), long(left % 1000000000u)};
        struct pollfd fds[2];
        nfds_t count = 0;
        if (wakePipe[0] >= 0)
            fds[count++] = {wakePipe[0], POLLIN, 0};
        const nfds_t native = count;
        if (state.nativeSource && state.nativeFd >= 0)
            fds[count++] = {state.nativeFd, POLLIN, 0};
        if (ppoll(fds, count, &wait, nullptr) > 0 && native < count && fds[native].revents &&
            state.nativeSource)
            state.nativeSource(state.nativeUser);
    }
}
