// GFXDevice: the dynamic vertex buffers: formats, growth steps, quad texture coordinates in
// float and 16.16 form, and refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Texture coordinates 0 of one vertex, as stored.
struct Stored
{
    // The stored bits are kept as integers, not floats, so the same comparison works for float and
    // for 16.16 coordinates, and a mismatch shows down to the last bit.
    u32 u, v;
};

// Reads straight from the buffer's data without a lock. The vertex is widened to 64 bits before it
// is multiplied by the stride, and memcpy avoids any demand on the alignment of the bytes.
Stored TexCoord(GFXVertexBuffer *buffer, u32 vertex)
{
    const u8 *bytes = buffer->GetData() + u64(vertex) * buffer->GetStride() +
                      buffer->GetComponentOffset(kGFXVertexTexCoord0);
    Stored stored;
    std::memcpy(&stored, bytes, sizeof(stored));
    return stored;
}

// Overwrites the coordinates of a single vertex as floats. The lock starts at that vertex, so only
// the component offset is added to the pointer. A failed lock ends this helper, not the test that
// called it.
void SetTexCoord(GFXVertexBuffer *buffer, u32 vertex, f32 u, f32 v)
{
    ASSERT_TRUE(buffer->Lock(kGFXLockWrite, vertex, 1, 0));
    u8 *bytes = buffer->GetLockPointer() + buffer->GetComponentOffset(kGFXVertexTexCoord0);
    std::memcpy(bytes, &u, 4);
    std::memcpy(bytes + 4, &v, 4);
    buffer->Unlock();
}

// The bit pattern of 1.0 in either form: 0x10000 in 16.16, 0x3F800000 as a float.
u32 One(bool fixedPoint)
{
    if (fixedPoint)
        return 0x10000u;
    const f32 one = 1.0f;
    u32 bits;
    std::memcpy(&bits, &one, 4);
    return bits;
}

// Quad q of six vertices holds (0,0), (1,0), (1,1), (0,1), (0,0), (1,1).
void ExpectQuad(GFXVertexBuffer *buffer, u32 quad, bool fixedPoint)
{
    // Two triangles that share the diagonal from (0,0) to (1,1): corners 0 to 2 and corners 3 to
    // 5.
    static const u8 kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
    const u32 one = One(fixedPoint);
    for (u32 corner = 0; corner < 6; ++corner)
    {
        const Stored stored = TexCoord(buffer, quad * 6 + corner);
        EXPECT_EQ(stored.u, kCorners[corner][0] ? one : 0u) << "quad " << quad << " corner " << corner;
        EXPECT_EQ(stored.v, kCorners[corner][1] ? one : 0u) << "quad " << quad << " corner " << corner;
    }
}

// Zero is also the proper value of a quad's first corner, so the check only tells something for
// vertices at other corners, such as 1021 to 1023 or 2047 below.
void ExpectUntouched(GFXVertexBuffer *buffer, u32 vertex)
{
    const Stored stored = TexCoord(buffer, vertex);
    EXPECT_EQ(stored.u, 0u) << vertex;
    EXPECT_EQ(stored.v, 0u) << vertex;
}
} // namespace

