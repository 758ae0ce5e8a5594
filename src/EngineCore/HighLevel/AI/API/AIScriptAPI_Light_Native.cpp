// The native callbacks of the light, sensor and projector packages: each reads or changes
// one field, bit or setting of an object's light, sensor or projector attribute, or drives
// the movie of a projector's map, as its script function of the same name does. The first
// argument is an object handle; a handle that names no object, or an object without the
// attribute, makes a getter write its neutral result and a setter change nothing.
#include "EngineCore/HighLevel/AI/AIHandleTable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

using AIScriptAPI::FromColorByte;
using AIScriptAPI::ToColorByte;
using NativeCallback::Arguments;

namespace
{
// Scripts work in degrees and the projector's field of view is stored in radians: 90 becomes about
// 1.5708 on the way in and about 90 again on the way out, give or take float rounding.
const f32 kDegreesToRadians = 0.017453292f;
const f32 kRadiansToDegrees = 57.29578f;

// The object of the handle argument 1 names when it carries the attribute of `kind`.
Object *ObjectWithAttribute(const Arguments &a, u32 kind)
{
    Object *object = a.Handle<Object>(0, kAIHandleObject);
    // `kind` is a bit number, so kind 3 would be tested as mask 8. The pointer test after it lets
    // callers use the attribute of a non-null result without checking it again.
    return object && object->HasAttributes(1u << kind) && object->GetAttribute(kind) ? object : nullptr;
}

// The cast is unchecked: `Attributes` has to be the class stored under `kind`. The three wrappers
// below fix the matching pairs, so callbacks go through them.
template <typename Attributes> Attributes *AttributeAt(const Arguments &a, u32 kind)
{
    Object *object = ObjectWithAttribute(a, kind);
    return object ? static_cast<Attributes *>(object->GetAttribute(kind)) : nullptr;
}

ObjectLightAttributes *LightAt(const Arguments &a)
{
    return AttributeAt<ObjectLightAttributes>(a, Object::kKindLight);
}

ObjectSensorAttributes *SensorsAt(const Arguments &a)
{
    return AttributeAt<ObjectSensorAttributes>(a, Object::kKindSensor);
}

ObjectProjectorAttributes *ProjectorAt(const Arguments &a)
{
    return AttributeAt<ObjectProjectorAttributes>(a, Object::kKindProjector);
}

// The bit the unsigned number at `index` names in a 16-bit mask; 0 for 16 and above, which
// name no bit (never set, read false).
u16 BitMaskAt(const Arguments &a, u32 index)
{
    const u32 bit = a.Unsigned(index);
    // The range is tested before the shift because shifting a 32-bit value by 32 or more is
    // undefined. Bit 3 gives 0x0008, bit 15 gives 0x8000, and 16 gives 0.
    return bit < 16 ? u16(1u << bit) : u16(0);
}

// `bits` with that bit set (the boolean at `valueIndex` true) or cleared.
u16 WithBitAt(u16 bits, const Arguments &a, u32 bitIndex, u32 valueIndex)
{
    // For a bit of 16 or above the mask is 0, so both branches hand `bits` back unchanged. With
    // bits 0x0005, setting bit 1 gives 0x0007 and clearing bit 0 gives 0x0004.
    const u16 mask = BitMaskAt(a, bitIndex);
    return a.Boolean(valueIndex) ? u16(bits | mask) : u16(bits & ~mask);
}

// Light.

int LightGetType(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectLightAttributes *light = LightAt(Arguments(count, arguments));
    // Nil, not 0, marks a bad handle, so a script can tell it from a light type, which comes back
    // as a number.
    return light ? NativeCallback::Number(results[0], light->type) : NativeCallback::Nil(results[0]);
}

// One body serves isDynamic and isActive. The flag is a template argument because the callback
// signature has no place for extra data; the && reduces the masked word to a plain true or false,
// whichever bit the flag uses.
template <u32 flag> int LightHasFlag(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectLightAttributes *light = LightAt(Arguments(count, arguments));
    return NativeCallback::Boolean(results[0], light && (light->flags & flag));
}

int LightSetActive(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (ObjectLightAttributes *light = LightAt(a))
    {
        // Indices count from 0 with the handle at 0, so index 1 is the script's second argument.
        // Only the active bit changes; the dynamic flag and the rest of the word are kept.
        if (a.Boolean(1))
            light->flags |= ObjectLightAttributes::kFlagActive;
        else
            light->flags &= ~u32(ObjectLightAttributes::kFlagActive);
    }
    return 0;
}

// Stored straight into the colour field, opaque.
int LightSetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The arguments are kept in a named object because they are read twice: for the handle, then
    // for the colour components from index 1 on.
    const Arguments a(count, arguments);
    if (ObjectLightAttributes *light = LightAt(a))
        light->color = NativeCallback::ColorWord(a, 1, 1.0f);
    return 0;
}

int LightGetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectLightAttributes *light = LightAt(Arguments(count, arguments));
    // The whole results array is passed, not one slot, since a colour comes back as three numbers.
    // A bad handle reads as 0, 0, 0, the same as a black light.
    return NativeCallback::ColorComponents(results, light ? light->color : 0u);
}

int LightGetClipMaskBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const ObjectLightAttributes *light = LightAt(a);
    // The light is tested first, so the mask field is read only when there is one. A bit number of
    // 16 or above gives mask 0 and reads false.
    return NativeCallback::Boolean(results[0], light && (light->clipMaskBits & BitMaskAt(a, 1)));
}

int LightSetClipMaskBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    // The bit number is at index 1 and its value at index 2. The sensor setters take both one
    // place later, because a sensor index comes before them.
    const Arguments a(count, arguments);
    if (ObjectLightAttributes *light = LightAt(a))
        light->clipMaskBits = WithBitAt(light->clipMaskBits, a, 1, 2);
    return 0;
}

// Sensors.

// The sensor that the object (argument 1) and the index (argument 2) name; `sensors` null
// for a bad handle, an object without sensors or an index at or past their count.
struct SensorAt
{
    // The index is compared only when there is a sensor attribute to ask. With 3 sensors, 0 to 2
    // pass and 3 clears `sensors`; `index` keeps the rejected value, so `sensors` alone tells
    // whether the pair is usable.
    explicit SensorAt(const Arguments &a) : sensors(SensorsAt(a)), index(a.Unsigned(1))
    {
        if (sensors && index >= sensors->GetSensorCount())
            sensors = nullptr;
    }
    // Needs a non-null `sensors`, so callers test that first. The reference is const: changes go
    // through the setters of the attribute, with `index`.
    const ObjectSensor &Get() const { return sensors->GetSensor(index); }
    ObjectSensorAttributes *sensors;
    u32 index;
};

int SensorGetCount(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectSensorAttributes *sensors = SensorsAt(Arguments(count, arguments));
    // A bad handle and an object without sensors both count 0, so a script loop over the count
    // simply does not run.
    return NativeCallback::Number(results[0], f32(sensors ? sensors->GetSensorCount() : 0));
}

int SensorIsActiveAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SensorAt s(Arguments(count, arguments));
    // The && keeps Get() from running on a null attribute.
    return NativeCallback::Boolean(results[0], s.sensors && s.Get().IsActive());
}

// A byte of the sensor as a number; nil for a bad sensor.
template <u8 ObjectSensor::*field>
int SensorGetByteAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const SensorAt s(Arguments(count, arguments));
    // Nil keeps a missing sensor apart from one whose byte is 0.
    return s.sensors ? NativeCallback::Number(results[0], s.Get().*field) : NativeCallback::Nil(results[0]);
}

int SensorSetAllActive(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (ObjectSensorAttributes *sensors = SensorsAt(a))
    {
        // The value is read once, so each sensor gets the same state.
        const bool active = a.Boolean(1);
        for (u32 i = 0; i < sensors->GetSensorCount(); ++i)
            sensors->SetSensorActive(i, active);
    }
    return 0;
}

// The object loses its sensor attribute with its sensors.
int SensorRemoveAll(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The object is fetched rather than the attribute, because the attribute is destroyed through
    // its owner.
    if (Object *object = ObjectWithAttribute(a, Object::kKindSensor))
    {
        // The sensors go first, while the attribute still exists; the attribute pointer is not
        // kept, as it must not be used after the next call.
        static_cast<ObjectSensorAttributes *>(object->GetAttribute(Object::kKindSensor))->RemoveAllSensors();
        object->DestroyAttributes(Object::kAttributeSensor, true);
    }
    return 0;
}

// Bit argument 3 of a 16-bit field of the sensor.
template <u16 ObjectSensor::*field>
int SensorGetBitAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const SensorAt s(a);
    // With a field of 0x0006, bit 2 gives mask 0x0004 and reads true, while bit 0 reads false.
    return NativeCallback::Boolean(results[0], s.sensors && (s.Get().*field & BitMaskAt(a, 2)));
}

