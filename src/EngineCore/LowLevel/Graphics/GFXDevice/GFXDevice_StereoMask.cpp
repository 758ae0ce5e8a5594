// GFXDevice: the stencil mask of an interleaved stereoscopic display, lines over every other
// pixel row or column drawn into the stencil only, through the overlay buffer.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
constexpr u32 kMaskOverlayVertices = 4096;
// The mask's programs: positions through the model-view-projection rows; opaque black.
constexpr u64 kMaskVertexProgram = 9;
constexpr u64 kMaskFragmentProgram = 64;

// Locks room for `count` vertices behind the overlay buffer's last written range when they
// fit below its capacity (no-overwrite), else from vertex 0 (discard); the range starts
// there. Null when the lock fails.
u8 *LockOverlayRange(GFXVertexBuffer *buffer, GFXDrawRange &range, u32 count)
{
    const bool fits = u64(range.end) + count < buffer->GetVertexCount();
    const u32 first = fits ? range.end : 0;
    if (!buffer->Lock(kGFXLockWrite, first, count, fits ? kGFXLockNoOverwrite : kGFXLockDiscard))
        return nullptr;
    range.first = first;
    return buffer->GetLockPointer();
}

// One position component: a float, or 16.16 fixed point when the buffer stores that form.
void WriteComponent(u8 *at, f32 value, bool fixedPoint)
{
    if (fixedPoint)
    {
        const s32 fixed = s32(value * 65536.0f);
        std::memcpy(at, &fixed, sizeof(fixed));
    }
    else
        std::memcpy(at, &value, sizeof(value));
}
} // namespace

bool GFXDevice::BuildStereoStencilMask(bool horizontal)
{
    GFXDeviceState *cache = mainRenderTarget ? mainRenderTarget->state : nullptr;
    if (!cache || !overlayVertexBuffer || overlayVertexBuffer->GetVertexCount() < kMaskOverlayVertices)
        return false;

    // A pixel projection of the viewport, the overlay buffer the only stream.
    cache->Reset();
    UpdateViewport(1.0f);
    modelMatrix.SetIdentity();
    modelMatrix2.SetIdentity();
    projectionMatrix.SetOrthographic(Vector2{0.0f, 0.0f}, Vector2{viewportWidthF, viewportHeightF}, -1.0f,
                                     1.0f, false);
    cache->modelMatrix = modelMatrix;
    cache->projectionMatrix = projectionMatrix;
    ReleaseStreamsAndMaterial();
    ReplaceReference(vertexBuffer, overlayVertexBuffer);

    // Only the stencil is written: every fragment fails the test and inverts it there.
    cache->Set(&GFXRenderStates::colorWriteMask, 0u);
    cache->Set(&GFXRenderStates::depthTestEnable, 0u);
    cache->Set(&GFXRenderStates::depthWriteEnable, 0u);
    cache->Set(&GFXRenderStates::stencilEnable, 1u);
    cache->Set(&GFXRenderStates::stencilWriteMask, 0xFFFFFFFFu);
    cache->Set(&GFXRenderStates::stencilFailOp, u32(kGFXStencilInvert));
    cache->Set(&GFXRenderStates::stencilDepthFailOp, u32(kGFXStencilKeep));
    cache->Set(&GFXRenderStates::stencilPassOp, u32(kGFXStencilKeep));
    cache->Set(&GFXRenderStates::stencilFunc, u32(kGFXCompareNever));
    cache->Set(&GFXRenderStates::stencilRef, 1u);
    cache->Set(&GFXRenderStates::stencilMask, 1u);

    // A device with shader programs (always on GLES2) draws through the mask's pair.
    bool made = true;
    if (useVertexPrograms)
        made = SetSpecialProgram(kMaskVertexProgram, kMaskFragmentProgram);
    if (made)
    {
        BindVertexStreams();
        // Two vertices a line, one line every other row (or column): an even count.
        const u32 across = horizontal ? viewportHeight : viewportWidth;
        const u32 count = across & ~1u;
        u8 *vertex = count >= 2 ? LockOverlayRange(overlayVertexBuffer, overlayRange, count) : nullptr;
        if (vertex)
        {
            const u32 stride = overlayVertexBuffer->GetStride();
            const u32 position = u8(overlayVertexBuffer->GetComponentOffset(kGFXVertexPosition));
            const bool fixedPoint = overlayVertexBuffer->IsFixedPoint();
            const f32 length = horizontal ? viewportWidthF : viewportHeightF;
            for (u32 i = 0; i < count; ++i, vertex += stride)
            {
                // Line i / 2 at 2 x (i / 2), from 0 to the full length.
                const f32 at = f32(i & ~1u);
                const f32 along = (i & 1u) ? length : 0.0f;
                WriteComponent(vertex + position, horizontal ? along : at, fixedPoint);
                WriteComponent(vertex + position + 4, horizontal ? at : along, fixedPoint);
                WriteComponent(vertex + position + 8, 0.0f, fixedPoint);
            }
            overlayVertexBuffer->Unlock();
            overlayRange.end = overlayRange.first + count;
            // The draw takes the written range of the overlay buffer.
            overlayMode = 1;
            primitiveType = kGFXPrimitiveLines;
            DrawPrimitives();
        }
    }

    // The streams, the material and the overlay state are left as a finished 2D pass leaves
    // them.
    ReleaseStreamsAndMaterial();
    overlayMode = 0;
    cache->Set(&GFXRenderStates::overlayMode, 0u);
    return made;
}
