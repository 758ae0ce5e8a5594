// The pooled String against std::string on short texts: create, append, assign, compare.
// After the usual table it prints, for each operation, String's time over std::string's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "EngineCore/LowLevel/Core/String.h"

namespace
{
// Times the same four operations on both string types and reports how they compare. Each String_
// benchmark has a StdString_ twin with the same inputs and loop. RatioReporter stores the times
// under the benchmark names, and main has it divide the pairs once the runs are over, so a renamed
// benchmark loses its ratio line.
const char *const kShortTexts[] = {"Wall", "Player01", "Resources/", "onEnterFrame", "Camera.Main"};
// Must match the number of texts above: it is the modulus of the index, so a larger value would
// read past the array.
const int kTextCount = 5;

void String_Create(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
    {
        String s(kShortTexts[i++ % kTextCount]);
        benchmark::DoNotOptimize(s.GetData());
    }
}
BENCHMARK(String_Create);

void StdString_Create(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
    {
        std::string s(kShortTexts[i++ % kTextCount]);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(StdString_Create);

// A short name built from pieces, as paths and keys are.
void String_Append(benchmark::State &state)
{
    for (auto _ : state)
    {
        // Ends as "HUD.Menu.Btn", 12 characters. Construction and destruction are timed along with
        // the three appends.
        String s("HUD.");
        s.AppendText("Menu");
        s.AppendChar('.');
        s.AppendText("Btn");
        benchmark::DoNotOptimize(s.GetData());
    }
}
BENCHMARK(String_Append);

void StdString_Append(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::string s("HUD.");
        s.append("Menu");
        s.push_back('.');
        s.append("Btn");
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(StdString_Append);

void String_Assign(benchmark::State &state)
{
    // Lives outside the loop, so each iteration replaces the text of an existing string instead of
    // creating one.
    String s;
    int i = 0;
    for (auto _ : state)
    {
        s.AssignText(kShortTexts[i++ % kTextCount]);
        benchmark::DoNotOptimize(s.GetData());
    }
}
BENCHMARK(String_Assign);

void StdString_Assign(benchmark::State &state)
{
    std::string s;
    int i = 0;
    for (auto _ : state)
    {
        s.assign(kShortTexts[i++ % kTextCount]);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(StdString_Assign);

void String_Compare(benchmark::State &state)
{
    String texts[kTextCount];
    for (int i = 0; i < kTextCount; ++i)
        texts[i].AssignText(kShortTexts[i]);
    // Equals the second text only; the other four differ from it at the first character, so one
    // compare in five runs to the end.
    const String probe("Player01");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(texts[i++ % kTextCount].Compare(probe, true));
}
BENCHMARK(String_Compare);

void StdString_Compare(benchmark::State &state)
{
    std::string texts[kTextCount];
    for (int i = 0; i < kTextCount; ++i)
        texts[i].assign(kShortTexts[i]);
    const std::string probe("Player01");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(texts[i++ % kTextCount].compare(probe));
}
BENCHMARK(StdString_Compare);

// Keeps the console output and remembers each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Skips failed runs and aggregates such as means. With repetitions, the last one
        // overwrites the earlier times under the same name.
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void PrintRatios() const
    {
        std::printf("\nString time / std::string time (below 1.00: String is faster)\n");
        for (const char *operation : {"Create", "Append", "Assign", "Compare"})
        {
            // The lookup needs the bare function name; a benchmark registered with an argument has
            // a suffix in its name and would not be found.
            const auto ours = times.find(std::string("String_") + operation);
            const auto theirs = times.find(std::string("StdString_") + operation);
            // A pair is left out when a filter dropped either half, and the last test prevents a
            // division by zero. Times of 12 and 20 print 0.60.
            if (ours != times.end() && theirs != times.end() && theirs->second > 0)
                std::printf("  %-8s %5.2f\n", operation, ours->second / theirs->second);
        }
    }

  private:
    // Real time per iteration in the run's own time unit, so both halves of a pair must be
    // registered with the same unit.
    std::map<std::string, double> times;
};
} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The reporter passed here takes the place of the default one, so the usual table appears only
    // through its base class call.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
