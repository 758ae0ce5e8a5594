/* Basic internal types and the fixed limits of the script VM. */
#ifndef QEL_LLIMITS_H
#define QEL_LLIMITS_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "lua.h"

typedef unsigned int lu_int32;
typedef size_t lu_mem;
typedef ptrdiff_t l_mem;
typedef unsigned char lu_byte;

#define MAX_SIZET ((size_t)(~(size_t)0) - 2)
#define MAX_INT (INT_MAX - 2)

/* The longest string the VM makes, in bytes: its length, and every position in it, fits the
   int that the library's functions take their counts and positions as. A longer result is
   refused before any of it is built. */
#define MAX_STRLEN ((size_t)INT_MAX)

/* an instruction is 32 bits wide, as in the binary chunks of this engine */
typedef lu_int32 Instruction;

/* type for things that need full alignment (userdata blocks, string bodies) */
typedef union
{
    double u;
    void *s;
    long l;
    long double ld;
} L_Umaxalign;

#define cast(t, exp) ((t)(exp))

/* a number as an int without undefined behaviour: NaN gives 0, values out of range saturate */
inline int luaI_toint(lua_Number n)
{
    if (n != n)
        return 0;
    if (n >= 2147483647.0f)
        return 2147483647;
    if (n <= -2147483648.0f)
        return -2147483647 - 1;
    return (int)n;
}

#ifdef QEL_LUA_CHECKS
#include <assert.h>
#define lua_assert(c) assert(c)
#else
#define lua_assert(c) ((void)0)
#endif

/* maximum stack size of a Lua function (also the first constant index of an RK operand) */
#define MAXSTACK 250
/* active local variables per function */
#define MAXVARS 200
/* upvalues per function */
#define MAXUPVALUES 32
/* parameters of a function */
#define MAXPARAMS 100
/* nested C calls (metamethods, API calls, parser levels) */
#define LUA_MAXCCALLS 200
/* call records of a thread */
#define LUA_MAXCALLS 4096
/* stack slots a C function may request with lua_checkstack */
#define LUA_MAXCSTACK 2048
/* nesting of syntactic structures in the parser */
#define LUA_MAXPARSERLEVEL 200
/* list items accumulated before a SETLIST flush */
#define LFIELDS_PER_FLUSH 32
/* initial size of the string table */
#define MINSTRTABSIZE 32
/* smallest lexer buffer */
#define LUA_MINBUFFER 32
/* repetitions of __index / __newindex chains */
#define MAXTAGLOOP 100
/* source-name length in syntax error messages */
#define LUA_LEXIDSIZE 80

#endif
