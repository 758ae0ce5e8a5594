// GFXPolygonTrail: defaults, setters and the trail file.
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

// Holds the settings of a polygon trail and moves them between memory and a file. Each setter
// stores its value and marks the resource modified, while Load and Save walk the same fields in
// one fixed order and clear that mark. The texture is a counted reference: SetTexture swaps it,
// ReadTextureName finds it by name during Load, and the destructor gives it back.
bool GFXPolygonTrail::Create(Resource **out)
{
    return CreateInstance<GFXPolygonTrail, kMemTrails>(out, "polygon trail");
}

// The default middle key of 127 is what SetMiddleColorKey(0.5f) stores: 0.5 * 255 = 127.5, cut to
// 127.
GFXPolygonTrail::GFXPolygonTrail()
    : Resource(kResourcePolygonTrail), trailFlags(0), texture(nullptr), headColor(0x80808080u),
      middleColor(0x80808040u), tailColor(0x80808000u), tailWidthFactor(0.0f), emissionInterval(0.1f),
      maxPoints(32), middleColorKey(127), pointLifeTime(1.0f)
{
    SetFlag(kFlagSavable, true);
}

GFXPolygonTrail::~GFXPolygonTrail()
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

void GFXPolygonTrail::SetTexture(GFXTexture *value)
{
    if (value != texture)
    {
        // Taken before the old reference is given back, so the new texture survives even if the
        // old one held the last reference to it.
        if (value)
            value->AddRef();
        if (texture)
            texture->Release();
        texture = value;
    }
    SetModified(true);
}

void GFXPolygonTrail::SetTrailFlag(u32 flag, bool on)
{
    // Changes only the given bits: 0x5 with flag 0x1 switched off becomes 0x4.
    trailFlags = on ? (trailFlags | flag) : (trailFlags & ~flag);
    SetModified(true);
}

void GFXPolygonTrail::SetAdditive(bool on)
{
    SetTrailFlag(kFlagAdditive, on);
}

void GFXPolygonTrail::SetTextureFollowsPoints(bool on)
{
    SetTrailFlag(kFlagTextureFollowsPoints, on);
}

void GFXPolygonTrail::SetAutoStart(bool on)
{
    SetTrailFlag(kFlagAutoStart, on);
}

void GFXPolygonTrail::SetHeadColor(u32 value)
{
    headColor = value;
    SetModified(true);
}

void GFXPolygonTrail::SetMiddleColor(u32 value)
{
    middleColor = value;
    SetModified(true);
}

void GFXPolygonTrail::SetTailColor(u32 value)
{
    tailColor = value;
    SetModified(true);
}

void GFXPolygonTrail::SetTailWidthFactor(f32 value)
{
    tailWidthFactor = value;
    SetModified(true);
}

void GFXPolygonTrail::SetEmissionInterval(f32 value)
{
    emissionInterval = value;
    SetModified(true);
}

void GFXPolygonTrail::SetPointLifeTime(f32 value)
{
    pointLifeTime = value;
    SetModified(true);
}

// A trail instance compares its capacity with this value on each Update and reallocates its ring
// when they differ, so a change drops the points it has. With 0 an instance gets no ring and shows
// nothing.
void GFXPolygonTrail::SetMaxPoints(u16 value)
{
    maxPoints = value;
    SetModified(true);
}

void GFXPolygonTrail::SetMiddleColorKey(f32 value)
{
    const u32 key = Math::SaturateToUInt(value * 255.0f);
    // Capped before the narrowing cast, because 256 cast to u8 would become 0.
    middleColorKey = (u8)(key > 255 ? 255 : key);
    SetModified(true);
}

bool GFXPolygonTrail::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    if ((typeFilter != kAllTypes && typeFilter != kResourceTexture) || !texture)
        return false;
    return out.AddResource(*texture, onlyModified);
}

void GFXPolygonTrail::ReadTextureName(File &file)
{
    String textureName;
    file.ReadString(textureName);
    if (textureName.GetLength() <= 1)
        return;
    // The lookup hands over a reference and SetTexture takes its own, so the first is released
    // below. When nothing is found, SetTexture(nullptr) still lets go of the previous texture.
    Resource *found = ResourceFactory::GetStoredResource(kResourceTexture, textureName);
    SetTexture(static_cast<GFXTexture *>(found));
    if (found)
        found->Release();
    else
        Log::Warning(kLogLoadSave, "Could not load texture");
}

bool GFXPolygonTrail::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    // The fields have no tags, so the order and widths here must match Save exactly.
    file.ReadUInt32(&trailFlags);
    file.ReadUInt16(&maxPoints);
    file.ReadFloat(&pointLifeTime);
    file.ReadByte(&middleColorKey);
    file.ReadFloat(&emissionInterval);
    file.ReadUInt32(&headColor);
    file.ReadUInt32(&middleColor);
    file.ReadUInt32(&tailColor);
    file.ReadFloat(&tailWidthFactor);
    ReadTextureName(file);
    file.Close();
    // Cleared last, because SetTexture sets the modified flag while the name is read.
    SetModified(false);
    return true;
}

bool GFXPolygonTrail::Reload()
{
    // Load leaves the texture alone when the file names none, so the old one is dropped first.
    SetTexture(nullptr);
    return LoadInOwnFolder();
}

bool GFXPolygonTrail::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.WriteUInt32(trailFlags);
    file.WriteUInt16(maxPoints);
    file.WriteFloat(pointLifeTime);
    file.WriteByte(middleColorKey);
    file.WriteFloat(emissionInterval);
    file.WriteUInt32(headColor);
    file.WriteUInt32(middleColor);
    file.WriteUInt32(tailColor);
    file.WriteFloat(tailWidthFactor);
    file.WriteString(texture ? GetWrittenName(texture->GetName()) : String());
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}
