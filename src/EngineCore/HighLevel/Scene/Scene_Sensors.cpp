// Scene sensors: the pass that tests the frame's sensor candidates against each other and
// raises the sensor events, and the ray casts that find the nearest sensor on a segment.
#include <cfloat>
#include <cstdlib>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneObjectIterator.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"
#include "EngineCore/LowLevel/Core/Segment.h"

namespace
{
// Finds which sensors touch and reports the beginning, course and end of each contact to the game.
// A pass sorts the candidate objects by distance, tests nearby pairs and marks the contacts found
// in sensorContacts, a table that lives on between passes. It then walks that table, sends each
// contact's event to both objects and sets the state back to stale, so a contact not marked again
// in the next pass ends there. The ray casts are separate: the public variants pass a range of
// sensor IDs to one shared search and leave the table alone.
enum SensorContactState : u8
{
    // Left by the previous pass. A contact still in this state when events are sent was not found
    // again and gets its end event.
    kSensorContactStale = 1,
    kSensorContactTouching = 2,
    kSensorContactBegan = 3,
};

const char *const kOnSensorCollisionBegin = "onSensorCollisionBegin";
const char *const kOnSensorCollision = "onSensorCollision";
const char *const kOnSensorCollisionEnd = "onSensorCollisionEnd";

using ContactKey = HashTableWordKey<4>;

// The result can be null for an object without sensor attributes, and callers check for that
// before use.
const ObjectSensorAttributes *GetSensors(const Object *object)
{
    return static_cast<const ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor));
}

// Objects are swept in the order of their nearest reach towards the origin.
f32 SweepKey(const Object *object)
{
    return object->centreDistance - object->worldSphere.radius;
}

