// The terrain editing overlay: selected chunk corners, the material masks drawn over the
// chunks through the pooled colour streams, the curve layers' ribbons and curves, and the
// selected curve points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
class RendererHelpersTerrainTest : public RendererHelpersStateFixture
{
  public:
    void SetUp() override
    {
        RendererHelpersStateFixture::SetUp();
        ASSERT_TRUE(scene->CreateTerrain());
        terrain = scene->GetTerrain();
    }

    // A chunk over the box; with `vertices`, its object shows a mesh of that many vertices.
    u32 AddChunk(const BoundingBox &box, u32 vertices = 0)
    {
        u32 index = 0;
        EXPECT_TRUE(terrain->AddChunk(index));
        terrain->SetChunkBoundingBox(index, box);
        if (vertices)
        {
            GFXMesh *mesh =
                static_cast<GFXMesh *>(kernel->GetResourceFactory()->CreateTemporaryResource(kResourceMesh));
            GFXVertexBuffer *buffer = nullptr;
            EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTex, kGFXBufferStatic, 0,
                                                vertices, &buffer));
            mesh->AddSubset()->SetVertexBuffer(buffer);
            buffer->Release();
            terrain->SetChunkMesh(index, mesh);
            mesh->Release();
        }
        return index;
    }
    // A material layer over the chunks, each with a mask of size n filled by `value` (i, j).
    template <typename Value> u32 AddMaskLayer(const std::vector<u32> &chunks, u32 n, Value value)
    {
        u32 layer = 0;
        EXPECT_TRUE(terrain->AddMaterialLayer(layer));
        for (u32 chunk : chunks)
        {
            EXPECT_TRUE(terrain->AddChunkToMaterialLayer(chunk, layer));
            TerrainMaskMap *mask = terrain->GetMaterialLayer(layer)->coverage.FindMask(chunk);
            EXPECT_TRUE(mask->SetSize(u8(n)));
            for (u32 i = 0; i < n; ++i)
                for (u32 j = 0; j < n; ++j)
                    mask->GetValues()[j * n + i] = u8(value(chunk, i, j));
        }
        return layer;
    }
    // The grey level of a pooled buffer's vertex, checked to fill all four bytes.
    static u32 Grey(const GFXVertexBuffer *buffer, u32 vertex)
    {
        const u8 *colour =
            buffer->GetData() + vertex * buffer->GetStride() + buffer->GetComponentOffset(kGFXVertexColor);
        EXPECT_TRUE(colour[0] == colour[1] && colour[1] == colour[2] && colour[2] == colour[3]) << vertex;
        return colour[0];
    }
    GFXVertexBuffer *ChunkVertices(u32 chunk) const
    {
        const Object *object = terrain->GetChunk(chunk)->GetObject();
        const ObjectShapeAttributes *shape =
            static_cast<const ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape));
        return shape->GetMesh()->GetSubset(0)->GetVertexBuffer();
    }
    // One frame of the pass, with the device's draws recorded.
    std::vector<RecordedCall> Draw()
    {
        helpers->primitives.Clear(false);
        recorder->Clear();
        helpers->DrawTerrainEditing(scene);
        return recorder->Of(kGFXCallDrawGeometry);
    }
    // The place of the first recorded call of a kind, the call count when there is none.
    size_t FirstCall(u32 kind) const
    {
        size_t i = 0;
        while (i < recorder->calls.size() && recorder->calls[i].kind != kind)
            ++i;
        return i;
    }
    // The queued world primitives of a colour.
    std::vector<HelperPrimitive> Queued(u32 color) const
    {
        std::vector<HelperPrimitive> out;
        for (u32 i = 0; i < helpers->primitives.count; ++i)
            if (helpers->primitives.items[i].color == color)
                out.push_back(helpers->primitives.items[i]);
        return out;
    }
    // A curve layer of half width w holding one curve through the points.
    u32 AddCurveLayer(f32 halfWidth, const std::vector<Vector3> &points)
    {
        u32 layer = 0, curve = 0;
        EXPECT_TRUE(terrain->AddCurveLayer(layer));
        terrain->GetCurveLayer(layer)->valueF = halfWidth;
        EXPECT_TRUE(terrain->AddCurve(layer, curve));
        for (const Vector3 &p : points)
            EXPECT_TRUE(terrain->AddCurvePoint(layer, curve, p));
        return layer;
    }

    Terrain *terrain = nullptr;
};

