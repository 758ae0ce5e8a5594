// Calls and returns, stack growth, protected execution, coroutines and chunk loading.
// Errors unwind as a C++ exception of the VM's own type (a pointer to the handler it goes
// to), caught only by the protected call that set that handler: entering a protected call
// then costs nothing on the path without error, where a setjmp saved the registers on every
// call (each coroutine resume is one). Destructors of C++ objects between the throw and the
// catch run.
#include <stdlib.h>
#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lparser.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lundump.h"
#include "lvm.h"
#include "lzio.h"

#if defined(__GNUC__)
#define LDO_NOINLINE __attribute__((noinline))
#else
#define LDO_NOINLINE
#endif

/* chain of active error handlers */
struct lua_longjmp
{
    lua_longjmp *previous;
    int status; /* error code */
};

void luaD_seterrorobj(lua_State *L, int errcode, StkId oldtop)
{
    switch (errcode)
    {
    case LUA_ERRMEM:
        setsvalue(oldtop, luaS_newliteral(L, MEMERRMSG));
        break;
    case LUA_ERRERR:
        setsvalue(oldtop, luaS_newliteral(L, "error in error handling"));
        break;
    case LUA_ERRSYNTAX:
    case LUA_ERRRUN:
        setobj(oldtop, L->top - 1);
        break; /* error message on current top */
    }
    L->top = oldtop + 1;
}

void luaD_throw(lua_State *L, int errcode)
{
    if (L->errorJmp)
    {
        L->errorJmp->status = errcode;
        throw L->errorJmp;
    }
    if (G(L)->panic)
        G(L)->panic(L);
    exit(EXIT_FAILURE);
}

int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud)
{
    lua_longjmp lj;
    lj.status = 0;
    lj.previous = L->errorJmp; /* chain new error handler */
    L->errorJmp = &lj;
    const int oldnCcalls = G(L)->nCcalls;
    try
    {
        f(L, ud);
    }
    catch (lua_longjmp *thrown)
    {
        if (thrown != &lj)
        { /* an error of another state's handler further out (a C function raising an
             error in the state that resumed this one): it goes on to that handler */
            L->errorJmp = lj.previous;
            throw;
        }
    }
    L->errorJmp = lj.previous; /* restore old error handler */
    G(L)->nCcalls = oldnCcalls;
    return lj.status;
}

/* After a call-record overflow the array stays big; give it back its normal limit once
   the error is handled so the next overflow reports "stack overflow" again. */
static void restore_stack_limit(lua_State *L)
{
    if (L->size_ci > LUA_MAXCALLS)
    {
        int inuse = cast(int, L->ci - L->base_ci);
        if (inuse + 1 < LUA_MAXCALLS)
            luaD_reallocCI(L, LUA_MAXCALLS);
    }
}

/* ======================================================================= */
/* Stack and call-record growth                                             */
/* ======================================================================= */

void luaD_reallocstack(lua_State *L, int newsize)
{
    int realsize = newsize + 1 + EXTRA_STACK;
    TObject *oldstack = L->stack;
    TObject *newstack =
        cast(TObject *, luaM_tryrealloc(L, NULL, 0, cast(lu_mem, realsize) * sizeof(TObject)));
    if (newstack == NULL)
        luaD_throw(L, LUA_ERRMEM);
    int keep = L->stacksize < realsize ? L->stacksize : realsize;
    memcpy(newstack, oldstack, cast(size_t, keep) * sizeof(TObject));
    for (int i = keep; i < realsize; i++)
        setemptyslot(newstack + i);
    /* move every pointer into the old stack */
    for (GCObject *up = L->openupval; up != NULL; up = up->gch.next)
        gcotouv(up)->v = newstack + (gcotouv(up)->v - oldstack);
    for (CallInfo *ci = L->base_ci; ci <= L->ci; ci++)
    {
        ci->top = newstack + (ci->top - oldstack);
        ci->base = newstack + (ci->base - oldstack);
    }
    L->top = newstack + (L->top - oldstack);
    L->base = newstack + (L->base - oldstack);
    luaM_freearray(L, oldstack, L->stacksize, TObject);
    L->stack = newstack;
    L->stacksize = realsize;
    L->stack_last = L->stack + newsize;
}

