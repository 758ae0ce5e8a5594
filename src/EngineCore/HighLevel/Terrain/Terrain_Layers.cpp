// Terrain: the four layer lists, and the chunks' per-layer tables kept in step with them.
#include <cstring>
#include <utility>

#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// Exchanges two records of a layer array in place. Array items stay valid when their bytes
// move, so the exchange is a move of bytes.
template <typename T> void SwapRecords(T &a, T &b)
{
    // The scratch block is raw aligned storage, so no T is constructed or destroyed in it. Callers
    // must pass two different records, because memcpy on overlapping ranges is undefined; each
    // Swap method in this file tests a != b first.
    alignas(T) unsigned char scratch[sizeof(T)];
    std::memcpy(scratch, static_cast<void *>(&a), sizeof(T));
    // No constructor, assignment or destructor runs here, so whatever the two records own changes
    // hands without being copied or released.
    std::memcpy(static_cast<void *>(&a), static_cast<void *>(&b), sizeof(T));
    std::memcpy(static_cast<void *>(&b), scratch, sizeof(T));
}

// Appends a default record; false, with index -1, when the array cannot grow.
template <typename T> bool AppendRecord(Array<T, kMemTerrain> &records, u32 &index)
{
    index = records.AddEmpty(true);
    return index != kNoIndex;
}

// Turns an index into a record pointer, with null as the answer for a bad index. The index is
// unsigned, so kNoIndex fails the same single comparison. The pointer goes into the array's block,
// so it must not be kept across an append to that array or a removal from it.
template <typename T> T *RecordAt(Array<T, kMemTerrain> &records, u32 index)
{
    return index < records.count ? records.items + index : nullptr;
}

// Exchanges the blocks of two instance arrays.
void SwapInstances(Array<TerrainVegetationInstance, kMemTerrain> &a,
                   Array<TerrainVegetationInstance, kMemTerrain> &b)
{
    // The pointer, count and capacity describe one block and have to change hands together.
    // Nothing is allocated, so the exchange cannot fail, and each block ends up with exactly one
    // owner.
    std::swap(a.items, b.items);
    std::swap(a.count, b.count);
    std::swap(a.capacity, b.capacity);
}

// Moves the entry of key `from` to key `to` in a chunk's table (nothing without one). An
// instance list keeps its instances and starts unsorted under its new key.
void MoveKey(SortedHashTable<u32, TerrainVegetationInstanceList, kMemTerrain> &table, u32 from, u32 to)
{
    u32 at;
    if (!table.Find(from, at))
        return;
    // The instances are taken out before the entry is removed, because RemoveAt drops the entry
    // together with whatever its list still holds.
    Array<TerrainVegetationInstance, kMemTerrain> moved;
    SwapInstances(moved, table.values.items[at].instances);
    table.RemoveAt(at);
    // The new entry is looked up by key, since `at` was the place of the removed one. If the key
    // cannot be added, the instances stay in `moved` and end with it.
    if (table.AddKey(to))
        SwapInstances(moved, table.FindValue(to)->instances);
}

// The same move for a table of plain bytes. Having both overloads lets RemoveLayerAndKeys serve
// the material and vegetation tables with one body.
void MoveKey(SortedHashTable<u32, u8, kMemTerrain> &table, u32 from, u32 to)
{
    u32 at;
    if (!table.Find(from, at))
        return;
    // The byte is copied out first because RemoveAt gives up its place in the table.
    const u8 value = table.values.items[at];
    table.RemoveAt(at);
    table.Add(to, value);
}

