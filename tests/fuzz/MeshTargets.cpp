// Fuzz targets of the mesh and skeleton files: each is loaded as the resource factory would
// load it, then the queries and the partition run on what was accepted, and it is written
// back.
#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
Resource *NewResource(u32 type)
{
    return Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(type, String("Fuzz"), false);
}

void Cull(GFXMeshSubset *subset)
{
    if (!subset->BuildSpatialPartition(32) || !subset->GetIndexBuffer())
        return;
    GFXIndexBuffer *out = nullptr;
    if (GFXIndexBuffer::Create(2, 1, 0, subset->GetIndexBuffer()->GetIndexCount(), &out))
    {
        Matrix44 view, projection;
        view.SetIdentity();
        projection.SetPerspective(0.5f, 0.5f, 0.1f, 100.0f, false);
        Frustum frustum;
        frustum.Build(view, projection);
        subset->GetSpatialPartition()->CollectVisibleIndices(out, frustum, nullptr);
    }
    if (out)
        out->Release();
}
} // namespace

void RunMesh(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Resources/Meshes/Fuzz.msh", data, size);
    GFXMesh *mesh = static_cast<GFXMesh *>(NewResource(kResourceMesh));
    if (!mesh)
        return;
    if (mesh->Load())
    {
        Array<u32, kMemGeneral> subsets, triangles;
        Array<f32, kMemGeneral> distances;
        const f32 r =
            std::isfinite(mesh->GetBoundingSphere().radius) ? mesh->GetBoundingSphere().radius : 1.0f;
        const Segment segment = {{r, r, r}, {-r, -r, -r}};
        mesh->IntersectSegment(segment, subsets, &distances, &triangles);
        mesh->IntersectSegment(segment, subsets, nullptr, nullptr);
        Array<Vector3, kMemGeneral> corners;
        mesh->CollectTrianglesInBox(mesh->GetBoundingBox(), corners);
        for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
            Cull(mesh->GetSubset(i));
        GFXMesh *copy = static_cast<GFXMesh *>(
            Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
        if (copy)
        {
            copy->CopyFrom(mesh);
            copy->Release();
        }
        mesh->Save();
    }
    mesh->Release();
}

void RunSkeleton(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Resources/Skeletons/Fuzz.ske", data, size);
    GFXSkeleton *skeleton = static_cast<GFXSkeleton *>(NewResource(kResourceSkeleton));
    if (!skeleton)
        return;
    if (skeleton->Load())
    {
        skeleton->AddJoint(String("Added"));
        skeleton->ComputeBindPose();
        skeleton->Save();
    }
    skeleton->Release();
}
} // namespace fuzz
