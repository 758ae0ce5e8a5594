// Changes to tables and hash tables through handles: the counts of what they hold handed up
// the chain of handles to the outermost value, and the bounds checked against it.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_TableStore.h"

#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/LowLevel/Core/Log.h"

typedef AIVariable::Content Content;

namespace
{
AIVariable::Counts *CountsOf(void *container, u8 kind)
{
    if (kind == kAIHandleTable)
        return static_cast<AIVariable::Table *>(container);
    return static_cast<AIVariable::Hashtable *>(container);
}

void Settle(void *container, u8 kind, u32 end)
{
    if (kind == kAIHandleTable)
        static_cast<AIVariable::Table *>(container)->Settle(end);
}

bool Differ(const Content &a, const Content &b)
{
    return a.items != b.items || a.text != b.text || a.depth != b.depth;
}

bool IsContainerKind(u8 kind)
{
    return kind == kAIHandleTable || kind == kAIHandleHashtable;
}

// Moves to the container that held the one at `handle` when its handle was made; false at
// the outermost. A holder's handle is always made first, so the walk ends.
bool StepToHolder(u32 &handle, void *&container, u8 &kind)
{
    AIEngine *engine = AIScriptAPI::GetEngine();
    const AIHandleEntry *entry = engine && handle ? engine->GetHandles().GetEntry(handle) : nullptr;
    if (!entry || entry->parent == 0 || entry->parent >= handle)
        return false;
    const AIHandleEntry *holder = engine->GetHandles().GetEntry(entry->parent);
    if (!holder || !holder->object || !IsContainerKind(u8(holder->kind & 0xFFu)))
        return false;
    handle = entry->parent;
    container = holder->object;
    kind = u8(holder->kind & 0xFFu);
    return true;
}

// Hands the change of what the container at `handle` holds, from `was` to `now`, to every
// container that holds it, counting on the way what was appended to each; what the
// outermost then holds.
Content HandUp(u32 handle, Content was, Content now)
{
    Content outermost = now;
    void *container = nullptr;
    u8 kind = 0;
    while (StepToHolder(handle, container, kind))
    {
        AIVariable::Counts *counts = CountsOf(container, kind);
        const Content before = counts->GetContent();
        if (Differ(was, now))
            counts->Recount(AIVariable::AsItem(was), AIVariable::AsItem(now));
        Settle(container, kind, 0xFFFFFFFFu);
        was = before;
        now = counts->GetContent();
        outermost = now;
    }
    return outermost;
}

void AddItem(Content &sum, const Content &item)
{
    sum.items += item.items;
    sum.text += item.text;
}

// The container a handle entry names, when it is a table or hash table.
bool ContainerEntry(const AIHandleEntry *entry)
{
    return entry && entry->object && IsContainerKind(u8(entry->kind & 0xFFu));
}

u32 HandleOf(const AIHandleEntry *entry)
{
    return AIScriptAPI::GetEngine()->GetHandles().GetHandle(entry);
}

// What the container of `entry` holds, counting first what was appended to it.
Content ContentOf(const AIHandleEntry *entry)
{
    return AIScriptStore::Change(HandleOf(entry), entry->object, u8(entry->kind & 0xFFu)).GetBefore();
}

// How deep the container of `entry` nests, kept as a bound: exact once the bound would
// pass `room`, and kept from then on.
u32 NestingOf(const AIHandleEntry *entry, u32 bound, u32 room)
{
    if (bound <= room)
        return bound;
    const u8 kind = u8(entry->kind & 0xFFu);
    const u32 exact =
        kind == kAIHandleTable
            ? AIVariable::GetNesting(*static_cast<const AIVariable::Table *>(entry->object), room)
            : AIVariable::GetNesting(*static_cast<const AIVariable::Hashtable *>(entry->object), room);
    if (exact <= room)
        CountsOf(entry->object, kind)->SetDepth(exact);
    return exact;
}

// Whether a value whose containers nest `item.depth` deep may go where `level` containers
// already hold it.
bool NestsWithin(u32 level, const AIScriptStore::OfferedValue &value, const Content &item,
                 const char *function)
{
    const u32 room = level < AIVariable::kMaxNesting ? AIVariable::kMaxNesting - level : 0;
    const AIHandleEntry *entry =
        value.GetType() == AIScriptAPI::kArgumentHandle ? value.GetHandleEntry() : nullptr;
    const u32 nesting = ContainerEntry(entry) ? NestingOf(entry, item.depth, room) : item.depth;
    return AIScriptAPI::CheckNesting(level, nesting, function);
}
} // namespace

