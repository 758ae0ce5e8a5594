// Reading a 100 MiB file whole through File against a plain fread of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchTempFolder.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// Compares reading a 100 MiB file through File with reading it through fopen, malloc and fread.
// Both benchmarks share one file of generated bytes, written on first use before the timing
// starts, and skip themselves if it could not be made. Each iteration opens the file anew, reads
// it whole and gives everything back, so allocation and release count in both times.
const u32 kFileSize = 100u << 20;

// The file lives in a private temporary folder for the whole run and is removed at exit.
class BenchFile
{
  public:
    BenchFile()
    {
        if (!folder.Made())
            return;
        path = folder / "file.bin";
        std::vector<u8> piece(1u << 20);
        u32 state = 0x9E3779B9u;
        FILE *file = std::fopen(path.c_str(), "wb");
        if (!file)
            return;
        // The file size is a whole number of 1 MiB pieces, so 100 rounds end exactly on it.
        for (u32 written = 0; written < kFileSize; written += (u32)piece.size())
        {
            for (u8 &b : piece)
            {
                // The state carries over from piece to piece, and unsigned overflow simply wraps.
                // The top byte is used because the low bits of such a generator repeat after short
                // periods.
                state = state * 1664525u + 1013904223u;
                b = (u8)(state >> 24);
            }
            std::fwrite(piece.data(), 1, piece.size(), file);
        }
        // Closing flushes what is still buffered, so an error there leaves ready false.
        ready = std::fclose(file) == 0;
    }
    bool ready = false;
    BenchTempFolder folder{"file-bench"};
    std::string path;
};

BenchFile &TheFile()
{
    static BenchFile file;
    return file;
}

void BM_FileOpenForRead(benchmark::State &state)
{
    BenchFile &source = TheFile();
    if (!source.ready)
    {
        state.SkipWithError("could not create the file");
        return;
    }
    for (auto _ : state)
    {
        File file;
        // The size check makes a short read an error instead of a flattering time.
        if (!file.OpenForRead(source.path.c_str(), true, " ", true, 0, false) || file.GetSize() != kFileSize)
        {
            state.SkipWithError("File::OpenForRead failed");
            break;
        }
        benchmark::DoNotOptimize(file.GetData()[kFileSize - 1]);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kFileSize);
}
BENCHMARK(BM_FileOpenForRead)->Unit(benchmark::kMillisecond);

void BM_PlainFread(benchmark::State &state)
{
    BenchFile &source = TheFile();
    if (!source.ready)
    {
        state.SkipWithError("could not create the file");
        return;
    }
    for (auto _ : state)
    {
        FILE *file = std::fopen(source.path.c_str(), "rb");
        u8 *bytes = (u8 *)std::malloc(kFileSize);
        // A failed open or allocation counts as zero bytes read, so one test below covers these
        // and a short read.
        size_t read = file && bytes ? std::fread(bytes, 1, kFileSize, file) : 0;
        if (file)
            std::fclose(file);
        if (read != kFileSize)
        {
            std::free(bytes);
            state.SkipWithError("fread failed");
            break;
        }
        benchmark::DoNotOptimize(bytes[kFileSize - 1]);
        std::free(bytes);
    }
    // Turns the time into a throughput that can be compared directly with the other benchmark's.
    state.SetBytesProcessed((int64_t)state.iterations() * kFileSize);
}
BENCHMARK(BM_PlainFread)->Unit(benchmark::kMillisecond);
} // namespace
