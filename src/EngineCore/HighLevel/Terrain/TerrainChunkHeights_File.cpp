// TerrainChunkHeights: the block record, its heights rounded to 1/100 and stored as 8-bit
// offsets, 16-bit offsets or floats, with normals for every sample or the border only.
#include <cmath>

#include "EngineCore/HighLevel/Terrain/TerrainChunkHeights.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"

namespace
{
u32 HeightSizeOf(u8 form)
{
    return form == TerrainChunkHeights::kFormByteOffsets
               ? 1
               : (form == TerrainChunkHeights::kFormShortOffsets ? 2 : 4);
}

// Both form bits set read as 8-bit offsets.
u8 FormOf(u8 flags)
{
    const u8 form = flags & TerrainChunkHeights::kFormMask;
    return form == 3 ? (u8)TerrainChunkHeights::kFormByteOffsets : form;
}

// The offset of a height over the minimum in hundredths, the nearest integer: the
// difference of two multiples of 0.01 can fall just below the integer in float, and
// truncating it would bring the height back 0.01 low. The form was chosen so the span fits.
u32 OffsetOf(f32 height, f32 minimum, f32 scale, u32 largest)
{
    const u32 offset = Math::SaturateToUInt(std::round((height - minimum) * scale));
    return offset < largest ? offset : largest;
}

// How many of the first `count` samples store a normal.
u32 StoredNormalCount(u32 count, u32 n, bool borderOnly)
{
    if (!borderOnly)
        return count;
    u32 stored = 0;
    for (u32 k = 0; k < count; ++k)
        stored += TerrainChunkHeights::IsBorderSample(k, n);
    return stored;
}
} // namespace

bool TerrainChunkHeights::Write(File &file)
{
    // Heights in hundredths: h * 100 rounded half up, stored back into the block.
    const f32 scale = std::pow(10.0f, 2.0f);
    f32 minimum = 3.4028235e38f;
    f32 maximum = -3.4028235e38f;
    for (u32 i = 0; i < samples.count; ++i)
    {
        const f32 c = samples.items[i].height * scale;
        const f32 f = std::floor(c);
        const f32 h = (c - f > 0.5f ? f + 1.0f : f) / scale;
        samples.items[i].height = h;
        minimum = h < minimum ? h : minimum;
        maximum = h > maximum ? h : maximum;
    }
    const u32 span = Math::SaturateToUInt((maximum - minimum) * scale);
    const u8 form = span < 255 ? kFormByteOffsets : (span < 65535 ? kFormShortOffsets : kFormFloat);
    flags = (u8)((flags & ~kFormMask) | form);

    bool ok = file.WriteByte(kRecordVersion) && file.WriteByte(resolution) && file.WriteByte(sampleSpacing) &&
              file.WriteByte(flags) && file.WriteByte(reserved);
    if (form != kFormFloat)
        ok = ok && file.WriteFloat(minimum);
    ok = ok && file.WriteUInt16((u16)samples.count);
    const bool borderOnly = (flags & kFlagBorderNormals) != 0;
    for (u32 k = 0; ok && k < samples.count; ++k)
    {
        const TerrainHeightSample &sample = samples.items[k];
        if (form == kFormByteOffsets)
            ok = file.WriteByte((u8)OffsetOf(sample.height, minimum, scale, 255));
        else if (form == kFormShortOffsets)
            ok = file.WriteUInt16((u16)OffsetOf(sample.height, minimum, scale, 65535));
        else
            ok = file.WriteFloat(sample.height);
        if (ok && (!borderOnly || IsBorderSample(k, resolution)))
            ok = file.WriteByte((u8)sample.nx) && file.WriteByte((u8)sample.nz);
    }
    return ok;
}

bool TerrainChunkHeights::Read(File &file)
{
    // One block makes up at most 255 x 255 samples.
    u32 unbounded = 0xFFFFFFFFu;
    return Read(file, unbounded);
}

// The stored count is checked against the bytes present before anything is reserved. All
// stored samples are read, so what follows the block stays in step, but the block keeps
// exactly n x n of them: missing ones lie at the minimum and face up, extra ones are
// dropped.
bool TerrainChunkHeights::Read(File &file, u32 &fillAllowance)
{
    Clear();
    u8 version = 0, n = 0, spacing = 0, blockFlags = 0, reservedByte = 0;
    if (!file.ReadByte(&version) || !file.ReadByte(&n) || !file.ReadByte(&spacing) ||
        !file.ReadByte(&blockFlags) || !file.ReadByte(&reservedByte))
        return false;
    const u8 form = FormOf(blockFlags);
    f32 minimum = 0.0f;
    u16 count = 0;
    if ((form != kFormFloat && !file.ReadFloat(&minimum)) || !file.ReadUInt16(&count))
        return false;
    const bool borderOnly = (blockFlags & kFlagBorderNormals) != 0;
    const u32 normalSize = version == 0 ? 3 : 2;
    const u64 needed =
        (u64)count * HeightSizeOf(form) + (u64)StoredNormalCount(count, n, borderOnly) * normalSize;
    if (needed > file.GetRemaining())
        return false;
    const u32 total = u32(n) * n;
    const u32 missing = count < total ? total - count : 0;
    if (missing > fillAllowance)
    {
        // Said once: the allowance closes, and every later block short of samples is left
        // empty as well.
        if (fillAllowance != 0)
            Log::WarningF(kLogLoadSave,
                          "Terrain data: a height block stores %u of its %u samples; it and every later "
                          "block short of samples are left empty",
                          (u32)count, total);
        fillAllowance = 0;
        file.SetCursor(file.GetCursor() + (u32)needed);
        return true;
    }
    if (!Reserve(n))
        return false;
    fillAllowance -= missing;
    const f32 step = 0.01f;
    for (u32 k = 0; k < count; ++k)
    {
        TerrainHeightSample sample{minimum, 0, 127, 0, 0};
        if (form == kFormByteOffsets)
        {
            u8 offset = 0;
            file.ReadByte(&offset);
            sample.height = minimum + offset * step;
        }
        else if (form == kFormShortOffsets)
        {
            u16 offset = 0;
            file.ReadUInt16(&offset);
            sample.height = minimum + offset * step;
        }
        else
        {
            file.ReadFloat(&sample.height);
        }
        if (!borderOnly || IsBorderSample(k, n))
        {
            u8 bytes[3] = {0, 0, 0};
            file.ReadBytes(bytes, 1, normalSize);
            sample.nx = (s8)bytes[0];
            if (version == 0)
            {
                sample.ny = (s8)bytes[1];
                sample.nz = (s8)bytes[2];
            }
            else
            {
                sample.nz = (s8)bytes[1];
                const s32 rest = 16129 - sample.nx * sample.nx - sample.nz * sample.nz;
                sample.ny = rest > 0 ? (s8)(s32)std::sqrt((f32)rest) : 0;
            }
        }
        if (k < total)
            samples.Add(sample);
    }
    while (samples.count < total)
        samples.Add(TerrainHeightSample{minimum, 0, 127, 0, 0});
    resolution = n;
    sampleSpacing = spacing;
    flags = blockFlags;
    reserved = reservedByte;
    if (borderOnly)
        ComputeNormals(true);
    return true;
}
