// TerrainMaskMap: size changes, copies, the mask record and bilinear sampling.
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"

#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// The cell of a fraction on a grid of n values a side: floor(f * n) kept inside (NaN
// gives 0), its neighbour, and the weight of the neighbour (1 on the last value).
void CellOf(f32 fraction, u32 n, u32 &first, u32 &second, f32 &weight)
{
    const s32 index = Math::SaturateToInt(std::floor(fraction * (f32)n));
    first = index < 0 ? 0 : ((u32)index >= n ? n - 1 : (u32)index);
    second = first + 1 < n ? first + 1 : n - 1;
    weight = first == second ? 1.0f : fraction * (f32)n - (f32)first;
}
} // namespace

void TerrainMaskMap::Clear()
{
    values.Clear(true);
    size = 0;
}

bool TerrainMaskMap::SetSize(u8 n)
{
    if (n == size)
        return true;
    Clear();
    const u32 count = u32(n) * n;
    if (count != 0 && !values.SetCapacity(count))
        return false;
    for (u32 i = 0; i < count; ++i)
        values.Add(0);
    size = n;
    return true;
}

bool TerrainMaskMap::Copy(const TerrainMaskMap &other)
{
    if (&other == this)
        return true;
    if (!SetSize(other.size))
        return false;
    if (size != 0)
        std::memcpy(values.items, other.values.items, values.count);
    return true;
}

bool TerrainMaskMap::Write(File &file)
{
    if (size != 0)
    {
        bool full = true;
        for (u32 i = 0; full && i < values.count; ++i)
            full = values.items[i] == 255;
        if (full)
            Clear();
    }
    return file.WriteByte(size) && (size == 0 || file.WriteBytes(values.items, 1, values.count));
}

bool TerrainMaskMap::Read(File &file)
{
    u8 n = 0;
    if (!file.ReadByte(&n))
        return false;
    if ((u32)n * n > file.GetRemaining() || !SetSize(n))
        return false;
    return n == 0 || file.ReadBytes(values.items, 1, values.count);
}

f32 TerrainMaskMap::Sample(f32 u, f32 v) const
{
    if (size == 0)
        return 1.0f;
    u32 x0, x1, z0, z1;
    f32 wx, wz;
    CellOf(u, size, x0, x1, wx);
    CellOf(v, size, z0, z1, wz);
    auto at = [this](u32 x, u32 z) { return (f32)values.items[x + size * z]; };
    return ((wx * at(x1, z0) + (1.0f - wx) * at(x0, z0)) * (1.0f - wz) +
            wz * ((1.0f - wx) * at(x0, z1) + wx * at(x1, z1))) *
           0.003921569f;
}
