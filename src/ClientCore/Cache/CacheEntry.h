// CacheEntry: one file the download cache knows, its state and its entry file on disk.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;
class FilePlace;
struct FileRequest;

enum CacheEntryKind : u16
{
    kCacheEntryFile = 0,
    kCacheEntryPack = 1,
    kCacheEntryTemporary = 2,
    kCacheEntryStream = 3,
    kCacheEntryExtraPack = 4,
};

// The entry file name of an entry name: the 64 lowercase hexadecimal digits of the SHA-256 of
// its bytes, so that no name can be chosen to land on another entry's file.
String GetCacheEntryFileName(const String &name);
// The 17-character name older players gave entry files: "%.8x%.8x1" with the CRC-32 of the
// first half of the name and of the rest (a one-character name hashes into the first). Only
// the oldest layout of saved environments is still found by it.
String GetLegacyCacheEntryFileName(const String &name);

// Entry files. A downloaded entry ("QMC2"): magic, u32 day of the year it was written,
// u16 header length H, then the name, Last-Modified, ETag and Content-Length texts, each
// as a length byte and its bytes, and '\n' at H - 1; the data follows. A stored entry
// ("SEC2"): the magic, then the data. All integers little-endian.
//
// The manager, the transfer callbacks and the status queries run on the main thread; the
// file-open hook may read an entry from the thread that opens a file, and from the file
// manager's thread as it refills a stream the hook serves, and takes `lock` around every
// change of `buffers`. The bits, `received` and `expected` are atomic, so that both threads
// may change and read them: a value read a moment before it changes is harmless, as each
// reader asks again on its next frame or refill, and no change is ever lost.
class CacheEntry
{
  public:
    enum Flags : u32
    {
        kOpened = 0x001,       // pack opened and added to the file manager, or file preloaded
        kPreloading = 0x002,   // a preload of the entry file was asked for
        kWritePending = 0x004, // a write of the entry file is queued in the file manager
        kReaderClosed = 0x008, // the file reading a stream was closed
        kPaused = 0x010,
        kCancelled = 0x020, // removed or emptied: its transfer stops
        kTransferEnded = 0x040,
        kSendComplete = 0x080,
        kComplete = 0x100,       // downloaded, found on disk, stored, or a local file
        kHeaderCompared = 0x200, // the response header was compared for this transfer
        kHeaderStale = 0x400,    // the header must be written before data is appended
        kLocalFile = 0x800,      // a plain local file, read in place
        kReaderOpen = 0x1000,    // a file reads the stream: the open hook served it, not yet closed
    };
    // Values of `received` (and `sent`): nothing yet or not present, and failed.
    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr u32 kFailed = 0xFFFFFFFEu;
    static constexpr u32 kMaxHeaderLength = 254;
    // Bytes read to recognise an entry file's header.
    static constexpr u32 kHeaderProbeSize = 255;
    static constexpr u32 kStoredHeaderLength = 4;
    // Received bytes go to the writer once the buffer holds more than this, and at the end.
    static constexpr u32 kWriteThreshold = 262144;

    CacheEntry();
    ~CacheEntry();
    CacheEntry(const CacheEntry &) = delete;
    CacheEntry &operator=(const CacheEntry &) = delete;

    bool Has(u32 bits) const { return (flags.load(std::memory_order_acquire) & bits) != 0; }
    void Set(u32 bits) { flags.fetch_or(bits, std::memory_order_acq_rel); }
    void Clear(u32 bits) { flags.fetch_and(~bits, std::memory_order_acq_rel); }
    // Header fields and data bytes belong to the entry file only for these kinds.
    bool IsOnDisk() const;

    void SetProgress(u32 receivedBytes, u32 expectedBytes, bool transferEnded);
    void SetSendProgress(u32 sentBytes, bool complete);
    // 1.0 complete (opened when `open`), under way as received / expected up to 0.99, -1.0
    // not present or cancelled, -2.0 failed or not openable.
    f32 GetStatus(bool open);
    f32 GetSendStatus() const;

