// The script package "debug" from a Lua loop that the engine runs in an AI handler, on the
// headless device: debug.getCompiledShaderList with 50 and with 200 programs in the device's
// caches (µs per call; the cost must grow linearly with the programs, so the cost per
// program stays flat).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "HeadlessSceneSupport.h"
#include "ScriptBenchSupport.h"

namespace
{
// Fills the generic caches with `count` programs, half vertex and half fragment, under one
// compiled shader: the list reads only the keys.
void FillCaches(GFXDevice *device, u32 count, s32 shader)
{
    device->genericVertexPrograms.Clear(false);
    device->genericFragmentPrograms.Clear(false);
    for (u32 i = 0; i < count; ++i)
    {
        const ProgramKey key = (ProgramKey(i) << 32) | (0x400u + i);
        (i % 2 ? device->genericFragmentPrograms : device->genericVertexPrograms).Add(key, {shader, 0});
    }
}

void BM_DebugCompiledShaderList(benchmark::State &state)
{
    ScriptBench bench;
    GFXDevice *device = nullptr;
    GFXShaderEntry compiled = {0, 0};
    if (bench.Start({AIScriptAPI::GetDebugPackage()}))
        device = StartHeadlessDevice(64, 32);
    // The caches hold only the programs of the run: none of the device's own.
    if (device)
        device->DestroyAllShaders();
    if (!device || !device->CompileVertexShader(compiled, "void main ( ) { gl_Position = vec4 ( 0.0 ); }"))
        state.SkipWithError("no headless device");
    const long calls = 2000;
    for (auto _ : state)
    {
        double perCall[2] = {0, 0};
        int which = 0;
        for (u32 programs : {50u, 200u})
        {
            FillCaches(device, programs, compiled.shader);
            const String list = device->GetCompiledShaderList(false);
            if (list.GetCharCount() != programs * 22 - 1)
                state.SkipWithError("the list does not hold the programs");
            const double best = bench.Best("for i = 1, " + std::to_string(calls) +
                                           " do local s = debug.getCompiledShaderList ( ) end");
            perCall[which++] = best * 1e6 / calls;
        }
        state.SetIterationTime(perCall[1] * 1e-6);
        std::printf("debug.getCompiledShaderList: %.2f us per call with 50 programs, %.2f us with 200; per "
                    "program %.3f and %.3f us, ratio %.2f (goal: linear, a flat cost per program)\n",
                    perCall[0], perCall[1], perCall[0] / 50, perCall[1] / 200,
                    perCall[0] > 0 ? (perCall[1] / 200) / (perCall[0] / 50) : 0.0);
    }
    if (device)
    {
        // The shader is deleted once, by the cache that made it.
        FillCaches(device, 1, compiled.shader);
    }
    bench.Stop();
    PlatformEvents::Shutdown();
}
} // namespace

BENCHMARK(BM_DebugCompiledShaderList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
