// Scene tags: naming objects by text, each tag holding one reference on its object; and what
// a scene copy gives each copied tree pairwise: tags, IDs and lightmaps.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Calls `visit` on the two roots of a copied tree, then on their group children paired by
// index (up to the smaller count), depth first.
template <typename Visit> void VisitTreePairs(const Object *source, Object *target, Visit visit)
{
    if (!source || !target)
        return;
    visit(source, target);
    const ObjectGroupAttributes *sourceGroup = source->GetGroupAttributes();
    const ObjectGroupAttributes *targetGroup = target->GetGroupAttributes();
    // If either side is no group, the walk ends on this branch, even when the other side has
    // children.
    if (!sourceGroup || !targetGroup)
        return;
    // With 3 source children and 5 target children, the first 3 are paired and the last 2 stay
    // untouched.
    const u32 count = sourceGroup->GetChildCount() < targetGroup->GetChildCount()
                          ? sourceGroup->GetChildCount()
                          : targetGroup->GetChildCount();
    for (u32 i = 0; i < count; ++i)
        VisitTreePairs(sourceGroup->GetChildAt(i), targetGroup->GetChildAt(i), visit);
}
} // namespace

// Keeps two tables in step: objectTags leads from tag to object, tagsByObject back again. An
// object has at most one tag, and a tag that belongs to another object is refused, not moved.
bool Scene::SetObjectTag(const String &tag, u32 objectID)
{
    u32 index;
    if (objectTags.Find(tag, index))
    {
        // Setting the same tag again succeeds without taking a second reference.
        if (objectTags.values.items[index]->GetID() == objectID)
            return true;
        Log::WarningF(kLogDebug, "Tag '%s' already in use", tag.GetBuffer());
        return false;
    }
    Object *object = GetObjectByID(objectID);
    if (!object)
        return false;
    u32 reverse;
    const bool retagged = tagsByObject.Find(object, reverse);
    // The new tag goes in before the old one is removed, so a failure here leaves the object with
    // its former tag.
    if (!objectTags.Add(tag, object))
        return false;
    if (retagged)
    {
        // The object's reference moves over to its new tag.
        objectTags.Remove(tagsByObject.values.items[reverse]);
        // Overwritten last, because the old text stored here was needed to remove the old entry.
        tagsByObject.values.items[reverse] = tag;
        return true;
    }
    if (!tagsByObject.Add(object, tag))
    {
        // Takes back the first insertion, so that neither table holds half a tag.
        objectTags.Remove(tag);
        return false;
    }
    object->AddRef();
    return true;
}

bool Scene::RemoveTag(const String &tag)
{
    u32 index;
    if (!objectTags.Find(tag, index))
        return false;
    // The pointer is fetched before RemoveAt, after which the index no longer stands for this
    // entry.
    Object *object = objectTags.values.items[index];
    objectTags.RemoveAt(index);
    tagsByObject.Remove(object);
    // Releasing comes last because it may destroy the object, and by then neither table refers to
    // it.
    object->Release();
    return true;
}

void Scene::RemoveAllTags()
{
    // Releasing may destroy an object, which never reaches back into the tag tables.
    for (u32 i = 0; i < tagsByObject.keys.count; ++i)
        tagsByObject.keys.items[i]->Release();
    // Cleared after the loop, which still reads the pointers. One release per tagsByObject entry
    // matches the one reference each tagged object holds.
    objectTags.Clear(true);
    tagsByObject.Clear(true);
}

Object *Scene::GetTaggedObject(const String &tag) const
{
    u32 index;
    // No reference is added for the caller; the tag's own reference keeps the object alive while
    // the tag exists.
    return objectTags.Find(tag, index) ? objectTags.values.items[index] : nullptr;
}

Object *Scene::GetTaggedObject(const char *tag) const
{
    u32 index;
    return tag && objectTags.FindText(tag, index) ? objectTags.values.items[index] : nullptr;
}

const String *Scene::GetObjectTag(const Object *object) const
{
    u32 index;
    // Points into the table, so the caller must not keep it across a change of tags. The cast is
    // there because the table's key type is a non-const pointer.
    return tagsByObject.Find(const_cast<Object *>(object), index) ? &tagsByObject.values.items[index]
                                                                  : nullptr;
}

void Scene::CopyObjectTags(const Object *source, Object *target)
{
    VisitTreePairs(source, target,
                   [](const Object *from, Object *to)
                   {
                       Scene *sourceScene = from->GetScene();
                       Scene *targetScene = to->GetScene();
                       const String *tag = sourceScene ? sourceScene->GetObjectTag(from) : nullptr;
                       // SetObjectTag looks the copy up by ID, so the copy must already be in its
                       // scene. Within one scene the source still holds the tag, so the copy gets
                       // none.
                       if (tag && targetScene)
                           targetScene->SetObjectTag(*tag, to->GetID());
                   });
}

void Scene::CopyObjectTreeIDs(const Object *source, Object *target)
{
    // Lightmaps are stored under the target's ID, so IDs have to be copied before lightmaps.
    VisitTreePairs(source, target, [](const Object *from, Object *to) { to->SetID(from->GetID()); });
}

void Scene::CopyObjectTreeLightmaps(const Object *source, Object *target)
{
    // The lightmaps go into this scene's manager, while each source entry comes from the scene of
    // its source object.
    SceneLightmapManager *into = lightmapManager;
    VisitTreePairs(
        source, target,
        [into](const Object *from, Object *to)
        {
            const ObjectShapeAttributes *fromShape =
                static_cast<const ObjectShapeAttributes *>(from->GetAttribute(Object::kKindShape));
            const ObjectShapeAttributes *toShape =
                static_cast<const ObjectShapeAttributes *>(to->GetAttribute(Object::kKindShape));
            Scene *fromScene = from->GetScene();
            const SceneLightmapManager *sourceManager = fromScene ? fromScene->GetLightmapManager() : nullptr;
            const LightmapEntry *entry = sourceManager ? sourceManager->GetLightmap(from->GetID()) : nullptr;
            // Both objects need a mesh as well as an existing entry; a pair that lacks any of
            // these is passed over and the walk goes on.
            if (into && entry && fromShape && fromShape->HasMesh() && toShape && toShape->HasMesh())
                into->SetLightmap(to->GetID(), entry->format, entry->width, entry->height, entry->pixels);
        });
}
