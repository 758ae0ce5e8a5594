// GFXDevice: the projected shadow-map passes. After the shadow manager has rendered a light's
// maps, every receiver is drawn again with the maps projected onto it through the hand-written
// shadow programs (chosen by cascade count, PCF samples and light kind), blending the result
// into the frame: multiplied by the shadow colour, or added into alpha for the soft blur.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Stage codes (GFXStageStates) and state codes (GFXRenderStates) of these passes.
constexpr u32 kClampEdge = 22;
constexpr u32 kClampBorder = 21;
constexpr u32 kMipNone = 26;
constexpr u32 kMipNoneNearest = 23;
constexpr u32 kFilterLinear = 30;
constexpr u32 kFilterNearest = 29;
constexpr u32 kBlendZero = 0x10;
constexpr u32 kBlendOne = 0x20;
constexpr u32 kBlendSourceColor = 0x40;
constexpr u32 kCullFront = 0x1000000;
constexpr u32 kCullBack = 0x2000000;
constexpr u32 kColorSourceConstant = 0x4000000;
// Fragment uniforms: uFPCustom0 upwards, and uFPLight0Dir for the light direction.
constexpr u8 kCustomUniform0 = 5;
constexpr u8 kLightDirectionUniform = 15;

// Takes one byte of a packed colour as 0 to 1: for 0x80FF0000, shift 24 gives 128 / 255, about
// 0.502, and shift 16 gives 1.0.
f32 Channel(u32 rgba, u32 shift)
{
    return f32((rgba >> shift) & 0xFF) / 255.0f;
}

// Front faces are culled for a mirroring model matrix (negative upper 3x3 determinant).
u32 CullFaceFor(const Matrix44 &model)
{
    // The translation in m[12] to m[14] plays no part. A scale of (-1, 1, 1) gives -1 and culls
    // front faces; a determinant of 0 falls on the back-face side.
    const f32 *m = model.m;
    const f32 determinant = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                            m[8] * (m[1] * m[6] - m[5] * m[2]);
    return determinant < 0.0f ? kCullFront : kCullBack;
}

// A projected map stage: clamped, eye-linear generation, and the combiner that passes the
// texture through (devices with combiners only read those).
void SetProjectedStage(GFXDeviceState &state, u32 stage, u32 address, u32 mip, u32 filter)
{
    // The texture and its generation matrix are not set here; the callers supply them.
    state.SetStage(stage, &GFXStageStates::addressU, address);
    state.SetStage(stage, &GFXStageStates::addressV, address);
    state.SetStage(stage, &GFXStageStates::mipFilter, mip);
    state.SetStage(stage, &GFXStageStates::filter, filter);
    state.SetStage(stage, &GFXStageStates::texGenMode, GFXStageStates::kTexGenEyeLinear);
    state.SetStage(stage, &GFXStageStates::colorOp, 4u);
    state.SetStage(stage, &GFXStageStates::colorArg1, 9u);
    state.SetStage(stage, &GFXStageStates::alphaOp, 4u);
    state.SetStage(stage, &GFXStageStates::alphaArg1, 6u);
}

// The constant families of the shadow programs, in slot order.
enum ShadowConstant : u8
{
    kA,
    kS,
    kF,
    kT,
    kO1,
    kO2,
    kO3,
    kO4,
    kK1,
    kK2,
    kK3,
    kL,
    kP,
    kEnd
};

struct ShadowFamily
{
    // Read until kEnd, so every list needs that terminator. The longest, kFamilyC8, fills all ten
    // entries, and a longer one needs a larger array.
    u8 slots[10];
};

// The position in a list is the constant's slot. Where kL occurs it stands last, because
// DrawShadowReceiver() leaves it out without the light-facing flag, and further forward that would
// shift the slots behind it.
const ShadowFamily kFamilyD8 = {{kA, kF, kT, kO1, kO2, kO3, kO4, kL, kEnd}};
const ShadowFamily kFamilyD4 = {{kA, kF, kT, kO1, kO2, kL, kEnd}};
const ShadowFamily kFamilyP = {{kA, kF, kP, kK3, kEnd}};
const ShadowFamily kFamilyN1 = {{kA, kF, kK2, kL, kEnd}};
const ShadowFamily kFamilyC = {{kA, kS, kF, kK1, kL, kEnd}};
const ShadowFamily kFamilyC8 = {{kA, kS, kF, kT, kO1, kO2, kO3, kO4, kL, kEnd}};
const ShadowFamily kFamilyC4 = {{kA, kS, kF, kT, kO1, kO2, kL, kEnd}};

