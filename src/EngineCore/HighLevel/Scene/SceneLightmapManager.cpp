// SceneLightmapManager: entries, their textures and the size limit.
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/WorldContext.h"
#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

namespace
{
// Keeps one lightmap per object ID in a sorted table and hands the texture made from it to the
// object's mesh instance. SetLightmap drops the old entry, checks that the object can carry a
// lightmap, brings the pixels to R, G, B bytes, lets MakeTexture shrink them to GetSizeLimit and
// then stores the entry. Each entry owns its pixel copy and one texture reference, and FreeEntry
// gives both back for removal, clearing and purging. Purge drops entries whose object or lightmap
// coordinates are gone.
GFXMeshInstance *GetMeshInstance(Object *object)
{
    ObjectShapeAttributes *shape =
        object ? static_cast<ObjectShapeAttributes *>(object->GetAttribute(Object::kKindShape)) : nullptr;
    return shape ? shape->GetMeshInstance() : nullptr;
}
} // namespace

SceneLightmapManager::SceneLightmapManager() : scene(nullptr) {}

SceneLightmapManager::~SceneLightmapManager()
{
    Clear();
}

u32 SceneLightmapManager::GetBytesPerTexel(u32 format)
{
    return format == LightmapEntry::kFormatRGB ? 3 : (format == LightmapEntry::kFormatRGB565 ? 2 : 1);
}

u32 SceneLightmapManager::RoundToPowerOfTwo(u32 value)
{
    if (value <= 1)
        return value;
    // The steps are 64-bit because for values from 2^31 up a 32-bit lower * 2 would wrap to 0 and
    // the loop would not end.
    u64 lower = 1;
    while (lower * 2 <= value)
        lower *= 2;
    if (lower == value)
        return value;
    // For 100 the neighbours are 64 and 128, at distances 36 and 28, so 128 wins. For 48 both
    // distances are 16, and the strict comparison keeps 32.
    const u64 upper = lower * 2;
    return (u32)(upper - value < value - lower ? upper : lower);
}

void SceneLightmapManager::ExpandRGB565(const u8 *src, u32 texelCount, u8 *dst)
{
    for (u32 i = 0; i < texelCount; ++i)
    {
        // Texels are stored low byte first and put together by hand, so the result does not depend
        // on the machine's byte order. Each channel moves to the top of its byte with the low bits
        // left 0: 0xFFFF becomes 248, 252, 248.
        const u16 v = (u16)(src[2 * i] | (src[2 * i + 1] << 8));
        dst[3 * i] = (u8)((v & 0xF800) >> 8);
        dst[3 * i + 1] = (u8)((v & 0x07E0) >> 3);
        dst[3 * i + 2] = (u8)((v << 3) & 0xFF);
    }
}

u32 SceneLightmapManager::GetSizeLimit()
{
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    u32 limit = device ? device->caps.maxTextureSize : 0;
    WorldGameHooks *game = WorldContext::Get().game;
    u32 option = 0;
    if (game && game->GetMaxLightmapSize(option))
    {
        // An option of 0 turns lightmap textures off, unlike a missing hook or option, which
        // leaves the device's limit in force.
        if (option == 0)
            return 0;
        const u32 rounded = RoundToPowerOfTwo(option);
        // The option can only lower the limit. With a device maximum of 4096, an option of 1000
        // rounds to 1024 and gives 1024; with a maximum of 512 the result stays 512.
        if (limit >= rounded)
            limit = rounded;
    }
    return limit;
}

Object *SceneLightmapManager::GetEligibleObject(u32 objectID) const
{
    // A null result covers a missing scene, object, shape, instance or mesh, so callers may use
    // the instance and its mesh without checking them again.
    Object *object = scene ? scene->GetObjectByID(objectID) : nullptr;
    GFXMeshInstance *instance = GetMeshInstance(object);
    return instance && instance->GetMesh() ? object : nullptr;
}

GFXTexture *SceneLightmapManager::MakeTexture(u32 limit, u16 width, u16 height, const u8 *rgb, bool &filled)
{
    filled = false;
    ResourceFactory *factory = ResourceContext::Get().factory;
    GFXTexture *texture =
        factory ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kResourceTexture)) : nullptr;
    // The texture is returned even when nothing fills it; callers must look at filled before they
    // give it to a mesh instance.
    if (!texture || !rgb || limit == 0)
        return texture;
    // Each side is clamped on its own, so the proportions can change: 2048x512 under a limit of
    // 1024 becomes 1024x512.
    const u16 w = (u16)(width > limit ? limit : width);
    const u16 h = (u16)(height > limit ? limit : height);
    if (w == width && h == height)
    {
        filled = texture->CreateRGB(w, h, GFXTexture::kUsageStatic, 0, 0, rgb, kPixelFormatRGB, 1);
        return texture;
    }
    u8 *resampled =
        (u8 *)Memory::Alloc((u32)((u64)w * h * 3), kMemTextures, "SceneLightmapManager", __LINE__);
    if (resampled)
    {
        ImageUtils::Resample(width, height, 3, rgb, w, h, resampled, 0);
        filled = texture->CreateRGB(w, h, GFXTexture::kUsageStatic, 0, 0, resampled, kPixelFormatRGB, 1);
        Memory::Free(resampled, (u32)((u64)w * h * 3));
    }
    return texture;
}

