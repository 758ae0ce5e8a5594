// Small helpers the script package tests share: a variable of a given type, and the script
// function "resourceName ( sName )" that answers the running model's relative name.
#pragma once

#include <vector>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/String.h"

inline AIVariable Typed(u8 type)
{
    AIVariable value;
    value.SetType(type);
    return value;
}

// The running model's relative name of the argument, as MakeAIModelResourceName gives it.
inline int ResourceName(lua_State *L)
{
    String name;
    AIScriptAPI::MakeAIModelResourceName(name, String(lua_tostring(L, 1)));
    return AIScriptAPI::PushString(L, name);
}

// byteCount ( s ): the length of a string, zero bytes included (the scripts' string library
// is a package of the engine's, not Lua's).
inline int ByteCount(lua_State *L)
{
    return AIScriptAPI::PushNumber(L, f32(lua_strlen(L, 1)));
}

// Lua text that makes `trace` in the chunk after it write every value with tostring, so
// that booleans read "true" and "false".
constexpr const char kTraceAsText[] = "local trace = function ( ... ) local t = { } "
                                      "for i = 1, arg.n do t[i] = tostring ( arg[i] ) end "
                                      "_G.trace ( unpack ( t ) ) end ";

// record ( ... ): keeps each argument as the float the VM holds (nil as NaN), so that tests
// compare numbers bit for bit; RecordedNumbers is what it kept since the test cleared it.
inline std::vector<float> &RecordedNumbers()
{
    static std::vector<float> values;
    return values;
}
inline int RecordNumbers(lua_State *L)
{
    for (int i = 1; i <= lua_gettop(L); ++i)
        RecordedNumbers().push_back(lua_isnil(L, i) ? __builtin_nanf("") : lua_tonumber(L, i));
    return 0;
}