// Removes layer k with its key in the chunks' tables: the chunks of layer k lose key k and
// every later layer j's chunks see key j become j - 1. Chunk indices past the grid (chunks
// removed since the layers listed them) are passed over.
template <typename Layer, typename Table>
void RemoveLayerAndKeys(Array<TerrainChunk, kMemTerrain> &chunks, Array<Layer, kMemTerrain> &layers,
                        u32 layer, Table TerrainChunk::*table)
{
    if (layer >= layers.count)
        return;
    // Reaches a layer's chunks through its coverage list alone, so a chunk has to be listed there
    // for its key to be dropped or renumbered. The AddChunkTo... methods below keep the key and
    // the listing together.
    auto forChunks = [&](u32 of, auto apply)
    {
        const TerrainLayerCoverage &coverage = layers.items[of].coverage;
        for (u32 i = 0; i < coverage.GetChunkCount(); ++i)
        {
            if (coverage.GetChunk(i) < chunks.count)
                apply(chunks.items[coverage.GetChunk(i)].*table);
        }
    };
    // The removed layer's key has to go first, since it frees the number that the next layer's key
    // moves into.
    forChunks(layer, [layer](Table &keys) { keys.Remove(layer); });
    // Going upwards keeps key j - 1 free whenever key j moves. With layers 0 to 3 and layer 1
    // removed, key 1 is dropped, then 2 becomes 1 and 3 becomes 2, so a chunk with keys 1 and 3 is
    // left with key 2 only. Going downwards would move 3 onto a 2 still in use.
    for (u32 j = layer + 1; j < layers.count; ++j)
        forChunks(j, [j](Table &keys) { MoveKey(keys, j, j - 1); });
    // The record goes last: the steps above read its coverage and find the later layers by their
    // old indices.
    layers.RemoveAt(layer);
}
} // namespace

// ---- Height-map layers ----

bool Terrain::AddHeightMapLayer(u32 &index)
{
    return AppendRecord(heightMapLayers, index);
}

// Only the layer array changes, with no chunk table to renumber. Layers after the removed one move
// down by one, so indices held by callers have to follow.
void Terrain::RemoveHeightMapLayer(u32 layer)
{
    heightMapLayers.RemoveAt(layer);
}

void Terrain::RemoveAllHeightMapLayers()
{
    // Takes the last layer each time, so no remaining layer changes its index on the way.
    while (heightMapLayers.count)
        RemoveHeightMapLayer(heightMapLayers.count - 1);
}

void Terrain::SetHeightMapLayerMap(u32 layer, u32 slot, TerrainHeightMap *map)
{
    // An index past the list makes the call do nothing, without a report to the caller. The other
    // layer setters in this file follow the same pattern.
    if (TerrainHeightMapLayer *record = RecordAt(heightMapLayers, layer))
        record->SetMap(slot, map);
}

// Changes the layer's coverage only: unlike the material and vegetation versions, it looks up no
// chunk record and writes no key.
void Terrain::AddChunkToHeightMapLayer(u32 layer, u32 chunk)
{
    if (TerrainHeightMapLayer *record = RecordAt(heightMapLayers, layer))
        record->coverage.AddChunk(chunk);
}

void Terrain::RemoveChunkFromHeightMapLayer(u32 layer, u32 chunk)
{
    if (TerrainHeightMapLayer *record = RecordAt(heightMapLayers, layer))
        record->coverage.RemoveChunk(chunk);
}

void Terrain::ClearHeightMapLayerChunks(u32 layer)
{
    if (TerrainHeightMapLayer *record = RecordAt(heightMapLayers, layer))
        record->coverage.Clear(false);
}

void Terrain::SetHeightMapLayerByte(u32 layer, u32 which, u8 value)
{
    TerrainHeightMapLayer *record = RecordAt(heightMapLayers, layer);
    // Only bytes 1 and 2 can be set here; 0 and anything above 2 is ignored.
    if (record && (which == 1 || which == 2))
        record->bytes[which] = value;
}

void Terrain::SetHeightMapLayerValue(u32 layer, u32 which, f32 value)
{
    TerrainHeightMapLayer *record = RecordAt(heightMapLayers, layer);
    // Valid numbers run from 0 to kValueCount - 1; others leave the record as it was.
    if (record && which < TerrainHeightMapLayer::kValueCount)
        record->values[which] = value;
}

// ---- Material layers ----

bool Terrain::AddMaterialLayer(u32 &index)
{
    return AppendRecord(materialLayers, index);
}

