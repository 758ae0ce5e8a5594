// TerrainGridCell: where a fraction in [0, 1] falls on a grid of `size` values a side, as
// the mask maps and the height maps sample: the fraction times the size, floored; and
// TerrainClampedIndex, the cell or sample step that the chunk tree and the terrain's
// queries take for a value.
#pragma once

#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"

struct TerrainGridCell
{
    // The value below the fraction (kept inside the grid; NaN gives 0), the next one (the
    // last value for the last), and the weight of the next one (1 when they are the same).
    u32 first;
    u32 second;
    f32 weight;

    // `size` must not be 0.
    static TerrainGridCell Of(f32 fraction, u32 size)
    {
        const s32 index = Math::SaturateToInt(std::floor(fraction * (f32)size));
        TerrainGridCell cell;
        cell.first = index < 0 ? 0 : ((u32)index >= size ? size - 1 : (u32)index);
        cell.second = cell.first + 1 < size ? cell.first + 1 : size - 1;
        cell.weight = cell.first == cell.second ? 1.0f : fraction * (f32)size - (f32)cell.first;
        return cell;
    }
};

// A float as an index in [0, last], truncated: below 0 and NaN give 0, and `last` and above
// give `last`. The float is compared before it is converted, so no value is out of range.
inline u32 TerrainClampedIndex(f32 value, u32 last)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= (f32)last)
        return last;
    return (u32)value;
}
