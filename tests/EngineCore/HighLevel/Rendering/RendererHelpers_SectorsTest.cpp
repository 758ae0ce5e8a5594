// The sector boxes and the ground grid: which sectors the pass draws and how, the grid's grey
// and arguments, the view pass that draws the grid before the scene, and the grid's lines on
// the headless frame.
#include <ostream>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Rendering/EditorDisplayFlags.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/RendererHelpersFixture.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"

namespace
{
// One sector box as the pass drew it: the unit cube's placement and the material's look.
struct SectorDraw
{
    Vector3 centre;
    // Taken from the diagonal of the model matrix, which is the size only as long as the box is
    // not rotated.
    Vector3 size;
    GFXMaterial *material;
    // The material's opacity at the moment of the draw; afterwards the pass sets it back.
    u8 opacity;
};

// Lets EXPECT_EQ compare whole runs of boxes, so number and order count as well. The floats must
// match exactly.
bool operator==(const SectorDraw &a, const SectorDraw &b)
{
    return a.centre == b.centre && a.size == b.size && a.material == b.material && a.opacity == b.opacity;
}

// Used by the test library to print a mismatch. The opacity is widened because a u8 would print as
// a character. The material is not printed, so two boxes that differ only in it look alike in the
// message.
std::ostream &operator<<(std::ostream &out, const SectorDraw &draw)
{
    return out << "{centre (" << draw.centre.x << ", " << draw.centre.y << ", " << draw.centre.z
               << "), size (" << draw.size.x << ", " << draw.size.y << ", " << draw.size.z << "), opacity "
               << u32(draw.opacity) << "}";
}

class RendererHelpersSectorsTest : public RendererHelpersStateFixture
{
  public:
    void SetUp() override
    {
        RendererHelpersStateFixture::SetUp();
        // Both passes start switched on; a test that wants one hidden changes the flags itself.
        state->SetDisplayFlags(kEditorShowSectors | kEditorShowGrid);
    }

