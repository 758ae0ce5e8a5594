// SceneEditorState: mesh split: the two new meshes, the order and content of their
// vertices, indexed subsets, and the refusals that create nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"

namespace
{
// Splits the edited subset of a shape's mesh and checks which triangles land in the selected mesh
// and which in the rest, in what order and with which vertex data. A test starts an edit, fills
// the selection by toggling or by writing the list directly, then splits and compares vertices by
// their x, which names the source vertex. The selection must be filled after the edit starts,
// because a newly edited object empties it. Meshes that come out of a split belong to the test and
// wait in one list until they are released, at the latest in teardown. Refusals are checked by
// what stays unchanged: the outputs, the mesh count and the source's buffers.
class SceneEditorStateMeshSplitTest : public SceneEditorStateFixture
{
  protected:
    // The meshes go before the base fixture's own teardown, while what that fixture set up is
    // still there.
    void TearDown() override
    {
        ReleaseMade();
        SceneEditorStateFixture::TearDown();
    }
    void ReleaseMade()
    {
        for (GFXMesh *mesh : made)
            mesh->Release();
        // Emptying the list lets a test release early: the call in teardown then finds nothing to
        // release a second time.
        made.clear();
    }
    // Starts editing the shape on one of its subsets.
    void Edit(Object *shape, s32 subset = 0)
    {
        state->pickedSubset = subset;
        state->SetMeshEditObject(shape);
        ASSERT_EQ(state->GetMeshEditObject(), shape);
    }
    // Needs an edited object, since it is dereferenced unchecked; the refusal cases call it only
    // when they have one.
    GFXMesh *EditedMesh() const
    {
        const ObjectShapeAttributes *shape = static_cast<const ObjectShapeAttributes *>(
            state->meshEditObject->GetAttribute(Object::kKindShape));
        return shape->GetMesh();
    }
    // Splits under the names "Rest" and "Selected"; the meshes made are released at the end.
    bool Split(GFXMesh *&rest, GFXMesh *&selected)
    {
        // Both start as null, so after a refusal the loop below has nothing to collect and the
        // caller sees null rather than a stale pointer.
        rest = selected = nullptr;
        const bool split = state->SplitMesh(&rest, &selected, String("Rest"), String("Selected"));
        for (GFXMesh *mesh : {rest, selected})
        {
            if (mesh)
                made.push_back(mesh);
        }
        return split;
    }
    // The lookup adds no reference to release: the first test looks each mesh up and then still
    // expects a count of 1.
    GFXMesh *Registered(const char *name) const
    {
        return static_cast<GFXMesh *>(
            ResourceContext::Get().factory->FindResource(kResourceMesh, String(name)));
    }
    // The x of every vertex of the subset, which the fixture's meshes make the number of
    // the source vertex.
    static std::vector<f32> Xs(const GFXMesh *mesh, u32 subset = 0)
    {
        // Stepping by stride and component offset makes this work for any vertex layout. A subset
        // without a vertex buffer gives an empty list.
        std::vector<f32> xs;
        const GFXVertexBuffer *vertices = mesh->GetSubset(subset)->GetVertexBuffer();
        for (u32 i = 0; vertices && i < vertices->GetVertexCount(); ++i)
        {
            f32 x;
            std::memcpy(&x,
                        vertices->GetData() + i * vertices->GetStride() +
                            vertices->GetComponentOffset(kGFXVertexPosition),
                        sizeof(x));
            xs.push_back(x);
        }
        return xs;
    }
    // The xs of the triangles, in order, for a mesh of the fixture's vertices.
    static std::vector<f32> TriangleXs(const std::vector<u32> &triangles)
    {
        std::vector<f32> xs;
        // Holds for meshes without indices, where triangle t owns vertices 3t to 3t + 2: triangle
        // 5 gives 15, 16, 17.
        for (u32 t : triangles)
            for (u32 c = 0; c < 3; ++c)
                xs.push_back(f32(3 * t + c));
        return xs;
    }
    static std::vector<u32> Sequence(u32 count)
    {
        std::vector<u32> out;
        for (u32 i = 0; i < count; ++i)
            out.push_back(i);
        return out;
    }
    static std::vector<u32> IndicesOf(const GFXMeshSubset *subset)
    {
        std::vector<u32> out;
        GFXIndexBuffer *indices = subset->GetIndexBuffer();
        // A missing index buffer or a failed lock gives an empty list, which cannot equal a
        // sequence of one or more indices. The return comes before any lock is held, so the unlock
        // below stays paired.
        if (!indices || !indices->Lock(kGFXLockRead, 0, 0, 0))
            return out;
        for (u32 i = 0; i < indices->GetIndexCount(); ++i)
        {
            u32 v = 0;
            indices->ReadLockedIndex(i, v);
            out.push_back(v);
        }
        indices->Unlock();
        return out;
    }

