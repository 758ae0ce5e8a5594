// SceneEditorState: the record's values, its accessors with logic, the search text, the
// edit mode switch and the life cycle, played by an editing host in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/Rendering/EditorBrush.h"
#include "EngineCore/HighLevel/Rendering/OperationSignature.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"

namespace
{
using SceneEditorStateRecordTest = SceneEditorStateFixture;

// A brush that counts its destructions.
class EditorStateCountedBrush : public EditorBrush
{
  public:
    // The brush only borrows the counter, so the int must outlive it. In the Reset test the int is
    // a local, which holds because Reset destroys the brush before the test returns.
    explicit EditorStateCountedBrush(int *counter) : destroyed(counter) {}
    // The increment runs in the destructor, so the counter shows how often the brush really was
    // destroyed and not merely that the state's pointer to it was cleared.
    ~EditorStateCountedBrush() override { ++*destroyed; }

  private:
    int *destroyed;
};

// Copies the state's search words, in their order, into std::string values. The copies stay valid
// when a later SetSearchText replaces the words, and a test can compare count, order and spelling
// in one expectation, with readable output on failure.
std::vector<std::string> EditorStateWords(const SceneEditorState &state)
{
    std::vector<std::string> words;
    for (u32 i = 0; i < state.GetSearchWordCount(); ++i)
        words.push_back(state.GetSearchWord(i).GetBuffer());
    return words;
}
} // namespace

