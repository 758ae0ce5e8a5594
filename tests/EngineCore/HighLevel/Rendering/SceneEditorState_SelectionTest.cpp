// SceneEditorState: selecting objects alone and by group, the selection's queries and
// searches, the display filter, the clipboard and deleting and restoring objects.
#include <gtest/gtest.h>

#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorStateFixture.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/File.h"

namespace
{
// Drives a SceneEditorState against a live scene and checks the lists of object pointers it keeps:
// selection, layers, deleted objects and clipboard. The fixture builds objects and groups, and its
// helpers copy a list into a vector, so a test compares members, order and duplicates in one step.
// Tests of the selection rules go through the toggle and set methods, while tests of queries and
// searches fill the selection list directly to choose its exact content. The later tests take
// objects out of the scene, destroy the scene or make allocations fail, then read the state again
// to see that its lists still agree with the scene.
class SceneEditorStateSelectionTest : public SceneEditorStateFixture
{
  protected:
    // outer { a, inner { b, c }, d }: outer in the scene, its members with it.
    void BuildNestedGroups()
    {
        // The order of these calls is the child order in each group, and the expected selection
        // orders below depend on it.
        outer = Visible(Object::kAttributeGroup);
        a = Member(outer, 0);
        inner = Member(outer, Object::kAttributeGroup);
        b = Member(inner, Object::kAttributeLight);
        c = Member(inner, 0);
        d = Member(outer, Object::kAttributeShape);
    }
    // Takes a snapshot through the count and index accessors. It does not follow later changes, so
    // call it again after each step.
    std::vector<Object *> Selection() const
    {
        std::vector<Object *> out;
        for (u32 i = 0; i < state->GetSelectionCount(); ++i)
            out.push_back(state->GetSelectedObject(i));
        return out;
    }
    std::vector<Object *> LayerMembers(u32 layer) const
    {
        std::vector<Object *> out;
        for (u32 i = 0; i < state->GetLayerObjectCount(layer); ++i)
            out.push_back(state->GetLayerObject(layer, i));
        return out;
    }
    // The settings record, which reads the IDs of the layers' members.
    bool WritesSettings()
    {
        // The rising counter gives each call its own file name. The && keeps WriteSettings from
        // running on a file that did not open, so a false result can come from either half.
        File file;
        return file.OpenForWrite(Data("settings" + std::to_string(++files)).c_str(), true, 64) &&
               state->WriteSettings(file);
    }
    bool AllAxesEnabled() const
    {
        // The field is read byte by byte, and a nonzero value of whatever size counts as enabled.
        // One zero byte is enough to fail.
        for (u8 byte : state->gizmoAxisEnabled)
        {
            if (!byte)
                return false;
        }
        return true;
    }

    Object *outer = nullptr, *a = nullptr, *inner = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    int files = 0;
};

// An object picked itself carries kSelected alone; one that came in through its group carries
// kBoth. Comparing for equality tells the two apart, where testing one bit would not.
constexpr u32 kSelected = ObjectEditorFlags::kObjectEditorSelected;
constexpr u32 kBoth = ObjectEditorFlags::kObjectEditorAll;
} // namespace

