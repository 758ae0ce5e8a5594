// Debug information (lua_getstack, lua_getinfo, locals, hooks) and runtime errors, which
// name the variable a bad value came from by looking at the code that produced it.
#include <stdarg.h>
#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lerrorloc.h"
#include "lfunc.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"
#include "lvm.h"

// Answers questions about active calls by going from a CallInfo to its function prototype and
// saved pc, and from there to lines, locals and names. lua_getstack leaves a call's index in
// ar->i_ci, which lua_getinfo, lua_getlocal and lua_setlocal turn back into a CallInfo, so it has
// to run before them unless the function is passed on the stack. Error reporting uses the same
// route: getobjname scans the bytecode with findsetreg to name a bad operand, then luaG_runerror
// builds the message and luaG_errormsg raises it. The code checker stands apart and validates
// operands, jumps and nested prototypes before code is run.
static const char *getfuncname(lua_State *L, CallInfo *ci, const char **name);

// The result indexes the instruction being executed, not the next one; getfuncname depends on this
// to find the call instruction in a suspended caller.
int luaG_currentpc(CallInfo *ci)
{
    if (!isLua(ci))
        return -1; /* function is not a Lua function? */
    return pcRel(ci->savedpc, ci_func(ci)->l.p);
}

int luaG_getline_ci(CallInfo *ci)
{
    int pc = luaG_currentpc(ci);
    if (pc < 0)
        return -1; /* only active Lua functions have current-line information */
    return getfuncline(ci_func(ci)->l.p, pc);
}

extern "C" int lua_sethook(lua_State *L, lua_Hook func, int mask, int count)
{
    if (func == NULL || mask == 0)
    { /* turn off hooks? */
        mask = 0;
        func = NULL;
    }
    L->hook = func;
    L->basehookcount = count;
    // Has to follow the assignment of basehookcount, from which the running count is reloaded.
    resethookcount(L);
    /* the debug hooks are apart from an interrupt, which keeps its bit */
    L->hookmask = cast(lu_byte, (mask & ~LUAI_MASKINTERRUPT) | (L->hookmask & LUAI_MASKINTERRUPT));
    luaD_rearm(L);
    L->hookinit = 0;
    return 1;
}

extern "C" lua_Hook lua_gethook(lua_State *L)
{
    return L->hook;
}
extern "C" int lua_gethookmask(lua_State *L)
{
    // The interrupt bit shares hookmask with the debug hooks, so it is masked out and callers see
    // just the hook events.
    return L->hookmask & ~LUAI_MASKINTERRUPT;
}
extern "C" int lua_gethookcount(lua_State *L)
{
    return L->basehookcount;
}

// Walks from the running call, level 0, towards base_ci. A Lua call also uses up one level for
// each tail call it replaced: if the top call has tailcalls 1, level 1 drops to -1 and is reported
// as a lost tail call, while level 2 drops to 0 and selects the caller.
extern "C" int lua_getstack(lua_State *L, int level, lua_Debug *ar)
{
    int status;
    CallInfo *ci;
    for (ci = L->ci; level > 0 && ci > L->base_ci; ci--)
    {
        level--;
        if (isLua(ci))
            level -= ci->tailcalls; /* skip lost tail calls */
    }
    if (level > 0 || ci == L->base_ci)
        status = 0; /* there is no such level */
    else if (level < 0)
    { /* level is of a lost tail call */
        status = 1;
        // Index 0 is base_ci, which is not a level that can be asked for, so it is free to mark a
        // lost tail call; lua_getinfo tests for it.
        ar->i_ci = 0;
    }
    else
    {
        status = 1;
        ar->i_ci = cast(int, ci - L->base_ci);
    }
    return status;
}

static Proto *getluaproto(CallInfo *ci)
{
    return (isLua(ci) ? ci_func(ci)->l.p : NULL);
}