void luaD_reallocCI(lua_State *L, int newsize)
{
    CallInfo *oldci = L->base_ci;
    CallInfo *newci = cast(CallInfo *, luaM_tryrealloc(L, NULL, 0, cast(lu_mem, newsize) * sizeof(CallInfo)));
    if (newci == NULL)
        luaD_throw(L, LUA_ERRMEM);
    int inuse = cast(int, L->ci - oldci) + 1;
    memcpy(newci, oldci, cast(size_t, inuse) * sizeof(CallInfo));
    luaM_freearray(L, oldci, L->size_ci, CallInfo);
    L->base_ci = newci;
    L->ci = newci + (inuse - 1);
    L->size_ci = newsize;
    L->end_ci = L->base_ci + L->size_ci;
}

void luaD_growstack(lua_State *L, int n)
{
    if (n <= L->stacksize) /* double size is enough? */
        luaD_reallocstack(L, 2 * L->stacksize);
    else
        luaD_reallocstack(L, L->stacksize + n + EXTRA_STACK);
}

static void growCI(lua_State *L)
{
    if (L->size_ci > LUA_MAXCALLS) /* overflow while handling overflow? */
        luaD_throw(L, LUA_ERRERR);
    luaD_reallocCI(L, 2 * L->size_ci);
    if (L->size_ci > LUA_MAXCALLS)
        luaG_runerror(L, "stack overflow");
}

static CallInfo *next_ci(lua_State *L)
{
    if (L->ci + 1 >= L->end_ci)
        growCI(L);
    return ++L->ci;
}

/* ======================================================================= */
/* Hooks                                                                    */
/* ======================================================================= */

void luaD_callhook(lua_State *L, int event, int line)
{
    lua_Hook hook = L->hook;
    if (hook && L->allowhook)
    {
        ptrdiff_t top = savestack(L, L->top);
        ptrdiff_t ci_top = savestack(L, L->ci->top);
        lua_Debug ar;
        ar.event = event;
        ar.currentline = line;
        if (event == LUA_HOOKTAILRET)
            ar.i_ci = 0; /* tail call; no debug information about it */
        else
            ar.i_ci = cast(int, L->ci - L->base_ci);
        luaD_checkstack(L, LUA_MINSTACK); /* ensure minimum stack size */
        L->ci->top = L->top + LUA_MINSTACK;
        L->allowhook = 0; /* cannot call hooks inside a hook */
        (*hook)(L, &ar);
        L->allowhook = 1;
        L->ci->top = restorestack(L, ci_top);
        L->top = restorestack(L, top);
    }
}

/* ======================================================================= */
/* Interruption                                                             */
/* ======================================================================= */

/* The request is written by a signal handler that interrupted this thread: it sets the flag,
   then the bit of the threads it reaches. Every change of a thread's mask made here re-reads
   the flag afterwards, so a request that came between the read and the write of the mask is
   not lost. */
void luaD_rearm(lua_State *L)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (G(L)->intr.asked.load(std::memory_order_relaxed))
        L->hookmask |= LUAI_MASKINTERRUPT;
}

const char *luaD_askinterrupt(lua_State *L)
{
    global_State *g = G(L);
    if (!g->intr.asked.load(std::memory_order_relaxed) || g->intr.function == NULL)
        return NULL;
    return g->intr.function(L, g->intr.ud);
}

/* The stop: a runtime error of the running function, thrown past any message handler (the
   handler is script code, which would be stopped as it starts) */
void luaD_raiseinterrupt(lua_State *L, const char *msg)
{
    luaO_pushfstring(L, "%s", msg);
    luaG_addinfo(L, msg);
    luaD_throw(L, LUA_ERRRUN);
}

