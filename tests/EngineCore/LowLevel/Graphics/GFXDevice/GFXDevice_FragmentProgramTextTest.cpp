// The generic fragment program text: the worked examples byte for byte and the edge cases of
// the overlay, lightmap, normal map, effect modes, light parameters and falloff.
#include <gtest/gtest.h>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "ProgramTextSupport.h"

using namespace ProgramTextSupport;

namespace
{
// Checks the ARB fragment program text that GFXDevice builds from a 64-bit key. A test fills the
// descriptor d, Key packs it into the key and Text() returns the program, which is then searched
// for lines and runs of lines or compared in full. GoogleTest makes a new fixture for each test,
// so d starts zeroed there, while a test that tries several descriptors clears d itself between
// them. The expected strings include the blanks, so a change of spacing in the builder can fail a
// test just as a change of meaning does.
class FragmentProgramTextTest : public ::testing::Test
{
  protected:
    // Rebuilds the program from d as it stands at the call. A test that makes several checks on
    // one descriptor keeps a copy, and a copy taken earlier does not follow later changes to d.
    std::string Text() const { return GFXDevice::BuildGenericFragmentProgramText(Key(d)); }
    GFXFragmentProgramDesc d = {};
};

const char *const kHeader = "!!ARBfp1.0\n"
                            "OPTION ARB_precision_hint_fastest;\n"
                            "PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };\n"
                            "PARAM  uFPAlphaParams  = program.local[0];\n"
                            "PARAM  uFPEffectParams = program.local[1];\n"
                            "TEMP rOut0;\n"
                            "TEMP rTmp0;\n"
                            "ATTRIB vColor = fragment.color;\n";
// Alpha is scaled before the color is doubled, and the doubling writes rgb alone, so the scaled
// alpha reaches the output unchanged.
const char *const kTail = "MUL rOut0.a, rOut0.a, uFPAlphaParams.a;\n"
                          "MUL rOut0.rgb, rOut0, uFPConstant1.x;\n"
                          "MOV result.color, rOut0;\n"
                          "END";
} // namespace

TEST_F(FragmentProgramTextTest, KeysZeroOneAndTwoGiveTheWorkedExamples)
{
    struct Case
    {
        // Key 0 samples no texture and starts from white, key 1 takes the base texture whole, and
        // key 2 multiplies a second texture into rgb only, so alpha still comes from the first.
        u64 key;
        const char *body;
    } cases[] = {{0, "MOV rOut0, uFPConstant1.w;\n"},
                 {1, "TEX  rOut0, fragment.texcoord[0], texture[0], 2D;\n"},
                 {2, "TEX  rOut0, fragment.texcoord[0], texture[0], 2D;\n"
                     "TEX  rTmp0.rgb, fragment.texcoord[1], texture[1], 2D;\n"
                     "MUL  rOut0.rgb, rOut0, rTmp0;\n"}};
    for (const Case &c : cases)
        EXPECT_EQ(std::string(kHeader) + c.body + kTail, GFXDevice::BuildGenericFragmentProgramText(c.key))
            << c.key;
}

TEST_F(FragmentProgramTextTest, OverlayBlendsBeforeTheFogWithOneBlankAndWithoutFogWithTwo)
{
    d.effectMode = 9;
    // The doubling has to saturate and come before the LRP, since the overlay is mixed with the
    // finished color. Base alpha 1 keeps the lit color and alpha 0 shows the overlay alone.
    EXPECT_NE(-1,
              FindRun(Text(), {"MUL_SAT rOut0.rgb, rOut0, uFPConstant1.x;",
                               "LRP  rOut0.rgb, rOut0.a, rOut0, rOverlayMap;", "MOV result.color, rOut0;"}));
    d.fog = 1;
    // Fog goes in last, over the overlay. The weight is 2 to the power of -(coordinate *
    // uFPFogParams.w): a product of 0 keeps the color, a product of 1 gives 0.5, an even mix with
    // the fog color.
    EXPECT_NE(-1,
              FindRun(Text(), {"MUL_SAT rOut0.rgb, rOut0, uFPConstant1.x;",
                               "LRP rOut0.rgb, rOut0.a, rOut0, rOverlayMap;",
                               "MUL rTmp0.x, vFogCoord.x, uFPFogParams.w;", "EX2 rTmp0.x, -rTmp0.x;",
                               "LRP rOut0.rgb, rTmp0.x, rOut0, uFPFogParams;", "MOV result.color, rOut0;"}));
}

