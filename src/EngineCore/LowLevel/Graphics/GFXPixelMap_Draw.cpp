// GFXPixelMap: drawing: pixels, points, lines, rectangles, brush stamps, the blend modes and
// the convolution filters.
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap_Private.h"

using GFXPixelMapArrays::SizeTo;

namespace
{
u32 Smaller(u32 a, u32 b)
{
    return a < b ? a : b;
}

// trunc(255 x (a / 255) x (b / 255)) in single precision, within 0..255.
u8 ModulateChannel(u8 a, u8 b)
{
    // For example, 200 and 128 give about 100.4, stored as 100.
    const f32 value = 255.0f * (f32(a) / 255.0f) * (f32(b) / 255.0f);
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : static_cast<u8>(value);
}

// Scales all four channels, alpha included. The words are taken apart with memcpy so that index 3
// is the alpha byte in memory whatever the byte order.
u32 ModulatePixel(u32 pixel, u32 colourPixel)
{
    u8 p[4], c[4];
    std::memcpy(p, &pixel, 4);
    std::memcpy(c, &colourPixel, 4);
    for (int i = 0; i < 4; ++i)
        p[i] = ModulateChannel(c[i], p[i]);
    std::memcpy(&pixel, p, 4);
    return pixel;
}
} // namespace

// Blends one pixel into the map. It checks no bounds and does not grow the dirty rectangle:
// callers pass an index already clamped or clipped to the map and mark the area themselves.
void GFXPixelMap::PutPixel(u32 index, u32 colourPixel)
{
    u8 src[4], dst[4];
    std::memcpy(src, &colourPixel, 4);
    std::memcpy(dst, &pixels.items[index], 4);
    switch (blendMode)
    {
    case kBlendModeReplace:
        std::memcpy(dst, src, 4);
        break;
    case kBlendModeModulate:
        for (int i = 0; i < 4; ++i)
            dst[i] = ModulateChannel(src[i], dst[i]);
        break;
    // Added as 32-bit values so the sum saturates: 200 + 100 gives 255, where a byte would wrap to
    // 44.
    case kBlendModeAdd:
        for (int i = 0; i < 4; ++i)
            dst[i] = static_cast<u8>(Smaller(u32(src[i]) + dst[i], 255));
        break;
    case kBlendModeDecal:
    case kBlendModeDecalAddAlpha:
    case kBlendModeDecalSubtractAlpha:
    {
        // Signed, because the difference between source and target below can be negative.
        const s32 alpha = src[3];
        // A fully transparent source changes nothing in any of the three decal modes, so the write
        // is skipped.
        if (alpha == 0)
            return;
        // Moves the target towards the source by alpha / 255: target 200, source 100 and alpha 128
        // give 200 - 50 = 150. Only the colour is mixed here; plain decal keeps the target's
        // alpha.
        for (int i = 0; i < 3; ++i)
            dst[i] = alpha == 255 ? src[i] : static_cast<u8>(dst[i] + alpha * (s32(src[i]) - dst[i]) / 255);
        // The source alpha is added to or taken from the stored one and stops at the ends: 200 +
        // 100 gives 255, and 60 - 100 gives 0.
        if (blendMode == kBlendModeDecalAddAlpha)
            dst[3] = static_cast<u8>(Smaller(u32(dst[3]) + alpha, 255));
        else if (blendMode == kBlendModeDecalSubtractAlpha)
            dst[3] = static_cast<u8>(dst[3] > alpha ? dst[3] - alpha : 0);
        break;
    }
    // blendMode is a public field, so it can hold a value outside the enum; such a value draws
    // nothing.
    default:
        return;
    }
    std::memcpy(&pixels.items[index], dst, 4);
}

void GFXPixelMap::SetPixel(u16 x, u16 y, u32 rgba)
{
    if (!CanDraw() || x >= width || y >= height)
        return;
    // The maxima are exclusive, hence the added one.
    GrowDirty(x, y, x + 1u, y + 1u);
    pixels.items[x + u32(y) * width] = ColorToPixel(rgba);
}

void GFXPixelMap::SetPixels(const u32 *source)
{
    if (!CanDraw() || !source)
        return;
    SetDirtyToAll();
    // The source must hold as many pixels as the map and must not overlap the map's own array.
    std::memcpy(pixels.items, source, size_t(pixels.count) * sizeof(u32));
}