    // Holds one reference for each mesh a split handed out.
    std::vector<GFXMesh *> made;
};
} // namespace

TEST_F(SceneEditorStateMeshSplitTest, TwelveTrianglesWithZeroAndFiveSelected)
{
    // 36 vertices without indices make 12 triangles, numbered 0 to 11.
    Edit(ShapeWith(NewMesh(36)));
    state->ToggleTriangleSelection(0, 0);
    state->ToggleTriangleSelection(0, 5);
    GFXMesh *rest, *selected;
    ASSERT_TRUE(Split(rest, selected));
    ASSERT_NE(rest, nullptr);
    ASSERT_NE(selected, nullptr);

    EXPECT_EQ(Xs(selected), TriangleXs({0, 5}));
    EXPECT_EQ(Xs(rest), TriangleXs({1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
    for (GFXMesh *mesh : {rest, selected})
    {
        // Registered under its name, held by the caller alone, and rebuilt: one subset
        // of the source's format, with the sequential indices, bounds and a partition.
        EXPECT_EQ(Registered(mesh == rest ? "Rest" : "Selected"), mesh);
        EXPECT_EQ(mesh->GetRefCount(), 1u);
        ASSERT_EQ(mesh->GetSubsetCount(), 1u);
        const GFXMeshSubset *subset = mesh->GetSubset(0);
        EXPECT_EQ(subset->GetVertexBuffer()->GetFormat(), kGFXVertexFormatPositionNormalTex);
        EXPECT_EQ(subset->GetVertexBuffer()->GetUsage(), kGFXBufferStatic);
        EXPECT_EQ(IndicesOf(subset), Sequence(subset->GetVertexBuffer()->GetVertexCount()));
        EXPECT_NE(subset->GetSpatialPartition(), nullptr);
        EXPECT_TRUE(mesh->IsModified());
    }
    // Vertices keep their texture pairs; selected vertex 3 is source vertex 15.
    f32 uv[2];
    const GFXVertexBuffer *vertices = selected->GetSubset(0)->GetVertexBuffer();
    std::memcpy(uv,
                vertices->GetData() + 3 * vertices->GetStride() +
                    vertices->GetComponentOffset(kGFXVertexTexCoord0),
                sizeof(uv));
    EXPECT_EQ(uv[0], 15.0f);
    EXPECT_EQ(uv[1], -15.0f);
    // The highest selected source vertex is 17, the last corner of triangle 5, and its position is
    // 17, 2 * 17, 3 * 17.
    EXPECT_EQ(selected->GetBoundingBox().max, (Vector3{17.0f, 34.0f, 51.0f}));

    // The edited mesh keeps its triangles, now indexed.
    EXPECT_EQ(Xs(EditedMesh()), TriangleXs(Sequence(12)));
    EXPECT_EQ(IndicesOf(EditedMesh()->GetSubset(0)), Sequence(36));
}

TEST_F(SceneEditorStateMeshSplitTest, TheSelectionIsReadAsASetOfTheSubsetsTriangles)
{
    // 12 is the first number past the last triangle, 11. For 0xFFFFFFFF a 32-bit bound such as 3 *
    // (t + 1) would wrap to 0 and seem to be in range.
    const struct
    {
        const char *what;
        std::vector<u32> selection;
        std::vector<u32> selected;
    } cases[] = {
        {"the source's order, not the selection's", {7, 2}, {2, 7}},
        {"a repeated number counts once", {3, 3, 1, 3}, {1, 3}},
        {"numbers beyond the subset are passed over", {4, 12, 0xFFFFFFFFu}, {4}},
        {"the last triangle", {11}, {11}},
    };
    for (const auto &c : cases)
    {
        // A new mesh for each case, because a split rewrites the edited subset with indices.
        Edit(ShapeWith(NewMesh(36)));
        // Written straight into the list, since toggling would take a repeated number out again
        // and refuse one beyond the buffers.
        for (u32 t : c.selection)
            state->selectedTriangles.Add(t);
        GFXMesh *rest, *selected;
        ASSERT_TRUE(Split(rest, selected)) << c.what;
        EXPECT_EQ(Xs(selected), TriangleXs(c.selected)) << c.what;
        // The expected rest is the complement in ascending order: with 2 and 7 selected it is 0,
        // 1, 3 to 6 and 8 to 11.
        std::vector<u32> others;
        for (u32 t = 0; t < 12; ++t)
        {
            bool chosen = false;
            for (u32 s : c.selected)
                chosen = chosen || s == t;
            if (!chosen)
                others.push_back(t);
        }
        EXPECT_EQ(Xs(rest), TriangleXs(others)) << c.what;
        // The names are taken by this case's meshes: the next case's are new ones.
        ReleaseMade();
        state->SetMeshEditObject(nullptr);
    }
}

TEST_F(SceneEditorStateMeshSplitTest, EveryTriangleSelectedLeavesTheRestEmpty)
{
    // Vertices past the last whole triangle belong to none.
    Edit(ShapeWith(NewMesh(8)));
    // Toggled in descending order, yet the result is expected in the source's order. The 8
    // vertices make two triangles, so vertices 6 and 7 appear in neither new mesh.
    state->ToggleTriangleSelection(0, 1);
    state->ToggleTriangleSelection(0, 0);
    GFXMesh *rest, *selected;
    ASSERT_TRUE(Split(rest, selected));
    EXPECT_EQ(Xs(selected), TriangleXs({0, 1}));
    ASSERT_EQ(rest->GetSubsetCount(), 1u);
    // The split still succeeds with nothing left over: the rest mesh is registered and has its one
    // subset, but that subset has no buffers.
    EXPECT_EQ(rest->GetSubset(0)->GetVertexBuffer(), nullptr);
    EXPECT_EQ(rest->GetSubset(0)->GetIndexBuffer(), nullptr);
    EXPECT_EQ(Registered("Rest"), rest);
    // A mesh without vertices must be finished without trying to lock its vertices, which would
    // log this message.
    EXPECT_FALSE(log.Logged(kLogRendering, "Locking an empty vertex buffer"));
}

TEST_F(SceneEditorStateMeshSplitTest, AnIndexedSubsetIsExpandedFirst)
{
    // Triangle 0 is vertices 3, 4, 5; triangle 2 repeats vertices 5, 0 and 3.
    Edit(ShapeWith(NewMesh(6, {3, 4, 5, 0, 1, 2, 5, 0, 3})));
    state->ToggleTriangleSelection(0, 0);
    GFXMesh *rest, *selected;
    ASSERT_TRUE(Split(rest, selected));
    EXPECT_EQ(Xs(selected), (std::vector<f32>{3, 4, 5}));
    // Shared vertices are repeated, not shared: 0 appears twice here, and 3 and 5 are in both new
    // meshes.
    EXPECT_EQ(Xs(rest), (std::vector<f32>{0, 1, 2, 5, 0, 3}));
    // The edited subset draws the same triangles, one vertex per corner.
    EXPECT_EQ(Xs(EditedMesh()), (std::vector<f32>{3, 4, 5, 0, 1, 2, 5, 0, 3}));
    EXPECT_EQ(IndicesOf(EditedMesh()->GetSubset(0)), Sequence(9));
}

TEST_F(SceneEditorStateMeshSplitTest, TheEditedSubsetsOwnFormatIsCopiedComponentByComponent)
{
    // Subset 0 has layout 1; the edited subset 1 has layout 14, whose colour, weights and
    // joint indices are not copied.
    GFXMesh *mesh = NewMesh(3);
    GFXVertexBuffer *wide = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(14, kGFXBufferStatic, 0, 6, &wide));
    ASSERT_EQ(wide->GetStride(), 60u);
    // The bytes run from 1 to 251 and are never 0, so a copied byte differs from one left at zero.
    // The period is no multiple of the stride, so vertices differ too: vertex 3 starts with 181,
    // vertex 4 with 241, vertex 5 with 50.
    for (u32 i = 0; i < 6u * 60u; ++i)
        wide->GetData()[i] = u8(1 + i % 251);
    mesh->AddSubset()->SetVertexBuffer(wide);
    Edit(ShapeWith(mesh), 1);
    state->selectedTriangles.Add(1);
    GFXMesh *rest, *selected;
    ASSERT_TRUE(Split(rest, selected));

    const GFXVertexBuffer *out = selected->GetSubset(0)->GetVertexBuffer();
    ASSERT_EQ(out->GetFormat(), 14u);
    ASSERT_EQ(out->GetVertexCount(), 3u);
    // The sizes add up to the stride of 60, 48 bytes copied and 12 not, so the table accounts for
    // every byte of a vertex.
    const struct
    {
        GFXVertexComponent component;
        u32 size;
        bool copied;
    } components[] = {{kGFXVertexPosition, 12, true}, {kGFXVertexNormal, 12, true},
                      {kGFXVertexTexCoord0, 8, true}, {kGFXVertexTexCoord1, 8, true},
                      {kGFXVertexTexCoord2, 8, true}, {kGFXVertexColor, 4, false},
                      {kGFXVertexWeights, 4, false},  {kGFXVertexIndices, 4, false}};
    for (u32 v = 0; v < 3; ++v)
    {
        for (const auto &c : components)
        {
            const u8 *to = out->GetData() + v * 60 + out->GetComponentOffset(c.component);
            // Selected triangle 1 is source vertices 3 to 5, hence the offset of 3.
            const u8 *from = wide->GetData() + (3 + v) * 60 + wide->GetComponentOffset(c.component);
            const std::vector<u8> got(to, to + c.size);
            EXPECT_EQ(got, c.copied ? std::vector<u8>(from, from + c.size) : std::vector<u8>(c.size, 0))
                << "vertex " << v << ", component " << u32(c.component);
        }
    }
    EXPECT_EQ(rest->GetSubset(0)->GetVertexBuffer()->GetFormat(), 14u);
    // This reference from the creation is kept until here because the comparison reads the source
    // bytes after the split.
    wide->Release();
}

TEST_F(SceneEditorStateMeshSplitTest, RefusalsCreateNothing)
{
    Object *plain = ShapeWith(NewMesh(9));
    // Triangle 0 is valid by itself; index 9 belongs to triangle 1, yet it makes the split of
    // triangle 0 fail as well.
    Object *badIndices = ShapeWith(NewMesh(6, {0, 1, 2, 3, 4, 9}));
    const struct
    {
        const char *what;
        Object *edited;
        std::vector<u32> selection;
        s32 subset;
        bool nullRest;
        bool nullSelected;
        const char *restName;
        const char *selectedName;
    } cases[] = {
        {"an empty selection", plain, {}, 0, false, false, "Rest", "Selected"},
        {"no mesh edit object", nullptr, {0}, 0, false, false, "Rest", "Selected"},
        {"a null rest output", plain, {0}, 0, true, false, "Rest", "Selected"},
        {"a null selected output", plain, {0}, 0, false, true, "Rest", "Selected"},
        {"no picked subset", plain, {0}, -1, false, false, "Rest", "Selected"},
        {"a subset the mesh lacks", plain, {0}, 1, false, false, "Rest", "Selected"},
        {"only numbers beyond the subset", plain, {3, 40}, 0, false, false, "Rest", "Selected"},
        {"indices beyond the vertices", badIndices, {0}, 0, false, false, "Rest", "Selected"},
        {"a rest mesh without a name", plain, {0}, 0, false, false, "", "Selected"},
        {"a selected mesh without a name", plain, {0}, 0, false, false, "Rest", ""},
    };
    ResourceFactory *factory = ResourceContext::Get().factory;
    // Counted once both source meshes exist, so a higher count later can only come from a split
    // that was to be refused.
    const u32 meshes = factory->GetResourceCount(kResourceMesh);
    for (const auto &c : cases)
    {
        state->SetMeshEditObject(nullptr);
        if (c.edited)
            Edit(c.edited);
        // Set after the edit has started on subset 0, so that -1 and 1 are met by the split
        // itself.
        state->pickedSubset = c.subset;
        state->selectedTriangles.Clear(false);
        for (u32 t : c.selection)
            state->selectedTriangles.Add(t);
        // The buffers are remembered by address, so a refusal that replaced them shows even if the
        // contents were equal.
        const GFXMesh *edited = c.edited ? EditedMesh() : nullptr;
        const GFXVertexBuffer *vertices = edited ? edited->GetSubset(0)->GetVertexBuffer() : nullptr;
        const GFXIndexBuffer *indices = edited ? edited->GetSubset(0)->GetIndexBuffer() : nullptr;

        GFXMesh *rest = nullptr, *selected = nullptr;
        EXPECT_FALSE(state->SplitMesh(c.nullRest ? nullptr : &rest, c.nullSelected ? nullptr : &selected,
                                      String(c.restName), String(c.selectedName)))
            << c.what;
        EXPECT_EQ(rest, nullptr) << c.what;
        EXPECT_EQ(selected, nullptr) << c.what;
        EXPECT_EQ(factory->GetResourceCount(kResourceMesh), meshes) << c.what;
        // Only one name is looked up; a leftover mesh under the other would raise the count above.
        EXPECT_EQ(Registered("Rest"), nullptr) << c.what;
        if (edited)
        {
            EXPECT_EQ(edited->GetSubset(0)->GetVertexBuffer(), vertices) << c.what;
            EXPECT_EQ(edited->GetSubset(0)->GetIndexBuffer(), indices) << c.what;
            EXPECT_EQ(vertices->GetLockPointer(), nullptr) << c.what << ": the source is unlocked";
        }
    }
    // A failure after the subset was expanded leaves it indexed again, with its triangles.
    state->SetMeshEditObject(nullptr);
    // Unlike the unindexed source in the table, this one has its buffers replaced before the empty
    // name is refused. The corners 5, 4, 3, 2, 1, 0 become six vertices in that order, with
    // indices 0 to 5.
    Edit(ShapeWith(NewMesh(6, {5, 4, 3, 2, 1, 0})));
    state->selectedTriangles.Add(1);
    GFXMesh *rest = nullptr, *selected = nullptr;
    EXPECT_FALSE(state->SplitMesh(&rest, &selected, String("Rest"), String("")));
    EXPECT_EQ(Xs(EditedMesh()), (std::vector<f32>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(IndicesOf(EditedMesh()->GetSubset(0)), Sequence(6));
}

// The operations under their names and with their arguments, checked when the tests are built.
QEL_EXPECT_OPERATION(&SceneEditorState::SplitMesh,
                     bool (SceneEditorState::*)(GFXMesh **, GFXMesh **, const String &, const String &));
QEL_EXPECT_OPERATION(&GFXMesh::RebuildSubsets, void (GFXMesh::*)());
