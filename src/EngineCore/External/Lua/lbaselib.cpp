// The base library: the global functions every script sees, and the coroutine table.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lauxlib.h"
#include "ldo.h"
#include "llimits.h"
#include "lobject.h"
#include "lstate.h"
#include "lua.h"
#include "lualib.h"

static int optInt(lua_State *L, int narg, int def)
{
    return luaI_toint(luaL_optnumber(L, narg, (lua_Number)def));
}

/* print: calls the global `tostring' on each argument, and writes to stdout */
static int luaB_print(lua_State *L)
{
    int n = lua_gettop(L); /* number of arguments */
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++)
    {
        lua_pushvalue(L, -1); /* function to be called */
        lua_pushvalue(L, i);  /* value to print */
        lua_call(L, 1, 1);
        const char *s = lua_tostring(L, -1); /* get result */
        if (s == NULL)
            return luaL_error(L, "`tostring' must return a string to `print'");
        if (i > 1)
            fputs("\t", stdout);
        fputs(s, stdout);
        lua_pop(L, 1); /* pop result */
    }
    fputs("\n", stdout);
    return 0;
}

static int luaB_tonumber(lua_State *L)
{
    int base = optInt(L, 2, 10);
    if (base == 10)
    { /* standard conversion */
        luaL_checkany(L, 1);
        if (lua_isnumber(L, 1))
        {
            lua_pushnumber(L, lua_tonumber(L, 1));
            return 1;
        }
    }
    else
    {
        const char *s1 = luaL_checkstring(L, 1);
        char *s2;
        luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
        unsigned long n = strtoul(s1, &s2, base);
        if (s1 != s2)
        { /* at least one valid digit? */
            while (isspace((unsigned char)(*s2)))
                s2++; /* skip trailing spaces */
            if (*s2 == '\0')
            { /* no invalid trailing characters? */
                lua_pushnumber(L, (lua_Number)n);
                return 1;
            }
        }
    }
    lua_pushnil(L); /* else not a number */
    return 1;
}

static int luaB_error(lua_State *L)
{
    int level = optInt(L, 2, 1);
    luaL_checkany(L, 1);
    if (!lua_isstring(L, 1) || level <= 0)
        lua_pushvalue(L, 1); /* propagate error message without changes */
    else
    { /* add extra information */
        luaL_where(L, level);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

static int luaB_getmetatable(lua_State *L)
{
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1))
    {
        lua_pushnil(L);
        return 1; /* no metatable */
    }
    luaL_getmetafield(L, 1, "__metatable");
    return 1; /* returns either __metatable field (if present) or metatable */
}

static int luaB_setmetatable(lua_State *L)
{
    int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable"))
        luaL_error(L, "cannot change a protected metatable");
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

/* pushes the function named by argument 1: a function, or a level on the call stack */
static void getfunc(lua_State *L)
{
    if (lua_isfunction(L, 1))
        lua_pushvalue(L, 1);
    else
    {
        lua_Debug ar;
        int level = optInt(L, 1, 1);
        luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
        if (lua_getstack(L, level, &ar) == 0)
            luaL_argerror(L, 1, "invalid level");
        lua_getinfo(L, "f", &ar);
        if (lua_isnil(L, -1))
            luaL_error(L, "no function environment for tail call at level %d", level);
    }
}

static int aux_getfenv(lua_State *L)
{
    lua_getfenv(L, -1);
    lua_pushliteral(L, "__fenv");
    lua_rawget(L, -2);
    return !lua_isnil(L, -1);
}

static int luaB_getfenv(lua_State *L)
{
    getfunc(L);
    if (!aux_getfenv(L)) /* __fenv not defined? */
        lua_pop(L, 1);   /* remove it, to return real environment */
    return 1;
}

static int luaB_setfenv(lua_State *L)
{
    luaL_checktype(L, 2, LUA_TTABLE);
    getfunc(L);
    if (aux_getfenv(L)) /* __fenv defined? */
        luaL_error(L, "`setfenv' cannot change a protected environment");
    else
        lua_pop(L, 2); /* remove __fenv and real environment table */
    lua_pushvalue(L, 2);
    if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0)
        lua_replace(L, LUA_GLOBALSINDEX);
    else if (lua_setfenv(L, -2) == 0)
        luaL_error(L, "`setfenv' cannot change environment of given function");
    return 0;
}