TEST_F(FragmentProgramTextTest, LightmapMovesTheBaseTextureToUnitOne)
{
    d.lightmap = 1;
    d.effectMode = 1;
    const std::string text = Text();
    // The lightmap takes coordinate set 0 and unit 0, which pushes the base texture to set 1 and
    // unit 1. The base coordinates pass through rBaseUV here instead of being read directly.
    EXPECT_NE(-1,
              FindRun(text, {"TEMP rLightMap;", "TEX  rLightMap, fragment.texcoord[0], texture[0], 2D;",
                             "MOV rBaseUV, fragment.texcoord[1];", "TEX  rOut0, rBaseUV, texture[1], 2D;"}));
    EXPECT_TRUE(HasLine(text, "MUL rOut0.rgb, rOut0, rLightMap;"));
}

TEST_F(FragmentProgramTextTest, NormalMapIsReadOnlyForLightsThatUseTheNormal)
{
    d.normalMap = 1;
    d.ppFlatPointLights = 2;
    // Flat point lights do not use the surface normal, so even with normalMap set the texture is
    // neither declared nor sampled.
    EXPECT_EQ(std::string::npos, Text().find("rNormalMap"));
    // Fresnel without lights: the interpolated normal still goes through the tangent frame.
    d = {};
    d.normalMap = 1;
    d.fresnel[1] = 1;
    const std::string fresnel = Text();
    EXPECT_EQ(std::string::npos, fresnel.find("rNormalMap"));
    // The run computes x * tangent + y * bitangent + z * normal from the interpolated vector. The
    // z product must come first because both MADs accumulate onto it, and NRM restores unit length
    // before the Fresnel term is computed.
    EXPECT_NE(-1, FindRun(fresnel, {"TEMP rEyeSpaceNormal;", "MOV rEyeSpaceNormal, vNormal;",
                                    "MUL rTmp0.xyz, rNormal, rEyeSpaceNormal.z;",
                                    "MAD rTmp0.xyz, rBitangent, rEyeSpaceNormal.y, rTmp0;",
                                    "MAD rEyeSpaceNormal.xyz, rTangent, rEyeSpaceNormal.x, rTmp0;",
                                    "NRM rEyeSpaceNormal.xyz, rEyeSpaceNormal.xyz;", "TEMP rFresnelTerm;"}));
}

TEST_F(FragmentProgramTextTest, NormalMapCoordinates)
{
    struct Case
    {
        // The normal map unit follows the textures before it: mode 0 leaves unit 0 free, mode 1
        // uses unit 0 for the base, mode 2 uses units 0 and 1, and a lightmap adds one more. Its
        // coordinates come from the set of the same number unless usesBaseUV asks for the base
        // set, which is rBaseUV once a lightmap has moved it.
        u8 usesBaseUV, lightmap, effectMode, twoChannel;
        const char *read;
    } cases[] = {
        {1, 0, 2, 0, "TEX rNormalMap, fragment.texcoord[0], texture[2], 2D;"},
        {0, 0, 2, 0, "TEX rNormalMap, fragment.texcoord[2], texture[2], 2D;"},
        {0, 0, 1, 1, "TEX rNormalMapHD, fragment.texcoord[1], texture[1], 2D;"},
        {1, 1, 1, 0, "TEX rNormalMap, rBaseUV, texture[2], 2D;"},
        {0, 0, 0, 0, "TEX rNormalMap, fragment.texcoord[0], texture[0], 2D;"},
    };
    for (const Case &c : cases)
    {
        // Cleared on each pass, or the flags of the previous row would leak into this key.
        d = {};
        d.normalMap = 1;
        d.ppDirLights = 1;
        d.normalMapUsesBaseUV = c.usesBaseUV;
        d.lightmap = c.lightmap;
        d.effectMode = c.effectMode;
        d.normalMapTwoChannel = c.twoChannel;
        EXPECT_TRUE(HasLine(Text(), c.read)) << c.read;
    }
    // The specular map reads from the unit after the normal map.
    d = {};
    d.normalMap = d.specularMap = d.ppDirLights = d.effectMode = 1;
    EXPECT_TRUE(HasLine(Text(), "TEX rSpecularMap, fragment.texcoord[2], texture[2], 2D;"));
}

