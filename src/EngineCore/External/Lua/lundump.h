/* Binary chunks: the loader reached by lua_load for data starting with ESC, and the writer
   behind lua_dump. */
#ifndef QEL_LUNDUMP_H
#define QEL_LUNDUMP_H

#include "lobject.h"
#include "lzio.h"

/* the first byte of every binary chunk */
#define LUA_SIGNATURE "\033Lua"

Proto *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff);
/* writes `Main' through `w'; returns 0 when the function cannot be written */
int luaU_dump(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data);

#endif
