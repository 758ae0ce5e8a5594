// The package "video": what its script functions and native callbacks share.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace AIScriptAPI
{
namespace VideoPackage
{
// The capture into the pixel map of exactly that name; false without a device, for an empty
// or unknown name, and when the capture cannot start.
bool StartCaptureToPixelMap(const char *name);
// The name in slot `index` modulo 256 of the device list, "" without a device: at most the
// slot's 8 bytes, whatever they end with, and a NUL.
void GetCaptureDeviceName(u32 index, char (&name)[9]);
} // namespace VideoPackage
} // namespace AIScriptAPI
