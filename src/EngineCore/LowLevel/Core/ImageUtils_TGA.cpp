// Truevision TGA images of 24 and 32 bits, raw and run-length encoded: decoder and writers.
#include "EngineCore/LowLevel/Core/ImageUtils.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils_Private.h"

namespace
{
// Converts between TGA files, whose pixels are B, G, R (, A), and image rows kept bottom row
// first. Packing a row takes two steps: FindTGAPackets fills a table of signed packet lengths,
// then WriteRowPackets turns that table into bytes. EncodeTGA does this into memory and SaveTGA
// row by row into a file, through the same helpers. DecodeTGA reads raw and packed data of 24 or
// 32 bits, with its size sums in 64 bits so that header fields cannot wrap them.
const u32 kTGAHeaderBytes = ImageUtils::kTGAHeaderSize;
const u8 kTGATopFirst = 0x20;

// File pixels are B, G, R (, A); image pixels R, G, B (, A): the same exchange both ways.
inline void SwapPixel(const u8 *src, u8 *dst, u32 bytes)
{
    // `src` and `dst` must not be the same pixel: dst[0] is written before src[0] is read, so a
    // swap in place would lose the first channel.
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    if (bytes == 4)
        dst[3] = src[3];
}

inline void CopyPixel(const u8 *src, u8 *dst, u32 bytes, bool swap)
{
    if (swap)
        SwapPixel(src, dst, bytes);
    else
        std::memcpy(dst, src, bytes);
}

void WriteHeader(u8 *dst, u32 width, u32 height, u32 bytesPerPixel, bool rle)
{
    // The zeros carry meaning: byte 0 says that no identification field precedes the pixels, and
    // the clear origin bit in byte 17 says that the first row is the bottom one.
    std::memset(dst, 0, kTGAHeaderBytes);
    // Gives 2 or 10 for colour, raw or packed, and 3 or 11 for one-byte pixels.
    dst[2] = (u8)((rle ? 10 : 2) + (bytesPerPixel == 1 ? 1 : 0));
    ByteOrder::StoreU16LE(dst + 12, width);
    ByteOrder::StoreU16LE(dst + 14, height);
    dst[16] = (u8)(bytesPerPixel * 8);
}

// Writes the packets of one row; returns the bytes written.
u64 WriteRowPackets(const u8 *row, u32 width, u32 bytes, const s32 *packets, bool swap, u8 *dst)
{
    u8 *start = dst;
    // Only entries at packet starts are read, as `i` jumps over the zeros between them. The row A
    // A A B C with the table 3, 0, 0, -2, 0 becomes 130, A, 1, B, C.
    for (u32 i = 0; i < width;)
    {
        // Positive is a run, stored as one pixel under a header with the top bit set: 128 pixels
        // give 255. Negative is a literal packet, whose header is its length less one.
        const s32 packet = packets[i];
        if (packet > 0)
        {
            *dst++ = (u8)(packet + 127);
            CopyPixel(row + (u64)i * bytes, dst, bytes, swap);
            dst += bytes;
            i += (u32)packet;
        }
        else
        {
            const u32 n = (u32)-packet;
            *dst++ = (u8)(n - 1);
            for (u32 k = 0; k < n; ++k, dst += bytes)
                CopyPixel(row + (u64)(i + k) * bytes, dst, bytes, swap);
            i += n;
        }
    }
    return (u64)(dst - start);
}
} // namespace