void luaD_interruptstep(lua_State *L)
{
    global_State *g = G(L);
    if (!g->intr.asked.load(std::memory_order_relaxed))
    { /* withdrawn: this thread lets go */
        L->hookmask &= cast(lu_byte, ~LUAI_MASKINTERRUPT);
        luaD_rearm(L);
        return;
    }
    const int left = g->intr.left.load(std::memory_order_relaxed) - 1;
    if (left > 0)
    {
        g->intr.left.store(left, std::memory_order_relaxed);
        return;
    }
    g->intr.left.store(g->intr.period.load(std::memory_order_relaxed), std::memory_order_relaxed);
    const char *msg = luaD_askinterrupt(L);
    if (msg != NULL)
        luaD_raiseinterrupt(L, msg);
}

extern "C" void lua_setfileopener(lua_State *L, lua_FileOpener f, void *ud)
{
    global_State *g = G(L);
    g->opener.function = f;
    g->opener.ud = ud;
}

extern "C" lua_FileOpener lua_getfileopener(lua_State *L, void **ud)
{
    global_State *g = G(L);
    if (ud)
        *ud = g->opener.ud;
    return g->opener.function;
}

extern "C" void lua_setinterrupt(lua_State *L, lua_Interrupt f, void *ud)
{
    global_State *g = G(L);
    g->intr.function = f;
    g->intr.ud = ud;
}

extern "C" void lua_interrupt(lua_State *L, int period)
{
    global_State *g = G(L);
    if (period < 1)
        period = 1;
    g->intr.period.store(period, std::memory_order_relaxed);
    g->intr.left.store(period, std::memory_order_relaxed);
    g->intr.asked.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    /* the threads that may run now: the main one and the one running; every other one gets
       the bit when it is resumed, or when a resume returns to it */
    g->mainthread->hookmask |= LUAI_MASKINTERRUPT;
    lua_State *running = g->intr.running.load(std::memory_order_relaxed);
    if (running != NULL)
        running->hookmask |= LUAI_MASKINTERRUPT;
}

extern "C" void lua_cancelinterrupt(lua_State *L)
{
    /* the threads' bits go as each next looks at them */
    G(L)->intr.asked.store(0, std::memory_order_relaxed);
}

extern "C" int lua_isinterrupted(lua_State *L)
{
    return G(L)->intr.asked.load(std::memory_order_relaxed);
}

extern "C" int lua_pollinterrupt(lua_State *L)
{
    return luaD_interruptasked(L) && luaD_askinterrupt(L) != NULL;
}

extern "C" void lua_checkinterrupt(lua_State *L)
{
    if (!luaD_interruptasked(L))
        return;
    const char *msg = luaD_askinterrupt(L);
    if (msg != NULL)
        luaD_raiseinterrupt(L, msg);
}

/* ======================================================================= */
/* Calls                                                                    */
/* ======================================================================= */

/* packs the arguments beyond the fixed parameters into the table `arg' (with field n) */
static void adjust_varargs(lua_State *L, int nfixargs, StkId base)
{
    int actual = cast(int, L->top - base);
    if (actual < nfixargs)
    {
        luaD_checkstack(L, nfixargs - actual);
        for (; actual < nfixargs; ++actual)
            setnilvalue(L->top++);
    }
    int nextra = actual - nfixargs;
    Table *htab = luaH_new(L, nextra, 1);
    for (int i = 0; i < nextra; i++)
        setobj(luaH_setnum(L, htab, i + 1), L->top - nextra + i);
    TObject nname;
    setsvalue(&nname, luaS_newliteral(L, "n"));
    TObject *slot = luaH_set(L, htab, &nname);
    setnvalue(slot, cast(lua_Number, nextra));
    L->top -= nextra;
    sethvalue(L->top, htab);
    incr_top(L);
}

