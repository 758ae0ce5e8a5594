// Terrain layer operations: vegetation, material, height-map and curve layers kept in step
// with the chunks' tables, the instances' bytes, and indices the terrain does not hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "TerrainFixture.h"

namespace
{
// Copies the keys in their stored order, so one comparison with a literal vector checks count,
// values and order together. A count of 0 gives an empty vector.
std::vector<u32> Keys(const SortedHashTable<u32, TerrainVegetationInstanceList, kMemTerrain> &table)
{
    return std::vector<u32>(table.keys.items, table.keys.items + table.keys.count);
}
// The same for the table type of the chunks' materialKeys, whose values are single bytes.
std::vector<u32> Keys(const SortedHashTable<u32, u8, kMemTerrain> &table)
{
    return std::vector<u32>(table.keys.items, table.keys.items + table.keys.count);
}
// The x positions of the chunk's instances of a layer (none without a list).
std::vector<f32> Instances(const TerrainChunk &chunk, u32 layer)
{
    std::vector<f32> xs;
    u32 at;
    // Find writes the slot of the layer's list into at, which is uninitialised until then and so
    // is read only after a hit.
    if (!chunk.instances.Find(layer, at))
        return xs;
    const auto &list = chunk.instances.values.items[at].instances;
    for (u32 i = 0; i < list.count; ++i)
        xs.push_back(list.items[i].position.x);
    return xs;
}
} // namespace

class TerrainLayersTest : public TerrainFixture
{
  protected:
    // Appends an instance at x to the chunk's list of the layer.
    void Plant(u32 chunk, u32 layer, f32 x)
    {
        // A failed ASSERT here returns from Plant only; the calling test goes on. The chunk must
        // already be in the layer, because an instance without a list to go into is refused.
        ASSERT_TRUE(terrain->AddVegetationInstance(chunk, layer, {x, 0.0f, 0.0f}, {1, 0, 0}, {0, 1, 0},
                                                   {0, 0, 1}, 1.0f, 0xFFFFFFFF));
    }
    // Each appends a layer of its kind and answers its index.
    u32 VegetationLayer()
    {
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(terrain->AddVegetationLayer(index));
        return index;
    }
    u32 MaterialLayer()
    {
        EXPECT_TRUE(terrain->AddMaterialLayer(index));
        return index;
    }
    u32 HeightMapLayer()
    {
        EXPECT_TRUE(terrain->AddHeightMapLayer(index));
        return index;
    }
    u32 CurveLayer()
    {
        EXPECT_TRUE(terrain->AddCurveLayer(index));
        return index;
    }
    // Shared by the four helpers above, each of which overwrites it. It starts at 99, an index no
    // test here reaches, so an add that left it unwritten would show.
    u32 index = 99;
};

TEST_F(TerrainLayersTest, RemovingAVegetationLayerMovesTheLaterListsDown)
{
    Grid(3, 1, 8.0f);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(VegetationLayer(), i);
    // Layer 0 on chunk 0, layer 1 on chunks 0 and 1, layer 2 on chunks 1 and 2.
    const u32 placements[][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}};
    // The chunk joins the layer first, which creates the list that Plant then appends to.
    for (const auto &p : placements)
    {
        ASSERT_TRUE(terrain->AddChunkToVegetationLayer(p[0], p[1]));
        // The x tells where an instance came from: 10 times the layer plus the chunk, so 21 is
        // layer 2 on chunk 1.
        Plant(p[0], p[1], 10.0f * p[1] + p[0]);
    }
    terrain->GetVegetationLayer(2)->name = "Ferns";
    // Removing the middle layer covers each case: key 0 stays, key 1 goes and key 2 becomes 1.
    // Chunk 1 holds both 1 and 2, so its old list 1 must be gone before list 2 takes the key.
    terrain->RemoveVegetationLayer(1);
    ASSERT_EQ(terrain->GetVegetationLayerCount(), 2u);
    EXPECT_STREQ(terrain->GetVegetationLayer(1)->name.GetBuffer(), "Ferns");
    EXPECT_EQ(Keys(terrain->GetChunk(0)->instances), (std::vector<u32>{0}));
    EXPECT_EQ(Keys(terrain->GetChunk(1)->instances), (std::vector<u32>{1}));
    EXPECT_EQ(Keys(terrain->GetChunk(2)->instances), (std::vector<u32>{1}));
    // 21 is the list of the former layer 2; 11 here would mean that the removed layer's list had
    // survived under its key.
    EXPECT_EQ(Instances(*terrain->GetChunk(1), 1), (std::vector<f32>{21.0f}));
    EXPECT_EQ(Instances(*terrain->GetChunk(2), 1), (std::vector<f32>{22.0f}));
    EXPECT_EQ(Instances(*terrain->GetChunk(0), 0), (std::vector<f32>{0.0f}));
    EXPECT_EQ(terrain->GetChunk(1)->instances.values.items[0].lastSortPosition, (Vector3{0.0f, 0.0f, 0.0f}));

    // The chunks' tables must be emptied along with the layers, or their keys would name layers
    // that no longer exist.
    terrain->RemoveAllVegetationLayers();
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(terrain->GetChunk(i)->instances.keys.count, 0u);
}