static int luaB_rawequal(lua_State *L)
{
    luaL_checkany(L, 1);
    luaL_checkany(L, 2);
    lua_pushboolean(L, lua_rawequal(L, 1, 2));
    return 1;
}

static int luaB_rawget(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

static int luaB_rawset(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkany(L, 2);
    luaL_checkany(L, 3);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 1;
}

static int luaB_gcinfo(lua_State *L)
{
    lua_pushnumber(L, (lua_Number)lua_getgccount(L));
    lua_pushnumber(L, (lua_Number)lua_getgcthreshold(L));
    return 2;
}

static int luaB_collectgarbage(lua_State *L)
{
    lua_setgcthreshold(L, optInt(L, 1, 0));
    return 0;
}

static int luaB_type(lua_State *L)
{
    luaL_checkany(L, 1);
    lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
    return 1;
}

/* not static: the interpreter recognises it in a generic `for' (lvm.cpp) */
int luaB_next(lua_State *L);
int luaB_next(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2); /* create a 2nd argument if there isn't one */
    if (lua_next(L, 1))
        return 2;
    lua_pushnil(L);
    return 1;
}

static int luaB_pairs(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushliteral(L, "next");
    lua_rawget(L, LUA_GLOBALSINDEX); /* return generator, */
    lua_pushvalue(L, 1);             /* state, */
    lua_pushnil(L);                  /* and initial value */
    return 3;
}

static int luaB_ipairs(lua_State *L)
{
    lua_Number i = lua_tonumber(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    if (i == 0 && lua_isnone(L, 2))
    { /* `for' start? */
        lua_pushliteral(L, "ipairs");
        lua_rawget(L, LUA_GLOBALSINDEX); /* return generator, */
        lua_pushvalue(L, 1);             /* state, */
        lua_pushnumber(L, 0);            /* and initial value */
        return 3;
    }
    i++; /* `for' step: next value */
    lua_pushnumber(L, i);
    lua_rawgeti(L, 1, luaI_toint(i));
    return (lua_isnil(L, -1)) ? 0 : 2;
}

static int load_aux(lua_State *L, int status)
{
    if (status == 0) /* OK? */
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2); /* put before error message */
    return 2;          /* return nil plus error message */
}

static int luaB_loadstring(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    const char *chunkname = luaL_optstring(L, 2, s);
    return load_aux(L, luaL_loadbuffer(L, s, l, chunkname));
}

static int luaB_loadfile(lua_State *L)
{
    const char *fname = luaL_optstring(L, 1, NULL);
    return load_aux(L, luaL_loadfile(L, fname));
}

static int luaB_dofile(lua_State *L)
{
    const char *fname = luaL_optstring(L, 1, NULL);
    int n = lua_gettop(L);
    int status = luaL_loadfile(L, fname);
    if (status != 0)
        lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

static int luaB_assert(lua_State *L)
{
    luaL_checkany(L, 1);
    if (!lua_toboolean(L, 1))
        return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
    lua_settop(L, 1);
    return 1;
}

static int luaB_unpack(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = luaL_getn(L, 1);
    luaL_checkstack(L, n, "table too big to unpack");
    for (int i = 1; i <= n; i++) /* push arg[1...n] */
        lua_rawgeti(L, 1, i);
    return n;
}

static int luaB_pcall(lua_State *L)
{
    luaL_checkany(L, 1);
    int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    lua_pushboolean(L, (status == 0));
    lua_insert(L, 1);
    return lua_gettop(L); /* return status + all results */
}

static int luaB_xpcall(lua_State *L)
{
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_insert(L, 1); /* put error function under function to be called */
    int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, (status == 0));
    lua_replace(L, 1);
    return lua_gettop(L); /* return status + all results */
}

