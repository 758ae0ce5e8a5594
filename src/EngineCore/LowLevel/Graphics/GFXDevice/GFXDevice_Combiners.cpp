// GFXDevice: the material set-up of a device without fragment programs: the lightmap, the
// effect maps and the default texture laid on stages by the effect mode, each with its
// fixed-function combiner. GLES2 always has fragment programs, so this path never runs there.
#include <cmath>

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Random.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_LitGeometry.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using namespace GFXLitGeometry;

namespace
{
// No recipe word may use this value or kP as a real code: both are tested before the word reaches
// the stage. The codes in use here stay at 11 or below.
constexpr u8 kNone = 0xFF;
constexpr u8 kP = 0xFE; // 6 (the lit colour) on stage 0, 7 (the previous stage) later

// Selects the set-up call that binds the map. kBump binds effect map 1 just as kEffect1 does, and
// then also writes the stage's bump matrix.
enum StageKind : u8
{
    kLightmap,
    kEffect0,
    kEffect1,
    kDefault,
    kBump,
};

// One stage of a layout: what it binds and its combiner (kNone leaves a word as it is).
struct StageRecipe
{
    u8 kind;
    // The third operand comes last: a braced recipe reads op, arg1, arg2, arg0.
    u8 colorOp, colorArg1, colorArg2, colorArg0;
    u8 alphaOp, alphaArg1, alphaArg2;
};

// Names the lit colour directly instead of kP, because this recipe is added first wherever it is
// used and so lands on stage 0.
const StageRecipe kLightmapRecipe = {kLightmap, 2, 6, 9, kNone, 4, 6, kNone};

// Hands out stages in order from 0. A recipe takes a stage only when its map binds, so the filled
// stages stay contiguous and next is both the stage to fill and the number filled.
class CombinerLayout
{
  public:
    CombinerLayout(GFXDevice &device, GFXDeviceState &state) : device(device), state(state) {}

    // Binds the stage's map on the next stage and writes its combiner; a set-up that fails
    // leaves the stage to the next map.
    void Add(const StageRecipe &r, f32 bumpWeight = 0.0f, bool bumpFirstLayout = false)
    {
        // Bounds the index into the cache's stages. The device's own unit count is not checked
        // here, so callers compare with it themselves.
        if (next >= GFXDeviceState::kStageCount)
            return;
        bool bound = false;
        switch (r.kind)
        {
        case kLightmap:
            bound = device.SetupLightmapStage(next);
            break;
        case kEffect0:
            bound = device.SetupEffectMap0Stage(next);
            break;
        case kEffect1:
        case kBump:
            bound = device.SetupEffectMap1Stage(next);
            break;
        default:
            bound = device.SetupDefaultTextureStage(next);
            break;
        }
        if (!bound)
            return;
        // Chosen by the stage reached, not by the place in the list: if the lightmap fails to
        // bind, the effect map lands on stage 0 and reads the lit colour, as there is no previous
        // stage.
        const u32 p = next == 0 ? kGFXTextureArgDiffuse : kGFXTextureArgCurrent;
        auto word = [p](u8 code) { return code == kP ? p : u32(code); };
        const struct
        {
            u32 GFXStageStates::*field;
            u8 code;
        } words[] = {{&GFXStageStates::colorOp, r.colorOp},     {&GFXStageStates::colorArg1, r.colorArg1},
                     {&GFXStageStates::colorArg2, r.colorArg2}, {&GFXStageStates::colorArg0, r.colorArg0},
                     {&GFXStageStates::alphaOp, r.alphaOp},     {&GFXStageStates::alphaArg1, r.alphaArg1},
                     {&GFXStageStates::alphaArg2, r.alphaArg2}};
        for (const auto &w : words)
        {
            if (w.code != kNone)
                SetStage(state, next, w.field, word(w.code));
        }
        // The sign pattern depends on the stage order. A weight of 0.5 gives 0.5, 0.5, -0.5, -0.5
        // when the bump stage comes before effect map 0, and 0.5, -0.5, -0.5, 0.5 when it comes
        // after.
        if (r.kind == kBump)
        {
            f32 *m = state.stages[next].bumpMatrix;
            const f32 w = bumpWeight;
            m[0] = w;
            m[1] = bumpFirstLayout ? w : -w;
            m[2] = -w;
            m[3] = bumpFirstLayout ? -w : w;
        }
        ++next;
    }

    u32 next = 0;

  private:
    GFXDevice &device;
    GFXDeviceState &state;
};
} // namespace