void GFXPixelMap::CopyPixels(const u32 *source, u32 w, u32 h)
{
    if (!CanDraw() || !source)
        return;
    const u32 columns = Smaller(w, width), rows = Smaller(h, height);
    dirtyMinX = dirtyMinY = 0;
    dirtyMaxX = static_cast<u16>(columns);
    dirtyMaxY = static_cast<u16>(rows);
    // Source rows are w apart even when clipped: with w = 100 on a map 64 wide, 64 pixels are
    // copied and 36 skipped in each row.
    for (u32 row = 0; row < rows; ++row)
        std::memcpy(pixels.items + u64(row) * width, source + u64(row) * w, size_t(columns) * sizeof(u32));
}

// The test for zero sides also protects the tiling in DrawRectangle, which takes remainders by the
// brush's width and height.
const GFXPixelMapBrush *GFXPixelMap::GetUsableBrush(const String &brushName)
{
    if (brushName.IsEmpty())
        return nullptr;
    const GFXPixelMapBrush *brush = FindBrush(brushName);
    return brush && brush->width && brush->height ? brush : nullptr;
}

void GFXPixelMap::DrawPoint(u16 x, u16 y)
{
    if (!CanDraw())
        return;
    if (penMode == kPenModeSolid)
    {
        // A position outside moves to the nearest edge instead of being dropped as in SetPixel: on
        // a map 64 wide, x = 100 draws in column 63.
        const u32 px = Smaller(x, width - 1u), py = Smaller(y, height - 1u);
        // A point is stored as it is: the blend mode does not apply.
        pixels.items[px + py * width] = ColorToPixel(penColor);
        GrowDirty(px, py, px + 1, py + 1);
    }
    else if (penMode == kPenModeBrush)
    {
        // The position is passed on unclamped because the stamp clips itself, so a brush centred
        // outside the map can still show its overlapping part.
        if (const GFXPixelMapBrush *brush = GetUsableBrush(penBrush))
            DrawBrushAt(x, y, *brush);
    }
}

void GFXPixelMap::DrawLine(u16 x1, u16 y1, u16 x2, u16 y2)
{
    if (!CanDraw() || (penMode != kPenModeSolid && penMode != kPenModeBrush))
        return;
    const GFXPixelMapBrush *brush = nullptr;
    // Must return here: WalkLine takes a null brush to mean a solid line.
    if (penMode == kPenModeBrush && !(brush = GetUsableBrush(penBrush)))
        return;
    // Each end is clamped on its own, so a line leaving the map changes slope rather than being
    // cut off: on a 100 x 100 map, (0, 0) to (200, 100) is drawn to (99, 99).
    const u32 ax = Smaller(x1, width - 1u), ay = Smaller(y1, height - 1u);
    const u32 bx = Smaller(x2, width - 1u), by = Smaller(y2, height - 1u);
    // Covers the walked line only; stamps that reach beyond it grow the rectangle further in
    // DrawBrushAt.
    GrowDirty(Smaller(ax, bx), Smaller(ay, by), (ax > bx ? ax : bx) + 1, (ay > by ? ay : by) + 1);
    WalkLine(ax, ay, bx, by, brush);
}

// Both ends are drawn and must lie inside the map, since solid pixels go to PutPixel unchecked.
// Marking the dirty area of a solid line is left to the caller.
void GFXPixelMap::WalkLine(u32 x1, u32 y1, u32 x2, u32 y2, const GFXPixelMapBrush *brush)
{
    const u32 pen = ColorToPixel(penColor);
    auto plot = [&](s32 x, s32 y)
    {
        if (brush)
            DrawBrushAt(x, y, *brush);
        else
            PutPixel(u32(x) + u32(y) * width, pen);
    };
    const s32 dx = std::abs(s32(x2) - s32(x1)), dy = std::abs(s32(y2) - s32(y1));
    const s32 sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    // The major axis steps every pixel; the error decides when the minor one follows.
    const bool xMajor = dx >= dy;
    const s32 major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    s32 x = s32(x1), y = s32(y1), error = 0;
    // Runs major + 1 times, so a line whose ends coincide still draws one pixel.
    for (s32 step = 0; step <= major; ++step)
    {
        plot(x, y);
        // The error is kept in doubled units to stay in whole numbers. From (0, 0) to (4, 2), it
        // reaches 4, 8, 4, 8 against a major of 4, so y follows after the second and fourth
        // pixels: (0, 0), (1, 0), (2, 1), (3, 1), (4, 2).
        error += 2 * minor;
        const bool minorStep = error > major;
        if (minorStep)
            error -= 2 * major;
        if (xMajor)
        {
            x += sx;
            y += minorStep ? sy : 0;
        }
        else
        {
            y += sy;
            x += minorStep ? sx : 0;
        }
    }
}

