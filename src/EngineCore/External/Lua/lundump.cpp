// The loader of binary chunks. The chunks of the AI models carry 8-byte double numbers,
// which this float VM narrows as it reads them. Chunks come from downloaded packs, so the
// whole input is read into memory first, every count and size is checked against the bytes
// left before anything is reserved, and the code is checked before it can run.
#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "lundump.h"
#include "lzio.h"

struct LoadState
{
    lua_State *L;
    const unsigned char *p;   /* next byte to read */
    const unsigned char *end; /* end of the chunk */
    int swap;                 /* the chunk is big-endian */
    int depth;                /* nesting of the function being read */
    const char *name;         /* chunk name for messages */
};

/* fewest bytes a nested function record takes: an empty source, the line defined, four
   bytes and six counts */
#define MINFUNCTIONSIZE (4 + 4 + 4 + 6 * 4)

[[noreturn]] static void loaderror(LoadState *S, const char *why)
{
    luaG_runerror(S->L, "%s in %s", why, S->name);
}

static const unsigned char *need(LoadState *S, size_t n)
{
    if ((size_t)(S->end - S->p) < n)
        loaderror(S, "unexpected end of file");
    const unsigned char *q = S->p;
    S->p += n;
    return q;
}

static int LoadByte(LoadState *S)
{
    return *need(S, 1);
}

/* `n' bytes in the chunk's byte order, as an unsigned value */
static unsigned long long LoadUnsigned(LoadState *S, int n)
{
    const unsigned char *q = need(S, (size_t)n);
    unsigned long long x = 0;
    for (int i = 0; i < n; i++)
    {
        int at = S->swap ? i : n - 1 - i; /* most significant byte first */
        x = (x << 8) | q[at];
    }
    return x;
}

static lu_int32 Load32(LoadState *S)
{
    return (lu_int32)LoadUnsigned(S, 4);
}

static int LoadInt(LoadState *S)
{
    int x = (int)Load32(S);
    if (x < 0)
        loaderror(S, "bad integer");
    return x;
}

/* a count of items that take at least `itemsize' bytes each: more than the bytes left can
   hold is an early end */
static int LoadCount(LoadState *S, size_t itemsize)
{
    int n = LoadInt(S);
    if ((unsigned long long)n * itemsize > (unsigned long long)(S->end - S->p))
        loaderror(S, "unexpected end of file");
    return n;
}

static lua_Number LoadNumber(LoadState *S)
{
    unsigned long long bits = LoadUnsigned(S, 8);
    double d;
    memcpy(&d, &bits, sizeof(d));
    return (lua_Number)d;
}

/* a string: its size counting the terminating NUL (0 for none), then its bytes */
static TString *LoadString(LoadState *S)
{
    size_t size = (size_t)Load32(S);
    if (size == 0)
        return NULL;
    const unsigned char *q = need(S, size);
    return luaS_newlstr(S->L, (const char *)q, size - 1); /* the last byte is not read */
}

/* names the debug information needs: a missing one becomes the empty string */
static TString *LoadName(LoadState *S)
{
    TString *ts = LoadString(S);
    return ts ? ts : luaS_newliteral(S->L, "");
}

static void LoadLines(LoadState *S, Proto *f)
{
    int n = LoadCount(S, 4);
    if (n == 0)
        return;
    f->lineinfo = luaM_newvector(S->L, n, int);
    f->sizelineinfo = n;
    for (int i = 0; i < n; i++)
        f->lineinfo[i] = (int)Load32(S);
}

static void LoadLocals(LoadState *S, Proto *f)
{
    int n = LoadCount(S, 4 + 4 + 4);
    if (n == 0)
        return;
    f->locvars = luaM_newvector(S->L, n, LocVar);
    for (int i = 0; i < n; i++)
        f->locvars[i].varname = NULL;
    f->sizelocvars = n;
    for (int i = 0; i < n; i++)
    {
        f->locvars[i].varname = LoadName(S);
        f->locvars[i].startpc = LoadInt(S);
        f->locvars[i].endpc = LoadInt(S);
    }
}

static void LoadUpvalues(LoadState *S, Proto *f)
{
    int n = LoadInt(S);
    if (n != 0 && n != f->nups)
        luaG_runerror(S->L, "bad nupvalues in %s: read %d; expected %d", S->name, n, (int)f->nups);
    if (n == 0)
        return;
    f->upvalues = luaM_newvector(S->L, n, TString *);
    for (int i = 0; i < n; i++)
        f->upvalues[i] = NULL;
    f->sizeupvalues = n;
    for (int i = 0; i < n; i++)
        f->upvalues[i] = LoadName(S);
}

static Proto *LoadFunction(LoadState *S, TString *parentsource);

static void LoadConstants(LoadState *S, Proto *f)
{
    lua_State *L = S->L;
    int n = LoadCount(S, 1);
    if (n > 0)
    {
        f->k = luaM_newvector(L, n, TObject);
        for (int i = 0; i < n; i++)
            setnilvalue(&f->k[i]);
        f->sizek = n;
    }
    for (int i = 0; i < n; i++)
    {
        TObject *o = &f->k[i];
        int t = LoadByte(S);
        switch (t)
        {
        case LUA_TNUMBER:
            setnvalue(o, LoadNumber(S));
            break;
        case LUA_TSTRING:
            setsvalue(o, LoadName(S));
            break;
        case LUA_TNIL:
            setnilvalue(o);
            break;
        default:
            luaG_runerror(L, "bad constant type (%d) in %s", t, S->name);
        }
    }
    n = LoadCount(S, MINFUNCTIONSIZE);
    if (n > 0)
    {
        f->p = luaM_newvector(L, n, Proto *);
        for (int i = 0; i < n; i++)
            f->p[i] = NULL;
        f->sizep = n;
    }
    for (int i = 0; i < n; i++)
        f->p[i] = LoadFunction(S, f->source);
}

