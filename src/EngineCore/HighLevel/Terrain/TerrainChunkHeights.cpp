// TerrainChunkHeights: the grid's bilinear queries, its normals and its texture coordinates.
#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"

#include <cfloat>
#include <cmath>

#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
// The step of a fraction on a grid of `last` + 1 samples a side: truncated, kept inside
// the grid (NaN gives 0).
u32 StepOf(f32 fraction, u32 last)
{
    const s32 step = Math::SaturateToInt(fraction * (f32)last);
    return step < 0 ? 0 : ((u32)step > last ? last : (u32)step);
}

f32 Bilinear(f32 wx, f32 wz, f32 s00, f32 s01, f32 s10, f32 s11)
{
    // sXZ is the value at (x0 or x1, z0 or z1).
    return wx * (wz * s11 + (1.0f - wz) * s10) + (1.0f - wx) * (wz * s01 + (1.0f - wz) * s00);
}

Vector3 NormalOf(const TerrainHeightSample &s)
{
    const f32 k = 1.0f / 127.0f;
    return {s.nx * k, s.ny * k, s.nz * k};
}

// The eight neighbours of a sample in circular order, as (Z step, X step) offsets; the odd
// entries are the diagonals that name the four quadrants.
const s32 kNeighbours[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// Texture coordinates stay inside (0, 1]: a row's first sample gets the smallest positive
// float instead of 0.
f32 KeepInsideUnit(f32 value)
{
    return std::fmin(std::fmax(value, FLT_MIN), 1.0f);
}
} // namespace

s8 TerrainChunkHeights::ToNormalByte(f32 component)
{
    const s32 value = Math::SaturateToInt(component * 127.0f);
    return (s8)(value < -128 ? -128 : (value > 127 ? 127 : value));
}

Vector3 TerrainChunkHeights::UnitNormal(const Vector3 &v)
{
    const f32 squared = v.GetSquaredLength();
    if (!(squared > 1e-10f))
        return {0.0f, 0.0f, 0.0f};
    const f32 length = std::sqrt(squared);
    return {v.x / length, v.y / length, v.z / length};
}

bool TerrainChunkHeights::IsBorderSample(u32 k, u32 n)
{
    if (n == 0)
        return true;
    const u16 row = (u16)(k / n);
    const u16 column = (u16)(k % n);
    return row == 0 || column == 0 || row == n - 1 || column == n - 1;
}

void TerrainChunkHeights::Clear()
{
    samples.Clear(true);
    texCoords.Clear(true);
    resolution = 0;
    sampleSpacing = 1;
    flags = 0;
    reserved = 0;
}

bool TerrainChunkHeights::Reserve(u8 n)
{
    samples.Clear(false);
    texCoords.Clear(true);
    resolution = 0;
    const u32 count = u32(n) * n;
    if (count > samples.capacity && !samples.SetCapacity(count))
    {
        samples.Clear(true);
        return false;
    }
    return true;
}

bool TerrainChunkHeights::SetResolution(u8 n)
{
    if (n == resolution)
        return true;
    if (!Reserve(n))
        return false;
    const u32 count = u32(n) * n;
    for (u32 i = 0; i < count; ++i)
        samples.Add(TerrainHeightSample{0.0f, 0, 127, 0, 0});
    resolution = n;
    return true;
}

bool TerrainChunkHeights::Copy(const TerrainChunkHeights &other)
{
    if (&other == this)
        return true;
    if (!Reserve(other.resolution))
        return false;
    samples.Copy(other.samples);
    resolution = other.resolution;
    sampleSpacing = other.sampleSpacing;
    flags = other.flags;
    reserved = other.reserved;
    return true;
}

void TerrainChunkHeights::Fill(f32 height, const Vector3 &normal)
{
    const TerrainHeightSample sample{height, ToNormalByte(normal.x), ToNormalByte(normal.y),
                                     ToNormalByte(normal.z), 0};
    for (u32 i = 0; i < samples.count; ++i)
        samples.items[i] = sample;
}

void TerrainChunkHeights::SetHeight(u32 zStep, u32 xStep, f32 height)
{
    if (zStep >= resolution || xStep >= resolution)
        return;
    samples.items[xStep * resolution + zStep].height = height;
}

void TerrainChunkHeights::SetNormal(u32 zStep, u32 xStep, const Vector3 &normal)
{
    if (zStep >= resolution || xStep >= resolution)
        return;
    TerrainHeightSample &sample = samples.items[xStep * resolution + zStep];
    sample.nx = ToNormalByte(normal.x);
    sample.ny = ToNormalByte(normal.y);
    sample.nz = ToNormalByte(normal.z);
}

