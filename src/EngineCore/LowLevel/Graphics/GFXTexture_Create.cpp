// GFXTexture: creation of the device texture (formats, software DXT decoding, mip levels, the CPU
// copy), the creation variants, uploads and the memory figures.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Bytes per pixel of each format id, and of the plain picture it decodes to (which the
// mip levels are made in); 0 for none.
const u8 kBytesPerPixel[27] = {0, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0,
                               4, 3, 2, 4, 0, 0, 0, 0, 2, 0, 0, 0, 2};
// Ids 14 to 17 have 0 here although the table above gives them a size, so Create resamples no mip
// chain for them. Both tables need an entry for each id below 27, the bound their readers test.
const u8 kDecodedBytesPerPixel[27] = {0, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 3, 4, 4,
                                      0, 0, 0, 0, 3, 3, 4, 4, 2, 3, 0, 0, 2};

u32 DecodedBytesPerPixel(u8 format)
{
    return format < 27 ? kDecodedBytesPerPixel[format] : 0;
}

bool IsPlainLayout(u8 format)
{
    // Holds only while the plain formats stay consecutive in the enumeration, with RGB first and
    // ABGR2 last. Create uses it to decide whether it can make mip levels, Upload to decide
    // whether it accepts an update.
    return format >= kPixelFormatRGB && format <= kPixelFormatABGR2;
}

bool IsDXT(u8 format)
{
    return format >= kPixelFormatDXT1 && format <= kPixelFormatDXT5;
}

bool IsPowerOfTwoOrOne(u32 value)
{
    // The mask clears the lowest set bit: 8 & 7 is 0, but 12 & 11 leaves 8. Zero is refused
    // separately, since it would pass the mask test.
    return value && (value & (value - 1)) == 0;
}

// 1 for 0, log2(n) + 1 for a power of two, 0 otherwise.
u8 FullChainLevels(u32 value)
{
    if (value == 0)
        return 1;
    // A 0 here never reaches the device: Create resets mipLevels to 1 whenever either side is not
    // a power of two.
    if (!IsPowerOfTwoOrOne(value))
        return 0;
    u8 levels = 1;
    while (value > 1)
    {
        value >>= 1;
        ++levels;
    }
    return levels;
}

u32 LevelSide(u32 side, u32 level)
{
    // A side stops at one pixel while the other keeps halving: 8x2 goes 4x1, 2x1, 1x1. The level
    // must stay below 32, as a wider shift of a u32 is undefined.
    return side >> level ? side >> level : 1;
}

GFXDevice *GetDevice()
{
    // Can be null, so callers test it before use.
    return DeviceContext::Get().graphicsDevice;
}

} // namespace

bool GFXTexture::FormatHasAlpha(u8 format)
{
    // The ids are written as numbers, so this list has to be kept in step when the format
    // enumeration changes. An unlisted id, even one out of range, counts as having no alpha.
    switch (format)
    {
    case 3:
    case 5:
    case 7:
    case 9:
    case 12:
    case 13:
    case 20:
    case 21:
    case 26:
        return true;
    default:
        return false;
    }
}

u32 GFXTexture::GetBytesPerPixel(u8 format)
{
    return format < 27 ? kBytesPerPixel[format] : 0;
}

u32 GFXTexture::GetDeviceMemorySize() const
{
    // Widened before multiplying: 65535 x 65535 at 4 bytes per pixel does not fit in 32 bits.
    const u64 pixels = (u64)width * height;
    u64 level;
    switch (format)
    {
    case kPixelFormatDXT1:
        level = pixels * 3 / 8;
        break;
    case kPixelFormatDXT3:
    case kPixelFormatDXT5:
        level = pixels * 3 / 4;
        break;
    default:
        level = pixels * GetBytesPerPixel(format);
        break;
    }
    u64 total = level;
    // Starts at 2 because the first level is already in the total. Each further level counts as a
    // quarter of the one before, an estimate for the memory figures; GetChainBytes follows the
    // actual level sizes.
    for (u32 i = 2; i <= mipLevels; ++i)
    {
        level /= 4;
        total += level;
    }
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)total;
}

u64 GFXTexture::GetChainBytes(u8 format, u32 width, u32 height, u32 levels)
{
    // Summed in 64 bits so that callers can compare the result with a limit before narrowing it.
    // The DDS and PVR readers call this with fewer and fewer levels until the chain fits the bytes
    // they have.
    u64 total = 0;
    for (u32 level = 0; level < levels; ++level)
        total += GFXDevice::GetTextureLevelBytes(format, LevelSide(width, level), LevelSide(height, level));
    return total;
}

