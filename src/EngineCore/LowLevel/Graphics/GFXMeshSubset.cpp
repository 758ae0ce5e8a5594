// GFXMeshSubset: buffers, level-of-detail list, joint references, copy and teardown.
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubsetPartition.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSubsetReader.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// A right triangle with legs of 0.001 has an area of 5e-7 and falls below this limit; legs of
// 0.002 give 2e-6 and pass.
const f32 kDegenerateArea = 1e-6f;
// Starting with min at +kBoxStart and max at -kBoxStart lets the first merged position replace
// both corners, as long as coordinates stay inside this range.
const f32 kBoxStart = 9999999.0f;
} // namespace

GFXMeshSubset::GFXMeshSubset()
    : flags(0), primitiveType(0), box{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}, indexBuffer(nullptr),
      vertexBuffer(nullptr), tangentBuffer(nullptr), partition(nullptr)
{
}

GFXMeshSubset::~GFXMeshSubset()
{
    Clear();
}

void GFXMeshSubset::SetVertexBuffer(GFXVertexBuffer *buffer)
{
    ReplaceReference(vertexBuffer, buffer);
}

void GFXMeshSubset::SetIndexBuffer(GFXIndexBuffer *buffer)
{
    ReplaceReference(indexBuffer, buffer);
    // The bit is derived from the member after the swap, so passing null clears it and the flag
    // always matches the pointer.
    flags = indexBuffer ? (flags | kFlagIndexed) : (flags & ~kFlagIndexed);
}

void GFXMeshSubset::SetTangentBuffer(GFXVertexBuffer *buffer)
{
    ReplaceReference(tangentBuffer, buffer);
    flags = tangentBuffer ? (flags | kFlagTangents) : (flags & ~kFlagTangents);
}

// Without a vertex buffer the limit is 0, so an index buffer holding any index fails. With 100
// vertices, index 99 passes and 100 does not. The LOD list is checked whatever kFlagLODs says, and
// entries without a buffer are skipped.
bool GFXMeshSubset::IndicesWithinVertices() const
{
    const u32 vertices = vertexBuffer ? vertexBuffer->GetVertexCount() : 0;
    if (indexBuffer && !indexBuffer->IndicesBelow(vertices))
        return false;
    for (u32 i = 0; i < lods.count; ++i)
    {
        if (lods.items[i].buffer && !lods.items[i].buffer->IndicesBelow(vertices))
            return false;
    }
    return true;
}

bool GFXMeshSubset::CreateSequentialIndexBuffer()
{
    if (indexBuffer)
        return true;
    const u32 count = vertexBuffer ? vertexBuffer->GetVertexCount() : 0;
    if (!count)
        return false;
    GFXIndexBuffer *created = nullptr;
    if (!GFXIndexBuffer::Create(4, 0, 0, count, &created))
    {
        // A failed creation may still have handed back an object, so it is released here rather
        // than leaked.
        if (created)
            created->Release();
        return false;
    }
    // The new buffer stays in place, unfilled, when the vertices cannot be read.
    if (vertexBuffer->Lock(kGFXLockRead, 0, 0, 0))
    {
        if (created->Lock(kGFXLockWrite, 0, 0, 0))
        {
            u8 *out = created->GetLockPointer();
            for (u32 i = 0; i < count; ++i)
                std::memcpy(out + size_t(i) * 4, &i, 4);
            created->Unlock();
        }
        vertexBuffer->Unlock();
    }
    SetIndexBuffer(created);
    // SetIndexBuffer took its own reference; dropping the one from creation leaves the subset's as
    // the one that keeps the buffer alive.
    created->Release();
    return true;
}

bool GFXMeshSubset::ComputeBoundingBox()
{
    GFXSubsetReader reader;
    if (!reader.LockVertices(vertexBuffer))
        return true;
    BoundingBox grown = {{kBoxStart, kBoxStart, kBoxStart}, {-kBoxStart, -kBoxStart, -kBoxStart}};
    // Each position is merged as a box of zero size. The result goes into a local first, so the
    // member changes only once the whole loop is done.
    for (u32 v = 0; v < reader.GetVertexCount(); ++v)
        grown.Merge({reader.GetPosition(v), reader.GetPosition(v)});
    box = grown;
    return true;
}

