// FileManager: preloads, the memory cache, the per-frame step and background writes.
#include <cstring>

#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Drives files through two pipelines shared with a loader thread: preloads that end in a memory
// cache, and writes that end on disk. A preload is queued under its key, gets its size from the
// loader thread's probe, has memory reserved by the per-frame step, then enters the cache as the
// single current preload, which the loader thread fills and the next step retires. Writes wait in
// their own queue until marked ready, and one at a time becomes current. Per-frame order matters:
// reserving comes before promoting, and a finished preload or write is retired before the next
// takes its place. Cached bytes are counted from reservation, so each path that drops a reserved
// record must subtract them again.
const char *const kSeparator = "========================================";
} // namespace

// Strips at most one root, the extra search path being tried first, so that a file named with or
// without its root gives the same key. With a data path of "data/", both "data/a.txt" and "a.txt"
// give "a.txt".
String FileManager::MakeKey(const String &path)
{
    const FileContext &context = FileContext::Get();
    const String &extraRoot = context.extraSearchPath;
    if (!extraRoot.IsEmpty() && path.BeginsWith(extraRoot))
        return String(path.GetBuffer() + extraRoot.GetCharCount());
    const String &dataPath = context.dataPath;
    if (!dataPath.IsEmpty() && path.BeginsWith(dataPath))
        return String(path.GetBuffer() + dataPath.GetCharCount());
    return path;
}

// Compares the key as it stands, so callers must pass it through MakeKey first.
bool FileManager::IsCurrentPreload(const String &key)
{
    FileRequest *current = currentPreload.load(std::memory_order_acquire);
    return current && SamePath(current->path, key);
}

// ---- Preloads ----

bool FileManager::PreloadFile(const String &path)
{
    Start();
    String key = MakeKey(path);
    if (IsFilePreloaded(key))
    {
        // Read again: the file may have changed since it was cached.
        UnloadFile(key);
        rejectedFiles.Remove(key);
    }
    if (IsPreloadPending(key))
        return true;
    // Looks at the room first to avoid making a record for a full queue; the push in
    // EnqueueRequest still has the final word.
    if (preloadQueue.count >= preloadQueue.capacity)
        return false;
    FileRequest *request = NewRequest(key);
    if (!request)
        return false;
    return EnqueueRequest(preloadQueue, preloadMutex, request);
}

// Takes over the request in both outcomes: it belongs to the queue on true and is already freed on
// false, so the caller must not touch it after a refusal.
bool FileManager::EnqueueRequest(Queue<FileRequest *> &queue, Mutex &mutex, FileRequest *request)
{
    mutex.Lock();
    const bool queued = queue.Push(request);
    mutex.Unlock();
    if (!queued)
        FreeRequest(request);
    return queued;
}

FileRequest *FileManager::FindQueuedPreload(const String &path)
{
    String key = MakeKey(path);
    // Walks from the newest entry to the oldest. With three entries the body sees 2, 1 and 0, and
    // the unsigned index is tested before it is decremented, so it never wraps inside the loop.
    for (u32 i = preloadQueue.count; i-- > 0;)
    {
        FileRequest *request = *preloadQueue.Get(i);
        // Cancelled records stay in the queue until PromotePreloads reaches them, so they must be
        // passed over here.
        if (request && !request->Has(FileRequest::kCancelled) && SamePath(request->path, key))
            return request;
    }
    return nullptr;
}

// Gives only records marked complete. That mark does not mean success: a failed load carries it
// too until it is retired, which is why ReadCachedFile also tests kFailed.
FileRequest *FileManager::GetCachedFile(const String &path)
{
    FileRequest **found = cachedFiles.FindValue(MakeKey(path));
    return found && (*found)->Has(FileRequest::kComplete) ? *found : nullptr;
}

// Pending covers three stages: queued, current, and cached but not yet filled. A current preload
// counts as pending even after its bytes have arrived, until RetireCurrentPreload lets go of it.
bool FileManager::IsPreloadPending(const String &path)
{
    String key = MakeKey(path);
    if (FindQueuedPreload(key) || IsCurrentPreload(key))
        return true;
    FileRequest **cached = cachedFiles.FindValue(key);
    return cached && !(*cached)->Has(FileRequest::kComplete);
}

bool FileManager::IsFilePreloaded(const String &path)
{
    String key = MakeKey(path);
    FileRequest **cached = cachedFiles.FindValue(key);
    // A complete record that is still current has not been through RetireCurrentPreload, which may
    // yet reject it, so it does not count as preloaded.
    return cached && (*cached)->Has(FileRequest::kComplete) && !IsCurrentPreload(key);
}

