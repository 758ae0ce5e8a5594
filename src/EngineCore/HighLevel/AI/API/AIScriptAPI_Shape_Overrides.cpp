// The script package "shape": per-subset overrides of the materials' colours, shininess,
// opacity, opacity threshold and effect intensity, read back from the instance's override
// records, and the hidden functions that add a colour to a material's own.
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

using namespace AIScriptAPI;
using namespace AIScriptAPI::Shape;

namespace
{
// Turns script arguments into override calls on single mesh subsets, and stored override records
// back into script results. The public functions are thin: each picks a channel by passing
// pointers to members, and the shared helpers in the unnamed namespace fetch the instance, check
// the subset, convert the numbers and make the call. A colour and its factor travel as one 32-bit
// word, with the three channels in the upper bytes and the factor in the lowest. The additive
// functions use the same override calls, but first sum the material's own colour with the script's
// and set the factor byte to full. A missing instance makes a setter do nothing, while getters
// still push their full number of results.
typedef bool (GFXMeshInstance::*ColorOverride)(u32 subset, u32 color);
// The shape shared by the four scalar overrides, so that one helper can serve them all.
// OverrideSubsetValue passes both floats already clamped to [0, 1].
typedef bool (GFXMeshInstance::*ValueOverride)(u32 subset, f32 value, f32 factor);

// The colour word of the red, green, blue and factor arguments from `first`.
u32 GetOverrideColorArguments(lua_State *L, int first)
{
    // Filled by PackColorRGBA through its first parameter. The factor goes in as the fourth
    // component, which is the byte PushOverrideColor later reads back with the mask 0xFF.
    u32 color;
    PackColorRGBA(color, GetNumberArgument(L, first), GetNumberArgument(L, first + 1),
                  GetNumberArgument(L, first + 2), GetNumberArgument(L, first + 3));
    return color;
}

// shape.overrideMeshSubsetMaterial<Colour> (hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor)
int OverrideSubsetColor(lua_State *L, ColorOverride apply)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    u32 subset = 0;
    // The instance test must come first, because the subset check dereferences it. The colour
    // arguments start at 3 here, after the handle and the subset index, and are read only when
    // both checks pass.
    if (instance && GetGrowableSubsetArgument(L, 2, *instance, subset))
        (instance->*apply)(subset, GetOverrideColorArguments(L, 3));
    return 0;
}

// shape.overrideMeshMaterial<Colour> (hObject, nRed, nGreen, nBlue, nFactor): every subset.
int OverrideMeshColor(lua_State *L, ColorOverride apply)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    // A null instance gives a count of 0, so the loop below never runs and never dereferences it.
    const u32 count = instance ? GetSubsetCount(*instance) : 0;
    // Packed once before the loop, so every subset receives the same word. The colour starts at
    // argument 2 because there is no subset index in this form.
    const u32 color = GetOverrideColorArguments(L, 2);
    for (u32 subset = 0; subset < count; ++subset)
        (instance->*apply)(subset, color);
    return 0;
}

// The value and factor arguments 3 and 4 clamped to [0, 1].
int OverrideSubsetValue(lua_State *L, ValueOverride apply)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    u32 subset = 0;
    // The order of the tests matters as in OverrideSubsetColor. Clamping happens here, so a script
    // value of 1.7 reaches the instance as 1 and -0.2 as 0.
    if (instance && GetGrowableSubsetArgument(L, 2, *instance, subset))
        (instance->*apply)(subset, ClampUnit(GetNumberArgument(L, 3)), ClampUnit(GetNumberArgument(L, 4)));
    return 0;
}

// Red, green, blue and factor of a colour word; 0, 0, 0, 0 without a record.
int PushOverrideColor(lua_State *L, u32 GFXMaterialOverride::*field)
{
    const GFXMaterialOverride *record = GetOverrideArgument(L);
    // The all-zero word stands in for a missing record, so a script sees a factor of 0, the same
    // as for a record whose factor byte is 0.
    const u32 color = record ? record->*field : 0;
    PushColorComponents(L, color);
    // The low byte is the factor; for the word 0xFF800040 it is 0x40, or 64. It is pushed last
    // because Lua returns results in the order they were pushed.
    PushNumber(L, FromColorByte(color & 0xFFu));
    return 4;
}

