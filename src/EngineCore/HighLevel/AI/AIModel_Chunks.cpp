// AIModel: walks over the chunk scripts: listing them, finding the script API names they
// use, releasing their compiled code and flagging empty bodies.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/Scripting/Script.h"

namespace
{
// The empty bit of one chunk: set for a missing chunk, the body test's verdict when the
// source can be judged, clear when it cannot.
bool IsChunkEmpty(const Script *script)
{
    if (!script)
        return true;
    bool empty = false;
    return script->IsBodyEmpty(empty) && empty;
}

void ReleaseCode(Script *script)
{
    if (script)
        script->GetCompiled().Empty(true);
}

// "package.name", the key of the API tables.
String GetAPIKey(const String &packageName, const char *recordName)
{
    String key(packageName);
    key.AppendChar('.');
    key.AppendText(recordName);
    return key;
}

bool Contains(const Script::IdentifierSet &identifiers, const char *name)
{
    u32 index;
    return name && identifiers.Find(String(name), index);
}
} // namespace

bool AIModel::CollectChunkScripts(ScriptList &list) const
{
    list.Clear(false);
    for (u32 i = 0; i < states.values.count; ++i)
    {
        const AIModelState &state = states.values.items[i];
        for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
        {
            Script *chunk = state.GetChunk(which);
            if (chunk && (state.emptyFlags & (1u << which)) == 0)
                list.Add(chunk);
        }
    }
    for (u32 i = 0; i < functions.values.count; ++i)
    {
        if (functions.values.items[i])
            list.Add(functions.values.items[i]);
    }
    for (u32 i = 0; i < handlers.values.count; ++i)
    {
        const AIModelHandler &handler = handlers.values.items[i];
        if (handler.chunk && (handler.flags & AIModelHandler::kFlagEmpty) == 0)
            list.Add(handler.chunk);
    }
    return list.count != 0;
}

// A compiled chunk keeps every global and field name it uses as a zero-terminated text, so
// a package name and a record name that both occur there are what the chunk may call.
// Allocation failures leave single entries out.
bool AIModel::CollectAPIUsage(const AIScriptPackageRegistry *registry)
{
    apiFunctions.Clear(false);
    apiConstants.Clear(false);
    ScriptList chunks;
    if (!registry || !CollectChunkScripts(chunks))
        return true;

    Script::IdentifierSet identifiers;
    for (u32 i = 0; i < chunks.count; ++i)
    {
        if (chunks.items[i]->GetCompiled().GetSize() != 0)
            chunks.items[i]->CollectIdentifiers(identifiers);
    }

    for (u32 p = 0; p < registry->GetPackageCount(); ++p)
    {
        const AIScriptPackage *package = registry->GetPackage(p);
        const String packageName(package->GetName());
        u32 index;
        if (!identifiers.Find(packageName, index))
            continue;
        for (u32 i = 0; i < package->GetFunctionCount(); ++i)
        {
            const AIFunctionRecord *record = package->GetFunction(i);
            if (Contains(identifiers, record->name))
                apiFunctions.Add(GetAPIKey(packageName, record->name), AIModelAPIFunction{package, record});
        }
        for (u32 i = 0; i < package->GetConstantCount(); ++i)
        {
            const AIConstantRecord *record = package->GetConstant(i);
            if (Contains(identifiers, record->name))
                apiConstants.Add(GetAPIKey(packageName, record->name), AIModelAPIConstant{package, record});
        }
    }
    return true;
}

void AIModel::ReleaseChunkCode()
{
    if (runtimeFlags & kRuntimeCodeReleased)
        return;
    for (u32 i = 0; i < states.values.count; ++i)
    {
        for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
            ReleaseCode(states.values.items[i].GetChunk(which));
    }
    for (u32 i = 0; i < functions.values.count; ++i)
        ReleaseCode(functions.values.items[i]);
    for (u32 i = 0; i < handlers.values.count; ++i)
        ReleaseCode(handlers.values.items[i].chunk);
    runtimeFlags |= kRuntimeCodeReleased;
}

void AIModel::RefreshEmptyChunkFlags()
{
    bool changed = false;
    for (u32 i = 0; i < states.values.count; ++i)
    {
        AIModelState &state = states.values.items[i];
        u8 flags = state.emptyFlags;
        for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
        {
            const u8 bit = u8(1u << which);
            flags = IsChunkEmpty(state.GetChunk(which)) ? u8(flags | bit) : u8(flags & ~bit);
        }
        changed = changed || flags != state.emptyFlags;
        state.emptyFlags = flags;
    }
    for (u32 i = 0; i < handlers.values.count; ++i)
    {
        AIModelHandler &handler = handlers.values.items[i];
        const u8 flags = IsChunkEmpty(handler.chunk) ? u8(handler.flags | AIModelHandler::kFlagEmpty)
                                                     : u8(handler.flags & ~AIModelHandler::kFlagEmpty);
        changed = changed || flags != handler.flags;
        handler.flags = flags;
    }
    if (changed)
        SetModified(true);
    modelFlags &= ~1u;
}
