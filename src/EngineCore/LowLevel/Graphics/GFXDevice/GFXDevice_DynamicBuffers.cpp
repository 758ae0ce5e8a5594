// GFXDevice: the six dynamic vertex buffers the draw paths write their geometry into, made on
// first demand and grown, never shrunk.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Vertex formats: position and colour; position, colour and texture coordinates; the CPU
// vertex pass's; position and texture coordinates. Each with its texture-coordinate-first
// alternative.
constexpr u8 kStripFormat = 5, kStripAlternativeFormat = 19;
constexpr u8 kQuadFormat = 6, kQuadAlternativeFormat = 16;
constexpr u8 kCpuFormat = 8, kCpuAlternativeFormat = 18;
constexpr u8 kOverlayFormat = 20, kOverlayAlternativeFormat = 21;
constexpr u8 kDynamicUsage = 1;

// Corners of one quad: (0,0), (1,0), (1,1), (0,1), then (0,0) and (1,1) again when a quad is
// drawn as two triangles.
const u8 kQuadCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};

void WriteCoordinate(u8 *at, u8 one, bool fixedPoint)
{
    if (fixedPoint)
    {
        const s32 value = one ? 0x10000 : 0;
        std::memcpy(at, &value, sizeof(value));
    }
    else
    {
        const f32 value = one ? 1.0f : 0.0f;
        std::memcpy(at, &value, sizeof(value));
    }
}
} // namespace

bool GFXDevice::EnsureStripVertexBuffer(u32 count)
{
    return EnsureDynamicBuffer(stripVertexBuffer, kStripFormat, kStripAlternativeFormat, count, 256, false);
}

bool GFXDevice::EnsureQuadVertexBufferA(u32 count)
{
    return EnsureDynamicBuffer(quadVertexBufferA, kQuadFormat, kQuadAlternativeFormat, count, 0, true);
}

bool GFXDevice::EnsureTrailVertexBuffer(u32 count)
{
    return EnsureDynamicBuffer(trailVertexBuffer, kQuadFormat, kQuadAlternativeFormat, count, 0, false);
}

bool GFXDevice::EnsureQuadVertexBufferB(u32 count)
{
    return EnsureDynamicBuffer(quadVertexBufferB, kQuadFormat, kQuadAlternativeFormat, count, 0, true);
}

bool GFXDevice::EnsureCpuVertexBuffer(u32 count)
{
    return EnsureDynamicBuffer(cpuVertexBuffer, kCpuFormat, kCpuAlternativeFormat, count, 0, false);
}

bool GFXDevice::EnsureOverlayVertexBuffer(u32 count)
{
    return EnsureDynamicBuffer(overlayVertexBuffer, kOverlayFormat, kOverlayAlternativeFormat, count, 1024,
                               false);
}

bool GFXDevice::EnsureDynamicBuffer(GFXVertexBuffer *&buffer, u8 format, u8 alternativeFormat, u32 count,
                                    u32 growthStep, bool quadTexCoords)
{
    if (!buffer)
    {
        const u8 chosen = UsesAlternativeVertexFormats() ? alternativeFormat : format;
        if (!GFXVertexBuffer::Create(chosen, kDynamicUsage, 0, count, &buffer))
        {
            Drop(buffer);
            return false;
        }
        return !quadTexCoords || FillQuadTexCoords(buffer, 0);
    }
    const u32 current = buffer->GetVertexCount();
    if (current >= count)
        return true;
    // Growth by whole steps over the request, as long as that still counts in 32 bits.
    u64 grown = count;
    if (growthStep)
    {
        const u64 steps = (u64(count) - current + growthStep - 1) / growthStep;
        grown = current + steps * growthStep;
        if (grown > 0xFFFFFFFFu)
            grown = count;
    }
    if (!buffer->Resize(u32(grown)))
        return false;
    return !quadTexCoords || FillQuadTexCoords(buffer, current);
}

bool GFXDevice::FillQuadTexCoords(GFXVertexBuffer *buffer, u32 firstVertex)
{
    // Quads sit at multiples of their size; the one the old count cut through is whole now.
    const u32 quadSize = caps.hasQuadPrimitive ? 4 : 6;
    const u32 firstQuad = firstVertex / quadSize;
    const u32 endQuad = buffer->GetVertexCount() / quadSize;
    if (firstQuad >= endQuad)
        return true;
    const s8 offset = buffer->GetComponentOffset(kGFXVertexTexCoord0);
    if (offset < 0 || !buffer->Lock(kGFXLockWrite, firstQuad * quadSize, (endQuad - firstQuad) * quadSize, 0))
        return false;
    const bool fixedPoint = buffer->IsFixedPoint();
    const u32 stride = buffer->GetStride();
    u8 *vertex = buffer->GetLockPointer() + offset;
    for (u32 quad = firstQuad; quad < endQuad; ++quad)
    {
        for (u32 corner = 0; corner < quadSize; ++corner, vertex += stride)
        {
            WriteCoordinate(vertex, kQuadCorners[corner][0], fixedPoint);
            WriteCoordinate(vertex + 4, kQuadCorners[corner][1], fixedPoint);
        }
    }
    buffer->Unlock();
    return true;
}