// Asks the factory for a second scene to which the test attaches nothing, so its state must be
// null, while the fixture's scene answers with the fixture's state. Together the two checks show
// that the state belongs to one scene and is not shared between scenes.
TEST_F(SceneEditorStateRecordTest, ScenesReportNoEditingStateUntilAHostAttachesOne)
{
    Scene *other = WorldContext::Get().sceneFactory->GetScene(String("Other"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetEditorState(), nullptr);
    // The test gives back the reference it got from the factory. The pointer must not be used
    // after this.
    other->Release();
    EXPECT_EQ(scene->GetEditorState(), state);
}

// Pins the values a state has straight after construction. A changed default fails here by name,
// before it shows up as an odd result in a test that relies on it.
TEST_F(SceneEditorStateRecordTest, ANewStateHasTheConstructorValues)
{
    // A separate state is used because the fixture's own is already attached to a scene. This one
    // belongs to none, which is why GetScene answers null below.
    SceneEditorState fresh;
    EXPECT_EQ(fresh.GetLayerCount(), 1);
    EXPECT_EQ(fresh.GetCurrentLayer(), 0);
    EXPECT_EQ(fresh.GetLayerColor(0), 0x575757FFu);
    // Not the value that Reset leaves: the Reset test expects 0x2607FF. The two differ in the
    // single bit 0x2000, set here and clear after a Reset, so a change to one constant must not be
    // copied blindly to the other.
    EXPECT_EQ(fresh.GetDisplayFlags(), 0x2627FFu);
    EXPECT_EQ(fresh.GetGridSpacing(), 1.0f);
    EXPECT_EQ(fresh.GetGridSize(), 20u);
    EXPECT_EQ(fresh.GetBrushRadius(), 1.0f);
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping.
    // Without them the commas inside Vector3{...} would split it into several macro arguments.
    EXPECT_EQ(fresh.GetBrushNormal(), (Vector3{0.0f, 1.0f, 0.0f}));
    // The picked indices are signed so that -1 can stand for nothing picked, as 0 is a valid
    // index. The picked value further down is unsigned and starts at 0 instead.
    EXPECT_EQ(fresh.GetPickedSubset(), -1);
    EXPECT_EQ(fresh.GetPickedTriangle(), -1);
    EXPECT_EQ(fresh.GetPickedTerrainChunk(), -1);
    EXPECT_EQ(fresh.GetPickedElement(), -1);
    EXPECT_EQ(fresh.GetPickedValue(), 0u);
    EXPECT_EQ(fresh.GetEditMode(), 0u);
    EXPECT_EQ(fresh.GetScene(), nullptr);
    // A false answer can come from the gizmo mode, the lock or a cleared enable byte alike, so
    // this fixes what the accessor answers on a new state and not which bytes are stored.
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
    // 7 was stored and 1 comes back, so callers may compare a flag with 1 but cannot recover the
    // byte that was set.
    EXPECT_EQ(fresh.GetPreferenceFlagB(), 1);
}

// Gives the parts of the record values that differ from their defaults, calls Reset once and then
// checks three groups: what returns to a default, what is released, and what stays. A field that
// Reset should newly clear or keep needs a value set before the call, or its check would pass
// without proving anything.
TEST_F(SceneEditorStateRecordTest, ResetKeepsWhatItShouldAndReleasesEachHeldReferenceOnce)
{
    Object *a = Visible(Object::kAttributeShape);
    Object *b = Visible(0);
    u16 added;
    // AddLayer reports the new layer's index through its argument. The index is not needed here;
    // the two calls are there so that Reset has layers to remove around the current one.
    ASSERT_TRUE(state->AddLayer(added));
    ASSERT_TRUE(state->AddLayer(added));
    state->SetCurrentLayer(1);
    // The name marks layer 1, the current one. After Reset a single layer is left, and the name is
    // found at index 0, so Reset keeps the current layer and moves it down instead of keeping
    // whichever layer was first.
    state->SetLayerName(1, String("kept"));
    state->SetObjectSelected(a, true);
    state->CopySelectionToClipboard();
    ASSERT_EQ(state->GetClipboard().count, 1u);
    // The pointer has to be fetched now, because Reset empties the clipboard and there is no other
    // way to reach the copy afterwards.
    Object *copy = state->GetClipboard().items[0];
    // The test's own reference keeps the copy alive through Reset. Without it the release by the
    // clipboard could destroy the object, and reading its count below would touch freed memory.
    copy->AddRef();
    ASSERT_TRUE(state->DeleteObject(b));
    b->AddRef();
    // Taken after the deletion and after the test's own AddRef, so it includes both the reference
    // held for the deleted object and the test's. Reset must lower it by exactly one; a second
    // release would show as bRefs - 2.
    const u32 bRefs = b->GetRefCount();
    int brushes = 0;
    // The test keeps no pointer to the brush and never deletes it. The state is responsible for
    // its end, which the counter checks after Reset.
    state->SetBrushObject(QEL_NEW(EditorStateCountedBrush, kMemGeneral, &brushes));
    // The nodes and triangles are put into the arrays directly, so the test depends on no scene
    // data or picking. They are the two index sets expected to survive Reset.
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
    // Written to the member on purpose. SetEditMode clears the selected navigation nodes when the
    // mode changes, as EditModeSwitch shows, and the node added above must still be there when
    // Reset runs.
    state->editMode = 5;

    state->Reset();

    EXPECT_EQ(state->GetLayerCount(), 1);
    EXPECT_EQ(state->GetCurrentLayer(), 0);
    EXPECT_STREQ(state->GetLayerName(0).GetBuffer(), "kept");
    EXPECT_EQ(state->GetDisplayFlags(), 0x2607FFu);
    EXPECT_EQ(state->GetEditMode(), 0u);
    EXPECT_EQ(state->GetSelectionCount(), 0u);
    // Reset also takes the selection flag off the object itself. Leaving mesh edit mode differs:
    // there the list empties while the flags stay.
    EXPECT_EQ(Flags(a), 0u);
    // Selected terrain chunks and curve points are emptied, unlike the navigation nodes and
    // triangles checked at the end. The index sets are not treated alike by Reset.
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
    // The one reference left is the test's own, so the clipboard's was given up once: a missing
    // release would leave 2.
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

// Ending the edit does not drop the copy. The member still holds it while the accessor answers
// null, so code that wants to know whether a copy is on show must use the accessor, and code that
// manages its lifetime must look at the member.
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
    // The twelve numbers are all different, so a swapped start and end or a mixed-up component
    // cannot pass unnoticed.
    const Segment a = {{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}};
    const Segment b = {{7.0f, 8.0f, 9.0f}, {10.0f, 11.0f, 12.0f}};
    state->SetPickSegment(a);
    state->SetPickSegment(b);
    EXPECT_EQ(state->GetPickSegment().start, b.start);
    EXPECT_EQ(state->GetPickSegment().end, b.end);
    EXPECT_EQ(state->GetPreviousPickSegment().start, a.start);
    EXPECT_EQ(state->GetPreviousPickSegment().end, a.end);
}

// Runs a table of gizmo settings through IsGizmoAxisEnabled. The lock wins over everything; then a
// constrained gizmo answers for its own axis only, or in scale mode for the enabled axes when the
// combined handle 4 is held; an unconstrained one answers from the enable bytes of the current
// mode.
TEST_F(SceneEditorStateRecordTest, GizmoAxesFollowModeConstraintAndLock)
{
    struct Case
    {
        // 1 is move, 2 is rotate, 3 is scale and 0 is no gizmo.
        u32 mode;
        // The axis counts from 1 for X to 3 for Z, with 4 for the combined handle and 0 for none.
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
        // All bytes are set first and one is cleared after; the other way round this call would
        // enable the cleared byte again.
        state->SetAllGizmoAxesEnabled(true);
        // The bytes run in threes by mode, then by axis: (mode - 1) * 3 + (axis - 1). Scale is
        // mode 3 and Y is axis 2, so (3 - 1) * 3 + (2 - 1) = 7.
        state->gizmoAxisEnabled[7] = 0;
        state->gizmoMode = c.mode;
        state->gizmoAxis = c.axis;
        // Both branches act, since the state is shared by the cases and a constraint left from the
        // row before would change the answer.
        c.constrained ? state->ConstrainGizmoAxis() : state->ReleaseGizmoAxis();
        // Set for unlocked rows too. The last row follows the locked one and would otherwise
        // answer false because of the lock instead of the missing gizmo.
        state->SetGizmoLocked(c.locked != 0);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " axis " + std::to_string(c.axis));
        EXPECT_EQ(state->IsGizmoAxisEnabled(1), c.x);
        EXPECT_EQ(state->IsGizmoAxisEnabled(2), c.y);
        EXPECT_EQ(state->IsGizmoAxisEnabled(3), c.z);
        // 4 names the combined handle and is not an axis to ask about, so the answer is false even
        // in the row where that handle enables X and Z.
        EXPECT_FALSE(state->IsGizmoAxisEnabled(4));
    }
}