static int luaB_tostring(lua_State *L)
{
    char buff[64];
    luaL_checkany(L, 1);
    if (luaL_callmeta(L, 1, "__tostring")) /* is there a metafield? */
        return 1;                          /* use its value */
    switch (lua_type(L, 1))
    {
    case LUA_TNUMBER:
        lua_pushstring(L, lua_tostring(L, 1));
        return 1;
    case LUA_TSTRING:
        lua_pushvalue(L, 1);
        return 1;
    case LUA_TBOOLEAN:
        lua_pushstring(L, (lua_toboolean(L, 1) ? "true" : "false"));
        return 1;
    case LUA_TTABLE:
        snprintf(buff, sizeof(buff), "table: %p", lua_topointer(L, 1));
        break;
    case LUA_TFUNCTION:
        snprintf(buff, sizeof(buff), "function: %p", lua_topointer(L, 1));
        break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        snprintf(buff, sizeof(buff), "userdata: %p", lua_touserdata(L, 1));
        break;
    case LUA_TTHREAD:
        snprintf(buff, sizeof(buff), "thread: %p", (void *)lua_tothread(L, 1));
        break;
    default:
        lua_pushliteral(L, "nil");
        return 1;
    }
    lua_pushstring(L, buff);
    return 1;
}

static int luaB_newproxy(lua_State *L)
{
    lua_settop(L, 1);
    lua_newuserdata(L, 0); /* create proxy */
    if (lua_toboolean(L, 1) == 0)
        return 1; /* no metatable */
    if (lua_isboolean(L, 1))
    {
        lua_newtable(L);      /* create a new metatable `m' ... */
        lua_pushvalue(L, -1); /* ... and mark `m' as a valid metatable */
        lua_pushboolean(L, 1);
        lua_rawset(L, lua_upvalueindex(1)); /* weaktable[m] = true */
    }
    else
    {
        int validproxy = 0; /* to check if weaktable[metatable(u)] == true */
        if (lua_getmetatable(L, 1))
        {
            lua_rawget(L, lua_upvalueindex(1));
            validproxy = lua_toboolean(L, -1);
            lua_pop(L, 1); /* remove value */
        }
        luaL_argcheck(L, validproxy, 1, "boolean or proxy expected");
        lua_getmetatable(L, 1); /* metatable is valid; get it */
    }
    lua_setmetatable(L, 2);
    return 1;
}

/*
** require: runs a package file once, remembering its result in _LOADED
*/

#define REQTAB "_LOADED"
#define LUA_PATH "LUA_PATH"
#define LUA_PATH_SEP ';'
#define LUA_PATH_MARK '?'
#define LUA_PATH_DEFAULT "?;?.lua"

/* pushes the search path */
static void pushpath(lua_State *L)
{
    lua_getglobal(L, LUA_PATH); /* try global variable */
    if (lua_isstring(L, -1))
        return;
    lua_pop(L, 1);
    const char *path = getenv(LUA_PATH); /* else try environment variable */
    lua_pushstring(L, path ? path : LUA_PATH_DEFAULT);
}

/* pushes the next template of `path' from `*pos', or returns 0 when there are no more */
static int pushnextpath(lua_State *L, const char *path, size_t *pos)
{
    const char *p = path + *pos;
    if (*p == '\0')
        return 0; /* no more paths */
    if (*p == LUA_PATH_SEP)
        p++;                                 /* skip separator */
    const char *l = strchr(p, LUA_PATH_SEP); /* find next separator */
    if (l == NULL)
        l = p + strlen(p);
    lua_pushlstring(L, p, l - p); /* template */
    *pos = (size_t)(l - path);
    return 1;
}

/* replaces the template on the top by the file name, every `?' standing for the package */
static void pushcomposename(lua_State *L)
{
    const char *path = lua_tostring(L, -1);
    const char *wild;
    int n = 1;
    while ((wild = strchr(path, LUA_PATH_MARK)) != NULL)
    {
        /* is there stack space for prefix, name, and eventual last sufix? */
        luaL_checkstack(L, 3, "too many marks in a path component");
        lua_pushlstring(L, path, wild - path); /* push prefix */
        lua_pushvalue(L, 1);                   /* push package name (in place of MARK) */
        path = wild + 1;                       /* continue after MARK */
        n += 2;
    }
    lua_pushstring(L, path); /* push last sufix (`n' already includes this) */
    lua_concat(L, n);
}

