/* Stack handling, calls, protected execution and error raising. */
#ifndef QEL_LDO_H
#define QEL_LDO_H

#include "lobject.h"
#include "lstate.h"
#include "lzio.h"

#define luaD_checkstack(L, n)                                                                                \
    if ((char *)L->stack_last - (char *)L->top <= (n) * (int)sizeof(TObject))                                \
    luaD_growstack(L, n)

#define incr_top(L)                                                                                          \
    {                                                                                                        \
        luaD_checkstack(L, 1);                                                                               \
        L->top++;                                                                                            \
    }

#define savestack(L, p) ((char *)(p) - (char *)L->stack)
#define restorestack(L, n) ((TObject *)((char *)L->stack + (n)))
#define saveci(L, p) ((char *)(p) - (char *)L->base_ci)
#define restoreci(L, n) ((CallInfo *)((char *)L->base_ci + (n)))

/* type of protected functions, to be run by `runprotected' */
typedef void (*Pfunc)(lua_State *L, void *ud);

/* results of luaD_precall */
#define PCRLUA 0   /* a Lua frame was entered: run the interpreter */
#define PCRC 1     /* a C function ran and its results are in place */
#define PCRYIELD 2 /* a C function yielded */

void luaD_resetprotection(lua_State *L);
int luaD_protectedparser(lua_State *L, ZIO *z, int bin);
void luaD_callhook(lua_State *L, int event, int line);
int luaD_precall(lua_State *L, StkId func, int nresults);
void luaD_call(lua_State *L, StkId func, int nResults);
int luaD_pcall(lua_State *L, Pfunc func, void *u, ptrdiff_t oldtop, ptrdiff_t ef);
void luaD_poscall(lua_State *L, int wanted, StkId firstResult);
void luaD_reallocCI(lua_State *L, int newsize);
void luaD_reallocstack(lua_State *L, int newsize);
void luaD_growstack(lua_State *L, int n);

/* Room for `size' more values above the top, within LUA_MAXCSTACK; 0 when that limit would
   be passed (lua_checkstack's rule, in line for the coroutine library's resume and yield) */
static inline int luaD_reservestack(lua_State *L, int size)
{
    if (size < 0 || (L->top - L->base + size) > LUA_MAXCSTACK)
        return 0;
    luaD_checkstack(L, size);
    if (L->ci->top < L->top + size)
        L->ci->top = L->top + size;
    return 1;
}

/* Moves the `n' values on the top of `from' to the top of `to' (lua_xmove, in line) */
static inline void luaD_movevalues(lua_State *from, lua_State *to, int n)
{
    if (from == to)
        return;
    from->top -= n;
    for (int i = 0; i < n; i++)
    {
        setobj(to->top, from->top + i);
        to->top++;
    }
}

/* The coroutine library's resume: moves the `narg' values on the top of L into `co', runs
   `co' as lua_resume does, and moves the values it yields or returns to L's top, after
   `first' when that is not NULL. Returns their count, or -1 with the error message (a
   refused resume's too) moved to L's top; or one of the codes below, when the arguments
   or the results would pass LUA_MAXCSTACK, with nothing moved. */
#define LUAD_RESUME_MANYARGS (-2)
#define LUAD_RESUME_MANYRESULTS (-3)
int luaD_resumefrom(lua_State *L, lua_State *co, int narg, const TObject *first);
/* A call from Lua code of coroutine.resume or of a wrapped coroutine's function: what
   luaD_precall, the library function and luaD_resumefrom do, with the results moved once,
   to where the function was (luaD_precall's result) */
int luaD_resumecall(lua_State *L, StkId func, int nresults);
/* Fills the call record of a C function whose frame starts at `base', with the values up
   to `top' on the stack: LUA_MINSTACK slots of room above them (luaD_precall's and the
   interpreter's calls of C functions) */
static inline void luaD_setCrecord(CallInfo *ci, StkId base, StkId top, int nresults, int flags)
{
    ci->base = base;
    ci->top = top + LUA_MINSTACK;
    ci->savedpc = NULL;
    ci->tailcalls = 0;
    ci->nresults = nresults;
    ci->flags = flags;
}
/* the base library's functions it stands for, and what each does when the resume failed
   (`r', luaD_resumefrom's result below 0): false and the message, or the error raised */
int luaB_coresume(lua_State *L);
int luaB_auxwrap(lua_State *L);
int luaB_coresumefailed(lua_State *L, int r);
int luaB_auxwrapfailed(lua_State *L, int r);

/* Interruption (lua_interrupt): the step every instruction of a thread with the interrupt
   bit takes, the bit given to a thread that is about to run when an interrupt is asked
   for, whether one is, the function's answer (NULL when none is asked for) and the stop */
void luaD_interruptstep(lua_State *L);
void luaD_rearm(lua_State *L);
static inline int luaD_interruptasked(lua_State *L)
{
    return G(L)->intr.asked.load(std::memory_order_relaxed);
}
const char *luaD_askinterrupt(lua_State *L);
[[noreturn]] void luaD_raiseinterrupt(lua_State *L, const char *msg);

[[noreturn]] void luaD_throw(lua_State *L, int errcode);
int luaD_rawrunprotected(lua_State *L, Pfunc f, void *ud);
void luaD_seterrorobj(lua_State *L, int errcode, StkId oldtop);

/* setobj of a value an instruction may just have written: a number result is stored as its
   four bytes, and the eight-byte read of setobj would wait until that store reached the
   cache instead of taking the value from the store; a number is copied as a number */
#define movobj(o1, o2)                                                                                       \
    {                                                                                                        \
        const TObject *m2 = (o2);                                                                            \
        TObject *m1 = (o1);                                                                                  \
        if (ttisnumber(m2))                                                                                  \
            setnvalue(m1, nvalue(m2)) else setobj(m1, m2);                                                   \
    }

/* Copies up to `wanted' values from [first, top) to `res' (all of them for LUA_MULTRET),
   then nil up to `wanted'; returns the slot after the last one written. What a return does
   with its results. */
static inline StkId luaD_moveresults(StkId res, StkId first, StkId top, int wanted)
{
    while (wanted != 0 && first < top)
    {
        movobj(res, first); /* results are often numbers just computed */
        res++;
        first++;
        wanted--;
    }
    while (wanted-- > 0)
        setnilvalue(res++);
    return res;
}

#endif
