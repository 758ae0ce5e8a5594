// GFXDevice: the special fragment programs of the fixed passes, keys 0 to 103. A key's text is
// the hand-written GLSL ES of the first table, else the assembly-style source of the second
// table translated to GLSL ES, else the key has no program. Some second-table slots exist
// only on devices with rectangle textures or larger program limits; their sources are not
// built in (no device of this player reports those capabilities), so such a slot yields ""
// when its condition holds and null when it fails.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Maps a small integer key to the fragment shader text of one fixed rendering pass. The texts are
// constant strings in two parallel tables indexed by key, and the resolver moves on to the second
// table, with the device capabilities, only when the first yields an empty string. Empty means
// that a slot has no text, while null from the second table means that the slot's device condition
// failed; the resolver folds both into null for its caller. Everything here is constant data, so
// the lookups share no changing state and can run in any order.
const char kNone[] = "";
// Both lookups use this as their bound, while the two tables spell their length as 104 themselves.
// Adding a key means changing the count and both table lengths together; a bound larger than the
// tables would read past their end.
const u32 kSpecialFragmentKeyCount = 104;

// Writes one weighted sum of the texel's channels to red, green and blue, so the result is grey.
// With weights (0.3, 0.6, 0.1) a texel of (1.0, 0.5, 0.0) gives 0.3 + 0.3 + 0.0 = 0.6. The fourth
// component of the same uniform is the output alpha; the texture's own alpha is ignored.
const char kGLSL0[] =
    "precision mediump float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "   vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "   gl_FragColor.rgb = vec3(dot(t0.xyz, uFPCustom0.xyz));\n"
    "   gl_FragColor.a = uFPCustom0.w;\n"
    "}\n";

// Unlike kGLSL0, the luminance weights are fixed here and the uniform holds a tint. The weights
// add up to 1.0, so a white texel gives exactly the tint colour and a black one gives black.
const char kGLSL2[] =
    "precision mediump float;\n"
    "const vec4 uFPConstant0 = vec4( 0.299, 0.587, 0.114, 1.0 );\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "   vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "   gl_FragColor.rgb = dot(t0.xyz, uFPConstant0.xyz) * uFPCustom0.xyz;\n"
    "   gl_FragColor.a = uFPCustom0.w;\n"
    "}\n";

// Pushes each channel away from the pivot uFPCustom0 by the gain uFPCustom1. With pivot 0.5 and
// gain 0.5, 0.7 becomes 0.2 * 0.5 + 0.7 = 0.8 and 0.3 becomes 0.2. A gain of 0 leaves the image as
// it is, and a gain of -1 flattens it to the pivot colour.
const char kGLSL4[] =
    "precision mediump float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "   vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "   vec4 t1 = t0 - uFPCustom0;\n"
    "\tgl_FragColor.rgb = t1.xyz * uFPCustom1.xyz + t0.xyz;\n"
    "\tgl_FragColor.a = 1.0;\n"
    "}\n";

// Seven-tap symmetric blur: taps 0 to 6 take the weights w, z, y, x, y, z, w, so tap 3 is the
// centre. Brightness is kept only if x + 2 * (y + z + w) is 1, for example 0.4 + 2 * (0.15 + 0.1 +
// 0.05). The blur direction and radius come entirely from the seven interpolated coordinates. The
// output alpha is uFPCustom1.w, not a filtered value.
const char kGLSL6[] =
    "precision mediump float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying vec2 vTexCoord0;\n"
    "varying vec2 vTexCoord1;\n"
    "varying vec2 vTexCoord2;\n"
    "varying vec2 vTexCoord3;\n"
    "varying vec2 vTexCoord4;\n"
    "varying vec2 vTexCoord5;\n"
    "varying vec2 vTexCoord6;\n"
    "void main()\n"
    "{\n"
    "\tvec4 t0 = texture2D(uFPTexture0, vTexCoord0.xy);\n"
    "\tt0.xyz = t0.xyz * uFPCustom0.w;\n"
    "\tvec4 t1 = texture2D(uFPTexture0, vTexCoord1.xy);\n"
    "\tt0.xyz = t1.xyz * uFPCustom0.z + t0.xyz;\n"
    "\tvec4 t2 = texture2D(uFPTexture0, vTexCoord2.xy);\n"
    "\tt0.xyz = t2.xyz * uFPCustom0.y + t0.xyz;\n"
    "\tvec4 t3 = texture2D(uFPTexture0, vTexCoord3.xy);\n"
    "\tt0.xyz = t3.xyz * uFPCustom0.x + t0.xyz;\n"
    "\tvec4 t4 = texture2D(uFPTexture0, vTexCoord4.xy);\n"
    "\tt0.xyz = t4.xyz * uFPCustom0.y + t0.xyz;\n"
    "\tvec4 t5 = texture2D(uFPTexture0, vTexCoord5.xy);\n"
    "\tt0.xyz = t5.xyz * uFPCustom0.z + t0.xyz;\n"
    "\tvec4 t6 = texture2D(uFPTexture0, vTexCoord6.xy);\n"
    "\tgl_FragColor.rgb = t6.xyz * uFPCustom0.w + t0.xyz;\n"
    "\tgl_FragColor.a = uFPCustom1.w;\n"
    "}\n";

// Copies the colour and replaces alpha with a constant. The coordinate is declared mediump because
// the default precision here is lowp, which guarantees steps of only 1/256 and would be too coarse
// to address a larger texture.
const char kGLSL12[] =
    "precision lowp float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "   gl_FragColor.rgb = texture2D(uFPTexture0, vTexCoord0).xyz;\n"
    "   gl_FragColor.a = uFPCustom0.w;\n"
    "}\n";

// Saturation followed by a per-channel threshold. The weighted grey is mixed with the texel by
// uFPCustom1.w, where 0 is grey and 1 is the original colour. step then gives 0 for channels below
// uFPCustom0.x and 1 otherwise, so with a threshold of 0.5 the colour (0.7, 0.4, 0.5) becomes
// (0.7, 0.0, 0.5). Surviving channels keep their full value; the threshold is not subtracted.
const char kGLSL14[] =
    "precision mediump float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "\tvec4 t0;\n"
    "\tvec4 t1;\n"
    "\tt0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "\tt1.x = dot(t0.xyz, uFPCustom1.xyz);\n"
    "\tt1.xyz = mix(t1.xxx, t0.xyz, uFPCustom1.w);\n"
    "\tt0.xyz = step(uFPCustom0.x, t1.xyz);\n"
    "\tgl_FragColor.rgb = t1.xyz * t0.xyz;\n"
    "\tgl_FragColor.a = uFPCustom0.w;\n"
    "}\n";

// Adds a scaled first texture to an unscaled second one, both read at the same coordinate. Sums
// may pass 1.0, as 0.5 * 0.6 + 0.8 = 1.1 does, and a normalised render target clamps them on
// write.
const char kGLSL16[] =
    "precision mediump float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "uniform lowp sampler2D uFPTexture1;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "\tvec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "\tvec4 t1 = texture2D(uFPTexture1, vTexCoord0);\n"
    "\tgl_FragColor.rgb = ( uFPCustom0.xyz * t0.xyz ) + t1.xyz;\n"
    "\tgl_FragColor.a = uFPCustom0.w;\n"
    "}\n";

// Shifts the lookup by a sine and cosine wave that fades with position. uFPCustom0.xy is the wave
// frequency, z its phase and w its strength; each wave component lies between -2 and 2. With
// uFPCustom1 = (2, -1, 1) the fade is 1 at coordinate 0.5 and 0 at 0 and 1, so the image borders
// stay still. t0 is reused for the fade, so the wave must be computed before that line.
const char kGLSL28[] =
    "precision mediump float;\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform mediump vec4 uFPCustom1;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "\tvec2  t0 = vTexCoord0 * uFPCustom0.xy + uFPCustom0.z;\n"
    "\tvec2  t1;\n"
    "\tt1.x = cos(t0.x) + sin(t0.y);\n"
    "\tt1.y = sin(t0.x) + cos(t0.y);\n"
    "\tt0 = uFPCustom1.z - min(abs(vTexCoord0 * uFPCustom1.x + uFPCustom1.y), 1.0);\n"
    "\tt1 = t1 * t0;\n"
    "\tt0 = t1 * uFPCustom0.w + vTexCoord0;\n"
    "\tgl_FragColor = texture2D(uFPTexture0, t0);\n"
    "}\n";

