// GFXDevice: the built-in special vertex programs, ARB_vertex_program 1.0 texts addressed by
// a small id. The GLES2 back end translates a text to GLSL ES, keeping every declared name;
// the names are what binds attributes, uniforms and varyings there, and the ARB bindings say
// what each name holds.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Supplies vertex program text by number: GetBuiltinVertexProgramText screens the id, ProgramAt
// maps it to one of the constant strings, and kNone is returned where there is no program. The
// macros are string pieces that the compiler joins into whole programs, in the order header,
// declarations, instructions, END. The pieces depend on one another by name, so the attribute and
// matrix pieces have to come before the instructions that read them. No text is built at run time
// and no state is kept; the returned pointers stay valid as long as the program runs and must not
// be freed.
#define QEL_VP_BEGIN "!!ARBvp1.0\n"
// When a vertex supplies only three components, w reads as 1, which is what lets the fourth column
// of the matrix add its translation.
#define QEL_VP_POSITION "ATTRIB aPosition = vertex.position;\n"
// A two-component coordinate reads as (u, v, 0, 1). Programs that scale and offset the whole
// vector therefore change w as well: it becomes the scale's w plus the offset's w.
#define QEL_VP_TEXCOORD "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
#define QEL_VP_COLOR "ATTRIB aColor = vertex.color;\n"
// Rows are bound, not columns, so that one DP4 with the position gives one clip coordinate. A row
// of (1, 0, 0, 5) and a position of (2, 0, 0, 1) give 2 + 5 = 7.
#define QEL_VP_MVP                                                                                           \
    "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"                                                \
    "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"                                                \
    "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"                                                \
    "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
// Needs the names from QEL_VP_POSITION and QEL_VP_MVP earlier in the same text. Result registers
// cannot be read back in this language, so a program that wants the clip position again has to
// keep it in a temporary, as kOceanDepth does, or repeat the four products, as kBillboardDepth
// does.
#define QEL_VP_CLIP_RESULT                                                                                   \
    "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"                                              \
    "DP4 result.position.y, uVPModelViewProjRow1, aPosition;\n"                                              \
    "DP4 result.position.z, uVPModelViewProjRow2, aPosition;\n"                                              \
    "DP4 result.position.w, uVPModelViewProjRow3, aPosition;\n"
// The language needs END as the last statement, so any added instruction goes before this piece.
#define QEL_VP_END "END"

// Wind-animated vertices: the phase of the position, wrapped into [-pi, pi), feeds odd and
// even power series (sine and cosine) whose crossed products, blended by u and scaled by v,
// displace the vertex along x, y and z.
const char kWind[] = QEL_VP_BEGIN QEL_VP_POSITION QEL_VP_COLOR QEL_VP_TEXCOORD QEL_VP_MVP
    "PARAM vWind = program.local[0];\n"
    "PARAM vSin = program.local[1];\n"
    "PARAM vCos = program.local[2];\n"
    "PARAM c0 = { 3.141592, 0.5, 6.283184, 0.159154 };\n"
    "TEMP r0;\nTEMP r1;\nTEMP r2;\nTEMP r3;\nTEMP r4;\nTEMP r5;\nTEMP r6;\nTEMP r7;\nTEMP r8;\nTEMP rPos;\n"
    "MOV rPos, aPosition;\n"
    "ADD r0, aPosition, vWind.x;\n"
    "MAD r0, r0, c0.w, c0.y;\n"
    "FRC r0, r0;\n"
    "MAD r0, r0, c0.z, -c0.x;\n"
    "MUL r5, r0, r0;\n"
    "MUL r1, r5, r0;\n"
    "MUL r6, r1, r0;\n"
    "MUL r2, r6, r0;\n"
    "MUL r7, r2, r0;\n"
    "MUL r3, r7, r0;\n"
    "MUL r8, r3, r0;\n"
    "MAD r4, r1, vSin.y, r0;\n"
    "MAD r4, r2, vSin.z, r4;\n"
    "MAD r4, r3, vSin.w, r4;\n"
    "MAD r5, r5, vCos.x, vSin.x;\n"
    "MAD r5, r6, vCos.y, r5;\n"
    "MAD r5, r7, vCos.z, r5;\n"
    "MAD r5, r8, vCos.w, r5;\n"
    "MUL r6.x, r5.x, r4.z;\n"
    "MUL r6.y, r4.x, r5.z;\n"
    "SUB r7.x, vSin.x, aTexCoord0.x;\n"
    "MUL r7.x, r6.y, r7.x;\n"
    "MAD r7.x, r6.x, aTexCoord0.x, r7.x;\n"
    "MUL r7.x, r7.x, aTexCoord0.y;\n"
    "MAD rPos.xyz, r7.x, vWind.y, rPos;\n"
    "DP4 r0.x, uVPModelViewProjRow0, rPos;\n"
    "DP4 r0.y, uVPModelViewProjRow1, rPos;\n"
    "DP4 r0.z, uVPModelViewProjRow2, rPos;\n"
    "DP4 r0.w, uVPModelViewProjRow3, rPos;\n"
    "MOV result.position, r0;\n"
    "MOV result.color, aColor;\n"
    "MOV result.texcoord[0], aTexCoord0;\n"
    "MOV result.fogcoord.x, r0.w;\n" QEL_VP_END;

