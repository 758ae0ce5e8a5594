// GFXPixelMap: creation, the pixel map file, sizing, locking and the upload to the texture.
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include <cstring>
#include <utility>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

using GFXPixelMapArrays::SizeTo;

// Keeps an array of 32-bit pixels in memory and a texture of the same size, and copies the first
// to the second when an edit ends. Resize sizes both, clears the pixels and sets the byte order
// flags from the texture's format. GrowDirty widens a dirty rectangle, and Unlock uploads if the
// map is locked and that rectangle is not empty. The file holds one stored word and the size but
// no pixels, so Load gives a blank map.
bool GFXPixelMap::Create(Resource **out)
{
    return CreateInstance<GFXPixelMap, kMemTextures>(out, "pixel map.");
}

GFXPixelMap::GFXPixelMap()
    : Resource(kResourcePixelMap), storedWord(0), penMode(kPenModeSolid), fillMode(kFillModeNone),
      blendMode(kBlendModeDecal), penColor(0xFFFFFFFF), fillColor(0xFFFFFFFF), width(0), height(0),
      texture(GFXTexture::CreateTemporary()), dirtyMinX(0), dirtyMinY(0), dirtyMaxX(0), dirtyMaxY(0), flags(0)
{
    SetFlag(kFlagSavable, true);
}

GFXPixelMap::~GFXPixelMap()
{
    if (texture)
        texture->Release();
    FreeBrushes();
}

void GFXPixelMap::FreeBrushes()
{
    // The table holds bare pointers that the map owns, so each brush is deleted before the table
    // is cleared.
    for (u32 i = 0; i < brushes.values.count; ++i)
        QEL_DELETE(brushes.values.items[i]);
    brushes.Clear(true);
}

bool GFXPixelMap::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    // Read into locals, so that width and height keep matching the pixels when the file is short
    // or its size is refused.
    u16 newWidth = 0, newHeight = 0;
    const bool read =
        file.ReadUInt32(&storedWord) && file.ReadUInt16(&newWidth) && file.ReadUInt16(&newHeight);
    file.Close();
    if (!read)
    {
        Log::WarningF(kLogLoadSave, "Trying to load corrupted resource file '%s'", name.GetBuffer());
        return false;
    }
    if (newWidth > kMaxFileSide || newHeight > kMaxFileSide)
    {
        Log::WarningF(kLogLoadSave, "Pixel map '%s' asks for %ux%u pixels, more than %u a side",
                      name.GetBuffer(), (u32)newWidth, (u32)newHeight, (u32)kMaxFileSide);
        return false;
    }
    // An empty map has no texture to size; any other size must get its texture.
    if (newWidth && newHeight)
    {
        // Resize may settle on a smaller size than the file's when the device's limit is lower.
        if (!Resize(newWidth, newHeight))
            return false;
    }
    else
    {
        pixels.Clear(true);
        width = height = 0;
    }
    SetModified(false);
    return true;
}

bool GFXPixelMap::Save()
{
    return SaveWithSize(width, height);
}

bool GFXPixelMap::SaveWithSize(u16 fileWidth, u16 fileHeight)
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    // The same order as Load reads: word, width, height.
    file.WriteUInt32(storedWord);
    file.WriteUInt16(fileWidth);
    file.WriteUInt16(fileHeight);
    const bool saved = file.Close();
    SetModified(false);
    return saved;
}

bool GFXPixelMap::Resize(u16 newWidth, u16 newHeight)
{
    const GFXDevice *device = DeviceContext::Get().graphicsDevice;
    // 0 means no device or no known limit, and then nothing is clamped. With a limit of 4096, a
    // width of 5000 becomes 4096.
    const u32 largest = device ? device->caps.maxTextureSize : 0;
    if (largest && newWidth >= largest)
        newWidth = static_cast<u16>(largest);
    if (largest && newHeight >= largest)
        newHeight = static_cast<u16>(largest);
    Array<u32, kMemTextures> fresh;
    // The new array is sized before the texture is touched, so running out of memory here leaves
    // the map as it was. The product is taken in 64 bits, since 65535 * 65535 does not fit an int.
    if (!texture || !SizeTo(fresh, u64(newWidth) * newHeight))
        return false;
    if (!texture->CreateColor(newWidth, newHeight, GFXTexture::kUsageDynamic, 0, 0, nullptr, 0, 1))
        return false;
    std::swap(pixels.items, fresh.items);
    std::swap(pixels.count, fresh.count);
    std::swap(pixels.capacity, fresh.capacity);
    if (pixels.count)
        std::memset(pixels.items, 0, size_t(pixels.count) * sizeof(u32));
    width = newWidth;
    height = newHeight;
    SetDirtyToAll();
    const u8 format = texture->GetFormat();
    const bool swapRedBlue = format == kPixelFormatBGR || format == kPixelFormatBGRA ||
                             format == kPixelFormatBGRA2 || format == kPixelFormatABGR ||
                             format == kPixelFormatABGR2;
    const bool alphaFirst = format >= kPixelFormatARGB && format <= kPixelFormatABGR2;
    // A lock held across the resize survives; the two order flags are replaced, since the texture
    // may now have another format.
    flags = static_cast<u8>((flags & kFlagLocked) | (swapRedBlue ? kFlagSwapRedBlue : 0) |
                            (alphaFirst ? kFlagAlphaFirst : 0));
    return true;
}

