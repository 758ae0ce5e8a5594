// The C API of lua.h on top of the VM internals.
#include <assert.h>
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
#include "lundump.h"
#include "lvm.h"

// Gives C code its access to the Lua VM: an index is turned into the address of a TObject, and the
// call then reads, writes or runs what that slot holds. Values travel through the stack: a push
// writes at L->top and then advances it, and the set functions consume what was pushed. Functions
// that create an object generally run luaC_checkGC before the creation, because a fresh object is
// not yet on the stack and a collection could not see it. Preconditions on indices and counts are
// assertions, so callers must keep them themselves.
extern const char lua_ident[] = "$Lua: " LUA_VERSION " " LUA_COPYRIGHT " $\n"
                                "$Authors: " LUA_AUTHORS " $\n";

#define api_check(L, o) lua_assert(o)
// Counts from L->base, so the caller's own frame must hold the n values; those of outer frames do
// not count.
#define api_checknelems(L, n) api_check(L, (n) <= (L->top - L->base))
// Expects the new value to be in the slot already. It does not grow the stack: room up to ci->top
// must have been reserved beforehand, for instance with lua_checkstack.
#define api_incr_top(L)                                                                                      \
    {                                                                                                        \
        api_check(L, L->top < L->ci->top);                                                                   \
        L->top++;                                                                                            \
    }

/* the GC threshold saturates where a 32-bit build's would */
#define MAX_GCTHRESHOLD (cast(lu_mem, 0xFFFFFFFFu))

// Resolves negative indices from the top (-1 is L->top - 1) and pseudo-indices to the real slot,
// so a write through the result changes the registry, the globals or the upvalue itself.
static TObject *negindex(lua_State *L, int idx)
{
    if (idx > LUA_REGISTRYINDEX)
    {
        api_check(L, idx != 0 && -idx <= L->top - L->base);
        return L->top + idx;
    }
    switch (idx)
    { /* pseudo-indices */
    case LUA_REGISTRYINDEX:
        return registry(L);
    case LUA_GLOBALSINDEX:
        return gt(L);
    default:
    {
        // The running function lies just below the base of its frame; its upvalues are reached
        // from there.
        TObject *func = (L->base - 1);
        // Upvalue indices continue downwards from LUA_GLOBALSINDEX: LUA_GLOBALSINDEX - 2 becomes 2
        // and selects upvalue[1]. An index past nupvalues, or a running function that is not a C
        // function, gives NULL.
        idx = LUA_GLOBALSINDEX - idx;
        if (ttisfunction(func) && clvalue(func)->c.isC && idx <= clvalue(func)->c.nupvalues)
            return &clvalue(func)->c.upvalue[idx - 1];
        return NULL;
    }
    }
}

/* a valid address for `idx', or NULL when the slot is above the top (or not an upvalue) */
static TObject *luaA_indexAcceptable(lua_State *L, int idx)
{
    if (idx > 0)
    {
        TObject *o = L->base + (idx - 1);
        api_check(L, idx <= L->stack_last - L->base + 1);
        if (o >= L->top)
            return NULL;
        return o;
    }
    return negindex(L, idx);
}

// The strict lookup, for callers that dereference the result without testing it: the slot must
// exist. Queries that accept a missing argument use luaA_indexAcceptable instead.
static TObject *luaA_index(lua_State *L, int idx)
{
    if (idx > 0)
    {
        api_check(L, idx <= L->top - L->base);
        return L->base + idx - 1;
    }
    TObject *o = negindex(L, idx);
    api_check(L, o != NULL);
    return o;
}

// Zero means that the room could not be reserved; luaL_checkstack turns that into a Lua error.
extern "C" int lua_checkstack(lua_State *L, int size)
{
    return luaD_reservestack(L, size);
}

// Moves n values between threads and keeps their order. Both threads must share one global state,
// since objects are passed by reference and belong to one collector.
extern "C" void lua_xmove(lua_State *from, lua_State *to, int n)
{
    if (from == to)
        return;
    api_checknelems(from, n);
    // The values stay readable above the lowered top, and nothing in the loop allocates or runs
    // code that could overwrite them.
    from->top -= n;
    for (int i = 0; i < n; i++)
    {
        setobj(to->top, from->top + i);
        api_incr_top(to);
    }
}

