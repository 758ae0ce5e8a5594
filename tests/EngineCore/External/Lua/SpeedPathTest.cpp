// The interpreter's short cuts give what the general paths give: traversal order of tables
// built by plain stores, generic `for' over next with and without hooks, the blocks the
// state keeps for reuse, which count as freed and go back when the hook runs short, and the
// in-line arithmetic, comparisons, numeric `for', field and index access, calls and returns
// (their results, metamethods, error messages and hook events are the ones the general
// paths gave).
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "LuaTestHelper.h"

namespace
{
// String keys inserted, deleted and inserted again across several rehashes, mixed with
// other key types, then traversed with one, two and three loop variables.
const char *const kTraversalScript =
    "local t = {}\n"
    "for i = 1, 40 do t['k' .. i] = i end\n"
    "for i = 1, 40, 3 do t['k' .. i] = nil end\n"
    "t[1] = 'a'; t[2] = 'b'; t[3.5] = 'c'; t[true] = 'd'\n"
    "for i = 41, 50 do t['k' .. i] = i end\n"
    "local out = ''\n"
    "for k, v in pairs(t) do out = out .. tostring(k) .. '=' .. tostring(v) .. ' ' end\n"
    "print(out)\n"
    "local keys = ''\n"
    "for k in pairs({x = 1, y = 2, z = 3, [10] = 4}) do keys = keys .. tostring(k) .. ',' end\n"
    "print(keys)\n"
    "local three = ''\n"
    "for k, v, extra in pairs({p = 1, q = 2}) do\n"
    "  three = three .. tostring(k) .. tostring(v) .. tostring(extra) .. ';'\n"
    "end\n"
    "print(three)\n"
    "print(pcall(function() for k in next, {a = 1}, 'nokey' do end end))\n";

// What the script printed before the short cuts existed (the order follows the 5.0 hash).
const char *const kTraversalOutput =
    "k12=12 1=a k32=32 k39=39 k11=11 k30=30 k38=38 k14=14 k47=47 k43=43 k3=3 k27=27 k18=18 "
    "k50=50 k5=5 true=d k26=26 k45=45 k15=15 3.5=c 2=b k41=41 k21=21 k29=29 k46=46 k49=49 "
    "k42=42 k35=35 k36=36 k20=20 k48=48 k8=8 k23=23 k9=9 k2=2 k44=44 k24=24 k33=33 k6=6 "
    "k17=17 \n"
    "10,x,z,y,\n"
    "q2nil;p1nil;\n"
    "false\tinvalid key for `next'\n";

int g_hookCalls = 0;
void CountHook(lua_State *, lua_Debug *)
{
    g_hookCalls++;
}
} // namespace

TEST(LuaSpeedPaths, TraversalOrderAndNextMatchTheGeneralPath)
{
    // without hooks the interpreter runs `next' itself; a count hook sends every call
    // through the general path: both print the same as before
    for (bool hooked : {false, true})
    {
        LuaTestState state;
        g_hookCalls = 0;
        if (hooked)
            lua_sethook(state.L(), CountHook, LUA_MASKCOUNT, 1);
        LuaRunResult r = state.Run(kTraversalScript);
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(r.output, kTraversalOutput) << (hooked ? "hooked" : "plain");
        EXPECT_EQ(g_hookCalls > 0, hooked);
    }
}