TEST_F(SceneEditorStateSelectionTest, AMemberTogglesItsTopmostGroupUnlessSubObjectsArePicked)
{
    BuildNestedGroups();
    // With sub-object picking off, b stands for its topmost group: the climb goes b, inner, outer,
    // and the whole tree under outer is selected.
    state->ToggleObjectSelection(b);
    // Depth first, each group after its own members.
    EXPECT_EQ(Selection(), (std::vector<Object *>{a, b, c, inner, d, outer}));
    EXPECT_EQ(Flags(outer), kSelected);
    EXPECT_EQ(Flags(b), kBoth);
    EXPECT_EQ(Flags(inner), kBoth);
    EXPECT_TRUE(AllAxesEnabled());
    // c was not the object toggled on, but it climbs to the same outer. Outer is already selected,
    // so this toggle takes all six entries out.
    state->ToggleObjectSelection(c);
    EXPECT_TRUE(Selection().empty());
    // The OR is zero only if each of the six flag words is zero, so one check covers the whole
    // tree.
    EXPECT_EQ(Flags(outer) | Flags(inner) | Flags(a) | Flags(b) | Flags(c) | Flags(d), 0u);

    // While a rectangle is shown the member changes nothing, yet the axes are enabled.
    state->SetAllGizmoAxesEnabled(false);
    state->SetRectangleSelectState(1);
    state->ToggleObjectSelection(b);
    EXPECT_TRUE(Selection().empty());
    EXPECT_TRUE(AllAxesEnabled());
    state->SetRectangleSelectState(0);

    // From here a toggle acts on the object itself, without climbing to a group or taking in
    // members.
    state->SetPickSubObjects(1);
    state->ToggleObjectSelection(b);
    EXPECT_EQ(Selection(), (std::vector<Object *>{b}));
    EXPECT_EQ(Flags(b), kSelected);
    // Picking inner does not bring in c, whose flags stay 0, and b keeps its single entry.
    state->ToggleObjectSelection(inner);
    EXPECT_EQ(Selection(), (std::vector<Object *>{b, inner}));
    EXPECT_EQ(Flags(c), 0u);
    // Deselecting the member leaves its group selected, since each entry now stands for itself.
    state->ToggleObjectSelection(b);
    EXPECT_EQ(Selection(), (std::vector<Object *>{inner}));
    EXPECT_EQ(Flags(b), 0u);
}

TEST_F(SceneEditorStateSelectionTest, SetObjectSelectedFollowsItsArgument)
{
    Object *x = Visible(0);
    state->SetObjectSelected(x, true);
    // Selecting is not filtered for duplicates: the second call adds a second entry for x.
    state->SetObjectSelected(x, true);
    EXPECT_EQ(Selection(), (std::vector<Object *>{x, x}));
    // One call removes one entry but clears the flags at once, so x is still listed here while its
    // flags are 0.
    state->SetObjectSelected(x, false);
    EXPECT_EQ(Selection(), (std::vector<Object *>{x}));
    EXPECT_EQ(Flags(x), 0u);
    // A group is selected with its members, and a member deselects its group.
    BuildNestedGroups();
    // The leftover entry of x has to go first, or the count below would be 7 instead of the 6 of
    // the nested groups.
    state->ClearSelection(true);
    state->SetObjectSelected(outer, true);
    EXPECT_EQ(state->GetSelectionCount(), 6u);
    // d climbs to outer as in toggling, so deselecting this one member empties the selection.
    state->SetObjectSelected(d, false);
    EXPECT_TRUE(Selection().empty());
    // Null is accepted and adds no entry.
    state->SetObjectSelected(nullptr, true);
    EXPECT_TRUE(Selection().empty());
}

