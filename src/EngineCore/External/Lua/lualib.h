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

/* The string table: len, sub, char, rep, byte, dump, find, gfind and gsub. Each function is
   also reachable on its own, for a script package that lists them among its records. */
#define LUA_STRLIBNAME "string"
LUALIB_OPEN_API int luaopen_string(lua_State *L);
LUALIB_OPEN_API int strlib_len(lua_State *L);
LUALIB_OPEN_API int strlib_sub(lua_State *L);
LUALIB_OPEN_API int strlib_char(lua_State *L);
LUALIB_OPEN_API int strlib_rep(lua_State *L);
LUALIB_OPEN_API int strlib_byte(lua_State *L);
LUALIB_OPEN_API int strlib_dump(lua_State *L);
LUALIB_OPEN_API int strlib_find(lua_State *L);
LUALIB_OPEN_API int strlib_gfind(lua_State *L);
LUALIB_OPEN_API int strlib_gsub(lua_State *L);

#endif
