// AIEngine: construction, reset and destruction, the handle table and the registered models.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <cstdint>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/QelXAIVariable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Log.h"

// Sets up, resets and tears down the script side of a game, and keeps the numbered handles through
// which scripts reach engine objects. Reset empties the registrations, renews the Lua state and
// then registers everything again, so construction and later restarts share one path. Handles are
// appended while calls run, travel through Lua as light userdata and are resolved by number and
// kind. EndOutermostCall drops them all, destroying the objects the table owns.
AIEngine::AIEngine() : flags(0), packageRegistry(nullptr), pluginAPITable(nullptr), luaState(nullptr)
{
    // The registry and the plugin table are still null here, so this first run skips both; a later
    // Reset applies whichever has been set by then.
    Reset();
}

AIEngine::~AIEngine()
{
    UnregisterAllAIModels();
    registeredPackages.Clear(false);
    registeredFunctions.Clear(false);
    registeredConstants.Clear(false);
    ClearNativePlugins();
    CloseLua(false);
    // Every outermost call empties the table, so objects are owned here only when the game
    // goes while a call runs; they are destroyed rather than lost.
    ClearHandles();
    for (u32 i = 0; i < handles.capacity; ++i)
        handles.items[i] = AIHandleEntry{0, nullptr};
    handles.Clear(true);
    registeredModels.Clear(true);
    rootNames.Clear(true);
    plugins.Clear(true);
    pluginFunctions.Clear(true);
    pluginConstants.Clear(true);
    registeredPackages.Clear(true);
    registeredFunctions.Clear(true);
    registeredConstants.Clear(true);
}

bool AIEngine::Reset()
{
    UnregisterAllAIModels();
    registeredPackages.Clear(false);
    registeredFunctions.Clear(false);
    registeredConstants.Clear(false);
    ClearNativePluginRecords();
    // On failure the models and registrations are already gone and nothing is registered again.
    if (!ResetLua())
        return false;
    // The pointer outlives the reset but the lists filled from it were emptied above, so setting
    // it again refills them.
    if (packageRegistry)
        SetPackageRegistry(packageRegistry);
    if (pluginAPITable)
        SetPluginEngineAPITable(pluginAPITable);
    Log::Message(kLogDebug, "Registered scripting packages");
    RegisterAllNativePlugins();
    CollectGarbage(true);
    return true;
}

u32 AIEngine::CreateHandle(u32 kind, void *object, bool owned, const void *container)
{
    return AppendHandle(kind, object, owned, container, 0, 0);
}

// The new entry sits one level below its holder: a holder at level 2 gives level 3, with the
// holder's handle as parent.
u32 AIEngine::CreateContainerHandle(u32 kind, void *object, bool owned, const AIContainerPlace &holder)
{
    return AppendHandle(kind, object, owned, nullptr, holder.level + 1, holder.handle);
}

u32 AIEngine::AppendHandle(u32 kind, void *object, bool owned, const void *container, u32 level, u32 parent)
{
    const u32 handle =
        handles.Append(owned ? kind | AIHandleEntry::kOwned : kind, object, container, level, parent);
    // The object is not destroyed on this path, even when `owned` is true.
    if (!handle)
        return kInvalidHandle;
    // Lets ClearHandles skip its walk when no entry owns its object.
    if (owned)
        flags |= kFlagOwnedHandles;
    return handle;
}

void AIEngine::EndOutermostCall()
{
    ClearLuaStack();
    ClearHandles();
}

void AIEngine::ClearHandles()
{
    if (flags & kFlagOwnedHandles)
    {
        for (u32 i = 0; i < handles.count; ++i)
        {
            const AIHandleEntry &entry = handles.items[i];
            if (!(entry.kind & AIHandleEntry::kOwned) || !entry.object)
                continue;
            // The low byte picks the type to delete through, since the entry holds only a void
            // pointer; a new owned kind needs its own case here or its object is never destroyed.
            switch (entry.kind & 0xFFu)
            {
            case kAIHandleHashtable:
                QEL_DELETE(static_cast<AIVariable::Hashtable *>(entry.object));
                break;
            case kAIHandleXML:
                QEL_DELETE(static_cast<XMLObject *>(entry.object));
                break;
            case kAIHandleTable:
                // The items' destructors turn each into nil, freeing its payload.
                QEL_DELETE(static_cast<AIVariable::Table *>(entry.object));
                break;
            default:
                break;
            }
        }
        flags &= ~u32(kFlagOwnedHandles);
    }
    handles.Empty();
}

void AIEngine::PushHandle(lua_State *L, u32 handle)
{
    // The pointer is just the handle's number, never an address to follow.
    lua_pushlightuserdata(L, reinterpret_cast<void *>(uintptr_t(handle)));
}

void *AIEngine::ResolveHandle(lua_State *L, int index, u8 kind) const
{
    // Handles are light userdata; anything else reads as the handle 0, which names nothing.
    return handles.Resolve(u64(reinterpret_cast<uintptr_t>(lua_tolightuserdata(L, index))), kind);
}

void *AIEngine::ResolveHandle(const QelX::AIVariable &value, u8 kind) const
{
    return value.type == QelX::AIVariable::kTypeHandle ? handles.Resolve(value.handleValue, kind) : nullptr;
}

void AIEngine::UnregisterAIModel(AIModel *model)
{
    // A model not in the list is left alone, so its reference is released once per registration.
    if (!registeredModels.Remove(model))
        return;
    // Logged before the release, which may destroy the model and its name.
    Log::MessageF(kLogDebug, "Unregistered AIModel '%s'", model->GetName().GetBuffer());
    model->Release();
}

void AIEngine::UnregisterAllAIModels()
{
    // Each pass removes entry 0 and the rest are counted afresh, so no index goes stale.
    while (registeredModels.GetCount() != 0)
        UnregisterAIModel(registeredModels.GetAt(0));
    rootNames.Clear(false);
    Log::Message(kLogDebug, "Unregistered all AIModels");
}
