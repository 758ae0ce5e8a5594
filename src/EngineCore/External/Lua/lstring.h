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
** table, where the strings are scattered in memory. The strings of whole numbers 0 ..
** LUAS_NUMTEXTMAX - 1 are noted by number once made or found, so a conversion of such a
** number takes its string from the index (the same string interning gives). The collector
** takes a string out of the index when it frees it. The index grows to the largest number
** noted, by powers of two, and is not in the byte count.
*/
#define LUAS_NUMTEXTMAX (1 << 17)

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

/* the noted string of number text entry k (from luaS_numtextindex), NULL when none */
static inline TString *luaS_numtext(global_State *g, unsigned int k)
{
    return k < g->numtexts.size ? g->numtexts.strings[k] : NULL;
}

/* notes `ts' (the text of whole number k) in the index; nothing when the index cannot grow */
void luaS_notenumtext(lua_State *L, TString *ts, unsigned int k);
/* takes a string the collector frees out of the index */
void luaS_dropnumtext(global_State *g, TString *ts);
void luaS_freenumbertexts(global_State *g);

void luaS_resize(lua_State *L, int newsize);
Udata *luaS_newudata(lua_State *L, size_t s);
void luaS_freeall(lua_State *L);
TString *luaS_newlstr(lua_State *L, const char *str, size_t l);

#endif
