// CacheEntry: one file the download cache knows, its state and its entry file on disk.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;
class FilePlace;
class FileReplacement;
class PakFile;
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

// An entry's file opened to be read (CacheEntry::OpenEntryFile): its descriptor, held until
// the object goes or Release hands it on, where the data begins in it and how long it is, and
// the fields of its "QMC2" header. Every read of an entry's data goes through one such open,
// so it reads the one version the open found whole, whatever the name gives meanwhile.
class CacheEntryFile
{
  public:
    enum State : u8
    {
        kWhole,      // one whole answer (or a stored file, or a local file) is open
        kAbsent,     // nothing there, or nothing whole: a cut download, another entry's file
        kUnreadable, // something is there that cannot be read now (the error says why)
    };

    CacheEntryFile() = default;
    ~CacheEntryFile();
    CacheEntryFile(const CacheEntryFile &) = delete;
    CacheEntryFile &operator=(const CacheEntryFile &) = delete;

    // Hands the descriptor on (-1 when none); the object no longer closes it.
    int Release();
    // Whether the open file reads as a whole pack from its data on (PakFile::CheckFile, through
    // a copy of the descriptor). False too when it could not be read; `readError` (when given)
    // is then the errno, and 0 after a read that found it not whole.
    bool IsWholePack(int *readError = nullptr) const;

    int descriptor = -1;
    u32 offset = 0;
    u32 size = 0;
    // A "SEC2" file a game stored.
    bool stored = false;
    // A well-formed "QMC2" header, read whatever entry it was written for.
    bool downloadedHeader = false;
    u32 day = 0;
    u16 headerLength = 0;
    String lastModified;
    String entityTag;
    String contentLength;
};

