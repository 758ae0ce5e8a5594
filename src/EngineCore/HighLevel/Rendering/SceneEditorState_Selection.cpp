// SceneEditorState: the object selection with its queries and searches, the display
// filter, the clipboard and the deleted objects.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/SceneEditorState.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"

namespace
{
// Null entries never match, so the searches can walk the selection without testing for them. With
// skipChildren, objects that have a parent are passed over.
bool MatchesSearch(const Object *object, u32 kindMask, bool skipChildren)
{
    if (!object || !Scene::MatchesKindMask(object, kindMask))
        return false;
    return !skipChildren || !object->GetParent();
}

// Returns the object itself when it has no parent; the object must not be null.
Object *TopmostAncestor(Object *object)
{
    while (Object *parent = object->GetParent())
        object = parent;
    return object;
}

// A group whose members are selected with it, unless sub-objects are picked on their own.
bool SelectsAsGroup(const Object *object, u32 pickSubObjects)
{
    return !pickSubObjects && object->GetGroupAttributes();
}
} // namespace

// The flags are kept by object ID, apart from the object. No entry reads as 0, the same as no bits
// set.
u32 SceneEditorState::GetObjectEditorFlags(const Object *object) const
{
    u32 index;
    if (!object || !editorFlags.Find(object->GetID(), index))
        return 0;
    return editorFlags.values.items[index];
}

void SceneEditorState::SetEditorFlags(const Object *object, u32 bits, bool on)
{
    const u32 id = object->GetID();
    u32 index;
    if (editorFlags.Find(id, index))
    {
        u32 &word = editorFlags.values.items[index];
        word = on ? (word | bits) : (word & ~bits);
        // A word that reaches 0 loses its entry, so the map holds only objects with some bit set.
        // Clearing 0x1 from a word of 0x1 removes the entry; clearing it from 0x3 leaves 0x2.
        if (!word)
            editorFlags.RemoveAt(index);
    }
    else if (on)
    {
        editorFlags.Add(id, bits);
    }
}

u32 SceneEditorState::CountSelected(u32 kindMask) const
{
    // The full count is returned without a walk, so null entries are included here, whereas the
    // loop below leaves them out.
    if (kindMask == kAllKinds)
        return selection.count;
    u32 n = 0;
    for (u32 i = 0; i < selection.count; ++i)
        n += MatchesSearch(selection.items[i], kindMask, false) ? 1 : 0;
    return n;
}

// True for an empty selection, where both counts are 0.
bool SceneEditorState::AreAllSelectedOfKind(u32 kindMask) const
{
    return CountSelected(kindMask) == selection.count;
}

bool SceneEditorState::QuerySelection(u32 query) const
{
    switch (query)
    {
    case kQueryEmpty:
        return selection.count == 0;
    case kQueryOne:
        return selection.count == 1;
    case kQueryMany:
        return selection.count > 1;
    case kQueryFocusSelected:
        for (u32 i = 0; i < selection.count; ++i)
        {
            if (selection.items[i] == focusObject)
                return true;
        }
        return false;
    case kQueryHasGroup:
        for (u32 i = 0; i < selection.count; ++i)
        {
            if (selection.items[i] && selection.items[i]->GetGroupAttributes())
                return true;
        }
        return false;
    // Tries each selected group as the root: all other entries must be its descendants. A group
    // selected alone passes, since the one entry is itself, and a null entry beside the group
    // makes the test fail. The order of the selection does not matter.
    case kQueryGroupWithDescendants:
        for (u32 q = 0; q < selection.count; ++q)
        {
            const Object *group = selection.items[q];
            if (!group || !group->GetGroupAttributes())
                continue;
            bool all = true;
            for (u32 j = 0; j < selection.count && all; ++j)
                all = j == q || (selection.items[j] && group->IsAncestorOf(selection.items[j]));
            if (all)
                return true;
        }
        return false;
    default:
        return false;
    }
}

Object *SceneEditorState::FindFirstSelected(u32 kindMask, bool skipChildren) const
{
    for (u32 i = 0; i < selection.count; ++i)
    {
        if (MatchesSearch(selection.items[i], kindMask, skipChildren))
            return selection.items[i];
    }
    return nullptr;
}

