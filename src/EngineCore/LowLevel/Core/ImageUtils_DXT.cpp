// DDS and DDZ headers, DDS surfaces and the DXT1, DXT3 and DXT5 block decoders.
#include "EngineCore/LowLevel/Core/ImageUtils.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils_Private.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// The surface data starts right after these 128 bytes. GetDDSInfo refuses anything shorter, so its
// fixed-offset reads stay inside the buffer and DecodeDDS can subtract this from the size without
// wrapping.
const u32 kDDSHeaderBytes = 128;
const u32 kDDSFlagAlpha = 0x1;
const u32 kDDSFlagFourCC = 0x4;
const u32 kDDSFlagRGB = 0x40;

enum ColourMode
{
    kColourDXT1, // three-colour mode with black when colour 0 <= colour 1
    kColourFourAlways,
};

// Palette of one colour block as R, G, B, A (A is 255; the alpha decoders overwrite it).
inline void ColourPalette(const u8 *block, ColourMode mode, u8 palette[4][4])
{
    // The order of the two raw 16-bit values carries the mode for DXT1, so they are kept for the
    // comparison below; the expanded channels could not replace it.
    const u32 c0 = ByteOrder::LoadU16LE(block), c1 = ByteOrder::LoadU16LE(block + 2);
    ExpandRGB565(c0, palette[0]);
    ExpandRGB565(c1, palette[1]);
    if (mode == kColourFourAlways || c0 > c1)
    {
        for (int c = 0; c < 3; ++c)
        {
            // The added 1 rounds to nearest: channel values 255 and 0 give (510 + 1) / 3 = 170
            // here and (255 + 1) / 3 = 85 in the next entry.
            palette[2][c] = (u8)((2 * palette[0][c] + palette[1][c] + 1) / 3);
            palette[3][c] = (u8)((palette[0][c] + 2 * palette[1][c] + 1) / 3);
        }
    }
    else
    {
        for (int c = 0; c < 3; ++c)
        {
            // The midpoint is rounded down, so 255 and 0 give 127. Index 3 becomes black, and
            // since DXT1 is written as three bytes a pixel, nothing in the output marks such a
            // pixel as transparent.
            palette[2][c] = (u8)((palette[0][c] + palette[1][c]) >> 1);
            palette[3][c] = 0;
        }
    }
    palette[0][3] = palette[1][3] = palette[2][3] = palette[3][3] = 255;
}

// Alpha of the 16 pixels of a DXT3 or DXT5 block, row by row.
inline void AlphaDXT3(const u8 *block, u8 alpha[16])
{
    for (int r = 0; r < 4; ++r)
    {
        // Each row is one 16-bit word with its leftmost pixel in the lowest four bits. Multiplying
        // by 17 spreads 0..15 over 0..255 exactly: 8 gives 136 and 15 gives 255.
        const u32 bits = ByteOrder::LoadU16LE(block + 2 * r);
        for (int c = 0; c < 4; ++c)
            alpha[4 * r + c] = (u8)(((bits >> (4 * c)) & 0xF) * 17);
    }
}

