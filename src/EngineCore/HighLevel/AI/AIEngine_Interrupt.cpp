// AIEngine: the stop of the running scripts on request, and at the close of a Lua state. A
// termination request interrupts every watched Lua state (lua_interrupt): whatever runs in
// it (any coroutine, a finalizer, a message handler, a long call of the string library or
// the compiler) looks at the clock as it goes, and once a short grace has run out is stopped
// with an error at every instruction, so that catching it keeps nothing running. A state
// being closed gives its last finalizers the same grace. Until a request or a close, nothing
// is asked and nothing is paid.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <time.h>

#include <atomic>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// What a script that runs when the stop is requested, or starts afterwards in a frame of its
// own (onApplicationWillQuit), or a finalizer at the close, may still take before it is
// stopped.
constexpr s64 kDefaultGraceNanoseconds = 300 * 1000 * 1000;
std::atomic<s64> graceNanoseconds{kDefaultGraceNanoseconds};
// Instructions between two looks at the clock during the grace.
constexpr int kGraceCount = 1000;

const char kStopMessage[] = "script stopped: the player is ending";
const char kCloseStopMessage[] = "script stopped: the game's scripts are closing";

// One per engine (one per game), in a list changed on the main thread and walked by the
// signal handler, which runs on the main thread too: it sees the list before or after each
// change, never during one, and a node leaves the list before it is freed.
struct WatchedState
{
    lua_State *state;
    // Monotonic time, in nanoseconds, at which this state's grace ends; 0 while none runs.
    std::atomic<s64> deadline;
    // Past the deadline: every look stops the script.
    std::atomic<bool> stopped;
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

s64 MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return s64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A grace from now on: the state's scripts look at the clock every kGraceCount instructions.
// Safe in the signal handler: atomics, the clock and the VM's request.
void StartGrace(WatchedState *node)
{
    node->stopped.store(false);
    node->deadline.store(MonotonicNanoseconds() + graceNanoseconds.load());
    lua_interrupt(node->state, kGraceCount);
}

// The VM's interrupt function: nothing within the grace; past it, the stop, from then on at
// every instruction.
const char *OnInterrupt(lua_State *L, void *data)
{
    WatchedState *node = static_cast<WatchedState *>(data);
    const s64 deadline = node->deadline.load();
    if (deadline == 0)
        return nullptr;
    if (!node->stopped.load())
    {
        if (MonotonicNanoseconds() < deadline)
            return nullptr;
        node->stopped.store(true);
        lua_interrupt(L, 1);
    }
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
    node->stopped.store(false);
    node->closing.store(false);
    node->stopRaised = false;
    lua_setinterrupt(L, OnInterrupt, node);
    node->next.store(watchedStates.load());
    watchedStates.store(node);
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
            link->store(node->next.load());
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
            node->stopped.store(false);
            lua_cancelinterrupt(node->state);
        });
}

void AIEngine::SetScriptStopGrace(f32 seconds)
{
    graceNanoseconds.store(seconds > 0.0f ? s64(f64(seconds) * 1e9) : 0);
}
