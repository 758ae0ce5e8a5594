// Runs script chunks on a fresh state with the base library and collects what they print.
#pragma once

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
