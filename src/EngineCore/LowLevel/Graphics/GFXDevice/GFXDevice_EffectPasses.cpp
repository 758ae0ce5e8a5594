// GFXDevice: the full-screen effect passes the post-effect chain and the shadow passes are
// built from. Each pass draws the unit quad (or a given mesh) over the current viewport with a
// special program pair, its constants in the custom uniforms, up to three texture stages and a
// blend kind, between BeginEffectPass and EndEffectPass.
#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceImmediate.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace GFXImmediate;

namespace
{
// Vertex programs: seven taps along x or y, one or two texture coordinates, and the
// programs of the passes that run on no device of this player.
constexpr u64 kVertexBlurX = 1;
constexpr u64 kVertexBlurY = 2;
constexpr u64 kVertexOneCoord = 7;
constexpr u64 kVertexTwoCoords = 8;
constexpr u64 kVertexStencilCombine = 50;
constexpr u64 kVertexStencil = 51;
constexpr u64 kVertexPlain = 53;
constexpr u64 kVertexEdge = 54;

// Normalised fragment keys; the rectangle variant of each is the next key.
constexpr u64 kFragmentGreyscale = 0;
constexpr u64 kFragmentMonochrome = 2;
constexpr u64 kFragmentContrast = 4;
constexpr u64 kFragmentBlur = 6;
constexpr u64 kFragmentTexture = 12;
constexpr u64 kFragmentBright = 14;
// The passes over two textures own four keys each, one for every mix of normalised and texel
// reads: 16 to 19 here, 20 to 23 for the depth blur and 24 to 27 for the velocity blur. PairKey
// adds the offset, so a new key must not be placed inside these ranges.
constexpr u64 kFragmentBloomComposite = 16;
constexpr u64 kFragmentDepthBlur = 20;
constexpr u64 kFragmentVelocityBlur = 24;
constexpr u64 kFragmentDistortion = 28;
constexpr u64 kFragmentDistortionMap = 30;
constexpr u64 kFragmentAmbientOcclusion = 54;
constexpr u64 kFragmentDepthOutline = 56;
constexpr u64 kFragmentColor = 62;
constexpr u64 kFragmentDepthFromTexture = 68;
constexpr u64 kFragmentColorAndDepth = 76;
constexpr u64 kFragmentStencilWrite = 78;
constexpr u64 kFragmentStencilCombine = 80;
constexpr u64 kFragmentStencilTest = 82;
constexpr u64 kFragmentAlphaToColor = 87;
constexpr u64 kFragmentShadowTint = 89;
constexpr u64 kFragmentCopy = 93;
constexpr u64 kFragmentSquareRoot = 95;
constexpr u64 kFragmentLumaToAlpha = 99;
constexpr u64 kFragmentEdgeSmoothing = 101;

// Uniform indices of uVPCustom0 and uFPCustom0.
constexpr u8 kVertexCustom0 = 64;
// Fragment slot n has uniform index 5 + n. The highest slot set here is 9, in the velocity blur,
// which gives index 14.
constexpr u8 kFragmentCustom0 = 5;
// Stage colour argument of the fixed-function fall-back: the texture, then back to the
// previous stage's result.
constexpr u32 kArgTexture = 9;
constexpr u32 kArgCurrent = 7;

// Sets uVPCustom<slot>. The slot and its uniform index are both handed on, so slot 3 goes out with
// index 67. StartPass fills slots 0 and 1; a pass that needs other values there has to write them
// after StartPass.
void VertexConstant(GFXDeviceState &state, u32 slot, f32 x, f32 y, f32 z, f32 w)
{
    state.SetProgramConstant(slot, u8(kVertexCustom0 + slot), x, y, z, w);
}

void FragmentConstant(GFXDeviceState &state, u32 slot, f32 x, f32 y, f32 z, f32 w)
{
    state.SetFragmentConstant(slot, u8(kFragmentCustom0 + slot), x, y, z, w);
}

// A texture read in normalised coordinates: a power-of-two texture, or any texture on a
// device with non-power-of-two support.
bool IsNormalised(const GFXDevice &device, const GFXTexture *texture)
{
    return texture->IsPowerOfTwo() || device.caps.hasNonPowerOfTwoTextures;
}

// Stage i reads the texture (or nothing), and the cache visits it.
void SetStageTexture(GFXDeviceState &state, u32 stage, const GFXTexture *texture)
{
    // A stage outside the cache's array is ignored rather than written past its end.
    if (stage >= GFXDeviceState::kStageCount)
        return;
    // Device name 0 stands for no texture, so passing null unbinds the stage.
    state.stages[stage].texture = texture ? texture->GetDeviceName() : 0;
    // The count is raised here and never lowered, also when the texture is null: a stage that has
    // just been emptied must still be visited for the unbinding to take effect.
    if (state.stageCount < stage + 1)
        state.stageCount = stage + 1;
}

// Nearest filtering also turns mipmaps off. Passing false gives the same two values
// BeginEffectPass sets, so passes call it after their draw to put the common set-up back.
void SetStageFiltering(GFXDeviceState &state, u32 stage, bool nearest)
{
    state.SetStage(stage, &GFXStageStates::mipFilter, nearest ? kMipNone : kMipLinearNone);
    state.SetStage(stage, &GFXStageStates::filter, nearest ? kFilterNearest : kFilterLinear);
}

void SetBlend(GFXDeviceState &state, bool on, u32 source, u32 destination)
{
    state.Set(&GFXRenderStates::blendEnable, on ? 1u : 0u);
    // With blending off the factors have no effect, so they are left as they were; this is why
    // callers can pass 0, 0 along with false.
    if (!on)
        return;
    state.Set(&GFXRenderStates::blendSrc, source);
    state.Set(&GFXRenderStates::blendDst, destination);
}

// The blending of a kind with its factor; unknown kinds leave it as it is.
void ApplyBlendKind(GFXDeviceState &state, u8 kind, f32 factor)
{
    // For kinds 0 and 1 the factor decides whether blending is on at all: from 1 upwards the
    // source simply overwrites the target, and NaN does the same because the comparison fails.
    // Kinds 2 to 4 blend at any factor.
    switch (kind)
    {
    // Source times its alpha, with nothing kept of the target: at alpha 0.25 the result is a
    // quarter of the source over black.
    case 0:
        SetBlend(state, factor < 1.0f, kGFXBlendSrcAlpha, kGFXBlendZero);
        break;
    // The usual mix: at alpha 0.25 the result is 0.25 of the source plus 0.75 of the target.
    case 1:
        SetBlend(state, factor < 1.0f, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha);
        break;
    // Target times source: white leaves the target as it is, black clears it.
    case 2:
        SetBlend(state, true, kGFXBlendZero, kGFXBlendSrcColor);
        break;
    // Source times target counted twice, so 2 * source * target: a source of 0.5 leaves the target
    // unchanged, darker values darken it and brighter ones brighten it.
    case 3:
        SetBlend(state, true, kGFXBlendDstColor, kGFXBlendSrcColor);
        break;
    // The source, weighted by its alpha, is added to the whole target.
    case 4:
        SetBlend(state, true, kGFXBlendSrcAlpha, kGFXBlendOne);
        break;
    default:
        break;
    }
}

// The unit quad as the only stream, four vertices of it drawn, no index buffer.
void BindUnitQuad(GFXDevice &device)
{
    Hold(device.indexBuffer, static_cast<GFXIndexBuffer *>(nullptr));
    Hold(device.vertexBuffer, device.quadVertexBuffer);
    if (device.quadVertexBuffer)
    {
        // A triangle fan over the quad needs four vertices. A longer buffer is cut to four, and a
        // shorter one keeps its own count so that the draw does not read past its end.
        const u32 count = device.quadVertexBuffer->GetVertexCount();
        device.quadVertexBuffer->SetUsedCount(count < 4 ? count : 4);
    }
}

// Each byte times the factor, clamped to 0..255 (NaN gives 0).
u32 ScaleColorBytes(u32 rgba, f32 factor)
{
    u32 out = 0;
    for (u32 shift = 0; shift < 32; shift += 8)
    {
        // The clamp also protects the neighbouring channels: 200 at factor 2 gives 400, which
        // needs nine bits and would spill into the next byte if it were shifted as it is.
        const u32 scaled = Math::SaturateToUInt(f32((rgba >> shift) & 0xFFu) * factor);
        out |= (scaled > 255 ? 255 : scaled) << shift;
    }
    return out;
}

f32 ColorChannel(u32 rgba, u32 shift)
{
    // Maps a byte to 0..1, so 255 gives 1.0 and 51 gives 0.2. The passes read red, green and blue
    // at shifts 24, 16 and 8; the low byte is not read through here.
    return f32((rgba >> shift) & 0xFFu) / 255.0f;
}

f32 ClampFloat(f32 value, f32 low, f32 high)
{
    // NaN takes the low bound.
    return !(value >= low) ? low : (value > high ? high : value);
}

// 1 / value, or 0 when |value| is below 1e-6.
f32 SafeReciprocal(f32 value)
{
    // The test is on the magnitude, so small negative values give 0 too. NaN fails the comparison
    // and comes out as NaN.
    return std::fabs(value) < 1e-6f ? 0.0f : 1.0f / value;
}
} // namespace

