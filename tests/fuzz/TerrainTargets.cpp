// Fuzz targets of the terrain's readers: the height map resource loaded by name, sampled,
// resized and written back; and the records of a terrain file (a chunk's height block, then a
// layer's mask list with its masks) read one after the other, queried and written back.
#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
void RunHeightMap(const uint8_t *data, size_t size)
{
    InitEngine();
    WriteDataFile("Resources/HeightMaps/Fuzz.hmp", data, size);
    TerrainHeightMap *map = static_cast<TerrainHeightMap *>(GetNamedResource(kResourceHeightMap, "Fuzz"));
    if (!map)
        return;
    f32 minimum, maximum;
    map->GetRange(minimum, maximum);
    for (f32 u : {-1.0f, 0.0f, 0.37f, 0.999f, 1.0f, 2.0f})
        map->Sample(u, 1.0f - u);
    map->Reload();
    map->SetValue(1, 2, 5.0f);
    map->Save();
    map->SetSize(u16(map->GetWidth() / 2 + 1), 3);
    map->Fill(0.5f);
    map->Release();
}

void RunTerrainRecords(const uint8_t *data, size_t size)
{
    InitEngine();
    const std::string path = WriteDataFile("terrain.bin", data, size);
    File file, scratch;
    if (!file.OpenForRead(path.c_str(), true, nullptr, false, 0, false) ||
        !scratch.OpenForWrite((DataFolder() + "/terrain-scratch").c_str(), true, 256))
        return;
    TerrainChunkHeights heights;
    if (heights.Read(file))
    {
        f32 minimum, maximum;
        heights.GetHeightRange(minimum, maximum);
        for (f32 u : {-0.5f, 0.0f, 0.5f, 1.0f, 7.0f})
        {
            heights.GetHeight(u, 1.0f - u);
            heights.GetNormal(1.0f - u, u);
        }
        heights.ComputeNormals(true);
        heights.ComputeTexCoords(2);
        heights.GetTexCoord(0.3f, 0.6f);
        TerrainChunkHeights copy;
        copy.Copy(heights);
        copy.Write(scratch);
    }
    TerrainLayerCoverage coverage;
    coverage.Read(file, true);
    coverage.Read(file, false);
    for (u32 i = 0; i < coverage.GetChunkCount(); ++i)
        if (const TerrainMaskMap *mask = coverage.FindMask(coverage.GetChunk(i)))
            mask->Sample(0.25f, 0.75f);
    TerrainLayerCoverage copy;
    copy.Copy(coverage);
    if (copy.FitsRecord())
        copy.Write(scratch);
}
} // namespace fuzz
