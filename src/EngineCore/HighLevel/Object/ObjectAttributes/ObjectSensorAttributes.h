// ObjectSensorAttributes: the trigger volumes of an object: spheres and boxes in its local
// space, each with an ID, an active flag and 16 category and 16 mask bits. The scene's sensor
// pass tests them against the sensors of other objects; the object record stores them.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttribute.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/BoundingSphere.h"
#include "EngineCore/LowLevel/Core/Capsule.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

struct Matrix44;

// One sensor.
struct ObjectSensor
{
    enum Flags : u8
    {
        kFlagActive = 0x1,
    };
    enum Shape : u8
    {
        kShapeSphere = 1,
        kShapeBox = 2,
        // Known to editor picking only.
        kShapeCapsule = 3,
    };
    // Every sensor made at run time; only this kind takes part in the sensor pass and the
    // sensor ray casts.
    static constexpr u8 kKindTrigger = 2;

    u8 flags = kFlagActive;
    u8 id = 0;
    u8 kind = kKindTrigger;
    u8 shape = kShapeSphere;
    u16 categoryBits = 0x0001;
    u16 maskBits = 0x0001;
    // Sphere centre, or box minimum corner, in the owner's local space without scale.
    Vector3 minimum = {0.0f, 0.0f, 0.0f};
    Vector3 maximum = {0.0f, 0.0f, 0.0f};
    f32 radius = 1.0f;

    bool IsActive() const { return (flags & kFlagActive) != 0; }
    // Active trigger sensors of a sphere or box shape are what the scene tests.
    bool IsTestedTrigger() const { return IsActive() && kind == kKindTrigger; }
};

// Index arguments not below the sensor count do nothing; reads of such an index give the
// values of a new sensor. Main thread only.
class ObjectSensorAttributes : public ObjectAttribute
{
  public:
    enum Flags : u32
    {
        // At least one sensor may be active: the scene then hands the owner to its sensor
        // pass.
        kFlagAnyActive = 0x1,
    };
    // Bytes of one stored sensor.
    static constexpr u32 kStoredSensorSize = 36;

    ObjectSensorAttributes() = default;

    // One chunk: the count, then per sensor its flags, ID, kind, shape, two vectors, radius
    // and (from record version 50) its category and mask bits. Loaded sensors are active.
    bool Load(File &file, u32 recordVersion) override;
    bool Save(File &file) override;
    // Copies of the source object's sensors.
    bool CopyFrom(const Object &source) override;
    // Every sphere and box sensor, active or not, carried to the world; false without any.
    bool GetBoundingBox(BoundingBox &out) override;

    // Appends a new sensor: an active sphere of radius 1 at the origin, ID 0, category and
    // mask 0x0001. False, with index -1, when the list cannot grow.
    bool AddSensor(s32 &index);
    // The bounds of the owner are out of date afterwards; the any-active flag stays.
    void RemoveSensorAt(u32 index);
    void RemoveAllSensors();
    // Deactivating the last active sensor clears the any-active flag.
    void SetSensorActive(u32 index, bool active);
    void SetSensorID(u32 index, u8 id);
    void SetSensorShapeType(u32 index, u8 shape);
    // Which sensors of other objects this one meets: each needs a category bit of one in
    // the mask bits of the other.
    void SetSensorCategoryBits(u32 index, u16 bits);
    void SetSensorMaskBits(u32 index, u16 bits);
    void SetSensorBox(u32 index, const BoundingBox &box);
    void SetSensorSphere(u32 index, const BoundingSphere &sphere);

    u32 GetSensorCount() const { return sensors.count; }
    // The sensor at an index; the values of a new sensor past the end.
    const ObjectSensor &GetSensor(u32 index) const;
    // The stored local centre and radius, unscaled.
    BoundingSphere GetSensorSphere(u32 index) const;
    // The local box scaled by the owner's own scale (the parents' scales do not apply).
    BoundingBox GetSensorScaledBox(u32 index) const;
    // Centre T + R(centre x own scale), radius x the mean of the own scale's components.
    BoundingSphere GetSensorWorldSphere(u32 index) const;
    // Editor picking: the capsule along the owner's local Z axis, from its local transform.
    Capsule GetSensorCapsule(u32 index) const;
    // Appends a copy of the source object's sensor; with a matrix a sphere's centre is
    // carried through it and a box becomes the box around its eight carried corners. False
    // when the source has no such sensor or the list cannot grow.
    bool CopySensorFrom(const Object &source, u32 sourceIndex, const Matrix44 *matrix, s32 &index);

    u32 flags = 0;

  private:
    bool AppendSensor(const ObjectSensor &sensor, s32 &index);
    void SetBoundsDirty();

    Array<ObjectSensor, kMemObjects> sensors;
};
