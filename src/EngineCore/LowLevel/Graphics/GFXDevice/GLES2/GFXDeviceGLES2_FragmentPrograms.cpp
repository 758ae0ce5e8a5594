// GLES2 back end: the fragment uniform and sampler tables.
#include <cstdio>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

namespace GFXDeviceGLES2
{
namespace
{
// The longest names built here, such as uFPLight31Color, take 16 bytes with their terminator;
// snprintf would cut a longer one at 23 characters.
typedef char UniformName[24];

struct FragmentTable
{
    UniformName names[kFragmentUniformCount];
    UniformName samplers[kSamplerCount];

    // The order fixes the uniform indices: 5 named, 10 custom, then 4 for each of 32 lights, 143
    // in all. The upload code relies on it, with uFPAlphaParams at index 2.
    FragmentTable()
    {
        static const char *const kFirst[5] = {"uFPEffectParams", "uFPFogParams", "uFPAlphaParams",
                                              "uFPSpecular", "uFPFresnel"};
        static const char *const kLightParts[4] = {"Dir", "Half", "Color", "Pos"};
        for (u32 i = 0; i < 5; ++i)
            std::snprintf(names[i], sizeof(UniformName), "%s", kFirst[i]);
        for (u32 i = 0; i < 10; ++i)
            std::snprintf(names[5 + i], sizeof(UniformName), "uFPCustom%u", i);
        for (u32 light = 0; light < 32; ++light)
        {
            // Light 2's colour is at 15 + 4 * 2 + 2 = 25.
            for (u32 k = 0; k < 4; ++k)
                std::snprintf(names[15 + 4 * light + k], sizeof(UniformName), "uFPLight%u%s", light,
                              kLightParts[k]);
        }
        for (u32 i = 0; i < kSamplerCount; ++i)
            std::snprintf(samplers[i], sizeof(UniformName), "uFPTexture%u", i);
    }
};

const FragmentTable &Table()
{
    // Built on the first call and kept, so returned names stay valid.
    static const FragmentTable table;
    return table;
}
} // namespace

const char *GetFragmentUniformName(u32 index)
{
    return index < kFragmentUniformCount ? Table().names[index] : nullptr;
}

const char *GetSamplerName(u32 index)
{
    return index < kSamplerCount ? Table().samplers[index] : nullptr;
}
} // namespace GFXDeviceGLES2
