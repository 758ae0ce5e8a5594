// Whole reads of large entries of the client's cache from a Lua loop that the engine runs in
// an AI handler: cache.getFileContentAsString of a 3 MB and a 24 MB entry, and the size query
// (cache.getFileProperty with kPropertySize) of each. A read of known length should cost what
// the length costs, once: the figures are milliseconds per call (the median of the runs), to
// be set beside the same source built on an older commit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "ScriptBenchSupport.h"

namespace
{
struct Entry
{
    const char *name;
    u32 bytes;
    // Calls a run makes, and runs whose median is given.
    long calls;
    int runs;
};

const Entry kEntries[] = {
    {"three.txt", 3u << 20, 20, 5},
    {"twentyfour.txt", 24u << 20, 2, 5},
};

bool StoreText(Kernel *kernel, const Entry &entry)
{
    Buffer text;
    if (!text.Reserve(entry.bytes))
        return false;
    const char line[] = "The quick brown fox jumps over the lazy dog, 0123456789 times over!!\n";
    while (text.GetSize() + sizeof(line) - 1 <= entry.bytes)
        text.Append(sizeof(line) - 1, line);
    while (text.GetSize() < entry.bytes)
        text.AppendU8('.');
    return kernel->StoreCacheFile(String(entry.name), text);
}

std::string Loop(const std::string &call, long calls)
{
    return "for i = 1, " + std::to_string(calls) + " do local s = " + call +
           " if not s or s == '' then error ( 'nothing read' ) end end";
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CacheEntryRead(benchmark::State &state)
{
    char folder[] = "/tmp/qel-cache-read-bench-XXXXXX";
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
        for (const Entry &entry : kEntries)
            ready = ready && StoreText(kernel, entry);
    }
    for (const Entry &entry : kEntries)
    {
        const std::string name = std::string("'") + entry.name + "'";
        if (!ready || bench.Run(Loop("cache.getFileProperty ( " + name + ", cache.kPropertySize )", 1)) < 0)
            state.SkipWithError("the cached entries could not be read from a script");
    }
    for (auto _ : state)
    {
        double total = 0;
        for (const Entry &entry : kEntries)
        {
            const std::string name = std::string("'") + entry.name + "'";
            const std::string content = Loop("cache.getFileContentAsString ( " + name + " )", entry.calls);
            const std::string size =
                Loop("cache.getFileProperty ( " + name + ", cache.kPropertySize )", entry.calls);
            std::vector<double> contentRuns, sizeRuns;
            for (int run = 0; run < entry.runs; ++run)
            {
                // Alternated, each after a full collection so that neither pays for the other's
                // garbage.
                bench.Run("collectgarbage ( )");
                contentRuns.push_back(bench.Run(content) * 1e3 / entry.calls);
                bench.Run("collectgarbage ( )");
                sizeRuns.push_back(bench.Run(size) * 1e3 / entry.calls);
            }
            total += Median(contentRuns) + Median(sizeRuns);
            std::printf("%u MB entry: cache.getFileContentAsString %.3f ms per call, size query %.3f ms per "
                        "call (medians of %d runs of %ld calls)\n",
                        entry.bytes >> 20, Median(contentRuns), Median(sizeRuns), entry.runs, entry.calls);
        }
        state.SetIterationTime(total / 1e3);
    }
    QEL_DELETE(cache);
    bench.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
} // namespace

BENCHMARK(BM_CacheEntryRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
