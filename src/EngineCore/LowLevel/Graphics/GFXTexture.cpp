// GFXTexture: creation and loading of texture files.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXDeviceGLES2.h"

bool GFXTexture::Create(Resource **out)
{
    return CreateInstance<GFXTexture>(out, "texture");
}

GFXTexture::GFXTexture() : Resource(kResourceTexture), deviceTexture(0)
{
    Kernel::GetInstance()->RegisterTexture(this);
}

GFXTexture::~GFXTexture()
{
    DestroyDeviceTexture();
    Kernel::GetInstance()->UnregisterTexture(this);
}

bool GFXTexture::Load()
{
    return LoadFileOnly(true);
}

bool GFXTexture::Reload()
{
    return Load();
}

bool GFXTexture::Save()
{
    // Nothing writes texture files back yet; refusing keeps the file on disk intact.
    return false;
}

namespace
{
bool DeviceReady()
{
    GFXDevice *device = Kernel::GetInstance()->GetGFXDevice();
    return device && device->IsInitialized();
}
} // namespace

bool GFXTexture::CreateColor(u16 width, u16 height, u8 usage, u32, u32, const void *pixels, u8, u8)
{
    if (usage > 2)
        return false;
    if (!DeviceReady())
    {
        Log::Warning(kLogRendering, "Graphic device not initialized");
        return false;
    }
    Buffer white;
    if (!pixels && usage != 2)
    {
        const u64 size = u64(width) * height * 4;
        if (size > 0xFFFFFFFFu || !white.Reserve(u32(size)) || !white.SetSize(u32(size)))
            return false;
        std::memset(white.GetData(), 0xFF, size_t(size));
        pixels = white.GetData();
    }
    DestroyDeviceTexture();
    deviceTexture = GFXDeviceGLES2::CreateTexture(width, height, pixels);
    return deviceTexture != 0;
}

bool GFXTexture::CreateDeviceTexture(bool)
{
    if (!DeviceReady())
        return false;
    DestroyDeviceTexture();
    // No image is decoded into textures yet, so there is nothing to upload.
    deviceTexture = GFXDeviceGLES2::CreateTexture(0, 0, nullptr);
    return deviceTexture != 0;
}

void GFXTexture::DestroyDeviceTexture()
{
    // Without a device its context, and every object in it, is already gone.
    if (deviceTexture && DeviceReady())
        GFXDeviceGLES2::DestroyTexture(deviceTexture);
    deviceTexture = 0;
}