TEST(LuaSpeedPaths, RehashedStringKeysKeepTheirTraversalOrder)
{
    // a node keeps its string key's hash so inserts and rehashes find main positions without
    // reading the strings; the layout, and so the order `next' gives, is the one the VM gave
    // before: tables grown through several rehashes with deleted, re-set and mixed keys, and
    // a weak table whose collected entries left dead keys in its nodes
    LuaRunResult r =
        RunLua("local out = ''\n"
               "for _, n in ipairs({4, 9, 33}) do\n"
               "  local t = {}\n"
               "  for i = 1, n do t['k' .. i * 7] = i end\n"
               "  for i = 1, n, 3 do t['k' .. i * 7] = nil end\n"
               "  for i = 1, n, 2 do t['n' .. i] = i end\n"
               "  t[1.5] = 'f'; t[true] = 'b'; t[n] = 'a'\n"
               "  for k, v in pairs(t) do out = out .. tostring(k) .. '=' .. tostring(v) .. ' ' end\n"
               "  out = out .. '\\n'\n"
               "end\n"
               "collectgarbage()\n" /* no collection until the one below */
               "local w = setmetatable({}, {__mode = 'v'})\n"
               "local keep = {}\n"
               "for i = 1, 20 do local v = {} w['w' .. i] = v if i > 10 then keep[i] = v end end\n"
               "collectgarbage()\n"
               "for i = 1, 20 do w['s' .. i] = i end\n"
               "local c = 0\n"
               "for k in pairs(w) do out = out .. k .. ' ' c = c + 1 end\n"
               "print(out .. c)\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output,
              "k21=3 true=b 1.5=f n3=3 n1=1 4=a k14=2 \n"
              "k35=5 true=b k14=2 9=a 1.5=f k63=9 k21=3 k56=8 n1=1 n3=3 k42=6 n9=9 n7=7 n5=5 \n"
              "k35=5 true=b 33=a k189=27 k56=8 k119=17 n15=15 k147=21 k98=14 k14=2 k63=9 n1=1 k231=33 "
              "n3=3 n5=5 n27=27 n7=7 k140=20 1.5=f n33=33 n31=31 k224=32 k21=3 n29=29 k203=29 n21=21 "
              "k42=6 k105=15 n23=23 n25=25 n19=19 k168=24 k210=30 n11=11 k77=11 n9=9 k182=26 k126=18 "
              "n13=13 n17=17 k161=23 k84=12 \n"
              "s13 s3 s6 w20 s4 s5 s12 s2 s9 s8 w16 w13 w18 w17 s17 s16 s18 s11 w12 s15 s14 w19 s7 s20 "
              "s10 s19 s1 w15 w14 w11 30\n");
}

TEST(LuaSpeedPaths, StoresKeepMetamethodsAndOtherIterators)
{
    LuaRunResult r = RunLua(
        // a new key on a table with __newindex goes to the metamethod, an existing one not
        "local log = ''\n"
        "local t = setmetatable({a = 1}, {__newindex = function(t, k, v) log = log .. k .. '=' .. v .. ' ' "
        "rawset(t, k, v * 10) end})\n"
        "t.a = 2 t.b = 3 t.b = 4\n"
        "print(log, t.a, t.b)\n"
        // a function of one's own named next is called as any iterator
        "do\n"
        "  local calls = 0\n"
        "  local function next(s, k) calls = calls + 1 if k == nil then return 1, 'x' end end\n"
        "  for k, v in next, {} do print(k, v) end\n"
        "  print(calls)\n"
        "end\n"
        // the traversal in the middle of a loop that sets existing fields, as 5.0 allows
        "local u = {}\n"
        "for i = 1, 20 do u['f' .. i] = i end\n"
        "local sum = 0\n"
        "for k, v in pairs(u) do u[k] = v * 2 sum = sum + u[k] end\n"
        "print(sum)\n"
        // next over something that is not a table keeps the library's message
        "print(pcall(function() for k in next, 5 do end end))\n"
        // absent keys read nil straight away only where no __index can apply
        "local r = {a = 1}\n"
        "print(r.b, r[2], r[nil])\n"
        "local q = setmetatable({}, {__index = function(t, k) return k .. '?' end})\n"
        "print(q.b, q[2])\n"
        "print(undefinedvar)\n"
        "setmetatable(_G, {__index = function(t, k) return k .. '!' end})\n"
        "print(undefinedvar)\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "b=3 \t2\t4\n"
                        "1\tx\n"
                        "2\n"
                        "420\n"
                        "false\ttest:16: bad argument #1 to `next' (table expected, got number)\n"
                        "nil\tnil\tnil\n"
                        "b?\t2?\n"
                        "nil\n"
                        "undefinedvar!\n");
}

