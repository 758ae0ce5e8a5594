// The interpreter: runs Lua frames of one thread in a single loop (Lua-to-Lua calls and
// returns do not nest the C stack), plus the operations with metamethods that the API
// shares: indexing, arithmetic, comparison, concatenation.
#include <stdlib.h>
#include <string.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

const TObject *luaV_tonumber(const TObject *obj, TObject *n)
{
    lua_Number num;
    if (ttisnumber(obj))
        return obj;
    if (ttisstring(obj) && luaO_str2d(svalue(obj), &num))
    {
        setnvalue(n, num);
        return n;
    }
    return NULL;
}

int luaV_tostring(lua_State *L, TObject *obj)
{
    if (!ttisnumber(obj))
        return 0;
    unsigned int k = luaS_numtextindex(nvalue(obj));
    TString *ts = luaS_numtext(G(L), k);
    if (ts == NULL)
    {
        char s[LUA_NUMBER_BUFSIZE];
        luaO_num2str(nvalue(obj), s);
        ts = luaS_new(L, s);
        if (k < LUAS_NUMTEXTMAX)
            luaS_notenumtext(L, ts, k);
    }
    setsvalue(obj, ts);
    return 1;
}

static void traceexec(lua_State *L, const Instruction *pc)
{
    lu_byte mask = L->hookmask;
    CallInfo *ci = L->ci;
    const Instruction *oldpc = ci->savedpc;
    ci->savedpc = pc;
    if (mask & LUAI_MASKINTERRUPT)
    { /* before the debug hooks, which a stop must not wait for */
        luaD_interruptstep(L);
        mask = L->hookmask;
    }
    if (mask & LUA_MASKCOUNT)
    {
        if (L->hookcount == 0)
        {
            resethookcount(L);
            luaD_callhook(L, LUA_HOOKCOUNT, -1);
            ci = L->ci;
        }
    }
    if (mask & LUA_MASKLINE)
    {
        Proto *p = ci_func(ci)->l.p;
        int npc = pcRel(pc, p);
        int newline = getfuncline(p, npc);
        /* the start of the function, a backward jump (a loop), or a new line */
        if (npc == 0 || pc <= oldpc || oldpc <= p->code || newline != getfuncline(p, pcRel(oldpc, p)))
            luaD_callhook(L, LUA_HOOKLINE, newline);
    }
}

/* Calls f(p1, p2) with one result, left at L->top (just above the live stack). The
   values are written before the stack check: EXTRA_STACK guarantees room for them. */
static void callTMres(lua_State *L, const TObject *f, const TObject *p1, const TObject *p2)
{
    setobj(L->top, f);
    setobj(L->top + 1, p1);
    setobj(L->top + 2, p2);
    luaD_checkstack(L, 3);
    L->top += 3;
    luaD_call(L, L->top - 3, 1);
    L->top--; /* result is at L->top */
}

static void callTM(lua_State *L, const TObject *f, const TObject *p1, const TObject *p2, const TObject *p3)
{
    setobj(L->top, f);
    setobj(L->top + 1, p1);
    setobj(L->top + 2, p2);
    setobj(L->top + 3, p3);
    luaD_checkstack(L, 4);
    L->top += 4;
    luaD_call(L, L->top - 4, 0);
}

/* `val' must be a stack slot: the stack may move while a metamethod runs */
void luaV_gettable(lua_State *L, const TObject *t, const TObject *key, StkId val)
{
    ptrdiff_t valr = savestack(L, val);
    for (int loop = 0; loop < MAXTAGLOOP; loop++)
    {
        const TObject *tm;
        if (ttistable(t))
        { /* `t' is a table? */
            Table *h = hvalue(t);
            const TObject *res = luaH_get(h, key); /* do a primitive get */
            if (!ttisnil(res) || (tm = fasttm(L, h->metatable, TM_INDEX)) == NULL)
            {
                setobj(restorestack(L, valr), res);
                return;
            }
            /* else will try the tag method */
        }
        else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_INDEX)))
            luaG_typeerror(L, t, "index");
        if (ttisfunction(tm))
        {
            callTMres(L, tm, t, key);
            setobj(restorestack(L, valr), L->top);
            return;
        }
        t = tm; /* else repeat with `tm' */
    }
    luaG_runerror(L, "loop in gettable");
}

void luaV_settable(lua_State *L, const TObject *t, const TObject *key, const TObject *val)
{
    for (int loop = 0; loop < MAXTAGLOOP; loop++)
    {
        const TObject *tm;
        if (ttistable(t))
        { /* `t' is a table? */
            Table *h = hvalue(t);
            TObject *oldval = luaH_set(L, h, key); /* the slot exists from here on */
            if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL)
            {
                setobj(oldval, val);
                return;
            }
            /* else will try the tag method */
        }
        else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX)))
            luaG_typeerror(L, t, "index");
        if (ttisfunction(tm))
        {
            callTM(L, tm, t, key, val);
            return;
        }
        t = tm; /* else repeat with `tm' */
    }
    luaG_runerror(L, "loop in settable");
}

/* binary metamethod of the first operand, else of the second; result into stack slot res */
static int call_binTM(lua_State *L, const TObject *p1, const TObject *p2, StkId res, TMS event)
{
    ptrdiff_t result = savestack(L, res);
    const TObject *tm = luaT_gettmbyobj(L, p1, event); /* try first operand */
    if (ttisnil(tm))
        tm = luaT_gettmbyobj(L, p2, event); /* try second operand */
    if (!ttisfunction(tm))
        return 0;
    callTMres(L, tm, p1, p2);
    res = restorestack(L, result);
    setobj(res, L->top);
    return 1;
}

static const TObject *get_compTM(lua_State *L, Table *mt1, Table *mt2, TMS event)
{
    const TObject *tm1 = fasttm(L, mt1, event);
    if (tm1 == NULL)
        return NULL; /* no metamethod */
    if (mt1 == mt2)
        return tm1; /* same metatables => same metamethods */
    const TObject *tm2 = fasttm(L, mt2, event);
    if (tm2 == NULL)
        return NULL; /* no metamethod */
    if (luaO_rawequalObj(tm1, tm2))
        return tm1; /* same metamethods? */
    return NULL;
}

static int call_orderTM(lua_State *L, const TObject *p1, const TObject *p2, TMS event)
{
    const TObject *tm1 = luaT_gettmbyobj(L, p1, event);
    if (ttisnil(tm1))
        return -1; /* no metamethod? */
    const TObject *tm2 = luaT_gettmbyobj(L, p2, event);
    if (!luaO_rawequalObj(tm1, tm2))
        return -1; /* different metamethods? */
    callTMres(L, tm1, p1, p2);
    return !l_isfalse(L->top);
}