// Holds what the two seven-tap programs have in common, up to and including the clip position. The
// text placed after it has to write all seven outputs and close with QEL_VP_END. uVPCustom0
// carries the tap offsets and uVPCustom1 the scale of the incoming coordinate.
#define QEL_VP_TAPS_HEAD                                                                                     \
    QEL_VP_BEGIN QEL_VP_POSITION QEL_VP_TEXCOORD QEL_VP_MVP                                                  \
        "PARAM uVPCustom0 = program.local[0];\n"                                                             \
        "PARAM uVPCustom1 = program.local[1];\n"                                                             \
        "OUTPUT vTexCoord0 = result.texcoord[0];\n"                                                          \
        "OUTPUT vTexCoord1 = result.texcoord[1];\n"                                                          \
        "OUTPUT vTexCoord2 = result.texcoord[2];\n"                                                          \
        "OUTPUT vTexCoord3 = result.texcoord[3];\n"                                                          \
        "OUTPUT vTexCoord4 = result.texcoord[4];\n"                                                          \
        "OUTPUT vTexCoord5 = result.texcoord[5];\n"                                                          \
        "OUTPUT vTexCoord6 = result.texcoord[6];\n" QEL_VP_CLIP_RESULT

// Seven taps along the first texture axis, at -o.z, -o.y, -o.x, 0, o.x, o.y, o.z.
const char kTapsU[] =
    QEL_VP_TAPS_HEAD "MAD vTexCoord0, aTexCoord0, uVPCustom1, -uVPCustom0.zwww;\n"
                     "MAD vTexCoord1, aTexCoord0, uVPCustom1, -uVPCustom0.ywww;\n"
                     "MAD vTexCoord2, aTexCoord0, uVPCustom1, -uVPCustom0.xwww;\n"
                     "MUL vTexCoord3, aTexCoord0, uVPCustom1;\n"
                     "MAD vTexCoord4, aTexCoord0, uVPCustom1, uVPCustom0.xwww;\n"
                     "MAD vTexCoord5, aTexCoord0, uVPCustom1, uVPCustom0.ywww;\n"
                     "MAD vTexCoord6, aTexCoord0, uVPCustom1, uVPCustom0.zwww;\n" QEL_VP_END;

// The same along the second texture axis.
const char kTapsV[] =
    QEL_VP_TAPS_HEAD "MAD vTexCoord0, aTexCoord0, uVPCustom1, -uVPCustom0.wzww;\n"
                     "MAD vTexCoord1, aTexCoord0, uVPCustom1, -uVPCustom0.wyww;\n"
                     "MAD vTexCoord2, aTexCoord0, uVPCustom1, -uVPCustom0.wxww;\n"
                     "MUL vTexCoord3, aTexCoord0, uVPCustom1;\n"
                     "MAD vTexCoord4, aTexCoord0, uVPCustom1, uVPCustom0.wxww;\n"
                     "MAD vTexCoord5, aTexCoord0, uVPCustom1, uVPCustom0.wyww;\n"
                     "MAD vTexCoord6, aTexCoord0, uVPCustom1, uVPCustom0.wzww;\n" QEL_VP_END;

