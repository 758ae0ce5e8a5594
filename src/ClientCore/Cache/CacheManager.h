// CacheManager: the client's disk cache of downloaded and stored files, reached by the
// engine through the kernel's cache services.
#pragma once

#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

class Buffer;
class CacheEntry;
class File;
class FilePlace;
class CacheEntryTable;
class Kernel;
class NetworkManager;
class PakFile;

// One entry per name, created on first use (a status query, a download request, a store);
// an entry file already on disk is recognised when its entry is created. Entry files live
// in the cache directory under names derived from the entry names; a "file://" name is a
// local file read in place, which the cache never writes nor deletes. The running game's
// cache reads and writes only what lies inside the game's folder, its local files too: the
// directory and every entry's path are kept as they are named, and each read, probe, write,
// listing or removal reaches its file at that moment (ReachFile, as content reaches a file:
// FileContext::ReachContent), never by a path judged earlier. A file outside the folder is as
// one that is not there; one whose walk cannot be taken (EIO, ELOOP...) is one that cannot be
// read, never a missing one.
//
// Main thread, except the entry table, which is replaced, searched and extended only under
// the manager's lock, for the file layer's open hook on other threads.
class CacheManager
{
  public:
    // The largest entry file the cache can use, header included: entry files are measured
    // and read through 32-bit sizes and offsets (the received and expected counts, the
    // stored Content-Length checked against the file's size, the file layer's reads), as
    // the pack format counts its sizes and offsets in 32 bits. A download that would pass it
    // is refused and its partial file deleted.
    static constexpr u32 kMaxEntryFileSize = 0xFFFFFFFFu;
    // Received bytes an entry holds that are not yet on their way to its file, or that the
    // file reading a stream has not taken yet (two of its windows); past it the transfer
    // waits for them to go.
    static constexpr u32 kMaxBufferedBytes = 1024 * 1024;
    // Bytes an entry kept in memory may hold while no file takes them as they come: a
    // temporary entry is read whole once it is complete, and a script may wait for a
    // stream to be complete before it opens it, so until then their bytes wait in memory. A
    // download that would pass it is refused and its bytes freed (a temporary entry at once
    // when its answer announces more).
    static constexpr u32 kMaxUnreadBytes = 64 * 1024 * 1024;

    CacheManager();
    ~CacheManager();
    CacheManager(const CacheManager &) = delete;
    CacheManager &operator=(const CacheManager &) = delete;

    // Fills the kernel's nine cache services with this manager, and makes it the file
    // layer's cache: the cache of the running game, which its scripts reach, confined to
    // the game's folder.
    void Init(NetworkManager *network, Kernel *kernel);
    // A cache that serves only its owner, through the network manager: no kernel service
    // and no file hook reach it (the packs the player itself starts).
    void InitForOwner(NetworkManager *network);
    // The directory is the path (a "file://" URL or a host path) with one '/' at its end,
    // kept as it is named: a link on the way (the user's Cache kept elsewhere) is followed
    // each time a file below it is reached.
    void SetDirectory(const String &path);
    const String &GetDirectory() const { return directory; }
    // Drops every entry (and every transfer) for a new table of that context.
    void SetContext(const String &name);
    const String &GetContext() const { return context; }
    // The directory below the kernel's data path again, and a new context.
    void Reset(const String &name);
    // The frame step, on the main thread after the network's and the file manager's: each
    // download hands its bytes on, and once its transfer ended whole its rename, and takes
    // the rename back (the entry is then complete). Nothing waits for a status call.
    void Update();
    void Lock(bool lock);

    // The caller makes sure no entry of that name exists. Null without a table or memory.
    CacheEntry *CreateEntry(const String &name);
    // Null when there is none.
    CacheEntry *FindEntry(const String &name);
    u32 GetEntryCount();

