// Native callbacks of dynamics and camera through a plug-in's engine API table, beside their
// script twins called from Lua in the same run (ns per call and the ratio native / script;
// goal: at most 0.5):
// - dynamics.addForce ( h, 0, 10, 0, 2 ) in local space on each of 1,000 sphere bodies turned
//   90 degrees about Y;
// - camera.projectPoint ( c, x, y, z ) of 1,000 points in front of a camera;
// - dynamics.setHingeJointAxisAngleLimitMax ( h, "hinge", 45 ) on the hinge joint of each of
//   the 1,000 bodies.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/NativeAPIIdentifier.h"
#include "EngineCore/Kernel/PluginEngineAPITable.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "ScriptBenchSupport.h"

namespace
{
const int kCount = 1000;

// Raw pointers to what Start creates; Stop releases them. Entry i of bodies and points is entry i
// + 1 of the Lua tables.
struct Subjects
{
    std::vector<Object *> bodies;
    Object *camera = nullptr;
    f32 points[kCount][3];
};

// The Lua callbacks receive nothing but the lua_State, so they reach the bodies, camera and points
// through this one static.
Subjects &Bench()
{
    static Subjects subjects;
    return subjects;
}

// bodies ( ): a table of handles on the 1,000 bodies; cam ( ): a handle on the camera;
// points ( ): a table of the 1,000 points as {x, y, z}.
int PushBodies(lua_State *L)
{
    lua_newtable(L);
    for (int i = 0; i < kCount; ++i)
    {
        AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().bodies[i]);
        // lua_rawseti pops the handle and stores it in the table, which lies below it at -2; Lua
        // counts from 1, so body 0 goes to key 1.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int PushCamera(lua_State *L)
{
    AIScriptAPI::PushHandle(L, kAIHandleObject, Bench().camera);
    return 1;
}

int PushPoints(lua_State *L)
{
    lua_newtable(L);
    for (int i = 0; i < kCount; ++i)
    {
        lua_newtable(L);
        for (int j = 0; j < 3; ++j)
        {
            lua_pushnumber(L, Bench().points[i][j]);
            lua_rawseti(L, -2, j + 1);
        }
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Makes the objects both sides share. It returns false at the first failure and leaves what it has
// already made in Bench(), so the caller must run Stop in that case too.
bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetDynamicsPackage(), AIScriptAPI::GetCameraPackage()}))
        return false;
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    Quaternion quarter;
    quarter.SetFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.5707964f);
    for (int i = 0; i < kCount; ++i)
    {
        Object *body = factory->CreateObject(0, 0);
        if (!body)
            return false;
        // Stored before its controller and joint are made, so that Stop releases it even when one
        // of those fails.
        Bench().bodies.push_back(body);
        if (!body->CreateDYNController())
            return false;
        // A grid 32 wide, one unit apart, at height 2: body 33 lies at (1, 2, 1) and body 999 at
        // (7, 2, 31).
        body->transform.SetTranslation({f32(i % 32), 2.0f, f32(i / 32)}, Transform::kParentSpace);
        body->transform.SetRotation(quarter, Transform::kParentSpace);
        body->UpdateTransforms(true);
        body->GetDYNController()->CreateSphereBody(0.5f);
        if (!body->GetDYNController()->CreateHingeJoint(AIScriptAPI::Dynamics::JointKey("hinge"), nullptr))
            return false;
    }
    Bench().camera = factory->CreateObject(Object::kAttributeCamera, 0);
    if (!Bench().camera)
        return false;
    for (int i = 0; i < kCount; ++i)
    {
        // x runs from -5 to 4, y from -3 to 3 and z from -2 to -51; point 999 is (4, 2, -51).
        Bench().points[i][0] = f32(i % 10) - 5.0f;
        Bench().points[i][1] = f32(i % 7) - 3.0f;
        Bench().points[i][2] = -2.0f - f32(i % 50);
    }
    lua_State *L = bench.GetLuaState();
    lua_register(L, "bodies", PushBodies);
    lua_register(L, "cam", PushCamera);
    lua_register(L, "points", PushPoints);
    return true;
}

