// TerrainChunkTree: copies, refresh and release of a tree without nodes.
#include "EngineCore/HighLevel/Terrain/TerrainChunkTree.h"

TerrainChunkTree::~TerrainChunkTree()
{
    Clear();
    roots.Clear(true);
}

bool TerrainChunkTree::Copy(const TerrainChunkTree &other)
{
    bounds = other.bounds;
    lodThreshold = other.lodThreshold;
    return true;
}

void TerrainChunkTree::RefreshFromChunks() {}

void TerrainChunkTree::Clear()
{
    nodes.Clear(true);
}
