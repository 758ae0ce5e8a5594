// The string functions that scripts reach through the table `string': len, sub, char, rep,
// byte, dump, find, gfind and gsub, with the Lua 5.0 pattern language.
#include <stdint.h>
#include <string.h>

#include "EngineCore/External/Pattern/PatternMatch.h"
#include "lauxlib.h"
#include "ldo.h"
#include "lgc.h"
#include "llimits.h"
#include "lstring.h"
#include "lua.h"
#include "lualib.h"

/* The long loops look at an interrupt (lua_interrupt) as they go: a load of its flag, and
   the interrupt function's answer only once one is asked for. */
static void checkinterrupt(lua_State *L)
{
    if (luaD_interruptasked(L))
        lua_checkinterrupt(L);
}

/* bytes a long copy writes between two looks */
#define COPYCHUNK ((size_t)1 << 24)
/* start positions a search tries between two looks (the matcher looks within each) */
#define TRIESMASK 0xFFFF

/* Positions are 1-based; a negative one counts from the end. Numbers become positions
   truncated toward zero and saturated far beyond any string length, so that no cast of a
   huge, infinite or NaN number is undefined. */
#define MAXPOS ((ptrdiff_t)1 << 48)

static ptrdiff_t topos(lua_Number n)
{
    if (n != n)
        return 0;
    if (n >= (lua_Number)MAXPOS)
        return MAXPOS;
    if (n <= -(lua_Number)MAXPOS)
        return -MAXPOS;
    return (ptrdiff_t)n;
}

static ptrdiff_t checkpos(lua_State *L, int narg)
{
    return topos(luaL_checknumber(L, narg));
}

/* the default stays exact even where a float could not hold it */
static ptrdiff_t optpos(lua_State *L, int narg, ptrdiff_t def)
{
    return lua_isnoneornil(L, narg) ? def : checkpos(L, narg);
}

static ptrdiff_t posrelat(ptrdiff_t pos, size_t len)
{
    return (pos >= 0) ? pos : (ptrdiff_t)len + pos + 1;
}

extern "C" int strlib_len(lua_State *L)
{
    size_t l;
    luaL_checklstring(L, 1, &l);
    lua_pushnumber(L, (lua_Number)l);
    return 1;
}

extern "C" int strlib_sub(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    ptrdiff_t start = posrelat(checkpos(L, 2), l);
    ptrdiff_t end = posrelat(optpos(L, 3, -1), l);
    if (start < 1)
        start = 1;
    if (end > (ptrdiff_t)l)
        end = (ptrdiff_t)l;
    if (start <= end)
        lua_pushlstring(L, s + start - 1, (size_t)(end - start + 1));
    else
        lua_pushliteral(L, "");
    return 1;
}

extern "C" int strlib_byte(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    ptrdiff_t pos = posrelat(optpos(L, 2, 1), l);
    if (pos <= 0 || (size_t)pos > l)
        return 0; /* out of range: no answer */
    lua_pushnumber(L, (lua_Number)(unsigned char)s[pos - 1]);
    return 1;
}

extern "C" int strlib_char(lua_State *L)
{
    int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; i++)
    {
        lua_Number c = luaL_checknumber(L, i);
        /* the code truncated toward zero must be a byte (NaN is not) */
        luaL_argcheck(L, c > -1 && c < 256, i, "invalid value");
        luaL_putchar(&b, (unsigned char)(int)c);
    }
    luaL_pushresult(&b);
    return 1;
}

/* The repeated text written into the result's own block: doubling what is there, a piece
   of at most COPYCHUNK bytes between two looks at the interrupt */
struct RepText
{
    const char *s;
    size_t l;
};

static int fillrep(lua_State *L, char *out, size_t total, void *ud)
{
    const RepText *rep = (const RepText *)ud;
    memcpy(out, rep->s, rep->l);
    for (size_t done = rep->l; done < total;)
    {
        size_t m = done < total - done ? done : total - done;
        if (m > COPYCHUNK)
            m = COPYCHUNK;
        memcpy(out + done, out, m);
        done += m;
        if (luaD_interruptasked(L) && lua_pollinterrupt(L))
            return 0;
    }
    return 1;
}

/* The count is an int, as the library reads it (luaL_checkint), converted without undefined
   behaviour: truncated toward zero, NaN 0, and beyond the int range the nearest limit, so a
   huge count asks for a huge string. A result longer than the longest string the VM makes
   is refused before any of it is built. */
