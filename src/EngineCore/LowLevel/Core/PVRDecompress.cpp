// PVRTC and ETC1 software decoders.
#include "EngineCore/LowLevel/Core/PVRDecompress.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/ImageUtils_Private.h"

namespace
{
// A colour of a PVRTC block: red, green, blue on 5 bits, alpha on 4.
struct Colour
{
    s32 r, g, b, a;
};

// Bit 15 picks the layout: set means opaque, clear means 3 bits each of alpha and blue and 4 each
// of red and green. Short fields are widened by repeating their top bits, so blue 101 becomes
// 10110, or 22.
Colour UnpackColourA(u32 word)
{
    // Bit 0 is the block's mode flag: blue keeps 4 bits and repeats its top bit below them.
    const u32 c = word & 0xFFFE;
    Colour out;
    if (c & 0x8000)
    {
        out.r = (c >> 10) & 0x1F;
        out.g = (c >> 5) & 0x1F;
        out.b = (c & 0x1E) | ((c & 0x1E) >> 4);
        out.a = 0xF;
    }
    else
    {
        out.r = ((c >> 7) & 0x1E) | ((c >> 11) & 0x1);
        out.g = ((c >> 3) & 0x1E) | ((c >> 7) & 0x1);
        out.b = ((c << 1) & 0x1C) | ((c >> 2) & 0x3);
        out.a = (c >> 11) & 0xE;
    }
    return out;
}

// The mode flag takes no bit from this half of the word, so blue is one bit wider than in colour
// A: 5 bits opaque, 4 translucent.
Colour UnpackColourB(u32 word)
{
    const u32 c = word >> 16;
    Colour out;
    if (c & 0x8000)
    {
        out.r = (c >> 10) & 0x1F;
        out.g = (c >> 5) & 0x1F;
        out.b = c & 0x1F;
        out.a = 0xF;
    }
    else
    {
        out.r = ((c >> 7) & 0x1E) | ((c >> 11) & 0x1);
        out.g = ((c >> 3) & 0x1E) | ((c >> 7) & 0x1);
        out.b = ((c << 1) & 0x1E) | ((c >> 3) & 0x1);
        out.a = (c >> 11) & 0xE;
    }
    return out;
}

// Marks a modulation entry of a 2-bit-per-pixel block in interpolated mode that takes the
// average of its four neighbours; kPunchThrough marks a 4-bit-per-pixel punch-through pixel.
const s8 kInterpolate = -1;
// Plain weights are at most 8, so adding 16 keeps the mark separable: 20 means weight 4 with zero
// alpha.
const s8 kPunchThrough = 16;

// The 2 x 2 blocks around the current pixels: colours and per-pixel modulation weights.
struct Neighbourhood
{
    u32 address[4]; // byte offsets of the blocks P, Q, R, S (top-left, top-right, bottom-left, bottom-right)
    Colour a[4], b[4];
    s8 weight[8][16]; // [row][column]; 8 rows by 8 (4 bpp) or 16 (2 bpp) columns
};

void UnpackModulation(u32 modulation, bool modeFlag, bool twoBpp, s8 weight[8][16], u32 u0, u32 v0)
{
    static const s8 kStandard[4] = {0, 3, 5, 8};
    static const s8 kPunch[4] = {0, 4, kPunchThrough + 4, 8};
    if (!twoBpp)
    {
        for (u32 r = 0; r < 4; ++r)
            for (u32 c = 0; c < 4; ++c)
            {
                const u32 value = (modulation >> (2 * (4 * r + c))) & 3;
                weight[v0 + r][u0 + c] = modeFlag ? kPunch[value] : kStandard[value];
            }
        return;
    }
    if (!modeFlag)
    {
        for (u32 r = 0; r < 4; ++r)
            for (u32 c = 0; c < 8; ++c)
                weight[v0 + r][u0 + c] = (modulation >> (8 * r + c)) & 1 ? 8 : 0;
        return;
    }
    // Two bits for each of 32 pixels would not fit in the word, so only the 16 pixels with even r
    // + c are stored, in row order.
    u32 stored = 0;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 8; ++c)
        {
            if (((r + c) & 1) == 0)
                weight[v0 + r][u0 + c] = kStandard[(modulation >> (2 * stored++)) & 3];
            else
                weight[v0 + r][u0 + c] = kInterpolate;
        }
}

