// CacheManager: the entry table and its contexts, entry creation and recognition, the
// download request, status and control of entries, cleaning, and the kernel's services.
#include "ClientCore/Cache/CacheManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheEntryTable.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"
#include "EngineCore/LowLevel/Core/PakFile.h"

namespace
{
constexpr s32 kAnswerDone = 0;
constexpr s32 kAnswerFailed = -2;
constexpr s32 kAnswerNoMemory = -16;
constexpr s32 kAnswerPaused = -256;
// Not an answer: the piece goes on to be taken.
constexpr s32 kAnswerGoesOn = 1;
const char kFileScheme[] = "file://";

// The answer for a piece taken: it changes with the count of bytes taken, which restarts
// the HTTP client's inactivity timer, and stays between 3 and 2^30 + 2, so that no count up
// to the largest entry file reads as one of the control answers (0, -1, -2, -16, -256).
// Pieces are far shorter than 2^30 bytes, so consecutive counts never give the same answer.
s32 TakenAnswer(u32 count)
{
    return static_cast<s32>(count & 0x3FFFFFFFu) + 3;
}

s32 CurrentDayOfYear()
{
    const time_t now = std::time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local))
        return 0;
    return local.tm_yday;
}

bool IsPackKind(u16 kind)
{
    return kind == kCacheEntryPack || kind == kCacheEntryExtraPack;
}

u16 KindFromName(const String &name)
{
    if (CacheManager::IsPackName(name))
        return kCacheEntryPack;
    u32 start;
    if (name.FindPattern("(%.q%d%d)$", &start, nullptr, 0, 0xFFFFFFFFu))
        return kCacheEntryExtraPack;
    if (name.BeginsWith(String(Kernel::kCacheTemporaryPrefix)))
        return kCacheEntryTemporary;
    return kCacheEntryFile;
}

// Whether a log line shows the name as a URL, its user information masked (LogURL): a
// temporary entry's name is the engine's own ("Corvina@@Cache@@Temp/..."), only quoted.
bool IsShownAsURL(const String &name)
{
    return !name.BeginsWith(String(Kernel::kCacheTemporaryPrefix));
}

bool IsNetworkURL(const String &url)
{
    return url.BeginsWith(String("http://")) || url.BeginsWith(String("https://")) ||
           url.BeginsWith(String("ftp://"));
}

FileManager *GetFileManager()
{
    return Kernel::GetInstance()->GetFileManager();
}

// The kernel's services, with the manager as their user pointer.
void AddFileService(const String &name, const String &uri, const String &postData, bool stream, void *user)
{
    CacheManager *manager = static_cast<CacheManager *>(user);
    if (!manager || uri.IsEmpty())
        return;
    const String &key = name.IsEmpty() ? uri : name;
    const String url =
        manager->GetNetworkManager() ? manager->GetNetworkManager()->ResolveURL(uri, String()) : uri;
    manager->AddFile(key, url, String(), postData, nullptr, nullptr, nullptr, stream, name.IsEmpty());
}

f32 StatusService(const String &name, void *user)
{
    return name.IsEmpty() ? -1.0f : static_cast<CacheManager *>(user)->GetFileStatus(name, true);
}

void PauseService(const String &name, void *user)
{
    if (!name.IsEmpty())
        static_cast<CacheManager *>(user)->PauseFile(name);
}

void ResumeService(const String &name, void *user)
{
    if (!name.IsEmpty())
        static_cast<CacheManager *>(user)->ResumeFile(name);
}

f32 SendStatusService(const String &name, void *user)
{
    return name.IsEmpty() ? -1.0f : static_cast<CacheManager *>(user)->GetFileSendStatus(name);
}

bool StoreService(const String &name, const Buffer &data, void *user)
{
    return static_cast<CacheManager *>(user)->StoreFile(name, data);
}

bool RemoveService(const String &name, void *user)
{
    return static_cast<CacheManager *>(user)->RemoveFile(name);
}

bool SendService(const String &name, const String &url, void *user)
{
    return static_cast<CacheManager *>(user)->SendFile(name, url);
}

void EmptyService(void *user)
{
    static_cast<CacheManager *>(user)->Empty();
}

void SetCacheServices(Kernel *kernel, CacheManager *manager)
{
    kernel->SetCacheAddFileService(manager ? AddFileService : nullptr, manager);
    kernel->SetCacheStatusService(manager ? StatusService : nullptr, manager);
    kernel->SetCachePauseService(manager ? PauseService : nullptr, manager);
    kernel->SetCacheResumeService(manager ? ResumeService : nullptr, manager);
    kernel->SetCacheSendStatusService(manager ? SendStatusService : nullptr, manager);
    kernel->SetCacheStoreService(manager ? StoreService : nullptr, manager);
    kernel->SetCacheRemoveService(manager ? RemoveService : nullptr, manager);
    kernel->SetCacheSendService(manager ? SendService : nullptr, manager);
    kernel->SetCacheEmptyService(manager ? EmptyService : nullptr, manager);
}

// A file the cache may read: a regular file that opens, at the place `name` reached.
// Anything else (a folder, a FIFO, a device) is refused with a warning, never opened: the
// open of a FIFO waits for a writer, for ever, and a device may never end.
bool IsReadableFile(const FilePlace &place, const String &name)
{
    if (FileUtils::IsRegularFile(place))
        return FileUtils::FileExists(place);
    u32 size;
    if (FileUtils::GetFileSize(place, size) || FileUtils::DirectoryExists(place))
        Log::WarningF(kLogLoading, "Cache : '%s' is not a regular file", name.GetBuffer());
    return false;
}

// Why what lies at the place cannot be read as a file (no permission, an input/output error,
// no descriptor left, a FIFO, a device or a folder); 0 when it reads, or when nothing is there.
int GetReadError(const FilePlace &place)
{
    Buffer probe;
    int error;
    if (probe.LoadFile(place, 0, 1, error) || error == ENOENT)
        return 0;
    return error;
}

void MarkNotPresent(CacheEntry *entry)
{
    entry->Clear(CacheEntry::kTransferEnded | CacheEntry::kComplete);
    entry->received = CacheEntry::kNone;
    entry->expected = 0;
}

// Complete with received -2: the status reports a failure.
void MarkFailed(CacheEntry *entry)
{
    entry->Set(CacheEntry::kComplete | CacheEntry::kTransferEnded);
    entry->received = CacheEntry::kFailed;
    entry->expected = CacheEntry::kFailed;
}
} // namespace

CacheManager::CacheManager()
    : network(nullptr), kernel(nullptr), table(nullptr), directoryCreated(0), servesContent(0),
      checkHeaders(1), emptyOnQuit(0), today(CurrentDayOfYear()), openWhenComplete(1),
      maxEntryFileSize(kMaxEntryFileSize), maxUnreadBytes(kMaxUnreadBytes)
{
    SetDirectory(String::ConcatCString(Kernel::GetInstance()->GetDataPath(), "Cache"));
}