TEST(LuaSpeedPaths, ResumeAndWrapKeepTheirResultsAndErrors)
{
    LuaRunResult r = RunLua(
        "print(pcall(coroutine.resume))\n"
        "local co = coroutine.create(function(...) local a, b = coroutine.yield() "
        "coroutine.yield(a, b, arg.n) return 'end' end)\n"
        "print(coroutine.resume(co, 1, 2, 3))\n"
        "print(coroutine.resume(co, 'x', 'y'))\n"
        "print(coroutine.resume(co))\n"
        "print(coroutine.resume(co))\n"
        "local w = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) error('bad ' .. b) end)\n"
        "print(w(1))\n"
        "print(pcall(w, 'z'))\n"
        "print(pcall(w))\n"
        "local e = coroutine.wrap(function() error({}) end)\n"
        "local ok, err = pcall(e) print(ok, type(err))\n"
        "local deep = coroutine.wrap(function() for i = 1, 3 do\n"
        "  coroutine.yield(coroutine.wrap(function() coroutine.yield(i * 10) end)()) end end)\n"
        "print(deep(), deep(), deep())\n"
        // yields the interpreter leaves to the library: outside a coroutine, across a C
        // call or a metamethod
        "print(pcall(function() coroutine.yield(1) end))\n"
        "local co2 = coroutine.create(function() return pcall(function() coroutine.yield(5) end) end)\n"
        "print(coroutine.resume(co2))\n"
        "local mt = {__index = function(t, k) return coroutine.yield(k) end}\n"
        "local co3 = coroutine.create(function() local t = setmetatable({}, mt) return t.x end)\n"
        "print(coroutine.resume(co3))\n"
        "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield() end return 'done' end)\n"
        "print(gen(), gen(), gen(), gen())\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "false\tbad argument #1 to `?' (coroutine expected)\n"
                        "true\n"
                        "true\tx\ty\t3\n"
                        "true\tend\n"
                        "false\tcannot resume dead coroutine\n"
                        "2\n"
                        "false\ttest:7: bad z\n"
                        "false\tcannot resume dead coroutine\n"
                        "false\ttable\n"
                        "10\t20\t30\n"
                        "false\tattempt to yield across metamethod/C-call boundary\n"
                        "true\tfalse\tattempt to yield across metamethod/C-call boundary\n"
                        "false\tattempt to yield across metamethod/C-call boundary\n"
                        "nil\tnil\tnil\tdone\n");
}

TEST(LuaSpeedPaths, EqualityAndArrayIndexingKeepTheirRules)
{
    // each comparison and each index below has an operand form the interpreter answers in
    // line (numbers, strings, nil, small whole numbers) next to forms it leaves to the
    // general path (metamethods, keys outside the array part)
    LuaRunResult r =
        RunLua("local nan = 0/0\n"
               "local mt = {__eq = function(a, b) return a.v == b.v end}\n"
               "local a, b = setmetatable({v = 1}, mt), setmetatable({v = 1}, mt)\n"
               "local c = setmetatable({v = 1}, {__eq = function() return true end})\n"
               "local f = function() end\n"
               "local cases = {\n"
               "  0 == -0, nan == nan, nan ~= nan, 1 == 1.0, 'a' == 'a', 'a' .. 'b' == 'ab', 'a' == 'b',\n"
               "  nil == nil, false == nil, true == true, false == false, true == 1, '1' == 1,\n"
               "  a == b, a ~= b, a == c, f == f, f == function() end, {} == {},\n"
               "}\n"
               "local out = ''\n"
               "for i = 1, 19 do out = out .. tostring(cases[i]) .. ' ' end\n"
               "print(out)\n"
               "local t = {10, 20, 30}\n"
               "t[0] = 'zero'\n"
               "print(t[1], t[3], t[0], t[-0], t[1.5], t[4], t[2147483648], t[-2147483648], t[nan], t[1/0], "
               "t[2.0])\n"
               "t[2147483648] = 'big' t[-1] = 'neg' t[3.0] = 'three'\n"
               "print(t[2147483648], t[-1], t[3], pcall(function() t[nan] = 1 end))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "true false true true true true false true false true true false false true false "
                        "false true false false \n"
                        "10\t30\tzero\tzero\tnil\tnil\tnil\tnil\tnil\tnil\t20\n"
                        "big\tneg\tthree\tfalse\ttest (Line 18): table index is NaN\n");
}

