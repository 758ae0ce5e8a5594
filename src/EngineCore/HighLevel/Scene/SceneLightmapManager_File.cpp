// SceneLightmapManager: the scene file's lightmap block, resizing, and TGA import and export.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// Writes a scene's lightmaps to a block of its file, reads them back, and resizes, imports and
// exports single lightmaps. The block is a version byte, an entry count and, for each entry, an
// ID, format, width, height and byte size followed by the pixels. Load checks these fields against
// each other and against the bytes left before it allocates, then passes good entries to
// SetLightmap, the same route the TGA import takes. ResizeLightmaps instead changes entries in
// place and makes their textures anew.
const char kSourceFile[] = "SceneLightmapManager";
// Deflate never packs more than 1032 bytes into one; a block that claims more than that
// ratio (with room for the stream's header) cannot be genuine.
const u64 kMaxInflateRatio = 1032;
const u64 kInflateSlack = 64;
// No texture side exceeds this, so resized textures are made at their full size.
const u32 kNoSizeLimit = 0xFFFF;

// Computed in 64 bits, since two 16-bit sides at three bytes a texel can pass 32 bits: 65535 x
// 65535 x 3 is about 12.9 billion.
u64 EntryBytes(u32 format, u16 width, u16 height)
{
    return (u64)width * height * SceneLightmapManager::GetBytesPerTexel(format);
}

// Steps over `count` bytes of the block; false when they are not all there.
bool SkipBytes(File &file, u32 count)
{
    // On failure the cursor stays where it was.
    if (count > file.GetRemaining())
        return false;
    file.SetCursor(file.GetCursor() + count);
    return true;
}
} // namespace

bool SceneLightmapManager::Save(File &file)
{
    // Must come before the count is written, because purging removes entries and the count has to
    // match the entries that follow.
    Purge();
    file.WriteByte(kBlockVersion);
    file.WriteUInt32(entries.keys.count);
    for (u32 i = 0; i < entries.keys.count; ++i)
    {
        const LightmapEntry &entry = entries.values.items[i];
        // An entry without a pixel copy is written with size 0 and no data after it, and Load
        // passes over it. The cast to 32 bits below loses nothing, as SetLightmap keeps pixels
        // only when three bytes a texel fit in 32 bits.
        const u64 size = entry.pixels ? EntryBytes(entry.format, entry.width, entry.height) : 0;
        file.WriteUInt32(entries.keys.items[i]);
        file.WriteByte((u8)entry.format);
        file.WriteUInt16(entry.width);
        file.WriteUInt16(entry.height);
        file.WriteUInt32((u32)size);
        if (size)
            file.WriteCompressed(entry.pixels, 1, (u32)size);
    }
    return true;
}

bool SceneLightmapManager::Load(File &file)
{
    u8 version = 0;
    u32 count = 0;
    if (!file.ReadByte(&version) || !file.ReadUInt32(&count))
        return true;
    for (u32 i = 0; i < count; ++i)
    {
        u32 id = 0, size = 0;
        u8 format = 0;
        u16 width = 0, height = 0;
        // A block that ends in the middle of an entry stops the loop; the lightmaps read so far
        // are kept.
        if (!file.ReadUInt32(&id) || !file.ReadByte(&format) || !file.ReadUInt16(&width) ||
            !file.ReadUInt16(&height) || !file.ReadUInt32(&size))
            break;
        if (size == 0)
            continue;
        // Only the two known formats, at exactly the size their texels take: the texture is
        // made by reading width x height texels of the entry's format.
        const bool known = format == LightmapEntry::kFormatRGB || format == LightmapEntry::kFormatRGB565;
        bool usable = known && (u64)size == EntryBytes(format, width, height);
        // In version 1 the pixels lie raw in the file, so the stored length is the size itself.
        // From version 2 on it is replaced by the compressed length read below.
        u32 stored = size;
        if (version >= 2)
        {
            // The compressed data begins with its own 32-bit length. It is read here only to check
            // it, and the cursor goes back to start because ReadCompressed has to begin at that
            // length.
            const u32 start = file.GetCursor();
            if (!file.ReadUInt32(&stored) || stored > file.GetRemaining())
                break;
            // Refuses a small block that claims a huge image before memory is taken for it. A
            // 1024x1024 RGB lightmap has 3145728 bytes, so its stored length must be at least
            // 3049: 3049 x 1032 + 64 is 3146632, while 3048 gives only 3145600.
            usable = usable && (u64)size <= (u64)stored * kMaxInflateRatio + kInflateSlack;
            file.SetCursor(start);
            if (!usable)
            {
                // Moves past the four length bytes and then the data, so that the next entry is
                // read from its beginning.
                file.SetCursor(start + 4);
                SkipBytes(file, stored);
                continue;
            }
        }
        else if (size > file.GetRemaining())
            break;
        // Reached with a bad entry only in version 1, since a bad one in version 2 has been
        // skipped above. A failed allocation lands in the same skipping branch in both versions.
        u8 *pixels = usable ? (u8 *)Memory::Alloc(size, kMemTextures, kSourceFile, __LINE__) : nullptr;
        if (!pixels)
        {
            // Skipped with its data, so the next entry is read where it begins.
            if (version >= 2)
                file.SetCursor(file.GetCursor() + 4);
            SkipBytes(file, stored);
            continue;
        }
        const bool read =
            version >= 2 ? file.ReadCompressed(pixels, 1, size) : file.ReadBytes(pixels, 1, size);
        // The result is not needed: an entry whose object cannot carry a lightmap is simply
        // dropped, and loading goes on.
        if (read)
            SetLightmap(id, format, width, height, pixels);
        // SetLightmap makes its own copy when it keeps the pixels, so this buffer still belongs to
        // Load.
        Memory::Free(pixels, size);
    }
    return true;
}