Object *SceneEditorState::FindLastSelected(u32 kindMask, bool skipChildren) const
{
    // Testing before the decrement keeps the unsigned index from wrapping: a count of 3 visits 2,
    // 1, 0, and a count of 0 visits nothing.
    for (u32 i = selection.count; i-- > 0;)
    {
        if (MatchesSearch(selection.items[i], kindMask, skipChildren))
            return selection.items[i];
    }
    return nullptr;
}

// Continues a walk from the object the previous step returned. A caller that removes that object
// from the selection before asking for the next one gets null, and its walk ends early.
Object *SceneEditorState::FindNextSelected(Object *after, u32 kindMask, bool skipChildren)
{
    u32 start;
    // The cursor is merely a shortcut and may be stale after the selection changes, so it is
    // trusted only if it still points at the given object. Otherwise the object is searched for
    // from the start.
    if (selectionCursor < selection.count && selection.items[selectionCursor] == after)
    {
        start = selectionCursor + 1;
    }
    else
    {
        start = kNoIndex;
        for (u32 i = 0; i < selection.count && start == kNoIndex; ++i)
        {
            if (selection.items[i] == after)
                start = i + 1;
        }
        if (start == kNoIndex)
            return nullptr;
    }
    for (u32 i = start; i < selection.count; ++i)
    {
        if (MatchesSearch(selection.items[i], kindMask, skipChildren))
        {
            // Remembered so that the next step of the walk skips the search.
            selectionCursor = i;
            return selection.items[i];
        }
    }
    return nullptr;
}

// The object's own visible flag and its parent's visibility come first, then the display filter.
// One enabled kind is enough: an object with a shape and a light is shown while lights are on,
// even with shapes off.
bool SceneEditorState::IsObjectShown(Object *object) const
{
    if (!object || !(object->flags & Object::kFlagVisible))
        return false;
    const Object *parent = object->GetParent();
    if (parent && !parent->IsVisible())
        return false;
    // Each display bit with the attribute kind it shows, in the flags' order from cameras.
    static const u32 kKindBits[][2] = {
        {kEditorShowCameras, Object::kKindCamera},       {kEditorShowGroups, Object::kKindGroup},
        {kEditorShowLights, Object::kKindLight},         {kEditorShowSfx, Object::kKindSfx},
        {kEditorShowShapes, Object::kKindShape},         {kEditorShowSensors, Object::kKindSensor},
        {kEditorShowOccluders, Object::kKindOccluder},   {kEditorShowColliders, Object::kKindCollider},
        {kEditorShowReflectors, Object::kKindReflector}, {kEditorShowProjectors, Object::kKindProjector}};
    bool hasAttribute = false;
    for (const auto &entry : kKindBits)
    {
        if (!object->GetAttribute(entry[1]))
            continue;
        if (displayFlags & entry[0])
            return true;
        hasAttribute = true;
    }
    // The dummies bit speaks only for objects with none of the listed attributes. An object whose
    // kinds are all switched off stays hidden whatever that bit says.
    return !hasAttribute && (displayFlags & kEditorShowDummies) != 0;
}

// The shared end of toggling and setting; the object must not be null. Selecting a single object
// sets just its selected bit, while deselecting clears all its editor bits.
void SceneEditorState::ApplySelection(Object *object, bool select)
{
    if (SelectsAsGroup(object, pickSubObjects))
    {
        SelectGroupMembers(object, select);
    }
    else if (select)
    {
        // An entry the selection cannot take is left out, and so is its flag.
        if (selection.Add(object) != kNoIndex)
            SetEditorFlags(object, ObjectEditorFlags::kObjectEditorSelected, true);
    }
    else
    {
        selection.Remove(object);
        SetEditorFlags(object, ObjectEditorFlags::kObjectEditorAll, false);
    }
}

