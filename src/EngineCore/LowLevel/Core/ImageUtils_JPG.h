// The JPEG library's memory source over one block, for the engine's JPEG glue and its tests.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include "EngineCore/LowLevel/Core/Types.h"

// A source manager over a whole JPEG file held in memory. It never reads outside the block:
// when the library asks for data past its end it is handed an end-of-image marker, so a
// truncated file decodes as far as it goes.
struct JPGMemorySource
{
    jpeg_source_mgr manager; // first, so the library's pointer is the record's
    const u8 *data;
    u32 size;

    // Fills the record over (data, size) and makes it the decompressor's source.
    static bool Attach(j_decompress_ptr decompressor, JPGMemorySource *source, u32 size, const u8 *data);
};
