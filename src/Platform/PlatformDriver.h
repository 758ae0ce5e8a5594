// Keeps the graphics driver that EGL loads mapped until the process ends.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Mesa's driver keeps heap blocks in its own globals, after eglTerminate and, on some machines,
// after a failed eglInitialize too; unloading it would leave those blocks without a visible
// owner (and their allocation stacks in a module no longer mapped), which LeakSanitizer
// reports as leaks of ours that no suppression can name. Pinning only the modules that the
// display's initialisation brought in keeps that allowance to the driver: the player's own
// code and libraries are never touched.
class PlatformDriver
{
  public:
    // Opens the driver's load on this thread, just before eglInitialize: until
    // EndDriverLoad, a module this thread closes (a driver that failed to start, unloaded
    // inside eglInitialize) is pinned before it is closed. Answers the number of modules
    // loaded now, for EndDriverLoad.
    static u32 BeginDriverLoad();
    // Ends the driver's load and marks every module loaded after the first `count` as never
    // to be unloaded. Answers how many were pinned then.
    static u32 EndDriverLoad(u32 count);
};
