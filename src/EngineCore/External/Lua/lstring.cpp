// Interned strings: one global hash table, so equal strings are the same object.
#include <string.h>

#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"

/*
** The table's block holds `capacity' buckets (a power of two), followed by one bit per
** bucket telling whether it holds a string. Strings are hashed over all of them. The
** table's size is the one the collector's rules give (it doubles with the strings and halves
** after each sweep that leaves it a quarter full), and the byte count counts that many
** buckets, as if the block were exactly that size; the block itself grows only when the size
** goes past it and is kept when the size shrinks. A program that makes many strings, drops
** them and makes them again would otherwise take a new block, clear it and rehash every
** string into it at each step, and the largest blocks come from the system with a page fault
** for every page. The bytes beyond those counted are kept blocks of lmem.cpp, which count as
** freed and stay within LUAM_KEPTMAX with the others; past that the block shrinks to the
** size. The sweep finds the strings through the bits, so a large block with few strings
** costs it little.
*/

/* sets the bits of the buckets that hold strings */
static void setfilled(GCObject **hash, int capacity)
{
    luaS_Filled *filled = luaS_filled(hash, capacity);
    for (int w = 0; w < luaS_filledwords(capacity); w++)
    {
        GCObject **first = hash + w * LUAS_FILLEDBITS;
        int n = capacity - w * LUAS_FILLEDBITS < LUAS_FILLEDBITS ? capacity - w * LUAS_FILLEDBITS
                                                                 : LUAS_FILLEDBITS;
        luaS_Filled bits = 0;
        for (int b = 0; b < n; b++)
            bits |= cast(luaS_Filled, first[b] != NULL) << b;
        filled[w] = bits;
    }
}

/* the block reallocated to hold `newcap' buckets; the byte count still counts the size */
static GCObject **reallochash(lua_State *L, int newcap)
{
    global_State *g = G(L);
    int *capacity = &g->kept.strtcapacity;
    g->strt.hash =
        cast(GCObject **, luaM_realloc(L, g->strt.hash, luaS_blockbytes(*capacity), luaS_blockbytes(newcap)));
    g->nblocks = g->nblocks + luaS_blockbytes(*capacity) - luaS_blockbytes(newcap);
    *capacity = newcap;
    return g->strt.hash;
}

void luaS_freeall(lua_State *L)
{
    global_State *g = G(L);
    g->nblocks = g->nblocks + luaS_blockbytes(g->kept.strtcapacity) - luaS_hashbytes(g->strt.size);
    luaM_free(L, g->strt.hash, luaS_blockbytes(g->kept.strtcapacity));
    g->strt.hash = NULL;
    g->strt.size = 0;
    g->kept.strtcapacity = 0;
}

/* moves the strings of bucket `from' to the bucket of `newcap' each maps to */
static inline void rehashbucket(GCObject **hash, int from, int newcap)
{
    GCObject *p = hash[from];
    hash[from] = NULL;
    while (p)
    {
        GCObject *next = p->gch.next;
        int h1 = lmod(gcotots(p)->hash, newcap);
        p->gch.next = hash[h1];
        hash[h1] = p;
        p = next;
    }
}

/* Gives the block `newcap' buckets and rehashes in place (both are powers of two): growing,
   each bucket splits into the buckets it maps to, all at or above it and none in use before;
   shrinking, each bucket above the new capacity moves into the one below it maps to. */
static void recapacity(lua_State *L, int newcap)
{
    int oldcap = G(L)->kept.strtcapacity;
    GCObject **hash;
    if (newcap > oldcap)
    {
        hash = reallochash(L, newcap);
        for (int i = oldcap; i < newcap; i++)
            hash[i] = NULL;
        for (int i = 0; i < oldcap; i++)
            rehashbucket(hash, i, newcap);
    }
    else
    {
        hash = G(L)->strt.hash;
        for (int i = newcap; i < oldcap; i++)
            rehashbucket(hash, i, newcap);
        hash = reallochash(L, newcap);
    }
    setfilled(hash, newcap);
}

