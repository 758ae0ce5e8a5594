// IndexedHashTable: a HashTable of u32 keys that finds, adds and removes a key in constant
// or logarithmic time, for tables that keep their insertion order and may grow large (the
// users of a game, the peers' users of the multiplayer connections).
#pragma once

#include "EngineCore/LowLevel/Core/HashSlots.h"
#include "EngineCore/LowLevel/Core/HashTable.h"

// A map of u32 keys to u64 values, one key and its value a slot in a block of HashSlots.
// Every u32 may be a key.
class U32KeyIndex
{
  public:
    explicit U32KeyIndex(u32 category) : slots(category) {}
    U32KeyIndex(const U32KeyIndex &) = delete;
    U32KeyIndex &operator=(const U32KeyIndex &) = delete;

    // True with `value` set when `key` is held.
    bool Find(u32 key, u64 &value) const
    {
        const Slot *slot = slots.Find(key);
        if (!slot)
            return false;
        value = slot->value;
        return true;
    }
    // False, with nothing changed, when `key` is held already or the slots cannot grow.
    bool Add(u32 key, u64 value);
    // False when `key` was not held.
    bool Remove(u32 key) { return slots.Remove(key); }
    // Makes room for `count` keys in all; false when memory runs out (nothing changed).
    bool Reserve(u32 count) { return slots.Reserve(count); }
    // `freeMemory` also gives the slots back.
    void Clear(bool freeMemory) { slots.Clear(freeMemory); }
    u32 GetCount() const { return slots.GetCount(); }

  private:
    struct Slot
    {
        u64 value;
        u32 key;
        u32 used;

        bool IsUsed() const { return used != 0; }
        void Take(u32 held)
        {
            key = held;
            used = 1;
        }
        void Free() { used = 0; }
    };

    HashSlots<Slot> slots;
};

// The entries keep the order they were added in, as HashTable's do. Each entry gets a
// stamp from a counter that only rises, so the stamps rise along the table: a key's stamp
// comes from the index and its position from a bisection of the stamps. Removing an entry
// still moves the ones after it down (a memory move), as in every HashTable.
template <typename V, u32 category = kMemGeneral> class IndexedHashTable : public HashTable<u32, V, category>
{
  public:
    using HashTableBase<u32, V, category>::keys;
    using HashTableBase<u32, V, category>::values;

    IndexedHashTable() : index(category) {}
    IndexedHashTable &operator=(const IndexedHashTable &other)
    {
        Copy(other);
        return *this;
    }

    bool Add(const u32 &key, const V &value) override;
    bool AddKey(const u32 &key) override { return Add(key, V()); }
    void RemoveAt(u32 position) override;
    void Clear(bool freeMemory) override;
    bool Copy(const HashTable<u32, V, category> &other) override;
    bool Find(const u32 &key, u32 &position) const override;
    // Removes every entry whose byte of `flags` (one per entry) is not 0, in one pass; the
    // others keep their order. The index forgets the keys removed, or is built anew from
    // the entries that stay when they are fewer: many entries leave at the cost of a walk
    // of the table, not of a removal each.
    void RemoveFlagged(const u8 *flags);

  private:
    // Indexes the entries anew, after their arrays were filled wholesale; false when memory
    // runs out (the table is then emptied).
    bool Reindex();

    Array<u64, category> stamps;
    U32KeyIndex index;
    u64 nextStamp = 0;
};

template <typename V, u32 category> bool IndexedHashTable<V, category>::Add(const u32 &key, const V &value)
{
    u64 stamp;
    if (index.Find(key, stamp) || !index.Reserve(index.GetCount() + 1))
        return false;
    if (stamps.Add(nextStamp) == kNoIndex)
        return false;
    if (!this->InsertEntry(keys.count, key, value))
    {
        stamps.RemoveAt(stamps.count - 1);
        return false;
    }
    index.Add(key, nextStamp++);
    return true;
}

template <typename V, u32 category> void IndexedHashTable<V, category>::RemoveAt(u32 position)
{
    if (position >= keys.count)
        return;
    index.Remove(keys.items[position]);
    stamps.RemoveAt(position);
    HashTable<u32, V, category>::RemoveAt(position);
}

template <typename V, u32 category> void IndexedHashTable<V, category>::RemoveFlagged(const u8 *flags)
{
    u32 removed = 0;
    for (u32 i = 0; i < keys.count; ++i)
        removed += flags[i] ? 1 : 0;
    if (removed == 0)
        return;
    const bool rebuild = removed > keys.count - removed;
    for (u32 i = 0; i < keys.count && !rebuild; ++i)
    {
        if (flags[i])
            index.Remove(keys.items[i]);
    }
    keys.RemoveFlagged(flags);
    values.RemoveFlagged(flags);
    stamps.RemoveFlagged(flags);
    // The index never grows here: building it anew cannot fail.
    if (rebuild)
        Reindex();
}

template <typename V, u32 category> void IndexedHashTable<V, category>::Clear(bool freeMemory)
{
    HashTable<u32, V, category>::Clear(freeMemory);
    stamps.Clear(freeMemory);
    index.Clear(freeMemory);
}

template <typename V, u32 category>
bool IndexedHashTable<V, category>::Copy(const HashTable<u32, V, category> &other)
{
    if (&other == this)
        return true;
    return HashTable<u32, V, category>::Copy(other) && Reindex();
}

template <typename V, u32 category> bool IndexedHashTable<V, category>::Reindex()
{
    stamps.Clear(false);
    index.Clear(false);
    if (!index.Reserve(keys.count) ||
        (keys.count > stamps.capacity && !stamps.Grow(keys.count - stamps.capacity)))
    {
        Clear(false);
        return false;
    }
    for (u32 i = 0; i < keys.count; ++i)
    {
        stamps.Add(nextStamp);
        index.Add(keys.items[i], nextStamp++);
    }
    return true;
}

template <typename V, u32 category>
bool IndexedHashTable<V, category>::Find(const u32 &key, u32 &position) const
{
    u64 stamp;
    if (!index.Find(key, stamp))
        return false;
    u32 low = 0;
    u32 high = stamps.count;
    while (low < high)
    {
        const u32 middle = low + (high - low) / 2;
        if (stamps.items[middle] < stamp)
            low = middle + 1;
        else
            high = middle;
    }
    position = low;
    return true;
}
