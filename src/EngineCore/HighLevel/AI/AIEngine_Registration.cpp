// AIEngine: putting script packages, AI models and native plug-in packages into Lua.
#include "EngineCore/HighLevel/AI/AIEngine.h"

#include <cstdint>

#include "EngineCore/External/Lua/lauxlib.h"
#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine_Lua.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIScriptPackageRegistry.h"
#include "EngineCore/HighLevel/AI/AIScriptText.h"
#include "EngineCore/Kernel/NativePlugin.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The function list handed to luaL_openlib at once, terminator included; a larger package
// is opened in several batches into the same table.
constexpr u32 kOpenLibEntries = 1024;

// Argument of OpenPackageJob. The pointers are only borrowed, which works because RunProtected is
// given a local of the caller whose list and name outlive the call.
struct PackageOpening
{
    const char *name;
    const luaL_reg *functions;
};

// Fetches the package's global table, creating it when it is nil, and stores the listed
// functions in it.
int OpenPackageJob(lua_State *L, void *context)
{
    const PackageOpening *opening = static_cast<const PackageOpening *>(context);
    // With 0 upvalues nothing has to be on the stack beforehand. The call leaves the package's
    // table on top, which the pop below removes. A table that already exists is kept and added to,
    // which is what lets several batches fill one package.
    luaL_openlib(L, opening->name, opening->functions, 0);
    lua_pop(L, 1);
    return 0;
}

// Argument of StoreFieldJob: one field of one global table. The kind selects which of number, text
// and function is read; the others are ignored.
struct FieldStore
{
    enum Kind
    {
        kNil,
        kNumber,
        kText,
        kFunction,
    };
    // The global table the field goes into.
    const char *table;
    const char *name;
    Kind kind;
    lua_Number number;
    // Null stores nil.
    const char *text;
    lua_CFunction function;
};

// Raises a Lua error when the global is not a table, so the table has to be opened before a store;
// RunProtected then reports the failure to the caller.
int StoreFieldJob(lua_State *L, void *context)
{
    const FieldStore *store = static_cast<const FieldStore *>(context);
    AIEngineLua::PushGlobalTable(L, store->table);
    lua_pushstring(L, store->name);
    switch (store->kind)
    {
    case FieldStore::kNumber:
        lua_pushnumber(L, store->number);
        break;
    case FieldStore::kText:
        lua_pushstring(L, store->text);
        break;
    case FieldStore::kFunction:
        lua_pushcfunction(L, store->function);
        break;
    default:
        lua_pushnil(L);
        break;
    }
    // The stack holds table, name, value from the bottom up, so the table is at -3. The store pops
    // name and value and leaves the table for the pop below.
    lua_settable(L, -3);
    lua_pop(L, 1);
    return 0;
}

// A script package constant: a number, a text (nil for a null text) or nil.
FieldStore ConstantStore(const AIScriptPackage *package, const AIConstantRecord *record)
{
    // Starts as nil, so a record of any other type than number or string stores nil.
    FieldStore store = {package->GetName(), record->name, FieldStore::kNil, 0.0f, nullptr, nullptr};
    if (record->type == AIConstantRecord::kTypeNumber)
    {
        store.kind = FieldStore::kNumber;
        store.number = record->value.number;
    }
    else if (record->type == AIConstantRecord::kTypeString)
    {
        store.kind = FieldStore::kText;
        store.text = record->value.text;
    }
    return store;
}

// Argument of CreateModelTablesJob. For "Folder.Model" the parts are "Folder" and "Model" with
// partCount 2; for a short name alone there is one part, and the global itself is the model's
// table.
struct ModelTables
{
    // The full name's parts; the first is the global.
    const char *const *parts;
    u32 partCount;
    bool rootExists;
};

// The root global (existing, or a new table stored under its name) with a new empty table
// under each further part.
int CreateModelTablesJob(lua_State *L, void *context)
{
    const ModelTables *tables = static_cast<const ModelTables *>(context);
    if (tables->rootExists)
    {
        lua_pushstring(L, tables->parts[0]);
        lua_gettable(L, LUA_GLOBALSINDEX);
    }
    else
        lua_newtable(L);
    for (u32 i = 1; i < tables->partCount; ++i)
    {
        lua_pushstring(L, tables->parts[i]);
        lua_newtable(L);
        // The root stays at -3 in each round, so all further parts become direct fields of the
        // root and are not nested in one another. A table already stored under such a part is
        // replaced.
        lua_settable(L, -3);
    }
    if (!tables->rootExists)
    {
        lua_pushstring(L, tables->parts[0]);
        // The copy is consumed by the store, leaving the original on the stack, so that the single
        // pop at the end suits both the new and the existing root.
        lua_pushvalue(L, -2);
        lua_settable(L, LUA_GLOBALSINDEX);
    }
    lua_pop(L, 1);
    return 0;
}

