// The JPEG library's memory back end: every block it asks for comes from the engine allocator.
//
// The library reaches the system only through the small set of functions below (its
// "jmemsys" interface). Defining them here, in an object the link always takes ahead of
// the static library (see the --undefined option of the core library), replaces the
// library's own malloc-based versions.
#include "EngineCore/External/JPG/JPGMemoryWrapper.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "EngineCore/LowLevel/Core/Array.h"

// Blocks carry their size in the engine's 16-byte block header, which keeps them aligned
// for any type.
void *JPGMemoryWrapper::Allocate(u32 size)
{
    return size ? ArrayBlock::Allocate(size, 1, kMemTextures, __FILE__, __LINE__) : nullptr;
}

void JPGMemoryWrapper::Free(void *block)
{
    ArrayBlock::Release(block, 1);
}

extern "C"
{

void *jpeg_get_small(j_common_ptr, size_t size)
{
    return size > 0xFFFFFFFFu ? nullptr : JPGMemoryWrapper::Allocate((u32)size);
}

void jpeg_free_small(j_common_ptr, void *object, size_t)
{
    JPGMemoryWrapper::Free(object);
}

void *jpeg_get_large(j_common_ptr, size_t size)
{
    return size > 0xFFFFFFFFu ? nullptr : JPGMemoryWrapper::Allocate((u32)size);
}

void jpeg_free_large(j_common_ptr, void *object, size_t)
{
    JPGMemoryWrapper::Free(object);
}

// No limit unless the caller set one: everything is kept in memory.
size_t jpeg_mem_available(j_common_ptr cinfo, size_t, size_t maxBytesNeeded, size_t alreadyAllocated)
{
    const long limit = cinfo->mem->max_memory_to_use;
    if (limit <= 0)
        return maxBytesNeeded;
    return (size_t)limit > alreadyAllocated ? (size_t)limit - alreadyAllocated : 0;
}

// There is no backing store: an image too large for memory is an error.
void jpeg_open_backing_store(j_common_ptr cinfo, void *, long)
{
    ERREXIT(cinfo, JERR_NO_BACKING_STORE);
}

long jpeg_mem_init(j_common_ptr)
{
    return 0;
}

void jpeg_mem_term(j_common_ptr) {}
}
