// GFXDevice: the per-draw material overrides (colour blending toward an override, the map
// overrides with their references, clearing them all) and the reset that ends every draw.
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_LitGeometry.h"

namespace
{
// A slot owns one reference to the map it holds, so a swap releases the old map and adds a
// reference to the new one.
void ReplaceMap(GFXMapSlot &slot, RefCounted *map, u8 kind)
{
    // Setting the map already held must not reach the Release below, which could drop its last
    // reference.
    if (slot.object == map)
        return;
    if (slot.object)
        slot.object->Release();
    slot.object = map;
    slot.kind = kind;
    if (map)
        map->AddRef();
}
} // namespace

void GFXDevice::LerpColorOverride(u32 &color, u32 override, f32 factor)
{
    // Written as a negated comparison so that a NaN factor also leaves the colour as it is.
    if (!(factor >= 1e-6f))
        return;
    if (factor > 0.999999f)
    {
        color = override;
        return;
    }
    // The factor in 1/255 steps, truncated; SaturateToUInt keeps it defined for any float.
    const s32 k = Math::ToUnitByte(factor);
    u32 result = 0;
    for (u32 shift = 0; shift < 32; shift += 8)
    {
        // The blend is signed because o - c can be negative: with c 200, o 100 and k 127, -12700 /
        // 255 truncates to -49 and the byte becomes 151.
        const s32 c = s32((color >> shift) & 0xFF), o = s32((override >> shift) & 0xFF);
        result |= u32(c + (o - c) * k / 255) << shift;
    }
    color = result;
}

void GFXDevice::SetEffectMap0Override(RefCounted *map, u8 kind)
{
    ReplaceMap(effectMaps[0], map, kind);
}

void GFXDevice::SetEffectMap1Override(RefCounted *map, u8 kind)
{
    ReplaceMap(effectMaps[1], map, kind);
}

void ResetMaterialOverrides(GFXDevice *device)
{
    if (!device)
        return;
    // Emptying goes through ReplaceMap so that the reference to a held map is given back.
    for (GFXMapSlot &slot : device->effectMaps)
        ReplaceMap(slot, nullptr, kMapTypeUnknown);
    device->overrides = GFXMaterialOverrides();
}

void GFXDevice::ResetDrawState()
{
    // Without a current state the device's own descriptors and flags are still cleared.
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (useVertexPrograms)
    {
        if (state)
            state->vertexProgram = 0;
        vertexProgramDesc = {};
    }
    if (useFragmentPrograms)
    {
        if (state)
            state->fragmentProgram = 0;
        fragmentProgramDesc = {};
    }
    if (state)
        state->Set(&GFXRenderStates::colorVertexEnable, 0u);
    drawIsSkinned = 0;
    gpuSkinning = 0;
    nonUnitScale = 0;
    colorStreamBound = 0;
    translucent = 0;
    textureAlpha = 0;
    finalOpacity = 0.0f;
}