TEST_F(TerrainLayersTest, SwappingVegetationLayersCarriesTheChunksLists)
{
    Grid(3, 1, 8.0f);
    VegetationLayer();
    VegetationLayer();
    // Chunk 0 only in layer 0, chunk 1 only in layer 1, chunk 2 in both.
    const u32 placements[][2] = {{0, 0}, {1, 1}, {2, 0}, {2, 1}};
    for (const auto &p : placements)
    {
        ASSERT_TRUE(terrain->AddChunkToVegetationLayer(p[0], p[1]));
        Plant(p[0], p[1], 10.0f * p[1] + p[0]);
    }
    // Only the list under key 0 gets a sort position, so the check after the swap can tell whether
    // it stayed with the key or went along with the instances.
    terrain->GetChunk(2)->instances.FindValue(0)->lastSortPosition = {1.0f, 2.0f, 3.0f};
    terrain->GetVegetationLayer(0)->name = "First";
    // Gives layer 0 a visible list with memory, so that the swap has something to drop. 0xFFFFFFFF
    // is the answer of a failed add.
    ASSERT_NE(terrain->GetVegetationLayer(0)->visibleInstances.AddEmpty(false), 0xFFFFFFFFu);

    terrain->SwapVegetationLayers(0, 1);
    EXPECT_STREQ(terrain->GetVegetationLayer(1)->name.GetBuffer(), "First");
    // The name moved with the record but the visible list did not: it is empty and holds no
    // memory.
    EXPECT_EQ(terrain->GetVegetationLayer(1)->visibleInstances.count, 0u);
    EXPECT_EQ(terrain->GetVegetationLayer(1)->visibleInstances.items, nullptr);
    // Chunk 0 had a list under key 0 alone, so that list is filed under key 1 and key 0
    // disappears. Chunk 1 is the mirror case, its instance at 11 going from key 1 to key 0.
    EXPECT_EQ(Instances(*terrain->GetChunk(0), 1), (std::vector<f32>{0.0f}));
    EXPECT_EQ(Keys(terrain->GetChunk(0)->instances), (std::vector<u32>{1}));
    EXPECT_EQ(Instances(*terrain->GetChunk(1), 0), (std::vector<f32>{11.0f}));
    EXPECT_EQ(Keys(terrain->GetChunk(1)->instances), (std::vector<u32>{0}));
    // Chunk 2 had 2 under key 0 and 12 under key 1; both keys remain and the instances are
    // exchanged.
    EXPECT_EQ(Instances(*terrain->GetChunk(2), 0), (std::vector<f32>{12.0f}));
    EXPECT_EQ(Instances(*terrain->GetChunk(2), 1), (std::vector<f32>{2.0f}));
    // Where both had lists the instances changed places and the sort positions stayed.
    EXPECT_EQ(terrain->GetChunk(2)->instances.FindValue(0)->lastSortPosition, (Vector3{1.0f, 2.0f, 3.0f}));
}

