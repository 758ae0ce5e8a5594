// MOVDevice: the movie device the kernel owns, with the external overlay texture that the
// kernel draws while an overlay movie without a movie object plays.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXTexture;

class MOVDevice
{
  public:
    MOVDevice();
    ~MOVDevice();
    MOVDevice(const MOVDevice &) = delete;
    MOVDevice &operator=(const MOVDevice &) = delete;

    GFXTexture *GetExternalOverlayTexture() const { return externalOverlayTexture; }
    // A game's reset and the per-frame step: this platform's player keeps no state for them.
    void ResetGame() {}
    void Update() {}

  private:
    GFXTexture *externalOverlayTexture;
};
