/* The parser: reads a chunk and drives the code generator. */
#ifndef QEL_LPARSER_H
#define QEL_LPARSER_H

#include "llimits.h"
#include "lobject.h"
#include "ltable.h"
#include "lzio.h"

/* kinds of expression descriptors */
enum expkind
{
    VVOID, /* no value */
    VNIL,
    VTRUE,
    VFALSE,
    VK,         /* info = index of constant in `k' */
    VLOCAL,     /* info = local register */
    VUPVAL,     /* info = index of upvalue in `upvalues' */
    VGLOBAL,    /* info = index of the name constant */
    VINDEXED,   /* info = table register; aux = index register (or `k') */
    VJMP,       /* info = instruction pc */
    VRELOCABLE, /* info = instruction pc */
    VNONRELOC,  /* info = result register */
    VCALL       /* info = result register */
};

struct expdesc
{
    expkind k;
    int info, aux;
    int t; /* patch list of `exit when true' */
    int f; /* patch list of `exit when false' */
};

struct BlockCnt; /* defined in lparser.cpp */
struct LexState;

/* jump lists whose last jump is kept at hand (a power of two) */
#define NJUMPLISTENDS 8

/* a jump list, known by its first jump, and a jump of it from which its end is near */
struct JumpListEnd
{
    int list;
    int last;
};

/* state needed to generate code for a given function */
struct FuncState
{
    Proto *f;                            /* current function header */
    Table *h;                            /* table to find (and reuse) elements in `k' */
    FuncState *prev;                     /* enclosing function */
    LexState *ls;                        /* lexical state */
    lua_State *L;                        /* copy of the Lua state */
    BlockCnt *bl;                        /* chain of current blocks */
    int pc;                              /* next position to code (equivalent to `ncode') */
    int lasttarget;                      /* `pc' of last `jump target' */
    int jpc;                             /* list of pending jumps to `pc' */
    int freereg;                         /* first free register */
    int nk;                              /* number of elements in `k' */
    int np;                              /* number of elements in `p' */
    int nlocvars;                        /* number of elements in `locvars' */
    int nactvar;                         /* number of active local variables */
    expdesc upvalues[MAXUPVALUES];       /* upvalues */
    int actvar[MAXVARS];                 /* declared-variable stack */
    JumpListEnd listends[NJUMPLISTENDS]; /* ends of the lists extended last, by first jump */
};

Proto *luaY_parser(lua_State *L, ZIO *z, Mbuffer *buff);

#endif
