// What the system information asks of the host platform: the locale, the device
// properties and the display idle mode of a window.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class String;

namespace SystemPlatform
{
// The user's locale text (for instance "fr_FR.UTF-8"); false when the platform has none.
bool GetLocale(String &locale);
// The path of the device-properties text, which holds the device PIN as
// "devicepin::<hexadecimal>"; false when there is none to read.
bool GetDevicePropertiesPath(String &path);
// Sets the idle mode of a platform window: 1 keeps the display on, 0 lets it dim.
void SetWindowIdleMode(void *window, s32 mode);
// The idle mode last set, for the window code to apply (-1 before the first).
s32 GetWindowIdleMode();
} // namespace SystemPlatform
