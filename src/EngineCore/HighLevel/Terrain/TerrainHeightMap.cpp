// TerrainHeightMap: creation, the ".hmp" file, sizes, edits and sampling.
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"

#include <utility>

#include "EngineCore/HighLevel/Terrain/TerrainGridCell.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"

bool TerrainHeightMap::Create(Resource **out)
{
    return CreateInstance<TerrainHeightMap, kMemTerrain>(out, "height map.");
}

TerrainHeightMap::TerrainHeightMap() : Resource(kResourceHeightMap)
{
    SetFlag(kFlagSavable, true);
}

// The sizes and the count are checked against the bytes present before anything changes.
bool TerrainHeightMap::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    // The header fields go into locals, so a file cut short leaves the sizes and settings of the
    // map as they were.
    u16 newWidth = 0, newHeight = 0, newThird = 0;
    u8 first = 0, second = 0;
    u32 count = 0;
    // Each value takes 4 bytes; the product is formed in 64 bits so that a huge count cannot wrap
    // and pass.
    const bool read = file.ReadUInt16(&newWidth) && file.ReadUInt16(&newHeight) &&
                      file.ReadUInt16(&newThird) && file.ReadByte(&first) && file.ReadByte(&second) &&
                      file.ReadUInt32(&count) && (u64)count * 4 <= file.GetRemaining();
    if (!read)
    {
        file.Close();
        Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        return false;
    }
    width = newWidth;
    height = newHeight;
    thirdSize = newThird;
    settingByte1 = first;
    settingByte2 = second;
    // Values that find no room are read and dropped.
    if ((u64)values.count + count <= 0xFFFFFFFFu && values.count + count > values.capacity)
        values.SetCapacity(values.count + count);
    for (u32 i = 0; i < count; ++i)
    {
        f32 value = 0.0f;
        file.ReadFloat(&value);
        values.Add(value);
    }
    file.Close();
    SetModified(false);
    return true;
}

bool TerrainHeightMap::Reload()
{
    // Load appends, so without this the old values would stay in front of the new ones. If the
    // load fails, the map is left without values.
    values.Clear(false);
    return Load();
}

bool TerrainHeightMap::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    // The order and widths of these fields must match what Load reads, with the count directly
    // before the values.
    file.WriteUInt16(width);
    file.WriteUInt16(height);
    file.WriteUInt16(thirdSize);
    file.WriteByte(settingByte1);
    file.WriteByte(settingByte2);
    file.WriteUInt32(values.count);
    file.WriteBytes(values.items, 4, values.count);
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}

bool TerrainHeightMap::SetSize(u16 newWidth, u16 newHeight)
{
    // An unchanged size keeps the values, while any other size starts from zeros: old heights are
    // neither kept nor resampled.
    if (newWidth == width && newHeight == height)
        return true;
    // Two 16-bit sizes cannot overflow here, as 65535 times 65535 still fits in 32 bits.
    const u32 count = (u32)newWidth * newHeight;
    Array<f32, kMemTerrain> fresh;
    if (count != 0 && !fresh.SetCapacity(count))
        return false;
    for (u32 i = 0; i < count; ++i)
        fresh.Add(0.0f);
    // Nothing in the map changes until the new array is complete, so running out of memory leaves
    // it intact. After the swap `fresh` holds the old values.
    std::swap(values.items, fresh.items);
    std::swap(values.count, fresh.count);
    std::swap(values.capacity, fresh.capacity);
    width = newWidth;
    height = newHeight;
    return true;
}

void TerrainHeightMap::SetValue(u16 x, u16 z, f32 value)
{
    // Values lie row after row along X: with width 4, x 1 and z 2 the index is 9. Positions
    // outside the map are ignored.
    if (IsUsable() && x < width && z < height)
        values.items[x + (u32)width * z] = value;
}

void TerrainHeightMap::Fill(f32 value)
{
    if (!IsUsable())
        return;
    for (u32 i = 0; i < values.count; ++i)
        values.items[i] = value;
}

void TerrainHeightMap::GetRange(f32 &minimum, f32 &maximum) const
{
    // The start values are the wrong way round on purpose, so the first number replaces both. An
    // empty map returns them as they are, minimum above maximum, and NaN values are passed over.
    minimum = 3.4028235e38f;
    maximum = -3.4028235e38f;
    for (u32 i = 0; i < values.count; ++i)
    {
        minimum = values.items[i] < minimum ? values.items[i] : minimum;
        maximum = values.items[i] > maximum ? values.items[i] : maximum;
    }
}

f32 TerrainHeightMap::Sample(f32 u, f32 v) const
{
    if (!IsUsable())
        return 1.0f;
    // With width 4, u = 0.3 falls at 1.2: columns 1 and 2, with weight 0.2 for column 2. At u = 1
    // both columns are 3, so the edge value is taken.
    const TerrainGridCell x = TerrainGridCell::Of(u, width);
    const TerrainGridCell z = TerrainGridCell::Of(v, height);
    auto at = [this](u32 column, u32 row) { return values.items[column + (u32)width * row]; };
    // Blends along X in the two rows, then between the rows by the Z weight. With a Z weight of 0
    // the example gives 0.2 of column 2 plus 0.8 of column 1.
    return (1.0f - z.weight) * (x.weight * at(x.second, z.first) + (1.0f - x.weight) * at(x.first, z.first)) +
           z.weight * ((1.0f - x.weight) * at(x.first, z.second) + x.weight * at(x.second, z.second));
}