extern "C" int strlib_rep(lua_State *L)
{
    size_t l;
    const char *s = luaL_checklstring(L, 1, &l);
    int n = luaI_toint(luaL_checknumber(L, 2));
    if (l > 0 && n > 0 && (uint64_t)l * (uint64_t)n > MAX_STRLEN)
        luaL_argerror(L, 2, "resulting string too large");
    const size_t total = l > 0 && n > 0 ? l * (size_t)n : 0;
    if (total > LUAL_BUFFERSIZE)
    {
        /* A long result is written into the string's own block, then entered as a string:
           time linear in its length, and its own size in memory (added piece by piece, a
           1 GB result took a minute and 3.6 GB; written into a block then copied, twice its
           size). An interrupt stops the writing as it goes. */
        RepText rep = {s, l};
        luaC_checkGC(L);
        TString *ts = luaS_newfilled(L, total, fillrep, &rep);
        if (ts == NULL)
            lua_checkinterrupt(L);
        if (ts == NULL)
            luaL_error(L, "string.rep interrupted");
        setsvalue(L->top, ts); /* a C function has room for its results */
        L->top++;
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (l > 0)
    {
        for (; n > 0; n--) /* a count of the least int must not pass it */
            luaL_addlstring(&b, s, l);
    }
    luaL_pushresult(&b);
    return 1;
}

static int dumpwriter(lua_State *L, const void *p, size_t size, void *b)
{
    (void)L;
    luaL_addlstring((luaL_Buffer *)b, (const char *)p, size);
    return 1;
}

extern "C" int strlib_dump(lua_State *L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1); /* lua_dump writes the function on the top */
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (!lua_dump(L, dumpwriter, &b))
        luaL_error(L, "unable to dump given function");
    luaL_pushresult(&b);
    return 1;
}

/*
** Pattern matching
*/

/* raises the matcher's error, as the library words it; a search that was interrupted
   raises the interrupt's stop */
static void checkmatcherror(lua_State *L, const PatternMatch *ms)
{
    if (ms->error == kPatternInterrupted)
        lua_checkinterrupt(L);
    if (ms->error != kPatternOk)
        luaL_error(L, "%s", PatternMatch_ErrorText(ms->error, ms->flags));
}

static int matchinterrupted(void *L)
{
    return luaD_interruptasked((lua_State *)L) && lua_pollinterrupt((lua_State *)L);
}

/* the capture `i' of the last match; with no capture, index 0 is the whole match [s, e) */
static void push_onecapture(lua_State *L, const PatternMatch *ms, int i, const char *s, const char *e)
{
    if (i >= ms->level)
    {
        if (i == 0)
            lua_pushlstring(L, s, (size_t)(e - s));
        else
            luaL_error(L, "invalid capture index");
        return;
    }
    ptrdiff_t l = ms->capture[i].length;
    if (l == kPatternCaptureOpen)
        luaL_error(L, "unfinished capture");
    if (l == kPatternCapturePosition)
        lua_pushnumber(L, (lua_Number)(ms->capture[i].start - ms->subject + 1));
    else
        lua_pushlstring(L, ms->capture[i].start, (size_t)l);
}

/* pushes every capture, or the whole match when the pattern has none and `s' is given */
static int push_captures(lua_State *L, const PatternMatch *ms, const char *s, const char *e)
{
    int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(L, nlevels, "too many captures");
    for (int i = 0; i < nlevels; i++)
        push_onecapture(L, ms, i, s, e);
    return nlevels;
}

/* the pattern is a C string: it ends at its first NUL */
static size_t patternlength(const char *p)
{
    return strlen(p);
}

/* a search of the script's: the interrupt may end it */
static void initmatch(lua_State *L, PatternMatch *ms, const char *s, size_t ls, const char *p)
{
    PatternMatch_Init(ms, s, ls, p, patternlength(p), 0);
    ms->isInterrupted = matchinterrupted;
    ms->interruptData = L;
}

static int nospecials(const char *p)
{
    return strpbrk(p, "^$*+?.([%-") == NULL;
}

/* The byte every match of the pattern [p, pend) starts with, or -1 when a match may start
   with any byte. Leading captures, which take no byte, are looked through; then the first
   item must be a plain character that is not optional. The search skips start positions
   that hold another byte: the matcher would fail there at that first item, before any
   item that could raise an error (a handful of captures cannot be too many or too deep). */
static int firstbyte(const char *p, const char *pend)
{
    for (int opens = 0; p < pend && *p == '('; opens++)
    {
        if (opens == 8)
            return -1;
        p += (p + 1 < pend && p[1] == ')') ? 2 : 1;
    }
    if (p >= pend || strchr("^$*+?.([%-])", *p) != NULL)
        return -1;
    if (p + 1 < pend && (p[1] == '*' || p[1] == '?' || p[1] == '-'))
        return -1;
    return (unsigned char)*p;
}

