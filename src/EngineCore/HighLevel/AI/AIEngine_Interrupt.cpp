// AIEngine: the stop of the running scripts on request. A termination request arms a hook on
// every watched Lua state; a script still running past a short grace is stopped with an
// error, and stopped again at every call and instruction, so that catching it keeps nothing
// running. Until a request comes no hook is set and nothing is paid.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <time.h>

#include <atomic>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// What a script that runs when the stop is requested, or starts afterwards in a frame of its
// own (onApplicationWillQuit), may still take before it is stopped.
constexpr s64 kDefaultGraceNanoseconds = 300 * 1000 * 1000;
std::atomic<s64> graceNanoseconds{kDefaultGraceNanoseconds};
// Instructions between two looks at the clock during the grace.
constexpr int kGraceCount = 1000;
// During the grace: the clock on the count; the calls, for the coroutines they resume.
constexpr int kGraceMask = LUA_MASKCALL | LUA_MASKCOUNT;
// Past it: every call, return and instruction stops the script.
constexpr int kStopMask = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;

// The watched states, one per engine (one per game), in a list changed on the main thread and
// walked by the signal handler, which runs on the main thread too: it sees the list before or
// after each change, never during one, and a node leaves the list before it is freed.
struct WatchedState
{
    lua_State *state;
    std::atomic<WatchedState *> next;
};
std::atomic<WatchedState *> watchedStates{nullptr};

// Calls `visit` with each watched state.
template <typename Visit> void ForEachWatchedState(Visit visit)
{
    for (WatchedState *node = watchedStates.load(); node; node = node->next.load())
        visit(node->state);
}
// Monotonic time, in nanoseconds, at which the grace ends; 0 while no stop was requested.
std::atomic<s64> stopDeadline{0};

s64 MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return s64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void StopHook(lua_State *L, lua_Debug *ar);

void ArmForGrace(lua_State *L)
{
    lua_sethook(L, StopHook, kGraceMask, kGraceCount);
}

// A coroutine runs on a state of its own, which has no hook unless it was made after the
// request: resume takes it as its first argument, a wrapped coroutine's function holds it as
// its upvalue. It gets the hook of the state that resumes it before it runs.
void ArmResumedCoroutine(lua_State *L, lua_Debug *ar)
{
    lua_State *coroutine = nullptr;
    if (lua_gettop(L) >= 1 && lua_type(L, 1) == LUA_TTHREAD)
        coroutine = lua_tothread(L, 1);
    else if (lua_getinfo(L, "f", ar))
    {
        if (lua_iscfunction(L, -1) && lua_getupvalue(L, -1, 1))
        {
            if (lua_type(L, -1) == LUA_TTHREAD)
                coroutine = lua_tothread(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    if (coroutine && coroutine != L && lua_gethook(coroutine) != StopHook)
        lua_sethook(coroutine, StopHook, lua_gethookmask(L), lua_gethookcount(L));
}

void StopHook(lua_State *L, lua_Debug *ar)
{
    const s64 deadline = stopDeadline.load();
    if (deadline == 0)
    {
        // The request was withdrawn: this state (a coroutine armed on its way) lets go.
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    if (ar->event == LUA_HOOKCALL)
        ArmResumedCoroutine(L, ar);
    if (lua_gethookmask(L) != kStopMask && MonotonicNanoseconds() < deadline)
        return;
    lua_sethook(L, StopHook, kStopMask, 1);
    // Where the script was, as a script error says it.
    luaL_where(L, 0);
    lua_pushstring(L, "script stopped: the player is ending");
    lua_concat(L, 2);
    lua_error(L);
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
    node->next.store(watchedStates.load());
    watchedStates.store(node);
    if (IsScriptStopRequested())
        ArmForGrace(L);
}

void AIEngine::ForgetLuaState(lua_State *L)
{
    for (std::atomic<WatchedState *> *link = &watchedStates; WatchedState *node = link->load();
         link = &node->next)
    {
        if (node->state == L)
        {
            link->store(node->next.load());
            QEL_DELETE(node);
            return;
        }
    }
}

void AIEngine::RequestScriptStop()
{
    // Only what a signal handler may do: atomics, the clock and plain stores into the states,
    // whose code this handler interrupted on the same thread.
    s64 none = 0;
    stopDeadline.compare_exchange_strong(none, MonotonicNanoseconds() + graceNanoseconds.load());
    ForEachWatchedState(
        [](lua_State *L)
        {
            if (lua_gethook(L) != StopHook)
                ArmForGrace(L);
        });
}

void AIEngine::RenewScriptStopGrace()
{
    if (!IsScriptStopRequested())
        return;
    stopDeadline.store(MonotonicNanoseconds() + graceNanoseconds.load());
    ForEachWatchedState(ArmForGrace);
}

bool AIEngine::IsScriptStopRequested()
{
    return stopDeadline.load() != 0;
}

void AIEngine::CancelScriptStop()
{
    stopDeadline.store(0);
    ForEachWatchedState([](lua_State *L) { lua_sethook(L, nullptr, 0, 0); });
}

void AIEngine::SetScriptStopGrace(f32 seconds)
{
    graceNanoseconds.store(seconds > 0.0f ? s64(f64(seconds) * 1e9) : 0);
}
