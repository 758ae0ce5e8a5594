// The C API and the auxiliary library as engine code uses them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"
#include "LuaTestHelper.h"

// Positive indices count from the bottom of the stack, starting at 1, and negative ones from the
// top, so -1 is the last value pushed. The comments beside the calls show the whole stack after
// each step.
TEST(LuaApi, StackManipulation)
{
    lua_State *L = lua_open();
    for (int i = 1; i <= 5; i++)
        lua_pushnumber(L, (lua_Number)i);
    EXPECT_EQ(lua_gettop(L), 5);
    lua_remove(L, 1); // 2 3 4 5
    lua_insert(L, 1); // 5 2 3 4
    lua_pushnumber(L, 9);
    // Pops the 9 and writes it over the 2 in slot 2, so the stack is no taller than before the
    // push.
    lua_replace(L, 2);    // 5 9 3 4
    lua_pushvalue(L, -1); // 5 9 3 4 4
    EXPECT_EQ(lua_tonumber(L, 1), 5);
    EXPECT_EQ(lua_tonumber(L, 2), 9);
    EXPECT_EQ(lua_tonumber(L, -1), 4);
    lua_settop(L, 2);
    EXPECT_EQ(lua_gettop(L), 2);
    // Cutting to 2 dropped the old values, and growing again fills slots 3 and 4 with nil.
    lua_settop(L, 4);
    EXPECT_TRUE(lua_isnil(L, 4));
    // A slot above the top has no value at all, which is a different answer from the nil in slot
    // 4.
    EXPECT_EQ(lua_type(L, 10), LUA_TNONE);
    EXPECT_STREQ(lua_typename(L, LUA_TNONE), "no value");
    EXPECT_EQ(lua_checkstack(L, 100), 1);
    // A request for too many slots is refused with 0 and raises no error, so callers have to look
    // at the result.
    EXPECT_EQ(lua_checkstack(L, 5000), 0);
    lua_close(L);
}

// Number text is "%g" of the float: whole numbers below a million take a short way in the
// VM, so the values around its edges (sign, zero, a million, fractions) are checked against
// the C library's own text.
TEST(LuaApi, NumberTextIsPercentG)
{
    // The last value, 2^24 + 1, does not fit a float and is stored as 16777216. The expected text
    // is made from the stored float, so both sides see the same number.
    const float values[] = {0.0f,       -0.0f,          1.0f,       -1.0f,      7.0f,       -42.0f,
                            10.0f,      65536.0f,       999999.0f,  -999999.0f, 1000000.0f, -1000000.0f,
                            1234567.0f, 0.5f,           -0.25f,     123456.5f,  999999.5f,  1e-3f,
                            3.0e9f,     -2147483648.0f, 16777217.0f};
    lua_State *L = lua_open();
    for (float value : values)
    {
        char expected[64];
        snprintf(expected, sizeof(expected), "%g", double(value));
        lua_pushnumber(L, value);
        EXPECT_STREQ(lua_tostring(L, -1), expected) << "value " << double(value);
        lua_pop(L, 1);
    }
    // a literal -0 folds to the constant 0
    LuaRunResult r = RunLua("print(-0, 0, 999999, 1000000, -12, 2.5, 100000 + 0.5)");
    // "%g" keeps six significant digits: 1000000 becomes 1e+06, and 100000.5, halfway between two
    // six-digit values, rounds to the even 100000.
    EXPECT_EQ(r.output, "0\t0\t999999\t1e+06\t-12\t2.5\t100000\n");
    lua_close(L);
}

