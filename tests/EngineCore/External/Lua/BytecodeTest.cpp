// The compiler's output: the instruction encoding and the code shapes of the 5.0
// compiler, and code that a 5.0 loader's checker accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/ldebug.h"
#include "EngineCore/External/Lua/lopcodes.h"
#include "EngineCore/External/Lua/lstate.h"
#include "EngineCore/External/Lua/lua.h"

namespace
{
// On success the new closure stays on top of the stack and keeps the returned prototype alive, so
// callers finish with the pointer before they clear the stack. On failure the result is null and
// the error message is on top instead, where callers read it with lua_tostring(L, -1).
const Proto *Compile(lua_State *L, const char *source)
{
    if (luaL_loadbuffer(L, source, strlen(source), "=code") != 0)
        return nullptr;
    return clvalue(L->top - 1)->l.p;
}

// Prints the operands in the order A, B, C, although C sits below B in the instruction word. The
// word 0x801B, for example, becomes "RETURN 0 1 0".
std::string Listing(const Proto *p)
{
    std::string out;
    for (int pc = 0; pc < p->sizecode; pc++)
    {
        Instruction i = p->code[pc];
        OpCode op = GET_OPCODE(i);
        out += luaP_opnames[op];
        switch (getOpMode(op))
        {
        case iABC:
            out += " " + std::to_string(GETARG_A(i)) + " " + std::to_string(GETARG_B(i)) + " " +
                   std::to_string(GETARG_C(i));
            break;
        case iABx:
            out += " " + std::to_string(GETARG_A(i)) + " " + std::to_string(GETARG_Bx(i));
            break;
        case iAsBx:
            out += " " + std::to_string(GETARG_A(i)) + " " + std::to_string(GETARG_sBx(i));
            break;
        }
        out += "\n";
    }
    return out;
}

struct ShapeCase
{
    const char *source;
    const char *listing;
};

// In these listings an RK operand of 250 or more is a constant: in "SETTABLE 0 252 253" the key is
// constant 2 ("x") and the value constant 3 (the number 3). Jump distances count from the
// following instruction, so the "JMP 0 -3" at index 3 of the while loop goes to 3 + 1 - 3 = 1, the
// start of the condition. "LOADK 0 1" for -2 shows the folded constant taking index 1, after the
// plain 2.
const ShapeCase kShapes[] = {
    {"local a = 1", "LOADK 0 0\nRETURN 0 1 0\n"},
    {"local a, b = 1", "LOADK 0 0\nLOADNIL 1 1 0\nRETURN 0 1 0\n"},
    {"x = y", "GETGLOBAL 0 1\nSETGLOBAL 0 0\nRETURN 0 1 0\n"},
    {"local t = {1, 2, x = 3}",
     "NEWTABLE 0 2 1\nLOADK 1 0\nLOADK 2 1\nSETTABLE 0 252 253\nSETLIST 0 1\nRETURN 0 1 0\n"},
    {"for i = 1, 10 do end",
     "LOADK 0 0\nLOADK 1 1\nLOADK 2 0\nSUB 0 0 2\nJMP 0 0\nFORLOOP 0 -1\nRETURN 0 1 0\n"},
    {"local a, b if a < b then a = 1 end", "LOADNIL 0 1 0\nLT 0 0 1\nJMP 0 1\nLOADK 0 0\nRETURN 0 1 0\n"},
    {"return f(x)", "GETGLOBAL 0 0\nGETGLOBAL 1 1\nTAILCALL 0 2 0\nRETURN 0 0 0\nRETURN 0 1 0\n"},
    {"local a = b and c", "GETGLOBAL 0 0\nTEST 0 0 0\nJMP 0 1\nGETGLOBAL 0 1\nRETURN 0 1 0\n"},
    {"local a = 1 < 2", "LT 1 250 251\nJMP 0 1\nLOADBOOL 0 0 1\nLOADBOOL 0 1 0\nRETURN 0 1 0\n"},
    {"local t = {f()}", "NEWTABLE 0 1 0\nGETGLOBAL 1 0\nCALL 1 1 0\nSETLISTO 0 0\nRETURN 0 1 0\n"},
    {"for k, v in t do end",
     "GETGLOBAL 0 0\nLOADNIL 1 3 0\nTFORPREP 0 0\nTFORLOOP 0 0 1\nJMP 0 -2\nRETURN 0 1 0\n"},
    {"local x = -2", "LOADK 0 1\nRETURN 0 1 0\n"},
    {"local a local function f() return a end", "LOADNIL 0 0 0\nCLOSURE 1 0\nMOVE 0 0 0\nRETURN 0 1 0\n"},
    {"local s = a .. b .. c", "GETGLOBAL 0 0\nGETGLOBAL 1 1\nGETGLOBAL 2 2\nCONCAT 0 0 2\nRETURN 0 1 0\n"},
    {"while x do end", "JMP 0 0\nGETGLOBAL 0 0\nTEST 0 0 1\nJMP 0 -3\nRETURN 0 1 0\n"},
};
} // namespace

