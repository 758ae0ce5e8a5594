// Queue: ring allocation and resizing.
#pragma once

template <typename T, u32 category> bool Queue<T, category>::Allocate(u32 newCapacity)
{
    items = nullptr;
    count = capacity = head = 0;
    if (newCapacity == 0)
        return true;
    items = static_cast<T *>(ArrayBlock::Allocate(newCapacity, sizeof(T), category,
                                                  "src/EngineCore/LowLevel/Core/Queue.inl", __LINE__));
    if (!items)
        return false;
    capacity = newCapacity;
    AddressPoison::Poison(items, sizeof(T) * capacity);
    return true;
}

template <typename T, u32 category> void Queue<T, category>::Release()
{
    AddressPoison::Unpoison(items, sizeof(T) * capacity);
    ArrayBlock::Release(items, sizeof(T));
    items = nullptr;
    count = capacity = head = 0;
}

template <typename T, u32 category> bool Queue<T, category>::SetCapacity(u32 newCapacity)
{
    Clear();
    if (newCapacity == capacity)
        return true;
    Release();
    return Allocate(newCapacity);
}