/* compares with strcoll, piece by piece across embedded NULs; a prefix is smaller */
static int luaV_strcmp(const TString *ls, const TString *rs)
{
    const char *l = getstr(ls);
    size_t ll = ls->len;
    const char *r = getstr(rs);
    size_t lr = rs->len;
    for (;;)
    {
        int temp = strcoll(l, r);
        if (temp != 0)
            return temp;
        /* strings are equal up to a `\0' */
        size_t len = strlen(l); /* index of first `\0' in both strings */
        if (len == lr)          /* r is finished? */
            return (len == ll) ? 0 : 1;
        if (len == ll) /* l is finished? */
            return -1; /* l is smaller than r (because r is not finished) */
        /* both strings longer than `len'; go on comparing (after the `\0') */
        len++;
        l += len;
        ll -= len;
        r += len;
        lr -= len;
    }
}

int luaV_lessthan(lua_State *L, const TObject *l, const TObject *r)
{
    if (ttype(l) != ttype(r))
        luaG_ordererror(L, l, r);
    if (ttisnumber(l))
        return nvalue(l) < nvalue(r);
    if (ttisstring(l))
        return luaV_strcmp(tsvalue(l), tsvalue(r)) < 0;
    int res = call_orderTM(L, l, r, TM_LT);
    if (res == -1)
        luaG_ordererror(L, l, r);
    return res;
}

static int luaV_lessequal(lua_State *L, const TObject *l, const TObject *r)
{
    if (ttype(l) != ttype(r))
        luaG_ordererror(L, l, r);
    if (ttisnumber(l))
        return nvalue(l) <= nvalue(r);
    if (ttisstring(l))
        return luaV_strcmp(tsvalue(l), tsvalue(r)) <= 0;
    int res = call_orderTM(L, l, r, TM_LE); /* first try `le' */
    if (res != -1)
        return res;
    res = call_orderTM(L, r, l, TM_LT); /* else try `lt' */
    if (res != -1)
        return !res;
    luaG_ordererror(L, l, r);
}

int luaV_equalval(lua_State *L, const TObject *t1, const TObject *t2)
{
    const TObject *tm;
    lua_assert(ttype(t1) == ttype(t2));
    switch (ttype(t1))
    {
    case LUA_TNIL:
        return 1;
    case LUA_TNUMBER:
        return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
        return bvalue(t1) == bvalue(t2); /* true must be 1 !! */
    case LUA_TLIGHTUSERDATA:
        return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
    {
        if (uvalue(t1) == uvalue(t2))
            return 1;
        tm = get_compTM(L, uvalue(t1)->metatable, uvalue(t2)->metatable, TM_EQ);
        break; /* will try TM */
    }
    case LUA_TTABLE:
    {
        if (hvalue(t1) == hvalue(t2))
            return 1;
        tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
        break; /* will try TM */
    }
    default:
        return gcvalue(t1) == gcvalue(t2);
    }
    if (tm == NULL)
        return 0;             /* no TM? */
    callTMres(L, tm, t1, t2); /* call TM */
    return !l_isfalse(L->top);
}

#ifdef LUAS_JOINEDTEXTS
/* the digits of a whole number below LUAS_NUMTEXTMAX */
static inline size_t numdigits(unsigned int k)
{
    size_t d = 1;
    for (; k >= 10; k /= 10)
        d++;
    return d;
}

/* `text .. number' (the two operands below `top') when the index of number texts notes the
   string they make: leaves the number's string in its slot, as its conversion would, and
   the joined string in the text's slot, and answers 1; else 0. Neither string is made here,
   as none would be by the join: both exist. */
static inline int joinnoted(lua_State *L, StkId top)
{
    if (!ttisstring(top - 2) || !ttisnumber(top - 1))
        return 0;
    unsigned int k = luaS_numtextindex(nvalue(top - 1));
    const NumberText *e = luaS_numtextentry(G(L), k);
    if (e == NULL || e->text == NULL || e->joined == NULL)
        return 0;
    /* the joined string is some text and the number's digits: it is this one when the
       lengths agree and the text is the same */
    const TString *text = tsvalue(top - 2);
    const TString *joined = e->joined;
    if (joined->len != text->len + numdigits(k) || memcmp(getstr(joined), getstr(text), text->len) != 0)
        return 0;
    setsvalue(top - 1, e->text);
    setsvalue(top - 2, joined);
    return 1;
}
#endif

/* joins R(last - total + 1) .. R(last) (relative to base) into R(last - total + 1) */
/* A long concatenation is written straight into the result's block, a piece of at most
   CONCATPIECE bytes between two looks at the interrupt: no copy through the scratch buffer
   (which would stay that big until a collection), and a stop does not wait for a copy of
   gigabytes. */
#define CONCATLONG ((size_t)1 << 20)
#define CONCATPIECE ((size_t)1 << 24)
struct ConcatPieces
{
    StkId first; /* the operands, in order, all strings */
    int n;
};

static int fillconcat(lua_State *L, char *out, size_t, void *ud)
{
    const ConcatPieces *c = cast(const ConcatPieces *, ud);
    for (int i = 0; i < c->n; i++)
    {
        const char *s = svalue(c->first + i);
        for (size_t l = tsvalue(c->first + i)->len; l > 0;)
        {
            size_t m = l < CONCATPIECE ? l : CONCATPIECE;
            memcpy(out, s, m);
            out += m;
            s += m;
            l -= m;
            if (luaD_interruptasked(L) && lua_pollinterrupt(L))
                return 0;
        }
    }
    return 1;
}

void luaV_concat(lua_State *L, int total, int last)
{
    do
    {
        StkId top = L->base + last + 1;
        int n = 2; /* number of elements handled in this pass (at least 2) */
#ifdef LUAS_JOINEDTEXTS
        /* the last pass, of two operands, ending with a whole number: the string it makes
           is noted for the number */
        unsigned int joinkey = LUAS_NUMTEXTMAX;
        if (total == 2 && ttisnumber(top - 1))
        {
            if (joinnoted(L, top))
                break;
            joinkey = luaS_numtextindex(nvalue(top - 1));
        }
#endif
        if (!tostring(L, top - 2) || !tostring(L, top - 1))
        {
            if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT))
                luaG_concaterror(L, top - 2, top - 1);
        }
        else if (tsvalue(top - 1)->len > 0)
        { /* if len=0, do nothing */
            /* at least two string values; get as many as possible */
            /* the total is checked before anything is copied: never beyond the longest string */
            lu_mem tl = cast(lu_mem, tsvalue(top - 1)->len) + cast(lu_mem, tsvalue(top - 2)->len);
            if (tl > MAX_STRLEN)
                luaG_runerror(L, "string size overflow");
            while (n < total && tostring(L, top - n - 1))
            { /* collect total length */
                size_t l = tsvalue(top - n - 1)->len;
                if (l > MAX_STRLEN - tl)
                    luaG_runerror(L, "string size overflow");
                tl += l;
                n++;
            }
            if (tl >= CONCATLONG)
            {
                ConcatPieces pieces = {top - n, n};
                TString *ts = luaS_newfilled(L, tl, fillconcat, &pieces);
                if (ts == NULL)
                    lua_checkinterrupt(L);
                if (ts == NULL)
                    luaG_runerror(L, "concatenation interrupted");
                setsvalue(top - n, ts);
                total -= n - 1;
                last -= n - 1;
                continue;
            }
            global_State *g = G(L);
            if (g->Mbuffsize < tl)
            {
                size_t newsize = tl < LUA_MINBUFFER ? LUA_MINBUFFER : tl;
                luaM_reallocvector(L, g->Mbuffer, g->Mbuffsize, newsize, char);
                g->Mbuffsize = newsize;
            }
            char *buffer = g->Mbuffer;
            tl = 0;
            for (int i = n; i > 0; i--)
            { /* concat all strings */
                size_t l = tsvalue(top - i)->len;
                memcpy(buffer + tl, svalue(top - i), l);
                tl += l;
            }
            setsvalue(top - n, luaS_newlstr(L, buffer, tl));
#ifdef LUAS_JOINEDTEXTS
            if (joinkey < LUAS_NUMTEXTMAX)
                luaS_notejoined(L, tsvalue(top - n), joinkey);
#endif
        }
        total -= n - 1; /* got `n' strings to create 1 new */
        last -= n - 1;
    } while (total > 1); /* repeat until only 1 result left */
}

