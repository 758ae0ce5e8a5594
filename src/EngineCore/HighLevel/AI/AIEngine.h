// AIEngine: the scripting engine of one game: its Lua state, the script handles, and what
// already exists in Lua of the models, the script packages and the native plug-ins.
#pragma once

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/SortedPointerSet.h"
#include "EngineCore/LowLevel/Core/String.h"

struct AIConstantRecord;
struct AIFunctionRecord;
class AIModel;
class AIModelInstance;
class AIScriptPackage;
class AIScriptPackageRegistry;
class AIVariable;
class NativePlugin;
class Object;
struct NativePluginConstant;
struct NativePluginFunction;
class NativePluginPackage;
class PluginEngineAPITable;
class Script;
struct lua_State;

namespace QelX
{
struct AIVariable;
}

// Every engine operation leaves the Lua stack as it found it, and no Lua error raised by
// a script, a metamethod or a missing table can escape a protected call: failures come
// back as false with a warning on the scripting channel. Main thread only.
class AIEngine
{
  public:
    enum Flags : u32
    {
        // At least one handle entry owns its object.
        kFlagOwnedHandles = 1,
    };
    // What CreateHandle answers when the table cannot grow; it never resolves.
    static constexpr u32 kInvalidHandle = 0xFFFFFFFFu;

    // Builds the Lua state through Reset, with no registry and no plug-in table bound.
    AIEngine();
    ~AIEngine();
    AIEngine(const AIEngine &) = delete;
    AIEngine &operator=(const AIEngine &) = delete;

    // Unregisters every model, forgets what Lua held, re-creates the Lua state from nothing
    // and registers the package "ai" and the plug-ins' packages again. The handles and the
    // plug-in list stay. False, leaving no Lua state, when the state cannot be created.
    bool Reset();

    // Handles.
    // A new handle for `object`; `owned` makes the table destroy the object when it is
    // emptied (kinds 8, 11 and 12 only). `container` is what frees the object with itself
    // (an xml element's or attribute's document): freeing the container clears the handle
    // too. kInvalidHandle when the table cannot grow.
    u32 CreateHandle(u32 kind, void *object, bool owned, const void *container = nullptr);
    // A new handle on a table or hash table held in the one at `holder` (none: a value of
    // its own), one level below it (AIHandleEntry::level and parent).
    u32 CreateContainerHandle(u32 kind, void *object, bool owned, const AIContainerPlace &holder);
    // The end of the outermost AI call: empties the Lua stack, then the handle table.
    void EndOutermostCall();
    // Destroys the owned objects and empties the table; its storage stays for reuse.
    void ClearHandles();
    // Every owner that frees something a script may hold a handle to calls this first: the
    // entries naming `object`, and those of the parts it frees with itself (the handles
    // made with it as their container), resolve to nothing from then on. It costs time
    // only for the entries that name the object or its parts.
    void ForgetHandle(const void *object) { handles.Forget(object, true); }
    // For a container that stays but frees its parts (a document given new content): only
    // the handles made with it as their container are cleared.
    void ForgetHandleParts(const void *container) { handles.Forget(container, false); }
    const AIHandleTable &GetHandles() const { return handles; }
    // Pushes `handle` as scripts see it: a light userdata whose address is the number.
    static void PushHandle(lua_State *L, u32 handle);
    // The object of kind `kind` that the script value at `index` names; null unless the
    // value is a light userdata holding a live handle of that kind.
    void *ResolveHandle(lua_State *L, int index, u8 kind) const;
    // The same for a plug-in value, which names a handle with type 0x80.
    void *ResolveHandle(const QelX::AIVariable &value, u8 kind) const;

    // Models.
    bool IsAIModelRegistered(const AIModel *model) const { return registeredModels.Contains(model); }
    // Drops the model from the registered set and releases the engine's reference; its
    // tables stay in Lua. Nothing for a model that is not registered.
    void UnregisterAIModel(AIModel *model);
    void UnregisterAllAIModels();
    u32 GetRegisteredAIModelCount() const { return registeredModels.GetCount(); }

