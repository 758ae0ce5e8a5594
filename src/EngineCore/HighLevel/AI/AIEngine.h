// AIEngine: the scripting engine of one game: script state, handles and registered models.
// Not yet: opens no script state, so no AI model handler runs.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

class NativePlugin;
class PluginEngineAPITable;

class AIEngine
{
  public:
    AIEngine();
    ~AIEngine();
    AIEngine(const AIEngine &) = delete;
    AIEngine &operator=(const AIEngine &) = delete;

    // Unregisters every AI model, clears the tables and rebuilds the script state.
    void Reset();
    // Collects script garbage; without `full` only when memory use calls for it.
    void CollectGarbage(bool full);

    u32 GetResetCount() const { return resetCount; }

    // Fills the table with the native API functions and keeps it; false, doing nothing,
    // for the table that any engine of the process filled last, so the kernel's table is
    // filled once, by the first game's engine.
    bool SetPluginEngineAPITable(PluginEngineAPITable *table);
    PluginEngineAPITable *GetPluginEngineAPITable() const { return pluginAPITable; }
    // The table is going away: a new table at its address must be filled again.
    static void ForgetPluginEngineAPITable(const PluginEngineAPITable *table);
    // Stores every native API callback built so far in the table under its identifier and
    // logs how many; always true. Only the debug.drawLine callback is built yet.
    static bool RegisterNativeAPIFunctions(PluginEngineAPITable *table);

    // Native plug-ins, in the order added; the engine never destroys them. False for a
    // plug-in already listed, and when its packages cannot be registered (it stays listed);
    // otherwise its own engine API table, when it has one, is filled.
    bool AddNativePlugin(NativePlugin *plugin);
    // Empties the list, keeping its storage; the plug-ins are not touched.
    void ClearNativePlugins();
    // True at once for a plug-in without packages. Script packages of plug-ins are not
    // created yet: a plug-in that has some is refused.
    bool RegisterNativePluginPackages(NativePlugin *plugin);
    u32 GetNativePluginCount() const { return plugins.count; }
    NativePlugin *GetNativePluginAt(u32 index) const { return index < plugins.count ? plugins.items[index] : nullptr; }

  private:
    u32 resetCount;
    PluginEngineAPITable *pluginAPITable;
    Array<NativePlugin *, kMemAI> plugins;
};