// Sets up what the passes share: matrices, the unit quad as stream, and a neutral state for each
// texture stage. The passes change parts of this and several put them back after their draw, so
// the values chosen here are what the next pass counts on.
bool GFXDevice::BeginEffectPass()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Without a current state nothing is set up and insideEffectPass keeps its value, yet the call
    // reports success. The passes test for the state themselves and return false.
    if (!state)
        return true;
    state->Reset();
    ClearLights();
    // The viewport is in fractions of the target; without a main render target it covers
    // everything.
    GFXViewport rect = {0.0f, 0.0f, 1.0f, 1.0f};
    if (mainRenderTarget)
        rect = mainRenderTarget->viewport;

    // The unit quad scaled onto [-1, 1] of the whole target; the projection shows the part
    // of it under the viewport.
    viewMatrix.SetIdentity();
    viewMatrix2.SetIdentity();
    // Turns the fractions into the -1..1 range the quad is scaled to. A viewport with x 0.5 and
    // width 0.5 gives low.x = 0 and high.x = 1, so the projection shows the right half of the
    // quad, and a pass reads the matching half of its texture instead of squeezing the whole image
    // into the viewport.
    const Vector2 low = {2.0f * rect.x - 1.0f, 2.0f * rect.y - 1.0f};
    const Vector2 high = {low.x + 2.0f * rect.width, low.y + 2.0f * rect.height};
    projectionMatrix.SetOrthographic(low, high, -1.0f, 1.0f, false);
    modelMatrix.SetIdentity();
    // Scale 2 and offset -1 take a corner at 0 to -1 and one at 1 to 1. The zero in m[10] flattens
    // depth.
    modelMatrix.m[0] = 2.0f;
    modelMatrix.m[5] = 2.0f;
    modelMatrix.m[10] = 0.0f;
    modelMatrix.m[12] = -1.0f;
    modelMatrix.m[13] = -1.0f;
    modelMatrix2.SetIdentity();
    modelMatrix2.m[0] = 0.5f;
    modelMatrix2.m[5] = 0.5f;
    modelMatrix2.m[10] = 0.0f;
    modelMatrix2.m[12] = 1.0f;
    modelMatrix2.m[13] = 1.0f;

    BindUnitQuad(*this);
    // No colour or tangent data may be left from earlier draws: the quad is to be the only stream
    // when BindVertexStreams runs below.
    Hold(colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(tangentStream, static_cast<GFXVertexBuffer *>(nullptr));
    UpdateViewport(1.0f);
    SetupDrawState();
    BindVertexStreams();

    SetScreenQuadStates(*state, false);

    // Stages the device lacks, or the cache has no room for, are not touched.
    const u32 units = caps.maxTextureUnits < GFXDeviceState::kStageCount ? caps.maxTextureUnits
                                                                         : GFXDeviceState::kStageCount;
    for (u32 i = 0; i < units; ++i)
    {
        // Each stage starts empty, clamped and linear without texture coordinate generation or a
        // texture matrix. Clamping matters to passes that read beside the current texel, such as
        // the blurs: with repeat, the taps at one border would bring in colours from the opposite
        // one.
        SetStageTexture(*state, i, nullptr);
        state->SetStage(i, &GFXStageStates::addressU, kAddressClamp);
        state->SetStage(i, &GFXStageStates::addressV, kAddressClamp);
        state->SetStage(i, &GFXStageStates::mipFilter, kMipLinearNone);
        state->SetStage(i, &GFXStageStates::filter, kFilterLinear);
        state->SetStage(i, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
        state->SetStage(i, &GFXStageStates::textureMatrixEnable, 0u);
    }
    insideEffectPass = 1;
    return true;
}

// Lets go of the buffers and the material the passes drew with, then resets the draw state. It
// does so whether or not BeginEffectPass found a state, and always returns true.
bool GFXDevice::EndEffectPass()
{
    Hold(indexBuffer, static_cast<GFXIndexBuffer *>(nullptr));
    Hold(vertexBuffer, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(colorStream, static_cast<GFXVertexBuffer *>(nullptr));
    Hold(material, static_cast<GFXMaterial *>(nullptr));
    ResetDrawState();
    insideEffectPass = 0;
    return true;
}

// ---- The pass helpers ------------------------------------------------------------------

namespace
{
// What every pass does first: the cache, the programs and post effects, and the program
// pair. The rectangle variant of the fragment key is taken when the texture (or one of the
// two) is read in texel coordinates. uVPCustom0 = 0 and uVPCustom1 by the addressing rule.
GFXDeviceState *StartPass(GFXDevice &device, u64 vertexKey, u64 fragmentKey, const GFXTexture *texture)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Null means the pass cannot run with programs: no state, no post effects, or a program pair
    // that was refused. Nothing has been drawn by then, and the callers return false.
    if (!state || !device.HasPostEffects())
        return nullptr;
    // No texture counts as normalised, which is what DrawColorPass relies on. Passes over two
    // textures that need all four variants use PairKey instead.
    const bool normalised = !texture || IsNormalised(device, texture);
    if (!device.SetSpecialProgram(vertexKey, normalised ? fragmentKey : fragmentKey + 1))
        return nullptr;
    // Slot 0 is only a default. The blur passes replace it with their tap distances and two of the
    // stencil passes with a texel size.
    VertexConstant(*state, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    // uVPCustom1 carries the scale of the texture coordinates. For a 640 by 480 texture read in
    // texels it is (640, 480, 1, 1), so 0.5 across the quad corresponds to texel 320; normalised
    // reads keep a scale of 1.
    if (normalised)
        VertexConstant(*state, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    else
        VertexConstant(*state, 1, f32(texture->GetWidth()), f32(texture->GetHeight()), 1.0f, 1.0f);
    return state;
}

// The fragment key of a pass over two textures: the normalised key when both are
// normalised, else one of the three variants after it.
u64 PairKey(const GFXDevice &device, u64 key, const GFXTexture *first, const GFXTexture *second)
{
    // Neither texture may be null. For the bloom composite, key 16, a first texture in texels with
    // a normalised second gives 18, the reverse gives 17, and both in texels gives 19.
    const bool a = IsNormalised(device, first), b = IsNormalised(device, second);
    return key + (a ? (b ? 0 : 1) : (b ? 2 : 3));
}

bool DrawQuad(GFXDevice &device)
{
    // Set before each quad, because DrawScreenGeometry leaves the type at triangles, which would
    // turn the four corners into a single triangle.
    device.primitiveType = kGFXPrimitiveTriangleFan;
    return device.DrawPrimitives();
}

// The fixed-function path of the passes that have one: no program, stage 0 passes the
// texture through for the draw.
bool DrawWithoutPrograms(GFXDevice &device, GFXDeviceState &state, const GFXTexture *texture)
{
    // All three names are cleared so that no program from an earlier draw stays in use. Blending
    // is not touched here, so callers set it before they call.
    state.vertexProgram = 0;
    state.fragmentProgram = 0;
    state.program = 0;
    SetStageTexture(state, 0, texture);
    state.SetStage(0, &GFXStageStates::colorArg1, kArgTexture);
    DrawQuad(device);
    // The argument goes back right after the draw; otherwise stage 0 would go on passing its
    // texture through in later draws.
    state.SetStage(0, &GFXStageStates::colorArg1, kArgCurrent);
    return true;
}

// One texture on stage 0, a blend kind, the quad: what most passes are.
bool DrawSimple(GFXDevice &device, GFXDeviceState &state, GFXTexture *texture, u8 kind, f32 factor)
{
    // The programs and their constants must be set before this call, since it draws at once. It
    // returns true whatever the draw reports, so a pass returns false for missing input or a
    // refused program and not for a failed draw.
    SetStageTexture(state, 0, texture);
    ApplyBlendKind(state, kind, factor);
    DrawQuad(device);
    return true;
}
} // namespace

// ---- The passes ------------------------------------------------------------------------

bool GFXDevice::DrawColorPass(u32 rgba, u8 kind, f32 factor)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return false;
    // The factor scales all four bytes, alpha included, and is used again below to choose the
    // blending.
    const u32 color = ScaleColorBytes(rgba, factor);
    // Three ways to a plain colour: the fixed-function path with the programs cleared, a stage
    // whose colour operation is switched off, or the colour program. Only the last can fail, and
    // it does so before the colour states are changed.
    if (!HasPostEffects())
    {
        if (caps.hasFixedFunction)
        {
            state->vertexProgram = 0;
            state->fragmentProgram = 0;
            state->program = 0;
        }
        else if (caps.hasStageOperation && state->stages[0].states.colorOp)
            state->SetStage(0, &GFXStageStates::colorOp, 0u);
    }
    else if (!StartPass(*this, kVertexOneCoord, kFragmentColor, nullptr))
        return false;
    // The colour alone is to be drawn, so a texture left by the previous pass must not stay on
    // stage 0.
    SetStageTexture(*state, 0, nullptr);
    // The colour travels in these two render states and not in a fragment constant, unlike in the
    // other passes.
    state->Set(&GFXRenderStates::baseColor, color);
    state->Set(&GFXRenderStates::emissiveColor, color);
    ApplyBlendKind(*state, kind, factor);
    DrawQuad(*this);
    return true;
}

bool GFXDevice::DrawCopyPass(GFXTexture *texture, bool blend)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!texture || !state)
        return false;
    // Set ahead of the branch because both paths draw with it: the fixed-function one draws
    // straight away inside DrawWithoutPrograms.
    SetBlend(*state, blend, kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha);
    if (!HasPostEffects())
        return DrawWithoutPrograms(*this, *state, texture);
    if (!StartPass(*this, kVertexOneCoord, kFragmentCopy, texture))
        return false;
    SetStageTexture(*state, 0, texture);
    DrawQuad(*this);
    return true;
}

