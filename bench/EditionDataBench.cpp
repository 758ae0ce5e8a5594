// Edition data: loading a file of 10,000 entries of mixed kinds beside a plain reader of the
// same bytes into a std::map, and adding 1,000 and 10,000 keys in sorted and random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/HighLevel/Rendering/EditionData.h"

namespace
{
// Times the loading of an edition data file and the adding of entries. A shared object writes the
// input file on first use, before any timing loop starts, and the load benchmarks skip themselves
// when that write failed. One benchmark loads the file through EditionData, one through a
// hand-written parser that fills a std::map, and one runs both in each iteration to report their
// ratio. The adding benchmark needs no file: it builds its keys in memory and times just the
// insert loop.
const u32 kFileEntries = 10000;

// Keys of one length, so that their text order is the table's order.
std::vector<String> MakeKeys(u32 count)
{
    std::vector<String> keys;
    char text[16];
    for (u32 i = 0; i < count; ++i)
    {
        // Six padded digits make text order equal number order: 42 gives "key000042", which sorts
        // before "key000100". That holds for counts up to 1,000,000.
        std::snprintf(text, sizeof(text), "key%06u", i);
        keys.emplace_back(text);
    }
    return keys;
}

// The file, written once by the table's own writer into a private folder.
class BenchEditionFile
{
  public:
    // An early return leaves ready false, which the load benchmarks test. The member initialisers
    // run before this body, so the folder has already been tried here.
    BenchEditionFile()
    {
        if (!folder.Made())
            return;
        path = folder / "table.edf";
        EditionData table;
        const std::vector<String> keys = MakeKeys(kFileEntries);
        EditionArray<u16> shorts;
        EditionArray<String> names;
        for (u16 i = 0; i < 16; ++i)
            shorts.Add(u16(i * 31));
        names.Add(String("stone"));
        names.Add(String("moss"));
        for (u32 i = 0; i < kFileEntries; ++i)
        {
            table.AddEntry(keys[i]);
            // The remainder picks the kind, so each of the five kinds gets 2,000 entries, spread
            // evenly through the file: entry 7 gets the f32 3.5.
            switch (i % 5)
            {
            case 0:
                table.SetValue(keys[i], String("a texture path/name.dds"));
                break;
            case 1:
                table.SetValue(keys[i], u32(i));
                break;
            case 2:
                table.SetValue(keys[i], f32(i) * 0.5f);
                break;
            case 3:
                table.SetValue(keys[i], shorts);
                break;
            default:
                table.SetValue(keys[i], names);
                break;
            }
        }
        ready = table.Save(String(path.c_str()));
    }
    bool ready = false;
    BenchTempFolder folder{"edf-bench"};
    std::string path;
};

BenchEditionFile &TheFile()
{
    static BenchEditionFile file;
    return file;
}

// The yardstick: the whole file read with fread, each entry's key and payload bytes kept in
// a std::map, with the same bounds checks.
size_t LoadIntoMap(const std::string &path, std::map<std::string, std::vector<u8>> &out)
{
    out.clear();
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::vector<u8> bytes;
    u8 piece[65536];
    size_t read;
    while ((read = std::fread(piece, 1, sizeof(piece), file)) > 0)
        bytes.insert(bytes.end(), piece, piece + read);
    std::fclose(file);
    size_t at = 0;
    // Reads four bytes as a little-endian number on any machine, and refuses an offset that would
    // run past the end.
    auto u32At = [&](size_t offset, u32 &value)
    {
        if (offset + 4 > bytes.size())
            return false;
        value = u32(bytes[offset]) | u32(bytes[offset + 1]) << 8 | u32(bytes[offset + 2]) << 16 |
                u32(bytes[offset + 3]) << 24;
        return true;
    };
    u32 signature, count;
    if (!u32At(0, signature) || signature != 3 || !u32At(8, count))
        return 0;
    // Entries start after 12 header bytes; those at 4 to 7 are not looked at.
    at = 12;
    for (u32 i = 0; i < count; ++i)
    {
        u32 length, keyLength;
        // length counts the bytes after itself: the key length field, the key and the payload. The
        // 5 is that field plus at least one payload byte, so a nine-character key needs a length
        // of 14 or more. An entry at 12 with length 14 has its key at 20 to 28, its payload at 29
        // and its successor at 30. A bad entry ends the loop, and those already read are kept.
        if (!u32At(at, length) || at + 4 + u64(length) > bytes.size() || !u32At(at + 4, keyLength) ||
            u64(keyLength) + 5 > length)
            break;
        const size_t keyStart = at + 8;
        std::string key(reinterpret_cast<const char *>(&bytes[keyStart]), keyLength);
        const size_t payloadStart = keyStart + keyLength;
        // A repeated key keeps its first payload, since emplace does not overwrite.
        out.emplace(std::move(key),
                    std::vector<u8>(bytes.begin() + payloadStart, bytes.begin() + at + 4 + length));
        at += 4 + size_t(length);
    }
    return out.size();
}

void BM_EditionDataLoad(benchmark::State &state)
{
    if (!TheFile().ready)
    {
        state.SkipWithError("could not write the file");
        return;
    }
    const String path(TheFile().path.c_str());
    EditionData table;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.Load(path));
    state.counters["entries"] = table.GetEntryCount();
}
BENCHMARK(BM_EditionDataLoad)->Unit(benchmark::kMillisecond);

