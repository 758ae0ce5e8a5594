// GFXParticleSystem: defaults, setters and the particle system file.
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// The file versions that added fields.
enum : u8
{
    kSinceShapeParameters = 3,
    kSinceSizeScale = 4,
    kSinceRotation = 5,
    kSinceSpareA = 6,
    kSinceSizeRandomness = 7,
    kSinceBillboardParameter = 8,
};
} // namespace

bool GFXParticleSystem::Create(Resource **out)
{
    return CreateInstance<GFXParticleSystem, kMemParticles>(out, "particle system");
}

// These values also matter to Load: a field that an older file lacks keeps what the object held
// before. The two colour keys, 85 and 170, stand at one third and two thirds of the byte range.
GFXParticleSystem::GFXParticleSystem()
    : Resource(kResourceParticleSystem), systemFlags(kFlagAutoStart), texture(nullptr), spareA(127),
      shape(kShapePoint), shapeParameters{0.0f, 0.0f, 0.0f}, drag(0), initialFill(128), emissionRate(128),
      maxParticles(128), initialSpeed(128), lifeTime(128), gravity(0), rotationSpeed(0), spareB(0),
      speedRandomness(128), lifeRandomness(128), gravityRandomness(128), rotationRandomness(128),
      colorKey1(85),
      colorKey2(170), colors{0xFFFF22FFu, 0xFF2222FFu, 0x222222FFu, 0x00000000u}, sizes{0.1f, 1.0f, 0.5f,
                                                                                        0.0f},
      billboardParameter(0.5f), sizeScale(1.0f), sizeRandomness(128)
{
    Resource::SetFlag(kFlagSavable, true);
}

GFXParticleSystem::~GFXParticleSystem()
{
    // Gives back the reference that SetTexture took.
    SetTexture(nullptr);
}

void GFXParticleSystem::SetTexture(GFXTexture *value)
{
    if (value == texture)
        return;
    // The new reference is taken before the old one is given up, so releasing the old texture
    // cannot destroy the new one on the way.
    if (value)
        value->AddRef();
    if (texture)
        texture->Release();
    texture = value;
}

u8 GFXParticleSystem::ToUnitByte(f32 x)
{
    return Math::ToUnitByte(x);
}

s8 GFXParticleSystem::ToSignedUnitByte(f32 x)
{
    // Both ends are handled before the cast, which keeps the product within s8 and means -128 is
    // not produced.
    if (x <= -1.0f)
        return -127;
    if (x >= 1.0f)
        return 127;
    // The self-comparison is false for NaN, which becomes 0. Other values are cut toward zero: 0.5
    // gives 63.5 and stores 63, and -0.5 stores -63.
    return x == x ? (s8)(x * 127.0f) : 0;
}

void GFXParticleSystem::SetShapeParameter(u32 index, f32 value)
{
    // An index past the three parameters is ignored.
    if (index < 3)
        shapeParameters[index] = value;
}

void GFXParticleSystem::SetSizeScale(f32 value)
{
    // Keeps the scale within 1 to 32. The negated comparison also sends NaN to 1, where a plain
    // value <= 1.0f would let it through.
    sizeScale = !(value > 1.0f) ? 1.0f : (value > 32.0f ? 32.0f : value);
}

void GFXParticleSystem::SetBillboardParameter(f32 value)
{
    // The same NaN-proof form as SetSizeScale, but the range starts at 0.
    billboardParameter = !(value > 0.0f) ? 0.0f : (value >= 32.0f ? 32.0f : value);
}

bool GFXParticleSystem::GetReferencedResources(u32 typeFilter, ResourceReferenceList &out, bool onlyModified)
{
    // The texture is the one resource referenced here, so a filter for another type yields
    // nothing.
    if ((typeFilter != kAllTypes && typeFilter != kResourceTexture) || !texture)
        return false;
    return out.AddResource(*texture, onlyModified);
}

// Returns false just when the string cannot be read. A name without a stored texture still returns
// true and leaves the system untextured.
bool GFXParticleSystem::ReadTextureName(File &file)
{
    String textureName;
    if (!file.ReadString(textureName))
        return false;
    // A name this short means no texture was saved. The current texture is left as it is, which is
    // why Reload clears it beforehand.
    if (textureName.GetLength() <= 1)
        return true;
    Resource *found = ResourceFactory::GetStoredResource(kResourceTexture, textureName);
    // SetTexture takes its own reference before the lookup's reference is released below, so the
    // texture stays alive in between. A null result drops the texture held so far.
    SetTexture(static_cast<GFXTexture *>(found));
    if (found)
        found->Release();
    return true;
}

