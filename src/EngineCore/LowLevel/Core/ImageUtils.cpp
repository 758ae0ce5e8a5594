// Pixel layout conversion, resampling, blending, flips, RGB565, BMP and PPM files, ETC1.
#include "EngineCore/LowLevel/Core/ImageUtils.h"

#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ImageUtils_Private.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
// Which byte of the source pixel feeds each byte of the target pixel; kAddAlpha writes 255.
const u8 kAddAlpha = 0xFF;
// Entry i of bytes names the source byte that lands in target byte i. Targets of three bytes read
// only the first three entries, so the fourth is filler there. A pair with supported at 0 has no
// conversion.
struct LayoutMap
{
    u8 supported;
    u8 bytes[4];
};

// Index of a layout in the conversion table: 1, 2, {3,4}, {5,6}, {7,8}, {9,10}.
int LayoutColumn(u8 format)
{
    // Formats that share a column get the same byte order: a target of 3 or 4 converts
    // identically. Format 0 and those above 10 give -1, which must be tested before it is used as
    // an index.
    static const s8 columns[11] = {-1, 0, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    return format <= 10 ? columns[format] : -1;
}

// Rows: sources 1, 2, 3, {7,8}, {9,10} (sources 4, 5 and 6 are not provided).
const LayoutMap kConversions[5][6] = {
    {{1, {0, 1, 2, 0}},
     {1, {2, 1, 0, 0}},
     {1, {0, 1, 2, kAddAlpha}},
     {1, {2, 1, 0, kAddAlpha}},
     {1, {kAddAlpha, 0, 1, 2}},
     {1, {kAddAlpha, 2, 1, 0}}},
    {{1, {2, 1, 0, 0}},
     {1, {0, 1, 2, 0}},
     {1, {2, 1, 0, kAddAlpha}},
     {1, {0, 1, 2, kAddAlpha}},
     {1, {kAddAlpha, 2, 1, 0}},
     {1, {kAddAlpha, 0, 1, 2}}},
    {{1, {0, 1, 2, 0}},
     {1, {2, 1, 0, 0}},
     {1, {0, 1, 2, 3}},
     {1, {2, 1, 0, 3}},
     {1, {3, 0, 1, 2}},
     {1, {3, 2, 1, 0}}},
    {{1, {1, 2, 3, 0}},
     {1, {3, 2, 1, 0}},
     {1, {1, 2, 3, 0}},
     {0, {0, 0, 0, 0}},
     {1, {0, 1, 2, 3}},
     {1, {0, 3, 2, 1}}},
    {{1, {3, 2, 1, 0}},
     {1, {1, 2, 3, 0}},
     {1, {3, 2, 1, 0}},
     {0, {0, 0, 0, 0}},
     {1, {0, 3, 2, 1}},
     {1, {0, 1, 2, 3}}},
};

// Narrower than LayoutColumn: layouts 4, 5 and 6 are accepted as targets but give -1 here, so
// converting from them fails.
int SourceRow(u8 format)
{
    switch (format)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 7:
    case 8:
        return 3;
    case 9:
    case 10:
        return 4;
    default:
        return -1;
    }
}

u32 LayoutBytes(u8 format)
{
    // Holds only for formats 1 to 10; ConvertPixels calls it after both table look-ups have
    // rejected the others.
    return format <= 2 ? 3 : 4;
}

// One pixel through the map; the whole source pixel is read before anything is written so
// a conversion in place gives the same bytes as one between two buffers.
inline void ConvertPixel(const u8 *src, u32 srcBytes, u8 *dst, const u8 *map, u32 dstBytes)
{
    // A three-byte source has no fourth byte to read, and touching src[3] on the last pixel would
    // run past the buffer, so a zero stands in.
    u8 pixel[4] = {src[0], src[1], src[2], srcBytes == 4 ? src[3] : (u8)0};
    for (u32 i = 0; i < dstBytes; ++i)
        dst[i] = map[i] == kAddAlpha ? 255 : pixel[map[i]];
}

// Colour of one pixel of a blendable layout as R, G, B, A.
bool ReadBlendPixel(u8 format, const u8 *p, u8 rgba[4])
{
    // A layout without alpha reads as fully opaque, which lets BlendImage use one formula for all
    // layouts. On false, rgba is left unset and must not be used.
    switch (format)
    {
    case kPixelFormatBGR:
        rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = 255;
        return true;
    case kPixelFormatRGBA:
        rgba[0] = p[0], rgba[1] = p[1], rgba[2] = p[2], rgba[3] = p[3];
        return true;
    case kPixelFormatBGRA:
        rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = p[3];
        return true;
    default:
        return false;
    }
}

