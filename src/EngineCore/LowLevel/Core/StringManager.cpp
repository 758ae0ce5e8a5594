// String buffers: per-class node pools on the owner thread, 16-byte-headed heap blocks
// elsewhere.
#include "EngineCore/LowLevel/Core/StringManager.h"

#include <cstdlib>

namespace
{
const char *const kSourceFile = "src/EngineCore/LowLevel/Core/StringManager.cpp";

// Heap header: {u32 length, u32 unused, u64 mark}. Thanks to the mark a pooled buffer
// handed to the heap path by mistake (a worker releasing a main-thread string) is
// recognised and left alone instead of being freed with a link word read as its length.

struct HeapHeader
{
    u32 length;
    u32 unused;
    u64 mark;
};
static_assert(sizeof(HeapHeader) == StringManager::kHeapHeaderSize, "heap header layout");

// Nodes per pool of each class.
const u32 kNodes16 = 8192;
const u32 kNodes32 = 8192;
const u32 kNodes64 = 4096;
const u32 kNodes128 = 2048;
const u32 kNodes256 = 1024;

void ReleaseInstanceAtExit()
{
    StringManager::GetInstance()->ReleaseFreePools();
}

struct InstanceInitialiser
{
    InstanceInitialiser()
    {
        new (StringManager::GetInstance()) StringManager();
        std::atexit(ReleaseInstanceAtExit);
    }
} instanceInitialiser;
} // namespace

// The one manager: constructed in place during this unit's static initialisation (so its
// owner is the main thread) and never destroyed by the C++ runtime; the exit handler
// releases its pools instead, keeping any that strings still use. Strings made by other
// units' static initialisers before it find it zeroed, which no thread owns, and take
// heap buffers.
alignas(StringManager) unsigned char StringManager::instanceStorage[sizeof(StringManager)];

StringManager::StringManager() : owner(&threadMarker) {}

StringManager::~StringManager()
{
    pools16.Clear(true);
    pools32.Clear(true);
    pools64.Clear(true);
    pools128.Clear(true);
    pools256.Clear(true);
}

void StringManager::ShutdownHook() {}

char *StringManager::AllocHeap(u32 length)
{
    if (length > 0xFFFFFFFFu - kHeapHeaderSize)
        return nullptr;
    HeapHeader *header = static_cast<HeapHeader *>(
        Memory::Alloc(length + kHeapHeaderSize, kMemStrings, kSourceFile, __LINE__));
    if (!header)
        return nullptr;
    header->length = length;
    header->unused = 0;
    header->mark = StringManager::kHeapMark;
    return reinterpret_cast<char *>(header + 1);
}

void StringManager::FreeHeap(char *buffer)
{
    HeapHeader *header = reinterpret_cast<HeapHeader *>(buffer) - 1;
    if (header->mark != StringManager::kHeapMark)
        return; // a pool node's buffer: only its owner thread may give it back
    Memory::Free(header, header->length + kHeapHeaderSize);
}

u32 StringManager::GetHeapLength(const char *buffer)
{
    return reinterpret_cast<const HeapHeader *>(buffer)[-1].length;
}

template <u32 kPayload, u32 kNodes>
char *StringManager::AllocPooled(PoolArray<kPayload> &pools, PoolOrder &order, u32 &firstWithFree, u32 length)
{
    for (u32 i = firstWithFree; i < pools.count; ++i)
    {
        if (Buffer<kPayload> *buffer = pools.items[i].Alloc())
        {
            firstWithFree = i;
            MarkRequested(buffer->text, length, kPayload);
            return buffer->text;
        }
    }
    firstWithFree = pools.count;

    // Every pool is exhausted: open another one. A record whose node block cannot be
    // allocated stays in the array, empty, and is skipped from then on.
    const u32 index = pools.AddEmpty(false);
    if (index != kNoIndex)
    {
        ClassPool<kPayload> *pool = new (pools.items + index) ClassPool<kPayload>(kNodes);
        // A pool that Free could not find is given back at once and its record left empty.
        if (pool->nodes && !AddToOrder(order, pool->nodes, index))
        {
            pool->~ClassPool<kPayload>();
            new (pool) ClassPool<kPayload>();
        }
        if (Buffer<kPayload> *buffer = pool->Alloc())
        {
            firstWithFree = index;
            MarkRequested(buffer->text, length, kPayload);
            return buffer->text;
        }
        firstWithFree = pools.count;
    }
    return length ? AllocHeap(length) : nullptr;
}

