// libjpeg on its own, the yardstick of the image benchmarks: its errors jump back to the
// caller's setjmp instead of ending the program.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "EngineCore/LowLevel/Core/Types.h"

struct PlainErrors
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

inline void PlainErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<PlainErrors *>(info->err)->jump, 1);
}

// Decodes the JPEG bytes with default settings into `out`, rows top-down, eight at a time,
// sized to the picture (already so sized, it is not reallocated); false on a libjpeg error.
inline bool PlainDecode(const u8 *bytes, size_t size, std::vector<u8> &out, u32 *width, u32 *height)
{
    jpeg_decompress_struct info;
    PlainErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = PlainErrorExit;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, (unsigned long)size);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    *width = info.output_width;
    *height = info.output_height;
    const size_t row = (size_t)info.output_width * info.output_components;
    out.resize(row * info.output_height);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW rows[8];
        const u32 count =
            info.output_height - info.output_scanline < 8 ? info.output_height - info.output_scanline : 8;
        for (u32 i = 0; i < count; ++i)
            rows[i] = out.data() + (size_t)(info.output_scanline + i) * row;
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Encodes R, G, B rows as libjpeg's own examples do, into a memory destination at quality
// 90 (the engine's screenshots and saved pixel maps use the same); the rows are read
// bottom-up with `bottomUp`, as a frame read back from GL holds them. The encoded size, 0
// on a libjpeg error; `*out` is the caller's to free.
inline unsigned long PlainEncode(const u8 *rgb, u32 width, u32 height, bool bottomUp, unsigned char **out,
                                 unsigned long *size)
{
    jpeg_compress_struct info;
    PlainErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = PlainErrorExit;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        return 0;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height)
    {
        const u32 y = bottomUp ? height - 1 - info.next_scanline : info.next_scanline;
        JSAMPROW row = (JSAMPROW)(rgb + (size_t)y * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return *size;
}
