// The character buffers of every String: pools of small buffers for the main thread,
// heap blocks for everything else.
#pragma once

#include "EngineCore/LowLevel/Core/Pool.h"

// Buffers of up to 256 bytes are served, on the thread that constructed the manager (the
// owner: the main thread for the static instance), from fixed-size node pools of five
// size classes; pools are created on demand and kept until the manager goes. Every other
// request, and every request off the owner thread, is a heap block with a 16-byte header
// in front of the buffer that stores its length, so the buffer stays 16-byte aligned. The
// pools have no lock: only the owner thread ever touches them. In sanitizer builds a pooled
// buffer is poisoned while it is free and past its requested length while it is in use, so
// a read or write beyond a String's bytes is reported as it would be for a heap block.
class StringManager
{
  public:
    static constexpr u32 kLargestPooledLength = 256;
    static constexpr u32 kHeapHeaderSize = 16;

    template <u32 kPayload> struct Buffer
    {
        char text[kPayload];
    };

    // One pool record of a size class. The default state is an empty pool (no nodes),
    // which is also what a record whose node block could not be allocated holds.
    template <u32 kPayload> class ClassPool : public Pool<Buffer<kPayload>, kMemStrings>
    {
      public:
        ClassPool() : Pool<Buffer<kPayload>, kMemStrings>(0) {}
        explicit ClassPool(u32 nodeCount) : Pool<Buffer<kPayload>, kMemStrings>(nodeCount) {}
    };

    template <u32 kPayload> using PoolArray = Array<ClassPool<kPayload>, kMemStrings>;

    // Where a pool's nodes start, and the pool's index in its class's array. Each class keeps
    // one per pool that has nodes, sorted by address, for the look-up of a freed buffer.
    struct PoolStart
    {
        uintptr_t first;
        u32 index;
    };
    using PoolOrder = Array<PoolStart, kMemStrings>;

    // The process's manager, constructed before main by static initialisation.
    static StringManager *GetInstance() { return reinterpret_cast<StringManager *>(instanceStorage); }

    // Owner = the calling thread, no pools yet.
    StringManager();
    // Releases every pool and the pool arrays.
    ~StringManager();
    StringManager(const StringManager &) = delete;
    StringManager &operator=(const StringManager &) = delete;

    // A buffer of at least `length` bytes (the length counts the NUL); contents undefined.
    // Null only for `length` 0 off the owner thread, or when memory is exhausted.
    char *Alloc(u32 length)
    {
        // Inline for the commonest case: a short text on the owner thread, served by the
        // first pool with a free node.
        if (length <= 32 && owner == &threadMarker)
        {
            char *buffer = length <= 16 ? TakeFromPool(pools16, firstWithFree[0], length)
                                        : TakeFromPool(pools32, firstWithFree[1], length);
            if (buffer)
                return buffer;
        }
        return AllocAny(length);
    }
    // Gives back a buffer obtained for `length` (or any length of the same size class) and
    // sets `buffer` to null. Nothing happens for `length` 0 or a null buffer.
    void Free(u32 length, char *&buffer)
    {
        if (length - 1 < 32 && buffer && owner == &threadMarker &&
            (length <= 16 ? FreePooled(pools16, byAddress[0], lastFreedPool[0], firstWithFree[0], buffer)
                          : FreePooled(pools32, byAddress[1], lastFreedPool[1], firstWithFree[1], buffer)))
        {
            buffer = nullptr;
            return;
        }
        FreeAny(length, buffer);
    }
    // Whether a buffer obtained for `length` can be kept for `newLength` bytes: a pool
    // buffer, on the owner thread, whose size class also holds `newLength` (so it is given
    // back the same way with either length). Strings use it to change length in place.
    bool CanResize(u32 length, const char *buffer, u32 newLength) const
    {
        if (!buffer || owner != &threadMarker || length - 1 >= kLargestPooledLength ||
            newLength - 1 >= kLargestPooledLength || ClassOf(length) != ClassOf(newLength))
            return false;
        // Heap buffers (from another thread, or served when a pool could not be opened)
        // carry the heap mark in front; in front of a pool buffer lie its node's links.
        return *reinterpret_cast<const u64 *>(buffer - 8) != kHeapMark;
    }
    // CanResize, and when it answers true the buffer now holds `newLength` bytes.
    bool Resize(u32 length, char *buffer, u32 newLength)
    {
        if (!CanResize(length, buffer, newLength))
            return false;
        MarkRequested(buffer, newLength, 16u << ClassOf(newLength));
        return true;
    }

    // Size class of a pooled length 1 to 256: 0 for 16 bytes up to 4 for 256.
    static u32 ClassOf(u32 length) { return length <= 16 ? 0 : 28 - __builtin_clz(length - 1); }

    // Written in the last 8 bytes of a heap buffer's header, where a pool node keeps its
    // `previous` link; it is no valid address, so no link ever equals it.
    static constexpr u64 kHeapMark = 0xA5C3E1F0D2B49687ull;

