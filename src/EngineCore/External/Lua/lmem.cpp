// Every block of the script VM passes through the state's allocation hook.
#include <stdlib.h>

#include "ldebug.h"
#include "ldo.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"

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
    if (block == NULL) /* most blocks are new: malloc without realloc's own tests */
        return malloc(nsize);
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

/*
** Block cache. glibc gives the top of its heap back to the system once enough of it is
** free, so a program that keeps dropping and rebuilding large tables (the collector frees
** a table's parts, the next table wants parts of the same size) pays a page fault for
** every page of every new block. The state keeps up to LUAM_CACHESLOTS freed blocks of at
** least CACHEMINSIZE bytes, and hands one out again for a new block of exactly its size.
** Everything the state keeps outside the byte count stays within LUAM_KEPTMAX bytes: the
** large blocks, the small ones below, the string table's buckets beyond those in use
** (lstring.cpp) and, for the large blocks only, the index of number texts of lstring.h.
** The large blocks give way first. The byte count (nblocks) and so the collector's threshold and
** what lua_getgccount reports are the same as without the cache: a kept block counts as
** freed. The cache is given back to the hook at the start of each collection (a block
** kept for a whole cycle is not wanted), when the hook refuses a block and when the
** state closes.
*/
#define CACHEMINSIZE 4096

/*
** Small blocks. Closures, upvalues, tables and short strings are made and dropped by the
** thousand, and for each the hook's malloc and free cost more than the object's own work.
** A freed block of LUAM_SMALLMIN to LUAM_SMALLMAX bytes goes on the list for its exact size
** (linked through its first word; strings come in every length), up to SMALLMAXBYTES in
** all, and the next new block of that size is taken from there. As with the large blocks,
** the byte count treats a kept block as freed, and the lists go back to the hook with the
** cache: at each collection, when the hook refuses a block and when the state closes. A
** block keeps the size it was made with, so the hook gets back the size it gave.
*/
#define SMALLMAXBYTES (64 * 1024)

#if defined(__SANITIZE_ADDRESS__)
#define QEL_LMEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_LMEM_ASAN 1
#endif
#endif
#ifdef QEL_LMEM_ASAN
#include <sanitizer/asan_interface.h>
/* a kept block stays out of bounds for the address checker until it is handed out again */
#define keptpoison(b, n) ASAN_POISON_MEMORY_REGION((b), (n))
#define keptunpoison(b, n) ASAN_UNPOISON_MEMORY_REGION((b), (n))
#else
#define keptpoison(b, n) ((void)0)
#define keptunpoison(b, n) ((void)0)
#endif

/* the list index of a block of `size' bytes; 0 when such blocks are not kept */
static inline unsigned smallclass(lu_mem size)
{
    return (size <= LUAM_SMALLMAX && size >= LUAM_SMALLMIN) ? unsigned(size) : 0u;
}

/* the bytes of the blocks the state keeps: the large and the small ones and the string
   table's buckets beyond those in use */
lu_mem luaM_keptbytes(global_State *g)
{
    return g->kept.cachedbytes + g->kept.smallbytes + luaS_keptbytes(g);
}

/* what the large blocks share their room with */
static inline lu_mem outsidebytes(global_State *g)
{
    return luaM_keptbytes(g) + g->numtexts.size * sizeof(NumberText);
}

static void releaselarge(global_State *g)
{
    for (int i = 0; i < LUAM_CACHESLOTS; i++)
    {
        CachedBlock *c = &g->kept.blockcache[i];
        if (c->block != NULL)
        {
            g->alloc(g->allocud, c->block, c->size, 0);
            c->block = NULL;
            c->size = 0;
        }
    }
    g->kept.cachedbytes = 0;
}

void luaM_fitkept(global_State *g)
{
    if (g->kept.cachedbytes > 0 && outsidebytes(g) > LUAM_KEPTMAX)
        releaselarge(g);
}

/* keeps a freed small block; false when it is not one or the lists are full */
static inline int smallkeep(global_State *g, void *block, lu_mem size)
{
    unsigned c = smallclass(size);
    if (c == 0 || g->kept.smallbytes + size > SMALLMAXBYTES)
        return 0;
    if (g->kept.cachedbytes > 0 && outsidebytes(g) + size > LUAM_KEPTMAX)
        releaselarge(g); /* the large blocks make room first */
    if (luaM_keptbytes(g) + size > LUAM_KEPTMAX)
        return 0;
    *static_cast<void **>(block) = g->kept.smallfree[c];
    keptpoison(block, size);
    g->kept.smallfree[c] = block;
    g->kept.smallbytes += size;
    return 1;
}

