// StaticNativePluginRegistry: the fixed table of statically linked native plug-ins.
#include "EngineCore/HighLevel/AI/API/StaticNativePluginRegistry.h"

namespace
{
// Keeps plug-ins and identifiers in two parallel arrays under one count: Register fills the same
// slot in both before raising it, and the getters check their index against it.
u32 count = 0;
NativePlugin *plugins[StaticNativePluginRegistry::kCapacity];
const char *identifiers[StaticNativePluginRegistry::kCapacity];
} // namespace

bool StaticNativePluginRegistry::Register(NativePlugin *plugin, const char *identifier)
{
    if (count >= kCapacity)
        return false;
    plugins[count] = plugin;
    identifiers[count] = identifier;
    ++count;
    return true;
}

u32 StaticNativePluginRegistry::GetCount()
{
    return count;
}

NativePlugin *StaticNativePluginRegistry::GetPluginAt(u32 index)
{
    return index < count ? plugins[index] : nullptr;
}

const char *StaticNativePluginRegistry::GetIdentifierAt(u32 index)
{
    return index < count ? identifiers[index] : nullptr;
}

void StaticNativePluginRegistry::Clear()
{
    // The old pointers stay in the arrays, out of the getters' reach, until Register overwrites
    // them.
    count = 0;
}
