// The script VM beside two stock interpreters on the same Lua programs (bench/lua/*.lua):
// luarun (the engine's VM with its base and string libraries), Debian's lua5.1 and LuaJIT's
// interpreter (`luajit -joff`), each run as a process of its own. A program's time is the
// median of several runs of the child's user + system CPU time, which another process on the
// same cores disturbs less than wall time; every child runs on the core the benchmark started
// on, since the cores of a shared machine differ in speed from moment to moment (a program's
// times otherwise spread by half); its peak memory is the child's largest resident size. Prints each
// program's ratios and their geometric means (ratio < 1: the VM is faster). An interpreter that is not
// installed is left out of the table, with a note. Environment: QEL_LUA_BENCH_RUNS (runs per program and
// interpreter, 5 by default).
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

namespace
{
// Each program runs unchanged on Lua 5.0, 5.1 and LuaJIT: base and string libraries only.
const char *const kPrograms[] = {"array",      "fib",      "floatloop", "strtable",  "methods", "strbuild",
                                 "coroutines", "closures", "gsub",      "aihandler", "bighash"};
constexpr int kProgramCount = int(sizeof(kPrograms) / sizeof(kPrograms[0]));

enum Interpreter
{
    kOurs,
    kLua51,
    kLuaJIT,
    kInterpreterCount
};
const char *const kInterpreterNames[kInterpreterCount] = {"qel", "lua5.1", "luajit -joff"};

struct Measure
{
    double seconds = -1; // median CPU time, -1 when not measured
    long peakKB = 0;     // largest resident size among the runs
};

Measure g_results[kProgramCount][kInterpreterCount];
int g_cpu = -1; // the core every child runs on, -1 when it cannot be chosen

// The full path of `name' on PATH, empty when it is not there.
std::string FindOnPath(const char *name)
{
    const char *path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// The command line of an interpreter for `script', empty when the interpreter is missing.
std::vector<std::string> CommandFor(Interpreter which, const std::string &script)
{
    static const std::string lua51 = FindOnPath("lua5.1");
    static const std::string luajit = FindOnPath("luajit");
    switch (which)
    {
    case kOurs:
        return {QEL_LUARUN_PROGRAM, script};
    case kLua51:
        if (lua51.empty())
            return {};
        return {lua51, script};
    default:
        if (luajit.empty())
            return {};
        return {luajit, "-joff", script};
    }
}

// Runs the command once with its output thrown away; false when it cannot be started or
// does not exit with status 0.
bool RunOnce(const std::vector<std::string> &command, double &seconds, long &peakKB)
{
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        if (g_cpu >= 0)
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(g_cpu, &one);
            sched_setaffinity(0, sizeof(one), &one);
        }
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char *> argv;
        for (const std::string &part : command)
            argv.push_back(const_cast<char *>(part.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    peakKB = usage.ru_maxrss;
    return true;
}

int RunsPerProgram()
{
    const char *text = getenv("QEL_LUA_BENCH_RUNS");
    int runs = text ? atoi(text) : 5;
    return runs > 0 ? runs : 5;
}

// The median time and the peak memory of each interpreter over `runs' rounds; a round runs
// every interpreter once, so that a change in the machine's load touches them alike.
// seconds stays -1 for an interpreter that is missing or failed.
void MeasureProgram(const std::string &script, int runs, Measure *results)
{
    std::vector<std::string> commands[kInterpreterCount];
    std::vector<double> times[kInterpreterCount];
    bool failed[kInterpreterCount] = {};
    for (int which = 0; which < kInterpreterCount; which++)
    {
        commands[which] = CommandFor(Interpreter(which), script);
        results[which] = Measure();
    }
    for (int r = 0; r < runs; r++)
    {
        for (int which = 0; which < kInterpreterCount; which++)
        {
            double seconds;
            long peakKB;
            if (commands[which].empty() || failed[which])
                continue;
            if (!RunOnce(commands[which], seconds, peakKB))
            {
                failed[which] = true;
                continue;
            }
            times[which].push_back(seconds);
            results[which].peakKB = std::max(results[which].peakKB, peakKB);
        }
    }
    for (int which = 0; which < kInterpreterCount; which++)
    {
        std::vector<double> &t = times[which];
        if (failed[which] || t.empty())
            continue;
        std::sort(t.begin(), t.end());
        size_t mid = t.size() / 2;
        results[which].seconds = t.size() % 2 ? t[mid] : 0.5 * (t[mid - 1] + t[mid]);
    }
}

void BM_Program(benchmark::State &state, int program)
{
    const std::string script = std::string(QEL_LUA_BENCH_SCRIPTS) + "/" + kPrograms[program] + ".lua";
    const int runs = RunsPerProgram();
    for (auto _ : state)
    {
        MeasureProgram(script, runs, g_results[program]);
        if (g_results[program][kOurs].seconds < 0)
        {
            state.SkipWithError("the script VM failed to run the program");
            return;
        }
        state.SetIterationTime(g_results[program][kOurs].seconds);
    }
    const Measure *r = g_results[program];
    state.counters["qel_ms"] = 1000 * r[kOurs].seconds;
    state.counters["qel_peak_kb"] = double(r[kOurs].peakKB);
    if (r[kLua51].seconds > 0)
        state.counters["vs_lua51"] = r[kOurs].seconds / r[kLua51].seconds;
    if (r[kLuaJIT].seconds > 0)
        state.counters["vs_luajit"] = r[kOurs].seconds / r[kLuaJIT].seconds;
}

// The table of every program and the geometric means of the ratios.
void PrintSummary()
{
    printf("\n%-12s %10s %10s %10s %9s %9s %9s %9s\n", "program", "qel ms", "lua5.1 ms", "luajit ms",
           "vs lua5.1", "vs luajit", "qel KB", "luajit KB");
    double logSum[kInterpreterCount] = {0, 0, 0};
    int counted[kInterpreterCount] = {0, 0, 0};
    double worst = 0;
    for (int p = 0; p < kProgramCount; p++)
    {
        const Measure *r = g_results[p];
        if (r[kOurs].seconds <= 0)
            continue;
        printf("%-12s %10.1f", kPrograms[p], 1000 * r[kOurs].seconds);
        for (int which = kLua51; which < kInterpreterCount; which++)
        {
            if (r[which].seconds > 0)
                printf(" %10.1f", 1000 * r[which].seconds);
            else
                printf(" %10s", "-");
        }
        for (int which = kLua51; which < kInterpreterCount; which++)
        {
            if (r[which].seconds > 0)
            {
                double ratio = r[kOurs].seconds / r[which].seconds;
                printf(" %9.2f", ratio);
                logSum[which] += std::log(ratio);
                counted[which]++;
                if (which == kLuaJIT)
                    worst = std::max(worst, ratio);
            }
            else
                printf(" %9s", "-");
        }
        printf(" %9ld %9ld\n", r[kOurs].peakKB, r[kLuaJIT].peakKB);
    }
    for (int which = kLua51; which < kInterpreterCount; which++)
    {
        if (counted[which] > 0)
            printf("geometric mean vs %-12s %.3f\n", kInterpreterNames[which],
                   std::exp(logSum[which] / counted[which]));
        else
            printf("%s is not installed: its ratios are skipped\n", kInterpreterNames[which]);
    }
    if (counted[kLuaJIT] > 0)
        printf("largest ratio vs luajit -joff: %.2f\n", worst);
    printf("(median of %d runs, user + system CPU time of each process)\n", RunsPerProgram());
}
} // namespace

int main(int argc, char **argv)
{
    g_cpu = sched_getcpu();
    for (int p = 0; p < kProgramCount; p++)
    {
        benchmark::RegisterBenchmark((std::string("BM_Program/") + kPrograms[p]).c_str(), BM_Program, p)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
