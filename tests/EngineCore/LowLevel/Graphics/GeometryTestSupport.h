// Helpers of the geometry tests: subsets of layout 1 built from whole vertices, and their
// vertices and triangles read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Core/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

// One vertex of layout 1.
struct TestVertex
{
    Vector3 position;
    Vector3 normal;
    f32 u, v;
};

// The caller owns the returned reference and must release it, as FillSubset does.
inline GFXVertexBuffer *MakeLayout1(const std::vector<TestVertex> &vertices, u8 format = 1)
{
    GFXVertexBuffer *buffer = nullptr;
    if (!GFXVertexBuffer::Create(format, 0, 0, (u32)vertices.size(), &buffer))
    {
        ADD_FAILURE() << "vertex buffer";
        return buffer;
    }
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        u8 *at = buffer->GetData() + i * buffer->GetStride();
        // Components are copied one by one to the offsets the buffer reports, since another format
        // may space them differently or lack some. Position is written without a check, so the
        // format must have one; its 12 bytes are three floats.
        std::memcpy(at + buffer->GetComponentOffset(kGFXVertexPosition), &vertices[i].position, 12);
        if (buffer->HasComponent(kGFXVertexNormal))
            std::memcpy(at + buffer->GetComponentOffset(kGFXVertexNormal), &vertices[i].normal, 12);
        if (buffer->HasComponent(kGFXVertexTexCoord0))
        {
            const f32 uv[2] = {vertices[i].u, vertices[i].v};
            std::memcpy(at + buffer->GetComponentOffset(kGFXVertexTexCoord0), uv, 8);
        }
    }
    return buffer;
}

// Gives the subset the vertices and, when `indices` is not empty, 4-byte indices.
inline void FillSubset(GFXMeshSubset &subset, const std::vector<TestVertex> &vertices,
                       const std::vector<u32> &indices, u8 format = 1)
{
    GFXVertexBuffer *vb = MakeLayout1(vertices, format);
    subset.SetVertexBuffer(vb);
    // Drops the reference that came from creating the buffer, once the subset has been given it.
    vb->Release();
    if (indices.empty())
        return;
    GFXIndexBuffer *ib = nullptr;
    // A failed ASSERT returns from this helper alone; the calling test runs on unless it checks
    // for failure itself.
    ASSERT_TRUE(GFXIndexBuffer::Create(4, 0, 0, (u32)indices.size(), &ib));
    std::memcpy(ib->GetData(), indices.data(), indices.size() * 4);
    subset.SetIndexBuffer(ib);
    ib->Release();
}

inline TestVertex VertexOf(const GFXVertexBuffer *buffer, u32 i)
{
    // Zeroed first, so a normal or texture coordinate the format lacks reads as 0.
    TestVertex out = {};
    const u8 *at = buffer->GetData() + size_t(i) * buffer->GetStride();
    std::memcpy(&out.position, at + buffer->GetComponentOffset(kGFXVertexPosition), 12);
    if (buffer->HasComponent(kGFXVertexNormal))
        std::memcpy(&out.normal, at + buffer->GetComponentOffset(kGFXVertexNormal), 12);
    if (buffer->HasComponent(kGFXVertexTexCoord0))
    {
        f32 uv[2];
        std::memcpy(uv, at + buffer->GetComponentOffset(kGFXVertexTexCoord0), 8);
        out.u = uv[0];
        out.v = uv[1];
    }
    return out;
}

inline u32 IndexAt(const GFXIndexBuffer *buffer, u32 i)
{
    // Zeroed first because a 2-byte index overwrites just two of the four bytes; on a
    // little-endian machine these are the low ones, which gives the right value. The index size
    // must not exceed 4.
    u32 v = 0;
    std::memcpy(&v, buffer->GetData() + size_t(i) * buffer->GetIndexSize(), buffer->GetIndexSize());
    return v;
}

// The corners of every triangle in drawing order, through the indices when there are some.
inline std::vector<TestVertex> Corners(const GFXMeshSubset &subset)
{
    std::vector<TestVertex> out;
    const GFXVertexBuffer *vb = subset.GetVertexBuffer();
    const GFXIndexBuffer *ib = subset.GetIndexBuffer();
    // Without indices the vertices are taken in stored order.
    const u32 n = ib ? ib->GetIndexCount() : vb->GetVertexCount();
    for (u32 i = 0; i < n; ++i)
        out.push_back(VertexOf(vb, ib ? IndexAt(ib, i) : i));
    return out;
}

// The corners as a set of triangles, each rotated to start at its smallest corner and the
// list sorted, so that reordered index lists compare equal.
inline std::vector<std::vector<f32>> TriangleSet(const GFXMeshSubset &subset)
{
    const std::vector<TestVertex> corners = Corners(subset);
    std::vector<std::vector<f32>> out;
    // Adding 2 to t, instead of subtracting from the unsigned size, keeps an empty list from
    // wrapping around. Corners left over at the end are dropped: 7 corners give triangles at 0 and
    // 3.
    for (size_t t = 0; t + 2 < corners.size(); t += 3)
    {
        std::vector<std::vector<f32>> three;
        for (size_t k = 0; k < 3; ++k)
        {
            const TestVertex &c = corners[t + k];
            three.push_back(
                {c.position.x, c.position.y, c.position.z, c.normal.x, c.normal.y, c.normal.z, c.u, c.v});
        }
        // Rotating keeps the winding: B C A becomes A B C, while A C B stays different, so a
        // flipped triangle does not compare equal.
        size_t first = 0;
        for (size_t k = 1; k < 3; ++k)
            first = three[k] < three[first] ? k : first;
        std::vector<f32> flat;
        for (size_t k = 0; k < 3; ++k)
            flat.insert(flat.end(), three[(first + k) % 3].begin(), three[(first + k) % 3].end());
        out.push_back(flat);
    }
    // The floats are compared exactly, so two sets match only if their values are identical.
    std::sort(out.begin(), out.end());
    return out;
}

// The tolerance is absolute and applies to each component; 0 asks for equal values.
inline void ExpectNear(const Vector3 &actual, const Vector3 &expected, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
