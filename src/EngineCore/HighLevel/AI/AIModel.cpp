// AIModel: creation, naming, the chunk slots, the name rules and the resource operations.
#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"

namespace
{
// The handlers the engine itself calls; any other handler is the content's own.
const char *const kEngineHandlerNames[] = {
    "onInit",
    "onEnterFrame",
    "onMouseMove",
    "onMouseWheel",
    "onMouseButtonDown",
    "onMouseButtonUp",
    "onKeyboardKeyDown",
    "onKeyboardKeyUp",
    "onJoypadStickMove",
    "onJoypadButtonDown",
    "onJoypadButtonPressureChange",
    "onJoypadButtonUp",
    "onJoypadMove",
    "onJoypadIRMove",
    "onSensorCollision",
    "onSensorCollisionBegin",
    "onSensorCollisionEnd",
    "onActivate",
    "onDeactivate",
    "onUserEnterSession",
    "onUserLeaveSession",
    "onUserEnterScene",
    "onUserLeaveScene",
    "onTouchSequenceBegin",
    "onTouchSequenceChange",
    "onTouchSequenceEnd",
    "onApplicationWillQuit",
    "onApplicationWillPause",
    "onApplicationHasResumed",
};

// Functions of the package "ai" that a model's own function of the same name would hide.
const char *const kReservedFunctionNames[] = {
    "setBaseVariable", "getLinkedObject", "getLinkedUser",
    "changeState",     "sendStateChange", "postStateChange",
    "sendEvent",       "postEvent",       "callNativePluginFunction",
};

// The array is taken by reference so its length N is deduced: a name added to either list is
// covered without a count to keep in step. The scan is linear and stops at the first match.
template <u32 N> bool IsListed(const char *const (&names)[N], const String &name)
{
    for (const char *listed : names)
    {
        if (name.Equals(listed))
            return true;
    }
    return false;
}

// Data path, "Resources/", the type folder, the name and the type's extension.
String GetModelFilePath(const ResourceFactory &factory, const String &modelName)
{
    String path(FileContext::Get().dataPath);
    path.Append(factory.GetResourcesFolder());
    path.Append(factory.GetTypeFolder(kResourceAIModel));
    path.Append(modelName);
    path.AppendChar('.');
    path.Append(factory.GetTypeExtension(kResourceAIModel));
    return path;
}
} // namespace

void AIModel::SetChunk(Script *&slot, Script *script)
{
    // The new reference is taken before the old one is dropped. When the slot already holds this
    // script with its last reference, releasing first would destroy the object about to be stored.
    if (script)
        script->AddRef();
    if (slot)
        slot->Release();
    slot = script;
}

void AIModelState::SetOnEnter(Script *script)
{
    AIModel::SetChunk(onEnter, script);
}

void AIModelState::SetOnLoop(Script *script)
{
    AIModel::SetChunk(onLoop, script);
}

void AIModelState::SetOnLeave(Script *script)
{
    AIModel::SetChunk(onLeave, script);
}

void AIModelState::SetChunk(u32 which, Script *script)
{
    // The conditional yields the member itself, not a copy of its pointer, so the slot reference
    // writes straight into the state. Numbers other than 0 and 1 land on onLeave, so callers keep
    // below kChunkCount.
    AIModel::SetChunk(which == 0 ? onEnter : (which == 1 ? onLoop : onLeave), script);
}

void AIModelState::ReleaseChunks()
{
    // Setting null releases the held chunk and leaves the slot null, so calling this again
    // releases nothing twice.
    SetOnEnter(nullptr);
    SetOnLoop(nullptr);
    SetOnLeave(nullptr);
}

void AIModelHandler::SetChunk(Script *script)
{
    AIModel::SetChunk(chunk, script);
}

bool AIModel::Create(Resource **out)
{
    return CreateInstance<AIModel, kMemAI>(out, "AIModel");
}

AIModel::AIModel() : Resource(kResourceAIModel)
{
    SetFlag(kFlagSavable, true);
}

AIModel::~AIModel()
{
    ClearVariables();
    ClearFunctions();
    ClearStates();
    ClearHandlers();
}

void AIModel::SetName(const String &newName)
{
    Resource::SetName(newName);
    // The split reads the stored name, so it has to follow the base class assignment.
    SplitName();
}

void AIModel::SplitName()
{
    // A folder left from an earlier name must go first, because the branch for a name without a
    // slash adds none.
    folder.Clear(false);
    String head;
    if (name.SplitAtLastSlash(head, shortName, true))
        folder.Add(head);
    else
        shortName.Assign(name);
}

bool AIModel::IsCustomHandlerName(const String &name)
{
    return !IsListed(kEngineHandlerNames, name);
}

bool AIModel::IsFunctionNameAllowed(const String &name)
{
    return !IsListed(kReservedFunctionNames, name);
}

bool AIModel::HasEnabledHandler(const char *handlerName) const
{
    u32 index;
    // Asked for every instance each frame: the text is looked up as it is.
    if (!handlers.FindText(handlerName, index))
        return false;
    // Only the flags decide here, not the chunk pointer. Either bit disables the handler: flags 0
    // gives true, while 2, 4 and 6 give false.
    return (handlers.values.items[index].flags &
            (AIModelHandler::kFlagCustom | AIModelHandler::kFlagEmpty)) == 0;
}

// Joins the pieces as they are, so separators must be part of the arguments: model "Hero", part
// "_Function_", entry "run" and an empty suffix give "Hero_Function_run". CopyChunksTo relies on
// the full resource name coming first.
String AIModel::GetChunkName(const char *part, const String &entryName, const char *suffix) const
{
    String chunkName(name);
    chunkName.AppendText(part);
    chunkName.Append(entryName);
    chunkName.AppendText(suffix);
    return chunkName;
}