static void LoadCode(LoadState *S, Proto *f)
{
    int n = LoadCount(S, 4);
    if (n == 0)
        return;
    f->code = luaM_newvector(S->L, n, Instruction);
    f->sizecode = n;
    for (int i = 0; i < n; i++)
    {
        if ((i & 0xFFFFF) == 0xFFFFF && luaD_interruptasked(S->L))
            lua_checkinterrupt(S->L);
        f->code[i] = Load32(S);
    }
}

static Proto *LoadFunction(LoadState *S, TString *parentsource)
{
    /* the compiler nests functions far less deeply; deeper input would only eat the C stack */
    if (++S->depth > LUA_MAXPARSERLEVEL)
        loaderror(S, "bad code");
    if (luaD_interruptasked(S->L)) /* a script may load a chunk of any length */
        lua_checkinterrupt(S->L);
    Proto *f = luaF_newproto(S->L);
    f->source = LoadString(S);
    if (f->source == NULL)
        f->source = parentsource;
    f->lineDefined = LoadInt(S);
    f->nups = (lu_byte)LoadByte(S);
    f->numparams = (lu_byte)LoadByte(S);
    f->is_vararg = (lu_byte)LoadByte(S);
    f->maxstacksize = (lu_byte)LoadByte(S);
    LoadLines(S, f);
    LoadLocals(S, f);
    LoadUpvalues(S, f);
    LoadConstants(S, f);
    LoadCode(S, f);
    S->depth--;
    return f;
}

static void LoadSignature(LoadState *S)
{
    for (const char *s = LUA_SIGNATURE; *s; s++)
    {
        if (LoadByte(S) != (unsigned char)*s)
            loaderror(S, "bad signature");
    }
}

static void TestSize(LoadState *S, int expected, const char *what)
{
    int r = LoadByte(S);
    if (r != expected)
        luaG_runerror(S->L, "virtual machine mismatch in %s: size of %s is %d but read %d", S->name, what,
                      expected, r);
}

static void LoadHeader(LoadState *S)
{
    LoadSignature(S);
    int version = LoadByte(S);
    if (version > LUAC_VERSION)
        luaG_runerror(S->L, "%s too new: read version %d.%d; expected at most %d.%d", S->name, version >> 4,
                      version & 0xF, LUAC_VERSION >> 4, LUAC_VERSION & 0xF);
    if (version < LUAC_VERSION)
        luaG_runerror(S->L, "%s too old: read version %d.%d; expected at least %d.%d", S->name, version >> 4,
                      version & 0xF, LUAC_VERSION >> 4, LUAC_VERSION & 0xF);
    S->swap = (LoadByte(S) != 1); /* 1 is little-endian, this engine's order */
    TestSize(S, 4, "int");
    TestSize(S, 4, "lua_size_t");
    TestSize(S, 4, "Instruction");
    TestSize(S, SIZE_OP, "OP");
    TestSize(S, SIZE_A, "A");
    TestSize(S, SIZE_B, "B");
    TestSize(S, SIZE_C, "C");
    TestSize(S, 8, "number");
    /* the test number, narrowed as every number is: only 31415926 itself lies in
       [31415926, 31415927) among the floats */
    if (LoadNumber(S) != (lua_Number)LUAC_TESTINTEGER)
        loaderror(S, "unknown number format");
}

/* reads what the stream still holds into `buff'; returns its size */
static size_t ReadAll(lua_State *L, ZIO *Z, Mbuffer *buff)
{
    size_t n = 0;
    while (luaZ_lookahead(Z) != EOZ)
    {
        size_t avail = Z->n;
        if (avail > luaZ_sizebuffer(buff) - n)
        {
            size_t size = luaZ_sizebuffer(buff) * 2;
            if (size < n + avail)
                size = n + avail;
            if (size < n)
                luaG_runerror(L, "memory allocation error: block too big");
            luaZ_resizebuffer(L, buff, size);
        }
        memcpy(luaZ_buffer(buff) + n, Z->p, avail);
        Z->p += avail;
        Z->n = 0;
        n += avail;
    }
    return n;
}

Proto *luaU_undump(lua_State *L, ZIO *Z, Mbuffer *buff)
{
    LoadState S;
    const char *s = zname(Z);
    if (*s == '@' || *s == '=')
        S.name = s + 1;
    else if (*s == LUA_SIGNATURE[0])
        S.name = "binary string";
    else
        S.name = s;
    S.L = L;
    S.swap = 0;
    S.depth = 0;
    size_t size = ReadAll(L, Z, buff);
    S.p = (const unsigned char *)luaZ_buffer(buff);
    S.end = S.p + size;
    LoadHeader(&S);
    /* a main function without a source is named after the chunk */
    Proto *f = LoadFunction(&S, luaS_new(L, zname(Z)));
    /* the code of every function must keep to what the interpreter relies on; the main
       function's closure is made with no upvalues */
    if (!luaG_checkcodeof(L, f) || f->nups != 0)
        loaderror(&S, "bad code");
    return f;
}
