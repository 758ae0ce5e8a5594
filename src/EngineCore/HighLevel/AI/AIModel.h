// AIModel: the AI model resource: variables, functions, states and handlers with their chunks.
#pragma once

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

struct AIConstantRecord;
struct AIFunctionRecord;
class AIModelInstance;
class AIScriptPackage;
class AIScriptPackageRegistry;
class File;
class Script;
class XMLObject;

// One declared variable: its initial value, a number 0 when new, and what the authoring
// tool keeps beside it (read, copied and saved, never interpreted). Assignment copies the
// value deeply.
struct AIModelVariable
{
    AIModelVariable()
    {
        value.SetType(AIVariable::kTypeNumber);
        value.number = 0.0f;
    }

    AIVariable value;
    String editorText;
    u8 editorByte = 0;
    u8 editorFlags = 0;
    String editorNote;
};

// A state's three chunks, each holding one reference or null. An instance skips a chunk
// whose empty bit is set.
struct AIModelState
{
    enum EmptyFlags : u8
    {
        kEmptyOnEnter = 1,
        kEmptyOnLoop = 2,
        kEmptyOnLeave = 4,
    };

    static constexpr u32 kChunkCount = 3;
    // What the chunk resource names and the chunk functions' names end with, in chunk order.
    static constexpr const char *kChunkSuffixes[kChunkCount] = {"_onEnter", "_onLoop", "_onLeave"};

    // Chunk 0 is onEnter, 1 onLoop, 2 onLeave: the order of the empty bits.
    Script *GetChunk(u32 which) const { return which == 0 ? onEnter : (which == 1 ? onLoop : onLeave); }
    // SetOnEnter, SetOnLoop or SetOnLeave by chunk number.
    void SetChunk(u32 which, Script *script);
    // Each releases the chunk held before and takes a reference on the new one.
    void SetOnEnter(Script *script);
    void SetOnLoop(Script *script);
    void SetOnLeave(Script *script);
    // Lets go of the three chunks.
    void ReleaseChunks();

    Script *onEnter = nullptr;
    Script *onLoop = nullptr;
    Script *onLeave = nullptr;
    u8 emptyFlags = 0;
};

// An event handler's chunk, holding one reference or null, and its flags.
struct AIModelHandler
{
    enum Flags : u8
    {
        // Defined by the content rather than one of the engine's events.
        kFlagCustom = 2,
        // The chunk's body is empty.
        kFlagEmpty = 4,
    };

    // Releases the chunk held before and takes a reference on the new one.
    void SetChunk(Script *script);

    Script *chunk = nullptr;
    u8 flags = 0;
};

// A script API function or constant that the model's chunks use; both point into the
// static package tables and own nothing.
struct AIModelAPIFunction
{
    const AIScriptPackage *package;
    const AIFunctionRecord *record;
};

struct AIModelAPIConstant
{
    const AIScriptPackage *package;
    const AIConstantRecord *record;
};

// What an instance hook gives each instance of the model. The instance calls Destroy when
// it goes, and the companion frees itself with its own size.
class AIModelInstanceCompanion
{
  public:
    virtual ~AIModelInstanceCompanion() = default;
    virtual void Destroy() = 0;
};

