// ObjectSensorAttributes: the sensor list, world volumes, the box and the record block.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Core/Quaternion.h"

namespace
{
// Record versions: strings once stored per sensor, and the category and mask bits.
constexpr u32 kVersionTwoNames = 12;
// An inclusive upper bound: records up to this version carry a string per sensor. The category
// constant below is a lower bound instead, so versions 16 to 49 have neither strings nor bits.
constexpr u32 kVersionLastName = 15;
constexpr u32 kVersionCategoryBits = 50;

Vector3 Scaled(const Vector3 &v, const Vector3 &s)
{
    return {v.x * s.x, v.y * s.y, v.z * s.z};
}

// Merges one sensor's box into the running one. While first is set the box holds nothing
// meaningful and is replaced whole; later the two extreme corners are enough, because both boxes
// are aligned to the axes.
void Widen(BoundingBox &box, bool &first, const BoundingBox &part)
{
    if (first)
    {
        box = part;
        first = false;
        return;
    }
    box.AddPoint(part.min);
    box.AddPoint(part.max);
}
} // namespace

const ObjectSensor &ObjectSensorAttributes::GetSensor(u32 index) const
{
    // An index past the end yields this shared default sensor, so the getters built on GetSensor
    // need no range check of their own. Being static, it outlives the call and can be returned by
    // reference.
    static const ObjectSensor kNewSensor;
    return index < sensors.count ? sensors.items[index] : kNewSensor;
}

void ObjectSensorAttributes::SetBoundsDirty()
{
    // Sensors can be set up before the attribute has an owner; there are no bounds to mark then.
    if (owner)
        SetObjectTransformDirty(owner, true, false);
}

bool ObjectSensorAttributes::AppendSensor(const ObjectSensor &sensor, s32 &index)
{
    const u32 added = sensors.Add(sensor);
    // The list may fail to grow. The index is then -1, so callers that ignore the result still see
    // that no sensor was added.
    if (added == kNoIndex)
    {
        index = -1;
        return false;
    }
    index = s32(added);
    flags |= kFlagAnyActive;
    return true;
}

bool ObjectSensorAttributes::AddSensor(s32 &index)
{
    // The new sensor starts with default values; the caller shapes it afterwards through the
    // setters, using the index returned.
    return AppendSensor(ObjectSensor(), index);
}

void ObjectSensorAttributes::RemoveSensorAt(u32 index)
{
    if (index < sensors.count)
        sensors.RemoveAt(index);
    SetBoundsDirty();
}

void ObjectSensorAttributes::RemoveAllSensors()
{
    // Each pass takes out the front sensor, so index 0 stays valid for as long as the count is not
    // zero.
    while (sensors.count)
        RemoveSensorAt(0);
}

void ObjectSensorAttributes::SetSensorActive(u32 index, bool active)
{
    // Besides guarding the index, this skips the scan below when the state would not change.
    if (index >= sensors.count || sensors.items[index].IsActive() == active)
        return;
    ObjectSensor &sensor = sensors.items[index];
    if (active)
    {
        sensor.flags |= ObjectSensor::kFlagActive;
        // One active sensor is enough to settle the summary flag, so switching on needs no scan.
        flags |= kFlagAnyActive;
        return;
    }
    sensor.flags &= u8(~ObjectSensor::kFlagActive);
    // Switching off may have removed the last active sensor, so the flag is cleared and worked out
    // again. With sensors 0 and 2 active, switching off 0 clears it and the loop sets it again on
    // reaching 2.
    flags &= ~u32(kFlagAnyActive);
    for (u32 i = 0; i < sensors.count; ++i)
    {
        if (sensors.items[i].IsActive())
        {
            flags |= kFlagAnyActive;
            break;
        }
    }
}

void ObjectSensorAttributes::SetSensorID(u32 index, u8 id)
{
    if (index < sensors.count)
        sensors.items[index].id = id;
}

void ObjectSensorAttributes::SetSensorShapeType(u32 index, u8 shape)
{
    if (index >= sensors.count)
        return;
    // The shape decides how the stored fields are read: a box uses minimum and maximum as corners,
    // a sphere uses minimum as its centre together with the radius. Changing it therefore changes
    // the bounds without any other edit.
    sensors.items[index].shape = shape;
    SetBoundsDirty();
}

void ObjectSensorAttributes::SetSensorCategoryBits(u32 index, u16 bits)
{
    // The category and mask bits do not enter GetBoundingBox, so the bounds need no marking here.
    if (index < sensors.count)
        sensors.items[index].categoryBits = bits;
}

void ObjectSensorAttributes::SetSensorMaskBits(u32 index, u16 bits)
{
    if (index < sensors.count)
        sensors.items[index].maskBits = bits;
}

void ObjectSensorAttributes::SetSensorBox(u32 index, const BoundingBox &box)
{
    if (index >= sensors.count)
        return;
    sensors.items[index].minimum = box.min;
    sensors.items[index].maximum = box.max;
    SetBoundsDirty();
}

