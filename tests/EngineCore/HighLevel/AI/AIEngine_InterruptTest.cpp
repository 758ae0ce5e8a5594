// The stop of running scripts on request: a signal handler arms the hook of the watched
// states; loops that make no call, loops that catch the error and coroutines are stopped
// past the grace; scripts within the grace run on; nothing is set before a request.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"

namespace
{
// The signal the tests use for the request, as the player's handlers use SIGTERM.
constexpr int kStopSignal = SIGUSR2;
std::atomic<bool> scriptStarted{false};

int Started(lua_State *)
{
    scriptStarted.store(true);
    return 0;
}

// The request made from the script itself: the handler runs at once, on this thread.
int Stop(lua_State *)
{
    raise(kStopSignal);
    return 0;
}

void OnStopSignal(int)
{
    AIEngine::RequestScriptStop();
}

struct AIEngineInterruptTest : ::testing::Test
{
    lua_State *L = nullptr;
    struct sigaction previous;

    void SetUp() override
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(kStopSignal, &action, &previous);
        L = lua_open();
        ASSERT_NE(L, nullptr);
        luaopen_base(L);
        lua_settop(L, 0);
        lua_register(L, "started", Started);
        lua_register(L, "stop", Stop);
        AIEngine::WatchLuaState(L);
        scriptStarted.store(false);
        // Short, so that the endless scripts end soon.
        AIEngine::SetScriptStopGrace(0.05f);
    }
    void TearDown() override
    {
        AIEngine::CancelScriptStop();
        AIEngine::SetScriptStopGrace(0.3f);
        AIEngine::ForgetLuaState(L);
        lua_close(L);
        sigaction(kStopSignal, &previous, nullptr);
    }

