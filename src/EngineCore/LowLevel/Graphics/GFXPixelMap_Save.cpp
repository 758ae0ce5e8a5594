// GFXPixelMap: the picture saved as a TGA or JPEG cache file that a texture then shows.
#include <cctype>
#include <cstring>

#include "EngineCore/Kernel/ResourceContext.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap_Private.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace
{
const u8 kJPGQuality = 90;

bool ReserveRoom(Buffer &buffer, u64 bytes)
{
    return bytes <= 0xFFFFFFFFull && buffer.Reserve(static_cast<u32>(bytes)) &&
           buffer.SetSize(static_cast<u32>(bytes));
}
} // namespace

bool GFXPixelMap::SaveToTexture(const String &fileName)
{
    if (!GFXPixelMapArrays::IsSafeName(fileName))
    {
        Log::WarningF(kLogLoadSave, "GFXPixelMap::SaveToTexture ( ) failed : name '%s' leaves the cache",
                      fileName.GetBuffer());
        return false;
    }
    // 1. The extension: the last three characters after a '.', else a TGA.
    const u32 length = fileName.GetCharCount();
    const bool hasExtension = length >= 4 && fileName.GetBuffer()[length - 4] == '.';
    char extension[4] = "tga";
    if (hasExtension)
    {
        for (u32 i = 0; i < 3; ++i)
            extension[i] = static_cast<char>(
                std::tolower(static_cast<unsigned char>(fileName.GetBuffer()[length - 3 + i])));
    }

    // 2. The encoded file, from a locked map (Unlock sends pending drawing to the texture).
    Buffer encoded;
    bool done = false;
    if (std::strcmp(extension, "tga") == 0)
        done = EncodeTGAFile(encoded);
    else if (std::strcmp(extension, "jpg") == 0)
        done = EncodeJPGFile(encoded);
    if (!done)
        return false;

    // 3. Stored in the cache; the texture is named without the extension.
    String cacheName(fileName), textureName(fileName);
    if (hasExtension)
        textureName.Erase(length - 4, 4);
    else
        cacheName.AppendText(".tga");
    const bool stored = ResourceContext::Get().StoreCacheFile(cacheName, encoded);

    // 4. A loaded texture of that name shows the new file.
    ResourceFactory *factory = ResourceContext::Get().factory;
    Resource *texture = stored && factory ? factory->FindResource(kResourceTexture, textureName) : nullptr;
    if (texture)
        texture->Reload();
    return stored;
}

bool GFXPixelMap::EncodeTGAFile(Buffer &out)
{
    if (!Lock())
        return false;
    u32 written = 0;
    const bool encoded = ReserveRoom(out, ImageUtils::GetTGAEncodedCapacity(width, height, 4)) &&
                         ImageUtils::EncodeTGA(width, height, 4, reinterpret_cast<const u8 *>(pixels.items),
                                               out.GetData(), &written, true, false) &&
                         out.SetSize(written);
    Unlock();
    return encoded;
}

bool GFXPixelMap::EncodeJPGFile(Buffer &out)
{
    if (!Lock())
        return false;
    // The encoder reads the R, G, B, A bytes as they are stored and leaves alpha out, so no
    // RGB copy of the picture is made.
    bool encoded = ReserveRoom(out, ImageUtils::GetJPGEncodedCapacity(width, height));
    if (encoded)
    {
        u32 written = out.GetSize();
        encoded = ImageUtils::EncodeJPGFromRGBA(width, height, reinterpret_cast<const u8 *>(pixels.items),
                                                out.GetData(), &written, kJPGQuality) &&
                  out.SetSize(written);
    }
    Unlock();
    return encoded;
}
