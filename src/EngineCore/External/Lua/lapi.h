/* Helpers the C API shares with the rest of the VM. */
#ifndef QEL_LAPI_H
#define QEL_LAPI_H

#include "lobject.h"

void luaA_pushobject(lua_State *L, const TObject *o);

#endif
