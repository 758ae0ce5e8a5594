// zlib compression and decompression, and UCL NRV2B decompression for old packs.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

// Stateless wrappers, callable from any thread. On entry *dstSize is the room at dst; on
// success it holds the bytes produced. Unpacked sizes always come from the caller's own
// records, never from the compressed stream.
class Compression
{
  public:
    // Room a destination needs for CompressZlib of n bytes: n + n / 1000 + 32 (computed in
    // 64 bits; callers refuse results above 32 bits).
    static u64 GetZlibBound(u64 n) { return n + n / 1000 + 32; }

    // zlib compress2 at level 9.
    static bool CompressZlib(const void *src, u32 srcSize, void *dst, u32 *dstSize);
    // zlib uncompress; a destination too small for the data, or corrupt data, fails.
    static bool UncompressZlib(const void *src, u32 srcSize, void *dst, u32 *dstSize);
    // NRV2B, bounds-checked: true only when the end code is reached with the input consumed
    // exactly; *dstSize then holds the bytes produced.
    static bool UncompressUCL(const void *src, u32 srcSize, void *dst, u32 *dstSize);
    // UCL compression is refused: everything written today uses zlib.
    static bool CompressUCL(const void *src, u32 srcSize, void *dst, u32 *dstSize);
};
