// What the chunk fuzzer does with each input, shared with the regression test that replays
// the inputs it once failed on: load the bytes; when they load, run the function within a
// step and memory budget, then dump it, reload the dump and dump again. Any crash, sanitizer
// report or trap is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"

namespace fuzz
{
struct Budget
{
    lua_AllocHook inner;
    void *innerData;
    size_t used;
    size_t limit;
};

inline void *BudgetAlloc(void *ud, void *block, size_t osize, size_t nsize)
{
    Budget *b = static_cast<Budget *>(ud);
    if (nsize > osize && b->used + (nsize - osize) > b->limit)
        return nullptr;
    void *r = b->inner(b->innerData, block, osize, nsize);
    if (r != nullptr || nsize == 0)
        b->used = b->used - osize + nsize;
    return r;
}

inline void StepLimit(lua_State *L, lua_Debug *)
{
    luaL_error(L, "step limit");
}

inline int Append(lua_State *, const void *p, size_t size, void *out)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(p), size);
    return 1;
}

inline void RunChunk(const uint8_t *data, size_t size)
{
    Budget budget;
    budget.inner = lua_getallochook(&budget.innerData);
    budget.used = 0;
    budget.limit = 64u << 20;
    lua_setallochook(BudgetAlloc, &budget);
    lua_State *L = lua_open();
    lua_setallochook(budget.inner, budget.innerData);
    if (L == nullptr)
        return;
    // the base and string libraries, less what writes output or reads files
    luaopen_base(L);
    luaopen_string(L);
    for (const char *name : {"print", "dofile", "loadfile", "require"})
    {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_settop(L, 0);
    if (luaL_loadbuffer(L, reinterpret_cast<const char *>(data), size, "=fuzz") == 0)
    {
        lua_pushvalue(L, -1);
        lua_sethook(L, StepLimit, LUA_MASKCOUNT, 100000);
        lua_pcall(L, 0, 0, 0);
        lua_sethook(L, nullptr, 0, 0);
        lua_settop(L, 1);
        // what loaded dumps to a chunk that loads again and dumps the same
        std::string first;
        if (lua_dump(L, Append, &first) != 1)
            __builtin_trap();
        if (luaL_loadbuffer(L, first.data(), first.size(), "=fuzz") == 0)
        {
            std::string second;
            lua_dump(L, Append, &second);
            if (second != first)
                __builtin_trap();
        }
        else if (budget.used < budget.limit / 2) // not for want of memory
            __builtin_trap();
    }
    lua_close(L);
}
} // namespace fuzz
