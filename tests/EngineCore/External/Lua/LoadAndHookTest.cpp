// Loading from files (loadfile, dofile, require) and the debug hooks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/LowLevel/Core/TestTempDir.h"
#include "LuaTestHelper.h"

namespace
{
// Writes the text to a file of that name in the test's own folder; its path.
std::string WriteFile(const TestTempDir &folder, const std::string &name, const std::string &text)
{
    const std::string path = folder / name;
    EXPECT_TRUE(TestTempDir::WriteFile(path, text)) << path;
    return path;
}
} // namespace

TEST(LuaLoading, LoadfileDofileAndRequire)
{
    TestTempDir folder;
    // The global count goes up each time the chunk body runs, which tells loading from running:
    // loadfile leaves it alone, dofile makes it 1, the first require makes it 2, and the second
    // require returns the cached table without running the file again.
    std::string mod = WriteFile(folder, "qelmod.lua",
                                "#!shebang\ncount = (count or 0) + 1\nreturn {name = _REQUIREDNAME}\n");
    // The second `=' is a syntax error, so this file is found on the path but fails to compile.
    // That gives require a different failure from the missing package.
    std::string bad = WriteFile(folder, "qelbad.lua", "x = = 1\n");
    const std::string dir = folder.Path() + "/";
    LuaTestState state;
    lua_State *L = state.L();
    // require puts the package name in place of the `?', so qelmod is looked for as qelmod.lua in
    // the test's folder.
    lua_pushstring(L, (dir + "?.lua").c_str());
    lua_setglobal(L, "LUA_PATH");
    LuaRunResult r = state.Run(
        "local f = loadfile('" + mod +
        "') print(type(f))\n"
        "print(dofile('" +
        mod +
        "').name, count)\n"
        "local m = require('qelmod') print(m.name, count, require('qelmod') == m, _LOADED.qelmod == m)\n"
        "print(loadfile('/nonexistent/file.lua'))\n"
        "print(pcall(require, 'qelmissing'))\n"
        "print(pcall(require, 'qelbad'))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    // dofile sets no _REQUIREDNAME, hence the nil name on the second line. Its count is already 1
    // there because print's arguments are evaluated from left to right.
    EXPECT_EQ(r.output, "function\n"
                        "nil\t1\n"
                        "qelmod\t2\ttrue\ttrue\n"
                        "nil\tcannot read /nonexistent/file.lua: No such file or directory\n"
                        "false\tcould not load package `qelmissing' from path `" +
                            dir +
                            "?.lua'\n"
                            "false\terror loading package `qelbad' (" +
                            bad + ":1: unexpected symbol near `=')\n");
}

// The host's opener decides which chunk files the state's scripts read: loadfile, dofile and
// require all ask it (standard input too), and a refusal reads as the file not being there,
// under the name the script gave.
TEST(LuaLoading, TheHostsOpenerDecidesWhichFilesChunksComeFrom)
{
    TestTempDir folder;
    const std::string dir = folder.Path() + "/";
    WriteFile(folder, "qelallowed.lua", "return 'allowed'\n");
    WriteFile(folder, "qelkept.lua", "return 'kept'\n");
    // Static because the opener below is a lambda without captures, which is what lets it convert
    // to a plain function pointer. Being static it outlives one run of the test, so it is cleared
    // first.
    static std::vector<std::string> asked;
    asked.clear();
    LuaTestState state;
    lua_State *L = state.L();
    lua_setfileopener(
        L,
        [](lua_State *, const char *name, void *ud) -> int
        {
            asked.push_back(name ? name : "(stdin)");
            const std::string path = name ? name : "";
            if (path.find("allowed") == std::string::npos)
            {
                // The error text the script sees comes from errno, so ENOENT makes a refusal read
                // "No such file or directory".
                errno = ENOENT;
                return -1;
            }
            // The script's name is relative and the folder is added only here, so reading
            // 'allowed' back shows that the chunk came through this descriptor.
            return open((*static_cast<std::string *>(ud) + path).c_str(), O_RDONLY | O_CLOEXEC);
        },
        const_cast<std::string *>(&dir));
    void *ud = nullptr;
    EXPECT_NE(lua_getfileopener(L, &ud), nullptr);
    EXPECT_EQ(ud, &dir);
    // Two templates, tried in order: 'kept' is refused as qelkept.lua and then as kept.lua, while
    // 'allowed' is found by the first.
    lua_pushstring(L, "qel?.lua;?.lua");
    lua_setglobal(L, "LUA_PATH");
    LuaRunResult r = state.Run("print(dofile('qelallowed.lua'))\n"
                               "print(loadfile('qelkept.lua'))\n"
                               "print(loadfile())\n"
                               "print(pcall(dofile, '" +
                               dir +
                               "qelkept.lua'))\n"
                               "print(pcall(require, 'kept'))\n"
                               "print(require('allowed'))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "allowed\n"
                        "nil\tcannot read qelkept.lua: No such file or directory\n"
                        "nil\tcannot read stdin: No such file or directory\n"
                        "false\tcannot read " +
                            dir +
                            "qelkept.lua: No such file or directory\n"
                            "false\tcould not load package `kept' from path `qel?.lua;?.lua'\n"
                            "allowed\n");
    // One entry for each question asked: dofile, loadfile, standard input, the full path, two for
    // require('kept') and one for require('allowed'), whose search stops at the first hit. The
    // full path names a file that exists, so only the opener can have refused it.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"qelallowed.lua", "qelkept.lua", "(stdin)", dir + "qelkept.lua",
                                        "qelkept.lua", "kept.lua", "qelallowed.lua"}));
    lua_setfileopener(L, nullptr, nullptr);
    EXPECT_EQ(lua_getfileopener(L, nullptr), nullptr);
}

