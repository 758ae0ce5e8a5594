// The coroutine library's resume runs in one step from the arguments to the results, and a
// call of a C function returns its results without a second call: every edge of a resume
// gives what the general path gave (refused resumes, errors, counts of values, yields
// across boundaries, call records and stacks that move while a function runs, hooks).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "LuaTestHelper.h"

namespace
{
// One edge of a resume, told as a Lua script and the exact text it must print.
struct ResumeCase
{
    // Shown in the trace of a failing check, since the cases share one loop and one pair of
    // checks.
    const char *name;
    // Line breaks inside the script count. Expected errors quote positions such as test:10, so
    // adding or joining a script line shifts the numbers that the output field must contain.
    const char *script;
    // Compared whole, so tabs between printed values, the newline after each print and the order
    // of prints all matter. A trailing nil is printed too, which is how the cases show that a
    // missing value was padded.
    const char *output;
};

// Several cases hinge on exact counts. With 300 values yielded, the resume returns true in slot 1,
// so value 299 sits at index 300, value 300 at 301 and index 302 is nil. In the case of too many
// values, 2,047 arguments pass and 2,048 are refused. After a refused yield of 2,048 values the
// coroutine can still be resumed without arguments, but after one of 2,049 even that fails with
// "too many arguments". In the last case each call adds its index plus 1, giving 230 a round and
// 6,900 over 30 rounds.
const ResumeCase kResumeCases[] = {
    {"a coroutine resuming itself or the one resuming it is refused",
     "local co\n"
     "co = coroutine.create(function() return coroutine.resume(co) end)\n"
     "print(coroutine.resume(co))\n"
     "print(coroutine.status(co))\n"
     "local outer, inner\n"
     "inner = coroutine.create(function() return coroutine.resume(outer) end)\n"
     "outer = coroutine.create(function() return coroutine.resume(inner) end)\n"
     "print(coroutine.resume(outer))\n"
     "local w\n"
     "w = coroutine.wrap(function() return w() end)\n"
     "print(pcall(w))\n",
     "true\tfalse\tcannot resume non-suspended coroutine\n"
     "dead\n"
     "true\ttrue\tfalse\tcannot resume non-suspended coroutine\n"
     "false\ttest:10: cannot resume non-suspended coroutine\n"},

    {"values are padded, cut and carried in bulk both ways",
     "local co = coroutine.create(function(a, b, c)\n"
     "  print('start', a, b, c)\n"
     "  local x, y, z = coroutine.yield()\n"
     "  print('got', x, y, z)\n"
     "  local p = coroutine.yield(1, 2, 3)\n"
     "  print('one', p)\n"
     "  local t = {}\n"
     "  for i = 1, 300 do t[i] = i end\n"
     "  local r = {coroutine.yield(unpack(t))}\n"
     "  print('back', r[1], r[250], r[251])\n"
     "  return unpack(t)\n"
     "end)\n"
     "print(coroutine.resume(co, 'a'))\n"
     "print(coroutine.resume(co, 'x'))\n"
     "local res = {coroutine.resume(co, 'p', 'q', 'r')}\n"
     "print(res[1], res[2], res[300], res[301], res[302])\n"
     "local big = {}\n"
     "for i = 1, 250 do big[i] = -i end\n"
     "res = {coroutine.resume(co, unpack(big))}\n"
     "print(res[1], res[2], res[301], res[302])\n"
     "print(coroutine.resume(co, 1, 2))\n",
     "start\ta\tnil\tnil\n"
     "true\n"
     "got\tx\tnil\tnil\n"
     "true\t1\t2\t3\n"
     "one\tp\n"
     "true\t1\t299\t300\tnil\n"
     "back\t-1\t-250\tnil\n"
     "true\t1\t300\tnil\n"
     "false\tcannot resume dead coroutine\n"},

    {"an error of any kind leaves the coroutine dead with its message",
     "local function try(f, ...)\n"
     "  local co = coroutine.create(f)\n"
     "  local ok, e = coroutine.resume(co, unpack(arg))\n"
     "  print(ok, type(e), type(e) == 'string' and e or '', coroutine.status(co))\n"
     "  print(coroutine.resume(co))\n"
     "end\n"
     "try(function() error('plain') end)\n"
     "try(function() error('nolevel', 0) end)\n"
     "try(function() error({}) end)\n"
     "try(function() error(42) end)\n"
     "try(function() error() end)\n"
     "try(function() local t = setmetatable({}, {__index = function() error('in index') end}) "
     "return t.k end)\n"
     "local co = coroutine.create(function() coroutine.yield(1) local x = nil + 1 end)\n"
     "print(coroutine.resume(co))\n"
     "print(coroutine.resume(co, 'ignored'))\n"
     "print(coroutine.status(co), coroutine.resume(co))\n",
     "false\tstring\ttest:7: plain\tdead\n"
     "false\tcannot resume dead coroutine\n"
     "false\tstring\tnolevel\tdead\n"
     "false\tcannot resume dead coroutine\n"
     "false\ttable\t\tdead\n"
     "false\tcannot resume dead coroutine\n"
     "false\tstring\ttest:10: 42\tdead\n"
     "false\tcannot resume dead coroutine\n"
     "false\tstring\ttest:11: bad argument #1 to `error' (value expected)\tdead\n"
     "false\tcannot resume dead coroutine\n"
     "false\tstring\ttest:12: in index\tdead\n"
     "false\tcannot resume dead coroutine\n"
     "true\t1\n"
     "false\ttest (Line 13): attempt to perform arithmetic on a nil value\n"
     "dead\tfalse\tcannot resume dead coroutine\n"},

    {"a wrapped coroutine's text errors get the caller's position, others pass as they are",
     "local function wraptry(f)\n"
     "  local g = coroutine.wrap(f)\n"
     "  local ok, e = pcall(g)\n"
     "  print(ok, type(e), type(e) ~= 'table' and e or '')\n"
     "  print(pcall(g))\n"
     "end\n"
     "wraptry(function() error('w1') end)\n"
     "wraptry(function() error(7, 0) end)\n"
     "wraptry(function() error({}) end)\n"
     "wraptry(function() error('nolevel', 0) end)\n"
     "wraptry(function() return 1 end)\n"
     "print(pcall(coroutine.resume, 5))\n"
     "print(pcall(coroutine.wrap, print))\n"
     "print(pcall(coroutine.create))\n",
     "false\tstring\ttest:7: w1\n"
     "false\tcannot resume dead coroutine\n"
     "false\tstring\t7\n"
     "false\tcannot resume dead coroutine\n"
     "false\ttable\t\n"
     "false\tcannot resume dead coroutine\n"
     "false\tstring\tnolevel\n"
     "false\tcannot resume dead coroutine\n"
     "true\tnumber\t1\n"
     "false\tcannot resume dead coroutine\n"
     "false\tbad argument #1 to `?' (coroutine expected)\n"
     "false\tbad argument #1 to `?' (Lua function expected)\n"
     "false\tbad argument #1 to `?' (Lua function expected)\n"},

    {"a yield across pcall or a metamethod fails there and leaves the coroutine usable",
     "local co = coroutine.create(function()\n"
     "  local ok, e = pcall(coroutine.yield, 1)\n"
     "  print('pcall', ok, e)\n"
     "  coroutine.yield(2)\n"
     "  local t = setmetatable({}, {__add = function(a, b) return coroutine.yield('add') end})\n"
     "  return t + 1\n"
     "end)\n"
     "print(coroutine.resume(co))\n"
     "print(coroutine.status(co))\n"
     "print(coroutine.resume(co))\n"
     "print(coroutine.resume(co))\n"
     "print(coroutine.status(co))\n",
     "pcall\tfalse\tattempt to yield across metamethod/C-call boundary\n"
     "true\t2\n"
     "suspended\n"
     "false\tattempt to yield across metamethod/C-call boundary\n"
     "false\tcannot resume dead coroutine\n"
     "dead\n"},

    {"resumes inside metamethods and calls through __call",
     "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i * 100) end end)\n"
     "local proxy = setmetatable({}, {__index = function(t, k) return gen() + k end})\n"
     "local c2 = coroutine.wrap(function()\n"
     "  coroutine.yield(proxy[1])\n"
     "  coroutine.yield(proxy[2])\n"
     "  return proxy[3]\n"
     "end)\n"
     "print(c2(), c2(), c2())\n"
     "local callc = setmetatable({}, {__call = function(self, ...) return print(unpack(arg)) end})\n"
     "callc('via', 'call')\n"
     "local cw = setmetatable({}, {__call = coroutine.wrap(function(self, a)\n"
     "  while true do self, a = coroutine.yield(a + 1) end end)})\n"
     "print(cw(1), cw(5))\n"
     "print(pcall(setmetatable({}, {__call = error}), 'through call'))\n",
     "101\t202\t303\n"
     "via\tcall\n"
     "2\t6\n"
     "false\tbad argument #2 to `error' (number expected, got string)\n"},

    {"a call of resume or of a wrapped coroutine gives each count of results wanted",
     "local function count(...) return arg.n, arg[arg.n] end\n"
     "local three = coroutine.wrap(function() while true do coroutine.yield(1, 2, 3) end end)\n"
     "local a = three()\n"
     "local p, q, r, s = three()\n"
     "three()\n"
     "local packed = {three()}\n"
     "print(a, p, q, r, s, packed[3], packed[4], count(three()))\n"
     "local co = coroutine.create(function() while true do coroutine.yield(4, 5) end end)\n"
     "coroutine.resume(co)\n"
     "local ok = coroutine.resume(co)\n"
     "local ok2, x = coroutine.resume(co)\n"
     "local ok3, y, z, u = coroutine.resume(co)\n"
     "print(ok, ok2, x, ok3, y, z, u, count(coroutine.resume(co)))\n"
     "local none = coroutine.wrap(function() coroutine.yield() end)\n"
     "local n1, n2 = none()\n"
     "print(n1, n2, count(none()))\n",
     "1\t1\t2\t3\tnil\t3\tnil\t3\t3\n"
     "true\ttrue\t4\ttrue\t4\t5\tnil\t3\t5\n"
     "nil\tnil\t0\tnil\n"},

    {"too many arguments or results are refused with the values left where they were",
     "local t = {}\n"
     "for i = 1, 2047 do t[i] = i end\n"
     "local function count(...) return arg.n, arg[arg.n] end\n"
     "local co = coroutine.create(function(...) return arg.n end)\n"
     "print(pcall(function() return coroutine.resume(co, 1, unpack(t)) end))\n"
     "print(coroutine.status(co), coroutine.resume(co, unpack(t)))\n"
     "local big = coroutine.create(function() coroutine.yield(1, unpack(t)) return 'after' end)\n"
     "print(pcall(function() return coroutine.resume(big) end))\n"
     "print(coroutine.status(big), coroutine.resume(big))\n"
     "local w = coroutine.wrap(function() coroutine.yield(1, 2, unpack(t)) return 'done' end)\n"
     "print(pcall(function() return w() end))\n"
     "print(pcall(w))\n"
     "print(count(coroutine.wrap(function() return unpack(t) end)()))\n",
     "false\ttest:5: too many arguments to resume\n"
     "suspended\ttrue\t2047\n"
     "false\ttest:8: too many results to resume\n"
     "suspended\ttrue\tafter\n"
     "false\ttest:11: too many results to resume\n"
     "false\ttoo many arguments to resume\n"
     "2047\t2047\n"},

    {"call records and stacks that move while a function runs",
     "print(pcall(function() local function r(n) if n == 0 then return 0 end "
     "return 1 + r(n - 1) end return r(3000) end))\n"
     "local deep = coroutine.create(function()\n"
     "  local function r(n) if n == 0 then return coroutine.yield('bottom') end "
     "return 1 + r(n - 1) end\n"
     "  return r(2500)\n"
     "end)\n"
     "print(coroutine.resume(deep))\n"
     "print(coroutine.resume(deep, 7))\n"
     "local cos = {}\n"
     "for i = 1, 20 do\n"
     "  cos[i] = coroutine.wrap(function(n)\n"
     "    local t = {}\n"
     "    for j = 1, 100 do t[j] = j end\n"
     "    while true do n = coroutine.yield(n + unpack(t, 100)) end\n"
     "  end)\n"
     "end\n"
     "local s = 0\n"
     "for round = 1, 30 do\n"
     "  for i = 1, 20 do s = s + cos[i](i) end\n"
     "  collectgarbage()\n"
     "end\n"
     "print(s)\n",
     "true\t3000\n"
     "true\tbottom\n"
     "true\t2507\n"
     "6900\n"},
};

// Plain globals because the hook gets only the state and the debug record. They outlive each
// state, so the test clears them before every run.
int g_calls = 0;
int g_returns = 0;
// Whatever is not a call event counts as a return, which holds because the test asks for no line
// or count events in its masks.
void CallReturnHook(lua_State *, lua_Debug *ar)
{
    if (ar->event == LUA_HOOKCALL)
        g_calls++;
    else
        g_returns++;
}

// producer/consumer and a wrapped generator, with a closure that collects what it is given
const char *const kHookedScript =
    "local got = ''\n"
    "local co = coroutine.create(function(a)\n"
    "  for i = 1, 3 do a = coroutine.yield(a + i) end\n"
    "  return 'end', a\n"
    "end)\n"
    "local v = 0\n"
    "for i = 1, 5 do\n"
    "  local ok, x, y = coroutine.resume(co, v)\n"
    "  got = got .. tostring(ok) .. ',' .. tostring(x) .. ',' .. tostring(y) .. ';'\n"
    "  v = 10 * i\n"
    "end\n"
    "local gen = coroutine.wrap(function() local i = 0 while true do i = i + 1 coroutine.yield(i) end end)\n"
    "for i = 1, 4 do got = got .. gen() end\n"
    "result = got\n";
} // namespace