// Every table is sorted by name (stored length first), so lookups are binary searches; an
// entry's key and value share one index. The editing operations are the authoring
// interface: their index arguments must come from Find or lie below the table's count.
class AIModel : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 10;

    enum RuntimeFlags : u32
    {
        // The compiled code of the chunks has been released after registration.
        kRuntimeCodeReleased = 1,
    };

    typedef AIModelInstanceCompanion *(*InstanceHook)(AIModelInstance *instance);
    typedef Array<Script *, kMemAI> ScriptList;

    // The resource factory's create function: a new AIModel with one reference, or null
    // after "Not enough memory to allocate AIModel".
    static bool Create(Resource **out);
    // The replace-and-reference rule of every chunk slot: releases the script held in
    // `slot` (when any) and takes a reference on `script` (when not null).
    static void SetChunk(Script *&slot, Script *script);

    AIModel();
    // Releases every chunk reference through the four Clear operations.
    ~AIModel() override;
    void Release() override { ReleaseReference(this); }
    // Also true when any chunk script is modified.
    bool IsModified() const override;
    // Type filter 5 (or all): the chunk scripts; 6 (or all): the templates of xml variables
    // built from one. The OR of what the list accepted; false when nothing was offered.
    bool GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) override;
    // Reads the model file (versions 1 to 10; a newer one is read as 10 after a warning),
    // its chunks through the resource factory, and registers the model with the current
    // game's AI engine when it has one. False only when the file does not open or is not
    // a resource file.
    bool Load() override;
    // Unregisters the model from the first game's engine, empties the four tables and
    // loads again.
    bool Reload() override;
    // Writes the declarations as version 10; the chunks are resources of their own.
    bool Save() override;
    // Assigns the name, then splits it into the folder and the short name.
    void SetName(const String &newName) override;
    // Copies the model's file and its chunks' files under the new name, then points the
    // copy's entries at the copied chunks. The host file copy is not available on this
    // platform, so this fails at the first step.
    bool CopyAs(const String &newName) override;

    // shortName and folder from the resource name: "A/B/Hero" gives A/B and Hero, "Hero"
    // no folder and Hero, "Hero/" Hero and an empty short name.
    void SplitName();

    // False for the 29 engine event handler names, true for any other (the empty name too).
    static bool IsCustomHandlerName(const String &name);
    // False for the names of the hidden functions of the package "ai" that scripts call
    // on a model (sendEvent, changeState...).
    static bool IsFunctionNameAllowed(const String &name);

    // New entries with their chunk scripts written from the source templates and saved.
    // False, with the table unchanged and no script left behind, for an empty name, a name
    // already present or a chunk that cannot be created.
    bool AddFunction(const String &name, const String &author, const String &body);
    bool AddHandler(const String &name, const String &parameters, bool custom, const String &author,
                    const String &body);
    bool AddState(const String &name, const String &author, const String &onEnterBody,
                  const String &onLoopBody, const String &onLeaveBody);

    // Every editing operation below marks the model modified, also when nothing changed.
    void RemoveVariable(const String &name);
    void RemoveFunction(const String &name);
    void RemoveState(const String &name);
    void RemoveHandler(const String &name);
    void RemoveFunctionAt(u32 index);
    void RemoveStateAt(u32 index);
    void RemoveHandlerAt(u32 index);
    void ClearVariables();
    void ClearFunctions();
    void ClearStates();
    void ClearHandlers();
    void SetInitialStateAt(u32 index);
    void SetVariableType(u32 index, u8 type);
    void SetVariableNumber(u32 index, f32 number);
    void SetVariableBoolean(u32 index, bool value);
    void SetVariableString(u32 index, const String &text);
    void SetVariableTable(u32 index, const AIVariable::Table &items);
    void SetVariableHashtable(u32 index, const AIVariable::Hashtable &table);
    void SetVariableXML(u32 index, const XMLObject &document);
    void SetVariableEditorText(u32 index, const String &text);
    void SetVariableEditorNote(u32 index, const String &text);
    void SetVariableEditorByte(u32 index, u8 value);
    // True clears bit 0 of the editor flags, false sets it.
    void SetVariableEditorFlag(u32 index, bool value);

    // Empties `list` (keeping its storage) and lists the chunks that run: each state's
    // onEnter, onLoop and onLeave without their empty bit, then the functions, then the
    // handlers without the empty flag, each table in key order. True when any is listed.
    bool CollectChunkScripts(ScriptList &list) const;
    // Refills apiFunctions and apiConstants with the registry's records whose package name
    // and record name both occur among the identifiers of the compiled chunks. Once the
    // compiled code has been released and no chunk holds code, both tables stay as they are.
    bool CollectAPIUsage(const AIScriptPackageRegistry *registry);
    // Frees the compiled bytes of every chunk once they live in the script state; the
    // source texts stay. Only the first call does anything.
    void ReleaseChunkCode();
    // Recomputes the empty bits of the states' chunks and the handlers.
    void RefreshEmptyChunkFlags();

    // The blocks of the model file (versions 5 on), each in its own chunks. A name already
    // present keeps its first entry; an entry whose chunk does not open is skipped. The
    // functions, states and handlers readers empty their table first. Always true.
    bool ReadVariables(File &file, u8 version);
    bool ReadFunctions(File &file, u8 version);
    bool ReadStates(File &file, u8 version);
    bool ReadHandlers(File &file, u8 version);
    bool WriteVariables(File &file) const;
    bool WriteFunctions(File &file) const;
    bool WriteStates(File &file) const;
    bool WriteHandlers(File &file) const;
    // The blocks of versions 1 to 4, merged into the same tables (nothing is emptied); the
    // chunks keep their old names ("_BaseFunction_", "_MetaHandler_"...). Always true.
    bool ReadOldVariables(File &file);
    bool ReadBaseFunctions(File &file, u8 version);
    bool ReadBaseStates(File &file, u8 version);
    bool ReadMetaFunctions(File &file, u8 version);
    bool ReadMetaHandlers(File &file, u8 version);

    // A count of entries read from a file, each taking at least `entryBytes`, cut to what
    // the bytes from the cursor to `end` can hold (with a warning naming the file), so that
    // damage never makes a reader reserve or loop for entries that are not there.
    static u32 FitCount(const File &file, u32 count, u32 entryBytes, u32 end);

    // The name messages find the model by.
    const String &GetModelName() const { return shortName; }
    // The model has the handler and it is neither custom nor empty.
    bool HasEnabledHandler(const char *handlerName) const;

    // Written back to the model file unchanged; RefreshEmptyChunkFlags clears bit 0.
    u32 modelFlags = 0;
    u32 runtimeFlags = 0;
    // The resource name after its last '/'; the whole name when it has none.
    String shortName;
    // No entry, or the resource name before its last '/'.
    Array<String, kMemAI> folder;
    SortedHashTable<String, AIModelVariable, kMemAI> variables;
    // Each value holds one reference or is null.
    SortedHashTable<String, Script *, kMemAI> functions;
    SortedHashTable<String, AIModelState, kMemAI> states;
    SortedHashTable<String, AIModelHandler, kMemAI> handlers;
    // Empty, or the name of one state.
    String initialState;
    // Keyed by package name, '.', record name.
    SortedHashTable<String, AIModelAPIFunction, kMemAI> apiFunctions;
    SortedHashTable<String, AIModelAPIConstant, kMemAI> apiConstants;
    // Called once per instance at its first initialisation; no model sets one.
    InstanceHook instanceHook = nullptr;

  private:
    // The chunk resource name: the resource name, the part, the entry name, the suffix.
    String GetChunkName(const char *part, const String &entryName, const char *suffix) const;
    // The chunk script of that name from the resource factory, with a reference; null
    // when it cannot be had.
    static Script *GetChunkScript(const String &chunkName);
    // A chunk of an older file under its old name; the authoring tool gets a copy under
    // the current name instead.
    Script *GetOldChunkScript(const char *oldPart, const char *part, const String &entryName,
                              const char *suffix) const;
    // Entries read from a file: each inserts the entry when the name is new and drops
    // the references of the scripts it was given either way.
    void AddLoadedFunction(const String &name, Script *script);
    void AddLoadedState(const String &name, Script *const chunks[AIModelState::kChunkCount], u8 emptyFlags);
    void AddLoadedHandler(const String &name, Script *script, u8 flags);
    // Reads what opens every variable entry (name, u32 type, editor text) and adds the
    // variable with that type, which `declared` receives (the value may stay nil when its
    // container cannot be allocated); null when the name is present (the first entry
    // wins). A type no writer produces becomes nil, as it has no value a reader could take.
    AIModelVariable *ReadVariableHead(File &file, u8 &declared);
    // The initial state's String after the states: kept only when it names a state.
    void ReadInitialState(File &file);
    // Registers the model with the current game's AI engine unless it is registered.
    void RegisterWithCurrentGame();
    // Offers the references GetReferencedResources describes.
    bool OfferReferences(u32 typeFilter, ResourceReferenceList &out, bool onlyModified) const;
    // Steps 2 on of CopyAs, once the model file is copied.
    bool CopyChunksTo(const String &newName);
};
