// Reading every entry of a 200 MiB pack of compressed entries against plain zlib uncompress
// of the same blocks from memory.
#include <benchmark/benchmark.h>
#include <zlib.h>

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

// Text-like contents that compress about fourfold, different for every entry.
void Generate(u32 index, std::vector<u8> &bytes)
{
    static const char *const words[] = {"vertex ", "normal ", "texcoord ", "material ",
                                        "bone ",   "weight ", "\n"};
    bytes.clear();
    u32 state = 0x9E3779B9u ^ (index * 2654435761u);
    while (bytes.size() < kEntrySize)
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
    bytes.resize(kEntrySize);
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
    BenchPack()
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
        for (u32 i = 0; i < kEntryCount; ++i)
        {
            Generate(i, bytes);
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
    std::string folder;
    std::vector<String> paths;
    std::vector<std::vector<u8>> blocks;
    PakFile reader;
};

BenchPack &ThePack()
{
    static BenchPack pack;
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
} // namespace