// Runs the whole table and compares printed text only, so a case says nothing about hooks or
// memory. A new edge needs just a new entry.
TEST(LuaCoroutineSpeedPaths, ResumeEdgesGiveWhatTheGeneralPathGave)
{
    for (const ResumeCase &c : kResumeCases)
    {
        // Lives until the end of the loop body, so both checks below report the case's name.
        SCOPED_TRACE(c.name);
        LuaRunResult r = RunLua(c.script);
        // A script that fails to finish ends the test here, and the cases after it are not run.
        // Wrong output, checked next, lets the loop go on.
        ASSERT_EQ(r.status, 0) << r.error;
        EXPECT_EQ(r.output, std::string(c.output));
    }
}

// Runs one script under four hook masks and checks two things: the hooks change none of the
// values, and the number of events does not depend on which other hook is set.
TEST(LuaCoroutineSpeedPaths, CallAndReturnHooksSeeEveryResumeAndYield)
{
    std::vector<std::string> results;
    std::vector<int> counts;
    // The order of the masks fixes the layout of counts: a pair of calls and returns per mask, so
    // entries 2 and 3 belong to the call mask alone. Reordering the masks means reordering the
    // expected numbers.
    for (int mask : {0, LUA_MASKCALL, LUA_MASKRET, LUA_MASKCALL | LUA_MASKRET})
    {
        SCOPED_TRACE(mask);
        LuaTestState state;
        lua_State *L = state.L();
        // Has to come before the hook is set, or the events of the previous mask would be added to
        // these.
        g_calls = g_returns = 0;
        if (mask != 0)
            lua_sethook(L, CallReturnHook, mask, 0);
        // The hook is already in place here, so the chunk's own call is counted as well as the
        // calls it makes, including those inside the coroutines it creates.
        LuaRunResult r = state.Run(kHookedScript);
        ASSERT_EQ(r.status, 0) << r.error;
        // The script leaves its text in a global and prints nothing, so no print calls enter the
        // event counts.
        lua_getglobal(L, "result");
        // Also guards the next line: lua_tostring gives a null pointer for a value that is neither
        // string nor number, and a std::string must not be built from one.
        ASSERT_TRUE(lua_isstring(L, -1));
        // Copied into a std::string before the pop, as the pointer belongs to a Lua string that
        // the state may collect later.
        results.push_back(lua_tostring(L, -1));
        lua_pop(L, 1);
        // Pushed even when the mask leaves a counter at zero, to keep two entries per run.
        counts.push_back(g_calls);
        counts.push_back(g_returns);
    }
    // the values are the same with every hook
    EXPECT_EQ(results[0],
              "true,1,nil;true,12,nil;true,23,nil;true,end,30;false,cannot resume dead coroutine,nil;"
              "1234");
    for (const std::string &s : results)
        EXPECT_EQ(s, results[0]);
    // what each hook saw, and each hook alone sees what it sees beside the other
    const std::vector<int> expected = {0, 0, 36, 0, 0, 34, 36, 34};
    // The 36 calls are the chunk, create, wrap, five resumes, fifteen tostring calls, four calls
    // of the generator, two coroutine bodies and seven yields. Two of them never return, because
    // the generator stays suspended: its body and its fourth yield. That leaves 34 returns. Any
    // edit to the script's calls changes these figures.
    EXPECT_EQ(counts, expected);
}