bool GFXDevice::DrawTexturePass(GFXTexture *texture, u8 kind, f32 factor)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!texture || !state)
        return false;
    // Without programs there is no constant to carry the factor, so it only has a say in whether
    // kinds 0 and 1 blend.
    if (!HasPostEffects())
    {
        ApplyBlendKind(*state, kind, factor);
        return DrawWithoutPrograms(*this, *state, texture);
    }
    if (!StartPass(*this, kVertexOneCoord, kFragmentTexture, texture))
        return false;
    // The factor sits in the fourth component, the place the bright, monochrome and greyscale
    // passes use for it as well.
    FragmentConstant(*state, 0, 0.0f, 0.0f, 0.0f, factor);
    return DrawSimple(*this, *state, texture, kind, factor);
}

bool GFXDevice::DrawAlphaToColorPass(GFXTexture *texture)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!texture || !state)
        return false;
    SetBlend(*state, false, 0, 0);
    if (!HasPostEffects())
        return DrawWithoutPrograms(*this, *state, texture);
    if (!StartPass(*this, kVertexOneCoord, kFragmentAlphaToColor, texture))
        return false;
    SetStageTexture(*state, 0, texture);
    DrawQuad(*this);
    return true;
}

bool GFXDevice::DrawShadowTintPass(GFXTexture *texture)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!texture || !state)
        return false;
    // Multiplies the target by what the pass outputs: white leaves a pixel alone and darker values
    // darken it.
    SetBlend(*state, true, kGFXBlendZero, kGFXBlendSrcColor);
    if (!HasPostEffects())
        return DrawWithoutPrograms(*this, *state, texture);
    if (!StartPass(*this, kVertexOneCoord, kFragmentShadowTint, texture))
        return false;
    // shadowColor holds red in its top byte, then green and blue. Its low byte is not used and the
    // fourth component is fixed at 1.
    FragmentConstant(*state, 0, ColorChannel(shadowColor, 24), ColorChannel(shadowColor, 16),
                     ColorChannel(shadowColor, 8), 1.0f);
    SetStageTexture(*state, 0, texture);
    DrawQuad(*this);
    return true;
}