bool SceneLightmapManager::ResizeLightmaps(u32 maxSize)
{
    for (u32 i = 0; i < entries.keys.count; ++i)
    {
        LightmapEntry &entry = entries.values.items[i];
        // Resizing needs the kept pixels as its source and a texture to replace; entries without
        // either, in another format or already within maxSize stay as they are.
        if (!entry.pixels || !entry.texture || entry.format != LightmapEntry::kFormatRGB ||
            (entry.width <= maxSize && entry.height <= maxSize))
            continue;
        const u16 width = (u16)(entry.width > maxSize ? maxSize : entry.width);
        const u16 height = (u16)(entry.height > maxSize ? maxSize : entry.height);
        const u32 bytes = (u32)EntryBytes(entry.format, width, height);
        // A maxSize of 0 gives 0 bytes and thus no buffer, which leaves the entry untouched, just
        // as a failed allocation does.
        u8 *resized = bytes ? (u8 *)Memory::Alloc(bytes, kMemTextures, kSourceFile, __LINE__) : nullptr;
        if (!resized)
            continue;
        ImageUtils::Resample(entry.width, entry.height, 3, entry.pixels, width, height, resized, 0);
        // The old buffer's size comes from the old width and height, so this, and the log line
        // after it, must run before the new sides are stored.
        Memory::Free(entry.pixels, (u32)EntryBytes(entry.format, entry.width, entry.height));
        Log::MessageF(kLogNone, "Resized light map from %dx%d to %dx%d for object %s", entry.width,
                      entry.height, width, height, "Unknown");
        entry.pixels = resized;
        entry.width = width;
        entry.height = height;
        entry.texture->Release();
        bool filled = false;
        // The sides are 16-bit and cannot exceed kNoSizeLimit, so MakeTexture uses the resized
        // pixels as they are.
        entry.texture = MakeTexture(kNoSizeLimit, width, height, resized, filled);
        Object *object = GetEligibleObject(entries.keys.items[i]);
        ObjectShapeAttributes *shape =
            object ? static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape)) : nullptr;
        // A shape found here has a mesh instance, since GetEligibleObject accepts only objects
        // that have one. An unfilled texture is kept in the entry but not given to the instance.
        if (shape)
            shape->GetMeshInstance()->SetLightmap(filled ? entry.texture : nullptr);
    }
    return true;
}

bool SceneLightmapManager::ImportLightmapFromTGA(u32 objectID, const String &path)
{
    File file;
    if (!file.OpenForRead(path.GetBuffer(), true, " ", false, 0, false))
        return false;
    u32 width = 0, height = 0, bytesPerPixel = 0, bytes = 0;
    // Only 24-bit and 32-bit images pass. The sides are held to 0xFFFF because they are cast to 16
    // bits for SetLightmap.
    if (!ImageUtils::GetTGAInfo(file.GetData(), file.GetSize(), &width, &height, &bytesPerPixel) ||
        (bytesPerPixel != 3 && bytesPerPixel != 4) || width > 0xFFFF || height > 0xFFFF ||
        !ImageUtils::GetImageBytes(width, height, bytesPerPixel, &bytes))
        return false;
    u8 *decoded = (u8 *)Memory::Alloc(bytes, kMemTextures, kSourceFile, __LINE__);
    if (!decoded)
        return false;
    bool ok = ImageUtils::DecodeTGA(file.GetData(), file.GetSize(), width, height, decoded);
    u8 *rgb = decoded;
    const u32 rgbBytes = (u32)((u64)width * height * 3);
    if (ok && bytesPerPixel == 4)
    {
        // Four-byte pixels go through a second buffer that drops the alpha, as a lightmap entry
        // has three bytes a texel.
        rgb = (u8 *)Memory::Alloc(rgbBytes, kMemTextures, kSourceFile, __LINE__);
        ok = rgb && ImageUtils::ConvertPixels(width, height, decoded, kPixelFormatRGBA, rgb, kPixelFormatRGB);
    }
    if (ok)
        ok = SetLightmap(objectID, LightmapEntry::kFormatRGB, (u16)width, (u16)height, rgb);
    // rgb is either the decoded buffer itself, a separate one, or null after a failed allocation.
    // Only the separate one is freed here, so decoded is freed exactly once.
    if (rgb && rgb != decoded)
        Memory::Free(rgb, rgbBytes);
    Memory::Free(decoded, bytes);
    return ok;
}

bool SceneLightmapManager::ExportLightmapToTGA(u32 objectID, const String &path)
{
    const LightmapEntry *entry = GetLightmap(objectID);
    if (!entry || !entry->pixels)
        return false;
    const u64 texels = (u64)entry->width * entry->height;
    // The buffer sizes are passed as 32-bit values, so an image of more than that many bytes is
    // refused.
    if (texels * 3 > 0xFFFFFFFFull)
        return false;
    u8 *expanded = nullptr;
    if (entry->format == LightmapEntry::kFormatRGB565)
    {
        expanded = (u8 *)Memory::Alloc((u32)(texels * 3), kMemTextures, kSourceFile, __LINE__);
        if (!expanded)
            return false;
        ExpandRGB565(entry->pixels, (u32)texels, expanded);
    }
    // The image has the size of the kept pixels, which may be larger than the texture shrunk for
    // the device. Without an expanded buffer the entry's own pixels go to the writer.
    const bool written = ImageUtils::SaveTGA(path.GetBuffer(), entry->width, entry->height, 3,
                                             expanded ? expanded : entry->pixels, true, false);
    if (expanded)
        Memory::Free(expanded, (u32)(texels * 3));
    return written;
}