namespace
{
// The thread to hook. A C function called inside a coroutine receives the coroutine's state, not
// that of the thread that resumed it, so the test hands the latter over here. It must be set
// before the script runs.
lua_State *g_resumer = nullptr;
// One word per hooked return, in the order the functions return.
std::string g_returned;
// Records the kind of each function as it returns: "C" for a C function, "main" for a chunk.
void ReturnHook(lua_State *L, lua_Debug *ar)
{
    // The event alone does not fill in the function's kind. The "S" request does, and has to
    // precede the read of the what field.
    lua_getinfo(L, "S", ar);
    g_returned += std::string(ar->what) + " ";
}
// sets a return hook on the thread that resumed the running coroutine
int HookResumer(lua_State *)
{
    // Takes effect while the resumer is still in the middle of its resume call, which is the
    // situation under test. The coroutine already exists and keeps its own hook setting, so the
    // returns of hookresumer and of the yield are not recorded.
    lua_sethook(g_resumer, ReturnHook, LUA_MASKRET, 0);
    return 0;
}
} // namespace

// Covers both ways into a coroutine, coroutine.resume and a wrapped function, with a hook that
// appears between the call and its return.
TEST(LuaCoroutineSpeedPaths, AReturnHookSetWhileTheCoroutineRunsSeesTheResumeReturn)
{
    // the resume's call ran without hooks; its return is hooked as a C function's is, and
    // its results are the same as without the hook
    for (const char *call : {"coroutine.resume(co)", "w()"})
    {
        SCOPED_TRACE(call);
        LuaTestState state;
        lua_State *L = state.L();
        // Renewed on each pass, since every pass has a state of its own and the hook must go to
        // that one.
        g_resumer = L;
        // Without this the second pass would append to the text of the first and fail the
        // comparison.
        g_returned.clear();
        lua_register(L, "hookresumer", HookResumer);
        // Both coroutines are created on each pass, but only the one named by the call is started.
        // Exactly three tostring calls follow the resume, and the expected text counts them.
        std::string script = "local function body() hookresumer() coroutine.yield(7, 8) end\n"
                             "co = coroutine.create(body)\n"
                             "w = coroutine.wrap(body)\n"
                             "local a, b, c = " +
                             std::string(call) + "\nresult = tostring(a) .. tostring(b) .. tostring(c)\n";
        LuaRunResult r = state.Run(script);
        ASSERT_EQ(r.status, 0) << r.error;
        // With the hook off, nothing done after the script can add to the recorded returns.
        lua_sethook(L, nullptr, 0, 0);
        lua_getglobal(L, "result");
        // The body yields 7 and 8 into three variables. A resume puts true in front and fills all
        // three, while the wrapped function gives the two values alone and the third variable is
        // nil.
        EXPECT_STREQ(lua_tostring(L, -1), call[0] == 'w' ? "78nil" : "true78");
        lua_pop(L, 1);
        // the resume's return (a C function), the three of tostring, then the chunk's
        EXPECT_EQ(g_returned, "C C C C main ");
    }
}

