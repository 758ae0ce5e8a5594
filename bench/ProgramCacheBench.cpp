// Program creation through the device's caches on the headless device: the programs a run
// of the sample needs (the hand-written generic keys and the special keys of the 2D, text and
// effect passes) compiled from their list by CompileShaderList, against compiling the same
// GLSL texts with bare GL calls in the same run (goal: at most 1.1x, so that lookup,
// generation, translation and caching cost at most a tenth of the compile). Beside it the
// cost of a draw whose programs are cached: two key computations and three searches.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/HandWrittenProgramKeys.h"
#include "HeadlessSceneSupport.h"

namespace
{
// Special keys of the fixed passes with normalised coordinates: the 2D overlay and text
// (vertex 7; fragments 60 and 84), and the effect passes (vertices 1, 2 and 8 besides 7).
const u64 kSpecialVertexKeys[] = {1, 2, 7, 8};
const u64 kSpecialFragmentKeys[] = {0, 2, 4, 6, 12, 14, 16, 20, 28, 30, 56, 60, 62, 84, 87, 89, 93};

struct Program
{
    bool vertex;
    std::string glsl;
};

// The kernel with its device on a headless window, the list and the texts creation uses.
struct Setup
{
    bool ready = false;
    GFXDevice *device = nullptr;
    String list;
    std::vector<Program> programs;

    Setup()
    {
        // Every compile is a real one: Mesa's shader cache answers repeated texts otherwise.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        device = StartHeadlessKernel(64, 32);
        if (!device)
            return;
        std::string names;
        auto add = [&](char letter, u64 key, const char *extension, bool vertex, const char *glsl)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "%s%c%08x%08x.%s", names.empty() ? "" : " ", letter,
                          u32(key >> 32), u32(key), extension);
            names += name;
            programs.push_back({vertex, glsl});
        };
        for (u64 key : kHandWrittenVertexKeys)
            add('G', key, "vps", true, GFXDevice::GetHandWrittenVertexProgram(key));
        for (const HandWrittenFragmentKey &k : kHandWrittenFragmentKeys)
            add('G', k.key, "fps", false, GFXDevice::GetHandWrittenFragmentProgram(k.key));
        for (u64 key : kSpecialVertexKeys)
            add('S', key, "vps", true, GFXDevice::ResolveSpecialVertexProgramGLSL(key));
        for (u64 key : kSpecialFragmentKeys)
            add('S', key, "fps", false,
                GFXDevice::ResolveSpecialFragmentProgramGLSL(key, GFXSpecialProgramCaps()));
        list = String(names.c_str());
        ready = true;
    }
    ~Setup() { StopHeadlessKernel(); }
};

Setup &Get()
{
    static Setup setup;
    return setup;
}

u32 CachedPrograms(const GFXDevice &device)
{
    return device.genericVertexPrograms.keys.count + device.specialVertexPrograms.keys.count +
           device.genericFragmentPrograms.keys.count + device.specialFragmentPrograms.keys.count;
}

// Creates, compiles and checks each text, as the device's compile does; deletes them after.
void CompileBare(const std::vector<Program> &programs, std::vector<GLuint> &shaders)
{
    for (const Program &program : programs)
    {
        const GLuint shader = glCreateShader(program.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char *source = program.glsl.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        shaders.push_back(compiled ? shader : 0);
    }
}

void DeleteBare(std::vector<GLuint> &shaders)
{
    for (GLuint shader : shaders)
        glDeleteShader(shader);
    shaders.clear();
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

static void BM_CompileShaderList(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless graphics device");
    for (auto _ : state)
    {
        state.PauseTiming();
        setup.device->DestroyAllShaders();
        state.ResumeTiming();
        setup.device->CompileShaderList(setup.list);
    }
    if (CachedPrograms(*setup.device) != setup.programs.size())
        state.SkipWithError("a listed program was not created");
    state.SetItemsProcessed(state.iterations() * int64_t(setup.programs.size()));
}
BENCHMARK(BM_CompileShaderList)->Unit(benchmark::kMillisecond);

static void BM_BareGLCompile(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless graphics device");
    std::vector<GLuint> shaders;
    for (auto _ : state)
    {
        state.PauseTiming();
        DeleteBare(shaders);
        state.ResumeTiming();
        CompileBare(setup.programs, shaders);
    }
    DeleteBare(shaders);
    state.SetItemsProcessed(state.iterations() * int64_t(setup.programs.size()));
}
BENCHMARK(BM_BareGLCompile)->Unit(benchmark::kMillisecond);

// The two, alternated in one run, the best of several rounds each: ms per program and ratio.
static void BM_CreationRatio(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless graphics device");
    double device = 1e9, bare = 1e9;
    std::vector<GLuint> shaders;
    for (auto _ : state)
    {
        for (int round = 0; round < 5; ++round)
        {
            setup.device->DestroyAllShaders();
            auto start = std::chrono::steady_clock::now();
            setup.device->CompileShaderList(setup.list);
            const double d = Seconds(start);
            device = d < device ? d : device;
            DeleteBare(shaders);
            start = std::chrono::steady_clock::now();
            CompileBare(setup.programs, shaders);
            const double b = Seconds(start);
            bare = b < bare ? b : bare;
        }
    }
    DeleteBare(shaders);
    const double count = double(setup.programs.size());
    state.counters["programs"] = count;
    state.counters["device_ms_per_program"] = device / count * 1e3;
    state.counters["bare_ms_per_program"] = bare / count * 1e3;
    state.counters["ratio"] = device / bare;
}
BENCHMARK(BM_CreationRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// A draw whose programs are cached: the fragment key and its search (the material set-up's
// part), then the selection's vertex key, vertex search and linked search.
static void BM_CachedSelection(benchmark::State &state)
{
    Setup &setup = Get();
    if (!setup.ready)
        return state.SkipWithError("no headless graphics device");
    GFXDevice &device = *setup.device;
    device.vertexProgramDesc = {};
    device.fragmentProgramDesc = {};
    device.fragmentProgramDesc.effectMode = 1;
    // Caches as full as the sample's list makes them.
    device.CompileShaderList(setup.list);
    const u64 fragmentKey = device.ComputeFragmentProgramKey(device.fragmentProgramDesc);
    if (!device.CreateGenericFragmentProgram(fragmentKey) || !device.SelectProgram())
        return state.SkipWithError("the program of the descriptors cannot be made");
    for (auto _ : state)
    {
        const GFXShaderEntry *fragment = device.genericFragmentPrograms.FindValue(
            device.ComputeFragmentProgramKey(device.fragmentProgramDesc));
        benchmark::DoNotOptimize(fragment);
        benchmark::DoNotOptimize(device.SelectProgram());
    }
}
BENCHMARK(BM_CachedSelection)->Unit(benchmark::kNanosecond);
