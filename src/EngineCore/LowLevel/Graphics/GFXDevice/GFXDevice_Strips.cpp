// GFXDevice: immediate geometry the CPU writes every frame: coloured line strips along curves,
// sprite quads placed by their own matrices with optional sway, and the editor's grid.
#include <cmath>

#include "EngineCore/LowLevel/Core/Curve.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXImmediate;

namespace
{
// Size BeginStrips asks for up front. It is no limit: DrawStrip and DrawGrid ask for more when a
// curve or grid needs it.
constexpr u32 kStripVertices = 512;
// With exactly this many vertices a batch holds 256 sprites as quads (1024 / 4) or 170 as triangle
// pairs (1024 / 6, rounded down).
constexpr u32 kSpriteVertices = 1024;
// Strips: vertex colour passed on (vertex 52, fragment 62). Sprites: the sway program
// (vertex 0) with the alpha-tested texture times vertex colour (fragment 65).
constexpr u64 kStripVertexKey = 52;
constexpr u64 kStripFragmentKey = 62;
constexpr u64 kSpriteVertexKey = 0;
constexpr u64 kSpriteFragmentKey = 65;
// The largest vertex count a dynamic buffer can be asked for: its bytes must count in 32 bits.
constexpr u64 kMaxImmediateVertices = 0x7FFFFFFFu / 32u;

// Caps at 255 before narrowing, since a plain cast would wrap: 300 becomes 255 here, not 44.
u8 ClampByte(f32 value)
{
    const u32 converted = Math::SaturateToUInt(value);
    return u8(converted > 255 ? 255 : converted);
}

// The cast keeps the low eight bits after the shift: Channel(0x11223344, 8) is 0x33. Shift 0 gives
// the byte DrawStrip treats as alpha.
u8 Channel(u32 color, u32 shift)
{
    return u8(color >> shift);
}

// Stage textures off on every unit the device has.
void UnbindStageTextures(GFXDevice &device, GFXDeviceState &state)
{
    // Bounded by both the device's units and the size of the stages array. The stage count is only
    // ever raised, so every cleared stage lies within it.
    for (u32 stage = 0; stage < device.caps.maxTextureUnits && stage < GFXDeviceState::kStageCount; ++stage)
    {
        state.stages[stage].texture = 0;
        if (state.stageCount < stage + 1)
            state.stageCount = stage + 1;
    }
}

// The strip buffer bound for lines: width 1, culling as is.
void BindStripBuffer(GFXDevice &device)
{
    device.lineWidth = 1.0f;
    device.invertCulling = 0;
    BindBatchBuffer(device, device.stripVertexBuffer);
}

// The lines' pending states: depth-tested and written, unlit, blended from source alpha,
// without culling or fog.
void SetLineStates(GFXDeviceState &state)
{
    state.Set(&GFXRenderStates::depthTestEnable, 1u);
    state.Set(&GFXRenderStates::depthWriteEnable, 1u);
    state.Set(&GFXRenderStates::lightingEnable, 0u);
    state.Set(&GFXRenderStates::blendEnable, 1u);
    // The destination factor is not set here. Each caller chooses it: DrawStrip for every strip,
    // DrawGrid once.
    state.Set(&GFXRenderStates::blendSrc, u32(kGFXBlendSrcAlpha));
    state.Set(&GFXRenderStates::cullEnable, 0u);
    state.Set(&GFXRenderStates::fogEnable, 0u);
}

// Grows the strip buffer to `count` vertices, binding the streams again when it moved.
bool EnsureStripVertices(GFXDevice &device, u64 count)
{
    // Tested while the count is still 64 bits wide. After the cast to u32 below, a huge count
    // could wrap to a small one and pass.
    if (count > kMaxImmediateVertices)
    {
        Log::Warning(kLogRendering, "Too many immediate vertices: nothing drawn");
        return false;
    }
    // Both the pointer and the vertex count are remembered, because the same buffer object may
    // come back with a different size. Comparing pointers alone would then leave the old streams
    // bound.
    const GFXVertexBuffer *before = device.stripVertexBuffer;
    const u32 vertices = before ? before->GetVertexCount() : 0;
    if (!device.EnsureStripVertexBuffer(u32(count)))
        return false;
    if (device.stripVertexBuffer != before || device.stripVertexBuffer->GetVertexCount() != vertices)
        device.BindVertexStreams();
    return true;
}
} // namespace

