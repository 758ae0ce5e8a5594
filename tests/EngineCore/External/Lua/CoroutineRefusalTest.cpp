// A resume that a coroutine refuses (it is running, waits on another coroutine it resumed,
// or the C calls are too deep) takes back the arguments it moved onto the coroutine's stack
// before it leaves its message there: refused again and again, the coroutine neither fills
// its stack nor later takes a stale argument for its function or its yield's results.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "LuaTestHelper.h"

namespace
{
void CallHook(lua_State *, lua_Debug *) {}

// A call hook sends every resume through the library's C function, so the waiting
// coroutine's current frame is the resume's C frame rather than its Lua caller's.
const int kHookMasks[] = {0, LUA_MASKCALL};

LuaRunResult RunWithHook(const std::string &script, int mask)
{
    LuaTestState state;
    if (mask != 0)
        lua_sethook(state.L(), CallHook, mask, 0);
    return state.Run(script);
}

struct RefusalCase
{
    const char *name;
    const char *setup; // defines A (a thread or a wrapped function), startA and tryA
    const char *started;
};

// B resumes A, which waits on B, 2,100 times: each is refused, and A's frame is intact
// when B yields back to it.
const RefusalCase kWaitingCases[] = {
    {"resume from Lua code",
     "A = coroutine.create(body)\n"
     "startA = function() return coroutine.resume(A, 'a') end\n"
     "tryA = function(v) local ok, e = coroutine.resume(A, v) return ok, e end\n",
     "true\ta\n"},
    {"resume as a tail call",
     "A = coroutine.create(body)\n"
     "startA = function() return coroutine.resume(A, 'a') end\n"
     "tryA = function(v) return coroutine.resume(A, v, v) end\n",
     "true\ta\n"},
    {"resume through pcall",
     "A = coroutine.create(body)\n"
     "startA = function() return coroutine.resume(A, 'a') end\n"
     "tryA = function(v) local _, ok, e = pcall(coroutine.resume, A, v) return ok, e end\n",
     "true\ta\n"},
    {"a wrapped coroutine's function through pcall",
     "A = coroutine.wrap(body)\n"
     "startA = function() return A('a') end\n"
     "tryA = function(v) return pcall(A, v, v, v) end\n",
     "a\n"},
};

const char *const kWaitingScript =
    "local A, B, startA, tryA\n"
    "B = coroutine.create(function()\n"
    "  local refused = 0\n"
    "  for i = 1, 2100 do\n"
    "    local ok, e = tryA(i)\n"
    "    if not ok and e == 'cannot resume non-suspended coroutine' then refused = refused + 1 end\n"
    "  end\n"
    "  coroutine.yield(refused)\n"
    "  return 'done'\n"
    "end)\n"
    "local function body(x)\n"
    "  local before = x .. '!'\n"
    "  local ok, n = coroutine.resume(B)\n"
    "  print(before, ok, n)\n"
    "  print(coroutine.resume(B))\n"
    "  return x\n"
    "end\n";

// The deepest C call a script can make refuses a resume with "C stack overflow", 2,100
// times; the coroutine then runs with the arguments of a normal resume. `up' is how many
// levels above the deepest one the attempts are made: a pcall takes a C level itself.
struct DeepCase
{
    const char *name;
    const char *setup; // defines up, try (one attempt, true when refused) and again
    const char *again;
};

const DeepCase kDeepCases[] = {
    {"not started, resumed from Lua code",
     "local co = coroutine.create(function(...) return 'ran', arg.n, arg[1] end)\n"
     "up = 0\n"
     "try = function() local ok, e = coroutine.resume(co, 'stale') return not ok and e == "
     "'C stack overflow' end\n"
     "again = function() print(coroutine.resume(co, 'fresh')) end\n",
     "true\tran\t1\tfresh\n"},
    {"not started, resumed as a tail call",
     "local co = coroutine.create(function(...) return 'ran', arg.n, arg[1] end)\n"
     "up = 0\n"
     "local function attempt() return coroutine.resume(co, 'stale', 'stale') end\n"
     "try = function() local ok, e = attempt() return not ok and e == 'C stack overflow' end\n"
     "again = function() print(coroutine.resume(co, 'fresh')) end\n",
     "true\tran\t1\tfresh\n"},
    {"not started, resumed through pcall",
     "local co = coroutine.create(function(...) return 'ran', arg.n, arg[1] end)\n"
     "up = 1\n"
     "try = function() local _, ok, e = pcall(coroutine.resume, co, 'stale') return not ok and e "
     "== 'C stack overflow' end\n"
     "again = function() print(coroutine.resume(co, 'fresh')) end\n",
     "true\tran\t1\tfresh\n"},
    {"not started, a wrapped coroutine's function through pcall",
     "local w = coroutine.wrap(function(...) return 'ran', arg.n, arg[1] end)\n"
     "up = 1\n"
     "try = function() local ok, e = pcall(w, 'stale') return not ok and e == 'C stack "
     "overflow' end\n"
     "again = function() print(w('fresh')) end\n",
     "ran\t1\tfresh\n"},
    {"suspended in a yield, resumed from Lua code",
     "local co = coroutine.create(function() local a, b = coroutine.yield('first') return 'ran', "
     "a, b end)\n"
     "coroutine.resume(co)\n"
     "up = 0\n"
     "try = function() local ok, e = coroutine.resume(co, 'stale') return not ok and e == "
     "'C stack overflow' end\n"
     "again = function() print(coroutine.resume(co, 'fresh')) end\n",
     "true\tran\tfresh\tnil\n"},
};

const char *const kDeepScript =
    "local up, try, again\n"
    "%SETUP%"
    "local function attempts()\n"
    "  local refused = 0\n"
    "  for i = 1, 2100 do if try() then refused = refused + 1 end end\n"
    "  return 'refused ' .. refused\n"
    "end\n"
    "local function deep()\n"
    "  local ok, e = pcall(deep)\n"
    "  if not ok then e = 0 end -- the call below could not start: this is the deepest level\n"
    "  if e == up then return attempts() end\n"
    "  if type(e) == 'number' then return e + 1 end\n"
    "  return e\n"
    "end\n"
    "print(deep())\n"
    "again()\n";

std::string WithSetup(const char *script, const char *setup)
{
    std::string s(script);
    size_t at = s.find("%SETUP%");
    s.replace(at, 7, setup);
    return s;
}
} // namespace

