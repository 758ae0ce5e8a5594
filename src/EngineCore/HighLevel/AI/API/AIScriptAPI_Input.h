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
} // namespace InputPackage
} // namespace AIScriptAPI
