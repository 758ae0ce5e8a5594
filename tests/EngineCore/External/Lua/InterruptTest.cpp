// Interruption of a state's scripts from outside them (lua_interrupt): a request made by a
// signal handler reaches whatever runs (a coroutine already running, a finalizer, a message
// handler, a metamethod, a library callback), the library's long loops look at it as they
// go, a read of the chunk loader that waits ends on it, the stop passes message handlers by,
// and nothing is asked before a request.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "EngineCore/LowLevel/Core/TestWait.h"

namespace
{
constexpr int kInterruptSignal = SIGUSR2;
const char kStopped[] = "stopped from outside";

std::atomic<bool> scriptStarted{false};
lua_State *interruptedState = nullptr;
// What the interrupt function answers: the looks it lets pass before it stops the script.
int looksBeforeStop = 0;
int looks = 0;

const char *OnInterrupt(lua_State *, void *ud)
{
    EXPECT_EQ(ud, &looks);
    return looks++ < looksBeforeStop ? nullptr : kStopped;
}

void OnInterruptSignal(int)
{
    lua_interrupt(interruptedState, 1);
}

int Started(lua_State *)
{
    scriptStarted.store(true);
    return 0;
}

// ask(period): the request made by the script itself, as a handler would make it.
int Ask(lua_State *L)
{
    lua_interrupt(L, int(luaL_optnumber(L, 1, 1)));
    return 0;
}

struct LuaInterruptTest : ::testing::Test
{
    lua_State *L = nullptr;
    struct sigaction previous;

    void SetUp() override
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = OnInterruptSignal;
        sigemptyset(&action.sa_mask);
        sigaction(kInterruptSignal, &action, &previous);
        L = lua_open();
        ASSERT_NE(L, nullptr);
        luaopen_base(L);
        luaopen_string(L);
        lua_settop(L, 0);
        lua_register(L, "started", Started);
        lua_register(L, "ask", Ask);
        lua_setinterrupt(L, OnInterrupt, &looks);
        interruptedState = L;
        looksBeforeStop = 0;
        looks = 0;
    }
    void TearDown() override
    {
        lua_close(L);
        sigaction(kInterruptSignal, &previous, nullptr);
    }

