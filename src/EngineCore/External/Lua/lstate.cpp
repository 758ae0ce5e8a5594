// Opening and closing a state, and creating and freeing threads (coroutines).
#include <stddef.h>
#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "llex.h"
#include "lmem.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

/* the main thread and the global state share one block */
struct LG
{
    lua_State l;
    global_State g;
};

static void stack_init(lua_State *L1, lua_State *L)
{
    L1->stack = luaM_newvector(L, BASIC_STACK_SIZE + EXTRA_STACK, TObject);
    L1->stacksize = BASIC_STACK_SIZE + EXTRA_STACK;
    for (int i = 0; i < L1->stacksize; i++)
        setemptyslot(L1->stack + i);
    L1->top = L1->stack;
    L1->stack_last = L1->stack + (L1->stacksize - EXTRA_STACK) - 1;
    L1->base_ci = luaM_newvector(L, BASIC_CI_SIZE, CallInfo);
    L1->size_ci = BASIC_CI_SIZE;
    L1->ci = L1->base_ci;
    L1->ci->flags = 0;
    L1->ci->nresults = 0;
    L1->ci->tailcalls = 0;
    L1->ci->savedpc = NULL;
    setnilvalue(L1->top++); /* `function' entry for this `ci' */
    L1->base = L1->ci->base = L1->top;
    L1->ci->top = L1->top + LUA_MINSTACK;
    L1->end_ci = L1->base_ci + L1->size_ci;
}

static void freestack(lua_State *L, lua_State *L1)
{
    luaM_freearray(L, L1->base_ci, L1->size_ci, CallInfo);
    luaM_freearray(L, L1->stack, L1->stacksize, TObject);
}

/* opens the parts of a new state that need memory (run protected) */
static void f_luaopen(lua_State *L, void *ud)
{
    (void)ud;
    stack_init(L, L);
    sethvalue(gt(L), luaH_new(L, 0, 4)); /* table of globals */
    sethvalue(registry(L), luaH_new(L, 4, 4));
    luaS_resize(L, MINSTRTABSIZE);
    luaT_init(L);
    luaX_init(L);
    luaS_fix(luaS_newliteral(L, MEMERRMSG));
    G(L)->GCthreshold = 4 * G(L)->nblocks;
}

static void preinit_state(lua_State *L)
{
    L->stack = NULL;
    L->stacksize = 0;
    L->errorJmp = NULL;
    L->hook = NULL;
    L->hookmask = 0;
    L->hookinit = 0;
    L->basehookcount = 0;
    L->allowhook = 1;
    resethookcount(L);
    L->openupval = NULL;
    L->size_ci = 0;
    L->baseCcalls = 0;
    L->base_ci = L->ci = L->end_ci = NULL;
    L->top = L->base = L->stack_last = NULL;
    L->errfunc = 0;
    L->gclist = NULL;
    setnilvalue(gt(L));
}

static void close_state(lua_State *L)
{
    global_State *g = G(L);
    luaF_close(L, L->stack); /* close all upvalues for this thread */
    luaC_sweepall(L);        /* collect all elements */
    luaS_freeall(L);
    luaS_freenumbertexts(g);
    luaM_freearray(L, g->Mbuffer, g->Mbuffsize, char);
    freestack(L, L);
    luaM_releasecache(g);
    lua_AllocHook hook = g->alloc;
    void *ud = g->allocud;
    hook(ud, cast(LG *, L), sizeof(LG), 0);
}

lua_State *luaE_newthread(lua_State *L)
{
    lua_State *L1 = luaM_new(L, lua_State);
    preinit_state(L1);
    L1->l_G = G(L);
    luaC_link(L, valtogco(L1), LUA_TTHREAD);
    stack_init(L1, L);
    setobj(gt(L1), gt(L)); /* share table of globals */
    L1->hookmask = L->hookmask;
    L1->basehookcount = L->basehookcount;
    L1->hook = L->hook;
    resethookcount(L1);
    return L1;
}