// The ocean surface: reflection and refraction coordinates from two texture-generation
// matrices, the normal, the offset position, height fog, a height colour and the scrolled
// normal-map and foam coordinates. The deep variant adds the clip position and eye depth.
const char kOcean[] = "!!ARBvp1.0\n"
                      "ATTRIB aPosition           = vertex.position;\n"
                      "ATTRIB aNormal             = vertex.normal;\n"
                      "ATTRIB aTexCoord0          = vertex.texcoord[0];\n"
                      "PARAM  uVPModelViewProjRow0= state.matrix.mvp.row[0];\n"
                      "PARAM  uVPModelViewProjRow1= state.matrix.mvp.row[1];\n"
                      "PARAM  uVPModelViewProjRow2= state.matrix.mvp.row[2];\n"
                      "PARAM  uVPModelViewProjRow3= state.matrix.mvp.row[3];\n"
                      "PARAM  uVPConstantUp       = { 0.0, 1.0, 0.0, 0.5 };\n"
                      "PARAM  uVPConstantMisc     = { 2.0, 0.0, 0.0, 0.0 };\n"
                      "PARAM  uVPTexGen0Row0      = program.local[0];\n"
                      "PARAM  uVPTexGen0Row1      = program.local[1];\n"
                      "PARAM  uVPTexGen0Row2      = program.local[2];\n"
                      "PARAM  uVPTexGen0Row3      = program.local[3];\n"
                      "PARAM  uVPTexGen1Row0      = program.local[4];\n"
                      "PARAM  uVPTexGen1Row1      = program.local[5];\n"
                      "PARAM  uVPTexGen1Row2      = program.local[6];\n"
                      "PARAM  uVPTexGen1Row3      = program.local[7];\n"
                      "PARAM  uVPCustom0          = program.local[8];\n"
                      "PARAM  uVPCustom1          = program.local[9];\n"
                      "PARAM  uVPCustom2          = program.local[10];\n"
                      "PARAM  uVPCustom3          = program.local[11];\n"
                      "PARAM  uVPCustom4          = program.local[12];\n"
                      "OUTPUT vReflectionUVs      = result.texcoord[0];\n"
                      "OUTPUT vNormal             = result.texcoord[1];\n"
                      "OUTPUT vPos                = result.texcoord[2];\n"
                      "OUTPUT vRefractionUVs      = result.texcoord[3];\n"
                      "OUTPUT vNormalMapUVs       = result.texcoord[4];\n"
                      "OUTPUT vFoamMapUVs         = result.texcoord[5];\n"
                      "OUTPUT vFogCoord           = result.fogcoord;\n"
                      "OUTPUT vColor              = result.color;\n"
                      "TEMP   r0;\n"
                      "TEMP   r1;\n"
                      "DP4 r0.x, uVPModelViewProjRow0, aPosition;\n"
                      "DP4 r0.y, uVPModelViewProjRow1, aPosition;\n"
                      "DP4 r0.z, uVPModelViewProjRow2, aPosition;\n"
                      "DP4 r0.w, uVPModelViewProjRow3, aPosition;\n"
                      "MOV vNormal, aNormal;\n"
                      "DP4 vReflectionUVs.x, aPosition, uVPTexGen0Row0;\n"
                      "DP4 vReflectionUVs.y, aPosition, uVPTexGen0Row1;\n"
                      "DP4 vReflectionUVs.z, aPosition, uVPTexGen0Row2;\n"
                      "DP4 vReflectionUVs.w, aPosition, uVPTexGen0Row3;\n"
                      "MOV result.position, r0;\n"
                      "ADD vPos, aPosition, uVPCustom0;\n"
                      "ADD r0.y,  aPosition.y, uVPCustom0.y;\n"
                      "ADD r0.x, -r0.y, uVPCustom4.x;\n"
                      "MUL r0.x,  r0.x, uVPCustom4.y;\n"
                      "ADD r0.y,  r0.w, uVPCustom4.z;\n"
                      "MAX r0,    r0,   uVPConstantMisc.wwww;\n"
                      "MIN r0.z,  r0.x, r0.y;\n"
                      "MAX r0.w,  r0.x, r0.y;\n"
                      "MUL r0.z,  r0.z, uVPCustom4.w;\n"
                      "SUB r0.x,  uVPConstantUp.y, uVPCustom4.w;\n"
                      "MAD vFogCoord.x, r0.x, r0.w, r0.z;\n"
                      "MAX r0.x, aPosition.y, uVPConstantUp.x;\n"
                      "MUL r0.x, r0.x,   uVPCustom0.w;\n"
                      "POW vColor, r0.x, uVPConstantMisc.x;\n"
                      "DP4 vRefractionUVs.x, aPosition, uVPTexGen1Row0;\n"
                      "DP4 vRefractionUVs.y, aPosition, uVPTexGen1Row1;\n"
                      "DP4 vRefractionUVs.z, aPosition, uVPTexGen1Row2;\n"
                      "DP4 vRefractionUVs.w, aPosition, uVPTexGen1Row3;\n"
                      "ADD r0, aPosition, uVPCustom0;\n"
                      "MAD vNormalMapUVs, r0.xzyw, uVPCustom1.x, uVPCustom2;\n"
                      "MAD vFoamMapUVs, r0.xzyw, uVPCustom1.y, uVPCustom3;\n"
                      "END";