    // The download request: "http://", "https://" and "ftp://" URLs go to the HTTP client,
    // any other names a local file. With a callback or user1 the request goes straight to
    // the HTTP client, without an entry.
    void AddFile(const String &name, const String &url, const String &referer, const String &postData,
                 HTTPDataCallback callback, void *user1, void *user2, bool stream, bool unnamed);
    // The entry's status (created when missing); -1.0 without a table or memory.
    f32 GetFileStatus(const String &name, bool open);
    f32 GetFileSendStatus(const String &name);
    // Where the entry's data begins in its file.
    u32 GetFileDataOffset(const String &name);
    // A "file://" name gives its own path, any other the entry file in the cache directory.
    String GetEntryPath(const String &name) const;
    // The place a file of a cache lies at, reached now: for the running game's cache
    // (`content`), as content reaches it (FileContext::ReachContent, with its errno: ENOENT or
    // ENOTDIR for something missing or refused, any other for a walk that could not be taken);
    // for the player's own cache, the path as it is, which lies outside any game's folder.
    // `options` are the walk's (FilePlace::Rule::kMakeFolders makes the folders on the way, and
    // the place is then the last folder's; kEndAtLastName, for a removal, follows no link at
    // the last name). The one way the cache and its entries reach files.
    static bool ReachFile(const String &path, bool content, FilePlace &place, u32 options = 0);
    // Opens the pack of the entry `name` (a game's application pack, gameName and the
    // plug-in folder as PakFile::Open takes them) from the one whole file found at the
    // entry's name, opened once and checked through that descriptor; a name without an entry
    // opens its path as it is. False when there is no whole file or it does not open.
    bool OpenEntryPack(const String &name, PakFile &pack, String *gameName, String *pluginDirectory);
    // True for the name of an application pack (".qmk"): the only names the cache opens as
    // packs once they are complete.
    static bool IsPackName(const String &name);
    CacheEntry *PauseFile(const String &name);
    CacheEntry *ResumeFile(const String &name);
    // Cancels the entry and deletes its entry file; false when there is no entry.
    bool RemoveFile(const String &name);
    // Cancels every entry and deletes every cache file.
    void Empty();
    // Deletes the cache's own files of the directory: every entry file (all) or those that
    // are no valid, current entry files, and the temporary files of entry files that no
    // writer holds. Nothing else of the folder, which may be the user's (reached by a link).
    void CleanFiles(bool all);
    // Whether a name of the cache folder is an entry file's: 64 lowercase hexadecimal
    // digits, or the 17 characters of an older player's ("%.8x%.8x1").
    static bool IsEntryFileName(const char *name, u32 length);
    bool RemoveEntry(const String &name);
    void Dump();
    u32 GetCacheSize();
    // Uploads come with the HTTP client: refused for now.
    bool SendFile(const String &name, const String &url);
    // Keeps data of the game's own as a "SEC2" entry file (or in memory for temporary
    // names); false when the file could not be written.
    bool StoreFile(const String &name, const Buffer &data);

    // Entry file checks of the directory cleaning.
    bool IsValidEntryFile(const String &path);
    bool IsEntryExpired(u32 day) const;
    // True for a path inside the cache directory: the only files the cache writes or deletes.
    bool IsCacheFile(const String &path) const;
    // Deletes the file of a cache entry at `path` when it is one of the cache's own
    // (IsCacheFile) and is reached now: the name itself, never what a link there leads to.
    void RemoveCacheFile(const String &path) const;

    // The transfer callbacks and tests the HTTP client calls with (entry, manager).
    static s32 OnPackData(const void *data, s32 length, u32 expected, bool finished,
                          const char *responseHeader, void *entry, void *manager);
    static s32 OnFileData(const void *data, s32 length, u32 expected, bool finished,
                          const char *responseHeader, void *entry, void *manager);
    // The data callback of an upload's response: the send status follows it.
    static s32 OnSendProgress(const void *data, s32 length, u32 contentLength, bool done, const char *headers,
                              void *entry, void *manager);
    static bool IsTransferPaused(void *entry, void *manager);
    static bool IsTransferCancelled(void *entry, void *manager);