extern "C" lua_CFunction lua_atpanic(lua_State *L, lua_CFunction panicf)
{
    // The handler lives in the global state, so it is replaced for every thread of that state at
    // once.
    lua_CFunction old = G(L)->panic;
    G(L)->panic = panicf;
    return old;
}

extern "C" lua_State *lua_newthread(lua_State *L)
{
    luaC_checkGC(L);
    lua_State *L1 = luaE_newthread(L);
    // The stack slot is what keeps the new thread alive: once it is popped with no other reference
    // left, the thread can be collected although C still holds L1.
    setthvalue(L->top, L1);
    api_incr_top(L);
    return L1;
}

/*
** basic stack manipulation
*/

extern "C" int lua_gettop(lua_State *L)
{
    return cast(int, L->top - L->base);
}

extern "C" void lua_settop(lua_State *L, int idx)
{
    if (idx >= 0)
    {
        api_check(L, idx <= L->stack_last - L->base);
        // Slots above the top hold stale values, so growing must clear them: going from 3 values
        // to 5 sets the fourth and fifth to nil.
        while (L->top < L->base + idx)
            setnilvalue(L->top++);
        L->top = L->base + idx;
    }
    else
    {
        api_check(L, -(idx + 1) <= (L->top - L->base));
        // With -1 the top stays where it is; with -3 it moves by -2, which drops two values.
        L->top += idx + 1; /* `subtract' index (index is negative) */
    }
}

extern "C" void lua_remove(lua_State *L, int idx)
{
    StkId p = luaA_index(L, idx);
    while (++p < L->top)
        setobj(p - 1, p);
    L->top--;
}

extern "C" void lua_insert(lua_State *L, int idx)
{
    StkId p = luaA_index(L, idx);
    // Shifts upwards from the top so that no value is overwritten before it is copied. The old top
    // value lands in the slot at L->top, which must be free, and is fetched back from there:
    // inserting at 1 turns a b c into a a b (c), then c a b.
    for (StkId q = L->top; q > p; q--)
        setobj(q, q - 1);
    setobj(p, L->top);
}

extern "C" void lua_replace(lua_State *L, int idx)
{
    api_checknelems(L, 1);
    // Resolved before the pop, so a negative index still counts the value being moved.
    TObject *o = luaA_index(L, idx);
    api_check(L, idx != LUA_GLOBALSINDEX || ttistable(L->top - 1));
    setobj(o, L->top - 1);
    L->top--;
}

extern "C" void lua_pushvalue(lua_State *L, int idx)
{
    setobj(L->top, luaA_index(L, idx));
    api_incr_top(L);
}

/*
** access functions (stack -> C)
*/

extern "C" int lua_type(lua_State *L, int idx)
{
    // A slot above the top gives LUA_TNONE, which differs from nil; luaL_checkany relies on this
    // to tell a missing argument from an explicit nil.
    StkId o = luaA_indexAcceptable(L, idx);
    return (o == NULL) ? LUA_TNONE : ttype(o);
}

extern "C" const char *lua_typename(lua_State *L, int t)
{
    (void)L;
    // LUA_TNONE lies below the first real type and would index before the name table, hence its
    // own answer further down.
    if (t < LUA_TNONE || t > LUA_TTHREAD)
        return "?";
    return (t == LUA_TNONE) ? "no value" : luaT_typenames[t];
}

extern "C" int lua_iscfunction(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    return (o == NULL) ? 0 : iscfunction(o);
}

extern "C" int lua_isnumber(lua_State *L, int idx)
{
    TObject n;
    const TObject *o = luaA_indexAcceptable(L, idx);
    return (o != NULL && tonumber(o, &n));
}

extern "C" int lua_isstring(lua_State *L, int idx)
{
    // A number counts as a string because lua_tostring can convert it.
    int t = lua_type(L, idx);
    return (t == LUA_TSTRING || t == LUA_TNUMBER);
}

