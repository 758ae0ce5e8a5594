// TerrainMaterialLayer: a terrain layer that paints textures over the chunks it covers:
// its settings, its coverage and its record in the terrain file.
#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Vector2.h"

class File;
class GFXTexture;

// The terrain holds its material layers by value; a layer's index is the key of the chunks'
// material tables. The settings are named by their place in the record: the terrain's
// editing operations and the renderer give meaning to those they use.
class TerrainMaterialLayer
{
  public:
    // The defaults of a new layer.
    TerrainMaterialLayer();
    // Releases both textures.
    ~TerrainMaterialLayer();
    TerrainMaterialLayer(const TerrainMaterialLayer &) = delete;
    TerrainMaterialLayer &operator=(const TerrainMaterialLayer &) = delete;

    // The layer record as the current terrain version has it; false, with nothing
    // written, when the coverage does not fit its 16-bit fields, else when the file
    // refuses a byte.
    bool Write(File &file);
    // The record as terrain version `version` laid it out; fields an older record does not
    // hold keep their defaults. False when the record is cut short or memory runs out.
    bool Read(File &file, u32 version);
    // Every stored field, the names and deep copies of the masks; the textures stay as
    // they are. False when memory runs out.
    bool Copy(const TerrainMaterialLayer &other);

    // The textures the renderer bound for names 1 and 2 (slot 0 or 1); the layer holds a
    // reference on each. Null when none.
    GFXTexture *GetTexture(u32 slot) const { return slot < 2 ? textures[slot] : nullptr; }
    // Holds a reference on the texture (null allowed) and releases the one it replaces.
    void SetTexture(u32 slot, GFXTexture *texture);

    u8 settingA = 0;
    u8 settingB = 0;
    u8 settingC = 0;
    String textureName1;
    String textureName2;
    // 0xRRGGBBAA.
    u32 color = 0xFFFFFFFFu;
    Vector2 vector1{0.0f, 0.0f};
    Vector2 vector2{1.0f, 1.0f};
    f32 valueP = 0.0f;
    f32 rangeLow = -10000.0f;
    f32 rangeHigh = 10000.0f;
    f32 valueQ = 0.0f;
    f32 valueR = 0.0f;
    f32 valueS = 0.0f;
    f32 valueT = 1.0f;
    f32 valueU = 0.0f;
    f32 valueV = 0.0f;
    u16 settingWord = 0;
    TerrainLayerCoverage coverage;
    String textureName3;

  private:
    GFXTexture *textures[2] = {nullptr, nullptr};
};