namespace AIScriptStore
{
Change::Change(u32 handle, void *container, u8 kind, u32 settleEnd)
    : handle(handle), container(container), kind(kind)
{
    AIVariable::Counts *counts = GetCounts();
    const Content was = counts->GetContent();
    Settle(container, kind, settleEnd);
    before = counts->GetContent();
    outermost = HandUp(handle, was, before);
}

AIVariable::Counts *Change::GetCounts() const
{
    return CountsOf(container, kind);
}

bool Change::Allows(const Content &added, const Content &removed, const char *function) const
{
    const u64 items = outermost.items - (removed.items < outermost.items ? removed.items : outermost.items);
    const u64 text = outermost.text - (removed.text < outermost.text ? removed.text : outermost.text);
    if (items + added.items > AIVariable::kMaxItems)
    {
        Log::WarningF(kLogScripting, "%s : a table value of more than %u items, value not stored", function,
                      AIVariable::kMaxItems);
        return false;
    }
    if (text + added.text > AIVariable::kMaxText)
    {
        Log::WarningF(kLogScripting, "%s : a table value of more than %u MB of text, value not stored",
                      function, u32(AIVariable::kMaxText >> 20));
        return false;
    }
    return true;
}

void Change::ItemChanged(const Content &itemBefore, const Content &itemAfter)
{
    GetCounts()->Recount(itemBefore, itemAfter);
}

bool Change::IsWithin(const void *other) const
{
    u32 at = handle;
    void *object = container;
    u8 objectKind = kind;
    do
    {
        if (object == other)
            return true;
    } while (StepToHolder(at, object, objectKind));
    return false;
}

void Change::Done()
{
    Settle(container, kind, 0xFFFFFFFFu);
    const Content now = GetCounts()->GetContent();
    outermost = HandUp(handle, before, now);
    before = now;
}

Content ItemOf(const OfferedValue &value)
{
    Content item;
    switch (value.GetType())
    {
    case AIScriptAPI::kArgumentString:
    {
        const char *text = nullptr;
        u32 length = 0;
        if (value.GetText(text, length))
            item.text = length;
        break;
    }
    case AIScriptAPI::kArgumentHandle:
    {
        const AIHandleEntry *entry = value.GetHandleEntry();
        if (ContainerEntry(entry))
            item = ContentOf(entry);
        break;
    }
    default:
        break;
    }
    return AIVariable::AsItem(item);
}

void SetItem(const AIContainerPlace &place, void *container, u8 kind, AIVariable &item,
             const OfferedValue &value, const char *function)
{
    const Content added = ItemOf(value);
    if (!NestsWithin(place.level, value, added, function))
        return;
    Change change(place.handle, container, kind);
    const Content removed = AIVariable::AsItem(item.GetContent());
    if (!change.Allows(added, removed, function))
        return;
    AIScriptAPI::StoreOfferedValue(item, value);
    change.ItemChanged(removed, AIVariable::AsItem(item.GetContent()));
    change.Done();
}

namespace
{
// What a value stored into a new item brings: a copy of a container that holds the new item
// takes it along, still nil.
Content NewItemOf(const Change &change, const OfferedValue &value, const Content &added)
{
    const AIHandleEntry *entry =
        value.GetType() == AIScriptAPI::kArgumentHandle ? value.GetHandleEntry() : nullptr;
    Content item = added;
    if (ContainerEntry(entry) && change.IsWithin(entry->object))
        ++item.items;
    return item;
}
} // namespace

void InsertItem(const AIContainerPlace &place, AIVariable::Table &table, u32 index, const OfferedValue &value,
                const char *function)
{
    if (index > table.count)
        return;
    const Content added = ItemOf(value);
    if (!NestsWithin(place.level, value, added, function))
        return;
    Change change(place.handle, &table, kAIHandleTable);
    if (!change.Allows(NewItemOf(change, value, added), Content(), function))
        return;
    // The new item is nil until the value is stored into it; a table that cannot grow stays
    // as it was.
    if (index == table.count ? table.AddEmpty(true) == kNoIndex : !table.InsertAt(index, AIVariable()))
        return;
    table.Settle();
    const Content nil = AIVariable::AsItem(Content());
    AIScriptAPI::StoreOfferedValue(table.items[index], value);
    change.ItemChanged(nil, AIVariable::AsItem(table.items[index].GetContent()));
    change.Done();
}

void AddEntry(const AIContainerPlace &place, AIVariable::Hashtable &map, const char *key,
              const OfferedValue &value, const char *function)
{
    const Content added = ItemOf(value);
    if (!NestsWithin(place.level, value, added, function))
        return;
    Change change(place.handle, &map, kAIHandleHashtable);
    // The key's bytes count too.
    Content entry = NewItemOf(change, value, added);
    entry.text += key ? std::strlen(key) : 0;
    if (!change.Allows(entry, Content(), function))
        return;
    if (AIVariable *stored = AIScriptHashTable::AddKey(map, key, function))
    {
        AIScriptAPI::StoreOfferedValue(*stored, value);
        change.ItemChanged(AIVariable::AsItem(Content()), AIVariable::AsItem(stored->GetContent()));
    }
    change.Done();
}

void CopyFrom(const AIContainerPlace &place, void *container, u8 kind, const AIHandleEntry *source,
              const char *function)
{
    if (!ContainerEntry(source) || u8(source->kind & 0xFFu) != kind)
        return;
    const Content added = ContentOf(source);
    // The target stays at its level and takes the source's items below it.
    const u32 level = place.level ? place.level - 1 : 0;
    const u32 room = level < AIVariable::kMaxNesting ? AIVariable::kMaxNesting - level : 0;
    if (!AIScriptAPI::CheckNesting(level, NestingOf(source, added.depth, room), function))
        return;
    Change change(place.handle, container, kind);
    if (!change.Allows(added, change.GetBefore(), function))
        return;
    if (kind == kAIHandleTable)
        AIScriptTable::Copy(*static_cast<AIVariable::Table *>(container),
                            *static_cast<const AIVariable::Table *>(source->object));
    else
        AIScriptHashTable::Copy(*static_cast<AIVariable::Hashtable *>(container),
                                *static_cast<const AIVariable::Hashtable *>(source->object));
    change.Done();
}

void RemoveItem(const AIContainerPlace &place, void *container, u8 kind, u32 index)
{
    Change change(place.handle, container, kind);
    if (kind == kAIHandleTable)
        static_cast<AIVariable::Table *>(container)->RemoveAt(index);
    else
        static_cast<AIVariable::Hashtable *>(container)->RemoveAt(index);
    change.Done();
}

void Empty(const AIContainerPlace &place, void *container, u8 kind)
{
    Change change(place.handle, container, kind);
    // The storage stays for the items to come.
    if (kind == kAIHandleTable)
        static_cast<AIVariable::Table *>(container)->Clear(false);
    else
        static_cast<AIVariable::Hashtable *>(container)->Clear(false);
    change.Done();
}

void Reorder(const AIContainerPlace &place, AIVariable::Table &table, void (*reorder)(AIVariable::Table &))
{
    // Counted and appended items must not change places: everything is counted first.
    Change change(place.handle, &table, kAIHandleTable);
    reorder(table);
    change.Done();
}

bool KeepAppended(AIVariable::Table &table, u32 first, const char *function)
{
    AIEngine *engine = AIScriptAPI::GetEngine();
    const u32 handle = engine ? engine->GetHandles().FindHandle(&table, kAIHandleTable) : 0;
    Change change(handle, &table, kAIHandleTable, first);
    Content added;
    for (u32 i = first; i < table.count; ++i)
        AddItem(added, AIVariable::AsItem(table.items[i].GetContent()));
    if (!change.Allows(added, Content(), function))
    {
        while (table.count > first)
            table.RemoveAt(table.count - 1);
        return false;
    }
    change.Done();
    return true;
}
} // namespace AIScriptStore
