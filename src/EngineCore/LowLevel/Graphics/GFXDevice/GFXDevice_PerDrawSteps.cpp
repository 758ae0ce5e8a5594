// GFXDevice: the per-draw steps the immediate draw paths call: matrices into the cache, the
// overlay blend factors, the draw-state steps and the reset after a draw.
// Not yet: SetupDrawState writes the matrices and depth function only (no material, culling,
// fog or light steps), and nothing reads a flip byte.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

bool GFXDevice::SetupTransforms()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (!state)
        return true;
    state->projectionMatrix = projectionMatrix;
    state->viewMatrix = viewMatrix;
    state->modelMatrix = modelMatrix;
    return true;
}

u32 GFXDevice::SetOverlayBlendMode(u32 mode)
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    static const u32 kFactors[3][2] = {{kGFXBlendSrcAlpha, kGFXBlendInvSrcAlpha},
                                       {kGFXBlendZero, kGFXBlendSrcColor},
                                       {kGFXBlendSrcAlpha, kGFXBlendOne}};
    if (mode > 2 || !state)
        return mode;
    state->Set(&GFXRenderStates::blendSrc, kFactors[mode][0]);
    state->Set(&GFXRenderStates::blendDst, kFactors[mode][1]);
    return kFactors[mode][1];
}

bool GFXDevice::SetupDrawState()
{
    SetupTransforms();
    if (GFXDeviceState *state = GFXDeviceState::GetCurrent())
        state->Set(&GFXRenderStates::depthFunc, u32(kGFXCompareLessEqual));
    return true;
}

void GFXDevice::ResetDrawState()
{
    GFXDeviceState *state = GFXDeviceState::GetCurrent();
    if (useVertexPrograms)
    {
        if (state)
            state->vertexProgram = 0;
        std::memset(&vertexProgramDesc, 0, sizeof(vertexProgramDesc));
    }
    if (useFragmentPrograms)
    {
        if (state)
            state->fragmentProgram = 0;
        std::memset(&fragmentProgramDesc, 0, sizeof(fragmentProgramDesc));
    }
    if (state)
        state->Set(&GFXRenderStates::colorVertexEnable, 0u);
    drawIsSkinned = 0;
    gpuSkinning = 0;
    colorStreamBound = 0;
    opacity = 0.0f;
}
