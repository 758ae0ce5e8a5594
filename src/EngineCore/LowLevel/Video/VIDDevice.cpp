// VIDDevice: construction and shutdown.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

VIDDevice::VIDDevice() : capturing(false) {}

VIDDevice::~VIDDevice()
{
    Shutdown();
}

void VIDDevice::Shutdown()
{
    capturing = false;
}
