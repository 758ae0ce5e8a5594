// Tables. Keys 1..sizearray live in the array part; every other key lives in a hash part
// of 2^lsizenode nodes using chained scatter with Brent's variation: a key not in its
// main position is moved when the owner of that position arrives. The traversal order,
// sizes and hashing follow the reference VM so that `next' visits keys in the same order.
#include <math.h>
#include <string.h>

#include "ldebug.h"
#include "ldo.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lstate.h"
#include "ltable.h"

/* the array part holds at most 2^MAXBITS slots; the hash part at most 2^MAXBITS nodes */
#define MAXBITS 24
#define MAXASIZE (1 << MAXBITS)

#define hashpow2(t, n) (gnode(t, lmod((n), sizenode(t))))
#define hashmod(t, n) (gnode(t, ((n) % ((sizenode(t) - 1) | 1))))

/* the node after `n' in its chain, NULL at the end */
static inline Node *nextnode(Table *t, const Node *n)
{
    lu_int32 next = gnextidx(n);
    return next == NONODE ? NULL : gnode(t, next);
}

static inline void setnodeoffset(Table *t, int offset)
{
#ifdef LUA_KEYHASH_IN_PADDING
    t->nodeoffset = cast(lu_byte, offset);
#else
    (void)t;
    (void)offset;
#endif
}

static Node *hashnum(const Table *t, lua_Number n)
{
    lu_int32 bits;
    n += 1; /* normalizes -0 to +0 */
    memcpy(&bits, &n, sizeof(bits));
    return hashmod(t, bits);
}

/* the main position, with the string case (most keys) in line */
static inline Node *mainposition(const Table *t, const TObject *key)
{
    if (ttisstring(key))
        return hashpow2(t, tsvalue(key)->hash);
    return luaH_mainposition(t, key);
}

Node *luaH_mainposition(const Table *t, const TObject *key)
{
    switch (ttype(key))
    {
    case LUA_TNUMBER:
        return hashnum(t, nvalue(key));
    case LUA_TSTRING:
        return hashpow2(t, tsvalue(key)->hash);
    case LUA_TBOOLEAN:
        return hashpow2(t, cast(lu_int32, bvalue(key)));
    case LUA_TLIGHTUSERDATA:
        return hashmod(t, cast(lu_int32, cast(size_t, pvalue(key))));
    default:
        return hashmod(t, cast(lu_int32, cast(size_t, gcvalue(key))));
    }
}

/* the integer value of `n' when it is one and fits an int, else 0 with *ok false */
static int numberToInt(lua_Number n, int *ok)
{
    if (n >= -2147483648.0f && n < 2147483648.0f)
    {
        int k = cast(int, n);
        if (cast(lua_Number, k) == n)
        {
            *ok = 1;
            return k;
        }
    }
    *ok = 0;
    return 0;
}

/* the key as an index of the array part (1..MAXASIZE), or -1 */
static int arrayindex(const TObject *key)
{
    if (ttisnumber(key))
    {
        int ok;
        int k = numberToInt(nvalue(key), &ok);
        if (ok && k >= 1 && k <= MAXASIZE)
            return k;
    }
    return -1;
}

/* position of a key in the traversal: -1 before the first entry, -2 for a key that is not
   in the table */
static int findindex(Table *t, StkId key)
{
    if (ttisnil(key))
        return -1;
    int i = arrayindex(key);
    if (0 < i && i <= t->sizearray)
        return i - 1;
#ifdef LUA_KEYHASH_IN_PADDING
    { /* the node where the traversal left the key, noted beside the key in its stack slot;
         checked, since the slot may have been set since (the note is only a hint) */
        lu_int32 at = key->aux;
        if (at < cast(lu_int32, sizenode(t)) && ttype(gkey(gnode(t, at))) == ttype(key) &&
            gcvalue(gkey(gnode(t, at))) == gcvalue(key) && iscollectable(key))
            return cast(int, at) + t->sizearray;
    }
#endif
    if (ttisstring(key))
    { /* the node where the traversal left the key, when it is still there */
        lu_int32 hint = tsvalue(key)->nodehint;
        if (hint < cast(lu_int32, sizenode(t)) && ttisstring(gkey(gnode(t, hint))) &&
            gcvalue(gkey(gnode(t, hint))) == gcvalue(key))
            return cast(int, hint) + t->sizearray;
    }
    Node *n = mainposition(t, key);
    do
    {
        /* a key whose value died may have become a dead key: compare by identity then */
        if (luaO_rawequalObj(gkey(n), key) ||
            (ttype(gkey(n)) == LUA_TDEADKEY && iscollectable(key) && gcvalue(gkey(n)) == gcvalue(key)))
        {
            i = cast(int, n - gnode(t, 0));
            return i + t->sizearray;
        }
    } while ((n = nextnode(t, n)) != NULL);
    return -2;
}

