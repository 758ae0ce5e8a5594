/* The stop-the-world mark-and-sweep collector. */
#ifndef QEL_LGC_H
#define QEL_LGC_H

#include "lobject.h"

/* bits of `marked' */
#define MARKBIT 0      /* reachable in the current collection */
#define FINALIZEDBIT 1 /* userdata whose __gc has been run (or is not wanted) */
#define KEYWEAKBIT 2   /* table with weak keys */
#define VALUEWEAKBIT 3 /* table with weak values */
#define FIXEDBIT 4     /* never collected */

#define bitmask(b) (1 << (b))
#define testbit(x, b) ((x)&bitmask(b))
#define l_setbit(x, b) ((x) |= bitmask(b))
#define resetbit(x, b) ((x) &= cast(lu_byte, ~bitmask(b)))

#define ismarked(x) testbit((x)->gch.marked, MARKBIT)
#define KEYWEAK bitmask(KEYWEAKBIT)
#define VALUEWEAK bitmask(VALUEWEAKBIT)

#define luaC_checkGC(L)                                                                                      \
    {                                                                                                        \
        if (G(L)->nblocks >= G(L)->GCthreshold)                                                              \
            luaC_collectgarbage(L);                                                                          \
    }

void luaC_separateudata(lua_State *L, int all);
void luaC_callGCTM(lua_State *L);
void luaC_callallGCTM(lua_State *L);
void luaC_sweepall(lua_State *L);
void luaC_collectgarbage(lua_State *L);
void luaC_link(lua_State *L, GCObject *o, lu_byte tt);

#endif
