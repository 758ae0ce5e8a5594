// GFXDevice: particle billboards: camera-facing, flat or velocity-aligned quads written into
// the billboard buffer, one draw per emitter, soft where they meet the scene's depth.
#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXImmediate;

namespace
{
// Draws particles as quads in a pass of three steps: BeginBillboards picks a program or
// fixed-function setup and binds quadVertexBufferB, DrawBillboards writes one emitter's particles
// into that buffer and draws them, and EndBillboards drops the stream references. The steps share
// softParticles, which is set only once the depth program is in place, and billboardRange, the
// part of the buffer a draw covers. Begin must have succeeded first, since Draw relies on the
// states and constants it left behind.
constexpr u32 kBillboardVertices = 4096;
// Programs: soft particles (vertex 6 with fragment 66, or 67 for a depth texture of other
// sizes on a device without them) and hard ones (vertex 5, fragment 103).
constexpr u64 kSoftVertexKey = 6;
constexpr u64 kSoftFragmentKey = 66;
constexpr u64 kSoftTexelFragmentKey = 67;
constexpr u64 kHardVertexKey = 5;
constexpr u64 kHardFragmentKey = 103;
// Fragment uniform indices of uFPCustom0 to uFPCustom4.
constexpr u8 kCustomUniform0 = 5;

// v turned about the unit axis by the angle whose cosine and sine are c and s (Rodrigues).
Vector3 Rotate(const Vector3 &v, const Vector3 &axis, f32 c, f32 s)
{
    const f32 dot = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    // For a unit axis the three terms are the part of v along the axis, which stays, the part
    // across it scaled by c, and the cross product of axis and v scaled by s. Turning (1, 0, 0)
    // about (0, 0, 1) with c = 0 and s = 1 gives (0, 1, 0).
    return {axis.x * dot +
                (v.x * (axis.y * axis.y + axis.z * axis.z) - axis.x * (axis.y * v.y + axis.z * v.z)) * c +
                (axis.y * v.z - axis.z * v.y) * s,
            axis.y * dot +
                (v.y * (axis.x * axis.x + axis.z * axis.z) - axis.y * (axis.x * v.x + axis.z * v.z)) * c +
                (axis.z * v.x - axis.x * v.z) * s,
            axis.z * dot +
                (v.z * (axis.x * axis.x + axis.y * axis.y) - axis.z * (axis.x * v.x + axis.y * v.y)) * c +
                (axis.x * v.y - axis.y * v.x) * s};
}
} // namespace

void GFXDevice::ScaleColorAlpha(u8 &alpha, f32 factor)
{
    const u32 scaled = Math::SaturateToUInt(f32(alpha) / 255.0f * 255.0f * factor);
    // A factor above 1 can leave the byte range: 200 at factor 2 comes to about 400, which the
    // cast alone would wrap to 144, so it is held at 255.
    alpha = u8(scaled > 255 ? 255 : scaled);
}

void GFXDevice::RotateAroundAxis(Vector3 &out, const Vector3 &v, const Vector3 &axis, f32 angle)
{
    // The angle is in radians. Rotate returns a new vector before out is assigned, so out may be
    // the same object as v or axis.
    out = Rotate(v, axis, std::cos(angle), std::sin(angle));
}

