// Pool memory made visible to AddressSanitizer: what a pool holds but has not handed out
// is poisoned, so any access to it is reported as it would be for the heap.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QEL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

// Does nothing in builds without AddressSanitizer.
class AddressPoison
{
  public:
    static constexpr bool IsActive()
    {
#ifdef QEL_ADDRESS_SANITIZER
        return true;
#else
        return false;
#endif
    }
    static void Poison(const void *start, size_t size)
    {
#ifdef QEL_ADDRESS_SANITIZER
        ASAN_POISON_MEMORY_REGION(start, size);
#else
        (void)start;
        (void)size;
#endif
    }
    static void Unpoison(const void *start, size_t size)
    {
#ifdef QEL_ADDRESS_SANITIZER
        ASAN_UNPOISON_MEMORY_REGION(start, size);
#else
        (void)start;
        (void)size;
#endif
    }
};
