// GFXDevice: the program caches: destroying every program at once (shutdown, context loss,
// the script call), with the GL shaders and programs they name.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace
{
// Entries of failed programs (-1) and empty ones name no GL object.
bool NamesObject(s32 name)
{
    return name != 0 && name != -1;
}
} // namespace

bool GFXDevice::DestroyAllShaders()
{
    DestroyLinkedPrograms();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();
    return true;
}

void GFXDevice::DestroyLinkedPrograms()
{
    for (auto *cache : {&genericLinkedPrograms, &specialLinkedPrograms})
    {
        for (u32 i = 0; i < cache->values.count; ++i)
        {
            if (NamesObject(s32(cache->values.items[i].program)))
                DestroyProgram(cache->values.items[i].program);
        }
        cache->Clear(true);
    }
}

void GFXDevice::DestroyVertexPrograms()
{
    for (auto *cache : {&genericVertexPrograms, &specialVertexPrograms})
    {
        for (u32 i = 0; i < cache->values.count; ++i)
        {
            if (NamesObject(cache->values.items[i].shader))
                DestroyVertexShader(u32(cache->values.items[i].shader));
        }
        cache->Clear(true);
    }
}

void GFXDevice::DestroyFragmentPrograms()
{
    for (auto *cache : {&genericFragmentPrograms, &specialFragmentPrograms})
    {
        for (u32 i = 0; i < cache->values.count; ++i)
        {
            if (NamesObject(cache->values.items[i].shader))
                DestroyFragmentShader(u32(cache->values.items[i].shader));
        }
        cache->Clear(true);
    }
}

bool GFXDevice::DestroyVertexShader(u32 shader)
{
    if (driverType != kGFXDriverGLES2 || shader == 0)
        return false;
    GFXDeviceGLES2::DeleteShader(shader);
    return true;
}

bool GFXDevice::DestroyFragmentShader(u32 shader)
{
    // GL deletes a shader the same whatever its stage.
    return DestroyVertexShader(shader);
}

bool GFXDevice::DestroyProgram(u32 program)
{
    if (driverType != kGFXDriverGLES2 || program == 0)
        return false;
    GFXDeviceGLES2::DeleteProgram(program);
    return true;
}
