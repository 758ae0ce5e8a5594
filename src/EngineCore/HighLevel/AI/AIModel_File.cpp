// AIModel: the model file: loading (the current format, versions 5 to 10), saving version
// 10, reloading, and the registration of a loaded model.
#include "EngineCore/HighLevel/AI/AIModel_File.h"

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"

using AIModelFile::GetChunkEnd;
using AIModelFile::ReadBlock;

namespace
{
// The file versions that add a field.
constexpr u8 kVersionOldLayoutEnd = 4; // versions up to this one have the older layout
// Version 4 still has the older layout but already carries the flags word, so this limit and the
// one above share a number and are tested differently: ">=" here, ">" there.
constexpr u8 kVersionModelFlags = 4;
constexpr u8 kVersionTableItems = 6;
constexpr u8 kVersionEditorFields = 7;
constexpr u8 kVersionXMLText = 8;
constexpr u8 kVersionStateEmptyFlags = 9;
constexpr u8 kVersionXMLTemplates = 10;

// The initial value of a variable of the declared type, in the encodings of the file's
// version; `value` already has that type unless its container could not be allocated.
// False when the rest of the variable's chunk must be left unread: a table of version 5,
// which stores nothing the reader can use, or one whose items have no container to go to.
bool ReadVariableValue(File &file, u8 version, u32 end, u8 declared, AIVariable &value)
{
    switch (declared)
    {
    case AIVariable::kTypeTable:
        // The caller then skips the editor fields too, because the cursor stands before items that
        // were not read.
        if (version < kVersionTableItems || value.type != declared)
            return false;
        value.ReadPayload(file, end);
        break;
    case AIVariable::kTypeHashtable:
    {
        // A placeholder word: hash table contents are not stored.
        u32 ignored = 0;
        // Read only to move the cursor on to the editor fields; WriteVariables writes the matching
        // zero.
        file.ReadUInt32(&ignored);
        break;
    }
    case AIVariable::kTypeXML:
    {
        // Earlier versions have no text here. Leaving through break still returns true, so a
        // version 7 file goes on to its editor fields.
        if (version < kVersionXMLText)
            break;
        String text;
        // Read before the type is tested, so that the cursor passes the text even when the value
        // has no document to put it in.
        file.ReadString(text);
        if (value.type != declared)
            break;
        // From version 10 on the text is handed over as text; older files have it parsed at once,
        // and an empty text leaves the new document untouched.
        if (version >= kVersionXMLTemplates)
            value.SetXMLText(text);
        else if (!text.IsEmpty())
            value.xml->Parse(text.GetBuffer());
        break;
    }
    default:
        // Numbers, strings and booleans as the value stream stores them; nil and object
        // values store nothing.
        value.ReadPayload(file, end);
        break;
    }
    return true;
}
} // namespace

u32 AIModel::FitCount(const File &file, u32 count, u32 entryBytes, u32 end)
{
    const u32 cursor = file.GetCursor();
    // With the cursor at 100, the end at 160 and entries of at least 12 bytes, 5 fit: a count of
    // 1000 becomes 5, a count of 3 stays. The comparison keeps the unsigned subtraction from
    // wrapping when the cursor is past the end. entryBytes must not be zero.
    const u32 fit = end > cursor ? (end - cursor) / entryBytes : 0;
    if (count <= fit)
        return count;
    Log::WarningF(kLogLoadSave, "File '%s' is damaged: %u entries announced, room for %u",
                  file.GetRequestedPath().GetBuffer(), count, fit);
    return fit;
}

bool AIModel::Load()
{
    File file;
    u8 version = 0;
    // Only the header can make the load fail. After it, a damaged table costs entries, but the
    // result stays true.
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    if (version >= kVersionModelFlags)
        file.ReadUInt32(&modelFlags);
    if (version > kVersionOldLayoutEnd)
    {
        ReadVariables(file, version);
        ReadFunctions(file, version);
        ReadStates(file, version);
        ReadHandlers(file, version);
    }
    else
    {
        // The calls follow the order of the older file, which has two lists of variables: one
        // before the base functions and states, one after them.
        ReadOldVariables(file);
        ReadBaseFunctions(file, version);
        ReadBaseStates(file, version);
        ReadOldVariables(file);
        ReadMetaFunctions(file, version);
        ReadMetaHandlers(file, version);
    }
    // Has to follow the readers, since the Clear functions they may call mark the model as
    // modified.
    SetModified(false);
    file.Close();
    LoadEditionData();
    // A failed registration leaves a loaded model: the engine said why.
    RegisterWithCurrentGame();
    return true;
}

