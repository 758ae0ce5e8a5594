// FileManager: open packs, the memory cache of preloaded files, streamed files and
// background writes, served by its own loader thread.
#pragma once

#include <atomic>
#include <cstdio>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FixedString.h"
#include "EngineCore/LowLevel/Core/HashTable.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Queue.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Thread.h"

class File;
class FileReplacement;
class PakFile;

// One preload or one background write. The file manager allocates its own records (all
// fields zero); the cache manager embeds records of its own and marks them caller-owned.
// `flags` and `size` are read by the other thread without a lock, hence atomic.
struct FileRequest
{
    enum Flags : u32
    {
        kFailed = 1,      // preload: cannot be served; write: the bytes did not reach the disk
        kComplete = 2,    // preload fully loaded; write written
        kCallerOwned = 4, // the file manager never frees the record
        kReady = 8,       // a write's data is complete and may be written
        kCancelled = 16,  // a queued preload was cancelled
        // write: the path is a name content gives, reached at the write as content reaches it
        // (FileContext::ReachContent: inside the game's folder once content is confined);
        // without it the path is taken as it is
        kContentName = 32,
        // write: once the data is written, the patch goes at patchAt and the replacement is
        // committed (renamed over its target)
        kCommit = 64,
    };
    // `size` of a preload found nowhere.
    static constexpr u32 kNotFound = 0xFFFFFFFF;

    String path;
    std::atomic<u32> flags;
    Buffer data;
    Buffer packedData;
    u32 append;
    // write: when set, the data goes to the end of this file being written (its owner's, who
    // keeps it until the request is idle), never to the path, which stays the queue's key.
    FileReplacement *replacement;
    // write with kCommit: bytes written over the replacement's, at patchAt.
    Buffer patch;
    u32 patchAt;
    // write: the errno of a write that failed.
    int error;
    FILE *fileHandle;
    std::atomic<u32> size;
    u32 packedSize;
    u32 useCount;

    FileRequest();
    ~FileRequest();
    FileRequest(const FileRequest &) = delete;
    FileRequest &operator=(const FileRequest &) = delete;

    bool Has(u32 bits) const { return (flags.load(std::memory_order_acquire) & bits) != 0; }
    void Set(u32 bits) { flags.fetch_or(bits, std::memory_order_acq_rel); }
    void Clear(u32 bits) { flags.fetch_and(~bits, std::memory_order_acq_rel); }
    // Probed once the loader thread has set a size (kNotFound included).
    bool IsProbed() const { return size.load(std::memory_order_acquire) != 0; }
    // Reserved once the data block has exactly the probed size.
    bool IsReserved() const
    {
        const u32 probed = size.load(std::memory_order_acquire);
        return probed != 0 && probed != kNotFound && data.GetCapacity() == probed;
    }
};

// All operations run on the main thread; the loader thread (Run) works on the same queues
// and records under the mutexes below. Lock order: packsMutex, packsLoaderMutex,
// packDataMutex; preloadMutex before currentPreloadMutex, packsLoaderMutex and
// writeMutex; streamMutex before writeMutex before a file's own mutex before packsMutex.
class FileManager final : public Thread
{
  public:
    static constexpr u32 kQueueCapacity = 128;
    static constexpr u32 kMaxCachedFileSize = 1048576;
    static constexpr u32 kStreamWindowSize = 524288;
    static constexpr u32 kMaxReservedPreloads = 8;
    // The unit of every host read of the loader thread.
    static constexpr u32 kReadPieceSize = 262144;

    FileManager();
    ~FileManager() override;
    FileManager(const FileManager &) = delete;
    FileManager &operator=(const FileManager &) = delete;

    // ---- Packs ----
    // Appends an open pack (consulted before the ones added earlier); empties the memory
    // cache, whose files may now come from the new pack.
    void AddPack(PakFile *pack);
    void RemovePack(PakFile *pack);
    void RemovePackAt(u32 index);
    // With close set, destroys and frees every pack.
    void CloseAllPacks(bool close);
    u32 GetPackCount();
    // Opens the file from the newest pack that has it; on success `path` becomes the path
    // the pack was asked for (without the root names of the packs passed).
    bool OpenFromPacks(String &path, File *file, u32 *size, u32 ignored, u32 offset, u32 length);
    // The crc a pack records as naming the file's contents; 0 when none does.
    u32 GetPackedFileCRC(const String &path);
    // Taken by the pack reader around every read of pack data.
    Mutex &GetPackDataMutex() { return packDataMutex; }

    // ---- Streamed files ----
    void AddStreamedFile(File *file);
    void RemoveStreamedFile(File *file);
    void RemoveStreamedFileAt(u32 index);
    void ClearStreamedFiles(bool freeMemory);
    u32 GetStreamedFileCount();
    u32 GetStreamWindowSize() const { return streamWindowSize; }
    // Tests: while held, the loader thread leaves streamed files as they are, so a test sees
    // a file that is still arriving however fast the machine reads.
    void HoldStreamedFiles(bool hold) { streamedFilesHeld.store(hold ? 1 : 0, std::memory_order_release); }
    // Tests: the loader thread calls this with each streamed file it has just served, before
    // it looks at the file's flags again to drop a file read whole.
    typedef void (*StreamedFileHook)(File *file);
    void SetStreamedFileServedHook(StreamedFileHook hook) { streamedFileServed.store(hook); }

    // Forgets every request, cached file and streamed file; packs and rejected keys stay.
    void Flush();
    // A game restart: drops the preloads, queued and finished, and the files held in memory
    // (caller-owned records are only let go); writes, streamed files, packs and rejected
    // keys stay.
    void Reset();