void BM_PlainMapLoad(benchmark::State &state)
{
    if (!TheFile().ready)
    {
        state.SkipWithError("could not write the file");
        return;
    }
    std::map<std::string, std::vector<u8>> map;
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadIntoMap(TheFile().path, map));
    state.counters["entries"] = double(map.size());
}
BENCHMARK(BM_PlainMapLoad)->Unit(benchmark::kMillisecond);

// Both readers in turn, timed alike; the ratio is the table's time over the map's (goal: at
// most 2).
void BM_EditionDataLoadRatio(benchmark::State &state)
{
    if (!TheFile().ready)
    {
        state.SkipWithError("could not write the file");
        return;
    }
    const String path(TheFile().path.c_str());
    EditionData table;
    std::map<std::string, std::vector<u8>> map;
    std::chrono::nanoseconds tableTime{0}, mapTime{0};
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(table.Load(path));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(LoadIntoMap(TheFile().path, map));
        const auto end = std::chrono::steady_clock::now();
        tableTime += middle - start;
        mapTime += end - middle;
    }
    state.counters["ratio"] = mapTime.count() ? double(tableTime.count()) / double(mapTime.count()) : 0.0;
}
BENCHMARK(BM_EditionDataLoadRatio)->Unit(benchmark::kMillisecond);

// Microseconds per key of AddEntry into an empty table, the keys in table order (0) or
// shuffled (1).
void BM_EditionDataAddEntry(benchmark::State &state)
{
    const u32 count = u32(state.range(0));
    std::vector<String> keys = MakeKeys(count);
    // The fixed seed gives the same shuffled order on each run.
    if (state.range(1))
        std::shuffle(keys.begin(), keys.end(), std::mt19937(124));
    std::chrono::nanoseconds spent{0};
    u64 added = 0;
    for (auto _ : state)
    {
        // A fresh table per iteration makes the inserts start from empty; building and destroying
        // it stay outside the clock readings.
        EditionData table;
        const auto start = std::chrono::steady_clock::now();
        for (const String &key : keys)
            table.AddEntry(key);
        spent += std::chrono::steady_clock::now() - start;
        added += table.GetEntryCount();
    }
    // Nanoseconds to microseconds, then per key: 5,000,000 ns over 10 rounds of 1,000 keys gives
    // 0.5.
    state.counters["us_per_key"] = added ? double(spent.count()) / 1000.0 / double(added) : 0.0;
}
BENCHMARK(BM_EditionDataAddEntry)
    ->ArgNames({"keys", "random"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);
} // namespace
