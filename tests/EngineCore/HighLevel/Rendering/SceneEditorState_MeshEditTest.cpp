// SceneEditorState: the mesh edit's working copy, its overlay mesh and the triangle toggle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"

namespace
{
class SceneEditorStateMeshEditTest : public SceneEditorStateFixture
{
  protected:
    // Starts editing the shape, with its subset 0 picked.
    void Edit(Object *shape, s32 subset = 0)
    {
        state->pickedSubset = subset;
        state->SetMeshEditObject(shape);
        ASSERT_EQ(state->GetMeshEditObject(), shape);
        ASSERT_NE(Overlay(), nullptr);
    }
    GFXMesh *OverlayMesh() const
    {
        Object *copy = state->meshEditCopy;
        ObjectShapeAttributes *shape =
            copy ? static_cast<ObjectShapeAttributes *>(copy->GetAttribute(Object::kKindShape)) : nullptr;
        return shape ? shape->GetMesh() : nullptr;
    }
    GFXVertexBuffer *Overlay() const
    {
        GFXMesh *mesh = OverlayMesh();
        return mesh && mesh->GetSubsetCount() ? mesh->GetSubset(0)->GetVertexBuffer() : nullptr;
    }
    // The x of the overlay's vertices in use, which name the source vertices they copy.
    std::vector<f32> OverlayXs() const
    {
        std::vector<f32> xs;
        GFXVertexBuffer *overlay = Overlay();
        const s8 at = overlay->GetComponentOffset(kGFXVertexPosition);
        for (u32 i = 0; i < overlay->GetUsedCount(); ++i)
        {
            f32 x;
            std::memcpy(&x, overlay->GetData() + i * overlay->GetStride() + at, sizeof(x));
            xs.push_back(x);
        }
        return xs;
    }
    std::vector<u32> Triangles() const
    {
        std::vector<u32> out;
        for (u32 i = 0; i < state->GetSelectedTriangleCount(); ++i)
            out.push_back(state->GetSelectedTriangle(i));
        return out;
    }
};
} // namespace

TEST_F(SceneEditorStateMeshEditTest, TheOverlayIsATemporaryMeshHeldOnlyByTheCopy)
{
    Object *shape = ShapeWith(NewMesh(9));
    state->selectedTriangles.Add(1);
    // Neither a non-shape object nor the edited one changes anything.
    state->SetMeshEditObject(Visible(0));
    EXPECT_EQ(state->GetMeshEditObject(), nullptr);
    EXPECT_EQ(state->GetSelectedTriangleCount(), 1u);

    Edit(shape);
    EXPECT_EQ(state->GetSelectedTriangleCount(), 0u);
    Object *copy = state->meshEditCopy;
    EXPECT_NE(copy, shape);
    EXPECT_EQ(copy->GetScene(), nullptr);
    GFXMesh *overlay = OverlayMesh();
    EXPECT_EQ(overlay->GetRefCount(), 1u);
    EXPECT_EQ(overlay->GetSubsetCount(), 1u);
    EXPECT_EQ(overlay->GetSubset(0)->GetIndexBuffer(), nullptr);
    EXPECT_EQ(Overlay()->GetVertexCount(), 9u);
    EXPECT_EQ(Overlay()->GetUsedCount(), 0u);
    EXPECT_EQ(Overlay()->GetFormat(), kGFXVertexFormatPositionNormalTex);
    EXPECT_EQ(Overlay()->GetUsage(), kGFXBufferDynamic);

    state->ToggleTriangleSelection(0, 2);
    state->SetMeshEditObject(shape);
    EXPECT_EQ(Triangles(), (std::vector<u32>{2}));
    EXPECT_EQ(OverlayMesh(), overlay);

    // Ending the edit keeps the copy; the next edit reuses it with a new, empty overlay.
    state->SetMeshEditObject(nullptr);
    EXPECT_EQ(state->GetSelectedTriangleCount(), 0u);
    EXPECT_EQ(state->meshEditCopy, copy);
    Object *other = ShapeWith(NewMesh(6));
    Edit(other);
    EXPECT_EQ(state->meshEditCopy, copy);
    EXPECT_EQ(Overlay()->GetVertexCount(), 6u);
    EXPECT_EQ(Overlay()->GetUsedCount(), 0u);
}

