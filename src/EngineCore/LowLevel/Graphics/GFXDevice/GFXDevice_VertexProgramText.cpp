// GFXDevice: the generic vertex program text, written line by line from the vertex key in
// the assembly syntax that the GLSL translation reads.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramTextWriter.h"

namespace
{
// Large enough for the longest text any key gives (nine lights, four-weight skinning and
// every switch on stay near 12,300 bytes).
char gVertexText[GFXDevice::kVertexProgramTextCapacity];

// What the sections below decide on, derived once from the key.
struct VertexTextInputs
{
    GFXVertexProgramDesc d;
    // Limited to four, the number of components in the weight and matrix attributes.
    u32 weights;
    u32 lightCount;
    bool vertexLit;
    bool needsNormal;
    bool needsEyePos;
    bool fogOn;
    u32 stageCount;
    // Vertex uniform vectors left for the skinning palette.
    s64 budget;
};

VertexTextInputs DeriveInputs(u64 key, u32 maxTextureUnits, u32 maxVertexUniforms)
{
    VertexTextInputs in;
    const GFXVertexProgramDesc &d = in.d = GFXProgramKeyLayout::UnpackVertex(key);
    in.weights = d.skinWeights > 4 ? 4 : d.skinWeights;
    // Lights are numbered in this order: directional, point, then flat point. The parameter names
    // and the light code rely on it.
    in.lightCount = u32(d.dirLights) + d.pointLights + d.flatPointLights;
    // Lights computed per pixel add no colour terms or light parameters here, though they still
    // need the normal.
    in.vertexLit = in.lightCount > 0 && !d.perPixelLighting;
    bool sphereMap = false, eyeGen = false;
    for (u32 i = 0; i < 4; ++i)
    {
        // Mode 1 reflects the eye vector about the normal and needs both; mode 3 needs just the
        // eye position; mode 2 works from the object position.
        sphereMap = sphereMap || d.texGen[i] == 1;
        eyeGen = eyeGen || d.texGen[i] == 1 || d.texGen[i] == 3;
    }
    // Flat point lights are missing from this test because their contribution ignores the normal.
    in.needsNormal = d.perPixelLighting || d.dirLights + d.pointLights > 0 || sphereMap || d.normalOutput;
    in.needsEyePos = d.tangentFrame || d.pointLights > 0 || d.eyePosition || d.flatPointLights > 0 || eyeGen;
    in.fogOn = d.distanceFog || d.heightFog;
    in.stageCount = maxTextureUnits < 4 ? maxTextureUnits : 4;
    // Signed, because the writers subtract without checking and may take it below zero. Without
    // skinning it starts at 0 and its value is not used.
    in.budget = in.weights > 0 ? s64(maxVertexUniforms) : 0;
    return in;
}

void WriteAttributes(GFXProgramTextWriter &w, const VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    w.Line("ATTRIB aPosition = vertex.position;");
    w.Line("ATTRIB aNormal = vertex.normal;");
    // Lightmap coordinates occupy the first set when present, which moves the ordinary sets up by
    // one.
    if (d.lightmapCoords)
    {
        w.Line("ATTRIB aTexCoord0 = vertex.texcoord[1];");
        w.Line("ATTRIB aLmpCoord = vertex.texcoord[0];");
    }
    else
        w.Line("ATTRIB aTexCoord0 = vertex.texcoord[0];");
    if (d.texCoord1)
        w.Line(d.lightmapCoords ? "ATTRIB aTexCoord1 = vertex.texcoord[2];"
                                : "ATTRIB aTexCoord1 = vertex.texcoord[1];");
    if (d.vertexColor || d.vertexAlpha)
        w.Line("ATTRIB aColor = vertex.color;");
    if (in.weights > 0)
    {
        // These attribute numbers must agree with the slots the vertex streams are bound to.
        w.Line("ATTRIB aWeight = vertex.attrib[1];");
        w.Line("ATTRIB aMatrix = vertex.attrib[5];");
    }
    if (d.tangentFrame)
        w.Line("ATTRIB aTangent = vertex.attrib[6];");
}

void WriteStageParameters(GFXProgramTextWriter &w, VertexTextInputs &in, u32 i)
{
    // Each PARAM row written costs one uniform vector. A row added without lowering the budget
    // would let the skinning palette claim too many.
    const GFXVertexProgramDesc &d = in.d;
    if (d.texGen[i] == 2)
    {
        w.LineF("PARAM uVPTexGen%uRow0 = state.texgen[%u].object.s ;", i, i);
        w.LineF("PARAM uVPTexGen%uRow1 = state.texgen[%u].object.t ;", i, i);
        in.budget -= 2;
    }
    else if (d.texGen[i] == 3)
    {
        w.LineF("PARAM uVPTexGen%uRow0 = state.texgen[%u].eye.s ;", i, i);
        w.LineF("PARAM uVPTexGen%uRow1 = state.texgen[%u].eye.t ;", i, i);
        w.LineF("PARAM uVPTexGen%uRow2 = state.texgen[%u].eye.r ;", i, i);
        w.LineF("PARAM uVPTexGen%uRow3 = state.texgen[%u].eye.q ;", i, i);
        in.budget -= 4;
    }
    // Two rows suffice because the texture matrix is applied to x and y alone.
    if (d.texMatrix[i])
    {
        w.LineF("PARAM uVPTexMod%uRow0 = state.matrix.texture[%u].row[0] ;", i, i);
        w.LineF("PARAM uVPTexMod%uRow1 = state.matrix.texture[%u].row[1] ;", i, i);
        in.budget -= 2;
    }
}

void WriteParameters(GFXProgramTextWriter &w, VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    if (in.needsEyePos)
    {
        for (u32 row = 0; row < 4; ++row)
            w.LineF("PARAM uVPModelViewRow%u = state.matrix.modelview.row[%u];", row, row);
        in.budget -= 4;
    }
    if (in.needsNormal)
    {
        // The inverse transpose keeps normals perpendicular to the surface under uneven scaling;
        // three rows are enough for a direction.
        for (u32 row = 0; row < 3; ++row)
            w.LineF("PARAM uVPModelViewITRow%u = state.matrix.modelview.invtrans.row[%u];", row, row);
        in.budget -= 3;
    }
    for (u32 row = 0; row < 4; ++row)
        w.LineF("PARAM uVPModelViewProjRow%u = state.matrix.mvp.row[%u];", row, row);
    // The later code picks these by component: x is the three rows per palette matrix, y the
    // factor 2, z one and w zero. Changing the order would break those swizzles.
    w.Line("PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };");
    // Four projection rows and the constant vector.
    in.budget -= 5;
    if (d.heightFog)
    {
        w.Line("PARAM uVPModelMatrixRow1 = program.local[0];");
        in.budget -= 1;
    }
    if (in.fogOn)
    {
        // Both fog kinds share this vector: x and y serve height fog, z serves distance fog.
        w.Line("PARAM uVPHeightFogParams = program.local[1];");
        in.budget -= 1;
    }
    for (u32 i = 0; i < in.stageCount; ++i)
        WriteStageParameters(w, in, i);
    w.Line("PARAM uVPEmissive = state.material.emission;");
    in.budget -= 1;
    if (in.vertexLit && d.specular)
    {
        w.Line("PARAM uVPShininess = state.material.shininess;");
        w.Line("PARAM uVPSpecular = state.material.specular;");
        in.budget -= 2;
    }
    if (in.vertexLit)
    {
        for (u32 i = 0; i < d.dirLights; ++i)
        {
            w.LineF("PARAM uVPLight%uDir = state.light[%u].position;", i, i);
            w.LineF("PARAM uVPLight%uColor = state.light[%u].diffuse;", i, i);
            in.budget -= 2;
            if (d.specular)
            {
                // Directional lights have a ready half vector; for point lights it depends on the
                // vertex and is worked out in WritePointLight.
                w.LineF("PARAM uVPLight%uHalf = state.light[%u].half;", i, i);
                in.budget -= 1;
            }
        }
        // Numbering continues after the directional lights, so the index here matches the one
        // WriteLightTerms passes on.
        for (u32 i = d.dirLights; i < in.lightCount; ++i)
        {
            w.LineF("PARAM uVPLight%uPos = state.light[%u].position;", i, i);
            w.LineF("PARAM uVPLight%uColor = state.light[%u].diffuse;", i, i);
            in.budget -= 2;
        }
    }
    if (in.weights > 0 && in.budget >= 3)
    {
        // A matrix takes three vectors. A budget of 122 gives 40 matrices and the range 2..121;
        // locals 0 and 1 belong to fog.
        const s64 matrices = in.budget / 3 < 64 ? in.budget / 3 : 64;
        w.LineF("PARAM uVPSkinMatrices[] = { program.local[2..%d] };", int(3 * matrices + 1));
    }
}

void WriteOutputsAndTemporaries(GFXProgramTextWriter &w, const VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    w.Line("OUTPUT vColor = result.color;");
    if (in.fogOn)
        w.Line("OUTPUT vFogCoord = result.fogcoord;");
    if (d.tangentFrame)
    {
        // The normal, tangent and eye position use sets above the four texture stages, so they
        // cannot collide with stage coordinates.
        w.Line("OUTPUT vNormal    = result.texcoord[4];");
        w.Line("OUTPUT vTangent   = result.texcoord[6];");
    }
    else if (d.perPixelLighting || d.normalOutput)
        w.Line("OUTPUT vNormal =  result.texcoord[4];");
    for (u32 i = 0; i < in.stageCount; ++i)
        w.LineF("OUTPUT vTexCoord%u = result.texcoord[%u];", i, i);
    if (in.needsEyePos)
        w.Line("OUTPUT vEyePos = result.texcoord[7];");

    // Temporaries are reused. rTmp1 holds the clip position and later the colour sum, rTmp3 the
    // eye-space normal, rTmp4 the object normal and then scratch. Moving a section means checking
    // what these hold at that point.
    w.Line("TEMP     rTmp1;");
    w.Line("TEMP     rTmp2;");
    w.Line("TEMP     rTmp3;");
    w.Line("TEMP     rTmp4;");
    w.Line("TEMP     rObjPos;");
    if (d.tangentFrame)
        w.Line("TEMP rTmp5;");
    if (in.needsEyePos)
        w.Line("TEMP rEyePos;");
    // The same conditions under which WritePointLight writes its specular branch, the one place
    // that uses rHalf.
    if (d.pointLights > 0 && !d.perPixelLighting && d.specular)
        w.Line("TEMP rHalf;");
}

// The three palette rows of the current matrix applied to one attribute into `target`.
void WriteSkinRows(GFXProgramTextWriter &w, const char *op, const char *target, const char *attribute)
{
    // Row 1 writes the y component from palette entry a0.x+1. DP4 includes the translation for
    // positions, DP3 leaves it out for directions.
    for (u32 row = 0; row < 3; ++row)
        w.LineF("%s %s.%c,    uVPSkinMatrices[a0.x+%u],   %s;", op, target, "xyz"[row], row, attribute);
}

void WriteSkinning(GFXProgramTextWriter &w, const VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    w.Line("ADDRESS  a0;");
    // Matrix numbers become row offsets: matrix 5 starts at row 15. The four products stay in
    // rTmp1 for the loop below, which therefore uses rTmp3 as scratch.
    w.Line("MUL rTmp1,      aMatrix,               uVPConstant0.x;");
    w.Line("ARL a0.x,       rTmp1.x;");
    w.Line("DP4 rObjPos.x,    uVPSkinMatrices[a0.x+0],   aPosition;");
    w.Line("DP4 rObjPos.y,    uVPSkinMatrices[a0.x+1],   aPosition;");
    w.Line("DP4 rObjPos.z,    uVPSkinMatrices[a0.x+2],   aPosition;");
    // The first influence starts the sum and the later ones are added to it. The weights are used
    // as given, so they must add up to 1 to keep the scale.
    w.Line("MUL rObjPos,      rObjPos,                   aWeight.x;");
    if (in.needsNormal)
    {
        WriteSkinRows(w, "DP3", "rTmp4", "aNormal");
        w.Line("MUL rTmp4,      rTmp4,                     aWeight.x;");
        if (d.tangentFrame)
        {
            WriteSkinRows(w, "DP3", "rTmp5", "aTangent");
            w.Line("MUL rTmp5,      rTmp5,                     aWeight.x;");
        }
    }
    static const char kComponent[] = "xyzw";
    // Influence k reads component k of both the offsets and the weights, so two weights use x and
    // y.
    for (u32 k = 1; k < in.weights; ++k)
    {
        w.LineF("ARL a0.x,       rTmp1.%c;", kComponent[k]);
        WriteSkinRows(w, "DP4", "rTmp3", "aPosition");
        if (k == 3)
            w.Line("MAD rObjPos,      rTmp3,    aWeight.w,     rObjPos;");
        else
            w.LineF("MAD rObjPos,    rTmp3,      aWeight.%c,     rObjPos;", kComponent[k]);
        if (in.needsNormal)
        {
            WriteSkinRows(w, "DP3", "rTmp3", "aNormal");
            w.LineF("MAD rTmp4,      rTmp3,      aWeight.%c,     rTmp4;", kComponent[k]);
            if (d.tangentFrame)
            {
                WriteSkinRows(w, "DP3", "rTmp3", "aTangent");
                w.LineF("MAD rTmp5,      rTmp3,      aWeight.%c,     rTmp5;", kComponent[k]);
            }
        }
    }
    // The palette rows yield x, y and z alone, so w is taken from the input; the projection needs
    // it.
    w.Line("MOV rObjPos.w, aPosition.w;");
    w.Line("MOV rTmp4.w, aNormal.w;");
}

void WritePositionsAndNormal(GFXProgramTextWriter &w, const VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    // Both branches leave the position in rObjPos, the normal in rTmp4 and the tangent in rTmp5,
    // so the later sections need not know about skinning.
    if (in.weights == 0)
    {
        w.Line("MOV rObjPos, aPosition;");
        w.Line("MOV rTmp4,   aNormal;");
        if (d.tangentFrame)
            w.Line("MOV rTmp5, aTangent;");
    }
    else
        WriteSkinning(w, in);
    for (u32 row = 0; row < 4; ++row)
        w.LineF("DP4 rTmp1.%c, uVPModelViewProjRow%u, rObjPos;", "xyzw"[row], row);
    if (in.needsEyePos)
    {
        for (u32 row = 0; row < 4; ++row)
            w.LineF("DP4 rEyePos.%c, uVPModelViewRow%u, rObjPos;", "xyzw"[row], row);
        w.Line("MOV vEyePos, rEyePos;");
    }
    if (in.needsNormal)
    {
        // The unit normal stays in rTmp3 for lighting, the normal output and sphere mapping.
        for (u32 row = 0; row < 3; ++row)
            w.LineF("DP3 rTmp3.%c, uVPModelViewITRow%u, rTmp4;", "xyz"[row], row);
        w.Line("NRM rTmp3.xyz, rTmp3.xyz;");
    }
    // The position is sent out here because fog and colour overwrite rTmp1 afterwards.
    w.Line("MOV result.position, rTmp1;");
}

void WriteFog(GFXProgramTextWriter &w, const GFXVertexProgramDesc &d)
{
    if (d.heightFog)
    {
        // The fog value is (x - height) * y, held at zero or above: x = 10, y = 0.1 and height 4
        // give 0.6. rTmp1.w is left alone because distance fog still needs the clip w.
        w.Line("DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;");
        w.Line("ADD rTmp1.x,    -rTmp1.y, uVPHeightFogParams.x;");
        w.Line("MUL rTmp1.x,     rTmp1.x, uVPHeightFogParams.y;");
        if (!d.distanceFog)
        {
            w.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
            return;
        }
        w.Line("MAX rTmp1.x,     rTmp1.x, uVPConstant0.w;");
        // Distance fog is clip w plus z, so an offset of -20 gives 30 at w = 50.
        w.Line("ADD rTmp1.y,     rTmp1.w, uVPHeightFogParams.z;");
        // The smaller value could be negative, so distance is raised to zero first. The larger one
        // cannot be, since the height term is already at least zero.
        if (d.fogCombineMin)
        {
            w.Line("MAX rTmp1.y,     rTmp1.y, uVPConstant0.w;");
            w.Line("MIN vFogCoord.x, rTmp1.x, rTmp1.y;");
        }
        else
            w.Line("MAX vFogCoord.x, rTmp1.x, rTmp1.y;");
    }
    else if (d.distanceFog)
    {
        w.Line("ADD rTmp1.x,     rTmp1.w, uVPHeightFogParams.z;");
        w.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
    }
}

void WritePointLight(GFXProgramTextWriter &w, const GFXVertexProgramDesc &d, u32 i)
{
    // With two directional and three point lights, light 4 gives j = 2 and uses the normal, while
    // light 5 gives j = 3 and is flat.
    const u32 j = i - d.dirLights;
    const bool withNormal = j < d.pointLights;
    // Within both groups the lights with squared falloff come first, so a count is enough to tell
    // them apart.
    const bool squared =
        withNormal ? j < d.pointLightsSquaredFalloff : j - d.pointLights < d.flatPointLightsSquaredFalloff;
    w.LineF("SUB rTmp4, uVPLight%uPos, rEyePos;", i);
    // From the squared length come its inverse root, used to normalise, and then the length
    // itself: 25 gives 0.2 and then 5.
    w.Line("DP3 rTmp2.w, rTmp4,   rTmp4;");
    w.Line("RSQ rTmp2.w, rTmp2.w;");
    if (withNormal)
        w.Line("MUL rTmp4, rTmp4, rTmp2.w;");
    w.Line("RCP rTmp2.w, rTmp2.w;");
    if (squared)
    {
        // Falloff is (1 - distance * w) squared: distance 5 and w = 0.1 give 0.25. The clamp must
        // precede the squaring, or light would grow again beyond the range.
        w.LineF("MAD rTmp2.z, -rTmp2.w, uVPLight%uColor.w, uVPConstant0.z;", i);
        w.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
        w.Line("MUL rTmp2.z, rTmp2.z, rTmp2.z;");
    }
    else
    {
        // Falloff is 1 - (distance * w) squared, so the same numbers give 0.75; here the clamp
        // comes last.
        w.LineF("MUL rTmp2.z, rTmp2.w, uVPLight%uColor.w;", i);
        w.Line("MAD rTmp2.z, -rTmp2.z, rTmp2.z, uVPConstant0.z;");
        w.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
    }
    // A flat light adds its attenuated colour whatever way the surface faces.
    if (!withNormal)
        w.LineF("MAD rTmp1, rTmp2.z, uVPLight%uColor, rTmp1;", i);
    else if (!d.specular)
    {
        w.Line("DP3 rTmp4.w, rTmp3, rTmp4;");
        w.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
        w.Line("MUL rTmp4, rTmp4, rTmp2.z;");
        w.LineF("MAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;", i);
    }
    else
    {
        // rEyePos points from the eye to the vertex, so subtracting its unit vector adds the
        // direction towards the eye. Normalising the sum gives the half vector.
        w.Line("NRM rHalf.xyz, rEyePos.xyz;");
        w.Line("SUB rHalf.xyz, rTmp4, rHalf;");
        w.Line("NRM rHalf.xyz, rHalf.xyz;");
        w.Line("DP3 rTmp4.y, rTmp3, rTmp4;");
        w.Line("DP3 rTmp4.z, rTmp3, rHalf;");
        // Clamping comes before POW, which needs a base that is not negative; it also removes
        // light from behind the surface.
        w.Line("MAX rTmp4, rTmp4, uVPConstant0.w;");
        w.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
        // One multiply attenuates both the diffuse factor in y and the specular factor in z.
        w.Line("MUL rTmp4, rTmp4, rTmp2.z;");
        w.LineF("MUL rTmp2, rTmp4.y, uVPLight%uColor;", i);
        w.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
        w.Line("ADD rTmp1, rTmp1, rTmp4;");
    }
}

void WriteLightTerms(GFXProgramTextWriter &w, const VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    for (u32 i = 0; i < in.lightCount; ++i)
    {
        if (i >= d.dirLights)
            WritePointLight(w, d, i);
        else if (!d.specular)
        {
            // Directional light has no falloff: the clamped cosine scales the colour directly.
            w.LineF("DP3 rTmp4.w, rTmp3, uVPLight%uDir;", i);
            w.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
            w.LineF("MAD rTmp1, rTmp4.w, uVPLight%uColor, rTmp1;", i);
        }
        else
        {
            w.LineF("DP3 rTmp4.y, rTmp3, uVPLight%uDir;", i);
            w.LineF("DP3 rTmp4.z, rTmp3, uVPLight%uHalf;", i);
            w.Line("MAX rTmp4,   rTmp4, uVPConstant0.w;");
            w.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
            w.LineF("MUL rTmp2, rTmp4.y, uVPLight%uColor;", i);
            w.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
            w.Line("ADD rTmp1, rTmp1, rTmp4;");
        }
    }
}

void WriteNormalOutputsAndColour(GFXProgramTextWriter &w, const VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    if (d.tangentFrame)
    {
        // These must be written before the light terms, because point lights and specular lights
        // overwrite rTmp4.
        for (u32 row = 0; row < 3; ++row)
            w.LineF("DP3 vNormal.%c, uVPModelViewRow%u, rTmp4;", "xyz"[row], row);
        for (u32 row = 0; row < 3; ++row)
            w.LineF("DP3 vTangent.%c, uVPModelViewRow%u, rTmp5;", "xyz"[row], row);
    }
    else if (d.normalOutput || d.perPixelLighting)
        w.Line("MOV vNormal, rTmp3;");

    if (in.lightCount == 0)
    {
        if (d.normalOutput)
            w.Line("MOV vNormal, rTmp3;");
        // The colour move also writes w, so alpha has to be set after it; without vertex alpha it
        // becomes 1.
        w.Line(d.vertexColor ? "MOV vColor, aColor;" : "MOV vColor,   uVPEmissive;");
        w.Line(d.vertexAlpha ? "MOV vColor.w, aColor.w;" : "MOV vColor.w, uVPConstant0.z;");
        return;
    }
    // rTmp1 now becomes the colour sum, starting from the vertex colour or the emissive colour.
    w.Line(d.vertexColor ? "MOV rTmp1, aColor;" : "MOV rTmp1, uVPEmissive;");
    if (!d.perPixelLighting)
        WriteLightTerms(w, in);
    // Light colours are added with their w, which for point lights is a falloff factor, so alpha
    // is set after the sum.
    w.Line(d.vertexAlpha ? "MOV rTmp1.w, aColor.w;" : "MOV rTmp1.w, uVPConstant0.z;");
    w.Line("MOV vColor, rTmp1;");
}

void WriteTextureCoordinates(GFXProgramTextWriter &w, const VertexTextInputs &in)
{
    const GFXVertexProgramDesc &d = in.d;
    for (u32 i = 0; i < in.stageCount; ++i)
    {
        switch (d.texGen[i])
        {
        case 1:
            // Sphere mapping reflects the unit eye vector about the normal, adds 1 to z and maps
            // xy / length to 0..1. A reflection of (0, 0, 1) becomes (0, 0, 2) and lands on the
            // centre, (0.5, 0.5).
            w.Line("NRM rTmp4.xyz, rEyePos.xyz;");
            w.Line("DP3 rTmp4.w, -rTmp4, rTmp3 ;");
            w.Line("MUL rTmp4.w, rTmp4.w, uVPConstant0.y;");
            w.Line("MAD rTmp4,   rTmp4.w, rTmp3, rTmp4;");
            w.Line("ADD rTmp4,   rTmp4, uVPConstant0.wwzw;");
            w.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
            w.Line("RSQ rTmp4.w, rTmp4.w;");
            w.Line("RCP rTmp2,    uVPConstant0.y;");
            w.Line("MUL rTmp4.xy, rTmp4, rTmp2;");
            w.Line("MAD rTmp4.xy, rTmp4.w, rTmp4, rTmp2;");
            // The swizzle sets z to 0 and w to 1, replacing the scratch value in w.
            w.Line("MOV rTmp4.zw, uVPConstant0.wzwz;");
            break;
        case 2:
            // Starting from (0, 0, 0, 1) gives z and w defined values, since just x and y are
            // generated.
            w.Line("MOV rTmp4, uVPConstant0.wwwz;");
            w.LineF("DP4 rTmp4.x, rObjPos, uVPTexGen%uRow0;", i);
            w.LineF("DP4 rTmp4.y, rObjPos, uVPTexGen%uRow1;", i);
            break;
        case 3:
            // All four components are generated, so w can carry a projective divisor.
            for (u32 row = 0; row < 4; ++row)
                w.LineF("DP4 rTmp4.%c, rEyePos, uVPTexGen%uRow%u;", "xyzw"[row], i, row);
            break;
        default:
        {
            const char *source = "aTexCoord0";
            // With lightmaps, stage 0 takes the lightmap set, stage 1 the first set and stage 2
            // the second if present. Without them the second set belongs to stage 1. Other stages
            // fall back to the first set.
            if (i == 0 && d.lightmapCoords)
                source = "aLmpCoord";
            else if ((i == 2 && d.lightmapCoords && d.texCoord1) ||
                     (i == 1 && d.texCoord1 && !d.lightmapCoords))
                source = "aTexCoord1";
            if (d.texMatrix[i])
            {
                w.LineF("DP4 vTexCoord%u.x, %s, uVPTexMod%uRow0;", i, source, i);
                w.LineF("DP4 vTexCoord%u.y, %s, uVPTexMod%uRow1;", i, source, i);
            }
            else
                w.LineF("MOV vTexCoord%u.xy, %s;", i, source);
            // Plain coordinates have gone straight to the output, so the copy from rTmp4 below
            // must be skipped.
            continue;
        }
        }
        // The full copy comes first, so a texture matrix replaces x and y while the generated z
        // and w remain.
        w.LineF("MOV vTexCoord%u, rTmp4;", i);
        if (d.texMatrix[i])
        {
            w.LineF("DP4 vTexCoord%u.x, rTmp4, uVPTexMod%uRow0;", i, i);
            w.LineF("DP4 vTexCoord%u.y, rTmp4, uVPTexMod%uRow1;", i, i);
        }
    }
}
} // namespace

const char *GFXDevice::BuildGenericVertexProgramText(u64 vertexKey) const
{
    // Not const, because WriteParameters lowers the budget as it declares parameters.
    VertexTextInputs in = DeriveInputs(vertexKey, caps.maxTextureUnits, caps.maxVertexUniforms);
    // The text lives in one shared buffer, so the returned pointer is good until the next call
    // overwrites it. Calls must not overlap.
    GFXProgramTextWriter w(gVertexText, sizeof(gVertexText));
    w.Line("!!ARBvp1.0");
    WriteAttributes(w, in);
    WriteParameters(w, in);
    WriteOutputsAndTemporaries(w, in);
    WritePositionsAndNormal(w, in);
    // Fog has to sit between position and colour: it reads clip w from rTmp1, which the colour
    // section reuses.
    if (in.fogOn)
        WriteFog(w, in.d);
    WriteNormalOutputsAndColour(w, in);
    WriteTextureCoordinates(w, in);
    w.Append("END");
    return gVertexText;
}
