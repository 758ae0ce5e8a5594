// GFXPixelMap: creation, loading, storage, locking and pixel writes.
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include <cstring>

#include "EngineCore/Kernel/ResourceFactory.h"

bool GFXPixelMap::Create(Resource **out)
{
    return CreateInstance<GFXPixelMap>(out, "pixel map");
}

GFXPixelMap::GFXPixelMap() : Resource(kResourcePixelMap), width(0), height(0), data(nullptr), locked(false)
{
    SetFlag(kFlagSavable, true);
}

GFXPixelMap::~GFXPixelMap()
{
    if (data)
        Memory::Free(data, u32(width) * height * 4);
}

bool GFXPixelMap::Load()
{
    return LoadHeaderOnly(kFileVersion);
}

bool GFXPixelMap::Reload()
{
    return Load();
}

bool GFXPixelMap::Save()
{
    // Nothing writes pixel map files back yet; refusing keeps the file on disk intact.
    return false;
}

bool GFXPixelMap::Resize(u16 newWidth, u16 newHeight)
{
    const u64 size = u64(newWidth) * newHeight * 4;
    u8 *block =
        size ? static_cast<u8 *>(Memory::Alloc(static_cast<u32>(size), kMemTextures, __FILE__, __LINE__))
             : nullptr;
    if (size && !block)
        return false;
    if (data)
        Memory::Free(data, u32(width) * height * 4);
    if (block)
        std::memset(block, 0, static_cast<size_t>(size));
    data = block;
    width = newWidth;
    height = newHeight;
    return true;
}

bool GFXPixelMap::Lock()
{
    locked = true;
    return true;
}

bool GFXPixelMap::Unlock()
{
    locked = false;
    return true;
}

void GFXPixelMap::SetPixels(const void *rgba)
{
    if (data && rgba)
        std::memcpy(data, rgba, size_t(width) * height * 4);
}

void GFXPixelMap::SetPixel(u32 x, u32 y, u32 rgba)
{
    if (!data || x >= width || y >= height)
        return;
    u8 *pixel = data + (size_t(y) * width + x) * 4;
    pixel[0] = u8(rgba >> 24);
    pixel[1] = u8(rgba >> 16);
    pixel[2] = u8(rgba >> 8);
    pixel[3] = u8(rgba);
}
