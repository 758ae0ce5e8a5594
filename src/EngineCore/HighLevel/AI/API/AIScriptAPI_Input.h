// The package "input": what its script functions and native callbacks share.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class InputDevice;

namespace AIScriptAPI
{
namespace InputPackage
{
// A vibration magnitude clamped to [-1, 1]; NaN gives -1.
f32 ClampVibrationMagnitude(f32 magnitude);
// Enabling gives the device's answer; disabling always succeeds, even when the feature was off.
bool EnableMultiTouch(InputDevice &device, bool enable);
bool EnableVirtualMouse(InputDevice &device, bool enable);
// Presses or releases a button of the virtual mouse. The mask has buttons 0 to 7: any other
// number, 256 and its multiples included, changes nothing.
void SetVirtualMouseButtonDown(InputDevice &device, u32 button, bool down);
} // namespace InputPackage
} // namespace AIScriptAPI