CacheManager::~CacheManager()
{
    KeepEndedDownloads();
    if (kernel)
        SetCacheServices(kernel, nullptr);
    void *hookUser = nullptr;
    if (File::GetOpenHook(&hookUser) == OnFileOpen && hookUser == this)
    {
        File::SetOpenHook(nullptr, nullptr);
        File::SetCloseHook(nullptr, nullptr);
    }
    lock.Lock();
    QEL_DELETE(table);
    table = nullptr;
    lock.Unlock();
    directory.Clear();
    context.Clear();
}

void CacheManager::Init(NetworkManager *networkManager, Kernel *owner)
{
    network = networkManager;
    kernel = owner;
    servesContent = 1;
    if (kernel)
        SetCacheServices(kernel, this);
    File::SetOpenHook(OnFileOpen, this);
    File::SetCloseHook(OnFileClose, this);
}

void CacheManager::InitForOwner(NetworkManager *networkManager)
{
    network = networkManager;
}

const String &CacheManager::GetDataPath() const
{
    return (kernel ? kernel : Kernel::GetInstance())->GetDataPath();
}

void CacheManager::SetDirectory(const String &path)
{
    // As named: where a link on the way leads is asked each time a file below is reached.
    directory = path;
    FileUtils::ConvertURLToPath(directory);
    directory.AppendChar('/');
    directoryCreated = 0;
}

bool CacheManager::ReachFile(const String &path, bool content, FilePlace &place, u32 options)
{
    if (content)
        return FileContext::Get().ReachContent(path.GetBuffer(), place, nullptr, options);
    // The player's own packs lie outside any game's folder: the path as it is, whether or not
    // a game's content is confined meanwhile.
    return FilePlace::ReachPath(path.GetBuffer(), options, place);
}

bool CacheManager::Reach(const String &path, FilePlace &place, u32 options) const
{
    return ReachFile(path, servesContent != 0, place, options);
}

bool CacheManager::ReachDirectory(FilePlace &place, bool make) const
{
    // The directory without the '/' at its end: with kMakeFolders the walk ends at it.
    const String path = String::Left(directory, directory.GetCharCount() - 1);
    if (path.IsEmpty())
    {
        place.Clear();
        errno = ENOENT;
        return false;
    }
    return Reach(path, place, make ? u32(FilePlace::Rule::kMakeFolders) : 0u);
}

void CacheManager::SetContext(const String &name)
{
    HTTPConnectionManager *http = network ? network->GetHTTPConnectionManager() : nullptr;
    if (http)
        http->Reset(true);
    KeepEndedDownloads();
    if (emptyOnQuit && !context.IsEmpty())
        CleanFiles(true);
    lock.Lock();
    context = name;
    QEL_DELETE(table);
    table = QEL_NEW(CacheEntryTable, kMemCache);
    if (table)
        table->name = name;
    lock.Unlock();
}

void CacheManager::Reset(const String &name)
{
    KeepEndedDownloads();
    if (emptyOnQuit && !context.IsEmpty())
        CleanFiles(true);
    SetDirectory(String::ConcatCString(GetDataPath(), "Cache"));
    SetContext(name);
    directoryCreated = 0;
}

void CacheManager::Update()
{
    // Only the main thread changes the table: it walks it without the lock, which the file
    // manager's locks the step takes must never be taken under.
    const u32 count = table ? table->GetCount() : 0;
    for (u32 i = 0; i < count; ++i)
    {
        CacheEntry *entry = table->GetAt(i);
        if (entry && entry->HasDownloadFile())
            entry->FlushData();
    }
}

void CacheManager::KeepEndedDownloads()
{
    const u32 count = table ? table->GetCount() : 0;
    for (u32 i = 0; i < count; ++i)
        if (CacheEntry *entry = table->GetAt(i))
            entry->KeepEndedDownload();
}

void CacheManager::Lock(bool value)
{
    if (value)
        lock.Lock();
    else
        lock.Unlock();
}

CacheEntry *CacheManager::FindEntry(const String &name)
{
    lock.Lock();
    CacheEntry *entry = table ? table->Find(name) : nullptr;
    lock.Unlock();
    return entry;
}

u32 CacheManager::GetEntryCount()
{
    lock.Lock();
    const u32 count = table ? table->GetCount() : 0;
    lock.Unlock();
    return count;
}

CacheEntry *CacheManager::FindEntryWithoutDataPath(const String &name)
{
    lock.Lock();
    CacheEntry *entry = FindLockedWithoutDataPath(name);
    lock.Unlock();
    return entry;
}

CacheEntry *CacheManager::FindLockedWithoutDataPath(const String &name)
{
    if (!table)
        return nullptr;
    const String &dataPath = GetDataPath();
    if (!dataPath.IsEmpty() && name.BeginsWith(dataPath))
    {
        String rest(name);
        rest.Erase(0, dataPath.GetCharCount());
        return table->Find(rest);
    }
    return table->Find(name);
}

String CacheManager::GetEntryPath(const String &name) const
{
    if (name.BeginsWith(String(kFileScheme)))
    {
        String path(name);
        path.Erase(0, sizeof(kFileScheme) - 1);
        return path;
    }
    return String::Concat(directory, GetCacheEntryFileName(name));
}

bool CacheManager::IsCacheFile(const String &path) const
{
    if (directory.IsEmpty() || !path.BeginsWith(directory))
        return false;
    const char *rest = path.GetBuffer() + directory.GetCharCount();
    return *rest && !std::strchr(rest, '/') && !std::strchr(rest, '\\') && std::strcmp(rest, "..") != 0 &&
           std::strcmp(rest, ".") != 0;
}