bool StringManager::AddToOrder(PoolOrder &order, const void *nodes, u32 index)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(nodes);
    u32 low = 0, high = order.count;
    while (low < high)
    {
        const u32 middle = (low + high) / 2;
        if (order.items[middle].first < first)
            low = middle + 1;
        else
            high = middle;
    }
    return order.InsertAt(low, PoolStart{first, index});
}

template <u32 kPayload> void StringManager::RebuildOrder(const PoolArray<kPayload> &pools, PoolOrder &order)
{
    // Never more pools with nodes than before, so the block in place holds them all.
    order.Clear(pools.count == 0);
    for (u32 i = 0; i < pools.count; ++i)
        if (pools.items[i].nodes)
            AddToOrder(order, pools.items[i].nodes, i);
}

char *StringManager::AllocAny(u32 length)
{
    if (owner != &threadMarker)
        return length ? AllocHeap(length) : nullptr;
    if (length <= 16)
        return AllocPooled<16, kNodes16>(pools16, byAddress[0], firstWithFree[0], length);
    if (length <= 32)
        return AllocPooled<32, kNodes32>(pools32, byAddress[1], firstWithFree[1], length);
    if (length <= 64)
        return AllocPooled<64, kNodes64>(pools64, byAddress[2], firstWithFree[2], length);
    if (length <= 128)
        return AllocPooled<128, kNodes128>(pools128, byAddress[3], firstWithFree[3], length);
    if (length <= kLargestPooledLength)
        return AllocPooled<256, kNodes256>(pools256, byAddress[4], firstWithFree[4], length);
    return AllocHeap(length);
}

void StringManager::FreeAny(u32 length, char *&buffer)
{
    if (length == 0 || !buffer)
        return;
    if (length <= kLargestPooledLength && owner == &threadMarker)
    {
        bool pooled;
        if (length <= 16)
            pooled = FreePooled<16>(pools16, byAddress[0], lastFreedPool[0], firstWithFree[0], buffer);
        else if (length <= 32)
            pooled = FreePooled<32>(pools32, byAddress[1], lastFreedPool[1], firstWithFree[1], buffer);
        else if (length <= 64)
            pooled = FreePooled<64>(pools64, byAddress[2], lastFreedPool[2], firstWithFree[2], buffer);
        else if (length <= 128)
            pooled = FreePooled<128>(pools128, byAddress[3], lastFreedPool[3], firstWithFree[3], buffer);
        else
            pooled = FreePooled<256>(pools256, byAddress[4], lastFreedPool[4], firstWithFree[4], buffer);
        if (pooled)
        {
            buffer = nullptr;
            return;
        }
    }
    FreeHeap(buffer);
    buffer = nullptr;
}

template <u32 kPayload>
bool StringManager::ReleaseFreePoolsOf(PoolArray<kPayload> &pools, PoolOrder &order, u32 &firstWithFree)
{
    // Keep the records in use in their order; drop the others.
    u32 kept = 0;
    for (u32 i = 0; i < pools.count; ++i)
    {
        ClassPool<kPayload> &pool = pools.items[i];
        if (pool.usedCount == 0)
        {
            pool.~ClassPool<kPayload>();
            continue;
        }
        if (kept != i)
            Memory::Copy(pools.items + kept, pools.items + i, sizeof(ClassPool<kPayload>));
        ++kept;
    }
    pools.count = kept;
    firstWithFree = 0;
    RebuildOrder(pools, order);
    if (kept)
        return false;
    pools.Clear(true);
    return true;
}

bool StringManager::ReleaseFreePools()
{
    bool all = ReleaseFreePoolsOf<16>(pools16, byAddress[0], firstWithFree[0]);
    all &= ReleaseFreePoolsOf<32>(pools32, byAddress[1], firstWithFree[1]);
    all &= ReleaseFreePoolsOf<64>(pools64, byAddress[2], firstWithFree[2]);
    all &= ReleaseFreePoolsOf<128>(pools128, byAddress[3], firstWithFree[3]);
    all &= ReleaseFreePoolsOf<256>(pools256, byAddress[4], firstWithFree[4]);
    return all;
}