void GFXPixelMap::DrawBrushAt(s32 x, s32 y, const GFXPixelMapBrush &brush)
{
    // Only where brush and map overlap: no read or write leaves either.
    const s32 x0 = x - brush.originX, y0 = y - brush.originY;
    // Signed because the brush may start left of or below the map. A brush 8 wide with origin 4
    // stamped at x = 1 starts at -3, so map columns 0 to 4 take brush columns 3 to 7.
    const s32 firstCol = x0 > 0 ? x0 : 0, firstRow = y0 > 0 ? y0 : 0;
    const s32 brushLastCol = x0 + brush.width - 1, brushLastRow = y0 + brush.height - 1;
    const s32 lastCol = brushLastCol < s32(width) - 1 ? brushLastCol : s32(width) - 1;
    const s32 lastRow = brushLastRow < s32(height) - 1 ? brushLastRow : s32(height) - 1;
    // Leaves before the unsigned casts below, which need a real overlap.
    if (firstCol > lastCol || firstRow > lastRow)
        return;
    // A white pen leaves the brush pixels as they are, so the multiplication is skipped.
    const bool modulate = penColor != 0xFFFFFFFFu;
    const u32 pen = ColorToPixel(penColor);
    for (s32 row = firstRow; row <= lastRow; ++row)
    {
        // Subtracting y0 turns a map row into a brush row; it cannot be negative, as firstRow is
        // never below y0.
        const u32 *source = brush.pixels.items + u64(row - y0) * brush.width;
        for (s32 col = firstCol; col <= lastCol; ++col)
        {
            const u32 pixel = source[col - x0];
            PutPixel(u32(col) + u32(row) * width, modulate ? ModulatePixel(pixel, pen) : pixel);
        }
    }
    GrowDirty(u32(firstCol), u32(firstRow), u32(lastCol) + 1, u32(lastRow) + 1);
}

// The corners may come in any order, are clamped to the map and are included. The fill is drawn
// first so that the outline blends over it.
void GFXPixelMap::DrawRectangle(u16 x1, u16 y1, u16 x2, u16 y2)
{
    if (!CanDraw())
        return;
    const u32 xMin = Smaller(Smaller(x1, x2), width - 1u), xMax = Smaller(x1 > x2 ? x1 : x2, width - 1u);
    const u32 yMin = Smaller(Smaller(y1, y2), height - 1u), yMax = Smaller(y1 > y2 ? y1 : y2, height - 1u);
    // Covers fill and solid outline; a brush outline can reach further and marks that extra area
    // itself.
    GrowDirty(xMin, yMin, xMax + 1, yMax + 1);

    if (fillMode == kFillModeSolid)
    {
        const u32 fill = ColorToPixel(fillColor);
        for (u32 y = yMin; y <= yMax; ++y)
            for (u32 x = xMin; x <= xMax; ++x)
                PutPixel(x + y * width, fill);
    }
    else if (fillMode == kFillModeBrush)
    {
        // The brush tiles in map coordinates, always modulated by the fill colour.
        if (const GFXPixelMapBrush *brush = GetUsableBrush(fillBrush))
        {
            const u32 fill = ColorToPixel(fillColor);
            for (u32 y = yMin; y <= yMax; ++y)
            {
                // Tiling from the map's corner rather than the rectangle's makes neighbouring
                // rectangles join without a seam. With a brush 4 high and originY 1, map row 6
                // uses brush row (6 + 1) % 4 = 3.
                const u32 *row =
                    brush->pixels.items + u64((y + brush->originY) % brush->height) * brush->width;
                for (u32 x = xMin; x <= xMax; ++x)
                    PutPixel(x + y * width, ModulatePixel(row[(x + brush->originX) % brush->width], fill));
            }
        }
    }

    if (penMode == kPenModeSolid)
    {
        const u32 pen = ColorToPixel(penColor);
        for (u32 x = xMin; x <= xMax; ++x)
        {
            PutPixel(x + yMin * width, pen);
            PutPixel(x + yMax * width, pen);
        }
        for (u32 y = yMin; y <= yMax; ++y)
        {
            PutPixel(xMin + y * width, pen);
            PutPixel(xMax + y * width, pen);
        }
    }
    else if (penMode == kPenModeBrush)
    {
        if (const GFXPixelMapBrush *brush = GetUsableBrush(penBrush))
        {
            // Walks the four sides as a closed loop, each starting where the previous one ended.
            // The corners are already clamped, as WalkLine requires.
            WalkLine(xMin, yMin, xMin, yMax, brush);
            WalkLine(xMin, yMax, xMax, yMax, brush);
            WalkLine(xMax, yMax, xMax, yMin, brush);
            WalkLine(xMax, yMin, xMin, yMin, brush);
        }
    }
}