// Each value stays in its slot, so the indices 1 to 4 follow the order of the pushes.
TEST(LuaApi, ConversionsInPlace)
{
    lua_State *L = lua_open();
    lua_pushnumber(L, 12.5f);
    // True for a number too, since it can be converted; lua_type tells the two apart.
    EXPECT_TRUE(lua_isstring(L, 1));
    EXPECT_STREQ(lua_tostring(L, 1), "12.5");
    EXPECT_EQ(lua_type(L, 1), LUA_TSTRING); // converted in its slot
    lua_pushstring(L, " 0x1A ");
    EXPECT_TRUE(lua_isnumber(L, 2));
    // Spaces around the digits are skipped and the hexadecimal prefix is understood: 1 * 16 + 10 =
    // 26.
    EXPECT_EQ(lua_tonumber(L, 2), 26);
    lua_pushlstring(L, "a\0b", 3);
    EXPECT_EQ(lua_strlen(L, 3), 3u);
    // Text that is no number also gives 0, so only lua_isnumber tells a failed conversion from a
    // real zero. The length of 3 shows that the embedded zero byte does not end the string.
    EXPECT_EQ(lua_tonumber(L, 3), 0);
    EXPECT_FALSE(lua_isnumber(L, 3));
    lua_pushboolean(L, 7);
    // Any nonzero int is stored as true and read back as 1; the empty slot 99 below counts as
    // false.
    EXPECT_EQ(lua_toboolean(L, 4), 1);
    EXPECT_EQ(lua_toboolean(L, 99), 0);
    lua_pushstring(L, nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_close(L);
}

TEST(LuaApi, PushFormattedString)
{
    lua_State *L = lua_open();
    // "%f" is written as Lua writes numbers, so 2.5 and not 2.500000, and the unknown "%x" is
    // copied as it stands and takes no argument.
    const char *s = lua_pushfstring(L, "%s=%d %f %c %% %x", "n", 42, 2.5, 'z');
    EXPECT_STREQ(s, "n=42 2.5 z % %x");
    lua_close(L);
}

TEST(LuaApi, TablesAndMetatables)
{
    lua_State *L = lua_open();
    lua_newtable(L);
    lua_pushstring(L, "k");
    lua_pushnumber(L, 1);
    // Takes the key from below the value and pops both, which leaves the table alone in slot 1 for
    // the calls that follow.
    lua_settable(L, 1);
    lua_pushnumber(L, 2);
    lua_rawseti(L, 1, 1);
    lua_rawgeti(L, 1, 1);
    EXPECT_EQ(lua_tonumber(L, -1), 2);
    lua_pop(L, 1);
    int count = 0;
    // A nil key starts the traversal. Each lua_next pops a key and pushes the next pair; at the
    // end it pushes nothing, so the stack is back to the table alone.
    lua_pushnil(L);
    while (lua_next(L, 1))
    {
        count++;
        // Drops the value but leaves the key, which the next lua_next needs to find its place.
        lua_pop(L, 1);
    }
    // The two entries are "k" = 1 and [1] = 2.
    EXPECT_EQ(count, 2);
    // With no metatable the call returns 0 and pushes nothing, so there is nothing to pop here,
    // unlike after the successful call below.
    EXPECT_EQ(lua_getmetatable(L, 1), 0);
    lua_newtable(L);
    EXPECT_EQ(lua_setmetatable(L, 1), 1);
    EXPECT_EQ(lua_getmetatable(L, 1), 1);
    lua_pop(L, 1);
    lua_pushnumber(L, 1);
    lua_newtable(L);
    EXPECT_EQ(lua_setmetatable(L, -2), 0); // numbers take no metatable
    lua_close(L);
}

TEST(LuaApi, UserdataTypesAndRegistry)
{
    lua_State *L = lua_open();
    EXPECT_EQ(luaL_newmetatable(L, "Vec"), 1);
    // The second call finds the name taken and returns 0, but still pushes the existing table,
    // hence the lua_settop to clear both.
    EXPECT_EQ(luaL_newmetatable(L, "Vec"), 0);
    lua_settop(L, 0);
    float *v = static_cast<float *>(lua_newuserdata(L, sizeof(float) * 4));
    ASSERT_NE(v, nullptr);
    // Aligned for a double, which is stricter than the four floats need, because userdata may hold
    // any type.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % alignof(double), 0u);
    luaL_getmetatable(L, "Vec");
    lua_setmetatable(L, 1);
    EXPECT_EQ(luaL_checkudata(L, 1, "Vec"), v);
    // A metatable of another name gives null and raises no error, so C functions must test the
    // result themselves.
    EXPECT_EQ(luaL_checkudata(L, 1, "Other"), nullptr);
    lua_pushnumber(L, 5);
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    EXPECT_EQ(ref, 3); // the first reference after the reserved ones
    lua_getref(L, ref);
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    // Frees reference 3, and the next luaL_ref hands the same number out again; a reference must
    // not be used after this call.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 6);
    EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), ref); // reused
    lua_pushnil(L);
    // Nil is not stored: it gets this shared constant in place of a slot of its own.
    EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), LUA_REFNIL);
    lua_close(L);
}