    // ---- Preloads and the memory cache ----
    bool PreloadFile(const String &path);
    bool CancelPreload(const String &path);
    bool IsPreloadPending(const String &path);
    bool IsFilePreloaded(const String &path);
    bool IsPreloadRejected(const String &path);
    FileRequest *FindQueuedPreload(const String &path);
    FileRequest *GetCachedFile(const String &path);
    bool ReserveCachedFile(const String &path, u32 size, const u8 *bytes, u8 useCount);
    bool ReadCachedFile(const String &path, Buffer &out, u32 offset, u32 length);
    // New contents of a file the memory cache may hold: a copy held there takes them (the
    // use count as ReserveCachedFile sets it), and one that cannot, or that is still being
    // read from the old file, is dropped rather than kept stale. Nothing otherwise. True
    // when the memory cache now holds the new contents.
    bool SetCachedFileContent(const String &path, u32 size, const u8 *bytes, u8 useCount);
    // An empty path evicts one file (only with a nonzero cache budget).
    bool UnloadFile(const String &path);
    // The per-frame step: reserves memory for probed preloads, retires and promotes the
    // current preload, retires and promotes the current write.
    void Update();
    void DumpPreloads();
    // 0 (the default) keeps every cached file until it is read once.
    void SetCacheBudget(u32 bytes) { cacheBudget = bytes; }
    u32 GetCacheBudget() const { return cacheBudget; }
    u32 GetCachedBytes() const { return cachedBytes; }
    u32 GetReservedPreloadCount() const { return reservedPreloads; }
    u32 GetPreloadQueueCount() const { return preloadQueue.count; }

    // ---- Background writes ----
    // Queues a caller-owned record whose data is ready; false when the queue is full. The
    // loader thread sets kComplete once it is written whole (or kFailed, taken by Update).
    bool QueueRequest(FileRequest *request);
    // Queues a write whose data the caller fills later (then sets kReady); false when it
    // cannot be allocated or queued, true without queuing when the path is already queued.
    bool AddWriteRequest(const String &path);
    bool AddWriteRequestWithData(const String &path, const Buffer &bytes);
    FileRequest *FindWriteRequest(const String &path);
    bool IsWriteQueued(const String &path);
    bool CancelWrite(const String &path);
    // The same for one caller-owned record: another owner's writes of the same path stay.
    bool IsWriteQueued(const FileRequest *request);
    bool CancelWrite(const FileRequest *request);
    u32 GetWriteQueueCount() const;

    // Key of a path in the memory cache: without the alternative root or data path prefix.
    static String MakeKey(const String &path);

  protected:
    void Run() override;

  private:
    // Loader thread.
    void ProcessPreloads();
    void ProbePreloads();
    void LoadCurrentPreload();
    bool LoadFromPacks(FileRequest *request);
    bool LoadFromHost(FileRequest *request);
    void WritePendingRequest();
    bool WriteToPath(FileRequest *request);
    bool WriteToReplacement(FileRequest *request);
    void UpdateStreamedFiles();
    bool RefillFromPack(File *file);
    bool RefillFromHost(File *file, bool endWhenDry);
    bool ReadFromPacks(const String &path, Buffer &out, u32 *size, u32 offset, u32 length, String *resolved);
    bool BuildPackPath(const PakFile *pack, const char *path, FixedString &out);
    bool IsWriteQueuedByThread(const String &path);

    // Paths and keys compare exactly: stored length, then bytes.
    static bool SamePath(const String &a, const String &b)
    {
        return HashTableKey<String>::Compare(a, b) == 0;
    }

    // Main thread.
    void FreeRequest(FileRequest *request);
    void SetCurrentPreload(FileRequest *request);
    bool IsCurrentPreload(const String &key);
    void DropCachedFiles();
    void FreeQueuedPreloads();
    void FreeQueuedWrites();
    bool ReserveRequest(FileRequest *request, u32 size, const u8 *bytes, u8 useCount);
    void RetireCurrentPreload();
    void PromotePreloads();
    void RetireCurrentWrite();
    void PromoteWrite();
    // PromoteWrite under writeMutex, which the caller holds (the main thread or the loader).
    void PromoteWriteLocked();
    FileRequest *NewRequest(const String &path);
    // Pushes a request the file manager allocated under the queue's mutex; one that does
    // not fit is freed and the answer is false.
    bool EnqueueRequest(Queue<FileRequest *> &queue, Mutex &mutex, FileRequest *request);

    SortedHashTable<String, FileRequest *> cachedFiles;
    Queue<FileRequest *> preloadQueue;
    Queue<FileRequest *> writeQueue;
    Array<File *> streamedFiles;
    SortedHashTable<String, u8> rejectedFiles;
    Array<PakFile *> packs;
    Mutex packsMutex;
    Mutex packsLoaderMutex;
    Mutex packDataMutex;
    Mutex preloadMutex;
    Mutex currentPreloadMutex;
    mutable Mutex writeMutex;
    Mutex streamMutex;
    std::atomic<FileRequest *> currentPreload;
    std::atomic<FileRequest *> currentWrite;
    std::atomic<u8> writeDone;
    std::atomic<u8> stopRequested;
    std::atomic<u8> streamedFilesHeld{0};
    std::atomic<StreamedFileHook> streamedFileServed{nullptr};
    u32 cachedBytes;
    u32 reservedPreloads;
    u32 cacheBudget;
    u32 maxCachedFileSize;
    u32 streamWindowSize;
    u32 maxReservedPreloads;

    // The loader thread's own work areas.
    u8 readBuffer[kReadPieceSize];
    FixedString pathBuffers[3];
};
