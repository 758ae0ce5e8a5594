// Binary chunks: the writer's layout, the loader's narrowing of double numbers, byte order,
// every header and record fault with its message, and the verifier that keeps loaded code
// within what the interpreter relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "ChunkTestHelper.h"
#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lopcodes.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "LuaTestHelper.h"

namespace
{
// lua_dump hands over the chunk in pieces, so each call appends. The size is passed on because the
// pieces contain zero bytes.
int AppendToString(lua_State *, const void *p, size_t size, void *out)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(p), size);
    return 1;
}

// Compiles `source' and dumps it; empty when it does not compile.
std::string Dump(lua_State *L, const std::string &source, const char *chunkname = "=x")
{
    std::string out;
    if (luaL_loadbuffer(L, source.data(), source.size(), chunkname) == 0)
        lua_dump(L, AppendToString, &out);
    // The load leaves exactly one value, the function or the error message, so a single pop
    // balances the stack in both cases.
    lua_pop(L, 1);
    return out;
}

struct LoadResult
{
    int status;
    std::string message;
};

// Only loads the chunk and does not run it. The message is copied before the pop, since the string
// may be collected once it is off the stack; it stays empty when the load succeeds.
LoadResult Load(lua_State *L, const std::string &chunk, const char *chunkname = "=x")
{
    LoadResult r;
    r.status = luaL_loadbuffer(L, chunk.data(), chunk.size(), chunkname);
    if (r.status != 0)
        r.message = lua_tostring(L, -1);
    lua_pop(L, 1);
    return r;
}

// Each test gets a fresh fixture and therefore its own Lua state, so globals set by one test can't
// reach another.
class LuaChunk : public ::testing::Test
{
  protected:
    LuaChunk()
    {
        // The programs below call string functions. Clearing the stack afterwards matters because
        // some tests read results from absolute index 1 upwards.
        luaopen_string(state.L());
        lua_settop(state.L(), 0);
    }
    lua_State *L() { return state.L(); }

    LuaTestState state;
};

// Programs that exercise every kind of record and instruction the compiler writes.
const char *const kPrograms[] = {
    "print(0.1, 1e30, -0.5, 3.14159, 16777216, 1/3, 'text', nil, true)",
    "local t = {} for i = 1, 10 do t[i] = i * i end print(t[3], t[10])",
    "local function f(a, ...) return a + arg.n, arg[1] end print(f(1, 2, 3))",
    "local up = 5 local function g(x) up = up + x return up end print(g(1), g(2))",
    "local function outer() local a = 1 return function() a = a + 1 return a end end local h = outer() "
    "print(h(), h())",
    "local s = 'nul\\0inside' print(string.len(s), string.byte(s, 4))",
    "local t = {1, 2, 3, n = 3, ['k'] = 'v'} print(t[1], t.n, t.k)",
    "local function many() return 1, 2, 3 end local t = {many()} local u = {many(), many()} print(t[1], "
    "t[3], u[4])",
    "local x, y = 3, 4 while x > 0 do x = x - 1 end repeat y = y - 1 until y < 2 print(x, y)",
    "local a = nil or false or 'c' local b = 1 and 2 print(a, b, not a, 1 == 1, 2 < 1, 'a' <= 'b')",
    "for k, v in pairs({10}) do print(k, v) end for a1, a2, a3, a4, a5 in next, {7} do print(a1, a2, a5) end",
    "local o = {v = 2} function o:m(x) return self.v * x end print(o:m(21))",
    "local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end print(fact(10))",
    "local function tail(n) if n == 0 then return 'done' end return tail(n - 1) end print(tail(100))",
    "do local c = 0 for i = 10, 1, -2 do c = c + i end print(c) end",
    "print(string.gsub('hello world', '(o)', '[%1]'))",
    "local t = setmetatable({}, {__index = function(t, k) return k .. '!' end}) print(t.x)",
    "print(('a' .. 1 .. 2.5), -(-3), 10 / 4)",
};
} // namespace

