// Metamethod names and lookups, with the absence cache kept in each metatable.
#include <string.h>

#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

const char *const luaT_typenames[] = {"nil",      "boolean",  "userdata", "number", "string", "table",
                                      "function", "userdata", "thread",   "proto",  "upval"};

void luaT_init(lua_State *L)
{
    static const char *const eventnames[] = {"__index", "__newindex", "__gc",  "__mode",   "__eq",
                                             "__add",   "__sub",      "__mul", "__div",    "__pow",
                                             "__unm",   "__lt",       "__le",  "__concat", "__call"};
    for (int i = 0; i < TM_N; i++)
    {
        G(L)->tmname[i] = luaS_new(L, eventnames[i]);
        luaS_fix(G(L)->tmname[i]); /* never collect these names */
    }
}

/* For the cached events an absent metamethod is remembered in the table's flags; any
   store into the table clears the cache. */
const TObject *luaT_absent(Table *events, TMS event)
{
    if (event <= TM_EQ)
        events->flags |= cast(lu_byte, 1u << event);
    return NULL;
}

const TObject *luaT_gettmbyobj(lua_State *L, const TObject *o, TMS event)
{
    Table *mt;
    switch (ttype(o))
    {
    case LUA_TTABLE:
        mt = hvalue(o)->metatable;
        break;
    case LUA_TUSERDATA:
        mt = uvalue(o)->metatable;
        break;
    default:
        return &luaO_nilobject;
    }
    return mt ? luaH_getstr(mt, G(L)->tmname[event]) : &luaO_nilobject;
}