// A value and its factor; `neutral`, 0 without a record.
int PushOverrideValue(lua_State *L, f32 GFXMaterialOverride::*value, f32 GFXMaterialOverride::*factor,
                      f32 neutral)
{
    const GFXMaterialOverride *record = GetOverrideArgument(L);
    PushNumber(L, record ? record->*value : neutral);
    // PushNumber returns the number of results it pushed, so the sum is 2. The factor falls back
    // to 0 whatever neutral value the caller chose.
    return 1 + PushNumber(L, record ? record->*factor : 0.0f);
}

// The material's own colour plus the colour arguments, each channel at most 255, at full
// strength; black stands for a subset without material.
u32 AddToMaterialColor(const GFXMeshInstance &instance, u32 subset, u32 GFXMaterial::*base, u32 added)
{
    // The sum starts from the material and not from an existing override record, so repeating a
    // call with the same colour gives the same result and does not accumulate.
    const GFXMaterial *material = instance.GetSubsetMaterial(subset);
    const u32 own = material ? material->*base : 0;
    // Presets the factor byte. The loop starts at bit 8 and so leaves this byte alone, whatever
    // the low bytes of the two inputs hold.
    u32 sum = 0xFFu;
    for (u32 shift = 8; shift < 32; shift += 8)
    {
        // Each channel is added on its own and capped before it is shifted back, since a sum such
        // as 300 would otherwise carry into the neighbouring channel. For example, 0xC8640AFF plus
        // 0x64321400 gives 300, 150 and 30, which becomes 0xFF961EFF.
        const u32 channel = ((own >> shift) & 0xFFu) + ((added >> shift) & 0xFFu);
        sum |= (channel > 0xFFu ? 0xFFu : channel) << shift;
    }
    return sum;
}

// shape.setMeshSubsetAdditional<Colour> (hObject, nSubsetIndex, nRed, nGreen, nBlue)
int AddSubsetColor(lua_State *L, u32 GFXMaterial::*base, ColorOverride apply)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    u32 subset = 0;
    // The subset is validated before AddToMaterialColor uses it to look up the material. Only
    // three colour components are read; a factor is not taken from the script.
    if (instance && GetGrowableSubsetArgument(L, 2, *instance, subset))
        (instance->*apply)(subset,
                           AddToMaterialColor(*instance, subset, base, GetColorComponentArguments(L, 3)));
    return 0;
}

// shape.setMeshAdditional<Colour> (hObject, nRed, nGreen, nBlue): each subset on its own
// material.
int AddMeshColor(lua_State *L, u32 GFXMaterial::*base, ColorOverride apply)
{
    GFXMeshInstance *instance = GetMeshInstanceArgument(L);
    const u32 count = instance ? GetSubsetCount(*instance) : 0;
    const u32 added = GetColorComponentArguments(L, 2);
    // The addend is fixed but the sum is worked out again for each subset, because subsets can
    // have different materials.
    for (u32 subset = 0; subset < count; ++subset)
        (instance->*apply)(subset, AddToMaterialColor(*instance, subset, base, added));
    return 0;
}
} // namespace