static int luaB_require(lua_State *L)
{
    int status = LUA_ERRFILE; /* not found (yet) */
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_getglobal(L, REQTAB); /* 2: the book-keeping table */
    if (!lua_istable(L, 2))
        return luaL_error(L, "`" REQTAB "' is not a table");
    pushpath(L);         /* 3: the path */
    lua_pushvalue(L, 1); /* check package's name in book-keeping table */
    lua_rawget(L, 2);
    if (lua_toboolean(L, -1)) /* is it there? */
        return 1;             /* package is already loaded; return its result */
    size_t pos = 0;
    while (status == LUA_ERRFILE)
    {
        lua_settop(L, 3); /* reset stack position */
        if (!pushnextpath(L, lua_tostring(L, 3), &pos))
            break;
        pushcomposename(L);
        status = luaL_loadfile(L, lua_tostring(L, -1)); /* try to load it */
    }
    switch (status)
    {
    case 0:
    {
        lua_getglobal(L, "_REQUIREDNAME"); /* save previous name */
        lua_insert(L, -2);                 /* put it below function */
        lua_pushvalue(L, 1);
        lua_setglobal(L, "_REQUIREDNAME");
        lua_call(L, 0, 1);                 /* run loaded module */
        lua_insert(L, -2);                 /* put result below previous name */
        lua_setglobal(L, "_REQUIREDNAME"); /* reset to previous name */
        if (lua_isnil(L, -1))
        { /* no/nil return? */
            lua_pushboolean(L, 1);
            lua_replace(L, -2); /* replace to true */
        }
        lua_pushvalue(L, 1);
        lua_pushvalue(L, -2);
        lua_rawset(L, 2); /* mark it as loaded */
        return 1;         /* return value */
    }
    case LUA_ERRFILE: /* file not found */
        return luaL_error(L, "could not load package `%s' from path `%s'", lua_tostring(L, 1),
                          lua_tostring(L, 3));
    default:
        return luaL_error(L, "error loading package `%s' (%s)", lua_tostring(L, 1), lua_tostring(L, -1));
    }
}

static const luaL_reg base_funcs[] = {{"error", luaB_error},
                                      {"getmetatable", luaB_getmetatable},
                                      {"setmetatable", luaB_setmetatable},
                                      {"getfenv", luaB_getfenv},
                                      {"setfenv", luaB_setfenv},
                                      {"next", luaB_next},
                                      {"ipairs", luaB_ipairs},
                                      {"pairs", luaB_pairs},
                                      {"print", luaB_print},
                                      {"tonumber", luaB_tonumber},
                                      {"tostring", luaB_tostring},
                                      {"type", luaB_type},
                                      {"assert", luaB_assert},
                                      {"unpack", luaB_unpack},
                                      {"rawequal", luaB_rawequal},
                                      {"rawget", luaB_rawget},
                                      {"rawset", luaB_rawset},
                                      {"pcall", luaB_pcall},
                                      {"xpcall", luaB_xpcall},
                                      {"collectgarbage", luaB_collectgarbage},
                                      {"gcinfo", luaB_gcinfo},
                                      {"loadfile", luaB_loadfile},
                                      {"dofile", luaB_dofile},
                                      {"loadstring", luaB_loadstring},
                                      {"require", luaB_require},
                                      {NULL, NULL}};

/*
** Coroutine library
*/

/* the thread in `o', NULL when it holds something else (lua_tothread) */
static inline lua_State *tothread(const TObject *o)
{
    return ttisthread(o) ? thvalue(o) : NULL;
}

/* A resume that failed (luaD_resumefrom's result below 0): one that moved nothing, with too
   many arguments or results, is an error of the caller's */