// `field` and `setter` have to name the same mask: the old value is read from one and the changed
// value written through the other, so a mismatched pair would copy one mask over the other.
template <u16 ObjectSensor::*field, void (ObjectSensorAttributes::*setter)(u32, u16)>
int SensorSetBitAt(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    const SensorAt s(a);
    if (s.sensors)
        (s.sensors->*setter)(s.index, WithBitAt(s.Get().*field, a, 2, 3));
    return 0;
}

// Projectors.

int ProjectorGetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectProjectorAttributes *projector = ProjectorAt(Arguments(count, arguments));
    return NativeCallback::ColorComponents(results, projector ? projector->color : 0u);
}

// The opacity byte goes out as a number and comes back as a byte, which keeps it.
int ProjectorSetColor(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The colour arguments carry no opacity, so the current one, in the low byte of the colour
    // word, is passed along. The result goes through SetColor, where the light's colour is written
    // directly.
    if (ObjectProjectorAttributes *projector = ProjectorAt(a))
        projector->SetColor(NativeCallback::ColorWord(a, 1, FromColorByte(projector->color & 0xFFu)));
    return 0;
}

int ProjectorGetOpacity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectProjectorAttributes *projector = ProjectorAt(Arguments(count, arguments));
    // A missing projector is treated as opacity byte 0 and takes the same conversion as a real
    // one.
    return NativeCallback::Number(results[0], FromColorByte(projector ? projector->color & 0xFFu : 0u));
}

int ProjectorSetOpacity(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The upper three bytes are kept and only the low one is replaced: 0x336699FF with an opacity
    // byte of 0x80 becomes 0x33669980.
    if (ObjectProjectorAttributes *projector = ProjectorAt(a))
        projector->SetColor((projector->color & 0xFFFFFF00u) | ToColorByte(a.Number(1)));
    return 0;
}

int ProjectorGetFieldOfView(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectProjectorAttributes *projector = ProjectorAt(Arguments(count, arguments));
    // Undoes the conversion in ProjectorSetFieldOfView: a stored 1.0472 reads as about 60.
    return NativeCallback::Number(results[0], projector ? projector->fieldOfView * kRadiansToDegrees : 0.0f);
}

int ProjectorSetFieldOfView(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // The conversion comes before the setter, which therefore receives radians: 60 arrives as
    // about 1.0472.
    if (ObjectProjectorAttributes *projector = ProjectorAt(a))
        projector->SetFieldOfView(a.Number(1) * kDegreesToRadians);
    return 0;
}

// Serves both clip distances, which go out as stored, with no change of unit.
template <f32 ObjectProjectorAttributes::*field>
int ProjectorGetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const ObjectProjectorAttributes *projector = ProjectorAt(Arguments(count, arguments));
    return NativeCallback::Number(results[0], projector ? projector->*field : 0.0f);
}

// The counterpart of ProjectorGetNumber: it takes a method where the getter takes a field, so a
// new distance goes through its setter.
template <void (ObjectProjectorAttributes::*setter)(f32)>
int ProjectorSetNumber(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    if (ObjectProjectorAttributes *projector = ProjectorAt(a))
        (projector->*setter)(a.Number(1));
    return 0;
}

// This and the next two wrap a method as a plain function, the form ProjectorControlMapMovie takes
// as its template argument.
void PlayMovie(MOVMovie &movie)
{
    movie.Play();
}

void PauseMovie(MOVMovie &movie)
{
    movie.Pause();
}

void StopMovie(MOVMovie &movie)
{
    movie.Stop();
}

// Play, pause or stop the movie of a projector whose map is one; nothing otherwise.
template <void (*control)(MOVMovie &)>
int ProjectorControlMapMovie(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const ObjectProjectorAttributes *projector = ProjectorAt(Arguments(count, arguments));
    // The map type has to be tested before the cast below, which is unchecked: another kind of map
    // would be used as a movie.
    if (projector && projector->mapType == ObjectProjectorAttributes::kMapTypeMovie)
    {
        // A projector can be of the movie type and still give no map, so the pointer is tested as
        // well.
        if (MOVMovie *movie = static_cast<MOVMovie *>(projector->GetMap()))
            control(*movie);
    }
    return 0;
}

int ProjectorGetClipMaskBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const ObjectProjectorAttributes *projector = ProjectorAt(a);
    // The same bit rule as for lights: 16 and above read false.
    return NativeCallback::Boolean(results[0], projector && (projector->clipMask & BitMaskAt(a, 1)));
}

int ProjectorSetClipMaskBit(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    // Unlike the colour and the distances, the clip mask is written straight into its field, with
    // no setter call.
    if (ObjectProjectorAttributes *projector = ProjectorAt(a))
        projector->clipMask = WithBitAt(projector->clipMask, a, 1, 2);
    return 0;
}

