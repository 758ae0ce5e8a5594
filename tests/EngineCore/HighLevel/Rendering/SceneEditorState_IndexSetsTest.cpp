// SceneEditorState: the index sets, the curve point keys and their deletion, and the bounds
// of the whole selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"

namespace
{
// Runs the selection side of SceneEditorState through small scenes: lists of selected indices,
// packed curve point keys, deletion of the selected points, and the box and sphere around what is
// selected. The tests share the inherited `scene` and `state`, and fill the selection before
// asking for a count, a position or bounds. Curve points are placed so that their coordinates
// equal their curve and point index, so a position read back, or the y values left after a
// deletion, tells which points are meant.
class SceneEditorStateIndexSetsTest : public SceneEditorStateFixture
{
  protected:
    // A terrain with one curve layer of `curves` curves, curve c holding `points` points at
    // (c, p, 0).
    Terrain *CurveTerrain(u32 curves, u32 points)
    {
        // The checks are EXPECT and not ASSERT because ASSERT returns without a value, which does
        // not compile in a function returning a pointer. The deletion test calls this once per
        // case with a terrain already present, and its results hold only if each call starts
        // without the earlier curves.
        EXPECT_TRUE(scene->CreateTerrain());
        Terrain *terrain = scene->GetTerrain();
        u32 layer, curve;
        EXPECT_TRUE(terrain->AddCurveLayer(layer));
        for (u32 c = 0; c < curves; ++c)
        {
            EXPECT_TRUE(terrain->AddCurve(layer, curve));
            // x is the curve and y the point, so point 2 of curve 1 lies at (1, 2, 0).
            for (u32 p = 0; p < points; ++p)
                EXPECT_TRUE(terrain->AddCurvePoint(layer, curve, {(f32)c, (f32)p, 0.0f}));
        }
        return terrain;
    }
    // The y of each point of each curve of layer 0.
    static std::vector<std::vector<f32>> PointsOf(const Terrain &terrain)
    {
        // y still holds the index a point was created with, so {0, 2} is a curve that lost its
        // point 1. A removed curve has no entry, which makes the outer size the number of curves
        // left.
        std::vector<std::vector<f32>> out;
        const TerrainCurveLayer *layer = terrain.GetCurveLayer(0);
        for (u32 c = 0; c < layer->curves.count; ++c)
        {
            out.emplace_back();
            for (u32 p = 0; p < layer->curves.items[c].GetPointCount(); ++p)
                out.back().push_back(layer->curves.items[c].GetPoint(p).position.y);
        }
        return out;
    }
};

// One index set with its membership change, count and item accessor.
struct EditorIndexSet
{
    const char *name;
    // Pointers to members let one loop body check each set. A set fits the table only if its
    // methods have exactly these signatures; the terrain chunks take a third argument and have
    // their own test below.
    void (SceneEditorState::*set)(u32, bool);
    u32 (SceneEditorState::*count)() const;
    u32 (SceneEditorState::*item)(u32) const;
    void (SceneEditorState::*clear)();
};
} // namespace

