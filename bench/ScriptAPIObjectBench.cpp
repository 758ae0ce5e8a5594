// The script package "object" from Lua loops that the engine runs in an AI handler: the cost
// per call of object.getTranslation, object.setRotation and object.getParent (which makes a
// handle each call), beside a Lua call of an empty C function registered in the same state
// and timed in the same run. Handles are resolved by direct index and the handle table grows
// by the Array rule, so the costs should stay flat (within 25%) from 100 to 10,000 objects in
// the scene and from 10 to 100,000 handles made earlier in the same call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "ScriptBenchSupport.h"

namespace
{
struct ObjectBench
{
    Scene *scene = nullptr;
    Object *child = nullptr;
    std::chrono::steady_clock::time_point start;
    double seconds = 0.0;
};

ObjectBench &Bench()
{
    static ObjectBench bench;
    return bench;
}

int PushChild(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().child);
    return 1;
}

int Empty(lua_State *)
{
    return 0;
}

// The timer the loops start and stop, kept in C: the scripts' numbers are floats.
int StartTimer(lua_State *)
{
    Bench().start = std::chrono::steady_clock::now();
    return 0;
}

int StopTimer(lua_State *)
{
    Bench().seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Bench().start).count();
    return 0;
}

// A scene of `count` objects, the last one the child of the first.
bool Populate(long count)
{
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    Bench().scene = WorldContext::Get().sceneFactory->GetScene(String("ObjectBench"));
    if (!Bench().scene)
        return false;
    Object *parent = nullptr;
    for (long i = 0; i < count; ++i)
    {
        Object *object = factory->CreateObject(0, u32(i + 1));
        if (!object || !Bench().scene->AddObject(object))
            return false;
        object->Release();
        if (i == 0)
            parent = object;
        Bench().child = object;
    }
    return parent->CreateAttributes(Object::kAttributeGroup, false) &&
           parent->GetGroupAttributes()->AddChild(Bench().child, false, ObjectGroupAttributes::kAppend);
}

void Depopulate()
{
    if (Bench().scene)
    {
        Bench().scene->Clear();
        Bench().scene->Release();
    }
    Bench().scene = nullptr;
    Bench().child = nullptr;
}

const long kCalls = 200000;

// ns per call of `call`, in a call of the handler that made `handles` handles first.
double PerCall(ScriptBench &bench, long handles, const std::string &call)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const std::string code = "local h = child ( ) for i = 1, " + std::to_string(handles) +
                                 " do object.getParent ( h ) end startTimer ( ) for i = 1, " +
                                 std::to_string(kCalls) + " do " + call + " end stopTimer ( )";
        if (bench.Run(code) >= 0 && Bench().seconds < best)
            best = Bench().seconds;
    }
    return best * 1e9 / double(kCalls);
}

void BM_ObjectCalls(benchmark::State &state)
{
    const long objects = state.range(0), handles = state.range(1);
    ScriptBench bench;
    if (!bench.Start({AIScriptAPI::GetObjectPackage()}) || !Populate(objects))
    {
        state.SkipWithError("the game or its scene could not start");
        Depopulate();
        bench.Stop();
        return;
    }
    lua_State *L = bench.GetLuaState();
    lua_register(L, "child", PushChild);
    lua_register(L, "empty", Empty);
    lua_register(L, "startTimer", StartTimer);
    lua_register(L, "stopTimer", StopTimer);
    for (auto _ : state)
    {
        const double get = PerCall(bench, handles, "local x, y, z = object.getTranslation ( h, 0 )");
        const double set = PerCall(bench, handles, "object.setRotation ( h, 0, i, 0, 1 )");
        const double parent = PerCall(bench, handles, "local p = object.getParent ( h )");
        const double empty = PerCall(bench, handles, "empty ( h, 0 )");
        state.SetIterationTime((get + set + parent) * double(kCalls) * 1e-9);
        std::printf(
            "%5ld objects, %6ld handles before: object.getTranslation %.1f ns, object.setRotation %.1f ns, "
            "object.getParent %.1f ns; empty C function %.1f ns\n",
            objects, handles, get, set, parent, empty);
    }
    Depopulate();
    bench.Stop();
}
} // namespace

BENCHMARK(BM_ObjectCalls)
    ->Args({100, 10})
    ->Args({1000, 10})
    ->Args({10000, 10})
    ->Args({100, 1000})
    ->Args({100, 100000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kNanosecond);
