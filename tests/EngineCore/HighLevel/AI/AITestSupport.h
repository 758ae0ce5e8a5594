// What the AI tests build their models, chunks, packages and plug-ins from.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/AIVariableValues.h"
#include "EngineCore/HighLevel/Scripting/Script.h"

// An error callback for death tests: the child's error lines go to stderr, where the
// expected message is matched.
inline void PrintError(u32, const char *text)
{
    std::fprintf(stderr, "%s\n", text);
}

// A package of the test's own over two small tables.
class TestPackage : public AIScriptPackage
{
  public:
    TestPackage(const char *name, std::vector<AIFunctionRecord> functionRecords,
                std::vector<AIConstantRecord> constantRecords)
        : packageName(name), functions(std::move(functionRecords)), constants(std::move(constantRecords))
    {
    }
    const char *GetName() const override { return packageName; }
    u32 GetFunctionCount() const override { return u32(functions.size()); }
    u32 GetConstantCount() const override { return u32(constants.size()); }
    const AIFunctionRecord *GetFunction(u32 i) const override { return &functions[i]; }
    const AIConstantRecord *GetConstant(u32 i) const override { return &constants[i]; }

    const char *packageName;
    std::vector<AIFunctionRecord> functions;
    std::vector<AIConstantRecord> constants;
};

inline AIFunctionRecord Function(const char *name, lua_CFunction function = nullptr)
{
    return AIFunctionRecord{name, function, "", "", "", 0};
}

inline AIConstantRecord Constant(const char *name, f32 value = 1.0f)
{
    return AIConstantRecord{name, AIConstantRecord::kTypeNumber, value, 0};
}

inline AIConstantRecord TextConstant(const char *name, const char *text)
{
    return AIConstantRecord{name, AIConstantRecord::kTypeString, text, 0};
}

// The compiled bytes of a Lua source, as the pack's chunk files hold them; empty when the
// source does not compile.
inline std::string Compile(const std::string &source, const char *chunkName = "=chunk")
{
    std::string bytes;
    lua_State *L = lua_open();
    if (luaL_loadbuffer(L, source.data(), source.size(), chunkName) == 0)
        lua_dump(
            L,
            [](lua_State *, const void *p, size_t size, void *out) -> int
            {
                static_cast<std::string *>(out)->append(static_cast<const char *>(p), size);
                return 0;
            },
            &bytes);
    lua_close(L);
    return bytes;
}

inline void SetCompiled(Script *script, const std::string &bytes)
{
    script->GetCompiled().Empty(true);
    script->GetCompiled().Append(u32(bytes.size()), bytes.data());
}

// Records every call of a Lua function (C functions left out) while it lives, as
// "<what> <source>:<line defined>": "main =Player_onInit:0", "Lua =Player_onInit:1".
class LuaCallTrace
{
  public:
    explicit LuaCallTrace(lua_State *state) : L(state)
    {
        Calls().clear();
        lua_sethook(L, OnCall, LUA_MASKCALL, 0);
    }
    ~LuaCallTrace() { lua_sethook(L, nullptr, 0, 0); }
    const std::vector<std::string> &Get() const { return Calls(); }

  private:
    static std::vector<std::string> &Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static void OnCall(lua_State *L, lua_Debug *ar)
    {
        if (ar->event != LUA_HOOKCALL || !lua_getinfo(L, "S", ar) || std::string(ar->what) == "C")
            return;
        Calls().push_back(std::string(ar->what) + " " + ar->source + ":" + std::to_string(ar->linedefined));
    }
    lua_State *L;
};

// Reads a global of the state as text ("" when it is not a string or a number).
inline std::string GlobalText(lua_State *L, const char *expression)
{
    std::string chunk = std::string("return ") + expression;
    const int top = lua_gettop(L);
    std::string text;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=probe") == 0 && lua_pcall(L, 0, 1, 0) == 0 &&
        lua_isstring(L, -1))
        text = lua_tostring(L, -1);
    lua_settop(L, top);
    return text;
}

// The Lua type of an expression in the state, LUA_TNONE when it cannot be evaluated.
inline int GlobalType(lua_State *L, const char *expression)
{
    std::string chunk = std::string("return ") + expression;
    const int top = lua_gettop(L);
    int type = LUA_TNONE;
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=probe") == 0 && lua_pcall(L, 0, 1, 0) == 0)
        type = lua_type(L, -1);
    lua_settop(L, top);
    return type;
}
