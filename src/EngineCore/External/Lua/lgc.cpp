// The collector: marks everything reachable from the registry and the threads, clears
// weak entries, sets aside unreachable userdata that have a __gc, sweeps the rest and
// then runs the finalizers. It runs whole at a check point, never in steps.
#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

#define markobject(g, o)                                                                                     \
    {                                                                                                        \
        if (!ismarked(o))                                                                                    \
            reallymarkobject(g, o);                                                                          \
    }
#define markvalue(g, o)                                                                                      \
    {                                                                                                        \
        if (iscollectable(o) && !ismarked(gcvalue(o)))                                                       \
            reallymarkobject(g, gcvalue(o));                                                                 \
    }
#define marktable(g, t)                                                                                      \
    {                                                                                                        \
        if (t && !ismarked(valtogco(t)))                                                                     \
            reallymarkobject(g, valtogco(t));                                                                \
    }

static void reallymarkobject(global_State *g, GCObject *o)
{
    l_setbit(o->gch.marked, MARKBIT);
    switch (o->gch.tt)
    {
    case LUA_TSTRING:
        return;
    case LUA_TUSERDATA:
    {
        Table *mt = gcotou(o)->metatable;
        marktable(g, mt);
        return;
    }
    case LUA_TUPVAL:
    {
        UpVal *uv = gcotouv(o);
        markvalue(g, uv->v); /* an open upvalue's slot may be in a dead thread's stack */
        return;
    }
    case LUA_TFUNCTION:
        gcotocl(o)->c.gclist = g->gray;
        break;
    case LUA_TTABLE:
        gcotoh(o)->gclist = g->gray;
        break;
    case LUA_TTHREAD:
        gcototh(o)->gclist = g->gray;
        break;
    case LUA_TPROTO:
        gcotop(o)->gclist = g->gray;
        break;
    default:
        lua_assert(0);
    }
    g->gray = o;
}

static void traversetable(global_State *g, Table *h)
{
    int weakkey = 0;
    int weakvalue = 0;
    marktable(g, h->metatable);
    const TObject *mode = gfasttm(g, h->metatable, TM_MODE);
    h->marked &= cast(lu_byte, ~(KEYWEAK | VALUEWEAK));
    if (mode && ttisstring(mode))
    {
        weakkey = (strchr(svalue(mode), 'k') != NULL);
        weakvalue = (strchr(svalue(mode), 'v') != NULL);
        if (weakkey || weakvalue)
        {
            h->marked |= cast(lu_byte, (weakkey << KEYWEAKBIT) | (weakvalue << VALUEWEAKBIT));
            h->gclist = g->weak; /* kept for the clearing phases */
            g->weak = valtogco(h);
        }
    }
    if (!weakvalue)
    {
        for (int i = 0; i < h->sizearray; i++)
            markvalue(g, &h->array[i]);
    }
    for (int i = sizenode(h) - 1; i >= 0; i--)
    {
        Node *n = gnode(h, i);
        if (ttisnil(gval(n)))
        {
            /* an empty entry keeps its key only for traversals; it must not keep it alive */
            if (iscollectable(gkey(n)))
                setttype(gkey(n), LUA_TDEADKEY);
        }
        else
        {
            if (!weakkey)
                markvalue(g, gkey(n));
            if (!weakvalue)
                markvalue(g, gval(n));
        }
    }
}

static void traverseproto(global_State *g, Proto *f)
{
    if (f->source)
        markobject(g, valtogco(f->source));
    for (int i = 0; i < f->sizek; i++)
    {
        if (ttisstring(f->k + i))
            markobject(g, gcvalue(f->k + i));
    }
    for (int i = 0; i < f->sizeupvalues; i++)
    {
        if (f->upvalues[i])
            markobject(g, valtogco(f->upvalues[i]));
    }
    for (int i = 0; i < f->sizep; i++)
    {
        if (f->p[i])
            markobject(g, valtogco(f->p[i]));
    }
    for (int i = 0; i < f->sizelocvars; i++)
    {
        if (f->locvars[i].varname)
            markobject(g, valtogco(f->locvars[i].varname));
    }
}