/* arithmetic with coercion, the global __pow for `^', and metamethods otherwise */
static void Arith(lua_State *L, StkId ra, const TObject *rb, const TObject *rc, TMS op)
{
    TObject tempb, tempc;
    const TObject *b, *c;
    if ((b = luaV_tonumber(rb, &tempb)) != NULL && (c = luaV_tonumber(rc, &tempc)) != NULL)
    {
        switch (op)
        {
        case TM_ADD:
            setnvalue(ra, nvalue(b) + nvalue(c));
            break;
        case TM_SUB:
            setnvalue(ra, nvalue(b) - nvalue(c));
            break;
        case TM_MUL:
            setnvalue(ra, nvalue(b) * nvalue(c));
            break;
        case TM_DIV:
            setnvalue(ra, nvalue(b) / nvalue(c));
            break;
        case TM_POW:
        {
            const TObject *f = luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]);
            ptrdiff_t res = savestack(L, ra);
            if (!ttisfunction(f))
                luaG_runerror(L, "`__pow' (`^' operator) is not a function");
            callTMres(L, f, b, c);
            ra = restorestack(L, res);
            setobj(ra, L->top);
            break;
        }
        default:
            lua_assert(0);
            break;
        }
    }
    else if (!call_binTM(L, rb, rc, ra, op))
        luaG_aritherror(L, rb, rc);
}

/* t[key] for a string key by the indexing rules when they take at most one step through
   a table __index (objects whose metatable's __index is their class); NULL when more is
   needed, for luaV_gettable to do it all */
static inline const TObject *getstrfield(lua_State *L, Table *h, TString *key)
{
    const TObject *v = luaH_getstr(h, key);
    if (!ttisnil(v))
        return v;
    const TObject *tm = fasttm(L, h->metatable, TM_INDEX);
    if (tm == NULL)
        return v; /* no __index: the result is nil */
    if (ttistable(tm))
    {
        v = luaH_getstr(hvalue(tm), key);
        if (!ttisnil(v))
            return v;
    }
    return NULL;
}

/* raw lookup with the common cases first: string keys and array indices */
static inline const TObject *fastget(Table *h, const TObject *key)
{
    if (ttisstring(key))
        return luaH_getstr(h, tsvalue(key));
    if (ttisnumber(key))
    {
        lua_Number n = nvalue(key);
#if defined(__SSE__)
        /* the truncating conversion gives INT_MIN for NaN and numbers out of range, which
           then fail the range test: one conversion each way and one unsigned compare */
        int k = _mm_cvtt_ss2si(_mm_set_ss(n));
        if (cast(unsigned int, k) - 1u < cast(unsigned int, h->sizearray) && cast(lua_Number, k) == n)
            return &h->array[k - 1];
#else
        if (n >= 1 && n <= cast(lua_Number, h->sizearray))
        {
            int k = cast(int, n);
            if (cast(lua_Number, k) == n)
                return &h->array[k - 1];
        }
#endif
    }
    return luaH_get(h, key);
}

/*
** some macros for common tasks in `luaV_execute'
*/

#if defined(__GNUC__)
#define vm_likely(x) __builtin_expect((x) != 0, 1)
#define vm_unlikely(x) __builtin_expect((x) != 0, 0)
#else
#define vm_likely(x) (x)
#define vm_unlikely(x) (x)
#endif

/* the slot of a string key when the key's node hint names its node and the slot holds a
   value (not nil), else NULL: the one test of the common look-up, with no call. The key's
   pointer is compared before its tag: a free node's key holds a null pointer. */
static inline TObject *hintslot(Table *h, TString *key)
{
    Node *n = gnode(h, key->nodehint & h->nodemask);
    if (vm_likely(gcvalue(gkey(n)) == cast(GCObject *, key)) && vm_likely(ttisstring(gkey(n))) &&
        vm_likely(!ttisnil(gval(n))))
        return gval(n);
    return NULL;
}

/* the array index (from 0) a number key names when it is an integer 1..sizearray, else a
   number at or above sizearray */
static inline unsigned int arrayindex(const Table *h, lua_Number n)
{
#if defined(__SSE__)
    /* the truncating conversion gives INT_MIN for NaN and numbers out of range, which then
       fail the range test */
    int k = _mm_cvtt_ss2si(_mm_set_ss(n));
#else
    if (!(n >= 1 && n <= cast(lua_Number, h->sizearray)))
        return cast(unsigned int, h->sizearray);
    int k = cast(int, n);
#endif
    if (vm_likely(cast(lua_Number, k) == n))
        return cast(unsigned int, k) - 1u;
    return cast(unsigned int, h->sizearray);
}

#define RA(i) (base + GETARG_A(i))
/* the running function: its frame starts just above it (the frame state kept in locals is
   `base', `k', `pc' and `ci'; the rest is read where an instruction needs it) */
#define curcl() (&clvalue(base - 1)->l)

#if POS_B >= 4 && POS_C >= 4 && POS_Bx >= 4 && MAXSTACK <= MAXARG_C
static_assert(sizeof(TObject) == 16, "a value takes 16 bytes");
/* Operand fields are taken straight at the value's scale (16 bytes): a byte offset from
   base or k, one shift and one mask. */