TEST_F(SceneEditorStateSelectionTest, Queries)
{
    BuildNestedGroups();
    Object *loose = Visible(0);
    // Set before the loop and left alone. The focus answer is true only where c itself is in the
    // list: {inner} contains c as a child, yet answers false.
    state->focusObject = c;
    struct Case
    {
        // The answers are indexed by query number, so their order must match the numbering
        // QuerySelection uses. Index 6 is past the known queries and expects false in each row.
        std::vector<Object *> selection;
        bool answers[7];
    } cases[] = {
        // empty, one, group with descendants, many, focus, has group, unknown
        {{}, {true, false, false, false, false, false, false}},
        {{loose}, {false, true, false, false, false, false, false}},
        {{inner}, {false, true, true, false, false, true, false}},
        {{b, outer, c}, {false, false, true, true, true, true, false}},
        {{outer, b, loose}, {false, false, false, true, false, true, false}},
        {{a, d}, {false, false, false, true, false, false, false}},
    };
    // Two rows show the descendants rule. {b, outer, c} passes because b and c both lie below
    // outer, at whatever depth and in whatever order. {outer, b, loose} fails because loose is not
    // below outer. {inner} alone passes too, with none of its members listed.
    for (const Case &k : cases)
    {
        // Filling the list by hand bypasses the group rule, so outer can stand in it without its
        // members.
        state->selection.count = 0;
        for (Object *object : k.selection)
            state->selection.Add(object);
        for (u32 query = 0; query < 7; ++query)
        {
            SCOPED_TRACE("query " + std::to_string(query) + " of " + std::to_string(k.selection.size()));
            EXPECT_EQ(state->QuerySelection(query), k.answers[query]);
        }
    }
    state->selection.count = 0;
    for (Object *object : {a, b, d, loose})
        state->selection.Add(object);
    // Kind 0 stands for objects without attributes, not for all objects: a and loose count, the
    // light b and the shape d do not.
    EXPECT_EQ(state->CountSelected(0), 2u);
    // A mask of several kinds matches an object that has one of them, so b and d give 2.
    EXPECT_EQ(state->CountSelected(Object::kAttributeLight | Object::kAttributeShape), 2u);
    EXPECT_EQ(state->CountSelected(SceneEditorState::kAllKinds), 4u);
    EXPECT_FALSE(state->AreAllSelectedOfKind(0));
    state->selection.count = 0;
    // With an empty selection no object contradicts the kind, so the answer is true for a kind
    // that nobody has.
    EXPECT_TRUE(state->AreAllSelectedOfKind(Object::kAttributeShape));
}

TEST_F(SceneEditorStateSelectionTest, FindingSelectedObjects)
{
    BuildNestedGroups();
    Object *loose = Visible(0);
    Object *light = Visible(Object::kAttributeLight);
    // The order matters for first, last and next: light, dummy, dummy, light, dummy. Of these b, a
    // and c are group members, while loose and light stand alone.
    for (Object *object : {b, a, loose, light, c})
        state->selection.Add(object);
    EXPECT_EQ(state->FindFirstSelected(0, false), a);
    // The true argument leaves out group members: a is the first dummy but belongs to outer, so
    // loose is found.
    EXPECT_EQ(state->FindFirstSelected(0, true), loose);
    EXPECT_EQ(state->FindLastSelected(0, false), c);
    // c is the last dummy but lies in inner, so the search from the end goes back to loose.
    EXPECT_EQ(state->FindLastSelected(0, true), loose);
    EXPECT_EQ(state->FindLastSelected(Object::kAttributeLight, true), light);
    EXPECT_EQ(state->FindFirstSelected(Object::kAttributeShape, false), nullptr);
    EXPECT_EQ(state->FindFirstSelected(SceneEditorState::kAllKinds, false), b);

    // Walking the dummies: a, loose, c, then nothing.
    EXPECT_EQ(state->FindNextSelected(b, 0, false), a);
    EXPECT_EQ(state->FindNextSelected(a, 0, false), loose);
    // The search starts after the given object's own entry and steps over light, which is of
    // another kind.
    EXPECT_EQ(state->FindNextSelected(loose, 0, false), c);
    EXPECT_EQ(state->FindNextSelected(c, 0, false), nullptr);
    // c is the one dummy after loose and is a group member, so with members left out nothing
    // remains.
    EXPECT_EQ(state->FindNextSelected(loose, 0, true), nullptr);
    // An object that is not selected finds nothing.
    EXPECT_EQ(state->FindNextSelected(d, SceneEditorState::kAllKinds, false), nullptr);
}

