// HashTable and SortedHashTable operations, one instantiation per key, value and category.
#pragma once

// A key that cannot be stored is refused. The key goes in first; when the value cannot
// follow, the key is taken out again so the arrays stay in step. The arrays copy their item
// before releasing an old block, so a value read from this very table is safe to pass.
template <typename K, typename V, u32 category>
bool HashTable<K, V, category>::InsertEntry(u32 index, const K &key, const V &value)
{
    if (!IsStorableKey(key) || !keys.InsertAt(index, key))
        return false;
    if (!values.InsertAt(index, value))
    {
        keys.RemoveAt(index);
        return false;
    }
    return true;
}

template <typename K, typename V, u32 category>
bool HashTable<K, V, category>::Add(const K &key, const V &value)
{
    u32 index;
    if (Find(key, index))
        return false;
    return InsertEntry(keys.count, key, value);
}

template <typename K, typename V, u32 category> bool HashTable<K, V, category>::AddKey(const K &key)
{
    u32 index;
    if (Find(key, index))
        return false;
    return InsertEntry(keys.count, key, V());
}

template <typename K, typename V, u32 category> void HashTable<K, V, category>::Remove(const K &key)
{
    u32 index;
    if (Find(key, index))
        RemoveAt(index);
}

template <typename K, typename V, u32 category> void HashTable<K, V, category>::RemoveAt(u32 index)
{
    keys.RemoveAt(index);
    values.RemoveAt(index);
}

template <typename K, typename V, u32 category> void HashTable<K, V, category>::Clear(bool freeMemory)
{
    keys.Clear(freeMemory);
    values.Clear(freeMemory);
}

template <typename K, typename V, u32 category> bool HashTable<K, V, category>::Copy(const HashTable &other)
{
    if (&other == this)
        return true;
    // Array::Copy leaves out items it cannot append, which would put keys and values out
    // of step; with both blocks large enough up front it allocates nothing.
    const u32 count = other.keys.count;
    if (count > keys.capacity && !keys.Grow(count - keys.capacity))
        return false;
    if (count > values.capacity && !values.Grow(count - values.capacity))
        return false;
    keys.Copy(other.keys);
    values.Copy(other.values);
    return true;
}

template <typename K, typename V, u32 category>
bool HashTable<K, V, category>::Find(const K &key, u32 &index) const
{
    for (u32 i = 0; i < keys.count; ++i)
    {
        if (HashTableKey<K>::Compare(key, keys.items[i]) == 0)
        {
            index = i;
            return true;
        }
    }
    return false;
}

template <typename K, typename V, u32 category> V *HashTable<K, V, category>::FindValue(const K &key)
{
    u32 index;
    return Find(key, index) ? values.items + index : nullptr;
}

template <typename K, typename V, u32 category>
bool HashTable<K, V, category>::SetValue(const K &key, const V &value)
{
    u32 index;
    if (!Find(key, index))
        return false;
    values.items[index] = value;
    return true;
}

template <typename K, typename V, u32 category>
bool SortedHashTable<K, V, category>::Find(const K &key, u32 &index) const
{
    return Search([&key](const K &stored) { return HashTableKey<K>::Compare(key, stored); }, index);
}

template <typename K, typename V, u32 category>
bool SortedHashTable<K, V, category>::FindText(const char *text, u32 &index) const
{
    const size_t count = text ? std::strlen(text) : 0;
    // No stored key is as long as 2^32 - 1 characters.
    if (count >= 0xFFFFFFFFu)
        return false;
    typename HashTableKey<K>::Probe probe;
    HashTableKey<K>::MakeProbe(probe, text, count ? u32(count) + 1 : 0);
    return Search([&probe](const K &stored) { return HashTableKey<K>::CompareProbe(probe, stored); }, index);
}

template <typename K, typename V, u32 category>
template <typename Compare>
bool SortedHashTable<K, V, category>::Search(Compare compare, u32 &index) const
{
    u32 lo = 0;
    u32 hi = keys.count;
    if (hi == 0)
        return false;
    while (hi != lo + 1)
    {
        const u32 mid = lo + (hi - lo) / 2;
        const int order = compare(keys.items[mid]);
        if (order == 0)
        {
            index = mid;
            return true;
        }
        if (order > 0)
            lo = mid;
        else
            hi = mid;
    }
    if (compare(keys.items[lo]) != 0)
        return false;
    index = lo;
    return true;
}

template <typename K, typename V, u32 category>
bool SortedHashTable<K, V, category>::FindInsertIndex(const K &key, u32 &index) const
{
    const u32 count = keys.count;
    if (count == 0)
    {
        index = 0;
        return true;
    }
    // Keys mostly arrive in order: test both ends before bisecting.
    if (count >= 2)
    {
        if (HashTableKey<K>::Compare(key, keys.items[0]) < 0)
        {
            index = 0;
            return true;
        }
        if (HashTableKey<K>::Compare(key, keys.items[count - 1]) > 0)
        {
            index = count;
            return true;
        }
    }
    u32 lo = 0;
    u32 hi = count;
    while (hi != lo + 1)
    {
        const u32 mid = lo + (hi - lo) / 2;
        if (HashTableKey<K>::Compare(key, keys.items[mid]) >= 0)
            lo = mid;
        else
            hi = mid;
    }
    const int order = HashTableKey<K>::Compare(key, keys.items[lo]);
    if (order == 0)
        return false;
    index = order > 0 ? lo + 1 : lo;
    return true;
}

template <typename K, typename V, u32 category>
bool SortedHashTable<K, V, category>::Add(const K &key, const V &value)
{
    u32 index;
    if (!FindInsertIndex(key, index))
        return false;
    return this->InsertEntry(index, key, value);
}

template <typename K, typename V, u32 category> bool SortedHashTable<K, V, category>::AddKey(const K &key)
{
    u32 index;
    if (!FindInsertIndex(key, index))
        return false;
    return this->InsertEntry(index, key, V());
}
