// Names and operand modes of the instructions.
#include "lopcodes.h"

const char *const luaP_opnames[NUM_OPCODES] = {
    "MOVE",      "LOADK",    "LOADBOOL", "LOADNIL",  "GETUPVAL", "GETGLOBAL", "GETTABLE",
    "SETGLOBAL", "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF",     "ADD",       "SUB",
    "MUL",       "DIV",      "POW",      "UNM",      "NOT",      "CONCAT",    "JMP",
    "EQ",        "LT",       "LE",       "TEST",     "CALL",     "TAILCALL",  "RETURN",
    "FORLOOP",   "TFORLOOP", "TFORPREP", "SETLIST",  "SETLISTO", "CLOSE",     "CLOSURE"};

#define opmode(t, k, setA, c, brk, breg, m)                                                                  \
    (((t) << OpModeT) | ((k) << OpModeK) | ((setA) << OpModesetA) | ((c) << OpModeCrk) |                     \
     ((brk) << OpModeBrk) | ((breg) << OpModeBreg) | (m))

const lu_byte luaP_opmodes[NUM_OPCODES] = {
    /*     T  K  A  C  Brk Breg mode            opcode */
    opmode(0, 0, 1, 0, 0, 1, iABC),  /* MOVE */
    opmode(0, 1, 1, 0, 0, 0, iABx),  /* LOADK */
    opmode(0, 0, 1, 0, 0, 0, iABC),  /* LOADBOOL */
    opmode(0, 0, 1, 0, 0, 1, iABC),  /* LOADNIL */
    opmode(0, 0, 1, 0, 0, 0, iABC),  /* GETUPVAL */
    opmode(0, 1, 1, 0, 0, 0, iABx),  /* GETGLOBAL */
    opmode(0, 0, 1, 1, 0, 1, iABC),  /* GETTABLE */
    opmode(0, 1, 0, 0, 0, 0, iABx),  /* SETGLOBAL */
    opmode(0, 0, 0, 0, 0, 0, iABC),  /* SETUPVAL */
    opmode(0, 0, 0, 1, 1, 0, iABC),  /* SETTABLE */
    opmode(0, 0, 1, 0, 0, 0, iABC),  /* NEWTABLE */
    opmode(0, 0, 1, 1, 0, 1, iABC),  /* SELF */
    opmode(0, 0, 1, 1, 1, 0, iABC),  /* ADD */
    opmode(0, 0, 1, 1, 1, 0, iABC),  /* SUB */
    opmode(0, 0, 1, 1, 1, 0, iABC),  /* MUL */
    opmode(0, 0, 1, 1, 1, 0, iABC),  /* DIV */
    opmode(0, 0, 1, 1, 1, 0, iABC),  /* POW */
    opmode(0, 0, 1, 0, 0, 1, iABC),  /* UNM */
    opmode(0, 0, 1, 0, 0, 1, iABC),  /* NOT */
    opmode(0, 0, 1, 1, 0, 1, iABC),  /* CONCAT */
    opmode(0, 0, 0, 0, 0, 0, iAsBx), /* JMP */
    opmode(1, 0, 0, 1, 1, 0, iABC),  /* EQ */
    opmode(1, 0, 0, 1, 1, 0, iABC),  /* LT */
    opmode(1, 0, 0, 1, 1, 0, iABC),  /* LE */
    opmode(1, 0, 1, 0, 0, 1, iABC),  /* TEST */
    opmode(0, 0, 0, 0, 0, 0, iABC),  /* CALL */
    opmode(0, 0, 0, 0, 0, 0, iABC),  /* TAILCALL */
    opmode(0, 0, 0, 0, 0, 0, iABC),  /* RETURN */
    opmode(0, 0, 0, 0, 0, 0, iAsBx), /* FORLOOP */
    opmode(1, 0, 0, 0, 0, 0, iABC),  /* TFORLOOP */
    opmode(0, 0, 0, 0, 0, 0, iAsBx), /* TFORPREP */
    opmode(0, 0, 0, 0, 0, 0, iABx),  /* SETLIST */
    opmode(0, 0, 0, 0, 0, 0, iABx),  /* SETLISTO */
    opmode(0, 0, 0, 0, 0, 0, iABC),  /* CLOSE */
    opmode(0, 0, 1, 0, 0, 0, iABx)   /* CLOSURE */
};