bool ImageUtils::DecodeTGA(const u8 *file, u32 size, u32 width, u32 height, u8 *out)
{
    if (!file || !size || !width || !height || !out || size < kTGAHeaderBytes)
        return false;
    if (ByteOrder::LoadU16LE(file + 12) != width || ByteOrder::LoadU16LE(file + 14) != height)
        return false;
    const u32 bits = file[16];
    if (bits != 24 && bits != 32)
        return false;
    const u32 bytes = bits / 8;
    if (!GetImageBytes(width, height, bytes, nullptr))
        return false;
    const bool topFirst = (file[17] & kTGATopFirst) != 0;
    const u64 rowBytes = (u64)width * bytes;
    // Byte 0 is the length of the identification field between the header and the pixels, which is
    // skipped.
    u64 offset = kTGAHeaderBytes + (u64)file[0];

    // The output's first row is the picture's bottom row whatever the file's origin:
    // file row k lands on output row k, or height - 1 - k when the file starts at the top.
    if (file[2] == 2)
    {
        // One test of the whole pixel area covers every read in the loops below.
        if (offset + rowBytes * height > size)
            return false;
        for (u32 k = 0; k < height; ++k)
        {
            const u8 *src = file + offset + k * rowBytes;
            u8 *dst = out + (topFirst ? height - 1 - k : k) * rowBytes;
            for (u32 x = 0; x < width; ++x, src += bytes, dst += bytes)
                SwapPixel(src, dst, bytes);
        }
        return true;
    }

    // Run-length packets may run across rows; decoding stops at the last pixel and fails
    // when the data ends before it.
    u32 k = 0, x = 0;
    u8 *dst = out + (topFirst ? height - 1 : 0) * rowBytes;
    while (k < height)
    {
        if (offset >= size)
            return false;
        const u8 header = file[offset++];
        const bool run = (header & 0x80) != 0;
        // A last packet may announce more pixels than the image still needs: only those
        // are decoded, so only their bytes must be present.
        const u64 left = (u64)(height - k) * width - x;
        // With 4 pixels left, a header of 0x87 announces 8 and `n` becomes 4.
        const u32 n = (u32)(left < (header & 0x7Fu) + 1u ? left : (header & 0x7Fu) + 1u);
        if (offset + (run ? bytes : (u64)n * bytes) > size)
            return false;
        for (u32 i = 0; i < n; ++i)
        {
            // During a run `offset` stays on the single stored pixel and moves past it after the
            // loop; a literal packet moves it at each pixel.
            SwapPixel(file + offset, dst + (u64)x * bytes, bytes);
            if (!run)
                offset += bytes;
            if (++x == width)
            {
                x = 0;
                // `dst` is left alone once `k` reaches `height`, where height - 1 - k would wrap.
                // As `n` never exceeds `left`, the loop ends at that same pixel.
                if (++k < height)
                    dst = out + (topFirst ? height - 1 - k : k) * rowBytes;
            }
        }
        if (run)
            offset += bytes;
    }
    return true;
}

bool ImageUtils::HasEnoughTGAData(const u8 *file, u32 size)
{
    if (!file || size < kTGAHeaderBytes || (file[16] != 24 && file[16] != 32))
        return false;
    const u64 pixels = (u64)ByteOrder::LoadU16LE(file + 12) * ByteOrder::LoadU16LE(file + 14);
    const u64 bytes = file[16] / 8;
    const u64 offset = kTGAHeaderBytes + (u64)file[0];
    // An identification field that reaches past the data leaves 0 bytes rather than a wrapped
    // difference.
    const u64 present = size > offset ? size - offset : 0;
    // For packed data this is a lower bound, every packet being a run of 128, so passing does not
    // promise a full decode. 100x100 at 24 bits needs at least 79 packets of 4 bytes, 316 in all,
    // against 30000 raw.
    const u64 least = file[2] == 2 ? pixels * bytes : (pixels + 127) / 128 * (1 + bytes);
    return present >= least;
}