TEST(GFXDeviceDynamicBuffers, EachBufferHasItsFormatAndItsGrowth)
{
    GFXDevice device;
    struct Case
    {
        // Pointers to members let one loop drive every buffer: the function that ensures a size
        // and the field that it fills.
        bool (GFXDevice::*ensure)(u32);
        GFXVertexBuffer *GFXDevice::*buffer;
        u8 format;
        u32 first, request, grown;
    };
    // The strip sizes fit steps of 256 (600 gives 768, 1300 gives 1536) and the overlay sizes
    // steps of 1024 (5121 gives 6144); the other buffers grow to exactly what was asked. Row order
    // matters: the second strip and overlay rows start at the size the row before them left, 768
    // and 5120.
    const Case cases[] = {
        {&GFXDevice::EnsureStripVertexBuffer, &GFXDevice::stripVertexBuffer, 5, 512, 600, 768},
        {&GFXDevice::EnsureStripVertexBuffer, &GFXDevice::stripVertexBuffer, 5, 768, 1300, 1536},
        {&GFXDevice::EnsureOverlayVertexBuffer, &GFXDevice::overlayVertexBuffer, 20, 4096, 5000, 5120},
        {&GFXDevice::EnsureOverlayVertexBuffer, &GFXDevice::overlayVertexBuffer, 20, 5120, 5121, 6144},
        {&GFXDevice::EnsureQuadVertexBufferA, &GFXDevice::quadVertexBufferA, 6, 1024, 1030, 1030},
        {&GFXDevice::EnsureTrailVertexBuffer, &GFXDevice::trailVertexBuffer, 6, 10, 11, 11},
        {&GFXDevice::EnsureQuadVertexBufferB, &GFXDevice::quadVertexBufferB, 6, 60, 600, 600},
        {&GFXDevice::EnsureCpuVertexBuffer, &GFXDevice::cpuVertexBuffer, 8, 100, 101, 101},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE((device.*c.ensure)(c.first));
        GFXVertexBuffer *buffer = device.*c.buffer;
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetFormat(), c.format);
        EXPECT_EQ(buffer->GetUsage(), 1) << "dynamic";
        EXPECT_EQ(buffer->GetVertexCount(), c.first);
        // As large already: kept as it is.
        EXPECT_TRUE((device.*c.ensure)(c.first / 2));
        // The pointer has to stay the same, since the checks below still go through the local
        // copy.
        EXPECT_EQ(device.*c.buffer, buffer);
        EXPECT_EQ(buffer->GetVertexCount(), c.first);
        ASSERT_TRUE((device.*c.ensure)(c.request));
        EXPECT_EQ(device.*c.buffer, buffer) << "grown in place";
        EXPECT_EQ(buffer->GetVertexCount(), c.grown) << int(c.format) << " asked " << c.request;
    }
}

TEST(GFXDeviceDynamicBuffers, QuadBuffersGetTheirTextureCoordinatesForWholeQuads)
{
    GFXDevice device;
    // 1024 vertices make 170 whole quads, 0 to 169, which end at vertex 1019; the last four belong
    // to a quad that is still incomplete.
    ASSERT_TRUE(device.EnsureQuadVertexBufferA(1024));
    GFXVertexBuffer *buffer = device.quadVertexBufferA;
    ExpectQuad(buffer, 0, false);
    ExpectQuad(buffer, 169, false);
    for (u32 vertex = 1020; vertex < 1024; ++vertex)
        ExpectUntouched(buffer, vertex);

    // Growth writes the quads that became whole and leaves the others alone.
    SetTexCoord(buffer, 0, 7.0f, 7.0f);
    // 2048 vertices make 341 whole quads. Quad 170, cut off before, is now complete and gets its
    // coordinates, while vertices 2046 and 2047 are left over.
    ASSERT_TRUE(device.EnsureQuadVertexBufferA(2048));
    // The 7.0 is a marker: had growth written quad 0 again, this would read 0.
    EXPECT_EQ(TexCoord(buffer, 0).u, 0x40E00000u) << "quad 0 keeps its 7.0";
    ExpectQuad(buffer, 170, false);
    ExpectQuad(buffer, 340, false);
    ExpectUntouched(buffer, 2046);
    ExpectUntouched(buffer, 2047);

    // The trail buffer has the same layout and no prepared coordinates.
    ASSERT_TRUE(device.EnsureTrailVertexBuffer(12));
    ExpectUntouched(device.trailVertexBuffer, 1);
}

