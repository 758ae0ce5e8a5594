// GFXDevice: polygon trails: each ring point gives two vertices of a triangle strip whose
// width, colour and texture coordinate follow the point's age; break points split the strip.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXImmediate;

namespace
{
// Starting size of the shared buffer. At two vertices a point plus two spare, it holds (2048 - 2)
// / 2 = 1023 points before it has to grow.
constexpr u32 kTrailVertices = 2048;
constexpr u32 kMaxBreaks = 256;
constexpr u64 kTrailVertexKey = 5;
constexpr u64 kTrailFragmentKey = 103;

u8 SaturateByte(f32 value)
{
    // The float is converted first and limited to a byte afterwards, so large values become 255
    // instead of wrapping in the cast.
    const u32 converted = Math::SaturateToUInt(value);
    return u8(converted > 255 ? 255 : converted);
}

// Byte-wise saturated sum of two colours.
u32 AddColors(u32 a, u32 b)
{
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8)
    {
        // Summing byte by byte keeps a carry out of the neighbouring channel: 200 + 100 gives 255
        // and leaves the next byte alone.
        const u32 sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
        out |= (sum > 255 ? 255 : sum) << shift;
    }
    return out;
}

u32 ScaleColorWord(u32 color, f32 factor)
{
    // The copy keeps the bytes in memory order, which is the order ScaleColor reads and writes
    // them in.
    u8 bytes[4];
    std::memcpy(bytes, &color, 4);
    return GFXDevice::ScaleColor(bytes, factor);
}

// The colour of a point at life fraction t: start to middle before K, middle to end after.
// 1 - K = 0 leaves the middle colour at t = K.
u32 PointColor(const GFXPolygonTrail &trail, f32 t, f32 k)
{
    // Scaling by t and dividing by K weights the middle colour by t / K. With K = 0.5 and t =
    // 0.25, middle and start colours each count half.
    if (t < k)
        return AddColors(GFXDevice::DivideColor(ScaleColorWord(trail.middleColor, t), k),
                         ScaleColorWord(trail.headColor, 1.0f - t / k));
    const f32 rest = 1.0f - k;
    if (!(rest > 0.0f))
        return trail.middleColor;
    // The same blend over the remaining span: K = 0.5 and t = 1 give the end colour weight 0.5 /
    // 0.5 = 1 and the middle colour 0.
    return AddColors(GFXDevice::DivideColor(ScaleColorWord(trail.tailColor, t - k), rest),
                     ScaleColorWord(trail.middleColor, 1.0f - (t - k) / rest));
}
} // namespace

u32 GFXDevice::ScaleColor(const u8 color[4], f32 factor)
{
    u8 bytes[4];
    for (u32 i = 0; i < 4; ++i)
    {
        // Channels are scaled as fractions of 255. A byte of 128 with factor 2 comes to about
        // 1.004 and is stored as 255.
        const f32 unit = f32(color[i]) / 255.0f * factor;
        bytes[i] = unit > 1.0f ? 255 : SaturateByte(unit * 255.0f);
    }
    u32 out;
    std::memcpy(&out, bytes, 4);
    return out;
}

u32 GFXDevice::DivideColor(u32 color, f32 divisor)
{
    u8 bytes[4];
    std::memcpy(bytes, &color, 4);
    // The divisor must not be zero. PointColor keeps to this by dividing by K when t lies below
    // it, and by 1 - K after testing that it is positive.
    for (u8 &byte : bytes)
        byte = SaturateByte((1.0f / divisor) * (f32(byte) / 255.0f) * 255.0f);
    u32 out;
    std::memcpy(&out, bytes, 4);
    return out;
}

