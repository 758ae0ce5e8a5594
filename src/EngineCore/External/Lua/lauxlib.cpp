// The auxiliary library: argument checks with their standard messages, references,
// string buffers, and loading chunks from files and memory.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lauxlib.h"
#include "llimits.h"
#include "lobject.h"
#include "lstate.h"
#include "lua.h"

/* number of prereserved references (for internal use) */
#define FREELIST_REF 1  /* free list of references */
#define ARRAYSIZE_REF 2 /* array sizes */
#define RESERVED_REFS 2

#define abs_index(L, i) ((i) > 0 || (i) <= LUA_REGISTRYINDEX ? (i) : lua_gettop(L) + (i) + 1)

/*
** Error-report functions
*/

extern "C" int luaL_argerror(lua_State *L, int narg, const char *extramsg)
{
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar)) /* no stack frame? */
        return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
    lua_getinfo(L, "n", &ar);
    if (strcmp(ar.namewhat, "method") == 0)
    {
        narg--;        /* do not count `self' */
        if (narg == 0) /* error is in the self argument itself? */
            return luaL_error(L, "calling `%s' on bad self (%s)", ar.name, extramsg);
    }
    if (ar.name == NULL)
        ar.name = "?";
    return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, ar.name, extramsg);
}

extern "C" int luaL_typerror(lua_State *L, int narg, const char *tname)
{
    const char *msg = lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
    return luaL_argerror(L, narg, msg);
}

static void tag_error(lua_State *L, int narg, int tag)
{
    luaL_typerror(L, narg, lua_typename(L, tag));
}

extern "C" void luaL_where(lua_State *L, int level)
{
    lua_Debug ar;
    if (lua_getstack(L, level, &ar))
    { /* check function at level */
        lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0)
        { /* is there info? */
            lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
            return;
        }
    }
    lua_pushliteral(L, ""); /* else, no information available... */
}

extern "C" int luaL_error(lua_State *L, const char *fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    luaL_where(L, 1);
    lua_pushvfstring(L, fmt, argp);
    va_end(argp);
    lua_concat(L, 2);
    return lua_error(L);
}

extern "C" int luaL_findstring(const char *name, const char *const list[])
{
    for (int i = 0; list[i]; i++)
    {
        if (strcmp(list[i], name) == 0)
            return i;
    }
    return -1; /* name not found */
}

extern "C" int luaL_newmetatable(lua_State *L, const char *tname)
{
    lua_pushstring(L, tname);
    lua_rawget(L, LUA_REGISTRYINDEX); /* get registry.name */
    if (!lua_isnil(L, -1))            /* name already in use? */
        return 0;                     /* leave previous value on top, but return 0 */
    lua_pop(L, 1);
    lua_newtable(L); /* create metatable */
    lua_pushstring(L, tname);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX); /* registry.name = metatable */
    lua_pushvalue(L, -1);
    lua_pushstring(L, tname);
    lua_rawset(L, LUA_REGISTRYINDEX); /* registry[metatable] = name */
    return 1;
}

