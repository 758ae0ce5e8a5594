/* The code generator. */
#ifndef QEL_LCODE_H
#define QEL_LCODE_H

#include "llex.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lparser.h"

/* marks the end of a patch list (an invalid target, so the list ends at this jump) */
#define NO_JUMP (-1)

/* ORDER OPR: grep "ORDER OPR" if you change these enums */
enum BinOpr
{
    /* codebinop computes an arithmetic opcode as (op - OPR_ADD) + OP_ADD, so OPR_ADD to OPR_POW
       must run in the same order as OP_ADD and its successors: OPR_MULT, two places on, selects
       OP_ADD + 2. */
    OPR_ADD,
    OPR_SUB,
    OPR_MULT,
    OPR_DIV,
    OPR_POW,
    OPR_CONCAT,
    /* The six comparisons index codebinop's ops table by op - OPR_NE: OPR_GT gives 4, OP_LT, after
       its operands are swapped. Inserting or reordering a name here breaks that table. */
    OPR_NE,
    OPR_EQ,
    OPR_LT,
    OPR_LE,
    OPR_GT,
    OPR_GE,
    OPR_AND,
    OPR_OR,
    OPR_NOBINOPR
};

/* Holds for OPR_AND and OPR_OR too, since they follow the comparisons. */
#define binopistest(op) ((op) >= OPR_NE)

enum UnOpr
{
    OPR_MINUS,
    OPR_NOT,
    OPR_NOUNOPR
};

/* Valid only while e->info is a code position, as for VRELOCABLE, VCALL or VJMP; yields an lvalue,
   so SETARG macros can patch through it. */
#define getcode(fs, e) ((fs)->f->code[(e)->info])
/* The bias keeps a signed offset non-negative in Bx: NO_JUMP is stored as MAXARG_sBx - 1. */
#define luaK_codeAsBx(fs, o, A, sBx) luaK_codeABx(fs, o, A, (sBx) + MAXARG_sBx)

int luaK_code(FuncState *fs, Instruction i, int line);
int luaK_codeABx(FuncState *fs, OpCode o, int A, unsigned int Bx);
int luaK_codeABC(FuncState *fs, OpCode o, int A, int B, int C);
void luaK_fixline(FuncState *fs, int line);
void luaK_nil(FuncState *fs, int from, int n);
void luaK_reserveregs(FuncState *fs, int n);
void luaK_checkstack(FuncState *fs, int n);
int luaK_stringK(FuncState *fs, TString *s);
int luaK_numberK(FuncState *fs, lua_Number r);
void luaK_dischargevars(FuncState *fs, expdesc *e);
int luaK_exp2anyreg(FuncState *fs, expdesc *e);
void luaK_exp2nextreg(FuncState *fs, expdesc *e);
void luaK_exp2val(FuncState *fs, expdesc *e);
int luaK_exp2RK(FuncState *fs, expdesc *e);
void luaK_self(FuncState *fs, expdesc *e, expdesc *key);
void luaK_indexed(FuncState *fs, expdesc *t, expdesc *k);
void luaK_goiftrue(FuncState *fs, expdesc *e);
void luaK_goiffalse(FuncState *fs, expdesc *e);
void luaK_storevar(FuncState *fs, expdesc *var, expdesc *e);
void luaK_setcallreturns(FuncState *fs, expdesc *var, int nresults);
int luaK_jump(FuncState *fs);
void luaK_patchlist(FuncState *fs, int list, int target);
void luaK_patchtohere(FuncState *fs, int list);
void luaK_concat(FuncState *fs, int *l1, int l2);
void luaK_forgetlistends(FuncState *fs);
int luaK_getlabel(FuncState *fs);
void luaK_prefix(FuncState *fs, UnOpr op, expdesc *v);
void luaK_infix(FuncState *fs, BinOpr op, expdesc *v);
void luaK_posfix(FuncState *fs, BinOpr op, expdesc *v1, expdesc *v2);

#endif
