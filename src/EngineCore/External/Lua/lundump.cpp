// Binary chunks. The engine's reader and writer of compiled chunks (8-byte numbers in a
// float VM, checked code) live here; until they are in, binary input is refused cleanly.
#include "lundump.h"
#include "ldebug.h"

Proto *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff)
{
    (void)buff;
    const char *s = zname(Z);
    if (*s == '@' || *s == '=')
        s++;
    else if (*s == LUA_SIGNATURE[0])
        s = "binary string";
    luaG_runerror(L, "cannot load binary chunk %s: not supported", s);
}

int luaU_dump(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data)
{
    (void)L;
    (void)Main;
    (void)w;
    (void)data;
    return 0;
}