// Sets up what all strips up to EndStrips share. State is not reset first, unlike in BeginSprites
// and DrawGrid, so states not set here keep their earlier values.
bool GFXDevice::BeginStrips()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !EnsureStripVertexBuffer(kStripVertices))
        return false;
    stripRangeActive = 1;
    BindStripBuffer(*this);
    UnbindStageTextures(*this, *state);
    SetLineStates(*state);
    // Fixed function can pass the vertex colour through by itself; other devices need the program
    // pair, and its failure is the result.
    if (caps.hasFixedFunction)
        return true;
    return SetSpecialProgram(kStripVertexKey, kStripFragmentKey);
}

// True also covers calls that draw nothing, such as a null curve or a failed lock. False means
// only that the buffer could not hold the vertices.
bool GFXDevice::DrawStrip(Curve *curve, u32 startColor, u32 endColor, u32 segments, bool additive,
                          f32 alphaScale)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Two points are the least that make a line, and the test also keeps points - 1 below from
    // wrapping. An alpha sum of 0 means both ends are fully transparent, so the strip would not
    // show.
    if (!state || !curve || curve->GetPointCount() < 2 || (startColor & 0xFFu) + (endColor & 0xFFu) == 0)
        return true;
    SetupTransforms();
    state->Set(&GFXRenderStates::blendDst, u32(additive ? kGFXBlendOne : kGFXBlendInvSrcAlpha));
    state->Apply();

    const u8 kind = curve->GetType();
    const u32 points = curve->GetPointCount();
    // A poly-line uses its own points; other kinds get `segments` steps per span plus the closing
    // vertex. 4 points with 8 segments give 8 * 3 + 1 = 25. The product is taken in 64 bits so
    // that the limit check sees the true count.
    const u64 count = kind == kCurveTypePolyLine ? u64(points) : u64(segments) * (points - 1) + 1;
    if (!EnsureStripVertices(*this, count))
        return false;
    GFXVertexBuffer *buffer = stripVertexBuffer;
    const u32 n = u32(count);
    u8 *first = LockRange(buffer, stripRange, n, false);
    if (!first)
        return true;
    // Kinds beyond the last known one draw nothing. The buffer is already locked here, so it must
    // be unlocked before leaving.
    if (kind > kCurveTypeCatmullRom)
    {
        buffer->Unlock();
        return true;
    }
    VertexWriter writer(buffer, first, caps.hasBGRColorBytes != 0);
    for (u32 i = 0; i < n; ++i)
    {
        // A poly-line stops one step short of the end colour.
        Vector3 position;
        f32 t;
        if (kind == kCurveTypePolyLine)
        {
            // With 4 points t runs 0, 0.25, 0.5, 0.75, so the last vertex is three quarters of the
            // way to the end colour.
            t = f32(i) / f32(n);
            position = curve->GetPoint(i).position;
        }
        else
        {
            // Dividing by n - 1 makes t reach exactly 1 at the last vertex. With 0 segments n is
            // 1, and the test avoids dividing by zero.
            t = n > 1 ? f32(i) / f32(n - 1) : 0.0f;
            position = curve->Evaluate(t, true);
        }
        u32 color = 0;
        // Blends the three colour bytes at shifts 8, 16 and 24; alpha follows on its own because
        // of its scale. A channel going from 0 to 200 is 100 at t = 0.5.
        for (u32 shift = 8; shift < 32; shift += 8)
        {
            const f32 s = Channel(startColor, shift), e = Channel(endColor, shift);
            color |= u32(ClampByte(s + (e - s) * t)) << shift;
        }
        const f32 sa = Channel(startColor, 0), ea = Channel(endColor, 0);
        // The scale acts on the change in alpha, not on the start value. From 200 to 0 at t = 0.5
        // with scale 0.5 this gives 200 - 50 = 150; scale 0 keeps the start alpha along the whole
        // strip.
        color |= ClampByte(sa + (ea - sa) * t * alphaScale);
        writer.Position(position.x, position.y, position.z);
        writer.Color(color);
        writer.Next();
    }
    buffer->Unlock();
    // DrawPrimitives takes no arguments, so the range and the primitive type must be stored in the
    // device first. The end is exclusive.
    stripRange.end = stripRange.first + n;
    primitiveType = kGFXPrimitiveLineStrip;
    DrawPrimitives();
    return true;
}

