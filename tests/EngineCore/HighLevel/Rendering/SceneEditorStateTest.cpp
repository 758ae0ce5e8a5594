// SceneEditorState: the record's values, its accessors with logic, the search text, the
// edit mode switch and the life cycle, played by an editing host in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/EditorBrush.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

namespace
{
using SceneEditorStateRecordTest = SceneEditorStateFixture;

// A brush that counts its destructions.
class EditorStateCountedBrush : public EditorBrush
{
  public:
    explicit EditorStateCountedBrush(int *counter) : destroyed(counter) {}
    ~EditorStateCountedBrush() override { ++*destroyed; }

  private:
    int *destroyed;
};

std::vector<std::string> EditorStateWords(const SceneEditorState &state)
{
    std::vector<std::string> words;
    for (u32 i = 0; i < state.GetSearchWordCount(); ++i)
        words.push_back(state.GetSearchWord(i).GetBuffer());
    return words;
}
} // namespace

TEST_F(SceneEditorStateRecordTest, ScenesReportNoEditingStateUntilAHostAttachesOne)
{
    Scene *other = WorldContext::Get().sceneFactory->GetScene(String("Other"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetEditorState(), nullptr);
    other->Release();
    EXPECT_EQ(scene->GetEditorState(), state);
}

TEST_F(SceneEditorStateRecordTest, ANewStateHasTheConstructorValues)
{
    SceneEditorState fresh;
    EXPECT_EQ(fresh.GetLayerCount(), 1);
    EXPECT_EQ(fresh.GetCurrentLayer(), 0);
    EXPECT_EQ(fresh.GetLayerColor(0), 0x575757FFu);
    EXPECT_EQ(fresh.GetDisplayFlags(), 0x2627FFu);
    EXPECT_EQ(fresh.GetGridSpacing(), 1.0f);
    EXPECT_EQ(fresh.GetGridSize(), 20u);
    EXPECT_EQ(fresh.GetBrushRadius(), 1.0f);
    EXPECT_EQ(fresh.GetBrushNormal(), (Vector3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(fresh.GetPickedSubset(), -1);
    EXPECT_EQ(fresh.GetPickedTriangle(), -1);
    EXPECT_EQ(fresh.GetPickedTerrainChunk(), -1);
    EXPECT_EQ(fresh.GetPickedElement(), -1);
    EXPECT_EQ(fresh.GetPickedValue(), 0u);
    EXPECT_EQ(fresh.GetEditMode(), 0u);
    EXPECT_EQ(fresh.GetScene(), nullptr);
    for (u32 axis = 1; axis <= 3; ++axis)
        EXPECT_FALSE(fresh.IsGizmoAxisEnabled(axis));
    // The preferences in their order.
    EXPECT_EQ(fresh.GetPreferenceFloatA(), 10.0f);
    EXPECT_EQ(fresh.GetPreferenceColor(), 0u);
    EXPECT_EQ(fresh.GetPreferenceFlagA(), 1);
    EXPECT_EQ(fresh.GetPreferenceFlagB(), 0);
    EXPECT_EQ(fresh.GetPreferenceCount(), 50);
    EXPECT_EQ(fresh.GetPreferenceFloatB(), 0.01f);
    EXPECT_EQ(fresh.GetPreferenceFloatC(), 0.5f);
    EXPECT_EQ(fresh.GetPreferenceFloatD(), 10.0f);
    EXPECT_EQ(fresh.GetPreferenceFlagC(), 0);
    EXPECT_EQ(fresh.GetPreferenceFlagD(), 1);
    EXPECT_EQ(fresh.GetPreferenceByteA(), 5);
    EXPECT_EQ(fresh.GetPreferenceByteB(), 1);
    EXPECT_EQ(fresh.GetPreferenceByteC(), 2);
    EXPECT_EQ(fresh.GetPreferenceFlagE(), 1);
    EXPECT_EQ(fresh.GetPreferenceByteD(), 3);
    EXPECT_EQ(fresh.GetPreferenceFlagF(), 0);
    EXPECT_EQ(fresh.GetPreferenceFloatE(), 0.01f);
    EXPECT_EQ(fresh.GetPreferenceFloatF(), 0.0f);
    EXPECT_EQ(fresh.GetPreferenceFloatG(), 10.0f);
    // Flag getters answer 0 or 1 whatever byte was stored.
    fresh.SetPreferenceFlagB(7);
    EXPECT_EQ(fresh.GetPreferenceFlagB(), 1);
}

TEST_F(SceneEditorStateRecordTest, ResetKeepsWhatItShouldAndReleasesEachHeldReferenceOnce)
{
    Object *a = Visible(Object::kAttributeShape);
    Object *b = Visible(0);
    u16 added;
    ASSERT_TRUE(state->AddLayer(added));
    ASSERT_TRUE(state->AddLayer(added));
    state->SetCurrentLayer(1);
    state->SetLayerName(1, String("kept"));
    state->SetObjectSelected(a, true);
    state->CopySelectionToClipboard();
    ASSERT_EQ(state->GetClipboard().count, 1u);
    Object *copy = state->GetClipboard().items[0];
    copy->AddRef();
    ASSERT_TRUE(state->DeleteObject(b));
    b->AddRef();
    const u32 bRefs = b->GetRefCount();
    int brushes = 0;
    state->SetBrushObject(QEL_NEW(EditorStateCountedBrush, kMemGeneral, &brushes));
    state->selectedNavigationNodes.Add(4);
    state->selectedTriangles.Add(9);
    state->SetTerrainChunkSelected(3, true, false);
    state->SetCurvePointSelected(5, true);
    state->SetGridSize(7);
    state->SetStatusText(String("busy"));
    state->SetPreferenceCount(9);
    state->SetSearchText(String("a b"));
    state->SetGizmoLocked(true);
    state->SetPickSubObjects(1);
    state->SetRectangleSelectState(1);
    state->pickedPoint = {1.0f, 2.0f, 3.0f};
    state->editMode = 5;

    state->Reset();

    EXPECT_EQ(state->GetLayerCount(), 1);
    EXPECT_EQ(state->GetCurrentLayer(), 0);
    EXPECT_STREQ(state->GetLayerName(0).GetBuffer(), "kept");
    EXPECT_EQ(state->GetDisplayFlags(), 0x2607FFu);
    EXPECT_EQ(state->GetEditMode(), 0u);
    EXPECT_EQ(state->GetSelectionCount(), 0u);
    EXPECT_EQ(Flags(a), 0u);
    EXPECT_EQ(state->GetSelectedTerrainChunkCount(), 0u);
    EXPECT_EQ(state->GetSelectedCurvePointCount(), 0u);
    EXPECT_EQ(state->GetSearchWordCount(), 0u);
    EXPECT_FALSE(state->IsGizmoLocked());
    EXPECT_EQ(state->GetPickSubObjects(), 0u);
    EXPECT_EQ(state->GetRectangleSelectState(), 0u);
    EXPECT_EQ(brushes, 1);
    EXPECT_EQ(state->GetBrushObject(), nullptr);
    // Each held reference went once.
    EXPECT_EQ(state->GetClipboard().count, 0u);
    EXPECT_EQ(copy->GetRefCount(), 1u);
    copy->Release();
    EXPECT_EQ(state->GetDeletedObjectCount(), 0u);
    EXPECT_EQ(b->GetRefCount(), bRefs - 1);
    b->Release();
    // What Reset leaves as it was.
    EXPECT_EQ(state->GetSelectedNavigationNodeCount(), 1u);
    EXPECT_EQ(state->GetSelectedTriangleCount(), 1u);
    EXPECT_EQ(state->GetPickedPoint(), (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(state->GetGridSize(), 7u);
    EXPECT_STREQ(state->GetStatusText().GetBuffer(), "busy");
    EXPECT_EQ(state->GetPreferenceCount(), 9);
}

TEST_F(SceneEditorStateRecordTest, TheMeshEditCopyShowsOnlyWhileAnObjectIsEdited)
{
    Object *shape = ShapeWith(NewMesh(6));
    state->SetMeshEditObject(shape);
    ASSERT_NE(state->GetMeshEditCopy(), nullptr);
    state->SetMeshEditObject(nullptr);
    EXPECT_NE(state->meshEditCopy, nullptr);
    EXPECT_EQ(state->GetMeshEditCopy(), nullptr);
}

TEST_F(SceneEditorStateRecordTest, APickSegmentMovesTheCurrentOneToPrevious)
{
    const Segment a = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    const Segment b = {{7.0f, 8.0f, 9.0f}, {10.0f, 11.0f, 12.0f}};
    state->SetPickSegment(a);
    state->SetPickSegment(b);
    EXPECT_EQ(state->GetPickSegment().start, b.start);
    EXPECT_EQ(state->GetPickSegment().end, b.end);
    EXPECT_EQ(state->GetPreviousPickSegment().start, a.start);
    EXPECT_EQ(state->GetPreviousPickSegment().end, a.end);
}

TEST_F(SceneEditorStateRecordTest, GizmoAxesFollowModeConstraintAndLock)
{
    struct Case
    {
        u32 mode;
        u8 constrained, axis, locked;
        // Which of X, Y, Z are enabled; every byte is set but scale Y.
        bool x, y, z;
    } cases[] = {
        {3, 1, 4, 0, true, false, true},   // the combined handle enables every enabled scale axis
        {3, 1, 1, 0, true, false, false},  // a constrained scale axis
        {1, 1, 4, 0, false, false, false}, // the combined handle is no move axis
        {1, 1, 2, 0, false, true, false},  // a constrained move axis
        {2, 0, 0, 0, true, true, true},    // unconstrained
        {3, 0, 0, 0, true, false, true},   // a disabled byte
        {3, 0, 0, 1, false, false, false}, // locked
        {0, 0, 0, 0, false, false, false}, // no gizmo
    };
    for (const Case &c : cases)
    {
        state->SetAllGizmoAxesEnabled(true);
        state->gizmoAxisEnabled[7] = 0;
        state->gizmoMode = c.mode;
        state->gizmoAxis = c.axis;
        c.constrained ? state->ConstrainGizmoAxis() : state->ReleaseGizmoAxis();
        state->SetGizmoLocked(c.locked != 0);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " axis " + std::to_string(c.axis));
        EXPECT_EQ(state->IsGizmoAxisEnabled(1), c.x);
        EXPECT_EQ(state->IsGizmoAxisEnabled(2), c.y);
        EXPECT_EQ(state->IsGizmoAxisEnabled(3), c.z);
        EXPECT_FALSE(state->IsGizmoAxisEnabled(4));
    }
}

TEST_F(SceneEditorStateRecordTest, SearchTextIsCutIntoItsWords)
{
    state->SetSearchText(String("  two  words "));
    EXPECT_EQ(EditorStateWords(*state), (std::vector<std::string>{"two", "words"}));
    EXPECT_STREQ(state->GetSearchText().GetBuffer(), "  two  words ");
    // The same text again changes nothing, even words taken out by hand.
    state->searchWords.RemoveAt(0);
    state->SetSearchText(String("  two  words "));
    EXPECT_EQ(EditorStateWords(*state), (std::vector<std::string>{"words"}));
    state->SetSearchText(String("single"));
    EXPECT_EQ(EditorStateWords(*state), (std::vector<std::string>{"single"}));
    state->SetSearchText(String(""));
    EXPECT_EQ(state->GetSearchWordCount(), 0u);
    EXPECT_TRUE(state->GetSearchText().IsEmpty());
}

TEST_F(SceneEditorStateRecordTest, EditModeSwitch)
{
    Object *dummy = Visible(0);
    Object *shape = ShapeWith(NewMesh(6));
    state->SetObjectSelected(dummy, true);
    state->SetObjectSelected(shape, true);
    state->selectedNavigationNodes.Add(2);

    // The current mode again does nothing, not even the clearing of the nodes.
    state->SetEditMode(0);
    EXPECT_EQ(state->GetSelectedNavigationNodeCount(), 1u);
    EXPECT_EQ(state->GetSelectionCount(), 2u);

    // Into mesh edit: the first selected shape is edited, the selection stays.
    state->SetEditMode(14);
    EXPECT_EQ(state->GetMeshEditObject(), shape);
    EXPECT_EQ(state->GetSelectionCount(), 2u);
    EXPECT_EQ(state->GetSelectedNavigationNodeCount(), 0u);

    // Out of it: the edit ends and the selection empties, the flags staying.
    state->SetEditMode(3);
    EXPECT_EQ(state->GetMeshEditObject(), nullptr);
    EXPECT_EQ(state->GetSelectionCount(), 0u);
    EXPECT_EQ(Flags(shape), (u32)ObjectEditorFlags::kObjectEditorSelected);
    EXPECT_EQ(state->GetEditMode(), 3u);
}

TEST_F(SceneEditorStateRecordTest, BrushQuadAndOutlinesWithoutData)
{
    const f32 center[2] = {1.0f, 2.0f}, size[2] = {4.0f, 4.0f};
    EXPECT_FALSE(state->BuildBrushQuad(center, size));
    ASSERT_TRUE(scene->CreateTerrain());
    EXPECT_TRUE(state->BuildBrushQuad(center, size));
    EXPECT_EQ(state->brushSamples.count, 4u);
    state->ClearBrushSamples();
    EXPECT_EQ(state->brushSamples.count, 0u);
    state->brushOutline.Add({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(state->GetBrushOutlineCount(), 1u);
    EXPECT_EQ(*state->GetBrushOutlinePoint(0), (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(state->GetBrushOutlinePoint(1), nullptr);
    EXPECT_EQ(state->GetBrushInnerOutlinePoint(0), nullptr);
}