bool FileManager::IsPreloadRejected(const String &path)
{
    return rejectedFiles.FindValue(MakeKey(path)) != nullptr;
}

// Returns true only when a queued preload was cancelled; for the current one it returns false
// although the loader is detached from it.
bool FileManager::CancelPreload(const String &path)
{
    if (path.IsEmpty())
        return false;
    String key = MakeKey(path);
    if (IsCurrentPreload(key))
    {
        // The record stays cached as it is; only the loader lets go of it.
        SetCurrentPreload(nullptr);
        return false;
    }
    bool cancelled = false;
    preloadMutex.Lock();
    for (u32 i = 0; i < preloadQueue.count && !cancelled; ++i)
    {
        FileRequest *request = *preloadQueue.Get(i);
        if (!request || request->Has(FileRequest::kCancelled) || !SamePath(request->path, key))
            continue;
        // The counter limits how many queued preloads hold memory, so a cancelled one must give
        // its place back or later files would be kept from reserving.
        if (request->IsReserved() && reservedPreloads)
            --reservedPreloads;
        if (!request->Has(FileRequest::kCallerOwned))
        {
            const u32 reserved = request->data.GetCapacity();
            // Gives the reserved bytes back to the budget, stopping at zero because an unsigned
            // subtraction below it would wrap to a huge total.
            cachedBytes = cachedBytes >= reserved ? cachedBytes - reserved : 0;
            request->data.Empty(true);
            request->packedData.Empty(true);
        }
        // The record is only marked: PromotePreloads pops and frees it once it reaches the head of
        // the queue.
        request->Set(FileRequest::kCancelled);
        cancelled = true;
    }
    preloadMutex.Unlock();
    return cancelled;
}

// ---- Memory cache ----

bool FileManager::ReserveCachedFile(const String &path, u32 size, const u8 *bytes, u8 useCount)
{
    if (useCount && cacheBudget == 0)
        return false;
    FileRequest *request = FindQueuedPreload(path);
    if (!request)
        request = GetCachedFile(path);
    return request && ReserveRequest(request, size, bytes, useCount);
}

bool FileManager::ReserveRequest(FileRequest *request, u32 size, const u8 *bytes, u8 useCount)
{
    // An empty or oversized file can never be cached, so it is marked failed, which stops Update
    // from trying it again.
    if (size == 0 || size >= maxCachedFileSize)
    {
        request->Set(FileRequest::kFailed);
        return false;
    }
    // A use count of zero hides this record from the eviction below, which could otherwise free
    // the very record being reserved.
    request->useCount = 0;
    // Evicts until the file fits or nothing more can go. With a budget of 100, 90 cached and 20
    // wanted, dropping a file of 30 leaves 60 and the loop stops. The sum is 64-bit so that it
    // cannot wrap. A budget of zero means no limit: UnloadFile then refuses at once and the loop
    // ends.
    while ((u64)cacheBudget < (u64)size + cachedBytes)
        if (!UnloadFile(String()))
            break;
    // Refuses only when the budget is already used up, so one file may overshoot it: 90 cached
    // plus 20 goes to 110 when nothing can be evicted. kFailed is cleared because this refusal is
    // temporary, and Update tries the record again in a later frame.
    if (cacheBudget && cachedBytes >= cacheBudget)
    {
        request->Clear(FileRequest::kFailed);
        return false;
    }

    // The loader thread may hold the current preload's record: change it under its lock.
    const bool current = currentPreload.load(std::memory_order_acquire) == request;
    if (current)
        currentPreloadMutex.Lock();
    const u32 previous = request->data.GetCapacity();
    request->data.Empty(false);
    bool reserved = request->data.SetCapacity(size);
    if (reserved)
    {
        // Swaps the record's old share for the new one: with 100 cached, a previous capacity of 40
        // and a new size of 60, the total becomes 120.
        cachedBytes = (cachedBytes >= previous ? cachedBytes - previous : 0) + size;
        if (bytes)
        {
            request->data.Append(size, bytes);
            request->Set(FileRequest::kComplete);
        }
        else
        {
            // Without bytes the record must not look finished, since LoadCurrentPreload fills only
            // records that lack kComplete.
            request->Clear(FileRequest::kComplete);
        }
        request->useCount = useCount;
        request->Clear(FileRequest::kFailed);
    }
    if (current)
        currentPreloadMutex.Unlock();
    return reserved;
}