// As the ocean surface, plus the clip position and the eye depth for the scene depth copy.
const char kOceanDepth[] = "!!ARBvp1.0\n"
                           "ATTRIB aPosition           = vertex.position;\n"
                           "ATTRIB aNormal             = vertex.normal;\n"
                           "ATTRIB aTexCoord0          = vertex.texcoord[0];\n"
                           "PARAM  uVPModelViewProjRow0= state.matrix.mvp.row[0];\n"
                           "PARAM  uVPModelViewProjRow1= state.matrix.mvp.row[1];\n"
                           "PARAM  uVPModelViewProjRow2= state.matrix.mvp.row[2];\n"
                           "PARAM  uVPModelViewProjRow3= state.matrix.mvp.row[3];\n"
                           "PARAM  uVPModelViewRow2    = state.matrix.modelview.row[2];\n"
                           "PARAM  uVPConstantUp       = { 0.0, 1.0, 0.0, 0.5 };\n"
                           "PARAM  uVPConstantMisc     = { 2.0, 0.0, 0.0, 0.0 };\n"
                           "PARAM  uVPTexGen0Row0      = program.local[0];\n"
                           "PARAM  uVPTexGen0Row1      = program.local[1];\n"
                           "PARAM  uVPTexGen0Row2      = program.local[2];\n"
                           "PARAM  uVPTexGen0Row3      = program.local[3];\n"
                           "PARAM  uVPTexGen1Row0      = program.local[4];\n"
                           "PARAM  uVPTexGen1Row1      = program.local[5];\n"
                           "PARAM  uVPTexGen1Row2      = program.local[6];\n"
                           "PARAM  uVPTexGen1Row3      = program.local[7];\n"
                           "PARAM  uVPCustom0          = program.local[8];\n"
                           "PARAM  uVPCustom1          = program.local[9];\n"
                           "PARAM  uVPCustom2          = program.local[10];\n"
                           "PARAM  uVPCustom3          = program.local[11];\n"
                           "PARAM  uVPCustom4          = program.local[12];\n"
                           "OUTPUT vReflectionUVs      = result.texcoord[0];\n"
                           "OUTPUT vNormal             = result.texcoord[1];\n"
                           "OUTPUT vPos                = result.texcoord[2];\n"
                           "OUTPUT vRefractionUVs      = result.texcoord[3];\n"
                           "OUTPUT vNormalMapUVs       = result.texcoord[4];\n"
                           "OUTPUT vFoamMapUVs         = result.texcoord[5];\n"
                           "OUTPUT vDepthMapUVs        = result.texcoord[6];\n"
                           "OUTPUT vDepth              = result.texcoord[7];\n"
                           "OUTPUT vFogCoord           = result.fogcoord;\n"
                           "OUTPUT vColor              = result.color;\n"
                           "TEMP   r0;\n"
                           "TEMP   r1;\n"
                           "DP4 r0.x, uVPModelViewProjRow0, aPosition;\n"
                           "DP4 r0.y, uVPModelViewProjRow1, aPosition;\n"
                           "DP4 r0.z, uVPModelViewProjRow2, aPosition;\n"
                           "DP4 r0.w, uVPModelViewProjRow3, aPosition;\n"
                           "MOV vNormal, aNormal;\n"
                           "DP4 vReflectionUVs.x, aPosition, uVPTexGen0Row0;\n"
                           "DP4 vReflectionUVs.y, aPosition, uVPTexGen0Row1;\n"
                           "DP4 vReflectionUVs.z, aPosition, uVPTexGen0Row2;\n"
                           "DP4 vReflectionUVs.w, aPosition, uVPTexGen0Row3;\n"
                           "MOV vDepthMapUVs, r0;\n"
                           "MOV result.position, r0;\n"
                           "ADD vPos, aPosition, uVPCustom0;\n"
                           "ADD r0.y,  aPosition.y, uVPCustom0.y;\n"
                           "ADD r0.x, -r0.y, uVPCustom4.x;\n"
                           "MUL r0.x,  r0.x, uVPCustom4.y;\n"
                           "ADD r0.y,  r0.w, uVPCustom4.z;\n"
                           "MAX r0,    r0,   uVPConstantMisc.wwww;\n"
                           "MIN r0.z,  r0.x, r0.y;\n"
                           "MAX r0.w,  r0.x, r0.y;\n"
                           "MUL r0.z,  r0.z, uVPCustom4.w;\n"
                           "SUB r0.x,  uVPConstantUp.y, uVPCustom4.w;\n"
                           "MAD vFogCoord.x, r0.x, r0.w, r0.z;\n"
                           "MAX r0.x, aPosition.y, uVPConstantUp.x;\n"
                           "MUL r0.x, r0.x,   uVPCustom0.w;\n"
                           "POW vColor, r0.x, uVPConstantMisc.x;\n"
                           "DP4 vRefractionUVs.x, aPosition, uVPTexGen1Row0;\n"
                           "DP4 vRefractionUVs.y, aPosition, uVPTexGen1Row1;\n"
                           "DP4 vRefractionUVs.z, aPosition, uVPTexGen1Row2;\n"
                           "DP4 vRefractionUVs.w, aPosition, uVPTexGen1Row3;\n"
                           "ADD r0, aPosition, uVPCustom0;\n"
                           "MAD vNormalMapUVs, r0.xzyw, uVPCustom1.x, uVPCustom2;\n"
                           "MAD vFoamMapUVs, r0.xzyw, uVPCustom1.y, uVPCustom3;\n"
                           "DP4 vDepth.x, aPosition, uVPModelViewRow2;\n"
                           "END";

