// The character buffers of every String: pools of small buffers for the main thread,
// heap blocks for everything else.
#pragma once

#include <pthread.h>

#include "EngineCore/LowLevel/Core/Pool.h"

// Buffers of up to 256 bytes are served, on the thread that constructed the manager (the
// owner: the main thread for the static instance), from fixed-size node pools of five
// size classes; pools are created on demand and kept until the manager goes. Every other
// request, and every request off the owner thread, is a heap block with a 16-byte header
// in front of the buffer that stores its length, so the buffer stays 16-byte aligned. The
// pools have no lock: only the owner thread ever touches them.
class StringManager
{
  public:
    static const u32 kLargestPooledLength = 256;
    static const u32 kHeapHeaderSize = 16;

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

    // The process's manager, constructed before main by static initialisation.
    static StringManager *GetInstance();

    // Owner = the calling thread, no pools yet.
    StringManager();
    // Releases every pool and the pool arrays.
    ~StringManager();
    StringManager(const StringManager &) = delete;
    StringManager &operator=(const StringManager &) = delete;

    // A buffer of at least `length` bytes (the length counts the NUL); contents undefined.
    // Null only for `length` 0 off the owner thread, or when memory is exhausted.
    char *Alloc(u32 length);
    // Gives back a buffer obtained for `length` (or any length of the same size class) and
    // sets `buffer` to null. Nothing happens for `length` 0 or a null buffer.
    void Free(u32 length, char *&buffer);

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
    template <u32 kPayload, u32 kNodes>
    char *AllocPooled(PoolArray<kPayload> &pools, u32 &firstWithFree, u32 length);
    template <u32 kPayload> bool FreePooled(PoolArray<kPayload> &pools, u32 &firstWithFree, char *buffer);
    template <u32 kPayload> static bool ReleaseFreePoolsOf(PoolArray<kPayload> &pools, u32 &firstWithFree);

    static char *AllocHeap(u32 length);
    static void FreeHeap(char *buffer);

    pthread_t owner;
    PoolArray<16> pools16;
    PoolArray<32> pools32;
    PoolArray<64> pools64;
    PoolArray<128> pools128;
    PoolArray<256> pools256;
    // Per class, no pool before this index has a free node: the search for a free node
    // starts here and still finds the first such pool in array order.
    u32 firstWithFree[5] = {0, 0, 0, 0, 0};
};
