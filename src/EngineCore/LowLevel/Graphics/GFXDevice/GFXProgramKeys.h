// The two program descriptors the draw paths fill before a programmable draw, and the bit
// layout that packs each into the 64-bit key naming its generated program.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// One byte per field; a byte nobody writes stays 0. The byte order is the key layout's
// (GFXProgramKeyLayout below), so fields are never reordered.
struct GFXVertexProgramDesc
{
    // Weights per vertex for skinning on the GPU, 0..4 (never set on GLES2).
    u8 skinWeights;
    // Lights lit per vertex: directional (indices 0..D-1), point lights with the normal
    // (the next P), point lights by distance only (the rest); 0..3 each.
    u8 dirLights;
    u8 pointLights;
    u8 flatPointLights;
    // How many of the first point lights of each kind use the squared falloff.
    u8 pointLightsSquaredFalloff;
    u8 flatPointLightsSquaredFalloff;
    u8 vertexColor;
    u8 vertexAlpha;
    // Lighting is left to the fragment program, which gets the eye-space normal.
    u8 perPixelLighting;
    u8 tangentFrame;
    // The first UV set of the stream is the lightmap's.
    u8 lightmapCoords;
    u8 distanceFog;
    u8 heightFog;
    // With both fogs: the terms combine by minimum (1) or maximum (0).
    u8 fogCombineMin;
    u8 texCoord1;
    u8 eyePosition;
    u8 normalOutput;
    u8 specular;
    // Per stage: 0 none, 1 sphere map, 2 object linear, 3 eye linear. Stages 4..7 are
    // kept by the stage set-up but are not part of the key.
    u8 texGen[8];
    // Per stage: a texture matrix applies (stages 4..7 not part of the key).
    u8 texMatrix[8];
};

struct GFXFragmentProgramDesc
{
    // Lights lit per pixel: directional 0..7, point lights with the normal 0..15, point
    // lights by distance only 0..15, and how many of each kind fall off squared.
    u8 ppDirLights;
    u8 ppPointLights;
    u8 ppFlatPointLights;
    u8 ppPointLightsSquaredFalloff;
    u8 ppFlatPointLightsSquaredFalloff;
    // 0 no texture, 1 base texture, 2..10 the effect-map modes; 11..63 act as 0.
    u8 effectMode;
    u8 litByVertexColor;
    u8 vertexAlphaModulate;
    u8 fog;
    u8 alphaTest;
    u8 specularMap;
    u8 normalMap;
    u8 normalMapTwoChannel;
    u8 lightmap;
    // Every per-pixel light term thresholded to 0 or 1.
    u8 stepLighting;
    u8 ppSpecular;
    u8 normalMapUsesBaseUV;
    u8 specularMapUsesBaseUV;
    u8 effectUsesBaseAlpha;
    // Blends toward the Fresnel colour; the set-up never writes the fourth.
    u8 fresnel[4];
    u8 effectOpacity;
    u8 normalMapStrength;
    u8 reserved[11];
    u8 baseProjective;
    u8 effectProjective;
    u8 baseRectangle;
    // Output alpha from the alpha parameter alone.
    u8 alphaFromParams;
};

static_assert(sizeof(GFXVertexProgramDesc) == 34, "the vertex descriptor is 34 bytes");
static_assert(sizeof(GFXFragmentProgramDesc) == 40, "the fragment descriptor is 40 bytes");

// Where each descriptor byte goes in its key: the byte is shifted left by `shift` and OR-ed
// in unmasked (a value wider than its field spills into the next one); `width` is the
// number of bits the program text generators read back. Bytes outside the key have width 0.
// Shader lists written by one run are compiled by another, so this layout is a stored
// contract.
struct GFXProgramKeyBits
{
    u8 shift;
    u8 width;
};

namespace GFXProgramKeyLayout
{
extern const GFXProgramKeyBits kVertex[sizeof(GFXVertexProgramDesc)];
extern const GFXProgramKeyBits kFragment[sizeof(GFXFragmentProgramDesc)];

// The key of a descriptor's bytes, ignoring the capability switch.
u64 PackVertex(const GFXVertexProgramDesc &desc);
u64 PackFragment(const GFXFragmentProgramDesc &desc);
// The fields a key holds, each read back at its width; bytes outside the key are 0.
GFXVertexProgramDesc UnpackVertex(u64 key);
GFXFragmentProgramDesc UnpackFragment(u64 key);
} // namespace GFXProgramKeyLayout
