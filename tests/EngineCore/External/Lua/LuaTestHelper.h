// Runs script chunks on a fresh state with the base library and collects what they print.
#pragma once

#include <stddef.h>

#include <map>
#include <set>
#include <string>

struct lua_State;

struct LuaRunResult
{
    int status = 0;     // lua_load status, else lua_pcall status
    std::string output; // everything `print' wrote, one line per call
    std::string error;  // the error message when status != 0
};

// A state with the base library whose `print' appends to a string instead of stdout
// (it still calls the global `tostring' for each argument, as the library's does).
class LuaTestState
{
  public:
    LuaTestState();
    ~LuaTestState();
    lua_State *L() const { return m_L; }

    // Loads `source' under `chunkname' and calls it protected.
    LuaRunResult Run(const std::string &source, const char *chunkname = "=test");
    std::string TakeOutput();

  private:
    lua_State *m_L;
    std::string m_output;
};

// One-shot helper on a fresh state.
LuaRunResult RunLua(const std::string &source, const char *chunkname = "=test");

// An allocation hook for tests that checks every old size against the size it handed out,
// keeps the bytes outstanding and the sizes of the new blocks asked for, and refuses what
// would go past a budget or, once failAfter more blocks have been given, everything.
struct LuaTestAllocator
{
    std::map<void *, size_t> blocks;
    std::multiset<size_t> requested;
    bool sizeMismatch = false;
    size_t outstanding = 0;
    size_t budget = ~size_t(0);
    int refusals = 0;
    long failAfter = -1;

    static void *Hook(void *ud, void *block, size_t osize, size_t nsize);
    // A state whose blocks all come from this allocator, with the base library; null when
    // it cannot be made.
    lua_State *Open();
};

// Loads `source' and calls it protected: the load or call status.
int RunChunk(lua_State *L, const char *source, const char *chunkname = "=chunk");