TEST_F(SceneEditorStateSelectionTest, ShownObjectsFollowTheDisplayFlagsAndVisibility)
{
    Object *light = Visible(Object::kAttributeLight);
    Object *dummy = Visible(0);
    Object *group = Visible(Object::kAttributeGroup);
    Object *member = Member(group, Object::kAttributeShape);
    // hideParent clears the visible flag of the group only. The member's own flag stays set, so a
    // false answer there comes from looking at its parent.
    struct Case
    {
        Object *object;
        u32 removed;
        bool hideParent;
        bool shown;
    } cases[] = {
        {light, 0, false, true},
        {light, kEditorShowLights, false, false},
        {dummy, 0, false, true},
        {dummy, kEditorShowDummies, false, false},
        {member, 0, false, true},
        {member, 0, true, false},
        {member, kEditorShowShapes, false, false},
    };
    for (const Case &k : cases)
    {
        // Each case starts again from the default flags, as the flags removed for the case before
        // would otherwise stay off.
        state->SetDisplayFlags(SceneEditorState::kDefaultDisplayFlags);
        state->RemoveDisplayFlags(k.removed);
        // Both branches write the flag, so a case that hid the group does not hide it for the next
        // one.
        group->flags =
            k.hideParent ? (group->flags & ~Object::kFlagVisible) : (group->flags | Object::kFlagVisible);
        EXPECT_EQ(state->IsObjectShown(k.object), k.shown) << "flags removed " << k.removed;
    }
    // The test reads the attribute pointers: a mask bit without its attribute shows nothing.
    dummy->attributeMask = Object::kAttributeLight;
    // This replaces the whole set, leaving lights alone. The dummy claims to be a light in its
    // mask but has no light attribute, so it is not shown.
    state->SetDisplayFlags(kEditorShowLights);
    EXPECT_FALSE(state->IsObjectShown(dummy));
    state->AddDisplayFlags(kEditorShowDummies);
    EXPECT_TRUE(state->IsObjectShown(dummy));
    // One bit of the mask is enough: lights and dummies are on at this point, the grid is not.
    EXPECT_TRUE(state->HasDisplayFlag(kEditorShowDummies | kEditorShowGrid));
    // The mask goes back to match the object's attributes, so that the next check fails through
    // the visible flag alone.
    dummy->attributeMask = 0;
    dummy->flags &= ~Object::kFlagVisible;
    EXPECT_FALSE(state->IsObjectShown(dummy));
    EXPECT_FALSE(state->IsObjectShown(nullptr));
}

TEST_F(SceneEditorStateSelectionTest, DeletedObjectsComeBackLastFirstWithTheirIDsAndReferences)
{
    Object *objects[3] = {Visible(0), Visible(Object::kAttributeGroup), Visible(Object::kAttributeLight)};
    Object *member = Member(objects[1], 0);
    u32 ids[3], refs[3];
    for (u32 i = 0; i < 3; ++i)
    {
        // The test's own reference keeps the objects readable after the deleted list lets go of
        // them. The count is taken after it, so refs includes it.
        objects[i]->AddRef();
        ids[i] = objects[i]->GetID();
        refs[i] = objects[i]->GetRefCount();
    }
    const u32 memberID = member->GetID();
    for (Object *object : objects)
        ASSERT_TRUE(state->DeleteObject(object));
    // The member was not deleted by itself; it left the scene with its group.
    EXPECT_EQ(scene->GetObjectByID(memberID), nullptr);
    EXPECT_EQ(state->GetDeletedObjectCount(), 3u);

    // The list works as a stack: the light was deleted last and returns first, then the group.
    // objects[0] stays in the list.
    EXPECT_EQ(state->RestoreLastDeletedObject(), objects[2]);
    EXPECT_EQ(state->RestoreLastDeletedObject(), objects[1]);
    for (u32 i = 1; i < 3; ++i)
    {
        EXPECT_EQ(scene->GetObjectByID(ids[i]), objects[i]);
        // An equal count means that the deleted list gave up its reference when the scene took the
        // object back.
        EXPECT_EQ(objects[i]->GetRefCount(), refs[i]);
    }
    // Restoring the group brings its member back under the ID it had before.
    EXPECT_EQ(scene->GetObjectByID(memberID), member);
    EXPECT_EQ(scene->GetObjectByID(ids[0]), nullptr);
    state->ClearDeletedObjects();
    // The deleted list held the one reference left besides the test's counted ones. Clearing it
    // leaves one fewer than while the object was in the scene.
    EXPECT_EQ(objects[0]->GetRefCount(), refs[0] - 1);
    for (Object *object : objects)
        object->Release();

    // A state without a scene has nothing to restore into or delete from, so both calls fail. The
    // member still belongs to the fixture's scene.
    SceneEditorState detached;
    EXPECT_EQ(detached.RestoreLastDeletedObject(), nullptr);
    EXPECT_FALSE(detached.DeleteObject(member));
}

