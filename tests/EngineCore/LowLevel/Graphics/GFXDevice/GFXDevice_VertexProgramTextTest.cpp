// The generic vertex program text: the worked example byte for byte, the edge cases of the
// light indices, per-pixel lighting, normal output, skinning palette and texture units, and
// the buffer that holds the longest text.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "ProgramTextSupport.h"

using namespace ProgramTextSupport;

namespace
{
// Builds texts from a bare device object: the two capability limits set here and the key are the
// inputs the tests vary. Each test fills in the description, turns it into text with Text and
// looks for lines or runs of lines in it.
class VertexProgramTextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // More units than the four texture stages, so that no stage is dropped unless a test
        // lowers the limit.
        device.caps.maxTextureUnits = 8;
        device.caps.maxVertexUniforms = 128;
    }
    // Packs the description into a key and hands back the text as a string of the test's own, so
    // that texts of different keys can be kept and compared.
    std::string Text(const GFXVertexProgramDesc &desc)
    {
        return device.BuildGenericVertexProgramText(Key(desc));
    }

    GFXDevice device;
    // All fields zero is key 0, the plainest program; a test sets just the fields it is about.
    GFXVertexProgramDesc d = {};
};

// The program without lights, skinning, fog or texture transforms. It moves the position to clip
// space with four dot products, takes the emissive colour and copies the one coordinate set to all
// four outputs. uVPConstant0 holds 3, 2, 1 and 0, so in this and the longer texts .z stands for
// one and .w for zero.
const char *const kKey0Text = "!!ARBvp1.0\n"
                              "ATTRIB aPosition = vertex.position;\n"
                              "ATTRIB aNormal = vertex.normal;\n"
                              "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                              "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                              "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                              "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
                              "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
                              "PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };\n"
                              "PARAM uVPEmissive = state.material.emission;\n"
                              "OUTPUT vColor = result.color;\n"
                              "OUTPUT vTexCoord0 = result.texcoord[0];\n"
                              "OUTPUT vTexCoord1 = result.texcoord[1];\n"
                              "OUTPUT vTexCoord2 = result.texcoord[2];\n"
                              "OUTPUT vTexCoord3 = result.texcoord[3];\n"
                              "TEMP     rTmp1;\n"
                              "TEMP     rTmp2;\n"
                              "TEMP     rTmp3;\n"
                              "TEMP     rTmp4;\n"
                              "TEMP     rObjPos;\n"
                              "MOV rObjPos, aPosition;\n"
                              "MOV rTmp4,   aNormal;\n"
                              "DP4 rTmp1.x, uVPModelViewProjRow0, rObjPos;\n"
                              "DP4 rTmp1.y, uVPModelViewProjRow1, rObjPos;\n"
                              "DP4 rTmp1.z, uVPModelViewProjRow2, rObjPos;\n"
                              "DP4 rTmp1.w, uVPModelViewProjRow3, rObjPos;\n"
                              "MOV result.position, rTmp1;\n"
                              "MOV vColor,   uVPEmissive;\n"
                              "MOV vColor.w, uVPConstant0.z;\n"
                              "MOV vTexCoord0.xy, aTexCoord0;\n"
                              "MOV vTexCoord1.xy, aTexCoord0;\n"
                              "MOV vTexCoord2.xy, aTexCoord0;\n"
                              "MOV vTexCoord3.xy, aTexCoord0;\n"
                              "END";
} // namespace

TEST_F(VertexProgramTextTest, KeyZeroGivesTheWorkedExampleByteForByte)
{
    EXPECT_EQ(kKey0Text, Text(d));
    // A pure function of the key: the same bytes again, after another key.
    d.dirLights = 2;
    // The result is not needed. The call puts a longer text through the builder, so that anything
    // left over from it would show in the next one.
    Text(d);
    EXPECT_EQ(kKey0Text, std::string(device.BuildGenericVertexProgramText(0)));
}