// Drops the layer's key from its chunks and shifts the later keys down before the record itself
// goes. Layer indices above the removed one are one lower afterwards.
void Terrain::RemoveMaterialLayer(u32 layer)
{
    RemoveLayerAndKeys(chunks, materialLayers, layer, &TerrainChunk::materialKeys);
}

void Terrain::RemoveAllMaterialLayers()
{
    // Removing from the end means there is never a later layer to renumber, so each pass only
    // drops the keys of the layer it removes.
    while (materialLayers.count)
        RemoveMaterialLayer(materialLayers.count - 1);
}

void Terrain::SwapMaterialLayers(u32 a, u32 b)
{
    if (a != b && a < materialLayers.count && b < materialLayers.count)
        SwapRecords(materialLayers.items[a], materialLayers.items[b]);
}

// Links a chunk and a layer in both directions: the chunk's table gets the layer as a key and the
// layer's coverage gets the chunk. Returns false when either index is bad or the key cannot be
// added.
bool Terrain::AddChunkToMaterialLayer(u32 chunk, u32 layer)
{
    TerrainChunk *record = ChunkAt(chunk);
    TerrainMaterialLayer *material = RecordAt(materialLayers, layer);
    // The key comes before the coverage entry, so a refused key leaves the layer's chunk list
    // unchanged.
    if (!record || !material || !record->materialKeys.AddKey(layer))
        return false;
    // The coverage may already list this index, for instance from a chunk that has since been
    // removed, and it must not be listed twice.
    if (!material->coverage.HasChunk(chunk))
        material->coverage.AddChunk(chunk);
    return true;
}

void Terrain::RemoveChunkFromMaterialLayer(u32 chunk, u32 layer)
{
    TerrainMaterialLayer *material = RecordAt(materialLayers, layer);
    if (!material)
        return;
    // A chunk that no longer exists has no key to drop, but its index is still taken out of the
    // coverage below.
    if (TerrainChunk *record = ChunkAt(chunk))
        record->materialKeys.Remove(layer);
    material->coverage.RemoveChunk(chunk);
}

void Terrain::SetMaterialLayerSettingC(u32 layer, u8 value)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
        material->settingC = value;
}

void Terrain::SetMaterialLayerSettingBBits(u32 layer, u8 bits, bool on)
{
    TerrainMaterialLayer *material = RecordAt(materialLayers, layer);
    // Limits the change to bits 2 and 3, whatever the caller passes. With settingB at 0x5 and bits
    // at 0xF, switching on gives 0xD and switching off gives 0x1; bits 0 and 1 keep their values.
    bits &= 0xC;
    if (material)
        material->settingB = (u8)(on ? (material->settingB | bits) : (material->settingB & ~bits));
}

void Terrain::SetMaterialLayerColor(u32 layer, u32 rgba)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
        material->color = rgba;
}

void Terrain::SetMaterialLayerVector1(u32 layer, const Vector2 &value)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
        material->vector1 = value;
}

void Terrain::SetMaterialLayerVector2(u32 layer, const Vector2 &value)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
        material->vector2 = value;
}

void Terrain::SetMaterialLayerValuesSTUV(u32 layer, f32 s, f32 t, f32 u, f32 v)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
    {
        material->valueS = s;
        material->valueT = t;
        material->valueU = u;
        material->valueV = v;
    }
}

// The four values are stored as given; low is not compared with high.
void Terrain::SetMaterialLayerRangeQR(u32 layer, f32 low, f32 high, f32 q, f32 r)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
    {
        material->rangeLow = low;
        material->rangeHigh = high;
        material->valueQ = q;
        material->valueR = r;
    }
}

void Terrain::SetMaterialLayerValueP(u32 layer, f32 value)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
        material->valueP = value;
}

void Terrain::SetMaterialLayerSettingWord(u32 layer, u16 value)
{
    if (TerrainMaterialLayer *material = RecordAt(materialLayers, layer))
        material->settingWord = value;
}