TEST(LuaHooks, LineCallAndCountHooks)
{
    static std::vector<std::string> events;
    events.clear();
    LuaTestState state;
    lua_State *L = state.L();
    const char *src = "local function f(x)\n  return x + 1\nend\nlocal y = f(1)\ny = f(y)\n";
    ASSERT_EQ(luaL_loadbuffer(L, src, strlen(src), "=hooked"), 0);
    lua_sethook(
        L,
        [](lua_State *L, lua_Debug *ar)
        {
            if (ar->event == LUA_HOOKLINE)
                events.push_back("line " + std::to_string(ar->currentline));
            else if (ar->event == LUA_HOOKCALL)
            {
                // For a call event the what field is filled only by this request; currentline
                // above needs none for a line event.
                lua_getinfo(L, "S", ar);
                events.push_back(std::string("call ") + ar->what);
            }
            else if (ar->event == LUA_HOOKRET)
                events.push_back("return");
        },
        LUA_MASKLINE | LUA_MASKCALL | LUA_MASKRET, 0);
    EXPECT_EQ(lua_gethookmask(L), LUA_MASKLINE | LUA_MASKCALL | LUA_MASKRET);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_sethook(L, nullptr, 0, 0);
    std::string joined;
    for (const std::string &e : events)
        joined += e + ";";
    EXPECT_EQ(joined, "call main;line 3;line 4;call Lua;line 2;return;line 5;call Lua;line 2;return;return;");

    // a count hook can stop a script that never ends
    const char *loop = "while true do end";
    ASSERT_EQ(luaL_loadbuffer(L, loop, strlen(loop), "=loop"), 0);
    // The hook runs after every 1000 instructions, and the error it raises unwinds out of the loop
    // to lua_pcall below.
    lua_sethook(
        L, [](lua_State *L, lua_Debug *) { luaL_error(L, "budget exhausted"); }, LUA_MASKCOUNT, 1000);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
    // inside a hook, level 1 is the caller of the running function: no position here
    EXPECT_STREQ(lua_tostring(L, -1), "budget exhausted");
    lua_sethook(L, nullptr, 0, 0);
    lua_settop(L, 0);
}