// Billboards: texture coordinate and colour passed through.
const char kBillboard[] = QEL_VP_BEGIN QEL_VP_POSITION QEL_VP_COLOR QEL_VP_TEXCOORD QEL_VP_MVP
    "OUTPUT vColor = result.color;\n"
    "OUTPUT vTexCoord0 = result.texcoord[0];\n" QEL_VP_CLIP_RESULT "MOV vTexCoord0, aTexCoord0;\n"
    "MOV vColor, aColor;\n" QEL_VP_END;

// As the billboard, plus the clip position and the eye depth.
const char kBillboardDepth[] = QEL_VP_BEGIN QEL_VP_POSITION QEL_VP_COLOR QEL_VP_TEXCOORD QEL_VP_MVP
    "PARAM uVPModelViewRow2 = state.matrix.modelview.row[2];\n"
    "OUTPUT vColor = result.color;\n"
    "OUTPUT vTexCoord0 = result.texcoord[0];\n"
    "OUTPUT vTexCoord1 = result.texcoord[1];\n"
    "OUTPUT vTexCoord2 = result.texcoord[2];\n" QEL_VP_CLIP_RESULT "MOV vTexCoord0, aTexCoord0;\n"
    "MOV vColor, aColor;\n"
    "DP4 vTexCoord1.x, uVPModelViewProjRow0, aPosition;\n"
    "DP4 vTexCoord1.y, uVPModelViewProjRow1, aPosition;\n"
    "DP4 vTexCoord1.z, uVPModelViewProjRow2, aPosition;\n"
    "DP4 vTexCoord1.w, uVPModelViewProjRow3, aPosition;\n"
    "DP4 vTexCoord2.x, uVPModelViewRow2, aPosition;\n" QEL_VP_END;