bool GFXParticleSystem::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    // The file has no field tags: the order of these reads is the format and has to match the
    // writes in Save.
    file.ReadUInt32(&systemFlags);
    file.ReadByte(&shape);
    if (version >= kSinceShapeParameters)
    {
        for (f32 &parameter : shapeParameters)
            file.ReadFloat(&parameter);
    }
    else
    {
        // Older files hold no shape parameters: each shape had fixed ones.
        static const f32 kOldParameters[5][2] = {
            {0.0f, 0.0f}, {0.39269909f, 0.0f}, {-1.5707964f, 50.0f}, {-1.5707964f, 7.0f}, {-1.0f, 10.0f}};
        // The range check keeps the index inside the five-row table and leaves point and line
        // shapes with their present parameters. A ring, shape 3, gets -1.5707964 and 7; a cone
        // gets just its first value.
        if (shape >= kShapeCone && shape <= kShapeSphere)
        {
            shapeParameters[0] = kOldParameters[shape][0];
            if (shape != kShapeCone)
                shapeParameters[1] = kOldParameters[shape][1];
        }
    }
    file.ReadUInt16(&maxParticles);
    file.ReadByte(&initialFill);
    file.ReadByte(&emissionRate);
    file.ReadByte(&initialSpeed);
    file.ReadByte(&speedRandomness);
    file.ReadByte(&lifeTime);
    file.ReadByte(&lifeRandomness);
    // The signed value passes through the file as a raw byte: -1 is written as 255 and reads back
    // as -1.
    file.ReadByte(reinterpret_cast<u8 *>(&gravity));
    file.ReadByte(&gravityRandomness);
    file.ReadByte(reinterpret_cast<u8 *>(&drag));
    file.ReadByte(&colorKey1);
    file.ReadByte(&colorKey2);
    for (u32 &color : colors)
        file.ReadUInt32(&color);
    for (f32 &size : sizes)
        file.ReadFloat(&size);
    ReadTextureName(file);
    // From here on, fields follow in the order in which versions added them. A version 5 file ends
    // after the rotation bytes, and the later fields keep their earlier values.
    if (version >= kSinceSizeScale)
        file.ReadFloat(&sizeScale);
    if (version >= kSinceRotation)
    {
        file.ReadByte(&spareB);
        file.ReadByte(&rotationSpeed);
        file.ReadByte(&rotationRandomness);
    }
    if (version >= kSinceSpareA)
        file.ReadByte(&spareA);
    if (version >= kSinceSizeRandomness)
        file.ReadByte(&sizeRandomness);
    if (version >= kSinceBillboardParameter)
        file.ReadFloat(&billboardParameter);
    // Has to come after the flags are read, since it overrides the stored bit. Without it,
    // emitters of such an old system would be set to paused by SetSystem.
    if (version <= 1)
        systemFlags |= kFlagAutoStart;
    file.Close();
    SetModified(false);
    return true;
}

bool GFXParticleSystem::Reload()
{
    // Without this, a file that now has an empty texture name would leave the old texture in
    // place.
    SetTexture(nullptr);
    return LoadInOwnFolder();
}

bool GFXParticleSystem::Save()
{
    File file;
    // The newest version is written whatever version was loaded, so every field goes out
    // unconditionally, including those Load filled in for an older file.
    if (!WriteHeader(file, kFileVersion))
        return false;
    file.WriteUInt32(systemFlags);
    file.WriteByte(shape);
    for (f32 parameter : shapeParameters)
        file.WriteFloat(parameter);
    file.WriteUInt16(maxParticles);
    file.WriteByte(initialFill);
    file.WriteByte(emissionRate);
    file.WriteByte(initialSpeed);
    file.WriteByte(speedRandomness);
    file.WriteByte(lifeTime);
    file.WriteByte(lifeRandomness);
    file.WriteByte((u8)gravity);
    file.WriteByte(gravityRandomness);
    file.WriteByte((u8)drag);
    file.WriteByte(colorKey1);
    file.WriteByte(colorKey2);
    for (u32 color : colors)
        file.WriteUInt32(color);
    for (f32 size : sizes)
        file.WriteFloat(size);
    // Without a texture the name is empty, which ReadTextureName takes as no texture because of
    // its length.
    file.WriteString(texture ? GetWrittenName(texture->GetName()) : String());
    file.WriteFloat(sizeScale);
    file.WriteByte(spareB);
    file.WriteByte(rotationSpeed);
    file.WriteByte(rotationRandomness);
    file.WriteByte(spareA);
    file.WriteByte(sizeRandomness);
    file.WriteFloat(billboardParameter);
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}
