// CacheEntryTable: the cache manager's entries of one context, by name.
#pragma once

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

class CacheEntry;

// Owns its entries: destroying the table destroys every entry. Reached by name through
// the sorted table and by index in table order. Guarded by the cache manager's lock.
class CacheEntryTable
{
  public:
    CacheEntryTable() = default;
    ~CacheEntryTable();
    CacheEntryTable(const CacheEntryTable &) = delete;
    CacheEntryTable &operator=(const CacheEntryTable &) = delete;

    CacheEntry *Find(const String &name);
    bool Add(CacheEntry *entry);
    // Removes the entry without destroying it.
    void Remove(CacheEntry *entry);
    u32 GetCount() const { return entries.values.count; }
    CacheEntry *GetAt(u32 index) const
    {
        return index < entries.values.count ? entries.values.items[index] : nullptr;
    }

    // The context the table belongs to.
    String name;

  private:
    SortedHashTable<String, CacheEntry *, kMemCache> entries;
};
