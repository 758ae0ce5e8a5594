// TerrainHeightMap: the terrain height map resource: a named grid of float values with a
// third size and two setting bytes that the player only carries, and its ".hmp" file.
#pragma once

#include "EngineCore/Kernel/Resource.h"

// Value (x, z) is at index x + width * z. The map is usable (sampled and edited) only when
// width and height are both non-zero and it holds at least width x height values.
class TerrainHeightMap : public Resource
{
  public:
    // Highest file format version this reader knows; the writer writes it.
    static constexpr u8 kFileVersion = 0;

    // The resource factory's create function: a new terrain height map with one reference,
    // or null after "Not enough memory to allocate height map.".
    static bool Create(Resource **out);

    TerrainHeightMap();
    void Release() override { ReleaseReference(this); }
    u32 GetMemorySize() const override { return sizeof(TerrainHeightMap); }
    // The file's values are appended to the ones held. False, with the map as it was, for
    // a file that is missing, of another kind or cut short.
    bool Load() override;
    // Load after emptying the values.
    bool Reload() override;
    // Writes the file and clears the modified flag; false when it cannot be written.
    bool Save() override;

    // Unchanged sizes answer true at once; otherwise width x height values (zero) and the
    // sizes. False, with the map as it was, when memory runs out.
    bool SetSize(u16 newWidth, u16 newHeight);
    // Both do nothing on a map that is not usable; SetValue also outside the grid.
    void SetValue(u16 x, u16 z, f32 value);
    void Fill(f32 value);
    void SetThirdSize(u16 size) { thirdSize = size; }
    void SetSettingBytes(u8 first, u8 second)
    {
        settingByte1 = first;
        settingByte2 = second;
    }
    // The smallest and largest value: 3.4028235e38 and -3.4028235e38 without values.
    void GetRange(f32 &minimum, f32 &maximum) const;
    // Bilinear at (u, v) in [0, 1], the fractions taken over width and height (not width - 1
    // and height - 1); 1.0 on a map that is not usable.
    f32 Sample(f32 u, f32 v) const;

    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }
    u16 GetThirdSize() const { return thirdSize; }
    u8 GetSettingByte1() const { return settingByte1; }
    u8 GetSettingByte2() const { return settingByte2; }
    u32 GetValueCount() const { return values.count; }
    const f32 *GetValues() const { return values.items; }

  private:
    bool IsUsable() const { return width != 0 && height != 0 && values.count >= (u32)width * height; }

    u16 width = 0;
    u16 height = 0;
    u16 thirdSize = 1;
    u8 settingByte1 = 0;
    u8 settingByte2 = 0;
    Array<f32, kMemTerrain> values;
};
