// Terrain: its record in the scene file: a version byte, sections each wrapped in a chunk
// (the chunks, the height-map layers, the colours with the material layers, the vegetation
// layers, the curve layers and the chunk tree) and the flags word; and the chunk record.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/Terrain/TerrainSortedTable.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
constexpr u8 kFileVersion = 39;
constexpr u32 kLargestStored = 0xFFFF;
// The height samples a terrain's blocks may hold beyond those their records store (8 MB):
// the engine's writer stores every sample, so only damaged data needs any.
constexpr u32 kHeightFillAllowance = 1u << 20;
// The bytes of an instance: position, nine axis bytes and the colour, and before version 30
// the scale byte.
constexpr u32 kInstanceBytes = 12 + 9 + 4;
// The least a chunk record holds: flags, position, box, a height block's header of seven
// bytes, two names and the list count.
constexpr u32 kLeastChunkBytes = 4 + 12 + 24 + 7 + 4 + 4 + 4;

void Warn(const char *section)
{
    Log::WarningF(kLogLoadSave, "Terrain data: the %s section is damaged; its reading stops there", section);
}

bool WriteMapReference(File &file, const TerrainHeightMap *map)
{
    if (!map)
        return file.WriteByte(0);
    return file.WriteByte((u8)map->GetType()) && file.WriteString(Resource::GetWrittenName(map->GetName()));
}
} // namespace

// ---- Chunks ----

bool TerrainChunk::Save(File &file)
{
    // A large terrain takes a while to write: the host gets its turn once a chunk.
    WorldContext::Get().CallIdleCallback();
    const Vector3 position = object ? object->transform.GetGlobalTranslation() : Vector3{0.0f, 0.0f, 0.0f};
    bool ok = file.WriteUInt32(flags) && file.WriteVector3(&position.x) && file.WriteVector3(&box.min.x) &&
              file.WriteVector3(&box.max.x) && heights.Write(file);
    for (u32 slot = 0; slot < 3; ++slot)
        ok = ok && file.WriteString(GetTextureName(slot));
    ok = ok && file.WriteUInt32(instances.keys.count);
    for (u32 i = 0; ok && i < instances.keys.count; ++i)
    {
        const Array<TerrainVegetationInstance, kMemTerrain> &list = instances.values.items[i].instances;
        ok = file.WriteUInt32(instances.keys.items[i]) && file.WriteUInt32(list.count);
        for (u32 k = 0; ok && k < list.count; ++k)
        {
            const TerrainVegetationInstance &instance = list.items[k];
            ok = file.WriteVector3(&instance.position.x) && file.WriteBytes(instance.axes, 1, 9) &&
                 file.WriteUInt32(instance.color);
        }
    }
    return ok;
}

bool TerrainChunk::Load(File &file, u32 version)
{
    u32 unbounded = 0xFFFFFFFFu;
    return Load(file, version, unbounded);
}

bool TerrainChunk::Load(File &file, u32 version, u32 &heightFillAllowance)
{
    Vector3 position;
    if (!file.ReadUInt32(&flags) || !file.ReadVector3(&position.x) || !file.ReadVector3(&box.min.x) ||
        !file.ReadVector3(&box.max.x))
        return false;
    flags &= ~kFlagsModified;
    if (object)
        object->transform.SetTranslation(position, Transform::kGlobalSpace);
    if (!heights.Read(file, heightFillAllowance))
        return false;
    for (u32 slot = 0; slot < (version >= 18 ? 3u : 2u); ++slot)
    {
        String name;
        if (!file.ReadString(name))
            return false;
        SetTextureName(slot, name);
    }
    u32 listCount = 0;
    if (!file.ReadUInt32(&listCount) || (u64)listCount * 8 > file.GetRemaining())
        return false;
    // The lists are appended as the record stores them and put in key order once at the
    // end, so a chunk of many lists loads in n log n. A key stored twice adds its instances
    // to the first list.
    const u32 first = instances.keys.count;
    const bool read = ReadInstanceLists(file, version, listCount);
    const auto merge = [](TerrainVegetationInstanceList &kept, TerrainVegetationInstanceList &later)
    {
        Array<TerrainVegetationInstance, kMemTerrain> &into = kept.instances;
        if (!into.SetCapacity(into.count + later.instances.count))
            return;
        for (u32 k = 0; k < later.instances.count; ++k)
            into.Add(later.instances.items[k]);
    };
    return SortAppendedEntries(instances, first, merge, nullptr) && read;
}