/* a value that is not a function is called through its __call, which goes in front */
static StkId tryfuncTM(lua_State *L, StkId func)
{
    const TObject *tm = luaT_gettmbyobj(L, func, TM_CALL);
    if (!ttisfunction(tm))
        luaG_typeerror(L, func, "call");
    ptrdiff_t funcr = savestack(L, func);
    /* open a hole inside the stack at `func' (the slot at top is within EXTRA_STACK) */
    for (StkId p = L->top; p > func; p--)
        setobj(p, p - 1);
    incr_top(L);
    func = restorestack(L, funcr);
    setobj(func, tm);
    return func;
}

static void poscall_hooked(lua_State *L, int wanted, StkId firstResult);

/* Leaves the C function's call record, its `wanted' results taken from [first, top) to
   `res' (without a return hook) */
static inline void return_C(lua_State *L, StkId res, StkId first, StkId top, int wanted)
{
    CallInfo *ci = L->ci - 1;
    L->ci = ci;
    L->base = ci->base;
    L->top = luaD_moveresults(res, first, top, wanted);
}

/* The return of a C function with its `n' results on the top: luaD_poscall, in line when
   no return hook is on (the call records may have moved while the function ran) */
static inline void poscall_C(lua_State *L, int n, int nresults)
{
    StkId firstResult = L->top - n;
    if (L->hookmask & LUA_MASKRET)
        poscall_hooked(L, nresults, firstResult);
    else
        return_C(L, L->base - 1, firstResult, L->top, nresults); /* where the function was */
}

/* Calls the C function at `func' (luaD_precall's second half, kept apart so that the call
   of a Lua function does not pay for its registers) */
static LDO_NOINLINE int precall_C(lua_State *L, StkId func, int nresults)
{
    if ((char *)L->stack_last - (char *)L->top <= LUA_MINSTACK * (int)sizeof(TObject))
    {
        ptrdiff_t funcr = savestack(L, func);
        luaD_growstack(L, LUA_MINSTACK);
        func = restorestack(L, funcr);
    }
    CallInfo *ci = next_ci(L);
    luaD_setCrecord(ci, func + 1, L->top, nresults, 0);
    L->base = ci->base;
    if (L->hookmask & LUA_MASKCALL)
        luaD_callhook(L, LUA_HOOKCALL, -1);
    int n = (*clvalue(L->base - 1)->c.f)(L); /* do the actual call */
    if (n < 0)
        return PCRYIELD;
    poscall_C(L, n, nresults);
    return PCRC;
}

/* Enters the Lua function at `func': its frame is prepared for the interpreter */
static LDO_NOINLINE int precall_Lua(lua_State *L, StkId func, int nresults)
{
    ptrdiff_t funcr = savestack(L, func);
    Proto *p = clvalue(func)->l.p;
    luaD_checkstack(L, p->maxstacksize);
    if (p->is_vararg)
        adjust_varargs(L, p->numparams, restorestack(L, funcr) + 1);
    CallInfo *ci = next_ci(L);
    StkId base = restorestack(L, funcr) + 1;
    L->base = ci->base = base;
    ci->top = base + p->maxstacksize;
    ci->savedpc = p->code;
    ci->tailcalls = 0;
    ci->nresults = nresults;
    ci->flags = CIST_LUA;
    while (L->top < ci->top)
        setnilvalue(L->top++);
    L->top = ci->top;
    if (L->hookmask & LUA_MASKCALL)
    {
        ci->savedpc++; /* hooks assume the pc is already incremented */
        luaD_callhook(L, LUA_HOOKCALL, -1);
        ci = L->ci;
        ci->savedpc--;
    }
    return PCRLUA;
}

/* a call of a value that is not a function, through its __call */
static LDO_NOINLINE int precall_TM(lua_State *L, StkId func, int nresults)
{
    func = tryfuncTM(L, func);
    if (clvalue(func)->c.isC)
        return precall_C(L, func, nresults);
    return precall_Lua(L, func, nresults);
}

/* each kind of call has its own function, entered by a jump, so a call pays only for its
   own kind's registers */