u32 GFXTexture::GetChainLength(u32 width, u32 height)
{
    // Unlike FullChainLevels this also works for sides that are not powers of two: 100x30 runs
    // 100, 50, 25, 12, 6, 3, 1 on its longer side, giving 7 levels. A side of 0 counts as 1.
    u32 levels = 1;
    while (LevelSide(width, levels - 1) > 1 || LevelSide(height, levels - 1) > 1)
        ++levels;
    return levels;
}

// Settles three things before calling the device: the format it will store, the layout the pixels
// are in, and the number of levels. A refusal in steps 1 and 2 comes before the old texture is
// given up; a later failure leaves the object describing nothing. Only level 0 of plain pixels is
// read when a chain is wanted, while compressed data the device takes directly must bring its own
// levels.
bool GFXTexture::Create(u8 newFormat, u8 newUsage, u32 flags, u16 newWidth, u16 newHeight, const void *pixels,
                        u8 levels, u32 argument)
{
    // 1. A device to create in.
    GFXDevice *device = GetDevice();
    if (!device || !device->IsInitialized())
    {
        Log::Warning(kLogNone, "Graphic device not initialized");
        return false;
    }
    const GFXDeviceCaps &caps = device->caps;

    // 2. Sizes against the device's rules.
    if (IsPowerOfTwoOrOne(newWidth) && IsPowerOfTwoOrOne(newHeight))
    {
        isPowerOfTwo = 1;
        if (newWidth > caps.maxTextureSize || newHeight > caps.maxTextureSize)
            return false;
    }
    else
    {
        isPowerOfTwo = 0;
        // Full support is tested first, so the smaller limited size applies only to devices that
        // lack it.
        u32 limit;
        if (caps.hasNonPowerOfTwoTextures)
            limit = caps.maxTextureSize;
        else if (caps.hasLimitedNonPowerOfTwoTextures)
            limit = caps.maxLimitedNonPowerOfTwoSize;
        else
        {
            Log::Warning(kLogNone, "Graphic device does not support non power of two textures");
            return false;
        }
        if (newWidth > limit || newHeight > limit)
            return false;
    }

    // 3. The texture's description. A texture made again first gives up what it held.
    DestroyDeviceTexture();
    // Step 9 sets cpuCopy only under its own conditions, so a copy kept here could outlive the
    // picture it mirrors.
    FreeCPUCopy();
    format = newFormat;
    deviceArgument = argument;
    usage = newUsage;
    width = newWidth;
    height = newHeight;
    creationFlags = flags;
    const u8 fullChain = FullChainLevels(newWidth) > FullChainLevels(newHeight) ? FullChainLevels(newWidth)
                                                                                : FullChainLevels(newHeight);
    // Levels beyond the chain would be smaller than one pixel.
    const u32 chain = GetChainLength(newWidth, newHeight);
    // Zero asks for the full chain and too many levels are cut: 12 asked for 64x64 become 7. The
    // chain is at most 16 for 16-bit sides, so the cast loses nothing.
    mipLevels = levels == 0 ? fullChain : (levels > chain ? (u8)chain : levels);

    // On failure the texture describes nothing.
    auto fail = [this]()
    {
        mipLevels = 0;
        format = 0;
        usage = 0;
        creationFlags = 0;
        width = height = 0;
        return false;
    };
    // From here on format is what the device stores and sourceLayout is how the bytes behind data
    // are arranged. They start equal, may part below, and both go to CreateTexture.
    u8 sourceLayout = format;
    // Stays null while the caller's own pixels can go to the device untouched; the steps below
    // test it to tell the two cases apart.
    PixelBlock staging;
    // Bytes of the staging block, once there is one.
    u64 stagingBytes = 0;
    const void *data = nullptr;
    if (!pixels)
    {
        // 4. Without pixels: one level, no data.
        mipLevels = 1;
    }
    else
    {
        // 5. The device's format for the data.
        if (!isPowerOfTwo || !caps.hasMipmaps)
            mipLevels = 1;
        data = pixels;
        const u64 pixelCount = (u64)width * height;
        // Twice level 0 holds any full chain, even a strip one pixel wide: 8x1 needs 8 + 4 + 2 + 1
        // = 15 pixels, and 16 are reserved.
        const u32 chainFactor = mipLevels > 1 ? 2 : 1;
        if (caps.hasS3TC)
        {
            // When this holds, only format changes to DXT. sourceLayout still names the plain
            // layout, so the device receives plain pixels and compresses them itself.
            const bool compress = (flags & kFlagAllowCompression) && isPowerOfTwo && caps.compressesOnUpload;
            if (format == kPixelFormatRGB)
                format = compress ? (u8)kPixelFormatDXT1 : caps.preferredRGBFormat;
            else if (format == kPixelFormatRGBA)
                format = compress ? (u8)kPixelFormatDXT5 : caps.preferredRGBAFormat;
        }
        else if (IsDXT(format))
        {
            // The device cannot sample DXT: level 0 is decoded here and the rest of the
            // chain is made from it below.
            const u8 decoded = format == kPixelFormatDXT1 ? kPixelFormatRGB : kPixelFormatRGBA;
            const u8 chosen = format == kPixelFormatDXT1 ? caps.preferredRGBFormat : caps.preferredRGBAFormat;
            // The picture is decoded into this block and then converted in place, so a pixel needs
            // the larger of the two sizes: 4 bytes when 3-byte RGB becomes a 4-byte layout.
            const u32 bytes = GetBytesPerPixel(chosen) > DecodedBytesPerPixel(format)
                                  ? GetBytesPerPixel(chosen)
                                  : DecodedBytesPerPixel(format);
            stagingBytes = pixelCount * bytes * chainFactor;
            staging.data = ImageUtils::AllocBlock(stagingBytes);
            if (!staging.data)
            {
                Log::WarningF(kLogNone, "Could not allocate memory for texture (%dx%d)", width, height);
                return fail();
            }
            const u8 *blocks = static_cast<const u8 *>(pixels);
            if (format == kPixelFormatDXT1)
                ImageUtils::DecodeDXT1(width, height, blocks, staging.data);
            else if (format == kPixelFormatDXT3)
                ImageUtils::DecodeDXT3(width, height, blocks, staging.data);
            else
                ImageUtils::DecodeDXT5(width, height, blocks, staging.data);
            data = staging.data;
            sourceLayout = decoded;
            format = chosen;
            // If the conversion fails, sourceLayout keeps the decoded layout, which is what the
            // block then still has to be described as.
            if (chosen != decoded &&
                ImageUtils::ConvertPixels(width, height, staging.data, decoded, staging.data, chosen))
                sourceLayout = chosen;
        }
        else if (format == kPixelFormatRGB)
            format = caps.preferredRGBFormat;
        else if (format == kPixelFormatRGBA)
            format = caps.preferredRGBAFormat;

        // A block already decoded from DXT is left out, having had its conversion above. So is a
        // format without whole bytes per pixel, which ConvertPixels has no plain layout to write
        // for.
        if (format != sourceLayout && !staging.data && GetBytesPerPixel(format))
        {
            // A plain picture in another layout than the device takes; one that cannot
            // be converted is handed over as it is.
            stagingBytes = pixelCount * GetBytesPerPixel(format) * chainFactor;
            staging.data = ImageUtils::AllocBlock(stagingBytes);
            if (staging.data && ImageUtils::ConvertPixels(width, height, static_cast<const u8 *>(pixels),
                                                          sourceLayout, staging.data, format))
            {
                data = staging.data;
                sourceLayout = format;
            }
            else
            {
                ImageUtils::FreeBlock(staging.data);
                // Step 6 and the byte count in step 8 take a non-null pointer to mean that the
                // data lives here, so the freed block must be forgotten.
                staging.data = nullptr;
                // The texture takes on the caller's layout, so that its description matches the
                // pixels handed over.
                format = sourceLayout;
            }
        }

        // 6. The mip chain, each level resampled from the one above.
        const u32 bpp = DecodedBytesPerPixel(sourceLayout);
        // Compressed data cannot be resampled and passes by with the levels the caller supplied.
        if (IsPlainLayout(sourceLayout) && mipLevels > 1 && bpp)
        {
            if (!staging.data)
            {
                stagingBytes = pixelCount * bpp * chainFactor;
                staging.data = ImageUtils::AllocBlock(stagingBytes);
                if (!staging.data)
                {
                    Log::WarningF(kLogNone, "Could not allocate memory for texture (%dx%d)", width, height);
                    return fail();
                }
                // Only level 0 is copied; the loop below writes the rest, replacing any smaller
                // levels the caller had. The caller's memory is const and may end after level 0,
                // so the chain cannot be built there.
                std::memcpy(staging.data, pixels, (size_t)(pixelCount * bpp));
                data = staging.data;
            }
            u8 *level = staging.data;
            for (u32 i = 1; i < mipLevels; ++i)
            {
                const u32 w = LevelSide(width, i - 1), h = LevelSide(height, i - 1);
                // Levels lie end to end without padding. For 8x8 at 4 bytes, level 1 starts at
                // byte 256 and level 2 at 256 + 64 = 320.
                u8 *next = level + (u64)w * h * bpp;
                ImageUtils::Resample(w, h, bpp, level, LevelSide(width, i), LevelSide(height, i), next, 0);
                level = next;
            }
        }
    }

    // 8. The device object.
    // The caller's pixels hold what this function's contract asks of them: every level of
    // the chain that reaches the device unconverted.
    const u64 dataBytes =
        !data ? 0 : (staging.data ? stagingBytes : GetChainBytes(format, width, height, mipLevels));
    bool created;
    // A render buffer is given no pixels, levels or flags, and only deviceName and deviceWord2 to
    // fill in.
    if (usage == kUsageRenderBuffer)
        created = device->CreateRenderBuffer(&deviceName, format, width, height, &deviceWord2);
    else
        created =
            device->CreateTexture(&deviceName, format, width, height, mipLevels, usage, creationFlags, data,
                                  dataBytes, sourceLayout, &deviceWord1, &deviceWord2, (u8)deviceArgument);

    // 9. A copy to make the texture again from, where the context can be lost and no file
    // can be read again.
    if (created && data && device->CanLoseContext() && !HasFlag(kFlagNamed))
    {
        const u64 bytes = GetChainBytes(format, width, height, mipLevels);
        // Running out of memory here does not fail the creation: the texture works without a copy,
        // and Upload tests the pointer before refreshing it.
        cpuCopy = bytes ? ImageUtils::AllocBlock(bytes) : nullptr;
        if (cpuCopy)
            std::memcpy(cpuCopy, data, (size_t)bytes);
    }

    // 10. The outcome.
    if (!created)
        return fail();
    // Counted only once the device has the texture, and from the final format and level count,
    // which may differ from those asked for.
    Memory::AddDeviceMemory(kMemTextures, GetDeviceMemorySize());
    return true;
}