void luaS_resize(lua_State *L, int newsize)
{
    global_State *g = G(L);
    if (newsize > g->kept.strtcapacity)
        recapacity(L, newsize);
    g->nblocks = g->nblocks + luaS_hashbytes(newsize) - luaS_hashbytes(g->strt.size);
    g->strt.size = newsize;
    if (newsize < g->kept.strtcapacity)
    {
        luaM_fitkept(g);
        if (luaM_keptbytes(g) > LUAM_KEPTMAX)
            recapacity(L, newsize); /* too much kept: give the rest back */
    }
}

/* The look-up and the making of a string stay in line in luaS_newlstr, as they were
   before luaS_newfilled shared them (GCC's own choice put them out of line, a few per cent
   of a program that builds strings). */
#if defined(__GNUC__)
#define LSTRING_INLINE inline __attribute__((always_inline))
#else
#define LSTRING_INLINE inline
#endif

/* enters the string of block `ts', its `l' bytes written, into the string table */
static LSTRING_INLINE TString *linkstr(lua_State *L, TString *ts, size_t l, lu_int32 h)
{
    ts->len = l;
    ts->hash = h;
    ts->marked = 0;
    ts->tt = LUA_TSTRING;
    ts->reserved = 0;
    ts->numtext = 0;
    ts->nodehint = 0;
    cast(char *, ts + 1)[l] = '\0';
    stringtable *tb = &G(L)->strt;
    int capacity = G(L)->kept.strtcapacity;
    int h1 = lmod(h, capacity);
    ts->next = tb->hash[h1];
    tb->hash[h1] = valtogco(ts);
    luaS_filled(tb->hash, capacity)[h1 / LUAS_FILLEDBITS] |= cast(luaS_Filled, 1) << (h1 % LUAS_FILLEDBITS);
    tb->nuse++;
    if (tb->nuse > cast(lu_int32, tb->size) && tb->size <= MAX_INT / 2)
        luaS_resize(L, tb->size * 2);
    return ts;
}

static LSTRING_INLINE TString *newlstr(lua_State *L, const char *str, size_t l, lu_int32 h)
{
    if (l > MAX_STRLEN)
        luaD_throw(L, LUA_ERRMEM);
    TString *ts = cast(TString *, luaM_malloc(L, sizestring(l)));
    if (l > 0)
        memcpy(ts + 1, str, l);
    return linkstr(L, ts, l, h);
}

static LSTRING_INLINE lu_int32 hashstr(const char *str, size_t l)
{
    lu_int32 h = cast(lu_int32, l); /* seed */
    size_t step = (l >> 5) + 1;     /* long strings hash only some of their bytes */
    for (size_t l1 = l; l1 >= step; l1 -= step)
        h = h ^ ((h << 5) + (h >> 2) + cast(unsigned char, str[l1 - 1]));
    return h;
}

/* the string of the table equal to the `l' bytes at `str', NULL when there is none */
static LSTRING_INLINE TString *findstr(lua_State *L, const char *str, size_t l, lu_int32 h)
{
    for (GCObject *o = G(L)->strt.hash[lmod(h, G(L)->kept.strtcapacity)]; o != NULL; o = o->gch.next)
    {
        TString *ts = gcotots(o);
        if (ts->hash == h && ts->len == l && memcmp(str, getstr(ts), l) == 0)
            return ts;
    }
    return NULL;
}

TString *luaS_newlstr(lua_State *L, const char *str, size_t l)
{
    lu_int32 h = hashstr(str, l);
    TString *ts = findstr(L, str, l, h);
    return ts ? ts : newlstr(L, str, l, h);
}