namespace
{
std::string g_hookEvents;
int g_hookBudget = 0; // events the self-removing hook records before it takes itself off

void RecordLine(lua_State *L, lua_Debug *ar)
{
    if (ar->event == LUA_HOOKLINE)
        g_hookEvents += "line " + std::to_string(ar->currentline) + ";";
    else if (ar->event == LUA_HOOKCOUNT)
        g_hookEvents += "count;";
    // A budget of 0 never enters the countdown, so the hook stays until someone else removes it.
    // With 2, the first event leaves 1, and the second reaches 0 and removes the hook after being
    // recorded.
    if (g_hookBudget > 0 && --g_hookBudget == 0)
        lua_sethook(L, nullptr, 0, 0);
}

int HookOn(lua_State *L)
{
    // Without arguments this sets a line hook. hookon(8, 1) passes 8 as the event mask and 1 as
    // the instruction count.
    lua_sethook(L, RecordLine, int(luaL_optnumber(L, 1, LUA_MASKLINE)), int(luaL_optnumber(L, 2, 0)));
    return 0;
}

int HookOff(lua_State *L)
{
    lua_sethook(L, nullptr, 0, 0);
    return 0;
}
} // namespace

// Line and count hooks switched on and off while a script runs: from a C function it calls,
// from a metamethod, from a coroutine, and by the hook itself. Each takes effect at the
// instruction after the switch.
TEST(LuaHooks, SwitchedWhileTheScriptRuns)
{
    struct Case
    {
        const char *name;
        const char *source;
        int budget;
        const char *events;
    };
    const Case cases[] = {
        {"from a C function", "local a = 0\nhookon()\na = a + 1\nhookoff()\na = a + 2\n", 0,
         "line 3;line 4;"},
        {"from a metamethod",
         "local t = setmetatable({}, {__index = function() hookon() return 1 end})\n"
         "local b = t.x\nb = b + 1\nhookoff()\n",
         0, "line 3;line 4;"},
        {"in a coroutine, for its own thread",
         "local co = coroutine.wrap(function()\n  hookon()\n  local x = 1\n  coroutine.yield()\n  x = "
         "2\nend)\n"
         "co()\nlocal a = 1\nco()\n",
         0, "line 3;line 4;line 5;line 6;"},
        {"by the hook itself", "hookon()\nlocal a = 1\na = 2\na = 3\na = 4\n", 2, "line 2;line 3;"},
        {"count hook, every instruction", "hookon(8, 1)\nlocal a = 1\nhookoff()\n", 0, "count;count;count;"},
        {"count hook taking itself off", "hookon(8, 1)\nlocal a = 1\na = 2\na = 3\n", 3,
         "count;count;count;"},
    };
    for (const Case &c : cases)
    {
        // A new state for each case, so no hook or global carries over; the event string and the
        // budget are shared by all cases and must be reset before Run.
        LuaTestState state;
        lua_register(state.L(), "hookon", HookOn);
        lua_register(state.L(), "hookoff", HookOff);
        g_hookEvents.clear();
        g_hookBudget = c.budget;
        LuaRunResult r = state.Run(c.source);
        lua_sethook(state.L(), nullptr, 0, 0);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.error;
        EXPECT_EQ(g_hookEvents, c.events) << c.name;
    }
}

TEST(LuaCoroutineApi, ResumeFromC)
{
    LuaTestState state;
    lua_State *L = state.L();
    // The new thread also stays on L's stack, and that reference keeps it from being collected
    // while the test uses co.
    lua_State *co = lua_newthread(L);
    const char *src = "return function(a, b) local c = coroutine.yield(a + b) return c * 2 end";
    ASSERT_EQ(luaL_loadbuffer(L, src, strlen(src), "=co"), 0);
    lua_call(L, 0, 1);
    // The chunk's result, the function to run, moves to the coroutine's stack, where the first
    // resume expects it beneath its arguments.
    lua_xmove(L, co, 1);
    lua_pushnumber(co, 2);
    lua_pushnumber(co, 3);
    EXPECT_EQ(lua_resume(co, 2), 0);
    // Status 0 covers a yield as well as a normal end. Only the yielded value is on the stack
    // here: 2 + 3 = 5.
    ASSERT_EQ(lua_gettop(co), 1);
    EXPECT_EQ(lua_tonumber(co, 1), 5);
    lua_pop(co, 1);
    // The argument of the second resume becomes the result of yield inside the function, so c is
    // 10 and the return value 20.
    lua_pushnumber(co, 10);
    EXPECT_EQ(lua_resume(co, 1), 0);
    EXPECT_EQ(lua_tonumber(co, -1), 20);
    lua_pop(co, 1);
    // The function has returned, so another resume is an error, with its message left on the
    // coroutine's own stack.
    EXPECT_EQ(lua_resume(co, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(co, -1), "cannot resume dead coroutine");
}
