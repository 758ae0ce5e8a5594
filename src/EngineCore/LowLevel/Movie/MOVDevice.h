// MOVDevice: the movie device the kernel owns; its per-game hooks.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class MOVDevice
{
  public:
    MOVDevice() = default;
    ~MOVDevice() = default;
    MOVDevice(const MOVDevice &) = delete;
    MOVDevice &operator=(const MOVDevice &) = delete;

    // A game's reset and the per-frame step: this platform's player keeps no state for them.
    void ResetGame() {}
    void Update() {}
};
