// GLES2 back end: linking shaders with the fixed attribute locations, the uniform locations
// of a linked program, and the uniform upload before every draw.
#include <GLES2/gl2.h>

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Applied.h"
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

// One program side's uniforms by table index: each value goes to GL only when it differs
// (bit for bit) from the one last sent to that uniform of the program. Without a record of
// the program every value is sent.
class UniformSide
{
  public:
    UniformSide(const s32 *locations, f32 (*sent)[4], u32 *known)
        : locations(locations), sent(sent), known(known)
    {
    }
    bool Has(u32 index) const { return locations[index] >= 0; }
    void Send(u32 index, f32 x, f32 y, f32 z, f32 w)
    {
        const f32 value[4] = {x, y, z, w};
        if (Changed(index, value))
            glUniform4f(locations[index], x, y, z, w);
    }
    void SendVector(u32 index, const f32 *value)
    {
        if (Changed(index, value))
            glUniform4fv(locations[index], 1, value);
    }
    // Row r of a column-major matrix.
    void SendRow(u32 index, const Matrix44 &m, u32 r)
    {
        Send(index, m.m[r], m.m[r + 4], m.m[r + 8], m.m[r + 12]);
    }

  private:
    bool Changed(u32 index, const f32 *value)
    {
        if (locations[index] < 0)
            return false;
        if (!sent)
            return true;
        const u32 bit = 1u << (index % 32);
        if ((known[index / 32] & bit) && std::memcmp(sent[index], value, sizeof(sent[index])) == 0)
            return false;
        std::memcpy(sent[index], value, sizeof(sent[index]));
        known[index / 32] |= bit;
        return true;
    }

    const s32 *locations;
    f32 (*sent)[4];
    u32 *known;
};

f32 Channel(u32 rgba, u32 shift)
{
    return f32((rgba >> shift) & 0xFF) / 255.0f;
}

// A light's colour times the material's diffuse colour, per channel.
void LightColor(UniformSide &vertex, u32 index, u32 light, u32 diffuse, f32 w)
{
    vertex.Send(index, Channel(light, 24) * Channel(diffuse, 24), Channel(light, 16) * Channel(diffuse, 16),
                Channel(light, 8) * Channel(diffuse, 8), w);
}

void UploadLights(const GFXDeviceState &cache, UniformSide &vertex)
{
    const Matrix44 &view = cache.viewMatrix;
    const u32 diffuse = cache.pending.diffuseColor;
    u32 light = 0;
    for (u32 i = 0; i < cache.directionalLights.count && light < kVertexLights; ++i, ++light)
    {
        const GFXStateDirectionalLight &source = cache.directionalLights.items[i];
        const Vector3 d = view.TransformNormal(source.direction).GetNormalized();
        const u32 base = kLight0 + 4 * light;
        vertex.Send(base, -d.x, -d.y, -d.z, 0.0f);
        const Vector3 half = Vector3{-d.x, -d.y, 1.0f - d.z}.GetNormalized();
        vertex.Send(base + 1, half.x, half.y, half.z, 0.0f);
        LightColor(vertex, base + 2, source.color, diffuse, 0.0f);
    }
    for (u32 j = 0; j < cache.pointLights.count && light < kVertexLights; ++j, ++light)
    {
        const GFXStatePointLight &source = cache.pointLights.items[j];
        const Vector3 p = view.TransformPoint(source.position);
        const u32 base = kLight0 + 4 * light;
        vertex.Send(base + 3, p.x, p.y, p.z, source.range);
        LightColor(vertex, base + 2, source.color, diffuse, source.range);
    }
}

