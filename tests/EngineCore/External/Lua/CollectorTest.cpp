// The collector: bounded memory for garbage-producing loops, finalizers, weak tables and
// the 5.0 threshold rules.
#include <gtest/gtest.h>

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
