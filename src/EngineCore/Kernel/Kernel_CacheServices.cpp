// The kernel's side of the download cache: the cache names of script file names, the
// operations scripts reach the cache through, and pack installation and launch.
#include "EngineCore/Kernel/Kernel.h"

#include <cctype>
#include <cstring>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"

namespace
{
const char kCacheUnavailable[] = "Cache system not available...";
const char kPackInstallUnavailable[] = "Pack install system not available...";

// A name a script gives must stay inside the cache once the cache turns it into a host path:
// no scheme, no leading '/', no backslash and no ".." component. Folders below are fine.
bool StaysInsideTheCache(const String &name)
{
    const char *text = name.GetBuffer();
    if (std::strstr(text, "://") || std::strchr(text, '\\') || text[0] == '/')
        return false;
    for (const char *part = text; *part; ++part)
    {
        if ((part == text || part[-1] == '/') && part[0] == '.' && part[1] == '.' &&
            (part[2] == '/' || part[2] == 0))
            return false;
    }
    return true;
}

// "filename.ext": at least five characters with a '.' before a three-letter extension.
bool HasExtensionForm(const String &name)
{
    const u32 count = name.GetCharCount();
    return count >= 5 && name.GetBuffer()[count - 4] == '.';
}

void WarnInvalidName(const String &name)
{
    // A URL given for a name may hold a password.
    Log::WarningF(kLogDebug, "Cache : invalid file name ( '%s' ) : format must be 'filename.ext'",
                  std::strstr(name.GetBuffer(), "://") ? LogURL(name).GetText() : LogQuote(name).GetText());
}

// The three-letter extension of a name of the "filename.ext" form, lower-cased.
void GetLowerExtension(const String &name, char extension[4])
{
    const char *last = name.GetBuffer() + name.GetCharCount() - 3;
    for (u32 i = 0; i < 3; ++i)
        extension[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(last[i])));
    extension[3] = 0;
}

// Width and height from the header of a texture file, read with the reader of its extension.
bool ReadTextureSize(const char *extension, const char *path, u32 *width, u32 *height)
{
    u32 bytesPerPixel = 0;
    if (std::strcmp(extension, "tga") == 0)
        return ImageUtils::GetTGAFileInfo(path, width, height, &bytesPerPixel);
    if (std::strcmp(extension, "jpg") == 0)
        return ImageUtils::GetJPGFileInfo(path, width, height);
    if (std::strcmp(extension, "dds") == 0)
        return ImageUtils::GetDDSFileInfo(path, width, height, &bytesPerPixel);
    if (std::strcmp(extension, "ddz") == 0)
        return ImageUtils::GetDDZFileInfo(path, width, height);
    return false;
}
} // namespace

String Kernel::MakeCacheFileName(const String &name)
{
    const bool temporary = name.BeginsWith(String(kCacheTemporaryPrefix));
    if (!(temporary || HasExtensionForm(name)) || !StaysInsideTheCache(name))
    {
        WarnInvalidName(name);
        return String();
    }
    if (temporary)
        return name;
    char extension[4];
    GetLowerExtension(name, extension);
    if (std::strcmp(extension, "qmk") == 0)
        return name;
    // Files a layer above owns (scenes, object models) go to that layer's folder.
    for (u32 i = 0; i < layerCount; ++i)
    {
        if (!layers[i]->getCacheFolder)
            continue;
        if (const String *folder = layers[i]->getCacheFolder(extension))
            return String::Concat(*folder, name);
    }
    ResourceFactory *resources = GetResourceFactory();
    if (!resources)
        return name;
    const u32 type = resources->GetTypeFromExtension(String(extension));
    if (type == 0)
        return name;
    String result(resources->GetResourcesFolder());
    result.Append(resources->GetTypeFolder(type));
    result.Append(name);
    return result;
}

void Kernel::AddCacheFile(const String &name, const String &uri, const String &postData, bool stream)
{
    if (!services.cacheAddFile.IsSet())
        return;
    const String cacheName = MakeCacheFileName(name);
    if (cacheName.IsEmpty())
        return;
    // Only movies are read while they arrive.
    bool streamed = false;
    if (stream && GetResourceFactory())
        streamed = ResourceFactory::IsStreamedType(GetResourceFactory()->GetTypeFromFileName(name));
    services.cacheAddFile.Call(cacheName, uri, postData, streamed);
}

f32 Kernel::GetCacheFileStatus(const String &name)
{
    if (!services.cacheStatus.IsSet())
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return -1.0f;
    }
    const String cacheName = MakeCacheFileName(name);
    if (cacheName.IsEmpty())
        return -1.0f;
    return services.cacheStatus.Call(cacheName);
}

