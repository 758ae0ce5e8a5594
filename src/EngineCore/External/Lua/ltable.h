/* Tables: an array part for keys 1..n and a hash part with chained scatter nodes. */
#ifndef QEL_LTABLE_H
#define QEL_LTABLE_H

#include "lobject.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)

/* chains link nodes by their index in the hash part (so a node keeps its link when it is
   copied to another node); NONODE ends a chain */
#define NONODE (~cast(lu_int32, 0))
#ifdef LUA_KEYHASH_IN_PADDING
#define gnextidx(n) ((n)->i_val.aux)
#else
#define gnextidx(n) ((n)->inext)
#endif

const TObject *luaH_getnum(Table *t, int key);
TObject *luaH_setnum(lua_State *L, Table *t, int key);
/* the chain walk of luaH_getstr, which leaves the key's node hint where it found the key */
const TObject *luaH_getstrchain(Table *t, TString *key);
const TObject *luaH_get(Table *t, const TObject *key);
TObject *luaH_set(lua_State *L, Table *t, const TObject *key);
Table *luaH_new(lua_State *L, int narray, int lnhash);
void luaH_free(lua_State *L, Table *t);
int luaH_next(lua_State *L, Table *t, StkId key);
/* luaH_next without the error: -1 when `key' is not in the table */
int luaH_nextkey(Table *t, StkId key);
/* a slot for a key the table does not have (not nil, not NaN), growing the table when full */
TObject *luaH_newkey(lua_State *L, Table *t, const TObject *key);

/* the value of a string key, nil object when absent: the node the key's hint names first */
inline const TObject *luaH_getstr(Table *t, TString *key)
{
    /* a hint beyond this table's nodes wraps to one of them, where the test fails (or
       finds the key, which is as good) */
    const Node *n = gnode(t, key->nodehint & t->nodemask);
    /* the type first: a free node's key holds no value to compare */
    if (ttisstring(gkey(n)) && gcvalue(gkey(n)) == cast(GCObject *, key))
        return gval(n);
    return luaH_getstrchain(t, key);
}

/* exported for the collector and for debugging */
Node *luaH_mainposition(const Table *t, const TObject *key);

#endif
