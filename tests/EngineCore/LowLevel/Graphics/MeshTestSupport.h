// Helpers of the mesh tests: buffers from positions and indices, and the buffer streams
// written byte by byte for mesh files of older versions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/Kernel/KernelFixture.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/TestFileBytes.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

// Layout 1: position, normal, texture coordinates 0; 32 bytes.
const u8 kTestFormat = 1;
const u8 kTestStride = 32;

inline GFXVertexBuffer *MakeVertices(const std::vector<Vector3> &positions, u8 format = kTestFormat)
{
    GFXVertexBuffer *buffer = nullptr;
    if (!GFXVertexBuffer::Create(format, 0, 0, (u32)positions.size(), &buffer))
    {
        ADD_FAILURE() << "vertex buffer";
        return buffer;
    }
    const s8 offset = buffer->GetComponentOffset(kGFXVertexPosition);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        std::memcpy(buffer->GetData() + i * buffer->GetStride() + offset, &positions[i], sizeof(Vector3));
        // A normal that differs per vertex, so that copies are seen to keep it.
        if (buffer->HasComponent(kGFXVertexNormal))
        {
            const f32 normal[3] = {0.0f, 1.0f, (f32)i};
            std::memcpy(buffer->GetData() + i * buffer->GetStride() +
                            buffer->GetComponentOffset(kGFXVertexNormal),
                        normal, sizeof(normal));
        }
    }
    return buffer;
}

inline GFXIndexBuffer *MakeIndices(const std::vector<u32> &indices, u8 size = 2)
{
    GFXIndexBuffer *buffer = nullptr;
    if (!GFXIndexBuffer::Create(size, 0, 0, (u32)indices.size(), &buffer))
    {
        ADD_FAILURE() << "index buffer";
        return buffer;
    }
    for (size_t i = 0; i < indices.size(); ++i)
        std::memcpy(buffer->GetData() + i * size, &indices[i], size);
    return buffer;
}

inline std::vector<Vector3> PositionsOf(const GFXVertexBuffer *buffer)
{
    std::vector<Vector3> out;
    for (u32 i = 0; buffer && i < buffer->GetVertexCount(); ++i)
    {
        Vector3 p;
        std::memcpy(
            &p, buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(kGFXVertexPosition),
            sizeof(p));
        out.push_back(p);
    }
    return out;
}

inline std::vector<u32> IndicesOf(const GFXIndexBuffer *buffer)
{
    std::vector<u32> out;
    for (u32 i = 0; buffer && i < buffer->GetIndexCount(); ++i)
    {
        u32 v = 0;
        std::memcpy(&v, buffer->GetData() + i * buffer->GetIndexSize(), buffer->GetIndexSize());
        out.push_back(v);
    }
    return out;
}

// A tagged vertex stream of layout 1 whose positions are given, the rest zero.
inline FileBytes &VertexStream(FileBytes &bytes, const std::vector<Vector3> &positions)
{
    bytes.U32(0xFFFFFFFFu).Byte(1).U32((u32)positions.size()).Byte(kTestStride).Byte(kTestFormat);
    for (const Vector3 &p : positions)
        bytes.F32(p.x).F32(p.y).F32(p.z).Raw(std::string(kTestStride - 12, '\0'));
    return bytes;
}

// A tagged index stream.
inline FileBytes &IndexStream(FileBytes &bytes, const std::vector<u32> &indices, u8 size = 2)
{
    bytes.U32(0xFFFFFFFFu).Byte(1).U32((u32)indices.size()).Byte(size);
    for (u32 v : indices)
        for (u8 k = 0; k < size; ++k)
            bytes.Byte((u8)(v >> (8 * k)));
    return bytes;
}

// A tangent stream (layout 4) of `count` tangents.
inline FileBytes &TangentStream(FileBytes &bytes, u32 count)
{
    bytes.U32(0xFFFFFFFFu).Byte(1).U32(count).Byte(16).Byte(4);
    for (u32 i = 0; i < count; ++i)
        bytes.F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f);
    return bytes;
}