extern "C" int lua_isuserdata(lua_State *L, int idx)
{
    const TObject *o = luaA_indexAcceptable(L, idx);
    return (o != NULL && (ttisuserdata(o) || ttislightuserdata(o)));
}

extern "C" int lua_rawequal(lua_State *L, int index1, int index2)
{
    StkId o1 = luaA_indexAcceptable(L, index1);
    StkId o2 = luaA_indexAcceptable(L, index2);
    return (o1 == NULL || o2 == NULL) ? 0 : luaO_rawequalObj(o1, o2);
}

extern "C" int lua_equal(lua_State *L, int index1, int index2)
{
    StkId o1 = luaA_indexAcceptable(L, index1);
    StkId o2 = luaA_indexAcceptable(L, index2);
    // Unlike lua_rawequal this may call an __eq metamethod, so it can run Lua code and raise
    // errors. A missing slot equals nothing, not even another missing slot.
    return (o1 == NULL || o2 == NULL) ? 0 : equalobj(L, o1, o2);
}

extern "C" int lua_lessthan(lua_State *L, int index1, int index2)
{
    StkId o1 = luaA_indexAcceptable(L, index1);
    StkId o2 = luaA_indexAcceptable(L, index2);
    return (o1 == NULL || o2 == NULL) ? 0 : luaV_lessthan(L, o1, o2);
}

extern "C" lua_Number lua_tonumber(lua_State *L, int idx)
{
    TObject n;
    const TObject *o = luaA_indexAcceptable(L, idx);
    // For a numeric string, tonumber points `o` at the converted value in `n`, so the stack slot
    // keeps its string. A result of 0 is ambiguous, which is why checknumber asks lua_isnumber
    // afterwards.
    if (o != NULL && tonumber(o, &n))
        return nvalue(o);
    return 0;
}

extern "C" int lua_toboolean(lua_State *L, int idx)
{
    const TObject *o = luaA_indexAcceptable(L, idx);
    return (o != NULL) && !l_isfalse(o);
}

extern "C" const char *lua_tostring(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    if (o == NULL)
        return NULL;
    if (ttisstring(o))
        return svalue(o);
    // The conversion happens in place: a number in the slot becomes a string for good. Doing this
    // to a key during a lua_next traversal would make the next step look for a different key.
    const char *s = (luaV_tostring(L, o) ? svalue(o) : NULL);
    // Runs after the conversion, when the slot already refers to the new string and so protects
    // it. The returned pointer is valid as long as something still references that string.
    luaC_checkGC(L);
    return s;
}

extern "C" size_t lua_strlen(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    if (o == NULL)
        return 0;
    if (ttisstring(o))
        return tsvalue(o)->len;
    // Also converts a number in place, so the length matches the text that a later lua_tostring
    // returns.
    return luaV_tostring(L, o) ? tsvalue(o)->len : 0;
}

extern "C" lua_CFunction lua_tocfunction(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    return (o == NULL || !iscfunction(o)) ? NULL : clvalue(o)->c.f;
}

extern "C" void *lua_touserdata(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    if (o == NULL)
        return NULL;
    switch (ttype(o))
    {
    case LUA_TUSERDATA:
        // A full userdata answers with the address of its own memory block, a light one with the
        // pointer it stores.
        return udatamem(uvalue(o));
    case LUA_TLIGHTUSERDATA:
        return pvalue(o);
    default:
        return NULL;
    }
}

extern "C" void *lua_tolightuserdata(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    return (o != NULL && ttislightuserdata(o)) ? pvalue(o) : NULL;
}

extern "C" lua_State *lua_tothread(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    return (o == NULL || !ttisthread(o)) ? NULL : thvalue(o);
}