TerrainChunkHeights::Cell TerrainChunkHeights::FindCell(f32 v, f32 u) const
{
    const u32 last = resolution - 1u;
    Cell cell;
    cell.x0 = StepOf(u, last);
    cell.x1 = cell.x0 + 1 < last ? cell.x0 + 1 : last;
    cell.z0 = StepOf(v, last);
    cell.z1 = cell.z0 + 1 < last ? cell.z0 + 1 : last;
    cell.wx = cell.x0 == cell.x1 ? 1.0f : u * (f32)last - (f32)cell.x0;
    cell.wz = cell.z0 == cell.z1 ? 1.0f : v * (f32)last - (f32)cell.z0;
    return cell;
}

f32 TerrainChunkHeights::GetHeight(f32 v, f32 u) const
{
    if (resolution == 0)
        return 0.0f;
    const Cell c = FindCell(v, u);
    return Bilinear(c.wx, c.wz, GetSample(c.z0, c.x0).height, GetSample(c.z1, c.x0).height,
                    GetSample(c.z0, c.x1).height, GetSample(c.z1, c.x1).height);
}

Vector3 TerrainChunkHeights::GetNormal(f32 v, f32 u) const
{
    if (resolution == 0)
        return {0.0f, 1.0f, 0.0f};
    const Cell c = FindCell(v, u);
    const Vector3 n00 = NormalOf(GetSample(c.z0, c.x0));
    const Vector3 n01 = NormalOf(GetSample(c.z1, c.x0));
    const Vector3 n10 = NormalOf(GetSample(c.z0, c.x1));
    const Vector3 n11 = NormalOf(GetSample(c.z1, c.x1));
    return UnitNormal({Bilinear(c.wx, c.wz, n00.x, n01.x, n10.x, n11.x),
                       Bilinear(c.wx, c.wz, n00.y, n01.y, n10.y, n11.y),
                       Bilinear(c.wx, c.wz, n00.z, n01.z, n10.z, n11.z)});
}

void TerrainChunkHeights::GetHeightRange(f32 &minimum, f32 &maximum) const
{
    minimum = 3.4028235e38f;
    maximum = -3.4028235e38f;
    for (u32 i = 0; i < samples.count; ++i)
    {
        const f32 height = samples.items[i].height;
        minimum = height < minimum ? height : minimum;
        maximum = height > maximum ? height : maximum;
    }
}

f32 TerrainChunkHeights::GetMinHeight() const
{
    f32 minimum, maximum;
    GetHeightRange(minimum, maximum);
    return minimum;
}

f32 TerrainChunkHeights::GetMaxHeight() const
{
    f32 minimum, maximum;
    GetHeightRange(minimum, maximum);
    return maximum;
}

// The normal of a sample is the sum, over the quadrants whose diagonal neighbour lies in
// the grid, of the cross products of consecutive neighbour vectors (next times current):
// up for a flat block, leaning away from the rise on a slope.
void TerrainChunkHeights::ComputeNormals(bool interiorOnly)
{
    const s32 n = resolution;
    const f32 spacing = sampleSpacing;
    const s32 first = interiorOnly ? 1 : 0;
    const s32 last = interiorOnly ? n - 2 : n - 1;
    for (s32 x = first; x <= last; ++x)
    {
        for (s32 z = first; z <= last; ++z)
        {
            const f32 centre = GetSample((u32)z, (u32)x).height;
            Vector3 towards[8];
            bool inside[8];
            for (u32 k = 0; k < 8; ++k)
            {
                const s32 dz = kNeighbours[k][0];
                const s32 dx = kNeighbours[k][1];
                inside[k] = z + dz >= 0 && z + dz < n && x + dx >= 0 && x + dx < n;
                if (inside[k])
                {
                    const f32 rise = GetSample((u32)(z + dz), (u32)(x + dx)).height - centre;
                    towards[k] = UnitNormal({dx * spacing, rise, dz * spacing});
                }
            }
            // A diagonal inside the grid has both of its orthogonal neighbours inside too.
            Vector3 normal{0.0f, 0.0f, 0.0f};
            for (u32 diagonal = 1; diagonal < 8; diagonal += 2)
            {
                if (!inside[diagonal])
                    continue;
                normal += towards[diagonal].Cross(towards[diagonal - 1]);
                normal += towards[(diagonal + 1) % 8].Cross(towards[diagonal]);
            }
            SetNormal((u32)z, (u32)x, UnitNormal(normal));
        }
    }
}