static bool DrawBlurPass(GFXDevice &device, GFXTexture *texture, u8 kind, f32 factor, bool vertical)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(device, vertical ? kVertexBlurY : kVertexBlurX, kFragmentBlur, texture);
    if (!state)
        return false;
    // Taps at 0.75, 1.75 and 2.75 texels on each side of the centre.
    const u16 size = vertical ? texture->GetHeight() : texture->GetWidth();
    // One texel in the units the program reads: 1 / 256 for a normalised texture 256 wide, and 1
    // for one read in texels. A size of zero gives a step of 0, so all taps fall on the centre
    // instead of dividing by zero.
    const f32 texel = IsNormalised(device, texture) ? (size ? 1.0f / f32(size) : 0.0f) : 1.0f;
    // Must follow StartPass, which has just zeroed this slot. For a width of 256 the first
    // distance is 0.75 / 256, about 0.0029.
    VertexConstant(*state, 0, 0.75f * texel, 1.75f * texel, 2.75f * texel, 0.0f);
    // The weights of the centre and of the three pairs of taps around it: 0.3 + 2 * (0.2 + 0.1 +
    // 0.05) = 1, so an even area keeps its brightness before the factor is applied.
    FragmentConstant(*state, 0, 0.3f, 0.2f, 0.1f, 0.05f);
    // The factor fills all four components, colour and alpha alike.
    FragmentConstant(*state, 1, factor, factor, factor, factor);
    return DrawSimple(device, *state, texture, kind, factor);
}

bool GFXDevice::DrawHorizontalBlurPass(GFXTexture *texture, u8 kind, f32 factor)
{
    return DrawBlurPass(*this, texture, kind, factor, false);
}

bool GFXDevice::DrawVerticalBlurPass(GFXTexture *texture, u8 kind, f32 factor)
{
    return DrawBlurPass(*this, texture, kind, factor, true);
}

bool GFXDevice::DrawHorizontalBlurPassChecked(GFXTexture *texture, u8 kind, f32 factor, bool skip)
{
    // A skipped pass returns false just as a failed one does, so the caller cannot tell the two
    // apart from the result.
    return !skip && DrawBlurPass(*this, texture, kind, factor, false);
}

bool GFXDevice::DrawVerticalBlurPassChecked(GFXTexture *texture, u8 kind, f32 factor, bool skip)
{
    return !skip && DrawBlurPass(*this, texture, kind, factor, true);
}

bool GFXDevice::DrawBrightPass(GFXTexture *texture, u8 kind, f32 factor, f32 threshold, f32 coloring)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexOneCoord, kFragmentBright, texture);
    if (!state)
        return false;
    FragmentConstant(*state, 0, threshold, threshold, threshold, factor);
    // The usual luma weights for red, green and blue, which add up to 1, with the colouring amount
    // in the fourth component.
    FragmentConstant(*state, 1, 0.299f, 0.587f, 0.114f, coloring);
    return DrawSimple(*this, *state, texture, kind, factor);
}