TEST(LuaCoroutineRefusal, AWaitingCoroutineRefusedManyTimesKeepsItsFrame)
{
    for (int mask : kHookMasks)
    {
        for (const RefusalCase &c : kWaitingCases)
        {
            SCOPED_TRACE(std::string(c.name) + (mask ? ", hooked" : ""));
            std::string script =
                std::string(kWaitingScript) + c.setup + "print(startA())\nprint(coroutine.status(B))\n";
            LuaRunResult r = RunWithHook(script, mask);
            EXPECT_EQ(r.status, 0) << r.error;
            EXPECT_EQ(r.output, std::string("a!\ttrue\t2100\ntrue\tdone\n") + c.started + "dead\n");
        }
    }
}

TEST(LuaCoroutineRefusal, ACoroutineRefusedForDepthRunsWithTheNextArguments)
{
    for (int mask : kHookMasks)
    {
        for (const DeepCase &c : kDeepCases)
        {
            SCOPED_TRACE(std::string(c.name) + (mask ? ", hooked" : ""));
            LuaRunResult r = RunWithHook(WithSetup(kDeepScript, c.setup), mask);
            EXPECT_EQ(r.status, 0) << r.error;
            EXPECT_EQ(r.output, std::string("refused 2100\n") + c.again);
        }
    }
}

