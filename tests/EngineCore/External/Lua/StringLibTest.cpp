// The string functions scripts reach through `string': what Lua 5.0 returns for a table of
// subjects and patterns, and the errors it raises for bad patterns and arguments.
#include <gtest/gtest.h>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "LuaTestHelper.h"

namespace
{
struct Case
{
    const char *script;
    const char *output;
};

class LuaString : public ::testing::Test
{
  protected:
    LuaString()
    {
        luaopen_string(state.L());
        lua_settop(state.L(), 0);
        // `e(f)' prints the error that calling f raises; f is a Lua function, so library
        // errors carry its position and name the library function as the script calls it
        state.Run("function e(f) local ok, m = pcall(f) print(m) end");
    }

    void Check(const Case *cases, size_t count)
    {
        for (size_t i = 0; i < count; i++)
        {
            LuaRunResult r = state.Run(cases[i].script);
            EXPECT_EQ(r.status, 0) << cases[i].script << ": " << r.error;
            EXPECT_EQ(r.output, cases[i].output) << cases[i].script;
        }
    }

    LuaTestState state;
};
} // namespace

TEST_F(LuaString, LenSubByteCharRep)
{
    const Case cases[] = {
        {"print(string.len(''), string.len('a\\0b'), string.len(123))", "0\t3\t3\n"},
        {"local s = 'hello' print(string.sub(s, 2, 4), string.sub(s, 2), string.sub(s, -3), string.sub(s, "
         "-3, -2))",
         "ell\tello\tllo\tll\n"},
        {"local s = 'hello' print(string.sub(s, 0), string.sub(s, 10), string.sub(s, 3, 2), string.sub(s, "
         "-100, 2))",
         "hello\t\t\the\n"},
        {"local s = 'hello' print(string.sub(s, 2, 100), string.sub(s, 1/0), string.sub(s, 0/0), "
         "string.sub(s, 2.9))",
         "ello\t\thello\tello\n"},
        {"print(string.byte('A'), string.byte('abc', 2), string.byte('abc', -1))", "65\t98\t99\n"},
        {"print(string.byte('abc', 10)) print(string.byte('')) print(string.byte('abc', 0))", "\n\n\n"},
        {"print(string.byte('a\\0b', 2), string.byte('\\255'))", "0\t255\n"},
        {"print(string.char(72, 105), string.char(), string.char(65.7), string.len(string.char(0, 0)))",
         "Hi\t\tA\t2\n"},
        {"e(function() return string.char(256) end) e(function() return string.char(65, -1) end) "
         "e(function() return string.char(0/0) end)",
         "test:1: bad argument #1 to `char' (invalid value)\ntest:1: bad argument #2 to `char' (invalid "
         "value)\n"
         "test:1: bad argument #1 to `char' (invalid value)\n"},
        {"print(string.rep('ab', 3), string.rep('x', 0), string.rep('x', -1), string.rep('', 5), "
         "string.rep(1, 3))",
         "ababab\t\t\t\t111\n"},
        {"e(function() return string.sub() end) e(function() return string.sub('a') end) e(function() return "
         "string.rep('a') end) e(function() return string.len({}) end)",
         "test:1: bad argument #1 to `sub' (string expected, got no value)\n"
         "test:1: bad argument #2 to `sub' (number expected, got no value)\n"
         "test:1: bad argument #2 to `rep' (number expected, got no value)\n"
         "test:1: bad argument #1 to `len' (string expected, got table)\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

// The count of rep is an int, as the library reads it: a huge count stands for the largest
// int, and a result longer than the longest string the VM makes (2^31 - 1 bytes) is refused
// before any of it is built. A count of 2^53 or 2^31 + 5 grew the result piece by piece
// until memory ran out.
TEST_F(LuaString, RepRefusesAResultLongerThanTheLongestStringAtOnce)
{
    const Case cases[] = {
        {"e(function() return string.rep('ab', 9007199254740992) end) "
         "e(function() return string.rep('ab', 2147483653) end) "
         "e(function() return string.rep('ab', 1073741824) end) "
         "e(function() return string.rep('ab', 1/0) end)",
         "test:1: bad argument #2 to `rep' (resulting string too large)\n"
         "test:1: bad argument #2 to `rep' (resulting string too large)\n"
         "test:1: bad argument #2 to `rep' (resulting string too large)\n"
         "test:1: bad argument #2 to `rep' (resulting string too large)\n"},
        // nothing to repeat, or a count that is not positive: the empty string at once
        {"print(string.rep('', 9007199254740992), string.rep('ab', -9007199254740992), string.rep('ab', "
         "-1/0), "
         "string.rep('ab', 0/0), string.rep('ab', 2.9), string.len(string.rep('abc', 1000)))",
         "\t\t\t\tabab\t3000\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(LuaString, Find)
{
    const Case cases[] = {
        // plain searches: no special character, or asked for
        {"print(string.find('hello world', 'o w'))", "5\t7\n"},
        {"print(string.find('hello', 'xyz'))", "nil\n"},
        {"print(string.find('a.b', '.', 1, true), string.find('a+b', '+', 1, 1))", "2\t2\t2\n"},
        {"print(string.find('hello\\0world', '\\0w'))", "6\t7\n"},
        // the start position: negative from the end, clamped to the subject
        {"print(string.find('abc', '', 10))", "4\t3\n"},
        {"print(string.find('abc', '', -10))", "1\t0\n"},
        {"print(string.find('abc', 'b', -1))", "nil\n"},
        {"print(string.find('abc', 'b', -2))", "2\t2\n"},
        {"print(string.find('abc', '.', 10))", "nil\n"},
        {"print(string.find(12345, 3))", "3\t3\n"},
        // classes, sets and repetitions
        {"print(string.find('ab123c', '%d+'))", "3\t5\n"},
        {"print(string.find('  hi ', '[^%s]+'))", "3\t4\n"},
        {"print(string.find('[]', '[]]'), string.find('a]b', '[^%]]+'))", "2\t1\t1\n"},
        {"print(string.find('x-y', '[a%-z]'), string.find('m', '[a-z]'), string.find('M', '[a-z]'))",
         "2\t1\tnil\n"},
        {"print(string.find('a\\0b', '%z'), string.find('AbC', '%l'), string.find('ab', '%A'))",
         "2\t2\tnil\n"},
        {"print(string.find('x = 0x1F;', '%x+;'), string.find('a,b', '%p'), string.find('a\\tb', '%c'))",
         "7\t2\t2\t2\n"},
        {"print(string.find('aaab', 'a-b'), string.find('aaa', 'a-b'), string.find('xaaay', 'a*'))",
         "1\tnil\t1\t0\n"},
        {"print(string.find('xaaay', 'a+'), string.find('xy', 'xa?y'), string.find('xay', 'xa?y'))",
         "2\t1\t1\t3\n"},
        // anchors
        {"print(string.find('  abc', '^%s*(%a+)'))", "1\t5\tabc\n"},
        {"print(string.find('abc', '^b'))", "nil\n"},
        {"print(string.find('ba', 'a$'))", "2\t2\n"},
        {"print(string.find('a$b', '$b'), string.find('a^b', 'a^b'))", "2\t1\t3\n"},
        {"print(string.find('aa', '^a', 2))", "2\t2\n"},
        // captures, positions and back-references
        {"print(string.find('hello', '(l)(l)'))", "3\t4\tl\tl\n"},
        {"print(string.find('hello', '()ll()'))", "3\t4\t3\t5\n"},
        {"print(string.find('key = value', '(%w+)%s*=%s*(%w+)'))", "1\t11\tkey\tvalue\n"},
        {"print(string.find('ab=ab', '(%a+)=%1'), string.find('ab=cd', '(%a+)=%1'))", "1\tnil\n"},
        {"print(string.find('aa', '()%1'))", "nil\n"},
        {"print(string.find('abc', '((a)(b))'))", "1\t2\tab\ta\tb\n"},
        // balanced runs and frontiers
        {"print(string.find('x(a(b)c)y', '%b()'), string.find('if [[x]] end', '%b[]'))", "2\t4\t8\n"},
        {"print(string.find('x(a(b', '%b()'), string.find('aXbXc', '%bXX'))", "nil\t2\t4\n"},
        {"print(string.find('aXbXc', '%bXX'))", "2\t4\n"},
        {"print(string.find('THE (quick) fox', '%f[%a]%a+', 5))", "6\t10\n"},
        {"print(string.find('abc', '%f[%A]'), string.find('12 abc', '%f[%a]%a+'))", "4\t4\t6\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(LuaString, GsubAndGfind)
{
    const Case cases[] = {
        {"print(string.gsub('hello world', 'o', '0'))", "hell0 w0rld\t2\n"},
        {"print(string.gsub('hello world', 'o', '0', 1))", "hell0 world\t1\n"},
        {"print(string.gsub('abc', 'b*', '-'))", "-a--c-\t4\n"},
        {"print(string.gsub('hello', '', 'x'))", "xhxexlxlxox\t6\n"},
        {"print(string.gsub('hello world', '(%w+)', '<%1>'))", "<hello> <world>\t2\n"},
        {"print(string.gsub('abc', '(%w)', '%1%1'), string.gsub('abc', 'b', '%%'), string.gsub('abc', 'b', "
         "'%x'))",
         "aabbcc\ta%c\taxc\t1\n"},
        {"local r = string.gsub('abc', 'b', 'x%') print(string.len(r), string.byte(r, 3))", "4\t0\n"},
        {"print(string.gsub('abc', '^.', 'X'), string.gsub('aaa', '^a', 'b'))", "Xbc\tbaa\t1\n"},
        {"print(string.gsub('abc', 'b', 5), string.gsub('a,b,,c', ',', ';'))", "a5c\ta;b;;c\t3\n"},
        {"print(string.gsub('hello', 'l+', function(s) return '[' .. s .. ']' end))", "he[ll]o\t1\n"},
        // a result that is not a string or number deletes the match
        {"print(string.gsub('abc', '%w', function(c) if c == 'b' then return nil end return c .. c end))",
         "aacc\t3\n"},
        {"print(string.gsub('abc', '%w', function(c) return false end), string.gsub('abc', 'b', function() "
         "return {} "
         "end))",
         "\tac\t1\n"},
        {"print(string.gsub('abc', '()b', function(p) return p end), string.gsub('abc', '(b)', function(x) "
         "return 42 "
         "end))",
         "a2c\ta42c\t1\n"},
        {"print(string.gsub('abc', 'x', 'y', 0), string.gsub('abc', '.', 'y', -1))", "abc\tabc\t0\n"},
        // gfind: every match, resuming after it; `^' is an ordinary character there
        {"for w in string.gfind('one two  three', '%a+') do print(w) end", "one\ntwo\nthree\n"},
        {"for k, v in string.gfind('a=1, b=2', '(%w+)=(%w+)') do print(k, v) end", "a\t1\nb\t2\n"},
        {"local n = 0 for x in string.gfind('abc', 'x*') do n = n + 1 end print(n)", "4\n"},
        {"for p in string.gfind('abc', '()') do print(p) end", "1\n2\n3\n4\n"},
        {"for x in string.gfind('a^a', '^a') do print(x) end", "^a\n"},
        {"local it = string.gfind('ab', 'b') print(it()) print(it()) print(it())", "b\n\n\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST_F(LuaString, PatternAndArgumentErrors)
{
    const Case cases[] = {
        {"e(function() return string.find('abc', '[b-') end)", "test:1: malformed pattern (missing `]')\n"},
        {"e(function() return string.find('abc', 'a%') end)", "test:1: malformed pattern (ends with `%')\n"},
        {"e(function() return string.find('abc', '(') end)", "test:1: unfinished capture\n"},
        {"e(function() return string.find('abc', '.)') end)", "test:1: invalid pattern capture\n"},
        {"e(function() return string.find('abc', '%1') end) e(function() return string.find('abc', '(a)%2') "
         "end) e(function() return string.find('abc', '(a%1)') end)",
         "test:1: invalid capture index\ntest:1: invalid capture index\ntest:1: invalid capture index\n"},
        {"e(function() return string.find('abc', '%b') end) e(function() return string.find('abc', '%ba') "
         "end)",
         "test:1: unbalanced pattern\ntest:1: unbalanced pattern\n"},
        {"e(function() return string.find('abc', '%fx') end) e(function() return string.find('abc', '%f(a)') "
         "end)",
         "test:1: missing `[' after `%f' in pattern\ntest:1: missing `[' after `%f' in pattern\n"},
        {"e(function() return string.find('a', string.rep('(', 33) .. 'a' .. string.rep(')', 33)) end)",
         "test:1: too many captures\n"},
        // an error further along than any attempt gets is never met
        {"print(string.find('abc', 'x['))", "nil\n"},
        {"e(function() return string.gsub('abc', '%w', '%0') end) e(function() return string.gsub('abc', "
         "'%w', '%1') end) e(function() return string.gsub('abc', '(%w)', '%2') end)",
         "test:1: invalid capture index\ntest:1: invalid capture index\ntest:1: invalid capture index\n"},
        {"e(function() return string.gsub('abc', 'b', {}) end) e(function() return string.gsub('abc', 'b') "
         "end)",
         "test:1: bad argument #3 to `gsub' (string or function expected)\n"
         "test:1: bad argument #3 to `gsub' (string or function expected)\n"},
        {"e(function() return string.gsub('abc', 'b', 'x', 'n') end) e(function() return string.gfind('abc') "
         "end)",
         "test:1: bad argument #4 to `gsub' (number expected, got string)\n"
         "test:1: bad argument #2 to `gfind' (string expected, got no value)\n"},
        {"print(string.gsub('abc', '(', 'x')) e(function() return string.gsub('abc', '(', tostring) end)",
         "xaxbxcx\t4\ntest:1: unfinished capture\n"},
        // the matcher's depth is bounded: deep patterns fail cleanly
        {"print(string.find(string.rep('a', 150), string.rep('a?', 150)))", "1\t150\n"},
        {"e(function() return string.find(string.rep('a', 300), string.rep('a?', 300)) end)",
         "test:1: pattern too complex\n"},
        // called from C (here pcall), the error has no position
        {"print(pcall(string.find, 'a', '['))", "false\tmalformed pattern (missing `]')\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

// A pattern whose matches all start with one plain character is only tried where that
// character is: the results, the match counts and the errors stay those of a try at every
// position, whatever the leading captures, repetitions and anchors around it.
TEST_F(LuaString, PatternsThatStartWithAPlainCharacter)
{
    const Case cases[] = {
        {"print(string.gsub('hp=1 hp=22 xhp=333', 'hp=(%d+)', '<%1>'))", "<1> <22> x<333>\t3\n"},
        {"print(string.gsub('aXbXc', 'X', '-')) print(string.gsub('abc', 'X', '-')) "
         "print(string.gsub('', 'X', '-'))",
         "a-b-c\t2\nabc\t0\n\t0\n"},
        {"print(string.gsub('XaX', 'X', '-')) print(string.gsub('XXX', 'X', '-', 2)) "
         "print(string.gsub('XXX', 'XX', '-'))",
         "-a-\t2\n--X\t2\n-X\t1\n"},
        {"local r, n = string.gsub('a\\0X\\0b', 'X', '-') print(r == 'a\\0-\\0b', n)", "true\t1\n"},
        // leading captures, position captures among them, take no character
        {"print(string.gsub('abcabc', '(b)(c)', '%2%1')) print(string.gsub('abcabc', '((b)c)', '[%1|%2]'))",
         "acbacb\t2\na[bc|b]a[bc|b]\t2\n"},
        {"print(string.gsub('abcabc', '()b', '%1')) print(string.gsub('abcabc', '(()b)', '<%2>'))",
         "a2ca5c\t2\na<2>ca<5>c\t2\n"},
        {"print(string.gsub('xay xby', 'x(.)y', function(c) return c .. c end))", "aa bb\t2\n"},
        // a first character that may repeat or be missing
        {"print(string.gsub('aaa bab', 'a+', '-')) print(string.gsub('aaa bab', 'ba*', '-')) "
         "print(string.gsub('abab', 'b?a', '-')) print(string.gsub('abab', 'b-a', '-'))",
         "- b-b\t2\naaa --\t2\n--b\t2\n--b\t2\n"},
        {"print(string.gsub('a.b.c', '%.', '/')) print(string.gsub('a]b', ']', '/'))", "a/b/c\t2\na/b\t1\n"},
        // anchors: `^' first anchors gsub and find; elsewhere `^' and `$' are characters
        {"print(string.gsub('x^y', '^y', '-')) print(string.gsub('y^y', '^y', '-')) "
         "print(string.gsub('a$b', '$b', '-')) print(string.gsub('bab', 'b$', '-'))",
         "x^y\t0\n-^y\t1\na-\t1\nba-\t1\n"},
        {"print(string.find('hp=1 hp=22', 'hp=(%d+)', 3)) print(string.find('hp=1 hp=22', 'hp=(%d+)', 100))",
         "6\t10\t22\nnil\n"},
        {"print(string.find('abcabc', '(b)(c)', -2)) print(string.find('abcabc', '(b)(c)', -3)) "
         "print(string.find('aXb', '^X'))",
         "5\t6\tb\tc\n5\t6\tb\tc\nnil\n"},
        {"print(string.find('abc', '((((((((((c))))))))))')) print(string.find('a\\0b\\0c', '()c'))",
         "3\t3\tc\tc\tc\tc\tc\tc\tc\tc\tc\tc\n5\t5\t5\n"},
        {"for k, v in string.gfind('k=1, kk=2, x=3', 'k(%w*)=(%w+)') do print(k, v) end "
         "for p in string.gfind('abcb', '()b') do print(p) end",
         "\t1\nk\t2\n2\n4\n"},
        // an error past the first character is met only where that character is
        {"print(string.find('abc', 'x%')) print(string.gsub('abc', 'x%', '-'))", "nil\nabc\t0\n"},
        {"e(function() return string.find('axc', 'x%') end) e(function() return string.gsub('axc', 'x%', "
         "'-') "
         "end) e(function() for w in string.gfind('axc', 'x%') do end end)",
         "test:1: malformed pattern (ends with `%')\ntest:1: malformed pattern (ends with `%')\n"
         "test:1: malformed pattern (ends with `%')\n"},
        {"e(function() return string.find('axc', 'x(') end) e(function() return string.gsub('axc', 'x[', '') "
         "end) print(string.find('abc', 'x('))",
         "test:1: unfinished capture\ntest:1: malformed pattern (missing `]')\nnil\n"},
        // too many captures before the first character: raised even with no such character
        {"local p = string.rep('(', 33) .. 'x' .. string.rep(')', 33) e(function() return string.find('abc', "
         "p) end) e(function() return string.gsub('abc', p, '') end)",
         "test:1: too many captures\ntest:1: too many captures\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

// Replacement text: plain runs, %1-%9 (a position capture gives its number), %% and any
// other escaped character, a lone % at the end, and results longer than the C buffer.
TEST_F(LuaString, GsubReplacementText)
{
    const Case cases[] = {
        {"print(string.gsub('hello world', '(o)', '%1%1')) print(string.gsub('hello', 'l', '%%')) "
         "print(string.gsub('hello', 'l', '%a'))",
         "helloo woorld\t2\nhe%%o\t2\nheaao\t2\n"},
        {"print(string.gsub('name=orc hp=12', '(%w+)=(%w+)', '%2:%1')) print(string.gsub('ab', '()', '%1.'))",
         "orc:name 12:hp\t2\n1.a2.b3.\t3\n"},
        {"local r = string.gsub('abc', 'c', 'x%') print(string.len(r), string.byte(r, 4))", "4\t0\n"},
        {"print(string.gsub('abc', 'b', 12.5)) print(string.gsub('abc', 'b', ''))", "a12.5c\t1\nac\t1\n"},
        {"e(function() return string.gsub('abc', 'b', '%0%0') end) e(function() return string.gsub('abc', "
         "'(b)', 'x%2') end) e(function() return string.gsub('abc', '(b', '%1') end)",
         "test:1: invalid capture index\ntest:1: invalid capture index\ntest:1: invalid capture index\n"},
        {"local big = string.rep('x', 9000) local s, n = string.gsub('a' .. big .. 'b', '(x+)', '%1-%1') "
         "print(string.len(s), n, s == 'a' .. big .. '-' .. big .. 'b')",
         "18003\t1\ttrue\n"},
        {"local s, n = string.gsub(string.rep('x', 9000), 'x', 'yz') print(string.len(s), n, s == "
         "string.rep('yz', 9000))",
         "18000\t9000\ttrue\n"},
        {"local big = string.rep('x', 9000) local s, n = string.gsub(big .. 'q' .. big, '(q)', '[%1]') "
         "print(string.len(s), n, string.sub(s, 8999, 9003))",
         "18003\t1\txx[q]\n"},
        {"local s, n = string.gsub(string.rep('ab', 5000), '(a)(b)', '%2%1') print(string.len(s), n, s == "
         "string.rep('ba', 5000))",
         "10000\t5000\ttrue\n"},
        // pieces of every short length, copied into the buffer and repeated
        {"local words, bracketed, alphabet = '', '', 'abcdefghijklmnopqrstuvwxyz' for l = 1, 20 do "
         "local w = string.sub(alphabet, 1, l) words = words .. w .. ' ' bracketed = bracketed .. '<' .. w "
         ".. "
         "'> ' end local s, n = string.gsub(words, '(%a+)', '<%1>') print(s == bracketed, n)",
         "true\t20\n"},
        {"local alphabet, ok = 'abcdefghijklmnopqrstuvwxyz', true for l = 0, 20 do local w = "
         "string.sub(alphabet, 1, l) ok = ok and string.rep(w, 3) == w .. w .. w end print(ok)",
         "true\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}

// Arguments of the other type: numbers where text is wanted and number texts where numbers
// are wanted are converted; anything else is refused with the argument's number.
TEST_F(LuaString, ArgumentsOfTheOtherType)
{
    const Case cases[] = {
        {"print(string.sub(12345, '2', ' 3.9 '), string.byte('abc', ' 2 '), string.rep('ab', '2'), "
         "string.len(-0.5))",
         "23\t98\tabab\t4\n"},
        {"print(string.find(1.5, '.', 1, true), string.gsub(100, 0, 1))", "2\t111\t2\n"},
        {"e(function() return string.sub('abc', 'x') end) e(function() return string.sub('abc', 1, {}) end) "
         "e(function() return string.byte(nil) end)",
         "test:1: bad argument #2 to `sub' (number expected, got string)\n"
         "test:1: bad argument #3 to `sub' (number expected, got table)\n"
         "test:1: bad argument #1 to `byte' (string expected, got nil)\n"},
    };
    Check(cases, sizeof(cases) / sizeof(cases[0]));
}
