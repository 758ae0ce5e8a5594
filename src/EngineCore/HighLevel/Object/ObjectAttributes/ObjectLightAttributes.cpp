// ObjectLightAttributes: the record block, the copy, the world range and the box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/BoundingBox.h"
#include "EngineCore/LowLevel/Core/File.h"

// Stores a light's settings in a versioned chunk, reads them back from older layouts, and works
// out how far the light reaches in the world. Save and Load must agree on field order, and the
// flags word decides whether two more floats follow. The bounding box is built from the world
// range, which is computed from the owner's parent chain on each call.
bool ObjectLightAttributes::Save(File &file)
{
    // Flags 0x23 become 0x03 on a dynamic light, and 0x22 become 0x20 on a static one. The light
    // itself is changed, before the chunk is opened.
    flags &= (flags & kFlagDynamic) ? ~kFlagStaticParameters : ~kFlagDynamicOnly;
    if (!file.BeginWriteChunk())
        return false;
    file.WriteUInt16(type);
    file.WriteUInt16(clipMaskBits);
    file.WriteUInt32(color);
    file.WriteUInt32(flags);
    if (flags & kFlagStaticParameters)
    {
        file.WriteFloat(staticParameter1);
        file.WriteFloat(staticParameter2);
    }
    file.EndWriteChunk();
    return true;
}

bool ObjectLightAttributes::Load(File &file, u32 recordVersion)
{
    if (!file.EnterReadChunk())
        return false;
    if (recordVersion >= 45)
    {
        file.ReadKept(type);
        file.ReadKept(clipMaskBits);
    }
    else
    {
        // The older layout has a 4-byte type, so it is read whole to keep the colour that follows
        // aligned, then cut to its low 16 bits.
        u32 typeWord = type;
        if (file.ReadKept(typeWord))
            type = (u16)typeWord;
    }
    file.ReadKept(color);
    file.ReadKept(flags);
    // Must come before the flag test below: these records hold no parameters, so a set bit would
    // read floats that are not there.
    if (recordVersion <= 23)
        flags &= ~kFlagStaticParameters;
    if (recordVersion <= 17)
        flags |= kFlagActive;
    if (flags & kFlagStaticParameters)
    {
        file.ReadKept(staticParameter1);
        file.ReadKept(staticParameter2);
    }
    file.EndReadChunk();
    return true;
}

bool ObjectLightAttributes::CopyFrom(const Object &source)
{
    const ObjectLightAttributes *light =
        static_cast<const ObjectLightAttributes *>(source.GetAttribute(Object::kKindLight));
    if (!light)
        return true;
    // The range is not among the copied values; this light keeps its own.
    color = light->color;
    type = light->type;
    flags = light->flags;
    clipMaskBits = light->clipMaskBits;
    staticParameter1 = light->staticParameter1;
    staticParameter2 = light->staticParameter2;
    return true;
}

f32 ObjectLightAttributes::GetWorldRange() const
{
    f32 worldRange = range;
    for (const Object *object = owner; object; object = object->GetParent())
    {
        const Vector3 &s = object->transform.scale;
        // A range of 2 under an owner scaled (1, 2, 3) gives 2 * 2 = 4; a parent scaled 0.5 on
        // every axis brings it to 2.
        worldRange *= (s.x + s.y + s.z) / 3.0f;
    }
    return worldRange;
}

bool ObjectLightAttributes::GetBoundingBox(BoundingBox &out)
{
    if (type != kTypePoint || !owner)
    {
        out = BoundingBox{};
        return false;
    }
    const f32 half = GetWorldRange();
    const Vector3 centre = owner->transform.GetGlobalTranslation();
    out.min = {centre.x - half, centre.y - half, centre.z - half};
    out.max = {centre.x + half, centre.y + half, centre.z + half};
    return true;
}