int luaD_precall(lua_State *L, StkId func, int nresults)
{
    if (!ttisfunction(func))
        return precall_TM(L, func, nresults);
    if (clvalue(func)->c.isC)
        return precall_C(L, func, nresults);
    return precall_Lua(L, func, nresults);
}

static StkId callrethooks(lua_State *L, StkId firstResult)
{
    ptrdiff_t fr = savestack(L, firstResult); /* next call may change stack */
    luaD_callhook(L, LUA_HOOKRET, -1);
    if (isLua(L->ci))
    {                              /* Lua function? */
        while (L->ci->tailcalls--) /* call hook for eventual tail calls */
            luaD_callhook(L, LUA_HOOKTAILRET, -1);
    }
    return restorestack(L, fr);
}

/* luaD_poscall with a return hook on */
static LDO_NOINLINE void poscall_hooked(lua_State *L, int wanted, StkId firstResult)
{
    firstResult = callrethooks(L, firstResult);
    StkId res = L->base - 1; /* results go where the function was */
    L->ci--;
    L->base = L->ci->base;
    L->top = luaD_moveresults(res, firstResult, L->top, wanted);
}

void luaD_poscall(lua_State *L, int wanted, StkId firstResult)
{
    if (L->hookmask & LUA_MASKRET)
    {
        poscall_hooked(L, wanted, firstResult);
        return;
    }
    StkId res = L->base - 1; /* results go where the function was */
    L->ci--;
    L->base = L->ci->base;
    L->top = luaD_moveresults(res, firstResult, L->top, wanted);
}

/* Calls a function from C (API, metamethods, library callbacks). Each such call nests
   the C stack, which is limited. */
void luaD_call(lua_State *L, StkId func, int nResults)
{
    if (++G(L)->nCcalls >= LUA_MAXCCALLS)
    {
        if (G(L)->nCcalls == LUA_MAXCCALLS)
            luaG_runerror(L, "C stack overflow");
        else if (G(L)->nCcalls >= (LUA_MAXCCALLS + (LUA_MAXCCALLS >> 3)))
            luaD_throw(L, LUA_ERRERR); /* error while handling stack error */
    }
    int r = luaD_precall(L, func, nResults);
    if (r == PCRLUA)
    {
        L->ci->flags |= CIST_FRESH;
        luaV_execute(L);
    }
    else if (r == PCRYIELD)
    {
        luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
    }
    G(L)->nCcalls--;
    luaC_checkGC(L);
}

int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t old_top, ptrdiff_t ef)
{
    ptrdiff_t old_ci = saveci(L, L->ci);
    lu_byte old_allowhooks = L->allowhook;
    ptrdiff_t old_errfunc = L->errfunc;
    L->errfunc = ef;
    int status = luaD_rawrunprotected(L, func, u);
    if (status != 0)
    { /* an error occurred? */
        StkId oldtop = restorestack(L, old_top);
        luaF_close(L, oldtop); /* close eventual pending closures */
        luaD_seterrorobj(L, status, oldtop);
        L->ci = restoreci(L, old_ci);
        L->base = L->ci->base;
        L->allowhook = old_allowhooks;
        restore_stack_limit(L);
    }
    L->errfunc = old_errfunc;
    return status;
}

/* ======================================================================= */
/* Coroutines                                                               */
/* ======================================================================= */

/* Finishes the call the coroutine yielded from, with the `nargs' values on its top as that
   call's results (luaD_poscall in line when no return hook is on). */
static inline void finish_yield(lua_State *L, int nargs)
{
    CallInfo *ci = L->ci;
    ci->flags &= ~CIST_YIELD;
    int nresults = ci->nresults;
    StkId first = L->top - nargs;
    if (L->hookmask & LUA_MASKRET)
        poscall_hooked(L, nresults, first);
    else
    {
        StkId res = L->base - 1; /* results go where the yielding function was */
        L->ci = --ci;
        L->base = ci->base;
        L->top = luaD_moveresults(res, first, L->top, nresults);
    }
    if (nresults >= 0)
        L->top = L->ci->top;
}

