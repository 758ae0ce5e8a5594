// The collector: bounded memory for garbage-producing loops, finalizers, weak tables and
// the 5.0 threshold rules.
#include <gtest/gtest.h>

#include <string.h>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "LuaTestHelper.h"

TEST(LuaCollector, GarbageLoopsStayBounded)
{
    LuaTestState state;
    // tables, strings and closures made and dropped in a loop: usage must not follow
    LuaRunResult r = state.Run("local peak = 0\n"
                               "for i = 1, 20000 do\n"
                               "  local t = {i, tostring(i) .. 'x', function() return i end}\n"
                               "  local k = gcinfo() if k > peak then peak = k end\n"
                               "end\n"
                               "print(peak < 2000)\n"
                               "collectgarbage()\n"
                               "local used = gcinfo()\n"
                               "print(used < 200)\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "true\ntrue\n");
}

TEST(LuaCollector, ThresholdFollowsFiveZeroRules)
{
    LuaTestState state;
    lua_State *L = state.L();
    // after a collection the threshold is twice the memory in use
    lua_setgcthreshold(L, 0);
    int inUse = lua_getgccount(L);
    int threshold = lua_getgcthreshold(L);
    EXPECT_GE(threshold, 2 * inUse - 1);
    EXPECT_LE(threshold, 2 * inUse + 1);
    // a threshold above usage is kept until the next collection
    lua_setgcthreshold(L, 5000);
    EXPECT_EQ(lua_getgcthreshold(L), 5000);
    LuaRunResult r = state.Run("collectgarbage(3000) local a, b = gcinfo() print(b)");
    EXPECT_EQ(r.output, "3000\n");
}

TEST(LuaCollector, HashPartsKeepTheirBlockSizes)
{
    // a hash part of n nodes is one block of n times a key, a value and a chain pointer, as
    // the byte count has always had it, whatever layout the nodes take inside it; every
    // block goes back with the size it was taken with
    LuaTestAllocator alloc;
    lua_State *L = alloc.Open();
    ASSERT_NE(L, nullptr);
    const char *script = "local t = {} for i = 1, 60 do t['key' .. i] = i end\n"
                         "for i = 1, 60, 2 do t['key' .. i] = nil end\n"
                         "local n = 0 for k, v in pairs(t) do n = n + v end\n"
                         "assert(n == 930 and t.key60 == 60 and t.key59 == nil)";
    ASSERT_EQ(RunChunk(L, script), 0) << lua_tostring(L, -1);
    const size_t slot = sizeof(void *) == 8 ? 40 : 20; // two 16- (8-) byte values and a pointer
    for (size_t nodes = 1; nodes <= 64; nodes *= 2)
        EXPECT_GT(alloc.requested.count(nodes * slot), 0u) << nodes << " nodes";
    lua_close(L);
    EXPECT_EQ(alloc.outstanding, 0u);
    EXPECT_FALSE(alloc.sizeMismatch);
}

TEST(LuaCollector, UserdataFinalizersRunNewestFirst)
{
    LuaTestState state;
    LuaRunResult r = state.Run("local mt = {__gc = function(u) print('gc', getmetatable(u).name) end}\n"
                               "local function make(name) local p = newproxy(true) local m = getmetatable(p) "
                               "m.__gc = mt.__gc m.name = name return p end\n"
                               "local a = make('a') local b = make('b') local keep = make('keep')\n"
                               "a, b = nil, nil\n"
                               "collectgarbage()\n"
                               "print('after')\n"
                               "_G.keep = keep\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "gc\tb\ngc\ta\nafter\n");
    // the survivor is finalized when the state closes
}

static int s_closedFinalizers = 0;
static int CountFinalizer(lua_State *)
{
    s_closedFinalizers++;
    return 0;
}

TEST(LuaCollector, CloseRunsPendingFinalizers)
{
    s_closedFinalizers = 0;
    lua_State *L = lua_open();
    for (int i = 0; i < 3; i++)
    {
        lua_newuserdata(L, 16);
        lua_newtable(L);
        lua_pushstring(L, "__gc");
        lua_pushcfunction(L, CountFinalizer);
        lua_rawset(L, -3);
        lua_setmetatable(L, -2);
    }
    lua_close(L);
    EXPECT_EQ(s_closedFinalizers, 3);
}

TEST(LuaCollector, WeakTablesDropCollectedEntries)
{
    LuaTestState state;
    LuaRunResult r = state.Run("local wk = setmetatable({}, {__mode = 'k'})\n"
                               "local wv = setmetatable({}, {__mode = 'v'})\n"
                               "local kept = {}\n"
                               "wk[kept] = 1 wk[{}] = 2 wk['str'] = 3\n"
                               "wv[1] = kept wv[2] = {} wv[3] = 'value'\n"
                               "collectgarbage()\n"
                               "local n = 0 for k in pairs(wk) do n = n + 1 end\n"
                               "print(n, wk[kept], wk.str, wv[1] == kept, wv[2], wv[3])\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "2\t1\t3\ttrue\tnil\tvalue\n");
}

TEST(LuaCollector, FinalizerErrorsEscapeFromTheCollection)
{
    LuaTestState state;
    LuaRunResult r =
        state.Run("do local p = newproxy(true) getmetatable(p).__gc = function() error('in gc', 0) end end\n"
                  "print(pcall(collectgarbage))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "false\tin gc\n");
}

TEST(LuaCollector, CoroutinesAndUpvaluesSurviveCollections)
{
    LuaTestState state;
    LuaRunResult r =
        state.Run("local function gen(n) return coroutine.wrap(function() for i = 1, n do coroutine.yield(i) "
                  "end end) end\n"
                  "local g = gen(1000) local s = 0\n"
                  "local c = 0 for i = 1, 1000 do s = s + g() c = c + 1 if c == 100 then c = 0 "
                  "collectgarbage() end end\n"
                  "local fs = {} for i = 1, 50 do local v = {i} fs[i] = function() return v[1] end end\n"
                  "collectgarbage()\n"
                  "print(s, fs[50](), fs[1]())\n"
                  "local dead = coroutine.create(function() local t = {} coroutine.yield() end) "
                  "coroutine.resume(dead) dead = nil\n"
                  "collectgarbage()\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "500500\t50\t1\n");
}

TEST(LuaCollector, UpvaluesOfCollectedCoroutinesStayValid)
{
    LuaTestState state;
    // the closure outlives the suspended coroutine whose stack held the shared local
    LuaRunResult r = state.Run("local co = coroutine.create(function() local v = {n = 42} getter = "
                               "function() return v.n end coroutine.yield() end)\n"
                               "coroutine.resume(co)\n"
                               "co = nil\n"
                               "collectgarbage() collectgarbage()\n"
                               "local junk = {} for i = 1, 1000 do junk[i] = {i} end junk = nil\n"
                               "collectgarbage() collectgarbage()\n"
                               "print(getter())\n"
                               "keep = coroutine.create(function() local w = 'open' peek = function() return "
                               "w end coroutine.yield() end)\n"
                               "coroutine.resume(keep)\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "42\n");
    // the state closes with a suspended coroutine holding an open upvalue
}

// What scripts read of memory (gcinfo: kilobytes in use and the collector's threshold) after
// coroutines passing many values, deep recursion, errors, string building and matching,
// tables grown, cleared and traversed, closures and collections: the figures the VM gave
// before any of its speed work, on 64-bit builds (other builds have other sizes). Every
// block the VM makes and keeps counts as the 5.0 rules count it, whatever the interpreter
// does in between.
TEST(LuaCollector, ScriptsReadTheByteCountsTheyAlwaysRead)
{
    if (sizeof(void *) != 8)
        GTEST_SKIP() << "the recorded figures are those of 64-bit builds";
    const char *script =
        "local marks, nm = \"\", 0\n"
        "local function mark() local a, b = gcinfo() marks = marks .. a .. \"/\" .. b .. \" \" end\n"
        "local co = coroutine.create(function(...)\n"
        "  local args = arg\n"
        "  while true do args = {coroutine.yield(unpack(args))} end\n"
        "end)\n"
        "for n = 1, 300, 37 do local t = {} for i = 1, n do t[i] = i end coroutine.resume(co, unpack(t)) "
        "mark() end\n"
        "local w = coroutine.wrap(function(a) for i = 1, 200 do a = coroutine.yield(a, i, tostring(i)) end "
        "end)\n"
        "for i = 1, 150 do w(i) end mark()\n"
        "local function deep(n, ...) if n == 0 then return arg.n end return deep(n - 1, n, unpack(arg)) end\n"
        "deep(120) mark()\n"
        "local function deep2(n) if n == 0 then return 0 end local a, b, c = n, n, n return 1 + deep2(n - 1) "
        "end\n"
        "deep2(3000) mark()\n"
        "for i = 1, 200 do pcall(error, {i}) end mark()\n"
        "for i = 1, 200 do pcall(function() local x = nil + i end) end mark()\n"
        "local parts = {} for i = 1, 400 do parts[i] = string.rep(\"x\", i - 17 * (i - i) - 0) .. i end\n"
        "mark()\n"
        "local s = \"\" for i = 1, 400 do s = s .. parts[i] .. \",\" end mark()\n"
        "local c = 0 for word in string.gfind(s, \"(x+)(%d+)\") do c = c + 1 end mark()\n"
        "local r = string.gsub(s, \"(%d)(%d)\", \"%2%1\") mark()\n"
        "local r2 = string.gsub(s, \"x+\", function(m) return string.len(m) end) mark()\n"
        "local r3 = string.gsub(\"abc\", \"z\", 5) mark()\n"
        "local r4 = string.gsub(\"abc\", \"(b)\", 5) mark()\n"
        "for i = 1, 300 do string.gsub(\"k\" .. i .. \"v\" .. i, \"(k%d+v)(%d)\", \"%2%1\") end mark()\n"
        "local u = s .. string.rep(\"ab\", 30) mark()\n"
        "local t = {} for i = 1, 1000 do t[i] = i end for i = 1, 1000 do t[i] = nil end t.x = 1 mark()\n"
        "local m = {} for i = 1, 500 do m[i * 1.5] = i m[\"s\" .. i] = i m[i] = i end mark()\n"
        "for k in pairs(m) do m[k] = nil end mark()\n"
        "local fs = {} for i = 1, 300 do local a, b = i, i * 2 fs[i] = function() a = a + b return a end end "
        "mark()\n"
        "for i = 1, 300 do fs[i]() end fs = nil mark()\n"
        "local q = {} for i = 1, 100 do q[i] = string.sub(s, i, i + 20) .. string.byte(s, i) .. "
        "string.char(65 + i - i) end mark()\n"
        "collectgarbage() mark()\n"
        "return marks\n";
    lua_State *L = lua_open();
    ASSERT_NE(L, nullptr);
    luaopen_base(L);
    luaopen_string(L);
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadbuffer(L, script, strlen(script), "=bytes"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1),
                 "25/32 29/32 30/57 34/57 42/57 40/81 48/81 65/81 48/97 57/97 89/91 651/91 621/1210 632/1210 "
                 "850/1210 1578/1818 1683/1818 1843/1818 1025/1834 1025/1834 1025/1834 1076/1834 1196/1834 "
                 "1196/1834 1266/1834 1266/1834 1317/1834 1317/1834 1330/1834 1055/2111 ");
    lua_close(L);
}