TEST_F(SceneEditorStateRecordTest, SearchTextIsCutIntoItsWords)
{
    // Leading, doubled and trailing spaces are all present, so a cut that makes an empty word at
    // any of those places gives more than the two expected.
    state->SetSearchText(String("  two  words "));
    EXPECT_EQ(EditorStateWords(*state), (std::vector<std::string>{"two", "words"}));
    // The text is kept as typed, spaces included; only the word list is cleaned up.
    EXPECT_STREQ(state->GetSearchText().GetBuffer(), "  two  words ");
    // The same text again changes nothing, even words taken out by hand.
    state->searchWords.RemoveAt(0);
    state->SetSearchText(String("  two  words "));
    EXPECT_EQ(EditorStateWords(*state), (std::vector<std::string>{"words"}));
    state->SetSearchText(String("single"));
    // New text replaces the earlier words instead of adding to them; the leftover "words" must be
    // gone.
    EXPECT_EQ(EditorStateWords(*state), (std::vector<std::string>{"single"}));
    state->SetSearchText(String(""));
    EXPECT_EQ(state->GetSearchWordCount(), 0u);
    EXPECT_TRUE(state->GetSearchText().IsEmpty());
}

TEST_F(SceneEditorStateRecordTest, EditModeSwitch)
{
    Object *dummy = Visible(0);
    Object *shape = ShapeWith(NewMesh(6));
    // The object without a shape is selected first, so that mesh edit has to pass over it. If it
    // simply took the first selected object, the check for the shape below would fail.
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
    // The flag on the object and the selection list disagree from here on: the shape is still
    // marked as selected while the count is 0. Code that needs the real selection must ask the
    // state and not read the object's flag.
    EXPECT_EQ(Flags(shape), (u32)ObjectEditorFlags::kObjectEditorSelected);
    EXPECT_EQ(state->GetEditMode(), 3u);
}