void AIModel::RegisterWithCurrentGame()
{
    AIGameHooks *game = AIContext::Get().game;
    AIEngine *engine = game ? game->GetCurrentEngine() : nullptr;
    // The test keeps a repeated Load from registering the same model twice. Without a game or an
    // engine the model simply stays unregistered.
    if (engine && !engine->IsAIModelRegistered(this))
        engine->RegisterAIModel(this);
}

bool AIModel::Reload()
{
    AIGameHooks *game = AIContext::Get().game;
    // Done before the tables are emptied; Load registers the model again at its end, and that step
    // passes over a model still registered.
    if (AIEngine *first = game ? game->GetFirstGameEngine() : nullptr)
        first->UnregisterAIModel(this);
    // ReadVariables does not clear its table, and ReadVariableHead refuses names already present,
    // so without this the old values would survive the reload. If Load then fails, the model stays
    // empty.
    ClearVariables();
    ClearFunctions();
    ClearStates();
    ClearHandlers();
    return Load();
}

Script *AIModel::GetChunkScript(const String &chunkName)
{
    ResourceFactory *factory = ResourceContext::Get().factory;
    // The caller owns the returned reference; the AddLoaded functions take it over and release it.
    return factory ? static_cast<Script *>(factory->GetResource(kResourceScript, chunkName)) : nullptr;
}

void AIModel::AddLoadedFunction(const String &entryName, Script *script)
{
    u32 index;
    // The first entry of a name wins. A null script still gets its entry, so the name is not lost
    // when the file is saved again.
    if (!functions.Find(entryName, index) && functions.AddKey(entryName) && functions.Find(entryName, index))
        SetChunk(functions.values.items[index], script);
    // Runs for a duplicate as well: the reference is used up whether or not the entry was added.
    if (script)
        script->Release();
}

void AIModel::AddLoadedState(const String &entryName, Script *const chunks[AIModelState::kChunkCount],
                             u8 emptyFlags)
{
    u32 index;
    if (!states.Find(entryName, index) && states.AddKey(entryName) && states.Find(entryName, index))
    {
        AIModelState &state = states.values.items[index];
        for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
            state.SetChunk(which, chunks[which]);
        state.emptyFlags = emptyFlags;
    }
    // Each chunk may be null on its own. The state holds its own references by now, so the ones
    // passed in are dropped in every case.
    for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
    {
        if (chunks[which])
            chunks[which]->Release();
    }
}

void AIModel::AddLoadedHandler(const String &entryName, Script *script, u8 flags)
{
    u32 index;
    if (!handlers.Find(entryName, index) && handlers.AddKey(entryName) && handlers.Find(entryName, index))
    {
        handlers.values.items[index].SetChunk(script);
        handlers.values.items[index].flags = flags;
    }
    if (script)
        script->Release();
}

AIModelVariable *AIModel::ReadVariableHead(File &file, u8 &declared)
{
    String entryName;
    file.ReadString(entryName);
    u32 index;
    // A duplicate name gives null, and the caller leaves the rest of that chunk unread; the
    // earlier variable keeps its value.
    if (variables.Find(entryName, index) || !variables.AddKey(entryName) || !variables.Find(entryName, index))
        return nullptr;
    AIModelVariable &variable = variables.values.items[index];
    u32 type = AIVariable::kTypeNil;
    file.ReadUInt32(&type);
    file.ReadString(variable.editorText);
    // The range is tested on the full word before it is narrowed: 257 would otherwise turn into 1
    // and pass for a known type. Unknown types become nil.
    declared = type <= AIVariable::kTypeXML ? u8(type) : u8(AIVariable::kTypeNil);
    // `declared` is returned apart from the value's type because the two differ when a container
    // could not be allocated, which ReadVariableValue checks.
    variable.value.SetType(declared);
    return &variable;
}

void AIModel::ReadInitialState(File &file)
{
    file.ReadString(initialState);
    u32 index;
    // Needs the states to be loaded already. With the name cleared, an instance starts in no
    // state.
    if (!states.Find(initialState, index))
        initialState.Clear();
}

bool AIModel::ReadVariables(File &file, u8 version)
{
    ReadBlock(file, variables,
              [&]()
              {
                  // Taken before anything of the entry is read, as the limit for its payload.
                  const u32 end = GetChunkEnd(file);
                  u8 declared = AIVariable::kTypeNil;
                  AIModelVariable *variable = ReadVariableHead(file, declared);
                  if (!variable || !ReadVariableValue(file, version, end, declared, variable->value))
                      return;
                  if (version >= kVersionEditorFields)
                  {
                      file.ReadByte(&variable->editorByte);
                      file.ReadByte(&variable->editorFlags);
                      file.ReadString(variable->editorNote);
                  }
              });
    return true;
}