// Entry files. A downloaded entry ("QMC2"): magic, u32 day of the year it was written,
// u16 header length H, then the name, Last-Modified, ETag and Content-Length texts, each
// as its length and its bytes, and '\n' at H - 1; the data follows. The texts fill the header
// exactly. Its short form, H at most 254, gives each length in one byte; the long form, any
// H above 254, in two (u16), so that older players, which read no header past 254 bytes,
// take it for no header and download the entry again. A header never passes 65535 bytes: a
// validator that cannot fit is not kept (the next answer is compared by the rest), a
// Content-Length that cannot gets the length's placeholder, and a name that cannot is kept
// for the run only (stored empty, which this run alone takes for its own, kHeaderWithoutName).
// A stored entry ("SEC2"): the magic, then the data. All integers little-endian. A downloaded
// entry is whole when its Content-Length is there and equals the bytes after the header:
// anything else (an empty length of an older player, a cut file) is not present.
//
// Each download of an entry kept on disk writes a temporary file of its own beside the entry
// file (FileReplacement, which renames only), header first, through one descriptor from its
// first byte to its last, on the file manager's thread; once the transfer ended whole, a
// length the answer did not give is written into the header's placeholder, and the file is
// flushed and renamed over the entry file. A download that stops otherwise abandons its
// file: the entry file is never written in place, so a reader finds one whole version or
// none, whoever else downloads, replaces or empties it meanwhile.
//
// A download ends by its own data, whatever the game asks: the transfer callback that sees
// the last byte hands the last bytes and the rename to the writer in one write (or, while an
// earlier write is under way, the manager's frame step does once it is back: FlushData), and
// the next frame step takes the rename back and makes the entry complete, with no descriptor
// of the download left open. A status only reads. A run that ends after the transfer ended
// renames the file in there and then (KeepEndedDownload).
//
// An entry file, or a Cache folder, of another user (neither this user nor root) is that
// user's: never served (as one that is not there), and no download is renamed over such a
// file nor into such a folder (the download fails, and says so).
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
        kCommitting = 0x2000,    // the write that renames the download's file in is queued
        // This run's download stored the header without the name, too long for it: the file
        // is this entry's in this run only.
        kHeaderWithoutName = 0x4000,
    };
    // Values of `received` (and `sent`): nothing yet or not present, and failed.
    static constexpr u32 kNone = 0xFFFFFFFFu;
    static constexpr u32 kFailed = 0xFFFFFFFEu;
    // The longest "QMC2" header of the short form, and of any form.
    static constexpr u32 kMaxShortHeaderLength = 254;
    static constexpr u32 kMaxHeaderLength = 65535;
    static constexpr u32 kStoredHeaderLength = 4;
    // Received bytes go to the writer once the buffer holds more than this, and at the end.
    static constexpr u32 kWriteThreshold = 262144;
    // The Content-Length field an answer without a length gets: blanks, overwritten with the
    // body's length (a blank and up to ten digits) once the transfer ended whole.
    static constexpr u32 kLengthFieldWidth = 11;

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
    // The status as the entry's bits and counters give it now, without a write handed on, a
    // pack opened or a file preloaded (the file manager's work, which is the main thread's):
    // for the open hook on other threads. 1.0 only once the file is whole at its name.
    f32 PeekStatus() const;
    f32 GetSendStatus() const;

    // The "QMC2" header of the entry's texts now, written on `day` (a placeholder of blanks
    // for a Content-Length the answer did not give); `lengthAt` is then where that field's
    // text begins, else 0. Its short form where it fits, else its long form, without the texts
    // that cannot fit; `nameKept` says whether the name is in it.
    bool BuildCacheHeader(u32 day, Buffer &out, u32 &lengthAt, bool *nameKept = nullptr) const;
    // The length of the "QMC2" header BuildCacheHeader writes for the entry's texts now.
    u32 GetHeaderLengthToWrite() const;
    // Reads the header of the entry file open at `descriptor`, of `fileSize` bytes: as many
    // bytes as its header length says, every length checked against them. "SEC2" gives a
    // stored file; "QMC2" its fields, kWhole when its Content-Length is that of the data after
    // it, and with `name` only for the header of that entry. kAbsent for anything else,
    // kUnreadable with `error` when the file cannot be read.
    static CacheEntryFile::State ReadFileHeader(int descriptor, u32 fileSize, const String *name,
                                                CacheEntryFile &file, const String &path, int &error);
    // Opens the entry's file at its name once and checks it through that descriptor: a
    // "QMC2" file written for this entry whose Content-Length is the size of its data, a
    // "SEC2" file (its data from byte 4), or for a local file the whole file. A file that
    // cannot be reached or read for any reason but its absence is kUnreadable, with the
    // error; one of another user's, or in another user's folder, is kAbsent.
    CacheEntryFile::State OpenEntryFile(CacheEntryFile &file, int &error) const;
    // OpenEntryFile for a whole "QMC2" file only: one a server sent, never one a game stored.
    bool OpenDownloadedFile(CacheEntryFile &file) const;
    // Opens `pack` (gameName and pluginDirectory as PakFile::Open takes them) from the whole
    // downloaded file at the entry's name, through the descriptor it was checked by; its
    // path is then the entry's, and headerLength the file's own.
    bool OpenPack(PakFile &pack, String *gameName, String *pluginDirectory);
    // Reads and checks the entry file's "QMC2" header into the entry: true only for this
    // entry's own whole file.
    bool LoadCacheHeader();
    // Whether the entry file holds a well-formed "QMC2" header, whatever entry it was written
    // for; the entry's fields are left as they are.
    bool HasDownloadedHeader() const;
    // True when the entry file is a "SEC2" file (the header length becomes 4).
    bool IsStoredEntry();
    // Compares the Last-Modified, ETag and Content-Length of the entry's whole file with the
    // first answer of a download and takes the answer's values for the file the download
    // writes; true when the file on disk is still the server's. The length of a 206 that
    // answers a request without a range is the total its Content-Range gives. When the file
    // cannot be read for any reason but its absence, false with `readError` set.
    bool CheckCacheHeader(const String &responseHeader);
    // Takes the answer's Last-Modified, ETag and length (none when it gives none).
    void TakeAnswerFields(const String &responseHeader);
    // Begins the download's own file beside the entry file, where the entry's path reaches
    // now, and puts its header in front of the bytes to write (SaveCacheHeader); false with
    // errno when it cannot be made.
    bool BeginDownloadFile(u32 day);
    // Builds the "QMC2" header of the entry's texts, written on `day`, and puts it in front of
    // the bytes the download's file is to get first; the header length becomes its length.
    // False, the entry's header left stale, without a download's file or memory.
    bool SaveCacheHeader(u32 day);
    // The download's file goes, its queued writes withdrawn first; the entry file is never
    // touched.
    void AbandonDownload();
    // A descriptor of its own of the download's file (for a stream that reads it as it
    // grows, and on once it is renamed in), and where its data begins; -1 when there is none.
    int DuplicateDownloadFile(u32 &dataOffset);
    // A download's file is being written (begun and not yet renamed in nor abandoned).
    bool HasDownloadFile() const { return download != nullptr; }
    // The frame step of a download: hands buffered bytes to the file manager's writer, with
    // the commit once the transfer has ended whole (the last bytes and the rename in one
    // write), and takes the commit back: the entry is complete once its file has its name,
    // and the download's descriptors are closed. True while bytes are on their way.
    bool FlushData();
    // At the end of a run (the table dropped or the manager gone): a download whose transfer
    // ended whole is renamed in now, on this thread, its queued write withdrawn and written
    // here, rather than abandoned. True when the entry is complete with it.
    bool KeepEndedDownload();
    // True once a write of the download's file has failed, which is then dealt with: nothing
    // more is written, the buffered bytes and the download's file go, and the entry file is
    // left as it was: a pack whose copy on disk still reads whole stays complete with it;
    // otherwise the entry fails. Said with the reason in the log and on standard error: the
    // log may be on the same full disk.
    bool TakeWriteFailure();
    // What TakeWriteFailure does once a write of the download failed for `error` (or its
    // file could not be begun).
    void FailDownload(int error);
    // Opens a complete pack (added to the file manager) or preloads a complete file.
    bool LoadFromCache();
    // Queues the first buffer's bytes on the entry's own write request, to the end of the
    // download's file, with the commit when `commitWhenLast` and no bytes wait behind them;
    // false while the request is busy or the queue is full, and the bytes stay buffered. The
    // buffer and the request exchange their blocks, so a download goes on in the same two
    // blocks from start to end.
    bool QueueFirstBuffer(bool commitWhenLast);
    // The received bytes of an entry file on their way out: the buffer once it holds more
    // than kWriteThreshold bytes, or at the end.
    void WriteReceived(bool finished);
    // Withdraws every queued write of the entry's own request, waiting for one being
    // written, and leaves the request idle and empty: nothing reaches the file afterwards.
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
    // Where the data begins in the entry file as the entry last found or wrote it; reads take
    // it from the file's own header (OpenEntryFile).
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
    // Set by CheckCacheHeader when the entry's file could not be read: the errno.
    int readError;

  private:
    // ReadFileHeader for this entry, said in the log: every read of an entry file's header
    // goes through it.
    CacheEntryFile::State ReadHeader(int descriptor, u32 fileSize, const String *name, CacheEntryFile &file,
                                     int &error) const;
    // The status the counters give: -1.0 nothing received, -2.0 failed, else received /
    // expected up to 0.99 (0 while the length is unknown).
    f32 CountedStatus() const;
    // The entry file's place, reached now (CacheManager::ReachFile, with its options).
    bool Reach(FilePlace &place, u32 options = 0) const;
    FileRequest *GetWriteRequest();
    bool IsWriteRequestIdle() const;
    // Idle and free to take the next write: the previous one did not fail.
    bool IsWriteRequestFree() const;
    void ReportWriteFailure(const char *outcome, int error) const;
    // The commit came back: the download's file has the entry's name.
    void FinishDownload();
    bool QueueCommit();
    // The body's length as the text that goes into the header's placeholder; empty when the
    // answer gave the length.
    bool BuildLengthPatch(Buffer &patch) const;
    void CloseDownloadReader();
    // Whether the entry file open as `descriptor` at `place` may be served: this user's (or
    // root's), in a folder of this user's (or root's); a local file always. Said otherwise.
    bool IsOwnEntryFile(const FilePlace &place, int descriptor) const;

    // The download's file while it is written (main thread; the writer reaches it through
    // the write request, which it outlives).
    FileReplacement *download;
    // A descriptor of the download's file that streams duplicate, under `lock`.
    int downloadReader;
    u16 downloadHeaderLength;
    // Where the placeholder of the length lies in the download's header; 0 for none.
    u32 lengthFieldAt;
};
