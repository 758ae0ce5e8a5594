// The terrain chunks' geoms in the scene's physics world: the grid built from a chunk's
// height samples, the terrain flag that asks for it, chunks too small for a cell, the
// rebuild and removal, and the ray cast and contacts against them.
#include <gtest/gtest.h>

#include <ode/ode.h>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFixture.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/HighLevel/Terrain/TerrainChunk.h"
#include "EngineCore/LowLevel/Core/Segment.h"

class SceneDynamicsTerrainTest : public SceneFixture
{
  protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        dynamics = scene->GetDynamicsManager();
        ASSERT_TRUE(scene->CreateTerrain());
        terrain = scene->GetTerrain();
        ASSERT_NE(terrain, nullptr);
        terrain->SetFlags(Terrain::kFlagChunkCollisions);
    }
    // A chunk of n x n samples all at `height`, 8 units wide, its object at `at`.
    TerrainChunk *AddChunk(u8 n, f32 height, const Vector3 &at)
    {
        u32 index = 0;
        EXPECT_TRUE(terrain->AddChunk(index));
        terrain->SetChunkBoundingBox(index,
                                     {{at.x - 4.0f, -1.0f, at.z - 4.0f}, {at.x + 4.0f, 1.0f, at.z + 4.0f}});
        terrain->SetChunkPosition(index, at);
        TerrainChunk *chunk = terrain->GetChunk(index);
        EXPECT_TRUE(chunk->heights.SetResolution(n));
        for (u32 i = 0; i < n; ++i)
        {
            for (u32 j = 0; j < n; ++j)
                chunk->heights.SetHeight(j, i, height);
        }
        return chunk;
    }

    SceneDynamicsManager *dynamics = nullptr;
    Terrain *terrain = nullptr;
};

TEST_F(SceneDynamicsTerrainTest, AChunkBecomesAGridOfTrianglesAtItsObject)
{
    TerrainChunk *chunk = AddChunk(3, 2.0f, {10.0f, 0.0f, 0.0f});
    // One sample higher: x step 2 (the last column), z step 1.
    chunk->heights.SetHeight(1, 2, 3.0f);
    dynamics->BuildTerrainChunkGeom(0);
    ColliderGeomRecord *record = dynamics->GetTerrainGeom(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->owner, nullptr);
    EXPECT_EQ(record->index, 0u);
    // Cells of floor(8 / 2) = 4 from -4: x and z in {-4, 0, 4}.
    ASSERT_EQ(record->vertices.count, 9u);
    ASSERT_EQ(record->indices.count, 24u);
    EXPECT_FLOAT_EQ(record->vertices.items[0].x, -4.0f);
    EXPECT_FLOAT_EQ(record->vertices.items[0].z, -4.0f);
    EXPECT_FLOAT_EQ(record->vertices.items[5].x, 4.0f);
    EXPECT_FLOAT_EQ(record->vertices.items[5].z, 0.0f);
    // The vertex of row r (z) and column q (x) has the height of sample r + 3 q, the one
    // q steps along x and r along z: the raised sample lies at x 4, z 0.
    EXPECT_FLOAT_EQ(record->vertices.items[1 * 3 + 2].y, 3.0f);
    EXPECT_FLOAT_EQ(record->vertices.items[2 * 3 + 1].y, 2.0f);
    const u32 first[6] = {0, 4, 1, 4, 0, 3};
    for (u32 i = 0; i < 6; ++i)
        EXPECT_EQ(record->indices.items[i], first[i]) << i;
    EXPECT_DOUBLE_EQ(dGeomGetPosition(record->geom)[0], 10.0);
    EXPECT_EQ(dGeomGetData(record->geom), nullptr);

    // The ray cast sees it with surface 0; the collider casts do not.
    u32 hitChunk = 99;
    Vector3 point, normal;
    f32 distance = 0.0f;
    u8 surface = 5;
    ASSERT_TRUE(dynamics->RayCastFirstTerrainChunk({{9.0f, 5.0f, -1.0f}, {9.0f, -5.0f, -1.0f}}, hitChunk,
                                                   point, normal, distance, surface));
    EXPECT_EQ(hitChunk, 0u);
    EXPECT_EQ(surface, 0);
    EXPECT_NEAR(point.y, 2.0f, 1e-5f);
    EXPECT_NEAR(distance, 3.0f, 1e-5f);
    Object *hit = nullptr;
    EXPECT_FALSE(dynamics->RayCastFirstCollider({{9.0f, 5.0f, -1.0f}, {9.0f, -5.0f, -1.0f}}, &hit, point,
                                                normal, distance, surface));
    EXPECT_FALSE(dynamics->RayCastFirstTerrainChunk({{0.0f, 5.0f, 0.0f}, {0.0f, -5.0f, 0.0f}}, hitChunk,
                                                    point, normal, distance, surface));
}

TEST_F(SceneDynamicsTerrainTest, OnlyATerrainThatAsksAndChunksWithACellGetGeoms)
{
    AddChunk(3, 0.0f, {0.0f, 0.0f, 0.0f});
    AddChunk(1, 0.0f, {20.0f, 0.0f, 0.0f});
    AddChunk(0, 0.0f, {40.0f, 0.0f, 0.0f});
    dynamics->RebuildTerrainGeoms();
    EXPECT_EQ(dynamics->GetTerrainGeomCount(), 1u);
    EXPECT_NE(dynamics->GetTerrainGeom(0), nullptr);
    // A chunk past the terrain's end builds nothing.
    dynamics->BuildTerrainChunkGeom(7);
    EXPECT_EQ(dynamics->GetTerrainGeomCount(), 1u);

    // Building again replaces the record.
    dynamics->BuildTerrainChunkGeom(0);
    EXPECT_EQ(dynamics->GetTerrainGeomCount(), 1u);
    EXPECT_EQ(dSpaceGetNumGeoms(dynamics->GetSpace()), 2); // and the query ray

    dynamics->RemoveTerrainChunkGeom(0);
    dynamics->RemoveTerrainChunkGeom(0);
    EXPECT_EQ(dynamics->GetTerrainGeomCount(), 0u);

    // Reinitialising rebuilds; a fresh world starts without them.
    dynamics->Reinitialize();
    EXPECT_EQ(dynamics->GetTerrainGeomCount(), 1u);
    dynamics->ResetWorld();
    EXPECT_EQ(dynamics->GetTerrainGeomCount(), 0u);

    terrain->SetFlags(0);
    dynamics->RebuildTerrainGeoms();
    EXPECT_EQ(dynamics->GetTerrainGeomCount(), 0u);
}

TEST_F(SceneDynamicsTerrainTest, ABodyLandsOnAChunkAndSeesNoObject)
{
    AddChunk(5, 1.0f, {0.0f, 0.0f, 0.0f});
    dynamics->RebuildTerrainGeoms();
    Object *ball = Place(0, {0.3f, 2.0f, 0.7f}, 3);
    ASSERT_TRUE(ball->CreateDYNController());
    DYNController *c = ball->GetDYNController();
    c->CreateSphereBody(0.5f);
    c->EnableDynamics(true);
    c->EnableCollisions(true);
    for (int frame = 0; frame < 60; ++frame)
        dynamics->Update(1.0f / 60.0f);
    EXPECT_NEAR(ball->transform.GetGlobalTranslation().y, 1.5f, 0.02f);
    ASSERT_GT(c->lastContacts.count, 0u);
    EXPECT_EQ(c->lastContacts.items[0].other, nullptr);
}