// Each row ties a callback to the identifier of its script function. The pairing is by hand: a
// callback in the wrong row would still compile, since they share one signature.
const NativeCallback::Registration kLightRegistrations[] = {
    {kNativeAPI_light_getType, LightGetType},
    {kNativeAPI_light_isDynamic, LightHasFlag<ObjectLightAttributes::kFlagDynamic>},
    {kNativeAPI_light_isActive, LightHasFlag<ObjectLightAttributes::kFlagActive>},
    {kNativeAPI_light_setActive, LightSetActive},
    {kNativeAPI_light_setColor, LightSetColor},
    {kNativeAPI_light_getColor, LightGetColor},
    {kNativeAPI_light_setClipMaskBit, LightSetClipMaskBit},
    {kNativeAPI_light_getClipMaskBit, LightGetClipMaskBit},
};

// The setter rows name a field and a method; both must belong to the mask the identifier names.
const NativeCallback::Registration kSensorRegistrations[] = {
    {kNativeAPI_sensor_getCount, SensorGetCount},
    {kNativeAPI_sensor_isActiveAt, SensorIsActiveAt},
    {kNativeAPI_sensor_getIDAt, SensorGetByteAt<&ObjectSensor::id>},
    {kNativeAPI_sensor_getShapeTypeAt, SensorGetByteAt<&ObjectSensor::shape>},
    {kNativeAPI_sensor_setAllActive, SensorSetAllActive},
    {kNativeAPI_sensor_removeAll, SensorRemoveAll},
    {kNativeAPI_sensor_getCategoryBitAt, SensorGetBitAt<&ObjectSensor::categoryBits>},
    {kNativeAPI_sensor_setCategoryBitAt,
     SensorSetBitAt<&ObjectSensor::categoryBits, &ObjectSensorAttributes::SetSensorCategoryBits>},
    {kNativeAPI_sensor_getMaskBitAt, SensorGetBitAt<&ObjectSensor::maskBits>},
    {kNativeAPI_sensor_setMaskBitAt,
     SensorSetBitAt<&ObjectSensor::maskBits, &ObjectSensorAttributes::SetSensorMaskBits>},
};

// The minimum and maximum rows differ only in their template arguments, so check those against the
// identifier when changing a row.
const NativeCallback::Registration kProjectorRegistrations[] = {
    {kNativeAPI_projector_setColor, ProjectorSetColor},
    {kNativeAPI_projector_getColor, ProjectorGetColor},
    {kNativeAPI_projector_setOpacity, ProjectorSetOpacity},
    {kNativeAPI_projector_getOpacity, ProjectorGetOpacity},
    {kNativeAPI_projector_setFieldOfView, ProjectorSetFieldOfView},
    {kNativeAPI_projector_getFieldOfView, ProjectorGetFieldOfView},
    {kNativeAPI_projector_setMinClipDistance,
     ProjectorSetNumber<&ObjectProjectorAttributes::SetMinClipDistance>},
    {kNativeAPI_projector_getMinClipDistance,
     ProjectorGetNumber<&ObjectProjectorAttributes::minClipDistance>},
    {kNativeAPI_projector_setMaxClipDistance,
     ProjectorSetNumber<&ObjectProjectorAttributes::SetMaxClipDistance>},
    {kNativeAPI_projector_getMaxClipDistance,
     ProjectorGetNumber<&ObjectProjectorAttributes::maxClipDistance>},
    {kNativeAPI_projector_playMapMovie, ProjectorControlMapMovie<PlayMovie>},
    {kNativeAPI_projector_pauseMapMovie, ProjectorControlMapMovie<PauseMovie>},
    {kNativeAPI_projector_stopMapMovie, ProjectorControlMapMovie<StopMovie>},
    {kNativeAPI_projector_setClipMaskBit, ProjectorSetClipMaskBit},
    {kNativeAPI_projector_getClipMaskBit, ProjectorGetClipMaskBit},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetLightRegistrations()
{
    // The list points at the static table instead of copying rows by hand, and its count comes
    // from the table's size, so a new row is included without further change.
    return {kLightRegistrations, sizeof(kLightRegistrations) / sizeof(kLightRegistrations[0])};
}

NativeCallback::RegistrationList NativeCallback::GetSensorRegistrations()
{
    return {kSensorRegistrations, sizeof(kSensorRegistrations) / sizeof(kSensorRegistrations[0])};
}

NativeCallback::RegistrationList NativeCallback::GetProjectorRegistrations()
{
    return {kProjectorRegistrations, sizeof(kProjectorRegistrations) / sizeof(kProjectorRegistrations[0])};
}