// A directional light needs a normal in eye space, hence the inverse transpose rows, but no eye
// position, so the plain model-view rows must be absent.
TEST_F(VertexProgramTextTest, OneDirectionalLight)
{
    d.dirLights = 1;
    const std::string text = Text(d);
    EXPECT_NE(-1, FindRun(text, {"PARAM uVPModelViewITRow0 = state.matrix.modelview.invtrans.row[0];",
                                 "PARAM uVPModelViewITRow1 = state.matrix.modelview.invtrans.row[1];",
                                 "PARAM uVPModelViewITRow2 = state.matrix.modelview.invtrans.row[2];"}));
    EXPECT_EQ(std::string::npos, text.find("uVPModelViewRow"));
    EXPECT_EQ(std::string::npos, text.find("uVPSkinMatrices"));
    EXPECT_NE(-1, FindRun(text, {"PARAM uVPLight0Dir = state.light[0].position;",
                                 "PARAM uVPLight0Color = state.light[0].diffuse;"}));
    // The sum starts from the emissive colour. The dot product of normal and light direction is
    // clamped at zero by the MAX, so a surface facing away gets no negative light. Alpha is set to
    // one after the MADs because they write all four components.
    EXPECT_NE(-1, FindRun(text, {"MOV rTmp1, uVPEmissive;", "DP3 rTmp4.w, rTmp3, uVPLight0Dir;",
                                 "MAX rTmp4.w, rTmp4.w, uVPConstant0.w;",
                                 "MAD rTmp1, rTmp4.w, uVPLight0Color, rTmp1;", "MOV rTmp1.w, uVPConstant0.z;",
                                 "MOV vColor, rTmp1;"}));
}

// All kinds of light share one run of GL light indices, directional lights first. Behind one
// directional light the point light is therefore light 1, while a flat point light on its own is
// light 0.
TEST_F(VertexProgramTextTest, PointLightsFollowTheDirectionalOnes)
{
    d.dirLights = 1;
    d.pointLights = 1;
    const std::string both = Text(d);
    EXPECT_TRUE(HasLine(both, "PARAM uVPLight1Pos = state.light[1].position;"));
    EXPECT_TRUE(HasLine(both, "SUB rTmp4, uVPLight1Pos, rEyePos;"));
    EXPECT_EQ(std::string::npos, both.find("uVPLight0Pos"));

    // Starts from an empty key again; with the earlier lights left in, the flat light would not
    // have index 0.
    d = {};
    d.flatPointLights = 1;
    const std::string flat = Text(d);
    EXPECT_TRUE(HasLine(flat, "PARAM uVPLight0Pos = state.light[0].position;"));
    // Lit by distance only: no unit light vector, the colour added by the attenuation.
    EXPECT_NE(-1, FindRun(flat, {"SUB rTmp4, uVPLight0Pos, rEyePos;", "DP3 rTmp2.w, rTmp4,   rTmp4;",
                                 "RSQ rTmp2.w, rTmp2.w;", "RCP rTmp2.w, rTmp2.w;",
                                 "MUL rTmp2.z, rTmp2.w, uVPLight0Color.w;",
                                 "MAD rTmp2.z, -rTmp2.z, rTmp2.z, uVPConstant0.z;",
                                 "MAX rTmp2.z, rTmp2.z, uVPConstant0.w;",
                                 "MAD rTmp1, rTmp2.z, uVPLight0Color, rTmp1;"}));
    // The other falloff scales rTmp2.w and subtracts it from one directly, where the default first
    // forms a product and then squares it. With a product of 0.5 the default gives 1 - 0.25 =
    // 0.75.
    d.flatPointLightsSquaredFalloff = 1;
    EXPECT_TRUE(HasLine(Text(d), "MAD rTmp2.z, -rTmp2.w, uVPLight0Color.w, uVPConstant0.z;"));
}