/* A resume the coroutine refuses: its message takes the place of the `nargs' arguments
   the resume put on its top, so refusals neither fill its stack nor leave a value that a
   later resume would take for its function or its yield's results. A dead coroutine, and
   one whose current frame is a C function's (a resume or wrap called as a C function, the
   C API on the running thread, a yield), keep the message alone, as the frame is emptied.
   A coroutine not started keeps its function; one waiting in a resume called from Lua
   code, which makes no call record, keeps the values of that Lua frame. */
static int resume_error(lua_State *L, const char *msg, int nargs, int dead)
{
    CallInfo *ci = L->ci;
    if (dead || (ci != L->base_ci && !isLua(ci)))
        L->top = ci->base;
    else
        L->top -= nargs;
    setsvalue(L->top, luaS_new(L, msg));
    incr_top(L);
    return LUA_ERRRUN;
}

/* An error ended the coroutine: it is dead, with only the error message on its stack. */
static void resume_failed(lua_State *L, int status, lu_byte old_allowhooks)
{
    StkId err = L->top - 1;
    TObject errobj;
    setobj(&errobj, err);
    L->ci = L->base_ci;
    L->base = L->ci->base;
    luaF_close(L, L->stack);
    L->top = L->base;
    if (status == LUA_ERRRUN || status == LUA_ERRSYNTAX)
    {
        setobj(L->top, &errobj);
        L->top++;
    }
    else
        luaD_seterrorobj(L, status, L->top);
    L->allowhook = old_allowhooks;
    restore_stack_limit(L);
}

/* Runs a coroutine that may be resumed (suspended in a yield, or not started with its
   function and the `nargs' arguments on its stack) until it yields, returns or fails, in a
   protected call of its own; the status is lua_resume's. */
static inline int resume_run(lua_State *L, int nargs)
{
    global_State *g = G(L);
    if (++g->nCcalls >= LUA_MAXCCALLS)
    {
        g->nCcalls--;
        return resume_error(L, "C stack overflow", nargs, 0);
    }
    lu_byte old_allowhooks = L->allowhook;
    int oldbase = L->baseCcalls;
    const int oldnCcalls = g->nCcalls;
    L->baseCcalls = oldnCcalls;
    lua_longjmp lj;
    lj.previous = L->errorJmp;
    L->errorJmp = &lj;
    /* the coroutine is the running thread from now on, where an interrupt finds it; one
       asked for already reaches it here */
    lua_State *resumer = g->intr.running.load(std::memory_order_relaxed);
    g->intr.running.store(L, std::memory_order_relaxed);
    luaD_rearm(L);
    int status = 0;
    try
    {
        if (L->ci == L->base_ci)
        { /* no activation record: start the coroutine */
            if (luaD_precall(L, L->top - (nargs + 1), LUA_MULTRET) == PCRLUA)
            {
                L->ci->flags |= CIST_FRESH;
                luaV_execute(L);
            }
        }
        else
        { /* inside a yield: the resume arguments are the results of the yield's call */
            finish_yield(L, nargs);
            luaV_execute(L);
        }
    }
    catch (lua_longjmp *thrown)
    {
        if (thrown != &lj)
        { /* an error of another state's handler further out: it goes on to that handler */
            L->errorJmp = lj.previous;
            g->intr.running.store(resumer, std::memory_order_relaxed);
            luaD_rearm(resumer);
            throw;
        }
        status = lj.status;
    }
    L->errorJmp = lj.previous;
    /* back in the resumer, which an interrupt asked for meanwhile reaches too */
    g->intr.running.store(resumer, std::memory_order_relaxed);
    luaD_rearm(resumer);
    if (status != 0)
    {
        g->nCcalls = oldnCcalls;
        resume_failed(L, status, old_allowhooks);
    }
    L->baseCcalls = oldbase;
    g->nCcalls = oldnCcalls - 1;
    return status;
}