// Sums count times element size in 64 bits, then caps the result at the largest u32 instead of
// wrapping. For example, 3000 vertices of stride 32 and 6000 two-byte indices give 96000 + 12000 =
// 108000.
u32 GFXMeshSubset::GetDeviceMemorySize() const
{
    u64 bytes = 0;
    if (indexBuffer)
        bytes += u64(indexBuffer->GetIndexCount()) * indexBuffer->GetIndexSize();
    if (vertexBuffer)
        bytes += u64(vertexBuffer->GetVertexCount()) * vertexBuffer->GetStride();
    if (tangentBuffer)
        bytes += u64(tangentBuffer->GetVertexCount()) * tangentBuffer->GetStride();
    if (flags & kFlagLODs)
    {
        for (u32 i = 0; i < lods.count; ++i)
        {
            if (const GFXIndexBuffer *lod = lods.items[i].buffer)
                bytes += u64(lod->GetIndexCount()) * lod->GetIndexSize();
        }
    }
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : u32(bytes);
}

GFXIndexBuffer *GFXMeshSubset::GetLODIndexBuffer(f32 value) const
{
    GFXIndexBuffer *chosen = indexBuffer;
    if (!(flags & kFlagLODs))
        return chosen;
    // The walk stops at the first threshold not above value, so entries must be in descending
    // order; nothing here sorts them. With thresholds 30, 20, 10, a value of 15 passes two entries
    // and returns the second, while 40 returns the main index buffer.
    for (u32 i = 0; i < lods.count && lods.items[i].threshold > value; ++i)
        chosen = lods.items[i].buffer;
    return chosen;
}

void GFXMeshSubset::AddLODIndexBuffer(GFXIndexBuffer *buffer, f32 threshold)
{
    if (!buffer)
        return;
    // AppendLOD takes over a reference rather than adding one, so it is taken beforehand and given
    // back if the list cannot grow.
    buffer->AddRef();
    flags |= kFlagLODs;
    if (AppendLOD(buffer, threshold) < 0)
        buffer->Release();
}

s32 GFXMeshSubset::AppendLOD(GFXIndexBuffer *buffer, f32 threshold)
{
    const u32 index = lods.Add({buffer, threshold});
    return index == kNoIndex ? -1 : s32(index);
}

void GFXMeshSubset::RemoveLODIndexBuffer(u32 index)
{
    if (index < lods.count)
    {
        // The release must come before RemoveAt, which drops the entry and with it the pointer.
        if (lods.items[index].buffer)
            lods.items[index].buffer->Release();
        lods.RemoveAt(index);
    }
    // This also runs for an index past the end, so a call on an already empty list still clears a
    // kFlagLODs bit left over from a failed append.
    if (!lods.count)
    {
        lods.Clear(true);
        flags &= ~kFlagLODs;
    }
}

void GFXMeshSubset::DestroyLODIndexBuffers()
{
    for (u32 i = 0; i < lods.count; ++i)
    {
        if (lods.items[i].buffer)
            lods.items[i].buffer->Release();
    }
    lods.Clear(true);
    flags &= ~kFlagLODs;
}

// References are appended without a check for duplicates, and their order matters because skin
// indices select them by position. The joint index stays unresolved until BindJoints runs.
bool GFXMeshSubset::AddJointReference(u32 key)
{
    flags |= kFlagSkinned;
    return joints.Add({key, kUnresolvedJoint}) != kNoIndex;
}

bool GFXMeshSubset::AddJointReferenceByName(const String &jointName)
{
    return AddJointReference(CRC32::Compute(jointName.GetCharCount(), jointName.GetBuffer()));
}

void GFXMeshSubset::ClearJointReferences()
{
    joints.Clear(true);
    flags &= ~kFlagSkinned;
}

