/* Auxiliary functions for building C libraries on the script VM (the Lua 5.0 lauxlib). */
#ifndef QEL_LAUXLIB_H
#define QEL_LAUXLIB_H

#include <stdio.h>

#include "lua.h"

#ifdef __cplusplus
/* C linkage keeps the symbol names unmangled, so C and C++ sources can link to the same functions. */
#define LUALIB_API extern "C"
#else
#define LUALIB_API extern
#endif

/* An array of these must end with a {NULL, NULL} entry, as base_funcs does, because luaL_openlib
   is given no count. */
typedef struct luaL_reg
{
    const char *name;
    lua_CFunction func;
} luaL_reg;

/* With a NULL libname the functions go into the table already on the stack, which is why base_open
   pushes the globals first. With a name, the library table is left on top for the caller to pop. */
LUALIB_API void luaL_openlib(lua_State *L, const char *libname, const luaL_reg *l, int nup);
/* Returns 0 and pushes nothing when the field is absent. luaB_getmetatable relies on this: the
   metatable it pushed earlier then stays on top as the result. */
LUALIB_API int luaL_getmetafield(lua_State *L, int obj, const char *e);
LUALIB_API int luaL_callmeta(lua_State *L, int obj, const char *e);
LUALIB_API int luaL_typerror(lua_State *L, int narg, const char *tname);
LUALIB_API int luaL_argerror(lua_State *L, int numarg, const char *extramsg);
LUALIB_API const char *luaL_checklstring(lua_State *L, int numArg, size_t *l);
LUALIB_API const char *luaL_optlstring(lua_State *L, int numArg, const char *def, size_t *l);
LUALIB_API lua_Number luaL_checknumber(lua_State *L, int numArg);
LUALIB_API lua_Number luaL_optnumber(lua_State *L, int nArg, lua_Number def);

/* sz counts extra slots beyond those in use, so it must be called before the pushes, as
   luaB_unpack does. */
LUALIB_API void luaL_checkstack(lua_State *L, int sz, const char *msg);
LUALIB_API void luaL_checktype(lua_State *L, int narg, int t);
LUALIB_API void luaL_checkany(lua_State *L, int narg);

LUALIB_API int luaL_newmetatable(lua_State *L, const char *tname);
LUALIB_API void luaL_getmetatable(lua_State *L, const char *tname);
LUALIB_API void *luaL_checkudata(lua_State *L, int ud, const char *tname);

LUALIB_API void luaL_where(lua_State *L, int lvl);
/* Raises the error and does not return; the int result only allows the form "return
   luaL_error(...)". */
LUALIB_API int luaL_error(lua_State *L, const char *fmt, ...);

LUALIB_API int luaL_findstring(const char *st, const char *const lst[]);

/* Pops the value on top and stores it in table t under an integer key. A nil is not stored and
   gives LUA_REFNIL. */
LUALIB_API int luaL_ref(lua_State *L, int t);
LUALIB_API void luaL_unref(lua_State *L, int t, int ref);

LUALIB_API int luaL_getn(lua_State *L, int t);
LUALIB_API void luaL_setn(lua_State *L, int t, int n);

/* Compiles without running. On 0 the chunk is on top as a function, otherwise an error message is.
   luaB_require moves to its next path template only on LUA_ERRFILE. */
LUALIB_API int luaL_loadfile(lua_State *L, const char *filename);
LUALIB_API int luaL_loadbuffer(lua_State *L, const char *buff, size_t sz, const char *name);

/* some useful macros */
#define luaL_argcheck(L, cond, numarg, extramsg)                                                             \
    if (!(cond))                                                                                             \
    luaL_argerror(L, numarg, extramsg)
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), NULL))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), NULL))
/* The cast drops the fraction, so 3.7 becomes 3. */
#define luaL_checkint(L, n) ((int)luaL_checknumber(L, n))
#define luaL_checklong(L, n) ((long)luaL_checknumber(L, n))
#define luaL_optint(L, n, d) ((int)luaL_optnumber(L, n, (lua_Number)(d)))
#define luaL_optlong(L, n, d) ((long)luaL_optnumber(L, n, (lua_Number)(d)))

/* Generic buffer manipulation */
#define LUAL_BUFFERSIZE BUFSIZ

/* Full buffers spill onto the Lua stack as strings, so stack use between buffer calls must be
   balanced. */
typedef struct luaL_Buffer
{
    char *p; /* current position in buffer */
    int lvl; /* number of strings in the stack (level) */
    lua_State *L;
    char buffer[LUAL_BUFFERSIZE];
} luaL_Buffer;

/* When p reaches the end, luaL_prepbuffer empties the buffer and resets p before the store. B is
   evaluated more than once, so it must have no side effects. */
#define luaL_putchar(B, c)                                                                                   \
    ((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), (*(B)->p++ = (char)(c)))
#define luaL_addsize(B, n) ((B)->p += (n))

LUALIB_API void luaL_buffinit(lua_State *L, luaL_Buffer *B);
LUALIB_API char *luaL_prepbuffer(luaL_Buffer *B);
LUALIB_API void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l);
LUALIB_API void luaL_addstring(luaL_Buffer *B, const char *s);
LUALIB_API void luaL_addvalue(luaL_Buffer *B);
LUALIB_API void luaL_pushresult(luaL_Buffer *B);

/* compatibility: the do* functions and the reference system */
LUALIB_API int lua_dofile(lua_State *L, const char *filename);
LUALIB_API int lua_dostring(lua_State *L, const char *str);
LUALIB_API int lua_dobuffer(lua_State *L, const char *buff, size_t sz, const char *n);

#define LUA_NOREF (-2)
#define LUA_REFNIL (-1)

/* A zero lock raises an error; the final 0 only gives both branches an int type. */
#define lua_ref(L, lock)                                                                                     \
    ((lock) ? luaL_ref(L, LUA_REGISTRYINDEX)                                                                 \
            : (lua_pushstring(L, "unlocked references are obsolete"), lua_error(L), 0))
#define lua_unref(L, ref) luaL_unref(L, LUA_REGISTRYINDEX, (ref))
#define lua_getref(L, ref) lua_rawgeti(L, LUA_REGISTRYINDEX, ref)

#define luaL_check_lstr luaL_checklstring
#define luaL_opt_lstr luaL_optlstring
#define luaL_check_number luaL_checknumber
#define luaL_opt_number luaL_optnumber
#define luaL_arg_check luaL_argcheck
#define luaL_check_string luaL_checkstring
#define luaL_opt_string luaL_optstring
#define luaL_check_int luaL_checkint
#define luaL_check_long luaL_checklong
#define luaL_opt_int luaL_optint
#define luaL_opt_long luaL_optlong

#endif