extern "C" const void *lua_topointer(lua_State *L, int idx)
{
    StkId o = luaA_indexAcceptable(L, idx);
    if (o == NULL)
        return NULL;
    switch (ttype(o))
    {
    case LUA_TTABLE:
        return hvalue(o);
    case LUA_TFUNCTION:
        return clvalue(o);
    case LUA_TTHREAD:
        return thvalue(o);
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        return lua_touserdata(L, idx);
    default:
        return NULL;
    }
}

/*
** push functions (C -> stack)
*/

extern "C" void lua_pushnil(lua_State *L)
{
    setnilvalue(L->top);
    api_incr_top(L);
}

extern "C" void lua_pushnumber(lua_State *L, lua_Number n)
{
    setnvalue(L->top, n);
    api_incr_top(L);
}

extern "C" void lua_pushlstring(lua_State *L, const char *s, size_t len)
{
    // A collection may run before the bytes are copied, so if `s` points into a Lua string, that
    // string must still be referenced somewhere.
    luaC_checkGC(L);
    setsvalue(L->top, luaS_newlstr(L, s, len));
    api_incr_top(L);
}

extern "C" void lua_pushstring(lua_State *L, const char *s)
{
    if (s == NULL)
        lua_pushnil(L);
    else
        lua_pushlstring(L, s, strlen(s));
}

extern "C" const char *lua_pushvfstring(lua_State *L, const char *fmt, va_list argp)
{
    luaC_checkGC(L);
    // luaO_pushvfstring leaves its result on the stack itself, so the top is not advanced here.
    return luaO_pushvfstring(L, fmt, argp);
}

extern "C" const char *lua_pushfstring(lua_State *L, const char *fmt, ...)
{
    va_list argp;
    luaC_checkGC(L);
    va_start(argp, fmt);
    const char *ret = luaO_pushvfstring(L, fmt, argp);
    va_end(argp);
    return ret;
}

extern "C" void lua_pushcclosure(lua_State *L, lua_CFunction fn, int n)
{
    luaC_checkGC(L);
    api_checknelems(L, n);
    Closure *cl = luaF_newCclosure(L, n);
    cl->c.f = fn;
    // Marks closures of four base library functions by comparing the function pointer; any other
    // function gets 0.
    cl->c.ckind = fn == luaB_coresume  ? CK_RESUME
                  : fn == luaB_auxwrap ? CK_WRAP
                  : fn == luaB_yield   ? CK_YIELD
                  : fn == luaB_next    ? CK_NEXT
                                       : 0;
    // The upvalues are dropped but still readable above the top, and are copied from last to
    // first: with a and b pushed, upvalue[1] gets b and upvalue[0] gets a. The closure then takes
    // the slot that held a.
    L->top -= n;
    while (n--)
        setobj(&cl->c.upvalue[n], L->top + n);
    setclvalue(L->top, cl);
    api_incr_top(L);
}

extern "C" void lua_pushboolean(lua_State *L, int b)
{
    setbvalue(L->top, (b != 0)); /* ensure that true is 1 */
    api_incr_top(L);
}

extern "C" void lua_pushlightuserdata(lua_State *L, void *p)
{
    setpvalue(L->top, p);
    api_incr_top(L);
}

/*
** get functions (Lua -> stack)
*/

extern "C" void lua_gettable(lua_State *L, int idx)
{
    StkId t = luaA_index(L, idx);
    // The key's slot is also the destination, so the stack height does not change. An __index
    // metamethod may run here; lua_rawget avoids that.
    luaV_gettable(L, t, L->top - 1, L->top - 1);
}

extern "C" void lua_rawget(lua_State *L, int idx)
{
    StkId t = luaA_index(L, idx);
    api_check(L, ttistable(t));
    setobj(L->top - 1, luaH_get(hvalue(t), L->top - 1));
}

extern "C" void lua_rawgeti(lua_State *L, int idx, int n)
{
    StkId o = luaA_index(L, idx);
    api_check(L, ttistable(o));
    setobj(L->top, luaH_getnum(hvalue(o), n));
    api_incr_top(L);
}

extern "C" void lua_newtable(lua_State *L)
{
    luaC_checkGC(L);
    sethvalue(L->top, luaH_new(L, 0, 0));
    api_incr_top(L);
}