// Only clears the flag; the states and the buffer binding stay as the strips left them.
bool GFXDevice::EndStrips()
{
    stripRangeActive = 0;
    return true;
}

bool GFXDevice::BeginSprites()
{
    if (callTracer)
        TraceValues(kGFXCallBeginSprites, {});
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    // The reset has to come before the settings below, or it would wipe them.
    state->Reset();
    if (!EnsureQuadVertexBufferA(kSpriteVertices))
        return false;
    BindBatchBuffer(*this, quadVertexBufferA);
    SetBatchStates(*state, kGFXColorSourceConstant);
    // These follow SetBatchStates so that the values given here are the ones that stay.
    state->Set(&GFXRenderStates::depthWriteEnable, 1u);
    state->Set(&GFXRenderStates::alphaTestEnable, 1u);
    state->Set(&GFXRenderStates::blendDst, u32(kGFXBlendInvSrcAlpha));
    if (!caps.hasFixedFunction)
    {
        if (!SetSpecialProgram(kSpriteVertexKey, kSpriteFragmentKey))
            return false;
    }
    else if (caps.hasTextureCombiners)
        SetStageZeroCombiner(*state, caps, kGFXTextureOpModulate, kGFXTextureArgDiffuse);
    // Starting sampler settings. DrawSprites replaces the two filters when it is given a known
    // filter mode.
    state->SetStage(0, &GFXStageStates::addressU, kAddressClamp);
    state->SetStage(0, &GFXStageStates::addressV, kAddressClamp);
    state->SetStage(0, &GFXStageStates::mipFilter, kMipNearest);
    state->SetStage(0, &GFXStageStates::filter, kFilterLinear);
    state->SetStage(0, &GFXStageStates::textureMatrixEnable, 0u);
    state->SetStage(0, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
    spriteRangeActive = 1;
    return true;
}

// Needs BeginSprites first for the buffer, states and program. Sprites go out in batches, each
// locked, filled, unlocked and drawn before the next. Empty input and a failed lock also answer
// true.
bool GFXDevice::DrawSprites(const GFXSprite *sprites, u32 count, GFXTexture *texture, u32 alphaRef,
                            f32 swayAmplitude, f32 swayFrequency, u8 filterMode)
{
    if (callTracer)
        TraceCall({kGFXCallDrawSprites,
                   {swayAmplitude, swayFrequency},
                   sprites,
                   count,
                   texture,
                   alphaRef,
                   filterMode,
                   {0, 0},
                   nullptr,
                   nullptr});
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    GFXVertexBuffer *buffer = quadVertexBufferA;
    if (!sprites || !count || !state || !buffer)
        return true;
    state->stages[0].texture = texture ? texture->GetDeviceName() : 0;
    if (state->stageCount < 1)
        state->stageCount = 1;
    // The reference arrives as the bit pattern of a float, not as a number: 0x3F000000 means 0.5.
    state->Set(&GFXRenderStates::alphaRef, Math::BitsToFloat(alphaRef));
    static const u32 kFilters[5][2] = {{kMipNearestNone, kFilterNearest},
                                       {kMipNearest, kFilterLinear},
                                       {kMipLinear, kFilterLinear},
                                       {kMipNone, kFilterNearest},
                                       {kMipLinearNone, kFilterLinear}};
    // Modes 0 to 4 pick a row of mip filter and filter. Any other mode leaves the filters as they
    // were last set, perhaps by an earlier call.
    if (filterMode < sizeof(kFilters) / sizeof(kFilters[0]))
    {
        state->SetStage(0, &GFXStageStates::mipFilter, kFilters[filterMode][0]);
        state->SetStage(0, &GFXStageStates::filter, kFilters[filterMode][1]);
    }

    const u32 perSprite = caps.hasQuadPrimitive ? 4 : 6;
    const u32 perBatch = buffer->GetVertexCount() / perSprite;
    // At most one of the two sways is on; an amplitude of 0 or less turns both off.
    const bool gpuSway = swayAmplitude > 0.0f && gpuSpriteSway;
    const bool cpuSway = swayAmplitude > 0.0f && !gpuSpriteSway;
    const f32 phase = elapsedTime * swayFrequency;
    if (gpuSway)
    {
        // The vertex program gets the same phase and amplitude that the CPU path uses below.
        state->SetProgramConstant(0, 64, phase, swayAmplitude, 0.0f, 1.0f);
        state->SetProgramConstant(1, 65, 1.0f, -0.16161616f, 0.0083333f, -0.00019841f);
        state->SetProgramConstant(2, 66, -0.5f, 0.041666664f, -0.0013888889f, 0.000024801588f);
        // With fixed function BeginSprites sets no program, so it is created here on first need.
        // If there is still none, 0 is stored and the corners are sent without sway.
        const GFXShaderEntry *entry = specialVertexPrograms.FindValue(kSpriteVertexKey);
        if (!entry && caps.hasFixedFunction && CreateSpecialVertexProgram(kSpriteVertexKey))
            entry = specialVertexPrograms.FindValue(kSpriteVertexKey);
        state->vertexProgram = entry ? entry->shader : 0;
    }
    else
        state->vertexProgram = 0;
    // A batch size of 0 must stop here: `done` would never advance and the loop below would not
    // end.
    if (buffer->IsFixedPoint() || !perBatch)
        return true;

    // A unit square whose origin is the middle of its bottom edge, so a sprite stands on its
    // matrix's position. Corners 2 and 3 are the top.
    static const Vector3 kCorners[4] = {
        {-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {-0.5f, 1.0f, 0.0f}};
    // One table serves both layouts: quads read the first four entries, triangles all six, as 0 1
    // 2 and 3 0 2.
    static const u32 kOrder[6] = {0, 1, 2, 3, 0, 2};
    for (u32 done = 0; done < count;)
    {
        // The last batch takes what is left: 300 sprites at 256 a batch go as 256 and 44.
        const u32 batch = count - done < perBatch ? count - done : perBatch;
        const u32 vertices = batch * perSprite;
        u8 *first = LockRange(buffer, spriteRange, vertices);
        if (!first)
            return true;
        VertexWriter writer(buffer, first, caps.hasBGRColorBytes != 0);
        for (u32 i = 0; i < batch; ++i)
        {
            const GFXSprite &sprite = sprites[done + i];
            Vector3 corners[4];
            for (u32 c = 0; c < 4; ++c)
                corners[c] = sprite.matrix.TransformPoint(kCorners[c]);
            if (cpuSway)
            {
                // Only the top corners move, so the base stays in place. Each offset comes from
                // the corner's own transformed position, is added equally to x, y and z, and never
                // exceeds the amplitude. With phase 0, x = 0, z = pi / 2 and amplitude 0.1, corner
                // 2 shifts by 0.1.
                Vector3 &p = corners[2], &q = corners[3];
                const f32 dp = std::cos(phase + p.x) * std::sin(phase + p.z) * swayAmplitude;
                const f32 dq = std::sin(phase + q.x) * std::cos(phase + q.z) * swayAmplitude;
                p = p + Vector3{dp, dp, dp};
                q = q + Vector3{dq, dq, dq};
            }
            for (u32 v = 0; v < perSprite; ++v)
            {
                const Vector3 &corner = corners[kOrder[v]];
                writer.Position(corner.x, corner.y, corner.z);
                writer.Color(sprite.color);
                writer.Next();
            }
        }
        buffer->Unlock();
        spriteRange.end = spriteRange.first + vertices;
        // Must agree with perSprite, which rests on the same capability.
        primitiveType = caps.hasQuadPrimitive ? kPrimitiveQuads : u8(kGFXPrimitiveTriangles);
        DrawPrimitives();
        done += batch;
    }
    return true;
}

// Closes BeginSprites. Unlike EndStrips it also passes null to Hold for the vertex and colour
// streams.
bool GFXDevice::EndSprites()
{
    if (callTracer)
        TraceValues(kGFXCallEndSprites, {});
    Hold(vertexBuffer, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    spriteRangeActive = 0;
    return true;
}

// Stands alone: it needs no BeginStrips and clears the range flag on every way out after setting
// it. It resets the device state, so pending states from before are lost.
bool GFXDevice::DrawGrid(f32 spacing, s32 count, const u32 *minorColor, const u32 *majorColor,
                         bool coloredAxes)
{
    TraceValues(kGFXCallDrawGrid, {spacing, f32(count), f32(coloredAxes)}, minorColor ? *minorColor : 0,
                majorColor ? *majorColor : 0);
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    // A negative count draws the axes only, as 0 does.
    const u32 steps = count > 0 ? u32(count) : 0;
    // Each step writes 8 lines of 2 vertices and the axes 5 lines, so 20 steps need 330 vertices.
    // This must match the lines written below exactly, because the whole range is drawn.
    const u64 n = 16u * u64(steps) + 10u;
    if (!EnsureStripVertices(*this, n))
        return false;
    state->Reset();
    BindStripBuffer(*this);
    stripRangeActive = 1;
    UnbindStageTextures(*this, *state);
    SetLineStates(*state);
    state->Set(&GFXRenderStates::blendDst, u32(kGFXBlendInvSrcAlpha));
    state->Set(&GFXRenderStates::colorVertexEnable, 1u);
    // The reset left identity matrices and no program: the grid lies in the world of the
    // current matrices and is coloured by its vertices, as the strips are.
    SetupTransforms();
    if (!caps.hasFixedFunction && !SetSpecialProgram(kStripVertexKey, kStripFragmentKey))
    {
        stripRangeActive = 0;
        return false;
    }

    GFXVertexBuffer *buffer = stripVertexBuffer;
    u8 *first = LockRange(buffer, stripRange, u32(n), false);
    if (!first)
    {
        stripRangeActive = 0;
        return true;
    }
    // Grid colours go as the bytes R, G, B, A; the coloured axes follow the device's order.
    VertexWriter plain(buffer, first, false);
    // A missing colour becomes 0, whose zero alpha makes those lines invisible under this
    // blending.
    const u32 minor = minorColor ? *minorColor : 0, major = majorColor ? *majorColor : 0;
    // With 0 steps the length is 0, so both ends of every axis line fall on the origin.
    const f32 length = f32(steps) * spacing;
    auto line = [&](const Vector3 &a, const Vector3 &b, u32 color, bool deviceOrder)
    {
        // Set for every line, since one writer serves both byte orders.
        plain.bgra = deviceOrder && caps.hasBGRColorBytes;
        plain.Position(a.x, a.y, a.z);
        plain.Color(color);
        plain.Next();
        plain.Position(b.x, b.y, b.z);
        plain.Color(color);
        plain.Next();
    };
    // Starts at 1 because the lines through the origin are the axes, drawn afterwards.
    for (u32 a = 1; a <= steps; ++a)
    {
        const f32 d = f32(a) * spacing;
        // Every tenth line is major: with spacing 2 those lie at 20, 40 and so on.
        const u32 color = a % 10 == 0 ? major : minor;
        // Each quadrant of the y = 0 plane gets two lines per step, starting on an axis and
        // running outwards. Opposite halves meet there to form full grid lines.
        line({0, 0, d}, {length, 0, d}, color, false);
        line({d, 0, 0}, {d, 0, length}, color, false);
        line({0, 0, -d}, {-length, 0, -d}, color, false);
        line({-d, 0, 0}, {-d, 0, -length}, color, false);
        line({0, 0, -d}, {length, 0, -d}, color, false);
        line({d, 0, 0}, {d, 0, -length}, color, false);
        line({0, 0, d}, {-length, 0, d}, color, false);
        line({-d, 0, 0}, {-d, 0, length}, color, false);
    }
    const Vector3 origin = {0, 0, 0};
    line(origin, {-length, 0, 0}, major, false);
    line(origin, {0, 0, -length}, major, false);
    // The coloured axes are red for +x, blue for +z and green for +y; the negative halves keep the
    // major colour.
    line(origin, {length, 0, 0}, coloredAxes ? 0xFF0000FFu : major, coloredAxes);
    line(origin, {0, 0, length}, coloredAxes ? 0x0000FFFFu : major, coloredAxes);
    // Without coloured axes there is no upward line. A line of zero length takes its place, so
    // that the vertex count still comes to n.
    if (coloredAxes)
        line(origin, {0, length, 0}, 0x00FF00FFu, true);
    else
        line(origin, origin, 0, false);
    buffer->Unlock();
    stripRange.end = stripRange.first + u32(n);
    // Separate lines, two vertices each, where DrawStrip joins its vertices into one strip.
    primitiveType = kGFXPrimitiveLines;
    DrawPrimitives();
    stripRangeActive = 0;
    return true;
}
