/* The table of interned strings. */
#ifndef QEL_LSTRING_H
#define QEL_LSTRING_H

#include "lobject.h"
#include "lstate.h"

#define sizestring(l) (cast(lu_mem, sizeof(TStringBlock)) + (cast(lu_mem, l) + 1) * sizeof(char))
#define sizeudata(l) (cast(lu_mem, sizeof(UdataBlock)) + (l))

#define luaS_new(L, s) (luaS_newlstr(L, s, strlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))
#define luaS_fix(s) ((s)->marked |= (1 << 4))

void luaS_resize(lua_State *L, int newsize);
Udata *luaS_newudata(lua_State *L, size_t s);
void luaS_freeall(lua_State *L);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);

#endif
