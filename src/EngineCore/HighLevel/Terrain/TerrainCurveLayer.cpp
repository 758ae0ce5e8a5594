// TerrainCurveLayer: the layer record, deep copies of the curves and release.
#include "EngineCore/HighLevel/Terrain/TerrainCurveLayer.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

TerrainCurveLayer::TerrainCurveLayer() = default;

TerrainCurveLayer::~TerrainCurveLayer()
{
    SetTexture(0, nullptr);
    SetTexture(1, nullptr);
}

void TerrainCurveLayer::SetTexture(u32 slot, GFXTexture *texture)
{
    // A slot past 1 is ignored, and no reference is taken on the texture then.
    if (slot < 2)
        ReplaceReference(textures[slot], texture);
}

// Write casts these numbers to u16. A count of 65536 would be stored as 0, and a reader would take
// the bytes that follow for the next field.
bool TerrainCurveLayer::FitsRecord() const
{
    if (curves.count > kLargestStored || chunks.count > kLargestStored)
        return false;
    for (u32 i = 0; i < curves.count; ++i)
    {
        if (curves.items[i].GetPointCount() > kLargestStored)
            return false;
    }
    for (u32 i = 0; i < chunks.count; ++i)
    {
        if (chunks.items[i] > kLargestStored)
            return false;
    }
    return true;
}

bool TerrainCurveLayer::Write(File &file)
{
    // Checked before the first byte, so a layer that does not fit leaves the file untouched.
    if (!FitsRecord())
        return false;
    // The field order is the format and must match Read. The chain stops at the first refused
    // write, and `ok` keeps the loops below from going on.
    bool ok = file.WriteString(name) && file.WriteByte(settingA) && file.WriteByte(settingB) &&
              file.WriteString(textureName1) && file.WriteString(textureName2) && file.WriteFloat(valueF) &&
              file.WriteUInt32(color) && file.WriteFloat(valueG) && file.WriteFloat(valueH) &&
              file.WriteUInt16((u16)curves.count);
    for (u32 i = 0; ok && i < curves.count; ++i)
    {
        const Curve &curve = curves.items[i];
        ok = file.WriteByte(curve.GetType()) && file.WriteUInt16((u16)curve.GetPointCount());
        for (u32 p = 0; ok && p < curve.GetPointCount(); ++p)
        {
            const Vector3 &position = curve.GetPoint(p).position;
            ok = file.WriteFloat(position.x) && file.WriteFloat(position.y) && file.WriteFloat(position.z);
        }
    }
    ok = ok && file.WriteUInt16((u16)chunks.count);
    for (u32 i = 0; ok && i < chunks.count; ++i)
        ok = file.WriteUInt16((u16)chunks.items[i]);
    return ok;
}

bool TerrainCurveLayer::ReadCurves(File &file)
{
    u16 count = 0;
    // Each curve holds at least its type byte and its point count.
    if (!file.ReadUInt16(&count) || (u64)count * 3 > file.GetRemaining())
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u8 storedType = 0;
        u16 points = 0;
        // A point is three floats, 12 bytes. Checking them all here is why the reads in the loop
        // below go without a test of their own.
        if (!file.ReadByte(&storedType) || !file.ReadUInt16(&points) ||
            (u64)points * 12 > file.GetRemaining())
            return false;
        const u32 index = curves.AddEmpty(true);
        if (index == kNoIndex)
            return false;
        Curve &curve = curves.items[index];
        // The stored type was read to move past its byte and is not used.
        curve.SetType(kCurveTypeCatmullRom);
        for (u32 p = 0; p < points; ++p)
        {
            Vector3 position{0.0f, 0.0f, 0.0f};
            file.ReadFloat(&position.x);
            file.ReadFloat(&position.y);
            file.ReadFloat(&position.z);
            if (!curve.AddPoint(position))
                return false;
        }
    }
    return true;
}

bool TerrainCurveLayer::Read(File &file, u32 version)
{
    bool ok = file.ReadString(name) && file.ReadKept(settingA) && file.ReadKept(settingB) &&
              file.ReadString(textureName1) && file.ReadString(textureName2) && file.ReadKept(valueF) &&
              file.ReadKept(color);
    // Older records do not hold these two values, so they keep what the layer had, 2 and 8 for a
    // new one. Reading them regardless would shift all later fields.
    if (version > 34)
        ok = ok && file.ReadKept(valueG) && file.ReadKept(valueH);
    ok = ok && ReadCurves(file);
    u16 count = 0;
    // Two bytes for each chunk index must remain, which covers the unchecked reads in the loop.
    if (!ok || !file.ReadUInt16(&count) || (u64)count * 2 > file.GetRemaining())
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u16 chunk = 0;
        file.ReadUInt16(&chunk);
        if (chunks.Add(chunk) == kNoIndex)
            return false;
    }
    return true;
}

bool TerrainCurveLayer::Copy(const TerrainCurveLayer &other)
{
    // Without this test a copy onto itself would clear the curves before reading them.
    if (&other == this)
        return true;
    name = other.name;
    settingA = other.settingA;
    settingB = other.settingB;
    textureName1 = other.textureName1;
    textureName2 = other.textureName2;
    color = other.color;
    valueF = other.valueF;
    valueG = other.valueG;
    valueH = other.valueH;
    curves.Clear(false);
    for (u32 i = 0; i < other.curves.count; ++i)
    {
        const u32 index = curves.AddEmpty(true);
        if (index == kNoIndex)
            return false;
        curves.items[index] = other.curves.items[i];
        // The assignment gives no result, so a shorter point list is how a copy that found no room
        // shows. The fields copied so far stay changed.
        if (curves.items[index].GetPointCount() != other.curves.items[i].GetPointCount())
            return false;
    }
    chunks.Clear(false);
    // Room is made first because the copy below is not checked for success.
    if (other.chunks.count > chunks.capacity && !chunks.SetCapacity(other.chunks.count))
        return false;
    chunks.Copy(other.chunks);
    return true;
}