TEST_F(TerrainLayersTest, VegetationChunksAndInstances)
{
    Grid(2, 1, 8.0f);
    VegetationLayer();
    EXPECT_TRUE(terrain->AddChunkToVegetationLayer(1, 0));
    // A repeated add is refused and leaves both sides alone: the chunk's table and the layer's
    // coverage each still count one.
    EXPECT_FALSE(terrain->AddChunkToVegetationLayer(1, 0));
    EXPECT_EQ(terrain->GetChunk(1)->instances.keys.count, 1u);
    EXPECT_EQ(terrain->GetVegetationLayer(0)->coverage.GetChunkCount(), 1u);
    // The grid holds chunks 0 and 1, so 2 is the first index past it.
    EXPECT_FALSE(terrain->AddChunkToVegetationLayer(2, 0));
    // Chunk 0 and layer 0 both exist, but the chunk was not added to the layer and has no list to
    // take the instance.
    EXPECT_FALSE(terrain->AddVegetationInstance(0, 0, {}, {}, {}, {}, 1.0f, 0));

    // The scale becomes the alpha byte; the axes bytes of 127 times each component.
    const struct
    {
        f32 scale;
        u8 alpha;
    } scales[] = {{0.5f, 127}, {2.0f, 255}, {1.0f, 255}, {-1.0f, 0}, {0.999f, 254}};
    // The scale is limited to 0..1, multiplied by 255 and truncated: 0.5 gives 127.5 and so 127,
    // 0.999 gives 254.7 and so 254, while 2 ends at 255 and -1 at 0.
    for (const auto &s : scales)
    {
        ASSERT_TRUE(terrain->AddVegetationInstance(1, 0, {1, 2, 3}, {0.5f, -0.5f, 1.0f}, {0.0f, 0.25f, -1.0f},
                                                   {0.1f, 0.2f, 0.3f}, s.scale, 0x11223344));
        const auto &list = terrain->GetChunk(1)->instances.FindValue(0)->instances;
        const TerrainVegetationInstance &added = list.items[list.count - 1];
        // The alpha replaces the low byte of the colour passed in, so the 0x44 is lost: scale 0.5
        // stores 0x1122337F.
        EXPECT_EQ(added.color, 0x11223300u | s.alpha) << s.scale;
        // Truncation goes towards zero on both sides: 0.5 x 127 = 63.5 gives 63 and -0.5 gives
        // -63. Likewise 0.25 gives 31 from 31.75, and 0.1 gives 12 from 12.7.
        const s8 axes[9] = {63, -63, 127, 0, 31, -127, 12, 25, 38};
        for (u32 i = 0; i < 9; ++i)
            EXPECT_EQ(added.axes[i], axes[i]) << i;
        EXPECT_EQ(added.position, (Vector3{1, 2, 3}));
    }

    // Components beyond 1 are clamped to the byte range before they are truncated, and NaN
    // gives 0: 127 x 1.5 would not fit a signed byte.
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    ASSERT_TRUE(terrain->AddVegetationInstance(1, 0, {}, {1.5f, -2.0f, nan}, {3.0f, -1.01f, 1.01f},
                                               {-300.0f, 0.0f, 0.0f}, 1.0f, 0));
    // This reference serves until the list is cleared below; it must not be used once the chunk
    // leaves the layer, as that removes the list.
    const auto &list = terrain->GetChunk(1)->instances.FindValue(0)->instances;
    // The range is that of the byte, not symmetric: -1 gives -127, but -1.01 gives -128.27 and is
    // held at -128, while 1.01 gives 128.27 and is held at 127.
    const s8 clamped[9] = {127, -128, 0, 127, -128, 127, -128, 0, 0};
    for (u32 i = 0; i < 9; ++i)
        EXPECT_EQ(list.items[list.count - 1].axes[i], clamped[i]) << i;

    const u32 capacity = list.capacity;
    terrain->ClearVegetationInstances(1, 0);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, capacity);

    // Leaving the layer undoes both halves of the add: the list in the chunk's table and the chunk
    // in the layer's coverage.
    terrain->RemoveChunkFromVegetationLayer(1, 0);
    EXPECT_EQ(terrain->GetChunk(1)->instances.keys.count, 0u);
    EXPECT_FALSE(terrain->GetVegetationLayer(0)->coverage.HasChunk(1));
}