// Displaces the lookup by an offset read from a second texture. uFPCustom1.x and y expand the
// stored value, for example 2 and -1 turn 0..1 into -1..1 so that 0.5 means no shift, and
// uFPCustom0.z then sets the strength. The offset texture has its own coordinate and can therefore
// move independently of the image.
const char kGLSL30[] =
    "precision mediump float;\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform mediump vec4 uFPCustom1;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "uniform lowp sampler2D uFPTexture1;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying mediump vec2 vTexCoord1;\n"
    "void main()\n"
    "{\n"
    "\tvec2 t0 = texture2D(uFPTexture1, vTexCoord1).xy;\n"
    "\tt0 = t0 * uFPCustom1.x + uFPCustom1.y;\n"
    "\tt0 = t0 * uFPCustom0.z + vTexCoord0;\n"
    "\tgl_FragColor = texture2D(uFPTexture0, t0);\n"
    "}\n";

// Shadow from one depth map, with uFPCustom1.w as the bias against self-shadowing. Lit fragments
// write white with zero alpha; shadowed ones blend from white to uFPCustom0 by a distance fade.
// Eye space looks down negative z, so -vEyePos.z is the distance. With a fade start of 40 and a
// scale of 0.1, a distance of 45 gives a0 = 0.5, and from 50 on the shadow is gone.
const char kGLSL32[] =
    "precision highp float;\n"
    "const   mediump vec4 uFPConstant0 = vec4( 1.0, 1.0, 1.0, 0.0 );\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform highp   vec4 uFPCustom1;\n"
    "uniform highp   sampler2D uFPTexture0;\n"
    "varying highp   vec4 vTexCoord0;\n"
    "varying highp   vec4 vEyePos;\n"
    "void main()\n"
    "{\n"
    "\thighp float t0 = texture2D(uFPTexture0, vTexCoord0.xy).r;\n"
    "\tif (vTexCoord0.z - uFPCustom1.w <= t0)\n"
    "\t{\n"
    "\t    gl_FragColor = uFPConstant0;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t    mediump float a0 = 1.0 - clamp( ( -vEyePos.z - uFPCustom1.x ) * uFPCustom1.y, 0.0, 1.0 );\n"
    "\t    gl_FragColor = mix( uFPConstant0, uFPCustom0, a0 );\n"
    "\t}\n"
    "}\n";

// Two depth maps split by distance: below uFPCustom1.x the first is used, at or beyond it the
// second. Lit fragments are discarded, so only shadow is written. The fade runs the other way from
// kGLSL32: a0 grows with distance and mixes towards white. It has no upper clamp, but for shadow
// colours within 0..1 a larger a0 only overshoots white and zero alpha, which a normalised target
// clamps. The lookups sit inside branches, where implicit derivatives are undefined, so the maps
// should have no mipmaps.
const char kGLSL34[] =
    "precision highp float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform vec4 uFPCustom2;\n"
    "uniform highp sampler2D uFPTexture0;\n"
    "uniform highp sampler2D uFPTexture1;\n"
    "varying vec4 vTexCoord0;\n"
    "varying vec4 vTexCoord1;\n"
    "varying vec4 vEyePos;\n"
    "void main()\n"
    "{\n"
    "\tif ( -vEyePos.z < uFPCustom1.x )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture0, vTexCoord0.xy ).x >= vTexCoord0.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture1, vTexCoord1.xy ).x >= vTexCoord1.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\tfloat a0 = max((-vEyePos.z - uFPCustom2.x) * uFPCustom2.y, 0.0);\n"
    "\tgl_FragColor = mix( uFPCustom0, vec4( 1.0, 1.0, 1.0, 0.0 ), a0 );\n"
    "}\n";

// The scheme of kGLSL34 with three maps. The split distances in uFPCustom1.x and y must ascend,
// because the tests run in order and the first match wins. With splits of 10 and 30, distance 10
// already uses the second map and distance 30 the third.
const char kGLSL37[] =
    "precision highp float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform vec4 uFPCustom2;\n"
    "uniform highp sampler2D uFPTexture0;\n"
    "uniform highp sampler2D uFPTexture1;\n"
    "uniform highp sampler2D uFPTexture2;\n"
    "varying vec4 vTexCoord0;\n"
    "varying vec4 vTexCoord1;\n"
    "varying vec4 vTexCoord2;\n"
    "varying vec4 vEyePos;\n"
    "void main()\n"
    "{\n"
    "\tif ( -vEyePos.z < uFPCustom1.x )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture0, vTexCoord0.xy ).x >= vTexCoord0.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse if ( -vEyePos.z < uFPCustom1.y )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture1, vTexCoord1.xy ).x >= vTexCoord1.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture2, vTexCoord2.xy ).x >= vTexCoord2.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\tfloat a0 = max((-vEyePos.z - uFPCustom2.x) * uFPCustom2.y, 0.0);\n"
    "\tgl_FragColor = mix( uFPCustom0, vec4( 1.0, 1.0, 1.0, 0.0 ), a0 );\n"
    "}\n";

// Four-map form of the same cascade, with uFPCustom1.z as the third split. The last branch has no
// distance test, so it takes everything from that split outwards; the depth map bound there has to
// cover the rest of the shadowed range.
const char kGLSL40[] =
    "precision highp float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform vec4 uFPCustom2;\n"
    "uniform highp sampler2D uFPTexture0;\n"
    "uniform highp sampler2D uFPTexture1;\n"
    "uniform highp sampler2D uFPTexture2;\n"
    "uniform highp sampler2D uFPTexture3;\n"
    "varying vec4 vTexCoord0;\n"
    "varying vec4 vTexCoord1;\n"
    "varying vec4 vTexCoord2;\n"
    "varying vec4 vTexCoord3;\n"
    "varying vec4 vEyePos;\n"
    "varying vec3 vNormal;\n"
    "void main()\n"
    "{\n"
    "\tif ( -vEyePos.z < uFPCustom1.x )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture0, vTexCoord0.xy ).x >= vTexCoord0.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse if ( -vEyePos.z < uFPCustom1.y )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture1, vTexCoord1.xy ).x >= vTexCoord1.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse if ( -vEyePos.z < uFPCustom1.z )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture2, vTexCoord2.xy ).x >= vTexCoord2.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture3, vTexCoord3.xy ).x >= vTexCoord3.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\tfloat a0 = max((-vEyePos.z - uFPCustom2.x) * uFPCustom2.y, 0.0);\n"
    "\tgl_FragColor = mix( uFPCustom0, vec4( 1.0, 1.0, 1.0, 0.0 ), a0 );\n"
    "}\n";

// kGLSL32 with the darkening also scaled by how far the surface faces the light. Interpolation
// shortens normals, so the normal is renormalised, but uFPLight0Dir is used as it comes and must
// be a unit vector pointing towards the light. With a0 = 0.5 and a1 = 0.5 a quarter of the shadow
// colour is mixed in. Surfaces turned away have a1 = 0 and stay white.
const char kGLSL43[] =
    "precision highp float;\n"
    "const vec4 uFPConstant0 = vec4( 1.0, 1.0, 1.0, 0.0 );\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform highp   vec4 uFPCustom1;\n"
    "uniform mediump vec4 uFPLight0Dir;\n"
    "uniform highp   sampler2D uFPTexture0;\n"
    "varying highp   vec4 vTexCoord0;\n"
    "varying highp   vec4 vEyePos;\n"
    "varying mediump vec3 vNormal;\n"
    "void main()\n"
    "{\n"
    "\thighp float t0 = texture2D(uFPTexture0, vTexCoord0.xy).r;\n"
    "\tif (vTexCoord0.z - uFPCustom1.w <= t0)\n"
    "\t{\n"
    "\t    gl_FragColor = uFPConstant0;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t    mediump float a0 = 1.0 - clamp( ( -vEyePos.z - uFPCustom1.x ) * uFPCustom1.y, 0.0, 1.0 );\n"
    "\t    mediump float a1 = max( dot( normalize(vNormal), uFPLight0Dir.xyz ), 0.0 );\n"
    "\t    gl_FragColor = mix( uFPConstant0, uFPCustom0, a0 * a1 );\n"
    "\t}\n"
    "}\n";

// Two-map cascade with the facing term. Here a0 is 1 near the viewer and falls with distance, so
// the mix starts at white and moves to the shadow colour, the reverse of the argument order in
// kGLSL34. Swapping the arguments without also inverting a0 would darken the distance instead of
// the foreground.
const char kGLSL45[] =
    "precision highp float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform vec4 uFPCustom2;\n"
    "uniform vec4 uFPLight0Dir;\n"
    "uniform highp sampler2D uFPTexture0;\n"
    "uniform highp sampler2D uFPTexture1;\n"
    "varying vec4 vTexCoord0;\n"
    "varying vec4 vTexCoord1;\n"
    "varying vec4 vEyePos;\n"
    "varying vec3 vNormal;\n"
    "void main()\n"
    "{\n"
    "\tif ( -vEyePos.z < uFPCustom1.x )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture0, vTexCoord0.xy ).x >= vTexCoord0.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture1, vTexCoord1.xy ).x >= vTexCoord1.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\tfloat a0 = 1.0 - max((-vEyePos.z - uFPCustom2.x) * uFPCustom2.y, 0.0);\n"
    "\tfloat a1 = max( dot( normalize(vNormal), uFPLight0Dir.xyz ), 0.0 );\n"
    "\tgl_FragColor = mix( vec4( 1.0, 1.0, 1.0, 0.0 ), uFPCustom0, a0 * a1 );\n"
    "}\n";

