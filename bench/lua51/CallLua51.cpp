// Yardstick for the AI engine's call benchmark: the same call made straight on Debian's
// liblua5.1. It looks the model table up as a global, reads the function raw, pushes four
// numbers and calls under protection, and prints the mean nanoseconds per call. It links
// liblua5.1 alone: that library and the engine's VM export the same C names.
#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C"
{
#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>
#include <lua5.1/lualib.h>
}

int main(int argc, char **argv)
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 2000000;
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