    // The file layer's hooks (the user pointer is the manager). The open hook serves a path
    // that neither the memory cache nor a pack holds when an entry of that name, or of a
    // shorter tail of the path, is complete enough: temporary entries from memory, streams
    // a window at a time, other entries by pointing the path at the entry file past its header.
    static bool OnFileOpen(String &path, File *file, float *progress, u32 *offset, u32 *size, void *manager);
    static bool OnFileClose(String &path, void *manager);

    NetworkManager *GetNetworkManager() const { return network; }
    void SetEmptyOnQuit(bool value) { emptyOnQuit = value; }
    bool GetEmptyOnQuit() const { return emptyOnQuit; }
    void SetCheckHeaders(bool value) { checkHeaders = value; }
    bool GetCheckHeaders() const { return checkHeaders; }
    void SetOpenWhenComplete(bool value) { openWhenComplete = value; }
    bool GetOpenWhenComplete() const { return openWhenComplete; }
    // Day of the year (0 to 365, local time) taken at construction.
    s32 GetToday() const { return today; }
    void SetToday(s32 value) { today = value; }
    // Test seam: a smaller largest entry file, so a test reaches it without gigabytes.
    void SetMaxEntryFileSize(u32 bytes) { maxEntryFileSize = bytes; }
    // Test seam: a smaller bound on the unread bytes of an entry kept in memory.
    void SetMaxUnreadBytes(u32 bytes) { maxUnreadBytes = bytes; }

