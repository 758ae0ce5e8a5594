// Yardstick for the AI engine's call benchmark: the same call made straight on Debian's
// liblua5.1. It looks the model table up as a global, reads the function raw, pushes four
// numbers and calls under protection, and prints the mean nanoseconds per call. It links
// liblua5.1 alone: that library and the engine's VM export the same C names.
// Usage: CallLua51 [calls]; or CallLua51 FRAMES frame: frames of the user AI benchmark, each
// 1,000 times the two empty functions onEnterFrame and S_onLoop of the table Bench, looked up
// and called the same way without arguments; prints the mean microseconds per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C"
{
#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>
#include <lua5.1/lualib.h>
}

namespace
{
// Looks the function up in its table and calls it under protection with no arguments.
bool CallEmpty(lua_State *L, const char *table, const char *function)
{
    lua_getglobal(L, table);
    lua_pushstring(L, function);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return lua_pcall(L, 0, 0, 0) == 0;
}

int RunFrames(long frames)
{
    const int kInstances = 1000;
    lua_State *L = luaL_newstate();
    luaopen_base(L);
    lua_settop(L, 0);
    if (luaL_loadstring(L, "Bench = {} function Bench.onEnterFrame() end function Bench.S_onLoop() end") !=
            0 ||
        lua_pcall(L, 0, 0, 0) != 0)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    for (long frame = 0; frame < frames; ++frame)
    {
        for (int i = 0; i < kInstances; ++i)
        {
            if (!CallEmpty(L, "Bench", "onEnterFrame") || !CallEmpty(L, "Bench", "S_onLoop"))
                return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lua_close(L);
    std::printf("%.3f\n", seconds * 1e6 / double(frames));
    return 0;
}

int RunEvents(long calls)
{
    lua_State *L = luaL_newstate();
    luaopen_base(L);
    lua_settop(L, 0);
    if (luaL_loadstring(L, "Bench = {} function Bench.onHit(a, b, c) end") != 0 || lua_pcall(L, 0, 0, 0) != 0)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i)
    {
        lua_getglobal(L, "Bench");
        lua_pushstring(L, "onHit");
        lua_rawget(L, -2);
        lua_remove(L, -2);
        lua_pushnumber(L, lua_Number(i));
        lua_pushstring(L, "text");
        lua_pushboolean(L, 1);
        if (lua_pcall(L, 3, 0, 0) != 0)
            return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lua_close(L);
    std::printf("%.3f\n", seconds * 1e9 / double(calls));
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 2000000;
    if (argc > 2 && std::strcmp(argv[2], "frame") == 0)
        return RunFrames(calls);
    if (argc > 2 && std::strcmp(argv[2], "event") == 0)
        return RunEvents(calls);
    lua_State *L = luaL_newstate();
    luaopen_base(L);
    lua_settop(L, 0);
    if (luaL_loadstring(L, "Player = {} function Player.onHit(a, b, c, d) end") != 0 ||
        lua_pcall(L, 0, 0, 0) != 0)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; ++i)
    {
        lua_getglobal(L, "Player");
        lua_pushstring(L, "onHit");
        lua_rawget(L, -2);
        lua_remove(L, -2);
        for (int n = 0; n < 4; ++n)
            lua_pushnumber(L, lua_Number(i + n));
        if (lua_pcall(L, 4, 0, 0) != 0)
            return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lua_close(L);
    std::printf("%.3f\n", seconds * 1e9 / double(calls));
    return 0;
}
