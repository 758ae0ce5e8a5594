// Array: the engine's growable sequence of items in one block, tagged with a memory category.
#pragma once

#include <cstring>
#include <type_traits>

#include "EngineCore/LowLevel/Core/Memory.h"

// Every item block of Array, Queue and Pool starts with a header that records the item
// capacity it was allocated for; the header is what makes the release size exact, since
// the allocator records no sizes. It is 16 bytes so the items behind it stay aligned for
// any type.
namespace ArrayBlock
{
constexpr u32 kHeaderSize = 16;

// Allocates a block for `capacity` items of `itemSize` bytes, writes the capacity into
// its header and returns the first item; null when the size does not fit in 32 bits or
// the allocator refuses.
void *Allocate(u32 capacity, u32 itemSize, u32 category, const char *sourceFile, u32 line);
// Releases a block returned by Allocate with the size taken from its header.
void Release(void *items, u32 itemSize);
// The capacity recorded in the header of a block returned by Allocate.
inline u32 GetCapacity(const void *items)
{
    return *reinterpret_cast<const u32 *>(static_cast<const u8 *>(items) - kHeaderSize);
}
} // namespace ArrayBlock

// The index the engine's containers give for "no item": Add and AddEmpty return it when the
// block cannot grow, and searches by position when nothing matches.
constexpr u32 kNoIndex = 0xFFFFFFFFu;

// Items are relocated as raw bytes (growth, insertion, removal), so every item type must
// stay valid when its bytes move. Trivially copyable items are copied bytewise and never
// constructed or destroyed; other items are constructed empty in place, then assigned
// from the source, and destroyed when they leave through RemoveAt, Remove or Clear.
// Capacities grow 0, 4, then double while below 1024, then grow by 1024.
template <typename T, u32 category = kMemGeneral> class Array
{
    static_assert(alignof(T) <= ArrayBlock::kHeaderSize, "items must fit the block header's alignment");

  public:
    T *items = nullptr;
    u32 count = 0;
    u32 capacity = 0;

    Array() = default;
    ~Array() { Clear(true); }
    // Copying happens only through Copy, which can leave items out when memory runs out.
    Array(const Array &) = delete;
    Array &operator=(const Array &) = delete;

    // `extra` 0 follows the growth rule; otherwise the capacity grows by exactly `extra`.
    bool Grow(u32 extra);
    // Moves the items into a block of exactly `newCapacity` items, not below `count`; false,
    // and nothing changes, when that block cannot be had.
    bool SetCapacity(u32 newCapacity);
    // The capacity the growth rule reaches when `count` items are added one by one to an
    // empty array (0 when it would pass 32 bits).
    static u32 GetRuleCapacity(u32 count);

    // Appends a copy of `item`; returns its index, kNoIndex when the block cannot grow.
    u32 Add(const T &item)
    {
        const u32 index = count;
        if (__builtin_expect(index < capacity, 1))
        {
            StoreCopy(items + index, item);
            count = index + 1;
            return index;
        }
        return AddGrowing(item);
    }

    // Appends one slot without copying into it; `construct` constructs it empty.
    u32 AddEmpty(bool construct);

    // `index` must not exceed `count`; `index` == `count` is Add.
    bool InsertAt(u32 index, const T &item);

    // An index at or beyond `count` changes nothing; the other items keep their order.
    void RemoveAt(u32 index);

    // Removes the first item bitwise equal to `item`; false when there is none.
    bool Remove(const T &item);

    // Removes every item whose entry in `flags` (one per item) is not 0, in one pass; the
    // other items keep their order.
    void RemoveFlagged(const u8 *flags);

    // Destroys every item; `freeMemory` also gives the block back.
    void Clear(bool freeMemory);

    // Makes this array a copy of `source`, item by item; an item that cannot be appended
    // is left out.
    void Copy(const Array &source);

    // Exchanges the items with `other`'s: the blocks change hands, no item moves.
    void Swap(Array &other)
    {
        T *const otherItems = other.items;
        const u32 otherCount = other.count, otherCapacity = other.capacity;
        other.items = items;
        other.count = count;
        other.capacity = capacity;
        items = otherItems;
        count = otherCount;
        capacity = otherCapacity;
    }

  private:
    static constexpr bool kPlain = std::is_trivially_copyable<T>::value;

    static u32 NextCapacity(u32 current);
    static void StoreCopy(T *slot, const T &item)
    {
        if constexpr (kPlain)
        {
            std::memcpy(static_cast<void *>(slot), &item, sizeof(T));
        }
        else
        {
            new (slot) T();
            *slot = item;
        }
    }
    static void Destroy(T *slot)
    {
        if constexpr (!std::is_trivially_destructible<T>::value)
            slot->~T();
    }

    // Small plain items reach the growing step by value, so an append loop need not keep
    // its item in memory for the rare call.
    using SlowArgument = std::conditional_t<kPlain && sizeof(T) <= 16, T, const T &>;
    u32 AddGrowing(SlowArgument item);
};

#include "EngineCore/LowLevel/Core/Array.inl"