// One candidate of the key choice: fragment keys without and with the light-facing flag.
struct ShadowChoice
{
    // Indexed by the light-facing flag: 0 without, 1 with.
    u64 key[2];
    const ShadowFamily *family;
};
} // namespace

// Replaces a counted reference; a null texture just empties the slot. The new texture is
// referenced before the old one is released, so an object that the old one keeps alive cannot
// vanish in between.
void GFXDevice::SetShadowMap(GFXTexture *&slot, GFXTexture *texture)
{
    if (slot == texture)
        return;
    if (texture)
        texture->AddRef();
    if (slot)
        slot->Release();
    slot = texture;
}

// Drops the device's references to the maps of all four cascades.
void GFXDevice::ReleaseShadowMaps()
{
    for (u32 i = 0; i < 4; ++i)
    {
        SetShadowMap(shadowColorMaps[i], nullptr);
        SetShadowMap(shadowDepthMaps[i], nullptr);
    }
}

// Binds one cascade's colour map and unbinds the stages above it. Callers therefore go upwards
// through the stages: setting up a lower one later would remove the maps already bound above. An
// invalid cascade, an empty slot or a stage out of range changes nothing.
void GFXDevice::SetupShadowColorMapStage(u8 cascade, u32 stage)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    GFXTexture *map = cascade < 4 ? shadowColorMaps[cascade] : nullptr;
    if (!state || !map || stage >= GFXDeviceState::kStageCount)
        return;
    state->stages[stage].texture = map->GetDeviceName();
    SetProjectedStage(*state, stage, kClampEdge, kMipNone, kFilterLinear);
    for (u32 s = stage + 1; s < caps.maxTextureUnits && s < GFXDeviceState::kStageCount; ++s)
        state->stages[s].texture = 0;
}

// The depth-map counterpart, with nearest filtering and the same rule of going upwards. Devices
// with fixed functions also get the compare mode and a second stage that brings in the shadow
// colour.
void GFXDevice::SetupShadowDepthMapStage(u8 cascade, u32 stage)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    GFXTexture *map = cascade < 4 ? shadowDepthMaps[cascade] : nullptr;
    if (!state || !map || stage >= GFXDeviceState::kStageCount)
        return;
    state->stages[stage].texture = map->GetDeviceName();
    state->SetStage(stage, &GFXStageStates::addressU, kClampEdge);
    state->SetStage(stage, &GFXStageStates::addressV, kClampEdge);
    state->SetStage(stage, &GFXStageStates::mipFilter, kMipNoneNearest);
    state->SetStage(stage, &GFXStageStates::filter, kFilterNearest);
    state->SetStage(stage, &GFXStageStates::maxAnisotropy, 1u);
    state->SetStage(stage, &GFXStageStates::shadowCompareValue, 0xFFFFFFFFu);
    u32 next = stage + 1;
    if (caps.hasFixedFunction)
    {
        SetProjectedStage(*state, stage, kClampEdge, kMipNoneNearest, kFilterNearest);
        state->SetStage(stage, &GFXStageStates::shadowCompare, 1u);
        // The extra stage takes the next unit if there is one. When a further cascade follows, its
        // own setup takes over that unit.
        if (next < caps.maxTextureUnits && next < GFXDeviceState::kStageCount)
        {
            // The ambient stage: the shadow colour where the compare says shadowed.
            state->stages[next].texture = defaultTexture ? defaultTexture->GetDeviceName() : 0;
            state->SetStage(next, &GFXStageStates::colorOp, 2u);
            state->SetStage(next, &GFXStageStates::colorArg1, 7u);
            state->SetStage(next, &GFXStageStates::colorArg2, 8u);
            state->SetStage(next, &GFXStageStates::alphaOp, 4u);
            state->SetStage(next, &GFXStageStates::alphaArg1, 7u);
            state->SetStage(next, &GFXStageStates::addressU, kClampBorder);
            state->SetStage(next, &GFXStageStates::addressV, kClampBorder);
            state->SetStage(next, &GFXStageStates::mipFilter, kMipNoneNearest);
            state->SetStage(next, &GFXStageStates::filter, kFilterNearest);
            state->SetStage(next, &GFXStageStates::texGenMode, GFXStageStates::kTexGenOff);
            // Keeps red, green and blue and forces the low byte to full: 0x40404000 becomes
            // 0x404040FF.
            state->Set(&GFXRenderStates::constantAlpha, (shadowColor & 0xFFFFFF00u) | 0xFFu);
            // Moves the clearing loop below past the extra stage, which would otherwise lose its
            // texture at once.
            ++next;
        }
    }
    for (u32 s = next; s < caps.maxTextureUnits && s < GFXDeviceState::kStageCount; ++s)
        state->stages[s].texture = 0;
}