// Replaces the content of a file that is already cached. If that cannot be done, null bytes
// included, the file is unloaded so that the old content is not served afterwards.
bool FileManager::SetCachedFileContent(const String &path, u32 size, const u8 *bytes, u8 useCount)
{
    FileRequest *request = GetCachedFile(path);
    if (request && bytes && ReserveRequest(request, size, bytes, useCount))
        return true;
    UnloadFile(path);
    return false;
}

// A length of zero means up to the end, and an offset at or past the end succeeds with an empty
// buffer.
bool FileManager::ReadCachedFile(const String &path, Buffer &out, u32 offset, u32 length)
{
    FileRequest *request = GetCachedFile(path);
    if (!request || request->Has(FileRequest::kFailed))
        return false;
    out.Empty(false);
    const u32 size = request->data.GetSize();
    if (offset < size)
    {
        // Compares the length with what is left instead of adding it to the offset, which could
        // overflow. For a size of 10, an offset of 6 and a length of 8, the count is 4.
        const u32 count = length ? (length < size - offset ? length : size - offset) : size - offset;
        if (!out.Append(count, request->data.GetData() + offset))
            return false;
    }
    if (cacheBudget)
    {
        // Stops at 255: wrapping to zero would make a much-read file look unread, and unread files
        // are never evicted.
        if (request->useCount < 255)
            ++request->useCount;
    }
    else
    {
        // Without a budget a preloaded file is served once.
        String key(request->path);
        UnloadFile(key);
    }
    return true;
}

// An empty path asks for an eviction, any other names the file to drop. False means that nothing
// was removed, and it ends the eviction loop in ReserveRequest.
bool FileManager::UnloadFile(const String &path)
{
    if (path.IsEmpty())
    {
        // Evicts the least used file: the first read once, else the last of the fewest reads.
        if (cacheBudget == 0 || cachedFiles.values.count == 0)
            return false;
        FileRequest *victim = nullptr;
        for (u32 i = 0; i < cachedFiles.values.count; ++i)
        {
            FileRequest *request = cachedFiles.values.items[i];
            // Passes over files still loading, records owned by a caller, and files not yet read,
            // so a preload is not thrown away before its first use.
            if (!request->Has(FileRequest::kComplete) || request->Has(FileRequest::kCallerOwned) ||
                request->useCount == 0)
                continue;
            if (request->useCount == 1)
            {
                victim = request;
                break;
            }
            // The equal case lets a later file win a tie: counts of 3, 2 and 2 pick the third
            // file, while 3, 1 and 2 stop at the second.
            if (!victim || request->useCount <= victim->useCount)
                victim = request;
        }
        if (!victim)
            return false;
        String key(victim->path);
        return UnloadFile(key);
    }

    String key = MakeKey(path);
    // The loader thread reaches the record through currentPreload, so it must stop being current
    // before it is freed below.
    if (IsCurrentPreload(key))
        SetCurrentPreload(nullptr);
    u32 index;
    if (!cachedFiles.Find(key, index))
        return false;
    FileRequest *request = cachedFiles.values.items[index];
    cachedFiles.RemoveAt(index);
    // A caller-owned record merely leaves the table; it is not freed here and the byte total is
    // left alone.
    if (!request->Has(FileRequest::kCallerOwned))
    {
        const u32 reserved = request->data.GetCapacity();
        cachedBytes = cachedBytes >= reserved ? cachedBytes - reserved : 0;
        FreeRequest(request);
    }
    return true;
}

// ---- The per-frame step ----