    // "" when `text` ran to its end, else its error message.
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
    // another thread once it runs. A script that is not stopped within testwait::kPromptSeconds
    // ends the program.
    std::string RunAndInterrupt(const char *text, int delayMs = 0)
    {
        scriptStarted.store(false);
        const pthread_t main = pthread_self();
        std::atomic<bool> done{false};
        std::thread sender(
            [&]
            {
                // the whole run is bounded, so a script that never starts fails too
                testwait::Until([&] { return scriptStarted.load() || done.load(); });
                usleep(useconds_t(delayMs) * 1000);
                if (!done.load())
                    pthread_kill(main, kInterruptSignal);
                if (!testwait::Until([&] { return done.load(); }, {}, testwait::kPromptSeconds))
                {
                    std::fprintf(stderr, "the script was not interrupted: %s\n", text);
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

TEST_F(LuaInterruptTest, NothingIsAskedBeforeARequest)
{
    EXPECT_FALSE(lua_isinterrupted(L));
    EXPECT_EQ(
        Run("local co = coroutine.wrap(function(a) while a < 1000 do a = coroutine.yield(a + 1) end end)"
            " local n = co(0) while n < 1000 do n = co(n) end"
            " local p = newproxy(true) getmetatable(p).__gc = function() end p = nil collectgarbage()"
            " string.gsub(string.rep('ab', 1000), '%w', function(c) return c end)"
            " assert(loadstring('return 1'))()"
            // long results, written straight into their string's block, are the same
            // strings as ever
            " local s = string.rep('ab', 600000) local t = s .. 'c' .. s"
            " assert(string.len(t) == 2400001 and string.sub(t, 1199999, 1200002) == 'abca')"
            " assert(t == s .. 'c' .. s and s == string.rep('ab', 600000) and string.rep(s, 2) == s .. s)"),
        "");
    EXPECT_EQ(looks, 0);
    EXPECT_EQ(lua_gethookmask(L), 0);
}

TEST_F(LuaInterruptTest, WhateverRunsIsReached)
{
    const char *const scripts[] = {
        // A coroutine running when the request comes, plain, resumed, nested, under pcall.
        "coroutine.wrap(function() started() while true do end end)()",
        "local co = coroutine.create(function() started() while true do end end)"
        " coroutine.resume(co) while true do end",
        "coroutine.wrap(function() coroutine.wrap(function() started() while true do end end)() end)()",
        "coroutine.wrap(function() while true do pcall(function() started() while true do end end) end "
        "end)()",
        // The resumer of a stopped coroutine goes on resuming coroutines made before.
        "local cos = {} for i = 1, 100 do cos[i] = coroutine.create(function() while true do end end) end"
        " coroutine.resume(coroutine.create(function() started() while true do end end))"
        " while true do for i = 1, 100 do coroutine.resume(cos[i]) end end",
        // Finalizers, which run with the debug hooks off.
        "local p = newproxy(true) getmetatable(p).__gc = function() started() while true do end end"
        " p = nil collectgarbage()",
        "local p = newproxy(true) getmetatable(p).__gc = function() while true do"
        " pcall(function() started() while true do end end) end end p = nil collectgarbage()",
        // Message handlers: the stop passes them by, and a handler already running is stopped.
        "xpcall(function() started() while true do end end, function() while true do end end)",
        "xpcall(function() error('x') end, function() started() while true do end end)",
        "xpcall(function() error('x') end, function() while true do"
        " pcall(function() started() while true do end end) end end)",
        "while true do xpcall(function() started() while true do end end, function(m) return m end) end",
        // Metamethods and library callbacks.
        "local t = setmetatable({}, {__index = function() started() while true do end end}) local x = t.a",
        "string.gsub('abc', '%w', function() started() while true do end end)",
        // A tail call that never returns, a loop that catches the stop.
        "started() local function f() return f() end f()",
        "started() while true do pcall(function() while true do end end) end",
    };
    for (const char *script : scripts)
    {
        SCOPED_TRACE(script);
        const std::string message = RunAndInterrupt(script);
        EXPECT_NE(message.find(kStopped), std::string::npos) << message;
        EXPECT_TRUE(lua_isinterrupted(L));
        // Withdrawn: every thread lets go, and scripts run to their end again.
        lua_cancelinterrupt(L);
        EXPECT_EQ(Run("local n = 0 for i = 1, 1000 do n = n + i end"
                      " coroutine.wrap(function() for i = 1, 1000 do n = n - i end end)() assert(n == 0)"),
                  "");
        looks = 0;
    }
}

TEST_F(LuaInterruptTest, LongLibraryCallsLookAtTheRequest)
{
    // Asked with a period no script here reaches: only the library's own looks stop them.
    const char *const scripts[] = {
        "local s = string.rep('a', 3000) ask(1e9) string.find(s, '.-.-.-b')",
        "local s = string.rep('a', 3000) ask(1e9) string.gsub(s, '.-.-.-b', '')",
        "local s = string.rep('a', 3000) ask(1e9) for x in string.gfind(s, '.-.-.-b') do end",
        "local s = string.rep('(', 1e5) ask(1e9) string.find(s .. 'x', '%b()x')",
        "ask(1e9) string.rep('ab', 67108864)",
        "local s = string.rep('a', 67108864) ask(1e9) local t = s .. 'b' .. s",
        "local s = string.rep('a', 65536) ask(1e9) string.gsub(s, 'a', string.rep('b', 1024))",
        "local text = string.rep('x = 1\\n', 3e5) ask(1e9) local f, m = loadstring(text) error(m, 0)",
        "local text = '--' .. string.rep('a', 3e6) ask(1e9) local f, m = loadstring(text) error(m, 0)",
        "local text = 'x = ' .. string.rep('a', 3e6) ask(1e9) local f, m = loadstring(text) error(m, 0)",
        "local text = string.dump(function() return 1 end) ask(1e9) local f, m = loadstring(text) error(m, "
        "0)",
    };
    for (const char *script : scripts)
    {
        SCOPED_TRACE(script);
        const std::string message = Run(script);
        EXPECT_NE(message.find(kStopped), std::string::npos) << message;
        lua_cancelinterrupt(L);
        looks = 0;
    }
}

TEST_F(LuaInterruptTest, TheStopPassesMessageHandlersBy)
{
    ASSERT_EQ(Run("handled = false"), "");
    looksBeforeStop = 0;
    const std::string message =
        Run("xpcall(function() ask() local n = 1 end, function(m) handled = true return m end)");
    EXPECT_NE(message.find(kStopped), std::string::npos) << message;
    lua_cancelinterrupt(L);
    EXPECT_EQ(Run("assert(handled == false)"), "");
    // An error of the script's own still reaches its handler.
    EXPECT_EQ(Run("local ok, m = xpcall(function() error('x', 0) end, function(m) return 'handled ' .. m end)"
                  " assert(not ok and m == 'handled x')"),
              "");
}

TEST_F(LuaInterruptTest, TheFunctionIsAskedEveryPeriod)
{
    // Within what the function lets pass, a script runs to its end; the looks come every
    // `period` instructions, whatever thread runs them.
    looksBeforeStop = 1000000;
    EXPECT_EQ(Run("ask(100) local n = 0 for i = 1, 10000 do n = n + 1 end"
                  " coroutine.wrap(function() for i = 1, 10000 do n = n - 1 end end)() assert(n == 0)"),
              "");
    EXPECT_GE(looks, 400);
    EXPECT_LE(looks, 800);
    lua_cancelinterrupt(L);
}

TEST_F(LuaInterruptTest, ClosingRunsFinalizersUnderTheInterrupt)
{
    // A finalizer kept to the close loops: the close ends all the same, and so do the other
    // finalizers' runs.
    ASSERT_EQ(
        Run("closed = 0 keep = {} for i = 1, 3 do local p = newproxy(true)"
            " getmetatable(p).__gc = function() closed = closed + 1 while true do end end keep[i] = p end"),
        "");
    lua_interrupt(L, 1000);
    lua_close(L);
    L = lua_open();
    ASSERT_NE(L, nullptr);
}

namespace
{
// Standard input is the read end of a pipe while one lives; the write end stays open (a
// writer that never writes) until Close.
class PipedInput
{
  public:
    PipedInput() : saved(dup(STDIN_FILENO))
    {
        int ends[2] = {-1, -1};
        EXPECT_EQ(pipe(ends), 0);
        dup2(ends[0], STDIN_FILENO);
        close(ends[0]);
        writer = ends[1];
    }
    ~PipedInput()
    {
        Close();
        dup2(saved, STDIN_FILENO);
        close(saved);
    }
    void Write(const char *text)
    {
        EXPECT_EQ(write(writer, text, std::strlen(text)), ssize_t(std::strlen(text)));
    }
    void Close()
    {
        if (writer >= 0)
            close(writer);
        writer = -1;
    }

  private:
    int saved;
    int writer = -1;
};
} // namespace

TEST_F(LuaInterruptTest, AReadOfTheChunkLoaderThatWaitsEndsOnTheRequest)
{
    // The script goes on after the request, so that it says what the read gave.
    looksBeforeStop = 1000000000;
    const char kInterruptedRead[] = "cannot read stdin: Interrupted system call";
    {
        PipedInput input;
        // The request comes while the read waits, or before it starts.
        for (int delayMs : {200, 0})
            for (const char *script : {"started() local f, m = loadfile() error(m, 0)", "started() dofile()",
                                       // no read waits again once the request came
                                       "started() for i = 1, 3 do local f, m = loadfile() assert(not f) end"
                                       " error('read again', 0)"})
            {
                SCOPED_TRACE(script);
                const std::string message = RunAndInterrupt(script, delayMs);
                if (std::strstr(script, "read again"))
                    EXPECT_EQ(message, "read again");
                else
                    EXPECT_NE(message.find(kInterruptedRead), std::string::npos) << message;
                lua_cancelinterrupt(L);
                looks = 0;
            }
        // Without a request the reads wait for what comes, and take it whole.
        input.Write("return 6 *");
        input.Write(" 7");
        input.Close();
        EXPECT_EQ(Run("local f = assert(loadfile()) assert(f() == 42)"
                      " assert(loadfile())() assert(dofile() == nil)"),
                  "");
    }
    {
        // A named pipe that a writer holds and never writes to: its open does not wait for a
        // writer, and its read ends on the request.
        char folder[] = "/tmp/lua-loader-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string path = std::string(folder) + "/chunk";
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        const int holder = open(path.c_str(), O_RDWR);
        ASSERT_GE(holder, 0);
        const std::string script = "started() local f, m = loadfile('" + path + "') error(m, 0)";
        const std::string message = RunAndInterrupt(script.c_str(), 200);
        EXPECT_EQ(message, "cannot read " + path + ": Interrupted system call");
        lua_cancelinterrupt(L);
        close(holder);
        unlink(path.c_str());
        rmdir(folder);
    }
}
