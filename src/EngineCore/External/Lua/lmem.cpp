// Every block of the script VM passes through the state's allocation hook.
#include <stdlib.h>

#include "ldebug.h"
#include "ldo.h"
#include "lmem.h"
#include "lstate.h"

#define MINSIZEARRAY 4

static void *mallocHook(void *ud, void *block, size_t osize, size_t nsize)
{
    (void)ud;
    (void)osize;
    if (nsize == 0)
    {
        free(block);
        return NULL;
    }
    return realloc(block, nsize);
}

static lua_AllocHook s_hook = mallocHook;
static void *s_hookData = NULL;

extern "C" void lua_setallochook(lua_AllocHook hook, void *ud)
{
    s_hook = hook ? hook : mallocHook;
    s_hookData = hook ? ud : NULL;
}

extern "C" lua_AllocHook lua_getallochook(void **ud)
{
    if (ud)
        *ud = s_hookData;
    return s_hook;
}

void luaM_defaulthook(lua_AllocHook *hook, void **ud)
{
    *hook = s_hook;
    *ud = s_hookData;
}

void *luaM_tryrealloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size)
{
    global_State *g = G(L);
    if (size == 0)
    {
        if (block != NULL)
            g->alloc(g->allocud, block, oldsize, 0);
        g->nblocks -= oldsize;
        return NULL;
    }
    if (size >= MAX_SIZET)
        return NULL;
    void *nb = g->alloc(g->allocud, block, block ? oldsize : 0, size);
    if (nb == NULL)
        return NULL;
    g->nblocks -= block ? oldsize : 0;
    g->nblocks += size;
    return nb;
}

void *luaM_realloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size)
{
    if (size >= MAX_SIZET)
        luaG_runerror(L, "memory allocation error: block too big");
    void *nb = luaM_tryrealloc(L, block, oldsize, size);
    if (nb == NULL && size > 0)
        luaD_throw(L, LUA_ERRMEM);
    return nb;
}

void *luaM_growaux(lua_State *L, void *block, int *size, int size_elems, int limit, const char *errormsg)
{
    int newsize;
    if (*size >= limit / 2)
    { /* cannot double it? */
        if (*size >= limit - MINSIZEARRAY)
            luaG_runerror(L, "%s", errormsg);
        newsize = limit; /* still have at least MINSIZEARRAY free places */
    }
    else
    {
        newsize = (*size) * 2;
        if (newsize < MINSIZEARRAY)
            newsize = MINSIZEARRAY;
    }
    void *newblock = luaM_realloc(L, block, cast(lu_mem, *size) * cast(lu_mem, size_elems),
                                  cast(lu_mem, newsize) * cast(lu_mem, size_elems));
    *size = newsize; /* update only when everything else is OK */
    return newblock;
}
