// InputDevice: the kernel's input state; positions are turned by the screen rotation.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class InputDevice
{
  public:
    InputDevice() = default;
    ~InputDevice() = default;
    InputDevice(const InputDevice &) = delete;
    InputDevice &operator=(const InputDevice &) = delete;

    // 0, 90, 180 or -90 degrees.
    void SetScreenRotation(s16 degrees) { screenRotation = degrees; }
    s16 GetScreenRotation() const { return screenRotation; }

  private:
    s16 screenRotation = 0;
};