bool TerrainChunk::ReadInstanceLists(File &file, u32 version, u32 listCount)
{
    // Room for every list at once: the count was checked against the bytes.
    if (!ReserveEntries(instances, listCount))
        return false;
    const u32 instanceBytes = kInstanceBytes + (version <= 29 ? 1 : 0);
    for (u32 l = 0; l < listCount; ++l)
    {
        u32 key = 0, count = 0;
        if (!file.ReadUInt32(&key) || !file.ReadUInt32(&count) ||
            (u64)count * instanceBytes > file.GetRemaining())
            return false;
        const u32 at = AppendEntry(instances, key);
        if (at == kNoIndex)
            return false;
        Array<TerrainVegetationInstance, kMemTerrain> &list = instances.values.items[at].instances;
        if (!list.SetCapacity(count))
            return false;
        for (u32 k = 0; k < count; ++k)
        {
            TerrainVegetationInstance instance;
            u8 scale = 0;
            if (!file.ReadVector3(&instance.position.x) || !file.ReadBytes(instance.axes, 1, 9) ||
                (version <= 29 && !file.ReadByte(&scale)) || !file.ReadUInt32(&instance.color))
                return false;
            // Before version 30 the scale was a byte of its own, and the colour's first byte
            // (its alpha) meant nothing.
            if (version <= 29)
                instance.color = (instance.color & 0xFFFFFF00u) | scale;
            instance.sortKey = 0.0f;
            list.Add(instance);
        }
    }
    return true;
}

// ---- The terrain ----

bool Terrain::FitsRecord() const
{
    const char *what = nullptr;
    if (chunks.count > kLargestStored)
        what = "chunks";
    else if (heightMapLayers.count > kLargestStored || materialLayers.count > kLargestStored ||
             vegetationLayers.count > kLargestStored || curveLayers.count > kLargestStored)
        what = "layers";
    else if (!chunkTree.FitsRecord())
        what = "chunk tree nodes";
    for (u32 i = 0; !what && i < heightMapLayers.count; ++i)
        what = heightMapLayers.items[i].coverage.FitsRecord() ? nullptr : "height-map layer chunks";
    for (u32 i = 0; !what && i < materialLayers.count; ++i)
        what = materialLayers.items[i].coverage.FitsRecord() ? nullptr : "material layer chunks";
    for (u32 i = 0; !what && i < vegetationLayers.count; ++i)
        what = vegetationLayers.items[i].coverage.FitsRecord() ? nullptr : "vegetation layer chunks";
    for (u32 i = 0; !what && i < curveLayers.count; ++i)
        what = curveLayers.items[i].FitsRecord() ? nullptr : "curves";
    if (what)
        Log::WarningF(kLogLoadSave, "Terrain not saved : too many %s for the file", what);
    return what == nullptr;
}

