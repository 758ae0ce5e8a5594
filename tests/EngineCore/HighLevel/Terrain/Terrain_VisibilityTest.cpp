// Terrain visibility: the chunks the first camera sees, far to near, and each vegetation
// layer's visible instances with their world matrices and fades.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineCore/HighLevel/Terrain/TerrainTreeFixture.h"

namespace
{
class TerrainVisibilityTest : public TerrainTreeFixture
{
  protected:
    void Visible(std::initializer_list<Object *> list)
    {
        Array<Object *> array;
        for (Object *camera : list)
            array.Add(camera);
        terrain->UpdateVisibleChunks(array);
    }
    // A sprite layer of size (2, 3) and view distance 100 on every chunk.
    u32 SpriteLayer(f32 viewDistance = 100.0f)
    {
        u32 layer = 0;
        EXPECT_TRUE(terrain->AddVegetationLayer(layer));
        terrain->SetVegetationLayerSize(layer, {2.0f, 3.0f});
        terrain->SetVegetationLayerViewDistance(layer, viewDistance);
        for (u32 i = 0; i < terrain->GetChunkCount(); ++i)
            EXPECT_TRUE(terrain->AddChunkToVegetationLayer(i, layer));
        return layer;
    }
    bool Plant(u32 chunk, u32 layer, const Vector3 &position, u32 color = 0x10203040)
    {
        return terrain->AddVegetationInstance(chunk, layer, position, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f,
                                              color);
    }
    const Array<TerrainVisibleInstance, kMemTerrain> &Instances(u32 layer)
    {
        return terrain->GetVegetationLayer(layer)->visibleInstances;
    }
};

TEST_F(TerrainVisibilityTest, WithoutLayersOnlyTheTreeIsUpdated)
{
    FlatGrid(2, 2);
    ASSERT_TRUE(Tree().Build(terrain));
    Visible({});
    EXPECT_EQ(Tree().GetDrawEntryCount(), 0u) << "no camera, nothing at all";
    Visible({Camera({1000, 0, 1000})});
    EXPECT_EQ(Tree().GetDrawEntryCount(), 1u);
    EXPECT_EQ(terrain->GetVisibleChunkCount(), 0u);
}

TEST_F(TerrainVisibilityTest, ChunksAreListedFarToNear)
{
    FlatGrid(2, 1);
    terrain->SetChunkPosition(1, {8, 0, 18});
    ASSERT_TRUE(Tree().Build(terrain));
    SpriteLayer();
    Object *camera = Camera({8, 0, -2});
    Visible({camera});
    ASSERT_EQ(terrain->GetVisibleChunkCount(), 2u);
    EXPECT_EQ(terrain->GetVisibleChunk(0).chunk, 1u);
    EXPECT_EQ(terrain->GetVisibleChunk(0).squaredDistance, 400.0f);
    EXPECT_EQ(terrain->GetVisibleChunk(0).frustumResult, 2u) << "wholly inside";
    EXPECT_EQ(terrain->GetVisibleChunk(1).chunk, 0u);
    EXPECT_EQ(terrain->GetVisibleChunk(1).squaredDistance, 100.0f);

    // A camera that sees nothing lists nothing; only cameras[0] counts here.
    Object *blind = Camera({8, 0, -2}, 1.0f, false);
    Visible({blind, camera});
    EXPECT_EQ(terrain->GetVisibleChunkCount(), 0u);
    // A first camera without a camera attribute empties the lists.
    Visible({camera});
    ASSERT_EQ(terrain->GetVisibleChunkCount(), 2u);
    Object *plain = Make(0, 0);
    Visible({plain});
    EXPECT_EQ(terrain->GetVisibleChunkCount(), 0u);
    plain->Release();
}

TEST_F(TerrainVisibilityTest, InstancesFadeOverTheOuterHalfOfTheViewDistance)
{
    FlatGrid(1, 1, 400.0f);
    ASSERT_TRUE(Tree().Build(terrain));
    const u32 layer = SpriteLayer(100.0f);
    // The chunk's object stands at (200, 0, 200), the camera there too; the instances at
    // squared distances 5000, 7500, 10000, 10001 and 2500.
    const Vector3 offsets[] = {{50, 0, 50}, {50, 50, 50}, {100, 0, 0}, {100, 1, 0}, {50, 0, 0}};
    for (const Vector3 &offset : offsets)
        ASSERT_TRUE(Plant(0, layer, offset));
    Visible({Camera({200, 0, 200})});
    ASSERT_EQ(Instances(layer).count, 4u) << "beyond 10000 the instance is dropped";
    // Far to near, each with its fade in the alpha byte.
    const struct
    {
        Vector3 offset;
        u32 alpha;
    } expected[] = {{{100, 0, 0}, 0}, {{50, 50, 50}, 127}, {{50, 0, 50}, 255}, {{50, 0, 0}, 255}};
    for (u32 i = 0; i < 4; ++i)
    {
        const TerrainVisibleInstance &v = Instances(layer).items[i];
        EXPECT_EQ(v.matrix.m[12], 200.0f + expected[i].offset.x) << i;
        EXPECT_EQ(v.matrix.m[13], expected[i].offset.y) << i;
        EXPECT_EQ(v.color, 0x10203000u | expected[i].alpha) << i;
    }
}

TEST_F(TerrainVisibilityTest, TheWorldMatrixScalesTheAxesByTheLayerSize)
{
    FlatGrid(1, 1);
    ASSERT_TRUE(Tree().Build(terrain));
    const u32 layer = SpriteLayer();
    // Scale 1 is the alpha byte 255; the unit axes are the bytes 127.
    ASSERT_TRUE(Plant(0, layer, {1, 2, 3}));
    const TerrainVegetationInstance &stored =
        terrain->GetChunk(0)->instances.values.items[0].instances.items[0];
    ASSERT_EQ(stored.color & 0xFF, 255u);
    ASSERT_EQ(stored.axes[0], 127);
    Visible({Camera({8, 5, 8})});
    ASSERT_EQ(Instances(layer).count, 1u);
    const f32 *m = Instances(layer).items[0].matrix.m;
    const f32 expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 2, 0, 9, 2, 11, 1};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-5f) << i;
}