// Adds its two upvalues to its argument: with 1 and 2 bound, add3(10) gives 1 + 2 + 10 = 13. A
// wrong argument raises inside luaL_checknumber, and nothing after that runs.
static int AddUpvalues(lua_State *L)
{
    lua_Number sum = lua_tonumber(L, lua_upvalueindex(1)) + lua_tonumber(L, lua_upvalueindex(2));
    lua_pushnumber(L, sum + luaL_checknumber(L, 1));
    // The closure was made with two upvalues, so the third index is valid to ask about but holds
    // nothing.
    EXPECT_EQ(lua_type(L, lua_upvalueindex(3)), LUA_TNONE);
    return 1;
}

TEST(LuaApi, CallsClosuresAndErrors)
{
    LuaTestState state;
    lua_State *L = state.L();
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    // Pops both numbers into the closure; the one pushed first becomes upvalue 1.
    lua_pushcclosure(L, AddUpvalues, 2);
    lua_setglobal(L, "add3");
    LuaRunResult r = state.Run("print(add3(10)) print(pcall(add3, 'x'))");
    EXPECT_EQ(r.output, "13\nfalse\tbad argument #1 to `add3' (number expected, got string)\n");

    // lua_pcall with a message handler on the stack
    lua_settop(L, 0);
    luaL_loadbuffer(L, "function h(m) return 'H(' .. m .. ')' end",
                    strlen("function h(m) return 'H(' .. m .. ')' end"), "=h");
    // Running the chunk is what defines the global h; loading alone only compiles it.
    lua_call(L, 0, 0);
    lua_getglobal(L, "h");
    luaL_loadbuffer(L, "local x = nil + 1", strlen("local x = nil + 1"), "=chunk");
    // The last argument is the stack index of the handler. h was pushed onto an empty stack and so
    // sits in slot 1, under the chunk; what it returns replaces the original message.
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "H(chunk (Line 1): attempt to perform arithmetic on a nil value)");
    lua_settop(L, 0);

    // a handler that is not a function
    lua_pushnumber(L, 1);
    luaL_loadbuffer(L, "error('x')", strlen("error('x')"), "=chunk");
    // Slot 1 holds a number, which cannot be called, so the 'x' is lost and a fixed message and a
    // status of its own take its place.
    EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
    EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
    lua_settop(L, 0);

    // results of a call
    luaL_loadbuffer(L, "return 1, 2, 3", strlen("return 1, 2, 3"), "=r");
    // LUA_MULTRET keeps all three results, while the lua_call below asks for one and the other two
    // are dropped.
    EXPECT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
    EXPECT_EQ(lua_gettop(L), 3);
    lua_settop(L, 0);
    luaL_loadbuffer(L, "return 1, 2, 3", strlen("return 1, 2, 3"), "=r");
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
}

// lua_cpcall passes its pointer as light userdata in slot 1. lua_error raises the value on top of
// the stack and does not come back; the return only suits the signature.
static int CpcallBody(lua_State *L)
{
    EXPECT_EQ(*static_cast<int *>(lua_touserdata(L, 1)), 7);
    lua_pushstring(L, "from cpcall");
    return lua_error(L);
}

TEST(LuaApi, ProtectedCCallAndConcat)
{
    lua_State *L = lua_open();
    int value = 7;
    EXPECT_EQ(lua_cpcall(L, CpcallBody, &value), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "from cpcall");
    lua_settop(L, 0);
    // Joining no values pushes an empty string. It stays on the stack and is the first of the
    // three values joined below, with 1 and "x".
    lua_concat(L, 0);
    EXPECT_STREQ(lua_tostring(L, -1), "");
    lua_pushnumber(L, 1);
    lua_pushstring(L, "x");
    lua_concat(L, 3);
    EXPECT_STREQ(lua_tostring(L, -1), "1x");
    lua_close(L);
}

