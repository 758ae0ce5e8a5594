// Hostile input: malformed chunks, deep nesting and runaway recursion end in errors,
// never in crashes (the suite runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "LuaTestHelper.h"

// Feeds the compiler and interpreter input that could exhaust the stack or confuse the lexer, and
// checks that the outcome is a status code or message with the state still usable. One-shot
// scripts go through RunLua, while tests that look at a state after a failure keep a LuaTestState
// and run something more on it. The random test works on the raw lua_State, so it has to clear the
// stack and take off its hook itself.
TEST(LuaRobustness, DeepNestingIsASyntaxError)
{
    const std::string shapes[][2] = {
        {"x = ", "("},          {"x = ", "{"},
        {"x = ", "-"},          {"", "do "},
        {"", "if x then "},     {"x = ", "function() return "},
        {"x = 'a'", " .. 'a'"},
    };
    for (const auto &shape : shapes)
    {
        std::string src = shape[0];
        // The divisor keeps each source near 100000 characters whatever the fragment's length: "("
        // is repeated 100000 times, "do " 33333 times.
        for (int i = 0; i < 100000 / (int)shape[1].size(); i++)
            src += shape[1];
        LuaRunResult r = RunLua(src);
        EXPECT_EQ(r.status, LUA_ERRSYNTAX) << shape[1];
    }
    // many targets in one assignment
    std::string targets = "a";
    for (int i = 0; i < 50000; i++)
        targets += ",a";
    EXPECT_EQ(RunLua(targets + " = 1").status, LUA_ERRSYNTAX);
}

TEST(LuaRobustness, RunawayRecursionEndsInErrors)
{
    // The function that returns pcall(f) can catch its own overflow and finish normally, so the
    // check below only rules out a syntax error, which would mean the script never ran. With
    // xpcall(f, f) the error handler runs away as well.
    const char *scripts[] = {
        "local function f() return 1 + f() end f()",
        ("local t = setmetatable({}, {}) getmetatable(t).__index = function(t, k) return t[k] end local x = "
         "t.x"),
        "local t = setmetatable({}, {}) getmetatable(t).__newindex = function(t, k, v) t[k] = v end t.x = 1",
        "local function f() return pcall(f) end f()",
        "local t = setmetatable({}, {__tostring = function(s) return tostring(s) end}) tostring(t)",
        "local co co = function() local c = coroutine.wrap(co) c() end co()",
        "local function f() f() end xpcall(f, f)",
        "local s = string.rep",
        "local function f(...) local r = f(unpack(arg)) return r end f(1, 2, 3)",
    };
    for (const char *s : scripts)
    {
        LuaTestState state;
        LuaRunResult r = state.Run(s);
        EXPECT_NE(r.status, LUA_ERRSYNTAX) << s;
        // the state stays usable after the error
        LuaRunResult after = state.Run("print('alive')");
        EXPECT_EQ(after.output, "alive\n") << s;
    }
}

// The inner f() is a statement, not a return, so it is no tail call and every level keeps its
// frame. The second pcall shows that the full depth is available again after an overflow.
TEST(LuaRobustness, RecursionLimitIsAboutFourThousandFrames)
{
    LuaRunResult r = RunLua("local depth = 0 local function f() depth = depth + 1 f() end\n"
                            "print(pcall(f)) print(depth > 3900 and depth < 4100)\n"
                            "depth = 0 print(pcall(f)) print(depth > 3900 and depth < 4100)\n");
    EXPECT_EQ(r.output,
              "false\ttest (Line 1): stack overflow\ntrue\nfalse\ttest (Line 1): stack overflow\ntrue\n");
}

// A small deterministic generator, so failures can be replayed.
static unsigned NextRandom(unsigned &seed)
{
    // Unsigned arithmetic wraps by definition, so overflow here is harmless. From seed 12345 the
    // first result is 21468, which makes round 0 a chunk of 21468 % 200 = 68 random bytes.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
}

TEST(LuaRobustness, RandomAndMutatedChunksNeverCrash)
{
    const std::string corpus =
        "local t = {1, 2, x = 'y', [3] = {}} for k, v in pairs(t) do print(k, v) end\n"
        "local function f(a, ...) if a then return a .. arg.n else return nil end end\n"
        "while true do break end repeat local z = 1 until z\n"
        "local s = [[long]] .. 'str\\n' --[[ comment ]] -- c\n"
        "t.x = f(1, 2) and not nil or 3 < 4 ; t[1] = -t[2] * 2 / 3 - 1 ^ 2\n"
        "local co = coroutine.wrap(function() coroutine.yield(1) end) co()\n";
    const char alphabet[] = "abcdefxyz()[]{}.,;:=<>~+-*/^'\"\\ \n\t0123456789#%[]";
    unsigned seed = 12345;
    LuaTestState state;
    lua_State *L = state.L();
    for (int round = 0; round < 3000; round++)
    {
        std::string src;
        if (round % 3 == 0)
        {
            size_t n = NextRandom(seed) % 200;
            for (size_t i = 0; i < n; i++)
                src += static_cast<char>(NextRandom(seed) & 0xff);
        }
        else
        {
            src = corpus;
            int edits = 1 + NextRandom(seed) % 8;
            for (int e = 0; e < edits; e++)
            {
                size_t at = NextRandom(seed) % src.size();
                switch (NextRandom(seed) % 3)
                {
                case 0:
                    src.erase(at, 1 + NextRandom(seed) % 5);
                    break;
                case 1:
                    src.insert(at, 1, alphabet[NextRandom(seed) % (sizeof(alphabet) - 1)]);
                    break;
                default:
                    src[at] = alphabet[NextRandom(seed) % (sizeof(alphabet) - 1)];
                    break;
                }
                // An erase can take the last character, and the next edit computes its position
                // modulo src.size(), so the string must not stay empty.
                if (src.empty())
                    src = "x";
            }
        }
        int status = luaL_loadbuffer(L, src.data(), src.size(), "=fuzz");
        if (status == 0)
        {
            // run it with a hook that stops loops that never end
            lua_sethook(
                L, [](lua_State *L, lua_Debug *) { luaL_error(L, "too long"); }, LUA_MASKCOUNT, 100000);
            // Runtime errors are expected from mutated code, so the status is ignored and the
            // settop below drops the message.
            lua_pcall(L, 0, 0, 0);
            lua_sethook(L, nullptr, 0, 0);
        }
        lua_settop(L, 0);
        state.TakeOutput();
    }
    EXPECT_EQ(state.Run("print(1)").output, "1\n");
}

TEST(LuaRobustness, BinaryLookingInputIsRefused)
{
    LuaTestState state;
    lua_State *L = state.L();
    const char bytes[] = "\033Lua\x50\x01\x04";
    EXPECT_EQ(luaL_loadbuffer(L, bytes, sizeof(bytes) - 1, "=bin"), LUA_ERRRUN);
    lua_settop(L, 0);
    // The length is passed explicitly, so the NUL after x = 1 reaches the lexer; read as a C
    // string the chunk would end there and compile.
    const char nul[] = "x = 1\0garbage";
    EXPECT_EQ(luaL_loadbuffer(L, nul, sizeof(nul) - 1, "=nul"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "nul:1: invalid control char near `char(0)'");
    lua_settop(L, 0);
}
