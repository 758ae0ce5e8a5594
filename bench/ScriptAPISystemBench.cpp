// The script package "system" from a Lua loop that the engine runs in an AI handler:
// system.callClientFunction of a host function taking 32 numbers and answering 32, in ns per
// call; and system.findFiles of a directory of 10,000 files with a filter (5,000 match)
// beside a plain scandir of the same directory sorted the same way, per listing, with the
// ratio (goal at most 2).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "ScriptBenchSupport.h"

namespace
{
// Answers 32 numbers, each its argument plus one.
int ThirtyTwoResults(int count, const void *arguments, void *results)
{
    const auto *in = static_cast<const QelX::AIVariable *>(arguments);
    auto *out = static_cast<QelX::AIVariable *>(results);
    // Fills 32 results whatever `count` is: a missing argument counts as 0, so with three
    // arguments out[5] becomes 1, while out[0] is in[0] plus one.
    for (int i = 0; i < 32; ++i)
        out[i].SetNumberValue((i < count ? in[i].numberValue : 0.0f) + 1.0f);
    return 32;
}

// Times one Lua text that makes 200,000 calls inside a single handler run, so the cost of entering
// the handler and compiling the text is spread over all of them.
void BM_CallClientFunction(benchmark::State &state)
{
    ScriptBench bench;
    ClientFunction record = {0, ThirtyTwoResults};
    // Start comes first because it initialises the kernel that the host function is then
    // registered with.
    if (!bench.Start({AIScriptAPI::GetSystemPackage()}) ||
        !Kernel::GetInstance()->RegisterClientFunction(String("host"), &record))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    // Becomes ", 1, 2, ..., 32"; the leading comma lets it follow 'host' directly in the call.
    std::string arguments;
    for (int i = 1; i <= 32; ++i)
        arguments += ", " + std::to_string(i);
    const long calls = 200000;
    // Holding the function in a Lua local keeps the global and field lookups out of the loop. Used
    // inside an addition, the call is cut to its first value, though the host function still fills
    // all 32.
    const std::string loop = "local call = system.callClientFunction local n = 0\n"
                             "for i = 1, " +
                             std::to_string(calls) + " do n = n + call ( 'host'" + arguments + " ) end";
    for (auto _ : state)
    {
        const double seconds = bench.Best(loop, 3);
        state.SetIterationTime(seconds);
        std::printf("system.callClientFunction, 32 number arguments and 32 results: %.1f ns per call\n",
                    seconds * 1e9 / double(calls));
    }
    Kernel::GetInstance()->UnregisterClientFunction(String("host"));
    bench.Stop();
}

// A directory of 10,000 empty files under a HOME of its own, half of them .png.
struct FileTree
{
    // The HOME to put back; `hadHome` tells an unset HOME from an empty one, which `savedHome`
    // alone could not.
    std::string root, directory, savedHome;
    bool hadHome = false;

    bool Make()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char base[] = "/tmp/qel-system-bench-XXXXXX";
        if (!mkdtemp(base))
            return false;
        root = base;
        directory = root + "/files";
        if (mkdir(directory.c_str(), 0755) != 0)
            return false;
        for (int i = 0; i < 10000; ++i)
        {
            char name[64];
            // Odd numbers get .png: file00000.txt, file00001.png and so on, which gives the 5,000
            // matches the script asserts.
            std::snprintf(name, sizeof(name), "/file%05d.%s", i, i % 2 ? "png" : "txt");
            FILE *file = std::fopen((directory + name).c_str(), "w");
            if (!file)
                return false;
            std::fclose(file);
        }
        const char *home = std::getenv("HOME");
        hadHome = home != nullptr;
        // Copied before setenv, which may invalidate the pointer that getenv returned.
        savedHome = home ? home : "";
        setenv("HOME", root.c_str(), 1);
        System::ClearCaches();
        return true;
    }
    ~FileTree()
    {
        hadHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
        System::ClearCaches();
        // `root` is set only after mkdtemp succeeds, so a partly filled tree is removed too, and
        // nothing is when no directory was made.
        if (!root.empty())
            std::system(("rm -rf '" + root + "'").c_str());
    }
};

// Seconds per plain scandir of the directory, sorted as the listing sorts, best of five.
double ScandirSeconds(const std::string &directory, int listings)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < listings; ++i)
        {
            dirent **entries = nullptr;
            // scandir allocates each entry and the array, so freeing both is part of the measured
            // time. On failure the count is -1 and the inner loop is skipped.
            const int count = scandir(directory.c_str(), &entries, nullptr, alphasort);
            for (int e = 0; e < count; ++e)
                std::free(entries[e]);
            std::free(entries);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = seconds < best ? seconds : best;
    }
    return best / listings;
}

void BM_FindFiles(benchmark::State &state)
{
    FileTree tree;
    ScriptBench bench;
    // The tree is made first, so HOME already points into it when the kernel starts.
    if (!tree.Make() || !bench.Start({AIScriptAPI::GetSystemPackage(), AIScriptAPI::GetTablePackage()}))
    {
        state.SkipWithError("the files or the game could not be made");
        bench.Stop();
        return;
    }
    const int listings = 20;
    // A wrong listing trips the assert, which makes the run fail, and Best leaves failed runs out.
    // The new table per pass keeps the count to one listing.
    const std::string loop = "for i = 1, " + std::to_string(listings) +
                             " do local t = table.newInstance ( ) "
                             "assert ( system.findFiles ( t, '" +
                             tree.directory + "', '*.png' ) and table.getSize ( t ) == 5000 ) end";
    for (auto _ : state)
    {
        // Best defaults to five runs, matching the five in ScandirSeconds; both figures are per
        // listing, so 6 ms against 4 ms prints a ratio of 1.50.
        const double ours = bench.Best(loop) / listings;
        const double scandirSeconds = ScandirSeconds(tree.directory, listings);
        state.SetIterationTime(ours);
        std::printf("system.findFiles of 10,000 files with a filter: %.2f ms per listing, scandir %.2f ms, "
                    "ratio %.2f (goal: at most 2)\n",
                    ours * 1e3, scandirSeconds * 1e3, scandirSeconds > 0 ? ours / scandirSeconds : 0.0);
    }
    bench.Stop();
}
} // namespace

// Manual time reports the value given to SetIterationTime, not the setup and repeated runs around
// it; one iteration suffices as Best already repeats the loop.
BENCHMARK(BM_CallClientFunction)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
