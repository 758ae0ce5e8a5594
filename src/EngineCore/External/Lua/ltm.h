/* Metamethod names and their lookup. */
#ifndef QEL_LTM_H
#define QEL_LTM_H

#include "lobject.h"
#include "ltable.h"

/* ORDER TM: the first five are cached as absent in Table::flags */
enum TMS
{
    TM_INDEX,
    TM_NEWINDEX,
    TM_GC,
    TM_MODE,
    TM_EQ,
    TM_ADD,
    TM_SUB,
    TM_MUL,
    TM_DIV,
    TM_POW,
    TM_UNM,
    TM_LT,
    TM_LE,
    TM_CONCAT,
    TM_CALL,
    TM_N /* number of elements in the enum */
};

#define gfasttm(g, et, e)                                                                                    \
    (((et) == NULL) ? NULL : ((et)->flags & (1u << (e))) ? NULL : luaT_gettm(et, e, (g)->tmname[e]))
#define fasttm(l, et, e) gfasttm(G(l), et, e)

/* remembers an absent event in the table's flags when the event is a cached one; NULL */
const TObject *luaT_absent(Table *events, TMS event);

/* the metamethod `ename' of `events', NULL when absent; in line, as the look-up of a present
   one (an object's __index) is on the path of every indexing through a metatable */
inline const TObject *luaT_gettm(Table *events, TMS event, TString *ename)
{
    const TObject *tm = luaH_getstr(events, ename);
    if (ttisnil(tm))
        return luaT_absent(events, event);
    return tm;
}
const TObject *luaT_gettmbyobj(lua_State *L, const TObject *o, TMS event);
void luaT_init(lua_State *L);

extern const char *const luaT_typenames[];

#endif
