// VIDDevice: construction, shutdown, capture settings and the game reset.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

VIDDevice::VIDDevice()
    : captureWidth(320), captureHeight(240), captureRate(15), capturing(false), captureUsers(0)
{
}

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

bool VIDDevice::AddCaptureUser()
{
    ++captureUsers;
    // No camera source exists on this platform, so the capture does not start.
    return capturing;
}

void VIDDevice::RemoveCaptureUser()
{
    if (captureUsers && --captureUsers == 0)
        capturing = false;
}