bool AIModel::IsModified() const
{
    if (Resource::IsModified())
        return true;
    ResourceReferenceList modified;
    // The list starts empty, so the first modified resource offered is accepted and makes the
    // result true. With all types asked for, a modified template behind an xml variable counts as
    // well as a chunk.
    return OfferReferences(kAllTypes, modified, true);
}

bool AIModel::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    return OfferReferences(typeFilter, out, onlyModified);
}

bool AIModel::OfferReferences(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) const
{
    bool accepted = false;
    const auto offer = [&](const Resource *resource, u8 type)
    {
        // Empty chunk slots and variables without a template arrive as null and are dropped here,
        // so the loops below need no checks of their own.
        if (!resource || (onlyModified && !resource->IsModified()))
            return;
        ResourceReference reference;
        reference.type = type;
        reference.name.Assign(resource->GetName());
        // AddUnique stands left of the || so that it runs for each resource. The other way round,
        // short-circuiting would stop filling the list after the first accepted entry.
        accepted = out.AddUnique(reference) || accepted;
    };
    if (typeFilter == kAllTypes || typeFilter == kResourceScript)
    {
        for (u32 i = 0; i < states.values.count; ++i)
        {
            for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
                offer(states.values.items[i].GetChunk(which), kResourceScript);
        }
        for (u32 i = 0; i < functions.values.count; ++i)
            offer(functions.values.items[i], kResourceScript);
        for (u32 i = 0; i < handlers.values.count; ++i)
            offer(handlers.values.items[i].chunk, kResourceScript);
    }
    if (typeFilter == kAllTypes || typeFilter == kResourceXMLTemplate)
    {
        for (u32 i = 0; i < variables.values.count; ++i)
        {
            const AIVariable &value = variables.values.items[i].value;
            // The type is tested first, so the xml pointer is read only from a variable that holds
            // a document.
            if (value.type == AIVariable::kTypeXML && value.xml)
                offer(value.xml->GetTemplate(), kResourceXMLTemplate);
        }
    }
    return accepted;
}

bool AIModel::CopyAs(const String &newName)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    // The new name becomes part of a file path, so it is checked before anything is written. The
    // factory check also serves CopyChunksTo, which uses the factory without testing it.
    if (!factory || !FileUtils::IsSafeRelativePath(newName.GetBuffer()))
        return false;
    if (!FileUtils::CopyFile(GetModelFilePath(*factory, name), GetModelFilePath(*factory, newName), false))
        return false;
    return CopyChunksTo(newName);
}

// Works in two passes: the first copies the chunk files and notes their new names, the second
// loads the new model and attaches each copied script to the entry it belongs to.
bool AIModel::CopyChunksTo(const String &newName)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    // Each chunk's name is the model's name followed by a suffix ("_Function_run") that the
    // copy keeps after its own name.
    ResourceReferenceList chunks;
    OfferReferences(kResourceScript, chunks, false);
    const u32 nameLength = name.GetCharCount();
    Array<String, kMemAI> copiedNames;
    for (u32 i = 0; i < chunks.count; ++i)
    {
        const String &oldChunk = chunks.items[i].name;
        String newChunk(newName);
        // Skips the old model name by length: with "Hero" copied to "Villain", offset 4 of
        // "Hero_Function_run" leaves "_Function_run", giving "Villain_Function_run". The length
        // test keeps the offset inside the text.
        if (oldChunk.GetCharCount() > nameLength)
            newChunk.AppendText(oldChunk.GetBuffer() + nameLength);
        // Only the copied file is wanted at this point, so the returned reference is dropped at
        // once; the second pass fetches the script again by name.
        if (Resource *copy = factory->CopyResourceFile(kResourceScript, oldChunk, newChunk))
            copy->Release();
        copiedNames.Add(newChunk);
    }

    Resource *newResource = factory->GetResource(kResourceAIModel, newName);
    if (!newResource)
        return false;
    AIModel *newModel = static_cast<AIModel *>(newResource);
    for (u32 i = 0; i < copiedNames.count; ++i)
    {
        Script *script = static_cast<Script *>(factory->GetResource(kResourceScript, copiedNames.items[i]));
        if (!script)
            continue;
        script->RenameFunctionPath(newName);
        script->Save();
        String entry;
        script->GetFunctionName(entry);
        u32 oldIndex, newIndex;
        // The entry must exist in both models. Functions are tried before handlers and states, so
        // a function wins when the same name would fit several tables.
        if (functions.Find(entry, oldIndex) && newModel->functions.Find(entry, newIndex))
        {
            SetChunk(newModel->functions.values.items[newIndex], script);
        }
        else if (handlers.Find(entry, oldIndex) && newModel->handlers.Find(entry, newIndex))
        {
            newModel->handlers.values.items[newIndex].SetChunk(script);
        }
        else
        {
            for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
            {
                const String suffix(AIModelState::kChunkSuffixes[which]);
                if (!entry.EndsWith(suffix))
                    continue;
                // The state name is what precedes the suffix: "Idle_onLoop" has 11 characters and
                // "_onLoop" 7, so the first 4 give "Idle", with chunk number 1.
                const String state = String::Left(entry, entry.GetCharCount() - suffix.GetCharCount());
                if (states.Find(state, oldIndex) && newModel->states.Find(state, newIndex))
                    newModel->states.values.items[newIndex].SetChunk(which, script);
                // No suffix is the ending of another, so once one matches the rest need no test,
                // whether or not the state was found.
                break;
            }
        }
        // A slot that took the script holds its own reference, so the one from GetResource is
        // dropped here, also when no entry matched.
        script->Release();
    }
    newModel->Release();
    return true;
}