extern "C" void *lua_newuserdata(lua_State *L, size_t size)
{
    luaC_checkGC(L);
    Udata *u = luaS_newudata(L, size);
    setuvalue(L->top, u);
    api_incr_top(L);
    return udatamem(u);
}

extern "C" int lua_getmetatable(lua_State *L, int objindex)
{
    Table *mt = NULL;
    StkId obj = luaA_indexAcceptable(L, objindex);
    if (obj != NULL)
    {
        switch (ttype(obj))
        {
        case LUA_TTABLE:
            mt = hvalue(obj)->metatable;
            break;
        case LUA_TUSERDATA:
            mt = uvalue(obj)->metatable;
            break;
        default:
            break;
        }
    }
    // Nothing is pushed in this case, so the caller must pop only after a result of 1.
    if (mt == NULL)
        return 0;
    sethvalue(L->top, mt);
    api_incr_top(L);
    return 1;
}

extern "C" void lua_getfenv(lua_State *L, int idx)
{
    StkId o = luaA_index(L, idx);
    if (isLfunction(o))
    {
        setobj(L->top, &clvalue(o)->l.g);
    }
    else
    {
        // C functions and values that are not functions answer with the thread's global table.
        setobj(L->top, gt(L));
    }
    api_incr_top(L);
}

/*
** set functions (stack -> Lua)
*/

extern "C" void lua_settable(lua_State *L, int idx)
{
    api_checknelems(L, 2);
    StkId t = luaA_index(L, idx);
    luaV_settable(L, t, L->top - 2, L->top - 1);
    L->top -= 2; /* pop index and value */
}

extern "C" void lua_rawset(lua_State *L, int idx)
{
    api_checknelems(L, 2);
    StkId t = luaA_index(L, idx);
    api_check(L, ttistable(t));
    // luaH_set finds or creates the entry for the key and returns its value slot. The slot must be
    // filled at once, since a later insertion may rehash the table and move it.
    TObject *slot = luaH_set(L, hvalue(t), L->top - 2);
    setobj(slot, L->top - 1);
    L->top -= 2;
}

extern "C" void lua_rawseti(lua_State *L, int idx, int n)
{
    api_checknelems(L, 1);
    StkId o = luaA_index(L, idx);
    api_check(L, ttistable(o));
    TObject *slot = luaH_setnum(L, hvalue(o), n);
    setobj(slot, L->top - 1);
    L->top--;
}

extern "C" int lua_setmetatable(lua_State *L, int objindex)
{
    api_checknelems(L, 1);
    TObject *obj = luaA_index(L, objindex);
    // A nil on the top removes the metatable. The value is popped even when the object's type
    // cannot take one and the result is 0.
    TObject *mt = (!ttisnil(L->top - 1)) ? L->top - 1 : NULL;
    api_check(L, mt == NULL || ttistable(mt));
    int res = 1;
    switch (ttype(obj))
    {
    case LUA_TTABLE:
        hvalue(obj)->metatable = mt ? hvalue(mt) : NULL;
        break;
    case LUA_TUSERDATA:
        uvalue(obj)->metatable = mt ? hvalue(mt) : NULL;
        break;
    default:
        res = 0;
        break; /* cannot set */
    }
    L->top--;
    return res;
}

extern "C" int lua_setfenv(lua_State *L, int idx)
{
    api_checknelems(L, 1);
    StkId o = luaA_index(L, idx);
    // Popped whether or not the environment can be set; the index was resolved first, so a
    // negative one still counts the table.
    L->top--;
    api_check(L, ttistable(L->top));
    if (isLfunction(o))
    {
        setobj(&clvalue(o)->l.g, L->top);
        return 1;
    }
    return 0;
}

/*
** `load' and `call' functions (run Lua code)
*/