bool CacheManager::IsEntryFileName(const char *name, u32 length)
{
    if (length != 64 && length != 17)
        return false;
    const u32 digits = length == 64 ? 64 : 16;
    for (u32 i = 0; i < digits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return length == 64 || name[16] == '1';
}

void CacheManager::CreateDirectoryOnce()
{
    if (directoryCreated)
        return;
    FilePlace folder;
    directoryCreated = ReachDirectory(folder, true) ? 1 : 0;
}

bool CacheManager::IsCachedPackWhole(CacheEntry *entry, int &readError)
{
    // The whole file found at the entry's name, checked through the descriptor it was found
    // by. A copy that cannot be read now is not known to be damaged, and one that is not whole
    // is not there: either stays. Only a pack read to the end of what it holds and found not
    // as it was written is damaged.
    readError = 0;
    CacheEntryFile file;
    if (!entry->OpenDownloadedFile(file))
        return false;
    if (file.IsWholePack(&readError))
        return true;
    if (readError)
        return false;
    Log::WarningF(kLogLoading,
                  "Cache : the cached copy of '%s' is damaged : it is deleted, to be downloaded again",
                  LogURL(entry->name).GetText());
    if (FileManager *files = GetFileManager())
        files->UnloadFile(entry->path);
    // Only the very file checked goes: another player may have renamed a newer one in since.
    struct stat checked, named;
    FilePlace place;
    if (fstat(file.descriptor, &checked) == 0 && IsCacheFile(entry->path) && Reach(entry->path, place) &&
        fstatat(place.GetFolder(), place.GetName(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        checked.st_dev == named.st_dev && checked.st_ino == named.st_ino)
        RemoveCacheFile(entry->path);
    return false;
}

bool CacheManager::RecogniseEntryFile(CacheEntry *entry, int &readError)
{
    // The file at the entry's name, opened once and checked whole through that descriptor.
    CacheEntryFile file;
    const CacheEntryFile::State state = entry->OpenEntryFile(file, readError);
    if (state == CacheEntryFile::kUnreadable)
        return false;
    readError = 0;
    if (state != CacheEntryFile::kWhole)
        return false;
    entry->headerLength = file.stored ? u16(CacheEntry::kStoredHeaderLength) : file.headerLength;
    if (file.stored)
    {
        // What a game stored is never taken for a pack: a pack entry's file is one a server
        // sent.
        entry->Clear(CacheEntry::kHeaderStale);
        return !IsPackKind(entry->kind);
    }
    entry->lastModified = file.lastModified;
    entry->entityTag = file.entityTag;
    entry->contentLength = file.contentLength;
    entry->day = file.day;
    if (entry->day != static_cast<u32>(today))
        entry->Set(CacheEntry::kHeaderStale);
    else
        entry->Clear(CacheEntry::kHeaderStale);
    // Revalidated by a download before it is used; the header just read stays for that
    // comparison. Without revalidation a pack is used only once it reads whole.
    if (checkHeaders)
        return false;
    return !IsPackKind(entry->kind) || IsCachedPackWhole(entry, readError);
}

bool CacheManager::RecogniseLocalFile(CacheEntry *entry, int &readError)
{
    FilePlace place;
    const bool reached = Reach(entry->path, place);
    if (!reached && !FileUtils::IsMissing(errno))
        readError = errno;
    bool present = false;
    if (reached && IsReadableFile(place, entry->path))
    {
        // A local file used in place, unless it is some cache's downloaded entry.
        entry->headerLength = 0;
        if (!entry->HasDownloadedHeader())
        {
            entry->Clear(CacheEntry::kHeaderStale);
            entry->Set(CacheEntry::kLocalFile);
            present = true;
        }
    }
    if (reached && !present)
        readError = GetReadError(place);
    return present;
}

CacheEntry *CacheManager::CreateEntry(const String &name)
{
    if (!table)
        return nullptr;
    CacheEntry *entry = QEL_NEW(CacheEntry, kMemCache);
    if (!entry)
        return nullptr;
    entry->name = name;
    entry->kind = KindFromName(name);
    entry->contentFile = servesContent != 0;

    bool present = false;
    // An entry file that is there but cannot be read is not taken for a missing one, which a
    // download would replace: the entry fails for this run, and the file stays as it is. So is
    // one whose walk could not be taken (an input/output error, a loop of links...). A file
    // the game may not reach is as one that is not there: nothing of it is read.
    int readError = 0;
    if (entry->kind != kCacheEntryTemporary)
    {
        entry->path = GetEntryPath(name);
        FileUtils::ConvertURLToPath(entry->path);
        if (entry->path.BeginsWith(directory))
            present = RecogniseEntryFile(entry, readError);
        else
            present = RecogniseLocalFile(entry, readError);
    }

    if (present)
    {
        entry->Set(CacheEntry::kTransferEnded | CacheEntry::kComplete);
        entry->received = 1;
        entry->expected = 1;
        if (!context.IsEmpty() && !entry->Has(CacheEntry::kOpened) && !entry->LoadFromCache() &&
            !entry->Has(CacheEntry::kPreloading))
            MarkNotPresent(entry);
    }
    else if (readError)
    {
        Log::WarningF(kLogLoading, "Cache : cannot read '%s' (%s) : it is left as it is",
                      entry->path.GetBuffer(), FileUtils::DescribeError(readError));
        std::fprintf(stderr, "Cannot read the cache file '%s' (%s): it is left as it is\n",
                     entry->path.GetBuffer(), FileUtils::DescribeError(readError));
        MarkFailed(entry);
    }
    else
    {
        MarkNotPresent(entry);
    }
    if (!entry->Has(CacheEntry::kComplete))
        CreateDirectoryOnce();
    if ((entry->kind == kCacheEntryPack || entry->kind == kCacheEntryExtraPack) &&
        !entry->Has(CacheEntry::kOpened))
    {
        // Without a context the client engine opens packs itself.
        if (context.IsEmpty())
            entry->Set(CacheEntry::kOpened);
        else
            entry->Clear(CacheEntry::kOpened);
    }
    lock.Lock();
    const bool added = table && table->Add(entry);
    lock.Unlock();
    if (!added)
    {
        QEL_DELETE(entry);
        return nullptr;
    }
    return entry;
}

void CacheManager::AddFile(const String &name, const String &url, const String &referer,
                           const String &postData, HTTPDataCallback callback, void *user1, void *user2,
                           bool stream, bool unnamed)
{
    if (url.IsEmpty() || !table)
        return;
    HTTPConnectionManager *http = network ? network->GetHTTPConnectionManager() : nullptr;
    if (callback || user1)
    {
        // Straight to the HTTP layer, without an entry.
        if (http)
            SendRequest(http, url, referer, postData, callback, user1, user2, nullptr, nullptr);
        return;
    }
    const String &key = name.IsEmpty() ? url : name;
    CacheEntry *entry = TakeEntryForRequest(key);
    if (!entry)
        return;
    if (unnamed)
        entry->kind = kCacheEntryExtraPack;
    // A complete pack, and a complete entry asked for without a name, stay as they are; a
    // named file and a temporary entry are fetched again.
    if (entry->Has(CacheEntry::kComplete) && entry->kind != kCacheEntryTemporary &&
        (entry->kind == kCacheEntryPack || entry->kind == kCacheEntryExtraPack || name.IsEmpty()))
        return;
    if (IsNetworkURL(url))
        StartDownload(entry, key, url, referer, postData, stream, name.IsEmpty());
    else
        AddLocalFile(entry, url);
}

bool CacheManager::SendRequest(HTTPConnectionManager *http, const String &url, const String &referer,
                               const String &postData, HTTPDataCallback onData, void *user1, void *user2,
                               HTTPRequestTest pausedTest, HTTPRequestTest cancelledTest)
{
    if (postData.IsEmpty())
        return http->CreateGetRequest(url, referer, onData, user1, user2, pausedTest, user1, user2,
                                      cancelledTest, user1, user2);
    http->ClearFormData();
    http->AddFormData(postData);
    return http->CreatePostRequest(url, referer, onData, user1, user2, pausedTest, user1, user2,
                                   cancelledTest, user1, user2);
}

CacheEntry *CacheManager::TakeEntryForRequest(const String &key)
{
    CacheEntry *entry = FindEntry(key);
    if (!entry)
        return CreateEntry(key);
    entry->Clear(CacheEntry::kCancelled | CacheEntry::kReaderClosed);
    entry->lock.Lock();
    while (entry->buffers.count > 1)
    {
        QEL_DELETE(entry->buffers.items[entry->buffers.count - 1]);
        entry->buffers.RemoveAt(entry->buffers.count - 1);
    }
    if (entry->buffers.count && entry->buffers.items[0])
        entry->buffers.items[0]->SetSize(0);
    entry->lock.Unlock();
    return entry;
}

void CacheManager::StartDownload(CacheEntry *entry, const String &key, const String &url,
                                 const String &referer, const String &postData, bool stream,
                                 bool unnamedRequest)
{
    // A failed write of an earlier download is that download's, said now: the new one
    // starts with a free write request, and a file of its own.
    entry->TakeWriteFailure();
    entry->AbandonDownload();
    // A download always goes into the cache directory, never to a local file's path.
    entry->path = GetEntryPath(key);
    FileUtils::ConvertURLToPath(entry->path);
    if (FileManager *files = GetFileManager())
        files->UnloadFile(entry->path);
    entry->received = 0;
    entry->expected = 0;
    entry->Clear(CacheEntry::kLocalFile | CacheEntry::kHeaderCompared | CacheEntry::kComplete |
                 CacheEntry::kTransferEnded | CacheEntry::kPreloading | CacheEntry::kOpened);
    // A file of its own is begun with the first answer: the new bytes never add to an old
    // download.
    entry->Set(CacheEntry::kHeaderStale);
    if (stream)
        entry->kind = kCacheEntryStream;
    // Its file must be reachable where the game's content may be, as the writer reaches it
    // again for each write: one outside the game's folder, or whose walk cannot be taken, is
    // never written.
    FilePlace place;
    if (entry->kind != kCacheEntryTemporary && entry->kind != kCacheEntryStream &&
        (!IsCacheFile(entry->path) || !Reach(entry->path, place)))
    {
        Log::WarningF(kLogNone, "Cache : '%s' cannot be downloaded to '%s'", LogURL(key).GetText(),
                      LogQuote(entry->path).GetText());
        MarkFailed(entry);
        return;
    }
    const bool packData =
        unnamedRequest || entry->kind == kCacheEntryPack || entry->kind == kCacheEntryExtraPack;
    HTTPConnectionManager *http = network ? network->GetHTTPConnectionManager() : nullptr;
    const bool started = http && SendRequest(http, url, referer, postData, packData ? OnPackData : OnFileData,
                                             entry, this, IsTransferPaused, IsTransferCancelled);
    // A request that never started will never deliver: the entry reports the failure
    // instead of waiting.
    if (!started)
        MarkFailed(entry);
}

bool CacheManager::FindLocalFile(const String &name) const
{
    FilePlace place;
    return Reach(name, place) && IsReadableFile(place, name);
}

void CacheManager::AddLocalFile(CacheEntry *entry, const String &url)
{
    String name(url);
    if (name.BeginsWith(String(kFileScheme)))
        name.Erase(0, sizeof(kFileScheme) - 1);
    // As it is, else below the data path; kept by its name, reached again at each use.
    const String below = String::Concat(String::ConcatCString(GetDataPath(), "/"), name);
    const bool asItIs = FindLocalFile(name);
    const bool found = asItIs || FindLocalFile(below);
    const String &path = asItIs ? name : below;
    entry->headerLength = 0;
    entry->Set(CacheEntry::kLocalFile);
    entry->Clear(CacheEntry::kHeaderStale);
    if (!found)
    {
        entry->expected = 0;
        entry->received = CacheEntry::kNone;
        entry->Clear(CacheEntry::kComplete | CacheEntry::kTransferEnded);
        return;
    }
    entry->Set(CacheEntry::kComplete | CacheEntry::kTransferEnded);
    entry->path = path;
    entry->received = 1;
    entry->expected = 1;
    if (entry->kind == kCacheEntryTemporary)
    {
        Buffer *last = entry->GetLastBuffer();
        FilePlace place;
        if (last && Reach(path, place))
        {
            entry->lock.Lock();
            last->LoadFile(place, 0, 0);
            entry->lock.Unlock();
        }
    }
    if (!entry->Has(CacheEntry::kOpened))
        entry->LoadFromCache();
}

bool CacheManager::OpenEntryPack(const String &name, PakFile &pack, String *gameName, String *pluginDirectory)
{
    CacheEntry *entry = FindEntry(name);
    if (!entry)
        return pack.Open(GetEntryPath(name), false, gameName, String("gam"), 0, pluginDirectory, false);
    return entry->OpenPack(pack, gameName, pluginDirectory);
}

bool CacheManager::IsPackName(const String &name)
{
    return name.EndsWith(String(".qmk"));
}

f32 CacheManager::GetFileStatus(const String &name, bool open)
{
    if (!table)
        return -1.0f;
    CacheEntry *entry = FindEntry(name);
    if (!entry)
        entry = CreateEntry(name);
    if (!entry)
        return -1.0f;
    // Only read: a download is moved on by its transfer and the frame step (Update).
    return entry->GetStatus(open && openWhenComplete);
}

f32 CacheManager::GetFileSendStatus(const String &name)
{
    CacheEntry *entry = FindEntry(name);
    return entry ? entry->GetSendStatus() : -1.0f;
}

u32 CacheManager::GetFileDataOffset(const String &name)
{
    CacheEntry *entry = FindEntry(name);
    if (!entry)
        return 0;
    // What the file at the entry's name says now.
    CacheEntryFile file;
    int error;
    return entry->OpenEntryFile(file, error) == CacheEntryFile::kWhole ? file.offset : entry->headerLength;
}

CacheEntry *CacheManager::PauseFile(const String &name)
{
    CacheEntry *entry = FindEntry(name);
    if (entry)
        entry->Set(CacheEntry::kPaused);
    return entry;
}

CacheEntry *CacheManager::ResumeFile(const String &name)
{
    CacheEntry *entry = FindEntry(name);
    if (entry)
        entry->Clear(CacheEntry::kPaused);
    return entry;
}

void CacheManager::CancelEntry(CacheEntry *entry)
{
    entry->lock.Lock();
    entry->expected = 0;
    entry->sendTotal = 0;
    entry->Clear(CacheEntry::kOpened | CacheEntry::kPreloading);
    entry->Set(CacheEntry::kCancelled | CacheEntry::kHeaderStale);
    entry->sent = CacheEntry::kNone;
    entry->received = CacheEntry::kNone;
    entry->lock.Unlock();
    // The download under way stops: its own file goes.
    entry->AbandonDownload();
    entry->FreeBuffers();
}

void CacheManager::DeleteEntryFile(CacheEntry *entry)
{
    entry->AbandonDownload();
    if (entry->kind == kCacheEntryStream || entry->Has(CacheEntry::kLocalFile) || entry->path.IsEmpty())
        return;
    if (FileManager *files = GetFileManager())
        files->UnloadFile(entry->path);
    RemoveCacheFile(entry->path);
}

void CacheManager::RemoveCacheFile(const String &path) const
{
    // Only files inside the cache directory are ever deleted, each by its name there: a link
    // at that name goes itself, never what it leads to. A file whose walk cannot be taken
    // now stays as it is.
    FilePlace place;
    if (IsCacheFile(path) && Reach(path, place, FilePlace::Rule::kEndAtLastName))
        FileUtils::DeleteFile(place);
}

bool CacheManager::RemoveFile(const String &name)
{
    CacheEntry *entry = FindEntryWithoutDataPath(name);
    if (!entry)
        return false;
    CancelEntry(entry);
    DeleteEntryFile(entry);
    return true;
}

void CacheManager::Empty()
{
    for (u32 i = 0; i < GetEntryCount(); ++i)
    {
        lock.Lock();
        CacheEntry *entry = table ? table->GetAt(i) : nullptr;
        lock.Unlock();
        if (!entry)
            break;
        CancelEntry(entry);
        DeleteEntryFile(entry);
    }
    CleanFiles(true);
}

void CacheManager::CleanFiles(bool all)
{
    FilePlace folder;
    if (!ReachDirectory(folder, false))
        return;
    Array<String> names;
    FileUtils::FindFiles(folder, "*", names);
    for (u32 i = 0; i < names.count; ++i)
    {
        // Only the cache's own files go: the folder may be the user's, reached by a link, and
        // hold the user's files. Temporary files go below, once no writer holds them.
        const String &name = names.items[i];
        if (!IsEntryFileName(name.GetBuffer(), name.GetCharCount()))
            continue;
        const String path = String::Concat(directory, name);
        if (all || !IsValidEntryFile(path))
            RemoveCacheFile(path);
    }
    FileUtils::RemoveStaleTemporaryFiles(folder, IsEntryFileName);
}

bool CacheManager::RemoveEntry(const String &name)
{
    lock.Lock();
    CacheEntry *entry = table ? table->Find(name) : nullptr;
    if (entry)
        table->Remove(entry);
    lock.Unlock();
    if (!entry)
        return false;
    if (entry->kind != kCacheEntryTemporary)
        DeleteEntryFile(entry);
    QEL_DELETE(entry);
    return true;
}

void CacheManager::Dump()
{
    static const char kLine[] = "========================================";
    Log::Message(kLogNone, kLine);
    Log::Message(kLogNone, "== Dumping Cache Content");
    Log::Message(kLogNone, kLine);
    u32 count = 0;
    u64 totalSize = 0;
    u64 totalCapacity = 0;
    lock.Lock();
    if (table)
    {
        count = table->GetCount();
        for (u32 i = 0; i < count; ++i)
        {
            CacheEntry *entry = table->GetAt(i);
            u32 size, capacity;
            entry->GetBufferTotals(size, capacity);
            Log::MessageF(kLogNone, "%s : %d/%d",
                          IsShownAsURL(entry->name) ? LogURL(entry->name).GetText()
                                                    : LogQuote(entry->name).GetText(),
                          size, capacity);
            totalSize += size;
            totalCapacity += capacity;
        }
    }
    lock.Unlock();
    Log::Message(kLogNone, kLine);
    Log::MessageF(kLogNone, "Cache file count : %d", count);
    Log::MessageF(kLogNone, "Cache file data size : %d", static_cast<u32>(totalSize));
    Log::MessageF(kLogNone, "Cache file alloc size : %d", static_cast<u32>(totalCapacity));
    Log::Message(kLogNone, kLine);
}

u32 CacheManager::GetCacheSize()
{
    FilePlace folder;
    Array<String> names;
    if (ReachDirectory(folder, false))
        FileUtils::FindFiles(folder, "*", names);
    u32 total = 0;
    for (u32 i = 0; i < names.count; ++i)
    {
        FilePlace place;
        u32 size = 0;
        if (Reach(String::Concat(directory, names.items[i]), place) && FileUtils::GetFileSize(place, size))
            total += size;
    }
    return total;
}

namespace
{
// A "file://" target's path, when it lies below the data path: no ".." component, and an
// absolute path only inside the data path, as it is named or as it is reached (a data path
// given relative to the working folder is reached by an absolute path too). False otherwise.
// A host path: only '/' parts it, so "h\\..\\x" is a folder's name, no way up.
bool LocalTargetBelow(const String &url, const String &dataPath, String &path)
{
    path = url;
    path.Erase(0, sizeof(kFileScheme) - 1);
    const char *text = path.GetBuffer();
    for (const char *at = text; *at; ++at)
        if (at[0] == '.' && at[1] == '.' && (at == text || at[-1] == '/') && (at[2] == 0 || at[2] == '/'))
            return false;
    String reachedData;
    if (text[0] == '/')
        return !dataPath.IsEmpty() &&
               (path.BeginsWith(dataPath) || (FileUtils::ResolvePathAsFar(dataPath, reachedData) &&
                                              FileUtils::IsPathWithin(path, reachedData)));
    path = String::Concat(dataPath, path);
    return !dataPath.IsEmpty();
}
} // namespace

bool CacheManager::WriteLocalCopy(CacheEntry *entry, const String &url, const Buffer &data)
{
    String path;
    entry->sent = entry->sendTotal = data.GetSize();
    entry->Set(CacheEntry::kSendComplete);
    bool written = LocalTargetBelow(url, GetDataPath(), path);
    if (written)
    {
        // The folders on the way are made first (a copy may go where the game has made no
        // folder yet), then the file is reached in the last of them.
        String folder;
        String file;
        FilePlace place;
        const bool inFolder = path.SplitAtLastSlash(folder, file, true) && !folder.IsEmpty();
        written = (!inFolder || Reach(folder, place, FilePlace::Rule::kMakeFolders)) && Reach(path, place) &&
                  data.SaveFile(place);
    }
    if (!written)
    {
        entry->sent = entry->sendTotal = CacheEntry::kFailed;
        entry->Clear(CacheEntry::kSendComplete);
    }
    return written;
}

bool CacheManager::SendFile(const String &name, const String &url)
{
    if (!table)
        return false;
    CacheEntry *entry = FindEntryWithoutDataPath(name);
    if (!entry || !entry->Has(CacheEntry::kComplete) || entry->Has(CacheEntry::kCancelled) ||
        entry->received == CacheEntry::kFailed)
        return false;
    HTTPConnectionManager *http = network ? network->GetHTTPConnectionManager() : nullptr;
    const bool local = url.BeginsWith(String(kFileScheme));
    Buffer data;
    if (entry->kind == kCacheEntryTemporary)
    {
        // Its content is every buffer in order, as the open hook reads it: a download
        // longer than a receive buffer fills several.
        entry->lock.Lock();
        bool copied = true;
        for (u32 i = 0; i < entry->buffers.count && copied; ++i)
            copied = !entry->buffers.items[i] || Buffer::AppendBuffer(data, *entry->buffers.items[i]);
        entry->lock.Unlock();
        if (!copied)
            return false;
        if (local)
            return WriteLocalCopy(entry, url, data);
        if (!http)
            return false;
        entry->sent = 0;
        entry->sendTotal = data.GetSize();
        entry->Clear(CacheEntry::kSendComplete);
        http->ClearFormData();
        http->AddFormField(String("QMContent"), data, data.GetSize());
        return http->CreatePostRequest(url, String(), OnSendProgress, entry, this, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
    }
    // The whole file at the entry's name, opened once and read through that descriptor:
    // nothing outside the game's folder ever leaves.
    CacheEntryFile file;
    int error;
    if (entry->OpenEntryFile(file, error) != CacheEntryFile::kWhole ||
        !FileUtils::ReadDescriptor(file.descriptor, file.offset, file.size, data) ||
        data.GetSize() != file.size)
        return false;
    if (local)
    {
        if ((network && network->GetClientMode() != 0) || file.stored)
            return WriteLocalCopy(entry, url, data);
        entry->sent = entry->sendTotal = CacheEntry::kFailed;
        return false;
    }
    if (!http)
        return false;
    const s32 slash = name.FindLast("/", 0, String::kEndOfText, true, false);
    const String fileName(name.GetBuffer() + (slash < 0 ? 0 : slash + 1));
    entry->sent = 0;
    entry->sendTotal = data.GetSize();
    entry->Clear(CacheEntry::kSendComplete);
    return http->CreateFilePostRequest(url, String(), data, fileName, OnSendProgress, entry, this, nullptr,
                                       nullptr, nullptr, IsTransferCancelled, entry, this);
}

s32 CacheManager::OnSendProgress(const void *, s32 length, u32, bool done, const char *, void *user1, void *)
{
    CacheEntry *entry = static_cast<CacheEntry *>(user1);
    if (!entry)
        return -2;
    if (length == -2)
    {
        entry->sent = CacheEntry::kFailed;
        entry->Clear(CacheEntry::kSendComplete);
        return -2;
    }
    // The answer's bytes stand for the progress: the upload went out before it came.
    entry->sent = done ? entry->sendTotal : (u32)length;
    if (done || (u32)length >= entry->sendTotal)
        entry->Set(CacheEntry::kSendComplete);
    return entry->Has(CacheEntry::kSendComplete) ? 0 : TakenAnswer(static_cast<u32>(length));
}

bool CacheManager::StoreFile(const String &name, const Buffer &data)
{
    if (!table)
        return false;
    // Stored data is a file of the game's, whatever its name says: never opened as a pack.
    const u16 named = KindFromName(name);
    const u16 kind = IsPackKind(named) ? u16(kCacheEntryFile) : named;
    String path;
    if (kind != kCacheEntryTemporary)
    {
        path = GetEntryPath(name);
        FileUtils::ConvertURLToPath(path);
        if (!IsCacheFile(path))
        {
            Log::WarningF(kLogNone, "Cache : '%s' cannot be stored outside the cache",
                          LogURL(name).GetText());
            return false;
        }
    }
    CacheEntry *entry = FindEntry(name);
    if (entry)
        entry->AbandonDownload();
    if (!entry)
    {
        entry = QEL_NEW(CacheEntry, kMemCache);
        if (!entry)
            return false;
        entry->name = name;
        entry->contentFile = servesContent != 0;
        lock.Lock();
        const bool added = table->Add(entry);
        lock.Unlock();
        if (!added)
        {
            QEL_DELETE(entry);
            return false;
        }
    }
    entry->kind = kind;
    entry->path = path;
    entry->Clear(CacheEntry::kHeaderStale | CacheEntry::kCancelled | CacheEntry::kLocalFile);
    entry->Set(CacheEntry::kComplete);
    Buffer *last = entry->GetLastBuffer();
    if (!last)
        return false;
    entry->received = data.GetSize();
    entry->expected = data.GetSize();
    if (kind == kCacheEntryTemporary)
    {
        entry->lock.Lock();
        last->SetSize(0);
        const bool kept = data.GetSize() == 0 || last->Append(data.GetSize(), data.GetData());
        entry->lock.Unlock();
        return kept;
    }
    CreateDirectoryOnce();
    entry->headerLength = CacheEntry::kStoredHeaderLength;
    entry->lock.Lock();
    last->SetSize(0);
    // Renamed over the entry file once whole, never written in place.
    FilePlace place;
    FileReplacement replacement;
    bool written = last->Append(4, "SEC2") &&
                   (data.GetSize() == 0 || last->Append(data.GetSize(), data.GetData())) &&
                   Reach(path, place) && replacement.Begin(place, FileReplacement::kReplaceOnly) &&
                   replacement.Write(last->GetData(), last->GetSize()) && replacement.Commit();
    // A copy of the entry file that the file manager holds in memory takes the same bytes;
    // after a failed write, whatever the file now holds, it goes.
    if (FileManager *files = GetFileManager())
    {
        if (written)
            files->SetCachedFileContent(path, last->GetSize(), last->GetData(), 1);
        else
            files->UnloadFile(path);
    }
    last->SetSize(0);
    entry->lock.Unlock();
    entry->Set(CacheEntry::kOpened);
    if (!written)
    {
        Log::WarningF(kLogNone, "Cache : could not write '%s'", path.GetBuffer());
        MarkFailed(entry);
    }
    return written;
}

bool CacheManager::IsValidEntryFile(const String &path)
{
    // A "SEC2" file, or a "QMC2" file of either form whose header reads whole and is not
    // expired, whatever entry it was written for and however much data follows.
    FilePlace place;
    CacheEntryFile file;
    u32 size = 0;
    int error;
    if (!Reach(path, place) || !FileUtils::IsRegularFile(place))
        return false;
    file.descriptor = FileUtils::OpenFile(place, O_RDONLY, 0, true);
    if (file.descriptor < 0 || !FileUtils::GetDescriptorSize(file.descriptor, size))
        return false;
    CacheEntry::ReadFileHeader(file.descriptor, size, nullptr, file, path, error);
    return file.stored || (file.downloadedHeader && !IsEntryExpired(file.day));
}

bool CacheManager::IsEntryExpired(u32 day) const
{
    const s64 now = today;
    const s64 written = day;
    if (written > now)
        return now - written + 365 > 30;
    return now - written > 30;
}

u32 CacheManager::GetDataLimit(const CacheEntry *entry, bool toDisk) const
{
    const u32 header = toDisk ? entry->GetHeaderLengthToWrite() : 0;
    const u32 limit = maxEntryFileSize > header ? maxEntryFileSize - header : 0;
    // The counts keep their two highest values for "nothing yet" and "failed".
    return limit < CacheEntry::kFailed ? limit : CacheEntry::kFailed - 1;
}

bool CacheManager::BufferForFile(CacheEntry *entry, const void *data, u32 length, bool finished)
{
    // What the writer can take goes first, so the room below is what the disk has not
    // taken yet: while it stays full the HTTP client keeps the bytes, and then the socket
    // waits, whatever the body's length.
    entry->WriteReceived(false);
    Buffer *buffer = entry->GetLastBuffer();
    if (!buffer || (buffer->GetSize() >= kMaxBufferedBytes && !finished))
        return false;
    // Room doubles while the block holds less than its bound; the piece that passes the
    // bound gets exactly its size (Append's own growth). The block comes back from the
    // writer with the room it had, so doubling there would hold up to twice the bound plus
    // one piece in each of the two blocks that take turns with the writer.
    const bool passesBound = u64(buffer->GetSize()) + length > kMaxBufferedBytes;
    entry->lock.Lock();
    const bool appended = (passesBound || buffer->MakeRoom(length)) && buffer->Append(length, data);
    entry->lock.Unlock();
    if (!appended)
        return false;
    // The last piece's bytes wait for the end of the transfer, which sends them with the
    // rename in one write (EndPieceForFile).
    entry->WriteReceived(false);
    return true;
}

CacheManager::MemoryPiece CacheManager::BufferInMemory(CacheEntry *entry, const void *data, u32 length,
                                                       bool finished)
{
    const u32 window = FileManager::kStreamWindowSize;
    // The buffers are looked at under the entry's lock too: the open hook takes bytes
    // from the front of a stream's buffers, and frees them, on the file manager's thread.
    entry->lock.Lock();
    if (entry->Has(CacheEntry::kReaderClosed) && entry->buffers.count)
    {
        // The reader has gone: what arrives is dropped.
        entry->lock.Unlock();
        return MemoryPiece::kTaken;
    }
    u64 held = 0;
    for (u32 i = 0; i < entry->buffers.count; ++i)
        held += entry->buffers.items[i] ? entry->buffers.items[i]->GetSize() : 0;
    if (entry->kind == kCacheEntryStream && entry->Has(CacheEntry::kReaderOpen))
    {
        // A file takes the bytes as it plays: while it has enough ahead of it the socket
        // waits, so a long stream plays on in bounded memory.
        if (held >= kMaxBufferedBytes && !finished)
        {
            entry->lock.Unlock();
            return MemoryPiece::kWaits;
        }
    }
    else if (held + length > maxUnreadBytes)
    {
        entry->lock.Unlock();
        return MemoryPiece::kUnread;
    }
    Buffer *written = nullptr;
    Buffer *last = entry->buffers.count ? entry->buffers.items[entry->buffers.count - 1] : nullptr;
    if (last && static_cast<u64>(last->GetSize()) + length <= window)
    {
        written = last->Append(length, data) ? last : nullptr;
    }
    else
    {
        Buffer *fresh = QEL_NEW(Buffer, kMemCache);
        if (fresh && fresh->Reserve(window) && fresh->Append(length, data) &&
            entry->buffers.Add(fresh) != kNoIndex)
            written = fresh;
        else
            QEL_DELETE(fresh);
    }
    Buffer *first = entry->buffers.count ? entry->buffers.items[0] : nullptr;
    if (written && first && first->GetSize() == 0 && first != written)
    {
        entry->buffers.RemoveAt(0);
        QEL_DELETE(first);
    }
    entry->lock.Unlock();
    return written ? MemoryPiece::kTaken : MemoryPiece::kWaits;
}

s32 CacheManager::RefuseOversized(CacheEntry *entry, u32 limit)
{
    Log::WarningF(kLogLoading,
                  "Cache : download of '%s' refused : its data pass %u bytes, the most a cache entry holds",
                  IsShownAsURL(entry->name) ? LogURL(entry->name).GetText() : LogQuote(entry->name).GetText(),
                  limit);
    entry->AbandonDownload();
    entry->FreeBuffers();
    MarkFailed(entry);
    return kAnswerFailed;
}

s32 CacheManager::RefuseUnread(CacheEntry *entry)
{
    Log::WarningF(kLogLoading,
                  "Cache : download of '%s' refused : its unread data pass %u bytes, the most an entry "
                  "kept in memory holds",
                  IsShownAsURL(entry->name) ? LogURL(entry->name).GetText() : LogQuote(entry->name).GetText(),
                  maxUnreadBytes);
    entry->FreeBuffers();
    MarkFailed(entry);
    return kAnswerFailed;
}

s32 CacheManager::RestartDownload(CacheEntry *entry, const String &header, u32 expectedTotal)
{
    // A file that read the stream has its start already: a second start cannot follow it.
    if (entry->kind == kCacheEntryStream && entry->Has(CacheEntry::kReaderOpen | CacheEntry::kReaderClosed))
    {
        Log::WarningF(
            kLogLoading,
            "Cache : download of '%s' failed : the server sends the stream again from its first byte, "
            "and a file has read its start",
            LogURL(entry->name).GetText());
        entry->FreeBuffers();
        MarkFailed(entry);
        return kAnswerFailed;
    }
    // Nothing of the old body stays: its queued writes are withdrawn, its own file and its
    // buffered bytes go, and a file is begun anew with the new answer's fields. The entry
    // file is never touched.
    entry->AbandonDownload();
    entry->FreeBuffers();
    entry->TakeAnswerFields(header);
    entry->Set(CacheEntry::kHeaderStale);
    entry->Clear(CacheEntry::kComplete);
    entry->SetProgress(0, expectedTotal, false);
    return TakenAnswer(0);
}

bool CacheManager::IsTransferPaused(void *entry, void *)
{
    return entry && static_cast<CacheEntry *>(entry)->Has(CacheEntry::kPaused);
}

bool CacheManager::IsTransferCancelled(void *entry, void *)
{
    return !entry || static_cast<CacheEntry *>(entry)->Has(CacheEntry::kCancelled);
}

s32 CacheManager::OnPackData(const void *data, s32 length, u32 expected, bool finished,
                             const char *responseHeader, void *entry, void *manager)
{
    if (!entry || !manager)
        return kAnswerFailed;
    return static_cast<CacheManager *>(manager)->OnData(static_cast<CacheEntry *>(entry), data, length,
                                                        expected, finished, responseHeader, true);
}

s32 CacheManager::OnFileData(const void *data, s32 length, u32 expected, bool finished,
                             const char *responseHeader, void *entry, void *manager)
{
    if (!entry || !manager)
        return kAnswerFailed;
    return static_cast<CacheManager *>(manager)->OnData(static_cast<CacheEntry *>(entry), data, length,
                                                        expected, finished, responseHeader, false);
}

s32 CacheManager::OnData(CacheEntry *entry, const void *data, s32 length, u32 expectedTotal, bool finished,
                         const char *responseHeader, bool pack)
{
    if (length == -2)
    {
        // A transfer that did not end whole leaves nothing: its own file goes.
        entry->AbandonDownload();
        entry->FreeBuffers();
        MarkFailed(entry);
        return kAnswerFailed;
    }
    if (entry->Has(CacheEntry::kCancelled))
    {
        entry->lock.Lock();
        if (entry->buffers.count && entry->buffers.items[0])
            entry->buffers.items[0]->Empty(true);
        entry->lock.Unlock();
        entry->received = 0;
        entry->expected = 0;
        entry->Clear(CacheEntry::kTransferEnded | CacheEntry::kComplete);
        return kAnswerDone;
    }

    // The download's file could not be written: the rest of the transfer has nowhere to go. A
    // pack whose cached copy is whole is complete with it, which ends the transfer too.
    entry->TakeWriteFailure();
    if (entry->received == CacheEntry::kFailed)
        return kAnswerFailed;
    if (entry->Has(CacheEntry::kComplete))
        return kAnswerDone;
    const String header(responseHeader ? responseHeader : "");
    if (length == HTTPConnectionManager::kBodyRestarts)
        return RestartDownload(entry, header, expectedTotal);
    const bool inMemory = entry->kind == kCacheEntryTemporary || entry->kind == kCacheEntryStream;
    if (!entry->Has(CacheEntry::kHeaderCompared) && !header.IsEmpty() && (pack || !inMemory))
    {
        const s32 compared = CompareFirstAnswer(entry, header, pack);
        if (compared != kAnswerGoesOn)
            return compared;
    }

    // A paused entry takes nothing of the piece: the suspended request asks again from the
    // bytes taken so far, so this piece comes back once the entry resumes. Taken now, it
    // would be written twice. The last piece ends the transfer instead.
    if (entry->Has(CacheEntry::kPaused) && !finished)
        return kAnswerPaused;

    const bool toDisk = entry->kind != kCacheEntryTemporary && (pack || entry->kind != kCacheEntryStream);
    const u32 limit = GetDataLimit(entry, toDisk);
    // Refused as soon as the answer announces more than the entry can hold, else once that
    // many bytes have come.
    if (expectedTotal > limit ||
        (length > 0 && data && static_cast<u64>(entry->received) + static_cast<u32>(length) > limit))
        return RefuseOversized(entry, limit);
    // A temporary entry is read whole: one announced larger than it may hold never will be.
    if (entry->kind == kCacheEntryTemporary && expectedTotal > maxUnreadBytes)
        return RefuseUnread(entry);
    // The download's own file, begun with its header once the first answer is known.
    if (toDisk && entry->Has(CacheEntry::kHeaderStale) && !header.IsEmpty() &&
        !entry->BeginDownloadFile(static_cast<u32>(today)))
        return RefuseUnwritable(entry);

    if (length > 0 && data)
    {
        const u32 count = static_cast<u32>(length);
        if (toDisk && !BufferForFile(entry, data, count, finished))
            return kAnswerNoMemory;
        if (!toDisk)
        {
            const MemoryPiece piece = BufferInMemory(entry, data, count, finished);
            if (piece == MemoryPiece::kUnread)
                return RefuseUnread(entry);
            if (piece == MemoryPiece::kWaits)
                return kAnswerNoMemory;
        }
        entry->received += count;
    }

    // A resumed request reports no length until its answer's headers arrive: the length
    // known from the first answer stays meanwhile.
    entry->SetProgress(entry->received, expectedTotal != 0 ? expectedTotal : entry->expected.load(),
                       finished);
    if (toDisk)
        return EndPieceForFile(entry, finished);
    // Set or cleared in one change: the file manager's thread, refilling a stream the entry
    // serves, never sees it cleared on its way to being set again.
    if (entry->Has(CacheEntry::kTransferEnded) && entry->received >= entry->expected)
        entry->Set(CacheEntry::kComplete);
    else
        entry->Clear(CacheEntry::kComplete);
    if (entry->Has(CacheEntry::kComplete))
        return kAnswerDone;
    if (entry->Has(CacheEntry::kPaused))
        return kAnswerPaused;
    return TakenAnswer(entry->received);
}

s32 CacheManager::CompareFirstAnswer(CacheEntry *entry, const String &header, bool pack)
{
    const bool match = entry->CheckCacheHeader(header);
    // A pack is used as it is only when it also reads whole; a broken copy is downloaded
    // again from the answer already arriving. One that could not be read is left as it is.
    bool whole = false;
    if (!entry->readError && checkHeaders && match && pack)
        whole = IsCachedPackWhole(entry, entry->readError);
    if (entry->readError)
    {
        // Something is at the entry's name that cannot be read now: it is not one that
        // differs, and nothing is downloaded over it.
        const char *reason = FileUtils::DescribeError(entry->readError);
        Log::WarningF(kLogLoading, "Cache : cannot read '%s' (%s) : it is left as it is",
                      entry->path.GetBuffer(), reason);
        std::fprintf(stderr, "Cannot read the cache file '%s' (%s): it is left as it is\n",
                     entry->path.GetBuffer(), reason);
        entry->FreeBuffers();
        MarkFailed(entry);
        return kAnswerFailed;
    }
    if (!checkHeaders)
        return kAnswerGoesOn;
    if (match && (!pack || whole))
    {
        entry->Clear(CacheEntry::kHeaderStale);
        entry->Set(CacheEntry::kComplete);
        return kAnswerDone;
    }
    entry->Clear(CacheEntry::kComplete);
    entry->Set(CacheEntry::kHeaderStale);
    return kAnswerGoesOn;
}

s32 CacheManager::EndPieceForFile(CacheEntry *entry, bool finished)
{
    if (!finished)
        return entry->Has(CacheEntry::kPaused) ? kAnswerPaused : TakenAnswer(entry->received);
    // Only a transfer that brought every byte it announced is renamed in.
    const u32 got = entry->received.load();
    const u32 announced = entry->expected.load();
    if (!entry->HasDownloadFile() || (announced != 0 && got != announced))
    {
        Log::WarningF(kLogLoading, "Cache : download of '%s' failed : it ended with %u of %u bytes",
                      IsShownAsURL(entry->name) ? LogURL(entry->name).GetText()
                                                : LogQuote(entry->name).GetText(),
                      got, announced);
        entry->AbandonDownload();
        entry->FreeBuffers();
        MarkFailed(entry);
        return kAnswerFailed;
    }
    // Its last bytes and its commit go to the writer now (or at the frame step once an earlier
    // write is back); the entry is complete once its file has its name, whatever the game
    // asks meanwhile.
    entry->Clear(CacheEntry::kComplete);
    entry->FlushData();
    return kAnswerDone;
}

s32 CacheManager::RefuseUnwritable(CacheEntry *entry)
{
    // As a write that failed: the entry file stays as it was, a whole pack is used as it is.
    entry->FailDownload(errno ? errno : EIO);
    return entry->received == CacheEntry::kFailed ? kAnswerFailed : kAnswerDone;
}