// Expects kernelWeights to hold (2 x radius + 1) squared weights in rows. The lock is tested here,
// so the filters that call this set their weights without testing it.
void GFXPixelMap::ApplyKernel(u32 radius)
{
    if (!CanDraw() || !SizeTo(staging, pixels.count))
        return;
    // Results go straight into the map, so neighbours are read from this copy; otherwise later
    // pixels would mix in ones already filtered.
    std::memcpy(staging.items, pixels.items, size_t(pixels.count) * sizeof(u32));
    const s32 r = s32(radius);
    const s32 lastX = s32(width) - 1, lastY = s32(height) - 1;
    const u8 *copy = reinterpret_cast<const u8 *>(staging.items);
    u8 *out = reinterpret_cast<u8 *>(pixels.items);
    for (s32 y = 0; y <= lastY; ++y)
    {
        for (s32 x = 0; x <= lastX; ++x)
        {
            f32 sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Starts over for each pixel and advances with kx, so the weights are used row by row
            // in the order they were stored.
            const f32 *weight = kernelWeights.items;
            for (s32 ky = -r; ky <= r; ++ky)
            {
                // Neighbours beyond an edge repeat the edge pixel: at y = 0, ky = -1 reads row 0
                // again.
                const s32 ny = y + ky < 0 ? 0 : (y + ky > lastY ? lastY : y + ky);
                for (s32 kx = -r; kx <= r; ++kx, ++weight)
                {
                    const s32 nx = x + kx < 0 ? 0 : (x + kx > lastX ? lastX : x + kx);
                    const u8 *neighbour = copy + (u64(ny) * width + u32(nx)) * 4;
                    for (int c = 0; c < 4; ++c)
                        sums[c] += *weight * f32(neighbour[c]) / 255.0f;
                }
            }
            u8 *pixel = out + (u64(y) * width + u32(x)) * 4;
            // Weights can push a sum below 0 or above 1, so it is limited before the cast to a
            // byte. Alpha is filtered like the colours.
            for (int c = 0; c < 4; ++c)
                pixel[c] = sums[c] <= 0.0f ? 0 : (sums[c] >= 1.0f ? 255 : static_cast<u8>(sums[c] * 255.0f));
        }
    }
}

void GFXPixelMap::Sharpen()
{
    if (!SizeTo(kernelWeights, 9))
        return;
    // The weights add up to 2 - 8 x 0.125 = 1, so even areas keep their level apart from rounding
    // down, while differences from the neighbours grow.
    for (u32 i = 0; i < 9; ++i)
        kernelWeights.items[i] = i == 4 ? 2.0f : -0.125f;
    ApplyKernel(1);
}

void GFXPixelMap::DetectEdges()
{
    if (!SizeTo(kernelWeights, 9))
        return;
    // The weights add up to 8 - 8 = 0, so an area of one colour comes out as 0 in every channel,
    // alpha included.
    for (u32 i = 0; i < 9; ++i)
        kernelWeights.items[i] = i == 4 ? 8.0f : -1.0f;
    ApplyKernel(1);
}

void GFXPixelMap::Blur(u32 radius)
{
    // A radius of 0 would average each pixel with itself alone.
    if (radius == 0)
        return;
    // Radius 2 gives a side of 5 and 25 weights of 0.04. The work per pixel grows with the square
    // of the side: radius 10 already reads 441 neighbours.
    const u64 side = 2 * u64(radius) + 1, count = side * side;
    // A kernel too large to store leaves the picture as it was.
    if (!SizeTo(kernelWeights, count))
        return;
    for (u32 i = 0; i < count; ++i)
        kernelWeights.items[i] = 1.0f / f32(count);
    ApplyKernel(radius);
}
