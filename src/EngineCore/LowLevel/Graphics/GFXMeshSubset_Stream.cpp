// GFXMeshSubset: the subset's part of a mesh file, written in the newest layout and read
// in every layout, with the checks that let the code behind the loader trust it.
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Versions of the mesh file that changed the subset's part.
const u8 kVersionObsoleteString = 1;
const u8 kVersionJointNames = 6;
const u8 kVersionJointKeys = 7;
const u8 kVersionTangents = 8;
const u8 kVersionBox = 9;
// The fewest bytes an index stream takes (the older form: count and index size), and an
// LOD entry (its threshold first).
const u32 kMinIndexStreamBytes = 5;
const u32 kMinLODEntryBytes = 4 + kMinIndexStreamBytes;
// A joint key, or the count word of a joint name.
const u32 kMinJointEntryBytes = 4;

u32 BytesLeft(const File &file)
{
    return file.GetSize() > file.GetCursor() ? file.GetSize() - file.GetCursor() : 0;
}

// A buffer that holds nothing writes the stream of an empty buffer of its layout, which
// reads back as one; the buffer writers write nothing for it.
void WriteVertexStream(File &file, GFXVertexBuffer *buffer)
{
    if (buffer && buffer->GetVertexCount() && buffer->Save(file))
        return;
    GFXBufferStorage::SaveHeader(file, GFXBufferStorage::kVertices, 0, buffer ? buffer->GetStride() : 0,
                                 buffer ? buffer->GetFormat() : 0);
}

void WriteIndexStream(File &file, GFXIndexBuffer *buffer)
{
    if (buffer && buffer->GetIndexCount() && buffer->Save(file))
        return;
    GFXBufferStorage::SaveHeader(file, GFXBufferStorage::kIndices, 0, buffer ? buffer->GetIndexSize() : 2, 0);
}

void WriteVector(File &file, const Vector3 &in)
{
    const f32 v[3] = {in.x, in.y, in.z};
    file.WriteVector3(v);
}

bool ReadVector(File &file, Vector3 &out)
{
    f32 v[3];
    const bool read = file.ReadVector3(v);
    out = {v[0], v[1], v[2]};
    return read;
}

// A new buffer, held through `hold` before its stream is read into it; false when it
// cannot be allocated or read.
template <typename Buffer, typename Hold> bool ReadBuffer(File &file, Hold hold)
{
    Buffer *buffer = Buffer::Allocate();
    if (!buffer)
        return false;
    hold(buffer);
    buffer->Release();
    return buffer->Load(file);
}

// Whether every index is below the vertex count and a triangle list holds whole triangles.
bool IndicesFit(GFXIndexBuffer *buffer, u32 vertexCount, bool triangleList)
{
    const u32 count = buffer->GetIndexCount();
    if (triangleList && count % 3)
        return false;
    const u8 *data = buffer->GetData();
    if (!count || !data)
        return true;
    const u8 size = buffer->GetIndexSize();
    for (u32 i = 0; i < count; ++i)
    {
        u32 index = 0;
        std::memcpy(&index, data + size_t(i) * size, size);
        if (index >= vertexCount)
            return false;
    }
    return true;
}
} // namespace

bool GFXMeshSubset::Write(File &file)
{
    if (!joints.count)
        flags &= ~kFlagSkinned;
    if (!lods.count)
        flags &= ~kFlagLODs;
    UpdateDegenerateFlag();
    file.WriteUInt32(flags & ~kFlagPartition);
    file.WriteUInt32(primitiveType);
    WriteVertexStream(file, vertexBuffer);
    if (flags & kFlagIndexed)
        WriteIndexStream(file, indexBuffer);
    if (flags & kFlagTangents)
        WriteVertexStream(file, tangentBuffer);
    if (flags & kFlagLODs)
    {
        file.WriteUInt32(lods.count);
        for (u32 i = 0; i < lods.count; ++i)
        {
            file.WriteFloat(lods.items[i].threshold);
            WriteIndexStream(file, lods.items[i].buffer);
        }
    }
    if (flags & kFlagSkinned)
    {
        file.WriteUInt32(joints.count);
        for (u32 i = 0; i < joints.count; ++i)
            file.WriteUInt32(joints.items[i].key);
    }
    WriteVector(file, box.min);
    WriteVector(file, box.max);
    return true;
}

