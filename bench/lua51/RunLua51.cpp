// Yardstick for the script package benchmarks: runs a Lua file on Debian's liblua5.1 with its
// standard libraries open and prints the seconds the run took. It links liblua5.1 alone: that
// library and the engine's VM export the same C names.
// Usage: RunLua51 file.lua
#include <chrono>
#include <cstdio>

extern "C"
{
#include <lua5.1/lauxlib.h>
#include <lua5.1/lua.h>
#include <lua5.1/lualib.h>
}

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: RunLua51 file.lua\n");
        return 2;
    }
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadfile(L, argv[1]) != 0)
    {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    if (lua_pcall(L, 0, 0, 0) != 0)
    {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lua_close(L);
    std::printf("%.9f\n", seconds);
    return 0;
}
