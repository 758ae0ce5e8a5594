// Fuzz targets of the mesh and skeleton files: each is loaded as the resource factory would
// load it, then the queries and the partition run on what was accepted, and it is written
// back. The mesh instance stream is read into an instance bound to a known mesh, which
// then builds its buffers, copies itself and writes itself back.
#include <cmath>
#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Segment.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// May return null, which both callers check. The caller casts the result to the class that goes
// with the type constant it passed and releases it once. The name is also the stem of the files
// that RunMesh and RunSkeleton write, so it has to change together with those paths.
Resource *NewResource(u32 type)
{
    return Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(type, String("Fuzz"), false);
}

void Cull(GFXMeshSubset *subset)
{
    // The partition has to be built before it is dereferenced below, and the index buffer has to
    // exist because its count sizes the output.
    if (!subset->BuildSpatialPartition(32) || !subset->GetIndexBuffer())
        return;
    GFXIndexBuffer *out = nullptr;
    // Sized to the full index count of the subset, so there is room even when every triangle is
    // visible.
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

// The bytes have to be on disk before Load. Queries, copy and save run only on a mesh that Load
// accepted, while the release at the end is needed either way.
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
        // The radius may come from the input and be NaN or infinite, which would spoil both end
        // points, so 1 replaces it. A radius of 2 gives a segment from (2, 2, 2) to (-2, -2, -2),
        // through the origin whatever the centre of the sphere. A negative radius only swaps the
        // ends.
        const f32 r =
            std::isfinite(mesh->GetBoundingSphere().radius) ? mesh->GetBoundingSphere().radius : 1.0f;
        const Segment segment = {{r, r, r}, {-r, -r, -r}};
        mesh->IntersectSegment(segment, subsets, &distances, &triangles);
        // The same query without the two optional outputs, to reach the paths that must cope with
        // null.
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
        // The joint is added before the bind pose is computed, so the computation and the save
        // both see a skeleton that has changed since it was loaded.
        skeleton->AddJoint(String("Added"));
        skeleton->ComputeBindPose();
        skeleton->Save();
    }
    skeleton->Release();
}

GFXMesh *MeshInstanceTargetMesh()
{
    // Both kept for the whole run.
    static GFXMesh *mesh = nullptr;
    static GFXMaterial *material = nullptr;
    // Without this early return each call would add two more subsets to the shared mesh. Callers
    // borrow the pointer and must not release it.
    if (mesh)
        return mesh;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    mesh = static_cast<GFXMesh *>(factory->CreateResource(kResourceMesh, String(kMeshInstanceTargetMesh)));
    material = static_cast<GFXMaterial *>(
        factory->CreateResource(kResourceMaterial, String(kMeshInstanceTargetMaterial)));
    if (!mesh || !material)
        return mesh;
    material->SetLightingEnabled(true);
    // Two quads, the second with texture coordinates 1.
    for (u8 format : {1, 9})
    {
        GFXMeshSubset *subset = mesh->AddSubset();
        GFXVertexBuffer *vertices = nullptr;
        GFXIndexBuffer *indices = nullptr;
        if (subset && GFXVertexBuffer::Create(format, 0, 0, 4, &vertices) &&
            GFXIndexBuffer::Create(2, 0, 0, 6, &indices))
        {
            for (u32 v = 0; v < 4; ++v)
            {
                // The low bit of v is x and the high bit is y: 0 to 3 give (0,0), (1,0), (0,1),
                // (1,1), all at z = -2. The copy steps by the stride because the two formats may
                // differ in vertex size.
                const f32 p[3] = {(f32)(v & 1), (f32)(v >> 1), -2.0f};
                std::memcpy(vertices->GetData() + v * vertices->GetStride(), p, sizeof(p));
            }
            // Two triangles sharing the edge 1-2 and wound the same way.
            const u16 quad[6] = {0, 1, 2, 1, 3, 2};
            std::memcpy(indices->GetData(), quad, sizeof(quad));
            subset->SetVertexBuffer(vertices);
            subset->SetIndexBuffer(indices);
        }
        if (vertices)
            vertices->Release();
        if (indices)
            indices->Release();
    }
    return mesh;
}

void RunMeshInstance(const uint8_t *data, size_t size)
{
    InitEngine();
    GFXMesh *mesh = MeshInstanceTargetMesh();
    if (!size || !mesh)
        return;
    // The first byte is the record version; up to 50 are meaningful.
    const u32 version = data[0] % (GFXMeshInstance::kStreamVersion + 1);
    const std::string path = WriteDataFile("instance.bin", data + 1, size - 1);
    File file;
    if (!file.OpenForRead(path.c_str(), true, nullptr, false, 0, false))
        return;
    GFXDeviceCaps &caps = DeviceContext::Get().graphicsDevice->caps;
    // The other targets share the device: its capabilities are given back as they were.
    const GFXDeviceCaps saved = caps;
    caps.drawsFromMergedStream = 1;
    // The two low bits of the size choose the capabilities: size 5 sets only the second coordinate
    // set, 6 only the BGR bytes, 7 both and 8 neither.
    caps.hasSecondTexCoordSet = (u8)(size & 1);
    caps.hasBGRColorBytes = (u8)((size >> 1) & 1);
    GFXMeshInstance *instance = QEL_NEW(GFXMeshInstance, kMemMeshes);
    GFXMeshInstance *copy = QEL_NEW(GFXMeshInstance, kMemMeshes);
    if (instance && copy)
    {
        if (!instance->GetMesh())
            instance->SetMesh(mesh);
        // No result is checked, so the steps below also run on whatever a truncated or rejected
        // stream leaves in the instance.
        instance->Load(file, version);
        for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
        {
            // Called for its effect, as the returned buffer is not used. Culling is enabled for
            // each subset before UpdateCulledIndices runs.
            instance->GetSubsetVertexBuffer(i);
            instance->EnableSubsetFrustumCulling(i);
        }
        Matrix44 view, projection;
        view.SetIdentity();
        projection.SetPerspective(0.5f, 0.5f, 0.1f, 100.0f, false);
        Frustum frustum;
        frustum.Build(view, projection);
        instance->UpdateCulledIndices(frustum, nullptr);
        copy->CopyFrom(instance);
        File scratch;
        if (scratch.OpenForWrite((DataFolder() + "/instance-scratch").c_str(), true, 256))
            copy->Save(scratch);
    }
    caps = saved;
    // Tested separately, because one allocation can succeed when the other fails.
    if (instance)
        QEL_DELETE(instance);
    if (copy)
        QEL_DELETE(copy);
}
} // namespace fuzz