/* a kept block of `size' bytes, taken off its list; NULL when there is none */
static inline void *smalltake(global_State *g, lu_mem size)
{
    unsigned c = smallclass(size);
    void *block = g->kept.smallfree[c];
    if (c == 0 || block == NULL)
        return NULL;
    keptunpoison(block, size);
    g->kept.smallfree[c] = *static_cast<void **>(block);
    g->kept.smallbytes -= size;
    return block;
}

static void releasesmall(global_State *g)
{
    for (unsigned c = LUAM_SMALLMIN; c <= LUAM_SMALLMAX; c++)
    {
        void *block = g->kept.smallfree[c];
        while (block != NULL)
        {
            keptunpoison(block, c);
            void *next = *static_cast<void **>(block);
            g->alloc(g->allocud, block, c, 0);
            block = next;
        }
        g->kept.smallfree[c] = NULL;
    }
    g->kept.smallbytes = 0;
}

void luaM_releasecache(global_State *g)
{
    if (g->kept.smallbytes > 0)
        releasesmall(g);
    releaselarge(g);
}

/* keeps a freed block in an empty slot; false when it does not fit the cache */
static int cachekeep(global_State *g, void *block, lu_mem size)
{
    if (size < CACHEMINSIZE || outsidebytes(g) + size > LUAM_KEPTMAX)
        return 0;
    for (int i = 0; i < LUAM_CACHESLOTS; i++)
    {
        CachedBlock *c = &g->kept.blockcache[i];
        if (c->block == NULL)
        {
            c->block = block;
            c->size = size;
            g->kept.cachedbytes += size;
            return 1;
        }
    }
    return 0;
}

/* a kept block of exactly `size' bytes, taken out of the cache; NULL when there is none */
static void *cachetake(global_State *g, lu_mem size)
{
    if (size < CACHEMINSIZE || g->kept.cachedbytes < size)
        return NULL;
    for (int i = 0; i < LUAM_CACHESLOTS; i++)
    {
        CachedBlock *c = &g->kept.blockcache[i];
        if (c->block != NULL && c->size == size)
        {
            void *block = c->block;
            c->block = NULL;
            c->size = 0;
            g->kept.cachedbytes -= size;
            return block;
        }
    }
    return NULL;
}

void *luaM_tryrealloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size)
{
    global_State *g = G(L);
    if (size == 0)
    {
        if (block != NULL && !smallkeep(g, block, oldsize) && !cachekeep(g, block, oldsize))
            g->alloc(g->allocud, block, oldsize, 0);
        g->nblocks -= oldsize;
        return NULL;
    }
    if (size >= MAX_SIZET)
        return NULL;
    void *nb = NULL;
    if (block == NULL)
        nb = size <= LUAM_SMALLMAX ? smalltake(g, size) : cachetake(g, size);
    if (nb == NULL)
    {
        nb = g->alloc(g->allocud, block, block ? oldsize : 0, size);
        if (nb == NULL && (g->kept.cachedbytes > 0 || g->kept.smallbytes > 0))
        { /* the kept blocks may be what the hook is short of */
            luaM_releasecache(g);
            nb = g->alloc(g->allocud, block, block ? oldsize : 0, size);
        }
        if (nb == NULL)
            return NULL;
    }
    g->nblocks -= block ? oldsize : 0;
    g->nblocks += size;
    return nb;
}

/* luaM_realloc for every block the small lists do not serve */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static void *
reallocslow(lua_State *L, void *block, lu_mem oldsize, lu_mem size)
{
    if (size >= MAX_SIZET)
        luaG_runerror(L, "memory allocation error: block too big");
    void *nb = luaM_tryrealloc(L, block, oldsize, size);
    if (nb == NULL && size > 0)
        luaD_throw(L, LUA_ERRMEM);
    return nb;
}

void *luaM_realloc(lua_State *L, void *block, lu_mem oldsize, lu_mem size)
{
    global_State *g = G(L);
    if (block == NULL)
    { /* a new small block of a size that was given back before */
        void *nb = smalltake(g, size);
        if (nb != NULL)
        {
            g->nblocks += size;
            return nb;
        }
    }
    else if (size == 0 && smallkeep(g, block, oldsize))
    {
        g->nblocks -= oldsize;
        return NULL;
    }
    return reallocslow(L, block, oldsize, size);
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
