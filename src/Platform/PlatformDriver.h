// Keeps the graphics driver that EGL loads mapped until the process ends.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Mesa's driver keeps heap blocks in its own globals after eglTerminate; unloading it would
// leave those blocks without a visible owner, which LeakSanitizer reports as leaks of ours.
// Pinning only the modules that the display's initialisation brought in keeps that
// allowance to the driver: the player's own code and libraries are never touched.
class PlatformDriver
{
  public:
    // The number of modules loaded now; taken just before eglInitialize.
    static u32 CountLoadedModules();
    // Marks every module loaded after the first `count` as never to be unloaded.
    // Answers how many were pinned.
    static u32 KeepModulesLoadedSince(u32 count);
};