static void traverseclosure(global_State *g, Closure *cl)
{
    if (cl->c.isC)
    {
        for (int i = 0; i < cl->c.nupvalues; i++)
            markvalue(g, &cl->c.upvalue[i]);
    }
    else
    {
        markvalue(g, &cl->l.g);
        if (cl->l.p)
            markobject(g, valtogco(cl->l.p));
        for (int i = 0; i < cl->l.nupvalues; i++)
        {
            UpVal *u = cl->l.upvals[i];
            if (u)
                markobject(g, valtogco(u));
        }
    }
}

static void traversestack(global_State *g, lua_State *L1)
{
    markvalue(g, gt(L1));
    if (L1->stack == NULL)
        return; /* a thread that failed to get its stack */
    for (StkId o = L1->stack; o < L1->top; o++)
        markvalue(g, o);
    /* slots above the top are dead; clear them so a later frame never sees stale objects */
    for (StkId o = L1->top; o < L1->stack + L1->stacksize; o++)
        setnilvalue(o);
}

static void propagatemarks(global_State *g)
{
    while (g->gray)
    {
        GCObject *o = g->gray;
        switch (o->gch.tt)
        {
        case LUA_TTABLE:
            g->gray = gcotoh(o)->gclist;
            traversetable(g, gcotoh(o));
            break;
        case LUA_TFUNCTION:
            g->gray = gcotocl(o)->c.gclist;
            traverseclosure(g, gcotocl(o));
            break;
        case LUA_TTHREAD:
            g->gray = gcototh(o)->gclist;
            traversestack(g, gcototh(o));
            break;
        case LUA_TPROTO:
            g->gray = gcotop(o)->gclist;
            traverseproto(g, gcotop(o));
            break;
        default:
            lua_assert(0);
            g->gray = NULL;
        }
    }
}

/* whether a weak entry's object is gone; strings are values and always stay */
static int iscleared(const TObject *o)
{
    if (!iscollectable(o))
        return 0;
    if (ttisstring(o))
    {
        l_setbit(gcvalue(o)->gch.marked, MARKBIT);
        return 0;
    }
    return !ismarked(gcvalue(o));
}

static void removeentry(Node *n)
{
    setnilvalue(gval(n));
    if (iscollectable(gkey(n)))
        setttype(gkey(n), LUA_TDEADKEY);
}

static void cleartablevalues(GCObject *l)
{
    for (; l; l = gcotoh(l)->gclist)
    {
        Table *h = gcotoh(l);
        if (!testbit(h->marked, VALUEWEAKBIT))
            continue;
        for (int i = 0; i < h->sizearray; i++)
        {
            if (iscleared(&h->array[i]))
                setnilvalue(&h->array[i]);
        }
        for (int i = sizenode(h) - 1; i >= 0; i--)
        {
            Node *n = gnode(h, i);
            if (!ttisnil(gval(n)) && iscleared(gval(n)))
                removeentry(n);
        }
    }
}

static void cleartablekeys(GCObject *l)
{
    for (; l; l = gcotoh(l)->gclist)
    {
        Table *h = gcotoh(l);
        if (!testbit(h->marked, KEYWEAKBIT))
            continue;
        for (int i = sizenode(h) - 1; i >= 0; i--)
        {
            Node *n = gnode(h, i);
            if (!ttisnil(gval(n)) && iscleared(gkey(n)))
                removeentry(n);
        }
    }
}

