// Platform memory hooks: nothing to set up or tear down on this platform.
#include "EngineCore/LowLevel/Core/SystemMemory.h"

void SystemMemory::Init(u32) {}

f32 SystemMemory::GetLoadRatio()
{
    return 0.0f;
}

void SystemMemory::Shutdown() {}