namespace
{
// Guards destroyed so far. It is global to the file, so the test sets it to zero before it runs
// the script.
int g_guardsLeft = 0;

// Counts its own destruction: an error raised while one is alive must unwind past it.
struct ScopeGuard
{
    ~ScopeGuard() { g_guardsLeft++; }
};

// A C function that owns an object with a destructor, calls back into Lua (which may raise
// an error through it) and raises one itself when its argument says so.
int GuardedCall(lua_State *L)
{
    ScopeGuard guard;
    std::string owned = "owned text that lives on the heap, past the small-string buffer";
    if (lua_isfunction(L, 1))
    {
        lua_pushvalue(L, 1);
        // This call is not protected: an error in the callback leaves this frame at once, so guard
        // and owned are destroyed and the error below is not raised.
        lua_call(L, 0, 0);
    }
    return luaL_error(L, "raised with %d bytes held", int(owned.size()));
}
} // namespace

// Errors cross C++ frames of C functions, nested protected calls and coroutines: each frame's
// objects are destroyed, each error reaches the innermost protected call with its message
// and status, and the state works afterwards (ASan sees the owned strings freed).
TEST(LuaApi, ErrorsUnwindThroughCFunctionsDestroyingTheirObjects)
{
    LuaTestState state;
    lua_register(state.L(), "guarded", GuardedCall);
    g_guardsLeft = 0;
    // The last line calls guarded outside any pcall, so its error ends the script and comes back
    // in r.status and r.error.
    LuaRunResult r = state.Run("print(pcall(guarded))\n"
                               "print(pcall(guarded, function() error('inner', 0) end))\n"
                               "print(pcall(guarded, function() print(pcall(guarded)) end))\n"
                               "local co = coroutine.create(function() guarded() end)\n"
                               "print(coroutine.resume(co))\n"
                               "print(coroutine.status(co))\n"
                               "guarded()\n");
    EXPECT_EQ(r.status, LUA_ERRRUN);
    EXPECT_EQ(r.error, "test:7: raised with 63 bytes held");
    // The third line prints its nested pcall first, then the error of the outer call. A position
    // such as "test:4:" appears only when Lua code called guarded; pcall is a C function and has
    // no line. The level 0 given to error keeps 'inner' bare.
    EXPECT_EQ(r.output, "false\traised with 63 bytes held\n"
                        "false\tinner\n"
                        "false\traised with 63 bytes held\n"
                        "false\traised with 63 bytes held\n"
                        "false\ttest:4: raised with 63 bytes held\n"
                        "dead\n");
    // One guard for each of the first two lines, two for the nested calls of the third, one in the
    // coroutine and one in the last line: 1 + 1 + 2 + 1 + 1 = 6.
    EXPECT_EQ(g_guardsLeft, 6);
    EXPECT_EQ(state.Run("print(1 + 1)").output, "2\n");
}

namespace
{
struct ChunkPieces
{
    // The list ends with a null pointer, which leaves room for three pieces of text.
    const char *pieces[4];
    int next;
    bool sawNullState;
};

// Hands out one piece per call and returns null at the end of the list, which tells lua_load that
// the text is over. It must not use L, which is null here.
const char *PieceReader(lua_State *L, void *data, size_t *size)
{
    ChunkPieces *p = static_cast<ChunkPieces *>(data);
    if (L == nullptr)
        p->sawNullState = true;
    const char *piece = p->pieces[p->next];
    if (piece == nullptr)
        return nullptr;
    p->next++;
    *size = strlen(piece);
    return piece;
}
} // namespace

TEST(LuaApi, LoadThroughAReader)
{
    LuaTestState state;
    lua_State *L = state.L();
    ChunkPieces p = {{"print('a", "b') pr", "int(1)", nullptr}, 0, false};
    // The pieces are cut inside a string and inside a name, and must join to print('ab') print(1)
    // as if read at once.
    ASSERT_EQ(lua_load(L, PieceReader, &p, nullptr), 0);
    EXPECT_TRUE(p.sawNullState);
    lua_call(L, 0, 0);
    EXPECT_EQ(state.TakeOutput(), "ab\n1\n");
    // an unnamed chunk is called "?"
    ChunkPieces bad = {{"x = = 1", nullptr}, 0, false};
    EXPECT_EQ(lua_load(L, PieceReader, &bad, nullptr), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(L, -1), "[string \"?\"]:1: unexpected symbol near `='");
    lua_settop(L, 0);
    // binary chunks are recognized by their first byte
    EXPECT_EQ(luaL_loadbuffer(L, "\033Lua", strlen("\033Lua"), "bin"), LUA_ERRRUN);
    lua_settop(L, 0);
    // lua_dump refuses what it cannot write
    lua_pushcfunction(L, CpcallBody);
    // Here 0 means that nothing was written. A C function has no bytecode to dump, so the null
    // writer is not called.
    EXPECT_EQ(lua_dump(L, nullptr, nullptr), 0);
    lua_settop(L, 0);
}

