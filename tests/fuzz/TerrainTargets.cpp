// Fuzz targets of the terrain's readers: the height map resource loaded by name, sampled,
// resized and written back; the records of a terrain file (a chunk's height block, a layer's
// mask list with its masks, then a whole chunk record with its instance lists) read one
// after the other, checked in key order, queried and written back; and
// the material, vegetation and curve layer records of any terrain version, their curves
// measured, each written, read back and written again.
#include <cstring>

#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"
#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz
{
namespace
{
// The terrain version whose layout the layer writers write.
const u32 kTerrainLayerVersion = 39;

// A file of the data folder open in memory, holding `bytes` with its cursor at the start:
// a record is read from it as from a terrain file.
bool OpenRecord(File &file, const char *name, const std::string &bytes)
{
    if (!file.OpenForWrite((DataFolder() + "/" + name).c_str(), true, 256) ||
        !file.GetBuffer()->Append(u32(bytes.size()), bytes.data()))
        return false;
    file.SetCursor(0);
    return true;
}

// What the writer writes, read back as the current version, must write the same bytes again:
// the reader takes every record the writer makes.
template <typename Layer> void CheckRewritten(Layer &layer)
{
    File first, second;
    if (!OpenRecord(first, "layer-first", std::string()) || !layer.Write(first))
        return;
    first.SetCursor(0);
    Layer back;
    if (!back.Read(first, kTerrainLayerVersion) || first.GetRemaining() != 0)
        __builtin_trap();
    if (!OpenRecord(second, "layer-second", std::string()) || !back.Write(second) ||
        second.GetSize() != first.GetSize() ||
        std::memcmp(second.GetData(), first.GetData(), first.GetSize()))
        __builtin_trap();
}

template <typename Layer>
void RunLayer(const std::string &record, u32 version, void (*use)(Layer &) = nullptr)
{
    File file;
    if (!OpenRecord(file, "layer", record))
        return;
    Layer layer;
    const bool read = layer.Read(file, version);
    if (use)
        use(layer);
    Layer copy;
    if (read && copy.Copy(layer))
        CheckRewritten(copy);
}

void MeasureCurves(TerrainCurveLayer &layer)
{
    for (u32 i = 0; i < layer.curves.count; ++i)
    {
        Curve &curve = layer.curves.items[i];
        curve.GetLength();
        for (f32 t : {0.0f, 0.3f, 1.0f})
        {
            curve.Evaluate(t, true);
            curve.Evaluate(t, false);
        }
    }
}
} // namespace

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
    // Every listed chunk is found by halving: the table is in key order.
    for (u32 i = 0; i < coverage.GetChunkCount(); ++i)
        if (!coverage.HasChunk(coverage.GetChunk(i)))
            __builtin_trap();
    TerrainLayerCoverage copy;
    copy.Copy(coverage);
    if (copy.FitsRecord())
        copy.Write(scratch);

    TerrainChunk chunk;
    chunk.Load(file, kTerrainLayerVersion);
    const Array<u32, kMemTerrain> &keys = chunk.instances.keys;
    for (u32 i = 1; i < keys.count; ++i)
        if (keys.items[i - 1] >= keys.items[i])
            __builtin_trap();
    chunk.Save(scratch);
}

void RunTerrainLayers(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    // Vegetation layers take their texture from the factory by name.
    if (InitDevice())
        WriteNamedResources();
    const u32 version = data[0];
    ++data;
    --size;
    const std::string material = TakePart(data, size);
    const std::string vegetation = TakePart(data, size);
    const std::string curves = TakePart(data, size);
    RunLayer<TerrainMaterialLayer>(material, version);
    RunLayer<TerrainVegetationLayer>(vegetation, version);
    RunLayer<TerrainCurveLayer>(curves, version, MeasureCurves);
}
} // namespace fuzz