// The vertex colour carries just the emissive part with alpha one, and the normal goes out in
// texture coordinate 4 for the fragment stage. Lights and specular are set in the key on purpose,
// to show that they add nothing here.
TEST_F(VertexProgramTextTest, PerPixelLightingPassesTheNormalInsteadOfLighting)
{
    d.perPixelLighting = 1;
    d.dirLights = 2;
    d.pointLights = 1;
    d.specular = 1;
    const std::string text = Text(d);
    // The common prefix covers the direction, position and colour parameters of every light index.
    EXPECT_EQ(std::string::npos, text.find("uVPLight"));
    EXPECT_EQ(std::string::npos, text.find("uVPShininess"));
    EXPECT_TRUE(HasLine(text, "OUTPUT vNormal =  result.texcoord[4];"));
    EXPECT_NE(-1, FindRun(text, {"MOV vNormal, rTmp3;", "MOV rTmp1, uVPEmissive;",
                                 "MOV rTmp1.w, uVPConstant0.z;", "MOV vColor, rTmp1;"}));
}

TEST_F(VertexProgramTextTest, NormalOutputAloneWritesTheNormalTwice)
{
    d.normalOutput = 1;
    const std::string text = Text(d);
    // Without any light the emissive colour goes straight to vColor, not through rTmp1 as in the
    // per-pixel case.
    EXPECT_NE(-1, FindRun(text, {"MOV result.position, rTmp1;", "MOV vNormal, rTmp3;", "MOV vNormal, rTmp3;",
                                 "MOV vColor,   uVPEmissive;"}));
}

// The palette starts at program.local[2] and takes three registers, one per matrix row, for each
// matrix. A limit of 128 gives 2..121, which is 120 registers or 40 matrices. A limit of 1000
// gives 192 registers, so the palette stops at 64 matrices. A limit of 9 leaves room for one
// matrix and 8 for none, in which case the declaration is left out.
TEST_F(VertexProgramTextTest, SkinningPaletteFollowsTheUniformBudget)
{
    struct Case
    {
        u32 limit;
        const char *line;
    } cases[] = {{128, "PARAM uVPSkinMatrices[] = { program.local[2..121] };"},
                 {1000, "PARAM uVPSkinMatrices[] = { program.local[2..193] };"},
                 {9, "PARAM uVPSkinMatrices[] = { program.local[2..4] };"},
                 {8, nullptr}};
    d.skinWeights = 1;
    for (const Case &c : cases)
    {
        // The limit is read when the text is built and is not part of the key, so the same key
        // gives different texts here.
        device.caps.maxVertexUniforms = c.limit;
        const std::string text = Text(d);
        if (c.line)
            EXPECT_EQ(1, CountLine(text, c.line)) << c.limit;
        else
            EXPECT_EQ(std::string::npos, text.find("PARAM uVPSkinMatrices")) << c.limit;
        // The skinning code is there either way.
        EXPECT_TRUE(HasLine(text, "ARL a0.x,       rTmp1.x;"));
    }
}

// The field can hold values up to 7, but a vertex has four weights, so 5, 6 and 7 must give the
// text of 4 byte for byte.
TEST_F(VertexProgramTextTest, SkinWeightsAboveFourActAsFour)
{
    d.skinWeights = 4;
    d.dirLights = 1;
    d.tangentFrame = 1;
    const std::string four = Text(d);
    // The fourth influence: its index comes from rTmp1.w, the three matrix rows are addressed
    // relative to a0.x, and the result is added to rObjPos with the weight in aWeight.w.
    EXPECT_NE(-1, FindRun(four, {"ARL a0.x,       rTmp1.w;",
                                 "DP4 rTmp3.x,    uVPSkinMatrices[a0.x+0],   aPosition;",
                                 "DP4 rTmp3.y,    uVPSkinMatrices[a0.x+1],   aPosition;",
                                 "DP4 rTmp3.z,    uVPSkinMatrices[a0.x+2],   aPosition;",
                                 "MAD rObjPos,      rTmp3,    aWeight.w,     rObjPos;"}));
    EXPECT_TRUE(HasLine(four, "MAD rTmp5,      rTmp3,      aWeight.z,     rTmp5;"));
    for (u8 weights : {5, 6, 7})
    {
        d.skinWeights = weights;
        EXPECT_EQ(four, Text(d)) << int(weights);
    }
}

