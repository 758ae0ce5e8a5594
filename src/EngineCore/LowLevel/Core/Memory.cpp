// The engine allocator: the C heap plus two live counters.
#include "EngineCore/LowLevel/Core/Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
// Atomic so that worker threads' allocations keep the figures exact. Both live in one
// word (blocks in the high half, bytes in the low half) so each allocation and release
// costs one locked add instead of two; the byte half never carries while the true live
// byte count fits in 32 bits.
std::atomic<u64> live{0};
std::atomic<u32> failuresToInject{0};

bool ShouldInjectFailure()
{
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
    live.fetch_add((u64(1) << 32) | size, std::memory_order_relaxed);
    return block;
}

void Memory::Free(void *block, u32 size)
{
    if (!block)
        return;
    live.fetch_sub((u64(1) << 32) | size, std::memory_order_relaxed);
    std::free(block);
}

u32 Memory::GetAllocationCount() { return u32(live.load(std::memory_order_relaxed) >> 32); }
u32 Memory::GetAllocatedBytes() { return u32(live.load(std::memory_order_relaxed)); }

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

void Memory::FailNextAllocations(u32 count) { failuresToInject.store(count); }
