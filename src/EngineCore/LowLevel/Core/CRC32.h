// CRC-32 as zlib computes it: pack checksums and the 32-bit identifiers of names.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class CRC32
{
  public:
    // The lookup tables are built at compile time, so a checksum taken before the kernel
    // starts (a static initialiser, a tool) is already right. The kernel still calls this
    // as its first init step; it has nothing left to do.
    static void InitTable();

    // CRC-32 of `length` bytes at `data`; 0 for a length of 0, without reading `data`.
    static u32 Compute(u32 length, const void *data);
    // CRC-32 of the bytes before the terminating NUL; 0 for null or "". Equals Compute
    // over the same characters, so a String hashes the same through either form.
    static u32 ComputeString(const char *text);

    // Whether this processor folds large inputs by carry-less multiplication.
    static bool HasFolding();
    // Test seam: false sends every checksum through the table method.
    static void EnableFolding(bool enable);
};
