// The script package "table": ordered arrays of script values, reached through handles of
// kind 8 on the item array of a table variable or of a table made for one AI call. Values
// are stored and pushed by the rules every package follows; indices count from 0.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"

#include <cstring>

#include "EngineCore/External/Lua/lua.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIScriptPackage.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Random.h"

using namespace AIScriptAPI;

namespace
{
typedef AIVariable::Table Table;

// The VM lets a C function hold 2048 values on its stack: a range is cut below that.
const u32 kMaxRangeValues = 2000;

// A table argument: a handle of kind 8 only, so no other handle is read as a table.
Table *TableArgument(lua_State *L, int index)
{
    return static_cast<Table *>(ResolveHandle(L, index, kAIHandleTable));
}

// The index argument at `index` when it names an item.
bool ItemArgument(lua_State *L, int index, const Table *table, u32 &item)
{
    item = GetUnsignedArgument(L, index);
    return table && item < table->count;
}

// Items move as raw bytes: they stay valid wherever their bytes go.
void SwapItems(Table &table, u32 a, u32 b)
{
    alignas(AIVariable) u8 bytes[sizeof(AIVariable)];
    std::memcpy(bytes, static_cast<void *>(&table.items[a]), sizeof(AIVariable));
    std::memcpy(static_cast<void *>(&table.items[a]), &table.items[b], sizeof(AIVariable));
    std::memcpy(static_cast<void *>(&table.items[b]), bytes, sizeof(AIVariable));
}

int PushItem(lua_State *L, const Table *table, u32 item)
{
    if (!table || item >= table->count)
        return PushNil(L);
    PushVariable(L, table->items[item]);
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
    return PushItem(L, TableArgument(L, 1), GetUnsignedArgument(L, 2));
}

int GetLast(lua_State *L)
{
    const Table *table = TableArgument(L, 1);
    return PushItem(L, table, table && table->count ? table->count - 1 : 0);
}

int GetFirst(lua_State *L)
{
    return PushItem(L, TableArgument(L, 1), 0);
}

// table.setAt (hTable, nIndex, vValue): an existing item only.
int SetAt(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    u32 item;
    if (ItemArgument(L, 2, table, item))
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
    Table *table = TableArgument(L, 1);
    if (!table)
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
    Table *table = TableArgument(L, 1);
    const u32 item = GetUnsignedArgument(L, 2);
    if (table && item <= table->count && table->InsertAt(item, AIVariable()))
        StoreArgument(L, 3, table->items[item]);
    return 0;
}

bool IsEmptyReference(const AIVariable &value)
{
    return value.type == AIVariable::kTypeObject && !value.GetObject();
}

// Whether the item equals the script value at `index` by the value's class.
bool ItemEquals(lua_State *L, int index, const AIVariable &value)
{
    switch (GetArgumentType(L, index))
    {
    case kArgumentNil:
        return IsEmptyReference(value);
    case kArgumentBoolean:
        return value.type == AIVariable::kTypeBoolean &&
               (value.boolean != 0) == (lua_toboolean(L, index) != 0);
    case kArgumentNumber:
        return value.type == AIVariable::kTypeNumber && value.number == lua_tonumber(L, index);
    case kArgumentString:
    {
        if (value.type != AIVariable::kTypeString)
            return false;
        const size_t length = lua_strlen(L, index);
        const u32 stored = value.stringLength > 1 ? value.stringLength - 1 : 0;
        return stored == length &&
               (length == 0 || std::memcmp(value.stringBuffer, lua_tostring(L, index), length) == 0);
    }
    case kArgumentHandle:
    {
        // An object handle matches references to its object; any other handle matches the
        // references whose object is gone.
        const Object *object = static_cast<const Object *>(ResolveHandle(L, index, kAIHandleObject));
        if (!object)
            return IsEmptyReference(value);
        return value.type == AIVariable::kTypeObject && value.GetObject() == object;
    }
    default:
        return false;
    }
}

int Contains(lua_State *L)
{
    const Table *table = TableArgument(L, 1);
    if (!table)
        return PushBoolean(L, false);
    for (u32 i = 0; i < table->count; ++i)
    {
        if (ItemEquals(L, 2, table->items[i]))
            return PushBoolean(L, true);
    }
    return PushBoolean(L, false);
}

// table.shuffle (hTable): each position in turn is exchanged with one drawn from the
// generator math.random uses, the first position included.
int Shuffle(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    if (!table)
        return 0;
    const u32 count = table->count;
    for (u32 i = 0; i < count; ++i)
    {
        u32 j = ToUnsigned((f32(count) - 0.000001f) * Random::NextFloat());
        // Above 2^24 items the float count rounds up, and a draw of 1 would give the count.
        if (j >= count)
            j = count - 1;
        if (j != i)
            SwapItems(*table, i, j);
    }
    return 0;
}

int Reverse(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    if (!table)
        return 0;
    const u32 count = table->count;
    for (u32 i = 0; i < count / 2; ++i)
        SwapItems(*table, i, count - 1 - i);
    return 0;
}

int Swap(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    u32 a, b;
    if (ItemArgument(L, 2, table, a) && ItemArgument(L, 3, table, b) && a != b)
        SwapItems(*table, a, b);
    return 0;
}

// table.reserve (hTable, nCount) -> bOK: room for nCount more items, in a block of exactly
// the items needed; false, changing nothing, when that block cannot be had.
int Reserve(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    if (!table)
        return PushBoolean(L, false);
    const u64 needed = u64(table->count) + GetUnsignedArgument(L, 2);
    if (needed <= table->capacity)
        return PushBoolean(L, true);
    return PushBoolean(L, needed <= 0xFFFFFFFFu && table->SetCapacity(u32(needed)));
}

// table.getRangeAt (hTable, nIndex, nCount) -> ...: the items that exist, as many values.
int GetRangeAt(lua_State *L)
{
    const Table *table = TableArgument(L, 1);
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
        PushVariable(L, table->items[first + i]);
    return int(count);
}

// table.setRangeAt (hTable, nIndex, ...): never beyond the last item.
int SetRangeAt(lua_State *L)
{
    Table *table = TableArgument(L, 1);
    u32 first;
    if (!ItemArgument(L, 2, table, first))
        return 0;
    const int last = lua_gettop(L);
    for (int index = 3; index <= last && first < table->count; ++index, ++first)
        StoreArgument(L, index, table->items[first]);
    return 0;
}

// table.newInstance ( ) -> hTable: an empty table that the handle table owns and frees,
// with its items, when the outermost AI call ends; nil when it cannot be made.
int NewInstance(lua_State *L)
{
    AIEngine *engine = GetEngine();
    Table *table = engine ? QEL_NEW(Table, kMemAI) : nullptr;
    if (!table)
        return PushNil(L);
    const u32 handle = engine->CreateHandle(kAIHandleTable, table, true);
    if (handle == AIEngine::kInvalidHandle)
    {
        QEL_DELETE(table);
        return PushNil(L);
    }
    AIEngine::PushHandle(L, handle);
    return 1;
}

// table.copy (hTable, hTableToCopy): the first table becomes a deep copy of the second. The
// copy is built apart and then takes the target's place, so a table copied onto itself
// keeps its items and a source nested inside the target is read whole before the target's
// old items go. An item that cannot be allocated is left out.
int Copy(lua_State *L)
{
    Table *target = TableArgument(L, 1);
    const Table *source = TableArgument(L, 2);
    if (!target || !source || target == source)
        return 0;
    Table built;
    built.Copy(*source);
    target->Swap(built);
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