// Also works after a Start that stopped half-way, since it releases only what is there. Emptying
// the list and clearing the camera leaves no pointers to released objects for a later Start.
void Stop(ScriptBench &bench)
{
    for (Object *body : Bench().bodies)
        body->Release();
    Bench().bodies.clear();
    if (Bench().camera)
        Bench().camera->Release();
    Bench().camera = nullptr;
    bench.Stop();
}

QelX::AIVariable Number(f32 value)
{
    QelX::AIVariable v;
    v.SetNumberValue(value);
    return v;
}

QelX::AIVariable Handle(AIEngine *engine, Object *object)
{
    QelX::AIVariable v;
    v.SetNil();
    v.type = QelX::AIVariable::kTypeHandle;
    v.handleValue = engine->CreateHandle(kAIHandleObject, object, false);
    return v;
}

// The best of five runs of `run`, in ns per call of `calls`.
template <typename Run> double BestNative(Run run, long calls)
{
    // Larger than any real result, so the first run replaces it. Taking the least of five drops
    // runs slowed by other work on the machine.
    double best = 1e30;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        run();
        const double ns = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() *
                          1e9 / double(calls);
        best = ns < best ? ns : best;
    }
    return best;
}

// Each timed run goes through all the bodies or points 100 times, 100,000 calls, so the cost of
// reading the clock is spread thin.
const int kRounds = 100;

