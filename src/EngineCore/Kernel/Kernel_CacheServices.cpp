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

void Kernel::SetCacheAddFileService(KernelCacheAddFileService function, void *user)
{
    cacheAddFileService = function;
    cacheAddFileUser = user;
}

void Kernel::SetCacheStatusService(KernelCacheStatusService function, void *user)
{
    cacheStatusService = function;
    cacheStatusUser = user;
}

void Kernel::SetCachePauseService(KernelCacheNameService function, void *user)
{
    cachePauseService = function;
    cachePauseUser = user;
}

void Kernel::SetCacheResumeService(KernelCacheNameService function, void *user)
{
    cacheResumeService = function;
    cacheResumeUser = user;
}

void Kernel::SetCacheSendStatusService(KernelCacheStatusService function, void *user)
{
    cacheSendStatusService = function;
    cacheSendStatusUser = user;
}

void Kernel::SetCacheStoreService(KernelCacheStoreService function, void *user)
{
    cacheStoreService = function;
    cacheStoreUser = user;
}

void Kernel::SetCacheRemoveService(KernelCacheRemoveService function, void *user)
{
    cacheRemoveService = function;
    cacheRemoveUser = user;
}

void Kernel::SetCacheSendService(KernelCacheSendService function, void *user)
{
    cacheSendService = function;
    cacheSendUser = user;
}

void Kernel::SetCacheEmptyService(KernelCacheEmptyService function, void *user)
{
    cacheEmptyService = function;
    cacheEmptyUser = user;
}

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
    if (!cacheAddFileService)
        return;
    const String cacheName = MakeCacheFileName(name);
    if (cacheName.IsEmpty())
        return;
    // Only movies are read while they arrive.
    bool streamed = false;
    if (stream && resourceFactory)
        streamed = ResourceFactory::IsStreamedType(resourceFactory->GetTypeFromFileName(name));
    cacheAddFileService(cacheName, uri, postData, streamed, cacheAddFileUser);
}

f32 Kernel::GetCacheFileStatus(const String &name)
{
    if (!cacheStatusService)
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return -1.0f;
    }
    const String cacheName = MakeCacheFileName(name);
    if (cacheName.IsEmpty())
        return -1.0f;
    return cacheStatusService(cacheName, cacheStatusUser);
}

f32 Kernel::GetCacheFileSendStatus(const String &name)
{
    if (!cacheSendStatusService)
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return -1.0f;
    }
    const String cacheName = MakeCacheFileName(name);
    if (cacheName.IsEmpty())
        return -1.0f;
    return cacheSendStatusService(cacheName, cacheSendStatusUser);
}

void Kernel::PauseCacheFileReceiving(const String &name)
{
    if (!cachePauseService)
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return;
    }
    const String cacheName = MakeCacheFileName(name);
    if (!cacheName.IsEmpty())
        cachePauseService(cacheName, cachePauseUser);
}

void Kernel::ResumeCacheFileReceiving(const String &name)
{
    if (!cacheResumeService)
    {
        Log::Warning(kLogNone, kCacheUnavailable);
        return;
    }
    const String cacheName = MakeCacheFileName(name);
    if (!cacheName.IsEmpty())
        cacheResumeService(cacheName, cacheResumeUser);
}

void Kernel::CancelCacheFileReceiving(const String &name)
{
    if (GetCacheFileStatus(name) < 1.0f)
        RemoveCacheFile(name);
}

bool Kernel::StoreCacheFile(const String &name, const Buffer &data)
{
    if (!cacheStoreService)
        return false;
    const String cacheName = MakeCacheFileName(name);
    return !cacheName.IsEmpty() && cacheStoreService(cacheName, data, cacheStoreUser);
}

bool Kernel::RemoveCacheFile(const String &name)
{
    if (!cacheRemoveService)
        return false;
    const String cacheName = MakeCacheFileName(name);
    return !cacheName.IsEmpty() && cacheRemoveService(cacheName, cacheRemoveUser);
}

bool Kernel::SendCacheFile(const String &name, const String &url)
{
    if (!cacheSendService)
        return false;
    const String cacheName = MakeCacheFileName(name);
    return !cacheName.IsEmpty() && cacheSendService(cacheName, url, cacheSendUser);
}

void Kernel::EmptyCache()
{
    if (cacheEmptyService)
        cacheEmptyService(cacheEmptyUser);
}

void Kernel::InstallPack(const String &packURI)
{
    if (!cacheAddFileService)
    {
        Log::Warning(kLogNone, kPackInstallUnavailable);
        return;
    }
    cacheAddFileService(String(), packURI, String(), false, cacheAddFileUser);
}

f32 Kernel::GetPackInstallationStatus(const String &packURI)
{
    if (!cacheStatusService)
    {
        Log::Warning(kLogNone, kPackInstallUnavailable);
        return 0.0f;
    }
    return cacheStatusService(packURI, cacheStatusUser);
}

bool Kernel::IsPackInstalled(const String &packURI)
{
    if (!cacheStatusService)
    {
        Log::Warning(kLogNone, kPackInstallUnavailable);
        return false;
    }
    return cacheStatusService(packURI, cacheStatusUser) >= 1.0f;
}