#define VOFF(i, pos, size) (((i) >> ((pos)-4)) & (((cast(Instruction, 1) << (size)) - 1) << 4))
#define atoff(p, off) reinterpret_cast<TObject *>(reinterpret_cast<char *>(p) + (off))
#define OFFB(i) VOFF(i, POS_B, SIZE_B)
#define OFFC(i) VOFF(i, POS_C, SIZE_C)
#define RB(i) atoff(base, OFFB(i))
#define RC(i) atoff(base, OFFC(i))
#define KBx(i) atoff(k, VOFF(i, POS_Bx, SIZE_Bx))
/* an RK offset names a constant at MAXSTACK values and above */
#define ISKOFF(off) ((off) >= MAXSTACK * sizeof(TObject))
#define KOFF(off) atoff(k, (off)-MAXSTACK * sizeof(TObject))
/* A register (the common case) is base plus the offset, a constant is k plus the offset
   less MAXSTACK values. The constant's arm is kept a branch of its own: computed for every
   operand and selected, it would cost the register's path more than the branch costs. */
static inline TObject *rkop(StkId base, TObject *k, unsigned int off)
{
    if (vm_likely(!ISKOFF(off)))
        return atoff(base, off);
#if defined(__GNUC__)
    __asm__(""); /* keeps the compiler from computing this arm on the register's path */
#endif
    return KOFF(off);
}
#define RKB(i) rkop(base, k, OFFB(i))
#define RKC(i) rkop(base, k, OFFC(i))
#else
#define atoff(p, off) ((p) + (off))
#define RB(i) (base + GETARG_B(i))
#define RC(i) (base + GETARG_C(i))
#define KBx(i) (k + GETARG_Bx(i))
#define OFFB(i) GETARG_B(i)
#define OFFC(i) GETARG_C(i)
#define ISKOFF(off) ISK(off)
#define KOFF(off) (k + (off)-MAXSTACK)
#define RKB(i) ((GETARG_B(i) < MAXSTACK) ? RB(i) : k + GETARG_B(i) - MAXSTACK)
#define RKC(i) ((GETARG_C(i) < MAXSTACK) ? RC(i) : k + GETARG_C(i) - MAXSTACK)
#endif

/* A jump goes to pc + i. Every loop closes with a backward jump, which looks at the hook
   mask again: a hook set while a loop that makes no call runs (from a signal handler, as
   lua.c's interrupt and the player's stop on a termination request set it) is seen at the
   loop's next turn. The mask is read as volatile, since nothing in such a loop writes it.
   `dojumpback' is for the jumps that only go back (the loops' own), `dojump' for any. */
#define dojumpback(pc, i)                                                                                    \
    {                                                                                                        \
        (pc) += (i);                                                                                         \
        vmlookathooks();                                                                                     \
    }
#define dojump(pc, i)                                                                                        \
    {                                                                                                        \
        const int jump_ = (i);                                                                               \
        (pc) += jump_;                                                                                       \
        if (jump_ < 0)                                                                                       \
            vmlookathooks();                                                                                 \
    }

/* anything that may raise an error, call a function or move the stack: the pc is saved
   for error positions and the frame pointers are reloaded afterwards */
#define Protect(x)                                                                                           \
    {                                                                                                        \
        ci->savedpc = pc;                                                                                    \
        {                                                                                                    \
            x;                                                                                               \
        }                                                                                                    \
        base = L->base;                                                                                      \
        ci = L->ci;                                                                                          \
        vmsetdisp();                                                                                         \
    }

#define arith_op(op, tm)                                                                                     \
    {                                                                                                        \
        TObject *rb = RKB(i);                                                                                \
        TObject *rc = RKC(i);                                                                                \
        if (vm_likely(ttisnumber(rb)))                                                                       \
        {                                                                                                    \
            if (vm_likely(ttisnumber(rc)))                                                                   \
            {                                                                                                \
                setnvalue(ra, nvalue(rb) op nvalue(rc));                                                     \
                vmbreak;                                                                                     \
            }                                                                                                \
        }                                                                                                    \
        Protect(Arith(L, ra, rb, rc, tm));                                                                   \
        vmbreak;                                                                                             \
    }

/* the test of EQ, LT and LE is followed by the jump the compiler always puts there:
   a result other than A skips it, else it is taken here */
#define condjump(res)                                                                                        \
    {                                                                                                        \
        if ((res) != GETARG_A(i))                                                                            \
        {                                                                                                    \
            pc++;                                                                                            \
            vmbreak;                                                                                         \
        }                                                                                                    \
        dojump(pc, GETARG_sBx(*pc) + 1);                                                                     \
        vmbreak;                                                                                             \
    }

/* Where the compiler has labels as values (GCC, clang), each instruction jumps straight to
   the next one's code through a table of labels; elsewhere the loop goes through a switch.
   With the table, the line and count hooks cost nothing while they are off: `disp' is the
   table of the instructions' labels, or while one of those hooks is on a table whose every
   entry runs the hook first. `disp' follows L->hookmask wherever the loop reloads `base'
   (a new frame, a return, every call out of the loop and the hook itself): the mask only
   changes through lua_sethook, which runs in a C function, a hook or a metamethod. */
#if defined(__GNUC__) && !defined(QEL_LUA_NO_JUMPTABLE)
#define QEL_LUA_JUMPTABLE
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && POS_A == 24
/* A is the instruction's top byte: read on its own, it needs no copy of the instruction.
   The empty asm makes the step of pc come after both reads, so that pc steps in its own
   register instead of a copy being made ahead and moved back. */
#define vmfetch()                                                                                            \
    {                                                                                                        \
        i = *pc;                                                                                             \
        ra = base + reinterpret_cast<const lu_byte *>(pc)[3];                                                \
        __asm__("" : "+r"(pc));                                                                              \
        pc++;                                                                                                \
    }
#else
#define vmfetch()                                                                                            \
    {                                                                                                        \
        i = *pc++;                                                                                           \
        ra = RA(i);                                                                                          \
    }
#endif
#define vmsetdisp() (disp = (L->hookmask & LUAI_MASKINSTR) ? hooktab : disptab)
/* the table can only be the labels' here: every way that takes the hooks off reloads it */
#define vmlookathooks()                                                                                      \
    {                                                                                                        \
        if (vm_unlikely(*(volatile lu_byte *)&L->hookmask & LUAI_MASKINSTR))                                 \
            disp = hooktab;                                                                                  \
    }
#define vmop(i) ((i)&0xff) /* the instruction's low byte: see the table */
#define vmdispatch(o) goto *disp[o];
#define vmcase(l) L_##l:
#define vmdefault                                                                                            \
    L_NOOP:
#define vmbreak                                                                                              \
    vmfetch();                                                                                               \
    vmdispatch(vmop(i))
#else
/* fetches the next instruction, running the line and count hooks first when they are on */
#define vmfetch()                                                                                            \
    {                                                                                                        \
        i = *pc++;                                                                                           \
        if (vm_unlikely(*(volatile lu_byte *)&L->hookmask & LUAI_MASKINSTR))                                 \
        {                                                                                                    \
            if (L->hookmask & LUA_MASKCOUNT)                                                                 \
                L->hookcount--;                                                                              \
            traceexec(L, pc); /* pc is already past the instruction, as savedpc always is */                 \
            base = L->base;                                                                                  \
            ci = L->ci;                                                                                      \
        }                                                                                                    \
        ra = RA(i);                                                                                          \
    }