int NewGlobalTableJob(lua_State *L, void *context)
{
    lua_pushstring(L, static_cast<const char *>(context));
    lua_newtable(L);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

// "Folder.Model", or the short name alone.
String GetFullName(const AIModel *model)
{
    String fullName;
    if (model->folder.count)
    {
        fullName.Assign(model->folder.items[0]);
        fullName.AppendChar('.');
    }
    fullName.Append(model->shortName);
    return fullName;
}

// The parts of the full name between its periods, empty ones included.
void SplitAtPeriods(const String &fullName, Array<String, kMemAI> &parts)
{
    const char *begin = fullName.GetBuffer();
    // The loop has no end condition because the terminator also closes a part: the check for it
    // comes after the part is added. "A..B" gives "A", an empty part and "B", and an empty name
    // gives one empty part.
    for (const char *c = begin;; ++c)
    {
        if (*c != '.' && *c != '\0')
            continue;
        String part;
        part.AppendBytes(u32(c - begin), begin);
        parts.Add(part);
        if (*c == '\0')
            break;
        begin = c + 1;
    }
}
} // namespace

// Only the first package is put into Lua as a whole here. What models need from the others is
// added piece by piece by RegisterModelAPIUsage.
bool AIEngine::SetPackageRegistry(AIScriptPackageRegistry *registry)
{
    packageRegistry = registry;
    if (registry && registry->GetPackageCount() != 0)
        RegisterPackage(registry->GetPackage(0));
    return true;
}

// Joins both addresses into four 32-bit words, so one record counts separately for each package it
// is registered under. A record at 0x100000020 gives the first two words 0x20 and 0x1. Widening to
// u64 first keeps the shift by 32 defined where pointers have 32 bits.
HashTableWordKey<4> AIEngine::RegisteredRecordKey(const AIScriptPackage *package, const void *record)
{
    const u64 packageBits = u64(reinterpret_cast<uintptr_t>(package));
    const u64 recordBits = u64(reinterpret_cast<uintptr_t>(record));
    return {{u32(recordBits), u32(recordBits >> 32), u32(packageBits), u32(packageBits >> 32)}};
}

bool AIEngine::IsRegistered(const RegisteredRecords &records, const AIScriptPackage *package,
                            const void *record)
{
    u32 index;
    return records.Find(RegisteredRecordKey(package, record), index);
}

// The tables serve as sets: the stored 0 carries no meaning, only the presence of the key does.
void AIEngine::AddRegistered(RegisteredRecords &records, const AIScriptPackage *package, const void *record)
{
    records.Add(RegisteredRecordKey(package, record), 0);
}

// Puts all named functions and constants of a package into its global table. Functions go in
// batches of up to 1023, as the last of the 1024 entries is kept for the terminator: 2000
// functions make one batch of 1023 and one of 977.
bool AIEngine::RegisterPackage(AIScriptPackage *package)
{
    if (!package || !luaState)
        return false;
    luaL_reg list[kOpenLibEntries];
    u32 listed = 0;
    bool opened = false;
    auto openListed = [&]()
    {
        list[listed] = luaL_reg{nullptr, nullptr};
        PackageOpening opening = {package->GetName(), list};
        RunProtected(OpenPackageJob, &opening, 0);
        listed = 0;
        // Tells a package whose functions exactly filled its batches, which needs no further call,
        // from one that had none and still needs its table.
        opened = true;
    };
    for (u32 i = 0; i < package->GetFunctionCount(); ++i)
    {
        const AIFunctionRecord *record = package->GetFunction(i);
        // luaL_openlib stops at a null name, and a null function cannot be called.
        if (!record->name || !record->function)
            continue;
        list[listed++] = luaL_reg{record->name, record->function};
        AddRegistered(registeredFunctions, package, record);
        if (listed == kOpenLibEntries - 1)
            openListed();
    }
    // A package without functions still gets its table.
    if (listed != 0 || !opened)
        openListed();
    for (u32 i = 0; i < package->GetConstantCount(); ++i)
    {
        const AIConstantRecord *record = package->GetConstant(i);
        if (!record->name)
            continue;
        FieldStore store = ConstantStore(package, record);
        RunProtected(StoreFieldJob, &store, 0);
        AddRegistered(registeredConstants, package, record);
    }
    CollectGarbage(true);
    // From here on OpenPackageTable takes the package's table as present and does not go into Lua
    // for it.
    registeredPackages.Add(package);
    return true;
}