extern "C" void luaL_getmetatable(lua_State *L, const char *tname)
{
    lua_pushstring(L, tname);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

extern "C" void *luaL_checkudata(lua_State *L, int ud, const char *tname)
{
    const char *tn;
    if (!lua_getmetatable(L, ud))
        return NULL;                  /* no metatable? */
    lua_rawget(L, LUA_REGISTRYINDEX); /* get registry[metatable] */
    tn = lua_tostring(L, -1);
    if (tn && (strcmp(tn, tname) == 0))
    {
        lua_pop(L, 1);
        return lua_touserdata(L, ud);
    }
    lua_pop(L, 1);
    return NULL;
}

extern "C" void luaL_checkstack(lua_State *L, int space, const char *mes)
{
    if (!lua_checkstack(L, space))
        luaL_error(L, "stack overflow (%s)", mes);
}

extern "C" void luaL_checktype(lua_State *L, int narg, int t)
{
    if (lua_type(L, narg) != t)
        tag_error(L, narg, t);
}

extern "C" void luaL_checkany(lua_State *L, int narg)
{
    if (lua_type(L, narg) == LUA_TNONE)
        luaL_argerror(L, narg, "value expected");
}

/* The argument `narg' (counted from 1) when it is on the stack, else NULL. The checks below
   read an argument that already has the wanted type straight from its slot; any other
   (conversions, pseudo-indices, errors) goes through the API. */
static inline const TObject *argslot(lua_State *L, int narg)
{
    return (narg > 0 && narg <= L->top - L->base) ? L->base + (narg - 1) : NULL;
}

static __attribute__((noinline)) const char *checklstring(lua_State *L, int narg, size_t *len)
{
    const char *s = lua_tostring(L, narg);
    if (!s)
        tag_error(L, narg, LUA_TSTRING);
    if (len)
        *len = lua_strlen(L, narg);
    return s;
}

extern "C" const char *luaL_checklstring(lua_State *L, int narg, size_t *len)
{
    const TObject *o = argslot(L, narg);
    if (o == NULL || !ttisstring(o))
        return checklstring(L, narg, len);
    if (len)
        *len = tsvalue(o)->len;
    return svalue(o);
}

extern "C" const char *luaL_optlstring(lua_State *L, int narg, const char *def, size_t *len)
{
    if (lua_isnoneornil(L, narg))
    {
        if (len)
            *len = (def ? strlen(def) : 0);
        return def;
    }
    return luaL_checklstring(L, narg, len);
}

static __attribute__((noinline)) lua_Number checknumber(lua_State *L, int narg)
{
    lua_Number d = lua_tonumber(L, narg);
    if (d == 0 && !lua_isnumber(L, narg)) /* avoid extra test when d is not 0 */
        tag_error(L, narg, LUA_TNUMBER);
    return d;
}

extern "C" lua_Number luaL_checknumber(lua_State *L, int narg)
{
    const TObject *o = argslot(L, narg);
    if (o == NULL || !ttisnumber(o))
        return checknumber(L, narg);
    return nvalue(o);
}

extern "C" lua_Number luaL_optnumber(lua_State *L, int narg, lua_Number def)
{
    if (lua_isnoneornil(L, narg))
        return def;
    return luaL_checknumber(L, narg);
}

extern "C" int luaL_getmetafield(lua_State *L, int obj, const char *event)
{
    if (!lua_getmetatable(L, obj)) /* no metatable? */
        return 0;
    lua_pushstring(L, event);
    lua_rawget(L, -2);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 2); /* remove metatable and metafield */
        return 0;
    }
    lua_remove(L, -2); /* remove only metatable */
    return 1;
}

extern "C" int luaL_callmeta(lua_State *L, int obj, const char *event)
{
    obj = abs_index(L, obj);
    if (!luaL_getmetafield(L, obj, event)) /* no metafield? */
        return 0;
    lua_pushvalue(L, obj);
    lua_call(L, 1, 1);
    return 1;
}

extern "C" void luaL_openlib(lua_State *L, const char *libname, const luaL_reg *l, int nup)
{
    if (libname)
    {
        lua_pushstring(L, libname);
        lua_gettable(L, LUA_GLOBALSINDEX); /* check whether lib already exists */
        if (lua_isnil(L, -1))
        { /* no? */
            lua_pop(L, 1);
            lua_newtable(L); /* create it */
            lua_pushstring(L, libname);
            lua_pushvalue(L, -2);
            lua_settable(L, LUA_GLOBALSINDEX); /* register it with given name */
        }
        lua_insert(L, -(nup + 1)); /* move library table to below upvalues */
    }
    for (; l->name; l++)
    {
        lua_pushstring(L, l->name);
        for (int i = 0; i < nup; i++) /* copy upvalues to the top */
            lua_pushvalue(L, -(nup + 1));
        lua_pushcclosure(L, l->func, nup);
        lua_settable(L, -(nup + 3));
    }
    lua_pop(L, nup); /* remove upvalues */
}

/*
** getn-setn: sizes of arrays, from the field `n' or a hidden weak table
*/

/* the number on the top as a size, or -1 when it is not a number; pops `topop' values */
static int checkint(lua_State *L, int topop)
{
    int n = luaI_toint(lua_tonumber(L, -1));
    if (n == 0 && !lua_isnumber(L, -1))
        n = -1;
    lua_pop(L, topop);
    return n;
}