TEST(LuaSpeedPaths, KeptBlocksCountAsFreedAndGoBackWhenShort)
{
    LuaTestAllocator alloc;
    lua_State *L = alloc.Open();
    ASSERT_NE(L, nullptr);
    lua_setgcthreshold(L, 1 << 20); // no collection gives the kept blocks back
    // a table grown through several sizes leaves its smaller parts behind
    ASSERT_EQ(RunChunk(L, "grown = {} for i = 1, 3000 do grown['k' .. i] = i end"), 0);
    // the count the engine reads back is the live bytes: it never includes kept blocks,
    // which the hook still sees as taken (a bounded amount)
    size_t counted = size_t(lua_getgccount(L)) * 1024;
    EXPECT_LE(counted, alloc.outstanding);
    EXPECT_LE(alloc.outstanding, counted + 1024 + 256 * 1024);
    EXPECT_GT(alloc.outstanding, counted + 1024); // the parts left behind are kept

    // no room beyond what is taken now: growing a new array must use the kept blocks' bytes
    alloc.budget = alloc.outstanding + 8 * 1024;
    EXPECT_EQ(RunChunk(L, "local a = {} for i = 1, 2500 do a[i] = i end"), 0) << lua_tostring(L, -1);
    EXPECT_GT(alloc.refusals, 0);

    // once the budget is truly spent the error is the usual one
    alloc.budget = alloc.outstanding;
    EXPECT_EQ(RunChunk(L, "local b = {} for i = 1, 20000 do b[i] = i end"), LUA_ERRMEM);
    EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
    alloc.budget = ~size_t(0);
    lua_close(L);
    EXPECT_EQ(alloc.outstanding, 0u);
}

TEST(LuaSpeedPaths, KeptBlocksStayBounded)
{
    LuaTestAllocator alloc;
    lua_State *L = alloc.Open();
    ASSERT_NE(L, nullptr);
    // tables of many sizes dropped and rebuilt: the collector frees their parts, the next
    // ones take them; what is kept beside the live bytes stays small
    ASSERT_EQ(RunChunk(L, "for round = 1, 40 do\n"
                          "  local h = {} for i = 1, 100 * round do h['k' .. i] = i end\n"
                          "  local a = {} for i = 1, 150 * round do a[i] = i end\n"
                          "end"),
              0);
    size_t counted = size_t(lua_getgccount(L)) * 1024;
    EXPECT_LE(counted, alloc.outstanding);
    EXPECT_LE(alloc.outstanding, counted + 1024 + 256 * 1024);
    lua_setgcthreshold(L, 0);
    counted = size_t(lua_getgccount(L)) * 1024;
    EXPECT_LE(alloc.outstanding, counted + 1024 + 256 * 1024);
    lua_close(L);
    EXPECT_EQ(alloc.outstanding, 0u);
}

