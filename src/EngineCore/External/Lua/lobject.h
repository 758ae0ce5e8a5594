/* Tagged values and the layouts of every collectable object of the script VM. */
#ifndef QEL_LOBJECT_H
#define QEL_LOBJECT_H

#include <stdint.h>

#include "llimits.h"

/* tags beyond the public types, used inside the VM only */
#define LUA_TPROTO (LUA_TTHREAD + 1)
#define LUA_TUPVAL (LUA_TTHREAD + 2)
/* a table key whose value died; kept so that a traversal can continue past it */
#define LUA_TDEADKEY (LUA_TTHREAD + 3)

union GCObject;

/* fields shared by every collectable object */
#define CommonHeader                                                                                         \
    GCObject *next;                                                                                          \
    lu_byte tt;                                                                                              \
    lu_byte marked

struct GCheader
{
    CommonHeader;
};

union Value
{
    GCObject *gc;
    void *p;
    lua_Number n;
    int b;
};

/* where pointers take 8 bytes, the tag is followed by 4 bytes of padding */
#if UINTPTR_MAX > 0xFFFFFFFFu
#define LUA_KEYHASH_IN_PADDING
#endif

struct TObject
{
    int tt;
#ifdef LUA_KEYHASH_IN_PADDING
    /* not part of the value (setobj does not copy it): a table node's string key keeps the
       string's hash here, so the node's main position is found without reading the string;
       a node's value keeps the index of the next node of its chain; a stack slot that a
       table traversal set to a key keeps the key's node index. It takes the padding between
       the tag and the value, so a value keeps its size. */
    lu_int32 aux;
#endif
    Value value;
};

static_assert(sizeof(TObject) == (sizeof(Value) == 8 ? 16 : 8), "a value keeps its size");

typedef TObject *StkId;

#define ttisnil(o) ((o)->tt == LUA_TNIL)
#define ttisnumber(o) ((o)->tt == LUA_TNUMBER)
#define ttisstring(o) ((o)->tt == LUA_TSTRING)
#define ttistable(o) ((o)->tt == LUA_TTABLE)
#define ttisfunction(o) ((o)->tt == LUA_TFUNCTION)
#define ttisboolean(o) ((o)->tt == LUA_TBOOLEAN)
#define ttisuserdata(o) ((o)->tt == LUA_TUSERDATA)
#define ttisthread(o) ((o)->tt == LUA_TTHREAD)
#define ttislightuserdata(o) ((o)->tt == LUA_TLIGHTUSERDATA)

#define ttype(o) ((o)->tt)
#define gcvalue(o) ((o)->value.gc)
#define pvalue(o) ((o)->value.p)
#define nvalue(o) ((o)->value.n)
#define tsvalue(o) (&(o)->value.gc->ts)
#define uvalue(o) (&(o)->value.gc->u)
#define clvalue(o) (&(o)->value.gc->cl)
#define hvalue(o) (&(o)->value.gc->h)
#define bvalue(o) ((o)->value.b)
#define thvalue(o) (&(o)->value.gc->th)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

#define setnvalue(obj, x)                                                                                    \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TNUMBER;                                                                               \
        i_o->value.n = (x);                                                                                  \
    }
#define chgnvalue(obj, x) ((obj)->value.n = (x))
#define setpvalue(obj, x)                                                                                    \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TLIGHTUSERDATA;                                                                        \
        i_o->value.p = (x);                                                                                  \
    }
#define setbvalue(obj, x)                                                                                    \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TBOOLEAN;                                                                              \
        i_o->value.b = (x);                                                                                  \
    }
#define setsvalue(obj, x)                                                                                    \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TSTRING;                                                                               \
        i_o->value.gc = cast(GCObject *, (x));                                                               \
    }
#define setuvalue(obj, x)                                                                                    \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TUSERDATA;                                                                             \
        i_o->value.gc = cast(GCObject *, (x));                                                               \
    }
#define setthvalue(obj, x)                                                                                   \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TTHREAD;                                                                               \
        i_o->value.gc = cast(GCObject *, (x));                                                               \
    }
#define setclvalue(obj, x)                                                                                   \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TFUNCTION;                                                                             \
        i_o->value.gc = cast(GCObject *, (x));                                                               \
    }
#define sethvalue(obj, x)                                                                                    \
    {                                                                                                        \
        TObject *i_o = (obj);                                                                                \
        i_o->tt = LUA_TTABLE;                                                                                \
        i_o->value.gc = cast(GCObject *, (x));                                                               \
    }
#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)
/* a new stack slot: nil, with its padding cleared (a table traversal notes where it left its
   key beside the key and checks the note against the table) */
#ifdef LUA_KEYHASH_IN_PADDING
#define setemptyslot(obj) ((obj)->tt = LUA_TNIL, (obj)->aux = 0)
#else
#define setemptyslot(obj) setnilvalue(obj)
#endif
#define setobj(obj1, obj2)                                                                                   \
    {                                                                                                        \
        const TObject *o2 = (obj2);                                                                          \
        TObject *o1 = (obj1);                                                                                \
        o1->tt = o2->tt;                                                                                     \
        o1->value = o2->value;                                                                               \
    }
#define setttype(obj, t) ((obj)->tt = (t))

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