// Adds just the package functions and constants that CollectAPIUsage found for the model, leaving
// out those that an earlier model or a full RegisterPackage has already put in.
bool AIEngine::RegisterModelAPIUsage(AIModel *model)
{
    if (!model || !packageRegistry || !luaState)
        return false;
    if (!model->CollectAPIUsage(packageRegistry))
        return false;
    for (u32 i = 0; i < model->apiFunctions.values.count; ++i)
    {
        const AIModelAPIFunction &entry = model->apiFunctions.values.items[i];
        const AIFunctionRecord *record = entry.record;
        // The order of the tests matters: the table is opened last, so a package whose entries are
        // all registered or unusable costs no Lua call, and StoreFieldJob finds a table to store
        // into.
        if (!record->name || !record->function || IsRegistered(registeredFunctions, entry.package, record) ||
            !OpenPackageTable(entry.package))
            continue;
        FieldStore store = {entry.package->GetName(), record->name, FieldStore::kFunction, 0.0f, nullptr,
                            record->function};
        // Marked only after the store succeeded, so a function that failed is tried again for the
        // next model that uses it.
        if (RunProtected(StoreFieldJob, &store, 0))
            AddRegistered(registeredFunctions, entry.package, record);
    }
    for (u32 i = 0; i < model->apiConstants.values.count; ++i)
    {
        const AIModelAPIConstant &entry = model->apiConstants.values.items[i];
        const AIConstantRecord *record = entry.record;
        if (!record->name || IsRegistered(registeredConstants, entry.package, record) ||
            !OpenPackageTable(entry.package))
            continue;
        FieldStore store = ConstantStore(entry.package, record);
        if (RunProtected(StoreFieldJob, &store, 0))
            AddRegistered(registeredConstants, entry.package, record);
    }
    CollectGarbage(true);
    return true;
}

// Opens the table with an empty function list, which creates it if it is nil and otherwise leaves
// its contents alone. Success is remembered, so this happens once per package.
bool AIEngine::OpenPackageTable(const AIScriptPackage *package)
{
    if (registeredPackages.Contains(package))
        return true;
    const luaL_reg none = {nullptr, nullptr};
    PackageOpening opening = {package->GetName(), &none};
    if (!RunProtected(OpenPackageJob, &opening, 0))
        return false;
    registeredPackages.Add(package);
    return true;
}

// The steps build on each other: API fields first, then the model's tables, then the generated
// accessors and fixed functions, and last the model's own chunks, which are run or loaded with
// those tables in place.
bool AIEngine::RegisterAIModel(AIModel *model)
{
    if (!RegisterModelAPIUsage(model))
        return false;
    if (model->shortName.IsEmpty())
        model->SplitName();
    const String fullName = GetFullName(model);

    CreateModelTables(fullName);
    String text;
    for (u32 i = 0; i < model->variables.keys.count; ++i)
    {
        AIScriptText::BuildVariableAccessor(text, fullName, model->variables.keys.items[i].GetBuffer());
        RunString(text.GetBuffer());
    }
    for (u32 i = 0; i < AIScriptText::kFixedFunctionCount; ++i)
    {
        AIScriptText::BuildFixedFunction(text, fullName, i);
        RunString(text.GetBuffer());
    }
    for (u32 i = 0; i < model->functions.values.count; ++i)
    {
        if (Script *chunk = model->functions.values.items[i])
            LoadChunk(chunk, model);
    }
    for (u32 i = 0; i < model->states.values.count; ++i)
    {
        const AIModelState &state = model->states.values.items[i];
        for (u32 which = 0; which < AIModelState::kChunkCount; ++which)
        {
            if (Script *chunk = state.GetChunk(which))
                LoadChunk(chunk, model);
        }
        // The keys and values of states run in parallel, so index i gives the name that belongs to
        // the state whose chunks were just loaded.
        AIScriptText::BuildStateFunction(text, fullName, model->states.keys.items[i].GetBuffer());
        RunString(text.GetBuffer());
    }
    for (u32 i = 0; i < model->handlers.values.count; ++i)
    {
        if (Script *chunk = model->handlers.values.items[i].chunk)
            LoadChunk(chunk, model);
    }
    CollectGarbage(true);

    // Contains is asked first so that a model is never listed twice. The reference taken below
    // belongs to the list entry, which is why the failing path takes none.
    if (registeredModels.Contains(model) || !registeredModels.Add(model))
    {
        Log::WarningF(kLogScripting, "Failed Registering AIModel '%s'", fullName.GetBuffer());
        return false;
    }
    model->AddRef();
    // Has to wait until all LoadChunk calls above are done, since they work from the chunks whose
    // code is released here.
    model->ReleaseChunkCode();
    Log::MessageF(kLogDebug, "Registered AIModel '%s'", fullName.GetBuffer());
    return true;
}

