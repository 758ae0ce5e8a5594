// FileManager's loader thread: probes and loads preloads, writes, refills streamed files.
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

namespace
{
// Opens root + path for reading when content may reach it (FileContext::ReachContent: inside
// the game's folder once content is confined); a path that does not fit the buffer is not
// tried, nor anything but a regular file, which the thread would wait on
// (FileUtils::OpenStream).
FILE *OpenJoined(FixedString &buffer, const String &root, const String &path)
{
    FilePlace host;
    if (!buffer.Assign(root.GetBuffer()) || !buffer.Append(path.GetBuffer()) ||
        !FileContext::Get().ReachContent(buffer.GetBuffer(), host))
        return nullptr;
    return FileUtils::OpenStream(host, "rb");
}
} // namespace

void FileManager::Run()
{
    while (!stopRequested.load(std::memory_order_acquire))
    {
        ProcessPreloads();
        if (!stopRequested.load(std::memory_order_acquire))
            WritePendingRequest();
        if (!stopRequested.load(std::memory_order_acquire) &&
            !streamedFilesHeld.load(std::memory_order_acquire))
            UpdateStreamedFiles();
        usleep(1000);
    }
}

bool FileManager::BuildPackPath(const PakFile *pack, const char *path, FixedString &out)
{
    const String &root = pack->GetRoot();
    if (root.IsEmpty())
        return out.Assign(path);
    const char *rootText = root.GetBuffer();
    const u32 rootLength = root.GetCharCount();
    const char *first = std::strstr(path, rootText);
    bool rooted = false;
    for (const char *at = first; at && !rooted; at = std::strstr(at + 1, rootText))
        rooted = at[rootLength] == '/';
    if (!rooted)
        return false;
    const char *rest = first + rootLength;
    if (*rest)
        ++rest;
    return out.Assign(rest);
}

bool FileManager::IsWriteQueuedByThread(const String &path)
{
    writeMutex.Lock();
    bool queued = false;
    for (u32 i = 0; i < writeQueue.count && !queued; ++i)
    {
        FileRequest *request = *writeQueue.Get(i);
        queued = request && SamePath(request->path, path);
    }
    FileRequest *current = currentWrite.load(std::memory_order_acquire);
    queued = queued || (current && SamePath(current->path, path));
    writeMutex.Unlock();
    return queued;
}

// ---- Preloads ----

void FileManager::ProcessPreloads()
{
    ProbePreloads();
    LoadCurrentPreload();
}

void FileManager::ProbePreloads()
{
    const FileContext &context = FileContext::Get();
    preloadMutex.Lock();
    for (u32 i = 0; i < preloadQueue.count && !stopRequested.load(std::memory_order_acquire); ++i)
    {
        FileRequest *request = *preloadQueue.Get(i);
        if (!request || request->size.load(std::memory_order_acquire) != 0 ||
            request->Has(FileRequest::kCancelled) || IsWriteQueuedByThread(request->path))
            continue;

        // The host file system first, then the packs.
        FILE *host = nullptr;
        if (context.clientFlag == 0 && !context.extraSearchPath.IsEmpty())
            host = OpenJoined(pathBuffers[0], context.extraSearchPath, request->path);
        if (!host)
            host = OpenJoined(pathBuffers[0], context.dataPath, request->path);
        if (!host)
            host = OpenJoined(pathBuffers[0], String(), request->path);
        if (host)
        {
            const u64 hostSize = StdFile::GetSize(host);
            if (hostSize)
            {
                request->fileHandle = host;
                request->packedSize = 0;
                // Too large to cache either way; the main thread rejects it.
                request->size.store(hostSize < FileRequest::kNotFound ? (u32)hostSize
                                                                      : FileRequest::kNotFound - 1,
                                    std::memory_order_release);
                continue;
            }
            std::fclose(host);
        }

        u32 foundSize = 0;
        packsLoaderMutex.Lock();
        for (u32 p = packs.count; p-- > 0 && !stopRequested.load(std::memory_order_acquire);)
        {
            u32 storedSize = 0, size = 0;
            if (BuildPackPath(packs.items[p], request->path.GetBuffer(), pathBuffers[1]) &&
                packs.items[p]->GetEntrySizes(pathBuffers[1].GetBuffer(), pathBuffers[1].GetCharCount(),
                                              &storedSize, &size) &&
                size)
            {
                request->packedSize = storedSize;
                foundSize = size;
                break;
            }
        }
        packsLoaderMutex.Unlock();
        request->size.store(foundSize ? foundSize : FileRequest::kNotFound, std::memory_order_release);
    }
    preloadMutex.Unlock();
}

