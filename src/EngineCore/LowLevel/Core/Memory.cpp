// The engine allocator: the C heap plus two live counters.
#include "EngineCore/LowLevel/Core/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// Atomic so that worker threads' allocations keep the figures exact; each in its own
// 64-bit word, so neither carries into the other whatever the live size.
std::atomic<u64> liveBlocks{0};
std::atomic<u64> liveBytes{0};
std::atomic<u32> failuresToInject{0};
std::atomic<u32> successesBeforeFailures{0};
std::atomic<bool> trackingRequests{false};
std::atomic<u64> requestedBytes{0};

bool ShouldInjectFailure()
{
    u32 skip = successesBeforeFailures.load(std::memory_order_relaxed);
    while (skip)
        if (successesBeforeFailures.compare_exchange_weak(skip, skip - 1))
            return false;
    u32 pending = failuresToInject.load(std::memory_order_relaxed);
    while (pending)
        if (failuresToInject.compare_exchange_weak(pending, pending - 1))
            return true;
    return false;
}
} // namespace

void *Memory::Alloc(u32 size, u32, const char *, u32)
{
    if (ShouldInjectFailure())
        return nullptr;
    // malloc(0) may legally return null; ask for one byte so a zero-size request is a block.
    void *block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    liveBlocks.fetch_add(1, std::memory_order_relaxed);
    liveBytes.fetch_add(size, std::memory_order_relaxed);
    if (trackingRequests.load(std::memory_order_relaxed))
        requestedBytes.fetch_add(size, std::memory_order_relaxed);
    return block;
}

void Memory::Free(void *block, u32 size)
{
    if (!block)
        return;
    liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    liveBytes.fetch_sub(size, std::memory_order_relaxed);
    std::free(block);
}

u32 Memory::GetAllocationCount()
{
    return u32(liveBlocks.load(std::memory_order_relaxed));
}

// The figure is 32 bits wide: beyond 4 GiB live it reads as its largest value rather than
// wrapping to a small one.
u32 Memory::GetAllocatedBytes()
{
    const u64 bytes = liveBytes.load(std::memory_order_relaxed);
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(bytes);
}

void Memory::SetCategoryName(u32, const char *) {}
void Memory::AddDeviceMemory(u32, u32) {}
void Memory::RemoveDeviceMemory(u32, u32) {}
void Memory::ReleaseLockBuffer(void *, u32) {}
void Memory::ShutdownHook() {}

void *Memory::Copy(void *destination, const void *source, u32 count)
{
    return count ? std::memcpy(destination, source, count) : destination;
}

void *Memory::Move(void *destination, const void *source, u32 count)
{
    return count ? std::memmove(destination, source, count) : destination;
}

void Memory::FailNextAllocations(u32 count, u32 skip)
{
    successesBeforeFailures.store(count ? skip : 0);
    failuresToInject.store(count);
}

void Memory::TrackRequestedBytes(bool enable)
{
    if (enable)
        requestedBytes.store(0);
    trackingRequests.store(enable);
}

u64 Memory::GetRequestedBytes()
{
    return requestedBytes.load();
}
