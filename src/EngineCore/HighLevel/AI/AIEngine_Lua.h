// AIEngine: helpers of the engine's protected Lua work, shared by its Lua and registration
// files.
#pragma once

struct lua_State;

namespace AIEngineLua
{
// Pushes the global `name`; raises a Lua error unless it is a table. Only for code that
// runs inside a protected call.
void PushGlobalTable(lua_State *L, const char *name);
// Logs the error value on top of the stack as a warning on the scripting channel and pops
// it. Runtime errors already carry the location of the chunk that raised them.
void LogAndPopError(lua_State *L);
} // namespace AIEngineLua
