// Reading a terrain record's entries into a sorted table: appended as stored, then put into
// key order with one sort, so that a long list loads in n log n rather than with an
// insertion per entry.
#pragma once

#include <algorithm>

#include "EngineCore/LowLevel/Core/HashTable.h"

// Room for `count` more entries in both arrays at once: past 1024 entries they would
// otherwise grow 1024 at a time, copying every entry each time. False when it cannot be had.
template <typename V, u32 category> bool ReserveEntries(SortedHashTable<u32, V, category> &table, u32 count)
{
    const u32 room = table.keys.count + count;
    return room >= count && (room <= table.keys.capacity || table.keys.SetCapacity(room)) &&
           (room <= table.values.capacity || table.values.SetCapacity(room));
}

// Appends the key with an empty value, out of key order, keys and values in step; the
// entry's position, kNoIndex (and nothing added) when memory runs out.
template <typename V, u32 category> u32 AppendEntry(SortedHashTable<u32, V, category> &table, u32 key)
{
    const u32 at = table.values.AddEmpty(true);
    if (at == kNoIndex)
        return kNoIndex;
    if (table.keys.Add(key) == kNoIndex)
    {
        table.values.RemoveAt(at);
        return kNoIndex;
    }
    return at;
}

// The table's entries before `first` are in key order, each key once; the entries from
// `first` on were appended as a record stores them. All are put in key order. A key met
// again keeps its earliest entry: `merge(kept value, later value)` sees the later value
// before it goes, and `dropped[i]` (when given) tells whether appended entry first + i went.
// Values change places through their Swap. False when memory for the sort runs out: the
// appended entries are then removed and the earlier ones stay as they were.
template <typename V, u32 category, typename Merge>
bool SortAppendedEntries(SortedHashTable<u32, V, category> &table, u32 first, Merge merge, u8 *dropped)
{
    const u32 count = table.keys.count;
    if (first >= count)
        return true;
    // Each entry as its key above its position: equal keys keep their order.
    Array<u64, kMemTerrain> order;
    Array<u32, category> keys;
    Array<V, category> values;
    if (!order.SetCapacity(count) || !keys.SetCapacity(count) || !values.SetCapacity(count))
    {
        while (table.keys.count > first)
            table.RemoveAt(table.keys.count - 1);
        return false;
    }
    for (u32 i = 0; i < count; ++i)
        order.Add((u64)table.keys.items[i] << 32 | i);
    std::sort(order.items, order.items + count);
    for (u32 i = 0; dropped && i < count - first; ++i)
        dropped[i] = 0;
    for (u32 k = 0; k < count; ++k)
    {
        const u32 key = (u32)(order.items[k] >> 32);
        const u32 at = (u32)order.items[k];
        // The earlier entries hold each key once, so a repeat is always an appended entry.
        if (keys.count != 0 && keys.items[keys.count - 1] == key)
        {
            merge(values.items[values.count - 1], table.values.items[at]);
            if (dropped)
                dropped[at - first] = 1;
            continue;
        }
        keys.Add(key);
        values.items[values.AddEmpty(true)].Swap(table.values.items[at]);
    }
    table.keys.Swap(keys);
    table.values.Swap(values);
    return true;
}
