// TerrainCurveLayer: a named terrain layer of 3-D curves laid over the ground, with its
// texture names, settings, the chunks its curves cross and its record in the terrain file.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Curve.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class GFXTexture;

// The terrain holds its curve layers by value. Curves come from files and editing as
// Catmull-Rom curves, each owning its points and their length samples.
class TerrainCurveLayer
{
  public:
    enum Flags : u8
    {
        // On setting byte B: the nearest-curve-point query passes over the layer.
        kFlagHidden = 0x2,
    };
    // Counts and chunk indices are stored as 16-bit values.
    static constexpr u32 kLargestStored = 0xFFFF;

    // The defaults of a new layer.
    TerrainCurveLayer();
    // Releases both textures; the curves go with their points.
    ~TerrainCurveLayer();
    TerrainCurveLayer(const TerrainCurveLayer &) = delete;
    TerrainCurveLayer &operator=(const TerrainCurveLayer &) = delete;

    // The layer record; false, with nothing written, when a count (curves, points of a
    // curve, chunks) or a chunk index does not fit in 16 bits, else when the file refuses a
    // byte.
    bool Write(File &file);
    // Appends the record's curves, as Catmull-Rom curves whatever type they were stored
    // with, and its chunks; values G and H only from terrain version 35. False when the
    // record is cut short or memory runs out: reading stops and what was read stays.
    bool Read(File &file, u32 version);
    // Name, settings, texture names, colour, values, deep copies of the curves and the
    // chunk list; the textures stay as they are. False when memory runs out.
    bool Copy(const TerrainCurveLayer &other);

    // Holds a reference on the texture of slot 0 or 1 (null allowed) and releases the one
    // it replaces.
    void SetTexture(u32 slot, GFXTexture *texture);
    GFXTexture *GetTexture(u32 slot) const { return slot < 2 ? textures[slot] : nullptr; }

    u8 settingA = 0;
    u8 settingB = 0;
    String textureName1;
    String textureName2;
    // 0xRRGGBBAA.
    u32 color = 0xFFFFFFFFu;
    f32 valueF = 0.0f;
    f32 valueG = 2.0f;
    f32 valueH = 8.0f;
    Array<Curve, kMemTerrain> curves;
    // The chunks the curves cross.
    Array<u32, kMemTerrain> chunks;
    String name;

    // Whether the counts and chunk indices fit the record's 16-bit fields, as Write needs.
    bool FitsRecord() const;

  private:
    bool ReadCurves(File &file);

    GFXTexture *textures[2] = {nullptr, nullptr};
};
