// A vertex shader that writes every varying the generic and hand-written fragment programs
// read, over a quad of clip-space positions: kHead, then kCoords2 or kCoords4 (texture
// coordinates as vec2 or vec4), then kTail. For the hand-written program check and the
// fill-rate benchmark.
#pragma once

namespace AllVaryingsVertex
{
// Varyings that change over the quad; uTestFlat = 1 replaces the colour by uTestColor and the
// fog distance by 0, for the checks against a formula.
inline constexpr char kHead[] = "attribute highp vec4 aPosition;\n"
                                "uniform mediump vec4 uTestColor;\n"
                                "uniform mediump float uTestFlat;\n"
                                "varying lowp vec4 vColor;\n"
                                "varying mediump float vFogCoord;\n"
                                "varying mediump vec4 vEyePos;\n"
                                "varying mediump vec4 vNormal;\n"
                                "varying mediump vec4 vTangent;\n";
inline constexpr char kCoords2[] = "varying mediump vec2 vTexCoord0;\n"
                                   "varying mediump vec2 vTexCoord1;\n"
                                   "varying mediump vec2 vTexCoord2;\n"
                                   "varying mediump vec2 vTexCoord3;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    highp vec2 p = aPosition.xy * 0.5 + 0.5;\n"
                                   "    vTexCoord0 = vec2(p.x * 1.7, p.y * 1.3);\n"
                                   "    vTexCoord1 = vec2(p.y * 2.1, p.x * 0.9 + 0.1);\n"
                                   "    vTexCoord2 = vec2(p.x * 0.8 + p.y, p.y * 1.9);\n"
                                   "    vTexCoord3 = p;\n";
inline constexpr char kCoords4[] = "varying mediump vec4 vTexCoord0;\n"
                                   "varying mediump vec4 vTexCoord1;\n"
                                   "varying mediump vec4 vTexCoord2;\n"
                                   "varying mediump vec4 vTexCoord3;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    highp vec2 p = aPosition.xy * 0.5 + 0.5;\n"
                                   "    vTexCoord0 = vec4(p.x * 1.7, p.y * 1.3, 0.0, 1.0 + 0.6 * p.x);\n"
                                   "    vTexCoord1 = vec4(p.y * 2.1, p.x * 0.9 + 0.1, 0.0, 1.0);\n"
                                   "    vTexCoord2 = vec4(p.x * 0.8 + p.y, p.y * 1.9, 0.0, 1.0);\n"
                                   "    vTexCoord3 = vec4(p, 0.0, 1.0);\n";
inline constexpr char kTail[] =
    "    gl_Position = aPosition;\n"
    "    vColor = mix(vec4(0.15 + 0.6 * p.x, 0.5 - 0.4 * p.y, 0.3 + 0.3 * p.x * p.y, 0.2 + 0.7 * p.y),\n"
    "                 uTestColor, uTestFlat);\n"
    "    vFogCoord = (0.2 + 1.5 * p.x) * (1.0 - uTestFlat);\n"
    "    vEyePos = vec4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, -1.5 - p.x, 1.0);\n"
    "    vNormal = vec4(0.6 * p.x - 0.3, 0.4 - 0.8 * p.y, 1.0, 0.0);\n"
    "    vTangent = vec4(1.0, 0.3 * p.y, 0.4 * p.x - 0.2, 0.0);\n"
    "}\n";
} // namespace AllVaryingsVertex