void Terrain::SetMaterialLayerTextureName(u32 layer, u32 which, const String &name)
{
    TerrainMaterialLayer *material = RecordAt(materialLayers, layer);
    if (!material)
        return;
    // `which` counts from 0 while the names count from 1, so 0 selects textureName1 and 2 selects
    // textureName3. Larger numbers are ignored.
    String *names[3] = {&material->textureName1, &material->textureName2, &material->textureName3};
    if (which < 3)
        *names[which] = name;
}

// ---- Vegetation layers ----

bool Terrain::AddVegetationLayer(u32 &index)
{
    return AppendRecord(vegetationLayers, index);
}

// Dropping the key also drops the instances that the layer's chunks hold for it. The lists of
// later layers move to their new keys by exchanging blocks, so their instances are not copied.
void Terrain::RemoveVegetationLayer(u32 layer)
{
    RemoveLayerAndKeys(chunks, vegetationLayers, layer, &TerrainChunk::instances);
}

void Terrain::RemoveAllVegetationLayers()
{
    // From the end, as for material layers: no instance list has to move to another key just to be
    // removed later.
    while (vegetationLayers.count)
        RemoveVegetationLayer(vegetationLayers.count - 1);
}

// Each chunk's lists follow their layers; the visible instances are the next frame's.
void Terrain::SwapVegetationLayers(u32 a, u32 b)
{
    if (a >= vegetationLayers.count || b >= vegetationLayers.count || a == b)
        return;
    // Goes over the whole grid instead of the two coverage lists, so a chunk holding both layers
    // is handled exactly once. A second visit would undo the exchange.
    for (u32 i = 0; i < chunks.count; ++i)
    {
        TerrainChunk &chunk = chunks.items[i];
        TerrainVegetationInstanceList *listA = chunk.instances.FindValue(a);
        TerrainVegetationInstanceList *listB = chunk.instances.FindValue(b);
        if (listA && listB)
        {
            SwapInstances(listA->instances, listB->instances);
        }
        else if (listA)
        {
            // Only one of the two keys exists here, so the target key is free. With a = 2 and b =
            // 5, a chunk holding only key 2 ends up holding only key 5, and the branch below does
            // the reverse.
            MoveKey(chunk.instances, a, b);
        }
        else if (listB)
        {
            MoveKey(chunk.instances, b, a);
        }
    }
    // The coverage lists travel inside the records, so after this exchange they agree with the
    // chunk keys changed above.
    SwapRecords(vegetationLayers.items[a], vegetationLayers.items[b]);
    vegetationLayers.items[a].visibleInstances.Clear(true);
    vegetationLayers.items[b].visibleInstances.Clear(true);
}

// Has to succeed before AddVegetationInstance can place anything for this pair: the key added here
// brings the list that the instances go into.
bool Terrain::AddChunkToVegetationLayer(u32 chunk, u32 layer)
{
    TerrainChunk *record = ChunkAt(chunk);
    TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer);
    if (!record || !vegetation || !record->instances.AddKey(layer))
        return false;
    if (!vegetation->coverage.HasChunk(chunk))
        vegetation->coverage.AddChunk(chunk);
    return true;
}

void Terrain::RemoveChunkFromVegetationLayer(u32 chunk, u32 layer)
{
    TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer);
    if (!vegetation)
        return;
    // The chunk's instances for this layer go with the key. Use ClearVegetationInstances to empty
    // the list and keep the chunk on the layer.
    if (TerrainChunk *record = ChunkAt(chunk))
        record->instances.Remove(layer);
    vegetation->coverage.RemoveChunk(chunk);
}