int CompareSweepKeys(const void *a, const void *b)
{
    // The array holds Object pointers, so qsort passes pointers to pointers, hence the extra
    // dereference.
    const f32 ka = SweepKey(*static_cast<Object *const *>(a));
    const f32 kb = SweepKey(*static_cast<Object *const *>(b));
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

bool WorldBoxesOverlap(const BoundingBox &a, const BoundingBox &b)
{
    // Written so that any NaN reads as no overlap.
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// The sphere of one sensor against the scaled box of another, in the box owner's frame
// without scale; touching counts.
bool SphereTouchesBox(const BoundingSphere &sphere, const Object &boxOwner, const BoundingBox &box)
{
    const Vector3 p = boxOwner.transform.GetGlobalRotation().ApplyInverseRotation(
        sphere.center - boxOwner.transform.GetGlobalTranslation());
    // Sums the squared distance from the centre to the box, taking only axes on which the centre
    // lies outside. For a box from -1 to 1 and a centre at (3, 0, 2) it is 4 + 0 + 1 = 5, so
    // radius 2 misses and radius 3 touches. A centre inside gives 0.
    f32 squared = 0.0f;
    const f32 point[3] = {p.x, p.y, p.z};
    const f32 lo[3] = {box.min.x, box.min.y, box.min.z};
    const f32 hi[3] = {box.max.x, box.max.y, box.max.z};
    for (u32 i = 0; i < 3; ++i)
    {
        if (point[i] < lo[i])
            squared += (lo[i] - point[i]) * (lo[i] - point[i]);
        else if (point[i] > hi[i])
            squared += (point[i] - hi[i]) * (point[i] - hi[i]);
    }
    return squared <= sphere.radius * sphere.radius;
}

// A scaled sensor box as an oriented box in the world: its centre carried without scale,
// the owner's global axes.
void OrientedBox(const Object &owner, const BoundingBox &box, Vector3 &centre, Vector3 &halfExtents,
                 Vector3 axes[3])
{
    centre = box.GetCenter();
    owner.transform.LocalToGlobal(centre, true, true, false, true);
    const Vector3 extent = box.max - box.min;
    // Half extents are lengths, so fabs keeps them from going negative if scaling has put max
    // below min on an axis.
    halfExtents = {std::fabs(extent.x) * 0.5f, std::fabs(extent.y) * 0.5f, std::fabs(extent.z) * 0.5f};
    axes[0] = owner.transform.GetGlobalXAxis();
    axes[1] = owner.transform.GetGlobalYAxis();
    axes[2] = owner.transform.GetGlobalZAxis();
}

// Picks the test by the pair of shapes. A pair with any other shape falls through to false and
// makes no contact.
bool SensorsOverlap(const Object &p, const ObjectSensorAttributes &ps, u32 s, const Object &v,
                    const ObjectSensorAttributes &vs, u32 t)
{
    const u8 shapeS = ps.GetSensor(s).shape;
    const u8 shapeT = vs.GetSensor(t).shape;
    if (shapeS == ObjectSensor::kShapeSphere && shapeT == ObjectSensor::kShapeSphere)
    {
        const BoundingSphere a = ps.GetSensorWorldSphere(s);
        const BoundingSphere b = vs.GetSensorWorldSphere(t);
        const f32 reach = a.radius + b.radius;
        // Strict, so two spheres that just touch do not overlap, unlike a sphere that touches a
        // box.
        return (a.center - b.center).GetSquaredLength() < reach * reach;
    }
    if (shapeS == ObjectSensor::kShapeSphere && shapeT == ObjectSensor::kShapeBox)
        return SphereTouchesBox(ps.GetSensorWorldSphere(s), v, vs.GetSensorScaledBox(t));
    // The arguments change places because the box has to come with its own owner, whose transform
    // defines the box's frame.
    if (shapeS == ObjectSensor::kShapeBox && shapeT == ObjectSensor::kShapeSphere)
        return SphereTouchesBox(vs.GetSensorWorldSphere(t), p, ps.GetSensorScaledBox(s));
    if (shapeS == ObjectSensor::kShapeBox && shapeT == ObjectSensor::kShapeBox)
    {
        Vector3 centreA, halfA, axesA[3], centreB, halfB, axesB[3];
        OrientedBox(p, ps.GetSensorScaledBox(s), centreA, halfA, axesA);
        OrientedBox(v, vs.GetSensorScaledBox(t), centreB, halfB, axesB);
        return Math::OrientedBoxesIntersect(halfA, centreA, axesA, halfB, centreB, axesB);
    }
    return false;
}

// The object with the smaller ID is the contact's first; on equal IDs the one met first.
ContactKey MakeContactKey(const Object &first, u8 firstSensor, const Object &second, u8 secondSensor)
{
    // Sorting by distance can swap two objects between passes, so the key must not depend on which
    // one came first; otherwise one lasting contact would end and begin again.
    const bool swap = second.GetID() < first.GetID();
    // Here high and low mean word positions, not the size of the ID. First ID 9 with sensor 2 and
    // second ID 7 with sensor 1 give words 3 to 0 as 7, 1, 9, 2, the same as with the objects
    // exchanged.
    const Object &high = swap ? second : first;
    const Object &low = swap ? first : second;
    ContactKey key;
    key.words[3] = high.GetID();
    key.words[2] = swap ? secondSensor : firstSensor;
    key.words[1] = low.GetID();
    key.words[0] = swap ? firstSensor : secondSensor;
    return key;
}

} // namespace

void Scene::UpdateSensors()
{
    WorldGameHooks *game = WorldContext::Get().game;
    // Leaving here keeps the contact table as it is, so no contact ends merely because the game
    // takes no events for a while.
    if (!game || !game->CanSendSensorEvents())
        return;
    if (sensorObjects.count)
        std::qsort(sensorObjects.items, sensorObjects.count, sizeof(Object *), CompareSweepKeys);

    // Written as i + 1 < count because count - 1 would wrap round for an empty unsigned count.
    for (u32 i = 0; i + 1 < sensorObjects.count; ++i)
    {
        Object *p = sensorObjects.items[i];
        const ObjectSensorAttributes *ps = GetSensors(p);
        const f32 reach = p->centreDistance + p->worldSphere.radius;
        // Keys ascend, so the first one beyond p's far reach ends the search for p. With p at
        // distance 10 and radius 2, reach is 12: a key of 11 is tested, a key of 13 stops the
        // loop. This depends on the sort above.
        for (u32 j = i + 1; j < sensorObjects.count && !(SweepKey(sensorObjects.items[j]) > reach); ++j)
        {
            Object *v = sensorObjects.items[j];
            const ObjectSensorAttributes *vs = GetSensors(v);
            // At least one object of the pair needs an AI controller; two objects without one
            // produce no events.
            if (!ps || !vs || !((p->flags | v->flags) & Object::kFlagHasAIController))
                continue;
            // Without a sector manager no pair is ruled out by sector.
            if (sectorManager && !sectorManager->AreSectorsRelated(p->sector, v->sector))
                continue;
            if (!WorldBoxesOverlap(p->worldBox, v->worldBox))
                continue;
            for (u32 s = 0; s < ps->GetSensorCount(); ++s)
            {
                const ObjectSensor &a = ps->GetSensor(s);
                if (!a.IsTestedTrigger())
                    continue;
                for (u32 t = 0; t < vs->GetSensorCount(); ++t)
                {
                    const ObjectSensor &b = vs->GetSensor(t);
                    // Both masks must accept the other's category. If a has category 1 and mask 2,
                    // then b needs bit 2 in its category and bit 1 in its mask. The shape test
                    // comes last, so it runs only for pairs that could count.
                    if (!b.IsTestedTrigger() || !(b.maskBits & a.categoryBits) ||
                        !(a.maskBits & b.categoryBits) || !SensorsOverlap(*p, *ps, s, *v, *vs, t))
                        continue;
                    // The key uses sensor IDs, not indices, so sensors of one object that share an
                    // ID also share a contact.
                    const ContactKey key = MakeContactKey(*p, a.id, *v, b.id);
                    u32 index = 0;
                    if (sensorContacts.Find(key, index))
                    {
                        // Such a shared contact can be found again in the pass that added it. It
                        // has to stay at began, or its begin event would be replaced by a plain
                        // collision event.
                        if (sensorContacts.values.items[index] != kSensorContactBegan)
                            sensorContacts.values.items[index] = kSensorContactTouching;
                    }
                    else
                    {
                        // A contact the table cannot take is found again next pass.
                        sensorContacts.Add(key, kSensorContactBegan);
                    }
                }
            }
        }
    }

    // The index advances only past entries that stay. After a removal another entry takes position
    // i and must be visited too.
    for (u32 i = 0; i < sensorContacts.keys.count;)
    {
        const ContactKey key = sensorContacts.keys.items[i];
        u8 &state = sensorContacts.values.items[i];
        // Over three passes, a pair that touches in the first two gets begin, then collision, then
        // end, as the third pass leaves it stale.
        const char *handler = state == kSensorContactBegan      ? kOnSensorCollisionBegin
                              : state == kSensorContactTouching ? kOnSensorCollision
                                                                : kOnSensorCollisionEnd;
        Object *first = GetObjectByID(key.words[3]);
        Object *second = GetObjectByID(key.words[1]);
        // Each object gets the event with itself and its own sensor ID first and the other side
        // second.
        game->SendSensorEvent(first, handler, u8(key.words[2]), second, u8(key.words[0]));
        game->SendSensorEvent(second, handler, u8(key.words[0]), first, u8(key.words[2]));
        if (state == kSensorContactBegan || state == kSensorContactTouching)
        {
            // The next pass has to mark the contact again to keep it alive.
            state = kSensorContactStale;
            ++i;
        }
        else
        {
            sensorContacts.RemoveAt(i);
        }
    }
}

namespace
{
// Which sensor IDs a ray cast sees.
struct SensorIDFilter
{
    // Both bounds are inclusive, so equal bounds select a single ID.
    u8 lowest;
    u8 highest;
};

bool FirstHitSensor(const Scene &scene, const Segment &segment, SensorIDFilter filter, Object *&hitObject,
                    f32 &hitDistanceSquared, u8 &hitSensorID)
{
    // The outputs are reset first, so a miss leaves a null object, FLT_MAX and sensor ID 0.
    hitObject = nullptr;
    hitDistanceSquared = FLT_MAX;
    hitSensorID = 0;
    SceneObjectIterator it(&scene);
    for (Object *object = it.First(Object::kAttributeSensor); object; object = it.Next())
    {
        if (!(object->state & Object::kStateActive))
            continue;
        // Out-of-date bounds would make the sphere test below reject or accept wrongly, so they
        // are refreshed first, children before their group.
        if (object->state & Object::kStateBoundsDirty)
        {
            if (const ObjectGroupAttributes *group = object->GetGroupAttributes())
            {
                for (u32 i = 0; i < group->GetChildCount(); ++i)
                    group->GetChildAt(i)->UpdateBoundingVolumes();
            }
            // The flag is read again because updating the children may already have brought the
            // group up to date.
            if (object->state & Object::kStateBoundsDirty)
                object->UpdateBoundingVolumes();
        }
        f32 distance = FLT_MAX;
        // Skips the object with all its sensors when the segment misses its bounding sphere or
        // meets it no nearer than the best hit so far.
        if (!segment.IntersectSphere(object->worldSphere, distance) || !(distance < hitDistanceSquared))
            continue;
        const ObjectSensorAttributes *sensors = GetSensors(object);
        for (u32 s = 0; sensors && s < sensors->GetSensorCount(); ++s)
        {
            const ObjectSensor &sensor = sensors->GetSensor(s);
            if (!sensor.IsTestedTrigger() || sensor.id < filter.lowest || sensor.id > filter.highest)
                continue;
            bool hit = false;
            if (sensor.shape == ObjectSensor::kShapeSphere)
            {
                hit = segment.IntersectSphere(sensors->GetSensorWorldSphere(s), distance);
            }
            else if (sensor.shape == ObjectSensor::kShapeBox)
            {
                // The segment is moved into the box's frame. Rotation and translation keep
                // lengths, so the distance found there can be compared with those of spheres
                // tested in world space.
                const Quaternion rotation = object->transform.GetGlobalRotation();
                const Vector3 origin = object->transform.GetGlobalTranslation();
                const Segment local{rotation.ApplyInverseRotation(segment.start - origin),
                                    rotation.ApplyInverseRotation(segment.end - origin)};
                hit = local.IntersectBox(sensors->GetSensorScaledBox(s), distance);
            }
            // Strict, so of two hits at equal distance the first one found stays.
            if (hit && distance < hitDistanceSquared)
            {
                hitDistanceSquared = distance;
                hitObject = object;
                hitSensorID = sensor.id;
            }
        }
    }
    return hitObject != nullptr;
}
} // namespace

bool Scene::GetFirstHitSensor(const Segment &segment, Object *&hitObject, f32 &hitDistanceSquared,
                              u8 &hitSensorID)
{
    // The range 0 to 255 covers every value a u8 ID can have, so no sensor is filtered out by ID.
    return FirstHitSensor(*this, segment, {0, 255}, hitObject, hitDistanceSquared, hitSensorID);
}

bool Scene::GetFirstHitSensorWithID(const Segment &segment, Object *&hitObject, f32 &hitDistanceSquared,
                                    u8 sensorID)
{
    // The search needs somewhere to write the ID, but the caller already knows it, so it is
    // dropped.
    u8 hitSensorID = 0;
    return FirstHitSensor(*this, segment, {sensorID, sensorID}, hitObject, hitDistanceSquared, hitSensorID);
}

bool Scene::GetFirstHitSensorWithIDInRange(const Segment &segment, Object *&hitObject,
                                           f32 &hitDistanceSquared, u8 &hitSensorID, u8 lowestID,
                                           u8 highestID)
{
    // With lowestID above highestID no ID fits and the result is false.
    return FirstHitSensor(*this, segment, {lowestID, highestID}, hitObject, hitDistanceSquared, hitSensorID);
}