bool Terrain::Save(File &file)
{
    if (!FitsRecord())
        return false;
    bool ok = file.WriteByte(kFileVersion);

    // The chunks, with the grid counted again and the borders of neighbours matched.
    ComputeBounds();
    MatchAllChunkEdges();
    ok = ok && file.BeginWriteChunk() && file.WriteVector3(&bounds.min.x) &&
         file.WriteVector3(&bounds.max.x) && file.WriteUInt16((u16)chunks.count) &&
         file.WriteUInt16(columnCount) && file.WriteUInt16(rowCount) && file.WriteByte(nodeMeshResolution);
    for (u16 setting : sizeSettings)
        ok = ok && file.WriteUInt16(setting);
    for (u32 i = 0; ok && i < chunks.count; ++i)
    {
        TerrainChunk &chunk = chunks.items[i];
        const u8 blockFlags = chunk.heights.GetFlags() & ~TerrainChunkHeights::kFlagBorderNormals;
        chunk.heights.SetFlags(blockFlags |
                               ((flags & kFlagBorderNormals) ? TerrainChunkHeights::kFlagBorderNormals : 0));
        ok = chunk.Save(file);
    }
    ok = ok && file.EndWriteChunk();

    // The height-map layers.
    ok = ok && file.BeginWriteChunk() && file.WriteUInt16((u16)heightMapLayers.count);
    for (u32 i = 0; ok && i < heightMapLayers.count; ++i)
    {
        TerrainHeightMapLayer &layer = heightMapLayers.items[i];
        ok = file.WriteByte(layer.bytes[1]) && file.WriteByte(layer.bytes[2]) &&
             file.WriteByte(layer.bytes[0]);
        for (f32 value : layer.values)
            ok = ok && file.WriteFloat(value);
        ok = ok && WriteMapReference(file, layer.GetMap(0)) && WriteMapReference(file, layer.GetMap(1)) &&
             layer.coverage.Write(file);
    }
    ok = ok && file.EndWriteChunk();

    // The colours, then the material layers.
    ok = ok && file.BeginWriteChunk() && file.WriteUInt32(emissiveColor) && file.WriteUInt32(ambientColor) &&
         file.WriteUInt32(diffuseColor) && file.WriteUInt32(specularColor) &&
         file.WriteUInt16((u16)materialLayers.count);
    for (u32 i = 0; ok && i < materialLayers.count; ++i)
        ok = materialLayers.items[i].Write(file);
    ok = ok && file.EndWriteChunk();

    ok = ok && file.BeginWriteChunk() && file.WriteUInt16((u16)vegetationLayers.count);
    for (u32 i = 0; ok && i < vegetationLayers.count; ++i)
        ok = vegetationLayers.items[i].Write(file);
    ok = ok && file.EndWriteChunk();

    ok = ok && file.BeginWriteChunk() && file.WriteUInt16((u16)curveLayers.count);
    for (u32 i = 0; ok && i < curveLayers.count; ++i)
        ok = curveLayers.items[i].Write(file);
    ok = ok && file.EndWriteChunk();

    ok = ok && file.BeginWriteChunk() && chunkTree.Save(file) && file.EndWriteChunk();
    return ok && file.WriteUInt32(flags);
}

bool Terrain::LoadChunks(File &file, u32 version)
{
    u16 count = 0;
    if (version >= 11)
    {
        if (!file.ReadVector3(&bounds.min.x) || !file.ReadVector3(&bounds.max.x) ||
            !file.ReadUInt16(&count) || !file.ReadUInt16(&columnCount) || !file.ReadUInt16(&rowCount))
            return false;
        if (version >= 31 && !file.ReadByte(&nodeMeshResolution))
            return false;
        if (version >= 34 && !file.ReadUInt16(&sizeSettings[0]))
            return false;
        if (version >= 38 && (!file.ReadUInt16(&sizeSettings[1]) || !file.ReadUInt16(&sizeSettings[2])))
            return false;
    }
    else if (!file.ReadUInt16(&count))
        return false;
    // Every chunk makes a scene object: the count is checked against the bytes first.
    if ((u64)count * kLeastChunkBytes > file.GetRemaining())
        return false;
    ReserveChunks(chunks.count + count);
    // Height samples the records do not store are made up only this far, however many
    // chunks say they have none.
    u32 heightFillAllowance = kHeightFillAllowance;
    for (u32 i = 0; i < count; ++i)
    {
        u32 index = 0;
        if (AddChunk(index))
        {
            if (!chunks.items[index].Load(file, version, heightFillAllowance))
                return false;
            continue;
        }
        // A chunk that cannot be had is read and dropped, so that the next ones keep their
        // places.
        TerrainChunk dropped;
        if (!dropped.Load(file, version, heightFillAllowance))
            return false;
    }
    return true;
}