bool GFXDevice::BeginTrails()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    // Reset comes first, so that the states set below are not undone by it.
    state->Reset();
    if (!EnsureTrailVertexBuffer(kTrailVertices))
        return false;
    BindBatchBuffer(*this, trailVertexBuffer);
    SetBatchStates(*state, kGFXColorSourceMaterial);

    // Fixed-function hardware modulates the texture with the vertex colour through the combiner;
    // otherwise a special program pair is needed, and the pass fails without it.
    if (caps.hasFixedFunction)
    {
        if (caps.hasTextureCombiners)
            SetStageZeroCombiner(*state, caps, kGFXTextureOpModulate, kGFXTextureArgDiffuse);
    }
    else if (!SetSpecialProgram(kTrailVertexKey, kTrailFragmentKey))
        return false;

    // U runs from 0 to 1 across the ribbon and is clamped at its edges, while V runs along the
    // trail and may repeat.
    state->SetStage(0, &GFXStageStates::addressU, kAddressClamp);
    state->SetStage(0, &GFXStageStates::addressV, kAddressRepeat);
    state->SetStage(0, &GFXStageStates::mipFilter, kMipLinearNone);
    state->SetStage(0, &GFXStageStates::filter, kFilterLinear);
    state->SetStage(0, &GFXStageStates::textureMatrixEnable, 0u);
    state->SetStage(0, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
    // Set last, so a failed start does not mark the pass as open.
    trailPass = 1;
    return true;
}

bool GFXDevice::DrawTrail(GFXPolygonTrailInstance *trail, f32 trailOpacity)
{
    if (!trail || !trail->GetTrail())
        return true;
    return DrawTrailPoints(trail->GetTrail(), trail->GetPoints(), trail->GetCapacity(), trail->GetCount(),
                           trail->GetHead(), trailOpacity);
}

