// The script package "dynamics" from Lua loops that the engine runs in an AI handler, beside
// a bare C function registered in the same Lua state that reads the same five arguments and
// adds three floats to a vector, timed in the same run (ns per call and the ratio):
// - dynamics.addForce ( b, 0, 10, 0, 0 ) in global space (goal: at most 1.5x);
// - dynamics.addForce ( t, 0, 10, 0, 2 ) in the local space of a turned object, with its
//   extra cost over the global call.
// Then one frame of 1,000 sphere bodies in a scene, each given a force by its object's AI in
// onEnterFrame, with the share of the frame spent in the AI calls (the frame without the
// objects' AI taken away) and in the dynamics.addForce calls (the frame with handlers that
// only fetch their object taken away).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "ScriptBenchSupport.h"

namespace
{
struct Bodies
{
    Object *ball = nullptr;
    Object *turned = nullptr;
    Vector3 sink = {};
};

Bodies &Bench()
{
    static Bodies bodies;
    return bodies;
}

int PushBall(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().ball);
    return 1;
}

int PushTurned(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().turned);
    return 1;
}

// Reads a handle, a vector and a space, and adds the vector to a stored one.
int BareAddForce(lua_State *L)
{
    const void *handle = lua_touserdata(L, 1);
    const Vector3 v = {lua_tonumber(L, 2), lua_tonumber(L, 3), lua_tonumber(L, 4)};
    const f32 space = lua_tonumber(L, 5);
    if (handle && space >= 0.0f)
        Bench().sink += v;
    return 0;
}

Object *NewBody(const Vector3 &position)
{
    Object *object = WorldContext::Get().objectFactory->CreateObject(0, 0);
    if (!object || !object->CreateDYNController())
        return object;
    object->transform.SetTranslation(position, Transform::kParentSpace);
    object->UpdateTransforms(true);
    object->GetDYNController()->CreateSphereBody(0.5f);
    return object;
}

bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetAIPackage(), AIScriptAPI::GetDynamicsPackage()}))
        return false;
    Bench().ball = NewBody({0.0f, 2.0f, 0.0f});
    Bench().turned = NewBody({3.0f, 2.0f, 0.0f});
    if (!Bench().ball || !Bench().turned || !Bench().turned->GetDYNController())
        return false;
    Quaternion q;
    q.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    Bench().turned->transform.SetRotation(q, Transform::kParentSpace);
    Bench().turned->UpdateTransforms(true);
    lua_State *L = bench.GetLuaState();
    lua_register(L, "ball", PushBall);
    lua_register(L, "turned", PushTurned);
    lua_register(L, "bareAddForce", BareAddForce);
    return true;
}

void Stop(ScriptBench &bench)
{
    for (Object **object : {&Bench().ball, &Bench().turned})
    {
        if (*object)
            (*object)->Release();
        *object = nullptr;
    }
    bench.Stop();
}

const long kCalls = 1000000;

double PerCall(ScriptBench &bench, const char *object, const std::string &call)
{
    return bench.Best(std::string("local h = ") + object + " ( ) for i = 1, " + std::to_string(kCalls) +
                      " do " + call + " end") *
           1e9 / double(kCalls);
}

void BM_AddForce(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game or the bodies could not be made");
        Stop(bench);
        return;
    }
    for (auto _ : state)
    {
        const double global = PerCall(bench, "ball", "dynamics.addForce ( h, 0, 10, 0, 0 )");
        const double bare = PerCall(bench, "ball", "bareAddForce ( h, 0, 10, 0, 0 )");
        const double local = PerCall(bench, "turned", "dynamics.addForce ( h, 0, 10, 0, 2 )");
        state.SetIterationTime(global * double(kCalls) * 1e-9);
        std::printf("dynamics.addForce: %.1f ns per call, bare C function %.1f ns, ratio %.2f (goal: at most "
                    "1.5); in local space %.1f ns, the turn %.1f ns more\n",
                    global, bare, bare > 0 ? global / bare : 0.0, local, local - global);
    }
    benchmark::DoNotOptimize(Bench().sink);
    Stop(bench);
}

