// GLES2 back end: the render-state cache's changed states to GL, the texture units of the
// bound program, the vertex attribute arrays and the draws.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Applied.h"

namespace GFXDeviceGLES2
{
namespace
{
// The dirty bit of a state word: bit k of the first word for words 0 to 31, of the second
// for the rest.
#define QEL_STATE_WORD(field) (u32(offsetof(GFXRenderStates, field)) / 4u)

// Each state word maps to one bit, and both dirty words are copied when the object is made, so a
// later change to the cache's flags is not seen through it.
class DirtyBits
{
  public:
    explicit DirtyBits(const GFXDeviceState &cache) : first(cache.dirtyFlags), second(cache.dirtyFlags2) {}
    bool operator()(u32 word) const
    {
        // The subtraction keeps the shift below 32, beyond which shifting a u32 is undefined. With
        // the second group starting at word 32, word 34 reads bit 2 of the second dirty word.
        return word < GFXRenderStates::kSecondGroup ? (first >> word) & 1u
                                                    : (second >> (word - GFXRenderStates::kSecondGroup)) & 1u;
    }

  private:
    u32 first;
    u32 second;
};

void Enable(GLenum capability, u32 on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Destination colour is mapped here and not in BlendDestination. A factor without a case gives
// GL_ZERO, so the source then adds nothing to the result.
GLenum BlendSource(u32 factor)
{
    switch (factor)
    {
    case kGFXBlendDstColor:
        return GL_DST_COLOR;
    case kGFXBlendSrcAlpha:
        return GL_SRC_ALPHA;
    case kGFXBlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case kGFXBlendOne:
        return GL_ONE;
    default:
        return GL_ZERO;
    }
}

GLenum BlendDestination(u32 factor)
{
    switch (factor)
    {
    case kGFXBlendSrcColor:
        return GL_SRC_COLOR;
    case kGFXBlendSrcAlpha:
        return GL_SRC_ALPHA;
    case kGFXBlendInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case kGFXBlendInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case kGFXBlendOne:
        return GL_ONE;
    default:
        return GL_ZERO;
    }
}

// 0 is no GL comparison: glStencilFunc rejects it with GL_INVALID_ENUM and keeps its earlier
// function, reference and mask.
GLenum StencilFunction(u32 function)
{
    switch (function)
    {
    case kGFXCompareLess:
        return GL_LESS;
    case kGFXCompareLessEqual:
        return GL_LEQUAL;
    case kGFXCompareGreater:
        return GL_GREATER;
    case kGFXCompareGreaterEqual:
        return GL_GEQUAL;
    case kGFXCompareNever:
        return GL_NEVER;
    case kGFXCompareAlways:
        return GL_ALWAYS;
    case kGFXCompareEqual:
        return GL_EQUAL;
    case kGFXCompareNotEqual:
        return GL_NOTEQUAL;
    default:
        return 0;
    }
}

// GL_INCR and GL_DECR stop at the ends of the stencil range instead of wrapping round. An
// operation without a case clears the stencil value.
GLenum StencilOperation(u32 operation)
{
    switch (operation)
    {
    case kGFXStencilKeep:
        return GL_KEEP;
    case kGFXStencilReplace:
        return GL_REPLACE;
    case kGFXStencilIncrement:
        return GL_INCR;
    case kGFXStencilDecrement:
        return GL_DECR;
    case kGFXStencilInvert:
        return GL_INVERT;
    default:
        return GL_ZERO;
    }
}

// Wrap modes of the stage words: 0 for a value that sends nothing.
GLenum Wrap(u32 address)
{
    switch (address)
    {
    case 19:
        return GL_REPEAT;
    case 20:
        return GL_MIRRORED_REPEAT;
    // Both values end as the same GL mode, so switching a stage between them changes nothing in
    // the picture.
    case 21:
    case 22:
        return GL_CLAMP_TO_EDGE;
    default:
        return 0;
    }
}

// The minifying filter of a stage: its filter (29 nearest, 30 linear) with its mip filter;
// 0 for values that send nothing.
GLenum MinFilter(bool linear, u32 mipFilter)
{
    // The mip values pair up three apart: 24 and 27 give the same result. Filter 30 with mip
    // filter 24 gives GL_LINEAR_MIPMAP_NEAREST; 23 and 26 read the base level alone, so they also
    // suit a texture without mip levels.
    switch (mipFilter)
    {
    case 23:
    case 26:
        return linear ? GL_LINEAR : GL_NEAREST;
    case 24:
    case 27:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case 25:
    case 28:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default:
        return 0;
    }
}

// The calls act on the texture bound to the active unit, so the caller must have bound the texture
// and selected its unit first.
void ApplyStageParameters(const GFXStageStates &stage, const GFXDeviceCaps &caps)
{
    if (const GLenum wrap = Wrap(stage.addressU))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    if (const GLenum wrap = Wrap(stage.addressV))
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    // With another filter value neither filter is sent and the mip filter is ignored; the texture
    // keeps what it had.
    if (stage.filter == 29 || stage.filter == 30)
    {
        const bool linear = stage.filter == 30;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        if (const GLenum minFilter = MinFilter(linear, stage.mipFilter))
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    }
    // The parameter belongs to an extension; a context without it would answer with
    // GL_INVALID_ENUM.
    if (caps.hasAnisotropicFiltering)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, GLint(stage.maxAnisotropy));
}

void SelectUnit(AppliedBindings &bindings, u32 unit)
{
    // kUnknown equals no real unit, so after a forgetting the first selection is always sent.
    if (bindings.activeUnit == unit)
        return;
    glActiveTexture(GL_TEXTURE0 + unit);
    bindings.activeUnit = unit;
}

// The stage words the texture parameters come from.
void GetParameterWords(const GFXStageStates &stage, u32 (&words)[AppliedBindings::kStageWords])
{
    // The words are compared as raw bytes with those last sent. A stage field that
    // ApplyStageParameters starts to read must be added here, and kStageWords raised, or a change
    // to that field alone would not reach GL.
    words[0] = stage.addressU;
    words[1] = stage.addressV;
    words[2] = stage.filter;
    words[3] = stage.mipFilter;
    words[4] = stage.maxAnisotropy;
}

// The program, and each unit's texture with its sampler uniform set to the unit; what the
// context and the program already hold is not sent again.
void ApplyStages(GFXDeviceState &cache, const GFXDeviceCaps &caps)
{
    AppliedBindings &bindings = GetAppliedBindings();
    // glUniform1i writes to the program in use, so this must come before the sampler uniforms are
    // set below.
    if (bindings.program != cache.program)
    {
        glUseProgram(cache.program);
        bindings.program = cache.program;
    }
    UniformValues *values = GetUniformValues(cache.program);
    // The unit also indexes the kUnits-long arrays of the bindings record, so a larger kStageCount
    // needs a larger kUnits.
    const u32 units = caps.maxTextureUnits < GFXDeviceState::kStageCount ? caps.maxTextureUnits
                                                                         : GFXDeviceState::kStageCount;
    for (u32 i = 0; i < units; ++i)
    {
        const GFXTextureStage &stage = cache.stages[i];
        // Texture 0 is bound like the others, which clears the unit. This happens even when the
        // program has no sampler for it.
        if (bindings.textures[i] != stage.texture)
        {
            SelectUnit(bindings, i);
            glBindTexture(GL_TEXTURE_2D, stage.texture);
            bindings.textures[i] = stage.texture;
        }
        // A negative location means the linked program does not use this sampler, so its uniform
        // and the texture's parameters are skipped.
        const s32 location = cache.samplerLocations[i];
        if (location < 0)
            continue;
        // A program keeps its uniform values while others are in use, so one send per program
        // record is enough.
        if (!values || !(values->samplersSet & (1u << i)))
        {
            glUniform1i(location, GLint(i));
            if (values)
                values->samplersSet |= 1u << i;
        }
        // Without a texture, the parameters would land on GL's default texture object.
        if (!stage.texture)
            continue;
        // Parameters belong to the texture: they are sent again when another unit may have
        // changed them since.
        u32 words[AppliedBindings::kStageWords];
        GetParameterWords(stage.states, words);
        if (bindings.parameterTexture[i] == stage.texture &&
            std::memcmp(bindings.parameterWords[i], words, sizeof(words)) == 0)
            continue;
        SelectUnit(bindings, i);
        ApplyStageParameters(stage.states, caps);
        // If texture 12 sits on units 0 and 2 with different words, sending those of unit 2
        // overwrites what unit 0 set. Dropping the record of unit 0 makes the next pass over the
        // stages send its words again.
        for (u32 j = 0; j < AppliedBindings::kUnits; ++j)
        {
            if (bindings.parameterTexture[j] == stage.texture)
                bindings.parameterTexture[j] = AppliedBindings::kUnknown;
        }
        // Recorded after the loop, which also clears this unit's own entry when it held the same
        // texture.
        bindings.parameterTexture[i] = stage.texture;
        std::memcpy(bindings.parameterWords[i], words, sizeof(words));
    }
    if (units)
        cache.stageCount = 0;
    // Unit 0 is left active, so a glBindTexture made elsewhere without choosing a unit lands
    // there.
    SelectUnit(bindings, 0);
}
} // namespace

// Render states go out by their dirty bits, which are read but not cleared here; textures and
// samplers go by comparison with the bindings record instead. The cache's caps must be set, as
// they are read without a check.
void Apply(GFXDeviceState &cache)
{
    const GFXDeviceCaps &caps = *cache.caps;
    const GFXRenderStates &s = cache.pending;
    const DirtyBits dirty(cache);

    // These masks are written out by hand: bits 9 to 12 and 17 to 20 of the second dirty word.
    // Moving the viewport or scissor fields in GFXRenderStates means changing them too. One
    // changed field sends all four, since GL takes them in one call.
    const u32 viewportBits = 0xFu << 9, scissorBits = 0xFu << 17;
    if (cache.dirtyFlags2 & viewportBits)
        glViewport(s.viewportX, s.viewportY, s.viewportWidth, s.viewportHeight);
    if (cache.dirtyFlags2 & scissorBits)
    {
        // The test is switched on with the rectangle and not switched off in this method; a
        // rectangle covering the whole target clips nothing.
        glScissor(s.scissorX, s.scissorY, s.scissorWidth, s.scissorHeight);
        glEnable(GL_SCISSOR_TEST);
    }
    if (dirty(QEL_STATE_WORD(blendEnable)))
        Enable(GL_BLEND, s.blendEnable);
    if (dirty(QEL_STATE_WORD(blendSrc)) || dirty(QEL_STATE_WORD(blendDst)))
        glBlendFunc(BlendSource(s.blendSrc), BlendDestination(s.blendDst));
    // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes colour and leaves alpha
    // alone. The mask limits glClear as well.
    if (dirty(QEL_STATE_WORD(colorWriteMask)))
        glColorMask(s.colorWriteMask & 1, (s.colorWriteMask >> 1) & 1, (s.colorWriteMask >> 2) & 1,
                    (s.colorWriteMask >> 3) & 1);
    if (dirty(QEL_STATE_WORD(cullEnable)))
        Enable(GL_CULL_FACE, s.cullEnable);
    if (dirty(QEL_STATE_WORD(cullFace)))
    {
        if (s.cullFace == kGFXCullFront)
            glCullFace(GL_FRONT);
        else if (s.cullFace == kGFXCullBack)
            glCullFace(GL_BACK);
    }
    if (dirty(QEL_STATE_WORD(depthTestEnable)))
        Enable(GL_DEPTH_TEST, s.depthTestEnable);
    if (dirty(QEL_STATE_WORD(depthFunc)))
    {
        // Two comparisons are sent; another value leaves the function GL already has.
        if (s.depthFunc == kGFXCompareLessEqual)
            glDepthFunc(GL_LEQUAL);
        else if (s.depthFunc == kGFXCompareGreater)
            glDepthFunc(GL_GREATER);
    }
    // This also governs glClear: with depth writes off, a depth clear has no effect.
    if (dirty(QEL_STATE_WORD(depthWriteEnable)))
        glDepthMask(s.depthWriteEnable ? GL_TRUE : GL_FALSE);
    if (dirty(QEL_STATE_WORD(polygonOffsetEnable)))
        Enable(GL_POLYGON_OFFSET_FILL, s.polygonOffsetEnable);
    if (dirty(QEL_STATE_WORD(polygonOffset)))
    {
        // The first argument scales with the polygon's slope, the second is a constant step. For a
        // value of -1 the three branches send (-1, 0), (0, 0) and (-1, -1).
        const f32 v = s.polygonOffset;
        if (caps.gpuVendor == kVendorAMD)
            glPolygonOffset(v, 0.0f);
        else if (caps.gpuVendor == kVendorImagination)
            glPolygonOffset(0.0f, 0.0f);
        else
            glPolygonOffset(v, v);
    }
    if (caps.hasStencil)
    {
        if (dirty(QEL_STATE_WORD(stencilEnable)))
            Enable(GL_STENCIL_TEST, s.stencilEnable);
        if (dirty(QEL_STATE_WORD(stencilWriteMask)))
            glStencilMask(s.stencilWriteMask);
        if (dirty(QEL_STATE_WORD(stencilFunc)) || dirty(QEL_STATE_WORD(stencilRef)) ||
            dirty(QEL_STATE_WORD(stencilMask)))
            glStencilFunc(StencilFunction(s.stencilFunc), GLint(s.stencilRef), s.stencilMask);
        if (dirty(QEL_STATE_WORD(stencilFailOp)) || dirty(QEL_STATE_WORD(stencilDepthFailOp)) ||
            dirty(QEL_STATE_WORD(stencilPassOp)))
            glStencilOp(StencilOperation(s.stencilFailOp), StencilOperation(s.stencilDepthFailOp),
                        StencilOperation(s.stencilPassOp));
    }
    if (cache.program && cache.samplerLocations)
        ApplyStages(cache, caps);
}

namespace
{
// A stream slot's attribute: location, components, type and normalisation, in the order the
// arrays are set.
struct AttributeArray
{
    // Indexes both the cache's streams and the recorded pointers, so it must stay below
    // AppliedBindings::kAttributes.
    u32 slot;
    GLuint location;
    GLint components;
    GLenum type;
    // GL_TRUE turns bytes 0 to 255 into 0.0 to 1.0, as weights and colours need; matrix indices
    // keep their whole values.
    GLboolean normalized;
};

// The locations must agree with the names LinkProgram binds: weights at 7 feed aWeight, for
// example. A mismatch would feed an attribute from the wrong stream.
const AttributeArray kAttributeArrays[] = {
    {kGFXStreamWeights, 7, 4, GL_UNSIGNED_BYTE, GL_TRUE},
    {kGFXStreamNormal, 1, 3, GL_FLOAT, GL_FALSE},
    {kGFXStreamTangent, 3, 4, GL_FLOAT, GL_FALSE},
    {kGFXStreamLightmapCoord, 4, 2, GL_FLOAT, GL_FALSE},
    {kGFXStreamTexCoord0, 5, 2, GL_FLOAT, GL_FALSE},
    {kGFXStreamTexCoord1, 6, 2, GL_FLOAT, GL_FALSE},
    {kGFXStreamMatrixIndices, 8, 4, GL_UNSIGNED_BYTE, GL_FALSE},
    {kGFXStreamColor, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE},
    {kGFXStreamPosition, 0, 3, GL_FLOAT, GL_FALSE},
};

bool ToGLPrimitive(u8 primitive, GLenum *mode)
{
    // The position is the primitive's number: 0 is a triangle list, 4 a line strip. From 5 on the
    // call fails and leaves the mode unwritten.
    static const GLenum kModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES,
                                    GL_LINE_STRIP};
    if (primitive >= sizeof(kModes) / sizeof(kModes[0]))
        return false;
    *mode = kModes[primitive];
    return true;
}

// A draw needs the linked program and its uniform tables.
bool CanDraw(const GFXDeviceState &cache)
{
    // UploadUniforms leaves early on the same three conditions, so testing them first keeps a draw
    // from running with stale uniforms.
    return cache.program && cache.vertexUniformLocations && cache.fragmentUniformLocations;
}
} // namespace