bool GFXDevice::DrawTrailPoints(const GFXPolygonTrail *trail, const GFXTrailPoint *points, u16 capacity,
                                u16 count, u16 head, f32 trailOpacity)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Having nothing to draw counts as success. The tests on head and count also keep the ring
    // indices below within capacity and the modulo away from zero.
    if (!trail || !points || !count || !capacity || head >= capacity || count > capacity || !state)
        return true;
    // The buffer grows for a long trail; when it cannot, the newest points that fit are drawn.
    u32 needed = 2u * count + 2u;
    // A missing buffer is not created here, so BeginTrails has to succeed first; an existing one
    // that is too small is grown.
    if (!trailVertexBuffer ||
        (trailVertexBuffer->GetVertexCount() < needed && !EnsureTrailVertexBuffer(needed)))
    {
        // Four vertices are the least that hold one point and the spare pair.
        if (!trailVertexBuffer || trailVertexBuffer->GetVertexCount() < 4)
            return true;
        const u32 fitting = (trailVertexBuffer->GetVertexCount() - 2) / 2;
        // Moving the head skips the oldest points. With capacity 2000, head 1500, count 1500 and
        // room for 1023, 477 are skipped and the head becomes 1977.
        head = u16((u32(head) + count - fitting) % capacity);
        count = u16(fitting);
        needed = 2u * count + 2u;
    }
    GFXVertexBuffer *buffer = trailVertexBuffer;
    u8 *first = LockRange(buffer, trailRange, needed);
    if (!first)
        return true;
    SetupTransforms();

    GFXTexture *used = trail->GetTexture() ? trail->GetTexture() : defaultTexture;
    state->stages[0].texture = used ? used->GetDeviceName() : 0;
    if (state->stageCount < 1)
        state->stageCount = 1;
    // Clearing the other units keeps textures from earlier drawing out of the trail.
    for (u32 stage = 1; stage < caps.maxTextureUnits && stage < GFXDeviceState::kStageCount; ++stage)
        state->stages[stage].texture = 0;
    const bool additive = (trail->trailFlags & GFXPolygonTrail::kFlagAdditive) != 0;
    const bool followsRing = (trail->trailFlags & GFXPolygonTrail::kFlagTextureFollowsPoints) != 0;
    state->Set(&GFXRenderStates::blendDst, u32(additive ? kGFXBlendOne : kGFXBlendInvSrcAlpha));

    const f32 k = f32(trail->middleColorKey) / 255.0f;
    const f32 life = trail->pointLifeTime;
    VertexWriter writer(buffer, first, caps.hasBGRColorBytes != 0);
    u32 written = 0, pointsWritten = 0;
    u32 breaks[kMaxBreaks];
    u32 breakCount = 0;
    auto writePair = [&](const GFXTrailPoint &point, f32 v)
    {
        // A lifetime of zero or less treats the point as fully aged. The negated test below also
        // turns a NaN into 1.
        f32 t = life > 0.0f ? point.age / life : 1.0f;
        if (!(t < 1.0f))
            t = 1.0f;
        u32 color = PointColor(*trail, t, k);
        // Alpha is the low byte of the colour word; trail opacity changes that byte and leaves the
        // other three.
        u8 alpha = u8(color);
        ScaleColorAlpha(alpha, trailOpacity);
        color = (color & 0xFFFFFF00u) | alpha;
        // Both edges move inward by w. At age 0, w is 0 and the width is full; at t = 1 with a
        // tail factor of 0.5, w is 0.25 and half the width is left.
        const f32 w = 0.5f - 0.5f * (1.0f + (trail->tailWidthFactor - 1.0f) * t);
        const Vector3 a = point.anchor0 + (point.anchor1 - point.anchor0) * w;
        const Vector3 b = point.anchor1 + (point.anchor0 - point.anchor1) * w;
        writer.Position(a.x, a.y, a.z);
        writer.TexCoord(0.0f, v);
        writer.Color(color);
        writer.Next();
        writer.Position(b.x, b.y, b.z);
        writer.TexCoord(1.0f, v);
        writer.Color(color);
        writer.Next();
        written += 2;
    };
    auto writePoint = [&](u32 index)
    {
        const GFXTrailPoint &point = points[index];
        // Ring-based V belongs to the slot, so the texture stays with a point as the head moves.
        // Otherwise V is spread over the current count: four points get 0, 0.25, 0.5 and 0.75.
        writePair(point, followsRing ? f32(index) / f32(capacity) : f32(pointsWritten) / f32(count));
        ++pointsWritten;
        if (point.cut == 1)
        {
            // The position is taken after the cut point's own pair, so that point closes its
            // strip. Cuts beyond the table's size are not recorded and do not split the strip.
            if (breakCount < kMaxBreaks)
                breaks[breakCount++] = written;
            return true;
        }
        return false;
    };

    // With head 6, count 4 and capacity 8, end is 10: slots 6 and 7 are written first, then 0 and
    // 1. An end equal to capacity does not wrap.
    const u32 end = u32(head) + count;
    const bool wraps = end > capacity;
    const u32 firstEnd = wraps ? capacity : end;
    for (u32 index = head; index < firstEnd; ++index)
    {
        // The repeated pair uses the two spare vertices. Without it V would run back from near 1
        // to 0 over one segment; after a cut no segment crosses the wrap, so it is left out.
        const bool isBreak = writePoint(index);
        // The texture repeats across the wrap: point 0 once more with v = 1.
        if (!isBreak && followsRing && wraps && index == capacity - 1u)
            writePair(points[0], 1.0f);
    }
    if (wraps)
    {
        for (u32 index = 0; index < end - capacity; ++index)
            writePoint(index);
    }
    // The vertices must be unlocked before the draws below read them.
    buffer->Unlock();

    const u32 start = trailRange.first;
    trailRange.end = start + written;
    if (written <= 2)
        return true;
    primitiveType = kGFXPrimitiveTriangleStrip;
    u32 drawn = 0;
    for (u32 i = 0; i < breakCount; ++i)
    {
        // Breaks count from this trail's first vertex, so start is added. With start 100, a break
        // at 6 and 14 vertices written, the ranges are 100 to 106 and 106 to 114.
        trailRange = {start + drawn, start + breaks[i]};
        DrawPrimitives();
        drawn = breaks[i];
    }
    if (written - drawn > 2)
    {
        trailRange = {start + drawn, start + written};
        DrawPrimitives();
    }
    // The range ends after the last vertex written, even when the final piece was too short to
    // draw.
    trailRange = {start + drawn, start + written};
    return true;
}

bool GFXDevice::EndTrails()
{
    // The pass lets go of its vertex streams before the flag is cleared.
    Hold(vertexBuffer, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    trailPass = 0;
    return true;
}
