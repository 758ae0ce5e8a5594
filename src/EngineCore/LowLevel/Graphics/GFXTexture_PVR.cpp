// GFXTexture: the PVR reader (PVRTC data behind the legacy 52-byte header), shared with ETC.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
const u32 kHeaderBytes = 52;
const u8 kPixelTypeETC1 = 0x36;

// The legacy header's thirteen little-endian words, by index.
u32 HeaderWord(const u8 *file, u32 index)
{
    return ByteOrder::LoadU32LE(file + 4 * index);
}

// The texture format of a pixel type; 0 for one this reader does not take.
u8 PixelTypeFormat(u8 type, bool alpha, bool etc)
{
    if (etc)
        return type == kPixelTypeETC1 ? (u8)kPixelFormatETC1 : 0;
    if (type == 12 || type == 24)
        return alpha ? kPixelFormatPVRTC2RGBA : kPixelFormatPVRTC2RGB;
    if (type == 13 || type == 25)
        return alpha ? kPixelFormatPVRTC4RGBA : kPixelFormatPVRTC4RGB;
    return 0;
}
} // namespace

bool GFXTexture::LoadPVR(const String &path)
{
    return LoadPVRFile(path, false);
}

bool GFXTexture::LoadPVRFile(const String &path, bool etc)
{
    // The device's own compressed format or nothing: this data is never decoded here.
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (!device || !(etc ? device->caps.hasETC1 : device->caps.hasPVRTC))
        return false;
    PixelBlock block;
    u32 size;
    if (!ReadWholeFile(path, block, &size))
        return false;
    const u8 *file = block.data;
    if (size <= kHeaderBytes)
        return false;
    if (std::memcmp(file + 44, "PVR!", 4) != 0)
    {
        Log::WarningF(kLogLoadSave, "The file \"%s\" doesn't appear to be a valid %s file !",
                      path.GetBuffer(), etc ? ".etc" : ".pvr");
        return false;
    }
    const u8 format = PixelTypeFormat((u8)HeaderWord(file, 4), HeaderWord(file, 10) != 0, etc);
    if (!format)
    {
        Log::WarningF(kLogLoadSave, "The file \"%s\" doesn't appear to be compressed using %s !",
                      path.GetBuffer(), etc ? "ETC1" : "PVRTC2 or PVRTC4");
        return false;
    }
    const u32 height = HeaderWord(file, 1);
    const u32 width = HeaderWord(file, 2);
    const u32 limit = device->caps.maxTextureSize;
    if (!width || !height || width > 65535 || height > 65535 || width > limit || height > limit)
        return false;
    const u32 declared = HeaderWord(file, 5);
    if (declared == 0)
        return Create(format, kUsageStatic, kFlagAllowCompression, (u16)width, (u16)height, nullptr, 1, 0);

    // The level count (the header counts the levels after the first) within what the
    // sizes allow and the data holds; the device reads block-rounded levels, so a short
    // last level is completed with zeros.
    const u32 chain = GetChainLength(width, height);
    const u64 stored = HeaderWord(file, 3) + 1ull;
    u32 levels = stored < chain ? (u32)stored : chain;
    u64 present = size - kHeaderBytes;
    if (present > declared)
        present = declared;
    while (levels > 1 && GetChainBytes(format, width, height, levels) > present)
        --levels;
    const u64 dataSize = GetChainBytes(format, width, height, levels);
    PixelBlock pixels;
    u8 *data = pixels.data = ImageUtils::AllocBlock(dataSize);
    if (!data)
        return Create(format, kUsageStatic, kFlagAllowCompression, (u16)width, (u16)height, nullptr, 1, 0);
    const u64 copied = present < dataSize ? present : dataSize;
    std::memcpy(data, file + kHeaderBytes, (size_t)copied);
    std::memset(data + copied, 0, (size_t)(dataSize - copied));
    return Create(format, kUsageStatic, kFlagAllowCompression, (u16)width, (u16)height, data, (u8)levels, 0);
}