void GFXMeshSubset::BindJoints(const GFXSkeleton *skeleton)
{
    if (!(flags & kFlagSkinned) || !skeleton)
        return;
    // Skin indices are 8-bit: only the first 256 references can be reached.
    const u32 count = joints.count & 0xFF;
    for (u32 i = 0; i < count; ++i)
    {
        u32 index = 0;
        if (skeleton->FindJoint(joints.items[i].key, index))
            joints.items[i].jointIndex = u8(index);
    }
}

bool GFXMeshSubset::CopyFrom(const GFXMeshSubset *src)
{
    if (!src)
        return false;
    // This test must precede Clear, which would otherwise empty the source too.
    if (src == this)
        return true;
    Clear();
    // LODs and partition are not copied, and the setters below raise the index and tangent bits
    // only once a copy exists. Source flags of 0x77 become 0x24: skinned and no-degenerate.
    flags = src->flags & ~(kFlagLODs | kFlagPartition | kFlagIndexed | kFlagTangents);
    primitiveType = src->primitiveType;
    box = src->box;
    joints.Copy(src->joints);

    if (GFXIndexBuffer *from = src->indexBuffer)
    {
        GFXIndexBuffer *copy = nullptr;
        const u32 count = from->GetIndexCount();
        if (GFXIndexBuffer::Create(from->GetIndexSize(), from->GetUsage(), 0, count, &copy))
        {
            copy->CopyFrom(from, 0, 0, count, nullptr);
            SetIndexBuffer(copy);
        }
        if (copy)
            copy->Release();
    }
    // The first pass copies the vertex buffer, the second the tangent buffer. A missing source
    // buffer leaves its slot null, as Clear set it.
    for (int which = 0; which < 2; ++which)
    {
        GFXVertexBuffer *from = which == 0 ? src->vertexBuffer : src->tangentBuffer;
        if (!from)
            continue;
        GFXVertexBuffer *copy = nullptr;
        const u32 count = from->GetVertexCount();
        if (GFXVertexBuffer::Create(from->GetFormat(), from->GetUsage(), 0, count, &copy))
        {
            copy->CopyFrom(from, 0, 0, count, nullptr);
            if (which == 0)
                SetVertexBuffer(copy);
            else
                SetTangentBuffer(copy);
        }
        if (copy)
            copy->Release();
    }
    return true;
}

// The primitive type, the box and kFlagNoDegenerate survive this. The partition has to be
// destroyed explicitly because the buffer setters leave it alone.
void GFXMeshSubset::Clear()
{
    SetVertexBuffer(nullptr);
    SetIndexBuffer(nullptr);
    DestroyTangentBuffer();
    DestroyLODIndexBuffers();
    ClearJointReferences();
    DestroySpatialPartition();
}

void GFXMeshSubset::UpdateDegenerateFlag()
{
    // The flag starts out set and a single small triangle clears it, so it also stays set when the
    // vertices cannot be read.
    flags |= kFlagNoDegenerate;
    GFXSubsetReader reader;
    if (!reader.LockVertices(vertexBuffer))
        return;
    // Indices that cannot be read fall back to the vertices in order.
    if (!reader.LockIndices(indexBuffer))
    {
        reader.Unlock();
        if (!reader.LockVertices(vertexBuffer))
            return;
    }
    Vector3 corners[3];
    for (u32 t = 0; t < reader.GetTriangleCount(); ++t)
    {
        reader.GetTriangle(t, corners);
        if (Math::ComputePolygonArea(corners, 3) < kDegenerateArea)
        {
            flags &= ~kFlagNoDegenerate;
            return;
        }
    }
}

bool GFXMeshSubset::BuildSpatialPartition(u32 maxDepth)
{
    // An existing partition object is reused; its Build empties it before starting. If the build
    // fails the object is destroyed, so a subset never keeps an empty partition from here.
    if (!partition)
        partition = QEL_NEW(GFXMeshSubsetPartition, kMemMeshes);
    if (!partition)
        return false;
    if (!partition->Build(vertexBuffer, indexBuffer, maxDepth))
    {
        DestroySpatialPartition();
        return false;
    }
    flags |= kFlagPartition;
    return true;
}

void GFXMeshSubset::DestroySpatialPartition()
{
    QEL_DELETE(partition);
    partition = nullptr;
    flags &= ~kFlagPartition;
}
