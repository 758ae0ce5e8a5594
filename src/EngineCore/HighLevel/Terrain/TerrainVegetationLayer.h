// TerrainVegetationLayer: sprites or model instances scattered over the chunks a terrain
// layer covers: its settings, its coverage, its visible-instance list and its record in the
// terrain file.
#pragma once

#include "EngineCore/HighLevel/Terrain/TerrainLayerCoverage.h"
#include "EngineCore/HighLevel/Terrain/TerrainVisibleInstance.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Vector2.h"

class File;
class GFXTexture;
class ObjectModel;

// The terrain holds its vegetation layers by value; a layer's index is the key under which
// the chunks list its instances. Settings without a use here are named by their place in
// the record.
class TerrainVegetationLayer
{
  public:
    enum Kind : u8
    {
        // Sprites drawn with the layer's texture.
        kKindTexture = 0,
        // Instances of the layer's object model.
        kKindModel = 1,
    };
    enum Flags : u8
    {
        kFlagHidden = 0x2,
        kFlagInMirroredViews = 0x4,
        kFlagInRefractionViews = 0x8,
    };

    // The defaults of a new layer.
    TerrainVegetationLayer();
    // Releases the texture and the model.
    ~TerrainVegetationLayer();
    TerrainVegetationLayer(const TerrainVegetationLayer &) = delete;
    TerrainVegetationLayer &operator=(const TerrainVegetationLayer &) = delete;

    // The layer record as the current terrain version has it; the resource of its kind is
    // written by name. False, with nothing written, when the coverage does not fit its
    // 16-bit fields, else when the file refuses a byte.
    bool Write(File &file);
    // The record as terrain version `version` laid it out; fields an older record does not
    // hold keep their defaults. The texture or model is taken from the factories by name
    // under the kernel's resource folder; one that cannot be had stays null and reading
    // goes on. False when the record is cut short or memory runs out.
    bool Read(File &file, u32 version);
    // The fewest bytes a record of `version` holds: its fixed fields as Read takes them, no
    // resource name, an empty chunk list and, where the version stores one, an empty name.
    static u32 GetLeastRecordSize(u32 version);
    // Every stored field, the name, the resource of its kind (one more reference) and deep
    // copies of the masks; not the filtering mode, the maximum or the visible instances.
    // False when memory runs out.
    bool Copy(const TerrainVegetationLayer &other);

    // Each holds a reference on the new resource (null allowed) and releases the old one.
    void SetTexture(GFXTexture *newTexture);
    void SetModel(ObjectModel *newModel);
    GFXTexture *GetTexture() const { return texture; }
    ObjectModel *GetModel() const { return model; }

    u8 kind = kKindTexture;
    u8 flags = 0;
    // The texture filtering mode of the sprites; not stored, not copied.
    u8 filteringMode = 1;
    // 0xRRGGBBAA.
    u32 color = 0x808080FFu;
    // Sprite width and height.
    Vector2 size{1.0f, 1.0f};
    f32 valueW = 0.7f;
    // Instances farther from the camera are not drawn.
    f32 viewDistance = 0.0f;
    // b1 to b7; b[0] is the alpha reference of the sprites.
    f32 b[7] = {0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    // The sway amplitude and frequency of the sprites.
    f32 c1 = 0.2f;
    f32 c2 = 1.0f;
    TerrainLayerCoverage coverage;
    f32 d1 = 0.0f;
    f32 d2 = 0.0f;
    f32 rangeLow = -10000.0f;
    f32 rangeHigh = 10000.0f;
    f32 e1 = 0.0f;
    f32 e2 = 0.0f;
    // Not stored, not copied.
    u32 maxVisibleInstances = 1000000;
    // Emptied and refilled each frame by the terrain's visibility pass, which stops filling
    // it for the frame (visibleInstancesFull) once it cannot grow.
    Array<TerrainVisibleInstance, kMemTerrain> visibleInstances;
    bool visibleInstancesFull = false;
    String name;

  private:
    bool WriteResourceName(File &file) const;
    bool ReadResource(File &file);

    GFXTexture *texture = nullptr;
    ObjectModel *model = nullptr;
};
