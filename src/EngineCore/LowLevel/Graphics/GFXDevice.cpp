// GFXDevice: construction and the settings the game and the client change.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

GFXDevice::GFXDevice()
    : initialized(false), screenRotation(0), swapInterval(0), renderingDisabled(false), dumpShaders(false),
      slopeScaleDepthBias(false), textureAnisotropy(1), maxTextureAnisotropy(1), mipmapBias(0.0f),
      maxMipmapBias(0.0f), shaderSwitch1(0), shaderSwitch2(0), capabilityA(0), capabilityB(0), capabilityC(0)
{
}

GFXDevice::~GFXDevice() {}

bool GFXDevice::SwitchToFullScreen(u16, u16)
{
    return false;
}

bool GFXDevice::SwitchToWindowed()
{
    return false;
}

void GFXDevice::SetSwapInterval(u8 interval)
{
    swapInterval = interval > 4 ? 4 : interval;
}

void GFXDevice::SetRenderingDisabled(bool disabled)
{
    if (initialized && disabled != renderingDisabled)
        renderingDisabled = disabled;
}
