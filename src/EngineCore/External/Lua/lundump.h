/* Binary chunks: the loader reached by lua_load for data starting with ESC, and the writer
   behind lua_dump. */
#ifndef QEL_LUNDUMP_H
#define QEL_LUNDUMP_H

#include "lobject.h"
#include "lzio.h"

/* the first bytes of every binary chunk */
#define LUA_SIGNATURE "\033Lua"
/* the chunk format version: 5.0 */
#define LUAC_VERSION 0x50
/* the header's test number; its integer part identifies the number format */
#define LUAC_TESTNUMBER 31415926.535897933
#define LUAC_TESTINTEGER 31415926

Proto *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff);
/* writes `Main' through `w'; returns 0 when the function cannot be written */
int luaU_dump(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data);

#endif