    SceneSectorManager *Sectors() const { return scene->GetSectorManager(); }
    // A tree of two levels below the root over two small shapes in opposite corners.
    void BuildTree()
    {
        Place(Object::kAttributeShape, {0.5f, 0.5f, 0.5f});
        Place(Object::kAttributeShape, {63.5f, 63.5f, 63.5f});
        Sectors()->SetMaxDepth(2);
        // A failed ASSERT leaves only this helper, not the test that called it, which then goes on
        // without the tree.
        ASSERT_TRUE(Sectors()->Sectorize());
        // Inner sectors besides the root, or "only the leaves" would say nothing.
        ASSERT_GT(Sectors()->GetSectorCount(), Sectors()->GetLeafCount() + 1);
    }
    // The box the pass should draw for a sector, in a material.
    SectorDraw Expected(u32 sector, u32 material) const
    {
        // The box's centre becomes the position and max - min the scale. The opacity of 51 is a
        // fifth of 255.
        const BoundingBox &box = Sectors()->GetSector(sector).box;
        return {box.GetCenter(), box.max - box.min, helpers->materials[material], 51};
    }
    std::vector<SectorDraw> DrawSectors()
    {
        recorder->Clear();
        helpers->DrawSectors(scene);
        std::vector<SectorDraw> out;
        for (const RecordedCall &call : recorder->Of(kGFXCallDrawGeometry))
        {
            const f32 *m = call.model.m;
            // Elements 12 to 14 are the position and 0, 5 and 10 the scale, the same two things
            // Expected works out from the sector's box.
            out.push_back({{m[12], m[13], m[14]}, {m[0], m[5], m[10]}, call.material, call.opacity});
        }
        return out;
    }
    // Gathers the leaves by rising index. The order matters, because the result is compared with
    // the order in which the pass draws.
    std::vector<u32> Leaves() const
    {
        std::vector<u32> out;
        for (u32 i = 0; i < Sectors()->GetSectorCount(); ++i)
            if (Sectors()->IsLeaf(s32(i)))
                out.push_back(i);
        return out;
    }
    // The drawn boxes of these sectors in green, then the whole tree's in cyan.
    std::vector<SectorDraw> ExpectedRun(const std::vector<u32> &sectors) const
    {
        std::vector<SectorDraw> out;
        for (u32 sector : sectors)
            out.push_back(Expected(sector, kHelperMaterialGreenFlat));
        // Sector 0 is the root. Its cyan box ends the run even when no green box came before it,
        // and it is drawn again when the root itself was chosen.
        out.push_back(Expected(0, kHelperMaterialCyanFlat));
        return out;
    }
    // The pass draws with shared materials made translucent and without depth writes. This checks
    // that they are handed back opaque, one-sided and writing depth, so that later users do not
    // inherit the boxes' look.
    void ExpectOpaqueAgain(u32 material) const
    {
        const GFXMaterial *m = helpers->materials[material];
        EXPECT_EQ(m->opacity, 255);
        EXPECT_EQ(m->GetFlags1() & GFXMaterial::kFlagTwoSided, 0u);
        EXPECT_NE(m->GetFlags1() & GFXMaterial::kFlagDepthWrite, 0u);
    }
    // The calls DrawGrid received in one run of the pass.
    std::vector<RecordedCall> DrawGrid()
    {
        recorder->Clear();
        helpers->DrawGrid(scene);
        return recorder->Of(kGFXCallDrawGrid);
    }
};

// The view pass's editor pre-pass, traced with the passes the renderer announces.
class RendererHelpersGridViewTest : public RendererHelpersSectorsTest
{
  public:
    void TearDown() override
    {
        // The client flag sits in a context reached through a static Get, so it would carry over
        // into later tests.
        FileContext::Get().clientFlag = 0;
        // Done before the base teardown, as the editor renderer belongs to the base fixture.
        editor->SetEditorViewMode(Renderer::kEditorViewNormal);
        RendererHelpersSectorsTest::TearDown();
    }
    // Renders a frame with `by`, noting where the terrain and opaque passes begin among the
    // recorded calls.
    void Render(Renderer *by)
    {
        recorder->Clear();
        // The largest value stands for a pass that was not announced. Resetting it here keeps an
        // earlier frame's marks from being read as this one's.
        terrainAt = opaqueAt = ~size_t(0);
        by->SetPassObserver(
            [](void *context, u32 pass)
            {
                // The observer is a function without captures, so the test comes in through the
                // context pointer. The cast must name this very class, the type `this` had when it
                // was passed below.
                RendererHelpersGridViewTest *test = static_cast<RendererHelpersGridViewTest *>(context);
                // The number of calls recorded so far is the index the pass's first call will get.
                if (pass == Renderer::kPassTerrain)
                    test->terrainAt = test->recorder->calls.size();
                if (pass == Renderer::kPassOpaque)
                    test->opaqueAt = test->recorder->calls.size();
            },
            this);
        ASSERT_TRUE(by->RenderFrame(scene, true));
        by->SetPassObserver(nullptr, nullptr);
    }
    // Gives the first call of a kind, or the largest value if there is none, so a test has to make
    // sure the call exists before it compares positions.
    size_t IndexOf(u32 kind) const
    {
        for (size_t i = 0; i < recorder->calls.size(); ++i)
            if (recorder->calls[i].kind == kind)
                return i;
        return ~size_t(0);
    }

