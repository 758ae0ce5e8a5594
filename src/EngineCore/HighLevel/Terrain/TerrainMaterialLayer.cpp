// TerrainMaterialLayer: the layer record of every terrain version, copies and release.
#include "EngineCore/HighLevel/Terrain/TerrainMaterialLayer.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

// Moves a material layer between memory and its terrain file record, and holds the references on
// its two textures. Write has one layout, while Read walks the same field order and leaves out
// what the given version lacks, so the layer should still have its defaults when Read starts. The
// record and Copy carry texture names but not the textures themselves.
TerrainMaterialLayer::TerrainMaterialLayer() = default;

TerrainMaterialLayer::~TerrainMaterialLayer()
{
    SetTexture(0, nullptr);
    SetTexture(1, nullptr);
}

void TerrainMaterialLayer::SetTexture(u32 slot, GFXTexture *texture)
{
    if (slot < 2)
        ReplaceReference(textures[slot], texture);
}

bool TerrainMaterialLayer::Write(File &file)
{
    // Checked before the first byte, because coverage.Write would refuse only after the settings
    // had gone out, leaving half a record in the file.
    if (!coverage.FitsRecord())
        return false;
    // The order of this chain is the file layout, settingC before settingB included; Read has to
    // follow it.
    return file.WriteByte(settingA) && file.WriteByte(settingC) && file.WriteByte(settingB) &&
           file.WriteString(textureName1) && file.WriteString(textureName2) && file.WriteFloat(vector1.x) &&
           file.WriteFloat(vector1.y) && file.WriteFloat(vector2.x) && file.WriteFloat(vector2.y) &&
           file.WriteFloat(valueS) && file.WriteFloat(valueT) && file.WriteFloat(valueU) &&
           file.WriteFloat(valueV) && file.WriteFloat(rangeLow) && file.WriteFloat(rangeHigh) &&
           file.WriteFloat(valueQ) && file.WriteFloat(valueR) && file.WriteFloat(valueP) &&
           file.WriteUInt16(settingWord) && coverage.Write(file) && file.WriteString(textureName3) &&
           file.WriteUInt32(color);
}

bool TerrainMaterialLayer::Read(File &file, u32 version)
{
    // Each later read stands behind ok, so nothing more is taken from the file after the first
    // failure.
    bool ok = file.ReadKept(settingA);
    if (version > 5)
    {
        ok = ok && file.ReadKept(settingC) && file.ReadKept(settingB) && file.ReadString(textureName1) &&
             file.ReadString(textureName2) && file.ReadKept(vector1.x) && file.ReadKept(vector1.y) &&
             file.ReadKept(vector2.x) && file.ReadKept(vector2.y);
        // The steps add up: version 6 reads none of these values, version 8 reads S, T, U and V,
        // and version 24 also the range, Q, R and P.
        if (version >= 7)
            ok = ok && file.ReadKept(valueS) && file.ReadKept(valueT) && file.ReadKept(valueU);
        if (version >= 8)
            ok = ok && file.ReadKept(valueV);
        if (version >= 24)
            ok = ok && file.ReadKept(rangeLow) && file.ReadKept(rangeHigh) && file.ReadKept(valueQ) &&
                 file.ReadKept(valueR) && file.ReadKept(valueP);
        if (version >= 25)
            ok = ok && file.ReadKept(settingWord);
    }
    else
    {
        // Up to version 5 the record has no settingC, so settingB follows settingA directly.
        ok = ok && file.ReadKept(settingB) && file.ReadString(textureName1) &&
             file.ReadString(textureName2) && file.ReadKept(vector1.x) && file.ReadKept(vector1.y) &&
             file.ReadKept(vector2.x) && file.ReadKept(vector2.y);
        // Three words that no later version keeps.
        u32 dropped = 0;
        // These 12 bytes must still be consumed, or the coverage would be read from the wrong
        // position.
        if (version < 4)
            ok = ok && file.ReadUInt32(&dropped) && file.ReadUInt32(&dropped) && file.ReadUInt32(&dropped);
    }
    ok = ok && coverage.Read(file, version >= 28);
    if (version > 14)
        ok = ok && file.ReadString(textureName3);
    if (version > 15)
        ok = ok && file.ReadKept(color);
    return ok;
}

bool TerrainMaterialLayer::Copy(const TerrainMaterialLayer &other)
{
    if (&other == this)
        return true;
    settingA = other.settingA;
    settingB = other.settingB;
    settingC = other.settingC;
    textureName1 = other.textureName1;
    textureName2 = other.textureName2;
    color = other.color;
    vector1 = other.vector1;
    vector2 = other.vector2;
    valueP = other.valueP;
    rangeLow = other.rangeLow;
    rangeHigh = other.rangeHigh;
    valueQ = other.valueQ;
    valueR = other.valueR;
    valueS = other.valueS;
    valueT = other.valueT;
    valueU = other.valueU;
    valueV = other.valueV;
    settingWord = other.settingWord;
    textureName3 = other.textureName3;
    // When this fails, the settings and names are already the other's and the coverage holds just
    // the chunks copied so far.
    return coverage.Copy(other.coverage);
}