// A root is shared by the models of a folder: after "Enemies.Boss", registering "Enemies.Minion"
// finds "Enemies" in rootNames and adds to it, where a new root would discard Boss.
bool AIEngine::CreateModelTables(const String &fullName)
{
    Array<String, kMemAI> parts;
    SplitAtPeriods(fullName, parts);
    Array<const char *, kMemAI> names;
    // The pointers lead into the strings of parts, so they are gathered only once parts is
    // complete, and parts must live until the protected call returns.
    for (u32 i = 0; i < parts.count; ++i)
        names.Add(parts.items[i].GetBuffer());
    if (names.count == 0 || names.count != parts.count)
        return false;
    u32 index;
    ModelTables tables = {names.items, names.count, rootNames.Find(parts.items[0], index)};
    if (!RunProtected(CreateModelTablesJob, &tables, 0))
        return false;
    // Recorded only after the job succeeded; otherwise a later model would look for a root global
    // that was never stored.
    if (!tables.rootExists)
        rootNames.Add(parts.items[0], parts.items[0]);
    return true;
}

// A null plug-in registers nothing, and a null package or one without a name is passed over while
// the remaining ones go on.
bool AIEngine::RegisterNativePluginPackages(NativePlugin *plugin)
{
    for (u32 i = 0; plugin && i < plugin->GetPackageCount(); ++i)
    {
        NativePluginPackage *package = plugin->GetPackageAt(i);
        if (!package)
        {
            CollectGarbage(true);
            continue;
        }
        const char *name = package->GetName();
        if (!name || !name[0])
            continue;
        RegisterNativePluginPackage(package, name);
        CollectGarbage(true);
    }
    return true;
}

void AIEngine::RegisterNativePluginPackage(NativePluginPackage *package, const char *name)
{
    // The package's table replaces whatever the global held, a script package's included.
    RunProtected(NewGlobalTableJob, const_cast<char *>(name), 0);
    String text;
    for (u32 j = 0; j < package->GetFunctionCount(); ++j)
    {
        const NativePluginFunction *record = package->GetFunctionAt(j);
        if (!record)
            continue;
        // The index goes into the generated Lua text and is what ties the wrapper to this record,
        // so entries must keep their positions while such wrappers are in use. A record that could
        // not be added gets no wrapper.
        const u32 index = pluginFunctions.Add(record);
        if (index == kNoIndex)
            continue;
        AIScriptText::BuildPluginFunction(text, name, record->name, index);
        RunString(text.GetBuffer());
    }
    for (u32 j = 0; j < package->GetConstantCount(); ++j)
    {
        const NativePluginConstant *record = package->GetConstantAt(j);
        if (!record)
            continue;
        pluginConstants.Add(record);
        if (!record->name)
            continue;
        // Type 1 is a number and type 2 a text; any other type stores nil. A null string still
        // sets the field here, unlike a script package's null text, which becomes nil.
        FieldStore store = {name, record->name, FieldStore::kNil, 0.0f, nullptr, nullptr};
        if (record->type == 1)
        {
            store.kind = FieldStore::kNumber;
            store.number = record->numberValue;
        }
        else if (record->type == 2)
        {
            store.kind = FieldStore::kText;
            store.text = record->stringValue ? record->stringValue : "";
        }
        RunProtected(StoreFieldJob, &store, 0);
    }
}