bool Near(const Vector3 &a, const Vector3 &b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}
} // namespace

TEST_F(RendererHelpersTerrainTest, SelectedChunksGetTheirBoxCorners)
{
    AddChunk({{0, -1, 0}, {4, 2, 4}});
    AddChunk({{4, -3, 0}, {8, 5, 4}});
    state->SetTerrainChunkSelected(1, true, false);
    state->SetTerrainChunkSelected(7, true, false);
    Draw();
    ASSERT_EQ(helpers->primitives.count, 1u);
    const HelperPrimitive &corners = helpers->primitives.items[0];
    EXPECT_EQ(corners.kind, kHelperPrimitiveAlignedBoxCorners);
    EXPECT_EQ(corners.color, 0x218851FFu);
    EXPECT_EQ(corners.points[0], (Vector3{4, -3, 0}));
    EXPECT_EQ(corners.points[1], (Vector3{8, 5, 4}));

    // Without an editor state or a terrain, and without a scene, nothing is queued.
    scene->SetEditorState(nullptr);
    Draw();
    EXPECT_EQ(helpers->primitives.count, 0u);
    helpers->DrawTerrainEditing(nullptr);
    EXPECT_EQ(helpers->primitives.count, 0u);
    scene->SetEditorState(state);
    scene->DestroyTerrain();
    Draw();
    EXPECT_EQ(helpers->primitives.count, 0u);
}

TEST_F(RendererHelpersTerrainTest, MasksReachTheVerticesTheResolutionGives)
{
    // Each case's mask is uniform over the texels that share a vertex, and one texel
    // larger than the grid on each side: those beyond it are skipped.
    const struct
    {
        u32 resolution;
        u32 n;
        u32 shift;
    } cases[] = {{32, 34, 0}, {16, 36, 1}, {8, 40, 2}};
    for (const auto &c : cases)
    {
        terrain->RemoveAllChunks();
        terrain->RemoveAllMaterialLayers();
        state->ClearSelectedTerrainChunks();
        state->ClearSelectedTerrainMaterialLayers();
        terrain->SetNodeMeshResolution(u8(c.resolution));
        const u32 side = c.resolution + 1;
        const u32 chunk = AddChunk({{0, 0, 0}, {1, 1, 1}}, side * side);
        const u32 layer = AddMaskLayer({chunk}, c.n,
                                       [&](u32, u32 i, u32 j)
                                       { return 2 * (1 + (i >> c.shift) + 7 * (j >> c.shift)) % 256; });
        state->SetTerrainChunkSelected(chunk, true, false);
        state->SetTerrainMaterialLayerSelected(layer, true);
        state->SetBrushShape(4);
        ASSERT_EQ(Draw().size(), 1u) << c.resolution;
        // Colour writes and the depth test on, depth writes off and no light, before the draw.
        const std::vector<RecordedCall> depth = recorder->Of(kGFXCallSetDepthState);
        ASSERT_FALSE(depth.empty());
        EXPECT_EQ(depth[0].values[0], 1.0f);
        EXPECT_EQ(depth[0].values[1], 0.0f);
        const std::vector<RecordedCall> writes = recorder->Of(kGFXCallSetColorWriteMask);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes[0].values[0] + writes[0].values[1] + writes[0].values[2] + writes[0].values[3],
                  4.0f);
        EXPECT_LT(FirstCall(kGFXCallClearLights), FirstCall(kGFXCallDrawGeometry));
        EXPECT_LT(FirstCall(kGFXCallSetDepthState), FirstCall(kGFXCallDrawGeometry));
        ASSERT_EQ(helpers->colourStreamPool.count, 1u);
        const GFXVertexBuffer *colours = helpers->colourStreamPool.items[0];
        ASSERT_EQ(colours->GetFormat(), kGFXVertexFormatColorStream);
        ASSERT_GE(colours->GetVertexCount(), side * side);
        for (u32 row = 0; row < side; ++row)
        {
            for (u32 column = 0; column < side; ++column)
                ASSERT_EQ(Grey(colours, column + side * row), (1 + column + 7 * row) % 128)
                    << c.resolution << ": " << column << ", " << row;
        }
    }

    // Another resolution writes no vertex, and the chunk is still drawn.
    terrain->SetNodeMeshResolution(12);
    GFXVertexBuffer *colours = helpers->colourStreamPool.items[0];
    std::memset(colours->GetData(), 0x33, colours->GetVertexCount() * colours->GetStride());
    EXPECT_EQ(Draw().size(), 1u);
    EXPECT_EQ(Grey(colours, 0), 0x33u);
    EXPECT_EQ(Grey(colours, 10), 0x33u);
}