// 2D overlays: a scaled and offset texture coordinate, the emissive colour.
#define QEL_VP_OVERLAY_HEAD                                                                                  \
    QEL_VP_BEGIN QEL_VP_POSITION QEL_VP_TEXCOORD QEL_VP_MVP "PARAM uVPEmissive = state.material.emission;\n" \
                                                            "PARAM uVPCustom0 = program.local[0];\n"         \
                                                            "PARAM uVPCustom1 = program.local[1];\n"
// The colour comes from the material's emission and is the same for every vertex of a draw, so
// this program needs no colour stream, unlike the billboard ones.
const char kOverlay[] = QEL_VP_OVERLAY_HEAD "OUTPUT vColor = result.color;\n"
                                            "OUTPUT vTexCoord0 = result.texcoord[0];\n" QEL_VP_CLIP_RESULT
                                            "MAD vTexCoord0, aTexCoord0, uVPCustom1, uVPCustom0;\n"
                                            "MOV vColor, uVPEmissive;\n" QEL_VP_END;

// As the overlay, plus a second scaled and offset texture coordinate.
const char kOverlayTwo[] =
    QEL_VP_OVERLAY_HEAD "PARAM uVPCustom2 = program.local[2];\n"
                        "PARAM uVPCustom3 = program.local[3];\n"
                        "OUTPUT vColor = result.color;\n"
                        "OUTPUT vTexCoord0 = result.texcoord[0];\n"
                        "OUTPUT vTexCoord1 = result.texcoord[1];\n" QEL_VP_CLIP_RESULT
                        "MAD vTexCoord0, aTexCoord0, uVPCustom1, uVPCustom0;\n"
                        "MOV vColor, uVPEmissive;\n"
                        "MAD vTexCoord1, aTexCoord0, uVPCustom3, uVPCustom2;\n" QEL_VP_END;

// Position only.
const char kPosition[] = QEL_VP_BEGIN QEL_VP_POSITION QEL_VP_MVP QEL_VP_CLIP_RESULT QEL_VP_END;

// A scaled and offset texture coordinate.
const char kScaledTexCoord[] = "!!ARBvp1.0\n"
                               "ATTRIB aPosition = vertex.position;\n"
                               "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                               "OUTPUT vTexCoord0 = result.texcoord[0];\n"
                               "PARAM uVPCustom0 = program.local[0];\n"
                               "PARAM uVPCustom1 = program.local[1];\n"
                               "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                               "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                               "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
                               "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
                               "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"
                               "DP4 result.position.y, uVPModelViewProjRow1, aPosition;\n"
                               "DP4 result.position.z, uVPModelViewProjRow2, aPosition;\n"
                               "DP4 result.position.w, uVPModelViewProjRow3, aPosition;\n"
                               "MAD  vTexCoord0, aTexCoord0, uVPCustom1, uVPCustom0;\n"
                               "END";