TEST(GFXDeviceDynamicBuffers, FixedPointBuffersGetOneAs65536)
{
    GFXDevice device;
    ASSERT_TRUE(device.EnsureQuadVertexBufferB(12));
    GFXVertexBuffer *buffer = device.quadVertexBufferB;
    // The switch comes after the first fill, so quad 1 shows that coordinates already stored as
    // floats are converted, and the growth to 24 shows that new quads are written in 16.16 from
    // the start.
    buffer->SetFixedPoint(true);
    ASSERT_TRUE(buffer->IsFixedPoint());
    ExpectQuad(buffer, 1, true);
    ASSERT_TRUE(device.EnsureQuadVertexBufferB(24));
    ExpectQuad(buffer, 2, true);
    ExpectQuad(buffer, 3, true);
}

TEST(GFXDeviceDynamicBuffers, QuadPrimitivesAndAlternativeFormatsChangeTheLayout)
{
    GFXDevice device;
    // Both capabilities are set before any buffer exists, because the format and the quad size are
    // checked on the first one created.
    device.caps.hasQuadPrimitive = 1;
    device.caps.useAlternativeVertexFormats = 1;
    ASSERT_TRUE(device.EnsureQuadVertexBufferA(10));
    GFXVertexBuffer *buffer = device.quadVertexBufferA;
    EXPECT_EQ(buffer->GetFormat(), 16);
    EXPECT_EQ(buffer->GetComponentOffset(kGFXVertexTexCoord0), 0);
    // Quads of four: the fifth vertex starts the next quad, the last two are no quad.
    EXPECT_EQ(TexCoord(buffer, 4).u, 0u);
    EXPECT_EQ(TexCoord(buffer, 5).u, One(false));
    EXPECT_EQ(TexCoord(buffer, 6).v, One(false));
    ExpectUntouched(buffer, 8);
    ExpectUntouched(buffer, 9);

    const struct
    {
        // The same buffers as in the growth test, now with other formats: strip 19 instead of 5,
        // trail 16 instead of 6, cpu 18 instead of 8, overlay 21 instead of 20.
        bool (GFXDevice::*ensure)(u32);
        GFXVertexBuffer *GFXDevice::*buffer;
        u8 format;
    } alternatives[] = {{&GFXDevice::EnsureStripVertexBuffer, &GFXDevice::stripVertexBuffer, 19},
                        {&GFXDevice::EnsureTrailVertexBuffer, &GFXDevice::trailVertexBuffer, 16},
                        {&GFXDevice::EnsureCpuVertexBuffer, &GFXDevice::cpuVertexBuffer, 18},
                        {&GFXDevice::EnsureOverlayVertexBuffer, &GFXDevice::overlayVertexBuffer, 21}};
    for (const auto &a : alternatives)
    {
        ASSERT_TRUE((device.*a.ensure)(8));
        EXPECT_EQ((device.*a.buffer)->GetFormat(), a.format);
    }
}

TEST(GFXDeviceDynamicBuffers, MemoryThatCannotBeHadAnswersFalse)
{
    GFXDevice device;
    // Makes the next allocation fail. The later call with 0 clears what may be left of the count,
    // so that the retry is not hit by it.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(device.EnsureOverlayVertexBuffer(4096));
    EXPECT_EQ(device.overlayVertexBuffer, nullptr);
    Memory::FailNextAllocations(0);
    ASSERT_TRUE(device.EnsureOverlayVertexBuffer(4096));
    Memory::FailNextAllocations(1);
    // A failed growth must leave the old buffer usable at 4096 vertices, and the same request
    // succeeds once memory is there again.
    EXPECT_FALSE(device.EnsureOverlayVertexBuffer(5000));
    Memory::FailNextAllocations(0);
    EXPECT_EQ(device.overlayVertexBuffer->GetVertexCount(), 4096u) << "unchanged";
    EXPECT_TRUE(device.EnsureOverlayVertexBuffer(5000));
    EXPECT_EQ(device.overlayVertexBuffer->GetVertexCount(), 5120u);
}
