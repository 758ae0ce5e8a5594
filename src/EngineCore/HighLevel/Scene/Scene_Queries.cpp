// Scene: queries that collect objects, models and resource references, picking along a
// segment, names for new objects and a model made from the scene's objects.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Frustum.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Segment.h"

namespace
{
// Walks the scene's objects by kind mask and hands back those that pass a test, from coarse bounds
// up to a pick against shapes. The collectors append to the caller's array, so PickObject empties
// the shared scratchObjects before it gathers candidates there and again once it has chosen. The
// searches for models and resources by name let another Scene method fill a list, then narrow it
// in place through one shared filter. The last method gathers the scene's own parentless objects
// and turns them into one model.
f32 LengthSquared(const Vector3 &v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// Compares squares to avoid a root. The test is strict, so spheres that just touch do not overlap:
// radii 1 and 2 with centres 3 apart give 9 < 9, which is false.
bool SpheresOverlap(const BoundingSphere &a, const BoundingSphere &b)
{
    const f32 reach = a.radius + b.radius;
    return LengthSquared(a.center - b.center) < reach * reach;
}

// A name compared as the filter wants it: unchanged, or in lower case.
String Folded(const String &text, bool caseSensitive)
{
    String out = text;
    if (!caseSensitive && out.GetData())
    {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for non-ASCII bytes.
        for (char *c = out.GetData(); *c; ++c)
            *c = (char)std::tolower((unsigned char)*c);
    }
    return out;
}

bool NameMatches(const String &name, const String &text, bool prefix)
{
    if (prefix)
        return name.BeginsWith(text);
    // With equal lengths a name can contain the text only by being identical, and a shorter name
    // cannot contain it at all, so the substring search is left to longer names.
    if (name.GetCharCount() == text.GetCharCount())
        return std::strcmp(name.GetBuffer(), text.GetBuffer()) == 0;
    return name.GetCharCount() > text.GetCharCount() &&
           std::strstr(name.GetBuffer(), text.GetBuffer()) != nullptr;
}

// Keeps, in order, the entries whose name matches (and those without a name).
template <typename List, typename NameOf>
bool FilterByName(List &list, const String &text, bool caseSensitive, bool prefix, NameOf nameOf)
{
    // The wanted text is folded once here; each name is folded in the loop, so both sides of a
    // comparison have the same case rule.
    const String wanted = Folded(text, caseSensitive);
    u32 kept = 0;
    for (u32 i = 0; i < list.count; ++i)
    {
        const String &name = nameOf(list.items[i]);
        if (name.IsEmpty() || NameMatches(Folded(name, caseSensitive), wanted, prefix))
        {
            // Swapping moves a match down to the next kept slot and pushes a rejected entry up.
            // With entries A, B, C where A and C match, i = 2 and kept = 1 give A, C, B, and B is
            // then cut off the end.
            if (kept != i)
                std::swap(list.items[kept], list.items[i]);
            ++kept;
        }
    }
    // Everything from index kept onwards was rejected. Removing from the end means no kept entry
    // has to move.
    while (list.count > kept)
        list.RemoveAt(list.count - 1);
    // The result does not tell whether anything matched: a list filtered down to nothing also
    // gives true, so callers have to look at list.count.
    return true;
}

const String &ModelName(ObjectModel *model)
{
    // The function returns a reference, so a null model needs a String that outlives the call; a
    // local one would dangle.
    static const String none;
    return model ? model->GetName() : none;
}

const String &ReferenceName(const ResourceReference &reference)
{
    return reference.name;
}
} // namespace

bool Scene::CollectObjects(u32 kindMask, Array<Object *, kMemObjects> &out)
{
    bool added = false;
    SceneObjectIterator it(this);
    // Add stands to the left of || on purpose: with the operands the other way round, the first
    // success would short-circuit all later additions.
    for (Object *object = it.First(kindMask); object; object = it.Next())
        added = out.Add(object) != kNoIndex || added;
    return added;
}

// Tests bounding spheres only, so an object can be collected although its shape lies outside the
// sphere. The result is true when at least one object was added by this call, whatever the array
// held before.
bool Scene::CollectObjectsInSphere(u32 kindMask, const BoundingSphere &sphere,
                                   Array<Object *, kMemObjects> &out)
{
    bool added = false;
    SceneObjectIterator it(this);
    for (Object *object = it.First(kindMask); object; object = it.Next())
    {
        if (SpheresOverlap(object->worldSphere, sphere))
            added = out.Add(object) != kNoIndex || added;
    }
    return added;
}

bool Scene::CollectObjectsNearObject(u32 kindMask, const Object &object, Array<Object *, kMemObjects> &out)
{
    // The object itself is not left out: with radius 1 its distance to itself is 0, which is below
    // 4, so it is collected too if the scene iterator yields it for this mask.
    const BoundingSphere sphere = object.worldSphere;
    return CollectObjectsInSphere(kindMask, sphere, out);
}

// A coarse test of the segment against world spheres. PickObject uses it to gather candidates and
// then tests their shapes.
bool Scene::CollectObjectsOnSegment(u32 kindMask, const Segment &segment, Array<Object *, kMemObjects> &out)
{
    bool added = false;
    SceneObjectIterator it(this);
    for (Object *object = it.First(kindMask); object; object = it.Next())
    {
        if (segment.IntersectsSphere(object->worldSphere))
            added = out.Add(object) != kNoIndex || added;
    }
    return added;
}

bool Scene::CollectObjectsInFrustum(u32 kindMask, const Frustum &frustum, Array<Object *, kMemObjects> &out)
{
    SceneObjectIterator it(this);
    Object *object = it.First(kindMask);
    // The result tells whether any object of these kinds exists, not whether one was added. An
    // empty array together with true means that all of them lay outside.
    if (!object)
        return false;
    for (; object; object = it.Next())
    {
        const BoundingSphere &sphere = object->worldSphere;
        bool outside = false;
        for (u32 p = 0; p < Frustum::kPlaneCount && !outside; ++p)
        {
            const Plane &plane = frustum.planes[p];
            // The plane normals point inwards, so a sphere is outside once its centre is a full
            // radius or more behind one plane. With radius 2 a value of -2 rejects the object,
            // while -1.9 keeps it for the box test.
            outside =
                plane.a * sphere.center.x + plane.b * sphere.center.y + plane.c * sphere.center.z + plane.d <=
                -sphere.radius;
        }
        // The sphere can pass all planes and still miss the frustum near a corner, so the box has
        // the last word.
        if (!outside && frustum.IntersectsBox(object->worldBox))
            out.Add(object);
    }
    return true;
}

bool Scene::PickObject(u32 kindMask, const Segment &segment, Object *&hit, Vector3 *point, Vector3 *normal)
{
    // The collector appends, so candidates left from an earlier use would otherwise take part in
    // this pick.
    scratchObjects.Clear(false);
    if (!CollectObjectsOnSegment(kindMask, segment, scratchObjects))
        return false;
    const Vector3 direction = segment.end - segment.start;
    const f32 lengthSquared = LengthSquared(direction);
    // Distances are handled as squares here. Starting from the segment's squared length, with a
    // strict comparison, means a hit exactly at the end point does not count and a zero-length
    // segment hits nothing.
    f32 best = lengthSquared;
    Object *nearest = nullptr;
    for (u32 i = 0; i < scratchObjects.count; ++i)
    {
        Object *candidate = scratchObjects.items[i];
        // A candidate without a shape has nothing to hit; the kind mask normally keeps
        // such objects out.
        ObjectShapeAttributes *shape =
            static_cast<ObjectShapeAttributes *>(candidate->GetAttribute(Object::kKindShape));
        u32 subset = 0;
        f32 distance = 0.0f;
        if (shape && shape->IntersectSegment(segment, subset, &distance, nullptr) && distance < best)
        {
            best = distance;
            nearest = candidate;
        }
    }
    scratchObjects.Clear(false);
    // On a miss the method returns before it writes hit, point or normal, so the caller's values
    // stay as they were.
    if (!nearest)
        return false;
    hit = nearest;
    if (point)
    {
        *point = segment.start;
        // Roots turn the squared distances into a fraction of the segment: length 10 and best 25
        // give 5 / 10, the midpoint. The length check keeps the division away from zero.
        if (lengthSquared > 1e-10f)
            *point = segment.start + direction * (std::sqrt(best) / std::sqrt(lengthSquared));
    }
    if (normal)
        *normal = {0.0f, 1.0f, 0.0f};
    return true;
}

bool Scene::FindObjectsByName(u32, const String &, Array<Object *, kMemObjects> &, bool)
{
    // Objects carry no names.
    return false;
}

bool Scene::FindReferencedModelsByNamePrefix(u32 kindMask, const String &text, Array<ObjectModel *> &list,
                                             bool caseSensitive)
{
    // The text is checked after the list has been fetched, so an empty text returns false but
    // leaves the list filled and unfiltered.
    if (!ListReferencedModels(kindMask, list, false) || list.count == 0 || text.IsEmpty())
        return false;
    return FilterByName(list, text, caseSensitive, true, ModelName);
}

bool Scene::FindReferencedModelsByNamePart(u32 kindMask, const String &text, Array<ObjectModel *> &list,
                                           bool caseSensitive)
{
    if (!ListReferencedModels(kindMask, list, false) || list.count == 0 || text.IsEmpty())
        return false;
    // Differs from the prefix search in the false argument, which accepts the text anywhere in the
    // name.
    return FilterByName(list, text, caseSensitive, false, ModelName);
}

bool Scene::FindReferencedResourcesByNamePrefix(u32 kindMask, u32 type, const String &text,
                                                ResourceReferenceList &list, bool caseSensitive)
{
    // As with models, false can come with a filled list when the text is empty; callers should not
    // read the list as a result then.
    if (!GetReferencedResources(kindMask, type, list, false, false, false) || list.count == 0 ||
        text.IsEmpty())
        return false;
    return FilterByName(list, text, caseSensitive, true, ReferenceName);
}

bool Scene::FindReferencedResourcesByNamePart(u32 kindMask, u32 type, const String &text,
                                              ResourceReferenceList &list, bool caseSensitive)
{
    if (!GetReferencedResources(kindMask, type, list, false, false, false) || list.count == 0 ||
        text.IsEmpty())
        return false;
    return FilterByName(list, text, caseSensitive, false, ReferenceName);
}

String Scene::MakeUniqueObjectName(const String &base)
{
    scratchObjects.Clear(false);
    String name;
    if (base.IsEmpty())
    {
        name.AssignText("New Object");
        return name;
    }
    name = base;
    if (base.GetCharCount() >= 3)
    {
        // Objects carry no names, so no number is added: only a " (n)" ending goes.
        const s32 pair = base.FindLast(" (", 0, String::kEndOfText, true, false);
        // Cuts at the last " (" without looking at what follows: "Crate (2)" has it at index 5 and
        // becomes "Crate", and "Crate (old)" does too.
        if (pair >= 0)
            name = String::Left(base, (u32)pair);
    }
    return name;
}

ObjectModel *Scene::CreateModelFromObjects()
{
    Array<Object *, kMemObjects> roots;
    for (u32 i = 0; i < GetObjectCount(); ++i)
    {
        Object *object = GetObjectAt(i);
        // User objects, stored objects, children and runtime objects stay out of the model. The
        // list is complete before the first AddChild, so changes made by grouping cannot alter
        // which objects qualify.
        if (!(object->flags & (Object::kFlagUserObject | Object::kFlagStored | Object::kFlagHasParent)) &&
            !object->IsRuntimeObject())
            roots.Add(object);
    }
    ObjectModel *model = nullptr;
    if (roots.count >= 2)
    {
        ObjectModelFactory *factory = WorldContext::Get().objectModelFactory;
        model = factory ? factory->NewModel(Object::kAttributeGroup) : nullptr;
        ObjectGroupAttributes *group =
            model && model->GetDefaultObject() ? model->GetDefaultObject()->GetGroupAttributes() : nullptr;
        if (!group)
        {
            // The factory's reference has to be given back when the new model has no usable group,
            // or the model would leak.
            if (model)
                model->Release();
            Log::Warning(kLogDebug, "Cannot create object model : unknown reason");
            return nullptr;
        }
        for (u32 i = 0; i < roots.count; ++i)
            group->AddChild(roots.items[i], true, ObjectGroupAttributes::kAppend);
    }
    else if (roots.count == 1)
    {
        Object *object = roots.items[0];
        if (object->GetModel())
            Log::Warning(kLogDebug, "Cannot create an object model for an object that already have one");
        else if (object->CreateModel())
        {
            model = object->GetModel();
            // GetModel returns the pointer the object holds, so a reference is added for the
            // caller. Whoever receives a non-null model from this method has to release it.
            model->AddRef();
        }
    }
    else
        Log::Warning(kLogDebug, "Cannot create an empty object model");
    return model;
}
