// The layers this test binary runs the kernel with: the devices.
#include "EngineCore/Kernel/TestLayers.h"

#include "EngineCore/Kernel/DeviceContext.h"

void InstallTestLayers(Kernel &kernel)
{
    DeviceContext::Install(kernel);
}
