// The script package "debug": what its script functions and their native twins share.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class GFXDevice;
namespace QelX
{
struct AIVariable;
}

namespace AIScriptAPI
{
namespace Debug
{
// The value of debug.kDisplayFilterOcclusionVolumes.
constexpr u32 kDisplayFilterOcclusionVolumes = 1;

// The graphics device; null without one, and then the lists are empty and the counts 0.
GFXDevice *Device();
// The factories' dumps into the log; nothing without a factory.
void DumpLoadedResources();
void DumpLoadedModels();
// Only the occlusion volumes filter acts: the renderer's occlusion manager shows them or
// not, the renderer made now when the device is initialised but has none yet. Before that
// there is nothing to show the volumes with, and the call is ignored.
void SetDisplayFilter(u32 filter, bool enable);
} // namespace Debug
} // namespace AIScriptAPI

// Built for a function of the package that holds no slot of the plug-in engine API table:
// destroys every shader program of the device; reachable by direct call only.
namespace NativeCallback
{
int DebugDestroyAllShaders(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results);
}
