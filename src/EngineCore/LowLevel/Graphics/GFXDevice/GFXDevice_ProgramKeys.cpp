// GFXDevice: the program keys of the current descriptors.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

u64 GFXDevice::ComputeVertexProgramKey(const GFXVertexProgramDesc &desc) const
{
    return caps.vertexPrograms ? GFXProgramKeyLayout::PackVertex(desc) : 0;
}

u64 GFXDevice::ComputeFragmentProgramKey(const GFXFragmentProgramDesc &desc) const
{
    return caps.fragmentPrograms ? GFXProgramKeyLayout::PackFragment(desc) : 0;
}
