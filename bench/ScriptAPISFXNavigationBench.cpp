// The script packages "sfx" and "navigation" from Lua loops that the engine runs in an AI
// handler: sfx.getParticleEmitterAliveParticlePositionAt over every living particle of one
// emitter, and navigation.getNodeTranslation over every node of a scene's navigation mesh,
// each with 100 and with 10,000 particles or nodes, in ns per call beside a bare C function
// taking the same three arguments and pushing three numbers in the same Lua state and run.
// Goal: the cost per call flat within 25% across the sizes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "ScriptBenchSupport.h"

namespace
{
// The two sizes live side by side, so that their runs can take turns: emitters 0 and 1 of
// one object, and two scenes.
const long kSizes[2] = {100, 10000};

struct World
{
    Object *effects = nullptr;
    Scene *scenes[2] = {nullptr, nullptr};
};

World &Bench()
{
    static World world;
    return world;
}

int PushEffects(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().effects);
    return 1;
}

// scene ( n ): a handle on scene n (0 or 1).
int PushScene(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleScene, Bench().scenes[lua_tonumber(L, 1) != 0 ? 1 : 0]);
    return 1;
}

// Reads a handle and two numbers and pushes three numbers.
int Bare(lua_State *L)
{
    const f32 a = lua_tonumber(L, 2), b = lua_tonumber(L, 3);
    lua_pushnumber(L, lua_touserdata(L, 1) ? a : 0.0f);
    lua_pushnumber(L, b);
    lua_pushnumber(L, a + b);
    return 3;
}

bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetSFXPackage(), AIScriptAPI::GetNavigationPackage()}))
        return false;
    Bench().effects = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeSfx, 0);
    for (Scene *&scene : Bench().scenes)
        if (!(scene = WorldContext::Get().sceneFactory->NewScene(nullptr)))
            return false;
    if (!Bench().effects)
        return false;
    lua_State *L = bench.GetLuaState();
    lua_register(L, "effects", PushEffects);
    lua_register(L, "scene", PushScene);
    lua_register(L, "bare", Bare);
    return true;
}

void Stop(ScriptBench &bench)
{
    if (Bench().effects)
    {
        Bench().effects->DestroyAttributes(Object::kAttributeSfx, false);
        Bench().effects->Release();
    }
    for (Scene *scene : Bench().scenes)
    {
        if (scene)
        {
            scene->Clear();
            scene->Release();
        }
    }
    Bench() = World();
    bench.Stop();
}

// Gives the effects object one more emitter holding `count` still living particles (filled
// at once, simulated on this thread, never updated again); false when it does not.
bool AddEmitter(u16 count)
{
    ObjectSfxAttributes *sfx =
        static_cast<ObjectSfxAttributes *>(Bench().effects->GetAttribute(Object::kKindSfx));
    GFXParticleSystem *system = static_cast<GFXParticleSystem *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceParticleSystem));
    if (!sfx || !system)
        return false;
    system->maxParticles = count;
    system->initialFill = 255;
    system->emissionRate = 0;
    system->lifeTime = 255;
    system->lifeRandomness = 0;
    system->initialSpeed = 0;
    system->systemFlags = GFXParticleSystem::kFlagAutoStart | GFXParticleSystem::kFlagMainThread;
    GFXParticleSystemInstance *emitter = sfx->AddParticleSystem(system);
    system->Release();
    if (!emitter)
        return false;
    emitter->Update(0.0f, nullptr);
    return emitter->GetLiveCount() == count;
}

// Gives the scene a navigation mesh of side x side nodes one unit apart.
bool FillMesh(Scene *scene, u32 side)
{
    SceneNavigationManager *mesh = scene->GetNavigationManager();
    if (!mesh->SetSpacing(1.0f))
        return false;
    for (u32 x = 0; x < side; ++x)
        for (u32 z = 0; z < side; ++z)
            if (!mesh->AddNode({f32(x), 0.0f, f32(z)}))
                return false;
    return mesh->Build() && mesh->GetNodeCount() == side * side;
}

