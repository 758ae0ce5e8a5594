// Saving and then loading a user environment of 10,000 number and string variables through
// the local environment file, beside zlib's compress2 (level 9) and uncompress of the same
// body alone in the same run. The goal: at most 1.5 times zlib's time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <vector>

#include "ClientCore/Engine/GameManager.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"

namespace
{
// Measures a save and load of a player's variables against zlib working on the same bytes. The
// benchmark starts the kernel with its data path in a temporary folder, fills the current player,
// and saves once so that the file's unpacked body can serve as zlib's input. Each iteration then
// times both sides in turn, and the totals become per-iteration counters and a ratio. The kernel,
// game and folder are set up and taken down within each call of the benchmark function.
constexpr u32 kVariableCount = 10000;

double Milliseconds(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// Called by nftw for each entry. A nonzero result from remove ends the walk, leaving the rest of
// the folder in place.
int RemoveEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return std::remove(path);
}

// Half numbers, half short texts, as scores and settings are.
void FillEnvironment(GamePlayer *player)
{
    char name[32];
    char text[48];
    for (u32 i = 0; i < kVariableCount; ++i)
    {
        AIVariable value;
        // Odd numbers make texts and even ones make numbers: 99 gives text00099 = "player 99
        // reached level 2", and 98 gives score00098 = 24.5. The index in the name keeps all names
        // distinct, which the count check after the timing loop relies on.
        if (i % 2)
        {
            std::snprintf(text, sizeof(text), "player %u reached level %u", i, i % 97);
            value.SetString(String(text));
        }
        else
        {
            value.SetType(AIVariable::kTypeNumber);
            value.number = (f32)i * 0.25f;
        }
        std::snprintf(name, sizeof(name), "%s%05u", i % 2 ? "text" : "score", i);
        player->SetEnvironmentVariable(String(name), value);
    }
}

// The body of the saved file, unpacked by zlib.
std::vector<Bytef> ReadBody(const std::string &path)
{
    std::vector<Bytef> file;
    if (FILE *f = std::fopen(path.c_str(), "rb"))
    {
        Bytef block[65536];
        size_t got;
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            file.insert(file.end(), block, block + got);
        std::fclose(f);
    }
    if (file.size() <= 5)
        return {};
    // Bytes 1 to 4 hold the unpacked size, lowest byte first, and the zlib stream starts at byte
    // 5. The size must be known beforehand because uncompress writes into a buffer of fixed
    // length. A file with nothing after those five bytes, or one that does not unpack, gives an
    // empty body.
    uLongf size = file[1] | file[2] << 8 | file[3] << 16 | (uLongf)file[4] << 24;
    std::vector<Bytef> body(size);
    if (uncompress(body.data(), &size, file.data() + 5, file.size() - 5) != Z_OK)
        return {};
    return body;
}

void EnvironmentSaveAndLoad(benchmark::State &state)
{
    char folder[] = "/tmp/qelbench.XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    Kernel *kernel = Kernel::GetInstance();
    GameContext::Install(*kernel);
    kernel->Init(1);
    kernel->SetDataPath(String(folder));
    Game *game = Game::Create();
    game->name = "Bench";
    GameManager *manager = new GameManager();
    manager->SetGame(game, String("file:///bench/QelMain.qmk"));
    GamePlayer *player = game->GetCurrentPlayer();
    FillEnvironment(player);
    const String environment("Bench");
    manager->SaveEnvironment(player, environment);
    const std::vector<Bytef> body = ReadBody(std::string(folder) + "/Saves/Bench.qms");
    std::vector<Bytef> packed(compressBound(body.size()));
    std::vector<Bytef> unpacked(body.size());

    double environmentTime = 0.0;
    double zlibTime = 0.0;
    // An empty body means the first save could not be read back, so the run already counts as
    // failed.
    bool ok = !body.empty();
    for (auto _ : state)
    {
        auto begin = std::chrono::steady_clock::now();
        // Once ok is false, the short circuit skips the work in the remaining iterations, and the
        // failure is reported after the loop.
        ok = ok && manager->SaveEnvironment(player, environment) &&
             manager->LoadEnvironment(player, environment);
        environmentTime += Milliseconds(begin);

        begin = std::chrono::steady_clock::now();
        // Both sizes are in-out arguments: capacity going in, bytes written coming out. They must
        // be set back to the full capacity each time.
        uLongf packedSize = packed.size();
        uLongf unpackedSize = unpacked.size();
        ok = ok && compress2(packed.data(), &packedSize, body.data(), body.size(), 9) == Z_OK &&
             uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize) == Z_OK;
        zlibTime += Milliseconds(begin);
    }
    if (!ok || player->GetEnvironmentVariableCount() != kVariableCount)
        state.SkipWithError("the environment did not round-trip");
    const double iterations = (double)state.iterations();
    state.counters["environment_ms"] = environmentTime / iterations;
    state.counters["zlib_ms"] = zlibTime / iterations;
    state.counters["ratio"] = zlibTime > 0.0 ? environmentTime / zlibTime : 0.0;
    state.counters["body_bytes"] = (double)body.size();

    delete manager;
    game->Release();
    kernel->Shutdown();
    // FTW_DEPTH visits a folder's contents before the folder itself, which remove needs because it
    // deletes only empty directories. FTW_PHYS keeps the walk from following symbolic links.
    nftw(folder, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
BENCHMARK(EnvironmentSaveAndLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
