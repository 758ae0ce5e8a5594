// CacheEntryTable: look-up, insertion and the destruction of every entry.
#include "ClientCore/Cache/CacheEntryTable.h"

#include "ClientCore/Cache/CacheEntry.h"

// Files entries under their own name and deletes those still held at the end; a removed entry
// passes to the caller.
CacheEntryTable::~CacheEntryTable()
{
    for (u32 i = 0; i < entries.values.count; ++i)
        QEL_DELETE(entries.values.items[i]);
    entries.Clear(true);
    name.Clear();
}

CacheEntry *CacheEntryTable::Find(const String &key)
{
    CacheEntry **found = entries.FindValue(key);
    return found ? *found : nullptr;
}

bool CacheEntryTable::Add(CacheEntry *entry)
{
    // Null is refused before its name is read; after false the caller still owns the entry.
    return entry && entries.Add(entry->name, entry);
}

void CacheEntryTable::Remove(CacheEntry *entry)
{
    // Matches by pointer to get the index RemoveAt needs; an absent entry changes nothing.
    for (u32 i = 0; i < entries.values.count; ++i)
    {
        if (entries.values.items[i] == entry)
        {
            entries.RemoveAt(i);
            return;
        }
    }
}