int luaH_nextkey(Table *t, StkId key)
{
    int i = findindex(t, key);
    if (i == -2)
        return -1;
    for (i++; i < t->sizearray; i++)
    {
        if (!ttisnil(&t->array[i]))
        {
            setnvalue(key, cast(lua_Number, i + 1));
            setobj(key + 1, &t->array[i]);
            return 1;
        }
    }
    for (i -= t->sizearray; i < sizenode(t); i++)
    {
        if (!ttisnil(gval(gnode(t, i))))
        {
            setobj(key, gkey(gnode(t, i)));
            setobj(key + 1, gval(gnode(t, i)));
#ifdef LUA_KEYHASH_IN_PADDING
            key->aux = cast(lu_int32, i);
#else
            if (ttisstring(key))
                tsvalue(key)->nodehint = cast(lu_int32, i);
#endif
            return 1;
        }
    }
    return 0;
}

int luaH_next(lua_State *L, Table *t, StkId key)
{
    int more = luaH_nextkey(t, key);
    if (more < 0)
        luaG_runerror(L, "invalid key for `next'");
    return more;
}

/*
** Rehash: choose the array size as the largest power of two n such that more than half
** of the slots 1..n would be in use, then put everything else in the hash part.
*/
static void computesizes(int nums[], int ntotal, int *narray, int *nhash)
{
    int a = nums[0];            /* integer keys below 2^i */
    int na = a;                 /* keys that go to the array part */
    int n = (na == 0) ? -1 : 0; /* log2 of the array size; -1 for none */
    for (int i = 1; a < *narray && *narray >= twoto(i - 1); i++)
    {
        if (nums[i] > 0)
        {
            a += nums[i];
            if (a >= twoto(i - 1))
            {
                n = i;
                na = a;
            }
        }
    }
    *nhash = ntotal - na;
    *narray = (n == -1) ? 0 : twoto(n);
}

static void numuse(const Table *t, int *narray, int *nhash)
{
    int nums[MAXBITS + 1];
    int totaluse = 0;
    for (int lg = 0; lg <= MAXBITS; lg++)
        nums[lg] = 0;
    /* array part: slice lg holds keys (2^(lg-1), 2^lg], i.e. indices [2^(lg-1), 2^lg) */
    for (int lg = 0, i = 0; lg <= MAXBITS && i < t->sizearray; lg++)
    {
        int lim = twoto(lg);
        if (lim > t->sizearray)
            lim = t->sizearray;
        for (; i < lim; i++)
        {
            if (!ttisnil(&t->array[i]))
            {
                nums[lg]++;
                totaluse++;
            }
        }
    }
    *narray = totaluse;
    for (int i = sizenode(t) - 1; i >= 0; i--)
    {
        Node *n = gnode(t, i);
        if (!ttisnil(gval(n)))
        {
            int k = arrayindex(gkey(n));
            if (k >= 0)
            {
                nums[luaO_log2(cast(unsigned int, k - 1)) + 1]++;
                (*narray)++;
            }
            totaluse++;
        }
    }
    computesizes(nums, totaluse, narray, nhash);
}

/* Free nodes: nil key and value, no chain. The key's pointer is cleared too: the string
   look-up of the interpreter compares it before the tag, and must not read bytes the block
   had before. */
static void initnodes(Node *nodes, int size)
{
    for (int i = 0; i < size; i++)
    {
        gnextidx(&nodes[i]) = NONODE;
        setnilvalue(gkey(&nodes[i]));
        gcvalue(gkey(&nodes[i])) = NULL;
        setnilvalue(gval(&nodes[i]));
    }
}

