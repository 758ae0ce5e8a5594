// ObjectReflectorAttributes: the record block, the copy, the maps held, the plane and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"

#include <cmath>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace
{
// Lower bounds, inclusive, for the parts of the record that Load reads conditionally. They are
// listed by version, not by position: the view settings come before the refraction map name in the
// chunk.
const u32 kSinceRefractionMap = 28;
const u32 kSinceViewSettings = 32;
const u32 kSinceHeightFog = 34;

// The render map a record names, or null with the warning.
GFXRenderMap *LoadRenderMap(const String &name)
{
    // The result carries a reference that belongs to the caller, so Load releases it once the
    // setter has taken its own.
    Resource *found = ResourceFactory::GetStoredResource(kResourceRenderMap, name);
    if (!found)
        Log::WarningF(kLogLoadSave, "Could not load render map : '%s'", name.GetBuffer());
    return static_cast<GFXRenderMap *>(found);
}

bool AddMap(GFXRenderMap *map, ResourceReferenceList &list, bool onlyModified)
{
    // A missing map, or an unmodified one when only changes are wanted, counts as nothing added.
    if (!map || (onlyModified && !map->IsModified()))
        return false;
    ResourceReference reference;
    reference.type = kResourceRenderMap;
    reference.name = map->GetName();
    return list.AddUnique(reference);
}
} // namespace

ObjectReflectorAttributes::~ObjectReflectorAttributes()
{
    SetReflectionMap(nullptr);
    SetRefractionMap(nullptr);
}

void ObjectReflectorAttributes::SetReflectionMap(GFXRenderMap *map)
{
    // The reference counts are handled in one place here; Load, CopyFrom and the destructor all go
    // through the setters and never assign the pointers directly.
    ReplaceReference(reflectionMap, map);
}

void ObjectReflectorAttributes::SetRefractionMap(GFXRenderMap *map)
{
    ReplaceReference(refractionMap, map);
}

bool ObjectReflectorAttributes::Save(File &file)
{
    if (!file.BeginWriteChunk())
        return false;
    // The order here is the order Load reads, and all parts are written whatever they hold. The
    // two surface clip distances and the extra values are not part of the record, so loading
    // leaves them as they are.
    file.WriteFloat(reflectionFarDistance);
    file.WriteFloat(refractionFarDistance);
    for (u32 color : {reflectionClearColor, refractionClearColor, reflectionFogColor, refractionFogColor})
        file.WriteUInt32(color);
    file.WriteFloat(reflectionFogDensity);
    file.WriteFloat(refractionFogDensity);
    // A missing map still writes an empty string, which keeps the fields after it in place.
    file.WriteString(reflectionMap ? Resource::GetWrittenName(reflectionMap->GetName()) : String());
    file.WriteString(refractionMap ? Resource::GetWrittenName(refractionMap->GetName()) : String());
    file.WriteUInt32(reflectorFlags);
    file.WriteFloat(reflectionHeightFogLevel);
    file.WriteFloat(refractionHeightFogLevel);
    file.EndWriteChunk();
    return true;
}

bool ObjectReflectorAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    file.ReadKept(reflectionFarDistance);
    if (recordVersion >= kSinceViewSettings)
    {
        file.ReadKept(refractionFarDistance);
        for (u32 *color :
             {&reflectionClearColor, &refractionClearColor, &reflectionFogColor, &refractionFogColor})
            file.ReadKept(*color);
        file.ReadKept(reflectionFogDensity);
        file.ReadKept(refractionFogDensity);
    }
    else
        refractionFarDistance = reflectionFarDistance;

    String name;
    // An empty name or a map that cannot be had leaves the map held so far in place.
    if (file.ReadString(name) && !name.IsEmpty())
    {
        if (GFXRenderMap *map = LoadRenderMap(name))
        {
            SetReflectionMap(map);
            // The setter holds its own reference, so the one from the lookup is given back;
            // without this the map would never be freed.
            map->Release();
        }
    }
    if (recordVersion >= kSinceRefractionMap)
    {
        name.Clear();
        if (file.ReadString(name) && !name.IsEmpty())
        {
            if (GFXRenderMap *map = LoadRenderMap(name))
            {
                SetRefractionMap(map);
                map->Release();
            }
        }
    }
    // Records before this version leave the flags and both fog levels unchanged.
    if (recordVersion >= kSinceHeightFog)
    {
        file.ReadKept(reflectorFlags);
        file.ReadKept(reflectionHeightFogLevel);
        file.ReadKept(refractionHeightFogLevel);
    }
    file.EndReadChunk();
    return true;
}