void luaE_freethread(lua_State *L, lua_State *L1)
{
    if (L1->stack != NULL)
        luaF_close(L1, L1->stack); /* close all upvalues for this thread */
    freestack(L, L1);
    luaM_freelem(L, L1);
}

extern "C" lua_State *lua_open(void)
{
    lua_AllocHook hook;
    void *ud;
    luaM_defaulthook(&hook, &ud);
    LG *block = cast(LG *, hook(ud, NULL, 0, sizeof(LG)));
    if (block == NULL)
        return NULL;
    lua_State *L = &block->l;
    global_State *g = &block->g;
    L->tt = LUA_TTHREAD;
    L->marked = bitmask(FIXEDBIT);
    L->next = NULL;
    preinit_state(L);
    L->l_G = g;
    g->mainthread = L;
    g->alloc = hook;
    g->allocud = ud;
    g->GCthreshold = 0; /* no collection while the state is being built */
    /* the state's block counts without the record of kept blocks, which count as freed, and
       without the index of number texts, the interruption's record and the file opener */
    g->nblocks = sizeof(LG) - sizeof(KeptBlocks) - sizeof(NumberTexts) - sizeof(Interruption) -
                 sizeof(ChunkFileOpener);
    g->opener.function = NULL;
    g->opener.ud = NULL;
    g->intr.function = NULL;
    g->intr.ud = NULL;
    g->intr.asked.store(0, std::memory_order_relaxed);
    g->intr.period.store(1, std::memory_order_relaxed);
    g->intr.left.store(1, std::memory_order_relaxed);
    g->intr.running.store(L, std::memory_order_relaxed);
    g->numtexts.entries = NULL;
    g->numtexts.size = 0;
    g->strt.size = 0;
    g->strt.nuse = 0;
    g->strt.hash = NULL;
    setnilvalue(registry(L));
    g->Mbuffer = NULL;
    g->Mbuffsize = 0;
    g->panic = NULL;
    g->rootgc = NULL;
    g->rootudata = NULL;
    g->tmudata = NULL;
    g->gray = NULL;
    g->weak = NULL;
    g->gcrunning = 0;
    g->sweptupvals = NULL;
    g->nCcalls = 0;
    for (int i = 0; i < LUAM_CACHESLOTS; i++)
    {
        g->kept.blockcache[i].block = NULL;
        g->kept.blockcache[i].size = 0;
    }
    g->kept.cachedbytes = 0;
    for (int i = 0; i <= LUAM_SMALLMAX; i++)
        g->kept.smallfree[i] = NULL;
    g->kept.smallbytes = 0;
    g->kept.strtcapacity = 0;
    for (int i = 0; i < TM_N; i++)
        g->tmname[i] = NULL;
    setnilvalue(gkey(g->dummynode));
    gcvalue(gkey(g->dummynode)) = NULL; /* compared by the string look-up before its tag */
    setnilvalue(gval(g->dummynode));
    gnextidx(g->dummynode) = NONODE;
    if (luaD_rawrunprotected(L, f_luaopen, NULL) != 0)
    {
        close_state(L); /* memory allocation error: free partial state */
        return NULL;
    }
    return L;
}

static void callallgcTM(lua_State *L, void *ud)
{
    (void)ud;
    luaC_callallGCTM(L);
}

extern "C" void lua_close(lua_State *L)
{
    L = G(L)->mainthread;     /* only the main thread can be closed */
    luaF_close(L, L->stack);  /* close all upvalues for this thread */
    luaC_separateudata(L, 1); /* every userdata with a finalizer gets it now */
    L->errfunc = 0;
    do
    { /* repeat until no more errors */
        L->ci = L->base_ci;
        L->base = L->top = L->ci->base;
        G(L)->nCcalls = 0;
    } while (luaD_rawrunprotected(L, callallgcTM, NULL) != 0);
    close_state(L);
}