// Dynamic and render textures are made in deviceFormat. Other usages take the caller's pixels in
// pixelFormat or, without any, a one-level white picture in whiteFormat.
bool GFXTexture::CreateColorVariant(u8 deviceFormat, u8 whiteFormat, u16 w, u16 h, u8 newUsage, u32 flags,
                                    u32 argument, const void *pixels, u8 pixelFormat, u8 levels,
                                    bool emptyMips)
{
    switch (newUsage)
    {
    case kUsageDynamic:
        // With emptyMips set, a dynamic texture starts empty even if pixels were given. Without it
        // the pixels are described as deviceFormat, and pixelFormat is not consulted.
        if (!emptyMips)
            return Create(deviceFormat, newUsage, flags, w, h, pixels, levels, argument);
        return Create(deviceFormat, newUsage, flags, w, h, nullptr, 0, argument);
    case kUsageRenderTexture:
        return Create(deviceFormat, newUsage, flags, w, h, nullptr, 0, argument);
    case kUsageRenderBuffer:
        return false;
    default:
        break;
    }
    if (pixels)
        return Create(pixelFormat, newUsage, flags, w, h, pixels, levels, argument);
    // Comes to 0 for a zero side or a format without whole bytes per pixel; Create then gets a
    // null pointer and makes an empty texture.
    const u64 bytes = (u64)w * h * GetBytesPerPixel(whiteFormat);
    PixelBlock white;
    white.data = bytes ? ImageUtils::AllocBlock(bytes) : nullptr;
    if (bytes && !white.data)
        return false;
    if (white.data)
        std::memset(white.data, 0xFF, (size_t)bytes);
    return Create(whiteFormat, newUsage, flags, w, h, white.data, 1, argument);
}