TEST_F(SceneEditorStateIndexSetsTest, MembershipChangesOfEverySet)
{
    const EditorIndexSet sets[] = {
        {"curve layers", &SceneEditorState::SetCurveLayerSelected,
         &SceneEditorState::GetSelectedCurveLayerCount, &SceneEditorState::GetSelectedCurveLayer,
         &SceneEditorState::ClearSelectedCurveLayers},
        {"extra B", &SceneEditorState::SetExtraIndexBSelected, &SceneEditorState::GetExtraIndexSetBCount,
         &SceneEditorState::GetExtraIndexSetBItem, &SceneEditorState::ClearExtraIndexSetB},
        {"extra A", &SceneEditorState::SetExtraIndexASelected, &SceneEditorState::GetExtraIndexSetACount,
         &SceneEditorState::GetExtraIndexSetAItem, &SceneEditorState::ClearExtraIndexSetA},
        {"curve points", &SceneEditorState::SetCurvePointSelected,
         &SceneEditorState::GetSelectedCurvePointCount, &SceneEditorState::GetSelectedCurvePoint,
         &SceneEditorState::ClearSelectedCurvePoints},
        {"material layers", &SceneEditorState::SetTerrainMaterialLayerSelected,
         &SceneEditorState::GetSelectedTerrainMaterialLayerCount,
         &SceneEditorState::GetSelectedTerrainMaterialLayer,
         &SceneEditorState::ClearSelectedTerrainMaterialLayers},
    };
    for (const EditorIndexSet &s : sets)
    {
        SCOPED_TRACE(s.name);
        // 5 is added twice but must be listed once, and the order of the first adds is kept: 5,
        // then 7.
        SceneEditorState &e = *state;
        (e.*s.set)(5, true);
        (e.*s.set)(7, true);
        (e.*s.set)(5, true);
        ASSERT_EQ((e.*s.count)(), 2u);
        EXPECT_EQ((e.*s.item)(0), 5u);
        EXPECT_EQ((e.*s.item)(1), 7u);
        // An item index past the end answers 0, which is also a valid member, so callers must go
        // by the count.
        EXPECT_EQ((e.*s.item)(2), 0u);
        (e.*s.set)(9, false);
        // Removing 9, which was never added, leaves the set alone.
        EXPECT_EQ((e.*s.count)(), 2u);
        (e.*s.set)(5, false);
        ASSERT_EQ((e.*s.count)(), 1u);
        // Removing 5 closes the gap: 7 moves from position 1 to position 0.
        EXPECT_EQ((e.*s.item)(0), 7u);
        (e.*s.clear)();
        EXPECT_EQ((e.*s.count)(), 0u);
    }
}

TEST_F(SceneEditorStateIndexSetsTest, TerrainChunksMayBeListedTwice)
{
    // With false as the third argument a second add of the same chunk is ignored.
    state->SetTerrainChunkSelected(5, true, false);
    state->SetTerrainChunkSelected(5, true, false);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 1u);
    // With true the chunk is added although it is listed already, so 5 now stands in the list
    // twice.
    state->SetTerrainChunkSelected(5, true, true);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 2u);
    // A removal takes out one entry and not each match: the count goes from 2 to 1 and chunk 5
    // stays selected.
    state->SetTerrainChunkSelected(5, false, false);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 1u);
    state->SetTerrainChunkSelected(6, false, true);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 1u);
    EXPECT_EQ(state->GetSelectedTerrainChunk(0), 5u);
    EXPECT_EQ(state->GetSelectedTerrainChunk(1), 0u);
}