// Bilinear interpolation of one channel of the four block colours at (u', v').
inline s32 Interpolate(s32 p, s32 q, s32 r, s32 s, s32 u, s32 v, s32 scale)
{
    // Nothing is divided here: the result is the true value times 4 * scale, 16 times for 4 bpp
    // and 32 times for 2 bpp.
    const s32 t1 = p * scale + u * (q - p);
    const s32 t2 = r * scale + u * (s - r);
    return t1 * 4 + v * (t2 - t1);
}

Colour InterpolateColour(const Colour *c, s32 u, s32 v, bool twoBpp)
{
    const s32 scale = twoBpp ? 8 : 4;
    Colour out;
    out.r = Interpolate(c[0].r, c[1].r, c[2].r, c[3].r, u, v, scale);
    out.g = Interpolate(c[0].g, c[1].g, c[2].g, c[3].g, u, v, scale);
    out.b = Interpolate(c[0].b, c[1].b, c[2].b, c[3].b, u, v, scale);
    out.a = Interpolate(c[0].a, c[1].a, c[2].a, c[3].a, u, v, scale);
    // The shifts bring both formats to 8 times the 5-bit colour and 16 times the 4-bit alpha.
    // Adding the top bits back then fills the range: 31 gives 248 + 7 = 255, and alpha 15 gives
    // 240 + 15 = 255.
    if (twoBpp)
    {
        out.r >>= 2, out.g >>= 2, out.b >>= 2;
        out.a >>= 1;
    }
    else
    {
        out.r >>= 1, out.g >>= 1, out.b >>= 1;
    }
    // 5-bit and 4-bit scales to 8 bits.
    out.r += out.r >> 5;
    out.g += out.g >> 5;
    out.b += out.b >> 5;
    out.a += out.a >> 4;
    return out;
}
} // namespace

// Clearing the lowest set bit leaves 0 for a power of two; zero needs its own test because it
// would pass too.
bool PVRIsPowerOfTwo(u32 value)
{
    return value && !(value & (value - 1));
}

// Interleaves row bits (even positions) with column bits (odd positions) for as many bits as the
// smaller side needs, then puts the longer side's remaining bits on top. With 2 blocks down and 4
// across, row 1, column 3 gives 1 | 2 from the low bits and 1 << 2 from the rest: 7.
u32 PVRTwiddleIndex(u32 blocksDown, u32 blocksAcross, u32 row, u32 column)
{
    const u32 smaller = blocksDown < blocksAcross ? blocksDown : blocksAcross;
    u32 twiddled = 0, source = 1, target = 1, shift = 0;
    while (source < smaller)
    {
        if (row & source)
            twiddled |= target;
        if (column & source)
            twiddled |= target << 1;
        source <<= 1;
        target <<= 2;
        ++shift;
    }
    const u32 larger = blocksDown < blocksAcross ? column : row;
    return twiddled | ((larger >> shift) << (2 * shift));
}

