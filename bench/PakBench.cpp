// Reading every entry of a 200 MiB pack of compressed entries, and one entry of 16 MiB,
// against plain zlib uncompress of the same blocks from memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "EngineCore/LowLevel/Core/PakFile.h"

namespace
{
const u32 kEntrySize = 256u << 10;
const u32 kEntryCount = 800; // 200 MiB of contents
const u32 kLargeEntrySize = 16u << 20;

// Text-like contents that compress about fourfold, different for every entry.
void Generate(u32 index, u32 size, std::vector<u8> &bytes)
{
    static const char *const words[] = {"vertex ", "normal ", "texcoord ", "material ",
                                        "bone ",   "weight ", "\n"};
    bytes.clear();
    u32 state = 0x9E3779B9u ^ (index * 2654435761u);
    while (bytes.size() < size)
    {
        state = state * 1664525u + 1013904223u;
        const char *word = words[(state >> 24) % 7];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
        if ((state >> 8) % 3 == 0)
        {
            char number[16];
            int length = std::snprintf(number, sizeof(number), "%u ", (state >> 12) % 100000);
            bytes.insert(bytes.end(), number, number + length);
        }
    }
    bytes.resize(size);
}

// Sixteen symbols in random order: zlib gets them down to about half (Huffman codes alone),
// so the stored block is large next to the work of inflating it, as with binary resources.
void GenerateDense(u32 index, u32 size, std::vector<u8> &bytes)
{
    bytes.resize(size);
    u32 state = 0x2545F491u ^ index;
    for (u8 &b : bytes)
    {
        state = state * 1664525u + 1013904223u;
        b = (u8)('a' + ((state >> 20) & 15));
    }
}

int RemoveEntry(const char *entry, const struct stat *, int, struct FTW *)
{
    std::remove(entry);
    return 0;
}

// The pack, built once by the engine's writer in a private temporary folder (also the
// writer's work directory), and the same compressed blocks in memory.
class BenchPack
{
  public:
    BenchPack(u32 entryCount, u32 entrySize, void (*generate)(u32, u32, std::vector<u8> &))
        : entrySize(entrySize)
    {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qelpakbench.XXXXXX";
        if (!mkdtemp(&pattern[0]))
            return;
        folder = pattern;
        setenv("HOME", folder.c_str(), 1);

        PakFile writer;
        writer.SetPath(String("bench"));
        std::vector<u8> bytes;
        for (u32 i = 0; i < entryCount; ++i)
        {
            generate(i, entrySize, bytes);
            Buffer source;
            source.Append((u32)bytes.size(), bytes.data());
            String path;
            path.Format("Resources/Meshes/mesh%04u.msh", i);
            writer.AddSourceData(path, source, false);
            paths.push_back(path);
        }
        String output(folder.c_str());
        if (!writer.Build(String(), output, false, true))
            return;
        const std::string packPath = folder + "/bench.qmk";
        ready = reader.Open(String(packPath.c_str()), false, nullptr, String("gam"), 0, nullptr, false);
        reader.SetEnabled(ready);

        // The zlib blocks the writer stored, unscrambled, for the plain zlib yardstick.
        Buffer file;
        ready = ready && file.LoadFile(packPath.c_str(), 0, 0);
        if (!ready)
            return;
        const u8 *header = file.GetData();
        const u32 indexEnd = header[21] | (header[22] << 8) | (header[23] << 16) | ((u32)header[24] << 24);
        const u32 key = reader.GetKey();
        for (u32 i = 0; i < reader.GetEntryCount(); ++i)
        {
            const PakEntry *entry = reader.GetEntryAt(i);
            const u8 *stored = file.GetData() + indexEnd + entry->offset;
            std::vector<u8> block(stored, stored + entry->storedSize);
            for (size_t b = 0; b < block.size(); ++b)
                block[b] ^= (u8)(key >> (8 * (b & 3)));
            blocks.push_back(block);
        }
    }
    ~BenchPack()
    {
        reader.Close();
        if (!folder.empty())
            nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    bool ready = false;
    u32 entrySize;
    std::string folder;
    std::vector<String> paths;
    std::vector<std::vector<u8>> blocks;
    PakFile reader;
};

BenchPack &ThePack()
{
    static BenchPack pack(kEntryCount, kEntrySize, Generate);
    return pack;
}

BenchPack &TheLargePack()
{
    static BenchPack pack(1, kLargeEntrySize, GenerateDense);
    return pack;
}

void BM_PakReadEveryEntry(benchmark::State &state)
{
    BenchPack &pack = ThePack();
    if (!pack.ready)
    {
        state.SkipWithError("pack not built");
        return;
    }
    Buffer out;
    for (auto _ : state)
    {
        for (const String &path : pack.paths)
        {
            u32 size = 0;
            if (!pack.reader.OpenFile(path, out, &size, 0, 0) || out.GetSize() != kEntrySize)
            {
                state.SkipWithError("entry read failed");
                return;
            }
            benchmark::DoNotOptimize(out.GetData());
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntrySize * kEntryCount);
}
BENCHMARK(BM_PakReadEveryEntry)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ZlibUncompressSameBlocks(benchmark::State &state)
{
    BenchPack &pack = ThePack();
    if (!pack.ready)
    {
        state.SkipWithError("pack not built");
        return;
    }
    std::vector<u8> out(kEntrySize + 1);
    for (auto _ : state)
    {
        for (const std::vector<u8> &block : pack.blocks)
        {
            uLongf size = (uLongf)out.size();
            if (uncompress(out.data(), &size, block.data(), (uLong)block.size()) != Z_OK ||
                size != kEntrySize)
            {
                state.SkipWithError("uncompress failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntrySize * kEntryCount);
}
BENCHMARK(BM_ZlibUncompressSameBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The figure the goal is stated in: OpenFile of one 16 MiB entry (read, unscramble, check,
// inflate) over zlib's uncompress of the same block from memory, best of fifteen each,
// taken in turns. Both write into an output block they keep from run to run.
void BM_LargeEntryRatioToZlib(benchmark::State &state)
{
    BenchPack &pack = TheLargePack();
    if (!pack.ready)
    {
        state.SkipWithError("pack not built");
        return;
    }
    typedef std::chrono::steady_clock Clock;
    Buffer out;
    std::vector<u8> plain(kLargeEntrySize + 1);
    double ratio = 0.0;
    for (auto _ : state)
    {
        double packBest = 1e9, zlibBest = 1e9;
        for (int run = 0; run < 15; ++run)
        {
            u32 size = 0;
            const Clock::time_point t0 = Clock::now();
            const bool read = pack.reader.OpenFile(pack.paths[0], out, &size, 0, 0);
            const Clock::time_point t1 = Clock::now();
            uLongf produced = (uLongf)plain.size();
            const int inflated =
                uncompress(plain.data(), &produced, pack.blocks[0].data(), (uLong)pack.blocks[0].size());
            const Clock::time_point t2 = Clock::now();
            if (!read || out.GetSize() != kLargeEntrySize || inflated != Z_OK || produced != kLargeEntrySize)
            {
                state.SkipWithError("entry read failed");
                return;
            }
            packBest = std::min(packBest, std::chrono::duration<double>(t1 - t0).count());
            zlibBest = std::min(zlibBest, std::chrono::duration<double>(t2 - t1).count());
        }
        ratio = packBest / zlibBest;
        state.counters["pack_ms"] = packBest * 1e3;
        state.counters["zlib_ms"] = zlibBest * 1e3;
    }
    state.counters["pack_vs_zlib"] = ratio;
    printf("16 MiB entry read: %.3fx the time of zlib uncompress (goal <= 1.05x)\n", ratio);
}
BENCHMARK(BM_LargeEntryRatioToZlib)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
