// TerrainHeightMap: the terrain height map resource: the heights of a terrain.
// Not yet: Load checks the file header only; the body is not read.
#pragma once

#include "EngineCore/Kernel/Resource.h"

class TerrainHeightMap : public Resource
{
  public:
    // Highest file format version this reader knows.
    static constexpr u8 kFileVersion = 0;

    // The resource factory's create function: a new terrain height map with one reference, or null.
    static bool Create(Resource **out);

    TerrainHeightMap();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(TerrainHeightMap); }
    bool Load() override;
    bool Reload() override;
    bool Save() override;
};