TEST(LuaSpeedPaths, ArithmeticAndComparisonsKeepTheirRulesForEveryOperandForm)
{
    // every operator with its operands as registers, as constants on either side and as
    // constants past the first few (the operand field names constant 250 + n), next to
    // the forms that leave the in-line path: strings that convert, metamethods, errors
    LuaRunResult r =
        RunLua("local k1, k2, k3, k4, k5, k6, k7 = 'c1', 'c2', 'c3', 'c4', 'c5', 'c6', 'c7'\n"
               "local x, y, s = 6, 4, '3'\n"
               "print(x + y, x - y, x * y, x / y, -x, x + 0.5, 0.5 - x, 2 * x, y / 8, 1.25 * 8, k7 .. k1)\n"
               "print(s + 1, 1 - s, s * s, '0x10' + 0, ' 2 ' * y, -s)\n"
               "local v = setmetatable({}, {__add = function(a, b) return 'add' end,\n"
               "  __sub = function(a, b) return type(a) .. '-' .. type(b) end,\n"
               "  __unm = function(a) return 'unm' end,\n"
               "  __lt = function(a, b) return true end, __le = function(a, b) return false end})\n"
               "print(v + 1, 1 + v, v - 2, 2 - v, -v, v < v, v <= v, v > v, v >= v)\n"
               "local w = setmetatable({}, {__lt = function(a, b) return rawequal(a, b) end})\n"
               "print(w <= w, w >= w, w < w)\n"
               "print(x < y, x <= y, x > y, x >= y, x < 7, 7 < x, x <= 6, 6 >= x, 'a' < 'b', 'b' <= 'a', "
               "'a\\0b' < 'a\\0c', 'ab' < 'a')\n"
               "local n = 0\n"
               "for i = 1, 10 do if i < 5 then n = n + 1 elseif i >= 8 then n = n + 10 end end\n"
               "print(n)\n"
               "print(pcall(function() return x + nope end))\n"
               "print(pcall(function() local t = {} return 2 * t end))\n"
               "print(pcall(function() return s < x end))\n"
               "print(pcall(function() return {} <= {} end))\n"
               "print(pcall(function() return x < nil end))\n"
               "print(pcall(function() return -{} end))\n"
               "print(pcall(function() return 2 ^ 3 end))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output,
              "10\t2\t24\t1.5\t-6\t6.5\t-5.5\t12\t0.5\t10\tc7c1\n"
              "4\t-2\t9\t16\t8\t-3\n"
              "add\tadd\ttable-number\tnumber-table\tunm\ttrue\tfalse\ttrue\tfalse\n"
              "false\tfalse\ttrue\n"
              "false\tfalse\ttrue\ttrue\ttrue\tfalse\ttrue\ttrue\ttrue\tfalse\ttrue\tfalse\n"
              "34\n"
              "false\ttest (Line 16): attempt to perform arithmetic on global `nope' (a nil value)\n"
              "false\ttest (Line 17): attempt to perform arithmetic on local `t' (a table value)\n"
              "false\ttest (Line 18): attempt to compare string with number\n"
              "false\ttest (Line 19): attempt to compare two table values\n"
              "false\ttest (Line 20): attempt to compare number with nil\n"
              "false\ttest (Line 21): attempt to perform arithmetic on a table value\n"
              "false\ttest (Line 22): `__pow' (`^' operator) is not a function\n");
}

TEST(LuaSpeedPaths, NumericForKeepsItsConversionsAndErrors)
{
    LuaRunResult r = RunLua("local out = ''\n"
                            "for i = 1, '3' do out = out .. i .. ' ' end\n"
                            "for i = 5, 1, '-2' do out = out .. i .. ' ' end\n"
                            "for i = 0, 1, 0.25 do out = out .. i .. ' ' end\n"
                            "for i = 3, 1 do out = out .. 'never' end\n"
                            "for i = 1, 0/0 do out = out .. 'never' end\n"
                            "for i = 1, 2 do i = i * 10 out = out .. i .. ' ' end\n"
                            "print(out)\n"
                            "print(pcall(function() for i = 1, {} do end end))\n"
                            "print(pcall(function() for i = 1, 2, 'x' do end end))\n"
                            "print(pcall(function() for i = nil, 2 do end end))\n"
                            "print(pcall(function() local lim = 3\n"
                            "  for i = 1, lim do lim = nil end return 'ok' end))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "1 2 3 5 3 1 0 0.25 0.5 0.75 1 10 \n"
                        "false\ttest (Line 9): `for' limit must be a number\n"
                        "false\ttest (Line 10): attempt to perform arithmetic on a string value\n"
                        "false\ttest (Line 11): attempt to perform arithmetic on a nil value\n"
                        "true\tok\n");
}