static void refused(lua_State *L, int r)
{
    if (r == LUAD_RESUME_MANYARGS)
        luaL_error(L, "too many arguments to resume");
    if (r == LUAD_RESUME_MANYRESULTS)
        luaL_error(L, "too many results to resume");
}

int luaB_coresumefailed(lua_State *L, int r)
{
    refused(L, r);
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2; /* return false + error message */
}

int luaB_coresume(lua_State *L)
{
    lua_State *co = L->base < L->top ? tothread(L->base) : NULL;
    luaL_argcheck(L, co, 1, "coroutine expected");
    TObject yes;
    setbvalue(&yes, 1);
    int r = luaD_resumefrom(L, co, cast(int, L->top - L->base) - 1, &yes);
    if (r < 0)
        return luaB_coresumefailed(L, r);
    return r + 1; /* return true + `resume' returns */
}

int luaB_auxwrapfailed(lua_State *L, int r)
{
    refused(L, r);
    if (lua_isstring(L, -1))
    { /* a text error (a number counts) gets the caller's position in front */
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    return lua_error(L); /* propagate the error */
}

int luaB_auxwrap(lua_State *L)
{
    lua_State *co = thvalue(&clvalue(L->base - 1)->c.upvalue[0]);
    int r = luaD_resumefrom(L, co, cast(int, L->top - L->base), NULL);
    if (r < 0)
        return luaB_auxwrapfailed(L, r);
    return r;
}

static int luaB_cocreate(lua_State *L)
{
    luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
    lua_State *NL = lua_newthread(L);
    lua_pushvalue(L, 1); /* move function to top */
    lua_xmove(L, NL, 1); /* move function from L to NL */
    return 1;
}

static int luaB_cowrap(lua_State *L)
{
    luaB_cocreate(L);
    lua_pushcclosure(L, luaB_auxwrap, 1);
    return 1;
}

/* not static: the interpreter recognises it in a call (lvm.cpp) */
int luaB_yield(lua_State *L);
int luaB_yield(lua_State *L)
{
    return lua_yield(L, lua_gettop(L));
}

static int luaB_costatus(lua_State *L)
{
    lua_State *co = lua_tothread(L, 1);
    luaL_argcheck(L, co, 1, "coroutine expected");
    if (L == co)
        lua_pushliteral(L, "running");
    else
    {
        lua_Debug ar;
        if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
            lua_pushliteral(L, "dead");
        else
            lua_pushliteral(L, "suspended");
    }
    return 1;
}

static const luaL_reg co_funcs[] = {{"create", luaB_cocreate}, {"wrap", luaB_cowrap},
                                    {"resume", luaB_coresume}, {"yield", luaB_yield},
                                    {"status", luaB_costatus}, {NULL, NULL}};

static void base_open(lua_State *L)
{
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    luaL_openlib(L, NULL, base_funcs, 0); /* open lib into global table */
    lua_pushliteral(L, "_G");
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawset(L, -3); /* set global _G */
    lua_pushliteral(L, "_VERSION");
    lua_pushliteral(L, LUA_VERSION);
    lua_rawset(L, -3); /* set global _VERSION */
    /* `newproxy' needs a weaktable as upvalue */
    lua_pushliteral(L, "newproxy");
    lua_newtable(L);      /* new table `w' */
    lua_pushvalue(L, -1); /* `w' will be its own metatable */
    lua_setmetatable(L, -2);
    lua_pushliteral(L, "__mode");
    lua_pushliteral(L, "k");
    lua_rawset(L, -3); /* metatable(w).__mode = "k" */
    lua_pushcclosure(L, luaB_newproxy, 1);
    lua_rawset(L, -3); /* set global `newproxy' */
    lua_pop(L, 1);     /* the global table */
}

extern "C" int luaopen_base(lua_State *L)
{
    base_open(L);
    luaL_openlib(L, LUA_COLIBNAME, co_funcs, 0);
    lua_pop(L, 1);
    lua_newtable(L);
    lua_setglobal(L, REQTAB);
    return 0;
}