bool ObjectReflectorAttributes::CopyFrom(const Object &source)
{
    const ObjectReflectorAttributes *other =
        static_cast<const ObjectReflectorAttributes *>(source.GetAttribute(Object::kKindReflector));
    if (!other)
        return true;
    // The maps are shared with the source: each setter takes a further reference and lets go of
    // the map held before.
    SetReflectionMap(other->reflectionMap);
    SetRefractionMap(other->refractionMap);
    // Bits outside the mask stay this object's own. With 0x13 here and 0x24 in the source, 0x10 is
    // kept and 0x4 comes over, giving 0x14.
    reflectorFlags = (reflectorFlags & ~(u32)kFlagsCopied) | (other->reflectorFlags & kFlagsCopied);
    reflectionFarDistance = other->reflectionFarDistance;
    refractionFarDistance = other->refractionFarDistance;
    reflectionSurfaceClipDistance = other->reflectionSurfaceClipDistance;
    refractionSurfaceClipDistance = other->refractionSurfaceClipDistance;
    reflectionClearColor = other->reflectionClearColor;
    refractionClearColor = other->refractionClearColor;
    reflectionFogColor = other->reflectionFogColor;
    refractionFogColor = other->refractionFogColor;
    reflectionFogDensity = other->reflectionFogDensity;
    refractionFogDensity = other->refractionFogDensity;
    reflectionHeightFogLevel = other->reflectionHeightFogLevel;
    refractionHeightFogLevel = other->refractionHeightFogLevel;
    for (u32 i = 0; i < 4; ++i)
        extraValues[i] = other->extraValues[i];
    return true;
}

bool ObjectReflectorAttributes::ListReferencedResources(u32 type, ResourceReferenceList &list,
                                                        bool onlyModified, bool)
{
    if (type != kResourceRenderMap && type != Resource::kAllTypes)
        return false;
    bool added = AddMap(reflectionMap, list, onlyModified);
    // AddMap stands left of the || so that the refraction map is listed even when the reflection
    // map was already added.
    added = AddMap(refractionMap, list, onlyModified) || added;
    return added;
}

Plane ObjectReflectorAttributes::GetPlane() const
{
    // Without an owner the caller gets this all-zero plane, which has no direction.
    Plane plane = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!owner)
        return plane;
    const Transform &transform = owner->transform;
    Vector3 n = transform.GetGlobalZAxis() * -1.0f;
    const f32 lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
    // The axis need not have unit length, so it is normalised to make plane distances true
    // lengths. The limit applies to the squared length, so axes up to about 0.00001 long give a
    // zero normal instead of a division by almost nothing.
    n = lengthSquared > 1e-10f ? n * (1.0f / sqrtf(lengthSquared)) : Vector3{0.0f, 0.0f, 0.0f};
    const Vector3 p = transform.GetGlobalTranslation();
    plane.a = n.x;
    plane.b = n.y;
    plane.c = n.z;
    // Chosen so that the owner's position satisfies the plane equation. With the Z axis (0, 0, 1)
    // and position (0, 0, 5), the normal is (0, 0, -1) and d is 5, and the position gives -5 + 5 =
    // 0.
    plane.d = -(n.x * p.x + n.y * p.y + n.z * p.z);
    return plane;
}

bool ObjectReflectorAttributes::GetBoundingBox(BoundingBox &out)
{
    if (!owner)
        return false;
    const Transform &transform = owner->transform;
    const f32 sx = transform.scale.x;
    const f32 sy = transform.scale.y;
    // The scale serves directly as the half-extent: a scale of 2 by 3 gives a rectangle 4 wide and
    // 6 high, flat in local Z.
    const Vector3 corners[4] = {{-sx, -sy, 0.0f}, {-sx, sy, 0.0f}, {sx, -sy, 0.0f}, {sx, sy, 0.0f}};
    for (u32 i = 0; i < 4; ++i)
    {
        Vector3 p = corners[i];
        transform.LocalToGlobal(p, true, true, true, true);
        // The first corner replaces the old contents of out, and the others can only widen the box
        // from there.
        if (i == 0)
            out.min = out.max = p;
        else
            out.AddPoint(p);
    }
    return true;
}