TEST(LuaApi, DebugInterface)
{
    LuaTestState state;
    lua_State *L = state.L();
    luaL_loadbuffer(
        L, "function outer(a)\n local b = a * 2\n return inner(b)\nend\nfunction inner(x) return probe() end",
        strlen("function outer(a)\n local b = a * 2\n return inner(b)\nend\nfunction inner(x) return probe() "
               "end"),
        "@script.lua");
    lua_call(L, 0, 0);
    // Static because a lambda passed as a C function cannot capture locals. It outlives the test,
    // so it is cleared before use.
    static std::string seen;
    seen.clear();
    lua_register(L, "probe",
                 [](lua_State *L) -> int
                 {
                     lua_Debug ar;
                     // Level 0 is probe itself and higher levels are its callers; lua_getstack
                     // returns 0 once past the outermost one.
                     for (int level = 0; lua_getstack(L, level, &ar); level++)
                     {
                         lua_getinfo(L, "nSl", &ar);
                         seen += std::string(ar.what) + ":" + ar.short_src + ":" +
                                 std::to_string(ar.currentline) + ":" + (ar.name ? ar.name : "-") + "\n";
                     }
                     return 0;
                 });
    LuaRunResult r = state.Run("outer(3)", "=main");
    EXPECT_EQ(r.status, 0) << r.error;
    // inner was reached by a tail call: its name comes from the globals that hold it
    EXPECT_EQ(seen, "C:[C]:-1:probe\n"
                    "Lua:script.lua:5:inner\n"
                    "tail:(tail call):-1:\n"
                    "main:main:1:-\n");
}

