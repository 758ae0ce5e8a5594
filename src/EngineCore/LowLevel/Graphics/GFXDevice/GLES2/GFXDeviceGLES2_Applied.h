// What the GLES2 back end last sent to the current context and to each program's uniforms,
// so that a draw sends only what changed. Every record starts unknown, and is forgotten
// whenever GL may have changed behind it (see ForgetAppliedState).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace GFXDeviceGLES2
{
// The context's bindings. kUnknown in a field means "send it next time".
struct AppliedBindings
{
    static constexpr u32 kUnknown = 0xFFFFFFFFu;
    static constexpr u32 kUnits = 8;
    static constexpr u32 kAttributes = 9;
    static constexpr u32 kStageWords = 5;

    u32 program;
    u32 activeUnit;
    u32 textures[kUnits];
    // The texture whose wrap and filter values were last set through each unit, with them.
    u32 parameterTexture[kUnits];
    u32 parameterWords[kUnits][kStageWords];
    u32 arrayBuffer;
    u32 elementBuffer;
    // Attribute arrays enabled in GL (bit = location); unknown arrays are sent again.
    u32 enabledAttributes;
    bool attributesKnown;
    // Per location: the source last pointed at.
    struct Pointer
    {
        u32 buffer;
        const void *address;
        u32 stride;
    } pointers[kAttributes];
};

// The values last sent to one program's uniforms; a clear `known` bit means unknown.
struct UniformValues
{
    u32 program;
    f32 vertex[kVertexUniformCount][4];
    f32 fragment[kFragmentUniformCount][4];
    u32 vertexKnown[(kVertexUniformCount + 31) / 32];
    u32 fragmentKnown[(kFragmentUniformCount + 31) / 32];
    // Bit i: sampler i was set to unit i.
    u32 samplersSet;
};

AppliedBindings &GetAppliedBindings();
// The record of a program (made, all unknown, for a program not seen since the last
// forgetting); null for program 0.
UniformValues *GetUniformValues(u32 program);
// Forgets what one deleted program held (its name may come back for another program).
void ForgetUniformValues(u32 program);
// A texture's binding or parameters changed outside the draws.
void ForgetTextureBindings();
// A buffer was bound, filled or deleted outside the draws.
void ForgetBufferBindings();
} // namespace GFXDeviceGLES2