TEST(LuaSpeedPaths, FieldAndIndexStoresKeepMetamethods)
{
    LuaRunResult r = RunLua(
        // array slots: a nil one goes through __index and __newindex, a set one is raw
        "local log = ''\n"
        "local mt = {__index = function(t, k) log = log .. 'get' .. k .. ' ' return k * 2 end,\n"
        "  __newindex = function(t, k, v) log = log .. 'set' .. k .. ' ' rawset(t, k, v) end}\n"
        "local a = setmetatable({1, 2, 3, nil, 5}, mt)\n"
        "print(a[1], a[4], a[2.5], a[0], a[6])\n"
        "a[1] = 'one' a[4] = 'four' a[4] = 'again' a[6] = 'six'\n"
        "print(a[1], a[4], a[6], log)\n"
        // fields whose value was set to nil keep their node: reading and storing them goes
        // through the metamethods again
        "local f = setmetatable({x = 1, y = 2}, mt)\n"
        "f.x = nil log = ''\n"
        "print(pcall(function() return f.x end))\n"
        "f.x = 7 print(f.x, rawget(f, 'x'), log)\n"
        // globals: an existing one is read and written raw, a removed one through _G's events
        "g1 = 10 g1 = nil\n"
        "setmetatable(_G, {__index = function(t, k) return 'no ' .. k end,\n"
        "  __newindex = function(t, k, v) rawset(t, k, v .. '!') end})\n"
        "g2 = 'a' g2 = 'b'\n"
        "print(g1, g2)\n"
        "g1 = 'c' print(g1)\n"
        "setmetatable(_G, nil)\n"
        // a metatable's events change through plain field stores, absent ones too
        "local events = {}\n"
        "local o = setmetatable({}, events)\n"
        "print(o.z)\n"
        "events.__index = {z = 'first'} print(o.z)\n"
        "events.__index = {z = 'second'} print(o.z)\n"
        "events.__index = nil print(o.z)\n"
        "events.__index = function() return 'third' end print(o.z)\n"
        // a method found on the object, on its class, and missing
        "local Class = {} Class.__index = Class\n"
        "function Class:name() return 'class' end\n"
        "local obj = setmetatable({}, Class)\n"
        "local own = setmetatable({name = function() return 'own' end}, Class)\n"
        "print(obj:name(), own:name(), pcall(function() return obj:missing() end))\n"
        "print(pcall(function() local s = 'str' return s:upper() end))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "1\t8\t5\t0\t12\n"
                        "one\tagain\tsix\tget4 get2.5 get0 get6 set4 set6 \n"
                        "false\ttest (Line 2): attempt to perform arithmetic on local `k' (a string value)\n"
                        "7\t7\tgetx setx \n"
                        "no g1\tb\n"
                        "c!\n"
                        "nil\n"
                        "first\n"
                        "second\n"
                        "nil\n"
                        "third\n"
                        "class\town\tfalse\ttest (Line 30): attempt to call method `missing' (a nil value)\n"
                        "false\ttest (Line 31): attempt to index local `s' (a string value)\n");
}