TEST_F(SceneEditorStateRecordTest, BrushQuadAndOutlinesWithoutData)
{
    const f32 center[2] = {1.0f, 2.0f}, size[2] = {4.0f, 4.0f};
    // Without a terrain there is nothing to sample, and the call reports that by returning false.
    EXPECT_FALSE(state->BuildBrushQuad(center, size));
    ASSERT_TRUE(scene->CreateTerrain());
    EXPECT_TRUE(state->BuildBrushQuad(center, size));
    EXPECT_EQ(state->brushSamples.count, 4u);
    // This empties the samples alone. The outline is a separate array, filled by hand below to
    // test its accessors without building a real one.
    state->ClearBrushSamples();
    EXPECT_EQ(state->brushSamples.count, 0u);
    state->brushOutline.Add({1.0f, 2.0f, 3.0f});
    EXPECT_EQ(state->GetBrushOutlineCount(), 1u);
    EXPECT_EQ(*state->GetBrushOutlinePoint(0), (Vector3{1.0f, 2.0f, 3.0f}));
    // With one point stored, index 1 is just past the end. The accessor answers null there, so a
    // caller must check the pointer before reading through it.
    EXPECT_EQ(state->GetBrushOutlinePoint(1), nullptr);
    EXPECT_EQ(state->GetBrushInnerOutlinePoint(0), nullptr);
}