// Three-map version of kGLSL45. The split and bias uniforms have the same layout as in kGLSL37, so
// both variants can be fed the same uFPCustom values; the light direction is the additional input.
const char kGLSL48[] =
    "precision highp float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform vec4 uFPCustom2;\n"
    "uniform vec4 uFPLight0Dir;\n"
    "uniform highp sampler2D uFPTexture0;\n"
    "uniform highp sampler2D uFPTexture1;\n"
    "uniform highp sampler2D uFPTexture2;\n"
    "varying vec4 vTexCoord0;\n"
    "varying vec4 vTexCoord1;\n"
    "varying vec4 vTexCoord2;\n"
    "varying vec4 vEyePos;\n"
    "varying vec3 vNormal;\n"
    "void main()\n"
    "{\n"
    "\tif ( -vEyePos.z < uFPCustom1.x )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture0, vTexCoord0.xy ).x >= vTexCoord0.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse if ( -vEyePos.z < uFPCustom1.y )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture1, vTexCoord1.xy ).x >= vTexCoord1.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture2, vTexCoord2.xy ).x >= vTexCoord2.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\tfloat a0 = 1.0 - max((-vEyePos.z - uFPCustom2.x) * uFPCustom2.y, 0.0);\n"
    "\tfloat a1 = max( dot( normalize(vNormal), uFPLight0Dir.xyz ), 0.0 );\n"
    "\tgl_FragColor = mix( vec4( 1.0, 1.0, 1.0, 0.0 ), uFPCustom0, a0 * a1 );\n"
    "}\n";

// Four-map version of kGLSL45, with the splits in uFPCustom1.x, y and z as in kGLSL40. Beyond the
// fade range a0 turns negative, which pushes the mix past white; for a shadow colour within 0..1 a
// normalised target clamps that back to white with zero alpha.
const char kGLSL51[] =
    "precision highp float;\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform vec4 uFPCustom2;\n"
    "uniform vec4 uFPLight0Dir;\n"
    "uniform highp sampler2D uFPTexture0;\n"
    "uniform highp sampler2D uFPTexture1;\n"
    "uniform highp sampler2D uFPTexture2;\n"
    "uniform highp sampler2D uFPTexture3;\n"
    "varying vec4 vTexCoord0;\n"
    "varying vec4 vTexCoord1;\n"
    "varying vec4 vTexCoord2;\n"
    "varying vec4 vTexCoord3;\n"
    "varying vec4 vEyePos;\n"
    "varying vec3 vNormal;\n"
    "void main()\n"
    "{\n"
    "\tif ( -vEyePos.z < uFPCustom1.x )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture0, vTexCoord0.xy ).x >= vTexCoord0.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse if ( -vEyePos.z < uFPCustom1.y )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture1, vTexCoord1.xy ).x >= vTexCoord1.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse if ( -vEyePos.z < uFPCustom1.z )\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture2, vTexCoord2.xy ).x >= vTexCoord2.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\telse\n"
    "\t{\n"
    "\t\tif ( texture2D( uFPTexture3, vTexCoord3.xy ).x >= vTexCoord3.z - uFPCustom2.w ) discard;\n"
    "\t}\n"
    "\tfloat a0 = 1.0 - max((-vEyePos.z - uFPCustom2.x) * uFPCustom2.y, 0.0);\n"
    "\tfloat a1 = max( dot( normalize(vNormal), uFPLight0Dir.xyz ), 0.0 );\n"
    "\tgl_FragColor = mix( vec4( 1.0, 1.0, 1.0, 0.0 ), uFPCustom0, a0 * a1 );\n"
    "}\n";

// Draws an outline where depth jumps. Each stored depth d becomes a distance through 1 / (d *
// uFPCustom0.y + uFPCustom0.x); with x = 1 and y = -0.9, depths 0 and 1 give distances 1 and 10.
// dA is four times the centre minus its four neighbours: centre 10 with neighbours 10, 10, 10, 4
// gives 6. The limit scales with the centre distance, so 0.1 means 1 here and the pixel is marked.
// The nearer side of the jump gives a negative dA, so the line falls on the farther side. Alpha
// also fades with distance.
const char kGLSL56[] =
    "precision mediump float;\n"
    "uniform highp   vec4 uFPCustom0;\n"
    "uniform mediump vec4 uFPCustom1;\n"
    "uniform highp   vec4 uFPCustom2;\n"
    "uniform mediump vec4 uFPCustom3;\n"
    "uniform mediump vec4 uFPCustom5;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "   mediump vec2 uv0 =  uFPCustom3.xy + vTexCoord0;\n"
    "   mediump vec2 uv2 =  uFPCustom5.xy + vTexCoord0;\n"
    "   mediump vec2 uv4 = -uFPCustom3.xy + vTexCoord0;\n"
    "   mediump vec2 uv6 = -uFPCustom5.xy + vTexCoord0;\n"
    "   highp float dC  =       1.0 / (texture2D(uFPTexture0, vTexCoord0).x * uFPCustom0.y + uFPCustom0.x);\n"
    "   highp float dC4 =       4.0 * dC;\n"
    "   highp float dA  = dC4 - 1.0 / (texture2D(uFPTexture0, uv0).x        * uFPCustom0.y + uFPCustom0.x)\n"
    "                         - 1.0 / (texture2D(uFPTexture0, uv2).x        * uFPCustom0.y + uFPCustom0.x)\n"
    "                         - 1.0 / (texture2D(uFPTexture0, uv4).x        * uFPCustom0.y + uFPCustom0.x)\n"
    "                         - 1.0 / (texture2D(uFPTexture0, uv6).x        * uFPCustom0.y + uFPCustom0.x);\n"
    "\tgl_FragColor.rgb = uFPCustom1.rgb;\n"
    "\tgl_FragColor.a   = ( dA >= dC * uFPCustom2.w ) ? (uFPCustom1.a * (1.0 - clamp((dC - uFPCustom2.x) * uFPCustom2.y, 0.0, 1.0))) : 0.0;\n"
    "}\n";

// Water surface. The .xzyw swizzle turns the normal map's z into the up axis y before the surface
// normal is added. r2.w keeps the inverse view distance after r2.xyz is normalised, and the
// distance weight needs it: at distance 20 with uFPCustom2.z = 100 and uFPCustom1.w = 0.3 the
// reflection gets 0.2 + 0.3 = 0.5 against the flat colour uFPCustom1. The pow term then favours
// refraction when looking straight down and reflection at grazing angles. Foam is laid on last, by
// vertex alpha times foam alpha.
const char kGLSL58[] =
    "precision mediump float;\n"
    "varying vec4 vReflectionUVs;\n"
    "varying vec4 vNormal;\n"
    "varying vec4 vPos;\n"
    "varying vec4 vRefractionUVs;\n"
    "varying vec4 vNormalMapUVs;\n"
    "varying vec4 vFoamMapUVs;\n"
    "varying lowp vec4 vColor;\n"
    "const vec4 uFPConstant0 = vec4( 2.0, 1.0, 1.0, 1.0 );\n"
    "uniform vec4 uFPCustom0;\n"
    "uniform vec4 uFPCustom1;\n"
    "uniform vec4 uFPCustom2;\n"
    "uniform vec4 uFPCustom3;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "uniform lowp sampler2D uFPTexture1;\n"
    "uniform lowp sampler2D uFPTexture2;\n"
    "uniform lowp sampler2D uFPTexture3;\n"
    "void main()\n"
    "{\n"
    "    vec4 r0;\n"
    "    vec3 r1;\n"
    "    vec4 r2;\n"
    "    vec4 r3;\n"
    "    vec4 r4;\n"
    "    r2 \t\t\t= texture2D(uFPTexture2, vNormalMapUVs.xy);\n"
    "    r2 \t\t\t= r2.xzyw * uFPConstant0.x - uFPConstant0.y;\n"
    "    r4 \t\t\t= texture2D(uFPTexture3, vFoamMapUVs.xy);\n"
    "    r1 \t\t\t= normalize( r2.xyz + vNormal.xyz );\n"
    "    r2 \t\t\t= uFPCustom0 - vPos;\n"
    "    r2.w \t\t\t= dot(r2.xyz, r2.xyz);\n"
    "    r2.w \t\t\t= inversesqrt(r2.w);\n"
    "    r2.xyz \t\t= r2.xyz * r2.w;\n"
    "    r3.w \t\t\t= uFPCustom2.z * r2.w;\n"
    "    r3.w \t\t\t= min(1.0 / r3.w, 1.0);\n"
    "    r3.w \t\t\t= min(r3.w + uFPCustom1.w, 1.0);\n"
    "    r0.w \t\t\t= 1.0 / vReflectionUVs.w;\n"
    "    r0.xyz \t\t= r1 * uFPCustom3.x;\n"
    "    r0.xyz \t\t= vReflectionUVs.xyz * r0.w + r0.xzy;\n"
    "    r0 \t\t\t= texture2D(uFPTexture0, r0.xy);\n"
    "    r0 \t\t\t= mix(uFPCustom1, r0, r3.w);\n"
    "    r3.w \t\t\t= 1.0 / vRefractionUVs.w;\n"
    "    r3.xyz \t\t= r1 * uFPCustom3.y;\n"
    "    r3.xyz \t\t= vRefractionUVs.xyz * r3.w + r3.xzy;\n"
    "    r3 \t\t\t= texture2D(uFPTexture1, r3.xy);\n"
    "    r2 \t\t\t= mix(r3, r0, min(pow(uFPConstant0.w - abs(dot(r1, r2.xyz)), uFPCustom2.x) + uFPCustom2.y, 1.0));\n"
    "    gl_FragColor \t= mix(r2, r4, vColor.w * r4.w);\n"
    "}\n";

