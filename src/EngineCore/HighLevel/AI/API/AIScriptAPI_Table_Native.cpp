// The native callbacks of the table package: each does what its script function of the same
// name does, through the table operations both share. A table argument is a handle of kind 8
// only, as for the script functions; a handle that names no table gives the neutral result
// and changes nothing.
#include <algorithm>
#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"

using namespace AIScriptTable;
using NativeCallback::Arguments;

namespace
{
Table *TableAt(const Arguments &a, u32 index)
{
    return a.Handle<Table>(index, kAIHandleTable);
}

// A table argument with where it lies, for the callbacks that give its items or change it.
Table *TableAt(const Arguments &a, u32 index, AIContainerPlace &place)
{
    return a.Container<Table>(index, kAIHandleTable, place);
}

int TableIsEmpty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Table *table = TableAt(Arguments(count, arguments), 0);
    return NativeCallback::Boolean(results[0], !table || table->count == 0);
}

int TableGetSize(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Table *table = TableAt(Arguments(count, arguments), 0);
    return NativeCallback::Number(results[0], table ? f32(table->count) : 0.0f);
}

// The first item (`last` false) or the last one; nil for an empty table.
template <bool last> int TableGetEnd(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    AIContainerPlace place;
    const Table *table = TableAt(Arguments(count, arguments), 0, place);
    if (!table || table->count == 0)
        return NativeCallback::Nil(results[0]);
    NativeResultFromAIVariable(results[0], table->items[last ? table->count - 1 : 0], place);
    return 1;
}

template <bool last> int TableRemoveEnd(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    AIContainerPlace place;
    Table *table = TableAt(Arguments(count, arguments), 0, place);
    if (table && table->count)
        AIScriptStore::RemoveItem(place, table, kAIHandleTable, last ? table->count - 1 : 0);
    return 0;
}

int TableEmpty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    AIContainerPlace place;
    if (Table *table = TableAt(Arguments(count, arguments), 0, place))
        AIScriptStore::Empty(place, table, kAIHandleTable);
    return 0;
}

template <void (*reorder)(Table &)>
int TableReorder(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    AIContainerPlace place;
    if (Table *table = TableAt(Arguments(count, arguments), 0, place))
        AIScriptStore::Reorder(place, *table, reorder);
    return 0;
}

int TableSwap(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    if (Table *table = TableAt(a, 0, place))
    {
        AIScriptStore::Change change(place.handle, table, kAIHandleTable);
        AIScriptTable::Swap(*table, a.Unsigned(1), a.Unsigned(2));
        change.Done();
    }
    return 0;
}

int TableCopy(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    if (Table *target = TableAt(a, 0, place))
        AIScriptStore::CopyFrom(place, target, kAIHandleTable, NativeOfferedValue(a.At(1)).GetHandleEntry(),
                                "table.copy");
    return 0;
}

// The contains probe of a plug-in value: a number is compared with numbers only and a string
// with strings only; an object handle with references to its object, any other handle as nil.
Probe ProbeOf(const Arguments &a, u32 index)
{
    const QelX::AIVariable &value = a.At(index);
    Probe probe;
    switch (NativeArgumentScriptType(&value, 1))
    {
    case 0:
        probe.kind = Probe::kEmptyReference;
        break;
    case 1:
        probe.kind = Probe::kBoolean;
        probe.boolean = value.booleanValue != 0;
        break;
    case 2:
        probe.kind = Probe::kNumber;
        probe.number = value.numberValue;
        break;
    case 3:
        probe.kind = Probe::kString;
        probe.text = value.stringValue ? value.stringValue : "";
        probe.length = std::strlen(probe.text);
        break;
    case 4:
        probe.object = a.Handle<const Object>(index, kAIHandleObject);
        probe.kind = probe.object ? Probe::kObject : Probe::kEmptyReference;
        break;
    default:
        break;
    }
    return probe;
}

int TableContains(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const Table *table = TableAt(a, 0);
    return NativeCallback::Boolean(results[0], table && AIScriptTable::Contains(*table, ProbeOf(a, 1)));
}

// The element at the index argument, null past the count or without a table.
AIVariable *ElementAt(const Arguments &a, Table *table, u32 index)
{
    const u32 item = a.Unsigned(index);
    return table && item < table->count ? &table->items[item] : nullptr;
}

int TableGetAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    const AIVariable *element = ElementAt(a, TableAt(a, 0, place), 1);
    if (!element)
        return NativeCallback::Nil(results[0]);
    NativeResultFromAIVariable(results[0], *element, place);
    return 1;
}

// As many results as elements from nStart, at most nCount and never past the end; the end
// is nStart plus the smaller of nCount and count - nStart, so the sum cannot wrap.
int TableGetRangeAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    const Table *table = TableAt(a, 0, place);
    const u32 first = a.Unsigned(1);
    if (!table || first >= table->count)
        return 0;
    const u32 taken = std::min(a.Unsigned(2), table->count - first);
    for (u32 i = 0; i < taken; ++i)
        NativeResultFromAIVariable(results[i], table->items[first + i], place);
    return int(taken);
}

int TableSetAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    Table *table = TableAt(a, 0, place);
    if (AIVariable *element = ElementAt(a, table, 1))
        AIScriptStore::SetItem(place, table, kAIHandleTable, *element, NativeOfferedValue(a.At(2)),
                               "table.setAt");
    return 0;
}

// The values from argument 2 on stored from nStart; those that would fall past the end are
// ignored and the table never grows.
int TableSetRangeAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    Table *table = TableAt(a, 0, place);
    const u32 first = a.Unsigned(1);
    if (!table || first >= table->count || a.GetCount() <= 2)
        return 0;
    const u32 stored = std::min(table->count - first, a.GetCount() - 2);
    for (u32 i = 0; i < stored; ++i)
        AIScriptStore::SetItem(place, table, kAIHandleTable, table->items[first + i],
                               NativeOfferedValue(a.At(2 + i)), "table.setRangeAt");
    return 0;
}

// A nil element appended, then the value stored into it; a table that cannot grow stays.
int TableAdd(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    if (Table *table = TableAt(a, 0, place))
        AIScriptStore::InsertItem(place, *table, table->count, NativeOfferedValue(a.At(1)), "table.add");
    return 0;
}

// Before element nIndex, or at the end when nIndex is the count.
int TableInsertAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    if (Table *table = TableAt(a, 0, place))
        AIScriptStore::InsertItem(place, *table, a.Unsigned(1), NativeOfferedValue(a.At(2)),
                                  "table.insertAt");
    return 0;
}

int TableRemoveAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    AIContainerPlace place;
    Table *table = TableAt(a, 0, place);
    if (ElementAt(a, table, 1))
        AIScriptStore::RemoveItem(place, table, kAIHandleTable, a.Unsigned(1));
    return 0;
}

int TableReserve(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    Table *table = TableAt(a, 0);
    return NativeCallback::Boolean(results[0], table && AIScriptTable::Reserve(*table, a.Unsigned(1)));
}

int TableNewInstance(int, const QelX::AIVariable *, QelX::AIVariable *results)
{
    return NativeCallback::HandleNumber(results[0], AIScriptTable::NewInstance());
}

const NativeCallback::Registration kTableRegistrations[] = {
    {kNativeAPI_table_isEmpty, TableIsEmpty},
    {kNativeAPI_table_getSize, TableGetSize},
    {kNativeAPI_table_getLast, TableGetEnd<true>},
    {kNativeAPI_table_getFirst, TableGetEnd<false>},
    {kNativeAPI_table_empty, TableEmpty},
    {kNativeAPI_table_removeLast, TableRemoveEnd<true>},
    {kNativeAPI_table_removeFirst, TableRemoveEnd<false>},
    {kNativeAPI_table_contains, TableContains},
    {kNativeAPI_table_shuffle, TableReorder<Shuffle>},
    {kNativeAPI_table_reverse, TableReorder<Reverse>},
    {kNativeAPI_table_swap, TableSwap},
    {kNativeAPI_table_newInstance, TableNewInstance},
    {kNativeAPI_table_copy, TableCopy},
    {kNativeAPI_table_getAt, TableGetAt},
    {kNativeAPI_table_getRangeAt, TableGetRangeAt},
    {kNativeAPI_table_setAt, TableSetAt},
    {kNativeAPI_table_setRangeAt, TableSetRangeAt},
    {kNativeAPI_table_add, TableAdd},
    {kNativeAPI_table_insertAt, TableInsertAt},
    {kNativeAPI_table_removeAt, TableRemoveAt},
    {kNativeAPI_table_reserve, TableReserve},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetTableRegistrations()
{
    return {kTableRegistrations, sizeof(kTableRegistrations) / sizeof(kTableRegistrations[0])};
}
