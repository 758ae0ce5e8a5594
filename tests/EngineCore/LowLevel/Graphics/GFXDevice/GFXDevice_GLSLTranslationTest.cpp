// The translation of program text to GLSL ES: the worked example byte for byte, the sample
// lines, the edge cases of declarations and operands, the two mended translations, and
// inputs longer than every buffer.
#include <gtest/gtest.h>

#include <string>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "ProgramTextSupport.h"

using namespace ProgramTextSupport;

namespace
{
// Checks the translation of ARB vertex and fragment program text to GLSL ES. The helpers carry
// short inputs through it: Fragment adds the fragment header and END, Translate runs the
// translator, and Body cuts out the lines between the braces of main, so that statements can be
// checked apart from the declarations above them. The key travels beside the text and matters in
// these tests where texture coordinates are declared with two or four components. Expected lines
// are compared exactly, including precision qualifiers and constructors.
std::string Translate(u64 key, const std::string &text)
{
    return GFXDevice::TranslateProgramTextToGLSL(key, text.c_str());
}

// The first line marks the text as a fragment program, which is what brings the precision
// statement, the fragment declarations and gl_FragColor into the output.
std::string Fragment(const std::string &statements)
{
    return "!!ARBfp1.0\n" + statements + "\nEND";
}

// The lines between "{" and "}" of a translation.
std::vector<std::string> Body(const std::string &glsl)
{
    const std::vector<std::string> lines = Lines(glsl);
    std::vector<std::string> body;
    bool inside = false;
    for (const std::string &line : lines)
    {
        // Tested before the line is stored, so the closing brace is left out and nothing after it
        // is read. This relies on each brace standing alone on its line.
        if (line == "}")
            break;
        if (inside)
            body.push_back(line);
        // Updated after the push above, so the opening brace itself is not collected and storing
        // begins with the next line.
        inside = inside || line == "{";
    }
    return body;
}

// The declarations come first in the order of the program text, the temporaries move inside main,
// and each assignment is wrapped in a constructor as wide as its destination. The constant vector
// stays a const here, and uVPConstant0.z supplies the 1.0 written to the color's alpha.
const char *const kKey0GLSL = "attribute highp vec4 aPosition;\n"
                              "attribute mediump vec4 aNormal;\n"
                              "attribute mediump vec2 aTexCoord0;\n"
                              "uniform highp vec4 uVPModelViewProjRow0;\n"
                              "uniform highp vec4 uVPModelViewProjRow1;\n"
                              "uniform highp vec4 uVPModelViewProjRow2;\n"
                              "uniform highp vec4 uVPModelViewProjRow3;\n"
                              "const vec4 uVPConstant0 = vec4( 3.0, 2.0, 1.0, 0.0 );\n"
                              "uniform mediump vec4 uVPEmissive;\n"
                              "varying lowp vec4 vColor;\n"
                              "varying vec2 vTexCoord0;\n"
                              "varying vec2 vTexCoord1;\n"
                              "varying vec2 vTexCoord2;\n"
                              "varying vec2 vTexCoord3;\n"
                              "void main()\n"
                              "{\n"
                              "mediump vec4 rTmp1;\n"
                              "mediump vec4 rTmp2;\n"
                              "mediump vec4 rTmp3;\n"
                              "mediump vec4 rTmp4;\n"
                              "mediump vec4 rObjPos;\n"
                              "rObjPos = vec4(aPosition);\n"
                              "rTmp4 = vec4(aNormal);\n"
                              "rTmp1.x = float(dot(uVPModelViewProjRow0, rObjPos));\n"
                              "rTmp1.y = float(dot(uVPModelViewProjRow1, rObjPos));\n"
                              "rTmp1.z = float(dot(uVPModelViewProjRow2, rObjPos));\n"
                              "rTmp1.w = float(dot(uVPModelViewProjRow3, rObjPos));\n"
                              "gl_Position = vec4(rTmp1);\n"
                              "vColor = vec4(uVPEmissive);\n"
                              "vColor.w = float(uVPConstant0.z);\n"
                              "vTexCoord0.xy = vec2(aTexCoord0);\n"
                              "vTexCoord1.xy = vec2(aTexCoord0);\n"
                              "vTexCoord2.xy = vec2(aTexCoord0);\n"
                              "vTexCoord3.xy = vec2(aTexCoord0);\n"
                              "}\n";
} // namespace

