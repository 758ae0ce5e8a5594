// Small helpers the script package tests share: a variable of a given type, and the script
// function "resourceName ( sName )" that answers the running model's relative name.
#pragma once

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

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

// Lua text that makes `trace` in the chunk after it write every value with tostring, so
// that booleans read "true" and "false".
constexpr const char kTraceAsText[] = "local trace = function ( ... ) local t = { } "
                                      "for i = 1, arg.n do t[i] = tostring ( arg[i] ) end "
                                      "_G.trace ( unpack ( t ) ) end ";