extern "C" int lua_resume(lua_State *L, int nargs)
{
    if (L->ci == L->base_ci)
    {
        if (nargs >= L->top - L->base)
            return resume_error(L, "cannot resume dead coroutine", nargs, 1);
    }
    else if (!(L->ci->flags & CIST_YIELD)) /* not inside a yield? */
        return resume_error(L, "cannot resume non-suspended coroutine", nargs, 0);
    return resume_run(L, nargs);
}

/* Room for `n' more values on the top of L by lua_checkstack's rule; 0 when that passes
   LUA_MAXCSTACK. Values that fit below the top of a frame within that limit need nothing
   more: a frame's top is always inside the stack. */
static inline int reserve(lua_State *L, int n)
{
    CallInfo *ci = L->ci;
    if (n <= ci->top - L->top && ci->top - L->base <= LUA_MAXCSTACK)
        return 1;
    return luaD_reservestack(L, n);
}

/* luaD_resumefrom's first half: moves the arguments into `co' and runs it. Returns the count
   of values it yielded or returned, left on its top, or -1 with the error message moved to
   L's top, or LUAD_RESUME_MANYARGS. */
static inline int resume_start(lua_State *L, lua_State *co, int narg)
{
    if (!reserve(co, narg)) /* room for the arguments */
        return LUAD_RESUME_MANYARGS;
    if (co == L)
    { /* a coroutine resuming itself is running: refused, the message is on its top */
        lua_resume(co, narg);
        return -1;
    }
    StkId from = L->top - narg;
    L->top = from;
    for (int i = 0; i < narg; i++)
        setobj(co->top + i, from + i);
    co->top += narg;
    int status;
    CallInfo *ci = co->ci;
    if (ci == co->base_ci)
        status = narg >= co->top - co->base ? resume_error(co, "cannot resume dead coroutine", narg, 1)
                                            : resume_run(co, narg);
    else if (ci->flags & CIST_YIELD)
        status = resume_run(co, narg);
    else
        status = resume_error(co, "cannot resume non-suspended coroutine", narg, 0);
    if (status != 0)
    { /* the error message goes over */
        co->top--;
        setobj(L->top, co->top);
        L->top++;
        return -1;
    }
    return cast(int, co->top - co->base);
}

/* luaD_resumefrom's second half: the `nres' values on the top of `co' go to L's top, after
   `first' when that is not NULL */
static inline int resume_results(lua_State *L, lua_State *co, int nres, const TObject *first)
{
    if (!reserve(L, nres))
        return LUAD_RESUME_MANYRESULTS;
    StkId to = L->top;
    if (first)
    { /* the room for it is the slack every C function has above its check */
        setobj(to, first);
        to++;
    }
    StkId from = co->top - nres;
    co->top = from;
    for (int i = 0; i < nres; i++)
        setobj(to + i, from + i);
    L->top = to + nres;
    return nres;
}

int luaD_resumefrom(lua_State *L, lua_State *co, int narg, const TObject *first)
{
    int nres = resume_start(L, co, narg);
    if (nres < 0)
        return nres;
    return resume_results(L, co, nres, first);
}