TEST(LuaApi, AllocationHookSeesExactSizes)
{
    LuaTestAllocator alloc;
    lua_State *L = alloc.Open();
    ASSERT_NE(L, nullptr);
    // Growing tables, longer and longer strings, suspended coroutines and a full collection make
    // the state allocate, resize and free blocks of many sizes.
    const char *script =
        "local t = {} for i = 1, 500 do t[i] = tostring(i) .. 'x' t['k' .. i] = {i} end\n"
        "local s = '' for i = 1, 100 do s = s .. i end\n"
        "local co = coroutine.wrap(function() for i = 1, 10 do coroutine.yield(i) end end) co() co()\n"
        "collectgarbage()\n";
    ASSERT_EQ(luaL_loadbuffer(L, script, strlen(script), "=alloc"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_close(L);
    // Checked after lua_close, so the frees made while closing count too and a block still listed
    // is a leak.
    EXPECT_FALSE(alloc.sizeMismatch);
    EXPECT_TRUE(alloc.blocks.empty());
}

TEST(LuaApi, AllocationFailuresAreReportedNotFatal)
{
    const char *script =
        "local t = {} for i = 1, 200 do t[i] = {tostring(i)} t['k' .. i] = function() return i end end\n"
        "local s = '' for i = 1, 50 do s = s .. i end\n"
        "local co = coroutine.wrap(function() coroutine.yield(1) end) co()\n"
        "collectgarbage()\n";
    int memErrors = 0;
    // Moves the point of failure through the life of the state in steps of 7, from 0 to 1498,
    // which makes 215 runs. Early failures hit lua_open, later ones the loading or running of the
    // script.
    for (long failAfter = 0; failAfter < 1500; failAfter += 7)
    {
        LuaTestAllocator alloc;
        alloc.failAfter = failAfter;
        lua_setallochook(LuaTestAllocator::Hook, &alloc);
        lua_State *L = lua_open();
        // Cleared at once, even when opening failed, so that no later state calls into an alloc
        // that has gone out of scope. The open state keeps using its own hook, which the block
        // checks after lua_close rely on.
        lua_setallochook(nullptr, nullptr);
        if (L == nullptr)
        {
            // A state that fails halfway through opening has to give back what it had already
            // taken, as there is nothing for the caller to close.
            EXPECT_TRUE(alloc.blocks.empty());
            continue;
        }
        int status = luaL_loadbuffer(L, script, strlen(script), "=mem");
        if (status == 0)
            status = lua_pcall(L, 0, 0, 0);
        if (status == LUA_ERRMEM)
        {
            memErrors++;
            EXPECT_STREQ(lua_tostring(L, -1), "not enough memory");
        }
        // Lifts the limit before closing, so that the checks below see a normal shutdown after the
        // failure.
        alloc.failAfter = -1;
        lua_close(L);
        EXPECT_FALSE(alloc.sizeMismatch) << failAfter;
        EXPECT_TRUE(alloc.blocks.empty()) << failAfter;
    }
    // Guards the test itself: without it, a sweep that failed only in lua_open, or not at all,
    // would still pass.
    EXPECT_GT(memErrors, 10);
}

TEST(LuaApi, RealPrintWritesToStdout)
{
    lua_State *L = lua_open();
    // Registers the library's own print, which writes to the C stdout, so the output has to be
    // caught at the process level.
    luaopen_base(L);
    testing::internal::CaptureStdout();
    const char *script = "print(1, 'two', nil) print()";
    luaL_loadbuffer(L, script, strlen(script), "=p");
    int status = lua_pcall(L, 0, 0, 0);
    // Pushes out text still held in the stdio buffer, which the capture would otherwise miss.
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "1\ttwo\tnil\n\n");
    lua_close(L);
}

TEST(LuaApi, LocalsAndUpvaluesThroughTheDebugInterface)
{
    LuaTestState state;
    lua_State *L = state.L();
    static std::string seen;
    seen.clear();
    lua_register(L, "look",
                 [](lua_State *L) -> int
                 {
                     lua_Debug ar;
                     // Level 1 is the function that called look, here the main chunk; level 0
                     // would be look itself.
                     lua_getstack(L, 1, &ar);
                     for (int n = 1;; n++)
                     {
                         // Pushes the value along with returning the name, so each turn of the
                         // loop pops one. Past the last live local it returns null and pushes
                         // nothing; up and f are not declared yet at the call, so only a and b are
                         // seen.
                         const char *name = lua_getlocal(L, &ar, n);
                         if (name == nullptr)
                             break;
                         seen += std::string(name) + "=" + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?") +
                                 ";";
                         lua_pop(L, 1);
                     }
                     lua_pushnumber(L, 99);
                     // Pops the 99 into the caller's first local, which is why the script then
                     // prints 99, although a=1 was recorded before.
                     EXPECT_STREQ(lua_setlocal(L, &ar, 1), "a");
                     return 0;
                 });
    LuaRunResult r = state.Run("local a, b = 1, 'two' look() print(a)\n"
                               "local up = 5 local function f() return up end\n"
                               "upfn = f");
    EXPECT_EQ(r.output, "99\n");
    EXPECT_EQ(seen, "a=1;b=two;");
    lua_getglobal(L, "upfn");
    EXPECT_STREQ(lua_getupvalue(L, -1, 1), "up");
    EXPECT_EQ(lua_tonumber(L, -1), 5);
    lua_pop(L, 1);
    lua_pushnumber(L, 6);
    // The new value lies on top, so the function is now at -2; the call pops the value and the
    // function is on top again.
    EXPECT_STREQ(lua_setupvalue(L, -2, 1), "up");
    // The function has one upvalue. Nothing is pushed for a missing one, so the lua_call below
    // still finds the function on top.
    EXPECT_EQ(lua_getupvalue(L, -1, 2), nullptr);
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tonumber(L, -1), 6);
    lua_settop(L, 0);
}

// With no protected call around it, lua_error runs the panic function, and when that returns Lua
// ends the process with EXIT_FAILURE. EXPECT_EXIT runs the block in a child process, so the test
// program survives, and matches the text against the child's stderr.
TEST(LuaApiDeathTest, UnprotectedErrorsCallThePanicFunction)
{
    EXPECT_EXIT(
        {
            lua_State *L = lua_open();
            lua_atpanic(L,
                        [](lua_State *L) -> int
                        {
                            fprintf(stderr, "panic: %s\n", lua_tostring(L, -1));
                            return 0;
                        });
            lua_pushstring(L, "unprotected");
            lua_error(L);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "panic: unprotected");
}