extern "C" const char *lua_getlocal(lua_State *L, const lua_Debug *ar, int n)
{
    CallInfo *ci = L->base_ci + ar->i_ci;
    Proto *fp = getluaproto(ci);
    if (!fp)
        return NULL;
    // Locals count from 1 and registers from 0, so local n lives at ci->base + (n - 1). The pc
    // matters because a register can belong to different locals at different points of the
    // function.
    const char *name = luaF_getlocalname(fp, n, luaG_currentpc(ci));
    if (name)
    { /* push value */
        setobj(L->top, ci->base + (n - 1));
        incr_top(L);
    }
    return name;
}

extern "C" const char *lua_setlocal(lua_State *L, const lua_Debug *ar, int n)
{
    CallInfo *ci = L->base_ci + ar->i_ci;
    Proto *fp = getluaproto(ci);
    // Popped before the checks, so the value is consumed even when NULL is returned. It stays
    // readable in the slot at L->top for the copy below.
    L->top--; /* pop new value */
    if (!fp)
        return NULL;
    const char *name = luaF_getlocalname(fp, n, luaG_currentpc(ci));
    // lua_getlocal does show these internal variables; refusing to write them keeps a running
    // loop's control state intact.
    if (!name || name[0] == '(') /* `(' starts private locals */
        return NULL;
    setobj(ci->base + (n - 1), L->top);
    return name;
}

static void funcinfo(lua_Debug *ar, StkId func)
{
    Closure *cl = clvalue(func);
    if (cl->c.isC)
    {
        ar->source = "=[C]";
        ar->linedefined = -1;
        ar->what = "C";
    }
    else
    {
        ar->source = getstr(cl->l.p->source);
        ar->linedefined = cl->l.p->lineDefined;
        ar->what = (ar->linedefined == 0) ? "main" : "Lua";
    }
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
}

/* the name of a global that holds `o', searching the thread's table of globals */
static const char *travglobals(lua_State *L, const TObject *o)
{
    Table *g = hvalue(gt(L));
    int i = sizenode(g);
    // Only the hash part is searched, as a string key cannot be in the array part. Comparison is
    // raw, so no metamethod runs, and if several globals hold the value the one in the highest
    // node wins.
    while (i--)
    {
        Node *n = gnode(g, i);
        if (luaO_rawequalObj(o, gval(n)) && ttisstring(gkey(n)))
            return getstr(tsvalue(gkey(n)));
    }
    return NULL;
}

static void info_tailcall(lua_State *L, lua_Debug *ar)
{
    (void)L;
    // No CallInfo survives for a lost tail call, so these fields get fixed values whatever options
    // were requested.
    ar->name = ar->namewhat = "";
    ar->what = "tail";
    ar->linedefined = ar->currentline = -1;
    ar->source = "=(tail call)";
    luaO_chunkid(ar->short_src, ar->source, LUA_IDSIZE);
    ar->nups = 0;
}

static int getinfo(lua_State *L, const char *what, lua_Debug *ar, StkId f, CallInfo *ci)
{
    // An unknown option clears the status without stopping the loop, so valid options after it are
    // still filled in. A NULL ci means the function is not tied to a call: it has no current line
    // and can only be named through the globals.
    int status = 1;
    for (; *what; what++)
    {
        switch (*what)
        {
        case 'S':
            funcinfo(ar, f);
            break;
        case 'l':
            ar->currentline = (ci) ? luaG_getline_ci(ci) : -1;
            break;
        case 'u':
            ar->nups = clvalue(f)->c.nupvalues;
            break;
        case 'n':
            ar->namewhat = (ci) ? getfuncname(L, ci, &ar->name) : NULL;
            if (ar->namewhat == NULL)
            {
                /* try to find a global name */
                if ((ar->name = travglobals(L, f)) != NULL)
                    ar->namewhat = "global";
                else
                    ar->namewhat = ""; /* not found */
            }
            break;
        case 'f':
            // Written above the top without raising it, so repeated 'f' options still give one
            // result. With the '>' form, f is this same slot and already holds the function.
            setobj(L->top, f);
            break; /* counted in by lua_getinfo */
        default:
            status = 0; /* invalid option */
        }
    }
    return status;
}

