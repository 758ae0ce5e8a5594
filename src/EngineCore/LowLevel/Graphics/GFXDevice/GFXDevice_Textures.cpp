// GFXDevice: texture and render-buffer creation, update and release, and the texture capabilities.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGL.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureBackEnd.h"

namespace
{
// The GL resource layer behind the interface tests can replace.
class GLTextureBackEnd final : public GFXTextureBackEnd
{
  public:
    u32 CreateTexture(u8 format, u32 width, u32 height, u32 levels, const void *pixels) override
    {
        return GFXDeviceGL::CreateTexture(format, width, height, levels, pixels);
    }
    bool UpdateTexture(u32 name, s32 level, u32 x, u32 y, u32 width, u32 height, const void *pixels,
                       u8 format) override
    {
        return GFXDeviceGL::UpdateTexture(name, level, x, y, width, height, pixels, format);
    }
    void DestroyTexture(u32 name) override { GFXDeviceGL::DestroyTexture(name); }
    u32 CreateRenderBuffer(u32 width, u32 height) override
    {
        return GFXDeviceGL::CreateRenderBuffer(width, height);
    }
    void DestroyRenderBuffer(u32 name) override { GFXDeviceGL::DestroyRenderBuffer(name); }
};

GLTextureBackEnd glTextureBackEnd;

bool IsPowerOfTwoOrOne(u32 value)
{
    // Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, but 48 & 47 is 32.
    // The first test turns zero away, and 1 passes.
    return value && (value & (value - 1)) == 0;
}

GFXTextureBackEnd *Choose(GFXTextureBackEnd *installed)
{
    // The choice is made anew at every call, so a name has to be destroyed under the same back end
    // that created it.
    return installed ? installed : &glTextureBackEnd;
}

// Each name at most once, in creation order; a list that cannot grow leaves it unlisted.
void AddLiveName(Array<u32> &list, u32 name)
{
    for (u32 i = 0; i < list.count; ++i)
    {
        if (list.items[i] == name)
            return;
    }
    list.Add(name);
}
} // namespace

void GFXDevice::InitTextureCaps()
{
    // What GLES2 textures are beyond the capability record's extension bytes.
    caps.hasNonPowerOfTwoTextures = 1;
    // With unrestricted sizes reported above, the limited kind stays off and its size limit is
    // zero.
    caps.hasLimitedNonPowerOfTwoTextures = 0;
    caps.maxLimitedNonPowerOfTwoSize = 0;
    caps.preferredRGBFormat = kPixelFormatRGB;
    caps.preferredRGBAFormat = kPixelFormatRGBA;
    caps.preferred16BitFormat = kPixelFormatRGB565;
    caps.hasMipmaps = 1;
    caps.compressesOnUpload = 0;
}

u64 GFXDevice::GetTextureLevelBytes(u8 format, u32 width, u32 height)
{
    return GFXDeviceGL::GetLevelBytes(format, width, height);
}

bool GFXDevice::CreateTexture(u32 *name, u8 format, u16 width, u16 height, u8 levels, u8, u32,
                              const void *data, u64 dataBytes, u8 sourceLayout, u32 *, u32 *, u8)
{
    // Rejections up to the back-end call leave *name untouched; a failure inside the back end
    // stores 0 there.
    if (!name || !initialized || driverType != kGFXDriverGLES2)
        return false;
    if (!width || !height || !levels || (levels > 1 && !caps.hasMipmaps))
        return false;
    // Sides that are not powers of two get their first level only.
    if (!IsPowerOfTwoOrOne(width) || !IsPowerOfTwoOrOne(height))
    {
        if (!caps.hasNonPowerOfTwoTextures && !caps.hasLimitedNonPowerOfTwoTextures)
            return false;
        // Lowering the count here, before the size check, means the data has to cover just that
        // one level.
        levels = 1;
    }
    if (width > caps.maxTextureSize || height > caps.maxTextureSize)
        return false;
    // The data must already be in the texture's format; depth textures take none.
    if (!GFXDeviceGL::IsTextureFormat(format) || (data && sourceLayout != format))
        return false;
    if (GFXDeviceGL::IsDepthFormat(format) && !caps.hasDepthTextures)
        return false;
    if (data)
    {
        // GL reads every level from the data: it must hold them all.
        u64 needed = 0;
        for (u32 level = 0; level < levels; ++level)
        {
            // Sides halve per level and stop at 1: an 8x2 texture with four levels is counted as
            // 8x2, 4x1, 2x1 and 1x1.
            const u32 w = width >> level, h = height >> level;
            needed += GFXDeviceGL::GetLevelBytes(format, w ? w : 1, h ? h : 1);
        }
        // Surplus bytes are accepted; a shortfall is refused before GL could read past the end of
        // the buffer.
        if (needed > dataBytes)
        {
            Log::WarningF(kLogRendering, "Texture data too short : %llu bytes for %llu",
                          (unsigned long long)dataBytes, (unsigned long long)needed);
            return false;
        }
    }
    // Null data skips the size check and reaches the back end as null, with the level count
    // already reduced where needed.
    const u32 texture = Choose(textureBackEnd)->CreateTexture(format, width, height, levels, data);
    *name = texture;
    if (!texture)
        return false;
    // Listed after success, so the live list holds no zero name; DestroyTexture takes the entry
    // out again.
    AddLiveName(liveTextures, texture);
    return true;
}

bool GFXDevice::UpdateTexture(u32 name, s32 level, u32 x, u32 y, u32 width, u32 height, u32,
                              const void *pixels, u8 sourceLayout, u32, u32)
{
    if (!name || !initialized || driverType != kGFXDriverGLES2)
        return false;
    // The rectangle, level and format are not checked here, and there is no byte count to test:
    // the caller must supply enough pixels for the rectangle.
    return Choose(textureBackEnd)->UpdateTexture(name, level, x, y, width, height, pixels, sourceLayout);
}

void GFXDevice::DestroyTexture(u32 *name, u32 *, u32 *)
{
    if (!name || !*name || !initialized)
        return;
    // The name is needed for both the back end and the list, so it is zeroed last. That zero turns
    // a second call through the same variable into a no-op.
    Choose(textureBackEnd)->DestroyTexture(*name);
    liveTextures.Remove(*name);
    *name = 0;
}

bool GFXDevice::CreateRenderBuffer(u32 *name, u8, u16 width, u16 height, u32 *)
{
    // Render buffers depend on framebuffer support, which textures do not need.
    if (!name || !initialized || driverType != kGFXDriverGLES2 || !caps.hasFramebuffers)
        return false;
    // The requested format goes no further than this method: the back end receives just the two
    // sides.
    const u32 buffer = Choose(textureBackEnd)->CreateRenderBuffer(width, height);
    *name = buffer;
    if (!buffer)
        return false;
    AddLiveName(liveRenderBuffers, buffer);
    return true;
}

void GFXDevice::DestroyRenderBuffer(u32 *name, u32 *)
{
    if (!name || !*name || !initialized || !caps.hasFramebuffers)
        return;
    // Same order as in DestroyTexture: release, unlist, then clear the caller's name.
    Choose(textureBackEnd)->DestroyRenderBuffer(*name);
    liveRenderBuffers.Remove(*name);
    *name = 0;
}
