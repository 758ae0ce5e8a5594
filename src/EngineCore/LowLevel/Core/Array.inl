// Array: the growth rule and the operations too large to expand at every call site.
#pragma once

#define QEL_ARRAY_SOURCE "src/EngineCore/LowLevel/Core/Array.inl"

template <typename T, u32 category> u32 Array<T, category>::NextCapacity(u32 current)
{
    if (current == 0)
        return 4;
    if (current < 1024)
        return current * 2;
    // Past 32 bits the block cannot be allocated anyway; 0 makes the allocation fail.
    return current <= 0xFFFFFFFFu - 1024 ? current + 1024 : 0;
}

template <typename T, u32 category> bool Array<T, category>::Grow(u32 extra)
{
    u32 newCapacity;
    if (extra == 0)
        newCapacity = NextCapacity(capacity);
    else
        newCapacity = extra <= 0xFFFFFFFFu - capacity ? capacity + extra : 0;
    if (newCapacity == 0)
        return false;
    T *block =
        static_cast<T *>(ArrayBlock::Allocate(newCapacity, sizeof(T), category, QEL_ARRAY_SOURCE, __LINE__));
    if (!block)
        return false;
    if (items)
    {
        Memory::Copy(block, items, count * u32(sizeof(T)));
        ArrayBlock::Release(items, sizeof(T));
    }
    items = block;
    capacity = newCapacity;
    return true;
}

template <typename T, u32 category> bool Array<T, category>::SetCapacity(u32 newCapacity)
{
    if (newCapacity == capacity)
        return true;
    if (newCapacity < count || newCapacity == 0)
        return false;
    T *block =
        static_cast<T *>(ArrayBlock::Allocate(newCapacity, sizeof(T), category, QEL_ARRAY_SOURCE, __LINE__));
    if (!block)
        return false;
    if (items)
    {
        Memory::Copy(block, items, count * u32(sizeof(T)));
        ArrayBlock::Release(items, sizeof(T));
    }
    items = block;
    capacity = newCapacity;
    return true;
}

template <typename T, u32 category> u32 Array<T, category>::GetRuleCapacity(u32 count)
{
    u32 rule = 0;
    while (rule < count && rule < 1024)
        rule = NextCapacity(rule);
    if (rule >= count)
        return rule;
    // Past 1024 the rule adds 1024 at a time.
    const u64 steps = ((u64)count - 1024 + 1023) / 1024;
    const u64 grown = 1024 + steps * 1024;
    return grown <= 0xFFFFFFFFu ? (u32)grown : 0;
}

// The item is stored before the old block is released, so appending one of the array's
// own items is safe.
template <typename T, u32 category>
__attribute__((noinline)) u32 Array<T, category>::AddGrowing(SlowArgument item)
{
    const u32 newCapacity = NextCapacity(capacity);
    if (newCapacity == 0)
        return kNoIndex;
    T *block =
        static_cast<T *>(ArrayBlock::Allocate(newCapacity, sizeof(T), category, QEL_ARRAY_SOURCE, __LINE__));
    if (!block)
        return kNoIndex;
    StoreCopy(block + count, item);
    if (items)
    {
        Memory::Copy(block, items, count * u32(sizeof(T)));
        ArrayBlock::Release(items, sizeof(T));
    }
    items = block;
    capacity = newCapacity;
    return count++;
}

template <typename T, u32 category> u32 Array<T, category>::AddEmpty(bool construct)
{
    if (count == capacity && !Grow(0))
        return kNoIndex;
    if (construct)
        new (items + count) T();
    return count++;
}

template <typename T, u32 category> bool Array<T, category>::InsertAt(u32 index, const T &item)
{
    if (index >= count)
        return Add(item) != kNoIndex;

    if (count < capacity)
    {
        // An item of this array at or behind `index` moves up one slot with the tail.
        const T *source = &item;
        if (source >= items + index && source < items + count)
            ++source;
        Memory::Move(items + index + 1, items + index, (count - index) * u32(sizeof(T)));
        StoreCopy(items + index, *source);
        ++count;
        return true;
    }

    // Full: build the new block around the gap in one pass, and store the item while the
    // old block (which may hold it) is still alive.
    const u32 newCapacity = NextCapacity(capacity);
    if (newCapacity == 0)
        return false;
    T *block =
        static_cast<T *>(ArrayBlock::Allocate(newCapacity, sizeof(T), category, QEL_ARRAY_SOURCE, __LINE__));
    if (!block)
        return false;
    Memory::Copy(block, items, index * u32(sizeof(T)));
    Memory::Copy(block + index + 1, items + index, (count - index) * u32(sizeof(T)));
    StoreCopy(block + index, item);
    ArrayBlock::Release(items, sizeof(T));
    items = block;
    capacity = newCapacity;
    ++count;
    return true;
}

template <typename T, u32 category> void Array<T, category>::RemoveAt(u32 index)
{
    if (index >= count)
        return;
    Destroy(items + index);
    Memory::Move(items + index, items + index + 1, (count - index - 1) * u32(sizeof(T)));
    --count;
}

template <typename T, u32 category> void Array<T, category>::RemoveFlagged(const u8 *flags)
{
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
    {
        if (flags[i])
        {
            Destroy(items + i);
            continue;
        }
        // Items move as raw bytes; the slot left behind is overwritten or past the end.
        if (kept != i)
            std::memcpy(static_cast<void *>(items + kept), static_cast<const void *>(items + i), sizeof(T));
        ++kept;
    }
    count = kept;
}

template <typename T, u32 category> bool Array<T, category>::Remove(const T &item)
{
    for (u32 i = 0; i < count; ++i)
    {
        if (std::memcmp(static_cast<const void *>(items + i), &item, sizeof(T)) == 0)
        {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

template <typename T, u32 category> void Array<T, category>::Clear(bool freeMemory)
{
    for (u32 i = 0; i < count; ++i)
        Destroy(items + i);
    count = 0;
    if (freeMemory && items)
    {
        ArrayBlock::Release(items, sizeof(T));
        items = nullptr;
        capacity = 0;
    }
}

template <typename T, u32 category> void Array<T, category>::Copy(const Array &source)
{
    // Copying onto itself would empty the array before reading it.
    if (&source == this)
        return;
    Clear(false);
    if (source.count > capacity)
        Grow(source.count - capacity);
    for (u32 i = 0; i < source.count; ++i)
        Add(source.items[i]);
}

#undef QEL_ARRAY_SOURCE
