// HashedStringTable: the string-keyed table with a hashed index of its keys. Its entries are
// those of a StringHashTable, in the same order (shorter keys first, then by bytes), and are
// read and iterated the same way; lookups by key or text take constant time instead of a
// search by halves. Owners that change the arrays in place call RebuildIndex afterwards.
#pragma once

#include <cstring>

#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashIndex.h"

template <typename V, u32 category = kMemGeneral>
class HashedStringTable : public SortedHashTable<String, V, category>
{
    using Sorted = SortedHashTable<String, V, category>;

  public:
    using HashTableBase<String, V, category>::keys;
    using HashTableBase<String, V, category>::values;

    HashedStringTable() : index(category) {}
    HashedStringTable &operator=(const HashedStringTable &other)
    {
        this->Copy(other);
        return *this;
    }

    bool Add(const String &key, const V &value) override { return Insert(key, value); }
    bool AddKey(const String &key) override { return Insert(key, V()); }
    void RemoveAt(u32 at) override
    {
        if (at >= keys.count)
            return;
        index.Removed(keys.items[at], at, keys.count);
        Sorted::RemoveAt(at);
    }
    void Clear(bool freeMemory) override
    {
        Sorted::Clear(freeMemory);
        index.Clear(freeMemory);
    }
    bool Copy(const HashTable<String, V, category> &other) override
    {
        if (!Sorted::Copy(other))
            return false;
        RebuildIndex();
        return true;
    }
    bool Find(const String &key, u32 &at) const override
    {
        if (index.IsStale())
            return Sorted::Find(key, at);
        return index.Find(keys.items, key.GetBuffer(), key.GetLength(), at);
    }
    // Find by a text, without building a key (null finds the empty key).
    bool FindText(const char *text, u32 &at) const
    {
        const size_t count = text ? std::strlen(text) : 0;
        if (index.IsStale() || count >= 0xFFFFFFFFu)
            return Sorted::FindText(text, at);
        return index.Find(keys.items, text ? text : "", count ? u32(count) + 1 : 0, at);
    }
    void RebuildIndex() { index.Rebuild(keys.items, keys.count); }

  private:
    bool Insert(const String &key, const V &value)
    {
        u32 at;
        if (!this->FindInsertIndex(key, at) || !this->InsertEntry(at, key, value))
            return false;
        index.Inserted(keys.items, keys.count, at);
        return true;
    }

    StringHashIndex index;
};