namespace
{
// closures and upvalues made and dropped by the thousand, with collections between
const char *const kChurn =
    "local function counter(start) local c = start return function(s) c = c + s return c end end\n"
    "local total = 0\n"
    "for i = 1, 30000 do local f = counter(i) total = total + f(1) end\n"
    "churned = total\n";
} // namespace

// Compares two counts of the same memory: what the VM reports as in use, and what the allocator
// has handed out and not got back. The difference is what the VM keeps for reuse, and closing the
// state must bring it to nothing.
TEST(LuaSmallBlocks, KeptBlocksCountAsFreedAndGoBackWithTheirSizes)
{
    LuaTestAllocator alloc;
    lua_State *L = alloc.Open();
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(RunChunk(L, kChurn), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "churned");
    // Each closure returns i + 1, so the total is 30000 * 30001 / 2 + 30000 = 450,045,000, just
    // above the bound. The check shows that reused blocks did not spoil the upvalues.
    EXPECT_GT(lua_tonumber(L, -1), 4.5e8);
    lua_pop(L, 1);
    // the count the engine reads back is the live bytes; the hook also holds the kept
    // blocks, a bounded amount
    for (int round = 0; round < 2; round++)
    {
        // The count comes in whole kilobytes, rounded down, so this can be up to 1,023 bytes below
        // the real figure. The cast comes first so that the product is computed in size_t.
        size_t counted = size_t(lua_getgccount(L)) * 1024;
        // Rounding down keeps this true even when no blocks are kept.
        EXPECT_LE(counted, alloc.outstanding);
        // The first 1,024 bytes cover the rounding; the other two terms leave 320 KB for kept
        // blocks.
        EXPECT_LE(alloc.outstanding, counted + 1024 + 64 * 1024 + 256 * 1024);
        // The first round measures right after the script and the second after this collection,
        // when the sweep has had dropped closures to put aside. The second round's own collection
        // only precedes the close.
        lua_setgcthreshold(L, 0); // a full collection
    }
    lua_close(L);
    // Read after the close, so the blocks freed by closing are included in the check.
    EXPECT_FALSE(alloc.sizeMismatch);
    EXPECT_TRUE(alloc.blocks.empty());
    EXPECT_EQ(alloc.outstanding, 0u);
}

