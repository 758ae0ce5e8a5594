// FileManager: life of the file service, the pack list and pack lookups, streamed files.
#include "EngineCore/LowLevel/Core/FileManager.h"

#include <cstring>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

namespace
{
// Whether `path` may be asked of a pack with root name `root`, and with what: a rooted
// pack only answers paths that contain the root followed by "/".
bool ContainsRootFolder(const String &path, const String &root)
{
    const char *text = path.GetBuffer();
    const u32 rootLength = root.GetCharCount();
    // Every occurrence is tried, since the first may be only part of a longer name: with root
    // "data", "mydata2/data/x" fails at "data2" and matches at "data/".
    for (const char *at = std::strstr(text, root.GetBuffer()); at; at = std::strstr(at + 1, root.GetBuffer()))
        if (at[rootLength] == '/')
            return true;
    return false;
}

// What follows the first occurrence of the root and the one character after it.
void StripRoot(String &path, const String &root)
{
    const char *text = path.GetBuffer();
    const char *at = std::strstr(text, root.GetBuffer());
    if (!at)
        return;
    const char *rest = at + root.GetCharCount();
    // A path that ends with the root leaves rest on the terminating NUL, and stepping past it
    // would read beyond the string.
    if (*rest)
        ++rest;
    // rest points into path's own buffer, so the tail is copied out before Assign overwrites that
    // buffer.
    String stripped(rest);
    path.Assign(stripped);
}
} // namespace

// ---- FileRequest ----

FileRequest::FileRequest()
    : flags(0), append(0), replacement(nullptr), patchAt(0), error(0), fileHandle(nullptr), size(0),
      packedSize(0), useCount(0)
{
}

FileRequest::~FileRequest()
{
    if (fileHandle)
        std::fclose(fileHandle);
}

// ---- Life ----

FileManager::FileManager()
    : preloadQueue(kQueueCapacity), writeQueue(kQueueCapacity), currentPreload(nullptr),
      currentWrite(nullptr), writeDone(0), stopRequested(0), cachedBytes(0), reservedPreloads(0),
      cacheBudget(0), maxCachedFileSize(kMaxCachedFileSize), streamWindowSize(kStreamWindowSize),
      maxReservedPreloads(kMaxReservedPreloads)
{
    SetName("FileManagerThread");
    SetPriority(-0.5f);
    SetProcessorHint(1);
}

FileManager::~FileManager()
{
    // The loader thread is told to stop and waited for before anything is torn down, because it
    // works on the same packs, queues and records that are freed below.
    stopRequested.store(1, std::memory_order_release);
    WaitUntilEnded();
    CloseAllPacks(true);
    SetCurrentPreload(nullptr);

    preloadMutex.Lock();
    DropCachedFiles();
    FreeQueuedPreloads();
    rejectedFiles.Clear(true);
    preloadMutex.Unlock();

    writeMutex.Lock();
    FileRequest *write = currentWrite.exchange(nullptr);
    if (write)
        FreeRequest(write);
    FreeQueuedWrites();
    writeMutex.Unlock();

    streamMutex.Lock();
    streamedFiles.Clear(true);
    streamMutex.Unlock();
    // CloseAllPacks has already emptied the list and deleted the packs, so only the array's own
    // storage is left to give back.
    packs.Clear(true);
}

FileRequest *FileManager::NewRequest(const String &path)
{
    FileRequest *request = QEL_NEW(FileRequest, 32);
    if (!request)
        return nullptr;
    request->path.Assign(path);
    // Assign reports no failure, so a path that could not be copied whole shows only in its
    // length. Such a request would name another file, and is dropped.
    if (request->path.GetCharCount() != path.GetCharCount())
    {
        QEL_DELETE(request);
        return nullptr;
    }
    return request;
}

void FileManager::FreeRequest(FileRequest *request)
{
    // Caller-owned records pass through here too: the queues and the cache forget them, but their
    // memory stays with the owner.
    if (!request || request->Has(FileRequest::kCallerOwned))
        return;
    QEL_DELETE(request);
}