static void freeobj(lua_State *L, GCObject *o)
{
    switch (o->gch.tt)
    {
    case LUA_TPROTO:
        luaF_freeproto(L, gcotop(o));
        break;
    case LUA_TFUNCTION:
        luaF_freeclosure(L, gcotocl(o));
        break;
    case LUA_TUPVAL:
        luaM_freelem(L, gcotouv(o));
        break;
    case LUA_TTABLE:
        luaH_free(L, gcotoh(o));
        break;
    case LUA_TTHREAD:
        luaE_freethread(L, gcototh(o));
        break;
    case LUA_TSTRING:
        G(L)->strt.nuse--;
        if (gcotots(o)->numtext)
            luaS_dropnumtext(G(L), gcotots(o));
        luaM_free(L, o, sizestring(gcotots(o)->len));
        break;
    case LUA_TUSERDATA:
        luaM_free(L, o, sizeudata(gcotou(o)->len));
        break;
    default:
        lua_assert(0);
    }
}

/* frees the unmarked objects of a list and unmarks the others; `all' frees everything */
static void sweeplist(lua_State *L, GCObject **p, int all)
{
    GCObject *curr;
    while ((curr = *p) != NULL)
    {
        lu_byte mark = curr->gch.marked;
        if (!all && (testbit(mark, MARKBIT) || testbit(mark, FIXEDBIT)))
        {
            resetbit(curr->gch.marked, MARKBIT);
            p = &curr->gch.next;
        }
        else
        {
            *p = curr->gch.next;
            freeobj(L, curr);
        }
    }
}

/* the index of the lowest bit set in `bits', which is not 0 */
static inline int lowestbit(luaS_Filled bits)
{
#if defined(__GNUC__)
    return __builtin_ctzll(bits);
#else
    int b = 0;
    while ((bits & 1) == 0)
    {
        bits >>= 1;
        b++;
    }
    return b;
#endif
}

/* The table has more buckets than strings and often many more: the sweep goes through the
   bits of the buckets that hold strings, and clears those it empties. */
static void sweepstrings(lua_State *L, int all)
{
    GCObject **hash = G(L)->strt.hash;
    int capacity = G(L)->kept.strtcapacity;
    luaS_Filled *filled = luaS_filled(hash, capacity);
    for (int w = 0; w * LUAS_FILLEDBITS < capacity; w++)
    {
        luaS_Filled bits = filled[w];
        while (bits != 0)
        {
            int b = lowestbit(bits);
            bits &= bits - 1;
            int i = w * LUAS_FILLEDBITS + b;
            sweeplist(L, &hash[i], all);
            if (hash[i] == NULL)
                filled[w] &= ~(cast(luaS_Filled, 1) << b);
        }
    }
}

/* Moves the unreachable userdata that have a __gc (or every one, for `all') to the list
   of pending finalizers, newest first and ahead of those still pending. */
void luaC_separateudata(lua_State *L, int all)
{
    global_State *g = G(L);
    GCObject *collected = NULL;
    GCObject **lastcollected = &collected;
    GCObject **p = &g->rootudata;
    GCObject *curr;
    while ((curr = *p) != NULL)
    {
        if ((!all && ismarked(curr)) || testbit(curr->gch.marked, FINALIZEDBIT))
        {
            p = &curr->gch.next; /* reachable, or already finalized */
        }
        else if (fasttm(L, gcotou(curr)->metatable, TM_GC) == NULL)
        {
            l_setbit(curr->gch.marked, FINALIZEDBIT); /* nothing to run */
            p = &curr->gch.next;
        }
        else
        {
            l_setbit(curr->gch.marked, FINALIZEDBIT);
            *p = curr->gch.next;
            curr->gch.next = NULL;
            *lastcollected = curr;
            lastcollected = &curr->gch.next;
        }
    }
    *lastcollected = g->tmudata;
    g->tmudata = collected;
}

static void marktmu(global_State *g)
{
    for (GCObject *u = g->tmudata; u; u = u->gch.next)
    {
        l_setbit(u->gch.marked, MARKBIT);
        marktable(g, gcotou(u)->metatable);
    }
}