// Starves the allocator while the VM holds plenty of freed blocks, and expects the allocation to
// succeed by giving those back rather than fail for lack of memory.
TEST(LuaSmallBlocks, KeptBlocksGoBackWhenTheHookRunsShort)
{
    LuaTestAllocator alloc;
    lua_State *L = alloc.Open();
    ASSERT_NE(L, nullptr);
    // The threshold is in kilobytes, so this is 1 GB, far beyond what the script uses.
    lua_setgcthreshold(L, 1 << 20); // no collection while the closures pile up
    ASSERT_EQ(RunChunk(L, kChurn), 0) << lua_tostring(L, -1);
    // A threshold below the memory in use starts a collection at once. It also resets the
    // threshold to about twice what remains, which is why the next line raises it again.
    lua_setgcthreshold(L, 0);       // the sweep leaves the dropped closures kept
    lua_setgcthreshold(L, 1 << 20); // and no collection gives them back from here
    size_t counted = size_t(lua_getgccount(L)) * 1024;
    // A precondition for the rest: unless well over 32 KB is kept, there would be little to give
    // back and the step below would prove nothing.
    ASSERT_GT(alloc.outstanding, counted + 1024 + 32 * 1024) << "closures are kept";

    // no room beyond what is taken now: strings too long to come from the small lists
    // need the kept blocks' bytes
    alloc.budget = alloc.outstanding + 1024;
    // Sixty strings of more than a hundred characters need over 6,000 bytes, while the budget
    // leaves 1,024. With collections held off by the threshold, the room has to come from the kept
    // blocks.
    EXPECT_EQ(RunChunk(L, "local t = {} for i = 1, 60 do t[i] = tostring(i) .. '"
                          "............................................................"
                          "............................................................' end"),
              0)
        << lua_tostring(L, -1);
    // Shows that the allocator really did turn down a request, so the success above was not simply
    // a matter of having enough room.
    EXPECT_GT(alloc.refusals, 0);
    // Lifts the limit before the close, so that closing the state is not itself run under a
    // shortage.
    alloc.budget = ~size_t(0);
    lua_close(L);
    // Blocks given back early, under pressure, must carry their original sizes just like those
    // returned at the close.
    EXPECT_FALSE(alloc.sizeMismatch);
    EXPECT_EQ(alloc.outstanding, 0u);
}