// Texture times vertex colour, doubled, so a vertex colour of 0.5 leaves the texture unchanged and
// 1.0 doubles it. The doubled colour peaks at 2.0, within the lowp range. Alpha is a plain product
// and is not doubled.
const char kGLSL60[] =
    "precision mediump float;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying lowp vec4 vColor;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "\tlowp vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "\tgl_FragColor = vec4(t0.xyz * vColor.xyz * 2.0, t0.a * vColor.a);\n"
    "}\n";

// Passes the interpolated vertex colour and alpha straight through, with no texture bound.
const char kGLSL62[] =
    "precision lowp float;\n"
    "varying lowp vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "\tgl_FragColor = vColor;\n"
    "}\n";

// Untextured counterpart of the doubling in kGLSL60: a vertex colour of 0.5 comes out as 1.0. The
// constant's last component is 1.0 so that alpha keeps its meaning as opacity.
const char kGLSL63[] =
    "precision lowp float;\n"
    "const vec4 uFPConstant0 = vec4( 2.0, 2.0, 2.0, 1.0 );\n"
    "varying lowp vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "\tgl_FragColor = vColor * uFPConstant0;\n"
    "}\n";

// Opaque black without any varying, uniform or texture, so it links with a vertex program whatever
// that program outputs.
const char kGLSL64[] =
    "precision lowp float;\n"
    "const vec4 uFPConstant0 = vec4( 0.0, 0.0, 0.0, 1.0 );\n"
    "void main()\n"
    "{\n"
    "\tgl_FragColor = uFPConstant0;\n"
    "}\n";

// Does the alpha test in the shader, because OpenGL ES 2.0 has no fixed-function one. Only the
// texture's alpha is tested, before the vertex colour is applied, so fading an object through
// vertex alpha does not change its cut-out shape. Equality is rejected: with a limit of 0.5 a
// texel at 0.5 is dropped, and a limit of 0 drops only fully transparent texels.
const char kGLSL65[] =
    "precision lowp float;\n"
    "uniform lowp vec4 uFPAlphaParams;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying lowp vec4 vColor;\n"
    "varying lowp vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "   lowp vec4 t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "   if ( t0.a <= uFPAlphaParams.x ) discard;\n"
    "\tgl_FragColor = t0 * vColor;\n"
    "}\n";

// Fades a surface where it nears the scene behind it. Dividing by w has to happen per fragment,
// after interpolation, and maps -1..1 to 0..1. The scene depth becomes a distance, and vTexCoord2
// is added to it, so it acts as the negated distance of this fragment: 10 + (-9.5) = 0.5, which a
// uFPCustom4.x of 1 turns into half opacity. A fragment at the scene depth gets 0. Output alpha is
// vertex alpha times this fade; the texture supplies colour only.
const char kGLSL66[] =
    "precision highp float;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "uniform highp sampler2D uFPTexture1;\n"
    "uniform highp vec4 uFPCustom0;\n"
    "uniform highp vec4 uFPCustom4;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "varying highp vec4 vTexCoord1;\n"
    "varying highp float vTexCoord2;\n"
    "varying lowp vec4 vColor;\n"
    "void main()\n"
    "{\n"
    "   highp float sdepth = texture2D(uFPTexture1, (vTexCoord1.xy / vTexCoord1.w) * 0.5 + 0.5).x;\n"
    "   lowp float  att    = clamp( uFPCustom4.x * (1.0 / (sdepth * uFPCustom0.y + uFPCustom0.x) + vTexCoord2), 0.0, 1.0 );\n"
    "\tgl_FragColor.rgb   = texture2D(uFPTexture0, vTexCoord0).rgb * vColor.rgb;\n"
    "\tgl_FragColor.a     = vColor.a * att;\n"
    "}\n";

// Soft shadow edge from four taps, placed at plus and minus two offset vectors around the
// projected position. Each tap deeper than the stored depth adds 0.25, so three shadowed taps give
// 0.75 of the shadow colour before the distance fade. The comparison is strict, so equal depth
// counts as lit, as in kGLSL32. The offsets are added directly to the map coordinate and must be
// in its units.
const char kGLSL70[] =
    "precision highp float;\n"
    "const   mediump vec4 uFPConstant0 = vec4( 1.0, 1.0, 1.0, 0.0 );\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform highp   vec4 uFPCustom1;\n"
    "uniform highp   vec4 uFPCustom3;\n"
    "uniform highp   vec4 uFPCustom4;\n"
    "uniform highp   sampler2D uFPTexture0;\n"
    "varying highp   vec4 vTexCoord0;\n"
    "varying highp   vec4 vEyePos;\n"
    "void main()\n"
    "{\n"
    "\tmediump float acc = 0.0;\n"
    "\thighp   float ref = vTexCoord0.z - uFPCustom1.w;\n"
    "\tacc  = ( texture2D( uFPTexture0,  uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;;\n"
    "\tmediump float a0 = 1.0 - max((-vEyePos.z - uFPCustom1.x) * uFPCustom1.y, 0.0);\n"
    "\tgl_FragColor = mix( uFPConstant0, uFPCustom0, acc * a0 );\n"
    "}\n";

// Eight taps instead of the four of kGLSL70, with two more offset pairs in uFPCustom5 and
// uFPCustom6. The weight drops to 0.125 so that a fully shadowed fragment still totals 1.0; five
// shadowed taps give 0.625. Changing the number of taps means changing the weight with it.
const char kGLSL71[] =
    "precision highp float;\n"
    "const   mediump vec4 uFPConstant0 = vec4( 1.0, 1.0, 1.0, 0.0 );\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform highp   vec4 uFPCustom1;\n"
    "uniform highp   vec4 uFPCustom3;\n"
    "uniform highp   vec4 uFPCustom4;\n"
    "uniform highp   vec4 uFPCustom5;\n"
    "uniform highp   vec4 uFPCustom6;\n"
    "uniform highp   sampler2D uFPTexture0;\n"
    "varying highp   vec4 vTexCoord0;\n"
    "varying highp   vec4 vEyePos;\n"
    "void main()\n"
    "{\n"
    "\tmediump float acc = 0.0;\n"
    "\thighp   float ref = vTexCoord0.z - uFPCustom1.w;\n"
    "\tacc  = ( texture2D( uFPTexture0,  uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom5.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom6.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom5.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom6.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tmediump float a0 = 1.0 - max((-vEyePos.z - uFPCustom1.x) * uFPCustom1.y, 0.0);\n"
    "\tgl_FragColor = mix( uFPConstant0, uFPCustom0, acc * a0 );\n"
    "}\n";

// kGLSL70 with the light-facing factor of kGLSL43. The factor multiplies the tap total, so a
// half-shadowed fragment (acc = 0.5) with att = 0.5 receives a quarter of the shadow colour. All
// four taps are read even when att is 0.
const char kGLSL72[] =
    "precision highp float;\n"
    "const   mediump vec4 uFPConstant0 = vec4( 1.0, 1.0, 1.0, 0.0 );\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform highp   vec4 uFPCustom1;\n"
    "uniform highp   vec4 uFPCustom3;\n"
    "uniform highp   vec4 uFPCustom4;\n"
    "uniform mediump vec4 uFPLight0Dir;\n"
    "uniform highp   sampler2D uFPTexture0;\n"
    "varying highp   vec4 vTexCoord0;\n"
    "varying highp   vec4 vEyePos;\n"
    "varying mediump vec3 vNormal;\n"
    "void main()\n"
    "{\n"
    "\tmediump float a0  = 1.0 - max((-vEyePos.z - uFPCustom1.x) * uFPCustom1.y, 0.0);\n"
    "\tmediump float a1  = max( dot( normalize(vNormal), uFPLight0Dir.xyz ), 0.0 );\n"
    "\tmediump float att = a0 * a1;\n"
    "   mediump float acc;\n"
    "\thighp   float ref = vTexCoord0.z - uFPCustom1.w;\n"
    "\tacc  = ( texture2D( uFPTexture0,  uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.25 : 0.0;\n"
    "\tgl_FragColor = mix( uFPConstant0, uFPCustom0, att * acc );\n"
    "}\n";