static void getsizes(lua_State *L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, ARRAYSIZE_REF);
    if (lua_isnil(L, -1))
    { /* no `size' table? */
        lua_pop(L, 1);
        lua_newtable(L);      /* create it */
        lua_pushvalue(L, -1); /* `size' will be its own metatable */
        lua_setmetatable(L, -2);
        lua_pushliteral(L, "__mode");
        lua_pushliteral(L, "k");
        lua_rawset(L, -3); /* metatable(N).__mode = "k" */
        lua_pushvalue(L, -1);
        lua_rawseti(L, LUA_REGISTRYINDEX, ARRAYSIZE_REF); /* store in register */
    }
}

extern "C" void luaL_setn(lua_State *L, int t, int n)
{
    t = abs_index(L, t);
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    if (checkint(L, 1) >= 0)
    {                            /* is there a numeric field `n'? */
        lua_pushliteral(L, "n"); /* use it */
        lua_pushnumber(L, (lua_Number)n);
        lua_rawset(L, t);
    }
    else
    { /* use `sizes' */
        getsizes(L);
        lua_pushvalue(L, t);
        lua_pushnumber(L, (lua_Number)n);
        lua_rawset(L, -3); /* sizes[t] = n */
        lua_pop(L, 1);     /* remove `sizes' */
    }
}

extern "C" int luaL_getn(lua_State *L, int t)
{
    int n;
    t = abs_index(L, t);
    lua_pushliteral(L, "n"); /* try t.n */
    lua_rawget(L, t);
    if ((n = checkint(L, 1)) >= 0)
        return n;
    getsizes(L); /* else try sizes[t] */
    lua_pushvalue(L, t);
    lua_rawget(L, -2);
    if ((n = checkint(L, 2)) >= 0)
        return n;
    for (n = 1;; n++)
    { /* else must count elements */
        lua_rawgeti(L, t, n);
        if (lua_isnil(L, -1))
            break;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return n - 1;
}

/*
** Generic buffer manipulation: the pieces wait on the stack, merged so that the stack
** stays small (each piece is at most as long as the one below it)
*/

#define bufflen(B) ((size_t)((B)->p - (B)->buffer))
#define bufffree(B) ((size_t)(LUAL_BUFFERSIZE - bufflen(B)))
#define LIMIT (LUA_MINSTACK / 2)

static int emptybuffer(luaL_Buffer *B)
{
    size_t l = bufflen(B);
    if (l == 0)
        return 0; /* put nothing on stack */
    lua_pushlstring(B->L, B->buffer, l);
    B->p = B->buffer;
    B->lvl++;
    return 1;
}

static void adjuststack(luaL_Buffer *B)
{
    if (B->lvl > 1)
    {
        lua_State *L = B->L;
        int toget = 1; /* number of levels to concat */
        size_t toplen = lua_strlen(L, -1);
        do
        {
            size_t l = lua_strlen(L, -(toget + 1));
            if (B->lvl - toget + 1 >= LIMIT || toplen > l)
            {
                toplen += l;
                toget++;
            }
            else
                break;
        } while (toget < B->lvl);
        lua_concat(L, toget);
        B->lvl = B->lvl - toget + 1;
    }
}

extern "C" char *luaL_prepbuffer(luaL_Buffer *B)
{
    if (emptybuffer(B))
        adjuststack(B);
    return B->buffer;
}

/* Copies l <= 16 bytes with two overlapping reads and writes of a fixed width: pieces
   added to a buffer (captures, words, separators) are mostly this short. */
static inline void copyshort(char *d, const char *s, size_t l)
{
    if (l >= 8)
    {
        uint64_t head, tail;
        memcpy(&head, s, 8);
        memcpy(&tail, s + l - 8, 8);
        memcpy(d, &head, 8);
        memcpy(d + l - 8, &tail, 8);
    }
    else if (l >= 4)
    {
        uint32_t head, tail;
        memcpy(&head, s, 4);
        memcpy(&tail, s + l - 4, 4);
        memcpy(d, &head, 4);
        memcpy(d + l - 4, &tail, 4);
    }
    else if (l > 0)
    {
        d[0] = s[0];
        d[l / 2] = s[l / 2];
        d[l - 1] = s[l - 1];
    }
}

/* adds what does not fit in the room left: the full buffer goes to the stack first */
static __attribute__((noinline)) void addpieces(luaL_Buffer *B, const char *s, size_t l)
{
    while (l > 0)
    {
        size_t room = bufffree(B);
        if (room == 0)
        {
            luaL_prepbuffer(B);
            room = bufffree(B);
        }
        size_t m = l < room ? l : room;
        memcpy(B->p, s, m);
        B->p += m;
        s += m;
        l -= m;
    }
}

extern "C" void luaL_addlstring(luaL_Buffer *B, const char *s, size_t l)
{
    if (l > bufffree(B))
    {
        addpieces(B, s, l);
        return;
    }
    if (l <= 16)
        copyshort(B->p, s, l);
    else
        memcpy(B->p, s, l);
    B->p += l;
}

extern "C" void luaL_addstring(luaL_Buffer *B, const char *s)
{
    luaL_addlstring(B, s, strlen(s));
}

extern "C" void luaL_pushresult(luaL_Buffer *B)
{
    emptybuffer(B);
    lua_concat(B->L, B->lvl);
    B->lvl = 1;
}

extern "C" void luaL_addvalue(luaL_Buffer *B)
{
    lua_State *L = B->L;
    size_t vl = lua_strlen(L, -1);
    if (vl <= bufffree(B))
    {                                          /* fit into buffer? */
        memcpy(B->p, lua_tostring(L, -1), vl); /* put it there */
        B->p += vl;
        lua_pop(L, 1); /* remove from stack */
    }
    else
    {
        if (emptybuffer(B))
            lua_insert(L, -2); /* put buffer before new value */
        B->lvl++;              /* add new value into B stack */
        adjuststack(B);
    }
}

extern "C" void luaL_buffinit(lua_State *L, luaL_Buffer *B)
{
    B->L = L;
    B->p = B->buffer;
    B->lvl = 0;
}

/*
** References
*/

extern "C" int luaL_ref(lua_State *L, int t)
{
    int ref;
    t = abs_index(L, t);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);     /* remove from stack */
        return LUA_REFNIL; /* `nil' has a unique fixed reference */
    }
    lua_rawgeti(L, t, FREELIST_REF);       /* get first free element */
    ref = luaI_toint(lua_tonumber(L, -1)); /* ref = t[FREELIST_REF] */
    lua_pop(L, 1);                         /* remove it from stack */
    if (ref != 0)
    {                                    /* any free element? */
        lua_rawgeti(L, t, ref);          /* remove it from list */
        lua_rawseti(L, t, FREELIST_REF); /* (t[FREELIST_REF] = t[ref]) */
    }
    else
    { /* no free elements */
        ref = luaL_getn(L, t);
        if (ref < RESERVED_REFS)
            ref = RESERVED_REFS; /* skip reserved references */
        ref++;                   /* create new reference */
        luaL_setn(L, t, ref);
    }
    lua_rawseti(L, t, ref);
    return ref;
}