// The states of a receiver batch: the frame multiplied by the shadow colour, or the mask
// accumulated one/one into alpha; no depth writes, fog from the device.
void GFXDevice::SetReceiverStates(GFXDeviceState &state, bool accumulateInAlpha)
{
    // Comes first, since a reset after the lines below would throw their settings away.
    state.Reset();
    UpdateViewport(1.0f);
    state.projectionMatrix = projectionMatrix;
    state.viewMatrix = viewMatrix;
    state.Set(&GFXRenderStates::fillMode, u32(kGFXFillSolid));
    // The receivers are drawn again over their own depth; the negative offset pulls them slightly
    // towards the viewer so that they do not fight with the surface already there.
    state.Set(&GFXRenderStates::polygonOffsetEnable, 1u);
    state.Set(&GFXRenderStates::polygonOffset, -1.0f);
    state.Set(&GFXRenderStates::slopeScaleDepthBiasEnable, u32(slopeScaleDepthBias));
    state.Set(&GFXRenderStates::cullEnable, 1u);
    state.Set(&GFXRenderStates::normalizeNormals, 0u);
    state.Set(&GFXRenderStates::blendEnable, 1u);
    // Zero and source colour multiply: a frame value of 0.8 under an output of 0.5 becomes 0.4.
    // One and one add: 0.25 and 0.5 become 0.75.
    state.Set(&GFXRenderStates::blendSrc, accumulateInAlpha ? kBlendOne : kBlendZero);
    state.Set(&GFXRenderStates::blendDst, accumulateInAlpha ? kBlendOne : kBlendSourceColor);
    state.Set(&GFXRenderStates::alphaTestEnable, 0u);
    state.Set(&GFXRenderStates::alphaRef, 0.0f);
    state.Set(&GFXRenderStates::depthWriteEnable, 0u);
    state.Set(&GFXRenderStates::fogEnable, 1u);
    state.Set(&GFXRenderStates::fogColor, fogColor);
    state.Set(&GFXRenderStates::fogDensity, fogDensity);
    state.Set(&GFXRenderStates::lightingEnable, 0u);
    state.Set(&GFXRenderStates::colorSource, kColorSourceConstant);
    state.Set(&GFXRenderStates::baseColor, 255u);
}

// Opens the pass: sets the shared states once and binds cascade i to stage i. DrawShadowReceiver()
// then runs for each receiver, and EndShadowReceivers() closes the pass.
bool GFXDevice::BeginShadowReceivers(bool accumulateInAlpha)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    SetReceiverStates(*state, accumulateInAlpha);
    for (u8 i = 0; i < 4; ++i)
    {
        // A depth map takes precedence over a colour map of the same cascade. The first cascade
        // with neither ends the loop, so the maps have to be filled without gaps from 0.
        if (shadowDepthMaps[i])
            SetupShadowDepthMapStage(i, i);
        else if (shadowColorMaps[i])
            SetupShadowColorMapStage(i, i);
        else
            break;
    }
    projectedPass = 1;
    return true;
}