bool FileManager::LoadFromPacks(FileRequest *request)
{
    bool loaded = false;
    packsLoaderMutex.Lock();
    for (u32 p = packs.count; p-- > 0 && !loaded && !stopRequested.load(std::memory_order_acquire);)
        loaded = BuildPackPath(packs.items[p], request->path.GetBuffer(), pathBuffers[2]) &&
                 packs.items[p]->ReadEntry(pathBuffers[2], request->packedData, request->data, 0, 0);
    packsLoaderMutex.Unlock();
    return loaded;
}

bool FileManager::LoadFromHost(FileRequest *request)
{
    // Never beyond the reserved size: a file that grew since the probe is not cached.
    Buffer &data = request->data;
    for (;;)
    {
        const u32 room = data.GetCapacity() - data.GetSize();
        const u32 piece = room < kReadPieceSize ? room : kReadPieceSize;
        if (piece == 0)
            break;
        const u32 got = StdFile::ReadAt(readBuffer, 1, piece, request->fileHandle, data.GetSize());
        if (got == 0)
            break;
        data.Append(got, readBuffer);
    }
    return true;
}

void FileManager::LoadCurrentPreload()
{
    if (!currentPreloadMutex.TryLock())
        return;
    FileRequest *request = currentPreload.load(std::memory_order_acquire);
    if (request && !request->Has(FileRequest::kComplete) && request->IsReserved())
    {
        if (request->packedSize)
            LoadFromPacks(request);
        else if (request->fileHandle)
            LoadFromHost(request);
        if (request->fileHandle)
        {
            std::fclose(request->fileHandle);
            request->fileHandle = nullptr;
        }
        // A failed or short read is a failed preload, never served as the whole file.
        if (request->data.GetSize() != request->size.load(std::memory_order_acquire))
            request->Set(FileRequest::kFailed);
        request->Set(FileRequest::kComplete);
    }
    currentPreloadMutex.Unlock();
}

// ---- Writes ----

bool FileManager::WriteToPath(FileRequest *request)
{
    // An append adds to what is there; any other write replaces the file whole, so that a
    // kill or a full disk during it leaves the old file. A content name is reached now, where
    // the bytes go: nothing judged earlier is opened again by a path.
    FilePlace place;
    if (request->Has(FileRequest::kContentName))
        FileContext::Get().ReachContent(request->path.GetBuffer(), place);
    else
        place.SetPath(request->path.GetBuffer());
    return !place.IsEmpty() &&
           (request->append ? request->data.AppendToFile(place) : request->data.SaveFile(place));
}

bool FileManager::WriteToReplacement(FileRequest *request)
{
    // The file its owner began and holds: the bytes follow the ones written before, through
    // the one descriptor, whatever the path names meanwhile.
    FileReplacement &file = *request->replacement;
    if (!file.Write(request->data.GetData(), request->data.GetSize()))
        return false;
    if (!request->Has(FileRequest::kCommit))
        return true;
    if (request->patch.GetSize() &&
        !file.WriteAt(request->patchAt, request->patch.GetData(), request->patch.GetSize()))
        return false;
    return file.Commit();
}

void FileManager::WritePendingRequest()
{
    // A caller-owned record written whole is complete at once and the next ready write follows
    // it, without waiting for a frame: a frame's worth of small files (a download's last bytes
    // and its rename each) would otherwise take a frame each, and keep their files open
    // meanwhile. A failed write, and a record of the file manager's own, wait for the main
    // thread, which logs the failure and frees the record. The mutex is let go between two
    // writes, so the main thread waits for one write at most.
    while (currentWrite.load(std::memory_order_acquire) && !stopRequested.load(std::memory_order_acquire))
    {
        writeMutex.Lock();
        FileRequest *request = currentWrite.load(std::memory_order_acquire);
        if (!request || !request->Has(FileRequest::kReady) || writeDone.load(std::memory_order_acquire))
        {
            writeMutex.Unlock();
            return;
        }
        request->Clear(FileRequest::kReady);
        errno = 0;
        const bool written = request->replacement ? WriteToReplacement(request) : WriteToPath(request);
        request->error = written ? 0 : (errno ? errno : EIO);
        if (!written)
            request->Set(FileRequest::kFailed);
        const bool handedBack = written && request->Has(FileRequest::kCallerOwned);
        if (handedBack)
        {
            currentWrite.store(nullptr, std::memory_order_release);
            // The last look at the record: its owner may fill it again from now on.
            request->Set(FileRequest::kComplete);
            PromoteWriteLocked();
        }
        else
        {
            writeDone.store(1, std::memory_order_release);
        }
        writeMutex.Unlock();
        if (!handedBack)
            return;
    }
}

