// Runtime and syntax error messages, as Lua 5.0 words and positions them.
#include <gtest/gtest.h>

#include "LuaTestHelper.h"

namespace
{
// One table row: a script, the status its run must end with, and the whole error message expected,
// position prefix included.
struct ErrorCase
{
    const char *script;
    // Not the raw status for runtime rows: CheckCases turns 2 into an expected 1, while another
    // value, such as the 3 of the syntax rows, is compared as it stands.
    int status;
    const char *error;
};

// The prefix depends on who raises the error. A fault in a Lua instruction gives `test (Line n):`,
// a library argument check or error() gives `test:n:`, and rawset, next and error with level 0
// give no prefix. A variable is named only where the message can tell it: locals, globals, fields
// and methods are, an upvalue or a temporary such as `{} + 1` is not. A numeric `for` first
// subtracts the step from the initial value, so 'a' fails as arithmetic; the __sub row gets past
// that subtraction with a string and so reaches the check on the initial value.
const ErrorCase kRuntime[] = {
    {"local t = x.y", 2, "test (Line 1): attempt to index global `x' (a nil value)"},
    {"local a\nlocal b = a.field", 2, "test (Line 2): attempt to index local `a' (a nil value)"},
    {"local t = {} t.a.b = 1", 2, "test (Line 1): attempt to index field `a' (a nil value)"},
    {"local t = {} t:m()", 2, "test (Line 1): attempt to call method `m' (a nil value)"},
    {"undefinedFunction()", 2, "test (Line 1): attempt to call global `undefinedFunction' (a nil value)"},
    {"local t = {} t[1]()", 2, "test (Line 1): attempt to call field `?' (a nil value)"},
    {"local f = 1 f()", 2, "test (Line 1): attempt to call local `f' (a number value)"},
    {"local up local function g() up() end g()", 2, "test (Line 1): attempt to call a nil value"},
    {"local x = {} + 1", 2, "test (Line 1): attempt to perform arithmetic on a table value"},
    {"local x = 1 + y", 2, "test (Line 1): attempt to perform arithmetic on global `y' (a nil value)"},
    {"local s = 'a' .. {}", 2, "test (Line 1): attempt to concatenate a table value"},
    {"local t = {} local s = 'a' .. t", 2, "test (Line 1): attempt to concatenate local `t' (a table value)"},
    {"local b = 1 < 'x'", 2, "test (Line 1): attempt to compare number with string"},
    {"local b = {} < {}", 2, "test (Line 1): attempt to compare two table values"},
    {"local b = print < print", 2, "test (Line 1): attempt to compare two function values"},
    {"local t = {} t[nil] = 1", 2, "test (Line 1): table index is nil"},
    {"local t = {} t[0/0] = 1", 2, "test (Line 1): table index is NaN"},
    {"rawset({}, nil, 1)", 2, "table index is nil"},
    {"for i = 'a', 2 do end", 2, "test (Line 1): attempt to perform arithmetic on a string value"},
    {"local v = setmetatable({}, {__sub = function() return 'str' end}) for i = v, 2 do end", 2,
     "test (Line 1): `for' initial value must be a number"},
    {"for i = 1, {} do end", 2, "test (Line 1): `for' limit must be a number"},
    {"for i = 1, 2, 'x' do end", 2, "test (Line 1): attempt to perform arithmetic on a string value"},
    {"local t = setmetatable({}, {}) getmetatable(t).__index = t local x = t.x", 2,
     "test (Line 1): loop in gettable"},
    {"local t = {} setmetatable(t, {__index = function(t, k) return t[k] end}) local x = t.x", 2,
     "test (Line 1): C stack overflow"},
    {"local function f() return f() + 1 end f()", 2, "test (Line 1): stack overflow"},
    {"local function f(n) return 1 + f(n) end f(1)", 2, "test (Line 1): stack overflow"},
    {"next({}, 'nope')", 2, "invalid key for `next'"},
    {"setmetatable(1, {})", 2, "test:1: bad argument #1 to `setmetatable' (table expected, got number)"},
    {"setmetatable({}, 1)", 2, "test:1: bad argument #2 to `setmetatable' (nil or table expected)"},
    {"tonumber('1', 99)", 2, "test:1: bad argument #2 to `tonumber' (base out of range)"},
    {"getfenv(-1)", 2, "test:1: bad argument #1 to `getfenv' (level must be non-negative)"},
    {"getfenv(50)", 2, "test:1: bad argument #1 to `getfenv' (invalid level)"},
    {"setfenv(print, {})", 2, "test:1: `setfenv' cannot change environment of given function"},
    {"local f = function() end setfenv(f, setmetatable({}, {})) local e = getfenv(f) e.__fenv = 1 setfenv(f, "
     "{})",
     2, "test:1: `setfenv' cannot change a protected environment"},
    {"print(setmetatable({}, {__tostring = function() return {} end}))", 2,
     "test:1: `tostring' must return a string to `print'"},
    {"error('plain', 0)", 2, "plain"},
    {"error('with position')", 2, "test:1: with position"},
    {"local t = {}\n\n\nt.x.y = 1", 2, "test (Line 4): attempt to index field `x' (a nil value)"},
    {"unpack(1)", 2, "test:1: bad argument #1 to `unpack' (table expected, got number)"},
    {"coroutine.resume(1)", 2, "test:1: bad argument #1 to `resume' (coroutine expected)"},
    {"local a = {} a.b.c.d = 1", 2, "test (Line 1): attempt to index field `b' (a nil value)"},
    // a method call names the object it indexes, as the `.' form does
    {"local s = 'abc' s:len()", 2, "test (Line 1): attempt to index local `s' (a string value)"},
    {"local n n:m()", 2, "test (Line 1): attempt to index local `n' (a nil value)"},
    {"g:m()", 2, "test (Line 1): attempt to index global `g' (a nil value)"},
    {"local t = {} t.inner:m()", 2, "test (Line 1): attempt to index field `inner' (a nil value)"},
    {"local t = {}\nlocal x = t.a.b:m()", 2, "test (Line 2): attempt to index field `a' (a nil value)"},
};

const ErrorCase kSyntax[] = {
    {"x", 3, "test:1: `=' expected near `<eof>'"},
    {"x y", 3, "test:1: `=' expected near `y'"},
    {"local = 1", 3, "test:1: <name> expected near `='"},
    {"if x then", 3, "test:1: `end' expected near `<eof>'"},
    {"if x then\n\nelse\n", 3, "test:4: `end' expected (to close `if' at line 1) near `<eof>'"},
    {"function f(\n", 3, "test:2: <name> or `...' expected near `<eof>'"},
    {"print('abc", 3, "test:1: unfinished string near `<eof>'"},
    {"print('abc\n')", 3, "test:1: unfinished string near `'abc'"},
    {"x = [[abc", 3, "test:1: unfinished long string near `<eof>'"},
    {"--[[ never closed", 3, "test:1: unfinished long comment near `<eof>'"},
    {"x = 3..2", 3, "test:1: ambiguous syntax (decimal point x string concatenation) near `3..'"},
    {"x = 1e", 3, "test:1: malformed number near `1e'"},
    {"x = 1.2.3", 3, "test:1: unexpected symbol near `.3'"},
    {"x = 1..2", 3, "test:1: ambiguous syntax (decimal point x string concatenation) near `1..'"},
    {"x = '\\300'", 3, "test:1: escape sequence too large near `''"},
    {"x = \x01", 3, "test:1: invalid control char near `char(1)'"},
    {"x = @", 3, "test:1: unexpected symbol near `@'"},
    {"x = %", 3, "test:1: unexpected symbol near `%'"},
    {"break", 3, "test:1: no loop to break near `<eof>'"},
    {"f\n(g)", 3, "test:2: ambiguous syntax (function call x new statement) near `('"},
    {"return return", 3, "test:1: unexpected symbol near `return'"},
    {"return 1 return", 3, "test:1: <eof> expected near `return'"},
    {"x = 1 end", 3, "test:1: <eof> expected near `end'"},
    {"x = 1 )", 3, "test:1: unexpected symbol near `)'"},
    {"x = }", 3, "test:1: unexpected symbol near `}'"},
    {"a.b:c = 1", 3, "test:1: function arguments expected near `='"},
    {"for i do end", 3, "test:1: `=' or `in' expected near `do'"},
    {"local t = {1, 2", 3, "test:1: `}' expected near `<eof>'"},
    {"x = 0x10", 3, "test:1: `=' expected near `<eof>'"},
    {"f(1,)", 3, "test:1: unexpected symbol near `)'"},
    {"x = ...", 3, "test:1: unexpected symbol near `...'"},
    {"(f)", 3, "test:1: syntax error near `<eof>'"},
};

// `cases` must point to at least `count` rows. The checks are EXPECT ones, so a failing row does
// not hide those after it, and each prints its script to tell which row failed.
void CheckCases(const ErrorCase *cases, size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        // No chunk name is passed, so the tables rely on the helper's default one, which messages
        // show as `test`.
        LuaRunResult r = RunLua(cases[i].script);
        int status = r.status;
        // 2 stands for any runtime failure (LUA_ERRRUN) in the table above
        if (cases[i].status == 2)
            EXPECT_EQ(status, 1) << cases[i].script;
        else
            EXPECT_EQ(status, cases[i].status) << cases[i].script;
        EXPECT_EQ(r.error, cases[i].error) << cases[i].script;
    }
}
} // namespace

