// Platform memory hooks around the engine allocator: start-up, load ratio and shutdown.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// The platform keeps no memory budget of its own here: the hooks exist so the kernel's
// start-up and shutdown, and the script collector's pressure test, have one place to ask.
class SystemMemory
{
  public:
    // Called once by the kernel's start-up; the value is not used.
    static void Init(u32 value);
    // How full the platform's memory is, 0 to 1; always 0, so the script engine only
    // collects when asked to.
    static f32 GetLoadRatio();
    // Called by the kernel's shutdown.
    static void Shutdown();
};
