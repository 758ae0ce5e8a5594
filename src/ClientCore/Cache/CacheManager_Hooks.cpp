// CacheManager: the file layer's open and close hooks, through which a cached file opens
// like any other file.
#include "ClientCore/Cache/CacheManager.h"

#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheEntryTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileManager.h"

namespace
{
// A stream is fed only when the file has this much room, in whole runs; the end of a
// complete one goes into any room, since a hook call that adds nothing to a complete
// stream ends it.
constexpr u32 kMinStreamRoom = 32768;

// Moves up to `room` bytes from the front of `source` to the end of `target`.
u32 MoveFront(Buffer &source, Buffer &target, u32 room)
{
    const u32 count = source.GetSize() < room ? source.GetSize() : room;
    if (count == 0 || !target.Append(count, source.GetData()))
        return 0;
    source.DropFront(count);
    return count;
}

// Under the entry's lock, also the look at its buffers: the data callbacks append to them
// on the main thread while the file manager's thread feeds the stream.
void FeedStream(CacheEntry *entry, File *file)
{
    if (!file)
        return;
    // The window is reserved from the first call on, also before a byte has come: the file
    // manager's thread refills only a file with room.
    const bool reserved = file->Reserve(FileManager::kStreamWindowSize);
    entry->lock.Lock();
    const u32 room = entry->buffers.count && reserved ? file->GetCapacity() - file->GetSize() : 0;
    if (room == 0 || (room <= kMinStreamRoom && !entry->Has(CacheEntry::kComplete)))
    {
        entry->lock.Unlock();
        return;
    }
    // A buffer emptied by an earlier feed goes once bytes wait behind it.
    while (entry->buffers.count > 1 && entry->buffers.items[0] && entry->buffers.items[0]->GetSize() == 0)
    {
        QEL_DELETE(entry->buffers.items[0]);
        entry->buffers.RemoveAt(0);
    }
    Buffer *first = entry->buffers.items[0];
    if (!first || first->GetSize() == 0)
    {
        entry->lock.Unlock();
        return;
    }
    const u32 moved = MoveFront(*first, *file, room);
    if (moved < room && first->GetSize() == 0 && entry->buffers.count > 1 && entry->buffers.items[1])
        MoveFront(*entry->buffers.items[1], *file, room - moved);
    if (first->GetSize() == 0)
    {
        if (entry->Has(CacheEntry::kComplete) && entry->buffers.count > 1)
        {
            entry->buffers.RemoveAt(0);
            QEL_DELETE(first);
        }
        else
        {
            first->SetSize(0);
        }
    }
    entry->lock.Unlock();
}
} // namespace

bool CacheManager::OnFileOpen(String &path, File *file, float *progress, u32 *offset, u32 *size, void *user)
{
    CacheManager *manager = static_cast<CacheManager *>(user);
    if (!manager)
        return false;
    manager->lock.Lock();
    CacheEntry *entry = manager->FindServedEntry(path);
    if (!entry)
    {
        manager->lock.Unlock();
        return false;
    }
    // The main thread alone replaces the table and destroys entries: it goes on with the
    // entry without the lock, so that the file manager's locks its status may take (a pack
    // opened, a file preloaded) are never taken under the cache's, which the file manager's
    // thread takes under its own when it refills a stream. Another thread keeps the lock and
    // only reads the entry's status.
    const bool onMainThread = pthread_equal(pthread_self(), Kernel::GetInstance()->GetMainThreadId()) != 0;
    if (onMainThread)
        manager->lock.Unlock();
    const bool served = manager->ServeFile(entry, path, file, progress, offset, size, onMainThread);
    if (!onMainThread)
        manager->lock.Unlock();
    return served;
}

CacheEntry *CacheManager::FindServedEntry(const String &path)
{
    if (!table || table->GetCount() == 0)
        return nullptr;
    CacheEntry *entry = FindLockedWithoutDataPath(path);
    // A path whose folders precede an entry's name: a/b/Resources/Textures/rock.tga finds
    // Resources/Textures/rock.tga.
    for (const char *tail = path.GetBuffer(); !entry;)
    {
        const char *slash = std::strchr(tail, '/');
        if (!slash)
            return nullptr;
        tail = slash + 1;
        entry = table->Find(String(tail));
    }
    return entry;
}

bool CacheManager::ServeFile(CacheEntry *entry, String &path, File *file, float *progress, u32 *offset,
                             u32 *size, bool onMainThread)
{
    if (entry->Has(CacheEntry::kCancelled) || entry->received == CacheEntry::kFailed)
        return false;
    entry->Clear(CacheEntry::kReaderClosed);
    const f32 status = onMainThread ? entry->GetStatus(true) : entry->PeekStatus();
    const f32 wanted = progress ? *progress : 1.0f;
    if (!entry->Has(CacheEntry::kComplete) && status < wanted)
        return false;
    if (progress)
        *progress = status;
    switch (entry->kind)
    {
    case kCacheEntryStream:
        // A file reads it as it arrives: the download now waits for it rather than for a
        // reader that may never come.
        if (file)
            entry->Set(CacheEntry::kReaderOpen);
        FeedStream(entry, file);
        if (size)
            *size = entry->expected;
        break;
    case kCacheEntryTemporary:
        if (file)
        {
            file->Empty(false);
            entry->lock.Lock();
            for (u32 i = 0; i < entry->buffers.count; ++i)
                if (entry->buffers.items[i])
                    Buffer::AppendBuffer(*file, *entry->buffers.items[i]);
            entry->lock.Unlock();
        }
        if (offset)
            *offset = entry->headerLength;
        if (size)
            *size = entry->expected;
        break;
    default:
        if (offset && *offset == 0)
            return ServeEntryFile(entry, path, file, offset, size);
        if (size)
            *size = entry->expected;
        break;
    }
    return true;
}

bool CacheManager::ServeEntryFile(CacheEntry *entry, String &path, File *file, u32 *offset, u32 *size)
{
    // The file is read through one descriptor, never by its name again: the whole file found
    // at the entry's name, or the file a download still writes (a stream asked for before the
    // end), which keeps its identity once renamed in.
    int descriptor = -1;
    u32 dataOffset = 0;
    u32 dataSize = entry->expected;
    if (entry->Has(CacheEntry::kComplete))
    {
        CacheEntryFile whole;
        int error;
        if (entry->OpenEntryFile(whole, error) != CacheEntryFile::kWhole)
            return false;
        dataOffset = whole.offset;
        dataSize = whole.size;
        descriptor = whole.Release();
    }
    else
    {
        descriptor = entry->DuplicateDownloadFile(dataOffset);
        if (descriptor < 0)
            return false;
    }
    *offset = dataOffset;
    if (size)
        *size = dataSize;
    path = entry->path;
    if (file)
        file->HoldHostDescriptor(descriptor);
    else
        close(descriptor);
    return true;
}

bool CacheManager::OnFileClose(String &path, void *user)
{
    CacheManager *manager = static_cast<CacheManager *>(user);
    if (!manager)
        return false;
    manager->lock.Lock();
    CacheEntry *entry = manager->FindLockedWithoutDataPath(path);
    if (entry)
    {
        entry->Clear(CacheEntry::kReaderOpen);
        entry->Set(CacheEntry::kReaderClosed);
    }
    manager->lock.Unlock();
    return entry != nullptr;
}
