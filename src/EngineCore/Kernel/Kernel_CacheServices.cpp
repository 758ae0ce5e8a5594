// The kernel's side of the download cache: the host's service slots, the cache names of
// script file names and the operations scripts reach the cache through.
#include "EngineCore/Kernel/Kernel.h"

#include <cctype>
#include <cstring>

#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
const char kCacheUnavailable[] = "Cache system not available...";
const char kPackInstallUnavailable[] = "Pack install system not available...";

// A name a script gives must stay a plain file name: a scheme, a folder or ".." would let
// the name reach a host path once the cache turns it into one.
bool IsPlainFileName(const String &name)
{
    const char *text = name.GetBuffer();
    return !std::strstr(text, "://") && !std::strstr(text, "..") && !std::strchr(text, '/') &&
           !std::strchr(text, '\\');
}
} // namespace

String Kernel::MakeCacheFileName(const String &name)
{
    const u32 count = name.GetCharCount();
    const bool temporary = name.BeginsWith(String(kCacheTemporaryPrefix));
    const bool wellFormed = temporary || (count >= 5 && name.GetBuffer()[count - 4] == '.');
    if (!wellFormed || !IsPlainFileName(name))
    {
        Log::WarningF(kLogDebug, "Cache : invalid file name ( '%s' ) : format must be 'filename.ext'",
                      name.GetBuffer());
        return String();
    }
    if (temporary)
        return name;
    char extension[4];
    for (u32 i = 0; i < 3; ++i)
        extension[i] =
            static_cast<char>(std::tolower(static_cast<unsigned char>(name.GetBuffer()[count - 3 + i])));
    extension[3] = 0;
    if (std::strcmp(extension, "qmk") == 0)
        return name;
    if (std::strcmp(extension, "scn") == 0)
        return sceneFactory ? String::Concat(sceneFactory->GetFolder(), name) : name;
    if (std::strcmp(extension, "mdo") == 0)
        return objectModelFactory ? String::Concat(objectModelFactory->GetFolder(), name) : name;
    if (!resourceFactory)
        return name;
    const u32 type = resourceFactory->GetTypeFromExtension(String(extension));
    if (type == 0)
        return name;
    String result(resourceFactory->GetResourcesFolder());
    result.Append(resourceFactory->GetTypeFolder(type));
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
    if (stream && resourceFactory)
        streamed = ResourceFactory::IsStreamedType(resourceFactory->GetTypeFromFileName(name));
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
