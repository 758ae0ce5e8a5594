// TerrainChunk: the chunk's object and its height samples.
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

#include "EngineCore/HighLevel/Object/Object.h"

bool TerrainChunkHeights::SetResolution(u8 n)
{
    if (n == resolution)
        return true;
    samples.Clear(true);
    resolution = 0;
    const u32 count = u32(n) * n;
    if (count != 0 && !samples.SetCapacity(count))
        return false;
    for (u32 i = 0; i < count; ++i)
        samples.Add(TerrainHeightSample{0.0f, 0, 127, 0});
    resolution = n;
    return true;
}

void TerrainChunkHeights::SetHeight(u32 zStep, u32 xStep, f32 height)
{
    if (zStep >= resolution || xStep >= resolution)
        return;
    samples.items[xStep * resolution + zStep].height = height;
}

TerrainChunk::TerrainChunk() : flags(0), box{{-16.0f, -16.0f, -16.0f}, {16.0f, 16.0f, 16.0f}}, object(nullptr)
{
}

TerrainChunk::~TerrainChunk()
{
    SetObject(nullptr);
}

void TerrainChunk::SetObject(Object *newObject)
{
    if (object)
        object->Release();
    object = newObject;
}