extern "C" int lua_getinfo(lua_State *L, const char *what, lua_Debug *ar)
{
    int status = 1;
    if (*what == '>')
    {
        StkId f = L->top - 1;
        if (!ttisfunction(f))
            luaG_runerror(L, "value for `lua_getinfo' is not a function");
        L->top--; /* pop function; it stays in the slot above the top while we look */
        status = getinfo(L, what + 1, ar, L->top, NULL);
    }
    else if (ar->i_ci != 0)
    { /* no tail call? */
        // The function of a call sits in the slot just below its base.
        CallInfo *ci = L->base_ci + ar->i_ci;
        lua_assert(ttisfunction(ci->base - 1));
        status = getinfo(L, what, ar, ci->base - 1, ci);
    }
    else
    {
        info_tailcall(L, ar);
        // Stores nil so that a caller asking for 'f' finds one pushed value in this case as well.
        if (strchr(what, 'f'))
            setnilvalue(L->top); /* no function to push */
    }
    if (strchr(what, 'f'))
        incr_top(L);
    return status;
}

/*
** Naming the source of a value: a local, or the instruction that last wrote the register
*/

/* the last instruction before `lastpc' that wrote register `reg', following forward jumps */
static Instruction findsetreg(const Proto *p, int lastpc, int reg)
{
    // Serves as the answer when no write is found: getobjname has no case for RETURN and so
    // reports no name.
    int last = p->sizecode - 1; /* the final RETURN writes nothing */
    for (int pc = 0; pc < lastpc; pc++)
    {
        Instruction i = p->code[pc];
        OpCode op = GET_OPCODE(i);
        int a = GETARG_A(i);
        if (testOpMode(op, OpModesetA) && a == reg)
            last = pc;
        switch (op)
        {
        case OP_LOADNIL:
            // LOADNIL writes a whole range: A = 2 and B = 4 set registers 2, 3 and 4, so testing A
            // alone would miss the last two.
            if (a <= reg && reg <= GETARG_B(i))
                last = pc;
            break;
        case OP_TFORLOOP:
        case OP_CALL:
        case OP_TAILCALL:
            if (reg >= a)
                last = pc; /* affects all registers above its base */
            break;
        case OP_JMP:
        {
            int dest = pc + 1 + GETARG_sBx(i);
            // Code jumped over is an alternative branch and must not count as the last write. With
            // pc 4 and offset 3, dest is 8: pc becomes 7 and the loop's increment reaches 8.
            // Backward jumps are ignored, which keeps the scan finite, as are those that would
            // pass lastpc.
            if (pc < dest && dest <= lastpc)
                pc += GETARG_sBx(i); /* do the jump */
            break;
        }
        case OP_CLOSURE:
        {
            int b = GETARG_Bx(i);
            // The MOVE and GETUPVAL entries after a CLOSURE describe captures and write no
            // register, so counting them would give a false source.
            if (b < p->sizep && p->p[b])
                pc += p->p[b]->nups; /* skip the upvalue descriptions */
            break;
        }
        default:
            break;
        }
    }
    return p->code[last];
}

/*
** The code checker: the rules a 5.0 loader applies to every function it reads
*/

#define check(x)                                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        if (!(x))                                                                                            \
            return 0;                                                                                        \
    } while (0)

static int checkRK(const Proto *pt, int r)
{
    // Registers and constants share one operand: with maxstacksize 10 and 3 constants, 0 to 9 and
    // MAXSTACK to MAXSTACK + 2 pass, and the gap between them is rejected.
    return r < pt->maxstacksize || (r >= MAXSTACK && r - MAXSTACK < pt->sizek);
}

static int checkjump(const Proto *pt, int pc, int offset)
{
    // Offsets count from the next instruction: at pc 5, -6 reaches instruction 0 and -7 is
    // rejected.
    int dest = pc + 1 + offset;
    return dest >= 0 && dest < pt->sizecode;
}

static int checkopenop(const Proto *pt, int pc)
{
    // Reads one instruction ahead without a bound test, so the caller must first make sure that pc
    // + 1 exists.
    Instruction i = pt->code[pc + 1];
    switch (GET_OPCODE(i))
    {
    case OP_CALL:
    case OP_TAILCALL:
    case OP_RETURN:
        // B = 0 means the operands run up to the stack top, which is where an open call leaves its
        // results.
        return GETARG_B(i) == 0;
    case OP_SETLISTO:
        return 1;
    default:
        return 0; /* an open call must be followed by its consumer */
    }
}