extern "C" void luaL_unref(lua_State *L, int t, int ref)
{
    if (ref >= 0)
    {
        t = abs_index(L, t);
        lua_rawgeti(L, t, FREELIST_REF);
        lua_rawseti(L, t, ref); /* t[ref] = t[FREELIST_REF] */
        lua_pushnumber(L, (lua_Number)ref);
        lua_rawseti(L, t, FREELIST_REF); /* t[FREELIST_REF] = ref */
    }
}

/*
** Load functions
*/

/* A chunk file is read from its descriptor. A regular file is read as it comes. Anything else
   (standard input on a pipe or a terminal, a named pipe) may hold a read for ever: its reads
   wait in slices of LOADF_SLICEMS, and once an interrupt is asked for (lua_interrupt: the host
   is stopping the scripts) a read takes only what is there already, and a read cut short by a
   signal is not retried: it fails, as interrupted. */
#define LOADF_SLICEMS 50

struct LoadF
{
    lua_State *L; /* whose interrupt a waiting read looks at (readers get no state) */
    int fd;
    int waits; /* not a regular file */
    int ended; /* the end was read, or a read failed */
    int error; /* errno of the read that failed, 0 */
    char buff[LUAL_BUFFERSIZE];
};

/* Waits until the descriptor has something to read (data, its end or an error): 1, or 0 when
   an interrupt is asked for and nothing came (lf->error set) */
static int waitF(LoadF *lf)
{
    for (;;)
    {
        const int interrupted = lua_isinterrupted(lf->L);
        struct pollfd wanted = {lf->fd, POLLIN, 0};
        const int ready = poll(&wanted, 1, interrupted ? 0 : LOADF_SLICEMS);
        if (ready > 0)
            return 1;
        if (ready < 0 && errno != EINTR)
            return 1; /* the read says what is wrong */
        if (interrupted || lua_isinterrupted(lf->L))
        {
            lf->error = EINTR;
            return 0;
        }
    }
}