// Inverse of ReadBlendPixel. The three-byte layout drops the alpha, and an unknown layout writes
// nothing.
void WriteBlendPixel(u8 format, u8 *p, const u8 rgba[4])
{
    switch (format)
    {
    case kPixelFormatBGR:
        p[0] = rgba[2], p[1] = rgba[1], p[2] = rgba[0];
        break;
    case kPixelFormatRGBA:
        p[0] = rgba[0], p[1] = rgba[1], p[2] = rgba[2], p[3] = rgba[3];
        break;
    case kPixelFormatBGRA:
        p[0] = rgba[2], p[1] = rgba[1], p[2] = rgba[0], p[3] = rgba[3];
        break;
    default:
        break;
    }
}

u32 BlendBytes(u8 format)
{
    // Unknown layouts count as four bytes too; BlendImage does not read through that stride
    // because ReadBlendPixel refuses such a source.
    return format == kPixelFormatBGR ? 3 : 4;
}

// Needed because an ETC1 base of 0 to 255 plus a modifier of up to 183 either way spans -183 to
// 438, which a plain cast would wrap.
inline u8 ClampByte(s32 v)
{
    return (u8)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The row comes from a half's three-bit table number, the column from a pixel's two-bit index: 0
// small plus, 1 large plus, 2 small minus, 3 large minus. Reordering a row would change every
// decoded pixel that uses it.
const s32 kETC1Modifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};
} // namespace

// ---------------------------------------------------------------------------------------
// Sizes and blocks

bool ImageUtils::GetImageBytes(u32 width, u32 height, u32 bytesPerPixel, u32 *bytes)
{
    // Widening the first factor keeps the product out of 32-bit arithmetic, where 65536 x 65536 x
    // 4 would wrap to 0 instead of giving 2^34.
    const u64 total = (u64)width * height * bytesPerPixel;
    if (total == 0 || total > kMaxImageBytes)
        return false;
    // The result is optional, as some callers want only the range check. On failure it keeps its
    // old value.
    if (bytes)
        *bytes = (u32)total;
    return true;
}

u8 *ImageUtils::AllocBlock(u64 size)
{
    // The allocator takes a 32-bit count, so a larger size would be cut by the cast: 0x100000010
    // would yield a 16-byte block.
    if (size > 0xFFFFFFFFull)
        return nullptr;
    return (u8 *)ArrayBlock::Allocate((u32)size, 1, kMemTextures, __FILE__, __LINE__);
}

void ImageUtils::FreeBlock(void *block)
{
    // The element size of 1 matches the one AllocBlock passes; blocks made with another element
    // size do not belong here.
    ArrayBlock::Release(block, 1);
}

// ---------------------------------------------------------------------------------------
// Layouts