extern "C" void lua_call(lua_State *L, int nargs, int nresults)
{
    api_checknelems(L, nargs + 1);
    // The function lies below its arguments: with nargs 2 it is at L->top - 3.
    StkId func = L->top - (nargs + 1);
    luaD_call(L, func, nresults);
    // With LUA_MULTRET the results may reach past the frame's limit; raising ci->top keeps the
    // limit checked by later pushes at or above the real top.
    if (nresults == LUA_MULTRET && L->top > L->ci->top)
        L->ci->top = L->top;
}

/* Execute a protected call. */
struct CallS
{ /* data to `f_call' */
    StkId func;
    int nresults;
};

static void f_call(lua_State *L, void *ud)
{
    CallS *c = cast(CallS *, ud);
    luaD_call(L, c->func, c->nresults);
}

extern "C" int lua_pcall(lua_State *L, int nargs, int nresults, int errfunc)
{
    // Kept as an offset, not an address, because the stack may be reallocated during the call.
    // Offset 0 means no error handler.
    ptrdiff_t func = (errfunc == 0) ? 0 : savestack(L, luaA_index(L, errfunc));
    CallS c;
    c.func = L->top - (nargs + 1); /* function to be called */
    c.nresults = nresults;
    int status = luaD_pcall(L, f_call, &c, savestack(L, c.func), func);
    if (nresults == LUA_MULTRET && L->top > L->ci->top)
        L->ci->top = L->top;
    return status;
}

/* Execute a protected C call. */
struct CCallS
{ /* data to `f_Ccall' */
    lua_CFunction func;
    void *ud;
};

static void f_Ccall(lua_State *L, void *ud)
{
    CCallS *c = cast(CCallS *, ud);
    // The closure is created inside the protected call, so running out of memory here becomes a
    // status of lua_cpcall instead of an unprotected error.
    Closure *cl = luaF_newCclosure(L, 0);
    cl->c.f = c->func;
    setclvalue(L->top, cl); /* push function */
    incr_top(L);
    setpvalue(L->top, c->ud); /* push only argument */
    incr_top(L);
    luaD_call(L, L->top - 2, 0);
}

extern "C" int lua_cpcall(lua_State *L, lua_CFunction func, void *ud)
{
    CCallS c;
    c.func = func;
    c.ud = ud;
    // The current top is the level to restore: after an error the stack is cut back to it and the
    // error message is placed there.
    return luaD_pcall(L, f_Ccall, &c, savestack(L, L->top), 0);
}

extern "C" int lua_load(lua_State *L, lua_Chunkreader reader, void *data, const char *chunkname)
{
    ZIO z;
    if (!chunkname)
        chunkname = "?";
    luaZ_init(&z, reader, data, chunkname);
    // Peeks at the first byte without consuming it; a match with the first byte of LUA_SIGNATURE
    // selects the precompiled format over source text.
    int c = luaZ_lookahead(&z);
    z.L = L; /* from here on an interrupt is raised inside the protected parser */
    return luaD_protectedparser(L, &z, (c == LUA_SIGNATURE[0]));
}

extern "C" int lua_dump(lua_State *L, lua_Chunkwriter writer, void *data)
{
    api_checknelems(L, 1);
    TObject *o = L->top - 1;
    // A function with upvalues is not dumped: the result is 0 and the writer is not called. The
    // function stays on the stack in either case.
    if (isLfunction(o) && clvalue(o)->l.nupvalues == 0)
        return luaU_dump(L, clvalue(o)->l.p, writer, data);
    return 0;
}

/*
** Garbage-collection functions (sizes in KB)
*/

extern "C" int lua_getgcthreshold(lua_State *L)
{
    return cast(int, G(L)->GCthreshold >> 10);
}

extern "C" int lua_getgccount(lua_State *L)
{
    return cast(int, G(L)->nblocks >> 10);
}

extern "C" void lua_setgcthreshold(lua_State *L, int newthreshold)
{
    // The limit is 4194303 KB. A negative argument becomes a huge unsigned number and saturates as
    // well, so -1 practically turns collection off, while 0 makes the check below collect at once.
    if (cast(lu_mem, cast(unsigned int, newthreshold)) > (MAX_GCTHRESHOLD >> 10))
        G(L)->GCthreshold = MAX_GCTHRESHOLD;
    else
        G(L)->GCthreshold = cast(lu_mem, cast(unsigned int, newthreshold)) << 10;
    luaC_checkGC(L);
}

