// The generic program keys the compile sweep and its benchmark visit: every key field alone at
// each of its values, then seeded random combinations within the lit-geometry limits (at most
// six lights per pass, no GPU skinning, no rectangle textures: the GLES2 device asks for none).
#pragma once

#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramKeys.h"

namespace ProgramSweepKeys
{
// A small deterministic generator, so a seed names the same keys on every machine.
class Random
{
  public:
    explicit Random(u32 seed) : state(seed * 2654435761u + 1) {}
    u32 Below(u32 bound)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return bound ? state % bound : 0;
    }

  private:
    u32 state;
};

// Keys of descriptor bytes set alone to each value of their field; `skip` names bytes left out.
template <typename Desc>
void AddSingleFields(std::vector<u64> &keys, const GFXProgramKeyBits *layout, u64 (*pack)(const Desc &),
                     const std::vector<u32> &skip)
{
    for (u32 byte = 0; byte < sizeof(Desc); ++byte)
    {
        bool skipped = layout[byte].width == 0;
        for (u32 s : skip)
            skipped = skipped || s == byte;
        for (u32 value = 1; !skipped && value < (1u << layout[byte].width); ++value)
        {
            Desc desc = {};
            reinterpret_cast<u8 *>(&desc)[byte] = u8(value);
            keys.push_back(pack(desc));
        }
    }
}

// Splits at most `total` lights over three counts of at most `limit` each.
inline void SplitLights(Random &random, u32 total, u32 limit, u8 *a, u8 *b, u8 *c)
{
    u8 *counts[3] = {a, b, c};
    for (u8 *count : counts)
        *count = 0;
    const u32 lights = random.Below(total + 1);
    for (u32 i = 0; i < lights; ++i)
    {
        u8 *count = counts[random.Below(3)];
        if (*count < limit)
            ++*count;
    }
}

inline std::vector<u64> VertexKeys(u32 randomCount, u32 seed)
{
    std::vector<u64> keys = {0};
    // Byte 0 is skinWeights.
    AddSingleFields<GFXVertexProgramDesc>(keys, GFXProgramKeyLayout::kVertex, GFXProgramKeyLayout::PackVertex,
                                          {0});
    Random random(seed);
    for (u32 n = 0; n < randomCount; ++n)
    {
        GFXVertexProgramDesc d = {};
        SplitLights(random, 6, 3, &d.dirLights, &d.pointLights, &d.flatPointLights);
        d.pointLightsSquaredFalloff = u8(random.Below(d.pointLights + 1u));
        d.flatPointLightsSquaredFalloff = u8(random.Below(d.flatPointLights + 1u));
        u8 *flags[] = {&d.vertexColor,    &d.vertexAlpha, &d.perPixelLighting, &d.tangentFrame,
                       &d.lightmapCoords, &d.distanceFog, &d.heightFog,        &d.fogCombineMin,
                       &d.texCoord1,      &d.eyePosition, &d.normalOutput,     &d.specular};
        for (u8 *flag : flags)
            *flag = u8(random.Below(2));
        if (d.perPixelLighting)
            d.dirLights = d.pointLights = d.flatPointLights = d.pointLightsSquaredFalloff =
                d.flatPointLightsSquaredFalloff = 0;
        for (u32 i = 0; i < 4; ++i)
        {
            d.texGen[i] = u8(random.Below(4));
            d.texMatrix[i] = u8(random.Below(2));
        }
        keys.push_back(GFXProgramKeyLayout::PackVertex(d));
    }
    return keys;
}

inline std::vector<u64> FragmentKeys(u32 randomCount, u32 seed)
{
    std::vector<u64> keys = {0};
    // Byte 38 is baseRectangle.
    AddSingleFields<GFXFragmentProgramDesc>(keys, GFXProgramKeyLayout::kFragment,
                                            GFXProgramKeyLayout::PackFragment, {38});
    // The normal-map strength blend, whose mixed vec3 and vec4 operands the translation mends.
    GFXFragmentProgramDesc strength = {};
    strength.effectMode = strength.ppDirLights = strength.normalMap = strength.normalMapStrength = 1;
    keys.push_back(GFXProgramKeyLayout::PackFragment(strength));
    Random random(seed ^ 0x5A5A5A5Au);
    for (u32 n = 0; n < randomCount; ++n)
    {
        GFXFragmentProgramDesc d = {};
        SplitLights(random, 6, 6, &d.ppDirLights, &d.ppPointLights, &d.ppFlatPointLights);
        d.ppPointLightsSquaredFalloff = u8(random.Below(d.ppPointLights + 1u));
        d.ppFlatPointLightsSquaredFalloff = u8(random.Below(d.ppFlatPointLights + 1u));
        d.effectMode = u8(random.Below(11));
        u8 *flags[] = {&d.litByVertexColor,
                       &d.vertexAlphaModulate,
                       &d.fog,
                       &d.alphaTest,
                       &d.specularMap,
                       &d.normalMap,
                       &d.normalMapTwoChannel,
                       &d.lightmap,
                       &d.stepLighting,
                       &d.ppSpecular,
                       &d.normalMapUsesBaseUV,
                       &d.specularMapUsesBaseUV,
                       &d.effectUsesBaseAlpha,
                       &d.fresnel[0],
                       &d.fresnel[1],
                       &d.fresnel[2],
                       &d.effectOpacity,
                       &d.normalMapStrength,
                       &d.baseProjective,
                       &d.effectProjective,
                       &d.alphaFromParams};
        for (u8 *flag : flags)
            *flag = u8(random.Below(2));
        keys.push_back(GFXProgramKeyLayout::PackFragment(d));
    }
    return keys;
}
} // namespace ProgramSweepKeys