/* the first position in [s, end) that holds `first', or `end' when none does */
static const char *nextcandidate(const char *s, const char *end, int first)
{
    const char *q = (const char *)memchr(s, first, (size_t)(end - s));
    return q ? q : end;
}

/* plain search of [p, p + lp) in [s, s + ls) */
static const char *lmemfind(const char *s, size_t ls, const char *p, size_t lp)
{
    if (lp == 0)
        return s; /* the empty string is found everywhere */
    if (lp > ls)
        return NULL;
    const char *last = s + (ls - lp);
    for (const char *q = s; q <= last; q++)
    {
        q = (const char *)memchr(q, *p, (size_t)(last - q) + 1);
        if (q == NULL)
            return NULL;
        if (memcmp(q + 1, p + 1, lp - 1) == 0)
            return q;
    }
    return NULL;
}

/* The first match at `from' or later, as PatternMatch_Find gives it; when every match
   starts with one byte, only the positions holding it are tried. */
static const char *findmatch(lua_State *L, PatternMatch *ms, const char *from, const char **start)
{
    unsigned tries = 0;
    int first =
        (ms->pattern < ms->patternEnd && *ms->pattern == '^') ? -1 : firstbyte(ms->pattern, ms->patternEnd);
    if (first < 0)
        return PatternMatch_Find(ms, from, start);
    for (const char *s = from;; s++)
    {
        s = nextcandidate(s, ms->subjectEnd, first);
        if (s == ms->subjectEnd)
            return NULL;
        if ((++tries & TRIESMASK) == 0)
            checkinterrupt(L);
        const char *e = PatternMatch_At(ms, s);
        if (e || ms->error != kPatternOk)
        {
            *start = s;
            return e;
        }
    }
}

extern "C" int strlib_find(lua_State *L)
{
    size_t l1, l2;
    const char *s = luaL_checklstring(L, 1, &l1);
    const char *p = luaL_checklstring(L, 2, &l2);
    ptrdiff_t init = posrelat(optpos(L, 3, 1), l1) - 1;
    if (init < 0)
        init = 0;
    else if ((size_t)init > l1)
        init = (ptrdiff_t)l1;
    if (lua_toboolean(L, 4) || nospecials(p))
    { /* plain search */
        const char *s2 = lmemfind(s + init, l1 - (size_t)init, p, l2);
        if (s2)
        {
            lua_pushnumber(L, (lua_Number)(s2 - s + 1));
            lua_pushnumber(L, (lua_Number)(s2 - s + l2));
            return 2;
        }
    }
    else
    {
        PatternMatch ms;
        initmatch(L, &ms, s, l1, p);
        const char *start;
        const char *e = findmatch(L, &ms, s + init, &start);
        checkmatcherror(L, &ms);
        if (e)
        {
            lua_pushnumber(L, (lua_Number)(start - s + 1));
            lua_pushnumber(L, (lua_Number)(e - s));
            return push_captures(L, &ms, NULL, NULL) + 2;
        }
    }
    lua_pushnil(L);
    return 1;
}

/* The iterator of gfind: upvalues are the subject, the pattern and the offset where the
   next search starts. The offset is kept as an integer (a light userdata), not a number,
   so it stays exact in long subjects. */
static int gfind_aux(lua_State *L)
{
    const char *s = lua_tostring(L, lua_upvalueindex(1));
    size_t ls = lua_strlen(L, lua_upvalueindex(1));
    const char *p = lua_tostring(L, lua_upvalueindex(2));
    size_t offset = (size_t)lua_touserdata(L, lua_upvalueindex(3));
    if (offset > ls)
        return 0;
    PatternMatch ms;
    initmatch(L, &ms, s, ls, p);
    int first = firstbyte(ms.pattern, ms.patternEnd);
    unsigned tries = 0;
    for (const char *src = s + offset; src <= ms.subjectEnd; src++)
    {
        if ((++tries & TRIESMASK) == 0)
            checkinterrupt(L);
        if (first >= 0)
        {
            src = nextcandidate(src, ms.subjectEnd, first);
            if (src == ms.subjectEnd)
                break;
        }
        const char *e = PatternMatch_At(&ms, src);
        checkmatcherror(L, &ms);
        if (e)
        {
            size_t newstart = (size_t)(e - s);
            if (e == src)
                newstart++; /* empty match: go on one character later */
            lua_pushlightuserdata(L, (void *)newstart);
            lua_replace(L, lua_upvalueindex(3));
            return push_captures(L, &ms, src, e);
        }
    }
    lua_pushlightuserdata(L, (void *)(ls + 1)); /* nothing more to find */
    lua_replace(L, lua_upvalueindex(3));
    return 0;
}