TEST_F(RendererHelpersTerrainTest, WhereTexelsShareAVertexTheLastOneStays)
{
    terrain->SetNodeMeshResolution(16);
    const u32 chunk = AddChunk({{0, 0, 0}, {1, 1, 1}}, 17 * 17);
    // Texel (i, j) holds 2 (i + 10 j) + 2: vertex (0, 0) takes texel (1, 1), the last of the
    // four, i outermost.
    const u32 layer = AddMaskLayer({chunk}, 2, [](u32, u32 i, u32 j) { return 2 * (i + 10 * j) + 2; });
    state->SetTerrainChunkSelected(chunk, true, false);
    state->SetTerrainMaterialLayerSelected(layer, true);
    state->SetBrushShape(4);
    Draw();
    EXPECT_EQ(Grey(helpers->colourStreamPool.items[0], 0), 12u);
}

TEST_F(RendererHelpersTerrainTest, SixPoolBuffersLayerByLayerChunkByChunk)
{
    std::vector<u32> chunks;
    for (u32 c = 0; c < 3; ++c)
        chunks.push_back(AddChunk({{f32(c), 0, 0}, {f32(c) + 1, 1, 1}}, 9 + c));
    // Mask value 2 (10 l + c) + 2 names its layer and chunk.
    const u32 first = AddMaskLayer(chunks, 1, [](u32 c, u32, u32) { return 2 * c + 2; });
    const u32 second = AddMaskLayer(chunks, 1, [](u32 c, u32, u32) { return 2 * (10 + c) + 2; });
    for (u32 chunk : chunks)
        state->SetTerrainChunkSelected(chunk, true, false);
    state->SetTerrainMaterialLayerSelected(first, true);
    state->SetTerrainMaterialLayerSelected(second, true);
    state->SetBrushShape(4);

    // The colour stream each draw binds, with the draw's vertices.
    struct Bound
    {
        GFXVertexBuffer *vertices;
        GFXVertexBuffer *colours;
        u32 emissive;
        u32 diffuse;
        u8 opacity;
        bool depthWrite;
    };
    std::vector<Bound> bound;
    recorder.reset();
    device->SetCallTracer(
        [](void *context, const GFXDevice &from, const GFXTracedCall &call)
        {
            if (call.kind == kGFXCallDrawGeometry)
                static_cast<std::vector<Bound> *>(context)->push_back(
                    {from.vertexBuffer, from.colorStream, from.material->emissive, from.material->diffuse,
                     from.material->opacity,
                     (from.material->GetFlags1() & GFXMaterial::kFlagDepthWrite) != 0});
        },
        &bound);
    std::vector<GFXVertexBuffer *> firstFrame;
    for (u32 frame = 0; frame < 2; ++frame)
    {
        bound.clear();
        helpers->DrawTerrainEditing(scene);
        ASSERT_EQ(helpers->colourStreamPool.count, 6u);
        ASSERT_EQ(bound.size(), 6u);
        for (u32 k = 0; k < 6; ++k)
        {
            const u32 layer = k / 3, chunk = k % 3;
            GFXVertexBuffer *pooled = helpers->colourStreamPool.items[k];
            EXPECT_EQ(Grey(pooled, 0), 10 * layer + chunk + 1) << k;
            EXPECT_EQ(pooled->GetVertexCount(), 9 + chunk) << k;
            EXPECT_EQ(bound[k].colours, pooled) << k;
            EXPECT_EQ(bound[k].vertices, ChunkVertices(chunks[chunk])) << k;
            EXPECT_EQ(bound[k].emissive, 0x000000C0u);
            EXPECT_EQ(bound[k].diffuse, 0x000000FFu);
            EXPECT_EQ(bound[k].opacity, 192u);
            EXPECT_FALSE(bound[k].depthWrite);
            if (frame == 0)
                firstFrame.push_back(pooled);
            else
                EXPECT_EQ(pooled, firstFrame[k]) << "the next frame reuses the buffer";
        }
    }
    device->SetCallTracer(nullptr, nullptr);

    // Under another brush no mask is drawn.
    state->SetBrushShape(1);
    helpers->DrawTerrainEditing(scene);
    EXPECT_EQ(bound.size(), 6u);
}

