// TerrainHeightMap: creation and loading of terrain height map files.
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"

#include "EngineCore/Kernel/ResourceFactory.h"

bool TerrainHeightMap::Create(Resource **out)
{
    return CreateInstance<TerrainHeightMap>(out, "terrain height map");
}

TerrainHeightMap::TerrainHeightMap() : Resource(kResourceHeightMap)
{
    SetFlag(kFlagSavable, true);
}

bool TerrainHeightMap::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool TerrainHeightMap::Reload()
{
    return Load();
}

bool TerrainHeightMap::Save()
{
    // Nothing writes terrain height map files back yet; refusing keeps the file on disk intact.
    return false;
}