extern "C" int strlib_gfind(lua_State *L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushlightuserdata(L, NULL); /* offset 0 */
    lua_pushcclosure(L, gfind_aux, 3);
    return 1;
}

/* The replacement text `news' (`l' bytes, NUL-terminated) for the match [s, e): runs
   without `%' are copied whole, and string captures go straight into the buffer. */
static void add_s(lua_State *L, luaL_Buffer *b, const PatternMatch *ms, const char *s, const char *e,
                  const char *news, size_t l)
{
    size_t i = 0;
    while (i < l)
    {
        size_t run = i;
        while (run < l && news[run] != '%')
            run++;
        if (run > i)
            luaL_addlstring(b, news + i, run - i);
        i = run;
        if (i >= l)
            break;
        i++; /* skip the escape; a lone `%' at the end takes the terminating NUL */
        char c = news[i++];
        if (c < '0' || c > '9')
        {
            luaL_putchar(b, c);
            continue;
        }
        int level = c - '1';
        if (level < 0 || level >= ms->level || ms->capture[level].length == kPatternCaptureOpen)
            luaL_error(L, "invalid capture index");
        /* a capture becomes a string value first, as it always did: the strings made are
           part of the byte count and so of when the collector runs */
        push_onecapture(L, ms, level, s, e);
        luaL_addvalue(b);
    }
}

/* calls the replacement function (at 3) with the captures of the match [s, e) */
static void add_call(lua_State *L, luaL_Buffer *b, const PatternMatch *ms, const char *s, const char *e)
{
    lua_pushvalue(L, 3);
    int n = push_captures(L, ms, s, e);
    lua_call(L, n, 1);
    if (lua_isstring(L, -1))
        luaL_addvalue(b);
    else
        lua_pop(L, 1); /* not a string: the match is deleted */
}

extern "C" int strlib_gsub(lua_State *L)
{
    size_t srcl;
    const char *src = luaL_checklstring(L, 1, &srcl);
    const char *p = luaL_checkstring(L, 2);
    ptrdiff_t max_s = optpos(L, 4, (ptrdiff_t)srcl + 1);
    int anchor = (*p == '^');
    if (anchor)
        p++;
    luaL_argcheck(L, lua_gettop(L) >= 3 && (lua_isstring(L, 3) || lua_isfunction(L, 3)), 3,
                  "string or function expected");
    /* a number replacement becomes its text at the first match, once */
    const int replacementtext = lua_isstring(L, 3);
    size_t newl = 0;
    const char *news = NULL;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    PatternMatch ms;
    initmatch(L, &ms, src, srcl, p);
    /* unanchored, positions that cannot start a match are copied without a try */
    int first = anchor ? -1 : firstbyte(p, ms.patternEnd);
    ptrdiff_t n = 0;
    /* turns left before the next look; a replacement written counts a turn for every
       256 of its bytes */
    ptrdiff_t turnsleft = TRIESMASK;
    while (n < max_s)
    {
        if (--turnsleft < 0)
        {
            turnsleft = TRIESMASK;
            checkinterrupt(L);
        }
        if (first >= 0)
        {
            const char *q = nextcandidate(src, ms.subjectEnd, first);
            luaL_addlstring(&b, src, (size_t)(q - src));
            src = q;
            if (src == ms.subjectEnd)
                break;
        }
        const char *e = PatternMatch_At(&ms, src);
        checkmatcherror(L, &ms);
        if (e)
        {
            n++;
            if (replacementtext)
            {
                if (news == NULL)
                {
                    news = lua_tostring(L, 3);
                    newl = lua_strlen(L, 3);
                }
                add_s(L, &b, &ms, src, e, news, newl);
                turnsleft -= (ptrdiff_t)(newl >> 8);
            }
            else
                add_call(L, &b, &ms, src, e);
        }
        if (e && e > src) /* non-empty match: go on after it */
            src = e;
        else if (src < ms.subjectEnd)
            luaL_putchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    luaL_addlstring(&b, src, (size_t)(ms.subjectEnd - src));
    luaL_pushresult(&b);
    lua_pushnumber(L, (lua_Number)n);
    return 2;
}

static const luaL_reg strlib[] = {{"len", strlib_len},   {"sub", strlib_sub},     {"char", strlib_char},
                                  {"rep", strlib_rep},   {"byte", strlib_byte},   {"dump", strlib_dump},
                                  {"find", strlib_find}, {"gfind", strlib_gfind}, {"gsub", strlib_gsub},
                                  {NULL, NULL}};

extern "C" int luaopen_string(lua_State *L)
{
    luaL_openlib(L, LUA_STRLIBNAME, strlib, 0);
    return 1;
}