bool GFXDevice::BeginBillboards(GFXTexture *sceneDepth, f32 nearClip, f32 farClip)
{
    lastBillboardDepth = sceneDepth;
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    state->Reset();
    if (!EnsureQuadVertexBufferB(kBillboardVertices))
        return false;
    BindBatchBuffer(*this, quadVertexBufferB);
    SetBatchStates(*state, kGFXColorSourceConstant);
    softParticles = 0;

    if (sceneDepth)
    {
        const bool normalised = sceneDepth->IsPowerOfTwo() || caps.hasNonPowerOfTwoTextures;
        if (!SetSpecialProgram(kSoftVertexKey, normalised ? kSoftFragmentKey : kSoftTexelFragmentKey))
            return false;
        state->stages[1].texture = sceneDepth->GetDeviceName();
        state->SetStage(1, &GFXStageStates::addressU, kAddressClamp);
        state->SetStage(1, &GFXStageStates::addressV, kAddressClamp);
        // Filtering would mix the depths on both sides of an edge into a distance where no surface
        // lies, hence no mip levels and the nearest texel.
        state->SetStage(1, &GFXStageStates::mipFilter, kMipNone);
        state->SetStage(1, &GFXStageStates::filter, kFilterNearest);
        if (state->stageCount < 2)
            state->stageCount = 2;
        const GFXViewport view =
            mainRenderTarget ? mainRenderTarget->viewport : GFXViewport{0.0f, 0.0f, 1.0f, 1.0f};
        // With d a depth from 0 to 1, x + d * y is the reciprocal of the eye distance: for clips 1
        // and 100 the pair is 1 and -0.99, so d = 0 gives 1 and d = 1 gives 0.01, which is 1 /
        // 100. Neither clip may be zero and the two must differ.
        state->SetFragmentConstant(0, kCustomUniform0, 1.0f / nearClip,
                                   (nearClip - farClip) / (nearClip * farClip), 1.0f / (farClip - nearClip),
                                   0.0f);
        state->SetFragmentConstant(1, kCustomUniform0 + 1, f32(sceneDepth->GetWidth()),
                                   f32(sceneDepth->GetHeight()), 0.0f, 0.0f);
        // Centre and half size together turn x / w and y / w from -1 to 1 into viewport positions:
        // with x = 0 and width = 800, -1 goes to 0 and 1 to 800.
        state->SetFragmentConstant(2, kCustomUniform0 + 2, view.x + view.width / 2.0f,
                                   view.y + view.height / 2.0f, 0.0f, 0.0f);
        state->SetFragmentConstant(3, kCustomUniform0 + 3, view.width / 2.0f, view.height / 2.0f, 1.0f, 1.0f);
        softParticles = 1;
    }
    else if (caps.hasFixedFunction && caps.hasTextureCombiners)
    {
        // Texture times vertex colour.
        SetStageZeroCombiner(*state, caps, kGFXTextureOpModulate, kGFXTextureArgDiffuse);
    }
    else if (caps.hasFixedFunction)
    {
        if (caps.hasStageOperation)
            state->SetStage(0, &GFXStageStates::colorOp, u32(kGFXTextureOpModulate));
    }
    else if (!SetSpecialProgram(kHardVertexKey, kHardFragmentKey))
        return false;

    state->SetStage(0, &GFXStageStates::addressU, kAddressClamp);
    state->SetStage(0, &GFXStageStates::addressV, kAddressClamp);
    state->SetStage(0, &GFXStageStates::mipFilter, kMipNearest);
    state->SetStage(0, &GFXStageStates::filter, kFilterLinear);
    state->SetStage(0, &GFXStageStates::textureMatrixEnable, 0u);
    state->SetStage(0, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
    billboardPass = 1;
    return true;
}

bool GFXDevice::DrawBillboards(const GFXParticle *particles, u32 count, GFXTexture *texture, bool additive,
                               bool localSpace, f32 opacity, bool horizontal, bool rotate,
                               bool velocityAligned, f32 softDistance)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    GFXVertexBuffer *buffer = quadVertexBufferB;
    if (!particles || !count || !state || !buffer)
        return true;
    const u32 perParticle = caps.hasQuadPrimitive ? 4 : 6;
    const u32 capacity = buffer->GetVertexCount();
    // Particles beyond the buffer's capacity are dropped, not carried into a second draw: 4096
    // vertices hold 1024 quads or 682 triangle pairs. Dividing here also keeps count * perParticle
    // from overflowing.
    if (count > capacity / perParticle)
        count = capacity / perParticle;
    if (!count)
        return true;
    const u32 needed = count * perParticle;
    u8 *first = LockRange(buffer, billboardRange, needed);
    if (!first)
        return true;
    SetupTransforms();

    GFXTexture *used = texture ? texture : defaultTexture;
    state->stages[0].texture = used ? used->GetDeviceName() : 0;
    if (state->stageCount < 1)
        state->stageCount = 1;
    state->SetStage(0, &GFXStageStates::mipFilter, texture ? kMipNearest : kMipLinearNone);
    state->Set(&GFXRenderStates::blendDst, u32(additive ? kGFXBlendOne : kGFXBlendInvSrcAlpha));

    Vector3 right = cameraAxisX, up = cameraAxisY, normal = cameraAxisZ;
    if (horizontal)
    {
        right = {0.0f, 0.0f, 1.0f};
        up = {1.0f, 0.0f, 0.0f};
        normal = {0.0f, 1.0f, 0.0f};
    }
    if (localSpace)
    {
        // Particle positions are written untransformed, so in local space it is the axes that are
        // converted, once for the whole emitter.
        right = modelMatrix2.TransformNormal(right);
        up = modelMatrix2.TransformNormal(up);
        normal = modelMatrix2.TransformNormal(normal);
    }

    if (buffer->IsFixedPoint())
    {
        // The range is already locked, so it has to be unlocked before leaving without a draw.
        buffer->Unlock();
        return true;
    }
    VertexWriter writer(buffer, first, caps.hasBGRColorBytes != 0);
    const bool scaleAlpha = opacity < 0.999999f;
    for (u32 i = 0; i < count; ++i)
    {
        const GFXParticle &particle = particles[i];
        u32 color = particle.color;
        if (scaleAlpha)
        {
            u8 alpha = u8(color);
            ScaleColorAlpha(alpha, opacity);
            color = (color & 0xFFFFFF00u) | alpha;
        }
        Vector3 r = right, u = up;
        if (rotate)
        {
            // Both axes turn by the same angle: its cosine and sine once a particle.
            const f32 angle = f32(particle.angle) * Math::kTwoPi / 65535.0f;
            // An angle of 65535 is a full turn and 16384 about a quarter.
            const f32 c = std::cos(angle), sine = std::sin(angle);
            r = Rotate(right, normal, c, sine);
            u = Rotate(up, normal, c, sine);
        }
        else if (velocityAligned)
        {
            r = particle.velocity.GetNormalized();
            // The length of this product is the sine of the angle between velocity and normal, so
            // a quad narrows as its velocity nears the direction of normal.
            u = normal.Cross(r);
        }
        const Vector3 &p = particle.position;
        const f32 s = particle.size;
        // The size is half a side: each corner lies s along both axes from the centre, so size 2
        // gives a quad 4 wide.
        const Vector3 corners[4] = {p - r * s - u * s, p + r * s - u * s, p + r * s + u * s,
                                    p - r * s + u * s};
        // The first four entries walk round the quad; all six make the triangles 0 1 2 and 3 0 2,
        // which wind the same way.
        static const u8 kOrder[6] = {0, 1, 2, 3, 0, 2};
        for (u32 v = 0; v < perParticle; ++v)
        {
            const Vector3 &corner = corners[kOrder[v]];
            writer.Position(corner.x, corner.y, corner.z);
            writer.Color(color);
            writer.Next();
        }
    }
    buffer->Unlock();

    if (softParticles)
    {
        // The floor keeps the reciprocal finite, at about 1000, when softDistance is zero or
        // negative.
        const f32 distance = softDistance > 0.001f ? softDistance : 0.001f;
        state->SetFragmentConstant(4, kCustomUniform0 + 4, 1.0f / distance, 1.0f, 1.0f, 1.0f);
    }
    billboardRange.end = billboardRange.first + needed;
    primitiveType = caps.hasQuadPrimitive ? kPrimitiveQuads : u8(kGFXPrimitiveTriangles);
    DrawPrimitives();
    return true;
}

bool GFXDevice::EndBillboards()
{
    Hold(vertexBuffer, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    softParticles = 0;
    billboardPass = 0;
    return true;
}
