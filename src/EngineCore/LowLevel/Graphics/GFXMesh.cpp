// GFXMesh: creation, subsets, the skeleton binding and the bounding volumes.
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include <cmath>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSubsetReader.h"

namespace
{
// The box search starts inverted, with its minimum at +9999999 and its maximum at -9999999, so the
// first merged box sets both ends. Starting from zero would pull the origin into every result.
const f32 kBoxStart = 9999999.0f;
const f32 kMinRadius = 0.01f;
// The depth of the partitions a rebuild makes, as the renderer's culling builds them.
const u32 kRebuildPartitionDepth = 32;
} // namespace

bool GFXMesh::Create(Resource **out)
{
    return CreateInstance<GFXMesh, kMemMeshes>(out, "mesh.");
}

GFXMesh::GFXMesh()
    : Resource(kResourceMesh),
      meshFlags(0), sphere{{0.0f, 0.0f, 0.0f}, 0.0f}, box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      skeleton(nullptr)
{
    SetFlag(kFlagSavable, true);
}

GFXMesh::~GFXMesh()
{
    DestroySubsets();
    // Passing null through the setter gives back the reference held on the skeleton.
    SetSkeleton(nullptr);
}

u32 GFXMesh::GetDeviceMemorySize() const
{
    // The sum is 64 bits wide so that many large subsets cannot wrap it. A total of 5 GiB is
    // reported as 0xFFFFFFFF, where a plain cast would give 1 GiB.
    u64 bytes = Resource::GetDeviceMemorySize();
    for (u32 i = 0; i < subsets.count; ++i)
        bytes += subsets.items[i]->GetDeviceMemorySize();
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(bytes);
}

GFXMeshSubset *GFXMesh::AddSubset()
{
    GFXMeshSubset *subset = QEL_NEW(GFXMeshSubset, kMemMeshes);
    if (subset && subsets.Add(subset) == kNoIndex)
    {
        // A subset that could not be appended is in no list, so nothing else would ever delete it.
        QEL_DELETE(subset);
        return nullptr;
    }
    return subset;
}

void GFXMesh::RemoveSubset(u32 index)
{
    if (index >= subsets.count)
        return;
    // Deletes the object while its slot still holds the pointer. Only this list changes: the
    // materials and streams a GFXMeshInstance keeps by subset number are not moved along.
    QEL_DELETE(subsets.items[index]);
    subsets.RemoveAt(index);
}

void GFXMesh::DestroySubsets()
{
    for (u32 i = 0; i < subsets.count; ++i)
        QEL_DELETE(subsets.items[i]);
    subsets.Clear(true);
}

bool GFXMesh::CopyFrom(const GFXMesh *src)
{
    if (!src)
        return false;
    // Copying onto itself must leave here, because DestroySubsets would empty the source as well.
    if (src == this)
        return true;
    DestroySubsets();
    meshFlags = src->meshFlags;
    sphere = src->sphere;
    box = src->box;
    for (u32 i = 0; i < src->subsets.count; ++i)
    {
        if (GFXMeshSubset *subset = AddSubset())
            subset->CopyFrom(src->subsets.items[i]);
    }
    return true;
}

void GFXMesh::SetSkeleton(GFXSkeleton *newSkeleton)
{
    // The same skeleton returns at once, so a repeated call does not bind subsets added since the
    // first one.
    if (skeleton == newSkeleton)
        return;
    ReplaceReference(skeleton, newSkeleton);
    if (!skeleton)
    {
        // GFXMeshInstance reads this bit to decide whether it needs a skeleton instance.
        meshFlags &= ~kFlagSkinned;
        return;
    }
    meshFlags |= kFlagSkinned;
    for (u32 i = 0; i < subsets.count; ++i)
        subsets.items[i]->BindJoints(skeleton);
}

void GFXMesh::ClearBoundsWithoutSubsets(u32 channel)
{
    Log::WarningF(channel, "Mesh '%s' has no subsets", name.GetBuffer());
    sphere = {{0.0f, 0.0f, 0.0f}, 0.0f};
    box = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
}

void GFXMesh::UpdateBoundingVolumes()
{
    if (!subsets.count)
    {
        // Without subsets the radius becomes 0, not the 0.01 minimum that applies below.
        ClearBoundsWithoutSubsets(kLogNone);
        SetModified(true);
        return;
    }
    box = {{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
    for (u32 i = 0; i < subsets.count; ++i)
    {
        // Each subset's box is computed afresh before the merge, so changed vertices are taken
        // into account.
        subsets.items[i]->ComputeBoundingBox();
        box.Merge(subsets.items[i]->GetBoundingBox());
    }
    // The sphere is centred at the mesh's origin, not at the box's centre.
    sphere = {{0.0f, 0.0f, 0.0f}, kMinRadius};
    // Squared lengths are compared, so a root is taken only when the sphere grows. A vertex at (3,
    // 4, 0) gives 25 and radius 5; one at (1, 1, 1) gives 3 and is passed over.
    f32 radiusSquared = kMinRadius * kMinRadius;
    for (u32 i = 0; i < subsets.count; ++i)
    {
        GFXSubsetReader reader;
        // A subset whose vertices cannot be locked still counts in the box but adds nothing to the
        // sphere.
        if (!reader.LockVertices(subsets.items[i]->GetVertexBuffer()))
            continue;
        for (u32 v = 0; v < reader.GetVertexCount(); ++v)
        {
            const f32 d2 = reader.GetPosition(v).GetSquaredLength();
            if (d2 > radiusSquared)
            {
                radiusSquared = d2;
                sphere.radius = std::sqrt(d2);
            }
        }
    }
    SetModified(true);
}

void GFXMesh::RebuildSubsets()
{
    for (u32 i = 0; i < subsets.count; ++i)
    {
        GFXMeshSubset *subset = subsets.items[i];
        if (!subset->GetVertexBuffer())
            continue;
        subset->CreateSequentialIndexBuffer();
        // A subset the partition cannot cover (too many vertices) is drawn without one.
        subset->BuildSpatialPartition(kRebuildPartitionDepth);
    }
    // Every subset's box, then the mesh's box and sphere from them; a mesh without subsets
    // keeps its zero bounds.
    if (subsets.count)
        UpdateBoundingVolumes();
    // Needed for a mesh without subsets, which skips UpdateBoundingVolumes and would otherwise not
    // be marked.
    SetModified(true);
}
