// AIEngine: the stop of the running scripts on request, and at the close of a Lua state. A
// termination request interrupts every watched Lua state (lua_interrupt) and starts a short
// grace; the end of the grace is a moment, which a watcher thread marks: from then on whatever
// runs in the state (any coroutine, a finalizer, a message handler, a long call of the string
// library or the compiler) is stopped with an error at its next instruction, and at every one
// after, so that catching the error keeps nothing running. A state being closed gives its last
// finalizers the same grace. Until a request or a close, nothing is asked and nothing is paid.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <time.h>

#include <atomic>
#include <new>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Timer.h"

namespace
{
// What a script that runs when the stop is requested, or starts afterwards in a frame of its
// own (onApplicationWillQuit), or a finalizer at the close, may still take before it is
// stopped.
constexpr s64 kDefaultGraceNanoseconds = 300 * 1000 * 1000;
std::atomic<s64> graceNanoseconds{kDefaultGraceNanoseconds};
// The watcher's sleep while no grace runs. A grace starts in a signal handler, which cannot
// wake the watcher: the watcher sees it this late at most, and then sleeps until its end, so
// only a grace shorter than this ends later than asked.
constexpr s64 kWatcherIdleNanoseconds = 20 * 1000 * 1000;
// A deadline that has passed: every look at the state stops its script.
constexpr s64 kGraceOver = -1;

const char kStopMessage[] = "script stopped: the player is ending";
const char kCloseStopMessage[] = "script stopped: the game's scripts are closing";

// One per engine (one per game), in a list changed on the main thread under the watcher's
// lock, walked by the watcher under that lock and by the signal handler, which runs on the
// main thread: the handler sees the list before or after each change, never during one, and
// a node leaves the list before it is freed.
struct WatchedState
{
    lua_State *state;
    // 0 while no grace runs; the monotonic time, in nanoseconds, at which the running one
    // ends; kGraceOver once it has ended (the watcher or a grace of none sets it).
    std::atomic<s64> deadline;
    // lua_close runs on it, under a grace of its own: the signal handler leaves it alone.
    std::atomic<bool> closing;
    // A stop was raised (main thread only): the close logs what lua_close swallows.
    bool stopRaised;
    std::atomic<WatchedState *> next;
};
std::atomic<WatchedState *> watchedStates{nullptr};
std::atomic<bool> stopRequested{false};

// Calls `visit` with each watched state's node.
template <typename Visit> void ForEachWatchedState(Visit visit)
{
    for (WatchedState *node = watchedStates.load(); node; node = node->next.load())
        visit(node);
}

WatchedState *FindWatchedState(const lua_State *L)
{
    for (WatchedState *node = watchedStates.load(); node; node = node->next.load())
    {
        if (node->state == L)
            return node;
    }
    return nullptr;
}

// Ends the graces at their deadlines: it runs while a state is watched, marks each grace
// whose deadline has come as over, and sleeps until the next deadline. It touches the nodes
// only, under the lock, never a Lua state (which may be closing meanwhile).
class GraceWatcher : public Thread
{
  protected:
    void Run() override;
};

// Made by the first WatchLuaState and never destroyed: the watcher may still be asleep when
// the process ends.
struct Watching
{
    // Held for the list's changes and the watcher's walks.
    Mutex lock;
    GraceWatcher watcher;
    // Under the lock: the watcher's loop goes on. It ends once no state is watched.
    bool watcherWanted = false;
};
alignas(Watching) unsigned char watchingStorage[sizeof(Watching)];
Watching *watching = nullptr;
// No watcher could be started: a grace ends as it starts, so that nothing runs on unbounded.
std::atomic<bool> noWatcher{false};

void EndGraceIfDue(WatchedState *node, s64 now, s64 &wake)
{
    s64 deadline = node->deadline.load();
    if (deadline <= 0)
        return;
    // A grace started meanwhile (a new deadline) is left to run.
    if (now >= deadline)
        node->deadline.compare_exchange_strong(deadline, kGraceOver);
    else if (deadline < wake)
        wake = deadline;
}

void GraceWatcher::Run()
{
    for (;;)
    {
        const s64 now = s64(MonotonicNanoseconds());
        s64 wake = now + kWatcherIdleNanoseconds;
        {
            MutexHold hold(watching->lock);
            if (!watchedStates.load())
            {
                watching->watcherWanted = false;
                return;
            }
            ForEachWatchedState([&](WatchedState *node) { EndGraceIfDue(node, now, wake); });
        }
        const timespec until = {time_t(wake / 1000000000), long(wake % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
    }
}

// Starts the watcher unless it runs; false when the system refused the thread.
bool StartWatcher()
{
    GraceWatcher &watcher = watching->watcher;
    {
        MutexHold hold(watching->lock);
        if (watching->watcherWanted)
            return true;
        watching->watcherWanted = true;
    }
    // A watcher that has just left its loop is let end first, so that Start starts anew.
    watcher.WaitUntilEnded();
    if (watcher.Start())
        return true;
    MutexHold hold(watching->lock);
    watching->watcherWanted = false;
    return false;
}

// A grace from now on: every instruction of the state's scripts asks whether it is over.
// Safe in the signal handler: atomics, the clock and the VM's request.
void StartGrace(WatchedState *node)
{
    const s64 grace = graceNanoseconds.load();
    node->deadline.store(grace > 0 && !noWatcher.load() ? s64(MonotonicNanoseconds()) + grace : kGraceOver);
    lua_interrupt(node->state, 1);
}

// The VM's interrupt function: nothing within the grace; past it, the stop.
const char *OnInterrupt(lua_State *, void *data)
{
    WatchedState *node = static_cast<WatchedState *>(data);
    if (node->deadline.load(std::memory_order_relaxed) != kGraceOver)
        return nullptr;
    node->stopRaised = true;
    return node->closing.load() ? kCloseStopMessage : kStopMessage;
}
} // namespace

void AIEngine::WatchLuaState(lua_State *L)
{
    if (!L)
        return;
    WatchedState *node = QEL_NEW(WatchedState, kMemAI);
    if (!node)
    {
        Log::Warning(kLogScripting, "Out of memory: a stop request will not reach this game's scripts");
        return;
    }
    node->state = L;
    node->deadline.store(0);
    node->closing.store(false);
    node->stopRaised = false;
    lua_setinterrupt(L, OnInterrupt, node);
    if (!watching)
        watching = new (watchingStorage) Watching();
    {
        MutexHold hold(watching->lock);
        node->next.store(watchedStates.load());
        watchedStates.store(node);
    }
    const bool watched = StartWatcher();
    if (!watched && !noWatcher.load())
        Log::Warning(kLogScripting, "No thread to end the scripts' grace: a stop request stops them at once");
    noWatcher.store(!watched);
    // A state made after the request (the engine re-made during the shutdown) starts with a
    // grace of its own, not with one that may have run out long ago.
    if (IsScriptStopRequested())
        StartGrace(node);
}

void AIEngine::ForgetLuaState(lua_State *L)
{
    for (std::atomic<WatchedState *> *link = &watchedStates; WatchedState *node = link->load();
         link = &node->next)
    {
        if (node->state == L)
        {
            {
                MutexHold hold(watching->lock);
                link->store(node->next.load());
            }
            if (!node->closing.load())
                lua_setinterrupt(L, nullptr, nullptr);
            QEL_DELETE(node);
            return;
        }
    }
}

void AIEngine::CloseLua(bool collectFirst)
{
    lua_State *L = luaState;
    if (!L)
        return;
    WatchedState *node = FindWatchedState(L);
    if (node)
    {
        node->closing.store(true);
        StartGrace(node);
    }
    if (collectFirst)
        CollectGarbage(true);
    if (node)
        node->stopRaised = false;
    lua_close(L);
    luaState = nullptr;
    if (node && node->stopRaised)
        Log::WarningF(kLogScripting, "%s (a finalizer)", kCloseStopMessage);
    // Only the address is compared: the state is gone.
    ForgetLuaState(L);
}

void AIEngine::RequestScriptStop()
{
    // Only what a signal handler may do: atomics, the clock and the VM's request, which
    // writes into the states whose code this handler interrupted on the same thread. A
    // second request keeps the grace the first one started.
    stopRequested.store(true);
    ForEachWatchedState(
        [](WatchedState *node)
        {
            if (!node->closing.load() && node->deadline.load() == 0)
                StartGrace(node);
        });
}

void AIEngine::RenewScriptStopGrace()
{
    if (!IsScriptStopRequested())
        return;
    ForEachWatchedState(
        [](WatchedState *node)
        {
            if (!node->closing.load())
                StartGrace(node);
        });
}

bool AIEngine::IsScriptStopRequested()
{
    return stopRequested.load();
}

void AIEngine::CancelScriptStop()
{
    stopRequested.store(false);
    ForEachWatchedState(
        [](WatchedState *node)
        {
            if (node->closing.load())
                return;
            node->deadline.store(0);
            lua_cancelinterrupt(node->state);
        });
}

void AIEngine::SetScriptStopGrace(f32 seconds)
{
    graceNanoseconds.store(seconds > 0.0f ? s64(f64(seconds) * 1e9) : 0);
}