TEST_F(RendererHelpersTerrainTest, ChunksWithoutAMaskOrAMeshAreSkippedWithoutTakingASlot)
{
    const u32 bare = AddChunk({{0, 0, 0}, {1, 1, 1}});
    const u32 uncovered = AddChunk({{1, 0, 0}, {2, 1, 1}}, 9);
    const u32 drawn = AddChunk({{2, 0, 0}, {3, 1, 1}}, 9);
    const u32 layer = AddMaskLayer({bare, drawn}, 1, [](u32, u32, u32) { return 100; });
    for (u32 chunk : {bare, 40u, uncovered, drawn})
        state->SetTerrainChunkSelected(chunk, true, false);
    state->SetTerrainMaterialLayerSelected(layer, true);
    state->SetTerrainMaterialLayerSelected(5, true);
    state->SetBrushShape(4);
    const std::vector<RecordedCall> draws = Draw();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexBuffer, ChunkVertices(drawn));
    ASSERT_EQ(helpers->colourStreamPool.count, 1u);
    EXPECT_EQ(Grey(helpers->colourStreamPool.items[0], 0), 50u);
}

TEST_F(RendererHelpersTerrainTest, AnEmptyMaskKeepsTheColoursAndAShortBufferIsReplaced)
{
    const u32 small = AddChunk({{0, 0, 0}, {1, 1, 1}}, 9);
    const u32 large = AddChunk({{1, 0, 0}, {2, 1, 1}}, 33 * 33);
    const u32 layer = AddMaskLayer({small, large}, 2, [](u32, u32, u32) { return 64; });
    state->SetTerrainMaterialLayerSelected(layer, true);
    state->SetBrushShape(4);
    state->SetTerrainChunkSelected(small, true, false);
    Draw();
    GFXVertexBuffer *short_ = helpers->colourStreamPool.items[0];
    ASSERT_EQ(short_->GetVertexCount(), 9u);
    short_->AddRef();

    // The large chunk needs more vertices: a new buffer takes the slot, the old one is let go.
    state->ClearSelectedTerrainChunks();
    state->SetTerrainChunkSelected(large, true, false);
    EXPECT_EQ(Draw().size(), 1u);
    ASSERT_EQ(helpers->colourStreamPool.count, 1u);
    GFXVertexBuffer *colours = helpers->colourStreamPool.items[0];
    EXPECT_NE(colours, short_);
    EXPECT_EQ(colours->GetVertexCount(), 33u * 33u);
    EXPECT_EQ(short_->GetRefCount(), 1u);
    short_->Release();
    EXPECT_EQ(Grey(colours, 34), 32u);

    // A mask of size 0 writes nothing, and the chunk is still drawn.
    terrain->GetMaterialLayer(layer)->coverage.FindMask(large)->Clear();
    std::memset(colours->GetData(), 0x11, colours->GetVertexCount() * colours->GetStride());
    EXPECT_EQ(Draw().size(), 1u);
    EXPECT_EQ(Grey(colours, 0), 0x11u);
    EXPECT_EQ(Grey(colours, 34), 0x11u);

    // A buffer larger than the chunk's mesh is kept.
    state->ClearSelectedTerrainChunks();
    state->SetTerrainChunkSelected(small, true, false);
    Draw();
    EXPECT_EQ(helpers->colourStreamPool.items[0], colours);
}

