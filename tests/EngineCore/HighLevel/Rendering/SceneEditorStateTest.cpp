// SceneEditorState: the record's values, its accessors with logic, the search text, the
// edit mode switch and the life cycle, played by an editing host in process.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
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

namespace
{
// Names an operation through a pointer of its exact signature: a missing, renamed or
// re-typed operation fails the build.
template <typename Pointer> const char *EditorStateOperation(const char *name, Pointer)
{
    return name;
}
#define EDITOR_OP(name, ...) EditorStateOperation(#name, static_cast<__VA_ARGS__>(&SceneEditorState::name))
using S = SceneEditorState;
} // namespace

TEST(SceneEditorStateOperationsTest, EveryOperationStandsUnderItsNameAndArguments)
{
    const char *const operations[] = {
        // Record, life cycle and edit mode.
        EDITOR_OP(Reset, void(S::*)()),
        EDITOR_OP(SetEditMode, void(S::*)(u32)),
        EDITOR_OP(GetEditMode, u32(S::*)() const),
        EDITOR_OP(SetScene, void(S::*)(Scene *)),
        EDITOR_OP(SetFocusObject, void(S::*)(Object *)),
        EDITOR_OP(GetFocusObject, Object * (S::*)() const),
        EDITOR_OP(GetMeshEditObject, Object * (S::*)() const),
        EDITOR_OP(GetMeshEditCopy, Object * (S::*)() const),
        EDITOR_OP(SetPickSubObjects, void(S::*)(u32)),
        EDITOR_OP(GetPickSubObjects, u32(S::*)() const),
        EDITOR_OP(SetPickSegment, void(S::*)(const Segment &)),
        EDITOR_OP(GetPickSegment, const Segment &(S::*)() const),
        EDITOR_OP(GetPreviousPickSegment, const Segment &(S::*)() const),
        EDITOR_OP(GetPickedObject, Object * (S::*)() const),
        EDITOR_OP(GetPickedMaterial, GFXMaterial * (S::*)() const),
        EDITOR_OP(GetPickedValue, u32(S::*)() const),
        EDITOR_OP(GetPickedSubset, s32(S::*)() const),
        EDITOR_OP(GetPickedTriangle, s32(S::*)() const),
        EDITOR_OP(GetPickedTerrainChunk, s32(S::*)() const),
        EDITOR_OP(GetPickedElement, s32(S::*)() const),
        EDITOR_OP(GetPickedPoint, const Vector3 &(S::*)() const),
        EDITOR_OP(GetGizmoMode, u32(S::*)() const),
        EDITOR_OP(GetGizmoSpace, u32(S::*)() const),
        EDITOR_OP(GetGizmoScale, f32(S::*)() const),
        EDITOR_OP(GetGizmoAxis, u8(S::*)() const),
        EDITOR_OP(SetGizmoLocked, void(S::*)(bool)),
        EDITOR_OP(IsGizmoLocked, bool(S::*)() const),
        EDITOR_OP(ConstrainGizmoAxis, void(S::*)()),
        EDITOR_OP(ReleaseGizmoAxis, void(S::*)()),
        EDITOR_OP(IsGizmoAxisConstrained, bool(S::*)() const),
        EDITOR_OP(SetAllGizmoAxesEnabled, void(S::*)(bool)),
        EDITOR_OP(IsGizmoAxisEnabled, bool(S::*)(u32) const),
        EDITOR_OP(SetGizmoLocalAxes, void(S::*)(u32)),
        EDITOR_OP(GetGizmoLocalAxes, u32(S::*)() const),
        EDITOR_OP(SetGizmoOption, void(S::*)(u32)),
        EDITOR_OP(GetGizmoOption, u32(S::*)() const),
        EDITOR_OP(SetRectangleSelectState, void(S::*)(u32)),
        EDITOR_OP(GetRectangleSelectState, u32(S::*)() const),
        EDITOR_OP(SetRectangleStart, void(S::*)(const Vector2 &)),
        EDITOR_OP(SetRectangleEnd, void(S::*)(const Vector2 &)),
        EDITOR_OP(GetRectangleStart, const Vector2 &(S::*)() const),
        EDITOR_OP(GetRectangleEnd, const Vector2 &(S::*)() const),
        EDITOR_OP(SetMeasureState, void(S::*)(u32)),
        EDITOR_OP(GetMeasureState, u32(S::*)() const),
        EDITOR_OP(SetMeasureStart, void(S::*)(const Vector3 &)),
        EDITOR_OP(SetMeasureEnd, void(S::*)(const Vector3 &)),
        EDITOR_OP(GetMeasureStart, const Vector3 &(S::*)() const),
        EDITOR_OP(GetMeasureEnd, const Vector3 &(S::*)() const),
        EDITOR_OP(SetBrushShape, void(S::*)(u32)),
        EDITOR_OP(GetBrushShape, u32(S::*)() const),
        EDITOR_OP(SetBrushRadius, void(S::*)(f32)),
        EDITOR_OP(GetBrushRadius, f32(S::*)() const),
        EDITOR_OP(SetBrushCenter, void(S::*)(const Vector3 &)),
        EDITOR_OP(SetBrushNormal, void(S::*)(const Vector3 &)),
        EDITOR_OP(GetBrushCenter, const Vector3 &(S::*)() const),
        EDITOR_OP(GetBrushNormal, const Vector3 &(S::*)() const),
        EDITOR_OP(GetBrushOutlineCount, u32(S::*)() const),
        EDITOR_OP(GetBrushOutlinePoint, const Vector3 *(S::*)(u32) const),
        EDITOR_OP(ClearBrushInnerOutline, void(S::*)()),
        EDITOR_OP(GetBrushInnerOutlineCount, u32(S::*)() const),
        EDITOR_OP(GetBrushInnerOutlinePoint, const Vector3 *(S::*)(u32) const),
        EDITOR_OP(ClearBrushSamples, void(S::*)()),
        EDITOR_OP(BuildBrushQuad, bool(S::*)(const f32[2], const f32[2])),
        EDITOR_OP(GetBrushObject, EditorBrush * (S::*)() const),
        EDITOR_OP(SetDisplayFlags, void(S::*)(u32)),
        EDITOR_OP(AddDisplayFlags, void(S::*)(u32)),
        EDITOR_OP(RemoveDisplayFlags, void(S::*)(u32)),
        EDITOR_OP(GetDisplayFlags, u32(S::*)() const),
        EDITOR_OP(HasDisplayFlag, bool(S::*)(u32) const),
        EDITOR_OP(SetNeutralSelectionOutline, void(S::*)(u8)),
        EDITOR_OP(GetNeutralSelectionOutline, u8(S::*)() const),
        EDITOR_OP(SetGridSpacing, void(S::*)(f32)),
        EDITOR_OP(GetGridSpacing, f32(S::*)() const),
        EDITOR_OP(SetGridSize, void(S::*)(u32)),
        EDITOR_OP(GetGridSize, u32(S::*)() const),
        EDITOR_OP(SetStatusText, void(S::*)(const String &)),
        EDITOR_OP(GetStatusText, const String &(S::*)() const),
        EDITOR_OP(SetSearchText, void(S::*)(const String &)),
        EDITOR_OP(GetSearchText, const String &(S::*)() const),
        EDITOR_OP(GetClipboard, const Array<Object *, kMemObjects> &(S::*)() const),
        // Objects.
        EDITOR_OP(GetSelectionCount, u32(S::*)() const),
        EDITOR_OP(CountSelected, u32(S::*)(u32) const),
        EDITOR_OP(AreAllSelectedOfKind, bool(S::*)(u32) const),
        EDITOR_OP(QuerySelection, bool(S::*)(u32) const),
        EDITOR_OP(FindFirstSelected, Object * (S::*)(u32, bool) const),
        EDITOR_OP(FindLastSelected, Object * (S::*)(u32, bool) const),
        EDITOR_OP(FindNextSelected, Object * (S::*)(Object *, u32, bool)),
        EDITOR_OP(IsObjectShown, bool(S::*)(Object *) const),
        EDITOR_OP(ToggleObjectSelection, void(S::*)(Object *)),
        EDITOR_OP(SetObjectSelected, void(S::*)(Object *, bool)),
        EDITOR_OP(SelectGroupMembers, void(S::*)(Object *, bool)),
        EDITOR_OP(ClearSelection, void(S::*)(bool)),
        EDITOR_OP(ClearSelectionKeepFlags, void(S::*)()),
        EDITOR_OP(OnSelectionChanged, void(S::*)()),
        EDITOR_OP(CopySelectionToClipboard, void(S::*)()),
        EDITOR_OP(ClearClipboard, void(S::*)()),
        EDITOR_OP(DeleteObject, bool(S::*)(Object *)),
        EDITOR_OP(RestoreLastDeletedObject, Object * (S::*)()),
        EDITOR_OP(ClearDeletedObjects, void(S::*)()),
        // Index sets, curve points and bounds.
        EDITOR_OP(GetSelectedNavigationNodeCount, u32(S::*)() const),
        EDITOR_OP(GetSelectedNavigationNode, u32(S::*)(u32) const),
        EDITOR_OP(GetSelectedTerrainChunkCount, u32(S::*)() const),
        EDITOR_OP(GetSelectedTerrainChunk, u32(S::*)(u32) const),
        EDITOR_OP(GetExtraIndexSetACount, u32(S::*)() const),
        EDITOR_OP(GetExtraIndexSetAItem, u32(S::*)(u32) const),
        EDITOR_OP(GetExtraIndexSetBCount, u32(S::*)() const),
        EDITOR_OP(GetExtraIndexSetBItem, u32(S::*)(u32) const),
        EDITOR_OP(GetSelectedTerrainMaterialLayerCount, u32(S::*)() const),
        EDITOR_OP(GetSelectedTerrainMaterialLayer, u32(S::*)(u32) const),
        EDITOR_OP(GetSelectedCurveLayerCount, u32(S::*)() const),
        EDITOR_OP(GetSelectedCurveLayer, u32(S::*)(u32) const),
        EDITOR_OP(GetSelectedCurvePointCount, u32(S::*)() const),
        EDITOR_OP(GetSelectedCurvePoint, u32(S::*)(u32) const),
        EDITOR_OP(SetCurveLayerSelected, void(S::*)(u32, bool)),
        EDITOR_OP(SetExtraIndexBSelected, void(S::*)(u32, bool)),
        EDITOR_OP(SetExtraIndexASelected, void(S::*)(u32, bool)),
        EDITOR_OP(SetCurvePointSelected, void(S::*)(u32, bool)),
        EDITOR_OP(SetTerrainMaterialLayerSelected, void(S::*)(u32, bool)),
        EDITOR_OP(SetTerrainChunkSelected, void(S::*)(u32, bool, bool)),
        EDITOR_OP(ClearSelectedCurveLayers, void(S::*)()),
        EDITOR_OP(ClearSelectedCurvePoints, void(S::*)()),
        EDITOR_OP(ClearExtraIndexSetA, void(S::*)()),
        EDITOR_OP(GetLastSelectedCurvePoint, u32(S::*)() const),
        EDITOR_OP(GetSelectedCurvePointPosition, Vector3(S::*)(u32) const),
        EDITOR_OP(GetLastSelectedCurvePointPosition, Vector3(S::*)() const),
        EDITOR_OP(DeleteSelectedCurvePoints, void(S::*)()),
        EDITOR_OP(GetSelectionBoundingBox, bool(S::*)(BoundingBox &) const),
        EDITOR_OP(GetSelectionBoundingSphere, bool(S::*)(BoundingSphere &) const),
        // Layers and settings.
        EDITOR_OP(GetLayerCount, u16(S::*)() const),
        EDITOR_OP(AddLayer, bool(S::*)(u16 &)),
        EDITOR_OP(RemoveLayer, void(S::*)(u16)),
        EDITOR_OP(RemoveAllLayersButCurrent, void(S::*)()),
        EDITOR_OP(SwapLayers, void(S::*)(u32, u32)),
        EDITOR_OP(SetLayerName, bool(S::*)(u32, const String &)),
        EDITOR_OP(GetLayerName, const String &(S::*)(u32) const),
        EDITOR_OP(SetLayerColor, bool(S::*)(u32, u32)),
        EDITOR_OP(GetLayerColor, u32(S::*)(u32) const),
        EDITOR_OP(GetLayerObjectCount, u32(S::*)(u32) const),
        EDITOR_OP(GetLayerObject, Object * (S::*)(u32, u32) const),
        EDITOR_OP(SetLayerTagged, bool(S::*)(u32, bool)),
        EDITOR_OP(SetLayerLocked, bool(S::*)(u32, bool)),
        EDITOR_OP(IsLayerTagged, bool(S::*)(u32) const),
        EDITOR_OP(IsLayerLocked, bool(S::*)(u32) const),
        EDITOR_OP(GetCurrentLayer, u16(S::*)() const),
        EDITOR_OP(SetCurrentLayer, void(S::*)(u16)),
        EDITOR_OP(WriteSettings, bool(S::*)(File &) const),
        EDITOR_OP(ReadSettings, bool(S::*)(File &)),
        EDITOR_OP(CopySettingsFrom, void(S::*)(const SceneEditorState &)),
        // Rectangle selection.
        EDITOR_OP(SelectInRectangle, void(S::*)(bool)),
        EDITOR_OP(ToggleInRectangle, void(S::*)()),
        EDITOR_OP(ToggleTerrainChunk, void(S::*)(u32)),
        EDITOR_OP(ToggleCurvePoint, void(S::*)(u32)),
        EDITOR_OP(ClearSelectedNavigationNodes, void(S::*)()),
        EDITOR_OP(ClearSelectedTerrainChunks, void(S::*)()),
        EDITOR_OP(ClearExtraIndexSetB, void(S::*)()),
        EDITOR_OP(ClearSelectedTerrainMaterialLayers, void(S::*)()),
        // Triangle overlay.
        EDITOR_OP(SetMeshEditObject, void(S::*)(Object *)),
        EDITOR_OP(ToggleTriangleSelection, void(S::*)(s32, u32)),
    };
    // The static operations of the curve point keys.
    u32 (*pack)(u32, u32, u32) = &SceneEditorState::PackCurvePointKey;
    void (*unpack)(u32, u32 &, u32 &, u32 &) = &SceneEditorState::UnpackCurvePointKey;
    EXPECT_NE(pack, nullptr);
    EXPECT_NE(unpack, nullptr);
    // Each row names a different operation.
    std::set<std::string> names(std::begin(operations), std::end(operations));
    EXPECT_EQ(names.size(), sizeof(operations) / sizeof(operations[0]));
    // The scene's side: the state a host attached, read through the scene.
    SceneEditorState *(Scene::*get)() const = &Scene::GetEditorState;
    void (Scene::*set)(SceneEditorState *) = &Scene::SetEditorState;
    EXPECT_NE(get, nullptr);
    EXPECT_NE(set, nullptr);
}