/* The block of a hash part of `size' nodes has the size of the layout with a chain pointer
   per node; the nodes start at the first multiple of their size in it when it has room. */
static inline lu_mem nodeblockbytes(int size)
{
    return cast(lu_mem, size) * sizeof(NodeBlockSlot);
}

/* a block for `size' nodes, NULL when the allocator refuses it; *offset tells where in the
   block the nodes start */
static Node *newnodeblock(lua_State *L, int size, int *offset)
{
    char *block = cast(char *, luaM_tryrealloc(L, NULL, 0, nodeblockbytes(size)));
    *offset = 0;
    if (block == NULL)
        return NULL;
    size_t misalign = cast(size_t, reinterpret_cast<uintptr_t>(block) % sizeof(Node));
    size_t start = misalign ? sizeof(Node) - misalign : 0;
    if (start + cast(size_t, size) * sizeof(Node) <= nodeblockbytes(size))
        *offset = cast(int, start); /* else one or two nodes: no room to align them */
    return reinterpret_cast<Node *>(block + *offset);
}

static void freenodeblock(lua_State *L, Node *nodes, int size, int offset)
{
    luaM_realloc(L, reinterpret_cast<char *>(nodes) - offset, nodeblockbytes(size), 0);
}

static inline int nodeoffset(const Table *t)
{
#ifdef LUA_KEYHASH_IN_PADDING
    return t->nodeoffset;
#else
    (void)t;
    return 0;
#endif
}

/* a node's string key keeps its hash beside it where the value has room (64-bit) */
static inline void setkeyhash(TObject *nodekey, lu_int32 hash)
{
#ifdef LUA_KEYHASH_IN_PADDING
    nodekey->aux = hash;
#else
    (void)nodekey;
    (void)hash;
#endif
}

static inline lu_int32 keyhash(const TObject *nodekey)
{
#ifdef LUA_KEYHASH_IN_PADDING
    return nodekey->aux;
#else
    return tsvalue(nodekey)->hash;
#endif
}

/* the main position of a key already in a node */
static inline Node *nodemainposition(const Table *t, const TObject *nodekey)
{
    if (ttisstring(nodekey))
        return hashpow2(t, keyhash(nodekey));
    return luaH_mainposition(t, nodekey);
}

static TObject *insertkey(lua_State *L, Table *t, const TObject *key, Node *mp, lu_int32 hash);

/* Gives `t' an array part of `nasize' slots and a hash part of 2^lsize nodes (none for 0),
   moving every entry. A failed allocation leaves a valid table with all its entries. */
