// Loading a binary chunk of at least 1 MiB, against compiling the same program from source,
// in milliseconds per load. The program is many small functions of the kind AI models hold.
// Also compiling `x = a or a or ... a` at growing lengths: the time per operand stays flat
// when each operand's jump joins the chain's list in constant time.
#include <benchmark/benchmark.h>

#include <string>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"

namespace
{
int Append(lua_State *, const void *p, size_t size, void *out)
{
    static_cast<std::string *>(out)->append(static_cast<const char *>(p), size);
    return 1;
}

std::string MakeProgram(int functions)
{
    std::string s = "local M = {}\n";
    for (int i = 0; i < functions; i++)
    {
        std::string n = std::to_string(i);
        s += "function M.onEvent" + n +
             "(self, a, b)\n"
             "  local x = a * " +
             n +
             ".5 + b - 2\n"
             "  if x > 10 and self.state ~= 'idle" +
             n +
             "' then self.state = 'busy' return 'big' end\n"
             "  for i = 1, 10 do x = x + i * 0.25 end\n"
             "  local t = {x, a, b, name = 'handler" +
             n +
             "'}\n"
             "  return t.name .. x, self:next(t[1])\n"
             "end\n";
    }
    s += "return M\n";
    return s;
}

struct Program
{
    std::string source;
    std::string chunk;
};

const Program &TheProgram()
{
    static Program program = []
    {
        Program p;
        lua_State *L = lua_open();
        for (int functions = 1024;; functions *= 2)
        {
            p.source = MakeProgram(functions);
            p.chunk.clear();
            luaL_loadbuffer(L, p.source.data(), p.source.size(), "=bench");
            lua_dump(L, Append, &p.chunk);
            lua_settop(L, 0);
            if (p.chunk.size() >= (1u << 20))
                break;
        }
        lua_close(L);
        return p;
    }();
    return program;
}

void Load(benchmark::State &state, const std::string &bytes)
{
    lua_State *L = lua_open();
    for (auto _ : state)
    {
        if (luaL_loadbuffer(L, bytes.data(), bytes.size(), "=bench") != 0)
            state.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, 0);
        // the previous load's functions are garbage now: collect them outside the timing
        state.PauseTiming();
        lua_setgcthreshold(L, 0);
        state.ResumeTiming();
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    lua_close(L);
}

void BM_LoadBinaryChunk(benchmark::State &state)
{
    Load(state, TheProgram().chunk);
}

void BM_CompileSource(benchmark::State &state)
{
    Load(state, TheProgram().source);
}

void BM_CompileOrChain(benchmark::State &state)
{
    std::string source = "x = a";
    for (int64_t i = 1; i < state.range(0); i++)
        source += " or a";
    Load(state, source);
    state.counters["operands"] = static_cast<double>(state.range(0));
}
} // namespace

BENCHMARK(BM_LoadBinaryChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileOrChain)->Arg(1000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);