// Draws the current geometry once with the shadow maps projected on it. It sets up the generic
// programs, then tries the special shadow programs from best to simplest, fills the constants of
// the one that loads and draws; if none loads, the generic setup draws instead. It returns true
// even when nothing was drawn, and past the first state check every way out goes through
// ResetDrawState().
bool GFXDevice::DrawShadowReceiver(bool genericOnly, const Vector3 *lightDirection,
                                   const Vector3 *lightPosition, f32 lightRange, f32 depthBias)
{
    // These members record the keys and constants of the latest receiver, so they are cleared
    // before any early return.
    lastShadowVertexKey = lastShadowFragmentKey = 0;
    lastShadowConstantCount = 0;
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    state->modelMatrix = modelMatrix;

    u32 cascades = 0;
    // Counts the cascades by the same gap-free rule that BeginShadowReceivers() uses for binding,
    // so stage and matrix indices agree.
    for (u32 i = 0; i < 4 && (shadowDepthMaps[i] || shadowColorMaps[i]); ++i)
    {
        state->SetStage(i, &GFXStageStates::texGenMode, GFXStageStates::kTexGenEyeLinear);
        state->stages[i].texGenMatrix = shadowTextureMatrices[i];
        vertexProgramDesc.texGen[i] = 3;
        cascades = i + 1;
    }
    if (!cascades && !genericOnly)
    {
        ResetDrawState();
        return true;
    }

    state->Set(&GFXRenderStates::cullFace, CullFaceFor(modelMatrix));

    // With linked programs the vertex and fragment parts are chosen together further down, so
    // SetupProgram() is not needed yet. Otherwise it has to succeed here, and distanceFog is read
    // after both setup calls have run.
    const bool prepared = caps.linkedPrograms
                              ? SetupVertexProcessing()
                              : (SetupVertexProcessing() && SetupProgram() && vertexProgramDesc.distanceFog);
    if (!prepared)
    {
        ResetDrawState();
        return true;
    }
    // The generic draw: no special fragment program. With linked programs a pair still has to be
    // selected, and the draw is skipped if that fails.
    if (!useFragmentPrograms || genericOnly || !cascades)
    {
        state->fragmentProgram = 0;
        if (!caps.linkedPrograms || SelectProgram())
            DrawPrimitives();
        ResetDrawState();
        return true;
    }

    // The key choice, with its fallbacks in order.
    const u32 width = shadowDepthMaps[0] ? shadowDepthMaps[0]->GetWidth() : 0;
    // Texel sizes in texture coordinates. With shadowHalfTexel at 0.5 and a map 1024 wide, h is
    // about 0.00049 and t about 0.00098. Without a depth map both are 0, which avoids dividing by
    // zero and also turns the PCF choices off.
    const f32 h = width ? shadowHalfTexel / f32(width) : 0.0f;
    const f32 t = width ? 1.0f / f32(width) : 0.0f;
    const bool pcf8 = shadowPCFSampleCount == 8 && h > 1e-10f;
    const bool pcf4 = shadowPCFSampleCount == 4 && h > 1e-10f;
    const u32 f = shadowLightFacing ? 1 : 0;
    // Three is the most that a branch below adds, with one cascade or with four; another fallback
    // needs a larger array.
    ShadowChoice choices[3];
    u32 choiceCount = 0;
    auto add = [&](u64 off, u64 on, const ShadowFamily &family) {
        choices[choiceCount++] = {{off, on}, &family};
    };
    // Candidates are added best first. One cascade with 8 samples, a light direction, no light
    // position and the light-facing flag set tries 73, then 72, then 43; with 4 samples it starts
    // at 72.
    if (cascades == 1)
    {
        if (pcf8 && lightDirection)
            add(71, 73, kFamilyD8);
        if ((pcf4 || pcf8) && lightDirection)
            add(70, 72, kFamilyD4);
        // A light with a position and a positive range gets the family that carries both; every
        // other light gets the plain one.
        if (lightPosition && lightRange > 0.0f)
            add(33, 44, kFamilyP);
        else
            add(32, 43, kFamilyN1);
    }
    else if (cascades == 2)
        add(34, 45, kFamilyC);
    else if (cascades == 3)
        add(37, 48, kFamilyC);
    else
    {
        // Unlike with one cascade, the PCF variants do not depend on a light direction here.
        if (pcf8)
            add(42, 53, kFamilyC8);
        if (pcf4 || pcf8)
            add(41, 52, kFamilyC4);
        add(40, 51, kFamilyC);
    }
    // Unskinned keys run from 10 to 17: two cascades facing the light give 10 + 2 + 1 = 13.
    // Skinned keys add the weight count: 3 weights with the same settings give 3 + 17 + 8 + 4 =
    // 32. With 1 to 4 weights they start at 18, so the two ranges do not meet.
    const u64 vertexKey = gpuSkinning ? u64(vertexProgramDesc.skinWeights) + 17 + 8 * (cascades - 1) + 4 * f
                                      : u64(10 + 2 * (cascades - 1) + f);

    lastShadowVertexKey = vertexKey;
    const ShadowChoice *chosen = nullptr;
    // The first pair that SetSpecialProgram() accepts wins and ends the search.
    for (u32 i = 0; i < choiceCount && !chosen; ++i)
    {
        if (SetSpecialProgram(vertexKey, choices[i].key[f]))
            chosen = &choices[i];
    }
    if (!chosen)
    {
        // Drawn without a special fragment program: the generic programs prepared above.
        state->fragmentProgram = 0;
        if (!caps.linkedPrograms || SelectProgram())
            DrawPrimitives();
        ResetDrawState();
        return true;
    }
    lastShadowFragmentKey = chosen->key[f];

    const bool texelOffsets = GetDriverType() == kGFXDriverGLES2 || GetDriverType() == kGFXDriverReserved4 ||
                              GetDriverType() == kGFXDriverReserved7;
    // The sample offsets are half a texel in texture coordinates on these drivers and plain units
    // of 1 on the others.
    const f32 o = texelOffsets ? h : 1.0f;
    const f32 span = shadowMaxDistance - shadowFadeDistance;
    // The reciprocal of the fade range: fading from 40 to 50 gives 0.1. When both distances are
    // practically equal it becomes 0 instead of a huge or infinite factor.
    const f32 fadeScale = std::fabs(span) < 1e-6f ? 0.0f : 1.0f / span;
    u32 slot = 0;
    // Walks the family's list, builds each constant in v and uploads it. The slot advances after
    // an upload, so a skipped entry leaves no gap.
    for (const u8 *c = chosen->family->slots; *c != kEnd; ++c)
    {
        f32 v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        u8 uniform = u8(kCustomUniform0 + slot);
        switch (*c)
        {
        case kA:
            // Red, green and blue of the shadow colour; its low byte is ignored and the fourth
            // value is fixed at 1.
            v[0] = Channel(shadowColor, 24), v[1] = Channel(shadowColor, 16), v[2] = Channel(shadowColor, 8);
            v[3] = 1.0f;
            break;
        case kS:
            for (u32 i = 0; i < 4; ++i)
                v[i] = shadowSplitDistances[i];
            break;
        case kF:
            v[0] = shadowFadeDistance, v[1] = fadeScale, v[3] = depthBias;
            break;
        case kT:
            v[0] = h, v[1] = 2.0f, v[2] = -1.0f, v[3] = t;
            break;
        case kO1:
            // The offsets are (o, o), (-o, o), (2o, 0) and (0, 2o). The 8-sample families carry
            // all four, the 4-sample ones the first two.
            v[0] = o, v[1] = o;
            break;
        case kO2:
            v[0] = -o, v[1] = o;
            break;
        case kO3:
            v[0] = 2.0f * o;
            break;
        case kO4:
            v[1] = 2.0f * o;
            break;
        case kK1:
        case kK2:
        case kK3:
            // The three variants differ in the second value alone: 0 for the cascaded family,
            // 0.001 for the plain single map and 0.00005 for the light with a position.
            v[0] = 1.0f, v[1] = *c == kK1 ? 0.0f : (*c == kK2 ? 0.001f : 0.00005f), v[2] = 0.1f, v[3] = -0.5f;
            break;
        case kL:
            // This continues the loop over the list, not the switch, so neither an upload nor a
            // slot is spent. A break would upload a constant the chosen program was not picked
            // for.
            if (!f)
                continue;
            // Negated, so the vector points back against the light's direction. Without a
            // direction it stays zero.
            if (lightDirection)
                v[0] = -lightDirection->x, v[1] = -lightDirection->y, v[2] = -lightDirection->z;
            // The light direction has a fixed uniform of its own in place of the custom one
            // counted from the slot, yet it still takes up a slot.
            uniform = kLightDirectionUniform;
            break;
        case kP:
            if (lightPosition)
                v[0] = lightPosition->x, v[1] = lightPosition->y, v[2] = lightPosition->z;
            // The range travels in the fourth component beside the position.
            v[3] = lightRange;
            break;
        default:
            break;
        }
        state->SetFragmentConstant(slot, uniform, v[0], v[1], v[2], v[3]);
        for (u32 i = 0; i < 4; ++i)
            lastShadowConstants[slot][i] = v[i];
        lastShadowConstantIndices[slot] = uniform;
        // The recorded count follows the slots actually written.
        lastShadowConstantCount = ++slot;
    }
    DrawPrimitives();
    ResetDrawState();
    return true;
}