TEST_F(LuaChunk, WriterLaysOutTheHeaderAndRecordsOfTheFormat)
{
    std::string chunk = Dump(L(), "local x = 0.25 return x");
    const unsigned char header[] = {0x1B, 'L', 'u', 'a', 0x50, 1, 4, 4, 4, 6, 8, 9, 9, 8};
    // The comparison and the copy below read 14 + 8 = 22 bytes, so a shorter chunk has to stop the
    // test here.
    ASSERT_GT(chunk.size(), sizeof(header) + 8);
    EXPECT_EQ(0, std::memcmp(chunk.data(), header, sizeof(header)));
    // the test number is the float 31415926 widened to a double
    double test;
    // The number starts at offset 14, which is not aligned for a double, so it is copied out
    // rather than read in place.
    std::memcpy(&test, chunk.data() + sizeof(header), 8);
    EXPECT_EQ(test, 31415926.0);

    // The whole chunk is what an independent writer of the layout produces.
    for (const char *program : kPrograms)
    {
        ChunkHeader h;
        h.testNumber = 31415926.0;
        // The program is compiled twice, once for each writer, and the chunks must match byte for
        // byte. A change to the format therefore has to be made in the test helper's writer as
        // well.
        EXPECT_EQ(Dump(L(), program), WriteChunk(CompileToRecord(L(), program), h)) << program;
    }
}

TEST_F(LuaChunk, OwnChunksLoadAgainAndRunAsTheSource)
{
    for (const char *program : kPrograms)
    {
        LuaRunResult fromSource = state.Run(program, "=x");
        // A program that fails from source would make the comparison with its chunk meaningless,
        // so this stops the test instead of going on.
        ASSERT_EQ(fromSource.status, 0) << program << ": " << fromSource.error;
        std::string chunk = Dump(L(), program);
        LuaRunResult fromChunk = state.Run(chunk, "=x");
        EXPECT_EQ(fromChunk.status, 0) << program << ": " << fromChunk.error;
        EXPECT_EQ(fromChunk.output, fromSource.output) << program;
        // widening to double and narrowing back is exact: the reloaded function dumps the same
        ASSERT_EQ(luaL_loadbuffer(L(), chunk.data(), chunk.size(), "=x"), 0);
        std::string again;
        lua_dump(L(), AppendToString, &again);
        // Removes the reloaded function so that the next program starts with an empty stack.
        lua_pop(L(), 1);
        EXPECT_EQ(again, chunk) << program;
    }
}

TEST_F(LuaChunk, DoubleNumbersAreNarrowedToFloat)
{
    // As a 5.0 compiler with double numbers writes them: the exact doubles.
    ChunkFunction f = CompileToRecord(L(), "return 0.1, 123456789.123, 0.001, 1e300");
    // The constants are addressed by index below, which relies on the compiler numbering them in
    // order of first use.
    ASSERT_EQ(f.constants.size(), 4u);
    f.constants[0].number = 0.1;
    f.constants[1].number = 123456789.123;
    f.constants[2].number = 1e-3;
    f.constants[3].number = 1e300;
    // The two calls build separate strings with equal bytes, and the first one lives until the
    // load has returned.
    ASSERT_EQ(luaL_loadbuffer(L(), WriteChunk(f).c_str(), WriteChunk(f).size(), "=x"), 0);
    // Asks for exactly four results, which land at indexes 1 to 4 because the stack was empty
    // before the load.
    ASSERT_EQ(lua_pcall(L(), 0, 4, 0), 0);
    EXPECT_EQ(lua_tonumber(L(), 1), 0.1f);
    // Floats of this size are 8 apart, so both sides become 123456792.
    EXPECT_EQ(lua_tonumber(L(), 2), 123456789.123f);
    EXPECT_EQ(lua_tonumber(L(), 3), 1e-3f);
    // 1e300 is beyond the float range and turns into infinity; the load itself doesn't fail.
    EXPECT_TRUE(std::isinf(lua_tonumber(L(), 4)));
    lua_settop(L(), 0);
}

// The reversal applies to the four-byte integers, sizes and instructions and to the eight-byte
// numbers. Single bytes and string contents keep their order.
TEST_F(LuaChunk, BigEndianChunksLoadWithEveryValueReversed)
{
    for (const char *program : kPrograms)
    {
        ChunkHeader big;
        // This one field also makes WriteChunk store the values big-endian, so the header and the
        // data agree.
        big.byteOrder = 0;
        std::string chunk = WriteChunk(CompileToRecord(L(), program), big);
        LuaRunResult fromSource = state.Run(program, "=x");
        LuaRunResult fromChunk = state.Run(chunk, "=x");
        EXPECT_EQ(fromChunk.status, 0) << program << ": " << fromChunk.error;
        EXPECT_EQ(fromChunk.output, fromSource.output) << program;
    }
    // any byte-order value but 1 means reversed
    ChunkHeader other;
    other.byteOrder = 7;
    EXPECT_EQ(state.Run(WriteChunk(CompileToRecord(L(), "print(2.5)"), other), "=x").output, "2.5\n");
}

