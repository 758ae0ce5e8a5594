// VIDDevice: the frame converters a capture layer uses to bring camera frames into the
// device's 3- and 4-byte layouts.
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace
{
// Conversion sums can leave the byte range on both sides, and a bare cast would wrap them: 278
// would become 22 instead of 255.
inline u8 Clamp255(s32 v)
{
    return (u8)(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Walks the destination's rows and pixels, handing each the source pixel it shows: rows
// bottom-up when flipped, pixels right to left when mirrored.
template <typename Pixel>
void Convert(u32 sourceBytes, u32 sourceBytesPerPixel, u32 rowWidth, bool mirror, bool flip, u8 *destination,
             u32 destinationBytesPerPixel, Pixel pixel)
{
    // A zero width would divide by zero in the row count below.
    if (!rowWidth || !destination)
        return;
    const u64 rowBytes = (u64)rowWidth * sourceBytesPerPixel;
    // Only whole rows are converted: 1000 bytes at 320 two-byte pixels hold one row of 640, and
    // the other 360 are ignored.
    const u64 rows = sourceBytes / rowBytes;
    for (u64 r = 0; r < rows; ++r)
    {
        const u64 sourceRow = flip ? rows - 1 - r : r;
        u8 *out = destination + r * rowWidth * destinationBytesPerPixel;
        // Only the source position is turned round; the destination is always filled forwards.
        // With a width of 4 and mirroring, x = 0 reads source pixel 3.
        for (u32 x = 0; x < rowWidth; ++x, out += destinationBytesPerPixel)
            pixel(sourceRow * rowBytes, mirror ? rowWidth - 1 - x : x, out);
    }
}
} // namespace

// An odd width is rounded down, as a lone pixel has no complete group of four bytes: 5 becomes 4,
// for source and destination rows alike.
void VIDDevice::ConvertYCbCr422(const u8 *source, u32 sourceBytes, u8 *destination, bool mirror, bool flip,
                                u32 rowWidth)
{
    // Two pixels share four bytes: Y0, Cb, Y1, Cr.
    Convert(sourceBytes, 2, rowWidth & ~1u, mirror, flip, destination, 4,
            [source](u64 row, u32 x, u8 *out)
            {
                // x is already the mirrored source pixel, so its parity picks the right luma: x =
                // 3 uses the group at byte 4 and its Y1.
                const u8 *pair = source + row + (x / 2) * 4;
                // 76283 is about 1.164 * 65536, stretching luma 16 to 235 over the byte range:
                // with neutral chroma, 16 gives 0 and 235 gives 254.
                const s32 c = 76283 * ((s32)pair[(x & 1) ? 2 : 0] - 16);
                const s32 cb = (s32)pair[1] - 128, cr = (s32)pair[3] - 128;
                out[0] = Clamp255((c + 104595 * cr) >> 16);
                out[1] = Clamp255((c - 53280 * cr - 25624 * cb) >> 16);
                out[2] = Clamp255((c + 132251 * cb) >> 16);
            });
}

void VIDDevice::Convert565(const u8 *source, u32 sourceBytes, u8 *destination, bool mirror, bool flip,
                           u32 rowWidth, u32 destinationBytesPerPixel)
{
    Convert(sourceBytes, 2, rowWidth, mirror, flip, destination, destinationBytesPerPixel,
            [source](u64 row, u32 x, u8 *out)
            {
                const u8 *p = source + row + x * 2;
                // The two bytes are joined low byte first, whatever the machine's byte order.
                const u32 value = (u32)p[0] | ((u32)p[1] << 8);
                // The low bits are left zero rather than filled, so full white 0xFFFF becomes 248,
                // 252, 248.
                out[0] = (u8)((value >> 11) << 3);
                out[1] = (u8)(((value >> 5) & 63) << 2);
                out[2] = (u8)((value & 31) << 3);
            });
}

void VIDDevice::Swap24(const u8 *source, u32 sourceBytes, u8 *destination, bool mirror, bool flip,
                       u32 rowWidth, u32 destinationBytesPerPixel)
{
    Convert(sourceBytes, 3, rowWidth, mirror, flip, destination, destinationBytesPerPixel,
            [source](u64 row, u32 x, u8 *out)
            {
                // Source pixels are 3 bytes apart whatever the destination's pixel size, which
                // Convert steps by separately.
                const u8 *p = source + row + x * 3;
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            });
}
