// Rolling terrain grids for the terrain benchmarks.
#pragma once

#include <cmath>

#include "EngineCore/HighLevel/Terrain/Terrain.h"

// Adds side x side chunks of `size` units, row by row, with n x n samples of rolling ground
// and their normals; each chunk's object stands at its corner, or at its centre with
// `centred`. Calls `perChunk(index)` after each chunk. False when a chunk cannot be added.
template <typename PerChunk>
bool AddRollingChunks(Terrain &terrain, u32 side, f32 size, u8 n, bool centred, PerChunk perChunk)
{
    terrain.ReserveChunks(terrain.GetChunkCount() + side * side);
    for (u32 row = 0; row < side; ++row)
    {
        for (u32 column = 0; column < side; ++column)
        {
            u32 index = 0;
            if (!terrain.AddChunk(index))
                return false;
            const f32 x0 = column * size, z0 = row * size;
            const f32 offset = centred ? size / 2 : 0.0f;
            terrain.SetChunkBoundingBox(index, {{x0, -10.0f, z0}, {x0 + size, 10.0f, z0 + size}});
            terrain.SetChunkPosition(index, {x0 + offset, 0.0f, z0 + offset});
            TerrainChunkHeights &heights = terrain.GetChunk(index)->heights;
            heights.SetResolution(n);
            for (u32 x = 0; x < n; ++x)
            {
                for (u32 z = 0; z < n; ++z)
                {
                    const f32 wx = x0 + x * size / (n - 1), wz = z0 + z * size / (n - 1);
                    heights.SetHeight(z, x, 8.0f * std::sin(0.05f * wx) * std::cos(0.04f * wz));
                }
            }
            heights.ComputeNormals(false);
            perChunk(index);
        }
    }
    return true;
}
