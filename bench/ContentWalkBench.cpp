// A game's files reached through its folder held open: a script's loadfile and the write of a
// save, each of a file 1, 10 and 40 names deep below the game's folder (the folders on the way
// and the file), beside the same work by the plain path, which the kernel walks with no
// judgement (loadstring of the same text and a plain fopen for the chunk; a plain write,
// fsync and rename for the save). The folder lies in TMPDIR (/tmp by default): a save's time
// is mostly its flush to the disk there, so a TMPDIR on tmpfs (/dev/shm) shows the walk's own
// share. Goal: the walk costs no more than the judgement by the resolved path did, at every
// depth: a copy of this file built on the code before the walk (the name judged by its
// resolved path, then opened by it) measures that, run in turn with this one on one core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "ScriptBenchSupport.h"

namespace
{
constexpr int kDepths[] = {1, 10, 40};

// A game's folder with a chunk and a save at each depth, confined to for the scope.
struct GameFolder
{
    std::string root, game;
    int owner = 0;

    bool Make()
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qel-walk-bench-XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return false;
        root = pattern;
        game = root + "/GameData/Bench-0";
        if (mkdir((root + "/GameData").c_str(), 0755) != 0 || mkdir(game.c_str(), 0755) != 0)
            return false;
        for (int depth : kDepths)
        {
            std::string folder = game;
            for (int level = 1; level < depth; ++level)
            {
                folder += "/d" + std::to_string(level);
                if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
                    return false;
            }
            FILE *chunk = std::fopen((folder + "/chunk.lua").c_str(), "w");
            if (!chunk)
                return false;
            std::fputs("return 1\n", chunk);
            std::fclose(chunk);
        }
        FileContext::Get().ConfineContent(&owner);
        FileContext::Get().SetContentRoot(String(game.c_str()));
        return !FileContext::Get().GetContentRoot().IsEmpty();
    }
    ~GameFolder()
    {
        FileContext::Get().ReleaseContent(&owner);
        if (!root.empty())
            std::system(("rm -rf '" + root + "'").c_str());
    }
};

// The name of a file `depth` names deep: depth - 1 folders, then the file.
std::string NameAt(int depth, const char *file)
{
    std::string name;
    for (int level = 1; level < depth; ++level)
        name += "d" + std::to_string(level) + "/";
    return name + file;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// loadfile from a script, and loadstring of the same text with a plain fopen and read of the
// file by its path, in µs per call.
void BM_LoadFile(benchmark::State &state)
{
    GameFolder folder;
    ScriptBench bench;
    if (!folder.Make() || !bench.Start({}))
    {
        state.SkipWithError("the folder or the game could not be made");
        bench.Stop();
        return;
    }
    const int depth = int(state.range(0));
    const long calls = 20000;
    const std::string name = NameAt(depth, "chunk.lua");
    const std::string loop =
        "for i = 1, " + std::to_string(calls) + " do assert ( loadfile ( '" + name + "' ) ) end";
    for (auto _ : state)
    {
        const double engine = bench.Best(loop, 3);
        double plain = 1e30;
        const std::string path = folder.game + "/" + name;
        for (int run = 0; run < 3; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            char text[64];
            for (long i = 0; i < calls; ++i)
            {
                FILE *file = std::fopen(path.c_str(), "rb");
                const size_t got = file ? std::fread(text, 1, sizeof(text), file) : 0;
                if (file)
                    std::fclose(file);
                text[got] = 0;
            }
            const double seconds = Seconds(start);
            plain = seconds < plain ? seconds : plain;
        }
        const double strings = bench.Best(
            "for i = 1, " + std::to_string(calls) + " do assert ( loadstring ( 'return 1' ) ) end", 3);
        state.SetIterationTime(engine);
        std::printf("loadfile at depth %d: %.2f us a call; fopen and read %.2f us, loadstring %.2f us: "
                    "%.2f us beside them\n",
                    depth, engine * 1e6 / calls, plain * 1e6 / calls, strings * 1e6 / calls,
                    (engine - plain - strings) * 1e6 / calls);
    }
    bench.Stop();
}

// The write of a 1 KiB save as the game manager writes one (its place reached, then replaced
// whole), beside a plain write, fsync and rename of the same bytes by the path, in µs.
void BM_Save(benchmark::State &state)
{
    GameFolder folder;
    if (!folder.Make())
    {
        state.SkipWithError("the folder could not be made");
        return;
    }
    const int depth = int(state.range(0));
    const int saves = 200;
    const std::string name = NameAt(depth, "save.qms");
    const std::string path = folder.game + "/" + name;
    Buffer bytes;
    char block[1024] = {};
    if (!bytes.Append(sizeof(block), block))
    {
        state.SkipWithError("no memory");
        return;
    }
    for (auto _ : state)
    {
        bool ok = true;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < saves; ++i)
        {
            FilePlace place;
            ok = ok && FileContext::Get().ReachContent(name.c_str(), place) && bytes.SaveFile(place);
        }
        const double engine = Seconds(start);
        start = std::chrono::steady_clock::now();
        const std::string temporary = path + ".tmp";
        for (int i = 0; i < saves; ++i)
        {
            const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ok = ok && file >= 0 && write(file, block, sizeof(block)) == ssize_t(sizeof(block)) &&
                 fsync(file) == 0;
            if (file >= 0)
                close(file);
            ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
        }
        const double plain = Seconds(start);
        if (!ok)
        {
            state.SkipWithError("a save failed");
            break;
        }
        state.SetIterationTime(engine);
        std::printf("save at depth %d: %.1f us; a plain write, fsync and rename %.1f us\n", depth,
                    engine * 1e6 / saves, plain * 1e6 / saves);
    }
}
} // namespace

BENCHMARK(BM_LoadFile)
    ->Arg(1)
    ->Arg(10)
    ->Arg(40)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1)->Arg(10)->Arg(40)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
