// GFXDevice: the graphics device the kernel owns, with the settings that game options change.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The back end fills the capability fields and the initialised flag once the window and
// the context exist; the game options and the client change the settings below.
class GFXDevice
{
  public:
    GFXDevice();
    ~GFXDevice();
    GFXDevice(const GFXDevice &) = delete;
    GFXDevice &operator=(const GFXDevice &) = delete;

    bool IsInitialized() const { return initialized; }

    // Mode switches are not offered on this platform: nothing changes and both fail.
    bool SwitchToFullScreen(u16 width, u16 height);
    bool SwitchToWindowed();

    // Stores at most 4.
    void SetSwapInterval(u8 interval);
    // Only an initialised device takes a change; it then draws nothing while disabled.
    void SetRenderingDisabled(bool disabled);
    void SetDumpShaders(bool dump) { dumpShaders = dump; }

    // Set by the back end once the window and the context exist.
    bool initialized;
    // Degrees: 0, -90, 180 or 90.
    s16 screenRotation;
    u8 swapInterval;
    bool renderingDisabled;
    bool dumpShaders;
    bool slopeScaleDepthBias;
    u32 textureAnisotropy;
    u32 maxTextureAnisotropy;
    f32 mipmapBias;
    f32 maxMipmapBias;
    // Shader-program switches read by the draw paths and the post effects.
    u8 shaderSwitch1;
    u8 shaderSwitch2;
    // Capability flags the back end sets (A 0, B and C 1 on GLES2).
    u8 capabilityA;
    u8 capabilityB;
    u8 capabilityC;
};
