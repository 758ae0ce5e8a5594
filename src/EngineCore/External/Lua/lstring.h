/* The table of interned strings. */
#ifndef QEL_LSTRING_H
#define QEL_LSTRING_H

#include "lobject.h"
#include "lstate.h"

#define sizestring(l) (cast(lu_mem, sizeof(TStringBlock)) + (cast(lu_mem, l) + 1) * sizeof(char))
#define sizeudata(l) (cast(lu_mem, sizeof(UdataBlock)) + (l))

/* The length of a C string, read a byte at a time: the texts interned this way are short
   names and number texts just written a byte at a time, and a wide read of bytes still
   being stored (as the C library's strlen does) waits for every one of them. */
static inline size_t luaS_cstrlen(const char *s)
{
    const char *p = s;
    while (*p != '\0')
        p++;
    return cast(size_t, p - s);
}

#define luaS_new(L, s) (luaS_newlstr(L, s, luaS_cstrlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))
#define luaS_fix(s) ((s)->marked |= (1 << 4))

void luaS_resize(lua_State *L, int newsize);
Udata *luaS_newudata(lua_State *L, size_t s);
void luaS_freeall(lua_State *L);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);

#endif
