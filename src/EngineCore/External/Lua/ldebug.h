/* Debug information and the runtime error messages that name variables. */
#ifndef QEL_LDEBUG_H
#define QEL_LDEBUG_H

#include "lstate.h"

#define pcRel(pc, p) (cast(int, (pc) - (p)->code) - 1)
#define getfuncline(f, pc) (((f)->lineinfo) ? (f)->lineinfo[pc] : 0)
#define resethookcount(L) (L->hookcount = L->basehookcount)

int luaG_currentpc(CallInfo *ci);
int luaG_getline_ci(CallInfo *ci);
[[noreturn]] void luaG_typeerror(lua_State *L, const TObject *o, const char *opname);
[[noreturn]] void luaG_concaterror(lua_State *L, StkId p1, StkId p2);
[[noreturn]] void luaG_aritherror(lua_State *L, const TObject *p1, const TObject *p2);
[[noreturn]] void luaG_ordererror(lua_State *L, const TObject *p1, const TObject *p2);
[[noreturn]] void luaG_runerror(lua_State *L, const char *fmt, ...);
[[noreturn]] void luaG_errormsg(lua_State *L);
/* whether `pt' (and its nested functions) is code a 5.0 interpreter accepts: every
   operand within the frame, constant and prototype tables, jumps within the code */
int luaG_checkcode(const Proto *pt);
/* the same, looking at L's interrupt as it goes (L may raise it) */
int luaG_checkcodeof(lua_State *L, const Proto *pt);
/* adds the position of the running Lua function in front of the message on the top */
void luaG_addinfo(lua_State *L, const char *msg);

#endif