// With two units, stages 2 and 3 disappear completely. They are given generated coordinates and
// matrices so that the test also sees their parameters go, not just their outputs.
TEST_F(VertexProgramTextTest, FewerTextureUnitsWriteFewerStages)
{
    device.caps.maxTextureUnits = 2;
    for (u32 i = 0; i < 4; ++i)
    {
        d.texGen[i] = u8(i % 4);
        d.texMatrix[i] = 1;
    }
    // Swaps the modes of the two dropped stages, so the four stages end up with modes 0, 1, 3 and
    // 2.
    d.texGen[2] = 3;
    d.texGen[3] = 2;
    const std::string text = Text(d);
    EXPECT_NE(std::string::npos, text.find("vTexCoord0"));
    EXPECT_NE(std::string::npos, text.find("vTexCoord1"));
    EXPECT_EQ(std::string::npos, text.find("vTexCoord2"));
    EXPECT_EQ(std::string::npos, text.find("vTexCoord3"));
    EXPECT_EQ(std::string::npos, text.find("uVPTexGen2"));
    EXPECT_EQ(std::string::npos, text.find("uVPTexMod3"));
}

// Lightmap coordinates take vertex set 0 and push the base set to 1 and the second set to 2. Stage
// 0 then copies the lightmap set, stage 1 sends the base set through its matrix, stage 2 copies
// the second set, and stage 3 generates from the object position before applying its matrix.
TEST_F(VertexProgramTextTest, StagesCopyTheirSourceOrGenerateCoordinates)
{
    d.lightmapCoords = 1;
    d.texCoord1 = 1;
    d.texMatrix[1] = 1;
    d.texGen[3] = 2;
    d.texMatrix[3] = 1;
    const std::string text = Text(d);
    EXPECT_NE(-1, FindRun(text, {"ATTRIB aTexCoord0 = vertex.texcoord[1];",
                                 "ATTRIB aLmpCoord = vertex.texcoord[0];",
                                 "ATTRIB aTexCoord1 = vertex.texcoord[2];"}));
    EXPECT_NE(-1, FindRun(text, {"PARAM uVPTexMod1Row0 = state.matrix.texture[1].row[0] ;",
                                 "PARAM uVPTexMod1Row1 = state.matrix.texture[1].row[1] ;",
                                 "PARAM uVPTexGen3Row0 = state.texgen[3].object.s ;",
                                 "PARAM uVPTexGen3Row1 = state.texgen[3].object.t ;",
                                 "PARAM uVPTexMod3Row0 = state.matrix.texture[3].row[0] ;"}));
    // The swizzle wwwz loads 0, 0, 0, 1, so a generated coordinate has z = 0 and w = 1 where the
    // two planes fill in just x and y.
    EXPECT_NE(-1,
              FindRun(text, {"MOV vTexCoord0.xy, aLmpCoord;", "DP4 vTexCoord1.x, aTexCoord0, uVPTexMod1Row0;",
                             "DP4 vTexCoord1.y, aTexCoord0, uVPTexMod1Row1;",
                             "MOV vTexCoord2.xy, aTexCoord1;", "MOV rTmp4, uVPConstant0.wwwz;",
                             "DP4 rTmp4.x, rObjPos, uVPTexGen3Row0;", "DP4 rTmp4.y, rObjPos, uVPTexGen3Row1;",
                             "MOV vTexCoord3, rTmp4;", "DP4 vTexCoord3.x, rTmp4, uVPTexMod3Row0;",
                             "DP4 vTexCoord3.y, rTmp4, uVPTexMod3Row1;", "END"}));
}

