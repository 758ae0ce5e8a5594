// Queue: a fixed-capacity ring of plain items; a push on a full ring drops the item.
#pragma once

#include "EngineCore/LowLevel/Core/AddressPoison.h"
#include "EngineCore/LowLevel/Core/Array.h"

// The ring block has the layout of an Array block. Items are copied bytewise and never
// constructed or destroyed. Item i from the front lives at (head + i) mod capacity. In
// sanitizer builds the slots that hold no item are poisoned (as far as the sanitizer's
// 8-byte granules allow for smaller items).
template <typename T, u32 category = kMemGeneral> class Queue
{
    static_assert(std::is_trivially_copyable<T>::value, "queue items are copied bytewise");
    static_assert(alignof(T) <= ArrayBlock::kHeaderSize, "items must fit the block header's alignment");

  public:
    T *items = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    u32 head = 0;

    // A failed allocation leaves a queue without a ring (capacity 0), which is always full.
    explicit Queue(u32 initialCapacity = 0) { Allocate(initialCapacity); }
    ~Queue() { Release(); }
    Queue(const Queue &) = delete;
    Queue &operator=(const Queue &) = delete;

    // False when the ring is full and the item was dropped.
    bool Push(const T &item)
    {
        if (count == capacity)
            return false;
        u32 back = head + count;
        if (back >= capacity)
            back -= capacity;
        AddressPoison::Unpoison(items + back, sizeof(T));
        std::memcpy(static_cast<void *>(items + back), &item, sizeof(T));
        ++count;
        return true;
    }

    // The front item, null when the ring is empty.
    T *Front() { return count ? items + head : nullptr; }

    void PopFront()
    {
        if (count == 0)
            return;
        AddressPoison::Poison(items + head, sizeof(T));
        --count;
        if (++head == capacity)
            head = 0;
    }

    // Item i from the front, null when i >= count.
    T *Get(u32 i)
    {
        if (i >= count)
            return nullptr;
        u32 index = head + i;
        if (index >= capacity)
            index -= capacity;
        return items + index;
    }
    const T *Get(u32 i) const { return const_cast<Queue *>(this)->Get(i); }

    // Takes item i from the front out of the ring; the items behind it move up one place,
    // in their order. Nothing when i >= count.
    void RemoveAt(u32 i)
    {
        if (i >= count)
            return;
        for (u32 j = i; j + 1 < count; ++j)
            std::memcpy(static_cast<void *>(Get(j)), Get(j + 1), sizeof(T));
        AddressPoison::Poison(Get(count - 1), sizeof(T));
        --count;
    }

    void Clear()
    {
        AddressPoison::Poison(items, sizeof(T) * capacity);
        count = 0;
        head = 0;
    }

    // Empties the ring; a different capacity replaces the ring. False when the new ring
    // cannot be allocated (the queue is then left without one).
    bool SetCapacity(u32 newCapacity);

  private:
    bool Allocate(u32 newCapacity);
    void Release();
};

#include "EngineCore/LowLevel/Core/Queue.inl"