    // Builds the "QMC2" header for `day` and, with `queue`, hands it with the first buffered
    // bytes (or the data already in the file) to the file manager to replace the file,
    // through the entry's own write request once it is idle: a failure of that write is
    // the entry's, as any other of its writes.
    bool SaveCacheHeader(u32 day, bool queue);
    // The length of the "QMC2" header SaveCacheHeader writes for the entry's texts now.
    u32 GetHeaderLengthToWrite() const;
    // Reads and checks the entry file's "QMC2" header into the entry; false too for a header
    // written for another entry (its stored name is not this entry's).
    bool LoadCacheHeader();
    // Whether the entry file holds a well-formed "QMC2" header, whatever entry it was written
    // for; the entry's fields are left as they are.
    bool HasDownloadedHeader() const;
    // True when the entry file is a "SEC2" file (the header length becomes 4).
    bool IsStoredEntry();
    // Compares the stored Last-Modified, ETag and Content-Length with a response header and
    // stores the new values; true when the cached copy still matches.
    bool CheckCacheHeader(const String &responseHeader);
    // Hands buffered bytes to the file manager's writer; true while bytes are on their way.
    bool FlushData();
    // True once a write of the entry file has failed, which is then dealt with: nothing more
    // is written, the buffered bytes go, and a pack whose copy on disk still reads whole
    // (the write that failed was the one replacing it) stays complete with that copy;
    // otherwise the entry fails and its partial file is deleted. Said in the log and on
    // standard error, with the file: the log may be on the same full disk.
    bool TakeWriteFailure();
    // Opens a complete pack (added to the file manager) or preloads a complete file.
    bool LoadFromCache();
    // Queues the first buffer's bytes on the entry's own write request, appended to the
    // file from `received` on (0 replaces it); false while the request is busy or the
    // queue is full, and the bytes stay buffered. The buffer and the request exchange their
    // blocks, so a download goes on in the same two blocks from start to end.
    bool QueueFirstBuffer();
    // The received bytes of an entry file on their way out: the header first while it is
    // stale (with the bytes buffered so far), else the buffer once it holds more than
    // kWriteThreshold bytes, or at the end.
    void WriteReceived(u32 day, bool finished);
    // Withdraws every queued write of the entry file, waiting for one being written, and
    // leaves the entry's own request idle and empty: nothing reaches the file afterwards.
    void CancelWrites();

    // Frees every buffer, last first (under the lock).
    void FreeBuffers();
    // The sum of the buffers' sizes and of their capacities (under the lock).
    void GetBufferTotals(u32 &size, u32 &capacity) const;
    // The last buffer, appended when there is none; null without memory.
    Buffer *GetLastBuffer();

    // The entry file (or a local file) as it is named: reached again at each use.
    String path;
    String name;
    // The path is a file of the running game's cache, reached as content reaches a file
    // (CacheManager::ReachFile); false for the player's own cache, whose paths are taken as
    // they are. Set when the manager makes the entry, before another thread sees it.
    bool contentFile;
    std::atomic<u32> flags;
    u16 kind;
    u32 day;
    u16 headerLength;
    String lastModified;
    String entityTag;
    String contentLength;
    Array<Buffer *, kMemCache> buffers;
    FileRequest *writeRequest;
    mutable Mutex lock;
    std::atomic<u32> received;
    std::atomic<u32> expected;
    u32 sent;
    u32 sendTotal;

  private:
    // The entry file's place, reached now (CacheManager::ReachFile, with its options).
    bool Reach(FilePlace &place, u32 options = 0) const;
    // Reads the "QMC2" header of `from`'s entry file; with `into` its fields go into it, and
    // the header must be that entry's own.
    static bool ReadCacheHeader(const CacheEntry &from, CacheEntry *into);
    FileRequest *GetWriteRequest();
    bool IsWriteRequestIdle() const;
    // Idle and free to take the next write: the previous one did not fail.
    bool IsWriteRequestFree() const;
    void ReportWriteFailure(const char *outcome) const;
};
