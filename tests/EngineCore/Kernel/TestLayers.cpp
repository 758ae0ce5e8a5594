// The layers this test binary runs the kernel with: the devices (the kernel services and
// the devices are the layers its folder builds; its tests that need the game are in InGame).
#include "EngineCore/Kernel/TestLayers.h"

#include "EngineCore/Kernel/DeviceContext.h"

void InstallTestLayers(Kernel &kernel)
{
    DeviceContext::Install(kernel);
}
