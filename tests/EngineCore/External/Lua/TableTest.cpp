// Tables: traversal resumes from whatever key it is handed (the node a traversal noted beside
// its key is only a hint), and chains stay whole through collisions, deletions and rehashes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lstate.h"
#include "EngineCore/External/Lua/ltable.h"
#include "EngineCore/External/Lua/lua.h"
#include "LuaTestHelper.h"

namespace
{
// Hands out every new block filled with a pattern, as a block that held something before
// may come back.
void *PatternFilledHook(void *, void *block, size_t, size_t nsize)
{
    if (nsize == 0)
    {
        free(block);
        return nullptr;
    }
    void *p = realloc(block, nsize);
    if (p != nullptr && block == nullptr)
        memset(p, 0xA5, nsize);
    return p;
}
} // namespace

TEST(LuaTables, TraversalResumesFromTheKeyItIsHanded)
{
    // The order of a plain pairs loop is the reference; next called by hand (its key in other
    // stack slots), a loop that jumps its key ahead, a loop that clears what it visits with
    // a collection in between, and number keys in the hash part all follow it.
    LuaRunResult r =
        RunLua("local t = {}\n"
               "for i = 1, 50 do t['k' .. i] = i end\n"
               "t[0.5] = 'h'; t[-3] = 'n'\n"
               "local order, n = {}, 0\n"
               "for k in pairs(t) do n = n + 1 order[n] = k end\n"
               "local same, m, k = true, 0, nil\n"
               "repeat k = next(t, k) if k ~= nil then m = m + 1 same = same and order[m] == k end\n"
               "until k == nil\n"
               "same = same and m == n\n"
               "local suffix, j = true, 0\n"
               "for k in pairs(t) do\n"
               "  j = j + 1\n"
               "  if j == 1 then k = order[10] else suffix = suffix and k == order[j + 9] end\n"
               "end\n"
               "suffix = suffix and j == n - 9\n"
               "local seen = 0\n"
               "for k in pairs(t) do seen = seen + 1 t[k] = nil collectgarbage() end\n"
               "print(n, same, suffix, seen, next(t))\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "52\ttrue\ttrue\t52\tnil\n");
}

TEST(LuaTables, ChainsStayWholeThroughCollisionsDeletionsAndRehashes)
{
    // Keys that share main positions (numbers a power-of-two apart, strings), removed and
    // put back across several sizes: every key is found with its value, absent ones are nil.
    LuaRunResult r =
        RunLua("local t, bad = {}, 0\n"
               "for round = 1, 6 do\n"
               "  local n, gone = 16 * round, {}\n"
               "  for i = 1, n do t[i * 1024 + 0.5] = i t['s' .. i] = -i end\n"
               "  for i = 1, n, 3 do t[i * 1024 + 0.5] = nil t['s' .. i] = nil gone[i] = true end\n"
               "  for i = 1, n do\n"
               "    local g = gone[i] == true\n"
               "    if g ~= (t[i * 1024 + 0.5] == nil) or g ~= (t['s' .. i] == nil) then bad = bad + 1 end\n"
               "    if not g and (t[i * 1024 + 0.5] ~= i or t['s' .. i] ~= -i) then bad = bad + 1 end\n"
               "  end\n"
               "  for i = 1, n, 3 do t[i * 1024 + 0.5] = i t['s' .. i] = -i end\n"
               "end\n"
               "local count = 0 for k, v in pairs(t) do count = count + 1 end\n"
               "print(bad, count)\n");
    ASSERT_EQ(r.status, 0) << r.error;
    EXPECT_EQ(r.output, "0\t192\n");
}

TEST(LuaTables, FreeNodesHoldANullKey)
{
    // The interpreter's string look-up compares a node key's pointer before its tag, so a free
    // node (of a grown hash part, of a constructor's, and the shared empty node) holds a null
    // pointer there rather than what its block held before.
    lua_setallochook(PatternFilledHook, nullptr);
    lua_State *L = lua_open();
    lua_setallochook(nullptr, nullptr);
    ASSERT_NE(L, nullptr);
    const char *script = "grown = {} for i = 1, 20 do grown['k' .. i] = i end\n"
                         "made = {a = 1, b = 2, c = 3, d = 4, e = 5}\n"
                         "return grown.k7 + made.e + (({}).x or 0)\n";
    ASSERT_EQ(luaL_loadbuffer(L, script, strlen(script), "=nodes"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tonumber(L, -1), 12);
    const Node *empty = G(L)->dummynode;
    EXPECT_TRUE(ttisnil(gkey(empty)));
    EXPECT_EQ(gcvalue(gkey(empty)), nullptr);
    for (const char *name : {"grown", "made"})
    {
        lua_pushstring(L, name);
        lua_gettable(L, LUA_GLOBALSINDEX);
        ASSERT_TRUE(lua_istable(L, -1)) << name;
        Table *t = hvalue(L->top - 1);
        int freeNodes = 0;
        for (int i = 0; i < sizenode(t); i++)
        {
            const TObject *key = gkey(gnode(t, i));
            if (!ttisnil(key))
                continue;
            freeNodes++;
            EXPECT_EQ(gcvalue(key), nullptr) << name << " node " << i;
        }
        EXPECT_GT(freeNodes, 0) << name;
        lua_pop(L, 1);
    }
    lua_close(L);
}
