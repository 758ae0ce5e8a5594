// SceneDynamicsManager: the static trimesh geoms of the terrain's chunks.
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"

#include <ode/ode.h>

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

// Find gives the position of the chunk's key, which is also the position of its record in values.
// Null means the chunk has no geom.
ColliderGeomRecord *SceneDynamicsManager::GetTerrainGeom(u32 chunk) const
{
    u32 at;
    return terrainGeoms.Find(chunk, at) ? terrainGeoms.values.items[at] : nullptr;
}

// Replaces a chunk's geom with a trimesh grid built from its height samples, two triangles to a
// cell.
void SceneDynamicsManager::BuildTerrainChunkGeom(u32 chunkIndex)
{
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (!terrain || !(terrain->GetFlags() & Terrain::kFlagChunkCollisions))
        return;
    // Removal takes terrainLock itself, so it comes before the lock below. A chunk that yields no
    // new geom thus does not keep its old one.
    RemoveTerrainChunkGeom(chunkIndex);
    const TerrainChunk *chunk = terrain->GetChunk(chunkIndex);
    // The cell size divides by the samples per side minus one: a chunk of fewer than two
    // samples per side has no cell and gets no geom.
    const u32 n = chunk ? chunk->heights.GetResolution() : 0;
    if (n < 2)
        return;
    terrainLock.Lock();
    const Vector3 t = chunk->GetObject() ? chunk->GetObject()->transform.GetGlobalTranslation() : Vector3{};
    const TerrainHeightSample *samples = chunk->heights.GetSamples();
    const f32 width = std::fabs(chunk->box.max.x - chunk->box.min.x);
    // For 33 samples a side and a width of 64, the cell is 2 and the origin -32, so the vertices
    // run from -32 to 32.
    const f32 cell = std::floor(width / f32(n - 1));
    const f32 origin = -(cell * f32((n - 1) / 2));
    Array<Vector3, kMemDynamics> vertices;
    Array<u32, kMemDynamics> indices;
    if (vertices.SetCapacity(n * n) && indices.SetCapacity((n - 1) * (n - 1) * 6))
    {
        for (u32 r = 0; r < n; ++r)
        {
            // Vertex r * n + q lies at column q in x and row r in z, and its height is sample r +
            // n * q, so samples advance along z first.
            for (u32 q = 0; q < n; ++q)
                vertices.Add({std::trunc(origin + cell * f32(q)), samples[r + n * q].height,
                              std::trunc(origin + cell * f32(r))});
        }
        for (u32 r = 0; r + 1 < n; ++r)
        {
            for (u32 q = 0; q + 1 < n; ++q)
            {
                // In the index loop r counts along x and q along z: a + 1 is the next vertex in x
                // and b the next in z. For n = 3 the first cell gives 0, 4, 1 and 4, 0, 3, both
                // wound so that flat ground faces +Y.
                const u32 a = r + n * q;
                const u32 b = a + n;
                const u32 corners[6] = {a, b + 1, a + 1, b + 1, a, b};
                for (u32 corner : corners)
                    indices.Add(corner);
            }
        }
        ColliderGeomRecord *record =
            MakeGeomRecord(nullptr, chunkIndex, vertices.items, vertices.count, indices.items, indices.count);
        if (record)
        {
            dGeomSetPosition(record->geom, t.x, t.y, t.z);
            // A geom that cannot be entered in the table is destroyed at once, as nothing could
            // find it later to remove it.
            if (!terrainGeoms.Add(chunkIndex, record))
                DestroyColliderGeom(record);
        }
    }
    terrainLock.Unlock();
}

// Does nothing for a chunk without a geom, so BuildTerrainChunkGeom can call it unconditionally.
void SceneDynamicsManager::RemoveTerrainChunkGeom(u32 chunk)
{
    terrainLock.Lock();
    if (ColliderGeomRecord *record = GetTerrainGeom(chunk))
    {
        terrainGeoms.Remove(chunk);
        DestroyColliderGeom(record);
    }
    terrainLock.Unlock();
}

void SceneDynamicsManager::RebuildTerrainGeoms()
{
    Terrain *terrain = scene ? scene->GetTerrain() : nullptr;
    if (!world || !space || !terrain)
        return;
    for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
        BuildTerrainChunkGeom(i);
}

// Clearing the collider table drops entries without destroying geoms, so RemoveColliderGeoms must
// have run for the objects before. Terrain geoms are destroyed here, each pass removing the first
// key until none is left.
void SceneDynamicsManager::ClearGeomTables()
{
    // The collider records left with their objects, before the scene was cleared.
    colliderGeoms.Clear(true);
    while (terrainGeoms.keys.count != 0)
        RemoveTerrainChunkGeom(terrainGeoms.keys.items[0]);
    terrainGeoms.Clear(true);
}