// Reads finalOpacity and textureAlpha, which SetupBlending computes, so that must have run for the
// same material first. Without a current cache nothing is set and the result is still true.
bool GFXDevice::SetupTextureCombiners()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    // Black constant colour carrying the final opacity.
    state->Set(&GFXRenderStates::constantAlpha, u32(Math::ToUnitByte(finalOpacity)));

    GFXFragmentProgramDesc &d = fragmentProgramDesc;
    const u32 units = caps.maxTextureUnits;
    CombinerLayout layout(*this, *state);
    // Only stage 0 is used here. If effect map 0 does not bind, next stays 0 and the closing loop
    // unbinds stage 0 as well.
    if (!caps.hasTextureCombiners)
    {
        if (d.effectMode != GFXMaterial::kEffectNoTexture && SetupEffectMap0Stage(0))
            layout.next = 1;
        if (caps.hasStageOperation)
            SetStage(*state, 0, &GFXStageStates::colorOp, u32(kGFXTextureOpModulate2x));
    }
    else if (d.effectMode > GFXMaterial::kEffectLastKnown)
        Log::Warning(kLogRendering, "FFP : Material texture combinaison not currently supported");
    else
    {
        // A lightmap the device cannot add is dropped here, and the layouts below then behave as
        // if there were none.
        const bool lightmapWanted = caps.hasTextureAdd && d.lightmap;
        const bool crossbar = caps.hasTextureCrossbar;
        const bool vertexAlpha = d.vertexAlphaModulate;
        // The single-map layout. As a fallback it also writes mode 1 into the description, so that
        // later readers see the mode actually laid out. The switch has already chosen its case by
        // then and is not affected.
        auto base = [&](bool fallBack)
        {
            if (fallBack)
                d.effectMode = 1;
            if (lightmapWanted)
                layout.Add(kLightmapRecipe);
            // One stage's alpha takes two arguments. Vertex alpha, texture alpha and a reduced
            // opacity together need three, so only that case spends a second stage. An opacity of
            // 1 passes the threshold and saves it; 254/255, about 0.996, does not.
            if (!vertexAlpha)
                layout.Add({kEffect0, 1, kP, 9, kNone, 0, 8, 9});
            else if (!textureAlpha)
                layout.Add({kEffect0, 1, kP, 9, kNone, 0, 8, 6});
            else if (finalOpacity > 0.999999f)
                layout.Add({kEffect0, 1, kP, 9, kNone, 0, 6, 9});
            else
            {
                layout.Add({kEffect0, 1, kP, 9, kNone, 0, 8, 9});
                // Add does not compare with the device's units, so it is done here. With no unit
                // left, the factor from argument 6 is left out.
                if (layout.next < units)
                    layout.Add({kDefault, 4, 7, kNone, kNone, 0, 7, 6});
            }
        };
        const f32 weight = material ? material->effectIntensity : 1.0f;
        switch (d.effectMode)
        {
        case 0:
            if (lightmapWanted)
                layout.Add(kLightmapRecipe);
            // No effect map is wanted, but a stage still needs a texture for its combiner to run,
            // so the default one is bound.
            layout.Add({kDefault, 1, kP, 9, kNone, 0, 8, u8(vertexAlpha ? 6 : 9)});
            break;
        case 2:
            // Lightmap and both effect maps need three stages. With two units, effect map 1 is
            // given up and the lightmap kept.
            if (lightmapWanted && units <= 2)
                base(true);
            else
            {
                if (lightmapWanted)
                    layout.Add(kLightmapRecipe);
                layout.Add({kEffect0, 0, u8(lightmapWanted ? 7 : 6), 9, kNone, 0, 8, 9});
                layout.Add({kEffect1, 1, 7, 9, kNone, 4, 7, kNone});
            }
            break;
        case 3:
        case 4:
        {
            const bool three = d.effectMode == GFXMaterial::kEffectBlendByVertexAlpha;
            if (lightmapWanted)
                base(true);
            else if (crossbar)
            {
                // With the crossbar a stage can read textures bound to other stages, so both maps
                // are blended on stage 0 and stage 1 is free to bring in the lit colour. The two
                // modes differ in operand order and in what drives the blend.
                layout.Add(three ? StageRecipe{kEffect0, 3, 10, 11, 6, 4, 10, kNone}
                                 : StageRecipe{kEffect0, 3, 11, 10, 11, 4, 10, kNone});
                layout.Add({kEffect1, 1, 7, 6, kNone, 0, 7, 8});
            }
            else if (units > 2)
            {
                // Without the crossbar each stage sees just its own texture: stage 0 passes map 0
                // on, stage 1 blends map 1 with it, and a third stage with the default texture
                // applies the lit colour. Hence the need for more than two units.
                layout.Add({kEffect0, 4, 9, kNone, kNone, 4, 9, kNone});
                layout.Add(three ? StageRecipe{kEffect1, 3, 7, 9, 6, 4, 7, kNone}
                                 : StageRecipe{kEffect1, 3, 9, 7, 9, 4, 7, kNone});
                layout.Add({kDefault, 1, 7, 6, kNone, 0, 7, 8});
            }
            else
                base(true);
            break;
        }
        case 5:
            if (caps.hasBumpEnvMap && units > 2)
            {
                if (lightmapWanted)
                    layout.Add(kLightmapRecipe);
                else
                    layout.Add({kDefault, 4, 6, kNone, kNone, 4, 8, kNone});
                // The colour arguments are kNone, so the stage keeps those it already has.
                const StageRecipe bump = {kBump, 5, kNone, kNone, kNone, 4, 7, kNone};
                const StageRecipe effect0 = {kEffect0, 1, 7, 9, kNone, 0, 9, 7};
                // The driver type decides whether the bump stage precedes effect map 0, and the
                // matrix signs must follow that order.
                if (driverType == kGFXDriverReserved4)
                {
                    layout.Add(bump, weight, true);
                    layout.Add(effect0);
                }
                else
                {
                    layout.Add(effect0);
                    layout.Add(bump, weight, false);
                }
            }
            else
                base(true);
            break;
        case 6:
        case 7:
            // A lightmap rules out both two-map layouts, so with one present the material falls
            // back to lightmap and effect map 0.
            if (caps.hasTextureAdd && !d.lightmap && crossbar)
            {
                layout.Add({kEffect0, 2, 10, 11, kNone, 4, 10, kNone});
                layout.Add({kEffect1, 1, 7, 6, kNone, 0, 7, 8});
            }
            else if (caps.hasTextureAdd && !d.lightmap && units > 2)
            {
                layout.Add({kEffect0, 4, 9, kNone, kNone, 4, 9, kNone});
                layout.Add({kEffect1, 2, 9, 7, kNone, 4, 7, kNone});
                layout.Add({kDefault, 1, 7, 6, kNone, 0, 7, 8});
            }
            else
                base(true);
            break;
        case 8:
        case 9:
            if (lightmapWanted && units <= 2)
                base(true);
            else
            {
                if (lightmapWanted)
                    layout.Add(kLightmapRecipe);
                layout.Add({kEffect0, 1, u8(lightmapWanted ? 7 : 6), 9, kNone, 0, 8, 9});
                layout.Add(d.effectMode == GFXMaterial::kEffectAlphaByMapRed
                               ? StageRecipe{kEffect1, 4, 7, kNone, kNone, 0, 7, 9}
                               : StageRecipe{kEffect1, 3, 7, 9, 7, 0, 7, 9});
            }
            break;
        default:
            // 1 and 10.
            base(false);
            break;
        }
    }
    // Stages past the layout lose their textures.
    for (u32 s = layout.next; s < units && s < GFXDeviceState::kStageCount; ++s)
    {
        // With a layout of two stages on four units, stages 2 and 3 are unbound here, so textures
        // of an earlier draw cannot leak into this one.
        if (state->stages[s].texture)
            SetStageTexture(*state, s, 0);
    }
    return true;
}

