// The engine's one allocation service, with live block and byte counters.
#pragma once

#include <new>
#include <utility>

#include "EngineCore/LowLevel/Core/Types.h"

class Memory
{
  public:
    // Returns null on failure and leaves the counters unchanged. The category, source
    // file and line are tags of the caller and are not recorded.
    static void *Alloc(u32 size, u32 category, const char *sourceFile, u32 line);
    // `size` must be the size the block was allocated with.
    static void Free(void *block, u32 size);

    static u32 GetAllocationCount();
    static u32 GetAllocatedBytes();

    static void SetCategoryName(u32 category, const char *name);
    static void AddDeviceMemory(u32 category, u32 bytes);
    static void RemoveDeviceMemory(u32 category, u32 bytes);
    static void ReleaseLockBuffer(void *data, u32 size);
    static void ShutdownHook();

    static void *Copy(void *destination, const void *source, u32 count);
    static void *Move(void *destination, const void *source, u32 count);

    // Object creation as the whole engine does it: allocate sizeof(T), construct in
    // place; null when the allocation fails. Delete destroys and frees with sizeof(T),
    // so it must be given the object's exact type.
    template <typename T, typename... Args>
    static T *New(u32 category, const char *sourceFile, u32 line, Args &&...args)
    {
        void *block = Alloc(sizeof(T), category, sourceFile, line);
        return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
    }

    template <typename T> static void Delete(T *object)
    {
        if (!object)
            return;
        object->~T();
        Free(object, sizeof(T));
    }

    // Test seam: after `skip` more calls succeed, the next `count` calls to Alloc fail as
    // an exhausted heap would.
    static void FailNextAllocations(u32 count, u32 skip = 0);
    // Test seam: while tracking, every successful Alloc adds its size to a total of the
    // bytes requested (not live), so a test can see how much an operation allocates in
    // all. Starting to track resets the total.
    static void TrackRequestedBytes(bool enable);
    static u64 GetRequestedBytes();
};

// QEL_NEW(Type, category, constructor arguments...)
#define QEL_NEW(T, category, ...) Memory::New<T>((category), __FILE__, __LINE__, ##__VA_ARGS__)
#define QEL_DELETE(object) Memory::Delete(object)

// Allocation categories (the kernel names them at start-up).
enum MemoryCategory : u32
{
    kMemGeneral = 0,
    kMemAI = 11,
    kMemAnimations = 12,
    kMemDynamics = 13,
    kMemMeshes = 14,
    kMemMessages = 15,
    kMemNavigation = 16,
    kMemNetwork = 17,
    kMemObjects = 18,
    kMemResources = 19,
    kMemSectoring = 20,
    kMemShaders = 21,
    kMemSounds = 22,
    kMemStrings = 23,
    kMemTerrain = 24,
    kMemTextures = 25,
    kMemParticles = 26,
    kMemTrails = 27,
    kMemHUD = 28,
    kMemOcean = 29,
    kMemMovies = 30,
    kMemVideo = 31,
    kMemCache = 32,
    kMemXML = 33,
    kMemMisc = 34,
    kMemBuffers = 35,
};