// ---- Streamed files ----

bool FileManager::RefillFromPack(File *file)
{
    // From the requested path: the resolved one has lost the root names of the packs
    // passed at open.
    const u32 before = file->GetSize();
    if (!ReadFromPacks(file->requestedPath, *file, &file->logicalSize, file->windowOffset,
                       file->GetCapacity() - before, nullptr))
        return false;
    file->windowOffset += file->GetSize() - before;
    return true;
}

bool FileManager::RefillFromHost(File *file, bool endWhenDry)
{
    // The file the open reached, through the descriptor it holds: what its name gives now may
    // be another file (a newer version renamed over it, a link changed).
    const int host = file->hostDescriptor;
    u32 size = 0;
    if (host < 0 || !FileUtils::GetDescriptorSize(host, size))
        return true;
    if (endWhenDry || size > file->logicalSize)
        file->logicalSize = size;
    bool dry = false;
    for (u32 room = file->GetCapacity() - file->GetSize(); room;)
    {
        const ssize_t got =
            pread(host, readBuffer, room < kReadPieceSize ? room : kReadPieceSize, (off_t)file->windowOffset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            dry = true;
            break;
        }
        file->Append((u32)got, readBuffer);
        file->windowOffset += (u32)got;
        room -= (u32)got;
    }
    return !dry;
}

void FileManager::UpdateStreamedFiles()
{
    streamMutex.Lock();
    for (u32 i = 0; i < streamedFiles.count;)
    {
        File *file = streamedFiles.items[i];
        if (!file || !file->IsOpen())
        {
            streamedFiles.RemoveAt(i);
            continue;
        }
        const u8 source = file->GetSourceFlags();
        const bool pack = source & File::kSourcePack;
        const bool host = source & File::kSourceHost;
        const bool hook = source & File::kSourceHook;
        float progress = 0.0f;
        u32 word = 1;
        void *hookUser = nullptr;
        FileOpenHook openHook = File::GetOpenHook(&hookUser);

        if (pack)
        {
            if (file->lock.TryLock())
            {
                if (file->GetCapacity() > file->GetSize() && !RefillFromPack(file))
                    file->sourceFlags &= (u8)~File::kSourceStreamed;
                file->lock.Unlock();
            }
        }
        else if (host && !hook)
        {
            if (file->lock.TryLock())
            {
                if (file->GetCapacity() > file->GetSize() && !RefillFromHost(file, true))
                    file->sourceFlags &= (u8)~File::kSourceStreamed;
                file->lock.Unlock();
            }
        }
        else if (hook && !host)
        {
            if (file->lock.TryLock())
            {
                // The hook fills the file itself: it ends once the hook reports the whole file
                // present and has no byte left to add to a window with room.
                const u32 before = file->GetSize();
                if (file->GetCapacity() > before && openHook &&
                    openHook(file->resolvedPath, file, &progress, &word, &file->logicalSize, hookUser) &&
                    progress == 1.0f && file->GetSize() == before)
                    file->sourceFlags &= (u8)~File::kSourceStreamed;
                file->lock.Unlock();
            }
        }
        else
        {
            // Served by the hook from a host file that is still being filled: read what
            // is there, and end only once the hook reports the whole file present.
            writeMutex.Lock();
            u32 total = 0;
            if (openHook && openHook(file->requestedPath, file, &progress, &word, &total, hookUser) &&
                progress > 0.0f && (file->GetSourceFlags() & File::kSourceHost) && file->lock.TryLock())
            {
                if (total > file->logicalSize)
                    file->logicalSize = total;
                if (file->GetCapacity() > file->GetSize() && !RefillFromHost(file, false) && progress == 1.0f)
                    file->sourceFlags &= (u8)~File::kSourceStreamed;
                file->lock.Unlock();
            }
            writeMutex.Unlock();
        }

        if (StreamedFileHook hook = streamedFileServed.load())
            hook(file);
        if (!(file->GetSourceFlags() & File::kSourceStreamed))
            streamedFiles.RemoveAt(i);
        else
            ++i;
    }
    streamMutex.Unlock();
}