bool GFXTexture::CreateColor(u16 w, u16 h, u8 newUsage, u32 flags, u32 argument, const void *pixels,
                             u8 pixelFormat, u8 levels)
{
    GFXDevice *device = GetDevice();
    // The fallback only gives the call a format to carry; without a device, Create refuses.
    const u8 rgba = device ? device->caps.preferredRGBAFormat : (u8)kPixelFormatRGBA;
    return CreateColorVariant(rgba, rgba, w, h, newUsage, flags, argument, pixels, pixelFormat, levels,
                              false);
}

bool GFXTexture::CreateRGB(u16 w, u16 h, u8 newUsage, u32 flags, u32 argument, const void *pixels,
                           u8 pixelFormat, u8 levels)
{
    GFXDevice *device = GetDevice();
    const u8 rgb = device ? device->caps.preferredRGBFormat : (u8)kPixelFormatRGB;
    // White is filled in plain RGB and left to Create to convert to the device's preferred layout,
    // whereas CreateColor fills it in the preferred layout directly.
    return CreateColorVariant(rgb, kPixelFormatRGB, w, h, newUsage, flags, argument, pixels, pixelFormat,
                              levels, true);
}

bool GFXTexture::Create16(u16 w, u16 h, u8 newUsage, u32 flags, u32 argument, const void *pixels,
                          u8 pixelFormat, u8 levels)
{
    GFXDevice *device = GetDevice();
    const u8 colour16 = device ? device->caps.preferred16BitFormat : (u8)kPixelFormatRGB565;
    return CreateColorVariant(colour16, kPixelFormatRGB565, w, h, newUsage, flags, argument, pixels,
                              pixelFormat, levels, true);
}