void EnableAttributes(const GFXDeviceState &cache)
{
    AppliedBindings &bindings = GetAppliedBindings();
    u32 used = 0;
    for (const AttributeArray &array : kAttributeArrays)
    {
        const GFXVertexStream &stream = cache.streams[array.slot];
        u32 buffer;
        const void *pointer;
        if (stream.buffer)
        {
            buffer = stream.buffer;
            // With a buffer bound, GL reads the pointer argument as a byte offset into it.
            pointer = reinterpret_cast<const void *>(uintptr_t(stream.offset));
        }
        else if (stream.pointer)
        {
            // Buffer 0 must be bound for GL to take the pointer as a client memory address.
            buffer = 0;
            pointer = stream.pointer + stream.offset;
        }
        else
            continue;
        used |= 1u << array.location;
        // A slot's location, size and type never change, so the source names the pointer.
        AppliedBindings::Pointer &sent = bindings.pointers[array.slot];
        if (sent.buffer != buffer || sent.address != pointer || sent.stride != stream.stride)
        {
            // glVertexAttribPointer captures the buffer bound at that moment, so the binding has
            // to come first.
            if (bindings.arrayBuffer != buffer)
            {
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                bindings.arrayBuffer = buffer;
            }
            glVertexAttribPointer(array.location, array.components, array.type, array.normalized,
                                  GLsizei(stream.stride), pointer);
            sent = {buffer, pointer, stream.stride};
        }
        if (!bindings.attributesKnown || !(bindings.enabledAttributes & (1u << array.location)))
            glEnableVertexAttribArray(array.location);
    }
    // Arrays of an earlier draw that this one does not read are turned off.
    for (const AttributeArray &array : kAttributeArrays)
    {
        const u32 bit = 1u << array.location;
        // If locations 0, 1 and 2 were on and this draw uses 0 and 2, only 1 is turned off. With
        // the state unknown, each unused location is turned off.
        if (!(used & bit) && (!bindings.attributesKnown || (bindings.enabledAttributes & bit)))
            glDisableVertexAttribArray(array.location);
    }
    // Stored last, because both loops compare against the previous draw's mask.
    bindings.enabledAttributes = used;
    bindings.attributesKnown = true;
}