// The selection, the layers and the focus hold objects without a reference: clearing the
// deleted objects, which may destroy them, takes them (and a group's members) out first.
TEST_F(SceneEditorStateSelectionTest, ClearingDeletedObjectsLeavesNoListPointingAtThem)
{
    Object *group = Visible(Object::kAttributeGroup);
    Object *member = Member(group, 0);
    Object *kept = Visible(0);
    state->SetObjectSelected(group, true);
    state->SetObjectSelected(kept, true);
    ASSERT_TRUE(state->AddLayerObject(0, group));
    ASSERT_TRUE(state->AddLayerObject(0, member));
    ASSERT_TRUE(state->AddLayerObject(0, kept));
    // The focus is on the member, not on the group that is deleted, so it is dropped only if the
    // group's members are cleared as well.
    state->SetFocusObject(member);
    ASSERT_GE(state->GetSelectionCount(), 3u);

    ASSERT_TRUE(state->DeleteObject(group));
    // The test took no reference of its own, so group and member may be destroyed here; from now
    // on only kept may be read.
    state->ClearDeletedObjects();
    ASSERT_EQ(state->GetSelectionCount(), 1u);
    EXPECT_EQ(state->GetSelectedObject(0), kept);
    ASSERT_EQ(state->layers.items[0].objects.count, 1u);
    EXPECT_EQ(state->layers.items[0].objects.items[0], kept);
    EXPECT_EQ(state->GetFocusObject(), nullptr);
}