bool AIModel::ReadFunctions(File &file, u8)
{
    // Clears through ClearFunctions, so that the scripts of an earlier load are released as well.
    if (functions.keys.count != 0)
        ClearFunctions();
    ReadBlock(file, functions,
              [&]()
              {
                  String entryName;
                  file.ReadString(entryName);
                  AddLoadedFunction(entryName, GetChunkScript(GetChunkName("_Function_", entryName, "")));
              });
    return true;
}

bool AIModel::ReadStates(File &file, u8 version)
{
    if (states.keys.count != 0)
        ClearStates();
    ReadBlock(file, states,
              [&]()
              {
                  String entryName;
                  file.ReadString(entryName);
                  // Files before version 9 leave this at 0, so every chunk of the state counts as
                  // not empty.
                  u8 emptyFlags = 0;
                  if (version >= kVersionStateEmptyFlags)
                      file.ReadByte(&emptyFlags);
                  Script *chunks[AIModelState::kChunkCount];
                  for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
                      chunks[which] = GetChunkScript(
                          GetChunkName("_State_", entryName, AIModelState::kChunkSuffixes[which]));
                  AddLoadedState(entryName, chunks, emptyFlags);
              });
    // The name follows the table in the file, and can only be checked once the states are there.
    ReadInitialState(file);
    return true;
}

bool AIModel::ReadHandlers(File &file, u8)
{
    if (handlers.keys.count != 0)
        ClearHandlers();
    ReadBlock(file, handlers,
              [&]()
              {
                  String entryName;
                  file.ReadString(entryName);
                  u8 flags = 0;
                  file.ReadByte(&flags);
                  AddLoadedHandler(entryName, GetChunkScript(GetChunkName("_Handler_", entryName, "")),
                                   flags);
              });
    return true;
}

bool AIModel::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.WriteUInt32(modelFlags);
    WriteVariables(file);
    WriteFunctions(file);
    WriteStates(file);
    WriteHandlers(file);
    // The writers' results are not used; Close decides whether the save succeeded. On failure the
    // model stays marked as modified and its edition data is not saved.
    if (!file.Close())
    {
        Log::WarningF(kLogLoadSave, "Could not save AIModel '%s'", name.GetBuffer());
        return false;
    }
    SetModified(false);
    SaveEditionData();
    return true;
}

bool AIModel::WriteVariables(File &file) const
{
    file.WriteUInt32(variables.keys.count);
    for (u32 i = 0; i < variables.keys.count; ++i)
    {
        const AIModelVariable &variable = variables.values.items[i];
        // Each entry is a chunk of its own, which lets the reader give up on one variable and go
        // on with the next.
        file.BeginWriteChunk();
        file.WriteString(variables.keys.items[i]);
        file.WriteUInt32(variable.value.type);
        file.WriteString(variable.editorText);
        // The order and the widths from here on must match ReadVariableValue and ReadVariables; a
        // new field needs a new file version.
        if (variable.value.type == AIVariable::kTypeHashtable)
            file.WriteUInt32(0);
        else
            variable.value.WritePayload(file);
        file.WriteByte(variable.editorByte);
        file.WriteByte(variable.editorFlags);
        file.WriteString(variable.editorNote);
        file.EndWriteChunk();
    }
    return true;
}

bool AIModel::WriteFunctions(File &file) const
{
    file.WriteUInt32(functions.keys.count);
    for (u32 i = 0; i < functions.keys.count; ++i)
    {
        file.BeginWriteChunk();
        // The name is enough: the script is a separate resource, found again through GetChunkName.
        file.WriteString(functions.keys.items[i]);
        file.EndWriteChunk();
    }
    return true;
}

bool AIModel::WriteStates(File &file) const
{
    file.WriteUInt32(states.keys.count);
    for (u32 i = 0; i < states.keys.count; ++i)
    {
        file.BeginWriteChunk();
        file.WriteString(states.keys.items[i]);
        file.WriteByte(states.values.items[i].emptyFlags);
        file.EndWriteChunk();
    }
    // Written after the states because ReadStates looks it up among them.
    file.WriteString(initialState);
    return true;
}

bool AIModel::WriteHandlers(File &file) const
{
    file.WriteUInt32(handlers.keys.count);
    for (u32 i = 0; i < handlers.keys.count; ++i)
    {
        file.BeginWriteChunk();
        file.WriteString(handlers.keys.items[i]);
        // Holds both the custom and the empty bit, so neither has to be worked out again on
        // loading.
        file.WriteByte(handlers.values.items[i].flags);
        file.EndWriteChunk();
    }
    return true;
}