bool SceneLightmapManager::SetLightmap(u32 objectID, u32 format, u16 width, u16 height, const u8 *pixels)
{
    // The old entry goes first, so the object ends up without one even when this call then returns
    // false. The pixels passed in must therefore not be the ones held by that entry.
    RemoveLightmap(objectID);
    Object *object = GetEligibleObject(objectID);
    if (!object)
        return false;
    LightmapEntry entry = {format, width, height, nullptr, nullptr};
    const u64 texels = (u64)width * height;
    // Every block below is at most three bytes a texel and must fit a 32-bit size.
    if (texels * 3 > 0xFFFFFFFFull)
        pixels = nullptr;

    // The texture is made from R, G, B bytes: 5:6:5 texels are expanded first. Other
    // formats than these two have no known layout and make no texture.
    u8 *expanded = nullptr;
    // Stays null for an unknown format, for missing pixels or when the expansion buffer could not
    // be had; MakeTexture then returns an unfilled texture.
    const u8 *rgb = nullptr;
    if (pixels && format == LightmapEntry::kFormatRGB565)
    {
        expanded = (u8 *)Memory::Alloc((u32)(texels * 3), kMemTextures, "SceneLightmapManager", __LINE__);
        if (expanded)
            ExpandRGB565(pixels, (u32)texels, expanded);
        rgb = expanded;
    }
    else if (format == LightmapEntry::kFormatRGB)
        rgb = pixels;
    const u32 limit = GetSizeLimit();
    bool filled = false;
    entry.texture = MakeTexture(limit, width, height, rgb, filled);
    // An unfilled texture stays in the entry, but the instance gets null so that it does not draw
    // with it.
    GetMeshInstance(object)->SetLightmap(filled ? entry.texture : nullptr);
    if (expanded)
        Memory::Free(expanded, (u32)(texels * 3));

    // An authoring host keeps the pixels to save them; the player never writes them back.
    if (pixels && FileContext::Get().clientFlag == 0)
    {
        // The pixels are kept in the format they came in, at full size, not in the expanded or
        // shrunk form the texture uses. FreeEntry works out the same byte count again, so the two
        // expressions must agree.
        const u64 bytes = texels * (format == LightmapEntry::kFormatRGB565 ? 2 : 3);
        entry.pixels =
            bytes ? (u8 *)Memory::Alloc((u32)bytes, kMemTextures, "SceneLightmapManager", __LINE__) : nullptr;
        if (entry.pixels)
            std::memcpy(entry.pixels, pixels, (size_t)bytes);
    }
    if (!entries.Add(objectID, entry))
    {
        // The table did not take the entry, so its pixels and texture reference have to be given
        // back here or they would leak.
        FreeEntry(entry);
        return false;
    }
    return true;
}

// The size passed to Memory::Free is computed from the entry's format, width and height, so these
// must still describe the pixels at this point. Both pointers are cleared, which makes a second
// call on the same entry do nothing.
void SceneLightmapManager::FreeEntry(LightmapEntry &entry)
{
    if (entry.pixels)
        Memory::Free(entry.pixels, (u32)((u64)entry.width * entry.height *
                                         (entry.format == LightmapEntry::kFormatRGB565 ? 2 : 3)));
    entry.pixels = nullptr;
    if (entry.texture)
        entry.texture->Release();
    entry.texture = nullptr;
}

void SceneLightmapManager::RemoveLightmap(u32 objectID)
{
    u32 index = 0;
    if (!entries.Find(objectID, index))
        return;
    // The resources are freed while the entry is still in the table; RemoveAt then closes the gap.
    FreeEntry(entries.values.items[index]);
    entries.RemoveAt(index);
}

void SceneLightmapManager::Clear()
{
    for (u32 i = 0; i < entries.values.count; ++i)
        FreeEntry(entries.values.items[i]);
    entries.Clear(true);
}

const LightmapEntry *SceneLightmapManager::GetLightmap(u32 objectID) const
{
    u32 index = 0;
    // The pointer leads into the table's own array, so it must not be kept across calls that add
    // or remove entries.
    return entries.Find(objectID, index) ? &entries.values.items[index] : nullptr;
}

void SceneLightmapManager::Purge()
{
    for (u32 i = 0; i < entries.keys.count;)
    {
        Object *object = GetEligibleObject(entries.keys.items[i]);
        GFXMeshInstance *instance = GetMeshInstance(object);
        bool hasCoordinates = false;
        if (instance && (instance->GetState() & GFXMeshInstance::kStateLightmapUVs))
        {
            // The mesh needs no null check, since the instance came from an object that
            // GetEligibleObject accepted. One subset with coordinates is enough to keep the entry,
            // and the scan is bounded by both the subset count and the count of coordinate sets.
            const u32 subsets = instance->GetMesh()->GetSubsetCount();
            for (u32 s = 0; s < subsets && s < instance->GetLightmapUVsCount() && !hasCoordinates; ++s)
                hasCoordinates = instance->GetLightmapUVs(s) != nullptr;
        }
        if (object && hasCoordinates)
        {
            ++i;
            continue;
        }
        FreeEntry(entries.values.items[i]);
        // The index stays where it is, because the next entry has moved into this position.
        entries.RemoveAt(i);
    }
}