#define vmsetdisp() ((void)0)
/* the fetch reads the mask before every instruction */
#define vmlookathooks() ((void)0)
#define vmop(i) GET_OPCODE(i)
#define vmdispatch(o) switch (o)
#define vmcase(l) case l:
#define vmdefault default:
#define vmbreak continue
#endif

void luaV_execute(lua_State *L)
{
    TObject *k;
    StkId base;
    CallInfo *ci; /* L->ci, kept here: a return finds its caller's frame without a load */
    const Instruction *pc;
    Instruction i;
    StkId ra;
#ifdef QEL_LUA_JUMPTABLE
    /* one entry per value of the instruction's low byte, the opcode's 6 bits and two of C's
       (a byte is taken with one instruction, a 6-bit field with two): each opcode's label
       four times, and the unused opcodes do nothing, as the switch does for them (the code
       checker refuses them anyway) */
    static_assert(NUM_OPCODES == 35, "the jump table lists every opcode in order");
    static_assert(SIZE_OP == 6, "the opcode is the low 6 bits of the instruction's byte");
#define NOOP8 &&L_NOOP, &&L_NOOP, &&L_NOOP, &&L_NOOP, &&L_NOOP, &&L_NOOP, &&L_NOOP, &&L_NOOP
#define OPS64 /* 35 opcodes, then 29 unused values */                                                        \
    &&L_OP_MOVE, &&L_OP_LOADK, &&L_OP_LOADBOOL, &&L_OP_LOADNIL, &&L_OP_GETUPVAL, &&L_OP_GETGLOBAL,           \
        &&L_OP_GETTABLE, &&L_OP_SETGLOBAL, &&L_OP_SETUPVAL, &&L_OP_SETTABLE, &&L_OP_NEWTABLE, &&L_OP_SELF,   \
        &&L_OP_ADD, &&L_OP_SUB, &&L_OP_MUL, &&L_OP_DIV, &&L_OP_POW, &&L_OP_UNM, &&L_OP_NOT, &&L_OP_CONCAT,   \
        &&L_OP_JMP, &&L_OP_EQ, &&L_OP_LT, &&L_OP_LE, &&L_OP_TEST, &&L_OP_CALL, &&L_OP_TAILCALL,              \
        &&L_OP_RETURN, &&L_OP_FORLOOP, &&L_OP_TFORLOOP, &&L_OP_TFORPREP, &&L_OP_SETLIST, &&L_OP_SETLISTO,    \
        &&L_OP_CLOSE, &&L_OP_CLOSURE, NOOP8, NOOP8, NOOP8, &&L_NOOP, &&L_NOOP, &&L_NOOP, &&L_NOOP, &&L_NOOP
    static const void *const disptab[256] = {OPS64, OPS64, OPS64, OPS64};
#undef OPS64
#undef NOOP8
#define HOOK8 &&L_HOOK, &&L_HOOK, &&L_HOOK, &&L_HOOK, &&L_HOOK, &&L_HOOK, &&L_HOOK, &&L_HOOK
#define HOOK64 HOOK8, HOOK8, HOOK8, HOOK8, HOOK8, HOOK8, HOOK8, HOOK8
    static const void *const hooktab[256] = {HOOK64, HOOK64, HOOK64, HOOK64};
#undef HOOK64
#undef HOOK8
    const void *const *disp;
#endif
newframe:
    ci = L->ci;
    lua_assert(isLua(ci));
    base = L->base;
    k = curcl()->p->k;
    pc = ci->savedpc;
    vmsetdisp();
    for (;;)
    {
        vmfetch();
        vmdispatch(vmop(i))
        {
#ifdef QEL_LUA_JUMPTABLE
        L_HOOK:
            /* a line or count hook is on: it runs before the instruction, with pc already
               past it as savedpc always is; then the instruction runs */
            if (L->hookmask & LUA_MASKCOUNT)
                L->hookcount--;
            traceexec(L, pc);
            base = L->base;
            ci = L->ci;
            ra = RA(i);
            vmsetdisp();
            goto *disptab[GET_OPCODE(i)];
#endif
            vmcase(OP_MOVE)
            {
                movobj(ra, RB(i)); /* a number an instruction just set */
                vmbreak;
            }
            vmcase(OP_LOADK)
            {
                setobj(ra, KBx(i));
                vmbreak;
            }
            vmcase(OP_LOADBOOL)
            {
                setbvalue(ra, GETARG_B(i));
                if (GETARG_C(i))
                    pc++; /* skip next instruction (if C) */
                vmbreak;
            }
            vmcase(OP_LOADNIL)
            {
                TObject *rb = RB(i);
                do
                {
                    setnilvalue(rb--);
                } while (rb >= ra);
                vmbreak;
            }
            vmcase(OP_GETUPVAL)
            {
                movobj(ra, curcl()->upvals[GETARG_B(i)]->v); /* a number set by SETUPVAL */
                vmbreak;
            }
            vmcase(OP_GETGLOBAL)
            {
                TObject *rb = KBx(i);
                const TObject *gt = &curcl()->g;
                Table *g = hvalue(gt);
                const TObject *v = hintslot(g, tsvalue(rb));
                if (vm_likely(v != NULL))
                {
                    setobj(ra, v);
                    vmbreak;
                }
                v = luaH_getstr(g, tsvalue(rb));
                if (!ttisnil(v) || g->metatable == NULL) /* no __index can apply */
                    setobj(ra, v) else Protect(luaV_gettable(L, gt, rb, ra));
                vmbreak;
            }
            vmcase(OP_GETTABLE)
            {
                StkId rb = RB(i);
                unsigned int offc = OFFC(i);
                if (ISKOFF(offc))
                { /* a field name: its own straight path to the string look-up */
                    const TObject *key = KOFF(offc);
                    if (vm_likely((ttistable(rb) & ttisstring(key)) != 0))
                    {
                        Table *h = hvalue(rb);
                        const TObject *v = hintslot(h, tsvalue(key));
                        if (vm_likely(v != NULL))
                        {
                            setobj(ra, v);
                            vmbreak;
                        }
                        v = luaH_getstr(h, tsvalue(key));
                        if (!ttisnil(v) || h->metatable == NULL) /* no __index can apply */
                        {
                            setobj(ra, v);
                            vmbreak;
                        }
                    }
                }
                else if (vm_likely(ttistable(rb)) && vm_likely(ttisnumber(atoff(base, offc))))
                { /* an index into the array part */
                    Table *h = hvalue(rb);
                    unsigned int n = arrayindex(h, nvalue(atoff(base, offc)));
                    if (vm_likely(n < cast(unsigned int, h->sizearray)))
                    {
                        const TObject *v = &h->array[n];
                        if (vm_likely(!ttisnil(v)))
                        {
                            setobj(ra, v);
                            vmbreak;
                        }
                    }
                }
                TObject *rc = RKC(i);
                if (ttistable(rb))
                {
                    const TObject *v = fastget(hvalue(rb), rc);
                    if (!ttisnil(v) || hvalue(rb)->metatable == NULL) /* no __index can apply */
                    {
                        setobj(ra, v);
                        vmbreak;
                    }
                }
                Protect(luaV_gettable(L, rb, rc, ra));
                vmbreak;
            }
            vmcase(OP_SETGLOBAL)
            {
                const TObject *gt = &curcl()->g;
                TObject *slot = hintslot(hvalue(gt), tsvalue(KBx(i)));
                if (vm_likely(slot != NULL))
                {
                    setobj(slot, ra);
                    vmbreak;
                }
                slot = cast(TObject *, luaH_getstr(hvalue(gt), tsvalue(KBx(i))));
                if (!ttisnil(slot)) /* an existing entry: no metamethod applies */
                    setobj(slot, ra) else Protect(luaV_settable(L, gt, KBx(i), ra));
                vmbreak;
            }
            vmcase(OP_SETUPVAL)
            {
                UpVal *uv = curcl()->upvals[GETARG_B(i)];
                movobj(uv->v, ra); /* `x = x + 1' on an upvalue: the add's result */
                vmbreak;
            }
            vmcase(OP_SETTABLE)
            {
                unsigned int offb = OFFB(i);
                if (ISKOFF(offb))
                { /* a field name: an existing field of a table is stored on its own path */
                    const TObject *key = KOFF(offb);
                    if (vm_likely((ttistable(ra) & ttisstring(key)) != 0))
                    {
                        Table *h = hvalue(ra);
                        TObject *slot = hintslot(h, tsvalue(key));
                        if (vm_likely(slot != NULL))
                        {
                            setobj(slot, RKC(i));
                            h->flags = 0; /* the table may be a metatable whose events changed */
                            vmbreak;
                        }
                        slot = cast(TObject *, luaH_getstr(h, tsvalue(key)));
                        if (!ttisnil(slot)) /* an existing entry: no __newindex can apply */
                        {
                            setobj(slot, RKC(i));
                            h->flags = 0; /* the table may be a metatable whose events changed */
                            vmbreak;
                        }
                    }
                }
                else if (vm_likely(ttistable(ra)) && vm_likely(ttisnumber(atoff(base, offb))))
                { /* an index into the array part: a number key names no event */
                    Table *h = hvalue(ra);
                    unsigned int n = arrayindex(h, nvalue(atoff(base, offb)));
                    if (vm_likely(n < cast(unsigned int, h->sizearray)))
                    {
                        TObject *slot = &h->array[n];
                        if (vm_likely(!ttisnil(slot)))
                        {
                            setobj(slot, RKC(i));
                            vmbreak;
                        }
                    }
                }
                TObject *rb = RKB(i);
                TObject *rc = RKC(i);
                if (ttistable(ra))
                {
                    Table *h = hvalue(ra);
                    TObject *slot = cast(TObject *, fastget(h, rb));
                    /* an existing slot, and no __newindex can apply: store raw */
                    if (slot != &luaO_nilobject && (!ttisnil(slot) || h->metatable == NULL))
                    {
                        setobj(slot, rc);
                        h->flags = 0; /* the table may be a metatable whose events changed */
                        vmbreak;
                    }
                    if (slot == &luaO_nilobject && h->metatable == NULL && ttisstring(rb))
                    { /* a new string key: straight to its node, as luaH_set would go */
                        h->flags = 0;
                        Protect(slot = luaH_newkey(L, h, rb));
                        setobj(slot, RKC(i));
                        vmbreak;
                    }
                }
                Protect(luaV_settable(L, ra, rb, rc));
                vmbreak;
            }
            vmcase(OP_NEWTABLE)
            {
                int b = GETARG_B(i);
                Protect(sethvalue(ra, luaH_new(L, fb2int(b), GETARG_C(i))); luaC_checkGC(L));
                vmbreak;
            }
            vmcase(OP_SELF)
            {
                StkId rb = RB(i);
                TObject *rc = RKC(i);
                setobj(ra + 1, rb);
                /* index the object in its own register, so that an error names the variable */
                if (ttistable(rb) && ttisstring(rc)) /* the key is a string unless a chunk says otherwise */
                {
                    const TObject *v = getstrfield(L, hvalue(rb), tsvalue(rc));
                    if (v != NULL)
                    {
                        setobj(ra, v);
                        vmbreak;
                    }
                }
                Protect(luaV_gettable(L, rb, rc, ra));
                vmbreak;
            }
            vmcase(OP_ADD) arith_op(+, TM_ADD);
            vmcase(OP_SUB) arith_op(-, TM_SUB);
            vmcase(OP_MUL) arith_op(*, TM_MUL);
            vmcase(OP_DIV) arith_op(/, TM_DIV);
            vmcase(OP_POW)
            {
                Protect(Arith(L, ra, RKB(i), RKC(i), TM_POW));
                vmbreak;
            }
            vmcase(OP_UNM)
            {
                const TObject *rb = RB(i);
                TObject temp;
                if (tonumber(rb, &temp))
                {
                    setnvalue(ra, -nvalue(rb));
                }
                else
                {
                    setnilvalue(&temp);
                    Protect(if (!call_binTM(L, RB(i), &temp, ra, TM_UNM)) luaG_aritherror(L, RB(i), &temp));
                }
                vmbreak;
            }
            vmcase(OP_NOT)
            {
                int res = l_isfalse(RB(i)); /* next assignment may change this value */
                setbvalue(ra, res);
                vmbreak;
            }
            vmcase(OP_CONCAT)
            {
                int b = GETARG_B(i);
                int c = GETARG_C(i);
                Protect(luaV_concat(L, c - b + 1, c); luaC_checkGC(L));
                setobj(RA(i), base + b);
                vmbreak;
            }
            vmcase(OP_JMP)
            {
                dojump(pc, GETARG_sBx(i));
                vmbreak;
            }
            vmcase(OP_EQ)
            {
                TObject *rb = RKB(i);
                TObject *rc = RKC(i);
                if (vm_likely(ttype(rb) == ttype(rc)))
                {
                    if (ttisnumber(rb))
                        condjump(nvalue(rb) == nvalue(rc));
                    if (ttisstring(rb))
                        condjump(gcvalue(rb) == gcvalue(rc)); /* strings are interned */
                    if (ttisnil(rb))
                        condjump(1);
                    int res;
                    Protect(res = luaV_equalval(L, rb, rc));
                    condjump(res);
                }
                condjump(0);
            }
            vmcase(OP_LT)
            {
                TObject *rb = RKB(i);
                TObject *rc = RKC(i);
                if (vm_likely(ttisnumber(rb)))
                {
                    if (vm_likely(ttisnumber(rc)))
                        condjump(nvalue(rb) < nvalue(rc));
                }
                int res;
                Protect(res = luaV_lessthan(L, rb, rc));
                condjump(res);
            }
            vmcase(OP_LE)
            {
                TObject *rb = RKB(i);
                TObject *rc = RKC(i);
                if (vm_likely(ttisnumber(rb)))
                {
                    if (vm_likely(ttisnumber(rc)))
                        condjump(nvalue(rb) <= nvalue(rc));
                }
                int res;
                Protect(res = luaV_lessequal(L, rb, rc));
                condjump(res);
            }
            vmcase(OP_TEST)
            {
                TObject *rb = RB(i);
                if (l_isfalse(rb) == GETARG_C(i))
                {
                    pc++;
                    vmbreak;
                }
                setobj(ra, rb);
                dojump(pc, GETARG_sBx(*pc) + 1);
                vmbreak;
            }
            vmcase(OP_CALL)
            {
                int b = GETARG_B(i);
                int nresults = GETARG_C(i) - 1;
                StkId top = b != 0 ? ra + b : L->top; /* else previous instruction set top */
                ci->savedpc = pc;
                if (vm_likely(ttisfunction(ra)) && vm_likely(!clvalue(ra)->c.isC))
                {
                    /* the common case, a Lua function with fixed parameters, is entered here
                       when luaD_precall would neither grow the stack or the call records nor
                       run a hook */
                    Proto *p = clvalue(ra)->l.p;
                    if (vm_likely((L->hookmask | p->is_vararg) == 0) &&
                        /* luaD_checkstack's test, on addresses (the sum may pass the stack's end) */
                        vm_likely(reinterpret_cast<uintptr_t>(top) + p->maxstacksize * sizeof(TObject) <
                                  reinterpret_cast<uintptr_t>(L->stack_last)) &&
                        vm_likely(ci + 1 < L->end_ci))
                    {
                        CallInfo *nci = ++ci;
                        L->ci = nci;
                        StkId nbase = ra + 1;
                        StkId ntop = nbase + p->maxstacksize;
                        nci->base = nbase;
                        nci->top = ntop;
                        nci->savedpc = p->code;
                        nci->tailcalls = 0;
                        nci->nresults = nresults;
                        nci->flags = CIST_LUA;
                        for (; top < ntop; top++)
                            setnilvalue(top);
                        L->top = ntop;
                        L->base = nbase;

                        base = nbase;
                        k = p->k;
                        pc = p->code;
                        vmbreak;
                    }
                }
                L->top = top;
                int called;
                const int ckind = ttisfunction(ra) ? clvalue(ra)->c.ckind : 0;
                if (ckind == CK_RESUME || ckind == CK_WRAP)
                    called = luaD_resumecall(L, ra, nresults); /* its results are moved once */
                else if (ckind == CK_YIELD && L->hookmask == 0 && L->baseCcalls != 0 &&
                         G(L)->nCcalls <= L->baseCcalls &&
                         (char *)L->stack_last - (char *)L->top > LUA_MINSTACK * (int)sizeof(TObject) &&
                         ci + 1 < L->end_ci)
                {
                    /* coroutine.yield where it may yield: the call record luaD_precall gives
                       it, marked as lua_yield marks it, with its arguments as the values */
                    CallInfo *nci = ++ci;
                    L->ci = nci;
                    luaD_setCrecord(nci, ra + 1, L->top, nresults, CIST_YIELD);
                    L->base = ra + 1;
                    return; /* the coroutine stops here */
                }
                else
                    called = luaD_precall(L, ra, nresults);
                switch (called)
                {
                case PCRLUA:
                    goto newframe; /* run the called Lua function here */
                case PCRC:
                    /* the C function returned its results */
                    ci = L->ci;
                    if (nresults >= 0)
                        L->top = ci->top;
                    base = L->base;
                    vmsetdisp();
                    vmbreak;
                default:
                    return; /* a yield: the coroutine stops here */
                }
            }
            vmcase(OP_TAILCALL)
            {
                int b = GETARG_B(i);
                if (b != 0)
                    L->top = ra + b; /* else previous instruction set top */
                ci->savedpc = pc;
                if (!ttisfunction(ra))
                {
                    ptrdiff_t rar = savestack(L, ra);
                    /* a callable object: its __call goes in front, as any call does */
                    const TObject *tm = luaT_gettmbyobj(L, ra, TM_CALL);
                    if (!ttisfunction(tm))
                        luaG_typeerror(L, ra, "call");
                    for (StkId p = L->top; p > ra; p--)
                        setobj(p, p - 1);
                    incr_top(L);
                    ra = restorestack(L, rar);
                    setobj(ra, tm);
                    base = L->base;
                }
                if (!clvalue(ra)->c.isC)
                {
                    /* a Lua function reuses this frame: move it and its arguments down */
                    int flags = ci->flags & CIST_FRESH;
                    int nresults = ci->nresults;
                    int tailcalls = ci->tailcalls;
                    StkId func = base - 1;
                    if (L->openupval)
                        luaF_close(L, base);
                    int n = cast(int, L->top - ra);
                    for (int aux = 0; aux < n; aux++)
                        setobj(func + aux, ra + aux);
                    L->top = func + n;
                    L->ci--;
                    L->base = L->ci->base;
                    luaD_precall(L, func, nresults); /* cannot fail to be a Lua frame */
                    ci = L->ci;
                    ci->flags |= flags | CIST_TAIL;
                    ci->tailcalls = tailcalls + 1;
                    goto newframe;
                }
                switch (luaD_precall(L, ra, LUA_MULTRET))
                {
                case PCRC:
                    base = L->base;
                    ci = L->ci;
                    vmsetdisp();
                    vmbreak; /* the RETURN that follows returns its results */
                default:
                    return; /* a yield */
                }
            }
            vmcase(OP_RETURN)
            {
                int b = GETARG_B(i);
                if (L->openupval && gcotouv(L->openupval)->v >= base) /* the newest is first */
                    luaF_close(L, base);
                int fresh = ci->flags & CIST_FRESH;
                int wanted = ci->nresults;
                if (vm_likely(((L->hookmask & LUA_MASKRET) | fresh) == 0))
                { /* back into the calling Lua function, its results moved as luaD_poscall does */
                    StkId res = base - 1;
                    L->ci = --ci;
                    base = L->base = ci->base;
                    if (vm_likely((b == 2) & (wanted == 1)))
                    { /* one value for one wanted: the usual function result */
                        setobj(res, ra);
                        L->top = ci->top;
                    }
                    else if (wanted == 0)
                    { /* a call made as a statement: nothing to move */
                        L->top = ci->top;
                    }
                    else
                    {
                        StkId top = b != 0 ? ra + b - 1 : L->top; /* else previous instruction set top */
                        res = luaD_moveresults(res, ra, top, wanted);
                        L->top = wanted >= 0 ? ci->top : res;
                    }
                    k = curcl()->p->k;
                    pc = ci->savedpc;
                    vmbreak; /* the hooks that change the dispatch are as they were at the call */
                }
                if (b != 0)
                    L->top = ra + b - 1;
                ci->savedpc = pc;
                if (L->hookmask & LUA_MASKRET)
                    luaD_poscall(L, wanted, ra);
                else
                { /* move the results to where the function was, as luaD_poscall does */
                    L->ci = --ci;
                    L->base = ci->base;
                    L->top = luaD_moveresults(base - 1, ra, L->top, wanted);
                }
                if (fresh)
                    return; /* the call that started this loop is over */
                if (wanted >= 0)
                    L->top = L->ci->top;
                goto newframe; /* back to the calling Lua function (which reloads ci) */
            }
            vmcase(OP_FORLOOP)
            {
                if (vm_likely(ttisnumber(ra)) && vm_likely(ttisnumber(ra + 1)) &&
                    vm_likely(ttisnumber(ra + 2)))
                {
                    lua_Number step = nvalue(ra + 2);
                    lua_Number idx = nvalue(ra) + step; /* increment index */
                    lua_Number limit = nvalue(ra + 1);
                    if (vm_likely(step > 0))
                    {
                        if (idx <= limit)
                        {
                            dojumpback(pc, GETARG_sBx(i)); /* jump back */
                            chgnvalue(ra, idx);            /* update index */
                            vmbreak;
                        }
                        vmbreak;
                    }
                    if (idx >= limit)
                    {
                        dojumpback(pc, GETARG_sBx(i));
                        chgnvalue(ra, idx);
                        vmbreak;
                    }
                    vmbreak;
                }
                /* a limit or step given as a string is converted in its register */
                ci->savedpc = pc;
                if (!ttisnumber(ra))
                    luaG_runerror(L, "`for' initial value must be a number");
                const TObject *plimit = ra + 1;
                const TObject *pstep = ra + 2;
                if (!tonumber(plimit, ra + 1))
                    luaG_runerror(L, "`for' limit must be a number");
                if (!tonumber(pstep, ra + 2))
                    luaG_runerror(L, "`for' step must be a number");
                lua_Number step = nvalue(pstep);
                lua_Number idx = nvalue(ra) + step; /* increment index */
                lua_Number limit = nvalue(plimit);
                if (step > 0 ? idx <= limit : idx >= limit)
                {
                    dojumpback(pc, GETARG_sBx(i)); /* jump back */
                    chgnvalue(ra, idx);            /* update index */
                }
                vmbreak;
            }
            vmcase(OP_TFORLOOP)
            {
                int nvar = GETARG_C(i) + 1;
                /* the base library's `next' over a table, run here when nothing could tell
                   the difference: no hooks, no C stack limit or collection due at the call,
                   and no stack or call record growth the call would have made */
                if (ttisfunction(ra) && clvalue(ra)->c.ckind == CK_NEXT && ttistable(ra + 1) &&
                    L->hookmask == 0 && G(L)->nCcalls + 1 < LUA_MAXCCALLS &&
                    G(L)->nblocks < G(L)->GCthreshold && L->ci + 1 < L->end_ci &&
                    (char *)L->stack_last - (char *)(ra + nvar + 5) >
                        (nvar > LUA_MINSTACK ? nvar : LUA_MINSTACK) * (int)sizeof(TObject))
                {
                    StkId key = ra + 2;
                    int more = luaH_nextkey(hvalue(ra + 1), key);
                    if (more >= 0)
                    {
                        if (more == 0)
                            setnilvalue(key);
                        for (int v = more ? 2 : 1; v < nvar; v++)
                            setnilvalue(key + v);
                        if (ttisnil(key)) /* break loop? */
                            pc++;         /* skip jump (break loop) */
                        else
                            dojumpback(pc, GETARG_sBx(*pc) + 1); /* jump back */
                        vmbreak;
                    }
                }
                StkId cb = ra + nvar + 2; /* call base */
                setobj(cb, ra);
                setobj(cb + 1, ra + 1);
                setobj(cb + 2, ra + 2);
                L->top = cb + 3; /* func. + 2 args (state and index) */
                {
                    /* the results land from the call base on, past this frame when there are many */
                    ptrdiff_t cbr = savestack(L, cb);
                    Protect(luaD_checkstack(L, nvar); luaD_call(L, restorestack(L, cbr), nvar));
                }
                L->top = L->ci->top;
                ra = RA(i) + 2; /* final position of first result */
                cb = ra + nvar;
                do
                { /* move results to proper positions */
                    nvar--;
                    setobj(ra + nvar, cb + nvar);
                } while (nvar > 0);
                if (ttisnil(ra)) /* break loop? */
                    pc++;        /* skip jump (break loop) */
                else
                    dojumpback(pc, GETARG_sBx(*pc) + 1); /* jump back */
                vmbreak;
            }
            vmcase(OP_TFORPREP)
            { /* for compatibility only */
                if (ttistable(ra))
                {
                    setobj(ra + 1, ra);
                    Protect(TString *nextname = luaS_newliteral(L, "next");
                            setobj(RA(i), luaH_getstr(hvalue(gt(L)), nextname)));
                }
                dojump(pc, GETARG_sBx(i));
                vmbreak;
            }
            vmcase(OP_SETLIST) vmcase(OP_SETLISTO)
            {
                int bc = GETARG_Bx(i);
                int n;
                ci->savedpc = pc;
                if (!ttistable(ra))
                    luaG_runerror(L, "table expected");
                if (GET_OPCODE(i) == OP_SETLIST)
                    n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
                else
                {
                    n = cast(int, L->top - ra) - 1;
                    L->top = L->ci->top;
                }
                bc &= ~(LFIELDS_PER_FLUSH - 1); /* bc = bc - bc%FPF */
                Table *h = hvalue(ra);
                for (; n > 0; n--)
                    setobj(luaH_setnum(L, h, bc + n), ra + n);
                vmbreak;
            }
            vmcase(OP_CLOSE)
            {
                luaF_close(L, ra);
                vmbreak;
            }
            vmcase(OP_CLOSURE)
            {
                ci->savedpc = pc;
                LClosure *cl = curcl();
                Proto *p = cl->p->p[GETARG_Bx(i)];
                int nup = p->nups;
                Closure *ncl = luaF_newLclosure(L, nup, &cl->g);
                ncl->l.p = p;
                for (int j = 0; j < nup; j++, pc++)
                {
                    if (GET_OPCODE(*pc) == OP_GETUPVAL)
                        ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
                    else
                    {
                        lua_assert(GET_OPCODE(*pc) == OP_MOVE);
                        ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
                    }
                }
                setclvalue(ra, ncl);
                Protect(luaC_checkGC(L));
                vmbreak;
            }
            vmdefault
            {
                vmbreak;
            }
        }
    }
}
