/* The location prefix that runtime errors raised in Lua code receive. */
#ifndef QEL_LERRORLOC_H
#define QEL_LERRORLOC_H

#include "lua.h"

/* Replaces the message on the top of the stack (`msg' is its text) by the message with the
   location of the running Lua function in front: "[Handler] Orc.onInit (line 12): msg" for
   the AI models' chunks, "id (Line n): msg" for others. Errors raised while a C function
   runs keep their message. */
void AddScriptErrorLocation(lua_State *L, const char *msg);

#endif