void FileManager::Update()
{
    // 1. Reserve memory for probed preloads, at most eight ahead of the current one. The
    // head is always considered: when it is probed last (a write of its file held it
    // back) eight reservations behind it must not keep it from ever becoming current.
    if (preloadQueue.count)
    {
        preloadMutex.Lock();
        for (u32 i = 0; i < preloadQueue.count && (i == 0 || reservedPreloads < maxReservedPreloads); ++i)
        {
            FileRequest *request = *preloadQueue.Get(i);
            if (!request || !request->IsProbed() || request->IsReserved() ||
                request->Has(FileRequest::kCancelled | FileRequest::kFailed))
                continue;
            // The acquire pairs with the release store in ProbePreloads, so the packed size
            // written before it is visible once the size is.
            const u32 size = request->size.load(std::memory_order_acquire);
            // A file found nowhere is only marked here; PromotePreloads moves it to the rejected
            // list when its turn comes.
            if (size == FileRequest::kNotFound)
            {
                request->Set(FileRequest::kFailed);
                continue;
            }
            // The use count of zero keeps the new file from being evicted until it has been read
            // once.
            if (ReserveRequest(request, size, nullptr, 0))
            {
                // Room for the packed bytes comes on top of the budget: only the unpacked size is
                // counted in cachedBytes.
                if (request->packedSize)
                    request->packedData.SetCapacity(request->packedSize);
                ++reservedPreloads;
            }
            else if (!request->Has(FileRequest::kFailed) && size >= maxCachedFileSize)
            {
                request->Set(FileRequest::kFailed);
            }
        }
        preloadMutex.Unlock();
    }

    // Retiring first empties the current slot, so the next preload can take it in the same frame.
    RetireCurrentPreload();
    PromotePreloads();
    RetireCurrentWrite();
}

void FileManager::RetireCurrentPreload()
{
    FileRequest *current = currentPreload.load(std::memory_order_acquire);
    if (!current || !current->Has(FileRequest::kComplete))
        return;
    // The loader thread sets kComplete while holding this mutex, so taking it waits until that
    // thread has finished with the record.
    currentPreloadMutex.Lock();
    // The packed bytes served only for unpacking, so their memory is released while the unpacked
    // data stays cached.
    current->packedData.Empty(true);
    currentPreload.store(nullptr, std::memory_order_release);
    currentPreloadMutex.Unlock();
    if (!current->Has(FileRequest::kFailed))
        return;
    // A load that did not bring the whole file is a rejected preload, never a short file.
    String key(current->path);
    // The key is a separate String because it is needed again below, after the record may have
    // been freed.
    UnloadFile(key);
    if (!rejectedFiles.FindValue(key))
        rejectedFiles.Add(key, 1);
}

// Clears cancelled and failed records off the head, then promotes at most one preload, and only
// when none is current.
void FileManager::PromotePreloads()
{
    if (currentPreload.load(std::memory_order_acquire) || preloadQueue.count == 0)
        return;
    preloadMutex.Lock();
    while (FileRequest **slot = preloadQueue.Front())
    {
        FileRequest *request = *slot;
        if (!request || request->Has(FileRequest::kCancelled))
        {
            preloadQueue.PopFront();
            FreeRequest(request);
            continue;
        }
        if (request->Has(FileRequest::kFailed))
        {
            if (!rejectedFiles.FindValue(request->path))
                rejectedFiles.Add(request->path, 1);
            preloadQueue.PopFront();
            FreeRequest(request);
            continue;
        }
        // Stops at the first record that is not ready instead of looking past it, which keeps
        // loads in the order they were queued.
        if (!request->IsProbed() || !request->IsReserved())
            break;
        // In the cache from the moment it becomes current; an older record of the same
        // key (a cancelled current one) makes room for it.
        u32 index;
        if (cachedFiles.Find(request->path, index))
        {
            String key(request->path);
            UnloadFile(key);
        }
        preloadQueue.PopFront();
        // The counter covers queued records only, so a promoted one frees a place for the next
        // reservation.
        if (reservedPreloads)
            --reservedPreloads;
        if (!cachedFiles.Add(request->path, request))
        {
            if (!rejectedFiles.FindValue(request->path))
                rejectedFiles.Add(request->path, 1);
            // The memory was counted when it was reserved, so a record that cannot enter the table
            // must give it back before it is freed.
            const u32 reserved = request->data.GetCapacity();
            cachedBytes = cachedBytes >= reserved ? cachedBytes - reserved : 0;
            FreeRequest(request);
            continue;
        }
        // Comes last, since from here on the loader thread may start filling the record.
        SetCurrentPreload(request);
        break;
    }
    preloadMutex.Unlock();
}

