// JPEG glue over the IJG library: header query, decoding from memory, encoding to memory and files.
//
// The library reports errors by calling its error exit, which must not return. Every entry
// point below arms a jump buffer first and installs an exit that jumps back to it, so a bad
// file or a full buffer ends the call with false instead of ending the process. Only plain
// data lives in these functions' frames: the jump skips no destructor.
#include "EngineCore/LowLevel/Core/ImageUtils_JPG.h"

#include <csetjmp>
#include <cstring>

#include <jerror.h>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/ImageUtils_Private.h"

namespace
{
struct JPGErrorManager
{
    jpeg_error_mgr manager; // first, so the library's pointer is the record's
    sigjmp_buf jump;
};

[[noreturn]] void JPGErrorExit(j_common_ptr info)
{
    JPGErrorManager *errors = (JPGErrorManager *)info->err;
    siglongjmp(errors->jump, 1);
}

// The library's warnings and traces are not shown.
void JPGSilentMessage(j_common_ptr) {}

void InitErrors(JPGErrorManager *errors)
{
    jpeg_std_error(&errors->manager);
    errors->manager.error_exit = JPGErrorExit;
    errors->manager.output_message = JPGSilentMessage;
}

// --- memory source ---

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void SourceInit(j_decompress_ptr) {}

// The whole file was handed over at once: anything asked beyond it is an end-of-image marker.
boolean SourceFill(j_decompress_ptr info)
{
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

void SourceSkip(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr *source = info->src;
    const size_t n = (size_t)count < source->bytes_in_buffer ? (size_t)count : source->bytes_in_buffer;
    source->next_input_byte += n;
    source->bytes_in_buffer -= n;
}

void SourceTerm(j_decompress_ptr) {}

// --- memory destination ---

struct JPGMemoryDestination
{
    jpeg_destination_mgr manager; // first, so the library's pointer is the record's
    u8 *start;
    u32 capacity;
    u32 written;
};

void DestinationInit(j_compress_ptr info)
{
    JPGMemoryDestination *destination = (JPGMemoryDestination *)info->dest;
    destination->manager.next_output_byte = destination->start;
    destination->manager.free_in_buffer = destination->capacity;
}

// The buffer cannot grow: a full buffer is an error, never a suspension that would leave
// the scanline loop waiting forever.
boolean DestinationEmpty(j_compress_ptr info)
{
    ERREXIT(info, JERR_BUFFER_SIZE);
    return FALSE;
}

void DestinationTerm(j_compress_ptr info)
{
    JPGMemoryDestination *destination = (JPGMemoryDestination *)info->dest;
    destination->written = (u32)(destination->manager.next_output_byte - destination->start);
}

// Bytes a JPEG file needs beside its coded data (markers and tables), so even a 1 x 1
// image has room.
const u32 kJPGHeaderRoom = 2048;

// Reads every scanline bottom first: scanline s lands on row (height - 1 - s) of out.
bool ReadScanlines(jpeg_decompress_struct *info, u8 *out)
{
    const u64 rowBytes = (u64)info->output_width * 3;
    const u32 height = info->output_height;
    JSAMPROW rows[8];
    while (info->output_scanline < height)
    {
        const u32 first = info->output_scanline;
        const u32 count = height - first < 8 ? height - first : 8;
        for (u32 i = 0; i < count; ++i)
            rows[i] = out + (u64)(height - 1 - first - i) * rowBytes;
        if (jpeg_read_scanlines(info, rows, count) == 0)
            return false;
    }
    return true;
}

// Encodes the bottom-first R, G, B image (R, G, B, A with 4 components, the alpha left out)
// into the buffer; false on any library error.
bool Encode(u32 width, u32 height, u32 components, const u8 *pixels, u8 *dst, u32 capacity, u8 quality,
            u32 *written)
{
    jpeg_compress_struct info;
    JPGErrorManager errors;
    JPGMemoryDestination destination;
    std::memset(&info, 0, sizeof(info));
    InitErrors(&errors);
    info.err = &errors.manager;
    if (sigsetjmp(errors.jump, 0))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination.manager.init_destination = DestinationInit;
    destination.manager.empty_output_buffer = DestinationEmpty;
    destination.manager.term_destination = DestinationTerm;
    destination.start = dst;
    destination.capacity = capacity;
    destination.written = 0;
    info.dest = &destination.manager;

    info.image_width = width;
    info.image_height = height;
    info.input_components = (int)components;
    info.in_color_space = components == 4 ? JCS_EXT_RGBA : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const u64 rowBytes = (u64)width * components;
    while (info.next_scanline < height)
    {
        JSAMPROW row = (JSAMPROW)(pixels + rowBytes * (height - 1 - info.next_scanline));
        if (jpeg_write_scanlines(&info, &row, 1) != 1)
            ERREXIT(&info, JERR_BUFFER_SIZE);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    *written = destination.written;
    return true;
}
} // namespace

bool JPGMemorySource::Attach(j_decompress_ptr decompressor, JPGMemorySource *source, u32 size, const u8 *data)
{
    if (!decompressor || !source)
        return false;
    source->data = data;
    source->size = size;
    source->manager.next_input_byte = data;
    source->manager.bytes_in_buffer = data ? size : 0;
    source->manager.init_source = SourceInit;
    source->manager.fill_input_buffer = SourceFill;
    source->manager.skip_input_data = SourceSkip;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = SourceTerm;
    decompressor->src = &source->manager;
    return true;
}

bool ImageUtils::GetJPGInfo(const u8 *data, u32 size, u32 *width, u32 *height)
{
    if (!data || !size)
        return false;
    jpeg_decompress_struct info;
    JPGErrorManager errors;
    JPGMemorySource source;
    std::memset(&info, 0, sizeof(info));
    InitErrors(&errors);
    info.err = &errors.manager;
    if (sigsetjmp(errors.jump, 0))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    JPGMemorySource::Attach(&info, &source, size, data);
    if (jpeg_read_header(&info, FALSE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (width)
        *width = info.image_width;
    if (height)
        *height = info.image_height;
    const J_COLOR_SPACE space = info.jpeg_color_space;
    jpeg_destroy_decompress(&info);
    return space == JCS_RGB || space == JCS_YCbCr;
}

bool ImageUtils::GetJPGFileInfo(const char *path, u32 *width, u32 *height)
{
    File file;
    if (!OpenImageFileForInfo(file, path))
        return false;
    const bool ok = GetJPGInfo(file.GetData(), file.GetSize(), width, height);
    file.Close();
    return ok;
}

bool ImageUtils::DecodeJPG(const u8 *data, u32 size, u32 width, u32 height, u8 *out)
{
    if (!data || !size || !width || !height || !out)
        return false;
    jpeg_decompress_struct info;
    JPGErrorManager errors;
    JPGMemorySource source;
    // Volatile: it changes after the jump buffer is armed and is read after a jump.
    u8 *volatile picture = nullptr;
    std::memset(&info, 0, sizeof(info));
    InitErrors(&errors);
    info.err = &errors.manager;
    if (sigsetjmp(errors.jump, 0))
    {
        FreeBlock(picture);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    JPGMemorySource::Attach(&info, &source, size, data);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Always three bytes per pixel: grey files are widened, others (CMYK) fail in the library.
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&info);
    u32 pictureBytes;
    if (info.output_components != 3 ||
        !GetImageBytes(info.output_width, info.output_height, 3, &pictureBytes))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    bool ok;
    if (info.output_width == width && info.output_height == height)
        ok = ReadScanlines(&info, out);
    else
    {
        picture = AllocBlock(pictureBytes);
        if (!picture)
            ERREXIT(&info, JERR_OUT_OF_MEMORY);
        ok = ReadScanlines(&info, picture);
        if (ok)
            Resample(info.output_width, info.output_height, 3, picture, width, height, out, 0);
        FreeBlock(picture);
        picture = nullptr;
    }
    if (ok)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return ok;
}

bool ImageUtils::EncodeJPG(u32 width, u32 height, u32 components, const u8 *rgb, u8 *dst, u32 *length,
                           u8 quality)
{
    if (components != 3 || !rgb || !dst || !length || !GetImageBytes(width, height, 3, nullptr))
        return false;
    u32 written = 0;
    if (!Encode(width, height, 3, rgb, dst, *length, quality, &written))
        return false;
    *length = written;
    return true;
}

bool ImageUtils::EncodeJPGFromRGBA(u32 width, u32 height, const u8 *rgba, u8 *dst, u32 *length, u8 quality)
{
    if (!rgba || !dst || !length || !GetImageBytes(width, height, 4, nullptr))
        return false;
    u32 written = 0;
    if (!Encode(width, height, 4, rgba, dst, *length, quality, &written))
        return false;
    *length = written;
    return true;
}

u64 ImageUtils::GetJPGEncodedCapacity(u32 width, u32 height)
{
    return (u64)width * height * 3 + kJPGHeaderRoom;
}

bool ImageUtils::SaveJPG(const char *path, u32 width, u32 height, u32 components, const u8 *pixels,
                         u8 quality, bool swapRB)
{
    u32 rawBytes;
    if (!path || components != 3 || !pixels || !GetImageBytes(width, height, 3, &rawBytes))
        return false;
    const u64 capacity = GetJPGEncodedCapacity(width, height);
    u8 *output = AllocBlock(capacity);
    if (!output)
        return false;
    u8 *swapped = nullptr;
    if (swapRB)
    {
        swapped = AllocBlock(rawBytes);
        if (!swapped)
        {
            FreeBlock(output);
            return false;
        }
        ConvertPixels(width, height, pixels, kPixelFormatBGR, swapped, kPixelFormatRGB);
    }
    u32 written = 0;
    bool ok = Encode(width, height, 3, swapped ? swapped : pixels, output, (u32)capacity, quality, &written);
    ok = ok && FileUtils::ReplaceFile(path, output, written);
    FreeBlock(swapped);
    FreeBlock(output);
    return ok;
}
