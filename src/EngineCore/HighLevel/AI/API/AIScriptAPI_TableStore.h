// The changes the table and hashtable packages, and the packages that fill tables, make to a
// table or hash table reached through a handle: each keeps what the containers count of
// their contents true up to the outermost value, and refuses a store that would take that
// value past AIVariable::kMaxItems or kMaxText, or nest it past kMaxNesting.
#pragma once

#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"

namespace AIScriptAPI
{
class OfferedValue;
}

namespace AIScriptStore
{
typedef AIVariable::Content Content;
typedef AIScriptAPI::OfferedValue OfferedValue;

// A change to the container of kind `kind` (kAIHandleTable or kAIHandleHashtable) named by
// `handle`, or held without one (handle 0: it is a value of its own). Opening it counts
// what was appended to it and to the containers that hold it (Table::Settle) and hands
// those counts up; Done hands up what the change itself did. Every change to the
// container between the two goes through the count-keeping operations of Table and
// Hashtable, or through ItemChanged.
class Change
{
  public:
    Change(u32 handle, void *container, u8 kind, u32 settleEnd = 0xFFFFFFFFu);

    // What the container holds, as counted when the change opened.
    const Content &GetBefore() const { return before; }
    // Whether the outermost value may take `added` in place of `removed` (both AsItem
    // figures of one item, or the contents of a container refilled whole): not past
    // kMaxItems or kMaxText, with a warning naming `function` otherwise.
    bool Allows(const Content &added, const Content &removed, const char *function) const;
    // An item of the container counted as `before` now holds `after` (AsItem figures).
    void ItemChanged(const Content &before, const Content &after);
    // Whether `other` is this change's container or one that holds it.
    bool IsWithin(const void *other) const;
    // Counts what was appended to the container since it opened, and hands the change up.
    void Done();

  private:
    AIVariable::Counts *GetCounts() const;

    u32 handle;
    void *container;
    u8 kind;
    Content before;
    Content outermost;
};

// What a script or plug-in value brings into a container as an item (AsItem figures): a
// table or hash table handle what its container holds (counting first what was appended
// to it), a string its bytes.
Content ItemOf(const OfferedValue &value);

// The package operations on a container named by a handle at `place`. Each refuses,
// changing nothing, what would nest too deep or take the outermost value past its bounds,
// with a warning naming `function`.
// The existing item `item` of the container takes `value`.
void SetItem(const AIContainerPlace &place, void *container, u8 kind, AIVariable &item,
             const OfferedValue &value, const char *function);
// A new item takes `value` before item `index` of the table (at the end for the count).
void InsertItem(const AIContainerPlace &place, AIVariable::Table &table, u32 index, const OfferedValue &value,
                const char *function);
// A new entry of `key` takes `value`; a key already present keeps its value.
void AddEntry(const AIContainerPlace &place, AIVariable::Hashtable &map, const char *key,
              const OfferedValue &value, const char *function);
// The container becomes a copy of the one of the same kind `source` names (null: nothing
// happens).
void CopyFrom(const AIContainerPlace &place, void *container, u8 kind, const AIHandleEntry *source,
              const char *function);
// Removes item `index` (nothing past the count), or every item.
void RemoveItem(const AIContainerPlace &place, void *container, u8 kind, u32 index);
void Empty(const AIContainerPlace &place, void *container, u8 kind);
// Reorders the table's items through `reorder`, which neither adds nor removes any.
void Reorder(const AIContainerPlace &place, AIVariable::Table &table, void (*reorder)(AIVariable::Table &));

// What another package appended to `table` from item `first` on stays when the outermost
// value can take it, and is counted; otherwise it is taken out again, with a warning
// naming `function`, and false is returned. The table is found through a handle the
// running call holds on it, and counts as a value of its own without one.
bool KeepAppended(AIVariable::Table &table, u32 first, const char *function);
} // namespace AIScriptStore