TEST(GLSLTranslationTest, VertexKeyZeroGivesTheWorkedExampleByteForByte)
{
    GFXDevice device;
    // Set by hand because the vertex text is built by a device object and may depend on its caps.
    // Eight units are offered, yet the expected text for key 0 writes four coordinate sets.
    device.caps.maxTextureUnits = 8;
    const std::string text = device.BuildGenericVertexProgramText(0);
    EXPECT_EQ(kKey0GLSL, Translate(0, text));
}

TEST(GLSLTranslationTest, FragmentKeyZeroDeclaresPrecisionAndConstants)
{
    const std::string glsl = Translate(0, GFXDevice::BuildGenericFragmentProgramText(0));
    // Single components of uFPConstant1 are folded into the code as 1.0 and 2.0, while the vector
    // itself is still declared. vColor is declared too, although no statement of this program
    // reads it.
    EXPECT_EQ("precision mediump float;\n"
              "varying lowp vec4 vColor;\n"
              "const vec4 uFPConstant1 = vec4( 2.0, 0.5, 0.01, 1.0 );\n"
              "uniform lowp vec4 uFPAlphaParams;\n"
              "uniform mediump vec4 uFPEffectParams;\n"
              "void main()\n"
              "{\n"
              "mediump vec4 rOut0;\n"
              "mediump vec4 rTmp0;\n"
              "rOut0 = vec4(1.0);\n"
              "rOut0.a = float(float(rOut0.a) * float(uFPAlphaParams.a));\n"
              "rOut0.rgb = vec3(vec3(rOut0) * vec3(2.0));\n"
              "gl_FragColor = vec4(rOut0);\n"
              "}\n",
              glsl);
}

