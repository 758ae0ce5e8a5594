// The native callbacks of the cache package: downloads into the host's cache, their status,
// pause, resume and cancel, uploads, removal, file properties and content, and emptying the
// cache. Each gives what its script function of the same name gives, through the kernel's
// cache services, which answer neutrally and say so when the host offers none. All of them
// act only for a current game.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIContext.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/AI/API/NativeCallbackFrame.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"

using NativeCallback::Arguments;
using NativeCallback::EmptyTextResult;
using NativeCallback::FalseResult;
using NativeCallback::InGame;
using NativeCallback::MinusOneResult;
using NativeCallback::NilResult;
using NativeCallback::NoResult;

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

// The header is the third argument when there is one, else empty.
int CacheAddFile(int count, const QelX::AIVariable *arguments, QelX::AIVariable *)
{
    const Arguments a(count, arguments);
    String name, uri, header;
    if (Kernel *kernel = CacheKernel())
        kernel->AddCacheFile(NativeCallback::TextView(a, 0, name), NativeCallback::TextView(a, 1, uri),
                             NativeCallback::TextView(a, 2, header), false);
    return 0;
}

// The plug-in's buffer that a value of the handle type carries as its value word, for the
// two callbacks that exist only for plug-ins; null for any other type.
void *CacheBufferPointer(const Arguments &a, u32 index)
{
    const QelX::AIVariable &value = a.At(index);
    return value.type == QelX::AIVariable::kTypeHandle ? value.pointerValue : nullptr;
}

// The name must be a string; a number is refused here.
const char *CacheFileName(const Arguments &a)
{
    return a.At(0).type == QelX::AIVariable::kTypeString ? a.Text(0) : nullptr;
}

// cache.copyFileContent (sFileName, pBuffer [, nBufferSize]): the whole file into the
// plug-in's buffer. The content comes from the network, so a plug-in may pass its buffer's
// size: a larger file then copies nothing. Without it the buffer must hold the file, whose
// size cache.getFileProperty gives. False for an empty file or one that does not open.
int CacheCopyFileContent(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const char *name = CacheFileName(a);
    void *buffer = CacheBufferPointer(a, 1);
    if (!name || !buffer)
        return NativeCallback::Boolean(results[0], false);
    String view;
    File file;
    if (!AIScriptAPI::CachePackage::OpenFile(String::Borrow(view, name), true, file))
        return NativeCallback::Boolean(results[0], false);
    const u32 size = file.GetSize();
    const bool fits = !a.Has(2) || u64(size) <= u64(a.Unsigned(2));
    const bool copied = size > 0 && fits;
    if (copied)
        std::memcpy(buffer, file.GetData(), size);
    file.Close();
    return NativeCallback::Boolean(results[0], copied);
}

// cache.addFileFromBuffer (sFileName, pBuffer, nSize): a copy of the plug-in's bytes stored
// as a local cache file; true when the cache then holds the file.
int CacheAddFileFromBuffer(int count, const QelX::AIVariable *arguments, QelX::AIVariable *results)
{
    const Arguments a(count, arguments);
    const char *name = CacheFileName(a);
    const void *bytes = CacheBufferPointer(a, 1);
    const QelX::AIVariable &size = a.At(2);
    Kernel *kernel = CacheKernel();
    if (!name || !bytes || size.type != QelX::AIVariable::kTypeNumber || a.Unsigned(2) == 0 || !kernel)
        return NativeCallback::Boolean(results[0], false);
    Buffer data;
    if (!data.Append(a.Unsigned(2), bytes))
        return NativeCallback::Boolean(results[0], false);
    String view;
    const String &file = String::Borrow(view, name);
    return NativeCallback::Boolean(results[0], kernel->StoreCacheFile(file, data) &&
                                                   kernel->GetCacheFileStatus(file) > 0.0f);
}

const NativeCallback::Registration kCacheRegistrations[] = {
    {kNativeAPI_cache_addStreamFile, InGame<CacheAddStreamFile, NoResult>},
    {kNativeAPI_cache_getFileStatus, InGame<CacheStatus<&Kernel::GetCacheFileStatus>, MinusOneResult>},
    {kNativeAPI_cache_pauseFileReceiving, InGame<CacheOnFile<&Kernel::PauseCacheFileReceiving>, NoResult>},
    {kNativeAPI_cache_resumeFileReceiving, InGame<CacheOnFile<&Kernel::ResumeCacheFileReceiving>, NoResult>},
    {kNativeAPI_cache_cancelFileReceiving, InGame<CacheOnFile<&Kernel::CancelCacheFileReceiving>, NoResult>},
    {kNativeAPI_cache_sendFile, InGame<CacheSendFile, FalseResult>},
    {kNativeAPI_cache_getFileSendStatus,
     InGame<CacheStatus<&Kernel::GetCacheFileSendStatus>, MinusOneResult>},
    {kNativeAPI_cache_removeFile, InGame<CacheRemoveFile, NoResult>},
    {kNativeAPI_cache_getFileProperty, InGame<CacheGetFileProperty, NilResult>},
    {kNativeAPI_cache_getFileContentAsString, InGame<CacheGetFileContentAsString, EmptyTextResult>},
    {kNativeAPI_cache_empty, InGame<CacheEmpty, NoResult>},
    {kNativeAPI_cache_addFile, InGame<CacheAddFile, NoResult>},
    {kNativeAPI_cache_copyFileContent, InGame<CacheCopyFileContent, FalseResult>},
    {kNativeAPI_cache_addFileFromBuffer, InGame<CacheAddFileFromBuffer, FalseResult>},
};
} // namespace

NativeCallback::RegistrationList NativeCallback::GetCacheRegistrations()
{
    return {kCacheRegistrations, sizeof(kCacheRegistrations) / sizeof(kCacheRegistrations[0])};
}
