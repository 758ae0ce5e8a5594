// StaticNativePluginRegistry: the native plug-ins linked into the player, each with its
// identifier; nothing in the player adds one, so the games find it empty.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class NativePlugin;

// Fixed static storage for the whole run, main thread only. The registry keeps the
// pointers; the plug-ins and the identifier texts belong to the code that registered them
// and live as long as the process.
class StaticNativePluginRegistry
{
  public:
    static constexpr u32 kCapacity = 64;

    // Appends the entry; false, changing nothing, when 64 entries are held.
    static bool Register(NativePlugin *plugin, const char *identifier);
    static u32 GetCount();
    // Null when the index is not below the count.
    static NativePlugin *GetPluginAt(u32 index);
    static const char *GetIdentifierAt(u32 index);

    // Test seam: forgets every entry, as at program start.
    static void Clear();
};
