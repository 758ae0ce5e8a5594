// TerrainChunkHeights: the square grid of height samples of one terrain chunk, with a normal
// per sample, its bilinear queries and its record in the terrain file.
#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"
#include "EngineCore/LowLevel/Core/Vector2.h"
#include "EngineCore/LowLevel/Core/Vector3.h"

class File;

// One sample: its height and its unit normal times 127, truncated. The physics world reads
// the samples as these 8-byte records.
struct TerrainHeightSample
{
    f32 height;
    s8 nx, ny, nz;
    u8 padding;
};
static_assert(sizeof(TerrainHeightSample) == 8, "a height sample is 8 bytes");

// A square grid of n x n samples. The sample i steps along X and j steps along Z from the
// chunk's minimum corner is at index i * n + j (the Z step varies fastest); chunk-local
// fractions u (along X) and v (along Z) in [0, 1] map to steps u * (n - 1) and v * (n - 1).
// The block always holds exactly n x n samples.
class TerrainChunkHeights
{
  public:
    // Flags: bits 0-1 the storage form Write chooses, bit 3 normals stored on the border
    // only; the other bits are carried through read, copy and write.
    enum Flags : u8
    {
        kFormMask = 0x3,
        kFlagBorderNormals = 0x8,
    };
    // Storage forms of the heights in the record.
    enum Form : u8
    {
        kFormFloat = 0,
        kFormByteOffsets = 1,
        kFormShortOffsets = 2,
    };
    // The record version Write writes: two normal bytes per stored normal (0 had three).
    static constexpr u8 kRecordVersion = 1;

    TerrainChunkHeights() = default;
    ~TerrainChunkHeights() { Clear(); }
    TerrainChunkHeights(const TerrainChunkHeights &) = delete;
    TerrainChunkHeights &operator=(const TerrainChunkHeights &) = delete;

    // The block record. Write rounds every height to 1/100 first (the block keeps the
    // rounded heights) and picks the storage form from their range; false when the file
    // refuses a byte. Read replaces the block by the record; false, with the block empty,
    // when the record is cut short or memory runs out.
    bool Write(File &file);
    bool Read(File &file);
    // Read with a bound on the samples the block makes up: those it holds beyond the ones
    // its record stores come out of `fillAllowance`. A record that needs more than is left
    // is stepped over and leaves the block empty (true: what follows is read in step); the
    // first such record is warned of and closes the allowance. So a file's blocks cost
    // memory in step with its bytes.
    bool Read(File &file, u32 &fillAllowance);
    // Resolution, spacing, flags, reserved byte and samples; not the texture coordinates.
    // False, with the block empty, when memory runs out.
    bool Copy(const TerrainChunkHeights &other);
    // Frees the samples and texture coordinates and goes back to the defaults.
    void Clear();

    // Bilinear queries, the Z fraction first: height 0 and normal (0, 1, 0) for an empty
    // block; the normal is normalised ((0, 0, 0) when the weighted sum vanishes).
    f32 GetHeight(f32 v, f32 u) const;
    Vector3 GetNormal(f32 v, f32 u) const;
    // The extent of the heights: 3.4028235e38 and -3.4028235e38 for an empty block.
    f32 GetMinHeight() const;
    f32 GetMaxHeight() const;
    // Both in one pass over the samples.
    void GetHeightRange(f32 &minimum, f32 &maximum) const;

    // One sample; nothing for a step at or past n.
    void SetHeight(u32 zStep, u32 xStep, f32 height);
    void SetNormal(u32 zStep, u32 xStep, const Vector3 &normal);
    // Every sample's normal from the heights around it; with interiorOnly only the samples
    // off the border.
    void ComputeNormals(bool interiorOnly);

    // Nothing when n is the present resolution; otherwise n x n samples at height 0 with
    // the normal (0, 1, 0), and no texture coordinates. False when they cannot be had (the
    // block is then empty).
    bool SetResolution(u8 n);
    void SetSampleSpacing(u8 spacing) { sampleSpacing = spacing; }
    // Every sample gets the height and the normal.
    void Fill(f32 height, const Vector3 &normal);

    // Texture coordinates, one (u, v) pair per sample, never stored in files. SetTexCoord
    // does nothing while there are none; GetTexCoord is bilinear as GetHeight and answers
    // (0, 0) while there are none.
    void SetTexCoord(u32 zStep, u32 xStep, const Vector2 &pair);
    Vector2 GetTexCoord(f32 v, f32 u) const;
    // Coordinates that follow the slope's arc length along each X row (u) and Z column
    // (v), then `passes` smoothing passes over the interior; false when memory runs out.
    bool ComputeTexCoords(u32 passes);

    u8 GetResolution() const { return resolution; }
    u8 GetSampleSpacing() const { return sampleSpacing; }
    u8 GetFlags() const { return flags; }
    void SetFlags(u8 value) { flags = value; }
    u8 GetReserved() const { return reserved; }
    void SetReserved(u8 value) { reserved = value; }
    u32 GetSampleCount() const { return samples.count; }
    const TerrainHeightSample *GetSamples() const { return samples.items; }
    // The sample at a step pair, which must lie inside the grid.
    const TerrainHeightSample &GetSample(u32 zStep, u32 xStep) const
    {
        return samples.items[xStep * resolution + zStep];
    }
    u32 GetTexCoordCount() const { return texCoords.count; }

    // Whether sample index k lies on the border of an n x n grid, as the record stores
    // border normals (every sample of a grid without interior counts).
    static bool IsBorderSample(u32 k, u32 n);
    // A normal component as its stored byte: times 127, truncated toward zero, clamped to
    // the signed byte range; NaN gives 0.
    static s8 ToNormalByte(f32 component);
    // The vector divided by its length, so an axis-aligned normal comes out exactly of unit
    // length and is stored as 127; (0, 0, 0) when the squared length is at most 1e-10.
    static Vector3 UnitNormal(const Vector3 &v);

  private:
    // The bilinear cell and weights of a (v, u) query on a grid of n > 0 samples a side.
    struct Cell
    {
        u32 x0, x1, z0, z1;
        f32 wx, wz;
    };
    Cell FindCell(f32 v, f32 u) const;
    // Makes room for n x n samples, dropping the old ones; false when it cannot.
    bool Reserve(u8 n);

    u8 resolution = 0;
    u8 sampleSpacing = 1;
    u8 flags = 0;
    u8 reserved = 0;
    Array<TerrainHeightSample, kMemTerrain> samples;
    Array<Vector2, kMemTerrain> texCoords;
};