    // Registration into Lua (AIEngine_Registration.cpp).
    // Binds the kernel's registry and registers its first package ("ai") whole. Always true.
    bool SetPackageRegistry(AIScriptPackageRegistry *registry);
    AIScriptPackageRegistry *GetPackageRegistry() const { return packageRegistry; }
    // Stores every function and constant of the package in its global table; false only
    // for a null package.
    bool RegisterPackage(AIScriptPackage *package);
    // Stores the package functions and constants the model's chunks use that Lua does not
    // hold yet; false without a model or a registry.
    bool RegisterModelAPIUsage(AIModel *model);
    // Creates the model's tables and accessors, loads its chunks and releases their
    // compiled code. False when its API usage cannot be registered, and after doing the
    // work again for a model that is registered already.
    bool RegisterAIModel(AIModel *model);
    // Gives each package of the plug-in a fresh global table holding forwarders to its
    // functions and its constants. Always true.
    bool RegisterNativePluginPackages(NativePlugin *plugin);

    // Native plug-ins (AIEngine_NativePlugins.cpp).
    // Fills the table with the native API functions and keeps it; false, doing nothing,
    // for the table that an engine of the process filled last, so the kernel's table is
    // filled once, by the first game's engine.
    bool SetPluginEngineAPITable(PluginEngineAPITable *table);
    PluginEngineAPITable *GetPluginEngineAPITable() const { return pluginAPITable; }
    // The table is going away: a new table at its address must be filled again.
    static void ForgetPluginEngineAPITable(const PluginEngineAPITable *table);
    // Stores every native API callback built so far in the table under its identifier and
    // logs how many; always true.
    static bool RegisterNativeAPIFunctions(PluginEngineAPITable *table);
    // False for a plug-in listed already, and when its packages cannot be registered (it
    // stays listed); otherwise its own engine API table, when it has one, is filled.
    bool AddNativePlugin(NativePlugin *plugin);
    // Empties the plug-in list and both record lists, keeping their storage.
    void ClearNativePlugins();
    // Empties both record lists, keeping their storage; the plug-ins stay listed.
    void ClearNativePluginRecords();
    bool RegisterNativePlugin(NativePlugin *plugin);
    // The packages of every listed plug-in; the AND of the results.
    bool RegisterAllNativePlugins();
    u32 GetNativePluginCount() const { return plugins.count; }
    // Objects handed to plug-ins as pointers: each keeps the references the plug-ins took,
    // so only a pointer this engine handed out, and still holds, is ever used again.
    // Takes one more reference for a plug-in; false, taking none, when the list cannot grow.
    bool RetainObjectPointer(Object *object);
    // The object when `pointer` is one this engine still holds; null for any other value.
    Object *FindRetainedObject(const void *pointer) const;
    // Gives back one reference a plug-in took; false, changing nothing, for any other value.
    bool ReleaseObjectPointer(const void *pointer);
    // Gives back every reference the plug-ins still hold.
    void ReleaseRetainedObjects();
    NativePlugin *GetNativePluginAt(u32 index) const
    {
        return index < plugins.count ? plugins.items[index] : nullptr;
    }
    // Entry n is what ai.callNativePluginFunction(n, ...) calls; null past the end.
    u32 GetNativePluginFunctionCount() const { return pluginFunctions.count; }
    const NativePluginFunction *GetNativePluginFunction(u32 index) const
    {
        return index < pluginFunctions.count ? pluginFunctions.items[index] : nullptr;
    }
    u32 GetNativePluginConstantCount() const { return pluginConstants.count; }

    // The Lua state and calls into it (AIEngine_Lua.cpp).
    // Closes the state (after a full collection) and opens a new one with only the base
    // library; false, leaving no state, when it cannot be created.
    bool ResetLua();
    // Installed in every state: reached only by an error outside any protected call,
    // after which the library ends the process.
    static int OnLuaPanic(lua_State *L);
    void ClearLuaStack();
    // Runs a Lua text; "" is true without touching Lua. A text that does not compile or
    // fails logs the error as a warning and is false.
    bool RunString(const char *text);
    // Loads one chunk of the model (its compiled bytes, else its compacted source) and runs
    // it, inside the folder's table when the model has a folder; the model's functions
    // then get the global table as their environment. False, with the script kept by the
    // kernel as the last failed one, when the chunk does not load or fails.
    bool LoadChunk(Script *script, AIModel *model);
    // Calls the model's function with the arguments (numbers, strings, booleans and object
    // references, each a new handle) and discards its results; false when the function
    // cannot be found (the model table has nothing under its name: not logged) or fails (its
    // error logged as a warning).
    bool CallFunction(const Array<String, kMemAI> &folder, const char *modelName, const char *functionName,
                      u8 argumentCount, const AIVariable *arguments);
    // The same call for a running instance: its model table becomes the global "this" first;
    // false without an instance or model.
    bool CallInstanceFunction(AIModelInstance *instance, const char *functionName, u8 argumentCount,
                              const AIVariable *arguments);
    // The global "this" becomes the instance's model table; nothing for a null instance.
    void SetThis(AIModelInstance *instance);
    // Collects at once when forced, otherwise only under memory pressure.
    void CollectGarbage(bool force);
    // Kbytes in use and the next collection threshold; 0 without a state.
    int GetLuaMemoryUsed() const;
    int GetLuaMemoryThreshold() const;
    lua_State *GetLuaState() const { return luaState; }