static void do1gcTM(lua_State *L, Udata *udata)
{
    const TObject *tm = fasttm(L, udata->metatable, TM_GC);
    if (tm != NULL)
    {
        luaD_checkstack(L, 2);
        setobj(L->top, tm);
        setuvalue(L->top + 1, udata);
        L->top += 2;
        luaD_call(L, L->top - 2, 0);
    }
}

void luaC_callGCTM(lua_State *L)
{
    global_State *g = G(L);
    lu_byte oldah = L->allowhook;
    L->allowhook = 0; /* no hooks while finalizers run */
    while (g->tmudata != NULL)
    {
        GCObject *o = g->tmudata;
        Udata *udata = gcotou(o);
        g->tmudata = udata->next;   /* remove it from the pending list */
        udata->next = g->rootudata; /* and return it to the main one */
        g->rootudata = o;
        resetbit(o->gch.marked, MARKBIT);
        /* an error in a finalizer propagates; the protected call that catches it restores
           the hooks */
        do1gcTM(L, udata);
    }
    L->allowhook = oldah;
}

void luaC_callallGCTM(lua_State *L)
{
    luaC_callGCTM(L);
}

/* upvalues closed during a sweep join the main list afterwards, unmarked */
static void joinsweptupvals(global_State *g)
{
    while (g->sweptupvals != NULL)
    {
        GCObject *o = g->sweptupvals;
        g->sweptupvals = o->gch.next;
        o->gch.next = g->rootgc;
        g->rootgc = o;
    }
}

void luaC_sweepall(lua_State *L)
{
    global_State *g = G(L);
    g->gcrunning = 1;
    sweeplist(L, &g->rootudata, 1);
    sweeplist(L, &g->tmudata, 1);
    sweepstrings(L, 1);
    sweeplist(L, &g->rootgc, 1);
    sweeplist(L, &g->sweptupvals, 1);
    g->gcrunning = 0;
}

static void checkSizes(lua_State *L)
{
    global_State *g = G(L);
    /* shrink the string table when it is mostly empty */
    if (g->strt.nuse < cast(lu_int32, g->strt.size / 4) && g->strt.size > MINSTRTABSIZE * 2)
        luaS_resize(L, g->strt.size / 2);
    /* and the concatenation buffer when it is big */
    if (g->Mbuffsize > LUA_MINBUFFER * 2)
    {
        size_t newsize = g->Mbuffsize / 2;
        luaM_reallocvector(L, g->Mbuffer, g->Mbuffsize, newsize, char);
        g->Mbuffsize = newsize;
    }
}

static void mark(lua_State *L)
{
    global_State *g = G(L);
    g->gray = NULL;
    g->weak = NULL;
    markobject(g, valtogco(g->mainthread));
    markobject(g, valtogco(L)); /* the running thread */
    markvalue(g, registry(L));
    propagatemarks(g);
    cleartablevalues(g->weak); /* before the finalizable userdata come back to life */
    luaC_separateudata(L, 0);
    marktmu(g);
    propagatemarks(g); /* everything the finalizable userdata refer to */
    cleartablekeys(g->weak);
    cleartablevalues(g->weak); /* tables first reached from those userdata */
}

void luaC_collectgarbage(lua_State *L)
{
    global_State *g = G(L);
    if (g->gcrunning)
        return;
    g->gcrunning = 1;
    luaM_releasecache(g);
    mark(L);
    sweeplist(L, &g->rootudata, 0);
    sweepstrings(L, 0);
    sweeplist(L, &g->rootgc, 0);
    resetbit(g->mainthread->marked, MARKBIT);
    g->gcrunning = 0;
    joinsweptupvals(g);
    checkSizes(L);
    g->GCthreshold = 2 * g->nblocks;
    luaC_callGCTM(L);
}

void luaC_link(lua_State *L, GCObject *o, lu_byte tt)
{
    o->gch.next = G(L)->rootgc;
    G(L)->rootgc = o;
    o->gch.marked = 0;
    o->gch.tt = tt;
}