// In this group the member pointer alone selects the channel. The four colour overrides share one
// signature, so the compiler would not notice a wrong one.
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialEmissive(lua_State *L)
{
    return OverrideSubsetColor(L, &GFXMeshInstance::OverrideEmissive);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialAmbient(lua_State *L)
{
    return OverrideSubsetColor(L, &GFXMeshInstance::OverrideAmbient);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialDiffuse(lua_State *L)
{
    return OverrideSubsetColor(L, &GFXMeshInstance::OverrideDiffuse);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialSpecular(lua_State *L)
{
    return OverrideSubsetColor(L, &GFXMeshInstance::OverrideSpecular);
}

// shape.overrideMeshSubsetMaterialShininess (hObject, nSubsetIndex, nShininess, nFactor):
// each x 255, truncated and clamped to a byte.
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialShininess(lua_State *L)
{
    // The byte conversion loses precision: 0.5 x 255 is 127.5 and is kept as 127, so the matching
    // getter converts back from 127.
    return OverrideSubsetValue(L, &GFXMeshInstance::OverrideShininess);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialOpacity(lua_State *L)
{
    return OverrideSubsetValue(L, &GFXMeshInstance::OverrideOpacity);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialOpacityThreshold(lua_State *L)
{
    return OverrideSubsetValue(L, &GFXMeshInstance::OverrideOpacityThreshold);
}
int AIScriptAPI::Shape::OverrideMeshSubsetMaterialEffectIntensity(lua_State *L)
{
    return OverrideSubsetValue(L, &GFXMeshInstance::OverrideEffectIntensity);
}

int AIScriptAPI::Shape::GetMeshSubsetMaterialEmissiveOverride(lua_State *L)
{
    return PushOverrideColor(L, &GFXMaterialOverride::emissive);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialAmbientOverride(lua_State *L)
{
    return PushOverrideColor(L, &GFXMaterialOverride::ambient);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialDiffuseOverride(lua_State *L)
{
    return PushOverrideColor(L, &GFXMaterialOverride::diffuse);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialSpecularOverride(lua_State *L)
{
    return PushOverrideColor(L, &GFXMaterialOverride::specular);
}

// shape.getMeshSubsetMaterialShininessOverride (hObject, nSubsetIndex) -> nShininess,
// nFactor: 1, 0 without a mesh instance, 0, 0 without the subset's record.
int AIScriptAPI::Shape::GetMeshSubsetMaterialShininessOverride(lua_State *L)
{
    // Shininess and its factor are converted from bytes, so this getter cannot use
    // PushOverrideValue, which takes f32 fields. The early return also keeps the no-instance
    // answer of 1, 0 apart from the no-record answer of 0, 0.
    if (!GetMeshInstanceArgument(L))
    {
        PushNumber(L, 1.0f);
        return 1 + PushNumber(L, 0.0f);
    }
    const GFXMaterialOverride *record = GetOverrideArgument(L);
    PushNumber(L, record ? FromColorByte(record->shininess) : 0.0f);
    return 1 + PushNumber(L, record ? FromColorByte(record->shininessFactor) : 0.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialOpacityOverride(lua_State *L)
{
    // The last argument is what a script reads when there is no record: 1 for opacity and effect
    // intensity, 0 for the opacity threshold, each with a factor of 0.
    return PushOverrideValue(L, &GFXMaterialOverride::opacity, &GFXMaterialOverride::opacityFactor, 1.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialOpacityThresholdOverride(lua_State *L)
{
    return PushOverrideValue(L, &GFXMaterialOverride::opacityThreshold,
                             &GFXMaterialOverride::opacityThresholdFactor, 0.0f);
}
int AIScriptAPI::Shape::GetMeshSubsetMaterialEffectIntensityOverride(lua_State *L)
{
    return PushOverrideValue(L, &GFXMaterialOverride::effectIntensity,
                             &GFXMaterialOverride::effectIntensityFactor, 1.0f);
}

int AIScriptAPI::Shape::OverrideMeshMaterialEmissive(lua_State *L)
{
    return OverrideMeshColor(L, &GFXMeshInstance::OverrideEmissive);
}
int AIScriptAPI::Shape::OverrideMeshMaterialAmbient(lua_State *L)
{
    return OverrideMeshColor(L, &GFXMeshInstance::OverrideAmbient);
}
int AIScriptAPI::Shape::OverrideMeshMaterialDiffuse(lua_State *L)
{
    return OverrideMeshColor(L, &GFXMeshInstance::OverrideDiffuse);
}
int AIScriptAPI::Shape::OverrideMeshMaterialSpecular(lua_State *L)
{
    return OverrideMeshColor(L, &GFXMeshInstance::OverrideSpecular);
}

// In this group and the whole-mesh one below, the material field and the override method must name
// the same channel; a mismatch would compile and write one channel's sum into another.
int AIScriptAPI::Shape::SetMeshSubsetAdditionalEmissive(lua_State *L)
{
    return AddSubsetColor(L, &GFXMaterial::emissive, &GFXMeshInstance::OverrideEmissive);
}
int AIScriptAPI::Shape::SetMeshSubsetAdditionalAmbient(lua_State *L)
{
    return AddSubsetColor(L, &GFXMaterial::ambient, &GFXMeshInstance::OverrideAmbient);
}
int AIScriptAPI::Shape::SetMeshSubsetAdditionalDiffuse(lua_State *L)
{
    return AddSubsetColor(L, &GFXMaterial::diffuse, &GFXMeshInstance::OverrideDiffuse);
}
int AIScriptAPI::Shape::SetMeshAdditionalEmissive(lua_State *L)
{
    return AddMeshColor(L, &GFXMaterial::emissive, &GFXMeshInstance::OverrideEmissive);
}
int AIScriptAPI::Shape::SetMeshAdditionalAmbient(lua_State *L)
{
    return AddMeshColor(L, &GFXMaterial::ambient, &GFXMeshInstance::OverrideAmbient);
}
int AIScriptAPI::Shape::SetMeshAdditionalDiffuse(lua_State *L)
{
    return AddMeshColor(L, &GFXMaterial::diffuse, &GFXMeshInstance::OverrideDiffuse);
}
