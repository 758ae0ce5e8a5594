// TerrainHeightMapLayer: a terrain layer that refers to two height map resources over the
// chunks it covers; the terrain stores, copies and lists it without reading its values.
#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"

class TerrainHeightMap;

// The terrain holds its height-map layers by value.
class TerrainHeightMapLayer
{
  public:
    static constexpr u32 kValueCount = 14;
    static constexpr u32 kMapCount = 2;

    // The defaults of a new layer.
    TerrainHeightMapLayer();
    // Releases both maps.
    ~TerrainHeightMapLayer();
    TerrainHeightMapLayer(const TerrainHeightMapLayer &) = delete;
    TerrainHeightMapLayer &operator=(const TerrainHeightMapLayer &) = delete;

    // The bytes, the values, both maps (one more reference each) and deep copies of the
    // masks; false when memory runs out.
    bool Copy(const TerrainHeightMapLayer &other);
    // Holds a reference on the map of slot 0 or 1 (null allowed) and releases the one it
    // replaces; the same map changes nothing.
    void SetMap(u32 slot, TerrainHeightMap *map);
    TerrainHeightMap *GetMap(u32 slot) const { return slot < kMapCount ? maps[slot] : nullptr; }

    u8 bytes[3] = {0, 0, 0};
    // value0 to value13.
    f32 values[kValueCount];
    TerrainLayerCoverage coverage;

  private:
    TerrainHeightMap *maps[kMapCount] = {nullptr, nullptr};
};