TEST_F(TerrainLayersTest, MaterialLayers)
{
    Grid(3, 1, 8.0f);
    for (u32 i = 0; i < 3; ++i)
        MaterialLayer();
    EXPECT_TRUE(terrain->AddChunkToMaterialLayer(0, 0));
    EXPECT_FALSE(terrain->AddChunkToMaterialLayer(0, 0));
    EXPECT_EQ(terrain->GetMaterialLayer(0)->coverage.GetChunkCount(), 1u);
    EXPECT_FALSE(terrain->AddChunkToMaterialLayer(3, 0));
    const u32 placements[][2] = {{0, 1}, {1, 1}, {1, 2}, {2, 2}};
    // With the add above, chunk 0 is in layers 0 and 1, chunk 1 in layers 1 and 2, and chunk 2 in
    // layer 2 only.
    for (const auto &p : placements)
        ASSERT_TRUE(terrain->AddChunkToMaterialLayer(p[0], p[1]));

    // Swapping exchanges the records and leaves the chunks' keys.
    terrain->SetMaterialLayerTextureName(0, 0, String("Rock"));
    terrain->SwapMaterialLayers(0, 2);
    EXPECT_STREQ(terrain->GetMaterialLayer(2)->textureName1.GetBuffer(), "Rock");
    // Record 0 now covers chunk 2 although that chunk's table still says 2, unlike the vegetation
    // swap, which carries the chunks' lists along.
    EXPECT_TRUE(terrain->GetMaterialLayer(0)->coverage.HasChunk(2));
    EXPECT_EQ(Keys(terrain->GetChunk(0)->materialKeys), (std::vector<u32>{0, 1}));
    // Swapping back makes coverage and keys agree again; the key numbers expected after the
    // removal below count on that.
    terrain->SwapMaterialLayers(0, 2);

    // Removing layer 1 renumbers the keys as the vegetation removal does.
    terrain->RemoveMaterialLayer(1);
    EXPECT_EQ(terrain->GetMaterialLayerCount(), 2u);
    EXPECT_EQ(Keys(terrain->GetChunk(0)->materialKeys), (std::vector<u32>{0}));
    EXPECT_EQ(Keys(terrain->GetChunk(1)->materialKeys), (std::vector<u32>{1}));
    EXPECT_EQ(Keys(terrain->GetChunk(2)->materialKeys), (std::vector<u32>{1}));

    // Layer 1 is the former layer 2, the only one that chunk 2 was in, so its table ends up empty.
    terrain->RemoveChunkFromMaterialLayer(2, 1);
    EXPECT_EQ(terrain->GetChunk(2)->materialKeys.keys.count, 0u);
    EXPECT_FALSE(terrain->GetMaterialLayer(1)->coverage.HasChunk(2));

    // The field setters reach the record.
    terrain->SetMaterialLayerSettingBBits(0, 0x4 | 0x1, true);
    terrain->SetMaterialLayerValuesSTUV(0, 1, 2, 3, 4);
    terrain->SetMaterialLayerRangeQR(0, -1, 1, 5, 6);
    // Of the two bits passed, 0x4 alone arrives in the field.
    EXPECT_EQ(terrain->GetMaterialLayer(0)->settingB, 0x4);
    EXPECT_EQ(terrain->GetMaterialLayer(0)->valueV, 4.0f);
    EXPECT_EQ(terrain->GetMaterialLayer(0)->valueR, 6.0f);
}