    size_t terrainAt = 0;
    size_t opaqueAt = 0;
};

// The grid on the headless frame, seen from above.
class RendererHelpersGridPixelsTest : public RendererHelpersGridViewTest
{
  public:
    // The pixel a point of the world falls on.
    void PixelOf(const Vector3 &p, u32 &x, u32 &y) const
    {
        // Maps -1..1 to 0..kSize, so 0 falls on kSize / 2, and y is not flipped. The point must be
        // in view: 1 already gives kSize, one past the last pixel, which the callers rule out by
        // their asserts.
        const Vector3 ndc = cameraAttributes->viewProjectionMatrix.TransformCoord(p);
        x = u32((ndc.x + 1.0f) * 0.5f * f32(kSize));
        y = u32((ndc.y + 1.0f) * 0.5f * f32(kSize));
    }
    // The brightest red of the pixel and its neighbours: a one-pixel line may fall on either
    // side of a projected point.
    u8 RedNear(u32 x, u32 y)
    {
        u8 best = 0;
        // The offsets run from 0 to 2 and stand for -1 to 1, which keeps the sums unsigned.
        for (u32 dy = 0; dy < 3; ++dy)
            for (u32 dx = 0; dx < 3; ++dx)
            {
                // Skips neighbours outside the frame before 1 is taken off below. With x = 0 and
                // dx = 0 the subtraction would otherwise wrap round.
                if (x + dx < 1 || y + dy < 1 || x + dx > kSize || y + dy > kSize)
                    continue;
                const std::vector<u8> rgba = Pixel(x + dx - 1, y + dy - 1);
                EXPECT_EQ(rgba[0], rgba[1]) << "grey";
                EXPECT_EQ(rgba[1], rgba[2]) << "grey";
                best = rgba[0] > best ? rgba[0] : best;
            }
        return best;
    }
};

} // namespace

TEST_F(RendererHelpersSectorsTest, NothingSelectedDrawsEveryLeafThenTheWholeTree)
{
    BuildTree();
    const std::vector<SectorDraw> drawn = DrawSectors();
    // The green boxes must come in index order, with the cyan box of the whole tree last.
    EXPECT_EQ(drawn, ExpectedRun(Leaves()));

    // Each box is the third cube, depth-tested without depth writes.
    GFXMeshSubset *cube = helpers->meshes[kHelperMeshCube3]->GetSubset(0);
    for (const RecordedCall &call : recorder->Of(kGFXCallDrawGeometry))
    {
        EXPECT_EQ(call.vertexBuffer, cube->GetVertexBuffer());
        EXPECT_EQ(call.indexBuffer, cube->GetIndexBuffer());
        EXPECT_TRUE(call.depthTest);
        EXPECT_FALSE(call.depthWrite);
    }
    // What holds on the device after the pass: no colour stream, no skin matrices and no fog.
    EXPECT_EQ(device->colorStream, nullptr);
    EXPECT_EQ(device->skinMatrices.count, 0u);
    EXPECT_EQ(device->fogEnabled, 0);
    ExpectOpaqueAgain(kHelperMaterialGreenFlat);
    ExpectOpaqueAgain(kHelperMaterialCyanFlat);
    // The list in which the pass collects its sectors is empty again, so one run's choice does not
    // leak into the next.
    EXPECT_EQ(helpers->sectorScratch.count, 0u);
}

