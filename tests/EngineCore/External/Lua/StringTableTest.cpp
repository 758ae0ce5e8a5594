// The table of interned strings: equal texts stay one string while the table grows with the
// strings, shrinks after the sweeps that leave it mostly empty and grows back into the block
// it kept, and the byte count scripts read is the one they always read.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/External/Lua/lua.h"
#include "LuaTestHelper.h"

namespace
{
// Three rounds of 6,000 strings used as keys, dropped, collected eight times (the table
// halves at each) and made again from new texts: each lookup by an equal text finds its
// string. `bad' counts the misses; the marks are the byte counts after each step.
const char *const kGrowShrinkScript =
    "marks, bad = '', 0\n"
    "local function mark() local a, b = gcinfo() marks = marks .. a .. '/' .. b .. ' ' end\n"
    "for round = 1, 3 do\n"
    "  local t = {}\n"
    "  for i = 1, 6000 do t['s' .. i .. '.' .. round] = i end\n"
    "  mark()\n"
    "  for i = 1, 6000, 7 do if t['s' .. i .. '.' .. round] ~= i then bad = bad + 1 end end\n"
    "  t = nil\n"
    "  for k = 1, 8 do collectgarbage() mark() end\n"
    "  local u = {}\n"
    "  for i = 1, 2000 do u[i] = 's' .. i .. '.' .. round end\n"
    "  local v = {}\n"
    "  for i = 1, 2000 do v[u[i]] = i end\n"
    "  for i = 1, 2000 do if v['s' .. i .. '.' .. round] ~= i then bad = bad + 1 end end\n"
    "  mark()\n"
    "end\n";

std::string GlobalString(lua_State *L, const char *name)
{
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
    lua_pop(L, 1);
    return s;
}

// A state whose blocks come from a test allocator; closing it must give every block back
// with the size it was taken with, the table's block and the kept ones included.
class LuaStringTable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        L = alloc.Open();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        if (L != nullptr)
            lua_close(L);
        EXPECT_EQ(alloc.outstanding, 0u);
        EXPECT_FALSE(alloc.sizeMismatch);
    }

    LuaTestAllocator alloc;
    lua_State *L = nullptr;
};
} // namespace

TEST_F(LuaStringTable, EqualTextsStayOneStringAsTheTableGrowsShrinksAndGrowsBack)
{
    ASSERT_EQ(RunChunk(L, kGrowShrinkScript), 0) << lua_tostring(L, -1);
    EXPECT_EQ(GlobalString(L, "bad"), "0");
    if (sizeof(void *) == 8)
    {
        EXPECT_EQ(GlobalString(L, "marks"),
                  "697/1109 75/151 43/87 27/55 19/39 15/31 13/27 13/27 13/27 304/466 698/1109 75/151 43/87 "
                  "27/55 19/39 15/31 13/27 13/27 13/27 304/466 698/1109 75/151 43/87 27/55 19/39 15/31 13/27 "
                  "13/27 13/27 304/466 ");
    }
}

TEST_F(LuaStringTable, TheBlockKeptAfterShrinkingStaysBounded)
{
    // 100,000 strings (no whole numbers, so no index of number texts) take 131,072 buckets,
    // a megabyte; once they are dropped the table shrinks and gives back all but a bounded
    // amount beside the bytes counted
    ASSERT_EQ(RunChunk(L, "local t = {} for i = 1, 100000 do t[i] = 'x' .. (i + 0.5) end"), 0);
    for (int i = 0; i < 12; i++)
        ASSERT_EQ(RunChunk(L, "collectgarbage()"), 0);
    size_t counted = size_t(lua_getgccount(L)) * 1024;
    EXPECT_LE(counted, alloc.outstanding);
    EXPECT_LE(alloc.outstanding, counted + 1024 + 256 * 1024);
    // and made again, they are all found
    ASSERT_EQ(RunChunk(L, "local t = {} for i = 1, 100000 do t['x' .. (i + 0.5)] = i end\n"
                          "for i = 1, 100000, 3 do assert(t['x' .. (i + 0.5)] == i) end"),
              0)
        << lua_tostring(L, -1);
}
