// Platform memory hooks: the C heap's policy for large blocks, set once at start-up.
#include "EngineCore/LowLevel/Core/SystemMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
#if defined(__GLIBC__)
// glibc's own ceilings for its self-adjusting thresholds on 64-bit targets. Fixed from the
// start, blocks below 32 MB come from the heap and freed memory at the heap's top is kept up
// to 64 MB: a scene loaded, cleared and loaded again (its objects beyond the object pool,
// the unpacked pack entry) reuses the same pages instead of giving them back to the system
// on every clear and faulting them in afresh on the next load.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 2 * kMmapThreshold;
#endif
} // namespace

void SystemMemory::Init(u32)
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
#endif
}

f32 SystemMemory::GetLoadRatio()
{
    return 0.0f;
}

void SystemMemory::Shutdown() {}