// The axes become bytes as normals do (times 127, clamped to the signed byte range, then
// truncated; NaN gives 0): components past 1 would overflow a byte otherwise.
bool Terrain::AddVegetationInstance(u32 chunk, u32 layer, const Vector3 &position, const Vector3 &xAxis,
                                    const Vector3 &yAxis, const Vector3 &zAxis, f32 scale, u32 color)
{
    TerrainChunk *record = ChunkAt(chunk);
    // The list exists only after AddChunkToVegetationLayer; it is not created on demand, and
    // without it the call returns false.
    TerrainVegetationInstanceList *list = record ? record->instances.FindValue(layer) : nullptr;
    if (!list)
        return false;
    TerrainVegetationInstance instance;
    // The position is relative to the chunk's object: UpdateVisibleChunks adds the object's global
    // translation to it.
    instance.position = position;
    const Vector3 *axes[3] = {&xAxis, &yAxis, &zAxis};
    for (u32 a = 0; a < 3; ++a)
    {
        // The nine bytes are grouped by axis: x in 0 to 2, y in 3 to 5, z in 6 to 8.
        // UpdateVisibleChunks reads them back in the same layout as matrix columns. A component of
        // 0.5 becomes 63.
        instance.axes[3 * a] = TerrainChunkHeights::ToNormalByte(axes[a]->x);
        instance.axes[3 * a + 1] = TerrainChunkHeights::ToNormalByte(axes[a]->y);
        instance.axes[3 * a + 2] = TerrainChunkHeights::ToNormalByte(axes[a]->z);
    }
    // The scale as the alpha byte: 255 from 1 on.
    s32 alpha = 255;
    // NaN fails this comparison and so keeps the full 255.
    if (scale < 1.0f)
    {
        alpha = Math::SaturateToInt(scale * 255.0f);
        // Negative scales end at 0 and do not wrap round to a large byte.
        alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    }
    // The low byte of the caller's colour is replaced by the scale. Colour 0x11223344 with scale
    // 0.2 gives alpha 51 and is stored as 0x11223333.
    instance.color = (color & 0xFFFFFF00u) | (u32)alpha;
    instance.sortKey = 0.0f;
    return list->instances.Add(instance) != kNoIndex;
}

void Terrain::ClearVegetationInstances(u32 chunk, u32 layer)
{
    TerrainChunk *record = ChunkAt(chunk);
    // The key and the coverage entry stay, so new instances can be added without linking the chunk
    // again.
    if (TerrainVegetationInstanceList *list = record ? record->instances.FindValue(layer) : nullptr)
        list->instances.Clear(false);
}

void Terrain::SetVegetationLayerTexture(u32 layer, GFXTexture *texture)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->SetTexture(texture);
}

void Terrain::SetVegetationLayerModel(u32 layer, ObjectModel *model)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->SetModel(model);
}

void Terrain::SetVegetationLayerKind(u32 layer, u8 kind)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->kind = kind;
}

void Terrain::SetVegetationLayerTextureFilteringMode(u32 layer, u8 mode)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->filteringMode = mode;
}

void Terrain::SetVegetationLayerColor(u32 layer, u32 rgba)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->color = rgba;
}

void Terrain::SetVegetationLayerSize(u32 layer, const Vector2 &size)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->size = size;
}

void Terrain::SetVegetationLayerValueW(u32 layer, f32 value)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->valueW = value;
}

void Terrain::SetVegetationLayerViewDistance(u32 layer, f32 distance)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
        vegetation->viewDistance = distance;
}

void Terrain::SetVegetationLayerValueB(u32 layer, u32 number, f32 value)
{
    TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer);
    // Numbers count from 1, so 7 writes b[6]. Numbers 3 to 6 are ignored here because
    // SetVegetationLayerValuesB3ToB6 sets those four together.
    if (vegetation && (number == 1 || number == 2 || number == 7))
        vegetation->b[number - 1] = value;
}

void Terrain::SetVegetationLayerValuesB3ToB6(u32 layer, f32 b3, f32 b4, f32 b5, f32 b6)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
    {
        vegetation->b[2] = b3;
        vegetation->b[3] = b4;
        vegetation->b[4] = b5;
        vegetation->b[5] = b6;
    }
}

void Terrain::SetVegetationLayerValueC(u32 layer, u32 number, f32 value)
{
    TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer);
    // Any number other than 1 or 2 is ignored; the test has to come first because the choice below
    // treats everything but 1 as 2.
    if (vegetation && (number == 1 || number == 2))
        (number == 1 ? vegetation->c1 : vegetation->c2) = value;
}

