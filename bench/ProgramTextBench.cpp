// Generic program texts: generation plus translation to GLSL ES per key over the compile
// sweep's keys, beside Mesa's compile of the same GLSL on the headless context in the same
// run (goal: under 5% of the compile). The ratio benchmark also names the slowest key.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "HeadlessGL.h"
#include "ProgramSweepKeys.h"

namespace
{
// The flag goes with the key because it picks both the text builder and the GL shader type.
struct SweepKey
{
    u64 key;
    bool vertex;
};

struct Sweep
{
    HeadlessGL gl;
    bool open = false;
    GFXDevice *device = nullptr;
    std::vector<SweepKey> keys;
    std::vector<std::string> glsl;
};

// Opens the context and gathers the keys on the first call. `tried` is kept apart from `open` so
// that a failed opening is not repeated: later calls return the sweep with `open` still false, and
// each benchmark then skips.
Sweep &GetSweep()
{
    static Sweep sweep;
    static bool tried = false;
    if (tried)
        return sweep;
    tried = true;
    sweep.open = sweep.gl.Open();
    if (!sweep.open)
        return sweep;
    // The device is created directly, without a kernel, so the two caps are filled in here from
    // the context. The queries need that context, hence their place after Open.
    sweep.device = new GFXDevice;
    GLint units = 0, vertexUniforms = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &vertexUniforms);
    // Texture units are capped at 8: a driver reporting 32 gives 8.
    sweep.device->caps.maxTextureUnits = units > 8 ? 8 : u32(units);
    sweep.device->caps.maxVertexUniforms = u32(vertexUniforms);
    for (u64 key : ProgramSweepKeys::VertexKeys(150, 1))
        sweep.keys.push_back({key, true});
    for (u64 key : ProgramSweepKeys::FragmentKeys(150, 1))
        sweep.keys.push_back({key, false});
    return sweep;
}

// Builds the program text for the key's stage, then translates it to GLSL. Vertex texts go through
// the device object, while the fragment builder is static. Callers that keep the result copy it
// into a std::string before the next call.
const char *GenerateAndTranslate(const Sweep &sweep, const SweepKey &k)
{
    const char *text = k.vertex ? sweep.device->BuildGenericVertexProgramText(k.key)
                                : GFXDevice::BuildGenericFragmentProgramText(k.key);
    return GFXDevice::TranslateProgramTextToGLSL(k.key, text);
}

void Compile(const SweepKey &k, const std::string &glsl)
{
    const GLuint shader = glCreateShader(k.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char *source = glsl.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    // Asking for the status makes a driver that defers its work finish the compile, so the time
    // taken covers it.
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glDeleteShader(shader);
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

static void BM_GenerateAndTranslate(benchmark::State &state)
{
    Sweep &sweep = GetSweep();
    if (!sweep.open)
        return state.SkipWithError("no headless graphics device");
    for (auto _ : state)
    {
        for (const SweepKey &k : sweep.keys)
            benchmark::DoNotOptimize(GenerateAndTranslate(sweep, k));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sweep.keys.size()));
}
BENCHMARK(BM_GenerateAndTranslate)->Unit(benchmark::kMillisecond);

static void BM_MesaCompile(benchmark::State &state)
{
    Sweep &sweep = GetSweep();
    if (!sweep.open)
        return state.SkipWithError("no headless graphics device");
    std::vector<std::string> glsl;
    // The texts are made ahead of the loop, so the loop times the compile alone.
    for (const SweepKey &k : sweep.keys)
        glsl.push_back(GenerateAndTranslate(sweep, k));
    for (auto _ : state)
    {
        for (size_t i = 0; i < sweep.keys.size(); ++i)
            Compile(sweep.keys[i], glsl[i]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sweep.keys.size()));
}
BENCHMARK(BM_MesaCompile)->Unit(benchmark::kMillisecond);

// Per key, the best of a few runs of each; reports the sweep's ratio of generation plus
// translation to compile, and the key slowest to generate and translate.
static void BM_RatioAndSlowestKey(benchmark::State &state)
{
    Sweep &sweep = GetSweep();
    if (!sweep.open)
        return state.SkipWithError("no headless graphics device");
    double textTotal = 0, compileTotal = 0, slowest = 0;
    SweepKey slowestKey = {0, true};
    for (auto _ : state)
    {
        // Starts the sums afresh, so the counters describe one whole pass over the keys.
        textTotal = compileTotal = slowest = 0;
        for (const SweepKey &k : sweep.keys)
        {
            // Times are in seconds; 1e9 is a start value that the first run replaces. Keeping the
            // smallest of five runs drops delays from outside, such as the scheduler.
            double text = 1e9, compile = 1e9;
            for (int run = 0; run < 5; ++run)
            {
                auto start = std::chrono::steady_clock::now();
                const char *translated = GenerateAndTranslate(sweep, k);
                const double t = Seconds(start);
                // The copy is made between the two timed spans, so it counts towards neither.
                const std::string glsl = translated;
                text = t < text ? t : text;
                start = std::chrono::steady_clock::now();
                Compile(k, glsl);
                const double c = Seconds(start);
                compile = c < compile ? c : compile;
            }
            textTotal += text;
            compileTotal += compile;
            if (text > slowest)
            {
                slowest = text;
                slowestKey = k;
            }
        }
    }
    const double keys = double(sweep.keys.size());
    // Seconds per key times 1e6 gives microseconds: 0.002 s over 100 keys is 20.
    state.counters["text_us_per_key"] = textTotal / keys * 1e6;
    state.counters["compile_us_per_key"] = compileTotal / keys * 1e6;
    // A text total of 0.01 s against 0.25 s of compiling gives 4, within the goal of 5.
    state.counters["text_percent_of_compile"] = 100.0 * textTotal / compileTotal;
    state.counters["slowest_key_us"] = slowest * 1e6;
    char label[64];
    // The 64-bit key is printed as two zero-padded halves: high half 1 and low half 2 read
    // 0x0000000100000002.
    std::snprintf(label, sizeof(label), "slowest: %s 0x%08x%08x", slowestKey.vertex ? "vertex" : "fragment",
                  u32(slowestKey.key >> 32), u32(slowestKey.key));
    state.SetLabel(label);
}
// One iteration is enough, since the body already repeats each key five times.
BENCHMARK(BM_RatioAndSlowestKey)->Unit(benchmark::kMillisecond)->Iterations(1);