TEST_F(RendererHelpersTerrainTest, CurvesAreDrawnInStepsOfTheirRoundedLength)
{
    const struct
    {
        f32 length;
        u32 steps;
    } cases[] = {{2.5f, 2}, {2.6f, 3}, {2.375f, 2}, {0.4f, 0}, {0.5f, 0}, {1.0f, 1}};
    for (const auto &c : cases)
    {
        terrain->RemoveAllCurveLayers();
        state->ClearSelectedCurveLayers();
        const u32 layer = AddCurveLayer(1.0f, {{0, 0, 0}, {c.length, 0, 0}});
        ASSERT_NEAR(terrain->GetCurveLayer(layer)->curves.items[0].GetLength(), c.length, 1e-6f);
        state->SetCurveLayerSelected(layer, true);
        Draw();
        EXPECT_EQ(Queued(0x8080807Fu).size(), c.steps) << c.length;
        EXPECT_EQ(Queued(0x808022FFu).size(), 2 * c.steps) << c.length;
        EXPECT_EQ(Queued(0x228080FFu).size(), c.steps) << c.length;
        // The control polygon and control points whatever the length.
        ASSERT_EQ(Queued(0x802280FFu).size(), 1u) << c.length;
        EXPECT_EQ(Queued(0x802280FFu)[0].points[1], (Vector3{c.length, 0, 0}));
        const std::vector<HelperPrimitive> points = Queued(0x8022807Fu);
        ASSERT_EQ(points.size(), 2u) << c.length;
        EXPECT_EQ(points[1].kind, kHelperPrimitiveSphere);
        EXPECT_EQ(points[1].radius, 0.05f);
        EXPECT_EQ(points[1].points[0], (Vector3{c.length, 0, 0}));
    }
    // Along +X with half width 1.5 the ribbon runs 1.5 to either side in Z.
    terrain->GetCurveLayer(0)->valueF = 1.5f;
    Draw();
    const HelperPrimitive across = Queued(0x8080807Fu)[0];
    EXPECT_TRUE(Near(across.points[0], {0, 0, 1.5f}));
    EXPECT_TRUE(Near(across.points[1], {0, 0, -1.5f}));
    const HelperPrimitive curve = Queued(0x228080FFu)[0];
    EXPECT_TRUE(Near(curve.points[0], {0, 0, 0}));
    EXPECT_TRUE(Near(curve.points[1], {1, 0, 0}));
}