// Each case damages one field of an otherwise valid header around a minimal function, so the
// message can only come from that field.
TEST_F(LuaChunk, HeaderFaultsGiveTheirMessages)
{
    struct Case
    {
        std::function<void(ChunkHeader &)> change;
        const char *message;
    };
    // The version byte holds the major number in its high four bits and the minor in its low four:
    // 0x51 reads as 5.1 and 0x40 as 4.0. The entries of sizes are, in order, int, lua_size_t,
    // Instruction, OP, A, B, C and number. 31415928 is the next float above 31415926, so it is the
    // nearest wrong value that survives narrowing.
    const Case cases[] = {
        {[](ChunkHeader &h) { h.signature = "\033Lub"; }, "bad signature in x"},
        {[](ChunkHeader &h) { h.version = 0x51; }, "x too new: read version 5.1; expected at most 5.0"},
        {[](ChunkHeader &h) { h.version = 0x40; }, "x too old: read version 4.0; expected at least 5.0"},
        {[](ChunkHeader &h) { h.sizes[0] = 8; },
         "virtual machine mismatch in x: size of int is 4 but read 8"},
        {[](ChunkHeader &h) { h.sizes[1] = 8; },
         "virtual machine mismatch in x: size of lua_size_t is 4 but read 8"},
        {[](ChunkHeader &h) { h.sizes[2] = 8; },
         "virtual machine mismatch in x: size of Instruction is 4 but read 8"},
        {[](ChunkHeader &h) { h.sizes[3] = 7; }, "virtual machine mismatch in x: size of OP is 6 but read 7"},
        {[](ChunkHeader &h) { h.sizes[4] = 9; }, "virtual machine mismatch in x: size of A is 8 but read 9"},
        {[](ChunkHeader &h) { h.sizes[5] = 8; }, "virtual machine mismatch in x: size of B is 9 but read 8"},
        {[](ChunkHeader &h) { h.sizes[6] = 10; },
         "virtual machine mismatch in x: size of C is 9 but read 10"},
        {[](ChunkHeader &h) { h.sizes[7] = 4; },
         "virtual machine mismatch in x: size of number is 8 but read 4"},
        {[](ChunkHeader &h) { h.testNumber = 31415928.0; }, "unknown number format in x"},
        {[](ChunkHeader &h) { h.testNumber = 3.1415926; }, "unknown number format in x"},
        {[](ChunkHeader &h) { h.testNumber = NAN; }, "unknown number format in x"},
        {[](ChunkHeader &h) { h.testNumber = 1e300; }, "unknown number format in x"},
    };
    for (const Case &c : cases)
    {
        ChunkHeader h;
        c.change(h);
        LoadResult r = Load(L(), WriteChunk(ChunkFunction(), h));
        EXPECT_EQ(r.status, LUA_ERRRUN) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // Only the integer part of the narrowed test number counts.
    ChunkHeader near;
    // Floats between 2^24 and 2^25 are 2 apart, so 31415926.9 narrows to 31415926 and is accepted.
    near.testNumber = 31415926.9;
    EXPECT_EQ(Load(L(), WriteChunk(ChunkFunction(), near)).status, 0);
}

TEST_F(LuaChunk, MessagesNameTheChunk)
{
    std::string bad = WriteChunk(ChunkFunction());
    // Only the last signature byte changes. The first one, which marks the input as binary, has to
    // stay, or the text would go to the compiler instead.
    bad[3] = 'b';
    // A leading '=' or '@' is dropped from the name and a plain name is used as it is. A name that
    // itself starts with the binary mark is replaced by "binary string", and a null name by "?".
    EXPECT_EQ(Load(L(), bad, "=name").message, "bad signature in name");
    EXPECT_EQ(Load(L(), bad, "@folder/file.lub").message, "bad signature in folder/file.lub");
    EXPECT_EQ(Load(L(), bad, "plain").message, "bad signature in plain");
    EXPECT_EQ(Load(L(), bad, bad.c_str()).message, "bad signature in binary string");
    EXPECT_EQ(Load(L(), bad, nullptr).message, "bad signature in ?");
    // loadstring names a chunk after its text: a binary one is a "binary string"; the
    // failure is a load failure without a position
    lua_pushlstring(L(), bad.data(), bad.size());
    lua_setglobal(L(), "chunk");
    EXPECT_EQ(state.Run("print(loadstring(chunk))").output, "nil\tbad signature in binary string\n");
}

TEST_F(LuaChunk, EveryTruncationEndsEarly)
{
    // This program has nested functions, an upvalue and locals, so the cuts also fall inside child
    // records and strings.
    std::string chunk = Dump(L(), kPrograms[4]);
    // Starts at 1 because empty input has no binary mark and would compile as an empty source
    // text. It ends one byte short of the full chunk, which loads.
    for (size_t n = 1; n < chunk.size(); n++)
    {
        LoadResult r = Load(L(), chunk.substr(0, n));
        ASSERT_EQ(r.status, LUA_ERRRUN) << n;
        ASSERT_EQ(r.message, "unexpected end of file in x") << n;
    }
}

TEST_F(LuaChunk, RecordFaultsGiveTheirMessages)
{
    struct Case
    {
        std::function<void(ChunkFunction &)> change;
        const char *message;
    };
    const Case cases[] = {
        {[](ChunkFunction &f) { f.lineDefined = -1; }, "bad integer in x"},
        {[](ChunkFunction &f) {
             f.locals.push_back({"v", -2, 0});
         },
         "bad integer in x"},
        {[](ChunkFunction &f) { f.upvalues.push_back("u"); }, "bad nupvalues in x: read 1; expected 0"},
        {[](ChunkFunction &f)
         {
             // The number of upvalue names must be zero or equal to nups; one name for two
             // upvalues is neither. Zero passes this check, which is why the verifier cases below
             // can set nups without names and still get "bad code".
             ChunkFunction child;
             child.nups = 2;
             child.upvalues = {"a"};
             f.functions.push_back(child);
         },
         "bad nupvalues in x: read 1; expected 2"},
        {[](ChunkFunction &f) {
             // For a type other than number or string the writer emits just the type byte, so the
             // loader has to refuse the type before it reads a value.
             f.constants.push_back({1, 0, ""});
         },
         "bad constant type (1) in x"},
        {[](ChunkFunction &f) {
             f.constants.push_back({5, 0, ""});
         },
         "bad constant type (5) in x"},
        {[](ChunkFunction &f) { f.code.clear(); }, "bad code in x"},
    };
    for (const Case &c : cases)
    {
        ChunkFunction f;
        c.change(f);
        LoadResult r = Load(L(), WriteChunk(f));
        EXPECT_EQ(r.status, LUA_ERRRUN) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
}

TEST_F(LuaChunk, MissingNamesAndSourcesAreFilledIn)
{
    // A main function without a source takes the chunk name; locals and constants without a
    // string become empty strings, so debug information never meets a missing name.
    ChunkFunction f = CompileToRecord(L(), "local a = nil local b = a.x");
    // Makes the writer store a source size of zero, so the name in the expected error can only
    // come from the chunk name given to Run.
    f.hasSource = false;
    for (ChunkFunction::Local &l : f.locals)
        l.name.clear();
    LuaRunResult r = state.Run(WriteChunk(f), "named");
    EXPECT_EQ(r.status, LUA_ERRRUN);
    EXPECT_EQ(r.error, "named\"] (Line 1): attempt to index local `' (a nil value)");
}

TEST_F(LuaChunk, CountsAreCheckedAgainstTheBytesLeft)
{
    // A huge count with nothing behind it ends early without reserving room for it.
    static size_t largest = 0;
    void *oldData;
    lua_AllocHook old = lua_getallochook(&oldData);
    struct Recorder
    {
        static void *Hook(void *ud, void *block, size_t osize, size_t nsize)
        {
            if (nsize > largest)
                largest = nsize;
            // The user data is the earlier hook itself, so each request is recorded and then
            // passed on to the allocator that was in place before.
            lua_AllocHook inner = reinterpret_cast<lua_AllocHook>(ud);
            return inner(nullptr, block, osize, nsize);
        }
    };
    // The recorder is installed only while this state is opened, and the old hook goes back right
    // after. The measurement relies on the state keeping the hook it was opened with.
    lua_setallochook(Recorder::Hook, reinterpret_cast<void *>(old));
    lua_State *L = lua_open();
    lua_setallochook(old, oldData);

    std::string chunk = WriteChunk(ChunkFunction());
    // the offset of the line-info count: header (22), source (4 + 2), line (4), 4 bytes
    const size_t counts = 22 + 6 + 4 + 4;
    // In an empty function the counts follow each other every four bytes: lines, locals, upvalues,
    // constants, functions, code. The one at counts + 8 is left out because an upvalue count that
    // differs from nups is refused with another message.
    for (size_t at : {counts, counts + 4, counts + 12, counts + 16, counts + 20})
    {
        std::string bad = chunk;
        // Little-endian for 0x7FFFFFFF, the largest int. One more would be negative and fail as a
        // bad integer before the remaining length mattered.
        std::memcpy(&bad[at], "\xff\xff\xff\x7f", 4);
        // Forgets earlier allocations, among them those for opening the state, so the limit
        // applies to this load alone.
        largest = 0;
        LoadResult r = Load(L, bad);
        EXPECT_EQ(r.message, "unexpected end of file in x") << at;
        EXPECT_LT(largest, 64u * 1024) << at;
    }
    std::string badString = chunk;
    // A string size is unsigned, so here all bits set is the largest value and not a negative one.
    std::memcpy(&badString[22], "\xff\xff\xff\xff", 4); // the source's size
    EXPECT_EQ(Load(L, badString).message, "unexpected end of file in x");
    lua_close(L);
}

// Every fault gives the same message, so a case should break a single rule; otherwise it can pass
// for the wrong reason. The text in what is the only thing that identifies a failing case.
TEST_F(LuaChunk, VerifierRefusesCodeTheInterpreterCannotRunSafely)
{
    struct Case
    {
        const char *what;
        std::function<void(ChunkFunction &)> change;
    };
    auto code = [](std::initializer_list<uint32_t> list)
    { return [list](ChunkFunction &f) { f.code = list; }; };
    // The cases count on a default frame of two registers: MOVE 0 1 0 is in range and MOVE 0 2 0
    // is not. Jump targets are the index plus one plus the distance. JMP -2 at index 0 gives -1,
    // and JMP 1 gives 2, just past a code of two instructions. CALL 0 3 1 needs the function and
    // two arguments, registers 0 to 2, and RETURN 0 4 0 needs three values, also registers 0 to 2.
    const Case cases[] = {
        {"no code", [](ChunkFunction &f) { f.code.clear(); }},
        {"no final return", code({ABC(OP_MOVE, 0, 1, 0)})},
        {"unknown opcode", code({ABC(40, 0, 0, 0), Return0()})},
        {"register A beyond the frame", code({ABC(OP_LOADNIL, 2, 2, 0), Return0()})},
        {"register B beyond the frame", code({ABC(OP_MOVE, 0, 2, 0), Return0()})},
        {"constant beyond the table", code({ABx(OP_LOADK, 0, 0), Return0()})},
        {"RK constant beyond the table", code({ABC(OP_ADD, 0, 0, MAXSTACK), Return0()})},
        {"global named by a number",
         [](ChunkFunction &f) {
             // The constant exists, so the index is valid and only its type is wrong: a global's
             // name must be a string.
             f.constants.push_back({LUA_TNUMBER, 1, ""});
             f.code = {ABx(OP_GETGLOBAL, 0, 0), Return0()};
         }},
        {"upvalue of a main function", code({ABC(OP_GETUPVAL, 0, 0, 0), Return0()})},
        {"main function with upvalues", [](ChunkFunction &f) { f.nups = 1; }},
        {"jump before the code", code({AsBx(OP_JMP, 0, -2), Return0()})},
        {"jump past the code", code({AsBx(OP_JMP, 0, 1), Return0()})},
        {"for-in preparation jumping away", code({AsBx(OP_TFORPREP, 0, 5), Return0()})},
        {"numeric for beyond the frame", code({AsBx(OP_FORLOOP, 0, -1), Return0()})},
        {"test not followed by a jump", code({ABC(OP_EQ, 0, 0, 0), Return0(), Return0()})},
        {"test whose jump leaves the code", code({ABC(OP_TEST, 0, 0, 0), AsBx(OP_JMP, 0, 5), Return0()})},
        {"bool skipping past the end", code({ABC(OP_LOADBOOL, 0, 1, 1), Return0()})},
        {"call beyond the frame", code({ABC(OP_CALL, 0, 3, 1), Return0()})},
        {"open call with nobody taking its results", code({ABC(OP_CALL, 0, 1, 0), ABC(OP_MOVE, 0, 1, 0), Return0()})},
        {"return beyond the frame", code({ABC(OP_RETURN, 0, 4, 0)})},
        {"concat of a wrong range", code({ABC(OP_CONCAT, 0, 1, 1), Return0()})},
        {"self beyond the frame", code({ABC(OP_SELF, 1, 0, 0), Return0()})},
        {"list beyond the frame", code({ABx(OP_SETLIST, 0, 3), Return0()})},
        {"generic for beyond the frame", code({ABC(OP_TFORLOOP, 0, 0, 1), AsBx(OP_JMP, 0, -2), Return0()})},
        {"huge table size", code({ABC(OP_NEWTABLE, 0, 31 * 8, 0), Return0()})},
        {"closure of a missing function", code({ABx(OP_CLOSURE, 0, 0), Return0()})},
        {"closure without its upvalue descriptions",
         [](ChunkFunction &f) {
             ChunkFunction child;
             // A closure must be followed by one MOVE or GETUPVAL for each upvalue of its
             // function, saying where the upvalue comes from. Here the return stands in that
             // place.
             child.nups = 1;
             f.functions.push_back(child);
             f.code = {ABx(OP_CLOSURE, 0, 0), Return0()};
         }},
        {"closure with a wrong upvalue description",
         [](ChunkFunction &f) {
             ChunkFunction child;
             child.nups = 1;
             f.functions.push_back(child);
             // LOADK sits where the description belongs, and only MOVE and GETUPVAL are valid
             // there.
             f.code = {ABx(OP_CLOSURE, 0, 0), ABx(OP_LOADK, 0, 0), Return0()};
         }},
        {"line information of another length", [](ChunkFunction &f) { f.lines = {1, 2}; }},
        {"frame larger than the limit", [](ChunkFunction &f) { f.maxStackSize = MAXSTACK + 1; }},
        {"parameters beyond the frame",
         [](ChunkFunction &f) {
             // Two parameters fit the default frame of two registers, but the arg table of a
             // vararg function needs a third.
             f.numparams = 2;
             f.isVararg = 1;
         }},
        {"bad nested function",
         [](ChunkFunction &f) {
             ChunkFunction child;
             // The parent is valid by itself, so this fails only if nested functions are verified
             // too.
             child.code = {ABC(OP_MOVE, 0, 0, 0)};
             f.functions.push_back(child);
         }},
    };
    for (const Case &c : cases)
    {
        ChunkFunction f;
        c.change(f);
        LoadResult r = Load(L(), WriteChunk(f));
        EXPECT_EQ(r.status, LUA_ERRRUN) << c.what;
        EXPECT_EQ(r.message, "bad code in x") << c.what;
    }
}

TEST_F(LuaChunk, VerifierAcceptsWhatTheCompilerWrites)
{
    // Shapes at the verifier's limits: many constants (RK operands in registers, method
    // keys in registers), wide generic fors, open calls into constructors and returns.
    std::string manyConstants = "local t = {m = function(self) return 1 end} local x = 0 ";
    // An RK operand has nine bits and constants start at 250, so it reaches constant 511 - 250 =
    // 261 at most. Later constants are loaded into a register first, and so is the method name
    // k299 below. The sum x ends at 44850 + 150 = 45000.
    for (int i = 0; i < 300; i++)
        manyConstants += "x = x + " + std::to_string(i) + ".5 ";
    manyConstants += "t.k299 = t.m local y = t:k299() print(x, y)";
    std::string wideFor = "for ";
    // Builds the names v0 to v59. next returns just two values, so v2 and the rest are nil in the
    // loop.
    for (int i = 0; i < 60; i++)
        wideFor += (i ? ", v" : "v") + std::to_string(i);
    wideFor += " in next, {5} do print(v0, v1, v59) end";
    const std::string programs[] = {manyConstants, wideFor,
                                    "local function f(...) return unpack(arg) end print(f(1, 2, f(3, 4)))",
                                    "local t = {f = print} t.f(1) print(select)"};
    for (const std::string &program : programs)
    {
        LuaRunResult fromSource = state.Run(program, "=x");
        LuaRunResult fromChunk = state.Run(Dump(L(), program), "=x");
        EXPECT_EQ(fromChunk.status, 0) << fromChunk.error;
        EXPECT_EQ(fromChunk.output, fromSource.output);
    }
}

TEST_F(LuaChunk, VerifiedCodeRunsWithinTheVMsLimits)
{
    // A method lookup whose key register holds a number, and a generic for with the widest
    // loop the frame allows, calling a C generator: both stay inside the stack.
    ChunkFunction self;
    // SELF with A = 1 writes registers 1 and 2, so three registers are needed. Its C operand is
    // register 1, which holds the number 7. The compiler itself puts only strings there, and the
    // interpreter must not assume one. The lookup in the empty table gives nil, which is never
    // called.
    self.maxStackSize = 3;
    self.constants = {{LUA_TNUMBER, 7, ""}};
    self.code = {ABC(OP_NEWTABLE, 0, 0, 0), ABx(OP_LOADK, 1, 0), ABC(OP_SELF, 1, 0, 1), Return0()};
    EXPECT_EQ(state.Run(WriteChunk(self), "=x").status, 0);

    ChunkFunction wide;
    wide.maxStackSize = MAXSTACK;
    wide.constants = {{LUA_TSTRING, 0, "next"}};
    // The loop copies the generator and its two arguments above the loop variables, to registers C
    // + 3 to C + 5. With C = 244 that is 247 to 249, the last registers of a 250-register frame.
    int vars = MAXSTACK - 6; // C + 5 < MAXSTACK
    // Registers 0 to 2 receive next, an empty table and nil, and the first jump goes on to
    // TFORLOOP. next returns nil at once, so the loop skips the backward jump and reaches the
    // return.
    wide.code = {ABx(OP_GETGLOBAL, 0, 0),
                 ABC(OP_NEWTABLE, 1, 0, 0),
                 ABC(OP_LOADNIL, 2, 2, 0),
                 AsBx(OP_JMP, 0, 0),
                 ABC(OP_TFORLOOP, 0, 0, vars),
                 AsBx(OP_JMP, 0, -2),
                 Return0()};
    LuaRunResult r = state.Run(WriteChunk(wide), "=x");
    EXPECT_EQ(r.status, 0) << r.error;
}

TEST_F(LuaChunk, NestingDeeperThanTheCompilerAllowsIsRefused)
{
    // Builds from the innermost function outwards. The count starts at 1, so depth includes the
    // main function and nested(1) is a main function alone.
    auto nested = [](int depth)
    {
        ChunkFunction f;
        for (int i = 1; i < depth; i++)
        {
            ChunkFunction parent;
            parent.functions.push_back(std::move(f));
            f = std::move(parent);
        }
        return WriteChunk(f);
    };
    EXPECT_EQ(Load(L(), nested(200)).status, 0);
    EXPECT_EQ(Load(L(), nested(201)).message, "bad code in x");
    // A depth far beyond the limit has to be refused by the same check, before recursion into the
    // records uses up the C stack.
    EXPECT_EQ(Load(L(), nested(5000)).message, "bad code in x");
}

TEST_F(LuaChunk, OnlyLuaFunctionsWithoutUpvaluesDump)
{
    std::string out;
    // Serves here as an arbitrary C function and is not called. A C function has no bytecode, so
    // the dump returns 0 without calling the writer.
    lua_pushcfunction(L(), luaopen_base);
    EXPECT_EQ(lua_dump(L(), AppendToString, &out), 0);
    lua_pop(L(), 1);
    EXPECT_TRUE(out.empty());
    // f fails because it uses the local u as an upvalue, and print because it is a C function. The
    // function passed to string.dump in the second line has neither problem and doubles 21 after
    // reloading.
    LuaRunResult r =
        state.Run("local u = 1 local function f() return u end print(pcall(string.dump, f)) "
                  "print(pcall(string.dump, print)) print(pcall(string.dump))\n"
                  "local g = loadstring(string.dump(function(a) return a * 2 end)) print(g(21))");
    EXPECT_EQ(r.output, "false\tunable to dump given function\n"
                        "false\tunable to dump given function\n"
                        "false\tbad argument #1 to `?' (function expected, got no value)\n"
                        "42\n");
}