  private:
    // The steps of AddFile. A POST of the post data when there is some, else a GET; the
    // tests get the same two users as the data callback.
    static bool SendRequest(HTTPConnectionManager *http, const String &url, const String &referer,
                            const String &postData, HTTPDataCallback onData, void *user1, void *user2,
                            HTTPRequestTest pausedTest, HTTPRequestTest cancelledTest);
    // The entry of a new request: found (cancelled and reader-closed bits cleared, buffers
    // emptied) or created; null when it cannot be created.
    CacheEntry *TakeEntryForRequest(const String &key);
    // A "http://", "https://" or "ftp://" URL into the entry file in the cache directory;
    // `unnamedRequest` (no name given) takes the pack data callback.
    void StartDownload(CacheEntry *entry, const String &key, const String &url, const String &referer,
                       const String &postData, bool stream, bool unnamedRequest);
    // Any other URL names a local file, as it is or below the data path.
    void AddLocalFile(CacheEntry *entry, const String &url);
    // Whether the local file `name` reaches a regular file that opens, which this cache may
    // read.
    bool FindLocalFile(const String &name) const;
    // ReachFile for this cache: the running game's (servesContent) or the player's own.
    bool Reach(const String &path, FilePlace &place, u32 options = 0) const;
    // The cache directory's folder, reached now (made with `make`).
    bool ReachDirectory(FilePlace &place, bool make) const;
    s32 OnData(CacheEntry *entry, const void *data, s32 length, u32 expected, bool finished,
               const char *responseHeader, bool pack);
    // The first answer of a download against the entry's file: kAnswerDone when the file on
    // disk is still the server's (and with check-headers on it is used), a failure when the
    // file cannot be read, else the download goes on (1).
    s32 CompareFirstAnswer(CacheEntry *entry, const String &header, bool pack);
    // The answer to a piece of a download to disk; the last one hands the commit to the
    // writer, or fails the entry when the transfer did not bring every byte it announced.
    s32 EndPieceForFile(CacheEntry *entry, bool finished);
    // The download's file could not be begun (errno): said, and the entry fails.
    s32 RefuseUnwritable(CacheEntry *entry);
    // The recognition of CreateEntry: whether an entry file in the cache directory, or a
    // local file, is present; readError says why one that is there cannot be read.
    bool RecogniseEntryFile(CacheEntry *entry, int &readError);
    bool RecogniseLocalFile(CacheEntry *entry, int &readError);
    // The server answered a resume with the whole body: the download starts again from its
    // first byte, keeping nothing of the old body (a stream a file has read fails instead).
    s32 RestartDownload(CacheEntry *entry, const String &header, u32 expectedTotal);
    // The most data bytes the entry may receive: the largest entry file less its header.
    u32 GetDataLimit(const CacheEntry *entry, bool toDisk) const;
    // A piece of a download that goes to the entry file: false while the entry already holds
    // kMaxBufferedBytes the writer has not taken (the last piece is always taken).
    bool BufferForFile(CacheEntry *entry, const void *data, u32 length, bool finished);
    // What becomes of a piece of an entry kept in memory.
    enum class MemoryPiece : u8
    {
        kTaken,  // kept, or dropped since the stream's reader has gone
        kWaits,  // not now: the stream's reader has kMaxBufferedBytes to take, or no memory
        kUnread, // it would pass the unread bytes' bound while nothing takes them
    };
    // A piece of a temporary entry or a stream, kept in memory: a stream's until the file
    // reading it takes it (and dropped once that file has closed), a temporary entry's until
    // it is removed. The last piece of a transfer never waits.
    MemoryPiece BufferInMemory(CacheEntry *entry, const void *data, u32 length, bool finished);
    // A download past the data limit: logged, its writes withdrawn and its partial file
    // deleted; the entry fails. The answer that ends the transfer.
    s32 RefuseOversized(CacheEntry *entry, u32 limit);
    // A download kept in memory that would hold more than maxUnreadBytes that nothing
    // takes: logged, its bytes freed; the entry fails. The answer that ends the transfer.
    s32 RefuseUnread(CacheEntry *entry);
    // The entry of a name; a name that begins with the kernel's data path without it.
    CacheEntry *FindEntryWithoutDataPath(const String &name);
    // The send of an entry to a "file://" target below the data path: send status 1.0, or
    // -2.0 when it cannot be written there.
    bool WriteLocalCopy(CacheEntry *entry, const String &url, const Buffer &data);
    // The same under a lock the caller holds.
    CacheEntry *FindLockedWithoutDataPath(const String &name);
    // The entry the open hook serves for a path: its own name, or that of a tail of the path;
    // null for none. Under the manager's lock.
    CacheEntry *FindServedEntry(const String &path);
    // `onMainThread`: the status may hand writes on, open a pack or preload a file; on other
    // threads it is only read (CacheEntry::PeekStatus).
    bool ServeFile(CacheEntry *entry, String &path, File *file, float *progress, u32 *offset, u32 *size,
                   bool onMainThread);
    // ServeFile's open of an entry kept on disk: the File is handed the descriptor of the one
    // file it reads.
    bool ServeEntryFile(CacheEntry *entry, String &path, File *file, u32 *offset, u32 *size);
    // A cached pack is used only once every entry reads as it was written: a damaged one
    // is logged and its entry file deleted, so that it is downloaded again. One that could not
    // be opened or read is not damaged: it stays, false with `readError` set (else 0).
    bool IsCachedPackWhole(CacheEntry *entry, int &readError);
    // Renames in every download whose transfer ended whole, before the table goes (a new
    // context, the manager's end): a run that ends after a body ended keeps it.
    void KeepEndedDownloads();
    // The cancel and file deletion of RemoveFile and Empty.
    void CancelEntry(CacheEntry *entry);
    void DeleteEntryFile(CacheEntry *entry);
    void CreateDirectoryOnce();
    const String &GetDataPath() const;

    NetworkManager *network;
    Kernel *kernel;
    CacheEntryTable *table;
    String directory;
    String context;
    u8 directoryCreated;
    // Set by Init: the running game's cache, whose files are content's.
    u8 servesContent;
    u8 checkHeaders;
    u8 emptyOnQuit;
    Mutex lock;
    s32 today;
    u8 openWhenComplete;
    u32 maxEntryFileSize;
    u32 maxUnreadBytes;
};