/* Strings: the header is followed by the bytes and a terminating NUL. */
struct TString
{
    CommonHeader;
    lu_byte reserved; /* index of the reserved word it names, 0 if none */
    lu_byte numtext;  /* which fields of the index of number texts (lstring.h) may name it */
    lu_int32 hash;
    /* the node index at which a table look-up last found this string: tables built alike
       (records, objects of one class) keep a key at the same index, so a look-up tries
       there first. Only a hint, checked on every use; it takes padding the block has. */
    lu_int32 nodehint;
#ifdef LUA_KEYHASH_IN_PADDING
    lu_int32 numkey; /* the entry of the index of number texts that may name it (in padding) */
#endif
    size_t len;
};
union TStringBlock
{
    L_Umaxalign dummy;
    TString tsv;
};
static_assert(sizeof(TString) <= sizeof(TStringBlock), "the string header fits its block, as before");
#define getstr(ts) cast(const char *, (ts) + 1)
#define svalue(o) getstr(tsvalue(o))

/* Full userdata: the header is followed by the block, aligned for any type. */
struct Table;
struct Udata
{
    CommonHeader;
    Table *metatable;
    size_t len;
};
union UdataBlock
{
    L_Umaxalign dummy[2];
    Udata uv;
};
#define udatamem(u) cast(void *, cast(UdataBlock *, (u)) + 1)

struct LocVar
{
    TString *varname;
    int startpc; /* first point where the variable is active */
    int endpc;   /* first point where the variable is dead */
};

/* Function prototypes */
struct Proto
{
    CommonHeader;
    TObject *k; /* constants */
    Instruction *code;
    Proto **p;     /* nested functions */
    int *lineinfo; /* source line of each instruction */
    LocVar *locvars;
    TString **upvalues; /* upvalue names */
    TString *source;
    int sizeupvalues;
    int sizek;
    int sizecode;
    int sizelineinfo;
    int sizep;
    int sizelocvars;
    int lineDefined;
    GCObject *gclist;
    lu_byte nups;
    lu_byte numparams;
    lu_byte is_vararg;
    lu_byte maxstacksize;
};

struct UpVal
{
    CommonHeader;
    TObject *v;    /* points to the stack slot while open, to `value' once closed */
    TObject value; /* the closed value */
};

#define ClosureHeader                                                                                        \
    CommonHeader;                                                                                            \
    lu_byte isC;                                                                                             \
    lu_byte nupvalues;                                                                                       \
    lu_byte ckind; /* a C function the interpreter calls its own way (CK_*), else 0 */                       \
    GCObject *gclist

/* the base library's C functions that the interpreter runs in line */
#define CK_RESUME 1 /* coroutine.resume */
#define CK_WRAP 2   /* a wrapped coroutine's function */
#define CK_YIELD 3  /* coroutine.yield */
#define CK_NEXT 4   /* next, in a generic `for' */

struct CClosure
{
    ClosureHeader;
    lua_CFunction f;
    TObject upvalue[1];
};

struct LClosure
{
    ClosureHeader;
    Proto *p;
    TObject g; /* environment table */
    UpVal *upvals[1];
};

union Closure
{
    CClosure c;
    LClosure l;
};

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->c.isC)
#define isLfunction(o) (ttype(o) == LUA_TFUNCTION && !clvalue(o)->c.isC)

/* Tables */
struct Node
{
    TObject i_key;
    TObject i_val;
#ifndef LUA_KEYHASH_IN_PADDING
    lu_int32 inext; /* index of the next node of the chain (in i_val's padding on 64-bit) */
#endif
};

/* The layout a node had with its chain pointer beside the key and value: a hash part's
   block keeps this size per node, the size the collector's byte count has always given it.
   On 64-bit the nodes take 32 bytes of the block's 40 per node, placed so that none
   straddles a cache line. */
struct NodeBlockSlot
{
    TObject i_key;
    TObject i_val;
    Node *next;
};

struct Table
{
    CommonHeader;
    lu_byte flags;     /* 1<<p means metamethod p is absent (cache) */
    lu_byte lsizenode; /* log2 of size of `node' array */
    lu_int32 nodemask; /* sizenode - 1, for the look-ups' node hint (in padding the block had) */
    Table *metatable;
    TObject *array;
    Node *node;
    Node *firstfree; /* every node above it has a non-nil key */
    GCObject *gclist;
    int sizearray;
#ifdef LUA_KEYHASH_IN_PADDING
    lu_byte nodeoffset; /* where `node' starts in its block (in padding the block had) */
#endif
};

static_assert(sizeof(void *) != 8 || sizeof(Table) == 64, "a table's block keeps its size");

#define lmod(s, size) (cast(int, (s) & ((size)-1)))
#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

extern const TObject luaO_nilobject;

#define ceillog2(x) (luaO_log2((x)-1) + 1)

int luaO_log2(unsigned int x);
int luaO_int2fb(unsigned int x);
#define fb2int(x) (((x)&7) << ((x) >> 3))

int luaO_rawequalObj(const TObject *t1, const TObject *t2);
int luaO_str2d(const char *s, lua_Number *result);
/* writes `n' with the number format into `buff' (LUA_NUMBER_BUFSIZE bytes) */
void luaO_num2str(lua_Number n, char *buff);

const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp);
const char *luaO_pushfstring(lua_State *L, const char *fmt, ...);
void luaO_chunkid(char *out, const char *source, int len);

#endif