// Combines the eight taps of kGLSL71 with the light-facing term. The tap weights, bias and fade
// uniforms must stay in step with kGLSL71, otherwise the same shadow would look different on
// surfaces drawn with the other variant.
const char kGLSL73[] =
    "precision highp float;\n"
    "const   mediump vec4 uFPConstant0 = vec4( 1.0, 1.0, 1.0, 0.0 );\n"
    "uniform mediump vec4 uFPCustom0;\n"
    "uniform highp   vec4 uFPCustom1;\n"
    "uniform highp   vec4 uFPCustom3;\n"
    "uniform highp   vec4 uFPCustom4;\n"
    "uniform highp   vec4 uFPCustom5;\n"
    "uniform highp   vec4 uFPCustom6;\n"
    "uniform mediump vec4 uFPLight0Dir;\n"
    "uniform highp   sampler2D uFPTexture0;\n"
    "varying highp   vec4 vTexCoord0;\n"
    "varying highp   vec4 vEyePos;\n"
    "varying mediump vec3 vNormal;\n"
    "void main()\n"
    "{\n"
    "\tmediump float a0  = 1.0 - max((-vEyePos.z - uFPCustom1.x) * uFPCustom1.y, 0.0);\n"
    "\tmediump float a1  = max( dot( normalize(vNormal), uFPLight0Dir.xyz ), 0.0 );\n"
    "\tmediump float att = a0 * a1;\n"
    "   mediump float acc;\n"
    "\thighp   float ref = vTexCoord0.z - uFPCustom1.w;\n"
    "\tacc  = ( texture2D( uFPTexture0,  uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom3.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom4.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom5.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0,  uFPCustom6.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom5.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tacc += ( texture2D( uFPTexture0, -uFPCustom6.xy + vTexCoord0.xy ).r < ref ) ? 0.125 : 0.0;\n"
    "\tgl_FragColor = mix( uFPConstant0, uFPCustom0, att * acc );\n"
    "}\n";

// Like kGLSL60, but the colour moves towards white as alpha falls, which suits multiplying blends
// where white changes nothing. A doubled colour of 0.4 at alpha 0.5 gives 0.5 * 1.0 + 0.5 * 0.4 =
// 0.7, and at alpha 0 the output is pure white.
const char kGLSL84[] =
    "precision mediump float;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying lowp vec4 vColor;\n"
    "varying vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "\tlowp vec4  t0 = texture2D(uFPTexture0, vTexCoord0);\n"
    "\tlowp float t1 = t0.a * vColor.a;\n"
    "\tgl_FragColor = vec4(mix(vec3(1.0, 1.0, 1.0), t0.xyz * vColor.xyz * 2.0, t1), t1);\n"
    "}\n";

// Plain copy that keeps the texture's alpha, whereas kGLSL12 replaces it. The coordinate is raised
// to mediump for the same reason as there.
const char kGLSL93[] =
    "precision lowp float;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying mediump vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "   gl_FragColor = texture2D(uFPTexture0, vTexCoord0);\n"
    "}\n";

// Texture times vertex colour on all four channels, without the doubling of kGLSL60 and without
// the discard of kGLSL65. Fully transparent texels are therefore still written or blended.
const char kGLSL103[] =
    "precision lowp float;\n"
    "uniform lowp sampler2D uFPTexture0;\n"
    "varying lowp vec4 vColor;\n"
    "varying lowp vec2 vTexCoord0;\n"
    "void main()\n"
    "{\n"
    "\tgl_FragColor = texture2D(uFPTexture0, vTexCoord0) * vColor;\n"
    "}\n";

