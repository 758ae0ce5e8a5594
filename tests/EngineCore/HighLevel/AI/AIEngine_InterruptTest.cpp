// The stop of running scripts on request: a signal handler interrupts the watched states;
// whatever runs there (loops that make no call or catch the error, loops of long calls,
// coroutines running or resumed later, finalizers, message handlers, metamethods, library
// callbacks, long calls of the string library and of the engine's text functions) is stopped
// at the end of the grace; scripts within the grace run on; a state made after the request
// gets a grace of its own; the finalizers of a state being closed are stopped past theirs;
// nothing is asked before a request.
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
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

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

// A library call that takes a while and does not look at the stop, as a collection of a big
// heap or the copy of a big table does; the calls made, and how many had been made when the
// request came.
std::atomic<u32> longCalls{0};
std::atomic<u32> longCallsAtRequest{0};

int LongCall(lua_State *)
{
    usleep(20 * 1000);
    longCalls.fetch_add(1);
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
    longCallsAtRequest.store(longCalls.load());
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
        luaopen_string(L);
        lua_settop(L, 0);
        lua_register(L, "started", Started);
        lua_register(L, "stop", Stop);
        lua_register(L, "longcall", LongCall);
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
    // that is not stopped within testwait::kPromptSeconds ends the test program.
    std::string RunAndStop(const char *text)
    {
        const pthread_t main = pthread_self();
        std::atomic<bool> done{false};
        std::thread sender(
            [&]
            {
                // the whole run is bounded, so a script that never starts fails too
                testwait::Until([&] { return scriptStarted.load() || done.load(); });
                if (!done.load())
                    pthread_kill(main, kStopSignal);
                if (!testwait::Until([&] { return done.load(); }, {}, testwait::kPromptSeconds))
                {
                    std::fprintf(stderr, "the script was not stopped: %s\n", text);
                    std::_Exit(1);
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
    EXPECT_FALSE(lua_isinterrupted(L));
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_EQ(lua_gethookmask(L), 0);
    // Renewing the grace without a request changes nothing either.
    AIEngine::RenewScriptStopGrace();
    EXPECT_FALSE(lua_isinterrupted(L));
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
        // Coroutines resumed after the request.
        "stop() started() while true do coroutine.resume(coroutine.create(function() while true do end end)) "
        "end",
        "stop() started() while true do coroutine.wrap(function() while true do end end)() end",
        // A coroutine already running when the request comes: plain, resumed, nested, under
        // pcall inside it.
        "coroutine.wrap(function() started() while true do end end)()",
        "coroutine.resume(coroutine.create(function() started() while true do end end)) while true do end",
        "coroutine.wrap(function() coroutine.wrap(function() started() while true do end end)() end)()",
        "coroutine.wrap(function() while true do pcall(function() started() while true do end end) end "
        "end)()",
        // Finalizers, which run with the debug hooks off.
        "local p = newproxy(true) getmetatable(p).__gc = function() started() while true do end end"
        " p = nil collectgarbage()",
        // Message handlers of xpcall, which a stop raised in a hook used to call with the
        // hooks off.
        "xpcall(function() started() while true do end end, function() while true do end end)",
        "xpcall(function() error('x') end, function() started() while true do end end)",
        "xpcall(function() error('x') end, function() while true do pcall(function() started() while true do"
        " end end) end end)",
        // Metamethods and library callbacks.
        "local t = setmetatable({}, {__index = function() started() while true do end end}) local x = t.a",
        "string.gsub('abc', '%w', function() started() while true do end end)",
        // Long calls of the string library: a backtracking search, a huge repetition.
        "local s = string.rep('a', 100000) started() string.find(s, '.-.-.-b')",
        "local s = string.rep('a', 100000) started() string.gsub(s, '.-.-.-b', '')",
        "started() string.rep('ab', 268435456)",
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

// The engine's own text functions of the package `string`, which pass over their whole text
// in one call: on a text that keeps them busy for seconds to minutes, they end soon after
// the request too.
TEST_F(AIEngineInterruptTest, LongCallsOfTheEnginesStringFunctionsAreStopped)
{
    // The package's functions beside the library's in the table `string`, as scripts see them.
    const AIScriptPackage *package = AIScriptAPI::GetStringPackage();
    lua_pushstring(L, "string");
    lua_gettable(L, LUA_GLOBALSINDEX);
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        lua_pushstring(L, package->GetFunction(i)->name);
        lua_pushcfunction(L, package->GetFunction(i)->function);
        lua_settable(L, -3);
    }
    lua_pop(L, 1);
    // One text of 240 MB for every case, made once: each call takes from seconds to minutes
    // on it when nothing stops it.
    ASSERT_EQ(Run("text = string.rep('<a>%3C&#60;', 20000000)"), "");
    const char *const scripts[] = {
        "started() string.replace(text, '<', 'xyz')",
        "started() string.findFirst(text, '<a>%3C&#60;<b', 0)",
        "started() string.upper(text)",
        "started() string.md5(text)",
        "started() string.sha1(text)",
        "started() string.hmacsha1(text, 'key')",
        "started() string.encodeHTML(text)",
        "started() string.decodeHTML(text)",
        "started() string.encodeURL(text)",
        "started() string.decodeURL(text)",
    };
    for (const char *script : scripts)
    {
        SCOPED_TRACE(script);
        AIEngine::CancelScriptStop();
        scriptStarted.store(false);
        EXPECT_NE(RunAndStop(script).find("script stopped: the player is ending"), std::string::npos);
    }
}

// The end of the grace is a moment: a loop of calls that each take a while, wherever it
// runs, ends with the call in progress at that moment, whatever the count of instructions.
TEST_F(AIEngineInterruptTest, LoopsOfLongCallsEndAfterTheCallInProgress)
{
    const char *const scripts[] = {
        "started() while true do longcall() end",
        "started() while true do pcall(longcall) end",
        "coroutine.wrap(function() started() while true do longcall() end end)()",
        "local p = newproxy(true) getmetatable(p).__gc = function() started() while true do longcall() end "
        "end"
        " p = nil collectgarbage()",
        "xpcall(function() error('x') end, function() started() while true do longcall() end end)",
    };
    for (const char *script : scripts)
    {
        SCOPED_TRACE(script);
        AIEngine::CancelScriptStop();
        scriptStarted.store(false);
        EXPECT_NE(RunAndStop(script).find("script stopped: the player is ending"), std::string::npos);
        // A grace of 0.05 s holds three calls of 20 ms and the one in progress; the rest is room
        // for a loaded machine. Counted in instructions, the grace held hundreds.
        EXPECT_LE(longCalls.load() - longCallsAtRequest.load(), 25u);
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
    EXPECT_TRUE(lua_isinterrupted(L));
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
    EXPECT_TRUE(lua_isinterrupted(L));
    EXPECT_FALSE(lua_isinterrupted(other));
    // A state watched after the request is asked at once.
    AIEngine::WatchLuaState(other);
    EXPECT_TRUE(lua_isinterrupted(other));
    AIEngine::CancelScriptStop();
    EXPECT_FALSE(AIEngine::IsScriptStopRequested());
    EXPECT_FALSE(lua_isinterrupted(L));
    EXPECT_FALSE(lua_isinterrupted(other));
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
        EXPECT_EQ(lua_isinterrupted(states[i]) != 0, i != 0 && i != 7) << "state " << i;
    EXPECT_TRUE(lua_isinterrupted(L));
    AIEngine::CancelScriptStop();
    for (lua_State *state : states)
    {
        EXPECT_FALSE(lua_isinterrupted(state));
        AIEngine::ForgetLuaState(state);
        lua_close(state);
    }
}

namespace
{
// Ends the test program when the test that made it runs for more than
// testwait::kPromptSeconds: what it checks would otherwise hang for ever.
class Watchdog
{
  public:
    explicit Watchdog(const char *what) : what(what), thread([this] { Watch(); }) {}
    ~Watchdog()
    {
        done.store(true);
        thread.join();
    }

  private:
    void Watch()
    {
        if (!testwait::Until([this] { return done.load(); }, {}, testwait::kPromptSeconds))
        {
            std::fprintf(stderr, "still running after %g s: %s\n", testwait::kPromptSeconds, what);
            std::_Exit(1);
        }
    }
    const char *what;
    std::atomic<bool> done{false};
    std::thread thread;
};
} // namespace

// The engine's own states: their close and their making after a request.
class AIEngineStopTest : public KernelFixture
{
  protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        AIEngine::SetScriptStopGrace(0.05f);
    }
    void TearDown() override
    {
        AIEngine::CancelScriptStop();
        AIEngine::SetScriptStopGrace(0.3f);
        KernelFixture::TearDown();
    }
    size_t StopLines() const
    {
        size_t n = 0;
        for (const std::string &line : log.warnings)
            n += line.find("script stopped") != std::string::npos;
        return n;
    }
};

TEST_F(AIEngineStopTest, FinalizersThatLoopAtTheCloseAreStoppedAfterTheirGrace)
{
    // With no request at all: the engine's end (the player's after --frames) and its reset.
    const char *keep = "for i = 1, 3 do local p = newproxy(true)"
                       " getmetatable(p).__gc = function() while true do end end keep[i] = p end";
    {
        Watchdog watchdog("the close of a state whose finalizers loop");
        AIEngine *engine = QEL_NEW(AIEngine, kMemAI);
        ASSERT_TRUE(engine->RunString("keep = {}"));
        ASSERT_TRUE(engine->RunString(keep));
        log.Clear();
        QEL_DELETE(engine);
    }
    EXPECT_EQ(LogCapture::Count(log.warnings, "script stopped: the game's scripts are closing (a finalizer)"),
              1u);
    EXPECT_EQ(StopLines(), 1u);
    {
        Watchdog watchdog("the reset of a state whose finalizers loop");
        AIEngine engine;
        ASSERT_TRUE(engine.RunString("keep = {}"));
        ASSERT_TRUE(engine.RunString(keep));
        log.Clear();
        ASSERT_TRUE(engine.Reset());
        // The new state runs: the old one's stop did not reach it.
        EXPECT_TRUE(engine.RunString("local n = 0 for i = 1, 1000 do n = n + i end"));
    }
    EXPECT_GE(StopLines(), 1u);
    EXPECT_FALSE(AIEngine::IsScriptStopRequested());
}

TEST_F(AIEngineStopTest, AFinalizerThatLoopsOnLongCallsAtTheCloseEndsAfterItsGrace)
{
    longCalls.store(0);
    {
        Watchdog watchdog("the close of a state whose finalizer loops on long calls");
        AIEngine engine;
        lua_register(engine.GetLuaState(), "longcall", LongCall);
        ASSERT_TRUE(
            engine.RunString("keep = newproxy(true)"
                             " getmetatable(keep).__gc = function() while true do longcall() end end"));
        log.Clear();
    }
    EXPECT_EQ(StopLines(), 1u);
    EXPECT_GE(longCalls.load(), 1u);
    EXPECT_LE(longCalls.load(), 25u);
}

TEST_F(AIEngineStopTest, AStateMadeAfterTheRequestGetsAGraceOfItsOwn)
{
    AIEngine::RequestScriptStop();
    // The request's grace runs out before the state is made, as the shutdown's reset comes
    // after the quit frame.
    usleep(100 * 1000);
    AIEngine::SetScriptStopGrace(60.0f);
    AIEngine engine;
    engine.SetPackageRegistry(AIContext::Get().scriptPackageRegistry);
    EXPECT_TRUE(engine.RunString("local n = 0 for i = 1, 100000 do n = n + i end"));
    EXPECT_EQ(StopLines(), 0u);
    // Past its own grace, it is stopped as any other.
    AIEngine::SetScriptStopGrace(0.05f);
    AIEngine::RenewScriptStopGrace();
    {
        Watchdog watchdog("an endless script in a state made after the request");
        EXPECT_FALSE(engine.RunString("while true do end"));
    }
    EXPECT_EQ(StopLines(), 1u);
}
