/* The interpreter of the instruction set and the operations it shares with the API. */
#ifndef QEL_LVM_H
#define QEL_LVM_H

#include "ldo.h"
#include "lobject.h"
#include "ltm.h"

#define tostring(L, o) ((ttype(o) == LUA_TSTRING) || (luaV_tostring(L, o)))
#define tonumber(o, n) (ttype(o) == LUA_TNUMBER || (((o) = luaV_tonumber(o, n)) != NULL))
#define equalobj(L, o1, o2) (ttype(o1) == ttype(o2) && luaV_equalval(L, o1, o2))

int luaV_lessthan(lua_State *L, const TObject *l, const TObject *r);
int luaV_equalval(lua_State *L, const TObject *t1, const TObject *t2);
const TObject *luaV_tonumber(const TObject *obj, TObject *n);
int luaV_tostring(lua_State *L, TObject *obj);
/* t[key] into `val' (val may be a stack slot); the stack may be reallocated */
void luaV_gettable(lua_State *L, const TObject *t, const TObject *key, StkId val);
void luaV_settable(lua_State *L, const TObject *t, const TObject *key, const TObject *val);
void luaV_execute(lua_State *L);
void luaV_concat(lua_State *L, int total, int last);
/* the base library's `next' and `coroutine.yield', which the interpreter runs in line: the
   closures made of them are marked with their kind (lua_pushcclosure) */
int luaB_next(lua_State *L);
int luaB_yield(lua_State *L);

#endif