// The selection, the layers, the focus, the last pick and the mesh edit hold the scene's
// objects without references. However objects leave the scene (and go with its reference),
// they leave all of these with their editor flags, so that nothing the state reads later is
// freed, or is a new object that took a freed address or ID.
TEST_F(SceneEditorStateSelectionTest, ObjectsLeavingTheSceneLeaveEveryListOfTheState)
{
    const struct
    {
        const char *how;
        // Tells whether kept is still in the scene after leave has run: removing single objects
        // spares it, clearing the scene does not.
        bool keptStays;
        void (*leave)(Scene *scene, Object *group, Object *shape);
    } cases[] = {
        {"removed, a group with its members", true,
         [](Scene *scene, Object *group, Object *shape)
         {
             EXPECT_TRUE(scene->RemoveObject(group, true));
             EXPECT_TRUE(scene->RemoveObject(shape, false));
         }},
        {"the scene cleared", false, [](Scene *scene, Object *, Object *) { scene->Clear(); }},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.how);
        Object *group = Visible(Object::kAttributeGroup);
        Object *member = Member(group, Object::kAttributeLight);
        Object *shape = ShapeWith(NewMesh(3));
        Object *kept = Visible(Object::kAttributeLight);
        state->SetObjectSelected(group, true);
        state->SetObjectSelected(shape, true);
        state->SetObjectSelected(kept, true);
        for (Object *object : {group, member, shape, kept})
            ASSERT_TRUE(state->AddLayerObject(0, object));
        state->SetFocusObject(member);
        // Written directly, since this test needs only the pointer and not the picking that
        // normally sets it.
        state->pickedObject = shape;
        state->SetMeshEditObject(shape);
        ASSERT_EQ(state->GetMeshEditObject(), shape);
        // This guards the starting point: the member precedes its group, and no entry of the
        // previous case is left.
        ASSERT_EQ(Selection(), (std::vector<Object *>{member, group, shape, kept}));

        c.leave(scene, group, shape);
        // Reading the objects' kinds, bounds and IDs reads nothing freed.
        const std::vector<Object *> left =
            c.keptStays ? std::vector<Object *>{kept} : std::vector<Object *>{};
        // member is a light as well, so a stale entry would make this 2 instead of 1, or 1 instead
        // of 0.
        EXPECT_EQ(state->CountSelected(Object::kAttributeLight), left.size());
        EXPECT_FALSE(state->QuerySelection(SceneEditorState::kQueryHasGroup));
        BoundingSphere bounds;
        // An empty selection has no bounds, which the method reports by returning false.
        EXPECT_EQ(state->GetSelectionBoundingSphere(bounds), c.keptStays);
        EXPECT_TRUE(WritesSettings());
        EXPECT_EQ(Selection(), left);
        EXPECT_EQ(LayerMembers(0), left);
        EXPECT_EQ(state->GetFocusObject(), nullptr);
        EXPECT_EQ(state->GetPickedObject(), nullptr);
        EXPECT_EQ(state->GetMeshEditObject(), nullptr);
        EXPECT_EQ(state->GetSelectedTriangleCount(), 0u);
        // New objects, which may take the freed addresses and after a clear the freed IDs, are
        // neither selected nor flagged.
        Object *later[3] = {Visible(Object::kAttributeLight), Visible(Object::kAttributeGroup),
                            Visible(Object::kAttributeShape)};
        // Searching from the end would meet a wrongly listed new object before kept.
        EXPECT_EQ(state->FindLastSelected(SceneEditorState::kAllKinds, false), c.keptStays ? kept : nullptr);
        for (Object *object : later)
            EXPECT_EQ(Flags(object), 0u);
        // The next case expects exactly its own four objects in the selection, so kept and the
        // later objects have to go.
        scene->Clear();
    }
}

// A scene destroyed under its state tells it first: the state is left without a scene or any
// of its objects, and reads neither.
TEST_F(SceneEditorStateSelectionTest, ADestroyedSceneLeavesItsStateWithoutSceneOrObjects)
{
    Scene *other = WorldContext::Get().sceneFactory->GetScene(String("Other"));
    ASSERT_NE(other, nullptr);
    // The link has two ends, the scene's pointer to the state and the state's pointer to the
    // scene. The fixture's scene is unhooked first, then both ends are set to the other scene.
    scene->SetEditorState(nullptr);
    state->SetScene(other);
    other->SetEditorState(state);
    Object *object = WorldContext::Get().objectFactory->CreateObject(Object::kAttributeLight, 0);
    ASSERT_TRUE(other->AddObject(object));
    // After this the scene's reference keeps the object, so the object goes when the scene does.
    object->Release();
    state->SetObjectSelected(object, true);
    ASSERT_TRUE(state->AddLayerObject(0, object));
    state->SetFocusObject(object);
    state->SetEditMode(SceneEditorState::kEditCurvePoints);

    // Drops the reference that came from GetScene. Neither other nor object may be used
    // afterwards.
    other->Release();
    EXPECT_EQ(state->GetScene(), nullptr);
    EXPECT_EQ(state->GetSelectionCount(), 0u);
    EXPECT_EQ(state->CountSelected(Object::kAttributeLight), 0u);
    EXPECT_EQ(state->GetLayerObjectCount(0), 0u);
    EXPECT_EQ(state->GetFocusObject(), nullptr);
    // The calls that would work on the scene are made without one and have to return without
    // reaching for it.
    state->SelectInRectangle(true);
    EXPECT_EQ(state->RestoreLastDeletedObject(), nullptr);
    EXPECT_TRUE(WritesSettings());

    // Both ends of the link are restored, so the fixture's teardown finds the pair as it set it
    // up.
    state->SetScene(scene);
    scene->SetEditorState(state);
}