void SceneEditorState::ToggleObjectSelection(Object *object)
{
    if (!object)
        return;
    // Without sub-object picking, a child stands for its topmost ancestor. That ancestor has no
    // parent, so the call recurses once at most. While rectangleSelectState is set the child is
    // ignored instead: two members of one group in the rectangle would otherwise toggle the group
    // twice and leave it as it was.
    if (object->GetParent() && !pickSubObjects)
    {
        if (!rectangleSelectState)
            ToggleObjectSelection(TopmostAncestor(object));
        OnSelectionChanged();
        return;
    }
    // The flag, not a search of the list, decides whether the object counts as selected, so the
    // two have to be kept in step.
    const bool selected = (GetObjectEditorFlags(object) & ObjectEditorFlags::kObjectEditorSelected) != 0;
    ApplySelection(object, !selected);
    OnSelectionChanged();
}

void SceneEditorState::SetObjectSelected(Object *object, bool select)
{
    if (!object)
        return;
    // The same redirection to the topmost ancestor as in ToggleObjectSelection, with the wanted
    // state passed along.
    if (object->GetParent() && !pickSubObjects)
    {
        if (!rectangleSelectState)
            SetObjectSelected(TopmostAncestor(object), select);
        OnSelectionChanged();
        return;
    }
    ApplySelection(object, select);
    OnSelectionChanged();
}

// Walks the group depth first, so members stand in the selection before their group. For a group G
// holding A and a nested group H that holds B, the order is A, B, H, G.
void SceneEditorState::SelectGroupMembers(Object *group, bool select)
{
    const u32 all = ObjectEditorFlags::kObjectEditorAll;
    if (ObjectGroupAttributes *members = group->GetGroupAttributes())
    {
        for (u32 i = 0; i < members->GetChildCount(); ++i)
        {
            Object *member = members->GetChildAt(i);
            // A nested group first takes its own members, so that it stands after them.
            if (member->GetGroupAttributes())
                SelectGroupMembers(member, select);
            // Read after the nested call, which has already added or removed a nested group and
            // updated its flag. Reading it earlier would add that group a second time.
            const bool flagged =
                (GetObjectEditorFlags(member) & ObjectEditorFlags::kObjectEditorSelected) != 0;
            if (select)
            {
                if (!flagged)
                    selection.Add(member);
            }
            else if (flagged)
            {
                selection.Remove(member);
            }
            // Members get all the editor bits, while the group the call started from gets only the
            // selected bit below. A nested group ends with all of them, since its parent's loop
            // sets them after its own call.
            SetEditorFlags(member, all, select);
        }
    }
    if (select)
    {
        if (!(GetObjectEditorFlags(group) & ObjectEditorFlags::kObjectEditorSelected))
            selection.Add(group);
        SetEditorFlags(group, ObjectEditorFlags::kObjectEditorSelected, true);
    }
    else
    {
        SetEditorFlags(group, all, false);
        selection.Remove(group);
    }
}

void SceneEditorState::ClearSelection(bool clearFlags)
{
    // Without clearFlags the list is emptied but the flags stay, so objects still read as selected
    // through GetObjectEditorFlags.
    if (clearFlags && scene)
    {
        // The flags of the scene's objects go; an object that left the scene lost its own
        // when the scene told the state (OnObjectLeavingScene).
        for (u32 i = editorFlags.keys.count; i-- > 0;)
        {
            if (scene->GetObjectByID(editorFlags.keys.items[i]))
                editorFlags.RemoveAt(i);
        }
    }
    selection.count = 0;
}

// The old clipboard is dropped first, even when there is no factory to fill a new one. The
// clipboard holds copies, so later changes to the selected objects do not reach it.
void SceneEditorState::CopySelectionToClipboard()
{
    ClearClipboard();
    ObjectFactory *factory = WorldContext::Get().objectFactory;
    if (!factory)
        return;
    for (u32 i = 0; i < selection.count; ++i)
    {
        Object *source = selection.items[i];
        if (!source || (source->GetParent() && !pickSubObjects))
            continue;
        Object *copy = factory->CreateObject(source->attributeMask, 0);
        if (!copy)
            continue;
        copy->CopyFrom(*source, true);
        // A copy the clipboard cannot take goes at once rather than leak.
        if (clipboard.Add(copy) == kNoIndex)
            copy->Release();
    }
}

// Gives back the clipboard's reference to each copy before forgetting the pointers.
void SceneEditorState::ClearClipboard()
{
    for (u32 i = 0; i < clipboard.count; ++i)
    {
        if (clipboard.items[i])
            clipboard.items[i]->Release();
    }
    clipboard.count = 0;
}

