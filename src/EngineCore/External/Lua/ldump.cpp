// The writer of binary chunks behind lua_dump: the 5.0 layout, little-endian, with every
// number widened to an 8-byte double as the AI models' chunks carry them.
#include <string.h>

#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lundump.h"

// Turns a function prototype into a stream of bytes: a header, then the main function, with each
// nested function written whole inside its parent's record, after the constants. All output passes
// through DumpBlock to the caller's writer, and DumpState carries that writer, its data and the
// Lua state down the calls. Nothing is buffered and no offsets are stored, so the order of the
// calls is the format: a loader must read the fields in the same order.
struct DumpState
{
    lua_State *L;
    lua_Chunkwriter writer;
    void *data;
};

static void DumpBlock(const void *b, size_t size, DumpState *D)
{
    (*D->writer)(D->L, b, size, D->data);
}

static void DumpByte(int y, DumpState *D)
{
    char x = (char)y;
    DumpBlock(&x, 1, D);
}

// Shifting takes the low byte first whatever the host's byte order: x = 0x1234 with n = 4 gives 34
// 12 00 00. n must not pass 8, the size of b.
static void DumpUnsigned(unsigned long long x, int n, DumpState *D)
{
    unsigned char b[8];
    for (int i = 0; i < n; i++)
        b[i] = (unsigned char)(x >> (8 * i));
    DumpBlock(b, (size_t)n, D);
}

static void DumpInt(int x, DumpState *D)
{
    DumpUnsigned((lu_int32)x, 4, D);
}

static void DumpNumber(lua_Number x, DumpState *D)
{
    double d = (double)x; /* exact: a float widens without loss */
    unsigned long long bits;
    memcpy(&bits, &d, sizeof(bits));
    DumpUnsigned(bits, 8, D);
}

// The size counts the NUL, so an empty string is written as size 1 and size 0 is left to mean
// NULL; "abc" gives size 4 and four bytes.
static void DumpString(const TString *s, DumpState *D)
{
    if (s == NULL)
    {
        DumpUnsigned(0, 4, D);
        return;
    }
    size_t size = s->len + 1; /* with the terminating NUL */
    DumpUnsigned(size, 4, D);
    DumpBlock(getstr(s), size, D);
}

static void DumpFunction(const Proto *f, const TString *parentsource, DumpState *D);

static void DumpConstants(const Proto *f, DumpState *D)
{
    DumpInt(f->sizek, D);
    for (int i = 0; i < f->sizek; i++)
    {
        const TObject *o = &f->k[i];
        DumpByte(ttype(o), D);
        switch (ttype(o))
        {
        case LUA_TNUMBER:
            DumpNumber(nvalue(o), D);
            break;
        case LUA_TSTRING:
            DumpString(tsvalue(o), D);
            break;
        default:
            break; /* nil: the type alone */
        }
    }
    DumpInt(f->sizep, D);
    for (int i = 0; i < f->sizep; i++)
        DumpFunction(f->p[i], f->source, D);
}

static void DumpFunction(const Proto *f, const TString *parentsource, DumpState *D)
{
    // A nested function that shares its parent's source writes only size 0 here; the main function
    // has a NULL parent, so its own source is written out.
    DumpString((f->source == parentsource) ? NULL : f->source, D); /* strings are unique */
    DumpInt(f->lineDefined, D);
    DumpByte(f->nups, D);
    DumpByte(f->numparams, D);
    DumpByte(f->is_vararg, D);
    DumpByte(f->maxstacksize, D);
    DumpInt(f->sizelineinfo, D);
    for (int i = 0; i < f->sizelineinfo; i++)
        DumpInt(f->lineinfo[i], D);
    DumpInt(f->sizelocvars, D);
    for (int i = 0; i < f->sizelocvars; i++)
    {
        DumpString(f->locvars[i].varname, D);
        DumpInt(f->locvars[i].startpc, D);
        DumpInt(f->locvars[i].endpc, D);
    }
    DumpInt(f->sizeupvalues, D);
    for (int i = 0; i < f->sizeupvalues; i++)
        DumpString(f->upvalues[i], D);
    DumpConstants(f, D);
    DumpInt(f->sizecode, D);
    for (int i = 0; i < f->sizecode; i++)
        DumpUnsigned(f->code[i], 4, D);
}

static void DumpHeader(DumpState *D)
{
    DumpBlock(LUA_SIGNATURE, strlen(LUA_SIGNATURE), D);
    DumpByte(LUAC_VERSION, D);
    DumpByte(1, D); /* little-endian */
    DumpByte(4, D); /* int */
    // DumpString writes its sizes in 4 bytes, so this stays 4 even where the host's size_t has 8.
    DumpByte(4, D); /* size_t */
    DumpByte(4, D); /* Instruction */
    DumpByte(SIZE_OP, D);
    DumpByte(SIZE_A, D);
    DumpByte(SIZE_B, D);
    DumpByte(SIZE_C, D);
    DumpByte(8, D); /* number */
    DumpNumber((lua_Number)LUAC_TESTNUMBER, D);
}

int luaU_dump(lua_State *L, const Proto *Main, lua_Chunkwriter w, void *data)
{
    DumpState D;
    D.L = L;
    D.writer = w;
    D.data = data;
    DumpHeader(&D);
    DumpFunction(Main, NULL, &D);
    return 1;
}