    // Stopping the running scripts on request (AIEngine_Interrupt.cpp). Every engine's state
    // is watched from its creation to its closing. RequestScriptStop, which a signal handler
    // running on the main thread may call, interrupts each (lua_interrupt): whatever runs in
    // it (the main thread, any coroutine, finalizers, message handlers, the string library's
    // and the compiler's long loops) and is still running 0.3 s later is stopped with an
    // error ("script stopped: the player is ending") at its next instruction, whatever ran
    // before (a watcher thread marks the end of the grace), and from then on every
    // instruction stops it again, so that a script that catches the error cannot go on. A
    // state watched after the request gets a grace of its own. Until a stop is requested
    // nothing is asked.
    static void WatchLuaState(lua_State *L);
    static void ForgetLuaState(lua_State *L);
    static void RequestScriptStop();
    static bool IsScriptStopRequested();
    // After a stop was requested: the scripts that run from now on (the next frame's, such as
    // onApplicationWillQuit) get a grace of their own. Nothing before a request.
    static void RenewScriptStopGrace();
    // Withdraws the request and takes the hooks off.
    static void CancelScriptStop();
    // The grace of the requests and renewals to come (0.3 s unless changed; tests).
    static void SetScriptStopGrace(f32 seconds);

  private:
    // Closes the state, after a full collection when asked: the finalizers that run then get
    // the same grace, are stopped past it ("script stopped: the game's scripts are closing",
    // logged once), and the close ends.
    void CloseLua(bool collectFirst);
    u32 AppendHandle(u32 kind, void *object, bool owned, const void *container, u32 level, u32 parent);
    // Work done inside a protected call; it must keep no object with a destructor alive
    // across Lua calls, since Lua errors unwind with longjmp.
    typedef int (*LuaJob)(lua_State *L, void *context);
    // Runs `job` with the top `argumentCount` stack values as its arguments (they are
    // consumed). False, with the error logged as a warning and popped, when it fails.
    bool RunProtected(LuaJob job, void *context, int argumentCount);

    // The package's global table, fetched or created, and the package listed as registered.
    bool OpenPackageTable(const AIScriptPackage *package);
    // The root table of the full name (kept in rootNames) and a new table for each further
    // part of the name.
    bool CreateModelTables(const String &fullName);
    void RegisterNativePluginPackage(NativePluginPackage *package, const char *name);

    u32 flags;
    AIScriptPackageRegistry *packageRegistry;
    PluginEngineAPITable *pluginAPITable;
    AIHandleTable handles;
    SortedPointerSet<AIModel, kMemAI> registeredModels;
    // Names of the global tables that model registration created, each key its own value.
    SortedHashTable<String, String, kMemAI> rootNames;
    Array<NativePlugin *, kMemAI> plugins;
    Array<const NativePluginFunction *, kMemAI> pluginFunctions;
    Array<const NativePluginConstant *, kMemAI> pluginConstants;
    struct RetainedObject
    {
        Object *object;
        u32 references;
    };
    Array<RetainedObject, kMemAI> retainedObjects;
    SortedPointerSet<const AIScriptPackage, kMemAI> registeredPackages;
    // The function and constant records registered, each with the package whose table took
    // it: packages may share records (server and session share their status constants), and
    // each package's table needs its own field. Keyed by RegisteredRecordKey.
    typedef SortedHashTable<HashTableWordKey<4>, u8, kMemAI> RegisteredRecords;
    static HashTableWordKey<4> RegisteredRecordKey(const AIScriptPackage *package, const void *record);
    static bool IsRegistered(const RegisteredRecords &records, const AIScriptPackage *package,
                             const void *record);
    static void AddRegistered(RegisteredRecords &records, const AIScriptPackage *package, const void *record);
    RegisteredRecords registeredFunctions;
    RegisteredRecords registeredConstants;
    lua_State *luaState;
};