void ObjectSensorAttributes::SetSensorSphere(u32 index, const BoundingSphere &sphere)
{
    if (index >= sensors.count)
        return;
    // The centre shares its storage with the box's lower corner, so setting a sphere overwrites
    // that corner, while maximum keeps its old value.
    sensors.items[index].minimum = sphere.center;
    sensors.items[index].radius = sphere.radius;
    SetBoundsDirty();
}

BoundingSphere ObjectSensorAttributes::GetSensorSphere(u32 index) const
{
    const ObjectSensor &sensor = GetSensor(index);
    return {sensor.minimum, sensor.radius};
}

BoundingBox ObjectSensorAttributes::GetSensorScaledBox(u32 index) const
{
    const ObjectSensor &sensor = GetSensor(index);
    // The result stays in the owner's axes, scaled but neither rotated nor moved. Without an owner
    // the stored box comes back unscaled.
    const Vector3 scale = owner ? owner->transform.scale : Vector3{1.0f, 1.0f, 1.0f};
    BoundingBox box;
    // A negative scale turns the corners round, so min can exceed max here; GetBoundingBox allows
    // for this when it takes the extents.
    box.min = Scaled(sensor.minimum, scale);
    box.max = Scaled(sensor.maximum, scale);
    return box;
}

BoundingSphere ObjectSensorAttributes::GetSensorWorldSphere(u32 index) const
{
    const ObjectSensor &sensor = GetSensor(index);
    if (!owner)
        return {sensor.minimum, sensor.radius};
    const Transform &transform = owner->transform;
    const Vector3 &s = transform.scale;
    // The local centre is scaled first, then rotated, then moved to the owner's global position;
    // scaling after the rotation would stretch along the wrong axes.
    const Vector3 centre = transform.GetGlobalTranslation() +
                           transform.GetGlobalRotation().ApplyRotation(Scaled(sensor.minimum, s));
    // A sphere cannot follow an uneven scale, so the radius takes the mean of the three: a radius
    // of 2 under the scale (1, 2, 3) becomes 2 x 6 / 3 = 4.
    return {centre, sensor.radius * (s.x + s.y + s.z) / 3.0f};
}

// The capsule comes from the owner's transform alone, so every index gives the same one. It runs
// along the local Z axis with the Z scale as the distance between its ends and the X scale as its
// radius. An unrotated owner at the origin with scale (0.5, 1, 4) gives ends at z = -2 and z = 2
// and a radius of 0.5.
Capsule ObjectSensorAttributes::GetSensorCapsule(u32) const
{
    Capsule capsule{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f};
    if (!owner)
        return capsule;
    const Transform &transform = owner->transform;
    Vector3 axis{0.0f, 0.0f, 1.0f};
    if (transform.flags & Transform::kHasRotation)
        axis = transform.rotation.ApplyRotation(axis);
    const Vector3 half = axis * (0.5f * transform.scale.z);
    capsule.start = transform.translation - half;
    capsule.end = transform.translation + half;
    capsule.radius = transform.scale.x;
    return capsule;
}

bool ObjectSensorAttributes::GetBoundingBox(BoundingBox &out)
{
    if (!owner)
        return false;
    // Tells whether any sensor has contributed yet. Shapes other than sphere and box add nothing,
    // and the active state is not consulted, so inactive sensors count towards the box too.
    bool first = true;
    for (u32 i = 0; i < sensors.count; ++i)
    {
        const ObjectSensor &sensor = sensors.items[i];
        if (sensor.shape == ObjectSensor::kShapeSphere)
        {
            const BoundingSphere sphere = GetSensorWorldSphere(i);
            const Vector3 reach{sphere.radius, sphere.radius, sphere.radius};
            BoundingBox part;
            part.min = sphere.center - reach;
            part.max = sphere.center + reach;
            Widen(out, first, part);
        }
        else if (sensor.shape == ObjectSensor::kShapeBox)
        {
            const BoundingBox scaled = GetSensorScaledBox(i);
            const Transform &transform = owner->transform;
            // The scale is already in this box, so the centre is carried over as a plain offset
            // and the owner's origin, converted separately, is added to it.
            Vector3 centre = scaled.GetCenter();
            transform.LocalToGlobal(centre, false, true, false, true);
            Vector3 origin{0.0f, 0.0f, 0.0f};
            transform.LocalToGlobal(origin, true, true, true, true);
            centre += origin;
            const Vector3 extent = scaled.max - scaled.min;
            // The absolute value is needed for negative scales: a side from 0 to 1 scaled by -2
            // runs from 0 to -2, an extent of -2, and must still give a half-extent of 1.
            const Vector3 e{std::fabs(extent.x) * 0.5f, std::fabs(extent.y) * 0.5f,
                            std::fabs(extent.z) * 0.5f};
            BoundingBox part;
            for (u32 corner = 0; corner < 8; ++corner)
            {
                // The three low bits of the counter choose the sign on each axis: corner 5 is
                // binary 101 and gives +x, -y, +z. All eight are needed because, after a rotation,
                // any of them may be the outermost.
                Vector3 c{corner & 1 ? e.x : -e.x, corner & 2 ? e.y : -e.y, corner & 4 ? e.z : -e.z};
                transform.LocalToGlobal(c, false, true, false, true);
                c += centre;
                if (corner == 0)
                    part.min = part.max = c;
                else
                    part.AddPoint(c);
            }
            Widen(out, first, part);
        }
    }
    // With no sphere or box in the list this is false and out has not been written.
    return !first;
}