    // Called by the kernel's shutdown; the pools live until the manager is destroyed.
    static void ShutdownHook();

    // Pools of each class, in the order they are searched (for diagnostics and tests).
    const PoolArray<16> &GetPools16() const { return pools16; }
    const PoolArray<32> &GetPools32() const { return pools32; }
    const PoolArray<64> &GetPools64() const { return pools64; }
    const PoolArray<128> &GetPools128() const { return pools128; }
    const PoolArray<256> &GetPools256() const { return pools256; }

    // Releases the pools that hold no buffer in use. With every pool released the arrays
    // go too and true is returned; otherwise the pools in use stay searchable, so strings
    // that outlive the manager's shutdown can still give their buffers back.
    bool ReleaseFreePools();

    // The length stored in front of a heap buffer.
    static u32 GetHeapLength(const char *buffer);

  private:
    char *AllocAny(u32 length);
    void FreeAny(u32 length, char *&buffer);

    // Of a pooled buffer of `payload` bytes, the first `length` are usable and the rest
    // poisoned.
    static void MarkRequested(char *buffer, u32 length, u32 payload)
    {
        AddressPoison::Unpoison(buffer, length);
        AddressPoison::Poison(buffer + length, payload - length);
    }
    template <u32 kPayload> static char *TakeFromPool(PoolArray<kPayload> &pools, u32 first, u32 length)
    {
        if (first < pools.count)
            if (Buffer<kPayload> *buffer = pools.items[first].Alloc())
            {
                MarkRequested(buffer->text, length, kPayload);
                return buffer->text;
            }
        return nullptr;
    }
    template <u32 kPayload, u32 kNodes>
    char *AllocPooled(PoolArray<kPayload> &pools, PoolOrder &order, u32 &firstWithFree, u32 length);
    // Gives a buffer back to the pool of the class that holds it; false when none does. The
    // node ranges of a class's pools never overlap, so the one pool that may hold the buffer
    // is the last one starting at or below it: a binary search over the class's pools in
    // address order finds it, where a walk over the pools in array order would cost, for N
    // buffers freed, N times the number of pools. Buffers made one after the other, as a
    // collection frees them, mostly share a pool: the pool of the last free is tried first.
    template <u32 kPayload>
    static bool FreePooled(PoolArray<kPayload> &pools, const PoolOrder &order, u32 &lastFreed,
                           u32 &firstWithFree, char *buffer)
    {
        Buffer<kPayload> *value = reinterpret_cast<Buffer<kPayload> *>(buffer);
        u32 i = lastFreed;
        if (i >= pools.count || !pools.items[i].Owns(value))
        {
            const uintptr_t address = reinterpret_cast<uintptr_t>(buffer);
            const PoolStart *starts = order.items;
            if (order.count == 0 || address < starts[0].first)
                return false;
            u32 low = 0, high = order.count;
            while (high - low > 1)
            {
                const u32 middle = (low + high) / 2;
                if (starts[middle].first <= address)
                    low = middle;
                else
                    high = middle;
            }
            i = starts[low].index;
        }
        ClassPool<kPayload> &pool = pools.items[i];
        if (pool.usedCount == 0 || !pool.Owns(value))
            return false;
        pool.Free(value);
        lastFreed = i;
        if (i < firstWithFree)
            firstWithFree = i;
        return true;
    }
    // Enters a pool that has its nodes into its class's address order; false when the order
    // cannot grow.
    static bool AddToOrder(PoolOrder &order, const void *nodes, u32 index);
    // Makes a class's address order anew from its pools (after they moved in their array).
    template <u32 kPayload> static void RebuildOrder(const PoolArray<kPayload> &pools, PoolOrder &order);
    template <u32 kPayload>
    static bool ReleaseFreePoolsOf(PoolArray<kPayload> &pools, PoolOrder &order, u32 &firstWithFree);

    static char *AllocHeap(u32 length);
    static void FreeHeap(char *buffer);

    // Storage of the process's manager, constructed in place and never destroyed by the
    // C++ runtime (see StringManager.cpp).
    static unsigned char instanceStorage[];

    // Identity of a thread: the address of its own copy of this byte, unique among live
    // threads like a pthread id but free to compare.
    static inline thread_local char threadMarker;
    // The owner thread's marker.
    const void *owner;
    PoolArray<16> pools16;
    PoolArray<32> pools32;
    PoolArray<64> pools64;
    PoolArray<128> pools128;
    PoolArray<256> pools256;
    // Per class, no pool before this index has a free node: the search for a free node
    // starts here and still finds the first such pool in array order.
    u32 firstWithFree[5] = {0, 0, 0, 0, 0};
    // Per class, its pools in address order, and the pool of the last free (see FreePooled).
    PoolOrder byAddress[5];
    u32 lastFreedPool[5] = {0, 0, 0, 0, 0};
};