// Every operation of the record under its name and with its arguments, checked when the
// tests are built: a missing, renamed or re-typed operation fails the build.
namespace SceneEditorStateOperations
{
using S = SceneEditorState;
// Record, life cycle and edit mode.
QEL_EXPECT_OPERATION(&S::Reset, void (S::*)());
// The expected types include const and the exact argument types, so a change in either has to be
// made here as well.
QEL_EXPECT_OPERATION(&S::SetEditMode, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetEditMode, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetScene, void (S::*)(Scene *));
QEL_EXPECT_OPERATION(&S::SetFocusObject, void (S::*)(Object *));
QEL_EXPECT_OPERATION(&S::GetFocusObject, Object *(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetMeshEditObject, Object *(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetMeshEditCopy, Object *(S::*)() const);
QEL_EXPECT_OPERATION(&S::SetPickSubObjects, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetPickSubObjects, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetPickSegment, void (S::*)(const Segment &));
QEL_EXPECT_OPERATION(&S::GetPickSegment, const Segment &(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPreviousPickSegment, const Segment &(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedObject, Object *(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedMaterial, GFXMaterial *(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedValue, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedSubset, s32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedTriangle, s32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedTerrainChunk, s32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedElement, s32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetPickedPoint, const Vector3 &(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetGizmoMode, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetGizmoSpace, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetGizmoScale, f32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetGizmoAxis, u8 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetGizmoLocked, void (S::*)(bool));
QEL_EXPECT_OPERATION(&S::IsGizmoLocked, bool (S::*)() const);
QEL_EXPECT_OPERATION(&S::ConstrainGizmoAxis, void (S::*)());
QEL_EXPECT_OPERATION(&S::ReleaseGizmoAxis, void (S::*)());
QEL_EXPECT_OPERATION(&S::IsGizmoAxisConstrained, bool (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetAllGizmoAxesEnabled, void (S::*)(bool));
QEL_EXPECT_OPERATION(&S::IsGizmoAxisEnabled, bool (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::SetGizmoLocalAxes, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetGizmoLocalAxes, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetGizmoOption, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetGizmoOption, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetRectangleSelectState, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetRectangleSelectState, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetRectangleStart, void (S::*)(const Vector2 &));
QEL_EXPECT_OPERATION(&S::SetRectangleEnd, void (S::*)(const Vector2 &));
QEL_EXPECT_OPERATION(&S::GetRectangleStart, const Vector2 &(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetRectangleEnd, const Vector2 &(S::*)() const);
QEL_EXPECT_OPERATION(&S::SetMeasureState, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetMeasureState, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetMeasureStart, void (S::*)(const Vector3 &));
QEL_EXPECT_OPERATION(&S::SetMeasureEnd, void (S::*)(const Vector3 &));
QEL_EXPECT_OPERATION(&S::GetMeasureStart, const Vector3 &(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetMeasureEnd, const Vector3 &(S::*)() const);
QEL_EXPECT_OPERATION(&S::SetBrushShape, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetBrushShape, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetBrushRadius, void (S::*)(f32));
QEL_EXPECT_OPERATION(&S::GetBrushRadius, f32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetBrushCenter, void (S::*)(const Vector3 &));
QEL_EXPECT_OPERATION(&S::SetBrushNormal, void (S::*)(const Vector3 &));
QEL_EXPECT_OPERATION(&S::GetBrushCenter, const Vector3 &(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetBrushNormal, const Vector3 &(S::*)() const);
QEL_EXPECT_OPERATION(&S::GetBrushOutlineCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetBrushOutlinePoint, const Vector3 *(S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::ClearBrushInnerOutline, void (S::*)());
QEL_EXPECT_OPERATION(&S::GetBrushInnerOutlineCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetBrushInnerOutlinePoint, const Vector3 *(S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::ClearBrushSamples, void (S::*)());
// As function parameters, f32[2] and a plain f32 pointer are the same type in C++. This line
// therefore checks two pointers to const f32; the length 2 is a rule for the caller that the
// compiler does not enforce.
QEL_EXPECT_OPERATION(&S::BuildBrushQuad, bool (S::*)(const f32[2], const f32[2]));
QEL_EXPECT_OPERATION(&S::GetBrushObject, EditorBrush *(S::*)() const);
QEL_EXPECT_OPERATION(&S::SetDisplayFlags, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::AddDisplayFlags, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::RemoveDisplayFlags, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetDisplayFlags, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::HasDisplayFlag, bool (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::SetNeutralSelectionOutline, void (S::*)(u8));
QEL_EXPECT_OPERATION(&S::GetNeutralSelectionOutline, u8 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetGridSpacing, void (S::*)(f32));
QEL_EXPECT_OPERATION(&S::GetGridSpacing, f32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetGridSize, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::GetGridSize, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetStatusText, void (S::*)(const String &));
QEL_EXPECT_OPERATION(&S::GetStatusText, const String &(S::*)() const);
QEL_EXPECT_OPERATION(&S::SetSearchText, void (S::*)(const String &));
QEL_EXPECT_OPERATION(&S::GetSearchText, const String &(S::*)() const);
// The array comes back by reference and follows later changes, so its content is gone after a
// Reset. It is const, but its elements are plain Object pointers, which lets the Reset test call
// AddRef on one.
QEL_EXPECT_OPERATION(&S::GetClipboard, const Array<Object *, kMemObjects> &(S::*)() const);
// Objects.
QEL_EXPECT_OPERATION(&S::GetSelectionCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::CountSelected, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::AreAllSelectedOfKind, bool (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::QuerySelection, bool (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::FindFirstSelected, Object *(S::*)(u32, bool) const);
QEL_EXPECT_OPERATION(&S::FindLastSelected, Object *(S::*)(u32, bool) const);
// Not const, unlike the searches for the first and last selected object, so it cannot be called
// through a const state.
QEL_EXPECT_OPERATION(&S::FindNextSelected, Object *(S::*)(Object *, u32, bool));
QEL_EXPECT_OPERATION(&S::IsObjectShown, bool (S::*)(Object *) const);
QEL_EXPECT_OPERATION(&S::ToggleObjectSelection, void (S::*)(Object *));
QEL_EXPECT_OPERATION(&S::SetObjectSelected, void (S::*)(Object *, bool));
QEL_EXPECT_OPERATION(&S::SelectGroupMembers, void (S::*)(Object *, bool));
QEL_EXPECT_OPERATION(&S::ClearSelection, void (S::*)(bool));
QEL_EXPECT_OPERATION(&S::ClearSelectionKeepFlags, void (S::*)());
QEL_EXPECT_OPERATION(&S::OnSelectionChanged, void (S::*)());
QEL_EXPECT_OPERATION(&S::CopySelectionToClipboard, void (S::*)());
QEL_EXPECT_OPERATION(&S::ClearClipboard, void (S::*)());
QEL_EXPECT_OPERATION(&S::DeleteObject, bool (S::*)(Object *));
QEL_EXPECT_OPERATION(&S::RestoreLastDeletedObject, Object *(S::*)());
QEL_EXPECT_OPERATION(&S::ClearDeletedObjects, void (S::*)());
// The scene's notices.
QEL_EXPECT_OPERATION(&S::OnObjectLeavingScene, void (S::*)(Object *));
QEL_EXPECT_OPERATION(&S::OnAllObjectsLeavingScene, void (S::*)());
QEL_EXPECT_OPERATION(&S::OnSceneDestroyed, void (S::*)(const Scene *));
// Index sets, curve points and bounds.
QEL_EXPECT_OPERATION(&S::GetSelectedNavigationNodeCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetSelectedNavigationNode, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetSelectedTerrainChunkCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetSelectedTerrainChunk, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetExtraIndexSetACount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetExtraIndexSetAItem, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetExtraIndexSetBCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetExtraIndexSetBItem, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetSelectedTerrainMaterialLayerCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetSelectedTerrainMaterialLayer, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetSelectedCurveLayerCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetSelectedCurveLayer, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetSelectedCurvePointCount, u32 (S::*)() const);
QEL_EXPECT_OPERATION(&S::GetSelectedCurvePoint, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::SetCurveLayerSelected, void (S::*)(u32, bool));
QEL_EXPECT_OPERATION(&S::SetExtraIndexBSelected, void (S::*)(u32, bool));
QEL_EXPECT_OPERATION(&S::SetExtraIndexASelected, void (S::*)(u32, bool));
QEL_EXPECT_OPERATION(&S::SetCurvePointSelected, void (S::*)(u32, bool));
QEL_EXPECT_OPERATION(&S::SetTerrainMaterialLayerSelected, void (S::*)(u32, bool));
QEL_EXPECT_OPERATION(&S::SetTerrainChunkSelected, void (S::*)(u32, bool, bool));
QEL_EXPECT_OPERATION(&S::ClearSelectedCurveLayers, void (S::*)());
QEL_EXPECT_OPERATION(&S::ClearSelectedCurvePoints, void (S::*)());
QEL_EXPECT_OPERATION(&S::ClearExtraIndexSetA, void (S::*)());
QEL_EXPECT_OPERATION(&S::GetLastSelectedCurvePoint, u32 (S::*)() const);
// Returned by value, while GetPickedPoint hands out a reference into the state.
QEL_EXPECT_OPERATION(&S::GetSelectedCurvePointPosition, Vector3 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetLastSelectedCurvePointPosition, Vector3 (S::*)() const);
QEL_EXPECT_OPERATION(&S::DeleteSelectedCurvePoints, void (S::*)());
QEL_EXPECT_OPERATION(&S::GetSelectionBoundingBox, bool (S::*)(BoundingBox &) const);
QEL_EXPECT_OPERATION(&S::GetSelectionBoundingSphere, bool (S::*)(BoundingSphere &) const);
// Layers and settings.
QEL_EXPECT_OPERATION(&S::GetLayerCount, u16 (S::*)() const);
QEL_EXPECT_OPERATION(&S::AddLayer, bool (S::*)(u16 &));
QEL_EXPECT_OPERATION(&S::RemoveLayer, void (S::*)(u16));
QEL_EXPECT_OPERATION(&S::RemoveAllLayersButCurrent, void (S::*)());
QEL_EXPECT_OPERATION(&S::SwapLayers, void (S::*)(u32, u32));
QEL_EXPECT_OPERATION(&S::SetLayerName, bool (S::*)(u32, const String &));
QEL_EXPECT_OPERATION(&S::GetLayerName, const String &(S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::SetLayerColor, bool (S::*)(u32, u32));
QEL_EXPECT_OPERATION(&S::GetLayerColor, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetLayerObjectCount, u32 (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetLayerObject, Object *(S::*)(u32, u32) const);
QEL_EXPECT_OPERATION(&S::SetLayerTagged, bool (S::*)(u32, bool));
QEL_EXPECT_OPERATION(&S::SetLayerLocked, bool (S::*)(u32, bool));
QEL_EXPECT_OPERATION(&S::IsLayerTagged, bool (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::IsLayerLocked, bool (S::*)(u32) const);
QEL_EXPECT_OPERATION(&S::GetCurrentLayer, u16 (S::*)() const);
QEL_EXPECT_OPERATION(&S::SetCurrentLayer, void (S::*)(u16));
QEL_EXPECT_OPERATION(&S::WriteSettings, bool (S::*)(File &) const);
QEL_EXPECT_OPERATION(&S::ReadSettings, bool (S::*)(File &));
QEL_EXPECT_OPERATION(&S::CopySettingsFrom, void (S::*)(const SceneEditorState &));
// Rectangle selection.
QEL_EXPECT_OPERATION(&S::SelectInRectangle, void (S::*)(bool));
QEL_EXPECT_OPERATION(&S::ToggleInRectangle, void (S::*)());
QEL_EXPECT_OPERATION(&S::ToggleTerrainChunk, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::ToggleCurvePoint, void (S::*)(u32));
QEL_EXPECT_OPERATION(&S::ClearSelectedNavigationNodes, void (S::*)());
QEL_EXPECT_OPERATION(&S::ClearSelectedTerrainChunks, void (S::*)());
QEL_EXPECT_OPERATION(&S::ClearExtraIndexSetB, void (S::*)());
QEL_EXPECT_OPERATION(&S::ClearSelectedTerrainMaterialLayers, void (S::*)());
// Triangle overlay.
QEL_EXPECT_OPERATION(&S::SetMeshEditObject, void (S::*)(Object *));
QEL_EXPECT_OPERATION(&S::ToggleTriangleSelection, void (S::*)(s32, u32));
// The static operations of the curve point keys.
QEL_EXPECT_OPERATION(&S::PackCurvePointKey, u32 (*)(u32, u32, u32));
// Static members have plain function pointer types, hence no S:: here. The keys can be packed and
// unpacked without a state. Three u32 values share one u32, so the parts cannot use their full
// range.
QEL_EXPECT_OPERATION(&S::UnpackCurvePointKey, void (*)(u32, u32 &, u32 &, u32 &));
// The scene's side: the state a host attached, read through the scene.
QEL_EXPECT_OPERATION(&Scene::GetEditorState, SceneEditorState *(Scene::*)() const);
QEL_EXPECT_OPERATION(&Scene::SetEditorState, void (Scene::*)(SceneEditorState *));
// Also static, so the hook is set without naming a scene, whereas the state above is attached to
// one particular scene.
QEL_EXPECT_OPERATION(&Scene::SetEditorNoticeHook, void (*)(Scene::EditorNoticeHook));
} // namespace SceneEditorStateOperations