// A scaled and offset texture coordinate with its four neighbours uVPCustom2 away.
const char kNeighbours[] = "!!ARBvp1.0\n"
                           "ATTRIB aPosition  = vertex.position;\n"
                           "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
                           "OUTPUT vPos       = result.texcoord[0];\n"
                           "OUTPUT vPosPos    = result.texcoord[1];\n"
                           "PARAM uVPCustom0  = program.local[0];\n"
                           "PARAM uVPCustom1  = program.local[1];\n"
                           "PARAM uVPCustom2  = program.local[2];\n"
                           "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
                           "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
                           "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
                           "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
                           "DP4 result.position.x, uVPModelViewProjRow0, aPosition;\n"
                           "DP4 result.position.y, uVPModelViewProjRow1, aPosition;\n"
                           "DP4 result.position.z, uVPModelViewProjRow2, aPosition;\n"
                           "DP4 result.position.w, uVPModelViewProjRow3, aPosition;\n"
                           "TEMP tPos;\n"
                           "MAD  tPos, aTexCoord0, uVPCustom1, uVPCustom0;\n"
                           "MOV  vPos, tPos;\n"
                           "SUB  vPosPos.x, tPos.x, uVPCustom2.x;\n"
                           "ADD  vPosPos.y, tPos.y, uVPCustom2.y;\n"
                           "ADD  vPosPos.z, tPos.x, uVPCustom2.x;\n"
                           "SUB  vPosPos.w, tPos.y, uVPCustom2.y;\n"
                           "END";

// An array and not a null pointer, so whatever the lookup returns can be handled as a C string.
const char kNone[] = "";
// One more than 54, the highest id in ProgramAt. A new program at 55 would stay out of reach until
// this count is raised too, because the lookup compares with it before it calls ProgramAt.
const u32 kProgramCount = 55;

