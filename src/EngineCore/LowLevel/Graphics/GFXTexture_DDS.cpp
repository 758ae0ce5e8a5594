// GFXTexture: the DDS reader and its zlib-wrapped twin, DDZ.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
const u32 kMagicBytes = 4;
const u32 kHeaderBytes = 124;

u32 ReadWord(const u8 *header, u32 offset)
{
    return ByteOrder::LoadU32LE(header + offset);
}

// The texture format of each kind of image record.
u8 KindFormat(u32 kind)
{
    switch (kind)
    {
    case 1:
        return kPixelFormatDXT1;
    case 3:
        return kPixelFormatDXT3;
    case 5:
        return kPixelFormatDXT5;
    case 6:
        return kPixelFormatRGB;
    case 7:
        return kPixelFormatRGBA;
    default:
        return 0;
    }
}

// The record's kind from the header's pixel format, read by the image routines; 0 for
// anything but 24-bit RGB, 32-bit RGB with alpha and DXT1, 3 and 5.
u32 ReadKind(const u8 *magicAndHeader)
{
    u8 header[kMagicBytes + kHeaderBytes];
    std::memcpy(header, magicAndHeader, sizeof(header));
    std::memcpy(header, "DDS ", kMagicBytes);
    u32 format;
    if (!ImageUtils::GetDDSInfo(header, sizeof(header), nullptr, nullptr, nullptr, &format, nullptr))
        return 0;
    switch (format)
    {
    case kPixelFormatDXT1:
        return 1;
    case kPixelFormatDXT3:
        return 3;
    case kPixelFormatDXT5:
        return 5;
    case kPixelFormatRGB:
        return 6;
    default:
        return 7;
    }
}

bool RefuseShortData(const String &path, u32 width, u32 height)
{
    Log::WarningF(kLogLoadSave, "DDS data ends before the image (%dx%d) : '%s'", width, height,
                  path.GetBuffer());
    return false;
}
} // namespace

bool GFXTexture::LoadDDS(const String &path)
{
    return LoadDDSFile(path, false);
}

bool GFXTexture::LoadDDZ(const String &path)
{
    return LoadDDSFile(path, true);
}

bool GFXTexture::LoadDDSFile(const String &path, bool zipped)
{
    PixelBlock block;
    u32 size;
    if (!ReadWholeFile(path, block, &size))
        return false;
    const u8 *file = block.data;
    if (size <= kHeaderBytes)
        return false;
    if (std::memcmp(file, zipped ? "DDZ " : "DDS ", kMagicBytes) != 0)
    {
        Log::WarningF(kLogLoadSave, "The file \"%s\" doesn't appear to be a valid %s file !",
                      path.GetBuffer(), zipped ? ".ddz" : ".dds");
        return false;
    }
    // The magic and the whole header must be there.
    if (size < kMagicBytes + kHeaderBytes)
        return false;
    const u8 *header = file + kMagicBytes;
    DDSImage image;
    image.kind = ReadKind(file);
    if (!image.kind)
    {
        Log::WarningF(kLogLoadSave,
                      "The file \"%s\" doesn't appear to be R8G8B8, A8R8G8B8, DXT1, DXT3, or DXT5 !",
                      path.GetBuffer());
        return false;
    }
    image.height = ReadWord(header, 8);
    image.width = ReadWord(header, 12);
    const u32 mipCount = ReadWord(header, 24);
    if (!zipped && (image.width < 8 || image.height < 8))
        Log::WarningF(
            kLogLoadSave,
            "The file \"%s\" has a width and/or height smaller than 8, this may crash on some systems",
            path.GetBuffer());
    // Sizes the device can never take are refused before anything is reserved for them.
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    const u32 limit = device && device->IsInitialized() ? device->caps.maxTextureSize : 65535;
    if (!image.width || !image.height || image.width > 65535 || image.height > 65535 || image.width > limit ||
        image.height > limit)
        return false;

    // The header's sizes are a hint; what the device reads follows from the size and the
    // level count, which the bytes present may lower.
    const u8 format = KindFormat(image.kind);
    const u32 chain = GetChainLength(image.width, image.height);
    const u32 wanted = mipCount == 0 ? 1 : (mipCount < chain ? mipCount : chain);
    const u64 wantedBytes = GetChainBytes(format, image.width, image.height, wanted);
    if (wantedBytes > 0xFFFFFFFFu)
        return false;
    u64 capacity = wantedBytes;
    if (zipped)
    {
        // The stored size is the room the inflated data was written for.
        const u64 level0 = ReadWord(header, 16);
        const u64 declared = mipCount > 1 ? 2 * level0 : level0;
        if (declared > capacity && declared <= ImageUtils::kMaxImageBytes)
            capacity = declared;
    }
    // Data that ends before the first level does is refused, as the TGA reader refuses it: a
    // few bytes must not make a picture of the device's largest size. Stored data is
    // measured before anything is reserved, inflated data once inflated.
    const u64 firstLevel = GetChainBytes(format, image.width, image.height, 1);
    const u64 stored = size - kMagicBytes - kHeaderBytes;
    if (!zipped && stored < firstLevel)
        return RefuseShortData(path, image.width, image.height);
    PixelBlock pixels;
    u8 *data = pixels.data = ImageUtils::AllocBlock(capacity);
    if (!data)
        return false;
    u64 present;
    if (zipped)
    {
        u32 inflated = (u32)capacity;
        if (!Compression::UncompressZlib(file + kMagicBytes + kHeaderBytes, (u32)stored, data, &inflated))
            return false;
        present = inflated;
        if (present < firstLevel)
            return RefuseShortData(path, image.width, image.height);
    }
    else
    {
        present = stored < wantedBytes ? stored : wantedBytes;
        std::memcpy(data, file + kMagicBytes + kHeaderBytes, (size_t)present);
    }
    // Levels past the data are dropped; the first is whole.
    image.levels = wanted;
    while (image.levels > 1 && GetChainBytes(format, image.width, image.height, image.levels) > present)
        --image.levels;
    const u64 dataSize = GetChainBytes(format, image.width, image.height, image.levels);
    image.data = data;
    return CreateFromDDSImage(image, (u32)dataSize);
}

bool GFXTexture::CreateFromDDSImage(const DDSImage &image, u32 dataSize)
{
    const u8 format = KindFormat(image.kind);
    if (!format)
        return false;
    // The file's pixels are B, G, R (, A).
    const u32 step = image.kind == 6 ? 3 : 4;
    if (image.kind == 6 || image.kind == 7)
    {
        for (u32 i = 0; i + step <= dataSize; i += step)
        {
            const u8 blue = image.data[i];
            image.data[i] = image.data[i + 2];
            image.data[i + 2] = blue;
        }
    }
    return Create(format, kUsageStatic, 0, (u16)image.width, (u16)image.height, image.data, (u8)image.levels,
                  0);
}
