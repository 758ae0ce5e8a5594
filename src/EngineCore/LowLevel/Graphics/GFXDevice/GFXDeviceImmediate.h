// What the immediate draw paths of GFXDevice share: ranges appended behind each other in a
// dynamic vertex buffer, vertex component writers that follow the buffer's layout, stream
// slots and the special programs they make sure of.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace GFXImmediate
{
// Primitive of the devices that draw quads (never on GLES2).
constexpr u8 kPrimitiveQuads = 5;

// Texture-stage values of the render-state cache.
constexpr u32 kAddressRepeat = 19;
constexpr u32 kAddressClamp = 21;
constexpr u32 kMipNone = 23;
constexpr u32 kMipNearestNone = 24;
constexpr u32 kMipLinearNone = 26;
constexpr u32 kMipNearest = 27;
constexpr u32 kMipLinear = 28;
constexpr u32 kFilterNearest = 29;
constexpr u32 kFilterLinear = 30;

// A slot that holds one reference: the new object gains one, the old one loses one.
template <typename T> void Hold(T *&slot, T *object)
{
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// Locks room for `count` vertices: behind the last range when it ends below the capacity
// (no-overwrite), else from vertex 0 (discard); without hints a plain write lock either way.
// range.first moves before the lock; the caller sets range.end once written. Null when the
// lock fails.
inline u8 *LockRange(GFXVertexBuffer *buffer, GFXDrawRange &range, u32 count, bool hinted = true)
{
    const u32 capacity = buffer->GetVertexCount();
    if (!count || count > capacity)
        return nullptr;
    u8 flags = hinted ? kGFXLockNoOverwrite : 0;
    range.first = range.end;
    if (u64(range.first) + count >= capacity)
    {
        range.first = 0;
        flags = hinted ? kGFXLockDiscard : 0;
    }
    if (!buffer->Lock(kGFXLockWrite, range.first, count, flags))
        return nullptr;
    return buffer->GetLockPointer();
}

// Writes the components a buffer's layout has, at its offsets: floats, or 16.16 fixed point
// saturated to 32 bits when the buffer stores that form.
struct VertexWriter
{
    u8 *at;
    u32 stride;
    s8 position;
    s8 texCoord;
    s8 color;
    bool fixedPoint;
    bool bgra;

    VertexWriter(GFXVertexBuffer *buffer, u8 *first, bool bgraColors)
        : at(first), stride(buffer->GetStride()), position(buffer->GetComponentOffset(kGFXVertexPosition)),
          texCoord(buffer->GetComponentOffset(kGFXVertexTexCoord0)),
          color(buffer->GetComponentOffset(kGFXVertexColor)), fixedPoint(buffer->IsFixedPoint()),
          bgra(bgraColors)
    {
    }

    void Float(u8 *to, f32 value) const
    {
        if (fixedPoint)
        {
            const s32 fixed = Math::SaturateToInt(value * 65536.0f);
            std::memcpy(to, &fixed, 4);
        }
        else
            std::memcpy(to, &value, 4);
    }
    void Position(f32 x, f32 y, f32 z) const
    {
        if (position < 0)
            return;
        Float(at + position, x);
        Float(at + position + 4, y);
        Float(at + position + 8, z);
    }
    void TexCoord(f32 u, f32 v) const
    {
        if (texCoord < 0)
            return;
        Float(at + texCoord, u);
        Float(at + texCoord + 4, v);
    }
    // 0xRRGGBBAA as the bytes R, G, B, A (B, G, R, A in the device's other order).
    void Color(u32 rgba) const
    {
        if (color < 0)
            return;
        const u8 r = u8(rgba >> 24), g = u8(rgba >> 16), b = u8(rgba >> 8), a = u8(rgba);
        const u8 bytes[4] = {bgra ? b : r, g, bgra ? r : b, a};
        std::memcpy(at + color, bytes, 4);
    }
    void Next() { at += stride; }
};

// The unit square (0, 0), (1, 0), (1, 1), (0, 1), (0, 0) with texture coordinates equal to
// the positions: the device's quad that the 2D overlay places by a model matrix.
inline bool FillUnitQuad(GFXVertexBuffer *buffer)
{
    static const f32 kCorners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    if (buffer->GetVertexCount() < 5 || !buffer->Lock(kGFXLockWrite, 0, 5, 0))
        return false;
    VertexWriter writer(buffer, buffer->GetLockPointer(), false);
    for (const auto &corner : kCorners)
    {
        writer.Position(corner[0], corner[1], 0.0f);
        writer.TexCoord(corner[0], corner[1]);
        writer.Next();
    }
    buffer->Unlock();
    return true;
}

// Fixed-function devices with texture combiners: stage 0 combines the texture with `source`
// by `colorOp` in colour and modulates in alpha, and the other stages lose their textures.
inline void SetStageZeroCombiner(GFXDeviceState &state, const GFXDeviceCaps &caps, u32 colorOp, u32 source)
{
    state.SetStage(0, &GFXStageStates::colorOp, colorOp);
    state.SetStage(0, &GFXStageStates::colorArg1, u32(kGFXTextureArgTexture));
    state.SetStage(0, &GFXStageStates::colorArg2, source);
    state.SetStage(0, &GFXStageStates::alphaOp, u32(kGFXTextureOpModulate));
    state.SetStage(0, &GFXStageStates::alphaArg1, u32(kGFXTextureArgTexture));
    state.SetStage(0, &GFXStageStates::alphaArg2, source);
    for (u32 stage = 1; stage < caps.maxTextureUnits && stage < GFXDeviceState::kStageCount; ++stage)
        state.stages[stage].texture = 0;
}

// A batch path's buffer as vertex streams 0 and 1 without indices or a third stream, then
// the viewport, the draw state and the stream slots.
inline void BindBatchBuffer(GFXDevice &device, GFXVertexBuffer *buffer)
{
    Hold(device.indexBuffer, static_cast<GFXIndexBuffer *>(nullptr));
    Hold(device.vertexBuffer, buffer);
    Hold(device.colorStream, buffer);
    Hold(device.tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    device.UpdateViewport(1.0f);
    device.SetupDrawState();
    device.BindVertexStreams();
}

// The pending states of a quad drawn flat over the screen, as the overlay and the effect
// passes draw: solid, the material's colour, no alpha test, depth, lighting, culling, fog,
// vertex colour, normalising or depth offset, every colour channel written, and blended from
// source alpha when `blend` is set.
inline void SetScreenQuadStates(GFXDeviceState &state, bool blend)
{
    state.Set(&GFXRenderStates::fillMode, u32(kGFXFillSolid));
    state.Set(&GFXRenderStates::colorSource, u32(kGFXColorSourceMaterial));
    state.Set(&GFXRenderStates::alphaTestEnable, 0u);
    state.Set(&GFXRenderStates::colorWriteMask, 15u);
    state.Set(&GFXRenderStates::depthTestEnable, 0u);
    state.Set(&GFXRenderStates::depthWriteEnable, 0u);
    state.Set(&GFXRenderStates::lightingEnable, 0u);
    state.Set(&GFXRenderStates::blendEnable, blend ? 1u : 0u);
    state.Set(&GFXRenderStates::blendSrc, u32(kGFXBlendSrcAlpha));
    state.Set(&GFXRenderStates::blendDst, u32(kGFXBlendInvSrcAlpha));
    state.Set(&GFXRenderStates::cullEnable, 0u);
    state.Set(&GFXRenderStates::fogEnable, 0u);
    state.Set(&GFXRenderStates::colorVertexEnable, 0u);
    state.Set(&GFXRenderStates::normalizeNormals, 0u);
    state.Set(&GFXRenderStates::polygonOffsetEnable, 0u);
}

// The pending states of the billboard and trail batches: solid, depth-tested, unlit,
// alpha-blended from source alpha, no alpha test, culling, fog or depth offset.
inline void SetBatchStates(GFXDeviceState &state, u32 colorSource)
{
    state.Set(&GFXRenderStates::fillMode, u32(kGFXFillSolid));
    state.Set(&GFXRenderStates::depthTestEnable, 1u);
    state.Set(&GFXRenderStates::lightingEnable, 0u);
    state.Set(&GFXRenderStates::blendEnable, 1u);
    state.Set(&GFXRenderStates::blendSrc, u32(kGFXBlendSrcAlpha));
    state.Set(&GFXRenderStates::alphaTestEnable, 0u);
    state.Set(&GFXRenderStates::alphaRef, 0.0f);
    state.Set(&GFXRenderStates::cullEnable, 0u);
    state.Set(&GFXRenderStates::fogEnable, 0u);
    state.Set(&GFXRenderStates::colorSource, colorSource);
    state.Set(&GFXRenderStates::normalizeNormals, 0u);
    state.Set(&GFXRenderStates::polygonOffsetEnable, 0u);
}

// The overlay's model matrix of a box: identity, or for |rotation| >= 1e-6 the turn about the
// box centre as in square pixels, T(c) S(k) R S(1/k) T(-c), k the device's aspect value.
inline void SetOverlayModelMatrix(GFXDevice &device, const Vector2 &min, const Vector2 &max, f32 rotation)
{
    Matrix44 &model = device.modelMatrix;
    model.SetIdentity();
    if (!(rotation >= 1e-6f || rotation <= -1e-6f))
        return;
    const f32 k = device.aspectRatio;
    const Vector3 centre = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, 0.0f};
    model.m[12] = centre.x;
    model.m[13] = centre.y;
    model.m[0] *= k;
    Quaternion turn;
    turn.SetFromEulerAngles(0.0f, 0.0f, rotation);
    model.Rotate(turn);
    model.m[0] /= k;
    model.m[1] /= k;
    model.m[2] /= k;
    model.TranslateLocal({-centre.x, -centre.y, 0.0f});
}

// The overlay programs: vertex 7 (texture window from constants 0 and 1, the emissive
// colour), fragment 60 (normalised texture coordinates) or 61 (texels; none on GLES2), each
// plus 24 for the modulate blend mode. The texture window is the identity.
constexpr u64 kOverlayVertexKey = 7;
constexpr u64 kOverlayFragmentKey = 60;
constexpr u64 kOverlayTexelFragmentKey = 61;
constexpr u64 kModulateKeyStep = 24;

inline bool SetOverlayProgram(GFXDevice &device, GFXDeviceState &state, u64 fragmentKey, u8 blendMode)
{
    if (!device.SetSpecialProgram(kOverlayVertexKey,
                                  fragmentKey +
                                      (blendMode == GFXDevice::kOverlayBlendModulate ? kModulateKeyStep : 0)))
        return false;
    state.SetProgramConstant(0, 64, 0.0f, 0.0f, 0.0f, 0.0f);
    state.SetProgramConstant(1, 65, 1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}

// The colour of an overlay draw into the state, doubled first on a device that cannot scale
// the texture by two itself (no programs and no combine capability).
inline void SetOverlayColor(GFXDevice &device, GFXDeviceState &state, u32 color)
{
    if (!(device.useVertexPrograms && device.useFragmentPrograms) && !device.caps.hasTextureCombiners &&
        !device.caps.hasStageOperation)
    {
        u32 doubled = color & 0xFFu;
        for (u32 shift = 8; shift < 32; shift += 8)
        {
            const u32 channel = ((color >> shift) & 0xFFu) * 2;
            doubled |= (channel > 255 ? 255 : channel) << shift;
        }
        color = doubled;
    }
    state.Set(&GFXRenderStates::baseColor, color);
    state.Set(&GFXRenderStates::emissiveColor, color);
    state.Set(&GFXRenderStates::constantAlpha, color);
}
} // namespace GFXImmediate