static const char *getF(lua_State *L, void *ud, size_t *size)
{
    LoadF *lf = (LoadF *)ud;
    (void)L;
    while (!lf->ended && (!lf->waits || waitF(lf)))
    {
        const ssize_t got = read(lf->fd, lf->buff, sizeof(lf->buff));
        if (got > 0)
        {
            *size = (size_t)got;
            return lf->buff;
        }
        if (got == 0)
            break;
        if (errno == EAGAIN || errno == EWOULDBLOCK || (errno == EINTR && !lua_isinterrupted(lf->L)))
            continue; /* nothing yet (a descriptor that does not block), or another signal */
        lf->error = errno;
        break;
    }
    lf->ended = 1;
    return NULL;
}

static int errfile(lua_State *L, int fnameindex, int error)
{
    const char *filename = lua_tostring(L, fnameindex) + 1;
    lua_pushfstring(L, "cannot read %s: %s", filename, strerror(error));
    lua_remove(L, fnameindex);
    return LUA_ERRFILE;
}

extern "C" int luaL_loadfile(lua_State *L, const char *filename)
{
    LoadF lf;
    lf.L = L;
    lf.ended = 0;
    lf.error = 0;
    int fnameindex = lua_gettop(L) + 1; /* index of filename on the stack */
    void *openerud;
    lua_FileOpener opener = lua_getfileopener(L, &openerud);
    if (filename == NULL)
        lua_pushliteral(L, "=stdin");
    else
        lua_pushfstring(L, "@%s", filename);
    if (opener != NULL)
        lf.fd = opener(L, filename, openerud); /* the host's: it may refuse the name */
    else if (filename == NULL)
        lf.fd = STDIN_FILENO;
    else /* a named pipe with no writer would hold a blocking open */
        lf.fd = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (lf.fd < 0)
        return errfile(L, fnameindex, errno); /* unable to open file */
    struct stat info;
    lf.waits = fstat(lf.fd, &info) != 0 || !S_ISREG(info.st_mode);
    int status = lua_load(L, getF, &lf, lua_tostring(L, -1));
    if (lf.fd != STDIN_FILENO)
        close(lf.fd); /* close file (even in case of errors) */
    if (lf.error != 0)
    {
        lua_settop(L, fnameindex); /* ignore results from `lua_load' */
        return errfile(L, fnameindex, lf.error);
    }
    lua_remove(L, fnameindex);
    return status;
}

struct LoadS
{
    const char *s;
    size_t size;
};

static const char *getS(lua_State *L, void *ud, size_t *size)
{
    LoadS *ls = (LoadS *)ud;
    (void)L;
    if (ls->size == 0)
        return NULL;
    *size = ls->size;
    ls->size = 0;
    return ls->s;
}

extern "C" int luaL_loadbuffer(lua_State *L, const char *buff, size_t size, const char *name)
{
    LoadS ls;
    ls.s = buff;
    ls.size = size;
    return lua_load(L, getS, &ls, name);
}

/*
** compatibility code
*/

static void callalert(lua_State *L, int status)
{
    if (status != 0)
    {
        lua_getglobal(L, "_ALERT");
        if (lua_isfunction(L, -1))
        {
            lua_insert(L, -2);
            lua_call(L, 1, 0);
        }
        else
        { /* no _ALERT function; print it on stderr */
            const char *msg = lua_tostring(L, -2);
            fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
            lua_pop(L, 2); /* remove error message and _ALERT */
        }
    }
}

static int aux_do(lua_State *L, int status)
{
    if (status == 0)                              /* parse OK? */
        status = lua_pcall(L, 0, LUA_MULTRET, 0); /* call main */
    callalert(L, status);
    return status;
}

extern "C" int lua_dofile(lua_State *L, const char *filename)
{
    return aux_do(L, luaL_loadfile(L, filename));
}

extern "C" int lua_dobuffer(lua_State *L, const char *buff, size_t size, const char *name)
{
    return aux_do(L, luaL_loadbuffer(L, buff, size, name));
}

extern "C" int lua_dostring(lua_State *L, const char *str)
{
    return lua_dobuffer(L, str, strlen(str), str);
}