bool GFXTexture::CreateDepthVariant(u8 depthFormat, u16 w, u16 h, u8 newUsage, u32 flags, u32 argument)
{
    // Relies on the dynamic, render texture and render buffer usages being consecutive. Unlike the
    // colour variant, this one accepts render buffers.
    if (newUsage >= kUsageDynamic && newUsage <= kUsageRenderBuffer)
        return Create(depthFormat, newUsage, flags, w, h, nullptr, 0, argument);
    const u64 bytes = (u64)w * h * GetBytesPerPixel(depthFormat);
    if (!bytes)
        return Create(depthFormat, newUsage, flags, w, h, nullptr, 0, argument);
    PixelBlock fill;
    fill.data = ImageUtils::AllocBlock(bytes);
    if (!fill.data)
        return false;
    // All bits set is the largest value an integer depth can hold, so the texture starts at the
    // far end of the range.
    std::memset(fill.data, 0xFF, (size_t)bytes);
    return Create(depthFormat, newUsage, flags, w, h, fill.data, 1, argument);
}

bool GFXTexture::CreateDepth16(u16 w, u16 h, u8 newUsage, u32 flags, u32 argument)
{
    return CreateDepthVariant(kPixelFormatDepth16, w, h, newUsage, flags, argument);
}

bool GFXTexture::CreateDepth(u16 w, u16 h, u8 newUsage, u32 flags, u32 argument)
{
    return CreateDepthVariant(kPixelFormatDepth24, w, h, newUsage, flags, argument);
}

bool GFXTexture::CreateDepthStencil(u16 w, u16 h, u8 newUsage, u32 flags, u32 argument)
{
    return CreateDepthVariant(kPixelFormatDepth24Stencil8, w, h, newUsage, flags, argument);
}

bool GFXTexture::CreateDepth32(u16 w, u16 h, u8 newUsage, u32 flags, u32 argument)
{
    return CreateDepthVariant(kPixelFormatDepth32, w, h, newUsage, flags, argument);
}

bool GFXTexture::Upload(const void *pixels, u32 x, u32 y, u16 w, u16 h, u16 levels)
{
    // Nothing is converted here: the pixels must already be in the texture's current format, which
    // Create may have changed from the one it was given.
    if (!(IsPlainLayout(format) || format == kPixelFormatColor16))
        return false;
    GFXDevice *device = GetDevice();
    if (!device)
        return false;
    // A full update is spelled as four zeros. Passing the real width and height counts as a
    // rectangle, which leaves cpuCopy alone and is accepted only with levels equal to 1.
    const bool full = x == 0 && y == 0 && w == 0 && h == 0;
    const u32 count = levels == 0 ? mipLevels : (levels < mipLevels ? levels : mipLevels);
    // The copy follows only what a full update covers: the levels it writes.
    if (full && cpuCopy && pixels)
        std::memcpy(cpuCopy, pixels, (size_t)GetChainBytes(format, width, height, levels == 1 ? 1 : count));
    // Writes level 0 only and leaves the smaller levels as they were. A zero width or height
    // stands for the whole side.
    if (levels == 1)
        return device->UpdateTexture(deviceName, 0, x, y, w ? w : width, h ? h : height, width, pixels,
                                     format, deviceWord1, 0);
    if (!full)
        return false;
    // The caller must supply all the levels packed end to end, in the order Create lays them out.
    const u8 *level = static_cast<const u8 *>(pixels);
    for (u32 i = 0; i < count; ++i)
    {
        const u32 lw = LevelSide(width, i), lh = LevelSide(height, i);
        // A failure part way leaves the levels before it already updated.
        if (!device->UpdateTexture(deviceName, (s32)i, 0, 0, lw, lh, lw, level, format, deviceWord1, 0))
            return false;
        level += (u64)lw * lh * GetBytesPerPixel(format);
    }
    return true;
}