void TerrainChunkHeights::SetTexCoord(u32 zStep, u32 xStep, const Vector2 &pair)
{
    const u32 index = xStep * resolution + zStep;
    if (zStep >= resolution || xStep >= resolution || index >= texCoords.count)
        return;
    texCoords.items[index] = pair;
}

Vector2 TerrainChunkHeights::GetTexCoord(f32 v, f32 u) const
{
    const u32 n = resolution;
    if (n == 0 || texCoords.count != n * n)
        return {0.0f, 0.0f};
    const Cell c = FindCell(v, u);
    const Vector2 &t00 = texCoords.items[c.x0 * n + c.z0];
    const Vector2 &t01 = texCoords.items[c.x0 * n + c.z1];
    const Vector2 &t10 = texCoords.items[c.x1 * n + c.z0];
    const Vector2 &t11 = texCoords.items[c.x1 * n + c.z1];
    return {Bilinear(c.wx, c.wz, t00.x, t01.x, t10.x, t11.x),
            Bilinear(c.wx, c.wz, t00.y, t01.y, t10.y, t11.y)};
}

// u runs along each X row and v along each Z column as the fraction of the row's (the
// column's) arc length over the heights in units of the sample spacing, so texels keep
// their size on slopes. Each smoothing pass then blends an interior pair two to one with
// the mean of its four orthogonal neighbours, each neighbour weighted 1 / (1 + |dh|) by
// its height difference dh (in spacing units), so the blend follows the ground rather than
// crossing ridges. The passes read the previous pass's values.
bool TerrainChunkHeights::ComputeTexCoords(u32 passes)
{
    const u32 n = resolution;
    texCoords.Clear(false);
    if (n == 0)
        return true;
    const u32 count = n * n;
    if (count > texCoords.capacity && !texCoords.SetCapacity(count))
        return false;
    const f32 spacing = sampleSpacing ? (f32)sampleSpacing : 1.0f;
    auto height = [&](u32 z, u32 x) { return GetSample(z, x).height / spacing; };
    for (u32 i = 0; i < count; ++i)
        texCoords.Add(Vector2{1.0f, 1.0f});

    if (n > 1)
    {
        Array<f32, kMemTerrain> lengths;
        if (!lengths.SetCapacity(n))
            return false;
        for (u32 axis = 0; axis < 2; ++axis)
        {
            for (u32 line = 0; line < n; ++line)
            {
                // Axis 0 walks the X row of Z step `line` (u), axis 1 the Z column of X step
                // `line` (v).
                lengths.Clear(false);
                lengths.Add(0.0f);
                for (u32 step = 1; step < n; ++step)
                {
                    const f32 rise = axis == 0 ? height(line, step) - height(line, step - 1)
                                               : height(step, line) - height(step - 1, line);
                    lengths.Add(lengths.items[step - 1] + std::sqrt(1.0f + rise * rise));
                }
                const f32 total = lengths.items[n - 1];
                for (u32 step = 0; step < n; ++step)
                {
                    Vector2 &pair =
                        axis == 0 ? texCoords.items[step * n + line] : texCoords.items[line * n + step];
                    (axis == 0 ? pair.x : pair.y) = lengths.items[step] / total;
                }
            }
        }
    }

    if (passes != 0 && n > 2)
    {
        Array<Vector2, kMemTerrain> previous;
        if (!previous.SetCapacity(count))
            return false;
        for (u32 pass = 0; pass < passes; ++pass)
        {
            previous.Copy(texCoords);
            for (u32 x = 1; x + 1 < n; ++x)
            {
                for (u32 z = 1; z + 1 < n; ++z)
                {
                    const f32 centre = height(z, x);
                    Vector2 sum{0.0f, 0.0f};
                    f32 weights = 0.0f;
                    for (u32 k = 0; k < 8; k += 2)
                    {
                        const u32 nz = (u32)((s32)z + kNeighbours[k][0]);
                        const u32 nx = (u32)((s32)x + kNeighbours[k][1]);
                        const f32 weight = 1.0f / (1.0f + std::fabs(height(nz, nx) - centre));
                        sum.x += weight * previous.items[nx * n + nz].x;
                        sum.y += weight * previous.items[nx * n + nz].y;
                        weights += weight;
                    }
                    const Vector2 &own = previous.items[x * n + z];
                    texCoords.items[x * n + z] = {(2.0f * own.x + sum.x / weights) / 3.0f,
                                                  (2.0f * own.y + sum.y / weights) / 3.0f};
                }
            }
        }
    }

    for (u32 i = 0; i < count; ++i)
        texCoords.items[i] = {KeepInsideUnit(texCoords.items[i].x), KeepInsideUnit(texCoords.items[i].y)};
    return true;
}