TEST_F(SceneEditorStateIndexSetsTest, CurvePointKeys)
{
    // All bits set stands for "no point" while the set is empty; the position then falls back to
    // the origin.
    EXPECT_EQ(state->GetLastSelectedCurvePoint(), 0xFFFFFFFFu);
    EXPECT_EQ(state->GetLastSelectedCurvePointPosition(), (Vector3{0.0f, 0.0f, 0.0f}));
    // The key holds the layer in the top 12 bits, the curve in the next 12 and the point in the
    // low 8. Here that is 2 << 20 | 3 << 8 | 4 = 0x200304. A point index above 255 or a curve
    // index above 4095 does not fit its field.
    const u32 key = SceneEditorState::PackCurvePointKey(2, 3, 4);
    EXPECT_EQ(key >> 20, 2u);
    EXPECT_EQ((key >> 8) & 0xFFFu, 3u);
    EXPECT_EQ(key & 0xFFu, 4u);
    u32 layer, curve, point;
    SceneEditorState::UnpackCurvePointKey(key, layer, curve, point);
    EXPECT_EQ(layer, 2u);
    EXPECT_EQ(curve, 3u);
    EXPECT_EQ(point, 4u);

    // Positions come from the terrain; a key that names nothing gives the origin.
    state->SetCurvePointSelected(SceneEditorState::PackCurvePointKey(0, 1, 2), true);
    EXPECT_EQ(state->GetLastSelectedCurvePointPosition(), (Vector3{0.0f, 0.0f, 0.0f}));
    CurveTerrain(2, 3);
    // The key was selected before the terrain existed, yet now gives a position: it is resolved at
    // each call and not stored with the selection.
    EXPECT_EQ(state->GetLastSelectedCurvePointPosition(), (Vector3{1.0f, 2.0f, 0.0f}));
    state->SetCurvePointSelected(key, true);
    EXPECT_EQ(state->GetLastSelectedCurvePoint(), key);
    // The terrain has only layer 0, so the key for layer 2 resolves to nothing although it is the
    // last one selected.
    EXPECT_EQ(state->GetLastSelectedCurvePointPosition(), (Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(state->GetSelectedCurvePointPosition(0), (Vector3{1.0f, 2.0f, 0.0f}));
    // Two keys are selected, so index 2 is past the end and also gives the origin.
    EXPECT_EQ(state->GetSelectedCurvePointPosition(2), (Vector3{0.0f, 0.0f, 0.0f}));
}

TEST_F(SceneEditorStateIndexSetsTest, DeletingSelectedCurvePoints)
{
    struct Case
    {
        // The list is flat and read two at a time: {0, 1, 0, 0, 0, 2} selects points 1, 0 and 2 of
        // curve 0.
        std::vector<u32> curveAndPoint; // pairs
        // What PointsOf must return afterwards. The mixed orders matter because removing a point
        // shifts those behind it: once point 0 is gone, the old point 2 sits at index 1, so keys
        // applied naively in list order would hit the wrong point.
        std::vector<std::vector<f32>> left;
    } cases[] = {
        // Every point of curve 0: the curve goes.
        {{0, 1, 0, 0, 0, 2}, {{0, 1, 2}}},
        // Points of both curves, in either order.
        {{1, 0, 0, 2, 1, 2, 0, 0}, {{1}, {1}}},
        {{0, 0, 1, 2, 0, 2, 1, 0}, {{1}, {1}}},
        // A key naming no point is passed over.
        {{1, 1, 0, 7, 5, 0}, {{0, 1, 2}, {0, 2}}},
    };
    for (const Case &c : cases)
    {
        Terrain *terrain = CurveTerrain(2, 3);
        for (size_t i = 0; i < c.curveAndPoint.size(); i += 2)
            state->SetCurvePointSelected(
                SceneEditorState::PackCurvePointKey(0, c.curveAndPoint[i], c.curveAndPoint[i + 1]), true);
        // Deletion also empties the selection, so no key of one case reaches the next.
        state->DeleteSelectedCurvePoints();
        EXPECT_EQ(PointsOf(*terrain), c.left);
        EXPECT_EQ(state->GetSelectedCurvePointCount(), 0u);
    }
    // Without a terrain the set only empties.
    scene->DestroyTerrain();
    // Key 1 unpacks to layer 0, curve 0, point 1.
    state->SetCurvePointSelected(1, true);
    state->DeleteSelectedCurvePoints();
    EXPECT_EQ(state->GetSelectedCurvePointCount(), 0u);
}

TEST_F(SceneEditorStateIndexSetsTest, SelectionBounds)
{
    // The starting values are recognisable so that the checks below can show that a call with
    // nothing selected leaves its output untouched.
    BoundingBox box = {{1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}};
    BoundingSphere sphere = {{5.0f, 5.0f, 5.0f}, 3.0f};
    EXPECT_FALSE(state->GetSelectionBoundingBox(box));
    EXPECT_FALSE(state->GetSelectionBoundingSphere(sphere));
    EXPECT_EQ(box.min, (Vector3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(sphere.radius, 3.0f);

    // One navigation node: a box without extent, answered false but filled.
    ASSERT_TRUE(scene->GetNavigationManager()->AddNode({3.0f, 4.0f, 5.0f}));
    state->selectedNavigationNodes.Add(0);
    // False therefore does not mean that the box is unchanged: a single point fills it but has no
    // extent. The sphere answers true for the same selection, with radius 0.
    EXPECT_FALSE(state->GetSelectionBoundingBox(box));
    EXPECT_EQ(box.min, (Vector3{3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(box.max, (Vector3{3.0f, 4.0f, 5.0f}));
    EXPECT_TRUE(state->GetSelectionBoundingSphere(sphere));
    EXPECT_EQ(sphere.center, (Vector3{3.0f, 4.0f, 5.0f}));
    EXPECT_EQ(sphere.radius, 0.0f);
    // The node has to leave the selection, or it would widen the bounds of the object checked
    // next.
    state->ClearSelectedNavigationNodes();

    // One object whose box centre lies in its sphere: exactly that sphere.
    Object *object = Visible(0, {2.0f, 0.0f, -1.0f});
    state->SetObjectSelected(object, true);
    EXPECT_TRUE(state->GetSelectionBoundingSphere(sphere));
    EXPECT_EQ(sphere.center, object->worldSphere.center);
    EXPECT_FLOAT_EQ(sphere.radius, object->worldSphere.radius);
    EXPECT_TRUE(state->GetSelectionBoundingBox(box));
    EXPECT_EQ(box.min, object->worldBox.min);
    EXPECT_EQ(box.max, object->worldBox.max);

    // A chunk and a curve point grow both.
    Terrain *terrain = CurveTerrain(1, 1);
    u32 chunk;
    ASSERT_TRUE(terrain->AddChunk(chunk));
    terrain->SetChunkBoundingBox(chunk, {{10.0f, 0.0f, 0.0f}, {12.0f, 2.0f, 2.0f}});
    state->SetTerrainChunkSelected(chunk, true, false);
    state->SetCurvePointSelected(SceneEditorState::PackCurvePointKey(0, 0, 0), true);
    EXPECT_TRUE(state->GetSelectionBoundingBox(box));
    EXPECT_EQ(box.max.x, 12.0f);
    // The curve point at the origin pulls the lower x to 0 unless the object's own box reaches
    // further down, hence the minimum of both.
    EXPECT_EQ(box.min.x, std::min(0.0f, object->worldBox.min.x));
    EXPECT_TRUE(state->GetSelectionBoundingSphere(sphere));
    // The rightmost x of the sphere. It has to reach the far side of the chunk at 12; the test
    // sets no exact radius.
    const f32 reach = sphere.center.x + sphere.radius;
    EXPECT_GE(reach, 12.0f);
}

// Keys and indices that name nothing are not counted: the sphere's centre is the mean of what
// exists, and a selection of nothing that exists gives no bounds.
TEST_F(SceneEditorStateIndexSetsTest, BoundsCountOnlyWhatExists)
{
    CurveTerrain(1, 1);
    // The only curve has one point, so point 9 names nothing; nor do chunk 4 and node 2, as no
    // chunk or node has been added.
    state->SetCurvePointSelected(SceneEditorState::PackCurvePointKey(0, 0, 9), true);
    state->SetTerrainChunkSelected(4, true, false);
    state->selectedNavigationNodes.Add(2);
    BoundingBox box = {{1.0f, 1.0f, 1.0f}, {2.0f, 2.0f, 2.0f}};
    BoundingSphere sphere = {{5.0f, 5.0f, 5.0f}, 3.0f};
    EXPECT_FALSE(state->GetSelectionBoundingBox(box));
    EXPECT_FALSE(state->GetSelectionBoundingSphere(sphere));
    EXPECT_EQ(box.min, (Vector3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(box.max, (Vector3{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(sphere.center, (Vector3{5.0f, 5.0f, 5.0f}));
    EXPECT_EQ(sphere.radius, 3.0f);

    // One node that exists among them: the sphere stands on it alone.
    ASSERT_TRUE(scene->GetNavigationManager()->AddNode({10.0f, 0.0f, 0.0f}));
    // Four entries are now selected and one exists. If the other three counted as points at zero,
    // the centre would land at x = 10 / 4 = 2.5 instead of 10.
    state->selectedNavigationNodes.Add(0);
    EXPECT_TRUE(state->GetSelectionBoundingSphere(sphere));
    EXPECT_EQ(sphere.center, (Vector3{10.0f, 0.0f, 0.0f}));
    EXPECT_EQ(sphere.radius, 0.0f);
    EXPECT_FALSE(state->GetSelectionBoundingBox(box));
    EXPECT_EQ(box.min, (Vector3{10.0f, 0.0f, 0.0f}));
    EXPECT_EQ(box.max, (Vector3{10.0f, 0.0f, 0.0f}));
}