/*
** miscellaneous functions
*/

extern "C" const char *lua_version(void)
{
    return LUA_VERSION;
}

extern "C" int lua_error(lua_State *L)
{
    api_checknelems(L, 1);
    // Does not return. The int result type lets C functions write `return lua_error(L)`.
    luaG_errormsg(L);
}

extern "C" int lua_next(lua_State *L, int idx)
{
    StkId t = luaA_index(L, idx);
    api_check(L, ttistable(t));
    // Replaces the key on the top with the next one and writes its value into the slot above,
    // which the increment then makes part of the stack. A traversal starts with a nil key; at the
    // end the key is removed and nothing is left.
    int more = luaH_next(L, hvalue(t), L->top - 1);
    if (more)
    {
        api_incr_top(L);
    }
    else             /* no more elements */
        L->top -= 1; /* remove key */
    return more;
}

extern "C" void lua_concat(lua_State *L, int n)
{
    api_checknelems(L, n);
    if (n >= 2)
    {
        luaC_checkGC(L);
        // Takes the position of the last operand relative to the base and leaves the result in the
        // first operand's slot; for n = 3 the two slots above it are then dropped.
        luaV_concat(L, n, cast(int, L->top - L->base) - 1);
        L->top -= (n - 1);
    }
    else if (n == 0)
    { /* push empty string */
        setsvalue(L->top, luaS_newlstr(L, "", 0));
        api_incr_top(L);
    }
    /* else n == 1; nothing to do */
}

extern "C" int lua_pushupvalues(lua_State *L)
{
    StkId func = L->base - 1;
    if (!ttisfunction(func) || !clvalue(func)->c.isC)
        return 0;
    Closure *cl = clvalue(func);
    int n = cl->c.nupvalues;
    // Reserves the stack itself, with LUA_MINSTACK slots to spare for the caller. This may move
    // the stack, so `func` is not used afterwards; `cl` lives outside it.
    luaD_checkstack(L, n + LUA_MINSTACK);
    for (int i = 0; i < n; i++)
    {
        setobj(L->top, &cl->c.upvalue[i]);
        L->top++;
    }
    return n;
}

// Finds the address of upvalue n, counted from 1, and returns its name. Both callers read NULL as
// "no such upvalue", so a C function's unnamed upvalues still need a non-NULL string.
static const char *aux_upvalue(lua_State *L, int funcindex, int n, TObject **val)
{
    StkId fi = luaA_index(L, funcindex);
    if (!ttisfunction(fi))
        return NULL;
    Closure *f = clvalue(fi);
    if (f->c.isC)
    {
        if (n > f->c.nupvalues || n < 1)
            return NULL;
        *val = &f->c.upvalue[n - 1];
        return "";
    }
    Proto *p = f->l.p;
    // sizeupvalues bounds the array of names, which is empty in a chunk stripped of debug
    // information, and l.nupvalues bounds the closure's own upvalues.
    if (n > p->sizeupvalues || n < 1 || n > f->l.nupvalues)
        return NULL;
    *val = f->l.upvals[n - 1]->v;
    return getstr(p->upvalues[n - 1]);
}

extern "C" const char *lua_getupvalue(lua_State *L, int funcindex, int n)
{
    TObject *val = NULL;
    const char *name = aux_upvalue(L, funcindex, n, &val);
    if (name)
    {
        setobj(L->top, val);
        api_incr_top(L);
    }
    return name;
}

extern "C" const char *lua_setupvalue(lua_State *L, int funcindex, int n)
{
    TObject *val = NULL;
    api_checknelems(L, 1);
    // Looked up before the pop, so a negative funcindex counts the new value. If no upvalue is
    // found the value stays on the stack and the caller must remove it.
    const char *name = aux_upvalue(L, funcindex, n, &val);
    if (name)
    {
        L->top--;
        setobj(val, L->top);
    }
    return name;
}
