// The verifier of loaded code. The interpreter trusts its code: registers, constants,
// upvalues and jump targets are used without checks. Code from the compiler keeps to that;
// code read from a binary chunk is held to the same rules here before it can run.
#include "lopcodes.h"
#include "lundump.h"

#define check(x) \
  if (!(x)) return 0;

/* a register of the frame */
#define checkreg(pt, r) check((r) < (pt)->maxstacksize)

/* a register-or-constant operand */
static int validRK(const Proto *pt, int r)
{
  return ISK(r) ? (r - MAXSTACK) < pt->sizek : r < pt->maxstacksize;
}

/* a jump to `dest' stays inside the code */
static int validjump(const Proto *pt, int dest)
{
  return 0 <= dest && dest < pt->sizecode;
}

/* the table sizes a NEWTABLE asks for must stay clear of overflow in the size arithmetic:
   an array part of (B & 7) << (B >> 3) slots */
#define MAXNEWTABLEEXP 24

static int checkinstruction(const Proto *pt, int pc)
{
  Instruction i = pt->code[pc];
  int op = (int)GET_OPCODE(i);
  check(op < NUM_OPCODES);
  int a = GETARG_A(i);
  int b = GETARG_B(i);
  int c = GETARG_C(i);
  int bx = GETARG_Bx(i);
  int sbx = GETARG_sBx(i);
  checkreg(pt, a);
  switch (op) {
  case OP_MOVE:
  case OP_LOADNIL:
  case OP_UNM:
  case OP_NOT: checkreg(pt, b); break;
  case OP_LOADK: check(bx < pt->sizek); break;
  case OP_LOADBOOL:
    if (c != 0) check(pc + 2 < pt->sizecode); /* it skips the next instruction */
    break;
  case OP_GETUPVAL:
  case OP_SETUPVAL: check(b < pt->nups); break;
  case OP_GETGLOBAL:
  case OP_SETGLOBAL: check(bx < pt->sizek && ttisstring(&pt->k[bx])); break;
  case OP_GETTABLE:
    checkreg(pt, b);
    check(validRK(pt, c));
    break;
  case OP_SETTABLE:
  case OP_ADD:
  case OP_SUB:
  case OP_MUL:
  case OP_DIV:
  case OP_POW:
    check(validRK(pt, b));
    check(validRK(pt, c));
    break;
  case OP_NEWTABLE: check((b >> 3) <= MAXNEWTABLEEXP); break;
  case OP_SELF:
    checkreg(pt, a + 1);
    checkreg(pt, b);
    check(validRK(pt, c));
    break;
  case OP_CONCAT:
    checkreg(pt, c);
    check(b < c);
    break;
  case OP_JMP: check(validjump(pt, pc + 1 + sbx)); break;
  case OP_EQ:
  case OP_LT:
  case OP_LE:
    check(validRK(pt, b));
    check(validRK(pt, c));
    break;
  case OP_TEST: checkreg(pt, b); break;
  case OP_CALL:
  case OP_TAILCALL:
    if (b != 0) checkreg(pt, a + b - 1);
    if (c == 0) { /* open results: the next instruction takes them */
      check(pc + 1 < pt->sizecode);
      Instruction next = pt->code[pc + 1];
      OpCode nop = GET_OPCODE(next);
      check(((nop == OP_CALL || nop == OP_TAILCALL || nop == OP_RETURN) && GETARG_B(next) == 0) ||
            nop == OP_SETLISTO);
    }
    else if (c >= 2)
      checkreg(pt, a + c - 2);
    break;
  case OP_RETURN:
    if (b >= 2) checkreg(pt, a + b - 2);
    break;
  case OP_FORLOOP:
    checkreg(pt, a + 2);
    check(validjump(pt, pc + 1 + sbx));
    break;
  case OP_TFORLOOP:
    checkreg(pt, a + c + 5);
    check(validjump(pt, pc + 1 + b));
    break;
  case OP_TFORPREP:
    checkreg(pt, a + 1); /* it may write the table there */
    check(validjump(pt, pc + 1 + sbx));
    break;
  case OP_SETLIST: checkreg(pt, a + (bx & (LFIELDS_PER_FLUSH - 1)) + 1); break;
  case OP_SETLISTO:
  case OP_CLOSE: break;
  case OP_CLOSURE: {
    check(bx < pt->sizep && pt->p[bx] != NULL);
    int nup = pt->p[bx]->nups;
    check(pc + nup < pt->sizecode);
    /* the upvalue descriptions that follow: a local of this frame or an upvalue of this
       closure (each is also checked as an instruction of its own) */
    for (int j = 1; j <= nup; j++) {
      OpCode pop = GET_OPCODE(pt->code[pc + j]);
      check(pop == OP_MOVE || pop == OP_GETUPVAL);
    }
    break;
  }
  default: return 0;
  }
  /* a test skips or takes the jump that follows it */
  if (op == OP_EQ || op == OP_LT || op == OP_LE || op == OP_TEST || op == OP_TFORLOOP) {
    check(pc + 2 < pt->sizecode);
    check(GET_OPCODE(pt->code[pc + 1]) == OP_JMP);
  }
  return 1;
}

int luaU_verify(const Proto *pt)
{
  check(pt->maxstacksize <= MAXSTACK);
  check(pt->is_vararg <= 1);
  /* the parameters and the vararg table fit in the frame */
  check(pt->numparams + pt->is_vararg <= pt->maxstacksize);
  check(pt->sizelineinfo == pt->sizecode || pt->sizelineinfo == 0);
  /* the code ends with a return: nothing runs off its end */
  check(pt->sizecode > 0 && GET_OPCODE(pt->code[pt->sizecode - 1]) == OP_RETURN);
  for (int pc = 0; pc < pt->sizecode; pc++) {
    check(checkinstruction(pt, pc));
  }
  return 1;
}
