/* Per-thread and global state of the script VM. */
#ifndef QEL_LSTATE_H
#define QEL_LSTATE_H

#include <atomic>

#include "lobject.h"
#include "ltm.h"

struct lua_longjmp; /* defined in ldo.cpp */

/* extra stack space for metamethod calls and some other extras */
#define EXTRA_STACK 5
#define BASIC_CI_SIZE 8
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)

struct stringtable
{
    GCObject **hash;
    lu_int32 nuse; /* number of elements */
    int size;
};

/* A thread's hook-mask bit (beside the debug hooks' LUA_MASK*) that makes it look at the
   state's interrupt before its instructions (see lua_interrupt); the per-instruction bits */
#define LUAI_MASKINTERRUPT (1 << 6)
#define LUAI_MASKINSTR (LUA_MASKLINE | LUA_MASKCOUNT | LUAI_MASKINTERRUPT)

/* CallInfo flags */
#define CIST_LUA 1   /* a Lua function */
#define CIST_FRESH 2 /* the interpreter loop returns when this frame returns */
#define CIST_YIELD 4 /* a C function that yielded */
#define CIST_TAIL 8  /* reached through a tail call */

/* information about a call */
struct CallInfo
{
    StkId base; /* base for this function (the function is at base - 1) */
    StkId top;  /* top for this function */
    const Instruction *savedpc;
    int nresults;  /* expected number of results from this call */
    int tailcalls; /* number of tail calls lost under this entry */
    int flags;
};

#define ci_func(ci) (clvalue((ci)->base - 1))
#define isLua(ci) ((ci)->flags & CIST_LUA)

/* Large blocks (table parts, stacks) given back are kept for a while for the next block
   of the same size: see lmem.cpp */
#define LUAM_CACHESLOTS 8
/* the most the state keeps outside the byte count, all kinds together (see lmem.cpp) */
#define LUAM_KEPTMAX (256 * 1024)
struct CachedBlock
{
    void *block;
    lu_mem size;
};
/* Small blocks given back are kept too, one list per size (strings come in every length) */
#define LUAM_SMALLMIN sizeof(void *) /* room for the link of the list */
#define LUAM_SMALLMAX 128

/* The blocks a state keeps for reuse. They count as freed, and so does this record: the
   state's own block counts without it (see lua_open), as it did before blocks were kept. */
struct KeptBlocks
{
    CachedBlock blockcache[LUAM_CACHESLOTS]; /* freed large blocks not yet given back */
    lu_mem cachedbytes;                      /* their total size */
    void *smallfree[LUAM_SMALLMAX + 1];      /* freed small blocks, by size */
    lu_mem smallbytes;                       /* their total size */
    int strtcapacity; /* buckets the string table's block holds, at least those in use */
};

/* The interned texts of the whole numbers 0 .. LUAS_NUMTEXTMAX - 1 that have a string, by
   number, and the last string joined from a text and the number (see lstring.h). Its block,
   like the kept blocks, is outside the byte count. */
struct NumberText
{
    TString *text;   /* the number's text, NULL when it has no string */
    TString *joined; /* a string made as `text .. number', NULL when none is noted */
};
struct NumberTexts
{
    NumberText *entries; /* by number; NULL before the first */
    lu_mem size;         /* entries in `entries' */
};

/* Interruption (lua_interrupt): the function and its data, whether one is asked for
   (written by a signal handler), how many instructions between two looks and how many are
   left, and the thread that runs (the main one, or the coroutine resumed last), which the
   request arms at once. Outside the byte count, as it came after the figures were fixed. */
struct Interruption
{
    lua_Interrupt function;
    void *ud;
    std::atomic<int> asked;
    std::atomic<int> period;
    std::atomic<int> left; /* plain loads and stores: only the same thread writes it */
    std::atomic<lua_State *> running;
};

/* The host's opener of chunk files (lua_setfileopener); NULL opens names as they are. Outside
   the byte count, as the interruption's record. */
struct ChunkFileOpener
{
    lua_FileOpener function;
    void *ud;
};

struct global_State
{
    stringtable strt;
    GCObject *rootgc;    /* tables, closures, protos, threads, closed upvalues */
    GCObject *rootudata; /* full userdata */
    GCObject *tmudata;   /* userdata awaiting their __gc */
    char *Mbuffer;       /* scratch buffer for concatenation */
    size_t Mbuffsize;
    lu_mem GCthreshold;
    lu_mem nblocks; /* bytes currently allocated */
    lua_CFunction panic;
    TObject l_registry;
    lua_State *mainthread;
    union
    { /* the shared empty hash part, in the room a node with a chain pointer takes, so the
         state's block keeps its size */
        Node dummynode[1];
        NodeBlockSlot dummyroom;
    };
    TString *tmname[TM_N];
    lua_AllocHook alloc;
    void *allocud;
    int nCcalls; /* nested C calls across all threads */
    /* collector work lists */
    GCObject *gray;
    GCObject *weak;
    int gcrunning;         /* a collection is in progress (no nested one) */
    GCObject *sweptupvals; /* upvalues closed while the sweep frees their thread */
    KeptBlocks kept;       /* last: the byte count leaves these three out */
    NumberTexts numtexts;
    Interruption intr;
    ChunkFileOpener opener;
};

struct lua_State
{
    CommonHeader;
    StkId top;  /* first free slot in the stack */
    StkId base; /* base of current function */
    global_State *l_G;
    CallInfo *ci;
    StkId stack_last; /* last free slot in the stack */
    StkId stack;      /* stack base */
    int stacksize;
    CallInfo *end_ci;
    CallInfo *base_ci;
    int size_ci;
    int baseCcalls; /* nCcalls at which this coroutine may yield */
    lu_byte hookmask;
    lu_byte allowhook;
    lu_byte hookinit;
    int basehookcount;
    int hookcount;
    lua_Hook hook;
    TObject l_gt;        /* table of globals */
    GCObject *openupval; /* open upvalues of this stack, highest slot first */
    GCObject *gclist;
    lua_longjmp *errorJmp;
    ptrdiff_t errfunc; /* current error handling function (stack index) */
};

#define G(L) (L->l_G)
#define registry(L) (&G(L)->l_registry)
#define gt(L) (&L->l_gt)

union GCObject
{
    GCheader gch;
    TString ts;
    Udata u;
    Closure cl;
    Table h;
    Proto p;
    UpVal uv;
    lua_State th;
};

#define gcotots(o) (&(o)->ts)
#define gcotou(o) (&(o)->u)
#define gcotocl(o) (&(o)->cl)
#define gcotoh(o) (&(o)->h)
#define gcotop(o) (&(o)->p)
#define gcotouv(o) (&(o)->uv)
#define gcototh(o) (&(o)->th)
#define valtogco(v) (cast(GCObject *, (v)))

lua_State *luaE_newthread(lua_State *L);
void luaE_freethread(lua_State *L, lua_State *L1);

#endif
