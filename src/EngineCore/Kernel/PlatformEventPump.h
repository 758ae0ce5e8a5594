// PlatformEventPump: one pass reads every pending platform event into the input device.
#pragma once

#include "EngineCore/LowLevel/Core/Vector3.h"

class InputDevice;

class PlatformEventPump
{
  public:
    static void Run(InputDevice &device);
    // The latest accelerometer reading after rotation; (0, 0, 1) before the first.
    static Vector3 GetAcceleration();
    static u16 GetDisplayWidth();
    static u16 GetDisplayHeight();
    // Forgets the window, the display size and the reading (the device's shutdown).
    static void Reset();
};
