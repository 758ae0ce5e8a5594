// The script packages "camera" and "animation" from Lua loops that the engine runs in an AI
// handler, each beside a bare C function registered in the same Lua state and timed in the
// same run (ns per call and the ratio):
// - camera.projectPoint ( c, x, y, z ) beside a function that reads the same four arguments,
//   applies one Matrix44::TransformCoord and pushes three numbers (goal: at most 3x), with
//   what the projection update that every call makes costs on its own;
// - animation.getPlaybackCursor ( a, 0 ) beside a function that reads two arguments and
//   pushes one number (goal: at most 1.5x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "HeadlessSceneSupport.h"
#include "ScriptBenchSupport.h"

namespace
{
struct Objects
{
    Object *camera = nullptr;
    Object *actor = nullptr;
};

Objects &Bench()
{
    static Objects objects;
    return objects;
}

int PushCamera(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().camera);
    return 1;
}

int PushActor(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().actor);
    return 1;
}

// Reads a handle and a point, applies one matrix with the divide and pushes the result.
int BareProject(lua_State *L)
{
    static const Matrix44 matrix = []
    {
        Matrix44 m;
        m.SetIdentity();
        m.m[11] = -1.0f;
        return m;
    }();
    const void *handle = lua_touserdata(L, 1);
    const Vector3 p = matrix.TransformCoord({lua_tonumber(L, 2), lua_tonumber(L, 3), lua_tonumber(L, 4)});
    lua_pushnumber(L, handle ? p.x : 0.0f);
    lua_pushnumber(L, p.y);
    lua_pushnumber(L, p.z);
    return 3;
}

// Reads a handle and a number and pushes one number.
int BareGet(lua_State *L)
{
    lua_pushnumber(L, lua_touserdata(L, 1) ? lua_tonumber(L, 2) : 0.0f);
    return 1;
}

bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetCameraPackage(), AIScriptAPI::GetAnimationPackage()}) ||
        !StartHeadlessDevice(64, 32))
        return false;
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    Bench().camera = factory->CreateObject(Object::kAttributeCamera, 0);
    Bench().actor = factory->CreateObject(0, 0);
    if (!Bench().camera || !Bench().actor || !Bench().actor->CreateAnimController())
        return false;
    lua_State *L = bench.GetLuaState();
    lua_register(L, "cam", PushCamera);
    lua_register(L, "actor", PushActor);
    lua_register(L, "bareProject", BareProject);
    lua_register(L, "bareGet", BareGet);
    return true;
}

void Stop(ScriptBench &bench)
{
    for (Object **object : {&Bench().camera, &Bench().actor})
    {
        if (*object)
            (*object)->Release();
        *object = nullptr;
    }
    bench.Stop();
    PlatformEvents::Shutdown();
}

const long kCalls = 1000000;

// ns per call of `call` in a loop of kCalls over the object `object` names.
double PerCall(ScriptBench &bench, const char *object, const std::string &call)
{
    return bench.Best(std::string("local h = ") + object + " ( ) for i = 1, " + std::to_string(kCalls) +
                      " do local x, y, z = " + call + " end") *
           1e9 / double(kCalls);
}

void BM_ProjectPoint(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game or the headless device could not start");
        Stop(bench);
        return;
    }
    ObjectCameraAttributes *camera =
        static_cast<ObjectCameraAttributes *>(Bench().camera->GetAttribute(Object::kKindCamera));
    for (auto _ : state)
    {
        const double project = PerCall(bench, "cam", "camera.projectPoint ( h, 1, 2, -10 )");
        const double bare = PerCall(bench, "cam", "bareProject ( h, 1, 2, -10 )");
        // The projection update alone, as each call makes it.
        double update = 1e30;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < kCalls; ++i)
                camera->UpdateProjection(0.5f, 0);
            benchmark::DoNotOptimize(camera->frustum);
            const double ns =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e9 /
                kCalls;
            update = ns < update ? ns : update;
        }
        state.SetIterationTime(project * double(kCalls) * 1e-9);
        std::printf(
            "camera.projectPoint: %.1f ns per call, bare C function %.1f ns, ratio %.2f (goal: at most 3); "
            "the projection update alone %.1f ns\n",
            project, bare, bare > 0 ? project / bare : 0.0, update);
    }
    Stop(bench);
}

void BM_GetPlaybackCursor(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game or the headless device could not start");
        Stop(bench);
        return;
    }
    for (auto _ : state)
    {
        const double cursor = PerCall(bench, "actor", "animation.getPlaybackCursor ( h, 0 )");
        const double bare = PerCall(bench, "actor", "bareGet ( h, 0 )");
        state.SetIterationTime(cursor * double(kCalls) * 1e-9);
        std::printf(
            "animation.getPlaybackCursor: %.1f ns per call, bare C function %.1f ns, ratio %.2f (goal: at "
            "most 1.5)\n",
            cursor, bare, bare > 0 ? cursor / bare : 0.0);
    }
    Stop(bench);
}
} // namespace

BENCHMARK(BM_ProjectPoint)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_GetPlaybackCursor)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
