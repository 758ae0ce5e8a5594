/* The table of interned strings. */
#ifndef QEL_LSTRING_H
#define QEL_LSTRING_H

#include <math.h>

#include "lobject.h"
#include "lstate.h"

#define sizestring(l) (cast(lu_mem, sizeof(TStringBlock)) + (cast(lu_mem, l) + 1) * sizeof(char))
#define sizeudata(l) (cast(lu_mem, sizeof(UdataBlock)) + (l))

/* The length of a C string, read a byte at a time: the texts interned this way are short
   names and number texts just written a byte at a time, and a wide read of bytes still
   being stored (as the C library's strlen does) waits for every one of them. */
static inline size_t luaS_cstrlen(const char *s)
{
    const char *p = s;
    while (*p != '\0')
        p++;
    return cast(size_t, p - s);
}

#define luaS_new(L, s) (luaS_newlstr(L, s, luaS_cstrlen(s)))
#define luaS_newliteral(L, s) (luaS_newlstr(L, "" s, (sizeof(s) / sizeof(char)) - 1))
#define luaS_fix(s) ((s)->marked |= (1 << 4))

/*
** Number texts. Converting a number to a string interns its text; `"key" .. i' in a loop
** does it for every i, and each time hashes the digits and walks a chain of the string
** table, where the strings are scattered in memory; then it does the same for the joined
** string. The strings of whole numbers 0 .. LUAS_NUMTEXTMAX - 1 are noted by number once
** made or found, so a conversion of such a number takes its string from the index (the
** same string interning gives). On 64-bit builds the entry also notes the last string
** joined from a text and the number, which `text .. number' takes when the text matches:
** the same string again, found without hashing. The collector takes a string out of the
** index when it frees it, so every noted string is alive; a string is made, and counted,
** exactly when it would be without the index. The index grows to the largest number noted,
** by powers of two, and is not in the byte count.
*/
#define LUAS_NUMTEXTMAX (1 << 17)
#ifdef LUA_KEYHASH_IN_PADDING
#define LUAS_JOINEDTEXTS /* a string keeps the number of its entry */
#endif
/* TString.numtext: the fields of entry `numkey' that may name the string */
#define LUAS_ISTEXT 1
#define LUAS_ISJOINED 2

/* the index entry of a number: the number when it is whole, not -0 and below
   LUAS_NUMTEXTMAX, else LUAS_NUMTEXTMAX */
static inline unsigned int luaS_numtextindex(lua_Number n)
{
    if (n >= 0 && n < cast(lua_Number, LUAS_NUMTEXTMAX))
    {
        unsigned int k = cast(unsigned int, n);
        if (cast(lua_Number, k) == n && (k != 0 || !signbit(n)))
            return k;
    }
    return LUAS_NUMTEXTMAX;
}

/* entry k (from luaS_numtextindex), NULL when the index does not reach it */
static inline NumberText *luaS_numtextentry(global_State *g, unsigned int k)
{
    return k < g->numtexts.size ? &g->numtexts.entries[k] : NULL;
}

/* the noted string of the text of number k, NULL when none */
static inline TString *luaS_numtext(global_State *g, unsigned int k)
{
    NumberText *e = luaS_numtextentry(g, k);
    return e != NULL ? e->text : NULL;
}

/* notes `ts' as the text of whole number k; nothing when the index cannot grow */
void luaS_notenumtext(lua_State *L, TString *ts, unsigned int k);
/* notes `ts' as a string joined from a text and the text of number k (64-bit builds) */
void luaS_notejoined(lua_State *L, TString *ts, unsigned int k);
/* takes a string the collector frees out of the index */
void luaS_dropnumtext(global_State *g, TString *ts);
void luaS_freenumbertexts(global_State *g);

/* The string table hashes over the `kept.strtcapacity' buckets of its block, which may be
   more than its size (see lstring.cpp); after them come these words, a bit per bucket set
   when it may hold strings */
typedef unsigned long long luaS_Filled;
#define LUAS_FILLEDBITS 64
static inline luaS_Filled *luaS_filled(GCObject **hash, int capacity)
{
    return cast(luaS_Filled *, hash + capacity);
}
static inline lu_mem luaS_hashbytes(int n)
{
    return cast(lu_mem, n) * sizeof(GCObject *);
}
static inline int luaS_filledwords(int capacity)
{
    return (capacity + LUAS_FILLEDBITS - 1) / LUAS_FILLEDBITS;
}
/* the bytes of a block of `capacity' buckets and their bits */
static inline lu_mem luaS_blockbytes(int capacity)
{
    return luaS_hashbytes(capacity) + cast(lu_mem, luaS_filledwords(capacity)) * sizeof(luaS_Filled);
}
/* the bytes of the table's block beyond the buckets the byte count counts (in line: every
   freed small block asks) */
static inline lu_mem luaS_keptbytes(global_State *g)
{
    return luaS_blockbytes(g->kept.strtcapacity) - luaS_hashbytes(g->strt.size);
}

/* sets the table's size, the one the byte count counts */
void luaS_resize(lua_State *L, int newsize);
Udata *luaS_newudata(lua_State *L, size_t s);
void luaS_freeall(lua_State *L);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);
/* A string of `l' bytes that `fill' writes straight into its block: a long result built in
   place, without a second copy. `fill' answers 0 when it gives up (the interrupt): no
   string is made and the result is NULL. It must raise no error. */
typedef int (*luaS_Fill)(lua_State *L, char *bytes, size_t l, void *ud);
TString *luaS_newfilled(lua_State *L, size_t l, luaS_Fill fill, void *ud);

#endif