TEST_F(RendererHelpersSectorsTest, SelectedChunksOrElseSelectedObjectsChooseTheirSectorsOnce)
{
    BuildTree();
    const std::vector<u32> leaves = Leaves();
    // The cases need two different leaves, so fewer would make them meaningless.
    ASSERT_GE(leaves.size(), 2u);
    const s32 a = s32(leaves[0]), b = s32(leaves[1]);
    // Placed after the tree was built, and given their sectors by hand in each case, so where they
    // stand does not matter.
    Object *first = Place(Object::kAttributeShape, {});
    Object *second = Place(Object::kAttributeShape, {});
    Object *group = Place(Object::kAttributeGroup, {});
    Object *member = Child(group, Object::kAttributeShape, 0);
    ASSERT_TRUE(scene->CreateTerrain());
    Terrain *terrain = scene->GetTerrain();
    // AddChunk writes to this variable. The two calls make the chunks 0 and 1 that are fetched
    // below.
    u32 chunk = 0;
    ASSERT_TRUE(terrain->AddChunk(chunk));
    ASSERT_TRUE(terrain->AddChunk(chunk));
    Object *chunk0 = terrain->GetChunk(0)->GetObject(), *chunk1 = terrain->GetChunk(1)->GetObject();

    const struct
    {
        const char *what;
        // Selected in this order, which is also the order in which their sectors are expected.
        std::vector<Object *> selected;
        // Chunk indexes in order of selection. They may repeat, as in 1, 0, 1, or name a chunk
        // that is not there, as 7 does.
        std::vector<u32> chunks;
        // The sectors of first, second, the group's member and the two chunks' objects.
        s32 sectors[5];
        // The green boxes expected, each sector once. With chunks 1, 0, 1 in sectors a, b, a the
        // run is a, b, and the selected object's sector 0 is left out. An empty list means the
        // cyan box alone: a selection without a usable sector does not fall back to all the
        // leaves.
        std::vector<u32> drawn;
    } cases[] = {
        {"two objects in one sector", {first, second}, {}, {b, b, -1, -1, -1}, {u32(b)}},
        {"in selection order", {second, first}, {}, {a, b, -1, -1, -1}, {u32(b), u32(a)}},
        {"an inner sector", {first}, {}, {0, -1, -1, -1, -1}, {0}},
        {"no sector, or none of the tree",
         {first, second},
         {},
         {-1, s32(Sectors()->GetSectorCount()), -1, -1, -1},
         {}},
        {"a group's member too", {group}, {}, {-1, -1, a, -1, -1}, {u32(a)}},
        {"chunks before objects", {first}, {1, 0, 1}, {0, -1, -1, b, a}, {u32(a), u32(b)}},
        {"a chunk that no longer exists", {}, {7, 0}, {-1, -1, -1, b, -1}, {u32(b)}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The state is shared by the cases, so both selections are cleared before the new one is
        // made.
        state->ClearSelection(true);
        state->ClearSelectedTerrainChunks();
        for (Object *object : c.selected)
            state->SetObjectSelected(object, true);
        for (u32 index : c.chunks)
            state->SetTerrainChunkSelected(index, true, true);
        // The order has to match the columns of sectors in the table.
        Object *objects[5] = {first, second, member, chunk0, chunk1};
        for (u32 i = 0; i < 5; ++i)
            objects[i]->sector = c.sectors[i];
        // With no sector of its own, the selected group can only contribute through its member.
        group->sector = -1;
        EXPECT_EQ(DrawSectors(), ExpectedRun(c.drawn));
        EXPECT_EQ(helpers->sectorScratch.count, 0u);
    }
}

TEST_F(RendererHelpersSectorsTest, NothingIsDrawnWithoutTheFlagTheStateOrTheTree)
{
    BuildTree();
    const struct
    {
        const char *what;
        bool hasState;
        u32 flags;
        bool hasTree;
        bool drawn;
    } cases[] = {
        {"shown", true, kEditorShowSectors, true, true},
        {"flag clear", true, kEditorShowGrid | kEditorShowSelectionBounds, true, false},
        {"no editor state", false, kEditorShowSectors, true, false},
        {"no sector tree", true, kEditorShowSectors, false, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The tree is not built again, so the row without it has to stay the last.
        if (!c.hasTree)
            Sectors()->Clear();
        // Set on the state even when the scene is about to lose it, so that in that row the
        // missing state is the only reason for drawing nothing.
        state->SetDisplayFlags(c.flags);
        scene->SetEditorState(c.hasState ? state : nullptr);
        EXPECT_EQ(!DrawSectors().empty(), c.drawn);
        // Stricter than having no boxes: a hidden pass must leave no call of any kind.
        EXPECT_EQ(recorder->calls.empty(), !c.drawn) << "no state touched either";
    }
    // The state is put back, so the null scene is what stops the last call.
    scene->SetEditorState(state);
    recorder->Clear();
    helpers->DrawSectors(nullptr);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(RendererHelpersSectorsTest, WithoutTheCubeNoBoxIsDrawnAndNoMaterialChanges)
{
    BuildTree();
    // The pointer is only set aside, without a release, and put back before the fixture is torn
    // down.
    GFXMesh *cube = helpers->meshes[kHelperMeshCube3];
    helpers->meshes[kHelperMeshCube3] = nullptr;
    EXPECT_TRUE(DrawSectors().empty());
    helpers->meshes[kHelperMeshCube3] = cube;
    ExpectOpaqueAgain(kHelperMaterialGreenFlat);
    ExpectOpaqueAgain(kHelperMaterialCyanFlat);
}

TEST_F(RendererHelpersSectorsTest, GridGreyStandsOutFromTheBackground)
{
    const struct
    {
        const char *what;
        u32 background;
        // The expected level is v x 255 with the fraction cut off: 0.65 gives 165 and 0.5027 gives
        // 128. White and middle grey both give 76, the result for 0.3, so low values of v stop
        // there.
        u32 grey;
    } cases[] = {
        {"black: v = 0.65", 0x000000FFu, 165},
        {"white: v = -0.35", 0xFFFFFFFFu, 76},
        {"luminance 0.5: v = 0.15", 0x808080FFu, 76},
        // L = 0.587 x 0x40 / 255 = 0.1473, v = 0.5027.
        {"dark green", 0x004000FFu, 128},
        // The alpha byte plays no part.
        {"black, transparent", 0x00000000u, 165},
    };
    state->SetGridSpacing(2.5f);
    state->SetGridSize(12);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        scene->backgroundColor = c.background;
        const std::vector<RecordedCall> grids = DrawGrid();
        ASSERT_EQ(grids.size(), 1u);
        // Puts the level in red, green and blue and leaves the low byte free for the alpha: 165 is
        // 0xA5, so the first colour for black is 0xA5A5A54C.
        const u32 grey = c.grey << 24 | c.grey << 16 | c.grey << 8;
        // The first colour is for the minor lines and the second, more opaque, for the major ones.
        EXPECT_EQ(grids[0].colors[0], grey | 0x4Cu);
        EXPECT_EQ(grids[0].colors[1], grey | 0xB2u);
        EXPECT_EQ(grids[0].values[0], 2.5f);
        EXPECT_EQ(grids[0].values[1], 12.0f);
        EXPECT_EQ(grids[0].values[2], 0.0f) << "kEditorGridOption clear";
    }
    state->AddDisplayFlags(kEditorGridOption);
    EXPECT_EQ(DrawGrid()[0].values[2], 1.0f);
    // The largest size stays a size rather than turning negative.
    state->SetGridSize(0xFFFFFFFFu);
    // Taken as a signed number, 0xFFFFFFFF would be -1; the pass is expected to stop at the
    // largest positive one.
    EXPECT_EQ(DrawGrid()[0].values[1], f32(0x7FFFFFFF));
}

TEST_F(RendererHelpersSectorsTest, GridIsDrawnUntexturedUnlitAtTheOrigin)
{
    // Leave state behind that the grid must not draw with.
    device->SetMaterial(helpers->materials[kHelperMaterialRedShaded]);
    // Leaves a vertex and an index buffer bound, which the grid's recorded call must no longer
    // show.
    ASSERT_TRUE(helpers->BindSubset(helpers->meshes[kHelperMeshSphere], 0));
    Matrix44 moved;
    moved.SetIdentity();
    moved.m[12] = 5.0f;
    device->SetModelMatrix(moved, nullptr);
    device->SetDepthState(false, false);
    device->fogEnabled = 1;
    ASSERT_EQ(DrawGrid().size(), 1u);
    // The run just made is still in the recorder, so the same call can be read again in full.
    const RecordedCall grid = recorder->Of(kGFXCallDrawGrid)[0];
    EXPECT_EQ(grid.material, nullptr);
    EXPECT_EQ(grid.vertexBuffer, nullptr);
    EXPECT_EQ(grid.indexBuffer, nullptr);
    // The model matrix left behind moved things by 5 along x; the grid goes back to the origin.
    EXPECT_EQ(grid.model.m[12], 0.0f);
    EXPECT_TRUE(grid.depthTest);
    EXPECT_TRUE(grid.depthWrite);
    EXPECT_EQ(device->fogEnabled, 0);

    state->RemoveDisplayFlags(kEditorShowGrid);
    EXPECT_TRUE(DrawGrid().empty());
    EXPECT_TRUE(recorder->calls.empty());
    scene->SetEditorState(nullptr);
    // The flag is set again so that the missing editor state alone keeps the grid away.
    state->AddDisplayFlags(kEditorShowGrid);
    EXPECT_TRUE(DrawGrid().empty());
    helpers->DrawGrid(nullptr);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(RendererHelpersGridViewTest, ViewPassDrawsTheGridBeforeTheTerrainAndObjectPasses)
{
    PlaceShape({0.0f, 0.0f, 0.0f});
    Render(editor);
    ASSERT_EQ(recorder->Count(kGFXCallDrawGrid), 1u);
    const size_t grid = IndexOf(kGFXCallDrawGrid);
    // A pass that was not announced leaves the largest value, and the comparisons below would then
    // pass without proving anything.
    ASSERT_NE(terrainAt, ~size_t(0));
    ASSERT_NE(opaqueAt, ~size_t(0));
    EXPECT_LT(grid, terrainAt);
    // Equal is allowed, since a terrain pass that records no call leaves both marks at the same
    // index.
    EXPECT_LE(terrainAt, opaqueAt);
    // The shape is drawn after the grid, by the object passes.
    bool shapeAfter = false;
    for (size_t i = opaqueAt; i < recorder->calls.size(); ++i)
        shapeAfter = shapeAfter || recorder->calls[i].kind == kGFXCallDrawGeometry;
    EXPECT_TRUE(shapeAfter);
    for (size_t i = 0; i < grid; ++i)
        EXPECT_NE(recorder->calls[i].kind, kGFXCallDrawGeometry) << "nothing of the scene under the grid";
}

TEST_F(RendererHelpersGridViewTest, OnlyAMainViewOfAnEditingKernelWithTheGridFlagDrawsIt)
{
    PlaceShape({0.0f, 0.0f, 0.0f});
    // Only the grid is switched on, as sector boxes would add draws of their own to the count
    // compared below.
    state->SetDisplayFlags(kEditorShowGrid);
    Render(editor);
    const size_t editingDraws = recorder->DrawCount();
    scene->SetEditorState(nullptr);
    Render(editor);
    scene->SetEditorState(state);
    EXPECT_EQ(editingDraws, recorder->DrawCount() + 1) << "the grid is the only difference";

    const struct
    {
        const char *what;
        u32 clientFlag;
        u32 viewMode;
        u32 flags;
        // True renders with the plain renderer instead of the editor's.
        bool kernelRenderer;
        bool grid;
    } cases[] = {
        {"editing", 0, Renderer::kEditorViewNormal, kEditorShowGrid, false, true},
        {"wireframe view", 0, Renderer::kEditorViewWireframe, kEditorShowGrid, false, true},
        {"grid flag clear", 0, Renderer::kEditorViewNormal, kEditorShowSectors, false, false},
        {"helpers hidden", 0, Renderer::kEditorViewNoHelpers, kEditorShowGrid, false, false},
        {"the player's client flag", 1, Renderer::kEditorViewNormal, kEditorShowGrid, false, false},
        {"a renderer without the block", 0, Renderer::kEditorViewNormal, kEditorShowGrid, true, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        FileContext::Get().clientFlag = c.clientFlag;
        editor->SetEditorViewMode(c.viewMode);
        state->SetDisplayFlags(c.flags);
        // The flag, view mode and display flags are all set anew for each row, so the order of the
        // rows does not matter.
        Render(c.kernelRenderer ? renderer : editor);
        EXPECT_EQ(recorder->Count(kGFXCallDrawGrid), c.grid ? 1u : 0u);
    }
}

TEST_F(RendererHelpersGridViewTest, ThePlayersFrameIsUnchangedByAnEditingState)
{
    PlaceShape({0.0f, 0.0f, 0.0f});
    FileContext::Get().clientFlag = 1;
    // The first frame has no editor state and serves as the measure for the second.
    scene->SetEditorState(nullptr);
    Render(editor);
    std::vector<u32> plain;
    for (const RecordedCall &call : recorder->calls)
        plain.push_back(call.kind);
    scene->SetEditorState(state);
    // Every display flag is set, so an editor pass that failed to heed the client flag would add
    // calls.
    state->SetDisplayFlags(0xFFFFFFFFu);
    Render(editor);
    std::vector<u32> withState;
    for (const RecordedCall &call : recorder->calls)
        withState.push_back(call.kind);
    // Compares which calls were made and in what order, not their arguments.
    EXPECT_EQ(withState, plain);
}

TEST_F(RendererHelpersGridPixelsTest, GridLinesShowGreyWhereTheyLieOnTheGround)
{
    // Nothing in the way: only the grid on black.
    scene->backgroundColor = 0x000000FFu;
    // The camera 10 above the origin, looking down with -Z towards -Y.
    Quaternion down;
    down.SetFromAxisAngle({1.0f, 0.0f, 0.0f}, 1.5707963f);
    camera->transform.SetTranslation({0.0f, 10.0f, 0.0f}, Transform::kParentSpace);
    camera->transform.SetRotation(down, Transform::kParentSpace);
    camera->UpdateTransforms(true);
    const Vector3 z = camera->transform.GetGlobalZAxis();
    // The view looks along -Z, so a Z axis that points up confirms that the camera looks straight
    // down, whichever way the rotation turns.
    ASSERT_NEAR(z.y, 1.0f, 1e-5f);
    state->SetGridSpacing(1.0f);
    state->SetGridSize(3);
    state->SetDisplayFlags(kEditorShowGrid);
    Render(editor);
    ASSERT_EQ(recorder->Count(kGFXCallDrawGrid), 1u);

    // Minor lines: grey 165 at alpha 0x4C over black; the axes through the origin take the
    // major alpha 0xB2.
    const u8 minor = u8(165 * 0x4C / 255), major = u8(165 * 0xB2 / 255);
    const struct
    {
        const char *what;
        // Halfway between two crossings, so that the search of the neighbouring pixels, which
        // keeps the brightest, does not pick up a crossing line.
        Vector3 at;
        // Three steps either way leave room for rounding. The ranges 46 to 52 and 112 to 118 stay
        // apart, so a minor line cannot pass for an axis.
        u8 low, high;
    } points[] = {
        {"x = 1 line", {1.0f, 0.0f, 0.5f}, u8(minor - 3), u8(minor + 3)},
        {"x = -2 line", {-2.0f, 0.0f, -1.5f}, u8(minor - 3), u8(minor + 3)},
        {"z = 3 line", {2.5f, 0.0f, 3.0f}, u8(minor - 3), u8(minor + 3)},
        {"x axis", {2.5f, 0.0f, 0.0f}, u8(major - 3), u8(major + 3)},
        {"z axis", {0.0f, 0.0f, -2.5f}, u8(major - 3), u8(major + 3)},
    };
    for (const auto &p : points)
    {
        SCOPED_TRACE(p.what);
        u32 x = 0, y = 0;
        PixelOf(p.at, x, y);
        // Checked before any pixel is read, because a point out of view would give an index
        // outside the frame.
        ASSERT_LT(x, kSize);
        ASSERT_LT(y, kSize);
        const u8 red = RedNear(x, y);
        EXPECT_GE(red, p.low);
        EXPECT_LE(red, p.high);
    }
    // Between the lines, and beyond the grid's reach of 3, the background stays black.
    const Vector3 clear[] = {{0.5f, 0.0f, 0.5f}, {-1.5f, 0.0f, 2.5f}, {3.5f, 0.0f, 3.5f}};
    for (const Vector3 &at : clear)
    {
        u32 x = 0, y = 0;
        PixelOf(at, x, y);
        ASSERT_LT(x, kSize);
        ASSERT_LT(y, kSize);
        // Reads the one pixel alone and wants it exactly black, as the neighbours might belong to
        // a line.
        EXPECT_EQ(Pixel(x, y), (std::vector<u8>{0, 0, 0, 255})) << at.x << ", " << at.z;
    }
}

// The sector and grid passes under their names and with their arguments, checked when the tests
// are built.
namespace RendererHelpersSectorsOperations
{
using H = RendererHelpers;
QEL_EXPECT_OPERATION(&H::DrawSectors, void (H::*)(Scene *));
QEL_EXPECT_OPERATION(&H::DrawGrid, void (H::*)(Scene *));
} // namespace RendererHelpersSectorsOperations