// Must see the same streams as the EnableAttributes call before the draw, as it picks the client
// memory arrays from them again.
void DisableAttributes(const GFXDeviceState &cache)
{
    // Arrays read from buffers stay on for the next draw; those read from client memory are
    // turned off, since that memory is the draw's own.
    AppliedBindings &bindings = GetAppliedBindings();
    for (const AttributeArray &array : kAttributeArrays)
    {
        const GFXVertexStream &stream = cache.streams[array.slot];
        if (stream.buffer || !stream.pointer)
            continue;
        glDisableVertexAttribArray(array.location);
        bindings.enabledAttributes &= ~(1u << array.location);
        bindings.pointers[array.slot] = {AppliedBindings::kUnknown, nullptr, AppliedBindings::kUnknown};
    }
}

// Sends vertex arrays and uniforms but not render states or textures, which Apply sends. A missing
// program or unknown primitive drops the draw silently.
void DrawArrays(GFXDeviceState &cache, u8 primitive, u32 first, u32 count)
{
    GLenum mode;
    if (!CanDraw(cache) || !ToGLPrimitive(primitive, &mode))
        return;
    EnableAttributes(cache);
    UploadUniforms(cache);
    glDrawArrays(mode, GLint(first), GLsizei(count));
    DisableAttributes(cache);
}

// With a nonzero buffer, the indices argument is a byte offset into it; with 0 it is a client
// memory address.
void DrawElements(GFXDeviceState &cache, u8 primitive, u32 count, const void *indices, u32 buffer)
{
    GLenum mode;
    if (!CanDraw(cache) || !ToGLPrimitive(primitive, &mode))
        return;
    EnableAttributes(cache);
    UploadUniforms(cache);
    // The element buffer stays bound for the next draw; indices from memory need none.
    AppliedBindings &bindings = GetAppliedBindings();
    if (bindings.elementBuffer != buffer)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        bindings.elementBuffer = buffer;
    }
    // Indices are 16 bits wide, so the third one of a buffer starts at byte 4, and the count is in
    // indices, not bytes.
    glDrawElements(mode, GLsizei(count), GL_UNSIGNED_SHORT, indices);
    DisableAttributes(cache);
}
} // namespace GFXDeviceGLES2