bool ImageUtils::ConvertPixels(u32 width, u32 height, const u8 *src, u8 srcFormat, u8 *dst, u8 dstFormat)
{
    if (!src || !dst || !width || !height)
        return false;
    const int row = SourceRow(srcFormat);
    const int column = LayoutColumn(dstFormat);
    // The sign tests come first because -1 would index outside the table. Every refusal happens
    // before the first write, so dst is unchanged on false.
    if (row < 0 || column < 0 || !kConversions[row][column].supported)
        return false;
    const u8 *map = kConversions[row][column].bytes;
    const u32 srcBytes = LayoutBytes(srcFormat);
    const u32 dstBytes = LayoutBytes(dstFormat);
    const u64 count = (u64)width * height;

    // Both formats share a byte order, for example 7 to 8, so the pixels are copied as they are.
    // memmove allows the buffers to overlap, and in place there is nothing to do.
    if (LayoutColumn(srcFormat) == column)
    {
        if (src != dst)
            std::memmove(dst, src, (size_t)(count * srcBytes));
        return true;
    }
    // Three to four bytes. In place, pixel 0 written first would cover bytes 0 to 3 and destroy
    // byte 3, the start of pixel 1. The buffer must already have room for four bytes per pixel.
    if (dstBytes > srcBytes)
    {
        // Widening in place must start from the end so no pixel is overwritten unread.
        for (u64 i = count; i-- > 0;)
            ConvertPixel(src + i * srcBytes, srcBytes, dst + i * dstBytes, map, dstBytes);
    }
    else
    {
        // With equal or smaller target pixels the write position never passes the read position,
        // so going forwards works in place.
        for (u64 i = 0; i < count; ++i)
            ConvertPixel(src + i * srcBytes, srcBytes, dst + i * dstBytes, map, dstBytes);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Resampling

void ImageUtils::Resample(u32 srcWidth, u32 srcHeight, u32 bytesPerPixel, const u8 *src, u32 dstWidth,
                          u32 dstHeight, u8 *dst, u32 srcRowPixels)
{
    // Nothing is reported to the caller: on an empty size or a null buffer, dst simply stays as it
    // was.
    if (!dstWidth || !dstHeight || !srcWidth || !srcHeight || !bytesPerPixel || !src || !dst)
        return;
    // srcRowPixels describes source rows longer than the picture. A value below srcWidth, such as
    // 0, means tightly packed rows. The target is written without gaps in either case.
    const u64 pitch = (u64)(srcRowPixels > srcWidth ? srcRowPixels : srcWidth) * bytesPerPixel;
    const u32 bpp = bytesPerPixel;

    // Exact halving averages each 2 x 2 square in integers, with no mapping or clamping: every
    // source pixel is used exactly once.
    if (srcWidth == 2 * dstWidth && srcHeight == 2 * dstHeight)
    {
        for (u32 y = 0; y < dstHeight; ++y)
        {
            const u8 *top = src + (u64)(2 * y) * pitch;
            const u8 *bottom = top + pitch;
            u8 *out = dst + (u64)y * dstWidth * bpp;
            for (u32 x = 0; x < dstWidth; ++x)
            {
                // The sum of four bytes is at most 1020 and is rounded down, so 10, 11, 11 and 11
                // give 43 >> 2 = 10.
                for (u32 c = 0; c < bpp; ++c)
                    out[c] = (u8)((top[c] + top[bpp + c] + bottom[c] + bottom[bpp + c]) >> 2);
                top += 2 * bpp;
                bottom += 2 * bpp;
                out += bpp;
            }
        }
        return;
    }

    // Plain average of the four pixels at and after the mapped position, clamped to the
    // last row and column; the fractions are not used as weights.
    const f32 scaleX = (f32)srcWidth / (f32)dstWidth;
    const f32 scaleY = (f32)srcHeight / (f32)dstHeight;
    // Positions are compared with the last index before the cast. Going from 3 columns to 2, the
    // scale is 1.5: column 0 averages source columns 0 and 1, while column 1 maps to 1.5 and takes
    // columns 1 and 2, since 2.5 is past the end. With a single source column both picks are 0.
    const f32 lastX = (f32)(srcWidth - 1);
    const f32 lastY = (f32)(srcHeight - 1);
    for (u32 y = 0; y < dstHeight; ++y)
    {
        const f32 fy = (f32)y * scaleY;
        const u32 y0 = fy < lastY ? (u32)fy : srcHeight - 1;
        const u32 y1 = fy + 1.0f < lastY ? (u32)(fy + 1.0f) : srcHeight - 1;
        const u8 *row0 = src + (u64)y0 * pitch;
        const u8 *row1 = src + (u64)y1 * pitch;
        u8 *out = dst + (u64)y * dstWidth * bpp;
        for (u32 x = 0; x < dstWidth; ++x)
        {
            const f32 fx = (f32)x * scaleX;
            // x0 and x1 are byte offsets, already multiplied by the pixel size, so channel c is
            // added directly.
            const u64 x0 = (u64)(fx < lastX ? (u32)fx : srcWidth - 1) * bpp;
            const u64 x1 = (u64)(fx + 1.0f < lastX ? (u32)(fx + 1.0f) : srcWidth - 1) * bpp;
            for (u32 c = 0; c < bpp; ++c)
                out[c] = (u8)((row0[x0 + c] + row0[x1 + c] + row1[x0 + c] + row1[x1 + c]) >> 2);
            out += bpp;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Blending

void ImageUtils::BlendImage(u32 srcWidth, u32 srcHeight, u8 srcFormat, const u8 *src, u32 x, u32 y,
                            u32 dstWidth, u32 dstHeight, u8 dstFormat, u8 *dst)
{
    if (!src || !dst)
        return;
    // Checked once up front, so the result of ReadBlendPixel for the target can be ignored inside
    // the loop.
    const bool dstKnown =
        dstFormat == kPixelFormatBGR || dstFormat == kPixelFormatRGBA || dstFormat == kPixelFormatBGRA;
    if (!dstKnown)
        return; // such a destination is never written
    const u32 srcBytes = BlendBytes(srcFormat);
    const u32 dstBytes = BlendBytes(dstFormat);
    for (u32 j = 0; j < srcHeight; ++j)
    {
        // The sum is taken in 64 bits so that a large y cannot wrap round to the top rows:
        // 0xFFFFFFFF + 1 would be row 0 in 32 bits. Rows only increase, so the first one outside
        // ends the blend.
        const u64 dy = (u64)y + j;
        if (dy >= dstHeight)
            break;
        for (u32 i = 0; i < srcWidth; ++i)
        {
            // The same guard for columns; the rest of this source row is clipped and the next row
            // starts afresh.
            const u64 dx = (u64)x + i;
            if (dx >= dstWidth)
                break;
            u8 s[4];
            // A transparent source pixel leaves the target alone, and an unknown source layout
            // skips every pixel.
            if (!ReadBlendPixel(srcFormat, src + ((u64)j * srcWidth + i) * srcBytes, s) || s[3] == 0)
                continue;
            u8 *target = dst + (dy * dstWidth + dx) * dstBytes;
            u8 d[4];
            ReadBlendPixel(dstFormat, target, d);
            // A fully transparent target has no colour worth mixing, so the source pixel replaces
            // it, alpha included.
            const bool empty = dstFormat != kPixelFormatBGR && d[3] == 0;
            u8 result[4] = {s[0], s[1], s[2], s[3]};
            if (s[3] != 255 && !empty)
            {
                // m is the target's share of the result, its alpha seen through the source. Source
                // alpha 128 over an opaque target gives m = 127 and o = 255; channels 200 over 100
                // then give 100 * 127/255 + 200 * 128/255, truncated to 150. If m rounds down to
                // 0, the source pixel is stored as it is. m is at most 255 - s[3], so o fits a
                // byte.
                const u32 m = (255u - s[3]) * d[3] / 255u;
                if (m)
                {
                    const u32 o = s[3] + m;
                    const f32 ws = (f32)s[3] / (f32)o;
                    const f32 wd = (f32)m / (f32)o;
                    // Channels that already agree are skipped, because float weights followed by
                    // truncation could lower them by one.
                    for (int c = 0; c < 3; ++c)
                        if (s[c] != d[c])
                            result[c] = (u8)(s32)((f32)d[c] * wd + (f32)s[c] * ws);
                    result[3] = (u8)(o < 255 ? o : 255);
                }
            }
            WriteBlendPixel(dstFormat, target, result);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Flips and turns

bool ImageUtils::FlipImage(u32 width, u32 height, u32 bytesPerPixel, u8 *pixels, bool vertical)
{
    if (!pixels)
        return false;
    // Works in place on tightly packed rows; the non-vertical case mirrors each row.
    const u64 rowBytes = (u64)width * bytesPerPixel;
    if (vertical)
    {
        // Rows are exchanged pairwise through a small stack buffer: no allocation, no failure.
        u8 chunk[512];
        // For height 0 the bottom index is held at 0, since subtracting one would wrap and start
        // the loop. The middle row of an odd height stays where it is.
        for (u32 top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom)
        {
            u8 *a = pixels + top * rowBytes;
            u8 *b = pixels + bottom * rowBytes;
            for (u64 done = 0; done < rowBytes;)
            {
                // Long rows go piecewise: 1300 bytes are exchanged as 512, 512 and 276.
                const size_t n = (size_t)(rowBytes - done < sizeof(chunk) ? rowBytes - done : sizeof(chunk));
                std::memcpy(chunk, a + done, n);
                std::memcpy(a + done, b + done, n);
                std::memcpy(b + done, chunk, n);
                done += n;
            }
        }
        return true;
    }
    for (u32 y = 0; y < height; ++y)
    {
        u8 *row = pixels + y * rowBytes;
        // Whole pixels change places while their channel order is kept. With an odd width the
        // middle pixel is not touched.
        for (u32 i = 0; i < width / 2; ++i)
        {
            u8 *a = row + (u64)i * bytesPerPixel;
            u8 *b = row + (u64)(width - 1 - i) * bytesPerPixel;
            for (u32 c = 0; c < bytesPerPixel; ++c)
            {
                const u8 t = a[c];
                a[c] = b[c];
                b[c] = t;
            }
        }
    }
    return true;
}

bool ImageUtils::RotateImage(u32 width, u32 height, u32 bytesPerPixel, u8 *pixels, bool rotateLeft)
{
    if (!pixels)
        return false;
    const u64 bytes = (u64)width * height * bytesPerPixel;
    // An empty image counts as turned, and is settled before an allocation of zero bytes could be
    // mistaken for a failure.
    if (!bytes)
        return true;
    // A turn moves pixels across rows, so the source is read from a copy. If that cannot be
    // allocated the image is unchanged. After success the caller must treat width and height as
    // exchanged.
    u8 *copy = AllocBlock(bytes);
    if (!copy)
        return false;
    std::memcpy(copy, pixels, (size_t)bytes);
    const u32 bpp = bytesPerPixel;
    // The result has `height` pixels per row and `width` rows.
    for (u32 i = 0; i < width; ++i)
    {
        for (u32 j = 0; j < height; ++j)
        {
            // For width 3 and height 2 with pixels 0 1 2 / 3 4 5, a left turn gives 2 5 / 1 4 / 0
            // 3 and a right turn gives 3 0 / 4 1 / 5 2.
            const u64 from =
                rotateLeft ? ((u64)j * width + (width - 1 - i)) : ((u64)(height - 1 - j) * width + i);
            std::memcpy(pixels + ((u64)i * height + j) * bpp, copy + from * bpp, bpp);
        }
    }
    FreeBlock(copy);
    return true;
}

// ---------------------------------------------------------------------------------------
// RGB565

bool ImageUtils::PackRGB565(u32 width, u32 height, u32 srcStride, const u8 *src, u16 *dst)
{
    const u64 count = (u64)width * height;
    // srcStride is the byte distance between pixels, so 4 steps over a fourth byte. Byte 0 takes
    // the top five bits and low bits are dropped: 255, 128, 8 becomes 31, 32, 1, packed as 0xFC01.
    for (u64 i = 0; i < count; ++i, src += srcStride)
        dst[i] = (u16)(((src[0] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[2] >> 3));
    return true;
}

bool ImageUtils::UnpackRGB565(u32 width, u32 height, u32 dstStride, const u16 *src, u8 *dst)
{
    const u64 count = (u64)width * height;
    // dstStride is in bytes, while src advances by one 16-bit value per pixel.
    for (u64 i = 0; i < count; ++i, dst += dstStride)
        ExpandRGB565(src[i], dst);
    return true;
}

// ---------------------------------------------------------------------------------------
// BMP and PPM

bool ImageUtils::DecodeBMP(const u8 *file, u32 size, u32 width, u32 height, u8 *out)
{
    if (!file || !size || !width || !height || !out)
        return false;
    // 54 bytes are the 14-byte file header and the 40-byte information header, so every field read
    // below lies inside the block.
    if (size < 54 || file[0] != 'B' || file[1] != 'M')
        return false;
    const u32 dataOffset = ByteOrder::LoadU32LE(file + 10);
    // Both sizes are signed in the format, and a negative height marks a top-down file. Reading
    // them as signed lets the test below reject those.
    const s32 fileWidth = (s32)ByteOrder::LoadU32LE(file + 18);
    const s32 fileHeight = (s32)ByteOrder::LoadU32LE(file + 22);
    const u16 bitCount = ByteOrder::LoadU16LE(file + 28);
    const u32 compression = ByteOrder::LoadU32LE(file + 30);
    // Only bottom-up, uncompressed 24-bit files of the expected size are decoded; anything
    // else fails instead of reporting a picture that was never written.
    if (fileWidth <= 0 || fileHeight <= 0 || (u32)fileWidth != width || (u32)fileHeight != height)
        return false;
    if (bitCount != 24 || compression != 0 || !GetImageBytes(width, height, 3, nullptr))
        return false;
    const u64 rowBytes = (u64)width * 3;
    // Stored rows are padded to a multiple of four: 5 pixels take 15 bytes and occupy 16.
    const u64 rowLength = (rowBytes + 3) & ~(u64)3;
    // The last row may lack its padding, so only its pixel bytes are required: 5 x 3 pixels need
    // 16 * 2 + 15 = 47 bytes after dataOffset. The 64-bit sum keeps a huge offset from wrapping
    // past the test.
    if ((u64)dataOffset + rowLength * (height - 1) + rowBytes > size)
        return false;
    // The file's last row is the top of the picture and becomes the first row of out.
    for (u32 row = 0; row < height; ++row)
        std::memcpy(out + (u64)(height - 1 - row) * rowBytes, file + dataOffset + row * rowLength,
                    (size_t)rowBytes);
    return true;
}

namespace
{
constexpr u32 kBMPHeaderBytes = 54;

// Bytes of one stored BMP row: the pixels rounded up to a multiple of four.
u64 GetBMPRowBytes(u32 width, u32 bytesPerPixel)
{
    // Adding 3 and clearing the low two bits rounds up: 18 bytes become 20, and 16 stay 16. Rows
    // of four-byte pixels never need padding.
    return ((u64)width * bytesPerPixel + 3) & ~(u64)3;
}

// The file and information headers of an uncompressed, bottom-up BMP.
void WriteBMPHeader(u8 header[kBMPHeaderBytes], u32 width, u32 height, u32 bitsPerPixel, u32 dataBytes)
{
    // Fields not stored below stay zero, among them the compression field at offset 30, where 0
    // means uncompressed and is what DecodeBMP requires.
    std::memset(header, 0, kBMPHeaderBytes);
    header[0] = 'B';
    header[1] = 'M';
    ByteOrder::StoreU32LE(header + 2, kBMPHeaderBytes + dataBytes);
    ByteOrder::StoreU32LE(header + 10, kBMPHeaderBytes);
    // 40 is the length of the information header; the 1 stored at offset 26 is the plane count the
    // format prescribes.
    ByteOrder::StoreU32LE(header + 14, 40);
    ByteOrder::StoreU32LE(header + 18, width);
    ByteOrder::StoreU32LE(header + 22, height);
    ByteOrder::StoreU16LE(header + 26, 1);
    ByteOrder::StoreU16LE(header + 28, (u16)bitsPerPixel);
    ByteOrder::StoreU32LE(header + 34, dataBytes);
}
} // namespace

bool ImageUtils::SaveBMP(const char *path, u32 width, u32 height, u32 bytesPerPixel, const u8 *pixels)
{
    // Pixels may be wider than three bytes, and the extra ones are ignored. The size limit comes
    // from the signed header fields. The first buffer row becomes the first file row, which BMP
    // readers show at the bottom.
    if (!path || !pixels || bytesPerPixel < 3 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    u32 imageBytes;
    if (!GetImageBytes(width, height, 3, &imageBytes))
        return false;
    const u32 rowLength = (u32)GetBMPRowBytes(width, 3);
    const u32 dataBytes = rowLength * height;
    // One row buffer serves the whole image, so the extra memory does not grow with the height.
    u8 *row = AllocBlock(rowLength);
    if (!row)
        return false;
    File file;
    // Four bytes per pixel cover the padded three-byte rows at any width: one pixel needs 4 bytes,
    // two need 8, three need 12. Sizes beyond 32 bits are capped.
    const u64 capacity = 54 + 4 * (u64)width * height;
    bool ok = file.OpenForWrite(path, true, capacity < 0xFFFFFFFFu ? (u32)capacity : 0xFFFFFFFFu);
    if (ok)
    {
        u8 header[kBMPHeaderBytes];
        WriteBMPHeader(header, width, height, 24, dataBytes);
        ok = file.WriteBytes(header, 1, sizeof(header));
        // Rows in buffer order, each pixel's bytes 2, 1, 0, padded with zeros.
        std::memset(row, 0, rowLength);
        // Each pass rewrites only the first 3 * width bytes, so the padding zeroed once before the
        // loop stays zero. The first failed write ends it.
        for (u32 y = 0; ok && y < height; ++y)
        {
            const u8 *source = pixels + (u64)y * width * bytesPerPixel;
            for (u32 x = 0; x < width; ++x, source += bytesPerPixel)
            {
                row[3 * x] = source[2];
                row[3 * x + 1] = source[1];
                row[3 * x + 2] = source[0];
            }
            ok = file.WriteBytes(row, 1, rowLength);
        }
        // An image cut short never replaces the old file; one the disk refused is a failure.
        if (!ok)
            file.Abandon();
        // Close runs only if every write succeeded, and its own result decides the outcome; after
        // Abandon it is skipped.
        ok = ok && file.Close();
    }
    FreeBlock(row);
    return ok;
}

u64 ImageUtils::GetBMPEncodedSize(u32 width, u32 height, u32 bytesPerPixel)
{
    // This is the room EncodeBMP needs at dst. A 2 x 2 image of three-byte pixels has rows of 8
    // bytes and takes 54 + 16 = 70.
    return kBMPHeaderBytes + GetBMPRowBytes(width, bytesPerPixel) * height;
}

bool ImageUtils::EncodeBMP(u32 width, u32 height, u32 bytesPerPixel, const u8 *pixels, u8 *dst, u32 *length)
{
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || !pixels || !dst || !length ||
        !GetImageBytes(width, height, bytesPerPixel, nullptr) || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return false;
    const u64 size = GetBMPEncodedSize(width, height, bytesPerPixel);
    // Header and padding come on top of the pixel bytes already checked, and the header and length
    // can hold only 32 bits.
    if (size > 0xFFFFFFFFu)
        return false;
    const u64 rowBytes = GetBMPRowBytes(width, bytesPerPixel);
    WriteBMPHeader(dst, width, height, 8 * bytesPerPixel, (u32)(size - kBMPHeaderBytes));
    // Rows in the image's order; R and B exchange, a fourth byte stays; zeros pad each row.
    u8 *row = dst + kBMPHeaderBytes;
    const u64 pixelBytes = (u64)width * bytesPerPixel;
    for (u32 y = 0; y < height; ++y, row += rowBytes)
    {
        const u8 *source = pixels + y * pixelBytes;
        // The copy brings over the bytes that keep their place; the loop then overwrites bytes 0
        // and 2 from source, which is still intact, so no temporary is needed. The two buffers
        // must not overlap.
        std::memcpy(row, source, (size_t)pixelBytes);
        for (u64 x = 0; x < pixelBytes; x += bytesPerPixel)
        {
            row[x] = source[x + 2];
            row[x + 2] = source[x];
        }
        std::memset(row + pixelBytes, 0, (size_t)(rowBytes - pixelBytes));
    }
    *length = (u32)size;
    return true;
}

bool ImageUtils::SavePPM(const char *path, u32 width, u32 height, const u8 *rgb)
{
    if (!path || !rgb)
        return false;
    char header[48];
    // The longest header, with two ten-digit numbers, is 29 characters and a NUL, so 48 bytes
    // always hold it.
    const int headerLength = std::snprintf(header, sizeof(header), "P6\n%u %u\n255\n", width, height);
    FileReplacement file;
    // The chain stops at the first failure, so Commit is reached only when the header and all
    // pixels were written.
    return file.Begin(path) && file.Write(header, (u64)headerLength) &&
           file.Write(rgb, (u64)width * height * 3) && file.Commit();
}

// ---------------------------------------------------------------------------------------
// TGA header query

bool ImageUtils::GetTGAInfo(const u8 *file, u32 size, u32 *width, u32 *height, u32 *bytesPerPixel)
{
    // The fields end at byte 17; a shorter block has no header to read.
    if (!file || size < 18)
        return false;
    // Each result is optional. Only the block's length has been checked, not that it holds a TGA
    // image.
    if (width)
        *width = ByteOrder::LoadU16LE(file + 12);
    if (height)
        *height = ByteOrder::LoadU16LE(file + 14);
    // The header stores bits per pixel: 24 gives 3 and 32 gives 4, while 15 rounds down to 1.
    if (bytesPerPixel)
        *bytesPerPixel = file[16] >> 3;
    return true;
}

// ---------------------------------------------------------------------------------------
// ETC1, 3 bytes per pixel

void ImageUtils::DecodeETC1Block(u32 word0, u32 word1, u8 *out, u32 rowPixels, u32 x, u32 y)
{
    u8 pixels[16][3];
    // x and y are pixel positions, and the whole 4 x 4 block must fit in out. Each of its rows is
    // 4 pixels of 3 bytes, hence the 12 copied below.
    DecodeETC1Pixels(word0, word1, pixels);
    for (u32 py = 0; py < 4; ++py)
        std::memcpy(out + ((u64)(y + py) * rowPixels + x) * 3, pixels[py * 4], 12);
}

void ImageUtils::DecodeETC1(u32 width, u32 height, const u8 *blocks, u8 *out)
{
    if (!blocks || !out)
        return;
    // Only whole blocks are decoded, but the data holds a block for every started column
    // of 4, so the stride between block rows counts the partial one too.
    const u32 wholeAcross = width / 4, wholeDown = height / 4;
    // At width 10 two whole blocks are decoded per row but three are stored, so the second block
    // row starts at block 3, byte 24. The two columns left over are not written.
    const u64 stride = (width + 3) / 4;
    for (u32 i = 0; i < wholeDown; ++i)
        for (u32 j = 0; j < wholeAcross; ++j)
        {
            // A block is 8 bytes, read as two big-endian words whatever the host's byte order.
            const u8 *block = blocks + (i * stride + j) * 8;
            DecodeETC1Block(ByteOrder::LoadU32BE(block), ByteOrder::LoadU32BE(block + 4), out, width, 4 * j,
                            4 * i);
        }
}

bool OpenImageFileForInfo(File &file, const char *path)
{
    if (!file.OpenForRead(path, true, " ", true, 0, false))
        return false;
    // On true the file stays open for the caller to read and close. An empty file is logged and
    // closed here, so false leaves nothing to clean up.
    if (file.GetSize() != 0)
        return true;
    Log::WarningF(kLogLoadSave, "Null size image file : '%s'", path);
    file.Close();
    return false;
}

void DecodeETC1Pixels(u32 word0, u32 word1, u8 pixels[16][3])
{
    // word0 holds the base colours in its upper 24 bits, then two table numbers, the mode bit and
    // the flip bit; word1 holds two index bits per pixel. The output is row by row, pixel (px, py)
    // at py * 4 + px.
    s32 base1[3], base2[3];
    if (word0 & 2)
    {
        // Differential: 5-bit base and signed 3-bit difference per channel.
        for (int c = 0; c < 3; ++c)
        {
            // The shifts are 27, 19 and 11, with each difference in the three bits below its base.
            // Base 10 with stored difference 6 means -2, so the second base is 8, and they widen
            // to 82 and 66.
            const u32 shift = 27 - 8 * c;
            const s32 v = (s32)((word0 >> shift) & 0x1F);
            s32 d = (s32)((word0 >> (shift - 3)) & 0x7);
            if (d >= 4)
                d -= 8;
            // The mask keeps the sum within five bits, so it wraps instead of saturating: 31 + 3
            // becomes 2.
            const s32 v2 = (v + d) & 0x1F;
            // Repeating the top bits at the bottom stretches five bits over the full byte range,
            // so 31 becomes 255 rather than 248.
            base1[c] = (v << 3) | (v >> 2);
            base2[c] = (v2 << 3) | (v2 >> 2);
        }
    }
    else
    {
        // Individual mode: two independent four-bit colours. Multiplying by 17 repeats the digit,
        // so 0xA becomes 0xAA and 0xF becomes 0xFF.
        for (int c = 0; c < 3; ++c)
        {
            const u32 shift = 28 - 8 * c;
            base1[c] = (s32)((word0 >> shift) & 0xF) * 17;
            base2[c] = (s32)((word0 >> (shift - 4)) & 0xF) * 17;
        }
    }
    // Each half's four colours once, then one table look-up per pixel.
    u8 palette[2][4][3];
    // Bits 5 to 7 choose the first half's modifiers and bits 2 to 4 the second's; the order must
    // match that of bases.
    const s32 *tables[2] = {kETC1Modifiers[(word0 >> 5) & 7], kETC1Modifiers[(word0 >> 2) & 7]};
    const s32 *bases[2] = {base1, base2};
    for (int half = 0; half < 2; ++half)
        for (int index = 0; index < 4; ++index)
            for (int c = 0; c < 3; ++c)
                palette[half][index][c] = ClampByte(bases[half][c] + tables[half][index]);
    const bool flip = word0 & 1;
    for (u32 py = 0; py < 4; ++py)
        for (u32 px = 0; px < 4; ++px)
        {
            // Index bits run down the columns, unlike the output. The pixel in column 2, row 1
            // uses bit 9 for the low index bit and bit 25 for the high one; with only bit 25 set
            // its index is 2, the small negative modifier.
            const u32 bit = 4 * px + py;
            const u32 index = (((word1 >> (bit + 16)) & 1) << 1) | ((word1 >> bit) & 1);
            // With the flip bit set the halves are the top and bottom two rows, otherwise the left
            // and right two columns.
            const int half = flip ? py >= 2 : px >= 2;
            const u8 *colour = palette[half][index];
            u8 *p = pixels[py * 4 + px];
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
}