// Only changes the pointer; the old record is not freed. Callers that free records pass null
// first, so that the loader thread is no longer inside one when it goes.
void FileManager::SetCurrentPreload(FileRequest *request)
{
    // Waits for a load in progress: the loader thread holds the mutex while it loads.
    currentPreloadMutex.Lock();
    currentPreload.store(request, std::memory_order_release);
    currentPreloadMutex.Unlock();
}

void FileManager::DropCachedFiles()
{
    // The table holds bare pointers, so the records are freed before Clear forgets them. The
    // callers hold preloadMutex.
    for (u32 i = 0; i < cachedFiles.values.count; ++i)
        FreeRequest(cachedFiles.values.items[i]);
    cachedFiles.Clear(true);
    cachedBytes = 0;
}

void FileManager::FreeQueuedPreloads()
{
    for (u32 i = 0; i < preloadQueue.count; ++i)
        FreeRequest(*preloadQueue.Get(i));
    preloadQueue.Clear();
    reservedPreloads = 0;
}

void FileManager::FreeQueuedWrites()
{
    for (u32 i = 0; i < writeQueue.count; ++i)
        FreeRequest(*writeQueue.Get(i));
    writeQueue.Clear();
}

void FileManager::Flush()
{
    SetCurrentPreload(nullptr);
    writeMutex.Lock();
    if (FileRequest *write = currentWrite.exchange(nullptr))
        FreeRequest(write);
    // Reset in the same hold of writeMutex that takes the current write away, so that no value
    // left by the dropped write carries over to the next one.
    writeDone.store(0, std::memory_order_release);
    writeMutex.Unlock();
    ClearStreamedFiles(true);

    preloadMutex.Lock();
    DropCachedFiles();
    FreeQueuedPreloads();
    preloadMutex.Unlock();

    writeMutex.Lock();
    FreeQueuedWrites();
    writeMutex.Unlock();
    reservedPreloads = 0;
    cachedBytes = 0;
}

void FileManager::Reset()
{
    SetCurrentPreload(nullptr);
    preloadMutex.Lock();
    DropCachedFiles();
    FreeQueuedPreloads();
    preloadMutex.Unlock();
}

// ---- Packs ----

void FileManager::AddPack(PakFile *pack)
{
    if (!pack)
        return;
    // A change to the list takes both mutexes, so a reader is protected by holding either one;
    // ReadFromPacks and GetPackCount take packsMutex alone. The order is the same wherever both
    // are taken, which keeps two threads from blocking each other.
    packsMutex.Lock();
    packsLoaderMutex.Lock();
    packs.Add(pack);
    // Both pack locks are let go before SetCurrentPreload, which waits for a load in progress:
    // that load may itself need the pack list to finish.
    packsLoaderMutex.Unlock();
    packsMutex.Unlock();
    // Cached files may now be shadowed by the new pack.
    SetCurrentPreload(nullptr);
    preloadMutex.Lock();
    DropCachedFiles();
    preloadMutex.Unlock();
}

// Only unlists the pack: it is not deleted, and files already cached from it stay in the memory
// cache, unlike in AddPack.
void FileManager::RemovePack(PakFile *pack)
{
    packsMutex.Lock();
    packsLoaderMutex.Lock();
    packs.Remove(pack);
    packsLoaderMutex.Unlock();
    packsMutex.Unlock();
}

void FileManager::RemovePackAt(u32 index)
{
    packsMutex.Lock();
    packsLoaderMutex.Lock();
    packs.RemoveAt(index);
    packsLoaderMutex.Unlock();
    packsMutex.Unlock();
}

void FileManager::CloseAllPacks(bool close)
{
    if (!close)
        return;
    for (;;)
    {
        // The lock covers only the look at the oldest pack, since RemovePack takes the same mutex
        // itself. Each pass unlists the pack it found, so the loop ends when the list is empty.
        packsMutex.Lock();
        PakFile *pack = packs.count ? packs.items[0] : nullptr;
        packsMutex.Unlock();
        if (!pack)
            return;
        // Unlisted here too, so a pack closed through another manager cannot stay behind.
        RemovePack(pack);
        QEL_DELETE(pack);
    }
}