static void resize(lua_State *L, Table *t, int nasize, int lsize)
{
    if (lsize > MAXBITS)
        luaG_runerror(L, "table overflow");
    int oldasize = t->sizearray;
    int nsize = lsize ? twoto(lsize) : 0;
    TObject *smaller = NULL; /* a shrinking array moves to a new block, taken first */
    if (nasize < oldasize && nasize > 0)
    {
        smaller = cast(TObject *, luaM_tryrealloc(L, NULL, 0, cast(lu_mem, nasize) * sizeof(TObject)));
        if (smaller == NULL)
            luaD_throw(L, LUA_ERRMEM);
    }
    Node *newnodes = G(L)->dummynode;
    int newoffset = 0;
    if (nsize > 0)
    {
        newnodes = newnodeblock(L, nsize, &newoffset);
        if (newnodes == NULL)
        {
            if (smaller)
                luaM_freearray(L, smaller, nasize, TObject);
            luaD_throw(L, LUA_ERRMEM);
        }
        initnodes(newnodes, nsize);
    }
    if (nasize > oldasize)
    { /* grow the array part in place when the allocator can */
        TObject *na = cast(TObject *, luaM_tryrealloc(L, t->array, cast(lu_mem, oldasize) * sizeof(TObject),
                                                      cast(lu_mem, nasize) * sizeof(TObject)));
        if (na == NULL)
        {
            if (nsize > 0)
                freenodeblock(L, newnodes, nsize, newoffset);
            luaD_throw(L, LUA_ERRMEM);
        }
        for (int i = oldasize; i < nasize; i++)
            setnilvalue(&na[i]);
        t->array = na;
        t->sizearray = nasize;
    }
    Node *oldnodes = t->node;
    int oldnsize = sizenode(t);
    Node temp[1];
    int olddummy = (oldnodes == G(L)->dummynode);
    if (olddummy)
    {
        /* a key being inserted may sit in the shared empty node: take it out of there */
        temp[0] = oldnodes[0];
        oldnodes = temp;
        setnilvalue(gkey(G(L)->dummynode));
        gcvalue(gkey(G(L)->dummynode)) = NULL; /* as every free node's key */
        setnilvalue(gval(G(L)->dummynode));
    }
    int oldoffset = nodeoffset(t);
    t->node = newnodes;
    setnodeoffset(t, newoffset);
    t->lsizenode = cast(lu_byte, lsize);
    t->nodemask = cast(lu_int32, (nsize ? nsize : 1) - 1);
    t->firstfree = gnode(t, (nsize ? nsize : 1) - 1);
    if (nasize < oldasize)
    { /* shrinking: entries leaving the array go to the hash part */
        TObject *oldarray = t->array;
        if (nasize > 0)
            memcpy(smaller, oldarray, cast(size_t, nasize) * sizeof(TObject));
        t->array = smaller;
        t->sizearray = nasize;
        for (int i = nasize; i < oldasize; i++)
        {
            if (!ttisnil(&oldarray[i]))
                setobj(luaH_setnum(L, t, i + 1), &oldarray[i]);
        }
        luaM_freearray(L, oldarray, oldasize, TObject);
    }
    /* then the old nodes, from the last to the first */
    for (int i = oldnsize - 1; i >= 0; i--)
    {
        Node *old = oldnodes + i;
        if (!ttisnil(gval(old)))
        {
            /* keys are unique, so a string key is new here (others may belong to the array) */
            if (ttisstring(gkey(old)))
            {
                t->flags = 0;
                lu_int32 hash = keyhash(gkey(old));
                setobj(insertkey(L, t, gkey(old), hashpow2(t, hash), hash), gval(old));
            }
            else
                setobj(luaH_set(L, t, gkey(old)), gval(old));
        }
    }
    if (!olddummy)
        freenodeblock(L, oldnodes, oldnsize, oldoffset);
}

/* kept out of line: inlined, its frame would be set up on every insert */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static void
rehash(lua_State *L, Table *t)
{
    int nasize, nhsize;
    numuse(t, &nasize, &nhsize); /* compute new sizes for array and hash parts */
    resize(L, t, nasize, luaO_log2(cast(unsigned int, nhsize)) + 1);
}

Table *luaH_new(lua_State *L, int narray, int lnhash)
{
    Table *t = luaM_new(L, Table);
    t->metatable = NULL;
    t->flags = cast(lu_byte, ~0);
    t->array = NULL;
    t->sizearray = 0;
    t->lsizenode = 0;
    t->nodemask = 0;
    t->node = G(L)->dummynode;
    t->firstfree = G(L)->dummynode;
    t->gclist = NULL;
    setnodeoffset(t, 0);
    luaC_link(L, valtogco(t), LUA_TTABLE);
    if (narray > 0 || lnhash > 0)
    {
        if (narray > MAXASIZE)
            narray = MAXASIZE;
        resize(L, t, narray, lnhash);
    }
    return t;
}

void luaH_free(lua_State *L, Table *t)
{
    if (t->node != G(L)->dummynode)
        freenodeblock(L, t->node, sizenode(t), nodeoffset(t));
    luaM_freearray(L, t->array, t->sizearray, TObject);
    luaM_freelem(L, t);
}