TEST(LuaSpeedPaths, UpvaluesKeepEveryKindOfValue)
{
    // an upvalue written from an arithmetic result is copied as a number, every other kind
    // as it is; both while the variable is open (a local of the running function) and after
    LuaRunResult r = RunLua("local function make(v)\n"
                            "  local function set(x) v = x end\n"
                            "  local function get() return v end\n"
                            "  local function bump(n) v = v + n return v end\n"
                            "  return set, get, bump\n"
                            "end\n"
                            "local set, get, bump = make(1)\n"
                            "local out = ''\n"
                            "for _, x in ipairs({2.5, 'text', true, false, print, {}}) do\n"
                            "  set(x) out = out .. type(get()) .. '=' .. tostring(get() == x) .. ' '\n"
                            "end\n"
                            "set(nil) out = out .. tostring(get()) .. ' '\n"
                            "set(10) for i = 1, 5 do bump(i) end\n"
                            "print(out .. get(), pcall(function() set('x') return bump(1) end))\n"
                            "local shared = 0\n"
                            "local function inc() shared = shared + 0.5 end\n"
                            "for i = 1, 8 do inc() end\n"
                            "shared = shared .. '!'\n"
                            "print(shared)\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "number=true string=true boolean=true boolean=true function=true table=true nil 25\t"
                        "false\ttest (Line 4): attempt to perform arithmetic on a string value\n"
                        "4!\n");
}

TEST(LuaSpeedPaths, StatementCallsAndMovesKeepEveryValue)
{
    // results of a call made as a statement are dropped and the frame's top is its own
    // again (collections between keep what lives in the registers); a move or a return
    // copies every kind of value, a number just computed as a number
    LuaRunResult r = RunLua("local function many() return 1, 'two', {}, nil, 5 end\n"
                            "local function count(...) return arg.n end\n"
                            "local function id(x) return x end\n"
                            "local keep = {}\n"
                            "for i = 1, 300 do\n"
                            "  many()\n"
                            "  local s = 'k' .. i\n"
                            "  many() id(s)\n"
                            "  keep[i] = s\n"
                            "  if i == 150 or i == 300 then collectgarbage() end\n"
                            "end\n"
                            "local out = ''\n"
                            "for _, v in ipairs({1.5, 'text', true, false, print, keep}) do\n"
                            "  local m = v\n"
                            "  out = out .. type(id(m)) .. tostring(id(m) == v) .. ' '\n"
                            "end\n"
                            "local n = 0\n"
                            "for i = 1, 10 do n = id(i) + id(n) end\n"
                            "print(keep[1], keep[300], count(many()), count(), (many()), out, n)\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "k1\tk300\t5\t0\t1\tnumbertrue stringtrue booleantrue booleantrue functiontrue "
                        "tabletrue \t55\n");
}

namespace
{
std::string g_trace;
void TraceHook(lua_State *L, lua_Debug *ar)
{
    lua_getinfo(L, "Sl", ar);
    static const char *const kinds[] = {"call", "return", "line", "count", "tailreturn"};
    g_trace += std::string(kinds[ar->event]) + ":" + std::to_string(ar->currentline) + " ";
}
} // namespace