TString *luaS_newfilled(lua_State *L, size_t l, luaS_Fill fill, void *ud)
{
    if (l > MAX_STRLEN)
        luaD_throw(L, LUA_ERRMEM);
    const lu_mem size = sizestring(l);
    TString *ts = cast(TString *, luaM_malloc(L, size));
    char *bytes = cast(char *, ts + 1);
    if (!fill(L, bytes, l, ud))
    {
        luaM_free(L, ts, size);
        return NULL;
    }
    lu_int32 h = hashstr(bytes, l);
    TString *same = findstr(L, bytes, l, h);
    if (same != NULL)
    {
        luaM_free(L, ts, size);
        return same;
    }
    return linkstr(L, ts, l, h);
}

/* the entry of number k, the index grown to it when needed; NULL when it cannot grow */
static NumberText *numtextslot(lua_State *L, unsigned int k)
{
    global_State *g = G(L);
    NumberTexts *nt = &g->numtexts;
    if (k >= nt->size)
    {
        lu_mem size = nt->size ? nt->size : 64;
        while (size <= k)
            size *= 2;
        NumberText *grown =
            cast(NumberText *,
                 g->alloc(g->allocud, nt->entries, nt->size * sizeof(NumberText), size * sizeof(NumberText)));
        if (grown == NULL)
            return NULL; /* the strings are then found through the string table, as before */
        for (lu_mem i = nt->size; i < size; i++)
        {
            grown[i].text = NULL;
            grown[i].joined = NULL;
        }
        nt->entries = grown;
        nt->size = size;
        luaM_fitkept(g);
    }
    return &nt->entries[k];
}

/* the number of the entry that may name `ts' (the string is its text when not joined) */
static unsigned int numkeyof(const TString *ts)
{
#ifdef LUAS_JOINEDTEXTS
    return ts->numkey;
#else
    unsigned int k = 0;
    for (const char *p = getstr(ts); *p != '\0'; p++)
        k = k * 10 + cast(unsigned int, *p - '0');
    return k;
#endif
}

void luaS_dropnumtext(global_State *g, TString *ts)
{
    NumberText *e = luaS_numtextentry(g, numkeyof(ts));
    if (e != NULL)
    {
        if (e->text == ts)
            e->text = NULL;
        if (e->joined == ts)
            e->joined = NULL;
    }
    ts->numtext = 0;
}

void luaS_notenumtext(lua_State *L, TString *ts, unsigned int k)
{
    NumberText *e = numtextslot(L, k);
    if (e == NULL)
        return;
#ifdef LUAS_JOINEDTEXTS
    if (ts->numtext != 0 && ts->numkey != k)
        luaS_dropnumtext(G(L), ts); /* a string joined for another number: one entry names it */
    ts->numkey = k;
#endif
    e->text = ts;
    ts->numtext |= LUAS_ISTEXT;
}

void luaS_notejoined(lua_State *L, TString *ts, unsigned int k)
{
#ifdef LUAS_JOINEDTEXTS
    NumberText *e = numtextslot(L, k);
    if (e == NULL)
        return;
    if (ts->numtext != 0 && ts->numkey != k)
        luaS_dropnumtext(G(L), ts);
    ts->numkey = k;
    e->joined = ts;
    ts->numtext |= LUAS_ISJOINED;
#else
    (void)L;
    (void)ts;
    (void)k;
#endif
}

void luaS_freenumbertexts(global_State *g)
{
    if (g->numtexts.entries != NULL)
        g->alloc(g->allocud, g->numtexts.entries, g->numtexts.size * sizeof(NumberText), 0);
    g->numtexts.entries = NULL;
    g->numtexts.size = 0;
}

Udata *luaS_newudata(lua_State *L, size_t s)
{
    if (s > MAX_SIZET - sizeof(UdataBlock))
        luaD_throw(L, LUA_ERRMEM);
    Udata *u = cast(Udata *, luaM_malloc(L, sizeudata(s)));
    u->marked = 0;
    u->tt = LUA_TUSERDATA;
    u->len = s;
    u->metatable = NULL;
    /* chain it on the userdata list */
    u->next = G(L)->rootudata;
    G(L)->rootudata = valtogco(u);
    return u;
}