// The data must hold 8 bytes for each block, counting at least 2 blocks each way however small the
// image, and out needs width * height * 4 bytes.
void DecompressPVRTC(const u8 *data, bool twoBitsPerPixel, s32 width, s32 height, u8 *out)
{
    if (!data || !out || width <= 0 || height <= 0)
        return;
    const s32 blockWidth = twoBitsPerPixel ? 8 : 4;
    const u32 blocksAcross = (u32)(width / blockWidth > 2 ? width / blockWidth : 2);
    const u32 blocksDown = (u32)(height / 4 > 2 ? height / 4 : 2);
    const u64 blockCount = (u64)blocksAcross * blocksDown;

    Neighbourhood n;
    // Real offsets are multiples of 8, so this value never matches and the first pixel loads its
    // blocks.
    for (int i = 0; i < 4; ++i)
        n.address[i] = 0xFFFFFFFF;
    for (s32 y = 0; y < height; ++y)
    {
        for (s32 x = 0; x < width; ++x)
        {
            // Block colours apply at block centres, so the top-left block is looked up half a
            // block back. The mask wraps power-of-two sizes: at 4 bpp, width 8, x = 0 gives 6 / 4
            // = 1, the last column, and column1 wraps to 0.
            const u32 column0 = (u32)((x - blockWidth / 2) & (width - 1)) / blockWidth;
            const u32 row0 = (u32)((y - 2) & (height - 1)) / 4;
            const u32 column1 = (column0 + 1) % blocksAcross;
            const u32 row1 = (row0 + 1) % blocksDown;
            const u32 address[4] = {
                PVRTwiddleIndex(blocksDown, blocksAcross, row0, column0) * 8,
                PVRTwiddleIndex(blocksDown, blocksAcross, row0, column1) * 8,
                PVRTwiddleIndex(blocksDown, blocksAcross, row1, column0) * 8,
                PVRTwiddleIndex(blocksDown, blocksAcross, row1, column1) * 8,
            };
            // Neighbouring pixels often share the same four blocks, so these are decoded again
            // only when an address changes.
            if (std::memcmp(address, n.address, sizeof(address)) != 0)
            {
                std::memcpy(n.address, address, sizeof(address));
                for (u32 i = 0; i < 4; ++i)
                {
                    // Only power-of-two sizes address inside the data; any other block reads as zero.
                    const bool inside = address[i] / 8 < blockCount;
                    const u32 modulation = inside ? ByteOrder::LoadU32LE(data + address[i]) : 0;
                    const u32 colour = inside ? ByteOrder::LoadU32LE(data + address[i] + 4) : 0;
                    n.a[i] = UnpackColourA(colour);
                    n.b[i] = UnpackColourB(colour);
                    UnpackModulation(modulation, colour & 1, twoBitsPerPixel, n.weight, (i & 1) * blockWidth,
                                     (i >> 1) * 4);
                }
            }

            // Position within the 2 x 2 blocks: y & 3 of 0, 1, 2, 3 gives v = 4, 5, 2, 3, and at 2
            // bpp u runs from 4 to 11. This keeps the neighbour reads below inside the weight
            // grid.
            const s32 v = (y & 3) | ((~y & 2) << 1);
            const s32 u = twoBitsPerPixel ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));
            const Colour a = InterpolateColour(n.a, u - blockWidth / 2, v - 2, twoBitsPerPixel);
            const Colour b = InterpolateColour(n.b, u - blockWidth / 2, v - 2, twoBitsPerPixel);

            // The neighbours of an interpolated pixel have even row + column, a pattern that
            // continues across block borders, so none of them is itself kInterpolate. Weights 0,
            // 3, 5, 5 give (13 + 2) / 4 = 3.
            s32 w = n.weight[v][u];
            bool punchThrough = false;
            if (w == kInterpolate)
                w = (n.weight[v][u - 1] + n.weight[v][u + 1] + n.weight[v - 1][u] + n.weight[v + 1][u] + 2) /
                    4;
            else if (w >= kPunchThrough)
            {
                w -= kPunchThrough;
                punchThrough = true;
            }
            u8 *p = out + ((u64)y * width + x) * 4;
            p[0] = (u8)((a.r * 8 + w * (b.r - a.r)) >> 3);
            p[1] = (u8)((a.g * 8 + w * (b.g - a.g)) >> 3);
            p[2] = (u8)((a.b * 8 + w * (b.b - a.b)) >> 3);
            p[3] = punchThrough ? 0 : (u8)((a.a * 8 + w * (b.a - a.a)) >> 3);
        }
    }
}

// Returns the size of the block data in bytes, or 0 for a null argument. At 4 bits a pixel, a 5 x
// 3 image pads to 8 x 4 and takes 16 bytes, two blocks.
u32 DecompressETC1(const u8 *blocks, u32 *width, u32 *height, u8 *out)
{
    if (!blocks || !width || !height || !out)
        return 0;
    const u32 w = *width, h = *height;
    const u64 paddedWidth = ((u64)w + 3) & ~(u64)3;
    const u64 paddedHeight = ((u64)h + 3) & ~(u64)3;
    // Each block goes through a 4 x 4 area so edge blocks write only pixels inside the image.
    for (u32 by = 0; by < h; by += 4)
    {
        const u32 rows = h - by < 4 ? h - by : 4;
        for (u32 bx = 0; bx < w; bx += 4, blocks += 8)
        {
            const u32 columns = w - bx < 4 ? w - bx : 4;
            u8 pixels[16][3];
            DecodeETC1Pixels(ByteOrder::LoadU32BE(blocks), ByteOrder::LoadU32BE(blocks + 4), pixels);
            for (u32 r = 0; r < rows; ++r)
            {
                u8 *p = out + ((u64)(by + r) * w + bx) * 4;
                for (u32 c = 0; c < columns; ++c, p += 4)
                {
                    const u8 *s = pixels[4 * r + c];
                    p[0] = s[0];
                    p[1] = s[1];
                    p[2] = s[2];
                    p[3] = 255;
                }
            }
        }
    }
    return (u32)(paddedWidth * paddedHeight / 2);
}
