// The headless device fixture with what the GLES2 back-end tests do by hand around a draw:
// link program texts into the generic caches, make the render-state cache draw with a linked
// program, clear the target, and read a uniform's value back from GL.
#pragma once

#include <GLES2/gl2.h>

#include <vector>

#include "HeadlessDeviceFixture.h"

class GLES2DeviceFixture : public HeadlessDeviceFixture
{
  protected:
    // Compiles both texts into the generic caches under the keys and links them; the record,
    // or null.
    GFXLinkedProgram *Link(const char *vertexText, const char *fragmentText, u64 vertexKey = 1,
                           u64 fragmentKey = 1)
    {
        GFXShaderEntry vertex = {0, 0}, fragment = {0, 0};
        if (!device->CompileVertexShader(vertex, vertexText) ||
            !device->CompileFragmentShader(fragment, fragmentText))
            return nullptr;
        device->genericVertexPrograms.Add(vertexKey, vertex);
        device->genericFragmentPrograms.Add(fragmentKey, fragment);
        if (!device->LinkGenericProgram({vertexKey, fragmentKey}))
            return nullptr;
        return device->genericLinkedPrograms.Find({vertexKey, fragmentKey});
    }
    // The render state draws with the record's program.
    void Bind(const GFXLinkedProgram *linked)
    {
        state->program = linked->program;
        state->vertexUniformLocations = linked->vertexUniformLocations;
        state->fragmentUniformLocations = linked->fragmentUniformLocations;
        state->samplerLocations = linked->samplerLocations;
    }
    // Clears the whole target to black and sets the viewport and scissor on it.
    void ClearTarget()
    {
        state->Set(&GFXRenderStates::viewportWidth, kWidth);
        state->Set(&GFXRenderStates::viewportHeight, kHeight);
        state->Set(&GFXRenderStates::scissorWidth, kWidth);
        state->Set(&GFXRenderStates::scissorHeight, kHeight);
        state->Clear(true, true, false, 0x000000FFu, true, true, true, true);
        state->Apply();
    }
    // The four floats GL holds for the uniform; -99 each where the location is absent.
    static std::vector<float> Uniform(const GFXLinkedProgram *linked, s32 location)
    {
        std::vector<float> value(4, -99.0f);
        if (location >= 0)
            glGetUniformfv(linked->program, location, value.data());
        return value;
    }
};