void ImageUtils::FindTGAPackets(s32 count, u32 bytesPerPixel, const u8 *row, s32 *packets)
{
    if (count <= 0)
        return;
    // Runs of equal pixels, at most 128 long.
    std::memset(packets, 0, (size_t)count * sizeof(s32));
    // This pass stores each run's length at its first pixel and leaves 0 at the others: A A A B C
    // gives 3, 0, 0, 1, 1.
    s32 start = 0;
    for (s32 i = 1; i < count; ++i)
    {
        const bool equal =
            std::memcmp(row + (u64)i * bytesPerPixel, row + (u64)start * bytesPerPixel, bytesPerPixel) == 0;
        // Splitting at 128 keeps the length within the header's seven bits; 129 equal pixels
        // become 128 and 1.
        if (!equal || i - start >= 128)
        {
            packets[start] = i - start;
            start = i;
        }
    }
    // The last run meets no differing pixel to close it, so it is closed here.
    packets[start] = count - start;

    // Neighbouring single pixels merge into literal packets of at most 128.
    for (s32 i = 0; i < count;)
    {
        if (packets[i] != 1)
        {
            i += packets[i];
            continue;
        }
        s32 j = i + 1, merged = 1;
        // Absorbed entries become 0 and the first takes the negated total, so 3, 0, 0, 1, 1 ends
        // as 3, 0, 0, -2, 0. A lone pixel becomes -1, which leaves positive entries to runs of two
        // or more.
        while (j < count && packets[j] == 1 && merged < 128)
        {
            packets[j++] = 0;
            ++merged;
        }
        packets[i] = -merged;
        i = j;
    }
}

u64 ImageUtils::GetTGAEncodedCapacity(u32 width, u32 height, u32 bytesPerPixel)
{
    // Worst case of a row without runs: all its pixels plus a header per 128 of them, rounded up.
    // A width of 300 at 3 bytes needs 900 + 3 per row.
    return kTGAHeaderBytes + (u64)height * ((u64)width * bytesPerPixel + ((u64)width + 127) / 128);
}

bool ImageUtils::EncodeTGA(u32 width, u32 height, u32 bytesPerPixel, const u8 *src, u8 *dst, u32 *length,
                           bool rle, bool sourceIsBGR)
{
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || !src || !dst || !length)
        return false;
    // The header holds 16-bit sizes, and the length must fit its 32-bit result.
    if (width > 0xFFFF || height > 0xFFFF ||
        GetTGAEncodedCapacity(width, height, bytesPerPixel) > 0xFFFFFFFFu)
        return false;
    const bool swap = !sourceIsBGR;
    const u64 rowBytes = (u64)width * bytesPerPixel;
    WriteHeader(dst, width, height, bytesPerPixel, rle);
    if (!rle)
    {
        // Its argument checks have already passed above, so the result is not looked at.
        EncodeTGARows(width, height, bytesPerPixel, src, dst + kTGAHeaderBytes, sourceIsBGR);
        *length = (u32)(kTGAHeaderBytes + (u64)width * height * bytesPerPixel);
        return true;
    }
    // One table serves all rows, since FindTGAPackets clears it each time. The extra entry keeps
    // the request above zero bytes when the width is 0.
    s32 *packets = (s32 *)AllocBlock(((u64)width + 1) * sizeof(s32));
    if (!packets)
        return false;
    u64 written = kTGAHeaderBytes;
    for (u32 y = 0; y < height; ++y)
    {
        const u8 *row = src + y * rowBytes;
        FindTGAPackets((s32)width, bytesPerPixel, row, packets);
        // Packets are found per row, so none written here crosses into the next row.
        written += WriteRowPackets(row, width, bytesPerPixel, packets, swap, dst + written);
    }
    FreeBlock(packets);
    *length = (u32)written;
    return true;
}

bool ImageUtils::EncodeTGAHeader(u32 width, u32 height, u32 bytesPerPixel, u8 *dst)
{
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || !dst || width > 0xFFFF || height > 0xFFFF)
        return false;
    // This is the raw header: pixels from EncodeTGARows are to follow it directly, bottom row
    // first.
    WriteHeader(dst, width, height, bytesPerPixel, false);
    return true;
}