// Succeeds even without a default texture: name 0 is bound and the layout still counts the stage.
bool GFXDevice::SetupDefaultTextureStage(u32 stage)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    SetStageTexture(*state, stage, defaultTexture ? defaultTexture->GetDeviceName() : 0);
    // Each of these is written again because an earlier material may have left other sampling or
    // coordinate states on the stage.
    SetStage(*state, stage, &GFXStageStates::texGenMode, 31u);
    SetStage(*state, stage, &GFXStageStates::textureMatrixEnable, 0u);
    SetStage(*state, stage, &GFXStageStates::addressU, 19u);
    SetStage(*state, stage, &GFXStageStates::addressV, 19u);
    SetStage(*state, stage, &GFXStageStates::mipFilter, 23u);
    SetStage(*state, stage, &GFXStageStates::filter, 29u);
    return true;
}

bool GFXDevice::SetupRotationNoiseStage(u32 stage)
{
    // Built on first use and kept for later calls.
    if (!rotationNoiseTexture)
    {
        // Per texel (cos t, sin t, cos t, sin t) mapped to bytes, t a random angle.
        static u8 pixels[64 * 64 * 4];
        for (u32 i = 0; i < 64 * 64; ++i)
        {
            const f32 t = Math::kTwoPi * Random::NextFloat();
            // Maps -1..1 to 0..254 with zero at 127: an angle of 0 stores 254 and 127.
            const u8 c = u8(127.0f + 127.0f * std::cos(t)), s = u8(127.0f + 127.0f * std::sin(t));
            pixels[4 * i] = pixels[4 * i + 2] = c;
            pixels[4 * i + 1] = pixels[4 * i + 3] = s;
        }
        GFXTexture *texture = GFXTexture::CreateTemporary();
        if (!texture)
            return false;
        if (!texture->CreateColor(64, 64, GFXTexture::kUsageStatic, 0, 0, pixels, 3, 1))
        {
            // The member is still null at this point, so the next call tries again.
            texture->Release();
            return false;
        }
        rotationNoiseTexture = texture;
    }
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    // Must come before the noise texture is bound, since it binds the default texture to the same
    // stage; it is called for its sampling states.
    SetupDefaultTextureStage(stage);
    SetStageTexture(*state, stage, rotationNoiseTexture->GetDeviceName());
    const f32 offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
    SetupTexCoords(nullptr, offset, scale, GFXUVRotation{0.0f, 0.0f, 0.0f}, stage);
    return true;
}

bool GFXDevice::QueryReserved6()
{
    // The type-6 back end is empty and answers false.
    return false;
}
