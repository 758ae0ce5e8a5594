// TerrainChunk: one square piece of a terrain: its box, its scene object and its height
// samples.
// Not yet: loads, saves and copies nothing, holds no texture, vegetation or material layer,
// and its height block answers no query.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/Types.h"

class Object;

// One sample: its height and its unit normal times 127.
struct TerrainHeightSample
{
    f32 height;
    s8 nx, ny, nz;
};

// A square grid of n x n samples; the sample i steps along X and j steps along Z from the
// chunk's minimum corner is at index i * n + j.
class TerrainChunkHeights
{
  public:
    // Nothing when n is the present resolution; otherwise n x n samples of undefined
    // content. False when they cannot be had (the block is then empty).
    bool SetResolution(u8 n);
    // One sample's height; nothing outside the grid.
    void SetHeight(u32 zStep, u32 xStep, f32 height);
    u8 GetResolution() const { return resolution; }
    const TerrainHeightSample *GetSamples() const { return samples.items; }

  private:
    u8 resolution = 0;
    Array<TerrainHeightSample, kMemTerrain> samples;
};

class TerrainChunk
{
  public:
    TerrainChunk();
    // Releases the object.
    ~TerrainChunk();
    TerrainChunk(const TerrainChunk &) = delete;
    TerrainChunk &operator=(const TerrainChunk &) = delete;

    // Takes over one reference of the object (null allowed) and releases the old one.
    void SetObject(Object *newObject);
    Object *GetObject() const { return object; }

    u32 flags;
    // The chunk's extent in world space.
    BoundingBox box;
    TerrainChunkHeights heights;

  private:
    Object *object;
};