// Chunk indices held by layers are not renumbered when chunks go: a layer may name a chunk
// past the grid, and removing the layer passes over it instead of reaching past the chunks.
TEST_F(TerrainLayersTest, LayersNamingRemovedChunksAreRemovedSafely)
{
    Grid(4, 1, 8.0f);
    MaterialLayer();
    MaterialLayer();
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(3, 0));
    ASSERT_TRUE(terrain->AddChunkToMaterialLayer(3, 1));
    VegetationLayer();
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(3, 0));
    Plant(3, 0, 5.0f);
    // Chunk 3 becomes chunk 2; the layers still name 3.
    terrain->RemoveChunk(2);
    // Three chunks are left, 0 to 2, so the 3 that the layers hold now lies past the end.
    ASSERT_EQ(terrain->GetChunkCount(), 3u);
    terrain->RemoveMaterialLayer(0);
    terrain->RemoveVegetationLayer(0);
    // Neither key was dropped or renumbered, although only one material layer remains: the removal
    // goes by the layers' chunk indices, and 3 no longer leads to this chunk.
    EXPECT_EQ(Keys(terrain->GetChunk(2)->materialKeys), (std::vector<u32>{0, 1}));
    EXPECT_EQ(Instances(*terrain->GetChunk(2), 0), (std::vector<f32>{5.0f}));
    EXPECT_EQ(terrain->GetMaterialLayerCount(), 1u);
}

TEST_F(TerrainLayersTest, HeightMapLayers)
{
    Grid(2, 1, 8.0f);
    HeightMapLayer();
    // Kept for the whole test, which works because no other height-map layer is added and this one
    // is removed only near the end.
    const TerrainHeightMapLayer *layer = terrain->GetHeightMapLayer(0);
    // The eight entries not written out are zero. Comparing bits and not floats also tells 0 from
    // -0.
    const u32 bits[14] = {
        Math::FloatToBits(1.0f), Math::FloatToBits(0.5f), 0x00800000u, 0x7F7FFFFFu, 0x00800000u, 0x7F7FFFFFu};
    for (u32 i = 0; i < 14; ++i)
        EXPECT_EQ(Math::FloatToBits(layer->values[i]), bits[i]) << "value" << i;
    EXPECT_EQ(layer->bytes[0] + layer->bytes[1] + layer->bytes[2], 0);
    EXPECT_EQ(layer->GetMap(0), nullptr);

    // One reference per slot that holds a map; the same map changes nothing.
    ResourceFactory *resources = kernel->GetResourceFactory();
    auto *a = static_cast<TerrainHeightMap *>(resources->CreateResource(kResourceHeightMap, String("A")));
    auto *b = static_cast<TerrainHeightMap *>(resources->CreateResource(kResourceHeightMap, String("B")));
    // The creating reference belongs to the test, so a map held by one slot counts 2.
    terrain->SetHeightMapLayerMap(0, 0, a);
    EXPECT_EQ(a->GetRefCount(), 2u);
    terrain->SetHeightMapLayerMap(0, 0, a);
    EXPECT_EQ(a->GetRefCount(), 2u);
    terrain->SetHeightMapLayerMap(0, 1, a);
    EXPECT_EQ(a->GetRefCount(), 3u);
    // Replacing the map gives back slot 0's reference to A. A keeps the test's own and slot 1's,
    // and B gets its first slot reference.
    terrain->SetHeightMapLayerMap(0, 0, b);
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b->GetRefCount(), 2u);

    // Chunks come with a default mask and go with it.
    terrain->AddChunkToHeightMapLayer(0, 1);
    // Adding the chunk again reports nothing; the count that stays at 1 is what shows it was
    // ignored.
    terrain->AddChunkToHeightMapLayer(0, 1);
    EXPECT_EQ(layer->coverage.GetChunkCount(), 1u);
    ASSERT_NE(layer->coverage.FindMask(1), nullptr);
    EXPECT_EQ(layer->coverage.FindMask(1)->GetSize(), 0);
    // The mask gets a real size first, so the removal has to deal with a filled mask and not just
    // the default one of size 0.
    ASSERT_TRUE(terrain->GetHeightMapLayer(0)->coverage.FindMask(1)->SetSize(4));
    terrain->RemoveChunkFromHeightMapLayer(0, 1);
    EXPECT_EQ(layer->coverage.FindMask(1), nullptr);

    terrain->SetHeightMapLayerByte(0, 2, 9);
    // 13 is the last of the 14 values; the test for indices past the layers tries 14.
    terrain->SetHeightMapLayerValue(0, 13, 2.5f);
    EXPECT_EQ(layer->bytes[2], 9);
    EXPECT_EQ(layer->values[13], 2.5f);

    // Clearing empties the list and the masks and keeps the memory.
    for (u32 chunk = 0; chunk < 6; ++chunk)
        terrain->AddChunkToHeightMapLayer(0, chunk);
    // Counted after the lists have grown. The same count after clearing shows that no block was
    // freed, and after the next add that the kept memory was used again.
    const u32 blocks = Memory::GetAllocationCount();
    terrain->ClearHeightMapLayerChunks(0);
    EXPECT_EQ(layer->coverage.GetChunkCount(), 0u);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);
    terrain->AddChunkToHeightMapLayer(0, 4);
    EXPECT_EQ(Memory::GetAllocationCount(), blocks);

    // Gives back the reference of each filled slot, slot 1's to A and slot 0's to B, which leaves
    // the test's own to release.
    terrain->RemoveHeightMapLayer(0);
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    a->Release();
    b->Release();
}