bool GFXDevice::DrawBloomCompositePass(GFXTexture *scene, u8 kind, f32 factor, GFXTexture *bloom,
                                       f32 sceneWeight)
{
    if (!scene || !bloom)
        return false;
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // StartPass chooses between two variants for one texture, while here either texture may be
    // read in texels. The checks and the first two vertex constants are therefore repeated with
    // PairKey.
    if (!state || !HasPostEffects() ||
        !SetSpecialProgram(kVertexOneCoord, PairKey(*this, kFragmentBloomComposite, scene, bloom)))
        return false;
    VertexConstant(*state, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    // The coordinates stay in 0..1 even for texel reads: one scale could not fit two textures of
    // different size. Both sizes go to the fragment program in slot 1 instead.
    VertexConstant(*state, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    FragmentConstant(*state, 0, sceneWeight, sceneWeight, sceneWeight, factor);
    FragmentConstant(*state, 1, f32(scene->GetWidth()), f32(scene->GetHeight()), f32(bloom->GetWidth()),
                     f32(bloom->GetHeight()));
    // The bloom goes on stage 1 first, because DrawSimple binds the scene to stage 0 and draws at
    // once.
    SetStageTexture(*state, 1, bloom);
    return DrawSimple(*this, *state, scene, kind, factor);
}

bool GFXDevice::DrawMonochromePass(GFXTexture *texture, u8 kind, f32 factor, f32 red, f32 green, f32 blue)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexOneCoord, kFragmentMonochrome, texture);
    if (!state)
        return false;
    // Same layout as the greyscale pass, with the caller's three weights in place of the fixed
    // ones. They are passed on without being clamped or brought to a sum of 1.
    FragmentConstant(*state, 0, red, green, blue, factor);
    return DrawSimple(*this, *state, texture, kind, factor);
}

bool GFXDevice::DrawGreyscalePass(GFXTexture *texture, u8 kind, f32 factor)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexOneCoord, kFragmentGreyscale, texture);
    if (!state)
        return false;
    FragmentConstant(*state, 0, 0.299f, 0.587f, 0.114f, factor);
    return DrawSimple(*this, *state, texture, kind, factor);
}

bool GFXDevice::DrawContrastPass(GFXTexture *texture, u8 kind, f32 contrast)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexOneCoord, kFragmentContrast, texture);
    if (!state)
        return false;
    FragmentConstant(*state, 0, 0.5f, 0.5f, 0.5f, 0.5f);
    FragmentConstant(*state, 1, contrast, contrast, contrast, contrast);
    // The contrast doubles as the blend factor, so with kinds 0 and 1 a contrast of 1 or more
    // overwrites the target and a lower one blends.
    return DrawSimple(*this, *state, texture, kind, contrast);
}

bool GFXDevice::DrawDistortionPass(GFXTexture *texture, u8 kind, f32 factor, f32 amplitude, f32 frequency,
                                   f32 tiling)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexOneCoord, kFragmentDistortion, texture);
    if (!state)
        return false;
    // Out-of-range settings are clamped and NaN takes the low bound, so the tiling never reaches
    // zero.
    const f32 tiles = ClampFloat(tiling, 0.1f, 1000.0f);
    // The frequency is in turns per unit of elapsedTime: 0.5 after 3 units gives 0.5 * 2 pi * 3,
    // about 9.42, or one and a half turns. A frequency of 0 keeps the pattern still.
    const f32 phase = ClampFloat(frequency, 0.0f, 10.0f) * Math::kTwoPi * elapsedTime;
    FragmentConstant(*state, 0, tiles, tiles, phase, ClampFloat(amplitude, 0.0f, 1.0f));
    FragmentConstant(*state, 1, 2.0f, -1.0f, 1.0f, 5.0f);
    FragmentConstant(*state, 2, f32(texture->GetWidth()), f32(texture->GetHeight()), 0.0f, 0.0f);
    return DrawSimple(*this, *state, texture, kind, factor);
}

bool GFXDevice::DrawDistortionMapPass(GFXTexture *texture, u8 kind, f32 factor, f32 amplitude,
                                      GFXTexture *map, f32 uOffset, f32 vOffset, f32 uScale, f32 vScale,
                                      u8 addressU, u8 addressV)
{
    if (!texture || !map)
        return false;
    // The main texture alone chooses the fragment variant; the map plays no part in it.
    GFXDeviceState *state = StartPass(*this, kVertexTwoCoords, kFragmentDistortionMap, texture);
    if (!state)
        return false;
    // Offset and scale for the second pair of texture coordinates, next to slots 0 and 1 that
    // StartPass has filled.
    VertexConstant(*state, 2, uOffset, vOffset, 0.0f, 0.0f);
    VertexConstant(*state, 3, uScale, vScale, 1.0f, 1.0f);
    FragmentConstant(*state, 0, f32(texture->GetWidth()), f32(texture->GetHeight()), amplitude, 0.0f);
    // Scale and offset that turn a map value of 0..1 into a signed shift. The offset is -2 * 127 /
    // 255, so a byte of 127 comes out as exactly no shift; with -1 it would leave a small constant
    // drift.
    FragmentConstant(*state, 1, 2.0f, -0.99607843f, 0.0f, 0.0f);
    SetStageTexture(*state, 1, map);
    // The value 1 clamps and any other value repeats, so a small map can be tiled across the
    // screen.
    state->SetStage(1, &GFXStageStates::addressU, addressU == 1 ? kAddressClamp : kAddressRepeat);
    state->SetStage(1, &GFXStageStates::addressV, addressV == 1 ? kAddressClamp : kAddressRepeat);
    DrawSimple(*this, *state, texture, kind, factor);
    // Stage 1 goes back to empty and clamped, as BeginEffectPass left it, so that a later pass
    // using the stage does not inherit the map or its repeat.
    SetStageTexture(*state, 1, nullptr);
    state->SetStage(1, &GFXStageStates::addressU, kAddressClamp);
    state->SetStage(1, &GFXStageStates::addressV, kAddressClamp);
    return true;
}

// Draws the stream in place as triangles with its own count, then binds the unit quad again.
static bool DrawScreenGeometry(GFXDevice &device, GFXDeviceState &state, GFXTexture *texture)
{
    SetStageTexture(state, 0, texture);
    SetBlend(state, false, 0, 0);
    // The caller has already put its own buffers in vertexBuffer and indexBuffer; they have to be
    // bound here before the draw can use them.
    device.BindVertexStreams();
    device.primitiveType = kGFXPrimitiveTriangles;
    device.DrawPrimitives();
    // Without this the next pass would draw the caller's geometry. It also drops the index buffer,
    // and the second bind makes the change take effect.
    BindUnitQuad(device);
    device.BindVertexStreams();
    return true;
}