bool ObjectSensorAttributes::CopySensorFrom(const Object &source, u32 sourceIndex, const Matrix44 *matrix,
                                            s32 &index)
{
    index = -1;
    const ObjectSensorAttributes *from =
        static_cast<const ObjectSensorAttributes *>(source.GetAttribute(Object::kKindSensor));
    if (!from || sourceIndex >= from->sensors.count)
        return false;
    // Worked on as a separate copy, so the source sensor stays unchanged by the matrix, and the
    // append is unaffected if the source is this same object and its list has to grow.
    ObjectSensor copy = from->sensors.items[sourceIndex];
    if (matrix && copy.shape == ObjectSensor::kShapeBox)
    {
        // The box around the eight carried corners, so that both corners reach the new space.
        BoundingBox box;
        for (u32 corner = 0; corner < 8; ++corner)
        {
            const Vector3 c = matrix->TransformPoint({corner & 1 ? copy.maximum.x : copy.minimum.x,
                                                      corner & 2 ? copy.maximum.y : copy.minimum.y,
                                                      corner & 4 ? copy.maximum.z : copy.minimum.z});
            if (corner == 0)
                box.min = box.max = c;
            else
                box.AddPoint(c);
        }
        copy.minimum = box.min;
        copy.maximum = box.max;
    }
    else if (matrix)
    {
        // Other shapes have only their position carried over; the radius stays as it was, even if
        // the matrix scales.
        copy.minimum = matrix->TransformPoint(copy.minimum);
    }
    return AppendSensor(copy, index);
}

bool ObjectSensorAttributes::CopyFrom(const Object &source)
{
    // Cleared before the source is looked at, so a source without sensors leaves this list empty
    // and still counts as success.
    sensors.Clear(false);
    const ObjectSensorAttributes *from =
        static_cast<const ObjectSensorAttributes *>(source.GetAttribute(Object::kKindSensor));
    if (!from || from == this)
        return true;
    for (u32 i = 0; i < from->sensors.count; ++i)
    {
        s32 index = 0;
        AppendSensor(from->sensors.items[i], index);
    }
    return true;
}

bool ObjectSensorAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // The count comes first because Load relies on it to know how many sensors follow. The fields
    // are written in the newest layout, with category and mask bits and without strings.
    file.WriteUInt32(sensors.count);
    for (u32 i = 0; i < sensors.count; ++i)
    {
        const ObjectSensor &sensor = sensors.items[i];
        // The active state is not kept: loaded sensors are active.
        file.WriteByte(0);
        file.WriteByte(sensor.id);
        file.WriteByte(sensor.kind);
        file.WriteByte(sensor.shape);
        file.WriteVector3(&sensor.minimum.x);
        file.WriteVector3(&sensor.maximum.x);
        file.WriteFloat(sensor.radius);
        file.WriteUInt16(sensor.categoryBits);
        file.WriteUInt16(sensor.maskBits);
    }
    return file.EndWriteChunk();
}

bool ObjectSensorAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    u32 count = 0;
    // The count starts at zero, so if it cannot be read no sensors are added. Those already in the
    // list stay, and the loaded ones go after them.
    file.ReadUInt32(&count);
    for (u32 i = 0; i < count; ++i)
    {
        ObjectSensor sensor;
        // Read only to move past the byte; the new sensor keeps its default flags.
        u8 storedFlags = 0;
        // The chain stops at the first failed read, and that sensor is dropped while the complete
        // ones before it stay. This also ends the loop early when the count promises more sensors
        // than can be read.
        if (!file.ReadByte(&storedFlags) || !file.ReadByte(&sensor.id) || !file.ReadByte(&sensor.kind) ||
            !file.ReadByte(&sensor.shape) || !file.ReadVector3(&sensor.minimum.x) ||
            !file.ReadVector3(&sensor.maximum.x) || !file.ReadFloat(&sensor.radius))
            break;
        if (recordVersion <= kVersionLastName)
        {
            // The strings are read only to reach the next sensor. A version 12 record has two of
            // them per sensor and a version 14 record has one; leaving one unread would shift
            // every field after it.
            String dropped;
            file.ReadString(dropped);
            if (recordVersion == kVersionTwoNames)
                file.ReadString(dropped);
        }
        else if (recordVersion >= kVersionCategoryBits)
        {
            // Sensors from records before version 50 keep the default bits of a new sensor.
            file.ReadUInt16(&sensor.categoryBits);
            file.ReadUInt16(&sensor.maskBits);
        }
        s32 index = 0;
        AppendSensor(sensor, index);
    }
    if (count)
        flags |= kFlagAnyActive;
    file.EndReadChunk();
    return true;
}