int luaD_resumecall(lua_State *L, StkId func, int nresults)
{
    Closure *cl = clvalue(func);
    int wrap = cl->c.ckind == CK_WRAP;
    /* the library function runs it when a hook is on, the stack or the call records must
       grow, resume's first argument is not a thread (its error) or is the running one */
    const TObject *thread = wrap ? &cl->c.upvalue[0] : func + 1;
    if (L->hookmask != 0 || (char *)L->stack_last - (char *)L->top <= LUA_MINSTACK * (int)sizeof(TObject) ||
        L->ci + 1 >= L->end_ci || (!wrap && thread >= L->top) || !ttisthread(thread) || thvalue(thread) == L)
        return precall_C(L, func, nresults);
    lua_State *co = thvalue(thread);
    /* the collector may move the stack while the coroutine runs, and so may reserve */
    ptrdiff_t funcr = savestack(L, func);
    ptrdiff_t topr = savestack(L, L->top);
    /* The engine reads no call records of the caller while the coroutine runs (a debug
       consumer given the caller's state sees this Lua frame on top), so the library
       function's own record is made only when it has something to do: a refused resume,
       many results or a return hook. */
    int nres = resume_start(L, co, cast(int, L->top - func - 1) - (wrap ? 0 : 1));
    if (nres < 0 || nres > LUA_MINSTACK || (L->hookmask & LUA_MASKRET))
    {
        /* the call record precall_C makes (its room was checked above), and what the
           library function does */
        CallInfo *ci = ++L->ci;
        luaD_setCrecord(ci, restorestack(L, funcr) + 1, restorestack(L, topr), nresults, 0);
        L->base = ci->base;
        if (nres >= 0 && !reserve(L, nres))
            nres = LUAD_RESUME_MANYRESULTS;
        if (nres < 0)
        {
            int n = wrap ? luaB_auxwrapfailed(L, nres) : luaB_coresumefailed(L, nres);
            poscall_C(L, n, nresults);
            return PCRC;
        }
        /* the results as the library returns them, seen by the return hook */
        TObject yes;
        setbvalue(&yes, 1);
        resume_results(L, co, nres, wrap ? NULL : &yes);
        poscall_C(L, wrap ? nres : nres + 1, nresults);
        return PCRC;
    }
    /* the results go straight to where the function was, as its return moves them: the
       room checked above holds them (the stack only grows) */
    StkId res = restorestack(L, funcr);
    int wanted = nresults;
    if (!wrap && wanted != 0)
    {
        setbvalue(res, 1); /* stored as it is read: a copy of `yes' would wait for its stores */
        res++;
        if (wanted > 0)
            wanted--;
    }
    StkId from = co->top - nres;
    co->top = from;
    L->top = luaD_moveresults(res, from, from + nres, wanted);
    return PCRC;
}

extern "C" int lua_yield(lua_State *L, int nresults)
{
    CallInfo *ci = L->ci;
    if (G(L)->nCcalls > L->baseCcalls || L->baseCcalls == 0)
        luaG_runerror(L, "attempt to yield across metamethod/C-call boundary");
    if (!isLua(ci - 1))
        luaG_runerror(L, "cannot yield a C function");
    if (L->top - nresults > L->base)
    { /* move the yielded values down to the base */
        for (int i = 0; i < nresults; i++)
            setobj(L->base + i, L->top - nresults + i);
        L->top = L->base + nresults;
    }
    ci->flags |= CIST_YIELD;
    return -1;
}

/* ======================================================================= */
/* Loading chunks                                                           */
/* ======================================================================= */

struct SParser
{ /* data to `f_parser' */
    ZIO *z;
    Mbuffer buff; /* buffer to be used by the scanner */
    int bin;
};

static void f_parser(lua_State *L, void *ud)
{
    SParser *p = cast(SParser *, ud);
    Proto *tf = p->bin ? luaU_undump(L, p->z, &p->buff) : luaY_parser(L, p->z, &p->buff);
    Closure *cl = luaF_newLclosure(L, 0, gt(L));
    cl->l.p = tf;
    setclvalue(L->top, cl);
    incr_top(L);
}

int luaD_protectedparser(lua_State *L, ZIO *z, int bin)
{
    SParser p;
    p.z = z;
    p.bin = bin;
    luaZ_initbuffer(L, &p.buff);
    luaC_checkGC(L);
    lu_mem old_blocks = G(L)->nblocks;
    int status = luaD_pcall(L, f_parser, &p, savestack(L, L->top), L->errfunc);
    luaZ_freebuffer(L, &p.buff);
    if (status == 0)
    { /* the new code will probably stay: count it in the threshold */
        lu_mem newblocks = G(L)->nblocks;
        if (newblocks > old_blocks)
            G(L)->GCthreshold += (newblocks - old_blocks);
    }
    return status;
}