bool GFXMeshSubset::Read(File &file, u8 version)
{
    u32 stored = 0;
    if (!file.ReadUInt32(&stored) || !file.ReadUInt32(&primitiveType))
        return false;
    // The buffer bits follow the buffers actually read; no file holds a partition.
    flags = stored & ~(kFlagIndexed | kFlagTangents | kFlagPartition);

    if (!ReadBuffer<GFXVertexBuffer>(file, [this](GFXVertexBuffer *b) { SetVertexBuffer(b); }))
        return false;
    if ((stored & kFlagIndexed) &&
        !ReadBuffer<GFXIndexBuffer>(file, [this](GFXIndexBuffer *b) { SetIndexBuffer(b); }))
        return false;
    if (version >= kVersionTangents && (stored & kFlagTangents) &&
        !ReadBuffer<GFXVertexBuffer>(file, [this](GFXVertexBuffer *b) { SetTangentBuffer(b); }))
        return false;
    if (version == kVersionObsoleteString)
    {
        String obsolete;
        if (!file.ReadString(obsolete))
            return false;
    }
    if (version < kVersionJointNames)
        flags &= ~kFlagSkinned;
    if ((flags & kFlagLODs) && !ReadLODBlock(file))
        return false;
    if ((flags & kFlagSkinned) && !ReadJointBlock(file, version))
        return false;
    if (version >= kVersionBox && !(ReadVector(file, box.min) && ReadVector(file, box.max)))
        return false;

    if (tangentBuffer && tangentBuffer->GetVertexCount() != vertexBuffer->GetVertexCount())
        DestroyTangentBuffer();
    return Validate();
}

bool GFXMeshSubset::ReadLODBlock(File &file)
{
    u32 count = 0;
    if (!file.ReadUInt32(&count) || u64(count) * kMinLODEntryBytes > BytesLeft(file))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        f32 threshold = 0.0f;
        file.ReadFloat(&threshold);
        GFXIndexBuffer *buffer = GFXIndexBuffer::Allocate();
        if (!buffer)
            return false;
        // An entry whose stream fails or holds nothing is dropped; the block reads on.
        if (!buffer->Load(file) || !buffer->GetIndexCount() || AppendLOD(buffer, threshold) < 0)
            buffer->Release();
    }
    return true;
}

bool GFXMeshSubset::ReadJointBlock(File &file, u8 version)
{
    u32 count = 0;
    if (!file.ReadUInt32(&count) || u64(count) * kMinJointEntryBytes > BytesLeft(file))
        return false;
    joints.SetCapacity(joints.count + count);
    for (u32 i = 0; i < count; ++i)
    {
        if (version >= kVersionJointKeys)
        {
            u32 key = 0;
            if (!file.ReadUInt32(&key))
                return false;
            AddJointReference(key);
            continue;
        }
        String jointName;
        if (!file.ReadString(jointName))
            return false;
        AddJointReferenceByName(jointName);
    }
    return true;
}

bool GFXMeshSubset::Validate() const
{
    const u32 vertexCount = vertexBuffer->GetVertexCount();
    const bool triangleList = primitiveType == kTriangleList;
    if (indexBuffer && !IndicesFit(indexBuffer, vertexCount, triangleList))
    {
        Log::Warning(kLogLoadSave, "Mesh subset has indices that do not fit its vertices");
        return false;
    }
    for (u32 i = 0; i < lods.count; ++i)
    {
        if (!IndicesFit(lods.items[i].buffer, vertexCount, triangleList))
        {
            Log::Warning(kLogLoadSave,
                         "Mesh subset level of detail has indices that do not fit its vertices");
            return false;
        }
    }
    return true;
}