bool GFXDevice::DrawScreenBufferPass(GFXTexture *texture, GFXVertexBuffer *buffer)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!texture || !buffer || !state)
        return false;
    // The programs come before the buffers are swapped, so a refusal returns with the unit quad
    // still in place.
    if (HasPostEffects() && !StartPass(*this, kVertexOneCoord, kFragmentCopy, texture))
        return false;
    Hold(indexBuffer, static_cast<GFXIndexBuffer *>(nullptr));
    Hold(vertexBuffer, buffer);
    // DrawWithoutPrograms is no use here because it draws a triangle fan, so the programs are
    // cleared by hand and DrawScreenGeometry does the draw.
    if (!HasPostEffects())
    {
        state->vertexProgram = 0;
        state->fragmentProgram = 0;
        state->program = 0;
    }
    return DrawScreenGeometry(*this, *state, texture);
}

bool GFXDevice::DrawScreenMeshPass(GFXTexture *texture, GFXMesh *mesh)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    // Only the first subset is drawn. A null mesh and one without subsets both end up as a null
    // subset, which the check below turns away.
    GFXMeshSubset *subset = mesh && mesh->GetSubsetCount() ? mesh->GetSubset(0) : nullptr;
    if (!texture || !subset || !subset->GetVertexBuffer() || !state)
        return false;
    if (HasPostEffects() && !StartPass(*this, kVertexOneCoord, kFragmentCopy, texture))
        return false;
    // Unlike the buffer pass, this one keeps the subset's index buffer; DrawScreenGeometry removes
    // it again after the draw.
    Hold(indexBuffer, subset->GetIndexBuffer());
    Hold(vertexBuffer, subset->GetVertexBuffer());
    if (!HasPostEffects())
    {
        state->vertexProgram = 0;
        state->fragmentProgram = 0;
        state->program = 0;
    }
    return DrawScreenGeometry(*this, *state, texture);
}

bool GFXDevice::DrawDepthBlurPass(GFXTexture *blurred, u8 kind, f32 factor, GFXTexture *depth, f32 nearClip,
                                  f32 farClip, f32 focusStart, f32 focusEnd)
{
    if (!blurred || !depth)
        return false;
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !HasPostEffects() ||
        !SetSpecialProgram(kVertexOneCoord, PairKey(*this, kFragmentDepthBlur, blurred, depth)))
        return false;
    VertexConstant(*state, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    VertexConstant(*state, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    const f32 e = focusEnd;
    // A focusStart of 0 gives a scale of 0 instead of infinity.
    FragmentConstant(*state, 0, SafeReciprocal(focusStart), focusStart, 0.0f, factor);
    // The scale is 1 / (2e(1 - e)): for e = 0.5 that is 2. At e = 0 or e = 1 the product vanishes
    // and the scale becomes 0.
    FragmentConstant(*state, 1, SafeReciprocal(2.0f * e * (1.0f - e)), e, 1.0f, factor);
    FragmentConstant(*state, 2, f32(blurred->GetWidth()), f32(blurred->GetHeight()), f32(depth->GetWidth()),
                     f32(depth->GetHeight()));
    // The first two values turn a depth d of 0..1 into a reciprocal distance, x + y * d. With
    // planes at 1 and 100 they are 1 and -0.99: d = 0 gives 1, the near plane, and d = 1 gives
    // 0.01, a distance of 100. The third is the reciprocal of the range, here 1 / 99.
    FragmentConstant(*state, 3, SafeReciprocal(nearClip),
                     -SafeReciprocal(nearClip * farClip) * (farClip - nearClip),
                     SafeReciprocal(farClip - nearClip), 0.0f);
    SetStageTexture(*state, 1, depth);
    return DrawSimple(*this, *state, blurred, kind, factor);
}

bool GFXDevice::DrawVelocityBlurPass(GFXTexture *texture, u8 kind, f32 factor, GFXTexture *depth,
                                     const Matrix44 &previous, const Matrix44 &inverseCurrent)
{
    if (!texture || !depth)
        return false;
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state || !HasPostEffects() ||
        !SetSpecialProgram(kVertexOneCoord, PairKey(*this, kFragmentVelocityBlur, texture, depth)))
        return false;
    VertexConstant(*state, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    VertexConstant(*state, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    FragmentConstant(*state, 0, f32(texture->GetWidth()), f32(texture->GetHeight()), f32(depth->GetWidth()),
                     f32(depth->GetHeight()));
    FragmentConstant(*state, 1, factor * 0.5f / 7.0f, 0.5f, 1.0f, 2.0f);
    // The matrices keep their translation in m[12] to m[14], so picking every fourth element sends
    // them row by row: row 0 is m[0], m[4], m[8], m[12]. The previous matrix fills slots 2 to 5
    // and the inverse of the current one slots 6 to 9.
    for (u32 r = 0; r < 4; ++r)
    {
        FragmentConstant(*state, 2 + r, previous.m[r], previous.m[4 + r], previous.m[8 + r],
                         previous.m[12 + r]);
        FragmentConstant(*state, 6 + r, inverseCurrent.m[r], inverseCurrent.m[4 + r], inverseCurrent.m[8 + r],
                         inverseCurrent.m[12 + r]);
    }
    SetStageTexture(*state, 1, depth);
    return DrawSimple(*this, *state, texture, kind, factor);
}

bool GFXDevice::DrawDepthOutlinePass(u32 rgba, u8 kind, f32 factor, f32 threshold, f32 width, f32 start,
                                     f32 end, GFXTexture *depth, f32 nearClip, f32 farClip)
{
    if (!depth)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexOneCoord, kFragmentDepthOutline, depth);
    if (!state)
        return false;
    // Rounded to whole pixels, at least one; NaN and huge widths saturate before converting.
    s32 pixels = Math::SaturateToInt(std::round(ClampFloat(width, 0.0f, 4096.0f)));
    // Keeps thin outlines visible: a width of 0.4 rounds to 0 and becomes 1, while 2.6 becomes 3.
    // NaN was clamped to 0 and ends up as 1 too.
    if (pixels < 1)
        pixels = 1;
    const f32 w = f32(pixels);
    // An empty depth texture counts as one texel wide and high, since both sizes are divisors
    // below.
    const f32 depthWidth = depth->GetWidth() ? f32(depth->GetWidth()) : 1.0f;
    const f32 depthHeight = depth->GetHeight() ? f32(depth->GetHeight()) : 1.0f;
    // The same depth terms as in the depth blur pass, in the same order.
    FragmentConstant(*state, 0, SafeReciprocal(nearClip),
                     -(farClip - nearClip) * SafeReciprocal(farClip * nearClip),
                     SafeReciprocal(farClip - nearClip), 0.0f);
    // The outline colour comes from the top three bytes; the fourth component holds the factor in
    // place of the low byte of rgba.
    FragmentConstant(*state, 1, ColorChannel(rgba, 24), ColorChannel(rgba, 16), ColorChannel(rgba, 8),
                     factor);
    // Start and reciprocal length of the range from start to end; when the two are equal the
    // reciprocal is 0. The threshold has a floor of 0.005, which NaN takes as well because its
    // comparison fails.
    FragmentConstant(*state, 2, start, SafeReciprocal(end - start), 1.0f,
                     threshold > 0.005f ? threshold : 0.005f);
    // Steps of w pixels as fractions of the depth texture: 2 pixels on a width of 1024 give about
    // 0.00195. This slot holds one diagonal and slot 5 the other, with y negated.
    FragmentConstant(*state, 3, w / depthWidth, w / depthHeight, 0.0f, 0.0f);
    FragmentConstant(*state, 5, w / depthWidth, -w / depthHeight, 0.0f, 0.0f);
    return DrawSimple(*this, *state, depth, kind, factor);
}

bool GFXDevice::DrawAmbientOcclusionPass(u32 settings, u8 kind, f32 factor, f32 setting, GFXTexture *depth,
                                         f32 nearClip, f32 farClip)
{
    if (!depth)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexOneCoord, kFragmentAmbientOcclusion, depth);
    if (!state)
        return false;
    // Only the texel program exists (on devices with rectangle textures): the three setting
    // bytes, the setting and the strength, then the depth range.
    FragmentConstant(*state, 0, ColorChannel(settings, 24), ColorChannel(settings, 16),
                     ColorChannel(settings, 8), factor);
    // The clip planes go in as reciprocals: 0.5 and 100.5 give 2 and 0.01. If the planes coincide
    // the last one is 0.
    FragmentConstant(*state, 1, setting, SafeReciprocal(nearClip), SafeReciprocal(farClip - nearClip), 0.0f);
    return DrawSimple(*this, *state, depth, kind, factor);
}