inline void AlphaDXT5(const u8 *block, u8 alpha[16])
{
    u32 p[8];
    const u32 a0 = block[0], a1 = block[1];
    p[0] = a0;
    p[1] = a1;
    // The order of the end points picks the table. With a0 = 255 and a1 = 0 all six remaining
    // entries are blends, from (6 * 255 + 3) / 7 = 219 down to (255 + 3) / 7 = 36.
    if (a0 > a1)
    {
        for (u32 k = 2; k < 8; ++k)
            p[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    }
    else
    {
        // Only four blends here, which leaves indices 6 and 7 for fully transparent and fully
        // opaque. With a0 = 0 and a1 = 255 the blends are 51, 102, 153 and 204.
        for (u32 k = 2; k < 6; ++k)
            p[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        p[6] = 0;
        p[7] = 255;
    }
    // The 48 index bits are split into two 24-bit halves, each holding eight 3-bit indices for two
    // rows, so 32-bit arithmetic is enough. Pixel 0 sits in the lowest bits of the first half.
    const u32 rows01 = block[2] | (block[3] << 8) | (block[4] << 16);
    const u32 rows23 = block[5] | (block[6] << 8) | (block[7] << 16);
    for (int i = 0; i < 8; ++i)
    {
        alpha[i] = (u8)p[(rows01 >> (3 * i)) & 7];
        alpha[8 + i] = (u8)p[(rows23 >> (3 * i)) & 7];
    }
}

// Decodes every block of the image; BYTES is 3 (DXT1) or 4, ALPHA the alpha kind.
enum AlphaKind
{
    kAlphaNone,
    kAlphaExplicit,
    kAlphaInterpolated,
};

// Walks the blocks left to right, top to bottom, building the palette and alpha of each before
// writing its pixels. There is no bounds check: blocks must hold GetDXTDataSize bytes and out
// width * height * BYTES.
template <u32 BYTES, AlphaKind ALPHA> void DecodeBlocks(u32 width, u32 height, const u8 *blocks, u8 *out)
{
    const u32 blockBytes = ALPHA == kAlphaNone ? 8 : 16;
    const u64 rowBytes = (u64)width * BYTES;
    for (u32 by = 0; by < height; by += 4)
    {
        // Images need not be multiples of 4. A 6-pixel-wide row of blocks still consumes two whole
        // blocks, but the second writes only 2 columns; without the clamp it would spill into the
        // next row or past the end of out.
        const u32 rows = height - by < 4 ? height - by : 4;
        for (u32 bx = 0; bx < width; bx += 4, blocks += blockBytes)
        {
            const u32 columns = width - bx < 4 ? width - bx : 4;
            // In the 16-byte blocks the alpha half comes first and the colour half follows it.
            const u8 *colour = ALPHA == kAlphaNone ? blocks : blocks + 8;
            u8 palette[4][4];
            ColourPalette(colour, ALPHA == kAlphaNone ? kColourDXT1 : kColourFourAlways, palette);
            u8 alpha[16];
            if (ALPHA == kAlphaExplicit)
                AlphaDXT3(blocks, alpha);
            else if (ALPHA == kAlphaInterpolated)
                AlphaDXT5(blocks, alpha);
            const u32 indices = ByteOrder::LoadU32LE(colour + 4);
            u8 *target = out + (u64)by * rowBytes + (u64)bx * BYTES;
            for (u32 r = 0; r < rows; ++r, target += rowBytes)
            {
                u8 *p = target;
                for (u32 c = 0; c < columns; ++c, p += BYTES)
                {
                    const u32 i = 4 * r + c;
                    // Two bits per pixel, lowest first: row 1, column 1 is pixel 5 and uses bits
                    // 10 and 11.
                    const u8 *entry = palette[(indices >> (2 * i)) & 3];
                    p[0] = entry[0];
                    p[1] = entry[1];
                    p[2] = entry[2];
                    if (BYTES == 4)
                        p[3] = ALPHA == kAlphaNone ? 255 : alpha[i];
                }
            }
        }
    }
}

// Compares exactly four bytes with no terminator, so the caller must know that p has four readable
// bytes.
bool FourCC(const u8 *p, const char *code)
{
    return std::memcmp(p, code, 4) == 0;
}
} // namespace

u64 ImageUtils::GetDXTDataSize(u32 width, u32 height, u32 blockBytes)
{
    // Partial blocks count as whole ones: 5 x 5 takes 2 * 2 blocks, 32 bytes at 8 per block.
    // Widening before adding 3 keeps a width near the 32-bit limit from wrapping to a tiny count.
    return ((u64)width + 3) / 4 * (((u64)height + 3) / 4) * blockBytes;
}

// Outputs are written only on success, and each may be null. Width and height are passed on as the
// header states them; DecodeDDS applies the size limits.
bool ImageUtils::GetDDSInfo(const u8 *data, u32 size, u32 *width, u32 *height, u32 *bytesPerPixel,
                            u32 *format, u32 *mipCount)
{
    if (!data || size < kDDSHeaderBytes || !FourCC(data, "DDS "))
        return false;
    const u32 flags = ByteOrder::LoadU32LE(data + 80);
    const u32 bitCount = ByteOrder::LoadU32LE(data + 88);
    u32 id, bytes;
    // The RGB flag is tested first, so a header with both flags set is treated as uncompressed and
    // its four-character code is ignored.
    if (flags & kDDSFlagRGB)
    {
        if ((flags & kDDSFlagAlpha) && bitCount == 32)
            id = kPixelFormatARGB, bytes = 4;
        else if (!(flags & kDDSFlagAlpha) && bitCount == 24)
            id = kPixelFormatRGB, bytes = 3;
        else
            return false;
    }
    else if (flags & kDDSFlagFourCC)
    {
        if (FourCC(data + 84, "DXT1"))
            id = kPixelFormatDXT1, bytes = 3;
        else if (FourCC(data + 84, "DXT3"))
            id = kPixelFormatDXT3, bytes = 4;
        else if (FourCC(data + 84, "DXT5"))
            id = kPixelFormatDXT5, bytes = 4;
        else
            return false;
    }
    else
        return false;
    const u32 mips = ByteOrder::LoadU32LE(data + 28);
    if (width)
        *width = ByteOrder::LoadU32LE(data + 16);
    if (height)
        *height = ByteOrder::LoadU32LE(data + 12);
    if (bytesPerPixel)
        *bytesPerPixel = bytes;
    if (format)
        *format = id;
    // A stored count of 0 is reported as 1, the main surface itself.
    if (mipCount)
        *mipCount = mips ? mips : 1;
    return true;
}

bool ImageUtils::GetDDSInfo(const u8 *data, u32 size, u32 *width, u32 *height, u32 *bytesPerPixel)
{
    return GetDDSInfo(data, size, width, height, bytesPerPixel, nullptr, nullptr);
}

bool ImageUtils::DecodeDDS(const u8 *data, u32 size, u32 outWidth, u32 outHeight, u8 *out)
{
    u32 width, height, bytes, format;
    if (!out || !GetDDSInfo(data, size, &width, &height, &bytes, &format, nullptr))
        return false;
    // The caller sized `out' from its own numbers: a file of another size would overrun it.
    if (width != outWidth || height != outHeight)
        return false;
    // Also bounds the products below: past this point count * bytes is between 1 and
    // kMaxImageBytes.
    if (!GetImageBytes(width, height, bytes, nullptr))
        return false;
    const u8 *surface = data + kDDSHeaderBytes;
    const u64 present = size - kDDSHeaderBytes;
    const u64 count = (u64)width * height;

    switch (format)
    {
    case kPixelFormatRGB:
    case kPixelFormatARGB:
        // Checked before the first write, so a short file leaves out untouched. A 4 x 4 picture of
        // 24 bits needs 48 bytes after the header.
        if (count * bytes > present)
            return false;
        // File pixels are B, G, R (, A); out gets R, G, B (, A).
        for (u64 i = 0; i < count; ++i, surface += bytes, out += bytes)
        {
            out[0] = surface[2];
            out[1] = surface[1];
            out[2] = surface[0];
            if (bytes == 4)
                out[3] = surface[3];
        }
        return true;
    case kPixelFormatDXT1:
        // The block decoders take no size, so this comparison is what keeps them inside the file.
        // Data beyond the first surface, such as smaller mip levels, is allowed and ignored.
        if (GetDXTDataSize(width, height, 8) > present)
            return false;
        return DecodeDXT1(width, height, surface, out);
    case kPixelFormatDXT3:
        if (GetDXTDataSize(width, height, 16) > present)
            return false;
        return DecodeDXT3(width, height, surface, out);
    // Only DXT5 reaches this, because GetDDSInfo yields just five formats and the other four are
    // handled above. A format added there needs its own case here.
    default:
        if (GetDXTDataSize(width, height, 16) > present)
            return false;
        return DecodeDXT5(width, height, surface, out);
    }
}

// Writes three bytes a pixel and cannot report short data; the caller must have checked the block
// size first, as DecodeDDS does.
bool ImageUtils::DecodeDXT1(u32 width, u32 height, const u8 *blocks, u8 *out)
{
    DecodeBlocks<3, kAlphaNone>(width, height, blocks, out);
    return true;
}

// Writes four bytes a pixel, with the same demands on the caller as DecodeDXT1.
bool ImageUtils::DecodeDXT3(u32 width, u32 height, const u8 *blocks, u8 *out)
{
    DecodeBlocks<4, kAlphaExplicit>(width, height, blocks, out);
    return true;
}

bool ImageUtils::DecodeDXT5(u32 width, u32 height, const u8 *blocks, u8 *out)
{
    DecodeBlocks<4, kAlphaInterpolated>(width, height, blocks, out);
    return true;
}

bool ImageUtils::GetDDSFileInfo(const char *path, u32 *width, u32 *height, u32 *bytesPerPixel)
{
    File file;
    if (!OpenImageFileForInfo(file, path))
        return false;
    const bool ok = GetDDSInfo(file.GetData(), file.GetSize(), width, height, bytesPerPixel);
    file.Close();
    return ok;
}

// Reads the fields in file order, height before width. The header size and flags are read only to
// advance to them, and a file that ends early gives false with both outputs unchanged.
bool ImageUtils::GetDDZFileInfo(const char *path, u32 *width, u32 *height)
{
    File file;
    if (!OpenImageFileForInfo(file, path))
        return false;
    bool ok = false;
    u8 magic[4];
    if (!file.ReadBytes(magic, 1, 4) || std::memcmp(magic, "DDZ ", 4) != 0)
        Log::WarningF(kLogLoadSave, "The file \"%s\" doesn't appear to be a valid .ddz file !", path);
    else
    {
        u32 headerSize, flags, h, w;
        ok = file.ReadUInt32(&headerSize) && file.ReadUInt32(&flags) && file.ReadUInt32(&h) &&
             file.ReadUInt32(&w);
        if (ok && width)
            *width = w;
        if (ok && height)
            *height = h;
    }
    file.Close();
    return ok;
}
