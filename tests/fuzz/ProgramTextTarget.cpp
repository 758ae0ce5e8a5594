// Fuzz target of the program texts: the first 8 bytes are a program key (little-endian) and
// the 9th the vertex-uniform limit in steps of 8; the generic texts of that key are built and
// translated, then the rest of the input is translated as a program text of its own (texts
// and keys both reach the device from scripts through the debug package's shader lists).
#include <cstring>
#include <string>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
void RunProgramText(const uint8_t *data, size_t size)
{
    u64 key = 0;
    for (size_t i = 0; i < 8 && i < size; ++i)
        key |= u64(data[i]) << (8 * i);
    static GFXDevice *device = new GFXDevice;
    device->caps.maxTextureUnits = 8;
    device->caps.maxVertexUniforms = size > 8 ? u32(data[8]) * 8 : 256;
    GFXDevice::TranslateProgramTextToGLSL(key, device->BuildGenericVertexProgramText(key));
    GFXDevice::TranslateProgramTextToGLSL(key, GFXDevice::BuildGenericFragmentProgramText(key));
    const std::string text = size > 9 ? std::string(reinterpret_cast<const char *>(data) + 9, size - 9) : "";
    GFXDevice::TranslateProgramTextToGLSL(key, text.c_str());
}
} // namespace fuzz