TEST_F(FragmentProgramTextTest, EffectModesAboveTenActAsZero)
{
    // Alpha test and fog are on so that the comparison also covers the parts of the text that do
    // not depend on the effect mode.
    d.alphaTest = 1;
    d.fog = 1;
    const std::string zero = Text();
    for (u8 mode : {11, 12, 40, 63})
    {
        d.effectMode = mode;
        EXPECT_EQ(zero, Text()) << int(mode);
    }
}

TEST_F(FragmentProgramTextTest, LightParametersTakeConsecutiveProgramLocals)
{
    d.ppDirLights = 2;
    d.ppPointLights = 1;
    d.ppSpecular = 1;
    const std::string text = Text();
    // With specular on, a directional light takes three locals (direction, half vector, color) and
    // a point light two (position, color). Light 1 therefore fills 8 to 10 and the point light,
    // numbered after the directional ones, 11 and 12.
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight1Dir  = program.local[8];"));
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight1Half = program.local[9];"));
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight1Color = program.local[10];"));
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight2Pos  = program.local[11];"));
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight2Color = program.local[12];"));
}

TEST_F(FragmentProgramTextTest, SquaredFalloffFloorsAtTheAlphaParameter)
{
    d.ppPointLights = 1;
    d.ppFlatPointLights = 2;
    d.ppPointLightsSquaredFalloff = 1;
    d.ppFlatPointLightsSquaredFalloff = 1;
    const std::string text = Text();
    // The floor must come before the squaring. Far outside the range 1 - x turns negative, and
    // squaring it would brighten the light again: x = 3 gives -2, then 4.
    const std::vector<std::string> squared = {"MAX rTmp4.w, rTmp4.w, uFPAlphaParams.z;",
                                              "MUL rTmp4.w, rTmp4.w, rTmp4.w;"};
    // The point light and the first flat light fall off squared, the second flat one not.
    EXPECT_EQ(2, CountLine(text, squared[0]));
    EXPECT_NE(-1, FindRun(text, {"MAD rTmp4.w, -rTmp4.w, uFPLight0Pos.w, uFPConstant1.w;", squared[0],
                                 squared[1], "MUL rTmp0, rTmp0, rTmp4.w;"}));
    EXPECT_NE(-1, FindRun(text, {"MAD rTmp4.w, -rTmp4.w, uFPLight1Pos.w, uFPConstant1.w;", squared[0],
                                 squared[1], "MOV rTmp0.y, rTmp4.w;"}));
    // The plain falloff squares the scaled distance instead and subtracts it from 1. At a scaled
    // distance of 0.5 it gives 0.75, where the squared form above gives 0.5 * 0.5 = 0.25.
    EXPECT_NE(-1,
              FindRun(text, {"MUL_SAT rTmp4.w, rTmp4.w, uFPLight2Pos.w;",
                             "MAD rTmp4.w, -rTmp4.w, rTmp4.w, uFPConstant1.w;", "MOV rTmp0.y, rTmp4.w;"}));
}