void Terrain::SetVegetationLayerValueD(u32 layer, u32 number, f32 value)
{
    TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer);
    if (vegetation && (number == 1 || number == 2))
        (number == 1 ? vegetation->d1 : vegetation->d2) = value;
}

void Terrain::SetVegetationLayerRangeE(u32 layer, f32 low, f32 high, f32 e1, f32 e2)
{
    if (TerrainVegetationLayer *vegetation = RecordAt(vegetationLayers, layer))
    {
        vegetation->rangeLow = low;
        vegetation->rangeHigh = high;
        vegetation->e1 = e1;
        vegetation->e2 = e2;
    }
}

// ---- Curve layers ----

bool Terrain::AddCurveLayer(u32 &index)
{
    return AppendRecord(curveLayers, index);
}

// The layer's curves go with its record, and later layers move down by one. No chunk table refers
// to curve layers, so nothing else has to be renumbered.
void Terrain::RemoveCurveLayer(u32 layer)
{
    curveLayers.RemoveAt(layer);
}

void Terrain::RemoveAllCurveLayers()
{
    while (curveLayers.count)
        RemoveCurveLayer(curveLayers.count - 1);
}

void Terrain::SwapCurveLayers(u32 a, u32 b)
{
    // The curves move inside the records, so exchanging the records is the whole job.
    if (a != b && a < curveLayers.count && b < curveLayers.count)
        SwapRecords(curveLayers.items[a], curveLayers.items[b]);
}

void Terrain::SetCurveLayerName(u32 layer, const String &name)
{
    if (TerrainCurveLayer *curves = RecordAt(curveLayers, layer))
        curves->name = name;
}

void Terrain::SetCurveLayerValueG(u32 layer, f32 value)
{
    if (TerrainCurveLayer *curves = RecordAt(curveLayers, layer))
        curves->valueG = value;
}

void Terrain::SetCurveLayerValueH(u32 layer, f32 value)
{
    if (TerrainCurveLayer *curves = RecordAt(curveLayers, layer))
        curves->valueH = value;
}

// Checks both indices, the layer first and then the curve within it, and gives null if either is
// bad. The pointer goes into the layer's own array, so adding or removing curves or layers can
// invalidate it.
Curve *Terrain::CurveAt(u32 layer, u32 curve)
{
    TerrainCurveLayer *curves = RecordAt(curveLayers, layer);
    return curves ? RecordAt(curves->curves, curve) : nullptr;
}

bool Terrain::AddCurve(u32 layer, u32 &curve)
{
    // Set before the layer lookup, so that a missing layer also reports kNoIndex.
    curve = kNoIndex;
    TerrainCurveLayer *curves = RecordAt(curveLayers, layer);
    if (!curves || !AppendRecord(curves->curves, curve))
        return false;
    // The index is known to be valid here, and the type is set before the caller can add points.
    curves->curves.items[curve].SetType(kCurveTypeCatmullRom);
    return true;
}

void Terrain::RemoveCurve(u32 layer, u32 curve)
{
    if (TerrainCurveLayer *curves = RecordAt(curveLayers, layer))
        curves->curves.RemoveAt(curve);
}

bool Terrain::AddCurvePoint(u32 layer, u32 curve, const Vector3 &position)
{
    Curve *found = CurveAt(layer, curve);
    // False covers both a missing curve and a point that AddPoint refused.
    return found && found->AddPoint(position);
}

bool Terrain::SetCurvePoint(u32 layer, u32 curve, u32 point, const Vector3 &position)
{
    Curve *found = CurveAt(layer, curve);
    // The range is tested here so that the caller gets false for a point that does not exist,
    // since SetPoint's call gives no result to pass on.
    if (!found || point >= found->GetPointCount())
        return false;
    found->SetPoint(point, position);
    return true;
}

void Terrain::RemoveCurvePoint(u32 layer, u32 curve, u32 point)
{
    if (Curve *found = CurveAt(layer, curve))
        found->RemovePoint(point);
}