// One statement of a fragment text and the line it becomes: the sample lines first, then
// every opcode form with its separators.
TEST(GLSLTranslationTest, InstructionsBecomeTheirLines)
{
    // The constructor width follows the destination: a suffix such as .rgb gives vec3, and no
    // suffix gives vec4. Some names carry their own width, so rEyeSpaceNormal gets vec3, rBaseUV
    // and vTexCoord2 get vec2, and vFogCoord, a plain float in GLSL, loses its .x.
    struct Case
    {
        // An operand that reads one component of uFPConstant1 becomes its number, and a minus sign
        // goes along: -uFPConstant1.w turns into -1.0. With two components, as in .xy, the name is
        // kept.
        const char *statement;
        // Argument order changes in two forms. SGE a, b means a >= b, which is step(b, a), and LRP
        // a, b, c means a * b + (1 - a) * c, which is mix(c, b, a). SLT and SGE need no clamp for
        // _SAT, since their result is already 0 or 1. KIL discards below zero, while DSC also
        // discards when both sides are equal.
        const char *line;
    } cases[] = {
        {"DP4 rTmp1.x, uVPModelViewProjRow0, rObjPos;",
         "rTmp1.x = float(dot(uVPModelViewProjRow0, rObjPos));"},
        {"MUL rOut0.rgb, rOut0, uFPConstant1.x;", "rOut0.rgb = vec3(vec3(rOut0) * vec3(2.0));"},
        {"TEX rOut0, fragment.texcoord[0], texture[0], 2D;",
         "rOut0 = texture2D(uFPTexture0, vec2(vTexCoord0));"},
        {"NRM rTmp3.xyz, rTmp3.xyz;", "rTmp3.xyz = normalize(rTmp3.xyz);"},
        {"DSC rOut0.a, uFPAlphaParams.x;", "if(rOut0.a<=uFPAlphaParams.x) discard;"},
        {"MOV rEyeSpaceNormal, vNormal;", "rEyeSpaceNormal = vec3(vNormal);"},
        {"MOV vFogCoord.x, rTmp1.x;", "vFogCoord = float(rTmp1.x);"},
        {"MUL rTmp0, -uFPConstant1.x, uFPConstant1.y;", "rTmp0 = vec4(vec4(-2.0) * vec4(0.5));"},
        {"SLT t0.x, t0.x, tX.x;", "t0.x = float((t0.x<tX.x)?1.0:0.0);"},
        {"SGE t0.x, t0.x, tX.x;", "t0.x = float(step(tX.x, t0.x));"},
        {"SLT_SAT t0.x, t0.x, tX.x;", "t0.x = float((t0.x<tX.x)?1.0:0.0);"},
        {"SGE_SAT t0.x, t0.x, tX.x;", "t0.x = float(step(tX.x, t0.x));"},
        {"MAD r5, r5, vCos.x ,r0;", "r5 = vec4(vec4(r5) * vec4(vCos.x) + vec4());"},
        {"MOV_SAT r.xy, s;", "r.xy = vec2(clamp(s, 0.0, 1.0));"},
        {"ADD r, a, b;", "r = vec4(vec4(a) + vec4(b));"},
        {"ADD_SAT r, a, b;", "r = vec4(min(vec4(a) + vec4(b), 1.0));"},
        {"SUB r.x, a, -b;", "r.x = float(a) - float(-b);"},
        {"SUB_SAT r, a, b;", "r = clamp(vec4(a) - vec4(b), 0.0, 1.0);"},
        {"MUL_SAT r.rgb, a, b;", "r.rgb = vec3(min(vec3(a) * vec3(b), 1.0));"},
        {"MAD_SAT r, a, b, c;", "r = vec4(min(vec4(a) * vec4(b) + vec4(c), 1.0));"},
        {"DP3 r.x, a, b;", "r.x = float(dot(vec3(a), vec3(b)));"},
        {"DP3_SAT r.x, a, b;", "r.x = float(max(dot(vec3(a), vec3(b)), 0.0));"},
        {"DP4_SAT r.x, a, b;", "r.x = float(clamp(dot(a, b), 0.0, 1.0));"},
        {"ABS r, a;", "r = vec4(abs(a));"},
        {"ABS_SAT r, a;", "r = vec4(clamp(abs(a), 0.0, 1.0));"},
        {"MAX r, a, b;", "r = vec4(max(a, b));"},
        {"MAX_SAT r, a, b;", "r = vec4(clamp(max(a, b), 0.0, 1.0));"},
        {"MIN r, a, b;", "r = vec4(min(a, b));"},
        {"MIN_SAT r, a, b;", "r = vec4(clamp(min(a, b), 0.0, 1.0));"},
        {"FRC r, a;", "r = vec4(fract(a));"},
        {"FRC_SAT r, a;", "r = vec4(clamp(fract(a), 0.0, 1.0));"},
        {"POW r.x, a.x, b.x;", "r.x = float(pow(a.x, b.x));"},
        {"POW_SAT r.x, a.x, b.x;", "r.x = float(clamp(pow(a.x, b.x), 0.0, 1.0));"},
        {"RSQ r.w, a.w;", "r.w = float(inversesqrt(a.w));"},
        {"RSQ_SAT r.w, a.w;", "r.w = float(min(inversesqrt(a.w), 1.0));"},
        {"RCP r.w, a.w;", "r.w = float(1.0 / a.w);"},
        {"RCP_SAT r.w, a.w;", "r.w = float(clamp(1.0 / a.w, 0.0, 1.0));"},
        {"XPD r, a, b;", "r = vec4(vec4(cross(vec3(a), vec3(b)), 0.0));"},
        {"XPD_SAT r, a, b;", "r = vec4(clamp(vec4(cross(vec3(a), vec3(b)), 0.0), 0.0, 1.0));"},
        {"LRP r, a, b, c;", "r = vec4(mix(c, b, a));"},
        {"LRP_SAT r, a, b, c;", "r = vec4(clamp(mix(c, b, a), 0.0, 1.0));"},
        {"EX2 r.x, -a.x;", "r.x = float(exp2(-a.x));"},
        {"EX2_SAT r.x, a.x;", "r.x = float(clamp(exp2(a.x), 0.0, 1.0));"},
        {"TEX r.rgb, s, texture[1], 2D;", "r.rgb = vec3(texture2D(uFPTexture1, vec2(s)));"},
        {"TEX_SAT r, s, texture[1], 2D;", "r = clamp(texture2D(uFPTexture1, vec2(s)), 0.0, 1.0);"},
        {"TEX_SAT r.a, s, texture[1], 2D;", "r.a = float(clamp(texture2D(uFPTexture1, vec2(s)), 0.0, 1.0));"},
        {"TEX r, s, texture[5], RECT;", "r = texture2DRect(uFPTexture5, vec2(s));"},
        {"TEX r, s, texture[5], CUBE;", "r = texture2DRect(uFPTexture5, vec2(s));"},
        {"TXP r, s, texture[2], 2D;", "r = texture2DProj(uFPTexture2, vec4(s));"},
        {"TXP_SAT r.x, s, texture[2], RECT;", "r.x = float(texture2DRectProj(uFPTexture2, vec4(s)));"},
        {"KIL r.x;", "if(r.x<0.0) discard;"},
        {"MOV result.color.a, r.a;", "gl_FragColor.a = float(r.a);"},
        {"MOV result.position.w, r.w;", "gl_Position.w = float(r.w);"},
        {"MOV r, fragment.texcoord[6].z;", "r = vec4(vTexCoord6.z);"},
        {"MOV r, -uFPConstant1.w;", "r = vec4(-1.0);"},
        {"MOV r.x, uFPConstant1.z;", "r.x = float(0.01);"},
        {"MOV r.x, uFPConstant1.xy;", "r.x = float(uFPConstant1.xy);"},
        {"DP4 rObjPos.x,    uVPSkinMatrices[a0.x+2],   aPosition;",
         "rObjPos.x = float(dot(uVPSkinMatrices[a0+2], aPosition));"},
        {"MOV rBaseUV, fragment.texcoord[1];", "rBaseUV = vec2(vTexCoord1);"},
        {"MOV vTexCoord2, rTmp4;", "vTexCoord2 = vec2(rTmp4);"},
        // Mended: a three-component destination gets both blended operands in its constructor.
        {"LRP rEyeSpaceNormal, uFPEffectParams.w, rEyeSpaceNormal, uFPConstant0;",
         "rEyeSpaceNormal = vec3(mix(vec3(uFPConstant0), vec3(rEyeSpaceNormal), uFPEffectParams.w));"},
        // No constructor for a suffix of more than four characters: the four-component one.
        {"MOV result.texcoord[0], r;", "result.texcoord[0] = vec4(r);"},
        {"MOV r., s;", "r. = vec4(s);"},
    };
    for (const Case &c : cases)
    {
        const std::vector<std::string> body = Body(Translate(0, Fragment(c.statement)));
        // Has to stop the test on a mismatch, because the next line reads body[0], which does not
        // exist when a statement was dropped.
        ASSERT_EQ(1u, body.size()) << c.statement;
        EXPECT_EQ(c.line, body[0]) << c.statement;
    }
}

