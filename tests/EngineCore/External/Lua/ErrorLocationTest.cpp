// The location prefix of runtime errors: the AI models' chunk names become "[Handler]",
// "[State]" and "[Function]" forms, other names the plain "(Line n)" form, and errors raised
// in C functions keep their bare message.
#include <gtest/gtest.h>

#include <string>

#include "ChunkTestHelper.h"
#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "LuaTestHelper.h"

namespace
{
int AppendDumped(lua_State *, const void *p, size_t size, void *out)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(p), size);
    return 1;
}

std::string Lines(int blank, const std::string &last)
{
    return std::string(static_cast<size_t>(blank), '\n') + last;
}

const char *const kIndexNil = "attempt to index local `a' (a nil value)";
const std::string kFault = "local a local b = a.x";
} // namespace

TEST(LuaErrorLocation, ChunkNamesGiveTheirForms)
{
    struct Case
    {
        const char *chunkname;
        std::string script;
        std::string error;
    };
    const std::string longModel(250, 'm');
    const Case cases[] = {
        {"Orc_Handler_onInit", Lines(11, kFault),
         std::string("[Handler] Orc.onInit (line 12): ") + kIndexNil},
        {"Orc_State_Idle_onLoop", Lines(2, kFault),
         std::string("[State] Orc.Idle_onLoop (line 3): ") + kIndexNil},
        {"Orc_Function_doIt", kFault, std::string("[Function] Orc.doIt (line 1): ") + kIndexNil},
        // the keyword that comes first wins
        {"Orc_Handler_onEvent_State_x", kFault,
         std::string("[Handler] Orc.onEvent_State_x (line 1): ") + kIndexNil},
        {"Orc_State_Walk_Handler_y", kFault,
         std::string("[State] Orc.Walk_Handler_y (line 1): ") + kIndexNil},
        {"Big_Orc_Function_a_b", kFault, std::string("[Function] Big_Orc.a_b (line 1): ") + kIndexNil},
        // a keyword at the end leaves only the id's closing characters after it
        {"Orc_Handler", kFault, std::string("[Handler] Orc.] (line 1): ") + kIndexNil},
        {"_State_s", kFault, std::string("[State] .s (line 1): ") + kIndexNil},
        // no keyword: the id without its first nine characters
        {nullptr, kFault, std::string("?\"] (Line 1): ") + kIndexNil},
        {"script", Lines(1, kFault), std::string("script\"] (Line 2): ") + kIndexNil},
        {"Orc_handler_onInit", kFault, std::string("Orc_handler_onInit\"] (Line 1): ") + kIndexNil},
        {"=longer name here", kFault, std::string("me here (Line 1): ") + kIndexNil},
        {"@folder/file.lua", kFault, std::string("le.lua (Line 1): ") + kIndexNil},
        // ids shorter than nine characters are kept whole
        {"=short", kFault, std::string("short (Line 1): ") + kIndexNil},
        {"=", kFault, std::string(" (Line 1): ") + kIndexNil},
        // a source text as its own name: cut at its first line
        {"local a local b = a.x\nprint(1)", kFault + "\nprint(1)",
         std::string("local a local b = a.x...\"] (Line 1): ") + kIndexNil},
    };
    for (const Case &c : cases)
    {
        LuaRunResult r = RunLua(c.script, c.chunkname);
        EXPECT_EQ(r.status, LUA_ERRRUN);
        EXPECT_EQ(r.error, c.error) << (c.chunkname ? c.chunkname : "(no name)");
    }
    // a long name is cut inside the id, here before its keyword
    std::string longName = longModel + "_Handler_onInit";
    LuaRunResult r = RunLua(kFault, longName.c_str());
    EXPECT_EQ(r.error, longModel.substr(0, 238) + "...\"] (Line 1): " + kIndexNil);
}

TEST(LuaErrorLocation, ErrorsRaisedInCFunctionsHaveNoPrefix)
{
    // raised by the VM while a C function runs
    EXPECT_EQ(RunLua("rawset({}, nil, 1)", "Orc_Handler_onInit").error, "table index is nil");
    EXPECT_EQ(RunLua("next({}, 'nope')", "Orc_Handler_onInit").error, "invalid key for `next'");
    // luaL_error and error() place their own position, from the function's short source
    EXPECT_EQ(RunLua("\nerror('boom')", "Orc_Handler_onInit").error,
              "[string \"Orc_Handler_onInit\"]:2: boom");
}

TEST(LuaErrorLocation, NestedFunctionsAndCompiledChunksKeepTheirSourceName)
{
    LuaRunResult nested =
        RunLua("local function inner(t)\n  return t.x.y\nend\ninner({})", "Orc_State_Run_onEnter");
    EXPECT_EQ(nested.error, "[State] Orc.Run_onEnter (line 2): attempt to index field `x' (a nil value)");

    // a compiled chunk carries the name it was compiled under, whatever it is loaded as
    LuaTestState state;
    std::string source = Lines(4, kFault);
    ASSERT_EQ(luaL_loadbuffer(state.L(), source.data(), source.size(), "Orc_Handler_onTouch"), 0);
    std::string chunk;
    lua_dump(state.L(), AppendDumped, &chunk);
    lua_pop(state.L(), 1);
    EXPECT_EQ(state.Run(chunk, nullptr).error, std::string("[Handler] Orc.onTouch (line 5): ") + kIndexNil);

    // without line information the line is 0
    ChunkFunction f = CompileToRecord(state.L(), source, "Orc_Handler_onTouch");
    f.lines.clear();
    EXPECT_EQ(state.Run(WriteChunk(f), nullptr).error,
              std::string("[Handler] Orc.onTouch (line 0): ") + kIndexNil);
}
