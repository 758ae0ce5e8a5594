// The script package "cache" from a Lua loop that the engine runs in an AI handler:
// cache.getFileContentAsString of a 1 MB text file stored in the client's cache, beside a bare
// C function that opens the same path with File::OpenForRead, reads it with File::ReadString
// and pushes it, in the same run and Lua state (ms per call and the ratio; goal at most 1.2).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "ScriptBenchSupport.h"

namespace
{
const char kName[] = "big.txt";

// Reads the file at the path as the package does, without the package around it.
int Bare(lua_State *L)
{
    File file;
    String text;
    if (file.OpenForRead(lua_tostring(L, 1), false, "", false, 0, false))
    {
        file.ReadString(text);
        file.Close();
    }
    return AIScriptAPI::PushString(L, text);
}

std::string Loop(const std::string &call, long calls)
{
    return "for i = 1, " + std::to_string(calls) + " do local s = " + call +
           " if s == '' then error ( 'empty' ) end end";
}

void BM_CacheFileContentAsString(benchmark::State &state)
{
    char folder[] = "/tmp/qel-cache-bench-XXXXXX";
    ScriptBench bench;
    CacheManager *cache = nullptr;
    bool ready = mkdtemp(folder) && bench.Start({AIScriptAPI::GetCachePackage()});
    if (ready)
    {
        Kernel *kernel = Kernel::GetInstance();
        kernel->SetDataPath(String(folder));
        cache = QEL_NEW(CacheManager, kMemCache);
        cache->Init(nullptr, kernel);
        cache->SetContext(String());
        // 1 MB of text lines.
        Buffer text;
        const char line[] = "The quick brown fox jumps over the lazy dog, 0123456789 times over!!\n";
        while (ready && text.GetSize() + sizeof(line) - 1 <= 1048576)
            ready = text.Append(sizeof(line) - 1, line);
        while (ready && text.GetSize() < 1048576)
            ready = text.AppendU8('.');
        ready = ready && kernel->StoreCacheFile(String(kName), text);
        lua_register(bench.GetLuaState(), "bare", Bare);
    }
    const std::string path = Kernel::GetInstance()->MakeCacheFileName(String(kName)).GetBuffer();
    if (!ready || bench.Run(Loop("cache.getFileContentAsString ( '" + std::string(kName) + "' )", 1)) < 0 ||
        bench.Run(Loop("bare ( '" + path + "' )", 1)) < 0)
        state.SkipWithError("the cached file could not be read from a script");
    const long calls = 200;
    for (auto _ : state)
    {
        // The best of five runs of each, alternated, each after a full collection so that
        // neither pays for the other's garbage.
        double package = 1e30, bare = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            bench.Run("collectgarbage ( )");
            package = std::min(package, bench.Run(Loop("cache.getFileContentAsString ( 'big.txt' )", calls)));
            bench.Run("collectgarbage ( )");
            bare = std::min(bare, bench.Run(Loop("bare ( '" + path + "' )", calls)));
        }
        state.SetIterationTime(package);
        const double packageMs = package * 1e3 / calls, bareMs = bare * 1e3 / calls;
        std::printf("cache.getFileContentAsString of a 1 MB cached text file: %.3f ms per call, bare C "
                    "function %.3f ms, ratio %.2f (goal: at most 1.2)\n",
                    packageMs, bareMs, bareMs > 0 ? packageMs / bareMs : 0.0);
    }
    QEL_DELETE(cache);
    bench.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace

BENCHMARK(BM_CacheFileContentAsString)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