// Moves the object from the scene to the deleted list, which keeps it alive for
// RestoreLastDeletedObject. On false, the list and the reference count are as they were before the
// call.
bool SceneEditorState::DeleteObject(Object *object)
{
    if (!object || !scene)
        return false;
    // The list takes the object before the scene lets go of it, so it is never lost.
    if (deletedObjects.Add(object) == kNoIndex)
        return false;
    // The list's own reference, taken before the removal because the scene's may be the last one
    // left.
    object->AddRef();
    if (!scene->RemoveObject(object, true))
    {
        // Undoes the Add above by dropping the last entry, which works only as long as nothing
        // else is added to the list during the removal.
        --deletedObjects.count;
        object->Release();
        return false;
    }
    return true;
}

// Restores in reverse order of deletion: after deleting A and then B, the first call brings back
// B.
Object *SceneEditorState::RestoreLastDeletedObject()
{
    if (!scene || !deletedObjects.count)
        return nullptr;
    Object *object = deletedObjects.items[deletedObjects.count - 1];
    // An object the scene refuses stays in the list rather than go with the list's reference.
    if (!scene->AddObjectKeepID(object))
        return nullptr;
    --deletedObjects.count;
    // The list's reference goes only after the scene has accepted the object. The returned pointer
    // carries no reference for the caller.
    object->Release();
    return object;
}

void SceneEditorState::EndMeshEdit()
{
    SetMeshEditObject(nullptr);
    meshEditObject = nullptr;
}

// Drops the state's plain pointers to the object, which hold no reference here, so nothing is
// released. The object must still be alive, since its ID is read to clear its flags. The clipboard
// and the deleted list are not touched.
void SceneEditorState::ForgetObject(Object *object)
{
    // Repeats until nothing is removed, so that duplicate entries go too.
    while (selection.Remove(object))
    {
    }
    for (u32 i = 0; i < layers.count; ++i)
    {
        while (layers.items[i].objects.Remove(object))
        {
        }
    }
    if (focusObject == object)
        focusObject = nullptr;
    if (pickedObject == object)
    {
        // The picked material belongs to the picked object's mesh.
        pickedObject = nullptr;
        pickedMaterial = nullptr;
    }
    if (meshEditObject == object)
        EndMeshEdit();
    SetEditorFlags(object, ObjectEditorFlags::kObjectEditorAll, false);
}

// Members are forgotten before their group. ForgetObject leaves the group's child list alone, so
// the indices stay valid during the loop.
void SceneEditorState::ForgetSubtree(Object *object)
{
    if (const ObjectGroupAttributes *members = object->GetGroupAttributes())
    {
        for (u32 i = 0; i < members->GetChildCount(); ++i)
            ForgetSubtree(members->GetChildAt(i));
    }
    ForgetObject(object);
}

void SceneEditorState::ClearDeletedObjects()
{
    for (u32 i = 0; i < deletedObjects.count; ++i)
    {
        // Has to come before the Release, which may destroy the object, and its members with it,
        // while the state still points at them.
        ForgetSubtree(deletedObjects.items[i]);
        deletedObjects.items[i]->Release();
    }
    deletedObjects.Clear(true);
}

// Forgets this one object and does not descend into its members. An object on its way out through
// DeleteObject stays in the deleted list, so it can still be restored.
void SceneEditorState::OnObjectLeavingScene(Object *object)
{
    if (object)
        ForgetObject(object);
}

// Empties everything at once instead of calling ForgetObject for each object. The clipboard and
// the deleted objects stay, as they hold references of their own.
void SceneEditorState::OnAllObjectsLeavingScene()
{
    selection.count = 0;
    for (u32 i = 0; i < layers.count; ++i)
        layers.items[i].objects.Clear(false);
    focusObject = nullptr;
    pickedObject = nullptr;
    pickedMaterial = nullptr;
    if (meshEditObject)
        EndMeshEdit();
    editorFlags.Clear(false);
}

void SceneEditorState::OnSceneDestroyed(const Scene *gone)
{
    OnAllObjectsLeavingScene();
    // The pointer to the destroyed scene is compared and never followed.
    if (scene == gone)
        scene = nullptr;
}
