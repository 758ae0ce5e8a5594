// TerrainHeightMapLayer: defaults, copies and the references on its maps.
#include "EngineCore/HighLevel/Terrain/TerrainHeightMapLayer.h"

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/LowLevel/Core/Math.h"

// Keeps counted references on up to two height maps beside plain settings and a chunk coverage.
// Each change of a map goes through SetMap, which the destructor calls with null and Copy with the
// other layer's maps, so the reference counts stay balanced. Copy leaves the coverage for last.
TerrainHeightMapLayer::TerrainHeightMapLayer()
{
    // value2 and value4 start at the smallest normal float, value3 and value5 at the largest.
    const f32 defaults[kValueCount] = {1.0f,
                                       0.5f,
                                       Math::BitsToFloat(0x00800000u),
                                       Math::BitsToFloat(0x7F7FFFFFu),
                                       Math::BitsToFloat(0x00800000u),
                                       Math::BitsToFloat(0x7F7FFFFFu)};
    // Six of the fourteen values are listed above; the other eight start at zero, as the
    // initialiser leaves them out.
    for (u32 i = 0; i < kValueCount; ++i)
        values[i] = defaults[i];
}

TerrainHeightMapLayer::~TerrainHeightMapLayer()
{
    for (u32 slot = 0; slot < kMapCount; ++slot)
        SetMap(slot, nullptr);
}

void TerrainHeightMapLayer::SetMap(u32 slot, TerrainHeightMap *map)
{
    if (slot < kMapCount)
        ReplaceReference(maps[slot], map);
}

bool TerrainHeightMapLayer::Copy(const TerrainHeightMapLayer &other)
{
    if (&other == this)
        return true;
    for (u32 i = 0; i < 3; ++i)
        bytes[i] = other.bytes[i];
    for (u32 i = 0; i < kValueCount; ++i)
        values[i] = other.values[i];
    for (u32 slot = 0; slot < kMapCount; ++slot)
        SetMap(slot, other.maps[slot]);
    // On failure the bytes, values and maps are already the other's.
    return coverage.Copy(other.coverage);
}