// A pass over one texture with blending off; nearest filtering on the stages named.
static bool DrawPlainPass(GFXDevice &device, u64 vertexKey, u64 fragmentKey, GFXTexture *texture,
                          GFXTexture *second, bool nearest)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(device, vertexKey, fragmentKey, texture);
    if (!state)
        return false;
    SetStageTexture(*state, 0, texture);
    if (second)
        SetStageTexture(*state, 1, second);
    // Nearest reads return stored texels as they are; linear ones would mix neighbours, and an
    // average of two depths belongs to neither surface.
    if (nearest)
    {
        SetStageFiltering(*state, 0, true);
        if (second)
            SetStageFiltering(*state, 1, true);
    }
    SetBlend(*state, false, 0, 0);
    DrawQuad(device);
    if (nearest)
    {
        // Back to linear right after the draw, since the other passes do not set filtering for
        // themselves and expect what BeginEffectPass chose.
        SetStageFiltering(*state, 0, false);
        if (second)
            SetStageFiltering(*state, 1, false);
    }
    return true;
}

bool GFXDevice::DrawDepthFromTexturePass(GFXTexture *depth)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!depth || !state)
        return false;
    if (!HasPostEffects())
        return DrawWithoutPrograms(*this, *state, depth);
    // The program pair is tried before any write mask changes, so a refusal returns with colour
    // and depth writes as they were. DrawPlainPass then selects the same pair again.
    if (!SetSpecialProgram(kVertexOneCoord, IsNormalised(*this, depth) ? kFragmentDepthFromTexture
                                                                       : kFragmentDepthFromTexture + 1))
        return false;
    // Only depth is to be written, so the colour channels are closed for this draw.
    state->Set(&GFXRenderStates::colorWriteMask, 0u);
    state->Set(&GFXRenderStates::depthWriteEnable, 1u);
    DrawPlainPass(*this, kVertexOneCoord, kFragmentDepthFromTexture, depth, nullptr, true);
    // The masks are set to fixed values, not to those found on entry: all four colour channels
    // open and depth writes off.
    state->Set(&GFXRenderStates::colorWriteMask, 15u);
    state->Set(&GFXRenderStates::depthWriteEnable, 0u);
    return true;
}

bool GFXDevice::DrawColorAndDepthPass(GFXTexture *color, GFXTexture *depth)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!color || !depth || !state)
        return false;
    // The path without programs draws the colour alone; the depth texture is not read and depth
    // writes are not switched on.
    if (!HasPostEffects())
        return DrawWithoutPrograms(*this, *state, color);
    if (!SetSpecialProgram(kVertexOneCoord,
                           IsNormalised(*this, color) ? kFragmentColorAndDepth : kFragmentColorAndDepth + 1))
        return false;
    state->Set(&GFXRenderStates::colorWriteMask, 15u);
    state->Set(&GFXRenderStates::depthWriteEnable, 1u);
    DrawPlainPass(*this, kVertexOneCoord, kFragmentColorAndDepth, color, depth, true);
    // Depth writes go off again so that the passes after this one leave the new depth alone. The
    // colour mask stays fully open.
    state->Set(&GFXRenderStates::depthWriteEnable, 0u);
    return true;
}

bool GFXDevice::DrawSquareRootPass(GFXTexture *texture)
{
    return DrawPlainPass(*this, kVertexPlain, kFragmentSquareRoot, texture, nullptr, false);
}