// A curve is drawn in no more steps than a screen can show, however long it is.
TEST_F(RendererHelpersTerrainTest, ALongCurveIsDrawnInBoundedSteps)
{
    const u32 layer = AddCurveLayer(1.0f, {{0, 0, 0}, {20000.0f, 0, 0}});
    state->SetCurveLayerSelected(layer, true);
    Draw();
    const u32 steps = RendererHelpers::kMaxCurveSteps;
    EXPECT_EQ(Queued(0x8080807Fu).size(), steps);
    EXPECT_EQ(Queued(0x808022FFu).size(), 2 * steps);
    const std::vector<HelperPrimitive> curve = Queued(0x228080FFu);
    ASSERT_EQ(curve.size(), steps);
    EXPECT_TRUE(Near(curve.front().points[0], {0, 0, 0}));
    EXPECT_NEAR(curve.back().points[1].x, 20000.0f, 0.5f);
    EXPECT_EQ(helpers->primitives.count, 4 * steps + 3) << "and the control polygon and points";
}

TEST_F(RendererHelpersTerrainTest, RibbonEdgesMeetAtEveryStep)
{
    // A bent curve at one height: each step's edges end where the next step's cross line lies.
    const u32 layer = AddCurveLayer(0.5f, {{0, 2, 0}, {3, 2, 0}, {3, 2, 4}, {-1, 2, 6}});
    state->SetCurveLayerSelected(layer, true);
    Draw();
    const std::vector<HelperPrimitive> across = Queued(0x8080807Fu), edges = Queued(0x808022FFu);
    const std::vector<HelperPrimitive> curve = Queued(0x228080FFu);
    ASSERT_GT(across.size(), 3u);
    ASSERT_EQ(edges.size(), 2 * across.size());
    ASSERT_EQ(curve.size(), across.size());
    for (size_t i = 0; i < across.size(); ++i)
    {
        const Vector3 a = curve[i].points[0];
        // Across the step's direction in the ground plane, the half width to each side.
        const Vector3 side = across[i].points[1] - a;
        EXPECT_NEAR(side.GetLength(), 0.5f, 1e-4f) << i;
        EXPECT_NEAR(side.y, 0.0f, 1e-6f) << i;
        const Vector3 d = curve[i].points[1] - a;
        EXPECT_NEAR(side.x * d.x + side.z * d.z, 0.0f, 1e-4f) << i;
        EXPECT_TRUE(Near(edges[2 * i].points[0], across[i].points[0])) << i;
        EXPECT_TRUE(Near(edges[2 * i + 1].points[0], across[i].points[1])) << i;
        if (i + 1 < across.size())
        {
            EXPECT_TRUE(Near(edges[2 * i].points[1], across[i + 1].points[0])) << i;
            EXPECT_TRUE(Near(edges[2 * i + 1].points[1], across[i + 1].points[1])) << i;
        }
    }
    // The last step keeps its own side at its end.
    const size_t last = across.size() - 1;
    const Vector3 lastSide = across[last].points[1] - curve[last].points[0];
    EXPECT_TRUE(Near(edges[2 * last + 1].points[1], curve[last].points[1] + lastSide));
}

TEST_F(RendererHelpersTerrainTest, SelectedCurvePointsShowOnlyWithACurveLayerSelected)
{
    const u32 layer = AddCurveLayer(1.0f, {{0, 0, 0}, {1, 2, 3}});
    state->SetCurvePointSelected(SceneEditorState::PackCurvePointKey(layer, 0, 1), true);
    state->SetCurvePointSelected(SceneEditorState::PackCurvePointKey(layer, 0, 9), true);
    state->SetCurvePointSelected(SceneEditorState::PackCurvePointKey(layer, 3, 0), true);
    Draw();
    EXPECT_EQ(helpers->primitives.count, 0u);

    state->SetCurveLayerSelected(layer, true);
    Draw();
    const std::vector<HelperPrimitive> selected = Queued(0x800000FFu);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].kind, kHelperPrimitiveSphere);
    EXPECT_EQ(selected[0].radius, 0.2f);
    EXPECT_EQ(selected[0].points[0], (Vector3{1, 2, 3}));
}

// The pass under its name and with its arguments, checked when the tests are built.
QEL_EXPECT_OPERATION(&RendererHelpers::DrawTerrainEditing, void (RendererHelpers::*)(Scene *));