void BM_NativeBesideScript(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game, the bodies, their joints or the camera could not be made");
        Stop(bench);
        return;
    }
    PluginEngineAPITable table;
    AIEngine *engine = AIScriptAPI::GetEngine();
    if (!engine || !AIEngine::RegisterNativeAPIFunctions(&table))
    {
        state.SkipWithError("no engine API table");
        Stop(bench);
        return;
    }
    // The slots are looked up once, after the table is filled and outside the timing, so the loops
    // below measure just the calls through the pointers.
    const NativeAPICallback addForce =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_dynamics_addForce));
    const NativeAPICallback project =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_camera_projectPoint));
    const NativeAPICallback limit =
        table.GetSlot(PluginEngineAPITable::FindSlot(kNativeAPI_dynamics_setHingeJointAxisAngleLimitMax));
    const long calls = long(kCount) * kRounds;
    for (auto _ : state)
    {
        // The plug-in's arguments, made once as a plug-in would keep them.
        std::vector<QelX::AIVariable> forces(size_t(kCount) * 5);
        for (int i = 0; i < kCount; ++i)
        {
            // Five arguments lie side by side for each body, in the script's order; those of body
            // 2 start at index 10.
            QelX::AIVariable *a = &forces[size_t(i) * 5];
            a[0] = Handle(engine, Bench().bodies[i]);
            a[1] = Number(0.0f);
            a[2] = Number(10.0f);
            a[3] = Number(0.0f);
            a[4] = Number(2.0f);
        }
        std::vector<QelX::AIVariable> limits(size_t(kCount) * 3);
        for (int i = 0; i < kCount; ++i)
        {
            QelX::AIVariable *a = &limits[size_t(i) * 3];
            a[0] = forces[size_t(i) * 5];
            a[1].SetNil();
            a[1].SetStringValue("hinge");
            a[2] = Number(45.0f);
        }
        std::vector<QelX::AIVariable> points(size_t(kCount) * 4);
        // One handle serves all 1,000 argument groups, as the script keeps a single c.
        const QelX::AIVariable camera = Handle(engine, Bench().camera);
        for (int i = 0; i < kCount; ++i)
        {
            QelX::AIVariable *a = &points[size_t(i) * 4];
            a[0] = camera;
            for (int j = 0; j < 3; ++j)
                a[1 + j] = Number(Bench().points[i][j]);
        }
        const double nativeForce = BestNative(
            [&]
            {
                // The loops mirror those in the script, so both sides make the same calls in the
                // same order.
                for (int r = 0; r < kRounds; ++r)
                    for (int i = 0; i < kCount; ++i)
                        addForce(5, &forces[size_t(i) * 5], nullptr);
            },
            calls);
        const double nativeLimit = BestNative(
            [&]
            {
                for (int r = 0; r < kRounds; ++r)
                    for (int i = 0; i < kCount; ++i)
                        limit(3, &limits[size_t(i) * 3], nullptr);
            },
            calls);
        // projectPoint gets this room for its three results, used again by each call;
        // DoNotOptimize below keeps the compiler from treating them as unused.
        QelX::AIVariable results[3];
        const double nativeProject = BestNative(
            [&]
            {
                for (int r = 0; r < kRounds; ++r)
                    for (int i = 0; i < kCount; ++i)
                        project(4, &points[size_t(i) * 4], results);
            },
            calls);
        benchmark::DoNotOptimize(results);
        const std::string rounds = "for r = 1, " + std::to_string(kRounds) + " do ";
        // bodies ( ) is called once, ahead of the loops, so the cost of building its table is
        // spread over the 100,000 calls. The factor turns seconds for the script into nanoseconds
        // per call.
        const double scriptForce =
            bench.Best("local b = bodies ( ) " + rounds + "for i = 1, " + std::to_string(kCount) +
                       " do dynamics.addForce ( b[i], 0, 10, 0, 2 ) end end") *
            1e9 / double(calls);
        // Unlike the native loop, which has its arguments laid out, the script reads q[1] to q[3]
        // from a table for each point, and that is part of its time.
        const double scriptProject =
            bench.Best(
                "local c, p = cam ( ), points ( ) " + rounds + "for i = 1, " + std::to_string(kCount) +
                " do local q = p[i] local x, y, z = camera.projectPoint ( c, q[1], q[2], q[3] ) end end") *
            1e9 / double(calls);
        const double scriptLimit =
            bench.Best("local b = bodies ( ) " + rounds + "for i = 1, " + std::to_string(kCount) +
                       " do dynamics.setHingeJointAxisAngleLimitMax ( b[i], 'hinge', 45 ) end end") *
            1e9 / double(calls);
        // Turns the per-call figures back into seconds for one run of each native loop: 100 + 200
        // + 50 ns over 100,000 calls gives 0.035 s. The script times are left out.
        state.SetIterationTime((nativeForce + nativeProject + nativeLimit) * double(calls) * 1e-9);
        // Below 1 means the native call is faster: 40 ns against 100 ns gives 0.40, within the
        // goal. A script time of 0 prints 0 instead of dividing by it.
        std::printf(
            "dynamics.addForce in local space on 1,000 bodies: native %.1f ns per call, script %.1f ns, "
            "ratio %.2f (goal: at most 0.5)\n",
            nativeForce, scriptForce, scriptForce > 0 ? nativeForce / scriptForce : 0.0);
        std::printf(
            "camera.projectPoint of 1,000 points: native %.1f ns per call, script %.1f ns, ratio %.2f "
            "(goal: at most 0.5)\n",
            nativeProject, scriptProject, scriptProject > 0 ? nativeProject / scriptProject : 0.0);
        std::printf("dynamics.setHingeJointAxisAngleLimitMax on 1,000 hinge joints: native %.1f ns per call, "
                    "script %.1f ns, ratio %.2f (goal: at most 0.5)\n",
                    nativeLimit, scriptLimit, scriptLimit > 0 ? nativeLimit / scriptLimit : 0.0);
    }
    Stop(bench);
}
// One iteration is enough, as BestNative already repeats each native loop five times.
BENCHMARK(BM_NativeBesideScript)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
