// GLES2 back end: the record of what was last sent to the current context and to the
// uniforms of its programs, and its forgetting.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2_Applied.h"

#include <cstring>

namespace GFXDeviceGLES2
{
namespace
{
// A few programs are enough: a pass switches between two or three, and the records are
// forgotten at every batch start.
const u32 kValueRecords = 8;

AppliedBindings bindings;
bool bindingsInitialised = false;
UniformValues values[kValueRecords];
u32 nextRecord = 0;

void ForgetAttributes(AppliedBindings &b)
{
    b.arrayBuffer = AppliedBindings::kUnknown;
    b.elementBuffer = AppliedBindings::kUnknown;
    b.enabledAttributes = 0;
    b.attributesKnown = false;
    for (AppliedBindings::Pointer &pointer : b.pointers)
        pointer = {AppliedBindings::kUnknown, nullptr, AppliedBindings::kUnknown};
}

void ForgetTextures(AppliedBindings &b)
{
    b.activeUnit = AppliedBindings::kUnknown;
    for (u32 i = 0; i < AppliedBindings::kUnits; ++i)
    {
        b.textures[i] = AppliedBindings::kUnknown;
        b.parameterTexture[i] = AppliedBindings::kUnknown;
    }
}
} // namespace

AppliedBindings &GetAppliedBindings()
{
    if (!bindingsInitialised)
    {
        bindingsInitialised = true;
        ForgetAppliedState();
    }
    return bindings;
}

UniformValues *GetUniformValues(u32 program)
{
    if (!program)
        return nullptr;
    for (UniformValues &record : values)
    {
        if (record.program == program)
            return &record;
    }
    UniformValues &record = values[nextRecord];
    nextRecord = (nextRecord + 1) % kValueRecords;
    record.program = program;
    std::memset(record.vertexKnown, 0, sizeof(record.vertexKnown));
    std::memset(record.fragmentKnown, 0, sizeof(record.fragmentKnown));
    record.samplersSet = 0;
    return &record;
}

void ForgetUniformValues(u32 program)
{
    for (UniformValues &record : values)
    {
        if (record.program == program)
            record.program = 0;
    }
    if (bindings.program == program)
        bindings.program = AppliedBindings::kUnknown;
}

void ForgetTextureBindings()
{
    ForgetTextures(bindings);
}

void ForgetBufferBindings()
{
    ForgetAttributes(bindings);
}

void ForgetAppliedState()
{
    bindingsInitialised = true;
    bindings.program = AppliedBindings::kUnknown;
    ForgetTextures(bindings);
    ForgetAttributes(bindings);
    for (UniformValues &record : values)
        record.program = 0;
}
} // namespace GFXDeviceGLES2
