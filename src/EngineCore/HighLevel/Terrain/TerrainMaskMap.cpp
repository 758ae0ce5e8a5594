// TerrainMaskMap: size changes, copies, the mask record and bilinear sampling.
#include "EngineCore/HighLevel/Terrain/TerrainMaskMap.h"

#include <cstring>

#include "EngineCore/HighLevel/Terrain/TerrainGridCell.h"
#include "EngineCore/LowLevel/Core/File.h"

// Keeps a square byte grid whose size and array change together, with size 0 standing for full
// coverage. Copy and Read both go through SetSize, which leaves them an array of exactly n x n
// bytes to fill. Sample blends four of those bytes into one factor.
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
    // The size is still 0 here, so a failure leaves a map that samples as 1.0.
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
    // The remaining bytes are checked before the map changes: a size byte of 200 with fewer than
    // 40000 bytes left fails with the old mask intact.
    if ((u32)n * n > file.GetRemaining() || !SetSize(n))
        return false;
    return n == 0 || file.ReadBytes(values.items, 1, values.count);
}

f32 TerrainMaskMap::Sample(f32 u, f32 v) const
{
    if (size == 0)
        return 1.0f;
    const TerrainGridCell x = TerrainGridCell::Of(u, size);
    const TerrainGridCell z = TerrainGridCell::Of(v, size);
    auto at = [this](u32 column, u32 row) { return (f32)values.items[column + size * row]; };
    // The factor is 1/255. With z.weight 0, x.weight 0.25 and the bytes 0 and 255, the blend is
    // 63.75 and the result about 0.25.
    return ((x.weight * at(x.second, z.first) + (1.0f - x.weight) * at(x.first, z.first)) *
                (1.0f - z.weight) +
            z.weight * ((1.0f - x.weight) * at(x.first, z.second) + x.weight * at(x.second, z.second))) *
           0.003921569f;
}
