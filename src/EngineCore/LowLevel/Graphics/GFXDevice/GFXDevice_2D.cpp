// GFXDevice: the 2D overlay: rectangles, rounded rectangles, ellipses and lines in normalised
// device coordinates, appended behind each other into the overlay buffer, and the fade.
#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

using namespace GFXImmediate;

namespace
{
// Tolerance for the float comparisons in this file. Near 2 * pi neighbouring floats lie about
// 4.8e-7 apart, so the full-circle test in Draw2DEllipse accepts an error of roughly two float
// steps.
constexpr f32 kEpsilon = 1e-6f;
// Vertex count Begin2D requests for the shared overlay buffer. The largest shape here takes 38
// vertices, so a single shape is far below it.
constexpr u32 kOverlayVertices = 4096;

// The bounds must be ordered, because low is tested first and wins if low exceeds high.
// Draw2DRoundedQuad sorts its window edges for this reason.
f32 Clamp(f32 value, f32 low, f32 high)
{
    return value < low ? low : (value > high ? high : value);
}

// The crop rectangle and texture window common to the rectangle shapes.
struct Window
{
    // Edges of the visible part, in the same coordinates as the min and max passed to CropWindow.
    f32 left, right, bottom, top;
    // Texture coordinates at those edges, as fractions of the texture until ScaleWindowToTexels
    // converts them in place.
    f32 uLeft, uRight, vBottom, vTop;
};

// Crops are fractions of the full size, measured inward from each edge, and they move position and
// texture coordinate together, so the image is cut rather than squeezed. With x from -1 to 1,
// cropLeft 0.25, cropRight 0.25, uOffset 0 and uScale 1, the window runs from -0.5 to 0.5 and u
// from 0.25 to 0.75. Nothing is clamped: crops adding up to more than 1 leave left beyond right.
Window CropWindow(const Vector2 &min, const Vector2 &max, f32 cropLeft, f32 cropRight, f32 cropTop,
                  f32 cropBottom, f32 uOffset, f32 vOffset, f32 uScale, f32 vScale)
{
    const f32 w = max.x - min.x, h = max.y - min.y;
    Window window;
    window.left = min.x + cropLeft * w;
    window.right = max.x - cropRight * w;
    window.bottom = min.y + cropBottom * h;
    window.top = max.y - cropTop * h;
    window.uLeft = uOffset + cropLeft * uScale;
    window.uRight = uOffset + (1.0f - cropRight) * uScale;
    // v grows with y, so the bottom edge gets the smaller v when vScale is positive, and cropTop
    // lowers vTop.
    window.vBottom = vOffset + cropBottom * vScale;
    window.vTop = vOffset + (1.0f - cropTop) * vScale;
    return window;
}

void ScaleWindowToTexels(Window &window, const GFXTexture *texture)
{
    const f32 w = texture->GetWidth(), h = texture->GetHeight();
    window.uLeft *= w;
    window.uRight *= w;
    window.vBottom *= h;
    window.vTop *= h;
}
} // namespace

