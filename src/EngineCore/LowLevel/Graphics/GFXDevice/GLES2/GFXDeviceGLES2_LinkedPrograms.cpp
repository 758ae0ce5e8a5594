// GLES2 back end: linking shaders with the fixed attribute locations, the uniform locations
// of a linked program, and the uniform upload before every draw.
#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Programs.h"

namespace GFXDeviceGLES2
{
namespace
{
struct AttributeName
{
    GLuint location;
    const char *name;
};

// Bound before every generic link, in this order.
const AttributeName kGenericAttributes[] = {
    {0, "aPosition"}, {7, "aWeight"},   {1, "aNormal"},    {2, "aColor"},     {8, "aMatrix"},
    {3, "aTangent"},  {4, "aLmpCoord"}, {5, "aTexCoord0"}, {6, "aTexCoord1"},
};
// A special program binds these; the linker places any other attribute it declares.
const AttributeName kSpecialAttributes[] = {
    {0, "aPosition"}, {1, "aNormal"}, {2, "aColor"}, {5, "aTexCoord0"}, {6, "aTexCoord1"},
};

// Indices of the vertex uniform table the upload writes itself.
enum VertexUniform : u32
{
    kModelViewRow0 = 0,
    kModelViewITRow0 = 4,
    kModelViewProjRow0 = 7,
    kModelMatrixRow1 = 11,
    kTexGenRow0 = 12,
    kTexModRow0 = 28,
    kHeightFogParams = 36,
    kEmissive = 37,
    kShininess = 38,
    kSpecular = 39,
    kLight0 = 40,
    kCustom0 = 64,
    kCustomEnd = 72,
};
const u32 kVertexLights = 6;
const u32 kAlphaParams = 2;
const u32 kTexGenOff = 31;

void Uniform(const s32 *locations, u32 index, f32 x, f32 y, f32 z, f32 w)
{
    const s32 location = locations[index];
    if (location >= 0)
        glUniform4f(location, x, y, z, w);
}

// Row r of a column-major matrix.
void UniformRow(const s32 *locations, u32 index, const Matrix44 &m, u32 r)
{
    Uniform(locations, index, m.m[r], m.m[r + 4], m.m[r + 8], m.m[r + 12]);
}

f32 Channel(u32 rgba, u32 shift)
{
    return f32((rgba >> shift) & 0xFF) / 255.0f;
}

// A light's colour times the material's diffuse colour, per channel.
void LightColor(const s32 *locations, u32 index, u32 light, u32 diffuse, f32 w)
{
    Uniform(locations, index, Channel(light, 24) * Channel(diffuse, 24),
            Channel(light, 16) * Channel(diffuse, 16), Channel(light, 8) * Channel(diffuse, 8), w);
}

void UploadLights(const GFXDeviceState &cache, const s32 *locations)
{
    const Matrix44 &view = cache.viewMatrix;
    const u32 diffuse = cache.pending.diffuseColor;
    u32 light = 0;
    for (u32 i = 0; i < cache.directionalLights.count && light < kVertexLights; ++i, ++light)
    {
        const GFXStateDirectionalLight &source = cache.directionalLights.items[i];
        const Vector3 d = view.TransformNormal(source.direction).GetNormalized();
        const u32 base = kLight0 + 4 * light;
        Uniform(locations, base, -d.x, -d.y, -d.z, 0.0f);
        const Vector3 half = Vector3{-d.x, -d.y, 1.0f - d.z}.GetNormalized();
        Uniform(locations, base + 1, half.x, half.y, half.z, 0.0f);
        LightColor(locations, base + 2, source.color, diffuse, 0.0f);
    }
    for (u32 j = 0; j < cache.pointLights.count && light < kVertexLights; ++j, ++light)
    {
        const GFXStatePointLight &source = cache.pointLights.items[j];
        const Vector3 p = view.TransformPoint(source.position);
        const u32 base = kLight0 + 4 * light;
        Uniform(locations, base + 3, p.x, p.y, p.z, source.range);
        LightColor(locations, base + 2, source.color, diffuse, source.range);
    }
}

void UploadStages(const GFXDeviceState &cache, const s32 *locations)
{
    for (u32 s = 0; s < 4; ++s)
    {
        const GFXTextureStage &stage = cache.stages[s];
        if (stage.states.texGenMode != kTexGenOff)
        {
            // The generation rows are stored row by row.
            for (u32 r = 0; r < 4; ++r)
            {
                const s32 location = locations[kTexGenRow0 + 4 * r + s];
                if (location >= 0)
                    glUniform4fv(location, 1, &stage.texGenMatrix.m[4 * r]);
            }
        }
        if (stage.states.textureMatrixEnable)
        {
            UniformRow(locations, kTexModRow0 + s, stage.textureMatrix, 0);
            UniformRow(locations, kTexModRow0 + 4 + s, stage.textureMatrix, 1);
        }
    }
}

// The written slots of one side whose uniform `send` accepts, to its location.
template <typename Send> void UploadConstants(const GFXProgramConstants &constants, Send send)
{
    const u32 end = constants.dirtyEnd < GFXProgramConstants::kSlotCount ? constants.dirtyEnd
                                                                         : GFXProgramConstants::kSlotCount;
    for (u32 slot = constants.dirtyFirst; slot < end; ++slot)
    {
        if (constants.IsDirty(slot))
            send(constants.indices[slot], constants.values[slot]);
    }
}
} // namespace

u32 LinkProgram(u32 vertexShader, u32 fragmentShader, bool special, bool reportFailure)
{
    const GLuint program = glCreateProgram();
    if (!program)
        return 0;
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    if (special)
    {
        for (const AttributeName &attribute : kSpecialAttributes)
            glBindAttribLocation(program, attribute.location, attribute.name);
    }
    else
    {
        for (const AttributeName &attribute : kGenericAttributes)
            glBindAttribLocation(program, attribute.location, attribute.name);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    if (reportFailure)
        ReportProgramLog(program, "Error linking program : %s");
    glDeleteProgram(program);
    return 0;
}

u32 GetActiveUniformCount(u32 program)
{
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    return count > 0 ? u32(count) : 0;
}

void GetUniformLocations(u32 program, s32 *vertex, s32 *fragment, s32 *samplers)
{
    for (u32 i = 0; i < kVertexUniformCount; ++i)
        vertex[i] = glGetUniformLocation(program, GetVertexUniformName(i));
    for (u32 i = 0; i < kFragmentUniformCount; ++i)
        fragment[i] = glGetUniformLocation(program, GetFragmentUniformName(i));
    for (u32 i = 0; i < kSamplerCount; ++i)
        samplers[i] = glGetUniformLocation(program, GetSamplerName(i));
}

void UploadUniforms(GFXDeviceState &cache)
{
    const s32 *vertex = cache.vertexUniformLocations;
    const s32 *fragment = cache.fragmentUniformLocations;
    if (!cache.program || !vertex || !fragment)
        return;
    glUseProgram(cache.program);

    // Matrices: model-view, its projection and the inverse transpose of the model-view.
    Matrix44 modelView, modelViewProjection, inverse;
    modelView.Multiply(cache.viewMatrix, cache.modelMatrix);
    modelViewProjection.Multiply(cache.projectionMatrix, modelView);
    if (!inverse.SetInverse(modelView))
        inverse.SetIdentity();
    for (u32 r = 0; r < 4; ++r)
        UniformRow(vertex, kModelViewProjRow0 + r, modelViewProjection, r);
    // Row r of the transposed inverse is column r of the inverse.
    for (u32 r = 0; r < 3; ++r)
        Uniform(vertex, kModelViewITRow0 + r, inverse.m[4 * r], inverse.m[4 * r + 1], inverse.m[4 * r + 2],
                inverse.m[4 * r + 3]);
    for (u32 r = 0; r < 4; ++r)
        UniformRow(vertex, kModelViewRow0 + r, modelView, r);

    // Material.
    const GFXRenderStates &s = cache.pending;
    Uniform(vertex, kEmissive, Channel(s.emissiveColor, 24), Channel(s.emissiveColor, 16),
            Channel(s.emissiveColor, 8), Channel(s.emissiveColor, 0));
    Uniform(vertex, kSpecular, Channel(s.specularColor, 24), Channel(s.specularColor, 16),
            Channel(s.specularColor, 8), f32(s.shininess));
    Uniform(vertex, kShininess, f32(s.shininess), 0.0f, 0.0f, 0.0f);

    UploadStages(cache, vertex);
    if (s.lightingEnable)
        UploadLights(cache, vertex);

    // Vertex constants: only the model row, the height fog and the custom uniforms are fed
    // from slots here (the skin palette never is: this back end skins on the CPU).
    UploadConstants(cache.vertexConstants,
                    [vertex](u8 index, const f32 *value)
                    {
                        if (index != kModelMatrixRow1 && index != kHeightFogParams &&
                            (index < kCustom0 || index >= kCustomEnd))
                            return;
                        if (vertex[index] >= 0)
                            glUniform4fv(vertex[index], 1, value);
                    });
    cache.vertexConstants.ClearDirty();

    // The alpha reference rides in the alpha parameters of fragment slot 0.
    GFXProgramConstants &fragmentConstants = cache.fragmentConstants;
    if (fragmentConstants.indices[0] == kAlphaParams)
    {
        fragmentConstants.values[0][0] = s.alphaRef;
        fragmentConstants.dirtyFirst = 0;
        if (fragmentConstants.dirtyEnd < 1)
            fragmentConstants.dirtyEnd = 1;
        fragmentConstants.dirtyMask[0] |= 1u;
    }
    UploadConstants(fragmentConstants,
                    [fragment](u8 index, const f32 *value)
                    {
                        if (index < kFragmentUniformCount && fragment[index] >= 0)
                            glUniform4fv(fragment[index], 1, value);
                    });
    fragmentConstants.ClearDirty();
    // Stale values must not pass for fresh ones: every slot reads as 0xFF bytes until written.
    std::memset(cache.vertexConstants.values, 0xFF, sizeof(cache.vertexConstants.values));
    std::memset(fragmentConstants.values, 0xFF, sizeof(fragmentConstants.values));
}
} // namespace GFXDeviceGLES2