static int checkfunction(lua_State *L, const Proto *pt)
{
    check(pt->maxstacksize <= MAXSTACK);
    check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
    // A closing RETURN stops execution from running off the end of the array; findsetreg also
    // falls back on it.
    check(pt->sizecode > 0 && GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
    check(pt->numparams + pt->is_vararg <= pt->maxstacksize);
    // With a NULL L the loop never polls for an interrupt; otherwise it does so first at pc
    // 1,048,575 and then once every 1,048,576 instructions.
    for (int pc = 0; pc < pt->sizecode; pc++)
    {
        /* a loaded chunk's code may be as long as a string: an interrupt reaches it */
        if (L != NULL && (pc & 0xFFFFF) == 0xFFFFF && luaD_interruptasked(L))
            lua_checkinterrupt(L);
        Instruction i = pt->code[pc];
        OpCode op = GET_OPCODE(i);
        // Comes before the mode lookups below, which use the opcode as an index.
        check(op < NUM_OPCODES);
        int a = GETARG_A(i);
        int b = GETARG_B(i);
        int c = GETARG_C(i);
        check(a < pt->maxstacksize);
        switch (getOpMode(op))
        {
        case iABC:
            if (testOpMode(op, OpModeBreg))
                check(b < pt->maxstacksize);
            if (testOpMode(op, OpModeBrk))
                check(checkRK(pt, b));
            if (testOpMode(op, OpModeCrk))
                check(checkRK(pt, c));
            break;
        case iABx:
            if (testOpMode(op, OpModeK))
                check(GETARG_Bx(i) < pt->sizek);
            break;
        case iAsBx:
            break;
        }
        if (testOpMode(op, OpModeT))
        {
            // A test either runs the jump at pc + 1 or skips it and lands on pc + 2, so both must
            // exist.
            check(pc + 2 < pt->sizecode); /* the next instruction is a jump */
            check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
        }
        switch (op)
        {
        case OP_LOADBOOL:
            // A nonzero C skips the next instruction, as in the false/true pair emitted by
            // luaK_exp2reg.
            if (c != 0)
                check(pc + 2 < pt->sizecode);
            break;
        case OP_LOADNIL:
            check(b < pt->maxstacksize && a <= b);
            break;
        case OP_GETUPVAL:
        case OP_SETUPVAL:
            check(b < pt->nups);
            break;
        case OP_GETGLOBAL:
        case OP_SETGLOBAL:
            // getobjname later reads this constant as a string without testing its type.
            check(ttisstring(&pt->k[GETARG_Bx(i)]));
            break;
        case OP_SELF:
            // SELF fills two registers, the function in A and the object in A + 1.
            check(a + 1 < pt->maxstacksize);
            break;
        /* beyond the 5.0 rules, for code read from binary chunks: the array size stays clear
           of overflow, and the for-in preparation writes A+1 and jumps */
        case OP_NEWTABLE:
            // The size is packed as a 3-bit mantissa and an exponent, (b & 7) << (b >> 3), so the
            // largest accepted value is 7 << 24 = 117,440,512.
            check((b >> 3) <= 24);
            break;
        case OP_TFORPREP:
            check(a + 1 < pt->maxstacksize);
            check(checkjump(pt, pc, GETARG_sBx(i)));
            break;
        case OP_CONCAT:
            check(c < MAXSTACK && b < c);
            break;
        case OP_JMP:
            check(checkjump(pt, pc, GETARG_sBx(i)));
            break;
        case OP_FORLOOP:
            check(checkjump(pt, pc, GETARG_sBx(i)));
            check(a + 2 < pt->maxstacksize);
            break;
        case OP_TFORLOOP:
            check(a + c + 5 < pt->maxstacksize);
            break;
        case OP_CALL:
        case OP_TAILCALL:
            // B counts the function plus its arguments: A = 3 and B = 3 use registers 3 to 5, and
            // a + b - 1 = 5 is the last. B = 0 takes arguments up to the top and has no fixed end
            // to check.
            if (b != 0)
                check(a + b - 1 < pt->maxstacksize);
            // C is the number of results plus one. C = 0 leaves an open list that the next
            // instruction must consume, C = 1 keeps nothing, and C = 3 fills A and A + 1.
            if (c == 0)
                check(pc + 1 < pt->sizecode && checkopenop(pt, pc));
            else if (c >= 2)
                check(a + c - 2 < pt->maxstacksize);
            break;
        case OP_RETURN:
            // B is the number of values plus one: A = 2 and B = 3 return registers 2 and 3. B = 1
            // returns nothing and B = 0 returns up to the top.
            if (b >= 2)
                check(a + b - 2 < pt->maxstacksize);
            break;
        case OP_SETLIST:
            // The table is in A and the batch follows it; the masked bits give the zero-based
            // position of the last item, so 0 means a single item in A + 1.
            check(a + (GETARG_Bx(i) & (LFIELDS_PER_FLUSH - 1)) + 1 < pt->maxstacksize);
            break;
        case OP_CLOSURE:
        {
            int bx = GETARG_Bx(i);
            check(bx < pt->sizep && pt->p[bx] != NULL);
            int nup = pt->p[bx]->nups;
            check(pc + nup < pt->sizecode);
            for (int j = 1; j <= nup; j++)
            {
                OpCode op1 = GET_OPCODE(pt->code[pc + j]);
                // pc is not advanced past these entries, so the main loop goes on to check their
                // operands as ordinary instructions.
                check(op1 == OP_GETUPVAL || op1 == OP_MOVE);
            }
            break;
        }
        default:
            break;
        }
    }
    return 1;
}

int luaG_checkcodeof(lua_State *L, const Proto *pt)
{
    if (!checkfunction(L, pt))
        return 0;
    for (int i = 0; i < pt->sizep; i++)
    {
        // A NULL child fails the whole function, even if no CLOSURE refers to it. Children are
        // checked recursively after their parent, and the first failure ends the search.
        if (pt->p[i] == NULL || !luaG_checkcodeof(L, pt->p[i]))
            return 0;
    }
    return 1;
}

int luaG_checkcode(const Proto *pt)
{
    return luaG_checkcodeof(NULL, pt);
}

#undef check

static int isinstack(CallInfo *ci, const TObject *o)
{
    // Tests by equality because `o' may point outside the stack, to a constant for instance, and
    // ordering pointers into unrelated arrays has no guaranteed result.
    for (StkId p = ci->base; p < ci->top; p++)
    {
        if (o == p)
            return 1;
    }
    return 0;
}

static const char *getobjname(CallInfo *ci, int stackpos, const char **name)
{
    if (!isLua(ci))
        return NULL;
    Proto *p = ci_func(ci)->l.p;
    int pc = luaG_currentpc(ci);
    *name = luaF_getlocalname(p, stackpos + 1, pc);
    // An active local takes precedence; the bytecode is scanned only for temporaries.
    if (*name)
        return "local";
    Instruction i = findsetreg(p, pc, stackpos);
    switch (GET_OPCODE(i))
    {
    case OP_GETGLOBAL:
    {
        int g = GETARG_Bx(i);
        *name = svalue(&p->k[g]);
        return "global";
    }
    case OP_MOVE:
    {
        int a = GETARG_A(i);
        int b = GETARG_B(i); /* move from `b' to `a' */
        // Following only moves from a lower register makes the index shrink at each step, so the
        // recursion ends.
        if (b < a)
            return getobjname(ci, b, name); /* get name for `b' */
        break;
    }
    case OP_GETTABLE:
    case OP_SELF:
    {
        // A register operand gives a negative c here: the key was computed at run time, and "?"
        // stands in for its name.
        int c = GETARG_C(i) - MAXSTACK;
        if (c >= 0 && ttisstring(&p->k[c]))
            *name = svalue(&p->k[c]);
        else
            *name = "?";
        return (GET_OPCODE(i) == OP_GETTABLE) ? "field" : "method";
    }
    default:
        break;
    }
    return NULL; /* no useful name found */
}

static const char *getfuncname(lua_State *L, CallInfo *ci, const char **name)
{
    (void)L;
    // After a tail call the frame below is not the one that made the call, so its current
    // instruction would name the wrong function.
    if ((isLua(ci) && ci->tailcalls > 0) || !isLua(ci - 1))
        return NULL; /* calling function is not Lua */
    ci--;            /* calling function */
    Instruction i = ci_func(ci)->l.p->code[luaG_currentpc(ci)];
    // A function can also be entered from another instruction, such as an arithmetic one through a
    // metamethod, and then no register holds a callee to name.
    if (GET_OPCODE(i) == OP_CALL || GET_OPCODE(i) == OP_TAILCALL)
        return getobjname(ci, GETARG_A(i), name);
    return NULL; /* no useful name can be found */
}

void luaG_typeerror(lua_State *L, const TObject *o, const char *op)
{
    const char *name = NULL;
    const char *t = luaT_typenames[ttype(o)];
    // Naming depends on the address, not the value: `o' must point into the current frame, and a
    // copy held elsewhere gets the message without a name.
    const char *kind = (isinstack(L->ci, o)) ? getobjname(L->ci, cast(int, o - L->base), &name) : NULL;
    if (kind)
        luaG_runerror(L, "attempt to %s %s `%s' (a %s value)", op, kind, name, t);
    else
        luaG_runerror(L, "attempt to %s a %s value", op, t);
}

void luaG_concaterror(lua_State *L, StkId p1, StkId p2)
{
    // If the first operand is a string, the second one must be to blame.
    if (ttisstring(p1))
        p1 = p2;
    lua_assert(!ttisstring(p1));
    luaG_typeerror(L, p1, "concatenate");
}

void luaG_aritherror(lua_State *L, const TObject *p1, const TObject *p2)
{
    TObject temp;
    // Strings that convert to numbers count as valid, so "10" + {} blames the table. The
    // conversion goes to temp, leaving the operand and its address intact for luaG_typeerror.
    if (luaV_tonumber(p1, &temp) == NULL)
        p2 = p1; /* first operand is wrong? */
    luaG_typeerror(L, p2, "perform arithmetic on");
}

void luaG_ordererror(lua_State *L, const TObject *p1, const TObject *p2)
{
    const char *t1 = luaT_typenames[ttype(p1)];
    const char *t2 = luaT_typenames[ttype(p2)];
    if (t1[2] == t2[2])
        luaG_runerror(L, "attempt to compare two %s values", t1);
    else
        luaG_runerror(L, "attempt to compare %s with %s", t1, t2);
}

/* The engine's location prefix replaces the library's "chunkid:line: " (lerrorloc). */
void luaG_addinfo(lua_State *L, const char *msg)
{
    AddScriptErrorLocation(L, msg);
}

void luaG_errormsg(lua_State *L)
{
    if (L->errfunc != 0)
    { /* is there an error handling function? */
        // The handler is kept as a stack offset, since the stack may be reallocated, and becomes a
        // pointer only here.
        StkId errfunc = restorestack(L, L->errfunc);
        if (!ttisfunction(errfunc))
            luaD_throw(L, LUA_ERRERR);
        // The message must move up first, or the handler would overwrite it. The call then finds
        // the function at top - 2 with the message as its argument, and its single result becomes
        // the error value.
        setobj(L->top, L->top - 1);  /* move argument */
        setobj(L->top - 1, errfunc); /* push function */
        incr_top(L);
        luaD_call(L, L->top - 2, 1); /* call it */
    }
    luaD_throw(L, LUA_ERRRUN);
}

void luaG_runerror(lua_State *L, const char *fmt, ...)
{
    va_list argp;
    va_start(argp, fmt);
    const char *msg = luaO_pushvfstring(L, fmt, argp);
    // Must precede luaG_errormsg, which leaves by a throw and does not return.
    va_end(argp);
    // Runs while the message is still on the stack and before luaG_errormsg, so an error handler
    // receives the text with its location.
    luaG_addinfo(L, msg);
    luaG_errormsg(L);
}
