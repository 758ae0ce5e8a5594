// Prototypes, closures and the upvalues that let closures share live locals.
#include <string.h>

#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"

Closure *luaF_newCclosure(lua_State *L, int nelems)
{
    Closure *c = cast(Closure *, luaM_malloc(L, sizeCclosure(nelems)));
    c->c.isC = 1;
    c->c.ckind = 0;
    c->c.nupvalues = cast(lu_byte, nelems);
    c->c.gclist = NULL;
    for (int i = 0; i < nelems; i++)
        setnilvalue(&c->c.upvalue[i]);
    luaC_link(L, valtogco(c), LUA_TFUNCTION);
    return c;
}

Closure *luaF_newLclosure(lua_State *L, int nelems, TObject *e)
{
    Closure *c = cast(Closure *, luaM_malloc(L, sizeLclosure(nelems)));
    c->l.isC = 0;
    c->l.ckind = 0;
    setobj(&c->l.g, e);
    c->l.nupvalues = cast(lu_byte, nelems);
    c->l.gclist = NULL;
    c->l.p = NULL;
    for (int i = 0; i < nelems; i++)
        c->l.upvals[i] = NULL;
    luaC_link(L, valtogco(c), LUA_TFUNCTION);
    return c;
}

UpVal *luaF_findupval(lua_State *L, StkId level)
{
    GCObject **pp = &L->openupval;
    while (*pp != NULL && gcotouv(*pp)->v >= level)
    {
        UpVal *p = gcotouv(*pp);
        if (p->v == level)
            return p;
        pp = &p->next;
    }
    UpVal *v = luaM_new(L, UpVal); /* not found: create a new one */
    v->tt = LUA_TUPVAL;
    v->marked = 0;
    v->v = level;
    setnilvalue(&v->value);
    v->next = *pp; /* chain it in the proper position */
    *pp = valtogco(v);
    return v;
}

/* Closes every open upvalue at or above `level'. A closed upvalue joins the collector's
   list; while a sweep is freeing the thread it waits aside, so the sweep never meets it
   with a mark left from this cycle. */
void luaF_close(lua_State *L, StkId level)
{
    while (L->openupval != NULL && gcotouv(L->openupval)->v >= level)
    {
        UpVal *p = gcotouv(L->openupval);
        setobj(&p->value, p->v); /* save current value */
        p->v = &p->value;        /* now current value lives here */
        L->openupval = p->next;  /* remove from `open' list */
        p->marked = 0;
        GCObject **list = G(L)->gcrunning ? &G(L)->sweptupvals : &G(L)->rootgc;
        p->next = *list;
        *list = valtogco(p);
    }
}

Proto *luaF_newproto(lua_State *L)
{
    Proto *f = luaM_new(L, Proto);
    f->k = NULL;
    f->sizek = 0;
    f->p = NULL;
    f->sizep = 0;
    f->code = NULL;
    f->sizecode = 0;
    f->sizelineinfo = 0;
    f->sizeupvalues = 0;
    f->nups = 0;
    f->upvalues = NULL;
    f->numparams = 0;
    f->is_vararg = 0;
    f->maxstacksize = 0;
    f->lineinfo = NULL;
    f->sizelocvars = 0;
    f->locvars = NULL;
    f->lineDefined = 0;
    f->source = NULL;
    f->gclist = NULL;
    luaC_link(L, valtogco(f), LUA_TPROTO);
    return f;
}

void luaF_freeproto(lua_State *L, Proto *f)
{
    luaM_freearray(L, f->code, f->sizecode, Instruction);
    luaM_freearray(L, f->p, f->sizep, Proto *);
    luaM_freearray(L, f->k, f->sizek, TObject);
    luaM_freearray(L, f->lineinfo, f->sizelineinfo, int);
    luaM_freearray(L, f->locvars, f->sizelocvars, LocVar);
    luaM_freearray(L, f->upvalues, f->sizeupvalues, TString *);
    luaM_freelem(L, f);
}

void luaF_freeclosure(lua_State *L, Closure *c)
{
    int size = (c->c.isC) ? sizeCclosure(c->c.nupvalues) : sizeLclosure(c->l.nupvalues);
    luaM_free(L, c, size);
}

/* name of the `local_number'-th local variable active at instruction `pc', or NULL */
const char *luaF_getlocalname(const Proto *f, int local_number, int pc)
{
    for (int i = 0; i < f->sizelocvars && f->locvars[i].startpc <= pc; i++)
    {
        if (pc < f->locvars[i].endpc)
        { /* is variable active? */
            local_number--;
            if (local_number == 0)
                return getstr(f->locvars[i].varname);
        }
    }
    return NULL;
}