// The first expected word splits into B = 1 shifted by 15, which is 0x8000, and opcode 27, which
// is 0x1B.
TEST(LuaBytecode, InstructionFieldsAreTheFiveZeroLayout)
{
    // OP in bits 0-5, C in 6-14, B in 15-23, A in 24-31
    EXPECT_EQ(CREATE_ABC(OP_RETURN, 0, 1, 0), 0x801Bu);
    EXPECT_EQ(CREATE_ABC(OP_ADD, 3, 250, 7), (3u << 24) | (250u << 15) | (7u << 6) | 12u);
    EXPECT_EQ(CREATE_ABx(OP_LOADK, 1, 0x3FFFF), (1u << 24) | (0x3FFFFu << 6) | 1u);
    // A signed jump distance shares the 18 bits of Bx and is stored with 131071 added, so -1 is
    // kept as 131070.
    Instruction j = CREATE_ABx(OP_JMP, 0, 0);
    SETARG_sBx(j, -1);
    EXPECT_EQ(GETARG_Bx(j), 131070);
    EXPECT_EQ(GETARG_sBx(j), -1);
    // Opcode numbers are part of the chunk format, so adding or removing an opcode must fail here.
    EXPECT_EQ(NUM_OPCODES, 35);
}

TEST(LuaBytecode, CodeShapesOfTheFiveZeroCompiler)
{
    lua_State *L = lua_open();
    for (const ShapeCase &c : kShapes)
    {
        const Proto *p = Compile(L, c.source);
        // Stops the test before Listing would dereference a null prototype, while the error
        // message is still on the stack.
        ASSERT_NE(p, nullptr) << c.source << ": " << lua_tostring(L, -1);
        EXPECT_EQ(Listing(p), c.listing) << c.source;
        // Even code that only touches register 0, such as "x = y", has to reserve two registers.
        EXPECT_GE(p->maxstacksize, 2) << c.source;
        // Drops the closure, after which p must no longer be used.
        lua_settop(L, 0);
    }
    lua_close(L);
}

// A vararg function collects its extra arguments in a hidden local named arg, placed right after
// the declared parameters. Here a is register 0 and arg register 1, so "RETURN 1 2 0" returns B -
// 1 = 1 value starting at register 1. numparams still counts only a.
TEST(LuaBytecode, VarargFunctionsDeclareArg)
{
    lua_State *L = lua_open();
    const Proto *p = Compile(L, "local function f(a, ...) return arg end");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->sizep, 1);
    const Proto *f = p->p[0];
    EXPECT_EQ(f->numparams, 1);
    EXPECT_EQ(f->is_vararg, 1);
    EXPECT_STREQ(getstr(f->locvars[1].varname), "arg");
    EXPECT_EQ(Listing(f), "RETURN 1 2 0\nRETURN 0 1 0\n");
    lua_close(L);
}

// The corpus is compiled and checked but not run, so undefined globals such as f, g and h do no
// harm. A new entry only has to compile.
TEST(LuaBytecode, CompiledCodePassesTheLoaderChecks)
{
    const char *corpus[] = {
        "local t = {} for i = 1, 100 do t[i] = i * 2 end for k, v in pairs(t) do t[k] = nil end",
        "local function f(a, b, ...) local x, y = a or b, a and b if x == y then return f(b, a) end return "
        "arg.n, x < y, not x end",
        "local o = {} function o:m(x) return self, x end o:m(1) local s = 'a' .. 1 .. o.m(o, 2)",
        "local a, b, c = 1 a, b.c, c = b, a, a while a do repeat a = a - 1 until a < 0 break end",
        "local function outer() local u = 0 return function() u = u + 1 local function inner() return u end "
        "return inner end end",
        "local t = {1, 2, 3, f(), g(), [h()] = 1, x = {y = {z = 'w'}}} return t, unpack(t)",
        "local x = -(-1) local y = not not nil local z = 1 ~= 2 and 3 >= 4 or 5 <= 6 return x ^ y",
        "if a then elseif b then else end do local q = 1 end for i = 10, 1, -1 do if i == 5 then break end "
        "end",
    };
    lua_State *L = lua_open();
    for (const char *src : corpus)
    {
        const Proto *p = Compile(L, src);
        ASSERT_NE(p, nullptr) << src << ": " << lua_tostring(L, -1);
        EXPECT_TRUE(luaG_checkcode(p)) << src;
        lua_settop(L, 0);
    }
    // a big constructor flushes every 32 items and keeps its constants in range
    std::string big = "local t = {";
    // 300 items are more than a frame of 250 registers can hold at once, so this compiles only
    // because items are stored in batches: nine of 32 and a last one of 12. Every string is
    // different, which also gives 300 separate constants.
    for (int i = 0; i < 300; i++)
        big += "'s" + std::to_string(i) + "', ";
    big += "}";
    const Proto *p = Compile(L, big.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(luaG_checkcode(p));
    lua_close(L);
}