namespace
{
// selfresume(...): resumes the running thread with its arguments; returns the status, the
// thread's stack count after the refusal and the message on its top.
int SelfResume(lua_State *L)
{
    int status = lua_resume(L, lua_gettop(L));
    int top = lua_gettop(L);
    const char *msg = lua_tostring(L, -1);
    std::string text = msg ? msg : "(none)";
    lua_pushnumber(L, lua_Number(status));
    lua_pushnumber(L, lua_Number(top));
    lua_pushstring(L, text.c_str());
    return 3;
}

// resumeother(co, ...): moves the arguments onto `co' and resumes it, as the library's
// resume does; returns the status, how many more values `co' holds than before the
// arguments, and the message, taken off `co'.
int ResumeOther(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    int n = lua_gettop(L) - 1;
    int before = lua_gettop(co);
    if (!lua_checkstack(co, n))
        return luaL_error(L, "no room");
    lua_xmove(L, co, n);
    int status = lua_resume(co, n);
    int added = lua_gettop(co) - before;
    lua_pushnumber(L, lua_Number(status));
    lua_pushnumber(L, lua_Number(added));
    lua_xmove(co, L, 1);
    return 3;
}

struct ApiCase
{
    const char *name;
    const char *script;
    const char *output;
    const char *hookedOutput; // where the call hook makes it differ
};

const ApiCase kApiCases[] = {
    {"the main thread resumes itself from a C function", "print(selfresume('x', 'y', 'z'))\n",
     "1\t1\tcannot resume non-suspended coroutine\n", nullptr},
    {"a coroutine resumes itself from a C function",
     "local co = coroutine.create(function(...) print(selfresume(unpack(arg))) return 'ok' end)\n"
     "print(coroutine.resume(co, 1, 2, 3, 4))\n",
     "1\t1\tcannot resume non-suspended coroutine\n"
     "true\tok\n",
     nullptr},
    {"a coroutine waiting on the one that resumes it keeps its frame and only the message",
     "local A, B\n"
     "B = coroutine.create(function() print(resumeother(A, 1, 2, 3)) coroutine.yield('back') end)\n"
     "A = coroutine.create(function(x) local ok, v = coroutine.resume(B) print(x, ok, v) return x "
     "end)\n"
     "print(coroutine.resume(A, 'a'))\n",
     "1\t1\tcannot resume non-suspended coroutine\n"
     "a\ttrue\tback\n"
     "true\ta\n",
     // the hook makes A wait in the resume's C frame, whose thread argument goes too
     "1\t0\tcannot resume non-suspended coroutine\n"
     "a\ttrue\tback\n"
     "true\ta\n"},
    {"a coroutine not started, refused for depth, keeps its function and runs later",
     "local co = coroutine.create(function(...) return 'ran', arg.n, arg[1] end)\n"
     "local function deep()\n"
     "  local ok, e = pcall(deep)\n"
     "  if ok then return e end\n"
     "  local status, added, msg = resumeother(co, 'stale', 'stale')\n"
     "  return status .. ' ' .. added .. ' ' .. msg\n"
     "end\n"
     "print(deep())\n"
     "print(coroutine.resume(co, 'fresh'))\n",
     "1 1 C stack overflow\n"
     "true\tran\t1\tfresh\n",
     nullptr},
};
} // namespace

TEST(LuaCoroutineRefusal, TheCApiLeavesTheMessageInPlaceOfTheArguments)
{
    for (int mask : kHookMasks)
    {
        for (const ApiCase &c : kApiCases)
        {
            SCOPED_TRACE(std::string(c.name) + (mask ? ", hooked" : ""));
            LuaTestState state;
            lua_register(state.L(), "selfresume", SelfResume);
            lua_register(state.L(), "resumeother", ResumeOther);
            if (mask != 0)
                lua_sethook(state.L(), CallHook, mask, 0);
            LuaRunResult r = state.Run(c.script);
            EXPECT_EQ(r.status, 0) << r.error;
            EXPECT_EQ(r.output, std::string(mask && c.hookedOutput ? c.hookedOutput : c.output));
        }
    }
}