// Opcodes must match whole and in upper case, so MOVE and mov write nothing although MOV does. The
// suffix _SAT is refused for NRM, KIL and ARL, and DST, LG2, CMP and SWZ have no translation. Such
// statements are skipped silently, without an error or a placeholder in the output.
TEST(GLSLTranslationTest, StatementsWithoutALineWriteNothing)
{
    // A fragment text has no address register, so ARL and ADDRESS write nothing there.
    for (const char *statement :
         {"ARL a0.x, rTmp1.x;", "ADDRESS  a0;", "OPTION ARB_precision_hint_fastest;", "DST r, a, b;",
          "LG2 r, a;", "CMP r, a, b, c;", "SWZ r, a, x, y, z, w;", "NRM_SAT r, a;", "KIL_SAT r.x;",
          "ARL_SAT a0.x, r.x;", "MOVE r, a;", "mov r, a;", "END"})
    {
        // Declarations may still stand above main, so the check looks at the body alone.
        const std::string glsl = Translate(0, Fragment(statement));
        EXPECT_TRUE(Body(glsl).empty()) << statement << "\n" << glsl;
    }
}

TEST(GLSLTranslationTest, SkinningKeepsTheAddressRegisterAndThePaletteLength)
{
    // The palette array keeps its length, the address register is declared as an int and set
    // from the floor of its source, and the rows are indexed from it.
    GFXDevice device;
    device.caps.maxTextureUnits = 4;
    // The palette length depends on this limit: with 128 vertex uniforms the array is expected to
    // hold 120 vectors.
    device.caps.maxVertexUniforms = 128;
    // The same key builds the text and goes into the translation, so that both sides describe one
    // program.
    const std::string skinned = Translate(1, device.BuildGenericVertexProgramText(1));
    EXPECT_TRUE(HasLine(skinned, "uniform mediump vec4 uVPSkinMatrices[120];")) << skinned;
    // Counted instead of merely found, because a second declaration of a0 in the same scope would
    // not compile.
    EXPECT_EQ(1, CountLine(skinned, "int a0;"));
    // ARL rounds down, while int() in GLSL drops the fraction toward zero. The two differ below
    // zero: -0.5 has to give -1, and int() alone would give 0. Hence the floor.
    EXPECT_TRUE(HasLine(skinned, "a0 = int(floor(rTmp1.x));"));
    EXPECT_TRUE(HasLine(skinned, "rObjPos.x = float(dot(uVPSkinMatrices[a0+0], aPosition));"));
    // Declared after the temporaries, before the first instruction.
    const std::vector<std::string> body = Body(skinned);
    ASSERT_GE(body.size(), 6u);
    // Five temporaries fill places 0 to 4, as in the key 0 example, so the address register comes
    // next.
    EXPECT_EQ(body[5], "int a0;");
    EXPECT_EQ(body[7], "a0 = int(floor(rTmp1.x));");

    // Ranges the palette line may hold, and arrays without one, which stay single vectors.
    struct Case
    {
        // The length is last - first + 1: 2..4 gives 3 and 7..7 gives 1. A reversed range, a range
        // with one end left out or a single index gives no length, and the declaration falls back
        // to one vec4.
        const char *statement;
        const char *declaration;
    } cases[] = {
        {"PARAM uVPSkinMatrices[] = { program.local[2..4] };", "uniform mediump vec4 uVPSkinMatrices[3];"},
        {"PARAM uVPSkinMatrices[] = { program.local[7..7] };", "uniform mediump vec4 uVPSkinMatrices[1];"},
        {"PARAM uVPSkinMatrices[] = { program.local[9..2] };", "uniform mediump vec4 uVPSkinMatrices;"},
        {"PARAM uVPSkinMatrices[] = { program.local[2..] };", "uniform mediump vec4 uVPSkinMatrices;"},
        {"PARAM uVPSkinMatrices[] = { program.local[..5] };", "uniform mediump vec4 uVPSkinMatrices;"},
        {"PARAM uVPSkinMatrices[] = { program.local[2] };", "uniform mediump vec4 uVPSkinMatrices;"},
        {"PARAM uVPEmissive = state.material.emission;", "uniform mediump vec4 uVPEmissive;"}};
    for (const Case &c : cases)
    {
        const std::string glsl = Translate(0, std::string("!!ARBvp1.0\n") + c.statement + "\nEND");
        // A vertex text has no precision statement, so the declaration under test is the very
        // first line.
        EXPECT_EQ(Lines(glsl)[0], c.declaration) << c.statement;
    }
}