bool GFXDevice::DrawLumaToAlphaPass(GFXTexture *texture)
{
    // Nearest reads here, so each result comes from a single texel, whereas the square root pass
    // keeps linear filtering.
    return DrawPlainPass(*this, kVertexPlain, kFragmentLumaToAlpha, texture, nullptr, true);
}

bool GFXDevice::DrawEdgeSmoothingPass(GFXTexture *texture)
{
    if (!texture)
        return false;
    GFXDeviceState *state = StartPass(*this, kVertexEdge, kFragmentEdgeSmoothing, texture);
    if (!state)
        return false;
    const bool normalised = IsNormalised(*this, texture);
    // For texel reads both sizes count as 1, so the offsets below come out in texels; a zero size
    // is treated the same way to avoid dividing by it.
    const f32 w = normalised && texture->GetWidth() ? f32(texture->GetWidth()) : 1.0f;
    const f32 h = normalised && texture->GetHeight() ? f32(texture->GetHeight()) : 1.0f;
    // Half a texel: 0.5 / 512, about 0.00098, for a normalised texture 512 wide, and 0.5 for texel
    // reads. The fragment program gets two texels and half a texel in the same units.
    VertexConstant(*state, 2, 0.5f / w, 0.5f / h, 1.0f, 1.0f);
    FragmentConstant(*state, 0, 2.0f / w, 2.0f / h, 0.5f / w, 0.5f / h);
    SetStageTexture(*state, 0, texture);
    SetBlend(*state, false, 0, 0);
    DrawQuad(*this);
    return true;
}

// The stencil passes: their reciprocal texel size, and the stencil set-up of writing 1
// (write) or drawing where it is 1 (test, combine); the stencil test goes off after the draw.
static void SetStencilPass(GFXDeviceState &state, bool write)
{
    // Writing passes the comparison always and replaces the stored value with the reference 1.
    // Testing draws only where the stored value equals 1, and with a write mask of 0 and keep
    // operations it leaves the stencil as it was, so several passes can use one mask.
    state.Set(&GFXRenderStates::stencilEnable, 1u);
    state.Set(&GFXRenderStates::stencilWriteMask, write ? 1u : 0u);
    state.Set(&GFXRenderStates::stencilRef, 1u);
    state.Set(&GFXRenderStates::stencilFunc, u32(write ? kGFXCompareAlways : kGFXCompareEqual));
    // One operation for all three outcomes, so the depth test has no influence on what is stored.
    const u32 op = u32(write ? kGFXStencilReplace : kGFXStencilKeep);
    state.Set(&GFXRenderStates::stencilFailOp, op);
    state.Set(&GFXRenderStates::stencilDepthFailOp, op);
    state.Set(&GFXRenderStates::stencilPassOp, op);
}

static bool DrawStencilPass(GFXDevice &device, u64 vertexKey, u64 fragmentKey, GFXTexture *texture,
                            GFXTexture *second, bool write, f32 threshold)
{
    // Writing works from one texture, while testing and combining need the second one too.
    if (!texture || (!write && !second))
        return false;
    GFXDeviceState *state = StartPass(device, vertexKey, fragmentKey, texture);
    if (!state)
        return false;
    const bool normalised = IsNormalised(device, texture);
    const f32 x = normalised ? SafeReciprocal(texture->GetWidth()) : 1.0f;
    const f32 y = normalised ? SafeReciprocal(texture->GetHeight()) : 1.0f;
    // The combine program takes the texel size in the fragment stage and the other two in the
    // vertex stage, where it replaces the zeros from StartPass.
    if (vertexKey == kVertexStencilCombine)
        FragmentConstant(*state, 0, x, y, 0.0f, 0.0f);
    else
        VertexConstant(*state, 0, x, y, 0.0f, 0.0f);
    // Shares fragment slot 0 with the texel size of the combine pass. The two do not collide
    // because writing is requested only with the other vertex program.
    if (write)
        FragmentConstant(*state, 0, threshold, 0.0f, 0.0f, 0.0f);
    SetStageTexture(*state, 0, texture);
    SetStageFiltering(*state, 0, true);
    // Combining binds the first texture twice: nearest on stage 0, and on stage 1 with the
    // filtering that stage already has. The second texture therefore moves to stage 2, whereas the
    // test pass has it on stage 1.
    if (vertexKey == kVertexStencilCombine)
    {
        SetStageTexture(*state, 1, texture);
        SetStageTexture(*state, 2, second);
        SetStageFiltering(*state, 2, true);
    }
    else if (second)
    {
        SetStageTexture(*state, 1, second);
        SetStageFiltering(*state, 1, true);
    }
    SetStencilPass(*state, write);
    SetBlend(*state, false, 0, 0);
    DrawQuad(device);
    // Only the test is switched off. The other stencil states keep their values, and
    // SetStencilPass sets them anew for the next stencil pass.
    state->Set(&GFXRenderStates::stencilEnable, 0u);
    // All three stages are put back whichever were changed; for an untouched one this repeats the
    // value from BeginEffectPass.
    for (u32 stage = 0; stage < 3; ++stage)
        SetStageFiltering(*state, stage, false);
    return true;
}

// Comes first of the stencil passes: it marks pixels with 1, and the test and combine passes then
// draw only where that mark stands.
bool GFXDevice::DrawStencilWritePass(GFXTexture *texture, f32 threshold)
{
    return DrawStencilPass(*this, kVertexStencil, kFragmentStencilWrite, texture, nullptr, true, threshold);
}

bool GFXDevice::DrawStencilTestPass(GFXTexture *texture, GFXTexture *second)
{
    return DrawStencilPass(*this, kVertexStencil, kFragmentStencilTest, texture, second, false, 0.0f);
}

bool GFXDevice::DrawStencilCombinePass(GFXTexture *texture, GFXTexture *second)
{
    // Neither this pass nor the test pass uses the threshold; it is sent to the program only when
    // writing, so 0 is a filler.
    return DrawStencilPass(*this, kVertexStencilCombine, kFragmentStencilCombine, texture, second, false,
                           0.0f);
}