void UploadStages(const GFXDeviceState &cache, UniformSide &vertex)
{
    for (u32 s = 0; s < 4; ++s)
    {
        const GFXTextureStage &stage = cache.stages[s];
        if (stage.states.texGenMode != GFXStageStates::kTexGenOff)
        {
            // The generation rows are stored row by row.
            for (u32 r = 0; r < 4; ++r)
                vertex.SendVector(kTexGenRow0 + 4 * r + s, &stage.texGenMatrix.m[4 * r]);
        }
        if (stage.states.textureMatrixEnable)
        {
            vertex.SendRow(kTexModRow0 + s, stage.textureMatrix, 0);
            vertex.SendRow(kTexModRow0 + 4 + s, stage.textureMatrix, 1);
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
    // A name GL hands out again starts with no uniform values known.
    ForgetUniformValues(program);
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

// Slots [first, end) read as 0xFF bytes again once sent, so that stale values never pass for
// fresh ones; slots outside the range written since the last upload already do.
void MarkSent(GFXProgramConstants &constants, u32 first, u32 end)
{
    if (end > GFXProgramConstants::kSlotCount)
        end = GFXProgramConstants::kSlotCount;
    if (first < end)
        std::memset(constants.values[first], 0xFF, (end - first) * sizeof(constants.values[0]));
    constants.ClearDirty();
}

void UploadUniforms(GFXDeviceState &cache)
{
    if (!cache.program || !cache.vertexUniformLocations || !cache.fragmentUniformLocations)
        return;
    AppliedBindings &bindings = GetAppliedBindings();
    if (bindings.program != cache.program)
    {
        glUseProgram(cache.program);
        bindings.program = cache.program;
    }
    UniformValues *values = GetUniformValues(cache.program);
    UniformSide vertex(cache.vertexUniformLocations, values ? values->vertex : nullptr,
                       values ? values->vertexKnown : nullptr);
    UniformSide fragment(cache.fragmentUniformLocations, values ? values->fragment : nullptr,
                         values ? values->fragmentKnown : nullptr);

    // Matrices: model-view, its projection and the inverse transpose of the model-view (only
    // for a program that reads it).
    Matrix44 modelView, modelViewProjection;
    modelView.Multiply(cache.viewMatrix, cache.modelMatrix);
    modelViewProjection.Multiply(cache.projectionMatrix, modelView);
    for (u32 r = 0; r < 4; ++r)
        vertex.SendRow(kModelViewProjRow0 + r, modelViewProjection, r);
    if (vertex.Has(kModelViewITRow0) || vertex.Has(kModelViewITRow0 + 1) || vertex.Has(kModelViewITRow0 + 2))
    {
        Matrix44 inverse;
        if (!inverse.SetInverse(modelView))
            inverse.SetIdentity();
        // Row r of the transposed inverse is column r of the inverse.
        for (u32 r = 0; r < 3; ++r)
            vertex.Send(kModelViewITRow0 + r, inverse.m[4 * r], inverse.m[4 * r + 1], inverse.m[4 * r + 2],
                        inverse.m[4 * r + 3]);
    }
    for (u32 r = 0; r < 4; ++r)
        vertex.SendRow(kModelViewRow0 + r, modelView, r);

    // Material.
    const GFXRenderStates &s = cache.pending;
    vertex.Send(kEmissive, Channel(s.emissiveColor, 24), Channel(s.emissiveColor, 16),
                Channel(s.emissiveColor, 8), Channel(s.emissiveColor, 0));
    vertex.Send(kSpecular, Channel(s.specularColor, 24), Channel(s.specularColor, 16),
                Channel(s.specularColor, 8), f32(s.shininess));
    vertex.Send(kShininess, f32(s.shininess), 0.0f, 0.0f, 0.0f);

    UploadStages(cache, vertex);
    if (s.lightingEnable)
        UploadLights(cache, vertex);

    // Vertex constants: only the model row, the height fog and the custom uniforms are fed
    // from slots here (the skin palette never is: this back end skins on the CPU).
    GFXProgramConstants &vertexConstants = cache.vertexConstants;
    const u32 vertexFirst = vertexConstants.dirtyFirst, vertexEnd = vertexConstants.dirtyEnd;
    UploadConstants(vertexConstants,
                    [&vertex](u8 index, const f32 *value)
                    {
                        if (index != kModelMatrixRow1 && index != kHeightFogParams &&
                            (index < kCustom0 || index >= kCustomEnd))
                            return;
                        vertex.SendVector(index, value);
                    });
    MarkSent(vertexConstants, vertexFirst, vertexEnd);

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
    const u32 fragmentFirst = fragmentConstants.dirtyFirst, fragmentEnd = fragmentConstants.dirtyEnd;
    UploadConstants(fragmentConstants,
                    [&fragment](u8 index, const f32 *value)
                    {
                        if (index < kFragmentUniformCount)
                            fragment.SendVector(index, value);
                    });
    MarkSent(fragmentConstants, fragmentFirst, fragmentEnd);
}
} // namespace GFXDeviceGLES2