// The table by id; the ids 10 to 52 have no ARB text.
const char *ProgramAt(u32 id)
{
    // The numbers are part of the contract with the callers: BeginBillboards, for one, asks for
    // vertex keys 5 and 6. Moving a text to another case therefore means changing the keys that
    // name it.
    switch (id)
    {
    // The wind phase is the position plus vWind.x, divided by 2 pi, moved up by a half, cut to its
    // fraction and scaled back. For x = 4 and vWind.x = 0 that is 1.1366, then 0.1366, then about
    // -2.283, which is 4 - 2 pi. The wrap matters because the power series stop at the seventh and
    // eighth powers and go far astray outside one period.
    case 0:
        // With vSin = (1, -1/6, 1/120, -1/5040) and vCos = (-1/2, 1/24, -1/720, 1/40320) the sums
        // are the usual sine and cosine series. vSin.x has to be 1: it is the cosine's constant
        // term and also the 1 in 1 - u. The shift is ((1 - u) * sin x * cos z + u * cos x * sin z)
        // * v * vWind.y, added alike to x, y and z, so vertices with v = 0 stay put. The fog
        // coordinate is the clip w of the moved vertex.
        return kWind;
    // The coordinate is scaled by uVPCustom1 before the offset is added, so the offsets count in
    // scaled units. The swizzle .zwww puts one offset in u and uVPCustom0.w in v, so that w must
    // be 0 or the taps leave their row. With scale 1, offsets of 1/256, 2/256 and 3/256 and u =
    // 0.5, tap 0 lies at 0.4883, tap 3 at 0.5 and tap 6 at 0.5117.
    case 1:
        return kTapsU;
    // Only the swizzles differ from kTapsU: .wzww moves the offset from u to v. The constants keep
    // their layout, so the second direction needs just offsets sized for the other axis, with
    // uVPCustom0.w still 0.
    case 2:
        return kTapsV;
    // The ocean's fog mixes two amounts, both held at 0 or more: the depth below the level
    // uVPCustom4.x times uVPCustom4.y, and the clip w plus uVPCustom4.z. The result is the larger
    // times (1 - k) plus the smaller times k, with k = uVPCustom4.w, so 30 and 50 at k = 0.25 give
    // 37.5 + 7.5 = 45. r0.w still has to hold the clip w when the second amount is formed, and
    // result.position must be written before r0 is reused.
    case 3:
        // The height colour is the square of max(y, 0) * uVPCustom0.w, so y = 3 at 0.25 gives
        // 0.5625, and the clamp keeps a negative base out of POW. Note that uVPCustom0 has two
        // roles: its xyz is the position offset, its w this height scale. The map coordinates take
        // x and z of the offset position as u and v through the .xzyw swizzle: x = 8 with offset
        // 100, scale 0.1 and scroll 0.05 gives 10.85. Adding the offset before scaling lets the
        // pattern run on between pieces drawn at different offsets.
        return kOcean;
    // Local parameters 0 to 12 are laid out as in kOcean, so one set of constants suits both
    // programs, and a change to the shared instructions belongs in both texts. vDepthMapUVs has to
    // be copied from r0 before the fog steps overwrite it. It is the undivided clip position, so a
    // screen position still needs the division by w. vDepth gets its x component only: the
    // eye-space z, with whatever sign the modelview matrix gives it.
    case 4:
        return kOceanDepth;
    // Reads no local parameters: the matrix and the three attributes are enough. This is the
    // vertex half of the hard-particle pair that BeginBillboards selects when there is no scene
    // depth and no fixed-function pipeline.
    case 5:
        return kBillboard;
    // vTexCoord1 is passed on undivided because x / w does not vary linearly over a tilted quad;
    // dividing after interpolation gives the right screen position. The quotient runs from -1 to 1
    // over the viewport, the range that the centre and half-size constants of BeginBillboards are
    // made for. vTexCoord2.x is the particle's own eye-space z, the value to set against the
    // scene's depth.
    case 6:
        return kBillboardDepth;
    // The scale is in uVPCustom1 and the offset in uVPCustom0, and the scale is applied first. To
    // show the part of a texture from u = 0.25 to 0.75, the scale is 0.5 and the offset 0.25: u =
    // 0 gives 0.25 and u = 1 gives 0.75.
    case 7:
        return kOverlay;
    // Both outputs start from the same vertex coordinate, so two textures can be placed
    // independently without a second coordinate stream. The first pair of constants keeps its
    // meaning from kOverlay; uVPCustom3 is the second scale and uVPCustom2 the second offset. All
    // four must be set, as a zero scale would collapse a texture to a single point.
    case 8:
        return kOverlayTwo;
    // Writes no colour and no texture coordinate, so a fragment program paired with it cannot
    // depend on either. A position stream is the only vertex input it reads.
    case 9:
        return kPosition;
    // Takes uVPCustom0 and uVPCustom1 in the same roles as kOverlay, offset and scale, but outputs
    // no colour and so does not depend on the material.
    case 53:
        return kScaledTexCoord;
    // vPosPos packs two u values and two v values into one output, and pairing either u with
    // either v gives the four diagonal points. A centre of (0.5, 0.5) with uVPCustom2 = (0.01,
    // 0.02) gives (0.49, 0.52, 0.51, 0.48). The centre is built in tPos first because it is read
    // again for these sums, which an output register would not allow.
    case 54:
        return kNeighbours;
    // Ids from the gap pass the caller's range test and end here, so that test alone does not
    // prove that a program exists.
    default:
        return kNone;
    }
}
} // namespace

const char *GFXDevice::GetBuiltinVertexProgramText(u64 id)
{
    // Tested before narrowing, since the cast keeps only the low 32 bits: 0x100000003 would
    // otherwise turn into 3 and return the ocean program.
    if (id >> 32)
        return kNone;
    const u32 low = u32(id);
    // Id 54 reaches the switch, 55 does not, and 12 reaches it but falls to the default. Callers
    // get kNone in the last two cases alike and cannot tell an id out of range from one without a
    // text.
    return low < kProgramCount ? ProgramAt(low) : kNone;
}