bool Terrain::LoadVegetationLayers(File &file, u32 version)
{
    u16 count = 0;
    if (!file.ReadUInt16(&count) ||
        (u64)count * TerrainVegetationLayer::GetLeastRecordSize(version) > file.GetRemaining())
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u32 index = 0;
        if (!AddVegetationLayer(index))
        {
            TerrainVegetationLayer dropped;
            if (!dropped.Read(file, version))
                return false;
            continue;
        }
        if (!vegetationLayers.items[index].Read(file, version))
            return false;
        // Every chunk the layer lists has a list for it, if only an empty one.
        const TerrainLayerCoverage &coverage = vegetationLayers.items[index].coverage;
        for (u32 c = 0; c < coverage.GetChunkCount(); ++c)
        {
            const u32 chunk = coverage.GetChunk(c);
            if (chunk >= chunks.count)
            {
                Log::WarningF(kLogLoadSave, "Terrain data: vegetation layer %u lists chunk %u of %u", index,
                              chunk, chunks.count);
                continue;
            }
            u32 at;
            if (!chunks.items[chunk].instances.Find(index, at))
                chunks.items[chunk].instances.Add(index, TerrainVegetationInstanceList());
        }
    }
    return true;
}

void Terrain::DropListsWithoutLayers()
{
    for (u32 i = 0; i < chunks.count; ++i)
    {
        TerrainChunk &chunk = chunks.items[i];
        for (u32 k = chunk.instances.keys.count; k-- > 0;)
        {
            const u32 key = chunk.instances.keys.items[k];
            if (key < vegetationLayers.count)
                continue;
            Log::WarningF(kLogLoadSave,
                          "Terrain data: chunk %u holds instances of vegetation layer %u, which is none", i,
                          key);
            chunk.instances.RemoveAt(k);
        }
    }
}

bool Terrain::Load(File &file)
{
    u8 stored = 0;
    if (!file.ReadByte(&stored))
        return true;
    const u32 version = stored;

    // Each section is read within its chunk; a section that proves damaged keeps what was
    // read of it, and reading goes on at the next one.
    const auto section = [&file](const char *name, auto read)
    {
        if (!file.EnterReadChunk())
        {
            Warn(name);
            return;
        }
        if (!read())
            Warn(name);
        file.EndReadChunk();
    };
    section("chunk", [&] { return LoadChunks(file, version); });
    if (version <= 10)
        ComputeBounds();
    section("height-map layer", [] { return true; });
    section("colour",
            [&]
            {
                if (version < 4)
                    return true;
                return (version < 26 || file.ReadUInt32(&emissiveColor)) && file.ReadUInt32(&ambientColor) &&
                       file.ReadUInt32(&diffuseColor) && file.ReadUInt32(&specularColor);
            });
    section("vegetation layer", [&] { return LoadVegetationLayers(file, version); });
    DropListsWithoutLayers();
    if (version >= 32)
        section("curve layer", [] { return true; });

    ComputeBounds();
    if (version >= 12)
        section("chunk tree", [&] { return chunkTree.Load(file, version, this); });
    else
        chunkTree.Build(this);

    if (version >= 17)
        file.ReadUInt32(&flags);
    if (version <= 21)
        flags |= kFlagDynamicLighting;
    if (version <= 38)
        flags = (flags & ~kFlagMaterialBit) | ((flags & kFlagDynamicLighting) ? (u32)kFlagMaterialBit : 0u);
    Log::MessageF(kLogLoadSave, "Terrain loaded (%d chunks, %d nodes, %d levels)", (int)chunks.count,
                  (int)chunkTree.GetNodeCount(), (int)chunkTree.GetDepth());
    return true;
}
