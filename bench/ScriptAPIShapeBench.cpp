// The script package "shape" from Lua loops that the engine runs in an AI handler:
// shape.overrideMeshSubsetMaterialDiffuse in ns per call; on skeletons of 16, 64 and 255
// joints, shape.getSkeletonJointTranslation in ns per call (goal: flat within 25% across
// the sizes, the joint found by its key in a sorted table) and
// shape.overrideSkeletonJointRotation, which rebuilds the whole pose, in us per call (goal:
// growing linearly with the joint count); each beside a Lua call of an empty C function in
// the same state and run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "ScriptBenchSupport.h"

namespace
{
// The objects scripts reach by number through shapeObject ( n ).
Object *benchObjects[4] = {nullptr, nullptr, nullptr, nullptr};

int ShapeObject(lua_State *L)
{
    const int index = int(lua_tonumber(L, 1));
    if (index < 0 || index >= 4 || !benchObjects[index])
        return AIScriptAPI::PushNil(L);
    AIScriptAPI::PushHandle(L, kAIHandleObject, benchObjects[index]);
    return 1;
}

// Does nothing: the cost of a Lua call of a C function.
int Empty(lua_State *)
{
    return 0;
}

// A mesh of one subset of 3 vertices, skinned over a skeleton of `joints` joints named j0,
// j1, ... (joint i under joint (i - 1) / 2) when `joints` is not 0.
GFXMesh *MakeMesh(ResourceFactory *factory, u32 joints)
{
    GFXMesh *mesh = static_cast<GFXMesh *>(factory->CreateTemporaryResource(kResourceMesh));
    GFXVertexBuffer *vertices = nullptr;
    if (!mesh || !GFXVertexBuffer::Create(1, 0, 0, 3, &vertices))
        return mesh;
    mesh->AddSubset()->SetVertexBuffer(vertices);
    vertices->Release();
    if (!joints)
        return mesh;
    GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(factory->CreateTemporaryResource(kResourceSkeleton));
    if (!skeleton)
        return mesh;
    for (u32 i = 0; i < joints; ++i)
        skeleton->AddJoint(String(("j" + std::to_string(i)).c_str()));
    for (u32 i = 0; i < joints; ++i)
    {
        u32 index = 0;
        skeleton->FindJoint(CRC32::ComputeString(("j" + std::to_string(i)).c_str()), index);
        GFXSkeletonJoint &joint = skeleton->GetJoint(index);
        joint.translation = {0.0f, 1.0f, 0.0f};
        joint.parentKey =
            i ? CRC32::ComputeString(("j" + std::to_string((i - 1) / 2)).c_str()) : GFXSkeleton::kNoParent;
    }
    skeleton->ComputeBindPose();
    mesh->SetMeshFlags(mesh->GetMeshFlags() | GFXMesh::kFlagSkinned);
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    return mesh;
}

// Objects 0 (plain), 1, 2 and 3 (skeletons of 16, 64 and 255 joints).
bool MakeObjects()
{
    Game *game = GameContext::Get().GetCurrentGame();
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    ObjectModel *model = WorldContext::Get().objectModelFactory->NewModel(0);
    const u32 joints[4] = {0, 16, 64, 255};
    bool made = model != nullptr;
    for (u32 i = 0; made && i < 4; ++i)
    {
        benchObjects[i] = game->CreateRuntimeObject(model, 0x80000000u + i);
        GFXMesh *mesh = MakeMesh(factory, joints[i]);
        made = benchObjects[i] && mesh && benchObjects[i]->CreateAttributes(Object::kAttributeShape, false) &&
               static_cast<ObjectShapeAttributes *>(benchObjects[i]->GetAttribute(Object::kKindShape))
                   ->SetMesh(mesh);
        if (mesh)
            mesh->Release();
    }
    if (model)
        model->Release();
    return made;
}

bool Start(ScriptBench &bench)
{
    if (!bench.Start({AIScriptAPI::GetShapePackage()}) || !MakeObjects())
        return false;
    lua_register(bench.GetLuaState(), "shapeObject", ShapeObject);
    lua_register(bench.GetLuaState(), "empty", Empty);
    return true;
}

// `calls` calls of the statement in one loop, with o naming object `object`; seconds per
// call, the best of five runs.
double PerCall(ScriptBench &bench, int object, const std::string &statement, long calls)
{
    return bench.Best("local o = shapeObject ( " + std::to_string(object) + " ) for i = 1, " +
                      std::to_string(calls) + " do " + statement + " end") /
           double(calls);
}

void BM_ShapeCalls(benchmark::State &state)
{
    ScriptBench bench;
    if (!Start(bench))
    {
        state.SkipWithError("the game could not start");
        bench.Stop();
        return;
    }
    const long calls = 200000;
    for (auto _ : state)
    {
        const double empty = PerCall(bench, 0, "empty ( o, 0, 1, 0.5, 0, 1 )", calls) * 1e9;
        const double diffuse =
            PerCall(bench, 0, "shape.overrideMeshSubsetMaterialDiffuse ( o, 0, 1, 0.5, 0, 1 )", calls) * 1e9;
        state.SetIterationTime(diffuse * 1e-9);
        std::printf(
            "empty C function: %.1f ns per call; shape.overrideMeshSubsetMaterialDiffuse: %.1f ns per call "
            "(%.2f x)\n",
            empty, diffuse, empty > 0 ? diffuse / empty : 0.0);
        // Two rounds over the three sizes, the best of each kept, so that no size pays for
        // the warm-up alone.
        double lookup[3] = {1e30, 1e30, 1e30};
        double rebuild[3] = {1e30, 1e30, 1e30};
        const u32 joints[3] = {16, 64, 255};
        for (int round = 0; round < 2; ++round)
        {
            for (int i = 0; i < 3; ++i)
            {
                const std::string joint = "'j" + std::to_string(joints[i] - 1) + "'";
                const double get =
                    PerCall(bench, i + 1,
                            "local x, y, z = shape.getSkeletonJointTranslation ( o, " + joint + ", 2 )",
                            calls) *
                    1e9;
                const double set =
                    PerCall(bench, i + 1,
                            "shape.overrideSkeletonJointRotation ( o, " + joint + ", 0, i, 0, 2, 1 )",
                            calls / 20) *
                    1e6;
                lookup[i] = get < lookup[i] ? get : lookup[i];
                rebuild[i] = set < rebuild[i] ? set : rebuild[i];
            }
        }
        for (int i = 0; i < 3; ++i)
            std::printf("%3u joints: shape.getSkeletonJointTranslation %.1f ns per call, "
                        "shape.overrideSkeletonJointRotation %.2f us per call (%.3f us per joint)\n",
                        joints[i], lookup[i], rebuild[i], rebuild[i] / joints[i]);
        std::printf(
            "joint lookup 255 against 16 joints: %.2f x (goal: within 1.25); rebuild per joint 255 against "
            "16: %.2f x (goal: linear, about 1)\n",
            lookup[0] > 0 ? lookup[2] / lookup[0] : 0.0,
            rebuild[0] > 0 ? (rebuild[2] / 255.0) / (rebuild[0] / 16.0) : 0.0);
    }
    bench.Stop();
}
BENCHMARK(BM_ShapeCalls)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
} // namespace