TEST_F(SceneEditorStateSelectionTest, ADeletionTheListCannotTakeLeavesTheObjectInTheScene)
{
    Object *object = Visible(0);
    const u32 refs = object->GetRefCount();
    // The next allocation, the one the deleted list needs for its entry, is made to fail. Deleting
    // therefore has to secure the entry before it takes the object from the scene.
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(state->DeleteObject(object));
    // Switches the failure off again, so that it cannot hit an allocation outside the tested call.
    Memory::FailNextAllocations(0);
    EXPECT_EQ(scene->GetObjectByID(object->GetID()), object);
    // An unchanged count shows that the failed attempt kept no reference.
    EXPECT_EQ(object->GetRefCount(), refs);
    EXPECT_EQ(state->GetDeletedObjectCount(), 0u);
}

TEST_F(SceneEditorStateSelectionTest, ClipboardCopies)
{
    BuildNestedGroups();
    // A member alone, while sub-objects are not picked, copies nothing.
    state->selection.Add(b);
    state->CopySelectionToClipboard();
    EXPECT_EQ(state->GetClipboard().count, 0u);

    Object *light = Visible(Object::kAttributeLight, {1.0f, 2.0f, 3.0f});
    ASSERT_TRUE(light->CreateModel());
    state->selection.count = 0;
    state->selection.Add(light);
    // The null entry is skipped: three entries give two copies.
    state->selection.Add(nullptr);
    state->selection.Add(outer);
    state->CopySelectionToClipboard();
    ASSERT_EQ(state->GetClipboard().count, 2u);
    Object *copy = state->GetClipboard().items[0];
    EXPECT_NE(copy, light);
    EXPECT_EQ(copy->attributeMask, light->attributeMask);
    // The copy shares the model by pointer instead of getting one of its own.
    EXPECT_EQ(copy->GetModel(), light->GetModel());
    EXPECT_EQ(copy->GetScene(), nullptr);
    // The clipboard holds the only reference and the copy is in no scene, so clearing the
    // clipboard frees it.
    EXPECT_EQ(copy->GetRefCount(), 1u);
    // Three are the direct children a, inner and d; b and c belong to inner.
    EXPECT_EQ(state->GetClipboard().items[1]->GetGroupAttributes()->GetChildCount(), 3u);

    // A new copy replaces the old clipboard.
    state->SetPickSubObjects(1);
    state->selection.count = 0;
    state->selection.Add(b);
    state->CopySelectionToClipboard();
    ASSERT_EQ(state->GetClipboard().count, 1u);
    EXPECT_EQ(state->GetClipboard().items[0]->attributeMask, (u32)Object::kAttributeLight);
    state->ClearClipboard();
    EXPECT_EQ(state->GetClipboard().count, 0u);
}

TEST_F(SceneEditorStateSelectionTest, NoClipboardCopyIsLostWhenMemoryRunsOut)
{
    for (u32 i = 0; i < 5; ++i)
        state->selection.Add(Visible(0));
    // Whichever allocation fails, every copy that exists stands in the clipboard.
    for (u32 skip = 0; skip < 80; ++skip)
    {
        // The copies of the round before are released before the factory's count is read, so the
        // difference below covers this round alone.
        state->ClearClipboard();
        state->clipboard.Clear(true);
        const u32 before = factory->GetUsedCount();
        Memory::FailNextAllocations(1, skip);
        state->CopySelectionToClipboard();
        Memory::FailNextAllocations(0);
        // A copy that was made but found no place in the clipboard would still count as used, for
        // example 5 used against 4 listed.
        EXPECT_EQ(factory->GetUsedCount() - before, state->GetClipboard().count) << "allocation " << skip;
    }
    // The last round, skip 79, still yields all five copies, so the loop has passed the
    // allocations whose failure costs a copy.
    EXPECT_EQ(state->GetClipboard().count, 5u);
}