TEST(LuaErrors, RuntimeMessagesNameTheVariable)
{
    // The count is taken here because the array becomes a pointer once passed, and sizeof inside
    // CheckCases would measure that pointer.
    CheckCases(kRuntime, sizeof(kRuntime) / sizeof(kRuntime[0]));
}

TEST(LuaErrors, SyntaxErrorsNameTheToken)
{
    CheckCases(kSyntax, sizeof(kSyntax) / sizeof(kSyntax[0]));
}

// How a chunk name is shortened depends on its first character: `@` keeps the end of a long name,
// `=` gives the name as written, and a name with neither is taken as source text and keeps its
// beginning.
TEST(LuaErrors, ChunkIdsInMessages)
{
    // runtime positions use ids of up to 255 characters, syntax errors keep 80
    std::string longName(300, 'n');
    // Of the 255 characters, 8 are set aside for the dots and the space around them, so the last
    // 247 of the 300 remain after `...`.
    LuaRunResult r = RunLua("error('e')", ("@" + longName).c_str());
    EXPECT_EQ(r.error, "..." + std::string(247, 'n') + ":1: e");
    // `x =` fails in the parser, so the smaller limit applies: 80 - 8 leaves 72 characters.
    r = RunLua("x =", ("@" + longName).c_str());
    EXPECT_EQ(r.error, "..." + std::string(72, 'n') + ":1: unexpected symbol near `<eof>'");
    r = RunLua("error('e')", "=short");
    EXPECT_EQ(r.error, "short:1: e");
    // The script is also its own chunk name. The trailing comment only makes it long: 14
    // characters up to the first c, then 300 more.
    std::string source = "error('e') -- " + std::string(300, 'c');
    r = RunLua(source, source.c_str());
    // The `[string "..."]` wrapping takes 17 of the 255, which leaves the first 238 characters:
    // the 14 of the code and 224 of the c's.
    EXPECT_EQ(r.error, "[string \"" + source.substr(0, 238) + "...\"]:1: e");
    // A source name stops at its first newline and gets the dots even when it is short enough to
    // fit.
    r = RunLua("error('e')\n-- second line", "error('e')\n-- second line");
    EXPECT_EQ(r.error, "[string \"error('e')...\"]:1: e");
}

// Covers which line an error level blames, and that a message handler receives the text with its
// position already in place.
TEST(LuaErrors, MessageHandlerAndLevels)
{
    LuaRunResult r =
        RunLua("local function lvl() error('deep', 2) end\n"
               "local function caller()\n lvl()\nend\n"
               "print(pcall(caller))\n"
               "print(xpcall(function() local x = nil; x() end, function(m) return 'H:' .. m end))\n"
               "print(select)\n");
    // Both errors are caught inside the script, so the run itself must succeed.
    EXPECT_EQ(r.status, 0) << r.error;
    // print puts a tab between values and a newline after them. `H:` comes before the position
    // because the handler prepends it to the finished message. The last nil shows that no global
    // `select` exists here.
    EXPECT_EQ(r.output,
              "false\ttest:3: deep\nfalse\tH:test (Line 6): attempt to call local `x' (a nil value)\nnil\n");
}