TEST_F(VertexProgramTextTest, BothFogsCombineByMinimumOrMaximum)
{
    d.heightFog = 1;
    d.distanceFog = 1;
    const std::vector<std::string> common = {
        "DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;", "ADD rTmp1.x,    -rTmp1.y, uVPHeightFogParams.x;",
        "MUL rTmp1.x,     rTmp1.x, uVPHeightFogParams.y;", "MAX rTmp1.x,     rTmp1.x, uVPConstant0.w;",
        "ADD rTmp1.y,     rTmp1.w, uVPHeightFogParams.z;"};
    // The height part in rTmp1.x is already clamped at zero. A maximum with it can't go negative,
    // so the distance part needs no clamp. A minimum would pick a negative distance part, so it is
    // clamped first: for 0.3 and -0.2 the result is 0, not -0.2.
    std::vector<std::string> maximum = common, minimum = common;
    maximum.push_back("MAX vFogCoord.x, rTmp1.x, rTmp1.y;");
    minimum.push_back("MAX rTmp1.y,     rTmp1.y, uVPConstant0.w;");
    minimum.push_back("MIN vFogCoord.x, rTmp1.x, rTmp1.y;");
    EXPECT_NE(-1, FindRun(Text(d), maximum));
    d.fogCombineMin = 1;
    EXPECT_NE(-1, FindRun(Text(d), minimum));
}

// The longest texts: every line fits, nothing is cut. Within six lights the buffer's size of
// 8325 bytes is reached exactly.
TEST_F(VertexProgramTextTest, TheBufferHoldsTheLongestTexts)
{
    d.dirLights = 3;
    d.pointLights = 3;
    d.specular = 1;
    d.tangentFrame = 1;
    d.lightmapCoords = 1;
    d.texCoord1 = 1;
    d.distanceFog = 1;
    d.heightFog = 1;
    d.fogCombineMin = 1;
    d.vertexColor = 1;
    d.vertexAlpha = 1;
    d.eyePosition = 1;
    d.normalOutput = 1;
    d.pointLightsSquaredFalloff = 0;
    // Generation and a matrix on every stage add both the parameters and the instructions of each.
    for (u32 i = 0; i < 4; ++i)
    {
        d.texGen[i] = 1;
        d.texMatrix[i] = 1;
    }
    const std::string six = Text(d);
    EXPECT_EQ(8325u, six.size());

    // Nine lights, four weights and a full palette, over the choices that lengthen a text.
    d.flatPointLights = 3;
    d.skinWeights = 4;
    // Far above what the palette can use, so it is declared at its full size of 64 matrices.
    device.caps.maxVertexUniforms = 100000;
    std::string longest;
    // Tries all twelve combinations of generation mode, falloff and specular and keeps the longest
    // text, because which one wins is not obvious from the options.
    for (u8 generation = 1; generation <= 3; ++generation)
    {
        for (u8 falloff : {0, 3})
        {
            for (u8 specular : {0, 1})
            {
                for (u32 i = 0; i < 4; ++i)
                    d.texGen[i] = generation;
                d.pointLightsSquaredFalloff = d.flatPointLightsSquaredFalloff = falloff;
                d.specular = specular;
                const std::string text = Text(d);
                if (text.size() > longest.size())
                    longest = text;
            }
        }
    }
    // A lower bound, so that the capacity check below can't pass merely because the options
    // stopped adding lines.
    EXPECT_GT(longest.size(), 12000u);
    // One more byte for the terminating zero.
    EXPECT_LT(longest.size() + 1, size_t(GFXDevice::kVertexProgramTextCapacity));
    // A text cut short by the buffer would lose its end first, so the last line must be a complete
    // END on a line of its own.
    EXPECT_EQ("END", longest.substr(longest.size() - 3));
    EXPECT_EQ('\n', longest[longest.size() - 4]);
}
