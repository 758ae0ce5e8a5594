// GFXSubsetReader: vertex positions and triangle corners of a subset's buffers, read under
// read locks, for the bounds, queries and partition that walk them.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset_Private.h"

class GFXIndexBuffer;
class GFXVertexBuffer;

// Lock the vertices, then (optionally) the indices; the destructor unlocks what is held.
// Without an index buffer the corners are 0..n-1. The mesh loader refuses indices at or
// beyond the vertex count, but scripts may write them: the index lock refuses such a buffer,
// so every corner read lies within the vertices.
class GFXSubsetReader
{
  public:
    GFXSubsetReader() = default;
    ~GFXSubsetReader() { Unlock(); }
    GFXSubsetReader(const GFXSubsetReader &) = delete;
    GFXSubsetReader &operator=(const GFXSubsetReader &) = delete;

    // False when the buffer is null, its layout has no position or its lock fails.
    bool LockVertices(GFXVertexBuffer *buffer);
    // Null is no index buffer (true); false when its lock fails or an index reaches past the
    // locked vertices (none locked: past 0).
    bool LockIndices(GFXIndexBuffer *buffer);
    void Unlock();

    u32 GetVertexCount() const { return vertexCount; }
    Vector3 GetPosition(u32 vertex) const
    {
        Vector3 p;
        std::memcpy(&p, positions + size_t(vertex) * stride, sizeof(p));
        return p;
    }
    // The index count when indexed, else the vertex count.
    u32 GetCornerCount() const { return indices ? indexCount : vertexCount; }
    u32 GetCorner(u32 i) const { return indices ? GFXGeometry::ReadIndex(indices, indexSize, i) : i; }
    // The complete triangles of the corner list.
    u32 GetTriangleCount() const { return GetCornerCount() / 3; }
    void GetTriangle(u32 triangle, Vector3 corners[3]) const
    {
        for (u32 k = 0; k < 3; ++k)
            corners[k] = GetPosition(GetCorner(triangle * 3 + k));
    }

  private:
    GFXVertexBuffer *vertexBuffer = nullptr;
    GFXIndexBuffer *indexBuffer = nullptr;
    const u8 *positions = nullptr;
    const u8 *indices = nullptr;
    u32 vertexCount = 0;
    u32 indexCount = 0;
    u32 stride = 0;
    u8 indexSize = 0;
};
