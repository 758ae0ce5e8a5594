// AIHandleTable: the engine objects a game's scripts refer to, by small handle numbers.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

// What an entry points to.
enum AIHandleKind : u8
{
    kAIHandleObject = 2,        // Object
    kAIHandleUser = 3,          // GamePlayer
    kAIHandleScene = 4,         // Scene
    kAIHandleHUDComponent = 5,  // HUDElement
    kAIHandleHUDAction = 6,     // HUDAction
    kAIHandleHUDTimer = 7,      // HUDTimer
    kAIHandleTable = 8,         // AIVariable::Table
    kAIHandleServer = 9,        // an entry of the kernel's server table
    kAIHandleSession = 10,      // a session of a network server
    kAIHandleHashtable = 11,    // AIVariable::Hashtable
    kAIHandleXML = 12,          // XMLObject
    kAIHandleXMLElement = 13,   // XMLNode
    kAIHandleXMLAttribute = 14, // XMLAttribute
    kAIHandlePixelMap = 15,     // GFXPixelMap
    kAIHandleMesh = 16,         // GFXMesh
};

// The low byte of `kind` is an AIHandleKind; kOwned marks an entry whose object the table
// destroys when it is emptied (tables, hash tables and xml documents made by scripts).
struct AIHandleEntry
{
    static constexpr u32 kOwned = 0x100;

    u32 kind;
    void *object;
    // The next handle (1-based, 0 for none) in the chain of the index bucket of the entry's
    // key: its container when it has one, else its object.
    u32 next = 0;
    // What frees the object with itself (an xml element's document); null for none.
    const void *container = nullptr;
    // For a table or hash table: how many of them hold it, itself included (1 for a
    // variable's own container or one a script made), so that a store into it can tell how
    // deep what it stores would nest. 0 for the other kinds.
    u32 level = 0;
    // For a table or hash table held in another: the handle, always a smaller number, on
    // the one that held it when this handle was made (it holds it as long as both
    // resolve); 0 for none. A change through this handle is counted up this chain.
    u32 parent = 0;

    const void *GetKey() const { return container ? container : object; }
};

// Where a table or hash table reached through a handle lies: that handle (0 for none) and
// its level (AIHandleEntry::level; 0 for none).
struct AIContainerPlace
{
    u32 handle = 0;
    u32 level = 0;
};

// Handle h denotes entry h - 1 while 1 <= h <= count; 0 and anything larger denote
// nothing. Handles are never reused within one outermost AI call: two handles may name one
// object. An index by object (buckets of chained entries) lets the owner of something being
// freed clear every entry naming it at the cost of the entries that do, whatever the count.
class AIHandleTable : public Array<AIHandleEntry, kMemAI>
{
  public:
    ~AIHandleTable() { buckets.Clear(true); }

    // Appends an entry and indexes it under its container, or its object without one; its
    // 1-based handle, 0 when memory runs out.
    u32 Append(u32 kind, void *object, const void *container = nullptr, u32 level = 0, u32 parent = 0);
    // A handle whose entry names `object` itself with the kind `kind` (its low byte); 0
    // when none does.
    u32 FindHandle(const void *object, u8 kind) const;
    // Clears the object of every entry whose container is `object` and, with `itself`, of
    // every entry that names `object`, so those handles resolve to nothing from now on.
    // Null and objects no entry names change nothing.
    void Forget(const void *object, bool itself);
    // Removes every entry; the storage stays for the next call.
    void Empty();

    // The entry of `handle` when it exists, null otherwise. The whole value is compared,
    // so no larger number can wrap onto an entry.
    const AIHandleEntry *GetEntry(u64 handle) const
    {
        return handle != 0 && handle <= count ? &items[handle - 1] : nullptr;
    }
    // The handle of an entry of this table.
    u32 GetHandle(const AIHandleEntry *entry) const { return u32(entry - items) + 1; }
    // The object of `handle` when its entry exists and is of `kind`; null otherwise, so a
    // number left over from an earlier call never yields an object of another kind.
    void *Resolve(u64 handle, u8 kind) const
    {
        const AIHandleEntry *entry = GetEntry(handle);
        return entry && (entry->kind & 0xFFu) == kind ? entry->object : nullptr;
    }

  private:
    u32 BucketOf(const void *object) const;
    // Builds the buckets again for at least twice the entry count; false without memory.
    bool Rehash(u32 entryCount);

    // Head handle of each chain (0 empty); a power of two in size, or empty.
    Array<u32, kMemAI> buckets;
};
