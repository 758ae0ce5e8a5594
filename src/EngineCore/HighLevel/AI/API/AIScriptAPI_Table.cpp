// The script package "table": ordered arrays of script values, reached through handles of
// kind 8 on the item array of a table variable or of a table made for one AI call. Values
// are stored and pushed by the rules every package follows; indices count from 0.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Random.h"

using namespace AIScriptAPI;
using namespace AIScriptTable;

namespace AIScriptTable
{
void SwapItems(Table &table, u32 a, u32 b)
{
    alignas(AIVariable) u8 bytes[sizeof(AIVariable)];
    std::memcpy(bytes, static_cast<void *>(&table.items[a]), sizeof(AIVariable));
    std::memcpy(static_cast<void *>(&table.items[a]), &table.items[b], sizeof(AIVariable));
    std::memcpy(static_cast<void *>(&table.items[b]), bytes, sizeof(AIVariable));
}

void Swap(Table &table, u32 a, u32 b)
{
    if (a < table.count && b < table.count && a != b)
        SwapItems(table, a, b);
}

void Reverse(Table &table)
{
    const u32 count = table.count;
    for (u32 i = 0; i < count / 2; ++i)
        SwapItems(table, i, count - 1 - i);
}

void Shuffle(Table &table)
{
    const u32 count = table.count;
    for (u32 i = 0; i < count; ++i)
    {
        u32 j = ToUnsigned((f32(count) - 0.000001f) * Random::NextFloat());
        // Above 2^24 items the float count rounds up, and a draw of 1 would give the count.
        if (j >= count)
            j = count - 1;
        if (j != i)
            SwapItems(table, i, j);
    }
}

bool Reserve(Table &table, u32 extra)
{
    const u64 needed = u64(table.count) + extra;
    if (needed <= table.capacity)
        return true;
    return needed <= 0xFFFFFFFFu && table.SetCapacity(u32(needed));
}

void Copy(Table &target, const Table &source)
{
    if (&target == &source)
        return;
    Table built;
    built.Copy(source);
    target.Swap(built);
}

namespace
{
bool IsEmptyReference(const AIVariable &value)
{
    return value.type == AIVariable::kTypeObject && !value.GetObject();
}

bool ItemEquals(const Probe &probe, const AIVariable &value)
{
    switch (probe.kind)
    {
    case Probe::kEmptyReference:
        return IsEmptyReference(value);
    case Probe::kBoolean:
        return value.type == AIVariable::kTypeBoolean && (value.boolean != 0) == probe.boolean;
    case Probe::kNumber:
        return value.type == AIVariable::kTypeNumber && value.number == probe.number;
    case Probe::kString:
    {
        if (value.type != AIVariable::kTypeString)
            return false;
        const u32 stored = value.stringLength > 1 ? value.stringLength - 1 : 0;
        return stored == probe.length &&
               (probe.length == 0 || std::memcmp(value.stringBuffer, probe.text, probe.length) == 0);
    }
    case Probe::kObject:
        return value.type == AIVariable::kTypeObject && value.GetObject() == probe.object;
    default:
        return false;
    }
}
} // namespace

bool Contains(const Table &table, const Probe &probe)
{
    for (u32 i = 0; i < table.count; ++i)
    {
        if (ItemEquals(probe, table.items[i]))
            return true;
    }
    return false;
}

u32 NewInstance()
{
    AIEngine *engine = GetEngine();
    Table *table = engine ? QEL_NEW(Table, kMemAI) : nullptr;
    if (!table)
        return AIEngine::kInvalidHandle;
    const u32 handle = engine->CreateContainerHandle(kAIHandleTable, table, true, AIContainerPlace());
    if (handle == AIEngine::kInvalidHandle)
        QEL_DELETE(table);
    return handle;
}
} // namespace AIScriptTable

