// AIEngine: the native plug-ins added to the engine and the binding of the engine API table.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include "EngineCore/Kernel/NativePlugin.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The table that an engine of the process filled last; main thread only.
const PluginEngineAPITable *lastFilledTable = nullptr;
} // namespace

bool AIEngine::SetPluginEngineAPITable(PluginEngineAPITable *table)
{
    if (table == lastFilledTable)
        return false;
    if (!RegisterNativeAPIFunctions(table))
        return false;
    pluginAPITable = table;
    lastFilledTable = table;
    return true;
}

void AIEngine::ForgetPluginEngineAPITable(const PluginEngineAPITable *table)
{
    if (table && table == lastFilledTable)
        lastFilledTable = nullptr;
}

bool AIEngine::AddNativePlugin(NativePlugin *plugin)
{
    for (u32 i = 0; i < plugins.count; ++i)
        if (plugins.items[i] == plugin)
            return false;
    // A plug-in that cannot be listed is still registered: only a reset would miss it.
    plugins.Add(plugin);
    if (!RegisterNativePluginPackages(plugin))
        return false;
    if (PluginEngineAPITable *table = plugin->GetEngineAPITable())
        return RegisterNativeAPIFunctions(table);
    return true;
}

void AIEngine::ClearNativePlugins()
{
    plugins.Clear(false);
}

bool AIEngine::RegisterNativePluginPackages(NativePlugin *plugin)
{
    if (plugin->GetPackageCount() == 0)
        return true;
    Log::Warning(kLogScripting, "Native plugin packages are not supported in this version of the engine.");
    return false;
}