f32 Kernel::GetCacheFileSendStatus(const String &name)
{
    if (!services.cacheSendStatus.IsSet())
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return -1.0f;
    }
    const String cacheName = MakeCacheFileName(name);
    if (cacheName.IsEmpty())
        return -1.0f;
    return services.cacheSendStatus.Call(cacheName);
}

void Kernel::PauseCacheFileReceiving(const String &name)
{
    if (!services.cachePause.IsSet())
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return;
    }
    const String cacheName = MakeCacheFileName(name);
    if (!cacheName.IsEmpty())
        services.cachePause.Call(cacheName);
}

void Kernel::ResumeCacheFileReceiving(const String &name)
{
    if (!services.cacheResume.IsSet())
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return;
    }
    const String cacheName = MakeCacheFileName(name);
    if (!cacheName.IsEmpty())
        services.cacheResume.Call(cacheName);
}

void Kernel::CancelCacheFileReceiving(const String &name)
{
    if (GetCacheFileStatus(name) < 1.0f)
        RemoveCacheFile(name);
}

bool Kernel::StoreCacheFile(const String &name, const Buffer &data)
{
    if (!services.cacheStore.IsSet())
        return false;
    const String cacheName = MakeCacheFileName(name);
    return !cacheName.IsEmpty() && services.cacheStore.Call(cacheName, data);
}

bool Kernel::RemoveCacheFile(const String &name)
{
    if (!services.cacheRemove.IsSet())
        return false;
    const String cacheName = MakeCacheFileName(name);
    return !cacheName.IsEmpty() && services.cacheRemove.Call(cacheName);
}

bool Kernel::SendCacheFile(const String &name, const String &url)
{
    if (!services.cacheSend.IsSet())
        return false;
    const String cacheName = MakeCacheFileName(name);
    return !cacheName.IsEmpty() && services.cacheSend.Call(cacheName, url);
}

void Kernel::EmptyCache()
{
    if (services.cacheEmpty.IsSet())
        services.cacheEmpty.Call();
}

bool Kernel::GetCacheFileProperty(const String &name, u32 property, f32 &out)
{
    if (!HasExtensionForm(name) || !StaysInsideTheCache(name))
    {
        WarnInvalidName(name);
        return false;
    }
    if (property == kCachePropertyWidth || property == kCachePropertyHeight)
    {
        if (!GetResourceFactory())
            return false;
        char extension[4];
        GetLowerExtension(name, extension);
        String path(GetDataPath());
        path.Append(GetResourceFactory()->GetResourcesFolder());
        path.Append(GetResourceFactory()->GetTypeFolder(kResourceTexture));
        path.Append(name);
        u32 width = 0, height = 0;
        if (!ReadTextureSize(extension, path.GetBuffer(), &width, &height))
            return false;
        out = static_cast<f32>(property == kCachePropertyWidth ? width : height);
        return true;
    }
    if (property == kCachePropertySize)
    {
        // Measured where it is found: a cached entry's file is not read for its size.
        const String path = MakeCacheFileName(name);
        File file;
        u32 size = 0;
        if (path.IsEmpty() || !file.MeasureForRead(path.GetBuffer(), size))
            return false;
        out = static_cast<f32>(size);
        return true;
    }
    return false;
}

// A pack a game launches, a local one too, is not read by the game: the host starts it as its
// next pack, in a folder of its own, and the launching game goes.
bool Kernel::LaunchPack(const String &packURI, const String &configURI)
{
    if (!services.launchPack.IsSet())
    {
        Log::Warning(kLogNone, kPackInstallUnavailable);
        return false;
    }
    return services.launchPack.Call(packURI, configURI);
}

void Kernel::InstallPack(const String &packURI)
{
    if (!services.cacheAddFile.IsSet())
    {
        Log::Warning(kLogNone, kPackInstallUnavailable);
        return;
    }
    services.cacheAddFile.Call(String(), packURI, String(), false);
}

f32 Kernel::GetPackInstallationStatus(const String &packURI)
{
    if (!services.cacheStatus.IsSet())
    {
        Log::Warning(kLogNone, kPackInstallUnavailable);
        return 0.0f;
    }
    return services.cacheStatus.Call(packURI);
}

bool Kernel::IsPackInstalled(const String &packURI)
{
    if (!services.cacheStatus.IsSet())
    {
        Log::Warning(kLogNone, kPackInstallUnavailable);
        return false;
    }
    return services.cacheStatus.Call(packURI) >= 1.0f;
}