    // Runs `text`; answers "" when it ran to its end, else its error message.
    std::string Run(const char *text)
    {
        if (luaL_loadbuffer(L, text, std::strlen(text), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
        {
            std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
            lua_pop(L, 1);
            return message;
        }
        return "";
    }

    // Runs `text`, which calls started() and then never ends by itself; the signal comes from
    // another thread once it runs, as a termination signal comes to the player. A script
    // that is not stopped within 30 s ends the test program.
    std::string RunAndStop(const char *text)
    {
        const pthread_t main = pthread_self();
        std::atomic<bool> done{false};
        std::thread sender(
            [&]
            {
                while (!scriptStarted.load())
                    usleep(1000);
                pthread_kill(main, kStopSignal);
                for (int waited = 0; !done.load(); ++waited)
                {
                    if (waited == 30000)
                    {
                        std::fprintf(stderr, "the script was not stopped: %s\n", text);
                        std::_Exit(1);
                    }
                    usleep(1000);
                }
            });
        std::string message = Run(text);
        done.store(true);
        sender.join();
        return message;
    }
};
} // namespace

TEST_F(AIEngineInterruptTest, NothingIsSetBeforeARequest)
{
    EXPECT_FALSE(AIEngine::IsScriptStopRequested());
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_EQ(lua_gethookmask(L), 0);
    // Renewing the grace without a request changes nothing either.
    AIEngine::RenewScriptStopGrace();
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_EQ(Run("local n = 0 for i = 1, 1000 do n = n + i end"), "");
}

TEST_F(AIEngineInterruptTest, EndlessScriptsAreStoppedAfterTheRequest)
{
    const char *const scripts[] = {
        // Loops that make no call: the virtual machine sees the hook at each backward jump.
        "started() while true do end",
        "started() local n = 0 while true do n = n + 1 end",
        "started() repeat until false",
        "started() for i = 1, 1e30 do end",
        "started() local t = {1, 2, 3} while true do for k, v in t do end end",
        // A tail call that never returns.
        "started() local function f() return f() end f()",
        // Loops that catch the error: the call to pcall itself is stopped.
        "started() while true do pcall(function() while true do end end) end",
        "started() while true do pcall(error, 'x') end",
        // A coroutine resumed after the request runs with the hook. (One that already runs
        // when the request comes is out of reach: its state is the coroutine's own.)
        "stop() started() while true do coroutine.resume(coroutine.create(function() while true do end end)) "
        "end",
        "stop() started() while true do coroutine.wrap(function() while true do end end)() end",
    };
    for (const char *script : scripts)
    {
        SCOPED_TRACE(script);
        AIEngine::CancelScriptStop();
        scriptStarted.store(false);
        EXPECT_NE(RunAndStop(script).find("script stopped: the player is ending"), std::string::npos);
        EXPECT_TRUE(AIEngine::IsScriptStopRequested());
    }
}

TEST_F(AIEngineInterruptTest, ACoroutineMadeBeforeTheRequestIsStoppedWhenResumed)
{
    ASSERT_EQ(Run("co = coroutine.create(function() while true do end end)"
                  " wrapped = coroutine.wrap(function() while true do end end)"),
              "");
    raise(kStopSignal);
    ASSERT_TRUE(AIEngine::IsScriptStopRequested());
    for (const char *script : {"local ok, message = coroutine.resume(co) error(message, 0)", "wrapped()"})
    {
        SCOPED_TRACE(script);
        EXPECT_NE(Run(script).find("script stopped: the player is ending"), std::string::npos);
        AIEngine::RenewScriptStopGrace();
    }
}

TEST_F(AIEngineInterruptTest, ScriptsWithinTheGraceRunToTheirEnd)
{
    // A grace no busy machine runs out of, for the scripts that must run to their end.
    AIEngine::SetScriptStopGrace(60.0f);
    raise(kStopSignal);
    ASSERT_TRUE(AIEngine::IsScriptStopRequested());
    EXPECT_NE(lua_gethook(L), nullptr);
    // What a quit handler does: some work, calls, a coroutine.
    const char *handler = "local n = 0 for i = 1, 100000 do n = n + i end"
                          " local co = coroutine.wrap(function(a) return a + 1 end)"
                          " assert(co(n) == n + 1)";
    EXPECT_EQ(Run(handler), "");

    // Past the grace an endless script is stopped, and every script after it; the next
    // frame's scripts get a new grace.
    AIEngine::SetScriptStopGrace(0.0f);
    AIEngine::RenewScriptStopGrace();
    EXPECT_NE(Run("while true do end").find("script stopped: the player is ending"), std::string::npos);
    EXPECT_NE(Run("local n = 1").find("script stopped"), std::string::npos);
    AIEngine::SetScriptStopGrace(60.0f);
    AIEngine::RenewScriptStopGrace();
    EXPECT_EQ(Run(handler), "");
}

TEST_F(AIEngineInterruptTest, ForgottenAndWithdrawnStatesKeepNoHook)
{
    lua_State *other = lua_open();
    ASSERT_NE(other, nullptr);
    AIEngine::WatchLuaState(other);
    AIEngine::ForgetLuaState(other);
    raise(kStopSignal);
    EXPECT_NE(lua_gethook(L), nullptr);
    EXPECT_EQ(lua_gethook(other), nullptr);
    // A state watched after the request is armed at once.
    AIEngine::WatchLuaState(other);
    EXPECT_NE(lua_gethook(other), nullptr);
    AIEngine::CancelScriptStop();
    EXPECT_FALSE(AIEngine::IsScriptStopRequested());
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_EQ(lua_gethook(other), nullptr);
    EXPECT_EQ(Run("local n = 0 for i = 1, 1000 do n = n + i end"), "");
    AIEngine::ForgetLuaState(other);
    lua_close(other);
}

TEST_F(AIEngineInterruptTest, EveryWatchedStateIsArmed)
{
    // Tests and hosts may hold many games at once, each with its state.
    lua_State *states[40];
    for (lua_State *&state : states)
    {
        state = lua_open();
        ASSERT_NE(state, nullptr);
        AIEngine::WatchLuaState(state);
    }
    // Forgotten out of order: the others stay watched.
    AIEngine::ForgetLuaState(states[7]);
    AIEngine::ForgetLuaState(states[0]);
    raise(kStopSignal);
    for (u32 i = 0; i < 40; ++i)
        EXPECT_EQ(lua_gethook(states[i]) != nullptr, i != 0 && i != 7) << "state " << i;
    EXPECT_NE(lua_gethook(L), nullptr);
    AIEngine::CancelScriptStop();
    for (lua_State *state : states)
    {
        EXPECT_EQ(lua_gethook(state), nullptr);
        AIEngine::ForgetLuaState(state);
        lua_close(state);
    }
}