TEST_F(TerrainLayersTest, CurveLayers)
{
    CurveLayer();
    u32 first = 99, second = 99;
    ASSERT_TRUE(terrain->AddCurve(0, first));
    ASSERT_TRUE(terrain->AddCurve(0, second));
    EXPECT_EQ(second, 1u);
    const TerrainCurveLayer *layer = terrain->GetCurveLayer(0);
    EXPECT_EQ(layer->curves.items[0].GetType(), kCurveTypeCatmullRom);
    EXPECT_TRUE(terrain->AddCurvePoint(0, 0, {1, 0, 0}));
    EXPECT_TRUE(terrain->AddCurvePoint(0, 0, {2, 0, 0}));
    EXPECT_TRUE(terrain->AddCurvePoint(0, 1, {7, 0, 0}));
    EXPECT_TRUE(terrain->SetCurvePoint(0, 0, 1, {3, 0, 0}));
    // The curve has points 0 and 1; setting index 2 is refused and does not append.
    EXPECT_FALSE(terrain->SetCurvePoint(0, 0, 2, {3, 0, 0}));
    EXPECT_EQ(layer->curves.items[0].GetPoint(1).position.x, 3.0f);
    // Leaves the point at x = 3 as the curve's only one.
    terrain->RemoveCurvePoint(0, 0, 0);
    EXPECT_EQ(layer->curves.items[0].GetPointCount(), 1u);

    // Removing a curve frees its points and moves the later curves down.
    terrain->GetCurveLayer(0)->curves.items[0].ComputeLengths();
    // A second point before the lengths are computed again, so the curve owns memory whose release
    // the block count can show.
    terrain->AddCurvePoint(0, 0, {9, 0, 0});
    terrain->GetCurveLayer(0)->curves.items[0].ComputeLengths();
    const u32 blocks = Memory::GetAllocationCount();
    terrain->RemoveCurve(0, 0);
    // Only a drop is asked for, so the test does not depend on how many blocks a curve uses.
    EXPECT_LT(Memory::GetAllocationCount(), blocks);
    ASSERT_EQ(layer->curves.count, 1u);
    // 7 was put on curve 1 alone, so finding it at index 0 shows that the later curve moved down
    // with its points intact.
    EXPECT_EQ(layer->curves.items[0].GetPoint(0).position.x, 7.0f);

    terrain->SetCurveLayerName(0, String("Paths"));
    terrain->SetCurveLayerValueG(0, 3.0f);
    EXPECT_STREQ(layer->name.GetBuffer(), "Paths");
    EXPECT_EQ(layer->valueG, 3.0f);
    CurveLayer();
    terrain->SwapCurveLayers(0, 1);
    // Looked up again and not read through layer, since adding a layer may move the records.
    EXPECT_STREQ(terrain->GetCurveLayer(1)->name.GetBuffer(), "Paths");
    terrain->RemoveCurveLayer(0);
    EXPECT_STREQ(terrain->GetCurveLayer(0)->name.GetBuffer(), "Paths");
}

