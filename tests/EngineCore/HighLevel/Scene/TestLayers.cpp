// The layers this test binary runs the kernel with: the devices and the world.
#include "EngineCore/Kernel/TestLayers.h"

#include "EngineCore/HighLevel/Scene/WorldContext.h"

void InstallTestLayers(Kernel &kernel)
{
    WorldContext::Install(kernel);
}
