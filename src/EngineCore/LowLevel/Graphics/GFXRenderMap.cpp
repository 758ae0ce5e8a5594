// GFXRenderMap: the file, the sizing rule and the GPU objects of a render map.
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
// 0 becomes 1; 1 and powers of two stay; anything else the largest power of two below it.
u32 PowerOfTwoBelow(u32 value)
{
    if (value == 0)
        return 1;
    u32 power = 1;
    // Comparing with value / 2 keeps power from overflowing for values near the top of u32. For
    // 300 the limit is 150, so 128 doubles to 256 and the loop ends.
    while (power <= value / 2)
        power *= 2;
    return power;
}

template <typename T> void Drop(T *&object)
{
    // The pointer is cleared after the release, so dropping the same member twice does nothing the
    // second time.
    if (object)
        object->Release();
    object = nullptr;
}
} // namespace

bool GFXRenderMap::Create(Resource **out)
{
    return CreateInstance<GFXRenderMap, kMemTextures>(out, "render map.");
}

// The desired size starts at 256 x 256. The colour texture object is made here, but its image and
// the other GPU objects wait for Resize.
GFXRenderMap::GFXRenderMap()
    : Resource(kResourceRenderMap), reserved(0), width(256), height(256),
      colorTexture(GFXTexture::CreateTemporary()), depthTexture(nullptr), framebuffer(0)
{
    SetFlag(kFlagSavable, true);
}

GFXRenderMap::~GFXRenderMap()
{
    // The framebuffer refers to both textures, so it goes first.
    DestroyFramebuffer();
    Drop(colorTexture);
    Drop(depthTexture);
}

void GFXRenderMap::DestroyFramebuffer()
{
    if (!framebuffer)
        return;
    // Without a device there is nothing to call, and the handle is just forgotten.
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    if (device)
        device->DestroyFramebuffer(&framebuffer);
    framebuffer = 0;
}

bool GFXRenderMap::Load()
{
    File file;
    u8 version = 0;
    if (!ReadHeader(file, version, kFileVersion))
        return false;
    // Read into locals, so a file that ends early leaves the current size untouched.
    u32 readReserved = 0;
    u16 readWidth = 0, readHeight = 0;
    const bool read =
        file.ReadUInt32(&readReserved) && file.ReadUInt16(&readWidth) && file.ReadUInt16(&readHeight);
    file.Close();
    if (!read)
    {
        Log::Warning(kLogLoadSave, "Render map file too short");
        return false;
    }
    if (readWidth > kMaxFileSide || readHeight > kMaxFileSide)
    {
        Log::WarningF(kLogLoadSave, "Render map '%s' asks for %ux%u pixels, lowered to at most %u a side",
                      name.GetBuffer(), unsigned(readWidth), unsigned(readHeight), unsigned(kMaxFileSide));
        // Each side is lowered on its own, so 8000 x 100 becomes 4096 x 100.
        readWidth = readWidth > kMaxFileSide ? kMaxFileSide : readWidth;
        readHeight = readHeight > kMaxFileSide ? kMaxFileSide : readHeight;
    }
    // Only the desired size changes here; existing textures keep their size until Resize or
    // Recreate runs.
    reserved = readReserved;
    width = readWidth;
    height = readHeight;
    SetModified(false);
    return true;
}

bool GFXRenderMap::Save()
{
    File file;
    if (!WriteHeader(file, kFileVersion))
        return false;
    const bool written = file.WriteUInt32(reserved) && file.WriteUInt16(width) && file.WriteUInt16(height);
    const bool closed = file.Close();
    if (!written || !closed)
        return false;
    // Reached only when both the writes and the close succeeded, so a failed save keeps the
    // modified flag.
    SetModified(false);
    return true;
}

bool GFXRenderMap::Resize(u32 requestedWidth, u32 requestedHeight)
{
    // With a desired size of 256 x 256, a request for 800 x 200 becomes 512 x 128, is clamped to
    // 256 x 128 and gives a side of 128. Clamping comes after the rounding, so a desired 300 x 300
    // asked for 1024 x 1024 gives 300.
    u32 w = PowerOfTwoBelow(requestedWidth), h = PowerOfTwoBelow(requestedHeight);
    if (w > width)
        w = width;
    if (h > height)
        h = height;
    const u32 side = w < h ? w : h;
    if (colorTexture && colorTexture->GetWidth() == side && colorTexture->GetHeight() == side)
        return true;

    // The old framebuffer is destroyed before the textures attached to it are replaced.
    DestroyFramebuffer();
    Drop(colorTexture);
    colorTexture = GFXTexture::CreateTemporary();
    if (!colorTexture)
        return false;
    if (!colorTexture->CreateColor(u16(side), u16(side), 2, 0, 0, nullptr, kPixelFormatRGBA, 1))
        return false;
    Log::MessageF(kLogRendering, "Resized RenderMap : %dx%d (desired : %dx%d)", int(side), int(side),
                  int(width), int(height));

    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    // The colour texture alone is enough for the copy path, so from here on failures still return
    // true.
    if (!device || !device->caps.hasFramebuffers)
        return true;
    Drop(depthTexture);
    depthTexture = GFXTexture::CreateTemporary();
    if (!depthTexture ||
        !depthTexture->CreateDepth(u16(side), u16(side), device->caps.hasDepthTextures ? 2 : 3, 0, 0))
    {
        Drop(depthTexture);
        Log::Warning(kLogRendering, "Could not create RenderMap depth texture");
        return true;
    }
    // A call that reports success but leaves the handle at 0 also counts as a failure. The depth
    // texture is then dropped, so a map without a framebuffer keeps only its colour texture.
    if (!device->CreateFramebuffer(colorTexture, depthTexture, &framebuffer) || !framebuffer)
    {
        framebuffer = 0;
        Drop(depthTexture);
        Log::Warning(kLogRendering, "Could not create RenderMap RTT object");
    }
    return true;
}