// Indices the terrain does not hold do nothing, as for the operations whose indices the
// layers check. The slot past the last record still holds the bytes of the record that
// moved down from it, so an unchecked write there would reach the live record's maps,
// masks or curves.
TEST_F(TerrainLayersTest, IndicesPastTheLayersDoNothing)
{
    Grid(2, 1, 8.0f);
    ResourceFactory *resources = kernel->GetResourceFactory();
    auto *map =
        static_cast<TerrainHeightMap *>(resources->CreateResource(kResourceHeightMap, String("Kept")));
    for (u32 i = 0; i < 2; ++i)
    {
        HeightMapLayer();
        CurveLayer();
    }
    // Layer 1 gets a map, a chunk and a curve, then layer 0 goes. The filled records move down to
    // index 0, and index 1 becomes the slot just past the last one.
    terrain->SetHeightMapLayerMap(1, 0, map);
    terrain->AddChunkToHeightMapLayer(1, 1);
    u32 curve = 0;
    ASSERT_TRUE(terrain->AddCurve(1, curve));
    ASSERT_TRUE(terrain->AddCurvePoint(1, 0, {1, 1, 1}));
    terrain->RemoveHeightMapLayer(0);
    terrain->RemoveCurveLayer(0);
    // One reference is the test's and one the slot's; moving the record must neither add nor drop
    // any.
    ASSERT_EQ(map->GetRefCount(), 2u);

    // If this reached the old slot it would release the reference that the live layer still counts
    // on.
    terrain->SetHeightMapLayerMap(1, 0, nullptr);
    terrain->SetHeightMapLayerMap(7, 1, map);
    terrain->AddChunkToHeightMapLayer(1, 0);
    terrain->RemoveChunkFromHeightMapLayer(1, 1);
    terrain->ClearHeightMapLayerChunks(1);
    terrain->SetHeightMapLayerByte(1, 1, 5);
    terrain->SetHeightMapLayerValue(1, 0, 5.0f);
    // Here the layer exists and the value index is the one out of range, 14 of 14 values.
    terrain->SetHeightMapLayerValue(0, 14, 5.0f);
    u32 added = 0;
    EXPECT_FALSE(terrain->AddCurve(1, added));
    // A failed add still writes its output; added starts at 0 so that the write can be seen.
    EXPECT_EQ(added, 0xFFFFFFFFu);
    EXPECT_FALSE(terrain->AddCurvePoint(1, 0, {2, 2, 2}));
    // The layer exists but holds curve 0 only.
    EXPECT_FALSE(terrain->AddCurvePoint(0, 1, {2, 2, 2}));
    EXPECT_FALSE(terrain->SetCurvePoint(1, 0, 0, {2, 2, 2}));
    terrain->RemoveCurvePoint(1, 0, 0);
    terrain->RemoveCurve(1, 0);
    // The terrain has no vegetation layer at all, so the chunk must not be given a key for one.
    EXPECT_FALSE(terrain->AddChunkToVegetationLayer(0, 0));
    EXPECT_EQ(terrain->GetChunk(0)->instances.keys.count, 0u);
    terrain->MatchChunkEdges(2);

    EXPECT_EQ(map->GetRefCount(), 2u);
    EXPECT_EQ(terrain->GetHeightMapLayer(0)->GetMap(0), map);
    EXPECT_EQ(terrain->GetHeightMapLayer(0)->coverage.GetChunkCount(), 1u);
    EXPECT_TRUE(terrain->GetHeightMapLayer(0)->coverage.HasChunk(1));
    // Still the default value; 5 would mean that one of the calls above had written into the live
    // record.
    EXPECT_EQ(terrain->GetHeightMapLayer(0)->values[0], 1.0f);
    EXPECT_EQ(terrain->GetHeightMapLayer(0)->values[13], 0.0f);
    ASSERT_EQ(terrain->GetCurveLayer(0)->curves.count, 1u);
    EXPECT_EQ(terrain->GetCurveLayer(0)->curves.items[0].GetPointCount(), 1u);
    // The layer gives back its reference to the map first, then the test releases the one it got
    // on creation.
    terrain->RemoveAllHeightMapLayers();
    map->Release();
}