namespace
{
// The VM lets a C function hold 2048 values on its stack: a range is cut below that.
const u32 kMaxRangeValues = 2000;

// A table argument: a handle of kind 8 only, so no other handle is read as a table.
Table *TableArgument(lua_State *L, int index)
{
    return static_cast<Table *>(ResolveHandle(L, index, kAIHandleTable));
}

// A table argument with where it lies, for the functions that push its items or change it.
Table *TableArgument(lua_State *L, int index, AIContainerPlace &place)
{
    return static_cast<Table *>(ResolveContainerHandle(L, index, kAIHandleTable, place));
}

// The index argument at `index` when it names an item.
bool ItemArgument(lua_State *L, int index, const Table *table, u32 &item)
{
    item = GetUnsignedArgument(L, index);
    return table && item < table->count;
}

// The item as a value of the table at `place`.
int PushItem(lua_State *L, const Table *table, const AIContainerPlace &place, u32 item)
{
    if (!table || item >= table->count)
        return PushNil(L);
    PushVariable(L, table->items[item], place);
    return 1;
}

// table.isEmpty (hTable) -> bYes; true for a bad handle.
int IsEmpty(lua_State *L)
{
    const Table *table = TableArgument(L, 1);
    return PushBoolean(L, !table || table->count == 0);
}

int GetSize(lua_State *L)
{
    const Table *table = TableArgument(L, 1);
    return PushNumber(L, table ? f32(table->count) : 0.0f);
}

int GetAt(lua_State *L)
{
    AIContainerPlace place;
    const Table *table = TableArgument(L, 1, place);
    return PushItem(L, table, place, GetUnsignedArgument(L, 2));
}

int GetLast(lua_State *L)
{
    AIContainerPlace place;
    const Table *table = TableArgument(L, 1, place);
    return PushItem(L, table, place, table && table->count ? table->count - 1 : 0);
}

int GetFirst(lua_State *L)
{
    AIContainerPlace place;
    const Table *table = TableArgument(L, 1, place);
    return PushItem(L, table, place, 0);
}

// table.setAt (hTable, nIndex, vValue): an existing item only.
int SetAt(lua_State *L)
{
    AIContainerPlace place;
    Table *table = TableArgument(L, 1, place);
    u32 item;
    if (ItemArgument(L, 2, table, item))
        AIScriptStore::SetItem(place, table, kAIHandleTable, table->items[item], LuaOfferedValue(L, 3),
                               "table.setAt");
    return 0;
}

// table.empty (hTable): the items go, the capacity stays.
int Empty(lua_State *L)
{
    AIContainerPlace place;
    if (Table *table = TableArgument(L, 1, place))
        AIScriptStore::Empty(place, table, kAIHandleTable);
    return 0;
}

int Add(lua_State *L)
{
    AIContainerPlace place;
    if (Table *table = TableArgument(L, 1, place))
        AIScriptStore::InsertItem(place, *table, table->count, LuaOfferedValue(L, 2), "table.add");
    return 0;
}

// Removes the item at `index` of the table argument, when it exists: at the index argument
// at 2, or the last or first item.
enum RemovedItem
{
    kRemoveAtArgument,
    kRemoveLast,
    kRemoveFirst,
};
template <RemovedItem which> int Remove(lua_State *L)
{
    AIContainerPlace place;
    Table *table = TableArgument(L, 1, place);
    if (!table || table->count == 0)
        return 0;
    const u32 item = which == kRemoveAtArgument ? GetUnsignedArgument(L, 2)
                     : which == kRemoveLast     ? table->count - 1
                                                : 0;
    if (item < table->count)
        AIScriptStore::RemoveItem(place, table, kAIHandleTable, item);
    return 0;
}

// table.insertAt (hTable, nIndex, vValue): before item nIndex, or at the end when nIndex is
// the count.
int InsertAt(lua_State *L)
{
    AIContainerPlace place;
    if (Table *table = TableArgument(L, 1, place))
        AIScriptStore::InsertItem(place, *table, GetUnsignedArgument(L, 2), LuaOfferedValue(L, 3),
                                  "table.insertAt");
    return 0;
}

// The contains probe of the script value at `index`, by its class.
Probe ProbeArgument(lua_State *L, int index)
{
    Probe probe;
    switch (GetArgumentType(L, index))
    {
    case kArgumentNil:
        probe.kind = Probe::kEmptyReference;
        break;
    case kArgumentBoolean:
        probe.kind = Probe::kBoolean;
        probe.boolean = lua_toboolean(L, index) != 0;
        break;
    case kArgumentNumber:
        probe.kind = Probe::kNumber;
        probe.number = lua_tonumber(L, index);
        break;
    case kArgumentString:
        probe.kind = Probe::kString;
        probe.text = lua_tostring(L, index);
        probe.length = lua_strlen(L, index);
        break;
    case kArgumentHandle:
        // An object handle matches references to its object; any other handle matches the
        // references whose object is gone.
        probe.object = static_cast<const Object *>(ResolveHandle(L, index, kAIHandleObject));
        probe.kind = probe.object ? Probe::kObject : Probe::kEmptyReference;
        break;
    default:
        break;
    }
    return probe;
}

int Contains(lua_State *L)
{
    const Table *table = TableArgument(L, 1);
    return PushBoolean(L, table && AIScriptTable::Contains(*table, ProbeArgument(L, 2)));
}

// table.shuffle (hTable), table.reverse (hTable)
template <void (*reorder)(Table &)> int Reorder(lua_State *L)
{
    AIContainerPlace place;
    if (Table *table = TableArgument(L, 1, place))
        AIScriptStore::Reorder(place, *table, reorder);
    return 0;
}

int Swap(lua_State *L)
{
    AIContainerPlace place;
    if (Table *table = TableArgument(L, 1, place))
    {
        AIScriptStore::Change change(place.handle, table, kAIHandleTable);
        AIScriptTable::Swap(*table, GetUnsignedArgument(L, 2), GetUnsignedArgument(L, 3));
        change.Done();
    }
    return 0;
}

// table.reserve (hTable, nCount) -> bOK: room for nCount more items, in a block of exactly
// the items needed; false, changing nothing, when that block cannot be had.
int Reserve(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    if (!table)
        return PushBoolean(L, false);
    return PushBoolean(L, AIScriptTable::Reserve(*table, GetUnsignedArgument(L, 2)));
}

// table.getRangeAt (hTable, nIndex, nCount) -> ...: the items that exist, as many values.
int GetRangeAt(lua_State *L)
{
    AIContainerPlace place;
    const Table *table = TableArgument(L, 1, place);
    u32 first;
    if (!ItemArgument(L, 2, table, first))
        return 0;
    u32 count = GetUnsignedArgument(L, 3);
    if (count > table->count - first)
        count = table->count - first;
    if (count > kMaxRangeValues)
        count = kMaxRangeValues;
    if (count == 0 || !lua_checkstack(L, int(count)))
        return 0;
    for (u32 i = 0; i < count; ++i)
        PushVariable(L, table->items[first + i], place);
    return int(count);
}

// table.setRangeAt (hTable, nIndex, ...): never beyond the last item.
int SetRangeAt(lua_State *L)
{
    AIContainerPlace place;
    Table *table = TableArgument(L, 1, place);
    u32 first;
    if (!ItemArgument(L, 2, table, first))
        return 0;
    const int last = lua_gettop(L);
    for (int index = 3; index <= last && first < table->count; ++index, ++first)
        AIScriptStore::SetItem(place, table, kAIHandleTable, table->items[first], LuaOfferedValue(L, index),
                               "table.setRangeAt");
    return 0;
}

// table.newInstance ( ) -> hTable; nil when it cannot be made.
int NewInstance(lua_State *L)
{
    const u32 handle = AIScriptTable::NewInstance();
    if (handle == AIEngine::kInvalidHandle)
        return PushNil(L);
    AIEngine::PushHandle(L, handle);
    return 1;
}

// table.copy (hTable, hTableToCopy): the first table becomes a deep copy of the second.
int Copy(lua_State *L)
{
    AIContainerPlace place;
    if (Table *target = TableArgument(L, 1, place))
        AIScriptStore::CopyFrom(place, target, kAIHandleTable, LuaOfferedValue(L, 2).GetHandleEntry(),
                                "table.copy");
    return 0;
}

const AIFunctionRecord kFunctions[] = {
    {"isEmpty", IsEmpty, "bYes", "hTable", "", 0},
    {"getSize", GetSize, "nSize", "hTable", "", 0},
    {"getAt", GetAt, "vElement", "hTable, nIndex", "", 0},
    {"getLast", GetLast, "vElement", "hTable", "", 0},
    {"getFirst", GetFirst, "vElement", "hTable", "", 0},
    {"setAt", SetAt, "", "hTable, nIndex, vValue", "", 0},
    {"empty", Empty, "", "hTable", "", 0},
    {"add", Add, "", "hTable, vValue", "", 0},
    {"removeAt", Remove<kRemoveAtArgument>, "", "hTable, nIndex", "", 0},
    {"removeLast", Remove<kRemoveLast>, "", "hTable", "", 0},
    {"removeFirst", Remove<kRemoveFirst>, "", "hTable", "", 0},
    {"insertAt", InsertAt, "", "hTable, nIndex, vValue", "", 0},
    {"contains", Contains, "bYes", "hTable, vValue", "", 0},
    {"shuffle", Reorder<AIScriptTable::Shuffle>, "", "hTable", "", 0},
    {"reverse", Reorder<AIScriptTable::Reverse>, "", "hTable", "", 0},
    {"swap", Swap, "", "hTable, nIndex0, nIndex1", "", 0},
    {"reserve", Reserve, "bOK", "hTable, nCount", "", 0},
    {"getRangeAt", GetRangeAt, "...", "hTable, nIndex, nCount", "", 0},
    {"setRangeAt", SetRangeAt, "", "hTable, nIndex, ...", "", 0},
    {"newInstance", NewInstance, "hTable", "", "", 0},
    {"copy", Copy, "", "hTable, hTableToCopy", "", 0},
};

class AIScriptAPI_Table final : public AIScriptPackage
{
  public:
    const char *GetName() const override { return "table"; }
    u32 GetFunctionCount() const override { return sizeof(kFunctions) / sizeof(kFunctions[0]); }
    u32 GetConstantCount() const override { return 0; }
    const AIFunctionRecord *GetFunction(u32 index) const override { return &kFunctions[index]; }
    const AIConstantRecord *GetConstant(u32) const override { return nullptr; }
};

AIScriptAPI_Table package;
} // namespace

AIScriptPackage *AIScriptAPI::GetTablePackage()
{
    return &package;
}
