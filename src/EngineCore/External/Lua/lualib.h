/* Standard libraries of the script VM; the engine opens only the base library. */
#ifndef QEL_LUALIB_H
#define QEL_LUALIB_H

#include "lua.h"

#ifdef __cplusplus
#define LUALIB_OPEN_API extern "C"
#else
#define LUALIB_OPEN_API extern
#endif

#define LUA_COLIBNAME "coroutine"
LUALIB_OPEN_API int luaopen_base(lua_State *L);

#endif
