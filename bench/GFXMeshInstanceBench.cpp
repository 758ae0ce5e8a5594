// Mesh instances: the pose rebuild of a 100-joint skeleton instance that hands its pose to
// two clones on the same skeleton and one on another, and the culled index update of a
// 65,534-vertex grid subset with a quarter of it in view. Both in microseconds per call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore/HighLevel/Game/GameContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeletonInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GridMeshSupport.h"

namespace
{
const u32 kJoints = 100;
// 151 x 434 = 65,534 vertices, the most a culled subset may have.
const u32 kGridColumns = 151;
const u32 kGridRows = 434;

void Quiet(u32, const char *) {}

u32 CRC32Key(const std::string &name)
{
    return CRC32::Compute((u32)name.size(), name.data());
}

void StartKernel()
{
    static bool started = []
    {
        char path[] = "/tmp/qelmeshinstancebench.XXXXXX";
        const char *made = mkdtemp(path);
        Log::SetMessageCallback(Quiet);
        Log::SetWarningCallback(Quiet);
        GameContext::Install(*Kernel::GetInstance());
        Kernel::GetInstance()->Init(1);
        Kernel::GetInstance()->SetDataPath(String(made ? made : ""));
        return true;
    }();
    (void)started;
}

// A tree of joints named prefix + index, each the child of the one at half its index, one
// unit along x and turned a little about z.
GFXSkeleton *MakeSkeleton(const char *prefix, u32 count)
{
    GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceSkeleton));
    if (!skeleton)
        std::abort();
    for (u32 i = 0; i < count; ++i)
        skeleton->AddJoint(String((std::string(prefix) + std::to_string(i)).c_str()));
    for (u32 i = 0; i < count; ++i)
    {
        u32 index = 0;
        const std::string name = std::string(prefix) + std::to_string(i);
        skeleton->FindJoint(CRC32Key(name), index);
        GFXSkeletonJoint &joint = skeleton->GetJoint(index);
        joint.translation = {1.0f, 0.0f, 0.0f};
        joint.rotation = {0.0f, 0.0f, std::sin(0.05f), std::cos(0.05f)};
        joint.parentKey = i ? CRC32Key(std::string(prefix) + std::to_string(i / 2)) : GFXSkeleton::kNoParent;
    }
    skeleton->ComputeBindPose();
    return skeleton;
}

void BM_PoseRebuildWithClones(benchmark::State &state)
{
    StartKernel();
    GFXSkeleton *skeleton = MakeSkeleton("Joint", kJoints);
    // Shares the first half of the joint names.
    GFXSkeleton *other = MakeSkeleton("Joint", kJoints / 2);
    GFXSkeletonInstance master, same0, same1, foreign;
    master.SetSkeleton(skeleton);
    same0.SetSkeleton(skeleton);
    same1.SetSkeleton(skeleton);
    foreign.SetSkeleton(other);
    master.AddClone(&same0);
    master.AddClone(&same1);
    master.AddClone(&foreign);
    f32 angle = 0.0f;
    for (auto _ : state)
    {
        angle += 0.001f;
        master.BeginJointEdit(GFXSkeletonInstance::kEditWrite);
        for (u32 i = 0; i < master.GetJointCount(); ++i)
        {
            GFXSkeletonJointState &joint = master.GetJoint(i);
            joint.localTranslation = {1.0f, angle, 0.0f};
            joint.localRotation = {std::sin(angle), 0.0f, 0.0f, std::cos(angle)};
        }
        master.MarkDirty();
        master.EndJointEdit();
        benchmark::DoNotOptimize(foreign.GetJoint(0).skinMatrix.m[12]);
    }
    master.ReleaseClones();
    foreign.SetSkeleton(nullptr);
    same0.SetSkeleton(nullptr);
    same1.SetSkeleton(nullptr);
    master.SetSkeleton(nullptr);
    skeleton->Release();
    other->Release();
}
BENCHMARK(BM_PoseRebuildWithClones)->Unit(benchmark::kMicrosecond);

// The grid as the one subset of a mesh.
GFXMesh *MakeGridMesh()
{
    GFXMesh *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
    if (!mesh)
        std::abort();
    FillGrid(mesh->AddSubset(), kGridColumns, kGridRows, 0.0f);
    return mesh;
}

void BM_UpdateSubsetCulledIndices(benchmark::State &state)
{
    StartKernel();
    GFXMesh *mesh = MakeGridMesh();
    GFXMeshInstance *instance = QEL_NEW(GFXMeshInstance, kMemMeshes);
    instance->SetMesh(mesh);
    if (!instance->EnableSubsetFrustumCulling(0))
    {
        state.SkipWithError("no culling");
        return;
    }
    // A camera at the origin looking down -Z whose view at z = -50 is [-25, 25] both ways.
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetPerspective(std::atan(0.5f), std::atan(0.5f), 1.0f, 200.0f, false);
    Frustum frustum;
    frustum.Build(view, projection);
    for (auto _ : state)
        benchmark::DoNotOptimize(instance->UpdateSubsetCulledIndices(0, frustum, nullptr));
    const u32 all = mesh->GetSubset(0)->GetIndexBuffer()->GetIndexCount();
    state.counters["drawn_share"] = double(instance->GetCulledIndexBuffer(0)->GetDrawCount()) / all;
    QEL_DELETE(instance);
    mesh->Release();
}
BENCHMARK(BM_UpdateSubsetCulledIndices)->Unit(benchmark::kMicrosecond);
} // namespace