TEST_F(SceneEditorStateMeshEditTest, TogglingATriangleTwiceLeavesTheOverlayAsItWas)
{
    Edit(ShapeWith(NewMesh(9)));
    state->ToggleTriangleSelection(0, 0);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{0, 1, 2}));
    state->ToggleTriangleSelection(0, 2);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(Triangles(), (std::vector<u32>{0, 2}));
    state->ToggleTriangleSelection(0, 0);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{6, 7, 8}));
    EXPECT_EQ(Triangles(), (std::vector<u32>{2}));
    state->ToggleTriangleSelection(0, 0);
    state->ToggleTriangleSelection(0, 0);
    EXPECT_EQ(Overlay()->GetUsedCount(), 3u);
    EXPECT_EQ(Triangles(), (std::vector<u32>{2}));
    // The texture pair is copied with the position.
    f32 uv[2];
    std::memcpy(uv, Overlay()->GetData() + Overlay()->GetComponentOffset(kGFXVertexTexCoord0), sizeof(uv));
    EXPECT_EQ(uv[0], 6.0f);
    EXPECT_EQ(uv[1], -6.0f);

    // Another subset than the picked one, or no edited object, changes nothing.
    state->ToggleTriangleSelection(1, 1);
    state->pickedSubset = 1;
    state->ToggleTriangleSelection(1, 1);
    state->pickedSubset = 0;
    Object *edited = state->meshEditObject;
    state->meshEditObject = nullptr;
    state->ToggleTriangleSelection(0, 1);
    state->meshEditObject = edited;
    EXPECT_EQ(Overlay()->GetUsedCount(), 3u);
    EXPECT_EQ(Triangles(), (std::vector<u32>{2}));
}

TEST_F(SceneEditorStateMeshEditTest, IndexedCornersAndTrianglesOfTheSamePositions)
{
    Edit(ShapeWith(NewMesh(6, {5, 4, 3, 0, 1, 2, 5, 4, 3})));
    state->ToggleTriangleSelection(0, 0);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{5, 4, 3}));
    state->ToggleTriangleSelection(0, 1);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{5, 4, 3, 0, 1, 2}));
    // The overlay is full: a third triangle is refused without writing.
    state->ToggleTriangleSelection(0, 2);
    EXPECT_EQ(Triangles(), (std::vector<u32>{0, 1}));
    state->ToggleTriangleSelection(0, 1);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{5, 4, 3}));
    // Triangle 2 has triangle 0's corners: its removal takes the first matching triple,
    // the one copied from triangle 0, and the overlay looks the same either way.
    state->ToggleTriangleSelection(0, 2);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{5, 4, 3, 5, 4, 3}));
    state->ToggleTriangleSelection(0, 2);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{5, 4, 3}));
    EXPECT_EQ(Triangles(), (std::vector<u32>{0}));
    state->ToggleTriangleSelection(0, 0);
    EXPECT_EQ(Overlay()->GetUsedCount(), 0u);
    EXPECT_TRUE(Triangles().empty());
}

TEST_F(SceneEditorStateMeshEditTest, TrianglesBeyondTheBuffersAreRefused)
{
    // Triangle 1 names vertex 9 of a buffer of 6; triangle 3 has no indices.
    Edit(ShapeWith(NewMesh(6, {0, 1, 2, 3, 4, 9})));
    for (u32 triangle : {1u, 3u, 0x60000000u})
        state->ToggleTriangleSelection(0, triangle);
    EXPECT_EQ(Overlay()->GetUsedCount(), 0u);
    EXPECT_TRUE(Triangles().empty());
    // Without indices, triangle 2 of 6 vertices is beyond them.
    Edit(ShapeWith(NewMesh(6)));
    state->ToggleTriangleSelection(0, 2);
    EXPECT_EQ(Overlay()->GetUsedCount(), 0u);
}

TEST_F(SceneEditorStateMeshEditTest, ComponentsTheOverlayLacksAreNotWritten)
{
    // Subset 0 has positions, colours and one texture pair; subset 1 adds normals.
    GFXMesh *mesh = NewMesh(3);
    GFXMeshSubset *first = mesh->GetSubset(0);
    GFXVertexBuffer *narrow = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColorTex, kGFXBufferStatic, 0, 3, &narrow));
    GFXVertexBuffer *wide = first->GetVertexBuffer();
    wide->AddRef();
    first->SetVertexBuffer(narrow);
    narrow->Release();
    mesh->AddSubset()->SetVertexBuffer(wide);
    wide->Release();
    Edit(ShapeWith(mesh), 1);
    ASSERT_FALSE(Overlay()->HasComponent(kGFXVertexNormal));
    state->ToggleTriangleSelection(1, 0);
    EXPECT_EQ(OverlayXs(), (std::vector<f32>{0, 1, 2}));
    EXPECT_EQ(Triangles(), (std::vector<u32>{0}));
}