TEST(GLSLTranslationTest, FragmentDeclarationsFollowTheStatementsThatUseThem)
{
    // The statements mix repeated and paired references. Unit 5 is used twice, first as RECT and
    // then as 2D, and must be declared once with the type of its first use. Two statements name
    // two coordinate sets or two units at once, and there the last one named is the one declared.
    const std::string glsl = Translate(0, Fragment("ATTRIB vEyePos = fragment.texcoord[7];\n"
                                                   "ATTRIB vFogCoord = fragment.fogcoord;\n"
                                                   "TEMP rSpecularMap;\n"
                                                   "TEMP rNormalMapHD;\n"
                                                   "TEMP rBaseUV;\n"
                                                   "ADD r, fragment.texcoord[3], r;\n"
                                                   "MUL r, fragment.texcoord[4], fragment.texcoord[1];\n"
                                                   "TEX r, s, texture[5], RECT;\n"
                                                   "MUL r, texture[6], texture[2];\n"
                                                   "TEX r, fragment.texcoord[3], texture[5], 2D;\n"
                                                   "PARAM  uFPLight5Color = program.local[7];\n"
                                                   "PARAM  uFPLight6Color = program.local[8];"));
    // Attributes, samplers and parameters appear in the order of the statements, while the
    // coordinate sets are gathered and written last, in order of first use: set 3 before set 1.
    // Light parameters change from lowp to mediump between light 5 and light 6. The temporaries
    // get their width by name: vec3 for rSpecularMap, vec4 for rNormalMapHD, vec2 for rBaseUV.
    const std::vector<std::string> expected = {"precision mediump float;",
                                               "varying mediump vec4 vEyePos;",
                                               "varying mediump float vFogCoord;",
                                               "uniform lowp sampler2DRect uFPTexture5;",
                                               "uniform lowp sampler2D uFPTexture2;",
                                               "uniform lowp vec4 uFPLight5Color;",
                                               "uniform mediump vec4 uFPLight6Color;",
                                               "varying mediump vec2 vTexCoord3;",
                                               "varying mediump vec2 vTexCoord1;",
                                               "void main()",
                                               "{",
                                               "mediump vec3 rSpecularMap;",
                                               "mediump vec4 rNormalMapHD;",
                                               "mediump vec2 rBaseUV;"};
    const std::vector<std::string> lines = Lines(glsl);
    // Keeps begin() + expected.size() below inside the vector, so a translation that is too short
    // fails here instead of reading past the end.
    ASSERT_LT(expected.size(), lines.size());
    // Joined into one string each, so that a failure prints both declaration blocks side by side.
    EXPECT_EQ(Join(expected), Join(std::vector<std::string>(lines.begin(), lines.begin() + expected.size())));
    // The semicolon matters: the name still occurs inside the translated MUL, but only a
    // declaration would end in it directly.
    EXPECT_EQ(std::string::npos, glsl.find("vTexCoord4;"));
    EXPECT_EQ(std::string::npos, glsl.find("uFPTexture6;"));
}

