// The script package "table": ordered arrays of script values, reached through handles of
// kind 8 on the item array of a table variable or of a table made for one AI call. Values
// are stored and pushed by the rules every package follows; indices count from 0.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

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

bool CanCopy(u32 level, const Table &source, const char *function)
{
    // The target stays at its level and takes the source's items below it.
    return CheckNesting(level ? level - 1 : 0, AIVariable::GetNesting(source), function);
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
    const u32 handle = engine->CreateContainerHandle(kAIHandleTable, table, true, 1);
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

// A table argument with its level (AIHandleEntry::level), for the functions that push its
// items or store values into it.
Table *TableArgument(lua_State *L, int index, u32 &level)
{
    return static_cast<Table *>(ResolveContainerHandle(L, index, kAIHandleTable, level));
}

// The index argument at `index` when it names an item.
bool ItemArgument(lua_State *L, int index, const Table *table, u32 &item)
{
    item = GetUnsignedArgument(L, index);
    return table && item < table->count;
}

// The item as a value of a table at `level`.
int PushItem(lua_State *L, const Table *table, u32 level, u32 item)
{
    if (!table || item >= table->count)
        return PushNil(L);
    PushVariable(L, table->items[item], level);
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
    u32 level = 0;
    const Table *table = TableArgument(L, 1, level);
    return PushItem(L, table, level, GetUnsignedArgument(L, 2));
}

int GetLast(lua_State *L)
{
    u32 level = 0;
    const Table *table = TableArgument(L, 1, level);
    return PushItem(L, table, level, table && table->count ? table->count - 1 : 0);
}

int GetFirst(lua_State *L)
{
    u32 level = 0;
    const Table *table = TableArgument(L, 1, level);
    return PushItem(L, table, level, 0);
}

// table.setAt (hTable, nIndex, vValue): an existing item only.
int SetAt(lua_State *L)
{
    u32 level = 0;
    Table *table = TableArgument(L, 1, level);
    u32 item;
    if (ItemArgument(L, 2, table, item) && CanStoreArgumentAt(L, 3, level, "table.setAt"))
        StoreArgument(L, 3, table->items[item]);
    return 0;
}

// table.empty (hTable): the items go, the capacity stays.
int Empty(lua_State *L)
{
    if (Table *table = TableArgument(L, 1))
        table->Clear(false);
    return 0;
}

// The new item is nil until the value is stored into it; a table that cannot grow stays
// as it was.
int Add(lua_State *L)
{
    u32 level = 0;
    Table *table = TableArgument(L, 1, level);
    if (!table || !CanStoreArgumentAt(L, 2, level, "table.add"))
        return 0;
    const u32 item = table->AddEmpty(true);
    if (item != kNoIndex)
        StoreArgument(L, 2, table->items[item]);
    return 0;
}

int RemoveAt(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    u32 item;
    if (ItemArgument(L, 2, table, item))
        table->RemoveAt(item);
    return 0;
}

int RemoveLast(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    if (table && table->count)
        table->RemoveAt(table->count - 1);
    return 0;
}

int RemoveFirst(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    if (table && table->count)
        table->RemoveAt(0);
    return 0;
}

// table.insertAt (hTable, nIndex, vValue): before item nIndex, or at the end when nIndex is
// the count.
int InsertAt(lua_State *L)
{
    u32 level = 0;
    Table *table = TableArgument(L, 1, level);
    const u32 item = GetUnsignedArgument(L, 2);
    if (table && item <= table->count && CanStoreArgumentAt(L, 3, level, "table.insertAt") &&
        table->InsertAt(item, AIVariable()))
        StoreArgument(L, 3, table->items[item]);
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

// table.shuffle (hTable)
int Shuffle(lua_State *L)
{
    if (Table *table = TableArgument(L, 1))
        AIScriptTable::Shuffle(*table);
    return 0;
}

int Reverse(lua_State *L)
{
    if (Table *table = TableArgument(L, 1))
        AIScriptTable::Reverse(*table);
    return 0;
}

int Swap(lua_State *L)
{
    if (Table *table = TableArgument(L, 1))
        AIScriptTable::Swap(*table, GetUnsignedArgument(L, 2), GetUnsignedArgument(L, 3));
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
    u32 level = 0;
    const Table *table = TableArgument(L, 1, level);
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
        PushVariable(L, table->items[first + i], level);
    return int(count);
}

// table.setRangeAt (hTable, nIndex, ...): never beyond the last item.
int SetRangeAt(lua_State *L)
{
    u32 level = 0;
    Table *table = TableArgument(L, 1, level);
    u32 first;
    if (!ItemArgument(L, 2, table, first))
        return 0;
    const int last = lua_gettop(L);
    for (int index = 3; index <= last && first < table->count; ++index, ++first)
    {
        if (CanStoreArgumentAt(L, index, level, "table.setRangeAt"))
            StoreArgument(L, index, table->items[first]);
    }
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
    u32 level = 0;
    Table *target = TableArgument(L, 1, level);
    const Table *source = TableArgument(L, 2);
    if (target && source && AIScriptTable::CanCopy(level, *source, "table.copy"))
        AIScriptTable::Copy(*target, *source);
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
    {"removeAt", RemoveAt, "", "hTable, nIndex", "", 0},
    {"removeLast", RemoveLast, "", "hTable", "", 0},
    {"removeFirst", RemoveFirst, "", "hTable", "", 0},
    {"insertAt", InsertAt, "", "hTable, nIndex, vValue", "", 0},
    {"contains", Contains, "bYes", "hTable, vValue", "", 0},
    {"shuffle", Shuffle, "", "hTable", "", 0},
    {"reverse", Reverse, "", "hTable", "", 0},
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
