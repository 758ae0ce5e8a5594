// GFXTexture: the TGA reader: 24- and 32-bit images, raw or run-length encoded, at power-of-two sizes.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/JPGDecompressorThread.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
const u32 kHeaderBytes = 18;

u16 HeaderU16(const u8 *file, u32 offset)
{
    return (u16)(file[offset] | (file[offset + 1] << 8));
}

// Data that ends before the picture does is refused, whether raw or run-length, and before
// anything is reserved for the picture when the bytes cannot hold it at all.
bool RefuseShortData(const String &path, u32 width, u32 height)
{
    Log::WarningF(kLogLoadSave, "TGA data ends before the image (%dx%d) : '%s'", width, height,
                  path.GetBuffer());
    return false;
}
} // namespace

bool GFXTexture::LoadTGA(const String &path)
{
    PixelBlock file;
    u32 size;
    if (!ReadWholeFile(path, file, &size))
        return false;
    if (size < kHeaderBytes)
    {
        Log::WarningF(kLogLoadSave, "Invalid size image file : '%s'", path.GetBuffer());
        return false;
    }
    const u8 *header = file.data;
    const u8 colourMapType = header[1];
    const u8 imageType = header[2];
    const u8 depth = header[16];
    if (imageType != 2 && imageType != 10)
    {
        Log::WarningF(kLogLoadSave, "Unknown TGA image format (%d) : '%s'", imageType, path.GetBuffer());
        return false;
    }
    if (colourMapType != 0 || (depth != 24 && depth != 32))
    {
        Log::WarningF(kLogLoadSave, "Unknown TGA image format (%d/%d) : '%s'", colourMapType, depth,
                      path.GetBuffer());
        return false;
    }
    if (HeaderU16(header, 8) || HeaderU16(header, 10))
        Log::WarningF(kLogLoadSave, "TGA internal offset not supported, image wil be incorrect : '%s'",
                      path.GetBuffer());

    const u32 bpp = depth == 32 ? 4 : 3;
    const u32 fileWidth = HeaderU16(header, 12);
    const u32 fileHeight = HeaderU16(header, 14);
    // A picture of nothing, or one the device can never take, is refused before anything
    // is reserved for it.
    const u32 textureWidth = JPGDecompressorThread::RaiseToPowerOfTwo(fileWidth);
    const u32 textureHeight = JPGDecompressorThread::RaiseToPowerOfTwo(fileHeight);
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    const u32 limit = device && device->IsInitialized() ? device->caps.maxTextureSize : 65535;
    if (!fileWidth || !fileHeight || textureWidth > limit || textureHeight > limit || textureWidth > 65535 ||
        textureHeight > 65535)
        return false;
    if (!ImageUtils::HasEnoughTGAData(file.data, size))
        return RefuseShortData(path, fileWidth, fileHeight);
    PixelBlock output;
    output.data = ImageUtils::AllocBlock((u64)textureWidth * textureHeight * bpp);
    if (!output.data)
        return false;
    // The file's pixels as R, G, B (, A), the picture's bottom row first, whatever the
    // file's origin.
    if (textureWidth == fileWidth && textureHeight == fileHeight)
    {
        if (!ImageUtils::DecodeTGA(file.data, size, fileWidth, fileHeight, output.data))
            return RefuseShortData(path, fileWidth, fileHeight);
    }
    else
    {
        Log::WarningF(kLogLoadSave, "Bad texture size (%dx%d) : '%s'", fileWidth, fileHeight,
                      path.GetBuffer());
        PixelBlock picture;
        picture.data = ImageUtils::AllocBlock((u64)fileWidth * fileHeight * bpp);
        if (!picture.data)
            return false;
        if (!ImageUtils::DecodeTGA(file.data, size, fileWidth, fileHeight, picture.data))
            return RefuseShortData(path, fileWidth, fileHeight);
        ImageUtils::Resample(fileWidth, fileHeight, bpp, picture.data, textureWidth, textureHeight,
                             output.data, 0);
    }
    return Create(bpp == 4 ? kPixelFormatRGBA : kPixelFormatRGB, kUsageStatic, kFlagAllowCompression,
                  (u16)textureWidth, (u16)textureHeight, output.data, 0, 0);
}
