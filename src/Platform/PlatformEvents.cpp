// Platform event source: a queue fed by the window, the signal handlers and the frame limit.
#include "Platform/PlatformEvents.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "EngineCore/LowLevel/Core/Queue.h"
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
    struct sigaction previousInt;
    struct sigaction previousTerm;
    struct sigaction previousHup;
};

EventState state;
// Taken by the event pump as one exit event.
std::atomic<bool> signalExit{false};
// Stays set until the next Init, for loops that run no pump.
std::atomic<bool> terminationRequested{false};
// Written by the signal handlers to wake a waiting GetEvent; both ends are non-blocking.
int wakePipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    // Both flags are set before the wake-up, so whoever wakes finds them.
    terminationRequested.store(true);
    signalExit.store(true);
    if (wakePipe[1] >= 0)
    {
        char byte = 1;
        ssize_t ignored = write(wakePipe[1], &byte, 1);
        (void)ignored;
    }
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

bool TakeImmediate(PlatformEvent &out)
{
    if (signalExit.exchange(false, std::memory_order_relaxed))
    {
        DrainWakePipe();
        out = MakeExitEvent();
        return true;
    }
    const u32 limit = PlatformSettings::Get().frameLimit;
    if (limit != 0 && state.presentedFrames >= limit && !state.frameLimitReported)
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

bool PlatformEvents::Init()
{
    if (state.initialised)
        return true;
    state.queue = QEL_NEW(Queue<PlatformEvent>, kMemMisc, kQueueCapacity);
    if (!state.queue || state.queue->capacity == 0 || pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        QEL_DELETE(state.queue);
        state.queue = nullptr;
        wakePipe[0] = wakePipe[1] = -1;
        return false;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &state.previousInt);
    sigaction(SIGTERM, &action, &state.previousTerm);
    // A closed terminal ends the player as any other request to stop does.
    sigaction(SIGHUP, &action, &state.previousHup);
    state.presentedFrames = 0;
    state.frameLimitReported = false;
    signalExit.store(false);
    terminationRequested.store(false);
    state.initialised = true;
    return true;
}

void PlatformEvents::Shutdown()
{
    if (!state.initialised)
        return;
    sigaction(SIGINT, &state.previousInt, nullptr);
    sigaction(SIGTERM, &state.previousTerm, nullptr);
    sigaction(SIGHUP, &state.previousHup, nullptr);
    close(wakePipe[0]);
    close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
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
    Push(MakeExitEvent());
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