bool GFXPixelMap::HasMatchingTexture() const
{
    return texture && texture->GetFormat() && texture->GetWidth() && texture->GetHeight() &&
           texture->GetWidth() == width && texture->GetHeight() == height;
}

bool GFXPixelMap::Lock()
{
    if (!HasMatchingTexture())
        return false;
    flags |= kFlagLocked;
    return true;
}

void GFXPixelMap::Unlock()
{
    // The maximum is exclusive, so equal edges mean an empty rectangle.
    const bool dirty = dirtyMinX < dirtyMaxX && dirtyMinY < dirtyMaxY;
    if (IsLocked() && HasMatchingTexture() && dirty)
    {
        // One changed pixel is enough to upload the whole map.
        SetDirtyToAll();
        const u32 *upload = pixels.items;
        if ((flags & (kFlagSwapRedBlue | kFlagAlphaFirst)) && SizeTo(staging, pixels.count))
        {
            const u8 *from = reinterpret_cast<const u8 *>(pixels.items);
            u8 *to = reinterpret_cast<u8 *>(staging.items);
            for (u32 i = 0; i < pixels.count; ++i, from += 4, to += 4)
            {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
            upload = staging.items;
        }
        texture->Upload(upload, 0, 0, width, height, 1);
        // An inverted rectangle, minimum at the far corner and maximum at 0, so that the next
        // GrowDirty inside the map takes over its bounds unchanged.
        dirtyMinX = width;
        dirtyMinY = height;
        dirtyMaxX = dirtyMaxY = 0;
    }
    flags &= ~kFlagLocked;
}

void GFXPixelMap::SetDirtyToAll()
{
    dirtyMinX = dirtyMinY = 0;
    dirtyMaxX = width;
    dirtyMaxY = height;
}

void GFXPixelMap::GrowDirty(u32 minX, u32 minY, u32 maxX, u32 maxY)
{
    if (minX < dirtyMinX)
        dirtyMinX = static_cast<u16>(minX);
    if (minY < dirtyMinY)
        dirtyMinY = static_cast<u16>(minY);
    if (maxX > dirtyMaxX)
        dirtyMaxX = static_cast<u16>(maxX);
    if (maxY > dirtyMaxY)
        dirtyMaxY = static_cast<u16>(maxY);
}

void GFXPixelMap::GetDirtyRectangle(u16 out[4]) const
{
    out[0] = dirtyMinX;
    out[1] = dirtyMinY;
    out[2] = dirtyMaxX;
    out[3] = dirtyMaxY;
}

u32 GFXPixelMap::ColorToPixel(u32 rgba)
{
    // Red comes first in memory whatever the machine's byte order: 0x11223344 becomes the bytes
    // 11, 22, 33, 44.
    const u8 bytes[4] = {u8(rgba >> 24), u8(rgba >> 16), u8(rgba >> 8), u8(rgba)};
    u32 pixel;
    std::memcpy(&pixel, bytes, 4);
    return pixel;
}

u32 GFXPixelMap::PixelToColor(u32 pixel)
{
    u8 bytes[4];
    std::memcpy(bytes, &pixel, 4);
    return (u32(bytes[0]) << 24) | (u32(bytes[1]) << 16) | (u32(bytes[2]) << 8) | bytes[3];
}

u32 GFXPixelMap::GetPixel(u16 x, u16 y) const
{
    // An empty map, with width 0, returns here before the array is read. The 0 can equally be the
    // colour of a real pixel.
    if (x >= width || y >= height)
        return 0;
    // y is widened first, because two u16 values multiply as int and 65535 * 65535 would overflow
    // it.
    return PixelToColor(pixels.items[x + u32(y) * width]);
}
