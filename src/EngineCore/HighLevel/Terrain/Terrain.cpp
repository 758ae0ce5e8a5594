// Terrain: construction, destruction and the model listing.
#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"

Terrain::Terrain() : scene(nullptr), flags(0) {}

Terrain::~Terrain()
{
    for (u32 i = 0; i < chunks.count; ++i)
        QEL_DELETE(chunks.items[i]);
    chunks.Clear(true);
    scene = nullptr;
}

TerrainChunk *Terrain::AddChunk()
{
    TerrainChunk *chunk = QEL_NEW(TerrainChunk, kMemTerrain);
    if (chunk && chunks.Add(chunk) == 0xFFFFFFFFu)
    {
        QEL_DELETE(chunk);
        return nullptr;
    }
    if (chunk)
        chunk->box = {{-16.0f, -16.0f, -16.0f}, {16.0f, 16.0f, 16.0f}};
    return chunk;
}

bool Terrain::ListReferencedModels(Array<ObjectModel *> &)
{
    // No vegetation layer places models yet.
    return false;
}

bool Terrain::GetReferencedResources(u32, ResourceReferenceList &, bool, bool)
{
    // No layer refers to a height map, material or texture yet.
    return false;
}

bool Terrain::GetHeightAndNormal(f32, f32, f32 &, Vector3 &) const
{
    // Without chunks no point lies on the terrain.
    return false;
}

bool Terrain::GetHeight(f32, f32, f32 &) const
{
    // Without chunks no point lies on the terrain.
    return false;
}

bool Terrain::Copy(const Terrain &other)
{
    flags = other.flags;
    return true;
}