/*
** Inserts a key that is not in the table at main position `mp' (`hash' is a string key's
** hash). If `mp' is taken by a key that is not in its own main position, that key moves to
** a free node and the new key takes the main position; otherwise the new key goes to the
** free node, chained after the main one.
*/
static TObject *insertkey(lua_State *L, Table *t, const TObject *key, Node *mp, lu_int32 hash)
{
    if (!ttisnil(gval(mp)))
    {                                                 /* main position is taken? */
        Node *othern = nodemainposition(t, gkey(mp)); /* main position of the occupant */
        Node *n = t->firstfree;
        lu_int32 mpindex = cast(lu_int32, mp - t->node);
        if (othern != mp)
        { /* occupant is out of its main position: move it away */
            while (gnextidx(othern) != mpindex)
                othern = gnode(t, gnextidx(othern));
            gnextidx(othern) = cast(lu_int32, n - t->node);
            *n = *mp; /* the chain link goes with it */
            gnextidx(mp) = NONODE;
            setnilvalue(gval(mp));
        }
        else
        { /* occupant is at home: the new key goes to the free position */
            gnextidx(n) = gnextidx(mp);
            gnextidx(mp) = cast(lu_int32, n - t->node);
            mp = n;
        }
    }
    setobj(gkey(mp), key);
    setkeyhash(gkey(mp), hash);
    Node *firstfree = t->firstfree;
    for (;;)
    { /* move `firstfree' down to a node with a nil key */
        if (ttisnil(gkey(firstfree)))
        {
            t->firstfree = firstfree;
            return gval(mp);
        }
        if (firstfree == t->node)
            break; /* no free node left */
        firstfree--;
    }
    t->firstfree = firstfree;
    /* the table is full: grow it, counting the new key (kept alive by a non-nil value) */
    setbvalue(gval(mp), 0);
    rehash(L, t);
    TObject *slot = cast(TObject *, luaH_get(t, key));
    setnilvalue(slot);
    return slot;
}

TObject *luaH_newkey(lua_State *L, Table *t, const TObject *key)
{
    if (ttisstring(key))
    {
        lu_int32 hash = tsvalue(key)->hash;
        return insertkey(L, t, key, hashpow2(t, hash), hash);
    }
    return insertkey(L, t, key, luaH_mainposition(t, key), 0);
}

static const TObject *getany(Table *t, const TObject *key)
{
    Node *n = mainposition(t, key);
    do
    {
        if (luaO_rawequalObj(gkey(n), key))
            return gval(n);
    } while ((n = nextnode(t, n)) != NULL);
    return &luaO_nilobject;
}

const TObject *luaH_getnum(Table *t, int key)
{
    if (key >= 1 && key <= t->sizearray)
        return &t->array[key - 1];
    lua_Number nk = cast(lua_Number, key);
    Node *n = hashnum(t, nk);
    do
    {
        if (ttisnumber(gkey(n)) && nvalue(gkey(n)) == nk)
            return gval(n);
    } while ((n = nextnode(t, n)) != NULL);
    return &luaO_nilobject;
}

const TObject *luaH_getstrchain(Table *t, TString *key)
{
    Node *n = hashpow2(t, key->hash);
    do
    {
        if (ttisstring(gkey(n)) && tsvalue(gkey(n)) == key)
        {
            key->nodehint = cast(lu_int32, n - t->node);
            return gval(n);
        }
    } while ((n = nextnode(t, n)) != NULL);
    return &luaO_nilobject;
}

const TObject *luaH_get(Table *t, const TObject *key)
{
    switch (ttype(key))
    {
    case LUA_TSTRING:
        return luaH_getstr(t, tsvalue(key));
    case LUA_TNUMBER:
    {
        int ok;
        int k = numberToInt(nvalue(key), &ok);
        if (ok)
            return luaH_getnum(t, k);
        return getany(t, key);
    }
    case LUA_TNIL:
        return &luaO_nilobject;
    default:
        return getany(t, key);
    }
}

TObject *luaH_set(lua_State *L, Table *t, const TObject *key)
{
    const TObject *p = luaH_get(t, key);
    t->flags = 0;
    if (p != &luaO_nilobject)
        return cast(TObject *, p);
    if (ttisnil(key))
        luaG_runerror(L, "table index is nil");
    if (ttisnumber(key) && nvalue(key) != nvalue(key))
        luaG_runerror(L, "table index is NaN");
    return luaH_newkey(L, t, key);
}

TObject *luaH_setnum(lua_State *L, Table *t, int key)
{
    const TObject *p = luaH_getnum(t, key);
    t->flags = 0;
    if (p != &luaO_nilobject)
        return cast(TObject *, p);
    TObject k;
    setnvalue(&k, cast(lua_Number, key));
    return luaH_newkey(L, t, &k);
}
