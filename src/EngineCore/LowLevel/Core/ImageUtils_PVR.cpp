// PVR image files (legacy 52-byte header) holding PVRTC data.
#include "EngineCore/LowLevel/Core/ImageUtils.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils_Private.h"
#include "EngineCore/LowLevel/Core/PVRDecompress.h"

namespace
{
// Reads size, mip count and pixel format from a PVR header and unpacks the first level to 8-bit
// RGB or RGBA. Two header fields steer both jobs: the format byte picks two or four bits per
// pixel, and a non-zero alpha mask picks four components over three. Callers need the size from
// GetPVRInfo first, because DecodePVR refuses a width or height that differs from the header's.
const u32 kPVRHeaderBytes = 52;

bool IsTwoBitsPerPixel(const u8 *header)
{
    const u8 format = header[16];
    return format == 12 || format == 24;
}

// Bytes of PVRTC data the decoder reads for the first level.
u64 PVRTCDataSize(u32 width, u32 height, bool twoBpp)
{
    // Each block takes 8 bytes and covers 8x4 pixels at two bits or 4x4 at four, with at least two
    // blocks each way. A 4x4 image at two bits gives 0 across and 1 down, both raised to 2, so 32
    // bytes.
    const u32 blockWidth = twoBpp ? 8 : 4;
    const u64 across = width / blockWidth > 2 ? width / blockWidth : 2;
    const u64 down = height / 4 > 2 ? height / 4 : 2;
    return across * down * 8;
}
} // namespace

bool ImageUtils::GetPVRInfo(const u8 *file, u32 size, u32 *width, u32 *height, u32 *components, u32 *format,
                            u32 *mipCount)
{
    if (!file || size < kPVRHeaderBytes)
        return false;
    const bool alpha = ByteOrder::LoadU32LE(file + 40) != 0;
    const u32 mips = ByteOrder::LoadU32LE(file + 12);
    if (width)
        *width = ByteOrder::LoadU32LE(file + 8);
    if (height)
        *height = ByteOrder::LoadU32LE(file + 4);
    // A stored count of 0 is reported as 1, so the first level is counted.
    if (mipCount)
        *mipCount = mips ? mips : 1;
    if (components)
        *components = alpha ? 4 : 3;
    if (format)
    {
        if (IsTwoBitsPerPixel(file))
            *format = alpha ? kPixelFormatPVRTC2RGBA : kPixelFormatPVRTC2RGB;
        else
            *format = alpha ? kPixelFormatPVRTC4RGBA : kPixelFormatPVRTC4RGB;
    }
    return true;
}

bool ImageUtils::GetPVRInfo(const u8 *file, u32 size, u32 *width, u32 *height, u32 *components)
{
    return GetPVRInfo(file, size, width, height, components, nullptr, nullptr);
}

bool ImageUtils::DecodePVR(const u8 *file, u32 size, u32 width, u32 height, u8 *out)
{
    if (!file || !out || size < kPVRHeaderBytes)
        return false;
    if (ByteOrder::LoadU32LE(file + 8) != width || ByteOrder::LoadU32LE(file + 4) != height)
        return false;
    u32 bytes;
    if (!GetImageBytes(width, height, 4, &bytes))
        return false;
    const bool twoBpp = IsTwoBitsPerPixel(file);
    // The size test above keeps this subtraction from wrapping.
    if (PVRTCDataSize(width, height, twoBpp) > size - kPVRHeaderBytes)
        return false;
    const u8 *data = file + kPVRHeaderBytes;
    if (ByteOrder::LoadU32LE(file + 40) != 0)
    {
        // The decoder writes RGBA, so with an alpha mask `out` must hold width * height * 4 bytes.
        DecompressPVRTC(data, twoBpp, (s32)width, (s32)height, out);
        return true;
    }
    // Without alpha `out` is RGB, a byte per pixel too small for the decoder, hence the RGBA
    // scratch block.
    u8 *rgba = AllocBlock(bytes);
    if (!rgba)
        return false;
    DecompressPVRTC(data, twoBpp, (s32)width, (s32)height, rgba);
    ConvertPixels(width, height, rgba, kPixelFormatRGBA, out, kPixelFormatRGB);
    FreeBlock(rgba);
    return true;
}

bool ImageUtils::GetPVRFileInfo(const char *path, u32 *width, u32 *height, u32 *bytesPerPixel)
{
    File file;
    if (!OpenImageFileForInfo(file, path))
        return false;
    // The thirteen header words: the components come from the alpha mask, 4 or 3.
    const bool ok = GetPVRInfo(file.GetData(), file.GetSize(), width, height, bytesPerPixel);
    file.Close();
    return ok;
}
