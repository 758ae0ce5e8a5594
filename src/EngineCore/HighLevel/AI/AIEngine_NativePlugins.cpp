// AIEngine: the native plug-ins added to the engine and the binding of the engine API table.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/NativePlugin.h"

namespace
{
// The table that an engine of the process filled last; main thread only.
const PluginEngineAPITable *lastFilledTable = nullptr;
} // namespace

// The same table passed twice in a row is turned down by any engine of the process, because the
// last one filled is remembered outside the object. Both pointers change only after the functions
// are in, so a failed call can be repeated with the same table.
bool AIEngine::SetPluginEngineAPITable(PluginEngineAPITable *table)
{
    if (!table || table == lastFilledTable)
        return false;
    if (!RegisterNativeAPIFunctions(table))
        return false;
    pluginAPITable = table;
    lastFilledTable = table;
    return true;
}

// Needed when a table goes away: a new table at the same address would otherwise compare equal to
// lastFilledTable and SetPluginEngineAPITable would refuse to fill it.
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
    ClearNativePluginRecords();
    ReleaseRetainedObjects();
}

// Positions in pluginFunctions are written into the Lua text that RegisterNativePluginPackage
// builds, so wrappers made before this call no longer match their records.
void AIEngine::ClearNativePluginRecords()
{
    pluginFunctions.Clear(false);
    pluginConstants.Clear(false);
}

bool AIEngine::RegisterNativePlugin(NativePlugin *plugin)
{
    return RegisterNativePluginPackages(plugin);
}

bool AIEngine::RegisterAllNativePlugins()
{
    bool result = true;
    // The call stands left of the && so that it runs for each plug-in even after an earlier one
    // has failed.
    for (u32 i = 0; i < plugins.count; ++i)
        result = RegisterNativePluginPackages(plugins.items[i]) && result;
    return result;
}

// Keeps one entry per object and counts repeats in it, while the object itself gains one reference
// per call. Two calls for one object give one entry with references 2.
bool AIEngine::RetainObjectPointer(Object *object)
{
    for (u32 i = 0; i < retainedObjects.count; ++i)
    {
        if (retainedObjects.items[i].object == object)
        {
            ++retainedObjects.items[i].references;
            object->AddRef();
            return true;
        }
    }
    if (retainedObjects.Add({object, 1}) == kNoIndex)
        return false;
    object->AddRef();
    return true;
}

Object *AIEngine::FindRetainedObject(const void *pointer) const
{
    for (u32 i = 0; i < retainedObjects.count; ++i)
    {
        if (pointer && retainedObjects.items[i].object == pointer)
            return retainedObjects.items[i].object;
    }
    return nullptr;
}

bool AIEngine::ReleaseObjectPointer(const void *pointer)
{
    for (u32 i = 0; i < retainedObjects.count; ++i)
    {
        RetainedObject &entry = retainedObjects.items[i];
        if (!pointer || entry.object != pointer)
            continue;
        // Copied out because RemoveAt ends the life of what entry refers to. Release comes last,
        // when the list is already consistent, as it may destroy the object.
        Object *object = entry.object;
        if (--entry.references == 0)
            retainedObjects.RemoveAt(i);
        object->Release();
        return true;
    }
    return false;
}

void AIEngine::ReleaseRetainedObjects()
{
    // Taken out first: a release may run code that retains again.
    while (retainedObjects.count)
    {
        const RetainedObject entry = retainedObjects.items[retainedObjects.count - 1];
        retainedObjects.RemoveAt(retainedObjects.count - 1);
        // Gives back one reference per successful RetainObjectPointer that was not yet undone, so
        // an entry with references 3 is released three times.
        for (u32 i = 0; i < entry.references; ++i)
            entry.object->Release();
    }
    retainedObjects.Clear(true);
}