// Calls in one run: each size is read in rounds until this many calls are made.
const long kCalls = 1000000;
// Runs of each loop; the sizes and the bare function take turns and the best run of each
// counts, so a load that comes and goes on a shared machine weighs on none of them alone.
const int kRuns = 9;

// The Lua loop of `call` over i = 0 .. count - 1, in rounds up to kCalls calls; `object` is
// the Lua expression of the handle h.
std::string Loop(const std::string &object, const std::string &call, long count)
{
    return "local h = " + object + " for r = 1, " + std::to_string(kCalls / count) + " do for i = 0, " +
           std::to_string(count - 1) + " do local x, y, z = " + call + " end end";
}

// Best ns per call of the package's loop and of the bare function's for each size, taking
// turns; prints them with the ratio of the larger size's cost to the smaller's.
void Measure(benchmark::State &state, ScriptBench &bench, const char *what, const std::string (&calls)[2],
             const std::string (&bare)[2])
{
    double best[2][2] = {{1e30, 1e30}, {1e30, 1e30}};
    for (int run = 0; run < kRuns; ++run)
    {
        for (int size = 0; size < 2; ++size)
        {
            const double perCall = 1e9 / double(kCalls / kSizes[size] * kSizes[size]);
            const double package = bench.Run(calls[size]) * perCall;
            const double plain = bench.Run(bare[size]) * perCall;
            if (package < 0 || plain < 0)
            {
                state.SkipWithError("a loop failed");
                return;
            }
            best[size][0] = package < best[size][0] ? package : best[size][0];
            best[size][1] = plain < best[size][1] ? plain : best[size][1];
        }
    }
    state.SetIterationTime(best[1][0] * double(kCalls) * 1e-9);
    for (int size = 0; size < 2; ++size)
        std::printf("%s, %ld: %.1f ns per call, bare C function %.1f ns\n", what, kSizes[size], best[size][0],
                    best[size][1]);
    std::printf("%s: %ld against %ld, ratio %.2f (goal: within 25%%)\n", what, kSizes[1], kSizes[0],
                best[1][0] / best[0][0]);
}

void BM_AliveParticlePosition(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench) || !AddEmitter(u16(kSizes[0])) || !AddEmitter(u16(kSizes[1])))
    {
        state.SkipWithError("the game or its emitters could not start");
        Stop(bench);
        return;
    }
    std::string calls[2], bare[2];
    for (int size = 0; size < 2; ++size)
    {
        const std::string emitter = std::to_string(size);
        calls[size] =
            Loop("effects ( )", "sfx.getParticleEmitterAliveParticlePositionAt ( h, " + emitter + ", i )",
                 kSizes[size]);
        bare[size] = Loop("effects ( )", "bare ( h, " + emitter + ", i )", kSizes[size]);
    }
    for (auto _ : state)
        Measure(state, bench, "sfx.getParticleEmitterAliveParticlePositionAt", calls, bare);
    Stop(bench);
}

void BM_NodeTranslation(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench) || !FillMesh(Bench().scenes[0], 10) || !FillMesh(Bench().scenes[1], 100))
    {
        state.SkipWithError("the game or its navigation meshes could not start");
        Stop(bench);
        return;
    }
    std::string calls[2], bare[2];
    for (int size = 0; size < 2; ++size)
    {
        const std::string scene = "scene ( " + std::to_string(size) + " )";
        calls[size] = Loop(scene, "navigation.getNodeTranslation ( h, i )", kSizes[size]);
        bare[size] = Loop(scene, "bare ( h, i, 0 )", kSizes[size]);
    }
    for (auto _ : state)
        Measure(state, bench, "navigation.getNodeTranslation", calls, bare);
    Stop(bench);
}
} // namespace

BENCHMARK(BM_AliveParticlePosition)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_NodeTranslation)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