// Closes the pass and switches the depth compare off again, so that later draws sample these
// stages as ordinary textures. The maps stay referenced until ReleaseShadowMaps() or
// SetShadowMap() lets them go.
bool GFXDevice::EndShadowReceivers()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    for (u32 i = 0; state && i < 4; ++i)
    {
        if (shadowDepthMaps[i] && state->stages[i].states.shadowCompare)
        {
            state->SetStage(i, &GFXStageStates::shadowCompare, 0u);
            // Raises the count of stages in use so that it covers the one just changed.
            if (state->stageCount < i + 1)
                state->stageCount = i + 1;
        }
    }
    projectedPass = 0;
    return true;
}

// Opens the pass that projects the first colour map through the current camera. It builds the
// matrix from world space to map coordinates, which DrawProjectedTexture() completes for each
// model. On false no pass was opened and no state was changed.
bool GFXDevice::BeginProjectedTexture()
{
    GFXTexture *map = shadowColorMaps[0];
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!map || !state)
        return false;
    const GFXViewport view =
        mainRenderTarget ? mainRenderTarget->viewport : GFXViewport{0.0f, 0.0f, 1.0f, 1.0f};
    Matrix44 bias;
    bias.SetIdentity();
    if (map->IsPowerOfTwo())
    {
        // Maps clip space to coordinates from 0 to 1. For the full viewport the scale and the
        // offset are both 0.5, so -1 goes to 0 and 1 goes to 1.
        bias.m[0] = view.width / 2.0f, bias.m[5] = view.height / 2.0f;
        bias.m[12] = view.x + 0.5f, bias.m[13] = view.y + 0.5f;
    }
    else
    {
        const f32 w = mainRenderTarget ? f32(mainRenderTarget->GetWidth()) : 0.0f;
        const f32 hgt = mainRenderTarget ? f32(mainRenderTarget->GetHeight()) : 0.0f;
        // Here the coordinates are scaled by the target's size instead. A target 1024 wide with a
        // full viewport gets scale 256 and offset 256, so clip -1 to 1 becomes 0 to 512.
        bias.m[0] = w / 4.0f * view.width, bias.m[5] = hgt / 4.0f * view.height;
        bias.m[12] = w / 4.0f * view.width + w / 2.0f * view.x;
        bias.m[13] = hgt / 4.0f * view.height + hgt / 2.0f * view.y;
    }
    Matrix44 viewProjection;
    viewProjection.Multiply(projectionMatrix, viewMatrix);
    // Entry 4 lies behind the four cascade matrices, so this pass does not overwrite theirs.
    shadowTextureMatrices[4].Multiply(bias, viewProjection);
    SetReceiverStates(*state, false);
    state->stages[0].texture = map->GetDeviceName();
    // Clamping to the border keeps the map's edge texels from being stretched over everything
    // outside it.
    SetProjectedStage(*state, 0, kClampBorder, kMipNone, kFilterLinear);
    for (u32 s = 1; s < GFXDeviceState::kStageCount; ++s)
        state->stages[s].texture = 0;
    projectedPass = 1;
    return true;
}

// Draws the current geometry once with the map from BeginProjectedTexture(), which has to come
// first because its matrix is used here. The result is true even if the draw was skipped.
bool GFXDevice::DrawProjectedTexture()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    state->modelMatrix = modelMatrix;
    Matrix44 generation;
    // The model matrix is included, so map coordinates can be generated from the model's own
    // positions. This has to be redone for every model.
    generation.Multiply(shadowTextureMatrices[4], modelMatrix);
    generation.Transpose();
    state->stages[0].texGenMatrix = generation;
    state->SetStage(0, &GFXStageStates::texGenMode, GFXStageStates::kTexGenEyeLinear);
    vertexProgramDesc.texGen[0] = 3;
    state->Set(&GFXRenderStates::cullFace, CullFaceFor(modelMatrix));
    // Both setups have to succeed; if either fails, the draw is left out but the draw state is
    // still reset below.
    if (SetupVertexProcessing() && SetupProgram())
    {
        state->fragmentProgram = 0;
        DrawPrimitives();
    }
    ResetDrawState();
    return true;
}

// Ends what BeginProjectedTexture() opened by clearing the pass flag; the map and the stage
// settings stay as they are.
bool GFXDevice::EndProjectedTexture()
{
    projectedPass = 0;
    return true;
}