TEST_F(FragmentProgramTextTest, AlphaRules)
{
    struct Case
    {
        // fromParams replaces alpha instead of scaling it. fresnel0 blends alpha with 0.01 by the
        // Fresnel term, and fresnel2 swaps the two ends of that blend. In mode 7 baseAlpha spends
        // the texture's alpha as the weight of rBurstMap, so the final alpha is taken from
        // uFPAlphaParams.a alone.
        u8 effectMode, baseAlpha, fromParams, fresnel0, fresnel2;
        std::vector<std::string> run;
    } cases[] = {
        {1, 0, 1, 0, 0, {"MOV rOut0.a, uFPAlphaParams.a;", "MUL rOut0.rgb, rOut0, uFPConstant1.x;"}},
        {1,
         0,
         0,
         1,
         0,
         {"MUL rOut0.a, rOut0.a, uFPAlphaParams.a;",
          "LRP rOut0.a, rFresnelTerm.x, rOut0.a, uFPConstant1.z;"}},
        {1,
         0,
         0,
         1,
         1,
         {"MUL rOut0.a, rOut0.a, uFPAlphaParams.a;",
          "LRP rOut0.a, rFresnelTerm.x, uFPConstant1.z, rOut0.a;"}},
        {7,
         1,
         0,
         1,
         0,
         {"MAD_SAT rOut0.rgb, rOut0.w, rBurstMap, rOut0;",
          "LRP rOut0.a, rFresnelTerm.x, uFPAlphaParams.a, uFPConstant1.z;",
          "MUL rOut0.rgb, rOut0, uFPConstant1.x;"}},
        {7, 0, 0, 0, 0, {"ADD_SAT rOut0.rgb, rBurstMap, rOut0;", "MUL rOut0.a, rOut0.a, uFPAlphaParams.a;"}},
    };
    for (const Case &c : cases)
    {
        d = {};
        d.effectMode = c.effectMode;
        d.effectUsesBaseAlpha = c.baseAlpha;
        d.alphaFromParams = c.fromParams;
        d.fresnel[0] = c.fresnel0;
        d.fresnel[2] = c.fresnel2;
        EXPECT_NE(-1, FindRun(Text(), c.run)) << c.run[0];
    }
}

TEST_F(FragmentProgramTextTest, StepLightingThresholdsEveryTerm)
{
    d.ppDirLights = 1;
    d.ppPointLights = 1;
    d.ppSpecular = 1;
    d.stepLighting = 1;
    const std::string text = Text();
    // SGE gives 1 from 0.01 upwards and 0 below, which turns smooth shading into a hard edge. The
    // count is 2 because the directional and the point light each threshold their own y and z
    // terms.
    EXPECT_EQ(2, CountLine(text, "SGE rTmp0.y, rTmp0.y, uFPConstant1.z;"));
    EXPECT_EQ(2, CountLine(text, "SGE rTmp0.z, rTmp0.z, uFPConstant1.z;"));
}

TEST_F(FragmentProgramTextTest, TheLongestTextFits)
{
    // Switches on many options together with 7 + 15 + 15 = 37 lights, to make the text as long as
    // the test can.
    d.ppDirLights = 7;
    d.ppPointLights = d.ppFlatPointLights = 15;
    d.ppPointLightsSquaredFalloff = d.ppFlatPointLightsSquaredFalloff = 7;
    d.effectMode = 10;
    d.litByVertexColor = d.vertexAlphaModulate = d.fog = d.alphaTest = d.specularMap = d.normalMap = 1;
    d.normalMapTwoChannel = d.lightmap = d.stepLighting = d.ppSpecular = d.normalMapUsesBaseUV = 1;
    d.specularMapUsesBaseUV = d.effectUsesBaseAlpha = d.effectOpacity = d.normalMapStrength = 1;
    d.fresnel[0] = d.fresnel[1] = d.fresnel[2] = d.fresnel[3] = 1;
    d.baseProjective = d.effectProjective = 1;
    const std::string text = Text();
    // The added 1 is the terminating zero, which has to fit in the buffer too. The check for END
    // below shows that the text was not cut short.
    EXPECT_LT(text.size() + 1, size_t(GFXDevice::kFragmentProgramTextCapacity));
    EXPECT_EQ("\nEND", text.substr(text.size() - 4));
    // Light 36 is the last of the 37. Seven directional lights use 21 locals and thirty point
    // lights 60, so counting from local 5 the last one is 5 + 81 - 1 = 85.
    EXPECT_TRUE(HasLine(text, "PARAM  uFPLight36Color = program.local[85];"));
}
