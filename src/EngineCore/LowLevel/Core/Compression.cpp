// Thin layer over zlib and the UCL NRV2B decompressor.
#include "EngineCore/LowLevel/Core/Compression.h"

#include <ucl/ucl.h>
#include <zlib.h>

#include "EngineCore/LowLevel/Core/Log.h"

bool Compression::CompressZlib(const void *src, u32 srcSize, void *dst, u32 *dstSize)
{
    if (!dst || !dstSize || (!src && srcSize))
        return false;
    uLongf room = *dstSize;
    if (compress2((Bytef *)dst, &room, (const Bytef *)src, srcSize, 9) != Z_OK)
        return false;
    *dstSize = (u32)room;
    return true;
}

bool Compression::UncompressZlib(const void *src, u32 srcSize, void *dst, u32 *dstSize)
{
    if (!src || !dst || !dstSize)
        return false;
    if (*dstSize == 0)
    {
        // zlib treats a zero-size destination as a probe and reports success for a one-byte
        // stream; only an empty stream fits in no room.
        Bytef probe;
        uLongf produced = 1;
        return uncompress(&probe, &produced, (const Bytef *)src, srcSize) == Z_OK && produced == 0;
    }
    uLongf room = *dstSize;
    if (uncompress((Bytef *)dst, &room, (const Bytef *)src, srcSize) != Z_OK)
        return false;
    *dstSize = (u32)room;
    return true;
}

bool Compression::UncompressUCL(const void *src, u32 srcSize, void *dst, u32 *dstSize)
{
    if (!src || !dst || !dstSize)
        return false;
    // The library checks its build configuration once; the decoder itself keeps no state.
    static const bool ready = ucl_init() == UCL_E_OK;
    if (!ready)
        return false;
    ucl_uint produced = *dstSize;
    int result =
        ucl_nrv2b_decompress_safe_8((const ucl_bytep)src, srcSize, (ucl_bytep)dst, &produced, nullptr);
    *dstSize = (u32)produced;
    return result == UCL_E_OK;
}

bool Compression::CompressUCL(const void *, u32, void *, u32 *)
{
    Log::Warning(kLogNone, "UCL compression not supported anymore, use ZLIB instead...");
    return false;
}
