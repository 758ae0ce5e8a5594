// GFXDevice: the entry that draws the bound streams, with the frame statistics.
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Indices read from memory must stay within the vertices read from memory: GL would read
// past the vertex data otherwise.
bool IndicesFitVertices(const u16 *indices, u32 count, u32 vertexCount)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (indices[i] >= vertexCount)
            return false;
    }
    return true;
}
} // namespace

GFXDrawRange GFXDevice::GetDrawRange() const
{
    if (overlayMode && vertexBuffer == overlayVertexBuffer)
        return overlayRange;
    if (billboardPass)
        return billboardRange;
    if (trailPass)
        return trailRange;
    if (spriteRangeActive)
        return spriteRange;
    if (stripRangeActive)
        return stripRange;
    // The buffer's draw count, never past its vertices.
    const u32 vertices = vertexBuffer->GetVertexCount(), drawn = vertexBuffer->GetUsedCount();
    return GFXDrawRange{0, drawn < vertices ? drawn : vertices};
}

bool GFXDevice::DrawPrimitives()
{
    GFXDeviceState *cache = GFXDeviceState::GetCurrent();
    if (!cache)
        return false;
    cache->Apply();
    if (!vertexBuffer)
        return false;
    if (primitiveType > kGFXPrimitiveLineStrip)
    {
        Log::Warning(kLogRendering, "Unknown Primitive Type");
        return false;
    }
    if (indexBuffer)
    {
        if (indexBuffer->GetIndexSize() != 2)
        {
            Log::Warning(kLogRendering, "Bad Index Size");
            return false;
        }
        // The buffer's draw count, never past its indices: owners that use a prefix (culled
        // subsets, the renderer's batches) lower it.
        u32 count = indexBuffer->GetIndexCount();
        if (indexBuffer->GetDrawCount() < count)
            count = indexBuffer->GetDrawCount();
        const u32 buffer = indexBuffer->GetDeviceBuffer();
        const u16 *indices = reinterpret_cast<const u16 *>(indexBuffer->GetData());
        if (!buffer && !indices)
            return false;
        if (!vertexBuffer->GetDeviceBuffer() && indices &&
            !IndicesFitVertices(indices, count, vertexBuffer->GetVertexCount()))
        {
            Log::Warning(kLogRendering, "Indices reach past the vertex buffer: nothing drawn");
            return false;
        }
        if (buffer)
            cache->DrawElementsBuffer(primitiveType, 0, count, buffer);
        else
            cache->DrawElements(primitiveType, indices, count);
        frameStatistics.drawCalls += 1;
        frameStatistics.triangles += count / 3;
        frameStatistics.vertices += vertexBuffer->GetVertexCount();
        return true;
    }
    const GFXDrawRange range = GetDrawRange();
    const u32 count = range.end > range.first ? range.end - range.first : 0;
    cache->DrawArrays(primitiveType, range.first, count);
    frameStatistics.drawCalls += 1;
    frameStatistics.triangles += count / 3;
    frameStatistics.vertices += count;
    return true;
}
