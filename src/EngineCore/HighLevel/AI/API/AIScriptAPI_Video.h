// The package "video": what its script functions and native callbacks share.
#pragma once

namespace AIScriptAPI
{
namespace VideoPackage
{
// The capture into the pixel map of exactly that name; false without a device, for an empty
// or unknown name, and when the capture cannot start.
bool StartCaptureToPixelMap(const char *name);
} // namespace VideoPackage
} // namespace AIScriptAPI