TEST_F(TerrainVisibilityTest, LayersAndInstancesThatCannotShowAreSkipped)
{
    FlatGrid(1, 1);
    ASSERT_TRUE(Tree().Build(terrain));
    const u32 sprites = SpriteLayer(100.0f);
    ASSERT_TRUE(Plant(0, sprites, {-6, 0, 0}));
    ASSERT_TRUE(Plant(0, sprites, {-3, 0, 0}));
    // A model layer without a model, and a layer that cannot see this far.
    u32 models, near;
    ASSERT_TRUE(terrain->AddVegetationLayer(models));
    terrain->SetVegetationLayerKind(models, TerrainVegetationLayer::kKindModel);
    terrain->SetVegetationLayerViewDistance(models, 1000.0f);
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(0, models));
    ASSERT_TRUE(Plant(0, models, {0, 0, 0}));
    ASSERT_TRUE(terrain->AddVegetationLayer(near));
    terrain->SetVegetationLayerViewDistance(near, 30.0f);
    ASSERT_TRUE(terrain->AddChunkToVegetationLayer(0, near));
    ASSERT_TRUE(Plant(0, near, {0, 0, 0}));
    // The hidden flag and the maximum are the pass's to apply, not this step's.
    terrain->GetVegetationLayer(sprites)->maxVisibleInstances = 1;

    // 42 from the chunk's centre less half its box's diagonal, 11.4: too far for the layer
    // that sees 30.
    Object *camera = Camera({50, 0, 8});
    Visible({camera});
    EXPECT_EQ(Instances(sprites).count, 2u);
    EXPECT_EQ(Instances(models).count, 0u);
    EXPECT_EQ(Instances(near).count, 0u);

    // A side at x = 10 cuts the chunk: the instances are tested against it with the radius
    // 2 x sqrt(2² + 3²) = 7.2; x = 2 is 8 behind it, x = 5 only 5.
    ObjectCameraAttributes *attributes = CameraOf(camera);
    attributes->frustum.planes[0] = {1, 0, 0, -10};
    Visible({camera});
    ASSERT_EQ(terrain->GetVisibleChunkCount(), 1u);
    EXPECT_EQ(terrain->GetVisibleChunk(0).frustumResult, 0u);
    ASSERT_EQ(Instances(sprites).count, 1u);
    EXPECT_EQ(Instances(sprites).items[0].matrix.m[12], 5.0f);
    // Wholly inside, the instances are not tested.
    attributes->frustum.planes[0] = {1, 0, 0, 10};
    Visible({camera});
    EXPECT_EQ(terrain->GetVisibleChunk(0).frustumResult, 2u);
    EXPECT_EQ(Instances(sprites).count, 2u);
}

TEST_F(TerrainVisibilityTest, LaterFramesRefillTheListsInPlace)
{
    FlatGrid(4, 4);
    ASSERT_TRUE(Tree().Build(terrain));
    const u32 layer = SpriteLayer();
    for (u32 chunk = 0; chunk < 16; ++chunk)
    {
        for (u32 i = 0; i < 5; ++i)
            ASSERT_TRUE(Plant(chunk, layer, {(f32)i, 0, 0}));
    }
    Object *camera = Camera({30, 10, 30});
    Visible({camera});
    ASSERT_EQ(terrain->GetVisibleChunkCount(), 16u);
    ASSERT_EQ(Instances(layer).count, 80u);
    const TerrainVisibleInstance *instances = Instances(layer).items;
    const u32 capacity = Instances(layer).capacity;
    for (int frame = 0; frame < 3; ++frame)
    {
        camera->transform.SetTranslation({30.0f + frame, 10, 30}, Transform::kGlobalSpace);
        Visible({camera});
        EXPECT_EQ(Instances(layer).count, 80u);
        EXPECT_EQ(Instances(layer).items, instances);
        EXPECT_EQ(Instances(layer).capacity, capacity);
    }
}

TEST_F(TerrainVisibilityTest, ListsOfLayersThatAreGoneArePassedOver)
{
    FlatGrid(1, 1);
    ASSERT_TRUE(Tree().Build(terrain));
    const u32 layer = SpriteLayer();
    ASSERT_TRUE(Plant(0, layer, {1, 0, 1}));
    // A list kept under a key past the layers, as a damaged file could leave.
    TerrainVegetationInstanceList stray;
    ASSERT_TRUE(terrain->GetChunk(0)->instances.Add(7, stray));
    terrain->GetChunk(0)->instances.values.items[1].instances.Add(
        {{0, 0, 0}, {127, 0, 0, 0, 127, 0, 0, 0, 127}, 0xFF, 0});
    Visible({Camera({8, 5, 8})});
    EXPECT_EQ(Instances(layer).count, 1u);
}
} // namespace