TEST(LuaSpeedPaths, CallsAndReturnsKeepResultsHooksAndErrors)
{
    // results cut and padded to what the caller wants, extra and missing arguments,
    // variable arguments, tail calls, calls of C functions and of callable tables
    const char *script =
        "local function none() end\n"
        "local function two(a, b) return a, b end\n"
        "local function many(...) return arg.n, unpack(arg) end\n"
        "local function tail(n) if n == 0 then return 'done' end return tail(n - 1) end\n"
        "local function fresh(a) local b return b end\n"
        "local p, q, r = two(1)\n"
        "print(none(), two(1, 2, 3), p, q, r, fresh(1, 2))\n"
        "print(many(), many(1, nil, 3))\n"
        "print(tail(50), (two(4, 5)), math and 'math' or 'nomath', type(print))\n"
        "local callable = setmetatable({}, {__call = function(self, a) return 'called ' .. a end})\n"
        "print(callable('x'), pcall(nofunc), pcall(function() local t = {} t.f() end))\n"
        "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
        "print(fib(20))\n"
        "local function deep(n) return 1 + deep(n + 1) end\n"
        "print(pcall(deep, 1))\n"
        "local function bad(x) return x.field end\n"
        "local function caller() return (bad(nil)) end\n"
        "print(pcall(caller))\n";
    LuaRunResult plain = RunLua(script);
    ASSERT_EQ(plain.status, 0) << plain.error;
    EXPECT_EQ(plain.output,
              "nil\t1\t1\tnil\tnil\tnil\n"
              "0\t3\t1\tnil\t3\n"
              "done\t4\tnomath\tfunction\n"
              "called x\tfalse\tfalse\ttest (Line 11): attempt to call field `f' (a nil value)\n"
              "6765\n"
              "false\ttest (Line 14): stack overflow\n"
              "false\ttest (Line 16): attempt to index local `x' (a nil value)\n");

    // the same calls with the call, return and line hooks on: each fires where it fired
    LuaTestState state;
    g_trace.clear();
    lua_sethook(state.L(), TraceHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKLINE, 0);
    LuaRunResult hooked = state.Run("local function two(a, b) return a, b end\n"
                                    "local function tail(n) if n == 0 then return 'done' end\n"
                                    "  return tail(n - 1) end\n"
                                    "local x = two(1, 2)\n"
                                    "for i = 1, 2 do x = x + i end\n"
                                    "print(tail(2), x)\n");
    ASSERT_EQ(hooked.status, 0) << hooked.error;
    EXPECT_EQ(hooked.output, "done\t4\n");
    EXPECT_EQ(g_trace, "call:1 line:1 line:3 line:4 call:1 line:1 return:1 line:5 line:5 line:5 line:6 "
                       "call:2 line:2 line:3 call:2 line:2 line:3 call:2 line:2 return:2 tailreturn:-1 "
                       "tailreturn:-1 call:-1 call:-1 return:-1 call:-1 return:-1 return:-1 return:6 ");
}

TEST(LuaSpeedPaths, NumberTextsAndJoinsGiveTheStringsInterningGives)
{
    // Whole numbers take their text from the index of number texts and `text .. number' its
    // noted string; every case must give the string the plain conversion and join give:
    // other texts with the same number, texts ending in digits ("1" .. 2 is the text of 12),
    // -0, fractions, numbers past the index, the empty text, and strings the collector freed
    // and made again (a stale entry would be read after its string was freed).
    LuaRunResult r = RunLua(
        "local bad, t = 0, {}\n"
        "for i = 1, 300 do t['k' .. i] = i end\n"
        "collectgarbage()\n"
        "for pass = 1, 3 do\n"
        "  for i = 1, 300 do\n"
        "    if t['k' .. i] ~= i or ('j' .. i) ~= 'j' .. tostring(i) then bad = bad + 1 end\n"
        "    if ('k1' .. i) ~= ('k' .. 1 .. i) or ('k' .. i .. '') ~= 'k' .. i then bad = bad + 1 end\n"
        "  end\n"
        "  local drop = {} for i = 1, 200 do drop[i] = 'p' .. i end drop = nil\n"
        "  collectgarbage()\n"
        "  for i = 1, 200 do if 'p' .. i ~= 'p' .. tostring(i) then bad = bad + 1 end end\n"
        "end\n"
        "local z = 0 * -1\n"
        "print(bad, '1' .. 2, 12 .. '', '' .. 5, 'k' .. 0, 'k' .. z, 'k' .. 0, 'k' .. 2.5, 'k' .. 131072, "
        "'k' .. 1e6,\n"
        "      'k' .. 7 == 'k7', t['k' .. 300])\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "0\t12\t12\t5\tk0\tk-0\tk0\tk2.5\tk131072\tk1e+06\ttrue\t300\n");
}