void FileManager::DumpPreloads()
{
    auto line = [](const FileRequest *request)
    {
        // The size shown includes packed data, so the lines can add up to more than cachedBytes.
        Log::MessageF(kLogNone, "%s\t\t\tAlloc size : %d", request->path.GetBuffer(),
                      (int)(request->data.GetCapacity() + request->packedData.GetCapacity()));
    };
    auto title = [](const char *text)
    {
        Log::Message(kLogNone, kSeparator);
        Log::Message(kLogNone, text);
        Log::Message(kLogNone, kSeparator);
    };
    title("Waiting for Preload :");
    preloadMutex.Lock();
    for (u32 i = 0; i < preloadQueue.count; ++i)
        if (FileRequest *request = *preloadQueue.Get(i))
            line(request);
    preloadMutex.Unlock();
    if (currentPreload.load(std::memory_order_acquire))
    {
        currentPreloadMutex.Lock();
        // Asked again under the mutex, because the record seen by the first test may have been let
        // go before the lock was taken.
        if (FileRequest *current = currentPreload.load(std::memory_order_acquire))
        {
            title("Current :");
            line(current);
        }
        currentPreloadMutex.Unlock();
    }
    title("Preloaded file :");
    for (u32 i = 0; i < cachedFiles.values.count; ++i)
        line(cachedFiles.values.items[i]);
    title("Rejected file :");
    for (u32 i = 0; i < rejectedFiles.keys.count; ++i)
        Log::MessageF(kLogNone, "%s", rejectedFiles.keys.items[i].GetBuffer());
}

// ---- Background writes ----

void FileManager::RetireCurrentWrite()
{
    FileRequest *current = currentWrite.load(std::memory_order_acquire);
    // A write is still waiting or under way, so there is nothing to retire and no room to promote
    // another.
    if (current && !writeDone.load(std::memory_order_acquire))
        return;
    // The loader thread sets this for failed writes and for the manager's own records; a
    // caller-owned record written whole was already handed back there.
    if (writeDone.load(std::memory_order_acquire))
    {
        writeMutex.Lock();
        current = currentWrite.exchange(nullptr);
        if (current)
        {
            const bool failed = current->Has(FileRequest::kFailed);
            if (failed)
                Log::WarningF(kLogLoadSave, "Could not write file '%s'", current->path.GetBuffer());
            if (current->Has(FileRequest::kCallerOwned))
            {
                // The owner sees kComplete when the bytes are on disk, kFailed when not.
                current->Clear(FileRequest::kReady);
                if (!failed)
                    current->Set(FileRequest::kComplete);
            }
            else
            {
                FreeRequest(current);
            }
        }
        // WritePendingRequest refuses to start while this is set, so it must be cleared before the
        // next write is promoted.
        writeDone.store(0, std::memory_order_release);
        writeMutex.Unlock();
    }
    PromoteWrite();
}

void FileManager::PromoteWrite()
{
    // The loader thread promotes too, once it has written a caller-owned record: whether a
    // write is current is asked again under the mutex.
    if (currentWrite.load(std::memory_order_acquire))
        return;
    writeMutex.Lock();
    PromoteWriteLocked();
    writeMutex.Unlock();
}

// The caller must hold writeMutex, since both the main thread and the loader thread come here.
void FileManager::PromoteWriteLocked()
{
    if (currentWrite.load(std::memory_order_acquire) || writeQueue.count == 0)
        return;
    // Writes taken or cancelled in the middle leave a null slot instead of shifting the queue;
    // such slots are removed once they reach the head.
    while (writeQueue.count && !*writeQueue.Front())
        writeQueue.PopFront();
    // The first ready write goes, unless an earlier write of the same file is still being
    // filled: one owner that never finishes its data holds back its own file only.
    for (u32 i = 0; i < writeQueue.count; ++i)
    {
        FileRequest **slot = writeQueue.Get(i);
        FileRequest *request = *slot;
        if (!request || !request->Has(FileRequest::kReady))
            continue;
        bool heldBack = false;
        for (u32 j = 0; j < i && !heldBack; ++j)
        {
            FileRequest *earlier = *writeQueue.Get(j);
            // Take an unfinished write of A, a ready write of A and a ready write of B: the second
            // is held back by the first, B goes, and the order of the two A writes is kept.
            heldBack = earlier && SamePath(earlier->path, request->path);
        }
        if (heldBack)
            continue;
        *slot = nullptr;
        currentWrite.store(request, std::memory_order_release);
        break;
    }
    while (writeQueue.count && !*writeQueue.Front())
        writeQueue.PopFront();
}

// Queues a record that stays the caller's property: it is not freed on refusal, and the caller
// follows it through kComplete and kFailed.
bool FileManager::QueueRequest(FileRequest *request)
{
    Start();
    if (!request)
        return false;
    // The queue is looked at under the mutex: the loader thread takes writes from it.
    writeMutex.Lock();
    // Room is checked before the flags change, so a refused record keeps the state it had.
    const bool room = writeQueue.count < writeQueue.capacity;
    if (room)
    {
        request->Set(FileRequest::kCallerOwned | FileRequest::kReady);
        request->Clear(FileRequest::kComplete | FileRequest::kFailed);
    }
    const bool queued = room && writeQueue.Push(request);
    writeMutex.Unlock();
    return queued;
}