bool ImageUtils::EncodeTGARows(u32 width, u32 rows, u32 bytesPerPixel, const u8 *src, u8 *dst,
                               bool sourceIsBGR)
{
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || !src || !dst)
        return false;
    // No header or padding is written, so an image can be converted in several calls, each
    // continuing where the last one's bytes ended.
    const u64 count = (u64)width * rows;
    for (u64 i = 0; i < count; ++i)
        CopyPixel(src + i * bytesPerPixel, dst + i * bytesPerPixel, bytesPerPixel, !sourceIsBGR);
    return true;
}

bool ImageUtils::GetTGAFileInfo(const char *path, u32 *width, u32 *height, u32 *bytesPerPixel)
{
    File file;
    if (!OpenImageFileForInfo(file, path))
        return false;
    // Three 4-byte reads pass the first 12 bytes, which puts the next reads on the width, the
    // height and the bits per pixel.
    u32 skipped[3];
    u16 w, h;
    u8 bits;
    const bool ok = file.ReadUInt32(&skipped[0]) && file.ReadUInt32(&skipped[1]) &&
                    file.ReadUInt32(&skipped[2]) && file.ReadUInt16(&w) && file.ReadUInt16(&h) &&
                    file.ReadByte(&bits);
    file.Close();
    if (!ok)
        return false;
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (bytesPerPixel)
        *bytesPerPixel = bits >> 3;
    return true;
}

bool ImageUtils::SaveTGA(const char *path, u32 width, u32 height, u32 bytesPerPixel, const u8 *pixels,
                         bool rle, bool sourceIsBGR)
{
    if ((bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) || !pixels || !path)
        return false;
    u32 imageBytes;
    if (width > 0xFFFF || height > 0xFFFF || !GetImageBytes(width, height, bytesPerPixel, &imageBytes))
        return false;
    // One-byte pixels have no channels to exchange, and SwapPixel would touch three bytes.
    const bool swap = !sourceIsBGR && bytesPerPixel != 1;
    const u64 rowBytes = (u64)width * bytesPerPixel;
    // A row's worst case: every pixel plus one packet header per 128 pixels. The row
    // buffer (and the packet table) come first, so running out of memory leaves no file.
    const u64 rowCapacity = rowBytes + ((u64)width + 127) / 128;
    u8 *row = AllocBlock(rowCapacity);
    s32 *packets = rle ? (s32 *)AllocBlock(((u64)width + 1) * sizeof(s32)) : nullptr;
    File file;
    bool ok = row && (!rle || packets) && file.OpenForWrite(path, true, imageBytes + 82);
    if (ok)
    {
        u8 header[kTGAHeaderBytes];
        WriteHeader(header, width, height, bytesPerPixel, rle);
        ok = file.WriteBytes(header, 1, kTGAHeaderBytes);
        // Pixels already in file order go out in one write, and the row loop below is then
        // skipped.
        if (!rle && !swap)
            ok = ok && file.WriteBytes(pixels, 1, imageBytes);
        for (u32 y = 0; ok && (rle || swap) && y < height; ++y)
        {
            const u8 *source = pixels + y * rowBytes;
            // Stays a full row for raw output; packing replaces it with the bytes actually
            // produced.
            u64 length = rowBytes;
            if (rle)
            {
                FindTGAPackets((s32)width, bytesPerPixel, source, packets);
                length = WriteRowPackets(source, width, bytesPerPixel, packets, swap, row);
            }
            else
            {
                for (u32 x = 0; x < width; ++x)
                    SwapPixel(source + (u64)x * bytesPerPixel, row + (u64)x * bytesPerPixel, bytesPerPixel);
            }
            ok = file.WriteBytes(row, 1, (u32)length);
        }
        // An image cut short never replaces the old file; one the disk refused is a failure.
        if (!ok)
            file.Abandon();
        // Close runs only after every write succeeded, and its own failure makes the save fail.
        ok = ok && file.Close();
    }
    FreeBlock(packets);
    FreeBlock(row);
    return ok;
}