// Blends three textures with weights x, y, x, shifting the outer two along the horizontal axis by
// offsets.x and offsets.z. The blended channels are summed, scaled by color.x and compared with
// color.y, giving exactly 0 or 1. With color.z = 1, a blend of 0.6 per channel, color.x = 1/3 and
// a limit of 0.5 gives black with alpha coefs.w, while anything below the limit gives white with
// zero alpha.
const char kSource8[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM coefs   = program.local[0];\n"
    "PARAM offsets = program.local[1];\n"
    "PARAM color   = program.local[2];\n"
    "TEMP t0;\n"
    "TEMP t1;\n"
    "TEMP t2;\n"
    "ADD  t0, fragment.texcoord[0], offsets.xyyy ;\n"
    "TEX  t0, t0, texture[0], 2D;\n"
    "TEX  t1, fragment.texcoord[0], texture[1], 2D;\n"
    "ADD  t2, fragment.texcoord[0], offsets.zyyy ;\n"
    "TEX  t2, t2, texture[2], 2D;\n"
    "MUL  t0, t0, coefs.x;\n"
    "MAD  t0, t1, coefs.y, t0;\n"
    "MAD  t0, t2, coefs.x, t0;\n"
    "DP3  t0.w, t0, color.xxxx;\n"
    "SGE  t0.w, t0.w, color.y;\n"
    "ADD  result.color.rgb, color.z, -t0.w;\n"
    "MUL  result.color.a, t0.w, coefs.w;\n"
    "END\n";

// Vertical twin of kSource8. The swizzles wxww and wzww put offsets.x and offsets.z on the second
// coordinate and offsets.w on the first, so the same x and z values now shift the outer textures
// up and down. The blend and threshold have to match kSource8 for the two directions to agree.
const char kSource10[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM coefs   = program.local[0];\n"
    "PARAM offsets = program.local[1];\n"
    "PARAM color   = program.local[2];\n"
    "TEMP t0;\n"
    "TEMP t1;\n"
    "TEMP t2;\n"
    "ADD  t0, fragment.texcoord[0], offsets.wxww ;\n"
    "TEX  t0, t0, texture[0], 2D;\n"
    "TEX  t1, fragment.texcoord[0], texture[1], 2D;\n"
    "ADD  t2, fragment.texcoord[0], offsets.wzww ;\n"
    "TEX  t2, t2, texture[2], 2D;\n"
    "MUL  t0, t0, coefs.x;\n"
    "MAD  t0, t1, coefs.y, t0;\n"
    "MAD  t0, t2, coefs.x, t0;\n"
    "DP3  t0.w, t0, color.xxxx;\n"
    "SGE  t0.w, t0.w, color.y;\n"
    "ADD  result.color.rgb, color.z, -t0.w;\n"
    "MUL  result.color.a, t0.w, coefs.w;\n"
    "END\n";

const char kSource20[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM   uFPCustom0 = program.local[0];\n"
    "PARAM   uFPCustom1 = program.local[1];\n"
    "PARAM   uFPCustom3 = program.local[3];\n"
    "TEMP    depth;\n"
    "TEMP    t0;\n"
    "TEMP    t1;\n"
    "TEX     result.color.rgb, fragment.texcoord[0], texture[0], 2D;\n"
    "TEX     depth, fragment.texcoord[0], texture[1], 2D;\n"
    "MAD     depth.x, depth.x, uFPCustom3.y, uFPCustom3.x;\n"
    "RCP     depth.x, depth.x;\n"
    "MUL     depth.x, depth.x, uFPCustom3.z;\n"
    "SUB_SAT t1, depth.x, uFPCustom1.y;\n"
    "MUL     t1, t1,      uFPCustom1.x;\n"
    "MUL_SAT t0, depth.x, uFPCustom0.x;\n"
    "SUB     t0, uFPCustom1.z,    t0;\n"
    "ADD_SAT t0, t0, t1;\n"
    "MUL     result.color.a, t0.x, uFPCustom0.w;\n"
    "END\n";

// Shadow from a projected depth map. uFPCustom3.y is added to w before the divide and is also the
// smallest w accepted. KIL drops negative values, so uFPCustom3.w must lie between -1 and 0: at
// -0.5 a lit fragment gives -0.5 and goes, a shadowed one gives 0.5 and stays. Beside the
// view-distance fade there is a falloff of 1 - (d / r) squared around the point uFPCustom2, with
// its w as r: distance 5 of radius 10 gives 0.75. uFPCustom3.x serves as the 1 in both fades.
const char kSource33[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_fog_exp;\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM  uFPConstant0  = { 1.0, 1.0, 1.0, 0.0 };\n"
    "PARAM  uFPCustom0 = program.local[0];\n"
    "PARAM  uFPCustom1 = program.local[1];\n"
    "PARAM  uFPCustom2 = program.local[2];\n"
    "PARAM  uFPCustom3 = program.local[3];\n"
    "ATTRIB vPos = fragment.texcoord[7];\n"
    "TEMP   t0;\n"
    "TEMP   tX;\n"
    "ADD tX.w, fragment.texcoord[0].w, uFPCustom3.y;\n"
    "RCP tX.w, tX.w;\n"
    "MUL tX, fragment.texcoord[0], tX.w;\n"
    "TEX t0, tX, texture[0], 2D;\n"
    "SLT tX.x, t0.x, tX.z;\n"
    "SGE tX.y, fragment.texcoord[0].w, uFPCustom3.y;\n"
    "MUL tX.x, tX.x, tX.y;\n"
    "ADD tX.x, tX.x, uFPCustom3.w;\n"
    "KIL tX.x;\n"
    "SUB     tX.y, -vPos.z, uFPCustom1.x;\n"
    "MUL_SAT tX.y, tX.y, uFPCustom1.y;\n"
    "SUB     tX.y, uFPCustom3.x, tX.y;\n"
    "SUB t0, vPos, uFPCustom2;\n"
    "DP3 t0.w, t0, t0;\n"
    "RSQ t0.w, t0.w;\n"
    "MUL t0.w, t0.w, uFPCustom2.w;\n"
    "RCP_SAT t0.w, t0.w;\n"
    "MAD t0.w, -t0.w, t0.w, uFPCustom3.x;\n"
    "MUL tX.y, tX.y, t0.w;\n"
    "LRP  result.color, tX.y, uFPCustom0, uFPConstant0;\n"
    "END\n";

// kSource33 with a facing term. t0.w first holds the inverse distance to uFPCustom2, so t0.xyz has
// to be normalised before that register is rescaled for the falloff; swapping the two lines would
// spoil the direction. t0 points from the light to the surface, hence the negation in the last dot
// product, which saturates to 0 on surfaces facing away.
const char kSource44[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_fog_exp;\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM  uFPConstant0  = { 1.0, 1.0, 1.0, 0.0 };\n"
    "PARAM  uFPCustom0    = program.local[0];\n"
    "PARAM  uFPCustom1    = program.local[1];\n"
    "PARAM  uFPCustom2    = program.local[2];\n"
    "PARAM  uFPCustom3    = program.local[3];\n"
    "ATTRIB vPos          = fragment.texcoord[7];\n"
    "ATTRIB vNormal       = fragment.texcoord[4];\n"
    "TEMP   t0;\n"
    "TEMP   tX;\n"
    "TEMP   tN;\n"
    "DP3 tN.w, vNormal, vNormal;\n"
    "RSQ tN.w, tN.w;\n"
    "MUL tN,   vNormal, tN.w;\n"
    "ADD tX.w, fragment.texcoord[0].w, uFPCustom3.y;\n"
    "RCP tX.w, tX.w;\n"
    "MUL tX, fragment.texcoord[0], tX.w;\n"
    "TEX t0, tX, texture[0], 2D;\n"
    "SLT tX.x, t0.x, tX.z;\n"
    "SGE tX.y, fragment.texcoord[0].w, uFPCustom3.y;\n"
    "MUL tX.x, tX.x, tX.y;\n"
    "ADD tX.x, tX.x, uFPCustom3.w;\n"
    "KIL tX.x;\n"
    "SUB     tX.y, -vPos.z, uFPCustom1.x;\n"
    "MUL_SAT tX.y, tX.y, uFPCustom1.y;\n"
    "SUB     tX.y, uFPCustom3.x, tX.y;\n"
    "SUB t0, vPos, uFPCustom2;\n"
    "DP3 t0.w, t0, t0;\n"
    "RSQ t0.w, t0.w;\n"
    "MUL t0.xyz, t0, t0.w;\n"
    "MUL t0.w, t0.w, uFPCustom2.w;\n"
    "RCP_SAT t0.w, t0.w;\n"
    "MAD t0.w, -t0.w, t0.w, uFPCustom3.x;\n"
    "MUL tX.y, tX.y, t0.w;\n"
    "DP3_SAT tX.x, tN, -t0;\n"
    "MUL     tX.y, tX.y, tX.x;\n"
    "LRP  result.color, tX.y, uFPCustom0, uFPConstant0;\n"
    "END\n";

// Water of kGLSL58 with a shoreline fade and fog. The scene depth is read at the projected
// position, scaled and biased by uFPCustom6 and uFPCustom5, since a rectangle texture is addressed
// in texels. att is near 0 where the bottom is close under the surface: there foam is strongest,
// through the larger of 1 - att and vertex alpha, and the water itself turns transparent because
// att is the output alpha. Fog keeps 2^-(coordinate * density) of the colour, so 10 * 0.1 keeps
// half.
const char kSource59[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "ATTRIB vReflectionUVs  = fragment.texcoord[0];\n"
    "ATTRIB vNormal         = fragment.texcoord[1];\n"
    "ATTRIB vPos            = fragment.texcoord[2];\n"
    "ATTRIB vRefractionUVs  = fragment.texcoord[3];\n"
    "ATTRIB vNormalMapUVs   = fragment.texcoord[4];\n"
    "ATTRIB vFoamMapUVs     = fragment.texcoord[5];\n"
    "ATTRIB vDepthMapUVs    = fragment.texcoord[6];\n"
    "ATTRIB vDepth          = fragment.texcoord[7];\n"
    "ATTRIB vColor          = fragment.color;\n"
    "ATTRIB vFogCoord       = fragment.fogcoord;\n"
    "PARAM  uFPConstant0    = { 2.0, 1.0, 1.0, 1.0 };\n"
    "PARAM  uFPConstant1    = { 0.0, 1.0, 0.0, 0.0 };\n"
    "PARAM  uFPCustom0      = program.local[0];\n"
    "PARAM  uFPCustom1      = program.local[1];\n"
    "PARAM  uFPCustom2      = program.local[2];\n"
    "PARAM  uFPCustom3      = program.local[3];\n"
    "PARAM  uFPCustom4      = program.local[4];\n"
    "PARAM  uFPCustom5      = program.local[5];\n"
    "PARAM  uFPCustom6      = program.local[6];\n"
    "PARAM  uFPCustom8      = program.local[8];\n"
    "TEMP   r0;\n"
    "TEMP   r1;\n"
    "TEMP   r2;\n"
    "TEMP   r3;\n"
    "TEMP   r4;\n"
    "MOV  r0,     vDepthMapUVs;\n"
    "RCP  r0.w,   r0.w;\n"
    "MUL  r0,     r0, r0.w;\n"
    "MAD  r0,     r0, uFPCustom6, uFPCustom5;\n"
    "TEMP sdepth;\n"
    "TEX  sdepth,   r0, texture[4], RECT;\n"
    "MAD  sdepth.x, sdepth.x, uFPCustom4.y, uFPCustom4.x;\n"
    "RCP  sdepth.x, sdepth.x;\n"
    "TEMP att;\n"
    "ADD att.x, sdepth.x, vDepth.x;\n"
    "MUL_SAT att.x, att.x, uFPCustom4.w;\n"
    "TEX r2, vNormalMapUVs, texture[2], 2D;\n"
    "MAD r2, r2.xzyw, uFPConstant0.x, -uFPConstant0.y;\n"
    "TEX r4, vFoamMapUVs, texture[3], 2D;\n"
    "ADD r2,    r2, vNormal;\n"
    "DP3 r2.w,  r2, r2;\n"
    "RSQ r2.w,  r2.w;\n"
    "MUL r1,    r2, r2.w;\n"
    "SUB r2,     uFPCustom0, vPos;\n"
    "DP3 r2.w,   r2, r2;\n"
    "RSQ r2.w,   r2.w;\n"
    "MUL r2.xyz, r2, r2.w;\n"
    "MUL r3.w, uFPCustom2.z, r2.w;\n"
    "RCP r3.w, r3.w;\n"
    "ADD_SAT r3.w, r3.w, uFPCustom1.w;\n"
    "RCP r0.w, vReflectionUVs.w;\n"
    "MUL r0.xyz, r1, uFPCustom3.x;\n"
    "MAD r0.xyz, vReflectionUVs, r0.w, r0.xzyw;\n"
    "TEX r0, r0, texture[0], 2D;\n"
    "LRP r0, r3.w, r0, uFPCustom1;\n"
    "RCP r3.w, vRefractionUVs.w;\n"
    "MUL r3.xyz, r1, uFPCustom3.y;\n"
    "MAD r3.xyz, vRefractionUVs, r3.w, r3.xzyw;\n"
    "TEX r3, r3, texture[1], 2D;\n"
    "DP3 r1.x, r1, r2;\n"
    "ABS r1.x, r1.x;\n"
    "SUB r1.x, uFPConstant0.w, r1.x;\n"
    "POW r1.x, r1.x, uFPCustom2.x;\n"
    "ADD_SAT r1.x, r1.x, uFPCustom2.y;\n"
    "LRP r2, r1.x, r0, r3;\n"
    "SUB r1.x, uFPConstant0.w, att.x;\n"
    "MAX r1.x, r1.x, vColor.w;\n"
    "MUL r1.y, r1.x, r4.w;\n"
    "LRP r0, r1.y, r4, r2;\n"
    "MUL r1.x, vFogCoord.x, uFPCustom8.w;\n"
    "EX2 r1.x, -r1.x;\n"
    "LRP result.color.rgb, r1.x, r0, uFPCustom8;\n"
    "MOV result.color.a, att.x;\n"
    "END\n";

// Assembly counterpart of kGLSL66, with the depth coordinate taken through a bias, a scale and
// then the factor uFPCustom1 to reach rectangle texels. The fade is multiplied into the texture's
// alpha before the vertex colour is applied, so texture alpha, vertex alpha and fade all count
// here. The uniform layout differs from kGLSL66 beyond uFPCustom0 and uFPCustom4.x.
const char kSource67[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "ATTRIB vColor = fragment.color;\n"
    "PARAM uFPCustom0 = program.local[0];\n"
    "PARAM uFPCustom1 = program.local[1];\n"
    "PARAM uFPCustom2 = program.local[2];\n"
    "PARAM uFPCustom3 = program.local[3];\n"
    "PARAM uFPCustom4 = program.local[4];\n"
    "TEMP r0;\n"
    "MOV  r0,     fragment.texcoord[1];\n"
    "RCP  r0.w,   r0.w;\n"
    "MUL  r0,     r0, r0.w;\n"
    "MAD  r0,     r0, uFPCustom3, uFPCustom2;\n"
    "MUL  r0,     r0, uFPCustom1;\n"
    "TEMP sdepth;\n"
    "TEX  sdepth,  r0, texture[1], RECT;\n"
    "MAD  sdepth.x, sdepth.x, uFPCustom0.y, uFPCustom0.x;\n"
    "RCP  sdepth.x, sdepth.x;\n"
    "TEMP att;\n"
    "ADD att.x, sdepth.x, fragment.texcoord[2].x;\n"
    "MUL_SAT att.x, att.x, uFPCustom4.x;\n"
    "TEX r0,     fragment.texcoord[0], texture[0], 2D;\n"
    "MUL r0.a,   r0.a, att.x;\n"
    "MUL result.color, r0, vColor;\n"
    "END\n";

// kSource59 with refraction read from a rectangle texture at the depth map position. The ripple is
// added before the uFPCustom6 and uFPCustom5 mapping, so uFPCustom3.y is in projected units, not
// texels. The refracted colour then sinks towards uFPCustom7 by 2^-(scene distance * w): distance
// 20 with 0.05 keeps half. sdepth.x must therefore still hold the linear distance at that point.
const char kSource86[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "ATTRIB vReflectionUVs  = fragment.texcoord[0];\n"
    "ATTRIB vNormal         = fragment.texcoord[1];\n"
    "ATTRIB vPos            = fragment.texcoord[2];\n"
    "ATTRIB vRefractionUVs  = fragment.texcoord[3];\n"
    "ATTRIB vNormalMapUVs   = fragment.texcoord[4];\n"
    "ATTRIB vFoamMapUVs     = fragment.texcoord[5];\n"
    "ATTRIB vDepthMapUVs    = fragment.texcoord[6];\n"
    "ATTRIB vDepth          = fragment.texcoord[7];\n"
    "ATTRIB vColor          = fragment.color;\n"
    "ATTRIB vFogCoord       = fragment.fogcoord;\n"
    "PARAM  uFPConstant0    = { 2.0, 1.0, 1.0, 1.0 };\n"
    "PARAM  uFPConstant1    = { 0.0, 1.0, 0.0, 0.0 };\n"
    "PARAM  uFPCustom0      = program.local[0];\n"
    "PARAM  uFPCustom1      = program.local[1];\n"
    "PARAM  uFPCustom2      = program.local[2];\n"
    "PARAM  uFPCustom3      = program.local[3];\n"
    "PARAM  uFPCustom4      = program.local[4];\n"
    "PARAM  uFPCustom5      = program.local[5];\n"
    "PARAM  uFPCustom6      = program.local[6];\n"
    "PARAM  uFPCustom7      = program.local[7];\n"
    "PARAM  uFPCustom8      = program.local[8];\n"
    "TEMP   r0;\n"
    "TEMP   r1;\n"
    "TEMP   r2;\n"
    "TEMP   r3;\n"
    "TEMP   r4;\n"
    "MOV  r0,     vDepthMapUVs;\n"
    "RCP  r0.w,   r0.w;\n"
    "MUL  r0,     r0, r0.w;\n"
    "MAD  r0,     r0, uFPCustom6, uFPCustom5;\n"
    "TEMP sdepth;\n"
    "TEX  sdepth,   r0, texture[4], RECT;\n"
    "MAD  sdepth.x, sdepth.x, uFPCustom4.y, uFPCustom4.x;\n"
    "RCP  sdepth.x, sdepth.x;\n"
    "TEMP att;\n"
    "ADD att.x, sdepth.x, vDepth.x;\n"
    "MUL_SAT att.x, att.x, uFPCustom4.w;\n"
    "TEX r2, vNormalMapUVs, texture[2], 2D;\n"
    "MAD r2, r2.xzyw, uFPConstant0.x, -uFPConstant0.y;\n"
    "TEX r4, vFoamMapUVs, texture[3], 2D;\n"
    "ADD r2,    r2, vNormal;\n"
    "DP3 r2.w,  r2, r2;\n"
    "RSQ r2.w,  r2.w;\n"
    "MUL r1,    r2, r2.w;\n"
    "SUB r2,     uFPCustom0, vPos;\n"
    "DP3 r2.w,   r2, r2;\n"
    "RSQ r2.w,   r2.w;\n"
    "MUL r2.xyz, r2, r2.w;\n"
    "MUL r3.w, uFPCustom2.z, r2.w;\n"
    "RCP r3.w, r3.w;\n"
    "ADD_SAT r3.w, r3.w, uFPCustom1.w;\n"
    "RCP r0.w, vReflectionUVs.w;\n"
    "MUL r0.xyz, r1, uFPCustom3.x;\n"
    "MAD r0.xyz, vReflectionUVs, r0.w, r0.xzyw;\n"
    "TEX r0, r0, texture[0], 2D;\n"
    "LRP r0, r3.w, r0, uFPCustom1;\n"
    "RCP r3.w, vDepthMapUVs.w;\n"
    "MUL r3.xyz, r1, uFPCustom3.y;\n"
    "MAD r3.xyz, vDepthMapUVs, r3.w, r3.xzyw;\n"
    "MAD r3, r3, uFPCustom6, uFPCustom5;\n"
    "TEX r3, r3, texture[1], RECT;\n"
    "MUL r3.w, sdepth.x, uFPCustom7.w;\n"
    "EX2 r3.w, -r3.w;\n"
    "LRP r3.xyz, r3.w, r3, uFPCustom7;\n"
    "DP3 r1.x, r1, r2;\n"
    "ABS r1.x, r1.x;\n"
    "SUB r1.x, uFPConstant0.w, r1.x;\n"
    "POW r1.x, r1.x, uFPCustom2.x;\n"
    "ADD_SAT r1.x, r1.x, uFPCustom2.y;\n"
    "LRP r2, r1.x, r0, r3;\n"
    "SUB r1.x, uFPConstant0.w, att.x;\n"
    "MAX r1.x, r1.x, vColor.w;\n"
    "MUL r1.y, r1.x, r4.w;\n"
    "LRP r0, r1.y, r4, r2;\n"
    "MUL r1.x, vFogCoord.x, uFPCustom8.w;\n"
    "EX2 r1.x, -r1.x;\n"
    "LRP result.color.rgb, r1.x, r0, uFPCustom8;\n"
    "MOV result.color.a, att.x;\n"
    "END\n";

// Spreads the texture's alpha over all four output channels, so the colour shows it as grey and
// blending can use it as well.
const char kSource87[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "TEMP temp;\n"
    "TEX  temp, fragment.texcoord[0], texture[0], 2D;\n"
    "MOV  result.color, temp.wwww;\n"
    "END\n";

// Same as kSource87 for a rectangle texture, so the incoming coordinates must be in texels rather
// than 0..1.
const char kSource88[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "TEMP temp;\n"
    "TEX  temp, fragment.texcoord[0], texture[0], RECT;\n"
    "MOV  result.color, temp.wwww;\n"
    "END\n";

// Uses the red channel as a mask between white and uFPCustom0: 0 gives opaque white, 1 gives the
// uniform colour and alpha, and 0.25 gives three parts white to one part colour.
const char kSource89[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM uFPConstant0 = { 1.0, 1.0, 1.0, 1.0 };\n"
    "PARAM uFPCustom0   = program.local[0];\n"
    "TEMP temp;\n"
    "TEX  temp, fragment.texcoord[0], texture[0], 2D;\n"
    "LRP  result.color, temp.x, uFPCustom0, uFPConstant0;\n"
    "END\n";

// The mask blend of kSource89 for a rectangle texture; only the texture target differs, and with
// it the coordinate range the vertex stage must supply.
const char kSource90[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM uFPConstant0 = { 1.0, 1.0, 1.0, 1.0 };\n"
    "PARAM uFPCustom0   = program.local[0];\n"
    "TEMP temp;\n"
    "TEX  temp, fragment.texcoord[0], texture[0], RECT;\n"
    "LRP  result.color, temp.x, uFPCustom0, uFPConstant0;\n"
    "END\n";

// Assembly form of the seven-tap blur in kGLSL6, with the same weight order and alpha source. t0
// is overwritten by each fetch, so every sample has to be added to t1 before the next TEX. The
// last tap goes straight to the output, and its write mask leaves alpha to the final MOV.
const char kSource91[] =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n"
    "PARAM uFPCustom0 = program.local[0];\n"
    "PARAM uFPCustom1 = program.local[1];\n"
    "TEMP t0;\n"
    "TEMP t1;\n"
    "TEX  t0, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL  t1, t0, uFPCustom0.w;\n"
    "TEX  t0, fragment.texcoord[1], texture[0], 2D;\n"
    "MAD  t1, t0, uFPCustom0.z, t1;\n"
    "TEX  t0, fragment.texcoord[2], texture[0], 2D;\n"
    "MAD  t1, t0, uFPCustom0.y, t1;\n"
    "TEX  t0, fragment.texcoord[3], texture[0], 2D;\n"
    "MAD  t1, t0, uFPCustom0.x, t1;\n"
    "TEX  t0, fragment.texcoord[4], texture[0], 2D;\n"
    "MAD  t1, t0, uFPCustom0.y, t1;\n"
    "TEX  t0, fragment.texcoord[5], texture[0], 2D;\n"
    "MAD  t1, t0, uFPCustom0.z, t1;\n"
    "TEX  t0, fragment.texcoord[6], texture[0], 2D;\n"
    "MAD  result.color.rgb, t0, uFPCustom0.w, t1;\n"
    "MOV  result.color.a, uFPCustom1.w;\n"
    "END\n";

// The position in the list is the key, so entries may only be replaced, never inserted or removed
// in the middle. Slots without text hold kNone rather than null, because the resolver reads the
// first character without a null check. Dropping an entry would still compile, shift the later
// keys and leave a null at the end.
const char *const kGLSLTexts[104] = {
    kGLSL0,
    kNone,
    kGLSL2,
    kNone,
    kGLSL4,
    kNone,
    kGLSL6,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kGLSL12,
    kNone,
    kGLSL14,
    kNone,
    kGLSL16,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kGLSL28,
    kNone,
    kGLSL30,
    kNone,
    kGLSL32,
    kNone,
    kGLSL34,
    kNone,
    kNone,
    kGLSL37,
    kNone,
    kNone,
    kGLSL40,
    kNone,
    kNone,
    kGLSL43,
    kNone,
    kGLSL45,
    kNone,
    kNone,
    kGLSL48,
    kNone,
    kNone,
    kGLSL51,
    kNone,
    kNone,
    kNone,
    kNone,
    kGLSL56,
    kNone,
    kGLSL58,
    kNone,
    kGLSL60,
    kNone,
    kGLSL62,
    kGLSL63,
    kGLSL64,
    kGLSL65,
    kGLSL66,
    kNone,
    kNone,
    kNone,
    kGLSL70,
    kGLSL71,
    kGLSL72,
    kGLSL73,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kGLSL84,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kGLSL93,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kGLSL103,
};

// Indexed by the same keys as kGLSLTexts. No key has text in both tables, and if one did, the
// resolver would use the GLSL. The slots named in the condition lists below hold kNone here and
// are answered before this table is read.
const char *const kSources[104] = {
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kSource8,
    kNone,
    kSource10,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kSource20,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kSource33,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kSource44,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kSource59,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kSource67,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kSource86,
    kSource87,
    kSource88,
    kSource89,
    kSource90,
    kSource91,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
};

// Second-table slots that exist only with rectangle textures, only with the larger program
// limits, or only with both.
const u8 kRectangleKeys[] = {1, 3, 5, 7, 9, 11, 13, 15, 17, 18, 19, 21, 22, 23, 29, 31, 61, 92, 94, 96, 98, 100, 102};
// These depend on the program limits alone; rectangle texture support makes no difference to them.
const u8 kLimitKeys[] = {41, 42, 52, 53};
// One missing capability is enough to make these slots null. A key should stand in just one of the
// five lists, since the first matching test in GetSpecialFragmentProgramSource decides.
const u8 kRectangleAndLimitKeys[] = {27, 55, 57};
// Slots that hold an empty source when their condition holds.
const u8 kEmptyWithRectangleKeys[] = {25, 26};
// Key 56 also has GLSL text, so the resolver returns that and never reaches this condition; it
// matters only to direct callers of GetSpecialFragmentProgramSource.
const u8 kEmptyWithLimitKeys[] = {54, 56};

// Linear search over a list whose length is deduced from the array, so keys can be added without
// keeping a separate count. The lists need not be sorted.
template <u32 N> bool Contains(const u8 (&keys)[N], u32 key)
{
    for (u8 k : keys)
        if (k == key)
            return true;
    return false;
}
} // namespace

// Gives the handwritten text for a key, or an empty string when there is none or the key is out of
// range. It never returns null, which the resolver relies on. The pointer refers to constant data
// and must not be freed.
const char *GFXDevice::GetSpecialFragmentProgramGLSL(u64 key)
{
    // The range test comes before the index is used; key 104 is the first to get the empty string.
    return key < kSpecialFragmentKeyCount ? kGLSLTexts[key] : kNone;
}

// Returns three kinds of answer: a real source, an empty string for a slot without text, or null
// when the slot's device condition fails. Callers must test for null before reading the first
// character. For example, key 1 gives an empty string with rectangle textures and null without,
// while key 24 gives an empty string either way.
const char *GFXDevice::GetSpecialFragmentProgramSource(u64 key, const GFXSpecialProgramCaps &programCaps)
{
    if (key >= kSpecialFragmentKeyCount)
        return kNone;
    // Narrowing is done only after the range check. Cast first, a key of 2^32 would wrap to 0 and
    // pass as a valid slot.
    const u32 slot = u32(key);
    // The capability is a number used as a flag, so every nonzero value counts as support.
    const bool rectangle = programCaps.hasRectangleTextures != 0;
    // All three limits must be met together. 128, 16 and 14 are the smallest values that pass;
    // 128, 15 and 14 fail.
    const bool limits =
        programCaps.programLimitA >= 128 && programCaps.programLimitB > 15 && programCaps.programLimitC > 13;
    // Both lists give the same answer, so a key moved from one to the other would behave the same.
    if (Contains(kRectangleKeys, slot) || Contains(kEmptyWithRectangleKeys, slot))
        return rectangle ? kNone : nullptr;
    if (Contains(kLimitKeys, slot) || Contains(kEmptyWithLimitKeys, slot))
        return limits ? kNone : nullptr;
    if (Contains(kRectangleAndLimitKeys, slot))
        return rectangle && limits ? kNone : nullptr;
    // Reached by slots without a device condition. Several of the sources here, such as kSource88
    // and kSource90, read rectangle textures yet are returned whatever programCaps says.
    return kSources[slot];
}

// Produces the final GLSL for a key, or null when the key has no program on this device. Key 0
// returns its handwritten text at once, key 8 goes through the translator, and keys 24 and 104 end
// in null.
const char *GFXDevice::ResolveSpecialFragmentProgramGLSL(u64 key, const GFXSpecialProgramCaps &programCaps)
{
    const char *glsl = GetSpecialFragmentProgramGLSL(key);
    // Handwritten text wins regardless of the device capabilities, which are consulted only
    // further down.
    if (glsl[0])
        return glsl;
    const char *source = GetSpecialFragmentProgramSource(key, programCaps);
    // Merges a failed device condition and an empty slot into one result, so the translator is
    // never handed null or empty text. The null test has to come first, because the second test
    // reads the string.
    if (!source || !source[0])
        return nullptr;
    // The key goes along with the source, and the translator's result is returned unchanged, so
    // whatever it reports for text it cannot handle reaches the caller directly.
    return TranslateProgramTextToGLSL(key, source);
}
