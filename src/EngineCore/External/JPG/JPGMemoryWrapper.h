// The JPEG library's memory back end: every block it asks for comes from the engine allocator.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class JPGMemoryWrapper
{
  public:
    // Null for size 0 or when the allocator fails. Each block carries its size in front.
    static void *Allocate(u32 size);
    static void Free(void *block);
};