// Must succeed before shapes are drawn, with End2D as its counterpart. It resets the current
// state, so render states set earlier have to be set again afterwards. The overlayMode member is
// written last, so a false return leaves it as it was.
bool GFXDevice::Begin2D(bool ignoreRotation, f32 aspectFactor)
{
    TraceValues(kGFXCallBegin2D, {f32(ignoreRotation), aspectFactor});
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    state->Reset();
    if (!EnsureOverlayVertexBuffer(kOverlayVertices))
        return false;

    ClearLights();
    viewMatrix.SetIdentity();
    // The box from -1 to 1 matches normalised device coordinates, so shape corners need no
    // conversion. Put writes z as 0, in the middle of the depth range.
    projectionMatrix.SetOrthographic({-1.0f, -1.0f}, {1.0f, 1.0f}, -1.0f, 1.0f, false);
    // Just these three angles turn the overlay. Another value, 270 included, draws it unturned, as
    // does ignoreRotation.
    if (!ignoreRotation && (screenRotation == 90 || screenRotation == 180 || screenRotation == -90))
    {
        const f32 angle =
            screenRotation == 90 ? Math::kPi / 2.0f : (screenRotation == 180 ? Math::kPi : -Math::kPi / 2.0f);
        Quaternion turn;
        turn.SetFromEulerAngles(0.0f, 0.0f, angle);
        projectionMatrix.Rotate(turn);
    }

    // The overlay draws without indices and without separate colour or tangent streams. These are
    // dropped before BindVertexStreams so that buffers from earlier mesh drawing don't stay
    // attached.
    Hold(indexBuffer, static_cast<GFXIndexBuffer *>(nullptr));
    Hold(vertexBuffer, overlayVertexBuffer);
    Hold(colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    UpdateViewport(aspectFactor);
    SetupDrawState();
    BindVertexStreams();

    SetScreenQuadStates(*state, true);
    state->Set(&GFXRenderStates::alphaRef, 0.0f);
    state->Set(&GFXRenderStates::overlayMode, 1u);

    // Three ways to colour the texture, chosen by what the device offers: programs, texture
    // combiners, or a single stage operation. Both fragment program variants are created here, so
    // a failure shows up before any shape is drawn.
    if (useVertexPrograms && useFragmentPrograms)
    {
        if (!CreateSpecialVertexProgram(kOverlayVertexKey) ||
            !CreateSpecialFragmentProgram(kOverlayFragmentKey) ||
            !CreateSpecialFragmentProgram(kOverlayFragmentKey + kModulateKeyStep))
            return false;
    }
    else if (caps.hasTextureCombiners)
    {
        // Texture times the constant colour.
        SetStageZeroCombiner(*state, caps, kGFXTextureOpModulate2x, kGFXTextureArgConstant);
    }
    else if (caps.hasStageOperation)
        state->SetStage(0, &GFXStageStates::colorOp, u32(kGFXTextureOpModulate2x));

    // Starting values for stage 0. SetupShape replaces the address and filter settings for its
    // shapes, while the texture matrix and coordinate generation keep the values set here.
    // Draw2DLine sets none of them and so inherits what the previous shape left.
    state->SetStage(0, &GFXStageStates::addressU, kAddressClamp);
    state->SetStage(0, &GFXStageStates::addressV, kAddressClamp);
    state->SetStage(0, &GFXStageStates::mipFilter, kMipLinearNone);
    state->SetStage(0, &GFXStageStates::filter, kFilterLinear);
    state->SetStage(0, &GFXStageStates::textureMatrixEnable, 0u);
    state->SetStage(0, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
    overlayMode = 1;
    return true;
}

// Lets go of the buffers and material and clears overlayMode even when there is no current state;
// only the render state write depends on one. The result is true in every case.
bool GFXDevice::End2D()
{
    TraceValues(kGFXCallEnd2D, {});
    if (GFXDeviceState *state = GFXDeviceState::GetCurrent())
        state->Set(&GFXRenderStates::overlayMode, 0u);
    Hold(indexBuffer, static_cast<GFXIndexBuffer *>(nullptr));
    Hold(vertexBuffer, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(material, static_cast<GFXMaterial *>(nullptr));
    ResetDrawState();
    overlayMode = 0;
    return true;
}

// The set-up every rectangle shape shares: model matrix, stage 0, blending, program and
// colour. fragmentKey is the normalised or texel variant the shape chose.
static bool SetupShape(GFXDevice &device, GFXDeviceState &state, const Vector2 &min, const Vector2 &max,
                       f32 rotation, bool filled, u32 color, u8 blendMode, GFXTexture *texture, bool clampU,
                       bool clampV, bool filtered, u64 fragmentKey)
{
    // Sets the matrix for a rotated shape from its corners. The fast path of Draw2DQuad overwrites
    // it later, so this has to come before that path.
    SetOverlayModelMatrix(device, min, max, rotation);

    // An untextured shape samples the default texture, which lets textured and plain shapes share
    // one combiner or program set-up. Name 0 is used when there is no default texture either.
    GFXTexture *used = texture ? texture : device.defaultTexture;
    const u32 name = used ? used->GetDeviceName() : 0;
    // The name is written straight into the stage array, so the stage count is raised by hand to
    // cover stage 0. It is never lowered here, which keeps further stages in use.
    if (state.stages[0].texture != name)
    {
        state.stages[0].texture = name;
        if (state.stageCount < 1)
            state.stageCount = 1;
    }
    state.SetStage(0, &GFXStageStates::addressU, clampU ? kAddressClamp : kAddressRepeat);
    state.SetStage(0, &GFXStageStates::addressV, clampV ? kAddressClamp : kAddressRepeat);
    state.SetStage(0, &GFXStageStates::mipFilter, filtered ? kMipLinearNone : kMipNone);
    state.SetStage(0, &GFXStageStates::filter, filtered ? kFilterLinear : kFilterNearest);

    // Blending is skipped only when nothing can show through: default mode, filled, opaque colour
    // and no texture alpha. Alpha is the low byte, so 0xFF0000FF counts as opaque and 0xFF000080
    // does not. Outlines blend whatever their colour.
    if (blendMode == GFXDevice::kOverlayBlendDefault && filled && (color & 0xFFu) == 0xFFu &&
        (!texture || !GFXTexture::HasAlpha(texture)))
    {
        state.Set(&GFXRenderStates::blendEnable, 0u);
        state.Set(&GFXRenderStates::alphaTestEnable, 0u);
    }
    else
    {
        state.Set(&GFXRenderStates::blendEnable, 1u);
        device.SetOverlayBlendMode(blendMode);
    }

    // With combiners stage 1 is kept in the count for all shapes, and both branches below write
    // its texture. A plain shape drawn after a modulate one therefore doesn't keep the default
    // texture bound there.
    if (device.caps.hasTextureCombiners && state.stageCount < 2)
        state.stageCount = 2;
    if (device.caps.hasTextureCombiners && blendMode == GFXDevice::kOverlayBlendModulate)
    {
        // Modulate: the second stage lerps the result toward white by its alpha.
        state.stages[1].texture = device.defaultTexture ? device.defaultTexture->GetDeviceName() : 0;
        state.SetStage(1, &GFXStageStates::colorOp, u32(kGFXTextureOpBlendArg0Alpha));
        state.SetStage(1, &GFXStageStates::colorArg1, u32(kGFXTextureArgCurrent));
        state.SetStage(1, &GFXStageStates::colorArg2, u32(kGFXTextureArgTexture));
        state.SetStage(1, &GFXStageStates::colorArg0, u32(kGFXTextureArgCurrent));
        state.SetStage(1, &GFXStageStates::alphaOp, u32(kGFXTextureOpSelectArg1));
        state.SetStage(1, &GFXStageStates::alphaArg1, u32(kGFXTextureArgCurrent));
    }
    else if (device.caps.hasTextureCombiners)
        state.stages[1].texture = 0;

    // If the program can't be set, the shape is given up before its colour is written, and the
    // callers return false without drawing. States changed above stay changed.
    if (device.useVertexPrograms && device.useFragmentPrograms &&
        !SetOverlayProgram(device, state, fragmentKey, blendMode))
        return false;
    SetOverlayColor(device, state, color);
    return true;
}

// The set-up of the rounded rectangle and the ellipse: the texel program variant whenever the
// texture used is not power-of-two, without asking the device.
static bool SetupCurvedShape(GFXDevice &device, const Vector2 *min, const Vector2 *max, f32 rotation,
                             bool filled, u32 color, u8 blendMode, GFXTexture *texture, bool clampU,
                             bool clampV, bool filtered)
{
    // The corners arrive as pointers and are tested here, so the callers may dereference min and
    // max once this has returned true.
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !min || !max)
        return false;
    const GFXTexture *used = texture ? texture : device.defaultTexture;
    // Looks at the texture alone. Draw2DQuad also accepts other sizes as normalised when
    // caps.hasNonPowerOfTwoTextures is set, so the two can choose different programs for the same
    // texture.
    const bool normalised = !used || used->IsPowerOfTwo();
    return SetupShape(device, *state, *min, *max, rotation, filled, color, blendMode, texture, clampU, clampV,
                      filtered, normalised ? kOverlayFragmentKey : kOverlayTexelFragmentKey);
}

// The written vertices of a shape: appended to the overlay buffer, then drawn as `primitive`.
// A failed lock draws nothing and counts as done.
template <typename Write> static bool DrawOverlay(GFXDevice &device, u32 count, u8 primitive, Write write)
{
    // `write` must emit exactly `count` vertices, since that number sizes the lock and the drawn
    // range. State, program and model matrix must be set before this is called.
    GFXVertexBuffer *buffer = device.overlayVertexBuffer;
    if (!buffer)
        return true;
    u8 *first = LockRange(buffer, device.overlayRange, count);
    if (!first)
        return true;
    VertexWriter writer(buffer, first, false);
    write(writer);
    buffer->Unlock();
    // The end is exclusive: with first at 100 and 4 vertices it becomes 104. It is set after
    // unlocking and before DrawPrimitives.
    device.overlayRange.end = device.overlayRange.first + count;
    device.primitiveType = primitive;
    // Passes on the model matrix the shape has just set; without it the draw could use the
    // transforms of the previous shape.
    device.SetupTransforms();
    device.DrawPrimitives();
    return true;
}

// Writes one vertex and steps to the next. No colour is written, because the whole shape takes its
// colour from SetOverlayColor.
static void Put(VertexWriter &writer, f32 x, f32 y, f32 u, f32 v)
{
    writer.Position(x, y, 0.0f);
    writer.TexCoord(u, v);
    writer.Next();
}

bool GFXDevice::Draw2DQuad(const Vector2 *min, const Vector2 *max, f32 rotation, bool filled, u32 color,
                           u8 blendMode, GFXTexture *texture, f32 cropLeft, f32 cropRight, f32 cropTop,
                           f32 cropBottom, f32 uOffset, f32 vOffset, f32 uScale, f32 vScale, bool clampU,
                           bool clampV, bool filtered)
{
    // Tracing runs before the null check below, so it needs its own test of both pointers.
    if (callTracer && min && max)
        TraceValues(kGFXCallDraw2DQuad,
                    {min->x, min->y, max->x, max->y, rotation, f32(filled), f32(blendMode)}, color);
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !min || !max)
        return false;
    // Decides two things that must agree: which fragment program SetupShape gets, and whether the
    // window is scaled to texels further down.
    const bool normalised = !texture || texture->IsPowerOfTwo() || caps.hasNonPowerOfTwoTextures;
    // The ready-made quad has fixed corners and texture coordinates, so it serves only when there
    // is no rotation, crop or texture offset, the scale is 1 and coordinates are normalised.
    // Anything else needs vertices of its own.
    const bool fast = std::fabs(rotation) < kEpsilon && std::fabs(cropLeft) < kEpsilon &&
                      std::fabs(cropRight) < kEpsilon && std::fabs(cropTop) < kEpsilon &&
                      std::fabs(cropBottom) < kEpsilon && std::fabs(uOffset) < kEpsilon &&
                      std::fabs(vOffset) < kEpsilon && std::fabs(uScale - 1.0f) < kEpsilon &&
                      std::fabs(vScale - 1.0f) < kEpsilon && normalised;
    if (!SetupShape(*this, *state, *min, *max, rotation, filled, color, blendMode, texture, clampU, clampV,
                    filtered, normalised ? kOverlayFragmentKey : kOverlayTexelFragmentKey))
        return false;

    if (fast && quadVertexBuffer)
    {
        // The unit quad placed by the model matrix: no vertex written.
        Hold(vertexBuffer, quadVertexBuffer);
        // A filled quad is a fan of 4 corners; the outline is a line strip that needs a fifth
        // vertex to return to the start. The count is capped at what the buffer holds.
        const u32 wanted = filled ? 4 : 5;
        const u32 available = quadVertexBuffer->GetVertexCount();
        quadVertexBuffer->SetUsedCount(wanted < available ? wanted : available);
        BindVertexStreams();
        // Scale and translation take (0, 0) to min and (1, 1) to max. For min (-0.5, -0.5) and max
        // (0.5, 1), the scales are 1 and 1.5, so corner (1, 1) lands on (0.5, 1).
        modelMatrix.SetIdentity();
        modelMatrix.m[0] = max->x - min->x;
        modelMatrix.m[5] = max->y - min->y;
        modelMatrix.m[12] = min->x;
        modelMatrix.m[13] = min->y;
        SetupTransforms();
        primitiveType = filled ? kGFXPrimitiveTriangleFan : kGFXPrimitiveLineStrip;
        DrawPrimitives();
        // Puts the overlay buffer back, because DrawOverlay writes its vertices there and expects
        // the streams to be bound to it.
        Hold(vertexBuffer, overlayVertexBuffer);
        BindVertexStreams();
        return true;
    }

    Window window =
        CropWindow(*min, *max, cropLeft, cropRight, cropTop, cropBottom, uOffset, vOffset, uScale, vScale);
    if (texture && !normalised)
        ScaleWindowToTexels(window, texture);
    const Window &w = window;
    return DrawOverlay(*this, filled ? 4 : 5, filled ? kGFXPrimitiveTriangleFan : kGFXPrimitiveLineStrip,
                       [&](VertexWriter &writer)
                       {
                           // The corners run round the rectangle from the lower left, an order
                           // that suits both the fan and the line strip.
                           Put(writer, w.left, w.bottom, w.uLeft, w.vBottom);
                           Put(writer, w.right, w.bottom, w.uRight, w.vBottom);
                           Put(writer, w.right, w.top, w.uRight, w.vTop);
                           Put(writer, w.left, w.top, w.uLeft, w.vTop);
                           if (!filled)
                               Put(writer, w.left, w.bottom, w.uLeft, w.vBottom);
                       });
}

bool GFXDevice::Draw2DRoundedQuad(const Vector2 *min, const Vector2 *max, f32 rotation, bool filled,
                                  u32 color, u8 blendMode, GFXTexture *texture, f32 cropLeft, f32 cropRight,
                                  f32 cropTop, f32 cropBottom, f32 uOffset, f32 vOffset, f32 uScale,
                                  f32 vScale, bool clampU, bool clampV, bool filtered, f32 cornerRadius)
{
    if (callTracer && min && max)
        TraceValues(kGFXCallDraw2DRoundedQuad,
                    {min->x, min->y, max->x, max->y, rotation, f32(filled), f32(blendMode), cornerRadius},
                    color);
    if (!SetupCurvedShape(*this, min, max, rotation, filled, color, blendMode, texture, clampU, clampV,
                          filtered))
        return false;
    const f32 width = max->x - min->x, height = max->y - min->y;
    // An empty or inverted rectangle counts as drawn. This also protects the divisions by width
    // and height in putRim.
    if (width < kEpsilon || height < kEpsilon)
        return true;

    // Radii equal in pixels: k converts a height into the same length across.
    const f32 k = aspectRatio;
    // Limits the radius for small shapes. With width 0.4, height 1 and k 0.5, half is 0.1; a
    // cornerRadius of 0.1 gives rx 0.05 and ry 0.1, while a cornerRadius of 1 is cut to rx 0.1 and
    // ry 0.2. The division by k needs a nonzero aspectRatio.
    const f32 half = (height < k * width ? height : k * width) * 0.5f;
    f32 rx, ry;
    if (width > height)
    {
        ry = cornerRadius < half ? cornerRadius : half;
        rx = k * ry;
    }
    else
    {
        rx = k * cornerRadius < half ? k * cornerRadius : half;
        ry = rx / k;
    }

    Window window =
        CropWindow(*min, *max, cropLeft, cropRight, cropTop, cropBottom, uOffset, vOffset, uScale, vScale);
    if (texture && !texture->IsPowerOfTwo())
        ScaleWindowToTexels(window, texture);
    const Window &w = window;
    // Large crops or a negative texture scale can reverse the window, so each pair is sorted
    // before it is used as bounds for Clamp.
    const f32 uLow = w.uLeft < w.uRight ? w.uLeft : w.uRight, uHigh = w.uLeft < w.uRight ? w.uRight : w.uLeft;
    const f32 vLow = w.vBottom < w.vTop ? w.vBottom : w.vTop, vHigh = w.vBottom < w.vTop ? w.vTop : w.vBottom;
    const f32 xLow = w.left < w.right ? w.left : w.right, xHigh = w.left < w.right ? w.right : w.left;
    const f32 yLow = w.bottom < w.top ? w.bottom : w.top, yHigh = w.bottom < w.top ? w.top : w.bottom;

    // Rim point j of corner `corner` (upper right, upper left, lower left, lower right).
    auto rim = [&](u32 corner, u32 j, f32 &x, f32 &y)
    {
        // j from 0 to 8 covers a quarter turn in steps of pi / 16. Each corner swaps or negates
        // sine and cosine instead of adding to the angle, and the rim runs anticlockwise: corner 0
        // ends at (max.x - rx, max.y), and corner 1 starts on the same top edge at min.x + rx.
        const f32 a = f32(j) * Math::kPi / 16.0f;
        const f32 s = Math::FastSin(a), c = Math::FastCos(a);
        switch (corner)
        {
        case 0:
            x = max->x - rx + rx * c;
            y = max->y - ry + ry * s;
            break;
        case 1:
            x = min->x + rx - rx * s;
            y = max->y - ry + ry * c;
            break;
        case 2:
            x = min->x + rx - rx * c;
            y = min->y + ry - ry * s;
            break;
        default:
            x = max->x - rx + rx * s;
            y = min->y + ry - ry * c;
            break;
        }
    };
    auto putRim = [&](VertexWriter &writer, f32 x, f32 y)
    {
        // Cropping moves rim points onto the window edge instead of removing them, so the vertex
        // count stays fixed. The position is clamped before u and v are derived from it: with x
        // from -1 to 1 and cropLeft 0.25, a point at -1 moves to -0.5 and gets u 0.25 at offset 0
        // and scale 1.
        x = Clamp(x, xLow, xHigh);
        y = Clamp(y, yLow, yHigh);
        const f32 u = uOffset + (x - min->x) / width * uScale;
        const f32 v = vOffset + (y - min->y) / height * vScale;
        Put(writer, x, y, Clamp(u, uLow, uHigh), Clamp(v, vLow, vHigh));
    };
    // Four corners of 9 points make 36, plus one to close the rim, giving 37; the filled fan adds
    // its centre, giving 38. A change to the loops below must change these numbers too.
    return DrawOverlay(*this, filled ? 38 : 37, filled ? kGFXPrimitiveTriangleFan : kGFXPrimitiveLineStrip,
                       [&](VertexWriter &writer)
                       {
                           // The fan's centre is clamped as well, so that a crop reaching past the
                           // middle doesn't pull triangles outside the window.
                           if (filled)
                               Put(writer, Clamp((min->x + max->x) * 0.5f, xLow, xHigh),
                                   Clamp((min->y + max->y) * 0.5f, yLow, yHigh),
                                   Clamp(uOffset + uScale * 0.5f, uLow, uHigh),
                                   Clamp(vOffset + vScale * 0.5f, vLow, vHigh));
                           for (u32 corner = 0; corner < 4; ++corner)
                           {
                               for (u32 j = 0; j <= 8; ++j)
                               {
                                   f32 x, y;
                                   rim(corner, j, x, y);
                                   putRim(writer, x, y);
                               }
                           }
                           // Repeats the first rim point. This draws the right-hand edge, from the
                           // end of the lower right corner back to the upper right one; the other
                           // straight edges arise between consecutive corners.
                           f32 x, y;
                           rim(0, 0, x, y);
                           putRim(writer, x, y);
                       });
}

// The four unnamed parameters are the crops, which have no effect on an ellipse. Angles are in
// radians, and a filled partial sweep becomes a pie slice because the fan starts at the centre.
bool GFXDevice::Draw2DEllipse(const Vector2 *min, const Vector2 *max, f32 rotation, bool filled, u32 color,
                              u8 blendMode, GFXTexture *texture, f32, f32, f32, f32, f32 uOffset, f32 vOffset,
                              f32 uScale, f32 vScale, bool clampU, bool clampV, bool filtered, f32 startAngle,
                              f32 endAngle)
{
    if (!SetupCurvedShape(*this, min, max, rotation, filled, color, blendMode, texture, clampU, clampV,
                          filtered))
        return false;
    const f32 sweep = endAngle - startAngle;
    // Only a positive full turn qualifies; a sweep of -2 * pi is treated as an open arc.
    const bool full = std::fabs(sweep - 2.0f * Math::kPi) < kEpsilon;
    // 32 segments need 33 rim points. A filled shape adds the centre and a full outline adds one
    // more point, giving 34; an open arc stays at 33.
    const u32 count = full || filled ? 34 : 33;
    const f32 cx = (min->x + max->x) * 0.5f, cy = (min->y + max->y) * 0.5f;
    const f32 rx = (max->x - min->x) * 0.5f, ry = (max->y - min->y) * 0.5f;
    return DrawOverlay(*this, count, filled ? kGFXPrimitiveTriangleFan : kGFXPrimitiveLineStrip,
                       [&](VertexWriter &writer)
                       {
                           if (filled)
                               Put(writer, cx, cy, uOffset + uScale * 0.5f, vOffset + vScale * 0.5f);
                           for (u32 i = 0; i <= 32; ++i)
                           {
                               // For a sweep from 0 to pi, i = 16 gives pi / 2: the point (cx, cy
                               // + ry), with u in the middle and v at vOffset + vScale.
                               const f32 t = startAngle + sweep * f32(i) / 32.0f;
                               const f32 c = std::cos(t), s = std::sin(t);
                               Put(writer, cx + rx * c, cy + ry * s, uOffset + (0.5f + 0.5f * c) * uScale,
                                   vOffset + (0.5f + 0.5f * s) * vScale);
                           }
                           if (full && !filled)
                               Put(writer, cx + rx, cy, uOffset + uScale, vOffset + vScale * 0.5f);
                       });
}

bool GFXDevice::Draw2DLine(const Vector2 *from, const Vector2 *to, u32 color, u8 blendMode)
{
    if (callTracer && from && to)
        TraceValues(kGFXCallDraw2DLine, {from->x, from->y, to->x, to->y, f32(blendMode)}, color);
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !from || !to)
        return false;
    // The end points are already in overlay coordinates, so the matrix left by an earlier shape
    // has to be cleared.
    modelMatrix.SetIdentity();
    SetupTransforms();
    const u32 name = defaultTexture ? defaultTexture->GetDeviceName() : 0;
    if (state->stages[0].texture != name)
    {
        state->stages[0].texture = name;
        if (state->stageCount < 1)
            state->stageCount = 1;
    }
    // Lines blend in every case; there is no opaque shortcut like the one in SetupShape.
    state->Set(&GFXRenderStates::blendEnable, 1u);
    SetOverlayBlendMode(blendMode);
    SetOverlayColor(*this, *state, color);
    return DrawOverlay(*this, 2, kGFXPrimitiveLines,
                       [&](VertexWriter &writer)
                       {
                           // Both ends use texture coordinate (0, 0), so the line takes one texel
                           // of the default texture along its length.
                           Put(writer, from->x, from->y, 0.0f, 0.0f);
                           Put(writer, to->x, to->y, 0.0f, 0.0f);
                       });
}

bool GFXDevice::DrawFade(u32 rgba, f32 opacity)
{
    // The programs double the colour, so the halved colour draws as given.
    if (!Begin2D(false, 1.0f))
        return true;
    // Covers the whole overlay range. Without rotation, crop or texture, this quad meets the fast
    // test in Draw2DQuad and uses the ready-made quad if there is one.
    const Vector2 min = {-1.0f, -1.0f}, max = {1.0f, 1.0f};
    Draw2DQuad(&min, &max, 0.0f, true, ComputeFadeColor(rgba, opacity), 0, nullptr, 0.0f, 0.0f, 0.0f, 0.0f,
               0.0f, 0.0f, 1.0f, 1.0f, true, true, true);
    // Runs whatever Draw2DQuad returned, so the overlay is closed even if the quad failed. The
    // caller gets true either way.
    End2D();
    return true;
}