// Queues a record without data. It lacks kReady, so it is not promoted until it has been marked
// ready.
bool FileManager::AddWriteRequest(const String &path)
{
    Start();
    if (IsWriteQueued(path))
        return true;
    // A full queue refuses the record (EnqueueRequest frees it).
    FileRequest *request = NewRequest(path);
    if (!request)
        return false;
    return EnqueueRequest(writeQueue, writeMutex, request);
}

bool FileManager::AddWriteRequestWithData(const String &path, const Buffer &bytes)
{
    // Always queued, behind any earlier write of the same file: its bytes are complete
    // and must not be dropped.
    Start();
    FileRequest *request = NewRequest(path);
    if (!request)
        return false;
    if (!request->data.Assign(bytes))
    {
        FreeRequest(request);
        return false;
    }
    // Set before queueing, because the record may be picked up as soon as it is in the queue.
    request->Set(FileRequest::kReady);
    return EnqueueRequest(writeQueue, writeMutex, request);
}

// Searches from the newest entry and returns the last queued write of the path. The current write
// has left the queue and is not found here.
FileRequest *FileManager::FindWriteRequest(const String &path)
{
    FileRequest *found = nullptr;
    writeMutex.Lock();
    for (u32 i = writeQueue.count; i-- > 0 && !found;)
    {
        FileRequest *request = *writeQueue.Get(i);
        if (request && SamePath(request->path, path))
            found = request;
    }
    writeMutex.Unlock();
    return found;
}

// Leaves out the current write, but includes emptied slots that have not reached the head yet.
u32 FileManager::GetWriteQueueCount() const
{
    writeMutex.Lock();
    const u32 count = writeQueue.count;
    writeMutex.Unlock();
    return count;
}

bool FileManager::IsWriteQueued(const String &path)
{
    if (FindWriteRequest(path))
        return true;
    FileRequest *current = currentWrite.load(std::memory_order_acquire);
    return current && SamePath(current->path, path);
}

bool FileManager::IsWriteQueued(const FileRequest *request)
{
    if (!request)
        return false;
    // Current write and queue are checked under one lock, so a record moving from one to the other
    // cannot be missed in between.
    writeMutex.Lock();
    bool queued = currentWrite.load(std::memory_order_acquire) == request;
    for (u32 i = 0; i < writeQueue.count && !queued; ++i)
        queued = *writeQueue.Get(i) == request;
    writeMutex.Unlock();
    return queued;
}

// Matches the record itself, not its path, and does not free it. Once this returns, neither the
// queue nor the current slot points to it.
bool FileManager::CancelWrite(const FileRequest *request)
{
    if (!request)
        return false;
    // A write under way holds the mutex: the cancel waits for it.
    bool dropped = false;
    writeMutex.Lock();
    if (currentWrite.load(std::memory_order_acquire) == request)
    {
        currentWrite.store(nullptr, std::memory_order_release);
        // The done mark belonged to the dropped write; left set, it would make the next one look
        // finished before it began.
        writeDone.store(0, std::memory_order_release);
        dropped = true;
    }
    for (u32 i = 0; i < writeQueue.count; ++i)
    {
        FileRequest **slot = writeQueue.Get(i);
        if (*slot == request)
        {
            *slot = nullptr;
            dropped = true;
        }
    }
    writeMutex.Unlock();
    return dropped;
}

// Matches by path and frees what it drops: the current write and the first queued one. Later
// queued writes of the same path remain.
bool FileManager::CancelWrite(const String &path)
{
    bool dropped = false;
    writeMutex.Lock();
    FileRequest *current = currentWrite.load(std::memory_order_acquire);
    if (current && SamePath(current->path, path))
    {
        currentWrite.store(nullptr, std::memory_order_release);
        FreeRequest(current);
        dropped = true;
    }
    for (u32 i = 0; i < writeQueue.count; ++i)
    {
        FileRequest **slot = writeQueue.Get(i);
        if (*slot && SamePath((*slot)->path, path))
        {
            FreeRequest(*slot);
            *slot = nullptr;
            dropped = true;
            break;
        }
    }
    writeMutex.Unlock();
    return dropped;
}
