// Scripts and the exact output Lua 5.0 gives for them with single-precision numbers.
#include <gtest/gtest.h>

#include "LuaTestHelper.h"

namespace
{
// Runs a table of small Lua scripts and compares what each one prints with a stored text. Every
// ScriptCase row becomes one gtest case: the instantiation at the end hands the rows to
// ScriptOutput, GetParam returns the current one, and the test body runs its script through
// RunLua, requires status 0 and then compares the output. Rows about errors therefore catch them
// inside the script, with pcall, xpcall, loadstring or a coroutine, and print the message. The
// address in a printed table cannot be stored, so the body cuts it out before comparing.
struct ScriptCase
{
    // Shown in failure messages and turned into the gtest case name, where everything but letters
    // and digits becomes an underscore. Names must still differ after that change: "a b" and "a-b"
    // would both give a_b, and gtest does not accept two cases with the same name.
    const char *name;
    const char *script;
    const char *output;
};

// Numbers are single precision and print with about six digits: 16777217 is 2^24 + 1, is stored as
// 16777216 and prints as 1.67772e+07. Adding 0.1 ten times gives slightly more than 1, so that
// loop runs ten times and ends at 0.9. A call is cut to one value unless it is last in a list, so
// {f(), f()} holds 1, 1, 2, 3 and u[4] is 3. The call loop(100000) finishes only because tail
// calls reuse their frame; plain recursion overflows near 4000. Without __le, a <= b is answered
// as not (b < a).
const ScriptCase kCases[] = {
    {"arithmetic", "print(1+2, 7-10, 3*4, 1/4, -(2), 10/3)", "3\t-3\t12\t0.25\t-2\t3.33333\n"},
    {"float precision", "print(1234567, 0.1, 16777217, 1e15, 100000, 1/0, 2e-5)",
     "1.23457e+06\t0.1\t1.67772e+07\t1e+15\t100000\tinf\t2e-05\n"},
    {"number coercion", "print('10' + 5, '3' * '4', 10 .. 20, '0x10' + 0, ' 5 ' * 2)",
     "15\t12\t1020\t16\t10\n"},
    {"negative zero", "local z = 0 print(-0, -z, 0 == -z)", "0\t-0\ttrue\n"},
    {"comparisons", "print(1 < 2, 2 <= 2, 'a' < 'b', 'abc' < 'abd', 'a' < 'ab', 1 == '1', nil == false)",
     "true\ttrue\ttrue\ttrue\ttrue\tfalse\tfalse\n"},
    {"logic", "print(nil or 1, false and 2, 1 and 2, nil and nil, not nil, not 0, 1 or error('x'))",
     "1\tfalse\t2\tnil\ttrue\tfalse\t1\n"},
    {"comparison as value",
     "local a, b = 3, 4 local c = a < b local d = a == b print(c, d, a ~= b, a >= b, not (a > b))",
     "true\tfalse\ttrue\tfalse\ttrue\n"},
    {"concat", "local t = 'x' print('a' .. 'b' .. 1 .. 2.5 .. t)", "ab12.5x\n"},
    {"strings and escapes", "print('a\\tb', \"q\\\"\", '\\65\\066', [[long\nstr]], [[\nskip]], 'x\\\ny')",
     "a\tb\tq\"\tAB\tlong\nstr\tskip\tx\ny\n"},
    {"nested long strings", "print([[a[[b]]c]])", "a[[b]]c\n"},
    {"numeric for",
     "for i = 1, 3 do print(i) end for i = 3, 1, -1 do print(i) end for i = 1, 0 do print('no') end",
     "1\n2\n3\n3\n2\n1\n"},
    {"float step accumulates",
     "local n = 0 local last for i = 0, 1, 0.1 do n = n + 1 last = i end print(n, last)", "10\t0.9\n"},
    {"for step zero never runs", "for i = 1, 10, 0 do print(i) end print('done')", "done\n"},
    {"for numeric strings", "for i = '1', '2' do print(i) end", "1\n2\n"},
    {"for closure sees final value",
     "local fs = {} for i = 1, 3 do fs[i] = function() return i end end print(fs[1](), fs[2](), fs[3]())",
     "3\t3\t3\n"},
    {"while and repeat",
     "local i = 0 while i < 3 do i = i + 1 end local j = 0 repeat j = j + 2 until j > 5 print(i, j)",
     "3\t6\n"},
    {"break", "for i = 1, 10 do if i == 4 then break end print(i) end", "1\n2\n3\n"},
    {"if chain",
     "for i = 1, 4 do if i == 1 then print('one') elseif i == 2 then print('two') elseif i == 3 then "
     "print('three') else print('other') end end",
     "one\ntwo\nthree\nother\n"},
    {"ipairs and array order", "local t = {10, 20, 30, nil, 50} for i, v in ipairs(t) do print(i, v) end",
     "1\t10\n2\t20\n3\t30\n"},
    {"pairs over array part", "local t = {'a', 'b', 'c'} for k, v in pairs(t) do print(k, v) end",
     "1\ta\n2\tb\n3\tc\n"},
    {"generic for over table", "local t = {5, 6} for k, v in t do print(k, v) end", "1\t5\n2\t6\n"},
    {"next", "local t = {} print(next(t)) t.x = 1 print(next(t)) print(next(t, 'x'))", "nil\nx\t1\nnil\n"},
    {"table constructor",
     "local t = {1, 2, x = 'a', [10] = 'b', 3; 4} print(t[1], t[2], t[3], t[4], t.x, t[10])",
     "1\t2\t3\t4\ta\tb\n"},
    {"constructor with call",
     "local function f() return 1, 2, 3 end local t = {f()} local u = {f(), f()} print(t[3], u[1], u[2], "
     "u[4])",
     "3\t1\t1\t3\n"},
    {"big constructor",
     "local t = {} local s = 'local t = {' for i = 1, 70 do s = s .. i .. ',' end s = s .. '} return t' "
     "local u = loadstring(s)() print(u[1], u[32], u[33], u[70], u[71])",
     "1\t32\t33\t70\tnil\n"},
    {"integer float keys", "local t = {} t[1.0] = 'a' t[2] = 'b' print(t[1], t[2.0], t['1'])", "a\tb\tnil\n"},
    {"closures share upvalues",
     "local function counter() local n = 0 return function() n = n + 1 return n end, function() return n end "
     "end "
     "local inc, get = counter() inc() inc() print(get())",
     "2\n"},
    {"closures in loops are separate",
     "local fs = {} for _, v in ipairs({1, 2, 3}) do local w = v * 10 fs[v] = function() return w end end "
     "print(fs[1](), fs[3]())",
     "10\t30\n"},
    {"recursion",
     "local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end print(fact(10))",
     "3.6288e+06\n"},
    {"varargs arg table",
     "local function f(a, ...) return a, arg.n, arg[1], arg[2] end print(f(1, 2, 3)) print(f())",
     "1\t2\t2\t3\nnil\t0\tnil\tnil\n"},
    {"unpack", "print(unpack({1, 2, 3})) print(unpack({n = 2, 'a', 'b', 'c'}))", "1\t2\t3\na\tb\n"},
    {"multiple assignment",
     "local a, b, c = 1, 2 a, b = b, a print(a, b, c) local t = {} local i = 1 i, t[i] = i + 1, 20 print(i, "
     "t[1], t[2])",
     "2\t1\tnil\n2\t20\tnil\n"},
    {"multiple returns",
     "local function f() return 1, 2 end local a, b, c = f() print(a, b, c) print((f())) print(f(), 'x')",
     "1\t2\tnil\n1\n1\tx\n"},
    {"tail calls",
     "local function loop(n) if n == 0 then return 'done' end return loop(n - 1) end print(loop(100000))",
     "done\n"},
    {"methods", "local o = {v = 5} function o:get(x) return self.v + x end print(o:get(1), o.get(o, 2))",
     "6\t7\n"},
    {"type and tostring",
     "print(type(nil), type(1), type('s'), type({}), type(print), type(true), "
     "type(coroutine.create(function() end)))",
     "nil\tnumber\tstring\ttable\tfunction\tboolean\tthread\n"},
    {"tonumber",
     "print(tonumber('10'), tonumber('x'), tonumber('ff', 16), tonumber('  12  '), tonumber(''), "
     "tonumber('1e1'), tonumber('z', 36), tonumber('8', 8))",
     "10\tnil\t255\t12\tnil\t10\t35\tnil\n"},
    {"tostring", "print(tostring(12), tostring(nil), tostring(true), tostring('x'))", "12\tnil\ttrue\tx\n"},
    {"rawequal rawget rawset",
     "local t = setmetatable({}, {__index = function() return 'm' end}) print(t.x, rawget(t, 'x')) rawset(t, "
     "'x', 1) print(t.x, rawequal(t, t), rawequal(t, {}))",
     "m\tnil\n1\ttrue\tfalse\n"},
    {"index and newindex chains",
     "local base = {a = 1} local mid = setmetatable({}, {__index = base}) local top = setmetatable({}, "
     "{__index = mid}) print(top.a) "
     "local log = {} local p = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, v * 2) end}) "
     "p.x = 4 print(p.x) "
     "local sink = {} local q = setmetatable({}, {__newindex = sink}) q.y = 3 print(rawget(q, 'y'), sink.y)",
     "1\n8\nnil\t3\n"},
    {"arithmetic metamethods",
     "local mt = {} mt.__add = function(a, b) return 'add' end mt.__unm = function(a, b) return type(b) end "
     "mt.__sub = function(a, b) return 'sub' end "
     "local v = setmetatable({}, mt) print(v + 1, 1 + v, -v, v - v, 'x' .. tostring(mt.__mul))",
     "add\tadd\tnil\tsub\txnil\n"},
    {"concat metamethod sees converted number",
     "local v = setmetatable({}, {__concat = function(a, b) return type(a) .. '|' .. type(b) end}) print(1 "
     ".. v, v .. 'x', v .. v)",
     "string|table\ttable|string\ttable|table\n"},
    {"eq lt le metamethods",
     "local mt = {__eq = function() return true end, __lt = function(a, b) return a.v < b.v end} "
     "local a = setmetatable({v = 1}, mt) local b = setmetatable({v = 2}, mt) print(a == b, a < b, a > b, a "
     "<= b, b <= a, a ~= b)",
     "true\ttrue\tfalse\ttrue\tfalse\tfalse\n"},
    {"eq needs the same metamethod",
     "local a = setmetatable({}, {__eq = function() return true end}) local b = setmetatable({}, {__eq = "
     "function() return true end}) print(a == b, a == a)",
     "false\ttrue\n"},
    {"call metamethod",
     "local c = setmetatable({}, {__call = function(self, a, b) return a + b end}) print(c(2, 3))", "5\n"},
    {"tostring metamethod", "local v = setmetatable({}, {__tostring = function() return 'obj' end}) print(v)",
     "obj\n"},
    {"metatable protection",
     "local t = setmetatable({}, {__metatable = 'locked'}) print(getmetatable(t)) print(pcall(setmetatable, "
     "t, {}))",
     "locked\nfalse\tcannot change a protected metatable\n"},
    {"pow needs a global __pow",
     "print(pcall(function() return 2 ^ 3 end)) __pow = function(a, b) return a * 100 + b end print(2 ^ 3)",
     "false\ttest (Line 1): `__pow' (`^' operator) is not a function\n203\n"},
    {"environments",
     "local function f() return x end local env = {x = 'env'} setfenv(f, env) x = 'global' print(f(), x, "
     "getfenv(f) == env, getfenv(0) == _G)",
     "env\tglobal\ttrue\ttrue\n"},
    {"setfenv level",
     "local function g() setfenv(2, {print = print, y = 7}) end local function f() g() print(y) end f()",
     "7\n"},
    {"globals table", "x = 1 print(_G.x, _G._G == _G, _VERSION)", "1\ttrue\tLua 5.0\n"},
    {"coroutines",
     "local co = coroutine.create(function(a, b) print('start', a, b) local c = coroutine.yield(a + b) "
     "print('got', c) "
     "local d, e = coroutine.yield(c * 2) return d + e end) "
     "print(coroutine.resume(co, 1, 2)) print(coroutine.status(co)) print(coroutine.resume(co, 10)) "
     "print(coroutine.resume(co, 3, 4)) "
     "print(coroutine.status(co)) print(coroutine.resume(co))",
     "start\t1\t2\ntrue\t3\nsuspended\ngot\t10\ntrue\t20\ntrue\t7\ndead\nfalse\tcannot resume dead "
     "coroutine\n"},
    {"coroutine wrap",
     "local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end) print(gen(), gen(), "
     "gen())",
     "1\t2\t3\n"},
    {"coroutine error",
     "local co = coroutine.create(function() error('boom') end) print(coroutine.resume(co)) "
     "print(coroutine.status(co))",
     "false\ttest:1: boom\ndead\n"},
    {"coroutine running status",
     "local co co = coroutine.create(function() print(coroutine.status(co)) end) coroutine.resume(co)",
     "running\n"},
    {"yield across pcall",
     "local co = coroutine.create(function() print(pcall(coroutine.yield, 1)) end) "
     "print(coroutine.resume(co))",
     "false\tattempt to yield across metamethod/C-call boundary\ntrue\n"},
    {"yield outside coroutine", "print(pcall(coroutine.yield))",
     "false\tattempt to yield across metamethod/C-call boundary\n"},
    {"resume non-suspended",
     "local co co = coroutine.create(function() return coroutine.resume(co) end) print(coroutine.resume(co))",
     "true\tfalse\tcannot resume non-suspended coroutine\n"},
    {"coroutine create needs Lua function",
     "print(pcall(coroutine.create, print)) print(pcall(function() coroutine.create(print) end))",
     "false\tbad argument #1 to `?' (Lua function expected)\nfalse\ttest:1: bad argument #1 to `create' (Lua "
     "function expected)\n"},
    {"pcall and error values",
     "print(pcall(error, 'msg')) print(pcall(error, 'msg', 0)) print(pcall(error, {})) print(pcall(error)) "
     "print(pcall(function() error(42) end))",
     "false\tmsg\nfalse\tmsg\nfalse\ttable: \nfalse\tbad argument #1 to `error' (value "
     "expected)\nfalse\ttest:1: 42\n"},
    {"error levels",
     "local function f() error('lvl2', 2) end local function g() f() end print(pcall(g)) print(pcall(f))",
     "false\ttest:1: lvl2\nfalse\tlvl2\n"},
    {"xpcall", "print(xpcall(function() error('e') end, function(m) return 'handled: ' .. m end))",
     "false\thandled: test:1: e\n"},
    {"assert", "print(pcall(assert, false)) print(pcall(assert, nil, 'custom')) print(assert(1, 'x'))",
     "false\tassertion failed!\nfalse\tcustom\n1\n"},
    {"loadstring", "local f = loadstring('return 1 + 1') print(f()) print(loadstring('x ='))",
     "2\nnil\t[string \"x =\"]:1: unexpected symbol near `<eof>'\n"},
    {"select-free varargs", "local function count(...) return arg.n end print(count(nil, nil))", "2\n"},
    {"shebang line skipped", "#!/usr/bin/lua\nprint('ok')", "ok\n"},
    {"semicolons and comments", "local a = 1; --[[ block\ncomment ]] print(a); -- line\n", "1\n"},
    {"string comparison with NUL", "print('a\\0b' < 'a\\0c', 'a' < 'a\\0', '\\0' == '\\0')",
     "true\ttrue\ttrue\n"},
    {"gcinfo and collectgarbage", "local a, b = gcinfo() collectgarbage() print(type(a), type(b))",
     "number\tnumber\n"},
    {"newproxy",
     "local p = newproxy(true) local q = newproxy(p) print(type(p), getmetatable(p) == getmetatable(q), "
     "getmetatable(newproxy()))",
     "userdata\ttrue\tnil\n"},
    {"upvalue in nested functions",
     "local a = 1 local function f() local function g() a = a + 1 return a end return g() end print(f(), "
     "f(), a)",
     "2\t3\t3\n"},
    {"local function recursion",
     "local function f(n) if n > 0 then return f(n - 1) + 1 end return 0 end print(f(50))", "50\n"},
    {"parenthesized call truncates", "local function f() return 1, 2 end local t = {(f())} print(t[1], t[2])",
     "1\tnil\n"},
    {"string as table key identity", "local t = {} t['a' .. 'b'] = 1 print(t.ab)", "1\n"},
    {"wrap called from C adds no position",
     "local ok, e = pcall(coroutine.wrap(function() error({code = 1}) end)) print(ok, type(e), e.code) "
     "print(pcall(coroutine.wrap(function() error('x') end)))",
     "false\ttable\t1\nfalse\ttest:1: x\n"},
    {"wrap adds the caller's position to a text error",
     "local w = coroutine.wrap(function()\n"
     "  error('inside wrap')\n"
     "end)\n"
     "print(pcall(function()\n"
     "  w()\n"
     "end))",
     "false\ttest:5: test:2: inside wrap\n"},
    {"nested wraps add one position per level",
     "local inner = coroutine.wrap(function() error('deep') end)\n"
     "local outer = coroutine.wrap(function()\n"
     "  inner()\n"
     "end)\n"
     "print(pcall(function()\n"
     "  outer()\n"
     "end))",
     "false\ttest:6: test:3: test:1: deep\n"},
    {"resuming a dead wrapped coroutine",
     "local w = coroutine.wrap(function() end)\n"
     "w()\n"
     "print(pcall(function()\n"
     "  w()\n"
     "end))",
     "false\ttest:4: cannot resume dead coroutine\n"},
    {"a number error through wrap becomes text, a table passes unchanged",
     "local n = coroutine.wrap(function() error(7, 0) end)\n"
     "local t = coroutine.wrap(function() error({code = 2}, 0) end)\n"
     "local ok, e = pcall(function() n() end) print(type(e), e)\n"
     "ok, e = pcall(function() t() end) print(type(e), e.code)",
     "string\ttest:3: 7\ntable\t2\n"},
    {"a resumer is suspended",
     "local a a = coroutine.create(function() local b = coroutine.create(function() "
     "print(coroutine.status(a)) end) coroutine.resume(b) end) coroutine.resume(a) "
     "print(coroutine.status(a))",
     "suspended\ndead\n"},
    {"yield from nested Lua calls",
     "local co = coroutine.wrap(function() local function deep(n) if n == 0 then coroutine.yield('bottom') "
     "else deep(n - 1) end end deep(50) return 'end' end) print(co(), co())",
     "bottom\tend\n"},
    {"yield in a tail call",
     "local co = coroutine.wrap(function() return coroutine.yield(1) end) print(co()) print(co(5))",
     "1\n5\n"},
    {"wrap as a for iterator",
     "for x in coroutine.wrap(function() coroutine.yield(1) coroutine.yield(2) end) do print(x) end",
     "1\n2\n"},
    {"yield inside a for iterator",
     "local co = coroutine.create(function() for x in function() coroutine.yield() end do end end) "
     "print(coroutine.resume(co))",
     "false\tattempt to yield across metamethod/C-call boundary\n"},
    {"closures inherit the environment",
     "local function outer() return function() return marker end end setfenv(outer, {marker = 'inner env'}) "
     "print(outer()())",
     "inner env\n"},
    {"error objects keep their type",
     "local ok, e = pcall(error, setmetatable({}, {__tostring = function() return 'E' end})) print(ok, "
     "tostring(e))",
     "false\tE\n"},
    {"le falls back to not lt",
     "local mt = {__lt = function(a, b) return a.v < b.v end} local a = setmetatable({v = 1}, mt) local b = "
     "setmetatable({v = 2}, mt) print(a <= b, b <= a, a >= b)",
     "true\tfalse\tfalse\n"},
    {"division and modulo free arithmetic", "print(7 / 2, -7 / 2, 2 * -3, 1e10 * 1e10, -1 / 0)",
     "3.5\t-3.5\t-6\t1e+20\t-inf\n"},
    {"large loop sum", "local s = 0 for i = 1, 1000 do s = s + i end print(s)", "500500\n"},
};

// Holds no members: TestWithParam supplies GetParam, and gtest builds a new object for each row,
// so nothing passes between cases through the fixture.
class ScriptOutput : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(ScriptOutput, MatchesReference)
{
    const ScriptCase &c = GetParam();
    // Rows depend on the globals they start with. The __pow row first expects 2 ^ 3 to fail and
    // only then defines __pow; in a state kept from an earlier run of that row, the first print
    // would report success.
    LuaRunResult r = RunLua(c.script);
    // ASSERT leaves the test at once, so after an uncaught error the report gives Lua's message
    // and not a second mismatch about half-written output. A row with a syntax error ends here
    // too.
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.error;
    // This text also switches the address handling on: a row asks for it just by containing
    // "table: ", with no flag of its own. The row on pcall and error values does so through
    // print(pcall(error, {})). A new row that has these characters for some other reason would get
    // the text after them cut from its output as well.
    std::string expected = c.output;
    // table addresses differ from run to run: compare up to the address
    size_t addr = expected.find("table: ");
    if (addr != std::string::npos)
    {
        std::string got = r.output;
        // Only the first address is removed, so a row can print one table at most; a second
        // address would stay in got and fail the comparison.
        size_t at = got.find("table: ");
        // Without this stop a missing match would go on with at equal to npos; at + 7 then wraps
        // round to 6, and the erase below would cut at a place that has nothing to do with an
        // address.
        ASSERT_NE(at, std::string::npos) << c.name;
        // The address ends at the tab or newline that print writes after it. Searching from at
        // works because "table: " itself holds only a space, which is not in the set.
        size_t end = got.find_first_of("\t\n", at);
        // 7 is the length of "table: ", which stays. In the row that uses this, two lines of 10
        // characters and "false" with its tab come first, so at is 26 and the cut starts at 33; an
        // address of 8 characters would put end at 41, and 8 characters go. The separator at end
        // is kept, as the expected text has it.
        got.erase(at + 7, end - (at + 7));
        EXPECT_EQ(got, expected) << c.name;
    }
    else
        EXPECT_EQ(r.output, expected) << c.name;
}

// ValuesIn takes the whole array, so a new case needs only a new row in kCases. The function below
// names each case after its row instead of its index, which lets a test filter pick one by name;
// gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptOutput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase> &info)
                         {
                             std::string n = info.param.name;
                             // isalnum is defined only for unsigned char values and EOF, and plain
                             // char may be signed, hence the cast. Characters are replaced one for
                             // one: "text, a table" becomes text__a_table, with one underscore for
                             // the comma and one for the space.
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });
} // namespace
