// The package "sensor": what its script functions and native callbacks share (adding and
// removing sensors, and the sphere and box of a sensor read and written in a space).
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class Object;
class ObjectSensorAttributes;

namespace AIScriptAPI
{
namespace SensorPackage
{
// The sensor attribute of the object; null for a null object or one whose attribute mask
// lacks the sensor bit.
ObjectSensorAttributes *GetSensors(const Object *object);
// Appends a new sensor of the shape (its low 8 bits, stored unchecked), first giving the
// object its sensor attribute when it has none; false when the attribute cannot be made or
// the sensor cannot be appended.
bool AddSensor(Object &object, u8 shape);
// Removes the sensor at the index (nothing at or past the count); once no sensor is left
// the object loses its sensor attribute, and `sensors` is gone.
void RemoveSensorAt(ObjectSensorAttributes &sensors, u32 index);

// The geometry of the sensor at an index below the count, whatever its shape: the sphere's
// centre is the box's minimum corner. Points cross in `space` (0 global, 1 parent, any other
// value local) and are stored in the owner's local space; sizes and radii are stored as
// given, so a negative size puts the minimum above the maximum on that axis.
void SetSphereCenter(ObjectSensorAttributes &sensors, u32 index, Vector3 point, u32 space);
void SetSphereRadius(ObjectSensorAttributes &sensors, u32 index, f32 radius);
Vector3 GetSphereCenter(const ObjectSensorAttributes &sensors, u32 index, u32 space);
// The box moves whole to its new centre.
void SetBoxCenter(ObjectSensorAttributes &sensors, u32 index, Vector3 point, u32 space);
// The box keeps its centre.
void SetBoxSize(ObjectSensorAttributes &sensors, u32 index, const Vector3 &size);
Vector3 GetBoxCenter(const ObjectSensorAttributes &sensors, u32 index, u32 space);
// |maximum - minimum| on each axis.
Vector3 GetBoxSize(const ObjectSensorAttributes &sensors, u32 index);
} // namespace SensorPackage
} // namespace AIScriptAPI