const int kBodies = 1000;
const f32 kFrameTime = 1.0f / 60.0f;

// An AI model whose onEnterFrame runs `body`.
AIModel *NewPusherModel(const char *name, const char *body)
{
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    AIModel *model = static_cast<AIModel *>(factory->CreateResource(kResourceAIModel, String(name)));
    Script *chunk = static_cast<Script *>(factory->CreateResource(
        kResourceScript, String((std::string(name) + "_Handler_onEnterFrame").c_str())));
    if (!model || !chunk)
        return nullptr;
    chunk->SetSource(
        String(("function " + std::string(name) + ".onEnterFrame ( )\n" + body + "\nend\n").c_str()));
    model->handlers.AddKey(String("onEnterFrame"));
    model->handlers.FindValue(String("onEnterFrame"))->SetChunk(chunk);
    chunk->Release();
    return model;
}

// Microseconds of the best of five runs of `frames` scene frames.
double FrameMicroseconds(Scene *scene, int frames)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            scene->Update(kFrameTime, Scene::kAlwaysUpdate);
        const double us =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e6 / frames;
        best = us < best ? us : best;
    }
    return best;
}

void BM_FrameOfAThousandPushedBodies(benchmark::State &state)
{
    ScriptBench bench;
    Scene *scene = nullptr;
    AIModel *pusher = nullptr;
    AIModel *idle = nullptr;
    if (bench.Start({AIScriptAPI::GetAIPackage(), AIScriptAPI::GetDynamicsPackage()}))
    {
        scene = WorldContext::Get().sceneFactory->NewScene(nullptr);
        pusher = NewPusherModel("Pusher", "dynamics.addForce ( this.getObject ( ), 0, 10, 0, 0 )");
        idle = NewPusherModel("Idle", "local o = this.getObject ( )");
    }
    if (!scene || !pusher || !idle)
    {
        state.SkipWithError("the game, the scene or the models could not be made");
        bench.Stop();
        return;
    }
    // Bodies on a 40 x 25 grid, apart, without gravity: the physics cost stays the same
    // whatever pushes them.
    std::vector<Object *> objects;
    for (int i = 0; i < kBodies; ++i)
    {
        Object *object = NewBody({f32(i % 40) * 2.0f, 5.0f, f32(i / 40) * 2.0f});
        if (!object || !object->GetDYNController() || !object->CreateAIController() ||
            !scene->AddObject(object))
        {
            state.SkipWithError("a body could not be made");
            break;
        }
        DYNController *controller = object->GetDYNController();
        controller->EnableDynamics(true);
        controller->EnableGravity(false);
        objects.push_back(object);
    }
    auto install = [&](AIModel *model)
    {
        for (Object *object : objects)
        {
            AIController *ai = AIController::Of(object);
            ai->RemoveAllInstances();
            if (model)
                ai->AddInstance(model);
        }
    };
    for (auto _ : state)
    {
        if (objects.size() != size_t(kBodies))
            break;
        install(pusher);
        FrameMicroseconds(scene, 10);
        const double pushed = FrameMicroseconds(scene, 20);
        install(idle);
        const double fetched = FrameMicroseconds(scene, 20);
        install(nullptr);
        const double bare = FrameMicroseconds(scene, 20);
        state.SetIterationTime(pushed * 1e-6);
        std::printf("one frame of %d bodies pushed by their AI: %.0f us; the AI calls %.0f us (%.0f%%), "
                    "of which dynamics.addForce %.0f us (%.0f%%); without AI %.0f us\n",
                    kBodies, pushed, pushed - bare, pushed > 0 ? 100.0 * (pushed - bare) / pushed : 0.0,
                    pushed - fetched, pushed > 0 ? 100.0 * (pushed - fetched) / pushed : 0.0, bare);
    }
    for (Object *object : objects)
        object->Release();
    pusher->Release();
    idle->Release();
    scene->Release();
    bench.Stop();
}
} // namespace

BENCHMARK(BM_AddForce)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FrameOfAThousandPushedBodies)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
