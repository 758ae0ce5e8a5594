// The native callbacks of the cache package: downloads into the host's cache, their status,
// pause, resume and cancel, uploads, removal, file properties and content, and emptying the
// cache. Each gives what its script function of the same name gives, through the kernel's
// cache services, which answer neutrally and say so when the host offers none.
#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;

namespace
{
Kernel *CacheKernel()
{
    return AIContext::Get().kernel;
}

// A kernel service on the file name alone.
template <void (Kernel::*service)(const String &)>
int CacheOnFile(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    String name;
    if (Kernel *kernel = CacheKernel())
        (kernel->*service)(NativeCallback::TextView(Arguments(count, arguments), 0, name));
    return 0;
}

// A status of the file; -1 without a kernel.
template <f32 (Kernel::*status)(const String &)>
int CacheStatus(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    String name;
    Kernel *kernel = CacheKernel();
    return NativeCallback::Number(
        results[0],
        kernel ? (kernel->*status)(NativeCallback::TextView(Arguments(count, arguments), 0, name)) : -1.0f);
}

int CacheAddStreamFile(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    String name, uri;
    if (Kernel *kernel = CacheKernel())
        kernel->AddCacheFile(NativeCallback::TextView(a, 0, name), NativeCallback::TextView(a, 1, uri),
                             String(), true);
    return 0;
}

int CacheRemoveFile(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    String name;
    if (Kernel *kernel = CacheKernel())
        kernel->RemoveCacheFile(NativeCallback::TextView(Arguments(count, arguments), 0, name));
    return 0;
}

int CacheSendFile(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String name, uri;
    Kernel *kernel = CacheKernel();
    return NativeCallback::Boolean(results[0],
                                   kernel && kernel->SendCacheFile(NativeCallback::TextView(a, 0, name),
                                                                   NativeCallback::TextView(a, 1, uri)));
}

// The value, nil when the kernel has none.
int CacheGetFileProperty(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    String name;
    f32 value = 0.0f;
    Kernel *kernel = CacheKernel();
    if (!kernel || !kernel->GetCacheFileProperty(NativeCallback::TextView(a, 0, name), a.Unsigned(1), value))
        return NativeCallback::Nil(results[0]);
    return NativeCallback::Number(results[0], value);
}

int CacheGetFileContentAsString(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    String name, text;
    AIScriptAPI::CachePackage::ReadFileContent(NativeCallback::TextView(Arguments(count, arguments), 0, name),
                                               text);
    return NativeCallback::Text(results[0], text);
}

int CacheEmpty(int, const QelX::AIVariable *, QelX::AIVariable *)
{
    if (Kernel *kernel = CacheKernel())
        kernel->EmptyCache();
    return 0;
}

const NativeCallback::Registration kCacheRegistrations[] = {
    {kNativeAPI_cache_addStreamFile, CacheAddStreamFile},
    {kNativeAPI_cache_getFileStatus, CacheStatus<&Kernel::GetCacheFileStatus>},
    {kNativeAPI_cache_pauseFileReceiving, CacheOnFile<&Kernel::PauseCacheFileReceiving>},
    {kNativeAPI_cache_resumeFileReceiving, CacheOnFile<&Kernel::ResumeCacheFileReceiving>},
    {kNativeAPI_cache_cancelFileReceiving, CacheOnFile<&Kernel::CancelCacheFileReceiving>},
    {kNativeAPI_cache_sendFile, CacheSendFile},
    {kNativeAPI_cache_getFileSendStatus, CacheStatus<&Kernel::GetCacheFileSendStatus>},
    {kNativeAPI_cache_removeFile, CacheRemoveFile},
    {kNativeAPI_cache_getFileProperty, CacheGetFileProperty},
    {kNativeAPI_cache_getFileContentAsString, CacheGetFileContentAsString},
    {kNativeAPI_cache_empty, CacheEmpty},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetCacheRegistrations()
{
    return {kCacheRegistrations, sizeof(kCacheRegistrations) / sizeof(kCacheRegistrations[0])};
}
