// VIDDevice: construction, shutdown, capture settings and the game reset.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

VIDDevice::VIDDevice() : captureWidth(320), captureHeight(240), captureRate(15), capturing(false) {}

VIDDevice::~VIDDevice()
{
    Shutdown();
}

void VIDDevice::Shutdown()
{
    capturing = false;
}

void VIDDevice::Reset()
{
    Shutdown();
    captureWidth = 320;
    captureHeight = 240;
    captureRate = 15;
}

void VIDDevice::UpdateCapture()
{
    // No camera source exists on this platform, so a capture never starts.
}
