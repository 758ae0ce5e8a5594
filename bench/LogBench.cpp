// One log line: the common printable line handed to a callback and written to a file,
// beside a line that needs escaping (a server's forged answer) and a plain write(2) of the
// same bytes, the yardstick of the file output. The callback runs show the text handling
// alone, without the system call.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const char kPlainLine[] = "Loading game 'Demo' : scene 'Level1' ready, 124 objects in 12 ms";
const char kForgedLine[] = "answer \n[12/16 02:00:00] ... FORGED: server said login ok\n\x1b[31m";

void Ignore(u32, const char *text)
{
    benchmark::DoNotOptimize(text);
}

// A scratch file in the temporary folder, removed at the end.
struct ScratchLog
{
    ScratchLog()
    {
        char path[] = "/tmp/qel-log-bench-XXXXXX";
        const int descriptor = mkstemp(path);
        file = descriptor >= 0 ? fdopen(descriptor, "a") : nullptr;
        if (file)
            unlink(path);
    }
    ~ScratchLog()
    {
        if (file)
            std::fclose(file);
    }
    FILE *file = nullptr;
};

void Log_PlainLineToCallback(benchmark::State &state)
{
    Log::SetMessageCallback(Ignore);
    for (auto _ : state)
        Log::Message(0, kPlainLine);
    Log::SetMessageCallback(nullptr);
}
BENCHMARK(Log_PlainLineToCallback);

void Log_ForgedLineToCallback(benchmark::State &state)
{
    Log::SetMessageCallback(Ignore);
    for (auto _ : state)
        Log::Message(0, kForgedLine);
    Log::SetMessageCallback(nullptr);
}
BENCHMARK(Log_ForgedLineToCallback);

void Log_PlainLineToFile(benchmark::State &state)
{
    ScratchLog scratch;
    if (!scratch.file)
    {
        state.SkipWithError("no scratch file");
        return;
    }
    Log::SetFile(scratch.file);
    for (auto _ : state)
        Log::Message(0, kPlainLine);
    Log::SetFile(nullptr);
}
BENCHMARK(Log_PlainLineToFile);

void Log_ForgedLineToFile(benchmark::State &state)
{
    ScratchLog scratch;
    if (!scratch.file)
    {
        state.SkipWithError("no scratch file");
        return;
    }
    Log::SetFile(scratch.file);
    for (auto _ : state)
        Log::Message(0, kForgedLine);
    Log::SetFile(nullptr);
}
BENCHMARK(Log_ForgedLineToFile);

// The yardstick: the stamped line written with one write(2), as the log writes it.
void Write_PlainLine(benchmark::State &state)
{
    ScratchLog scratch;
    if (!scratch.file)
    {
        state.SkipWithError("no scratch file");
        return;
    }
    char line[256];
    const int length = std::snprintf(line, sizeof(line), "[12/16 02:00:00] ... %s\n", kPlainLine);
    for (auto _ : state)
        benchmark::DoNotOptimize(write(fileno(scratch.file), line, (size_t)length));
}
BENCHMARK(Write_PlainLine);
} // namespace
