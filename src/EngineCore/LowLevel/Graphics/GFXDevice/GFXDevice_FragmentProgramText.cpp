// GFXDevice: the generic fragment program text, written line by line from the fragment key
// in the assembly syntax that the GLSL translation reads.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramTextWriter.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

namespace
{
// Turns a packed 64-bit fragment key into the text of one fragment program, held in a single
// static buffer. DeriveInputs settles the choices once, then each stage appends its lines in the
// order the program runs: declarations, base and effect maps, normal, lighting, Fresnel and alpha,
// scale and fog. The stages meet in the registers they name: rOut0 carries the running colour,
// rTmp0 is scratch and rTmp2 sums the light, so a stage can read only what an earlier one declared
// and wrote. Texture units are handed out in the same order through nextUnit.
char gFragmentText[GFXDevice::kFragmentProgramTextCapacity];

// The key's fields plus the choices derived from them. Stages read effectMode from here and not
// from d, where it is still unclamped.
struct FragmentTextInputs
{
    GFXFragmentProgramDesc d;
    u32 effectMode;
    u32 dirCount;
    u32 pointCount;
    u32 otherCount;
    bool lit;
    bool usesFresnel;
    bool parallax;
    bool usesBaseUV;
    u32 baseUnit;
    // The unit (and coordinate set) of the next map to read.
    u32 nextUnit;
    const char *texBase;
    const char *texEffect;
    const char *target;
};

FragmentTextInputs DeriveInputs(u64 key)
{
    FragmentTextInputs in;
    const GFXFragmentProgramDesc &d = in.d = GFXProgramKeyLayout::UnpackFragment(key);
    // A mode above the last known one falls back to the untextured mode, so it can't land in the
    // default case of WriteBaseAndEffect.
    in.effectMode =
        d.effectMode <= GFXMaterial::kEffectLastKnown ? d.effectMode : u8(GFXMaterial::kEffectNoTexture);
    in.dirCount = d.ppDirLights;
    in.pointCount = d.ppPointLights;
    // Both kinds of point light share one index range: those below pointCount use the surface
    // normal, the flat ones follow. With 2 and 1 the count is 3, and index 2 is flat.
    in.otherCount = u32(d.ppPointLights) + d.ppFlatPointLights;
    in.lit = in.dirCount + in.otherCount > 0;
    in.usesFresnel = d.fresnel[0] || d.fresnel[1] || d.fresnel[2] || d.fresnel[3];
    in.parallax = in.effectMode == GFXMaterial::kEffectHeightOffset;
    // In these cases the base coordinates live in rBaseUV, so that maps sharing them read the
    // same, possibly displaced, values.
    in.usesBaseUV = d.lightmap || in.effectMode == GFXMaterial::kEffectDistort ||
                    in.effectMode == GFXMaterial::kEffectHeightOffset;
    // The lightmap occupies unit and set 0 when present and moves the base map to 1.
    in.baseUnit = d.lightmap ? 1 : 0;
    in.nextUnit = in.baseUnit;
    // TXP divides the coordinates by their fourth component, TEX does not.
    in.texBase = d.baseProjective ? "TXP" : "TEX";
    in.texEffect = d.effectProjective ? "TXP" : "TEX";
    in.target = d.baseRectangle ? "RECT" : "2D";
    return in;
}

// Declares what the later stages name, and also runs the instructions whose results several of
// them share. A condition here has to cover each later use of its register, or the text names
// something undeclared.
void WriteDeclarations(GFXProgramTextWriter &w, const FragmentTextInputs &in)
{
    const GFXFragmentProgramDesc &d = in.d;
    // Serves as the z axis in the Fresnel dot product and as the unperturbed normal that normal
    // map strength blends towards.
    if (in.usesFresnel || d.normalMapStrength)
        w.Line("PARAM  uFPConstant0 = { 0.0, 0.0, 1.0, 0.0 };");
    // x doubles values and is the Fresnel exponent, y halves, z is both the step lighting
    // threshold and the low end of the Fresnel alpha blend, w is one.
    w.Line("PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };");
    // The local parameters have fixed places: 0 alpha, 1 effect, 2 fog, 3 specular, 4 Fresnel, and
    // the lights from 5 on. Code that uploads them must use the same numbers.
    w.Line("PARAM  uFPAlphaParams  = program.local[0];");
    w.Line("PARAM  uFPEffectParams = program.local[1];");
    if (d.fog)
    {
        w.Line("ATTRIB vFogCoord = fragment.fogcoord;");
        w.Line("PARAM uFPFogParams = program.local[2];");
    }
    w.Line("TEMP rOut0;");
    w.Line("TEMP rTmp0;");
    if (in.usesBaseUV)
        w.Line("TEMP rBaseUV;");
    w.Line("ATTRIB vColor = fragment.color;");
    if (in.parallax || in.otherCount > 0)
    {
        w.Line("ATTRIB vEyePos = fragment.texcoord[7];");
        // Only the half vector of a point light with specular reads the normalized position.
        if (in.pointCount > 0 && d.ppSpecular)
        {
            w.Line("TEMP rNormalizedEyePos;");
            w.Line("NRM rNormalizedEyePos.xyz, vEyePos.xyz;");
        }
    }
    // The same condition as tangentFrame in WriteNormal, which declares vNormal itself when this
    // block is skipped. The frame is built this early because the parallax read needs it before
    // WriteNormal runs.
    if (d.normalMap || in.parallax)
    {
        w.Line("TEMP   rNormal;");
        w.Line("TEMP   rBitangent;");
        w.Line("TEMP   rTangent;");
        w.Line("ATTRIB vNormal    = fragment.texcoord[4];");
        w.Line("ATTRIB vTangent   = fragment.texcoord[6];");
        w.Line("NRM rNormal.xyz,    vNormal.xyz;");
        w.Line("NRM rTangent.xyz,   vTangent.xyz;");
        w.Line("XPD rBitangent, rTangent, rNormal;");
    }
    if (in.dirCount + in.pointCount > 0)
        w.Line("TEMP   rHalf;");
    if (d.lightmap)
    {
        w.Line("TEMP rLightMap;");
        w.LineF("TEX  rLightMap, fragment.texcoord[%d], texture[%d], 2D;", 0, 0);
    }
    // Burst and overlay colours are blended in after lighting, which overwrites rTmp0, so each
    // needs a register of its own.
    if (in.effectMode == GFXMaterial::kEffectBurst)
        w.Line("TEMP rBurstMap;");
    if (in.effectMode == GFXMaterial::kEffectOverlay)
        w.Line("TEMP rOverlayMap;");
}

// movLine is a format string with one place for the coordinate set. It is written only when
// rBaseUV is in use.
void WriteBaseRead(GFXProgramTextWriter &w, const FragmentTextInputs &in, const char *movLine)
{
    if (in.usesBaseUV)
    {
        w.LineF(movLine, in.baseUnit);
        w.LineF("%s  rOut0, rBaseUV, texture[%u], %s;", in.texBase, in.baseUnit, in.target);
    }
    else
        w.LineF("%s  rOut0, fragment.texcoord[%u], texture[%u], %s;", in.texBase, in.baseUnit, in.baseUnit,
                in.target);
}

// An effect-map read on unit E from set E.
void WriteEffectRead(GFXProgramTextWriter &w, const FragmentTextInputs &in, const char *destination, u32 unit)
{
    w.LineF("%s  %s, fragment.texcoord[%u], texture[%u], 2D;", in.texEffect, destination, unit, unit);
}

// Leaves the base colour, combined with the effect where that happens before lighting, in rOut0
// and the first free unit in nextUnit. With a lightmap the base is on unit 1, the effect on 2 and
// the next map on 3; without one they are 0, 1 and 2.
void WriteBaseAndEffect(GFXProgramTextWriter &w, FragmentTextInputs &in)
{
    const GFXFragmentProgramDesc &d = in.d;
    const char *mov = "MOV rBaseUV, fragment.texcoord[%u];";
    const u32 e = in.baseUnit + 1;
    in.nextUnit = e + 1;
    switch (in.effectMode)
    {
    case 0:
        // No base map is read, but a normal or specular map may still ask for the base
        // coordinates.
        if (in.usesBaseUV)
            w.LineF(mov, in.baseUnit);
        w.Line("MOV rOut0, uFPConstant1.w;");
        // No unit was used, so the next map starts at the base unit.
        in.nextUnit = in.baseUnit;
        break;
    case 1:
        WriteBaseRead(w, in, mov);
        in.nextUnit = e;
        break;
    // Multiplies by the effect after fading it towards white. With base alpha 0.25, an effect
    // value of 0.2 becomes 0.25 * 0.2 + 0.75 = 0.8. The opacity fade then works on that result.
    case 2:
        WriteBaseRead(w, in, mov);
        WriteEffectRead(w, in, "rTmp0.rgb", e);
        if (d.effectUsesBaseAlpha)
            w.Line("LRP rTmp0.rgb, rOut0.w, rTmp0, uFPConstant1.wwww;");
        if (d.effectOpacity)
            w.Line("LRP rTmp0.rgb, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;");
        w.Line("MUL  rOut0.rgb, rOut0, rTmp0;");
        break;
    // Vertex alpha picks between the two maps: 1 keeps the base, 0 shows the effect. The flags
    // first pull the effect towards the base, which weakens the change.
    case 3:
        WriteBaseRead(w, in, mov);
        WriteEffectRead(w, in, "rTmp0.rgb", e);
        if (d.effectUsesBaseAlpha)
            w.Line("LRP rTmp0.rgb, rOut0.w, rTmp0, rOut0;");
        if (d.effectOpacity)
            w.Line("LRP rTmp0.rgb, uFPEffectParams.x, rTmp0, rOut0;");
        w.Line("LRP  rOut0.rgb, vColor.a, rOut0, rTmp0;");
        break;
    // The effect's own alpha is the blend weight, so all four channels are read and the flags
    // scale only that alpha.
    case 4:
        WriteBaseRead(w, in, mov);
        WriteEffectRead(w, in, "rTmp0", e);
        if (d.effectUsesBaseAlpha)
            w.Line("MUL rTmp0.a, rOut0.w, rTmp0.w;");
        if (d.effectOpacity)
            w.Line("MUL rTmp0.a, uFPEffectParams.x, rTmp0.w;");
        w.Line("LRP  rOut0.rgb, rTmp0.a, rTmp0, rOut0;");
        break;
    case 5:
        // The distortion map comes first, on the base unit.
        WriteEffectRead(w, in, "rOut0", in.baseUnit);
        // Gives red minus green in x and its negative in y: 0.75 and 0.25 become 0.5 and -0.5. z
        // and w cancel to 0, so the next line keeps those of the coordinate set, which a
        // projective read needs.
        w.Line("ADD  rBaseUV, rOut0.xyzw, -rOut0.yxzw;");
        w.LineF("MAD  rBaseUV, rBaseUV, uFPEffectParams.xyzz, fragment.texcoord[%u];", e);
        w.LineF("%s  rOut0, rBaseUV, texture[%u], %s;", in.texBase, e, in.target);
        break;
    case 6:
        WriteBaseRead(w, in, mov);
        WriteEffectRead(w, in, "rTmp0.rgb", e);
        // Opacity is folded into the base alpha before it weighs the effect. Overwriting that
        // alpha is harmless here, since WriteFresnelAndAlpha replaces it when effectUsesBaseAlpha
        // is set.
        if (d.effectUsesBaseAlpha)
        {
            if (d.effectOpacity)
                w.Line("MUL rOut0.a, rOut0.w, uFPEffectParams.x;");
            w.Line("MAD rOut0.rgb, rOut0.w, rTmp0, rOut0;");
        }
        else
            w.Line(d.effectOpacity ? "MAD rOut0.rgb, rTmp0, uFPEffectParams.x, rOut0;"
                                   : "ADD rOut0.rgb, rTmp0, rOut0;");
        break;
    // Only reads the map. WriteFresnelAndAlpha adds it after lighting, so the lights don't darken
    // it.
    case 7:
        WriteBaseRead(w, in, "MOV  rBaseUV, fragment.texcoord[%u];");
        WriteEffectRead(w, in, "rBurstMap", e);
        break;
    // The effect acts as an alpha mask, faded towards 1 by the flags; the colour stays as read.
    case 8:
        WriteBaseRead(w, in, mov);
        WriteEffectRead(w, in, "rTmp0.a", e);
        if (d.effectUsesBaseAlpha)
            w.Line("LRP rTmp0.a, rOut0.w, rTmp0, uFPConstant1.wwww;");
        if (d.effectOpacity)
            w.Line("LRP rTmp0.a, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;");
        w.Line("MUL  rOut0.a, rOut0.w, rTmp0.w;");
        break;
    case 9:
        WriteBaseRead(w, in, mov);
        WriteEffectRead(w, in, "rOverlayMap", e);
        // This alpha later weighs the lit colour against the overlay in WriteScaleAndFog.
        w.Line("MUL rOut0.a, rOut0.w, rOverlayMap.w;");
        break;
    default: // 10: parallax through the height map on the base unit
        // Turns the eye vector into the tangent frame, so its x and y can slide the texture
        // coordinates.
        w.Line("DP3 rTmp0.x, rTangent,  -vEyePos;");
        w.Line("DP3 rTmp0.y, rBitangent, vEyePos;");
        w.Line("DP3 rTmp0.z, rNormal,    vEyePos;");
        w.Line("NRM rTmp0.xyz, rTmp0.xyz;");
        WriteEffectRead(w, in, "rOut0", in.baseUnit);
        // The bias goes into z alone because the next line still needs the height in red. With x =
        // 0.04 and y = -0.04 a height of 0.5 gives 0.02 - 0.02 = 0, so mid height doesn't shift
        // the read.
        w.Line("MUL rOut0.z, uFPEffectParams.y, uFPConstant1.y;");
        w.Line("MAD rOut0, rOut0.r, uFPEffectParams.x, rOut0.z;");
        w.LineF("MAD rBaseUV, rOut0, rTmp0, fragment.texcoord[%u];", e);
        w.LineF("%s  rOut0, rBaseUV, texture[%u], %s;", in.texBase, e, in.target);
        break;
    }
}

// A map read on unit `unit`: its own coordinate set, or the base coordinates when the map's
// use-base-UV flag is set.
void WriteMapRead(GFXProgramTextWriter &w, const FragmentTextInputs &in, const char *destination, u32 unit,
                  bool usesBaseCoordinates)
{
    // Own coordinates use a plain TEX. Shared base coordinates use the base map's opcode, because
    // they need the same projective divide.
    if (!usesBaseCoordinates)
        w.LineF("TEX %s, fragment.texcoord[%u], texture[%u], 2D;", destination, unit, unit);
    else if (in.usesBaseUV)
        w.LineF("%s %s, rBaseUV, texture[%u], 2D;", in.texBase, destination, unit);
    else
        w.LineF("%s %s, fragment.texcoord[%u], texture[%u], 2D;", in.texBase, destination, in.baseUnit, unit);
}

// Leaves a unit-length normal in rEyeSpaceNormal, and the Fresnel term when it is used. It must
// run before WriteLighting, which takes its specular map from the unit reached here.
void WriteNormal(GFXProgramTextWriter &w, FragmentTextInputs &in)
{
    const GFXFragmentProgramDesc &d = in.d;
    const bool tangentFrame = d.normalMap || in.parallax;
    w.Line("TEMP rEyeSpaceNormal;");
    if (d.normalMap && in.dirCount + in.pointCount > 0)
    {
        if (d.normalMapTwoChannel)
        {
            w.Line("TEMP rNormalMapHD;");
            WriteMapRead(w, in, "rNormalMapHD", in.nextUnit, d.normalMapUsesBaseUV);
            // x comes from alpha and y from green, each expanded from 0..1 to -1..1. Alpha 0.8 and
            // green 0.5 give 0.6 and 0.
            w.Line("MAD rEyeSpaceNormal, rNormalMapHD.wyzz, uFPConstant1.x, -uFPConstant1.w;");
            // Rebuilds z as the square root of 1 - x * x - y * y, the root being taken as RSQ
            // followed by RCP. For 0.6 and 0 this is 0.64, then 1.25, then 0.8.
            w.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.x, rEyeSpaceNormal.x, uFPConstant1.w;");
            w.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.y, rEyeSpaceNormal.y, rEyeSpaceNormal.z;");
            w.Line("RSQ rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
            w.Line("RCP rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
        }
        else
        {
            w.Line("TEMP rNormalMap;");
            WriteMapRead(w, in, "rNormalMap", in.nextUnit, d.normalMapUsesBaseUV);
            w.Line("MAD rEyeSpaceNormal, rNormalMap, uFPConstant1.x, -uFPConstant1.w;");
        }
        // Strength 0 gives the unperturbed normal and 1 the full map.
        if (d.normalMapStrength)
            w.Line("LRP rEyeSpaceNormal, uFPEffectParams.w, rEyeSpaceNormal, uFPConstant0;");
        // Advanced only where the map is read, so a specular map takes this unit instead when no
        // normal map was sampled.
        ++in.nextUnit;
    }
    else
    {
        if (!tangentFrame)
            w.Line("ATTRIB vNormal = fragment.texcoord[4];");
        w.Line("MOV rEyeSpaceNormal, vNormal;");
    }
    if (tangentFrame)
    {
        // Sums the three frame axes weighted by the normal's components: z along rNormal, y along
        // rBitangent, x along rTangent.
        w.Line("MUL rTmp0.xyz, rNormal, rEyeSpaceNormal.z;");
        w.Line("MAD rTmp0.xyz, rBitangent, rEyeSpaceNormal.y, rTmp0;");
        w.Line("MAD rEyeSpaceNormal.xyz, rTangent, rEyeSpaceNormal.x, rTmp0;");
    }
    w.Line("NRM rEyeSpaceNormal.xyz, rEyeSpaceNormal.xyz;");
    if (in.usesFresnel)
    {
        w.Line("TEMP rFresnelTerm;");
        // The term is (1 - z) squared, with the viewer taken to lie along z: 0 when facing it,
        // 0.25 at z = 0.5 and 1 at the edge. The saturate makes normals turned away count as edge.
        w.Line("DP3_SAT rFresnelTerm.x, rEyeSpaceNormal, uFPConstant0;");
        w.Line("SUB rFresnelTerm.x, uFPConstant1.w, rFresnelTerm.x;");
        w.Line("POW rFresnelTerm.x, rFresnelTerm.x, uFPConstant1.x;");
    }
}

// Expects the specular amount in rTmp0.z and the diffuse colour in rTmp1, and adds both to rTmp2.
// It overwrites its inputs, so it must be the last step of a light.
void WriteSpecularSum(GFXProgramTextWriter &w, const GFXFragmentProgramDesc &d)
{
    if (!d.specularMap)
    {
        w.Line("MAD     rTmp0.rgb, rTmp0.z, uFPSpecular, rTmp1;");
        w.Line("ADD     rTmp2.rgb, rTmp0, rTmp2;");
    }
    else
    {
        // Diffuse is added first because rTmp1 is then reused for the specular colour tinted by
        // the map.
        w.Line("ADD_SAT rTmp2.rgb, rTmp1, rTmp2;");
        w.Line("MUL     rTmp1.rgb, rSpecularMap, uFPSpecular;");
        w.Line("MAD     rTmp2.rgb, rTmp0.z, rTmp1, rTmp2;");
    }
}

// Each directional light has three parameters: light 0 uses 5, 6 and 7, light 1 uses 8, 9 and 10.
// The half vector's place stays reserved without specular, so the numbering doesn't shift.
void WriteDirectionalLight(GFXProgramTextWriter &w, const GFXFragmentProgramDesc &d, u32 i)
{
    w.LineF("PARAM  uFPLight%uDir  = program.local[%u];", i, 5 + 3 * i);
    if (d.ppSpecular)
    {
        w.LineF("PARAM  uFPLight%uHalf = program.local[%u];", i, 6 + 3 * i);
        w.LineF("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight%uDir;", i);
        w.LineF("DP3_SAT rTmp0.z, rEyeSpaceNormal, uFPLight%uHalf;", i);
        w.Line("POW     rTmp0.z, rTmp0.z, uFPSpecular.w;");
    }
    else
        w.LineF("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight%uDir;", i);
    // Step lighting turns a smooth amount into 1 from 0.01 up and 0 below, which gives a hard
    // edge.
    if (d.stepLighting)
    {
        w.Line("SGE rTmp0.y, rTmp0.y, uFPConstant1.z;");
        if (d.ppSpecular)
            w.Line("SGE rTmp0.z, rTmp0.z, uFPConstant1.z;");
    }
    w.LineF("PARAM  uFPLight%uColor = program.local[%u];", i, 7 + 3 * i);
    w.LineF("MUL rTmp1, uFPLight%uColor, rTmp0.y;", i);
    if (d.ppSpecular)
        WriteSpecularSum(w, d);
    else
        w.Line("ADD rTmp2.rgb, rTmp1, rTmp2;");
}

void WritePointLight(GFXProgramTextWriter &w, const FragmentTextInputs &in, u32 j)
{
    const GFXFragmentProgramDesc &d = in.d;
    // Point lights carry on the numbering after the directional ones, with two parameters each.
    // With 2 directional lights, j = 1 becomes light 3, its position in 6 + 5 + 2 = 13 and its
    // colour in 14.
    const u32 k = in.dirCount + j, local = 3 * in.dirCount + 5 + 2 * j;
    const bool withNormal = j < in.pointCount;
    // Within each group the lights with squared falloff must come first. With 2 normal lights and
    // 1 flat squared one, j = 2 is squared and j = 3 is not.
    const bool squared = withNormal ? j < d.ppPointLightsSquaredFalloff
                                    : j < in.pointCount + d.ppFlatPointLightsSquaredFalloff;
    w.LineF("PARAM  uFPLight%uPos  = program.local[%u];", k, local);
    w.LineF("SUB rTmp4.xyz,   uFPLight%uPos, vEyePos;", k);
    w.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
    // w holds the inverse distance, used to normalize the direction, until the RCP below turns it
    // back into the distance for the falloff.
    w.Line("RSQ rTmp4.w, rTmp4.w;");
    if (withNormal)
    {
        w.Line("MUL rTmp1, rTmp4, rTmp4.w;");
        if (!d.ppSpecular)
            w.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;");
        else
        {
            // The eye is the origin of this space, so subtracting the normalized position adds the
            // direction to the viewer.
            w.Line("SUB rHalf, rTmp1, rNormalizedEyePos;");
            w.Line("NRM rHalf.xyz, rHalf.xyz;");
            w.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;");
            w.Line("DP3_SAT rTmp0.z, rEyeSpaceNormal, rHalf;");
            w.Line("POW     rTmp0.z, rTmp0.z, uFPSpecular.w;");
        }
    }
    w.Line("RCP rTmp4.w, rTmp4.w;");
    if (squared)
    {
        // The position's w acts as the inverse range. At distance 5 with w = 0.1 the result is 0.5
        // squared, 0.25. The floor is applied before squaring, since a negative value beyond the
        // range would square to a positive one.
        w.LineF("MAD rTmp4.w, -rTmp4.w, uFPLight%uPos.w, uFPConstant1.w;", k);
        w.Line("MAX rTmp4.w, rTmp4.w, uFPAlphaParams.z;");
        w.Line("MUL rTmp4.w, rTmp4.w, rTmp4.w;");
    }
    else
    {
        // The other falloff is 1 minus the squared ratio: the same distance gives 1 - 0.25 = 0.75.
        // The saturate makes it end at 0 beyond the range.
        w.LineF("MUL_SAT rTmp4.w, rTmp4.w, uFPLight%uPos.w;", k);
        w.Line("MAD rTmp4.w, -rTmp4.w, rTmp4.w, uFPConstant1.w;");
    }
    // A light with a normal scales its diffuse and specular amounts together; a flat one uses the
    // falloff itself as its amount.
    w.Line(withNormal ? "MUL rTmp0, rTmp0, rTmp4.w;" : "MOV rTmp0.y, rTmp4.w;");
    // Comes after the falloff, so the threshold also cuts the light off by distance.
    if (d.stepLighting)
    {
        w.Line("SGE rTmp0.y, rTmp0.y, uFPConstant1.z;");
        if (d.ppSpecular && withNormal)
            w.Line("SGE rTmp0.z, rTmp0.z, uFPConstant1.z;");
    }
    w.LineF("PARAM  uFPLight%uColor = program.local[%u];", k, local + 1);
    w.LineF("MUL rTmp1, uFPLight%uColor, rTmp0.y;", k);
    if (withNormal && d.ppSpecular)
        WriteSpecularSum(w, d);
    else
        w.Line("ADD rTmp2.rgb, rTmp1, rTmp2;");
}

void WriteLighting(GFXProgramTextWriter &w, const FragmentTextInputs &in)
{
    const GFXFragmentProgramDesc &d = in.d;
    // Without per-pixel lights only vertex colour and lightmap count: their saturated sum when
    // both are set, or the one that is. With neither, rOut0 keeps the unlit colour.
    if (!in.lit)
    {
        if (d.litByVertexColor && !d.lightmap)
            w.Line("MUL rOut0.rgb, rOut0, vColor;");
        else if (d.litByVertexColor)
        {
            w.Line("ADD_SAT rTmp0.rgb, vColor, rLightMap;");
            w.Line("MUL rOut0.rgb, rOut0, rTmp0;");
        }
        else if (d.lightmap)
            w.Line("MUL rOut0.rgb, rOut0, rLightMap;");
        return;
    }
    w.Line("TEMP   rTmp1;");
    w.Line("TEMP   rTmp2;");
    if (d.ppSpecular)
        w.Line("PARAM  uFPSpecular  = program.local[3];");
    if (in.otherCount > 0)
        w.Line("TEMP   rTmp4;");
    if (d.specularMap)
    {
        w.Line("TEMP rSpecularMap;");
        WriteMapRead(w, in, "rSpecularMap", in.nextUnit, d.specularMapUsesBaseUV);
    }
    // Starts the sum that each light adds to, so it has to precede both loops.
    w.Line(d.litByVertexColor ? "MOV rTmp2.rgb, vColor;" : "MOV rTmp2.rgb, uFPAlphaParams.z;");
    for (u32 i = 0; i < in.dirCount; ++i)
        WriteDirectionalLight(w, d, i);
    for (u32 j = 0; j < in.otherCount; ++j)
        WritePointLight(w, in, j);
    if (d.lightmap)
        w.Line("ADD rTmp2.rgb, rTmp2, rLightMap;");
    // Caps the light at 1 before it scales the base: a sum of 1.5 counts as 1. WriteScaleAndFog
    // doubles the product later.
    w.Line("MIN     rTmp2.rgb, rTmp2, uFPConstant1.w;");
    w.Line("MUL_SAT rOut0.rgb, rOut0, rTmp2;");
}

void WriteFresnelAndAlpha(GFXProgramTextWriter &w, const FragmentTextInputs &in)
{
    const GFXFragmentProgramDesc &d = in.d;
    // Relies on WriteNormal having written rFresnelTerm, which the caller ensures by testing the
    // same flag.
    if (in.usesFresnel)
    {
        w.Line("PARAM uFPFresnel = program.local[4];");
        w.Line("MUL rTmp0.x, rFresnelTerm.x, uFPFresnel.w;");
        w.Line("LRP rOut0.rgb, rTmp0.x, uFPFresnel, rOut0;");
    }
    // The alpha from the alpha parameter, raised or lowered by the Fresnel term.
    const char *parameterAlpha =
        d.fresnel[2]   ? "LRP rOut0.a, rFresnelTerm.x, uFPConstant1.z, uFPAlphaParams.a;"
        : d.fresnel[0] ? "LRP rOut0.a, rFresnelTerm.x, uFPAlphaParams.a, uFPConstant1.z;"
                       : "MOV rOut0.a, uFPAlphaParams.a;";
    // Cleared when the burst branch has already chosen the final alpha, so the general rule below
    // doesn't apply a second one.
    bool alphaRule = true;
    if (in.effectMode == GFXMaterial::kEffectBurst && d.effectUsesBaseAlpha)
    {
        if (d.effectOpacity)
            w.Line("MUL rOut0.a, rOut0.w, uFPEffectParams.x;");
        // Reads the base alpha as the burst's weight, so it must come before the line that
        // replaces that alpha.
        w.Line("MAD_SAT rOut0.rgb, rOut0.w, rBurstMap, rOut0;");
        w.Line(parameterAlpha);
        alphaRule = false;
    }
    else if (in.effectMode == GFXMaterial::kEffectBurst)
        w.Line(d.effectOpacity ? "MAD_SAT rOut0.rgb, uFPEffectParams.x, rBurstMap, rOut0;"
                               : "ADD_SAT rOut0.rgb, rBurstMap, rOut0;");
    // A base alpha already spent on the effect, or one the key rejects, gives way to the
    // parameter. Otherwise the two are multiplied below.
    if (alphaRule && (d.effectUsesBaseAlpha || d.alphaFromParams))
        w.Line(parameterAlpha);
    else if (alphaRule)
    {
        w.Line("MUL rOut0.a, rOut0.a, uFPAlphaParams.a;");
        // With alpha 0.8 and a Fresnel term of 0.25, flag 2 gives 0.0025 + 0.6 = 0.6025, fading
        // the edge, and flag 0 gives 0.2 + 0.0075 = 0.2075, fading the centre. Flag 2 wins when
        // both are set.
        if (d.fresnel[2])
            w.Line("LRP rOut0.a, rFresnelTerm.x, uFPConstant1.z, rOut0.a;");
        else if (d.fresnel[0])
            w.Line("LRP rOut0.a, rFresnelTerm.x, rOut0.a, uFPConstant1.z;");
    }
    if (d.vertexAlphaModulate)
        w.Line("MUL rOut0.a, rOut0.a, vColor.a;");
    // Placed after the alpha changes so the test sees the final value; the last stage touches only
    // rgb.
    if (d.alphaTest)
        w.Line("DSC rOut0.a, uFPAlphaParams.x;");
}

void WriteScaleAndFog(GFXProgramTextWriter &w, const FragmentTextInputs &in)
{
    const bool fog = in.d.fog != 0;
    if (in.effectMode != GFXMaterial::kEffectOverlay && !fog)
        w.Line("MUL rOut0.rgb, rOut0, uFPConstant1.x;");
    else if (in.effectMode != GFXMaterial::kEffectOverlay)
    {
        // Saturated before fog is mixed in: 0.8 doubled is 1.6, and the excess would otherwise
        // shine through the fog.
        w.Line("MUL_SAT rOut0.rgb, rOut0, uFPConstant1.x;");
        w.Line("MUL     rTmp0.x, vFogCoord.x, uFPFogParams.w;");
        // The colour's share is 2 to the power of minus the scaled fog coordinate: 1 at 0, a half
        // at 1, a quarter at 2.
        w.Line("EX2     rTmp0.x, -rTmp0.x;");
        w.Line("LRP     rOut0.rgb, rTmp0.x, rOut0, uFPFogParams;");
    }
    else
    {
        // The overlay goes in after the doubling, so its own colour isn't doubled, and before the
        // fog, so both are fogged alike.
        w.Line("MUL_SAT rOut0.rgb, rOut0, uFPConstant1.x;");
        if (!fog)
            w.Line("LRP  rOut0.rgb, rOut0.a, rOut0, rOverlayMap;");
        else
        {
            w.Line("LRP rOut0.rgb, rOut0.a, rOut0, rOverlayMap;");
            w.Line("MUL rTmp0.x, vFogCoord.x, uFPFogParams.w;");
            w.Line("EX2 rTmp0.x, -rTmp0.x;");
            w.Line("LRP rOut0.rgb, rTmp0.x, rOut0, uFPFogParams;");
        }
    }
    w.Line("MOV result.color, rOut0;");
}
} // namespace

// The returned text lives in the shared buffer and the next call overwrites it, so a caller must
// use or copy it first.
const char *GFXDevice::BuildGenericFragmentProgramText(u64 fragmentKey)
{
    FragmentTextInputs in = DeriveInputs(fragmentKey);
    GFXProgramTextWriter w(gFragmentText, sizeof(gFragmentText));
    // The header must be the very first text, with the option ahead of any declaration or
    // instruction.
    w.Line("!!ARBfp1.0");
    w.Line("OPTION ARB_precision_hint_fastest;");
    WriteDeclarations(w, in);
    WriteBaseAndEffect(w, in);
    // Nothing later reads the normal when there is neither light nor Fresnel term, so its
    // instructions are left out.
    if (in.usesFresnel || in.parallax || in.lit)
        WriteNormal(w, in);
    WriteLighting(w, in);
    WriteFresnelAndAlpha(w, in);
    WriteScaleAndFog(w, in);
    w.Append("END");
    return gFragmentText;
}
