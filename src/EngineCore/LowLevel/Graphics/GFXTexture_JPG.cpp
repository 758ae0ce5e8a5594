// GFXTexture: the JPEG reader: the picture decodes on a JPGDecompressorThread and the texture is
// completed on the main thread.
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <unistd.h>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/JPGDecompressorThread.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

bool GFXTexture::LoadJPG(const String &path)
{
    PixelBlock file;
    u32 size;
    if (!ReadWholeFile(path, file, &size))
        return false;
    JPGDecompressorThread *decoder = QEL_NEW(JPGDecompressorThread, kMemTextures);
    if (!decoder)
        return false;
    // The decoder owns the file from here on; it raises the sizes to powers of two.
    bool ready = decoder->Prepare(file.data, size);
    file.data = nullptr;
    GFXDevice *device = DeviceContext::Get().graphicsDevice;
    const u32 limit = device && device->IsInitialized() ? device->caps.maxTextureSize : 65535;
    if (ready && (decoder->GetWidth() > limit || decoder->GetHeight() > limit ||
                  decoder->GetWidth() > 65535 || decoder->GetHeight() > 65535))
        ready = false;
    if (!ready)
    {
        QEL_DELETE(decoder);
        return false;
    }
    backgroundLoader = decoder;
    if (!decoder->Start())
    {
        // No thread to be had: the picture decodes here and now.
        decoder->Decode();
        return FinishBackgroundLoad();
    }
    // The factory completes the texture on a later frame, holding it alive meanwhile;
    // without a place on its list the texture is completed here, once decoded.
    ResourceFactory *factory = ResourceContext::Get().factory;
    if (!factory || !factory->AddPendingResource(this))
    {
        while (!FinishBackgroundLoad())
            usleep(1000);
    }
    return true;
}
