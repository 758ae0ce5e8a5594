// The layers this test binary runs the kernel with: the devices, the world and the AI layer.
#include "EngineCore/Kernel/TestLayers.h"

#include "EngineCore/HighLevel/AI/AIContext.h"

void InstallTestLayers(Kernel &kernel)
{
    AIContext::Install(kernel);
}
