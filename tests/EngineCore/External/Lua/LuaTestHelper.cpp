// Shared fixture code for the script VM tests.
#include "LuaTestHelper.h"

#include <stdlib.h>
#include <string.h>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/External/Lua/lualib.h"

static int CapturingPrint(lua_State *L)
{
    std::string *out = static_cast<std::string *>(lua_touserdata(L, lua_upvalueindex(1)));
    // Counted before `tostring' is pushed, so the loop covers the arguments alone.
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; i++)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        const char *s = lua_tostring(L, -1);
        if (s == nullptr)
            return luaL_error(L, "`tostring' must return a string to `print'");
        if (i > 1)
            out->push_back('\t');
        // Appended by length, which keeps NUL bytes, and before the pop, while the stack still
        // holds the string.
        out->append(s, lua_strlen(L, -1));
        lua_pop(L, 1);
    }
    out->push_back('\n');
    return 0;
}

LuaTestState::LuaTestState() : m_L(lua_open())
{
    luaopen_base(m_L);
    // Drops whatever opening the library left, so tests start from an empty stack. The library
    // must be opened first, or its own print would replace the one set below.
    lua_settop(m_L, 0);
    lua_pushstring(m_L, "print");
    // print keeps the bare address of m_output, so it works only while this object stays where it
    // is.
    lua_pushlightuserdata(m_L, &m_output);
    lua_pushcclosure(m_L, CapturingPrint, 1);
    lua_settable(m_L, LUA_GLOBALSINDEX);
}

LuaTestState::~LuaTestState()
{
    lua_close(m_L);
}

LuaRunResult LuaTestState::Run(const std::string &source, const char *chunkname)
{
    LuaRunResult result;
    int base = lua_gettop(m_L);
    result.status = luaL_loadbuffer(m_L, source.data(), source.size(), chunkname);
    if (result.status == 0)
        result.status = lua_pcall(m_L, 0, 0, 0);
    if (result.status != 0)
    {
        // Null when the script raised something that is neither string nor number, such as a
        // table. The text is copied before the stack is cut back.
        const char *msg = lua_tostring(m_L, -1);
        result.error = msg ? msg : "(non-string error)";
    }
    lua_settop(m_L, base);
    // Taken after a failure too, so text printed before the error is returned and the next Run
    // starts empty.
    result.output = TakeOutput();
    return result;
}

std::string LuaTestState::TakeOutput()
{
    std::string out;
    out.swap(m_output);
    return out;
}

LuaRunResult RunLua(const std::string &source, const char *chunkname)
{
    LuaTestState state;
    return state.Run(source, chunkname);
}

void *LuaTestAllocator::Hook(void *ud, void *block, size_t osize, size_t nsize)
{
    LuaTestAllocator *a = static_cast<LuaTestAllocator *>(ud);
    size_t old = 0;
    if (block != nullptr)
    {
        auto it = a->blocks.find(block);
        if (it == a->blocks.end() || it->second != osize)
            a->sizeMismatch = true;
        old = osize;
    }
    // Frees come before the budget and failAfter checks, so they are never refused.
    if (nsize == 0)
    {
        a->blocks.erase(block);
        a->outstanding -= old;
        free(block);
        return nullptr;
    }
    // With 100 bytes outstanding, growing a block from 40 to 60 is judged as 120. A refusal leaves
    // the old block and its record untouched.
    if (a->outstanding - old + nsize > a->budget || a->failAfter == 0)
    {
        a->refusals++;
        return nullptr;
    }
    if (a->failAfter > 0)
        a->failAfter--;
    void *nb = realloc(block, nsize);
    if (nb == nullptr)
        return nullptr;
    if (block == nullptr)
        a->requested.insert(nsize);
    // Erase before insert: realloc may return the same address, and the other order would lose the
    // new record.
    a->blocks.erase(block);
    a->blocks[nb] = nsize;
    a->outstanding = a->outstanding - old + nsize;
    return nb;
}

lua_State *LuaTestAllocator::Open()
{
    lua_setallochook(Hook, this);
    lua_State *L = lua_open();
    // Cleared at once so that states opened later do not use this allocator, which must itself
    // outlive L.
    lua_setallochook(nullptr, nullptr);
    if (L != nullptr)
        luaopen_base(L);
    return L;
}

int RunChunk(lua_State *L, const char *source, const char *chunkname)
{
    // Unlike LuaTestState::Run, a failure leaves the error message on the stack for the caller.
    int status = luaL_loadbuffer(L, source, strlen(source), chunkname);
    if (status == 0)
        status = lua_pcall(L, 0, 0, 0);
    return status;
}
