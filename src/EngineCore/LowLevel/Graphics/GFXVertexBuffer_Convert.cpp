// GFXVertexBuffer: colour analysis, texture-coordinate flips, 16.16 fixed point and the
// reversed layouts.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
// Inspects and rewrites vertices in place, in the CPU copy and under a lock of the whole buffer.
// None of the rewrites changes the stride, so the storage is never reallocated. SetFixedPoint
// records the number form in a state bit, and ConvertToReversedFormat switches the format id and
// its offsets, so that later readers find the data as it now lies.
const f32 kFixedOne = 65536.0f;

// The byte offsets of the floats that the fixed-point form converts, by layout; colours,
// skin bytes and the layouts that keep floats are left alone. The tangent stream shares
// the rule of the texture-coordinate stream.
struct FixedPointFloats
{
    // Entries of `offsets` in use; 0 means that no word of the vertex is converted.
    u8 count;
    u8 offsets[10];
};

FixedPointFloats GetFixedPointFloats(u8 format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 17:
        // Position, normal and texture coordinates fill bytes 0 to 31 in either order; the skin
        // bytes of layout 2 start at 32 and stay out.
        return {8, {0, 4, 8, 12, 16, 20, 24, 28}};
    case 9:
    case 10:
        return {10, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}};
    case 5:
        return {3, {0, 4, 8}};
    // Byte 12 is skipped because the colour lies there; in layout 16 below it is byte 8.
    case 6:
        return {5, {0, 4, 8, 16, 20}};
    case 16:
        return {5, {0, 4, 12, 16, 20}};
    case 4:
    case 7:
        return {2, {0, 4}};
    default:
        return {0, {}};
    }
}

// Values whose 16.16 form does not fit 32 bits saturate; NaN becomes 0.
s32 ToFixed(f32 value)
{
    // 1.5 becomes 98304 and -0.25 becomes -16384; the final cast drops any fraction towards zero.
    const f32 scaled = value * kFixedOne;
    // Tested first: NaN fails both comparisons below and would reach the cast, which is undefined
    // for it.
    if (std::isnan(scaled))
        return 0;
    // The bound is 2 to the 31st, which f32 holds exactly, so 32768.0 is the first value to
    // saturate.
    if (scaled >= 2147483648.0f)
        return 0x7FFFFFFF;
    // Strictly less, since -32768.0 still fits. The minimum is written as a subtraction because
    // its magnitude does not fit a 32-bit int literal.
    if (scaled < -2147483648.0f)
        return s32(-0x7FFFFFFF - 1);
    return s32(scaled);
}

// Moves the parts of a vertex to their reversed places: {position, middle, texture
// coordinates} becomes {texture coordinates, middle, position}, the stride unchanged.
void ReverseVertex(u8 *vertex, u32 middleBytes)
{
    // The moved parts overlap, hence the copy; 32 bytes hold the larger case, 12 + 12 + 8. With a
    // middle of 12, texture coordinates go from 24 to 0, the normal from 12 to 8 and the position
    // from 0 to 20, which are the offsets of layout 17.
    u8 copy[32];
    const u32 positionBytes = 12, texCoordBytes = 8;
    std::memcpy(copy, vertex, positionBytes + middleBytes + texCoordBytes);
    std::memcpy(vertex, copy + positionBytes + middleBytes, texCoordBytes);
    std::memcpy(vertex + texCoordBytes, copy + positionBytes, middleBytes);
    std::memcpy(vertex + texCoordBytes + middleBytes, copy, positionBytes);
}
} // namespace

void GFXVertexBuffer::AnalyzeColors(bool *hasColor, bool *hasTranslucency)
{
    *hasColor = false;
    *hasTranslucency = false;
    const s8 colorOffset = offsets[kGFXVertexColor];
    // Without colours or without a lock both answers stay false.
    if (colorOffset < 0 || !Lock(kGFXLockRead, 0, 0, 0))
        return;
    const u8 *vertex = storage.lockPointer + colorOffset;
    // A loop of its own instead of ForEachVertex, so that it can stop once both answers are true.
    for (u32 i = 0; i < storage.count && !(*hasColor && *hasTranslucency); ++i, vertex += storage.elementSize)
    {
        *hasColor = *hasColor || vertex[0] || vertex[1] || vertex[2];
        *hasTranslucency = *hasTranslucency || vertex[3] != 255;
    }
    Unlock();
}

void GFXVertexBuffer::FlipTexCoords(bool flipU, bool flipV)
{
    const s8 texOffset = offsets[kGFXVertexTexCoord0];
    if ((!flipU && !flipV) || texOffset < 0)
        return;
    ForEachVertex(kGFXLockReadWrite,
                  [&](u8 *vertex)
                  {
                      // Read as f32, so the buffer must be in its float form. A u of 0.25 becomes
                      // 0.75, and 1.25 becomes -0.25.
                      f32 uv[2];
                      std::memcpy(uv, vertex + texOffset, sizeof(uv));
                      if (flipU)
                          uv[0] = 1.0f - uv[0];
                      if (flipV)
                          uv[1] = 1.0f - uv[1];
                      std::memcpy(vertex + texOffset, uv, sizeof(uv));
                  });
}

void GFXVertexBuffer::SetFixedPoint(bool fixed)
{
    // Converting twice would read fixed-point words as floats, so the state bit decides whether
    // there is work.
    if (fixed == IsFixedPoint())
        return;
    const FixedPointFloats floats = GetFixedPointFloats(format);
    const bool locked = ForEachVertex(kGFXLockReadWrite,
                                      [&](u8 *vertex)
                                      {
                                          for (u32 i = 0; i < floats.count; ++i)
                                          {
                                              u8 *word = vertex + floats.offsets[i];
                                              if (fixed)
                                              {
                                                  f32 value;
                                                  std::memcpy(&value, word, 4);
                                                  const s32 converted = ToFixed(value);
                                                  std::memcpy(word, &converted, 4);
                                              }
                                              else
                                              {
                                                  s32 value;
                                                  std::memcpy(&value, word, 4);
                                                  // 98304 returns to 1.5; fractions finer than 1/65536
                                                  // were lost on the way in.
                                                  const f32 converted = f32(value) * (1.0f / kFixedOne);
                                                  std::memcpy(word, &converted, 4);
                                              }
                                          }
                                      });
    // The bit must change only together with the vertices.
    if (!locked)
        return;
    if (fixed)
        stateBits |= kStateFixedPoint;
    else
        stateBits &= u8(~kStateFixedPoint);
}

bool GFXVertexBuffer::ConvertToReversedFormat(u8 target)
{
    u32 middleBytes;
    if (format == kGFXVertexFormatPositionNormalTex && target == kGFXVertexFormatReversedPositionNormalTex)
        middleBytes = 12;
    else if (format == kGFXVertexFormatPositionColorTex && target == kGFXVertexFormatReversedPositionColorTex)
        middleBytes = 4;
    else
        return false;
    if (!Lock(kGFXLockReadWrite, 0, 0, 0))
        return false;
    u8 *vertex = storage.lockPointer;
    for (u32 i = 0; i < storage.count; ++i, vertex += storage.elementSize)
        ReverseVertex(vertex, middleBytes);
    // Both pairs share a stride, 32 or 24 bytes, so the open window and the vertex count stay
    // valid across the switch.
    format = target;
    SetupComponentOffsets();
    Unlock();
    return true;
}