u32 FileManager::GetPackCount()
{
    packsMutex.Lock();
    u32 count = packs.count;
    packsMutex.Unlock();
    return count;
}

// Packs are consulted newest first. A rooted pack is asked only for paths that contain
// its root followed by "/", and is handed what follows the root; the working path stays
// stripped for the packs consulted after it.
static bool NextPackPath(const String &path, String &working, const PakFile *pack)
{
    const String &root = pack->GetRoot();
    if (root.IsEmpty())
        return true;
    // The test uses the original path, not the working one, so a root already stripped for a newer
    // pack does not rule out an older pack with the same root.
    if (!ContainsRootFolder(path, root))
        return false;
    // With two packs rooted at "data", "data/gfx/a.png" becomes "gfx/a.png" for the newer one; for
    // the older one StripRoot finds no "data" left and changes nothing. A pack without a root
    // consulted after them is asked for "gfx/a.png" as well.
    StripRoot(working, root);
    return true;
}

bool FileManager::ReadFromPacks(const String &path, Buffer &out, u32 *size, u32 offset, u32 length,
                                String *resolved)
{
    String working(path);
    bool found = false;
    packsMutex.Lock();
    // Counts down on an unsigned index: the test compares before it decrements, so two packs are
    // visited as 1, then 0, and an empty list not at all.
    for (u32 i = packs.count; i-- > 0 && !found;)
        found = NextPackPath(path, working, packs.items[i]) &&
                packs.items[i]->OpenFile(working, out, size, offset, length);
    packsMutex.Unlock();
    // Written only after the loop, because OpenFromPacks passes the same string as path and
    // resolved, and the loop compares each pack's root with the unchanged path. On failure the
    // caller's path stays as it was.
    if (found && resolved)
        resolved->Assign(working);
    return found;
}

bool FileManager::OpenFromPacks(String &path, File *file, u32 *size, u32, u32 offset, u32 length)
{
    return file && ReadFromPacks(path, *file, size, offset, length, &path);
}

u32 FileManager::GetPackedFileCRC(const String &path)
{
    String working(path);
    u32 crc = 0;
    packsMutex.Lock();
    // A crc of 0 counts as no answer, so the search goes on to older packs until one gives a
    // nonzero value.
    for (u32 i = packs.count; i-- > 0 && !crc;)
        if (NextPackPath(path, working, packs.items[i]))
            crc = packs.items[i]->GetEntryContentCRC(working);
    packsMutex.Unlock();
    return crc;
}

// ---- Streamed files ----

void FileManager::AddStreamedFile(File *file)
{
    if (!file)
        return;
    streamMutex.Lock();
    // The window is reserved under streamMutex and before the file is listed, so the loader thread
    // does not find a listed file without its buffer.
    file->Reserve(streamWindowSize);
    bool listed = false;
    for (u32 i = 0; i < streamedFiles.count && !listed; ++i)
        listed = streamedFiles.items[i] == file;
    if (!listed)
        streamedFiles.Add(file);
    streamMutex.Unlock();
    Start();
}

void FileManager::RemoveStreamedFile(File *file)
{
    // The list does not own its files: removing or clearing entries leaves the File objects to
    // whoever added them.
    streamMutex.Lock();
    streamedFiles.Remove(file);
    streamMutex.Unlock();
}

void FileManager::RemoveStreamedFileAt(u32 index)
{
    streamMutex.Lock();
    streamedFiles.RemoveAt(index);
    streamMutex.Unlock();
}

void FileManager::ClearStreamedFiles(bool freeMemory)
{
    streamMutex.Lock();
    streamedFiles.Clear(freeMemory);
    streamMutex.Unlock();
}

u32 FileManager::GetStreamedFileCount()
{
    // The count is a snapshot: the loader thread drops files it has read whole, so it may be lower
    // by the time the caller uses it.
    streamMutex.Lock();
    u32 count = streamedFiles.count;
    streamMutex.Unlock();
    return count;
}
