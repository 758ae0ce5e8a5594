// The grid subset the mesh benchmarks query: columns x rows vertices in the plane z = -50
// spanning [-50, 50] in x and y, with a gentle relief, and 2-byte indices.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

// At most 65,536 vertices: the indices are 16-bit. `offset` moves the relief.
inline void FillGrid(GFXMeshSubset *subset, u32 columns, u32 rows, f32 offset)
{
    GFXVertexBuffer *vertices = nullptr;
    GFXIndexBuffer *indices = nullptr;
    const u32 quads = (columns - 1) * (rows - 1);
    if (!subset || !GFXVertexBuffer::Create(1, 0, 0, columns * rows, &vertices) ||
        !GFXIndexBuffer::Create(2, 0, 0, quads * 6, &indices))
        std::abort();
    for (u32 y = 0; y < rows; ++y)
        for (u32 x = 0; x < columns; ++x)
        {
            const f32 p[3] = {-50.0f + 100.0f * x / (columns - 1), -50.0f + 100.0f * y / (rows - 1),
                              -50.0f + std::sin(x * 0.1f + offset) * std::cos(y * 0.1f)};
            std::memcpy(vertices->GetData() + (y * columns + x) * 32, p, sizeof(p));
        }
    u16 *out = reinterpret_cast<u16 *>(indices->GetData());
    for (u32 y = 0; y + 1 < rows; ++y)
        for (u32 x = 0; x + 1 < columns; ++x)
        {
            const u16 a = u16(y * columns + x), b = u16(a + 1), c = u16(a + columns), d = u16(c + 1);
            const u16 quad[6] = {a, b, c, c, b, d};
            std::memcpy(out, quad, sizeof(quad));
            out += 6;
        }
    subset->SetVertexBuffer(vertices);
    subset->SetIndexBuffer(indices);
    vertices->Release();
    indices->Release();
}