TEST(GLSLTranslationTest, KeysSwitchCoordinatesToFourComponents)
{
    // A texGen value of 3 widens what the vertex program writes, a texture matrix widens what it
    // reads, and a projective effect widens what the fragment program receives. The flags are set
    // in slots 2 and 3 while the text uses set 0, so the switch is not tied to the slot's own
    // number.
    GFXVertexProgramDesc eyeLinear = {};
    eyeLinear.texGen[2] = 3;
    GFXVertexProgramDesc matrix = {};
    matrix.texMatrix[3] = 1;
    GFXFragmentProgramDesc projective = {};
    projective.effectProjective = 1;
    const std::string vertexText = "!!ARBvp1.0\nATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                                   "OUTPUT vTexCoord0 = result.texcoord[0];\nTEMP rBaseUV;\nEND";
    const std::string fragmentText = Fragment("TEMP rBaseUV;\nMOV r, fragment.texcoord[0];");
    struct Case
    {
        u64 key;
        // A reference to one of the two strings above, which must outlive the table.
        const std::string &text;
        // The rows come in contrasting pairs: eye-linear generation makes the varying vec4 but
        // leaves the attribute vec2, and the texture matrix does the reverse. rBaseUV has to
        // follow the varying, or the extra components would be lost on the way through it.
        const char *declaration;
    } cases[] = {
        {Key(eyeLinear), vertexText, "varying vec4 vTexCoord0;"},
        {Key(eyeLinear), vertexText, "attribute mediump vec2 aTexCoord0;"},
        {Key(eyeLinear), vertexText, "mediump vec4 rBaseUV;"},
        {Key(matrix), vertexText, "attribute mediump vec4 aTexCoord0;"},
        {Key(matrix), vertexText, "varying vec2 vTexCoord0;"},
        {Key(projective), fragmentText, "varying mediump vec4 vTexCoord0;"},
        {Key(projective), fragmentText, "mediump vec4 rBaseUV;"},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(HasLine(Translate(c.key, c.text), c.declaration)) << c.declaration;
    // Special ids are too small to switch anything.
    for (u64 id = 0; id <= 103; ++id)
    {
        // The ids are passed where a packed descriptor would be, so their low bits must not be
        // taken for texGen, matrix or projective settings.
        EXPECT_TRUE(HasLine(Translate(id, fragmentText), "varying mediump vec2 vTexCoord0;")) << id;
        // The vertex text is checked for ids 0 to 54 only, the fragment text for the whole range
        // up to 103.
        if (id <= 54)
        {
            EXPECT_TRUE(HasLine(Translate(id, vertexText), "varying vec2 vTexCoord0;")) << id;
        }
    }
}

// Mended: reading ".z" or ".w" of a coordinate set declares it four-component.
TEST(GLSLTranslationTest, ReadingTheThirdOrFourthComponentDeclaresAFourComponentSet)
{
    // Set 1 is read whole and through .x, which two components can serve. Set 0 is read through
    // .w, which GLSL rejects on a vec2, so this one use has to widen its declaration.
    const std::string glsl = Translate(33, Fragment("MOV r, fragment.texcoord[1];\n"
                                                    "MUL r.x, fragment.texcoord[0].w, r.x;\n"
                                                    "RCP r.x, fragment.texcoord[1].x;"));
    EXPECT_TRUE(HasLine(glsl, "varying mediump vec2 vTexCoord1;"));
    EXPECT_TRUE(HasLine(glsl, "varying mediump vec4 vTexCoord0;"));
    EXPECT_TRUE(HasLine(glsl, "r.x = float(float(vTexCoord0.w) * float(r.x));"));
}

TEST(GLSLTranslationTest, ATwoComponentCoordinateReadWholeGetsItsLastComponents)
{
    // The declarations stay two-component; a wider constructor gets (0, 1) after the name.
    const std::string fragment = Translate(8, Fragment("TEMP t0;\n"
                                                       "ADD  t0, fragment.texcoord[0], offsets.xyyy ;\n"
                                                       "SUB  t0.xy, fragment.texcoord[0], t0;\n"
                                                       "TEX  t0, fragment.texcoord[0], texture[0], 2D;"));
    EXPECT_TRUE(HasLine(fragment, "varying mediump vec2 vTexCoord0;"));
    // GLSL does not accept vec4(v) for a two-component v, so the missing z and w are written out
    // as 0 and 1, the values an ARB program sees for components that were not supplied.
    EXPECT_TRUE(HasLine(fragment, "t0 = vec4(vec4(vTexCoord0, 0.0, 1.0) + vec4(offsets.xyyy));"));
    // A vec2 constructor already has enough components, so nothing is added here, nor for the
    // texture lookup below.
    EXPECT_TRUE(HasLine(fragment, "t0.xy = vec2(vTexCoord0) - vec2(t0);"));
    EXPECT_TRUE(HasLine(fragment, "t0 = texture2D(uFPTexture0, vec2(vTexCoord0));"));

    // The same rule on the vertex side, where the two-component value is an attribute instead of a
    // varying.
    const std::string vertex = Translate(54, "!!ARBvp1.0\n"
                                             "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                                             "TEMP tPos;\n"
                                             "MAD tPos, aTexCoord0, uVPCustom1, uVPCustom0;\n"
                                             "MOV tPos.xy, aTexCoord0;\n"
                                             "END");
    EXPECT_TRUE(HasLine(vertex, "attribute mediump vec2 aTexCoord0;"));
    // The w of 1 counts in this sum: with 0 in its place uVPCustom1.w would drop out of the
    // position.
    EXPECT_TRUE(
        HasLine(vertex, "tPos = vec4(vec4(aTexCoord0, 0.0, 1.0) * vec4(uVPCustom1) + vec4(uVPCustom0));"));
    EXPECT_TRUE(HasLine(vertex, "tPos.xy = vec2(aTexCoord0);"));
}

TEST(GLSLTranslationTest, OverlongInputIsCutNeverOverrun)
{
    // A statement past 255 characters, an operand past 31.
    const std::string longOperand(100, 'q');
    // The operand is cut to its first 31 characters, and the statement around it still comes out
    // complete with its closing parenthesis and semicolon.
    std::string glsl = Translate(0, Fragment("MOV r, " + longOperand + ";"));
    EXPECT_EQ("r = vec4(" + longOperand.substr(0, 31) + ");", Body(glsl)[0]);
    // The first statement is over 400 characters long. What is left of it after the cut is not
    // compared, but it must yield one line, and the rest must not spill into the statement that
    // follows.
    const std::string longStatement = "MOV " + std::string(400, 'p') + ", s;\nMOV a, b;";
    glsl = Translate(0, Fragment(longStatement));
    ASSERT_EQ(2u, Body(glsl).size());
    // Shows that reading resumes at the right place after the overlong statement.
    EXPECT_EQ("a = vec4(b);", Body(glsl)[1]);

    // Far more output than the buffer holds: cut at its end, always terminated.
    std::string many = "!!ARBfp1.0\n";
    // The count is chosen large enough for the translated lines to exceed the output buffer many
    // times over.
    for (int i = 0; i < 4000; ++i)
        many += "MAD_SAT rTmp0.rgb, rTmp1, uFPConstant1.x, -uFPConstant1.w;\n";
    glsl = Translate(0, many);
    // Exactly one byte less than the capacity: the buffer is filled to the end and the last byte
    // holds the terminating zero.
    EXPECT_EQ(size_t(GFXDevice::kGLSLTextCapacity - 1), glsl.size());

    // Empty text and a null pointer both give an empty main. Without a fragment header there is no
    // precision statement either.
    EXPECT_EQ("void main()\n{\n}\n", Translate(0, ""));
    EXPECT_EQ("void main()\n{\n}\n", std::string(GFXDevice::TranslateProgramTextToGLSL(0, nullptr)));
}
