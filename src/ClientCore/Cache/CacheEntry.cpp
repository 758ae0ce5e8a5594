// CacheEntry: entry file names, the "QMC2" and "SEC2" entry files, header comparison,
// hand-over of received bytes to the file manager's writer and opening complete entries.
#include "ClientCore/Cache/CacheEntry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Network/HTTP/HTTPRequest.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"
#include "EngineCore/LowLevel/Core/LogURL.h"
#include "EngineCore/LowLevel/Core/PakFile.h"
#include "EngineCore/LowLevel/Core/SHA256.h"

namespace
{
const char kDownloadedMagic[4] = {'Q', 'M', 'C', '2'};
const char kStoredMagic[4] = {'S', 'E', 'C', '2'};
// The Content-Length an answer did not give, until the body's end gives it.
const char kLengthPlaceholder[] = "           ";
static_assert(sizeof(kLengthPlaceholder) - 1 == CacheEntry::kLengthFieldWidth, "one blank a character");

FileManager *GetFileManager()
{
    return Kernel::GetInstance()->GetFileManager();
}

bool HasMagic(const Buffer &bytes, const char magic[4])
{
    return bytes.GetSize() >= 4 && std::memcmp(bytes.GetData(), magic, 4) == 0;
}

// The four texts of a "QMC2" header in their order.
enum HeaderText
{
    kHeaderName,
    kHeaderLastModified,
    kHeaderEntityTag,
    kHeaderContentLength,
    kHeaderTextCount,
};

// What a header holds: each text's bytes (none for a text not kept; for the Content-Length,
// the placeholder of blanks), how many bytes give each text's length, and its length.
struct HeaderLayout
{
    const String *texts[kHeaderTextCount];
    u32 width;
    u32 length;
};

// The short form when it holds every text, else the long form. A text that would take the
// long form past its bound is not kept, the most needed kept first: the Content-Length (else
// its placeholder takes the body's length at the end), the name (else the entry is this run's
// only), then the validators (the next answer is compared by the rest).
HeaderLayout LayOutHeader(const String &name, const String &lastModified, const String &entityTag,
                          const String &contentLength)
{
    HeaderLayout layout = {{&name, &lastModified, &entityTag, &contentLength}, 1, 0};
    const HeaderText byNeed[] = {kHeaderContentLength, kHeaderName, kHeaderLastModified, kHeaderEntityTag};
    u32 room = CacheEntry::kMaxHeaderLength - 19;
    bool fitsShort = true;
    u32 used = 0;
    for (HeaderText which : byNeed)
    {
        u32 count = layout.texts[which]->GetCharCount();
        if (which == kHeaderContentLength && (count == 0 || count > room))
        {
            // No length yet, or none that fits: the placeholder.
            layout.texts[which] = nullptr;
            count = CacheEntry::kLengthFieldWidth;
        }
        else if (count > room)
        {
            layout.texts[which] = nullptr;
            count = 0;
        }
        room -= count;
        used += count;
        fitsShort = fitsShort && count <= 0xFF;
    }
    fitsShort = fitsShort && 15 + used <= CacheEntry::kMaxShortHeaderLength;
    layout.width = fitsShort ? 1 : 2;
    layout.length = 11 + 4 * layout.width + used;
    return layout;
}

// A header text as its length (in `width` bytes, little-endian) and its bytes; none for a
// text not kept.
bool AppendHeaderText(Buffer &out, const String *text, u32 width)
{
    const u32 count = text ? text->GetCharCount() : 0;
    const u8 length[2] = {static_cast<u8>(count), static_cast<u8>(count >> 8)};
    return out.Append(width, length) && (count == 0 || out.Append(count, text->GetBuffer()));
}

// A stored Content-Length: decimal digits fitting 32 bits, with the blanks that follow the
// field's colon (and any before the line end) around them.
bool ParseContentLength(const String &text, u64 &value)
{
    const char *digits = text.GetBuffer();
    u32 length = text.GetCharCount();
    while (length && (*digits == ' ' || *digits == '\t'))
    {
        ++digits;
        --length;
    }
    while (length && (digits[length - 1] == ' ' || digits[length - 1] == '\t'))
        --length;
    value = 0;
    if (length == 0)
        return false;
    for (u32 i = 0; i < length; ++i)
    {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + static_cast<u32>(digits[i] - '0');
        if (value > 0xFFFFFFFFu)
            return false;
    }
    return true;
}

bool SameText(const String &a, const String &b)
{
    return a.GetCharCount() == b.GetCharCount() &&
           std::memcmp(a.GetBuffer(), b.GetBuffer(), a.GetCharCount()) == 0;
}

// The value of a response header field: its name is matched without regard to case at
// the start of a line and must be followed by ':'; the value runs from just after the
// colon to the next "\r\n" (or, when there is none, the next "\n"). False when the field
// or its line end is missing.
bool FindHeaderField(const String &header, const char *name, String &value)
{
    const char *text = header.GetBuffer();
    const u32 length = header.GetCharCount();
    const u32 nameLength = static_cast<u32>(std::strlen(name));
    for (u32 lineStart = 0; lineStart < length;)
    {
        if (length - lineStart > nameLength && strncasecmp(text + lineStart, name, nameLength) == 0 &&
            text[lineStart + nameLength] == ':')
        {
            const u32 start = lineStart + nameLength + 1;
            const char *end = std::strstr(text + start, "\r\n");
            if (!end)
                end = std::strchr(text + start, '\n');
            if (!end)
                return false;
            value.Clear();
            value.AppendBytes(static_cast<u32>(end - (text + start)), text + start);
            return true;
        }
        const char *next = static_cast<const char *>(std::memchr(text + lineStart, '\n', length - lineStart));
        if (!next)
            break;
        lineStart = static_cast<u32>(next - text) + 1;
    }
    return false;
}

// Whether the folder an entry file's place lies in is this user's or root's: the folder it
// holds, or for a path taken as it is (a cache that confines nothing) the folder the path
// names now. False when it cannot be looked at.
bool IsOwnFolderOf(const FilePlace &place, const String &path)
{
    if (place.IsHeld())
        return FileUtils::IsOwnFolder(place);
    String folderPath, name;
    FilePlace folder;
    if (!path.SplitAtLastSlash(folderPath, name, true) || folderPath.IsEmpty())
        folderPath = ".";
    return folder.HoldFolder(folderPath.GetBuffer()) && FileUtils::IsOwnFolder(folder);
}

// Whether a file of another user's lies at an entry file's place now: a download is never
// renamed over it (the new file would take its owner where the player may give it, and no
// longer be served as this user's). Nothing there, or nothing that opens, is no such file.
bool IsOthersFileAt(const FilePlace &place)
{
    const int descriptor = FileUtils::OpenFile(place, O_RDONLY, 0, false);
    if (descriptor < 0)
        return false;
    const bool others = !FileUtils::IsOwnDescriptor(descriptor);
    close(descriptor);
    return others;
}

f32 CappedRatio(u32 done, u32 total)
{
    const f32 ratio = static_cast<f32>(done) / static_cast<f32>(total);
    return ratio >= 0.99f ? 0.99f : ratio;
}
} // namespace

String GetCacheEntryFileName(const String &name)
{
    return SHA256::ComputeHexDigest(name);
}

String GetLegacyCacheEntryFileName(const String &name)
{
    const u32 count = name.GetCharCount();
    u32 first = 0;
    u32 second = 0;
    if (count == 1)
    {
        first = CRC32::Compute(1, name.GetBuffer());
    }
    else if (count >= 2)
    {
        const u32 half = count / 2;
        first = CRC32::Compute(half, name.GetBuffer());
        second = CRC32::Compute(count - half, name.GetBuffer() + half);
    }
    String result;
    result.Format("%.8x%.8x1", first, second);
    return result;
}

CacheEntryFile::~CacheEntryFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

int CacheEntryFile::Release()
{
    const int held = descriptor;
    descriptor = -1;
    return held;
}

bool CacheEntryFile::IsWholePack(int *readError) const
{
    if (descriptor < 0)
    {
        if (readError)
            *readError = EBADF;
        return false;
    }
    return PakFile::CheckFile(descriptor, false, offset, readError);
}

CacheEntry::CacheEntry()
    : contentFile(false), flags(kHeaderStale), kind(kCacheEntryFile), day(0), headerLength(0),
      writeRequest(nullptr), received(kNone), expected(0), sent(kNone), sendTotal(0), readError(0),
      download(nullptr), downloadReader(-1), downloadHeaderLength(0), lengthFieldAt(0)
{
}

bool CacheEntry::Reach(FilePlace &place, u32 options) const
{
    return CacheManager::ReachFile(path, contentFile, place, options);
}

CacheEntry::~CacheEntry()
{
    // Every queued write goes, so the writer never reaches the request or the download's
    // file freed below.
    AbandonDownload();
    if (writeRequest)
    {
        QEL_DELETE(writeRequest);
        writeRequest = nullptr;
    }
    FreeBuffers();
    buffers.Clear(true);
}

void CacheEntry::CancelWrites()
{
    if (FileManager *files = GetFileManager())
    {
        // A write under way holds the file manager's write lock: the cancel waits for it.
        if (writeRequest)
            files->CancelWrite(writeRequest);
    }
    Clear(kWritePending | kCommitting);
    if (writeRequest)
    {
        writeRequest->Clear(FileRequest::kReady | FileRequest::kFailed | FileRequest::kCommit);
        writeRequest->Set(FileRequest::kComplete);
        writeRequest->data.Empty(true);
        writeRequest->replacement = nullptr;
    }
}

void CacheEntry::CloseDownloadReader()
{
    lock.Lock();
    const int reader = downloadReader;
    downloadReader = -1;
    lock.Unlock();
    if (reader >= 0)
        close(reader);
}

void CacheEntry::AbandonDownload()
{
    CancelWrites();
    CloseDownloadReader();
    if (download)
    {
        // Its temporary file goes; the entry file stays as it is.
        QEL_DELETE(download);
        download = nullptr;
    }
    lengthFieldAt = 0;
}

int CacheEntry::DuplicateDownloadFile(u32 &dataOffset)
{
    lock.Lock();
    const int copy = downloadReader >= 0 ? fcntl(downloadReader, F_DUPFD_CLOEXEC, 0) : -1;
    dataOffset = downloadHeaderLength;
    lock.Unlock();
    return copy;
}

bool CacheEntry::IsOnDisk() const
{
    return !Has(kLocalFile) && kind != kCacheEntryTemporary;
}

void CacheEntry::SetProgress(u32 receivedBytes, u32 expectedBytes, bool transferEnded)
{
    received = receivedBytes;
    expected = expectedBytes;
    if (transferEnded)
        Set(kTransferEnded);
    else
        Clear(kTransferEnded);
}

void CacheEntry::SetSendProgress(u32 sentBytes, bool complete)
{
    sent = sentBytes;
    if (complete)
        Set(kSendComplete);
    else
        Clear(kSendComplete);
}

f32 CacheEntry::GetStatus(bool open)
{
    if (Has(kCancelled))
        return -1.0f;
    // What the entry's bits and counters say: a download is moved on by the manager's frame
    // step and by its transfer, never by the status.
    if (Has(kComplete) && !Has(kWritePending))
    {
        if (received == kFailed)
            return -2.0f;
        if (!open || Has(kOpened))
            return 1.0f;
        if (LoadFromCache())
        {
            Set(kOpened);
            return 1.0f;
        }
        Clear(kOpened);
        // A pack that failed to open reports its failure; a preload still running does not.
        return received == kFailed ? -2.0f : 0.99f;
    }
    return CountedStatus();
}

f32 CacheEntry::PeekStatus() const
{
    if (Has(kCancelled))
        return -1.0f;
    // A download's file is renamed in before the entry is complete; a write still queued is
    // a stored or failed entry's last.
    if (Has(kComplete) && !Has(kWritePending) && received.load(std::memory_order_acquire) != kFailed)
        return 1.0f;
    return CountedStatus();
}

f32 CacheEntry::CountedStatus() const
{
    // Each counter read once: the other thread may change it between two readings.
    const u32 got = received.load(std::memory_order_acquire);
    const u32 total = expected.load(std::memory_order_acquire);
    if (got == kNone)
        return -1.0f;
    if (got == kFailed)
        return -2.0f;
    if (total == 0)
        return 0.0f;
    return CappedRatio(got, total);
}

f32 CacheEntry::GetSendStatus() const
{
    if (Has(kSendComplete))
        return 1.0f;
    if (sent == kFailed)
        return -2.0f;
    if (sent == kNone)
        return -1.0f;
    if (sendTotal == 0)
        return 0.0f;
    return CappedRatio(sent, sendTotal);
}

bool CacheEntry::BuildCacheHeader(u32 writeDay, Buffer &header, u32 &lengthAt, bool *nameKept) const
{
    const HeaderLayout layout = LayOutHeader(name, lastModified, entityTag, contentLength);
    const u16 length16 = static_cast<u16>(layout.length);
    const u8 newline = '\n';
    header.Empty(false);
    if (!header.Reserve(layout.length) || !header.Append(4, kDownloadedMagic) ||
        !header.Append(4, &writeDay) || !header.Append(2, &length16))
        return false;
    for (u32 i = kHeaderName; i < kHeaderContentLength; ++i)
        if (!AppendHeaderText(header, layout.texts[i], layout.width))
            return false;
    lengthAt = 0;
    if (!layout.texts[kHeaderContentLength])
    {
        // No length yet: blanks the end of the transfer overwrites with the length.
        const String blanks(kLengthPlaceholder);
        lengthAt = header.GetSize() + layout.width;
        if (!AppendHeaderText(header, &blanks, layout.width))
            return false;
    }
    else if (!AppendHeaderText(header, layout.texts[kHeaderContentLength], layout.width))
        return false;
    if (nameKept)
        *nameKept = layout.texts[kHeaderName] != nullptr;
    return header.Append(1, &newline) && header.GetSize() == layout.length;
}

u32 CacheEntry::GetHeaderLengthToWrite() const
{
    return LayOutHeader(name, lastModified, entityTag, contentLength).length;
}

namespace
{
// A header text's length, in `width` bytes at `at`, little-endian.
u32 HeaderTextLength(const u8 *at, u32 width)
{
    return width == 1 ? at[0] : at[0] | u32(at[1]) << 8;
}

// The "QMC2" header that the first `size` bytes of a file of `fileSize` bytes hold whole: its
// fields go into `file`, and with `name` the header must be that entry's own. kWhole when its
// Content-Length is that of the data that follows it; kAbsent for anything else.
CacheEntryFile::State ParseDownloadedHeader(const u8 *data, u32 size, u32 fileSize, const String *name,
                                            CacheEntryFile &file, const String &path)
{
    if (size < 10 || std::memcmp(data, kDownloadedMagic, 4) != 0)
        return CacheEntryFile::kAbsent;
    u16 length;
    std::memcpy(&length, data + 8, 2);
    const u32 h = length;
    // Past the short form's bound, each text's length takes two bytes.
    const u32 width = h > CacheEntry::kMaxShortHeaderLength ? 2 : 1;
    // Every byte of the header must be among the bytes read.
    if (h < 11 + 4 * width || h > size || data[h - 1] != '\n')
        return CacheEntryFile::kAbsent;
    // The four texts, each its length and its bytes, fill the header up to the '\n' at h - 1:
    // a length or a text that would reach it, or a gap before it, is no header.
    u32 at = 10;
    u32 starts[kHeaderTextCount], lengths[kHeaderTextCount];
    for (u32 i = 0; i < kHeaderTextCount; ++i)
    {
        if (at + width > h - 1)
            return CacheEntryFile::kAbsent;
        lengths[i] = HeaderTextLength(data + at, width);
        starts[i] = at + width;
        if (lengths[i] > h - 1 - starts[i])
            return CacheEntryFile::kAbsent;
        at = starts[i] + lengths[i];
    }
    if (at != h - 1)
        return CacheEntryFile::kAbsent;
    file.downloadedHeader = true;
    file.headerLength = length;
    u32 writeDay;
    std::memcpy(&writeDay, data + 4, 4);
    file.day = writeDay & 0xFFFF;
    // A file written for another entry is never taken for this one: whatever its validators
    // say, its data is another entry's.
    if (name && (lengths[kHeaderName] != name->GetCharCount() ||
                 std::memcmp(data + starts[kHeaderName], name->GetBuffer(), lengths[kHeaderName]) != 0))
    {
        Log::MessageF(kLogNone, "Cache : the entry file '%s' was written for another entry : it is not used",
                      path.GetBuffer());
        return CacheEntryFile::kAbsent;
    }
    file.lastModified.Clear();
    file.lastModified.AppendBytes(lengths[kHeaderLastModified], data + starts[kHeaderLastModified]);
    file.entityTag.Clear();
    file.entityTag.AppendBytes(lengths[kHeaderEntityTag], data + starts[kHeaderEntityTag]);
    file.contentLength.Clear();
    file.contentLength.AppendBytes(lengths[kHeaderContentLength], data + starts[kHeaderContentLength]);
    // An empty length (a cut download, or an older player's) holds no whole answer.
    u64 parsed;
    if (!ParseContentLength(file.contentLength, parsed) || fileSize < h || parsed != fileSize - h)
        return CacheEntryFile::kAbsent;
    file.offset = h;
    file.size = fileSize - h;
    return CacheEntryFile::kWhole;
}

// The state of a file that could not be reached or opened for the error.
CacheEntryFile::State StateOfError(int &error)
{
    if (error == 0)
        error = EIO;
    return FileUtils::IsMissing(error) ? CacheEntryFile::kAbsent : CacheEntryFile::kUnreadable;
}
} // namespace

bool CacheEntry::IsOwnEntryFile(const FilePlace &place, int descriptor) const
{
    // A local file is the game's own, read in place wherever it lies.
    if (Has(kLocalFile))
        return true;
    const bool ownFolder = IsOwnFolderOf(place, path);
    if (ownFolder && FileUtils::IsOwnDescriptor(descriptor))
        return true;
    const char *whose =
        ownFolder ? "its file belongs to another user" : "it lies in a folder of another user";
    Log::WarningF(kLogLoading, "Cache : '%s' for '%s' is not used : %s", LogQuote(path).GetText(),
                  LogURL(name).GetText(), whose);
    std::fprintf(stderr, "Not using the cache file '%s' for '%s': %s\n", LogQuote(path).GetText(),
                 LogURL(name).GetText(), whose);
    return false;
}

CacheEntryFile::State CacheEntry::OpenEntryFile(CacheEntryFile &file, int &error) const
{
    error = 0;
    if (kind == kCacheEntryTemporary && !Has(kLocalFile))
        return CacheEntryFile::kAbsent;
    FilePlace place;
    if (!Reach(place))
    {
        error = errno;
        return StateOfError(error);
    }
    const int descriptor = FileUtils::OpenFile(place, O_RDONLY, 0, true);
    if (descriptor < 0)
    {
        error = errno;
        return StateOfError(error);
    }
    if (file.descriptor >= 0)
        close(file.descriptor);
    file.descriptor = descriptor;
    if (!IsOwnEntryFile(place, descriptor))
        return CacheEntryFile::kAbsent;
    u32 fileSize = 0;
    if (!FileUtils::GetDescriptorSize(descriptor, fileSize))
    {
        error = errno ? errno : EIO;
        return CacheEntryFile::kUnreadable;
    }
    if (Has(kLocalFile))
    {
        // A local file is read in place, whole.
        file.offset = 0;
        file.size = fileSize;
        return CacheEntryFile::kWhole;
    }
    // A header this run stored without the name, which did not fit, is the entry's own in this
    // run only.
    const String noName;
    return ReadHeader(descriptor, fileSize, Has(kHeaderWithoutName) ? &noName : &name, file, error);
}

CacheEntryFile::State CacheEntry::ReadHeader(int descriptor, u32 fileSize, const String *expectedName,
                                             CacheEntryFile &file, int &error) const
{
    Log::MessageF(kLogNone, "Load cache header from file : %s", path.GetBuffer());
    return ReadFileHeader(descriptor, fileSize, expectedName, file, path, error);
}

CacheEntryFile::State CacheEntry::ReadFileHeader(int descriptor, u32 fileSize, const String *expectedName,
                                                 CacheEntryFile &file, const String &path, int &error)
{
    error = 0;
    // The magic and the header's length, then as many bytes as that length says.
    Buffer bytes;
    if (!FileUtils::ReadDescriptor(descriptor, 0, 10, bytes))
    {
        error = errno ? errno : EIO;
        return CacheEntryFile::kUnreadable;
    }
    if (HasMagic(bytes, kStoredMagic) && fileSize >= kStoredHeaderLength)
    {
        file.stored = true;
        file.offset = kStoredHeaderLength;
        file.size = fileSize - kStoredHeaderLength;
        return CacheEntryFile::kWhole;
    }
    if (!HasMagic(bytes, kDownloadedMagic) || bytes.GetSize() < 10)
        return CacheEntryFile::kAbsent;
    u16 length;
    std::memcpy(&length, bytes.GetData() + 8, 2);
    // No header is shorter than four empty texts' lengths in one byte; none reaches past the
    // file.
    if (length < 15 || length > fileSize)
        return CacheEntryFile::kAbsent;
    bytes.Empty(false);
    if (!bytes.Reserve(length) || !FileUtils::ReadDescriptor(descriptor, 0, length, bytes))
    {
        error = errno ? errno : EIO;
        return CacheEntryFile::kUnreadable;
    }
    return ParseDownloadedHeader(bytes.GetData(), bytes.GetSize(), fileSize, expectedName, file, path);
}

bool CacheEntry::OpenDownloadedFile(CacheEntryFile &file) const
{
    int error;
    return OpenEntryFile(file, error) == CacheEntryFile::kWhole && !file.stored;
}

bool CacheEntry::OpenPack(PakFile &pack, String *gameName, String *pluginDirectory)
{
    CacheEntryFile file;
    if (!OpenDownloadedFile(file) || !pack.Open(file.descriptor, path, false, gameName, String("gam"),
                                                file.offset, pluginDirectory, false))
        return false;
    headerLength = file.headerLength;
    return true;
}

bool CacheEntry::LoadCacheHeader()
{
    if (!IsOnDisk())
        return true;
    // Said in the log by the read of the header (ReadHeader).
    CacheEntryFile file;
    const bool whole = OpenDownloadedFile(file);
    if (file.downloadedHeader)
        headerLength = file.headerLength;
    if (!whole)
        return false;
    lastModified = file.lastModified;
    entityTag = file.entityTag;
    contentLength = file.contentLength;
    day = file.day;
    return true;
}

bool CacheEntry::HasDownloadedHeader() const
{
    FilePlace place;
    CacheEntryFile file;
    u32 fileSize = 0;
    int error;
    if (!Reach(place))
        return false;
    file.descriptor = FileUtils::OpenFile(place, O_RDONLY, 0, true);
    if (file.descriptor < 0 || !FileUtils::GetDescriptorSize(file.descriptor, fileSize))
        return false;
    ReadHeader(file.descriptor, fileSize, nullptr, file, error);
    return file.downloadedHeader;
}

bool CacheEntry::IsStoredEntry()
{
    if (!IsOnDisk())
        return true;
    CacheEntryFile file;
    int error;
    const bool stored = OpenEntryFile(file, error) == CacheEntryFile::kWhole && file.stored;
    headerLength = kStoredHeaderLength;
    return stored;
}

namespace
{
// The length of the whole body an answer describes: its Content-Length, or for a 206 the
// total of its Content-Range ("bytes 0-2999999/3000000"). False when it gives none.
bool GetAnswerLength(const String &responseHeader, bool partial, u64 &length)
{
    String value;
    if (!partial)
        return FindHeaderField(responseHeader, "Content-Length", value) && ParseContentLength(value, length);
    if (!FindHeaderField(responseHeader, "Content-Range", value))
        return false;
    const char *slash = std::strrchr(value.GetBuffer(), '/');
    return slash && ParseContentLength(String(slash + 1), length);
}

bool IsPartialAnswer(const String &responseHeader)
{
    u32 status = 0;
    return HTTPRequest::ReadStatusCode(responseHeader, status) && status == 206;
}
} // namespace

void CacheEntry::TakeAnswerFields(const String &responseHeader)
{
    String value;
    if (FindHeaderField(responseHeader, "Last-Modified", value))
        lastModified = value;
    if (FindHeaderField(responseHeader, "ETag", value))
        entityTag = value;
    const bool partial = IsPartialAnswer(responseHeader);
    u64 length = 0;
    if (!partial && FindHeaderField(responseHeader, "Content-Length", value))
        contentLength = value;
    else if (GetAnswerLength(responseHeader, partial, length))
        contentLength.Format(" %u", static_cast<u32>(length));
    else
        contentLength.Clear();
}

bool CacheEntry::CheckCacheHeader(const String &responseHeader)
{
    if (!IsOnDisk())
        return true;
    Set(kHeaderCompared);
    readError = 0;
    if (responseHeader.IsEmpty())
        return false;
    // The file on disk as it is now, opened once: its own fields are compared, and its size
    // was checked against its length.
    CacheEntryFile stored;
    int error;
    const CacheEntryFile::State state = OpenEntryFile(stored, error);
    TakeAnswerFields(responseHeader);
    if (state == CacheEntryFile::kUnreadable)
    {
        readError = error;
        return false;
    }
    if (state != CacheEntryFile::kWhole || stored.stored)
        return false;
    bool ok = true;
    String value;
    if (FindHeaderField(responseHeader, "Last-Modified", value) && !SameText(stored.lastModified, value))
    {
        Log::MessageF(kLogNone, "CheckCacheHeader failed due to LastModified field : %s - %s",
                      LogQuote(stored.lastModified).GetText(), LogQuote(value).GetText());
        ok = false;
    }
    if (ok && FindHeaderField(responseHeader, "ETag", value) && !stored.entityTag.IsEmpty() &&
        !SameText(stored.entityTag, value))
    {
        Log::MessageF(kLogNone, "CheckCacheHeader failed due to ETag field : %s - %s",
                      LogQuote(stored.entityTag).GetText(), LogQuote(value).GetText());
        ok = false;
    }
    // A 206 answering a request that asked no range is the whole file its Content-Range
    // gives: compared as a 200 of that length.
    u64 length = 0;
    if (!GetAnswerLength(responseHeader, IsPartialAnswer(responseHeader), length))
        ok = false;
    else if (length != stored.size)
    {
        Log::MessageF(kLogNone, "CheckCacheHeader failed due to ContentLength field : %u - %u",
                      static_cast<u32>(length), stored.size);
        ok = false;
    }
    if (!lastModified.IsEmpty() || !entityTag.IsEmpty())
        return ok;
    return ok && !contentLength.IsEmpty();
}

bool CacheEntry::BeginDownloadFile(u32 writeDay)
{
    AbandonDownload();
    download = QEL_NEW(FileReplacement, kMemCache);
    if (!download)
    {
        errno = ENOMEM;
        return false;
    }
    // Beside the entry file, where its name lies now: renamed over it only once whole, and
    // never written in place; never in a folder of another user's, nor over a file of another
    // user's: what is theirs stays theirs.
    FilePlace place;
    bool begun = Reach(place);
    if (begun)
    {
        // A folder that cannot be looked at keeps its own error.
        errno = 0;
        begun = IsOwnFolderOf(place, path) && !IsOthersFileAt(place);
        if (!begun && errno == 0)
            errno = EACCES;
    }
    if (!begun || !download->Begin(place, FileReplacement::kReplaceOnly))
    {
        const int error = errno ? errno : EIO;
        QEL_DELETE(download);
        download = nullptr;
        errno = error;
        return false;
    }
    if (!SaveCacheHeader(writeDay))
    {
        AbandonDownload();
        errno = ENOMEM;
        return false;
    }
    // Streams read the file as it grows through a descriptor of their own, from the header's
    // end on.
    const int reader = fcntl(download->GetDescriptor(), F_DUPFD_CLOEXEC, 0);
    lock.Lock();
    downloadReader = reader;
    lock.Unlock();
    Clear(kCommitting);
    return true;
}

bool CacheEntry::SaveCacheHeader(u32 writeDay)
{
    Buffer header;
    u32 lengthAt = 0;
    bool nameKept = true;
    if (!download || !BuildCacheHeader(writeDay, header, lengthAt, &nameKept))
        return false;
    // The header goes out in front of the first bytes.
    Buffer *first = GetLastBuffer();
    lock.Lock();
    const bool put = first && first->InsertAt(header.GetSize(), header.GetData(), 0);
    if (put)
        downloadHeaderLength = static_cast<u16>(header.GetSize());
    lock.Unlock();
    if (!put)
        return false;
    lengthFieldAt = lengthAt;
    headerLength = downloadHeaderLength;
    day = writeDay;
    if (nameKept)
        Clear(kHeaderWithoutName);
    else
        Set(kHeaderWithoutName);
    Clear(kHeaderStale);
    return true;
}

bool CacheEntry::IsWriteRequestIdle() const
{
    return writeRequest && !writeRequest->Has(FileRequest::kReady) &&
           writeRequest->Has(FileRequest::kComplete | FileRequest::kFailed);
}

FileRequest *CacheEntry::GetWriteRequest()
{
    if (writeRequest)
        return writeRequest;
    if (!GetFileManager())
        return nullptr;
    writeRequest = QEL_NEW(FileRequest, kMemCache);
    if (!writeRequest)
        return nullptr;
    writeRequest->path = path;
    // Kept by the entry and idle: the file manager never frees it, and it may be filled.
    writeRequest->Set(FileRequest::kCallerOwned | FileRequest::kComplete);
    return writeRequest;
}

bool CacheEntry::IsWriteRequestFree() const
{
    return IsWriteRequestIdle() && !writeRequest->Has(FileRequest::kFailed);
}

bool CacheEntry::TakeWriteFailure()
{
    // Once the file manager has let the request go (and logged the failure).
    if (Has(kWritePending) && IsWriteRequestIdle())
        Clear(kWritePending);
    if (Has(kWritePending) || !IsWriteRequestIdle() || !writeRequest->Has(FileRequest::kFailed))
        return false;
    FailDownload(writeRequest->error);
    return true;
}

void CacheEntry::FailDownload(int error)
{
    // The download's file goes; the entry file is the one before it, never touched.
    AbandonDownload();
    FreeBuffers();
    // A pack whose copy on disk reads whole is used as it is, with its own header.
    const bool pack = kind == kCacheEntryPack || kind == kCacheEntryExtraPack;
    CacheEntryFile file;
    if (pack && OpenDownloadedFile(file) && file.IsWholePack())
    {
        headerLength = file.headerLength;
        Clear(kHeaderStale);
        Set(kComplete | kTransferEnded);
        received = 1;
        expected = 1;
        ReportWriteFailure("the copy cached before is used instead of the one the server sends", error);
        return;
    }
    received = kFailed;
    expected = kFailed;
    Set(kComplete | kTransferEnded);
    ReportWriteFailure("its download failed", error);
}

void CacheEntry::ReportWriteFailure(const char *outcome, int error) const
{
    const char *reason = FileUtils::DescribeError(error ? error : EIO);
    Log::WarningF(kLogLoading, "Cache : could not write '%s' for '%s' (%s) : %s", LogQuote(path).GetText(),
                  LogURL(name).GetText(), reason, outcome);
    std::fprintf(stderr, "Cannot write the cache file '%s' for '%s' (%s): %s\n", LogQuote(path).GetText(),
                 LogURL(name).GetText(), reason, outcome);
}

bool CacheEntry::FlushData()
{
    if (TakeWriteFailure())
        return Has(kWritePending);
    // A stream's buffers are never written out: they are not even looked at here, since
    // the open hook may be taking from them on another thread.
    if (kind == kCacheEntryTemporary || kind == kCacheEntryStream)
        return Has(kWritePending);
    // Empty buffers in front of bytes go; the last one stays for the next bytes.
    lock.Lock();
    while (buffers.count > 1 && buffers.items[0] && buffers.items[0]->GetSize() == 0)
    {
        QEL_DELETE(buffers.items[0]);
        buffers.RemoveAt(0);
    }
    lock.Unlock();
    if (Has(kWritePending))
        return true;
    // The rename came back (a failed one was taken above): the entry is complete.
    if (download && Has(kCommitting))
    {
        FinishDownload();
        return false;
    }
    // Once the transfer has ended whole, the last bytes go with the rename.
    const bool ended = download && Has(kTransferEnded) && !Has(kComplete);
    Buffer *first = buffers.count ? buffers.items[0] : nullptr;
    if (first && first->GetSize() != 0)
    {
        if (download)
            QueueFirstBuffer(ended);
        else
            FreeBuffers();
        return download != nullptr;
    }
    if (ended)
    {
        QueueCommit();
        return true;
    }
    // Everything is on disk: a complete entry needs no blocks for bytes any more.
    if (Has(kComplete))
    {
        FreeBuffers();
        if (IsWriteRequestIdle())
            writeRequest->data.Empty(true);
    }
    return false;
}

bool CacheEntry::BuildLengthPatch(Buffer &patch) const
{
    patch.Empty(false);
    if (!lengthFieldAt)
        return true;
    char text[kLengthFieldWidth + 1];
    std::snprintf(text, sizeof(text), " %-10u", received.load());
    return patch.Append(kLengthFieldWidth, text);
}

bool CacheEntry::QueueCommit()
{
    FileManager *files = GetFileManager();
    FileRequest *request = GetWriteRequest();
    if (!files || !request || !download || !IsWriteRequestFree())
        return false;
    request->data.SetSize(0);
    request->patchAt = lengthFieldAt;
    if (!BuildLengthPatch(request->patch))
        return false;
    request->replacement = download;
    request->Set(FileRequest::kCommit);
    if (!files->QueueRequest(request))
    {
        request->Clear(FileRequest::kCommit);
        return false;
    }
    Set(kWritePending | kCommitting);
    return true;
}

void CacheEntry::FinishDownload()
{
    CloseDownloadReader();
    if (writeRequest)
    {
        writeRequest->replacement = nullptr;
        writeRequest->Clear(FileRequest::kCommit);
    }
    // Committed: the object has let its file go under the entry's name.
    QEL_DELETE(download);
    download = nullptr;
    lengthFieldAt = 0;
    headerLength = downloadHeaderLength;
    Clear(kCommitting | kHeaderStale);
    Set(kComplete | kTransferEnded);
    // A copy of the old version held in memory is not the entry's any more.
    if (FileManager *files = GetFileManager())
        files->UnloadFile(path);
}

bool CacheEntry::KeepEndedDownload()
{
    if (!download || !Has(kTransferEnded) || Has(kComplete | kCancelled))
        return false;
    // A write under way ends first; one still queued is withdrawn untouched (kReady stays set
    // until the writer takes it) and written here, on this thread, as is the rest.
    FileManager *files = GetFileManager();
    if (files && writeRequest)
        files->CancelWrite(writeRequest);
    bool whole = !writeRequest || !writeRequest->Has(FileRequest::kFailed);
    int error = whole ? 0 : writeRequest->error;
    const bool withdrawn = writeRequest && writeRequest->Has(FileRequest::kReady);
    const bool renamed = whole && !withdrawn && Has(kCommitting);
    if (whole && !renamed)
    {
        Buffer patch;
        lock.Lock();
        if (withdrawn)
            whole = download->Write(writeRequest->data.GetData(), writeRequest->data.GetSize());
        for (u32 i = 0; i < buffers.count && whole; ++i)
            whole = !buffers.items[i] ||
                    download->Write(buffers.items[i]->GetData(), buffers.items[i]->GetSize());
        lock.Unlock();
        whole =
            whole && BuildLengthPatch(patch) &&
            (patch.GetSize() == 0 || download->WriteAt(lengthFieldAt, patch.GetData(), patch.GetSize())) &&
            download->Commit();
        if (!whole)
            error = errno ? errno : EIO;
    }
    CancelWrites();
    if (!whole)
    {
        FailDownload(error);
        return false;
    }
    FinishDownload();
    FreeBuffers();
    return true;
}

bool CacheEntry::QueueFirstBuffer(bool commitWhenLast)
{
    FileManager *files = GetFileManager();
    Buffer *first = buffers.count ? buffers.items[0] : nullptr;
    FileRequest *request = GetWriteRequest();
    // After a failed write nothing more goes to the file: the failure is taken first.
    if (!files || !first || !request || !download || !IsWriteRequestFree())
        return false;
    lock.Lock();
    bool last = commitWhenLast;
    for (u32 i = 1; i < buffers.count && last; ++i)
        last = !buffers.items[i] || buffers.items[i]->GetSize() == 0;
    lock.Unlock();
    // The rename rides with the last bytes: one write ends the download.
    const bool commit = last && BuildLengthPatch(request->patch);
    request->patchAt = lengthFieldAt;
    lock.Lock();
    request->data.Swap(*first);
    lock.Unlock();
    request->replacement = download;
    if (commit)
        request->Set(FileRequest::kCommit);
    else
        request->Clear(FileRequest::kCommit);
    if (!files->QueueRequest(request))
    {
        request->Clear(FileRequest::kCommit);
        lock.Lock();
        request->data.Swap(*first);
        lock.Unlock();
        return false;
    }
    // The block the writer finished with takes the next bytes.
    lock.Lock();
    first->SetSize(0);
    lock.Unlock();
    Set(commit ? kWritePending | kCommitting : kWritePending);
    return true;
}

void CacheEntry::WriteReceived(bool finished)
{
    lock.Lock();
    Buffer *first = buffers.count ? buffers.items[0] : nullptr;
    lock.Unlock();
    if (!first || first->GetSize() == 0)
        return;
    if (finished || first->GetSize() > kWriteThreshold)
        QueueFirstBuffer(false);
}

bool CacheEntry::LoadFromCache()
{
    if (!Has(kComplete) || Has(kWritePending))
        return false;
    FileManager *files = GetFileManager();
    if (kind == kCacheEntryPack || kind == kCacheEntryExtraPack)
    {
        PakFile *pack = QEL_NEW(PakFile, kMemGeneral);
        if (!pack)
            return false;
        String gameName;
        // The pack is the whole file found at the entry's name, opened once: the pack opens
        // that very file again through its descriptor.
        if (!OpenPack(*pack, &gameName, nullptr))
        {
            received = kFailed;
            Log::MessageF(kLogLoading, "Packfile : %s failed to load from cache", LogURL(name).GetText());
            QEL_DELETE(pack);
            return false;
        }
        if (!gameName.IsEmpty() && kind == kCacheEntryPack)
        {
            // Only extra packs may carry a game: the client engine opens the application
            // pack itself.
            received = kFailed;
            Log::MessageF(kLogLoading, "Packfile failed : %s contains a Game.", LogURL(name).GetText());
            QEL_DELETE(pack);
            return false;
        }
        Log::MessageF(kLogLoading, "Packfile : %s loaded from cache", LogURL(name).GetText());
        const u32 count = name.GetCharCount();
        pack->SetRoot(String::Left(name, count > 4 ? count - 4 : 0));
        if (!files)
        {
            QEL_DELETE(pack);
            return true;
        }
        files->AddPack(pack);
        pack->SetEnabled(true);
        return true;
    }
    if (kind == kCacheEntryFile && files)
    {
        if (!Has(kPreloading))
        {
            if (files->PreloadFile(path))
                Set(kPreloading);
            else
                Clear(kPreloading);
        }
        if (Has(kPreloading))
            return !files->IsPreloadPending(path);
    }
    return true;
}

void CacheEntry::FreeBuffers()
{
    lock.Lock();
    while (buffers.count)
    {
        QEL_DELETE(buffers.items[buffers.count - 1]);
        buffers.RemoveAt(buffers.count - 1);
    }
    lock.Unlock();
}

void CacheEntry::GetBufferTotals(u32 &size, u32 &capacity) const
{
    size = 0;
    capacity = 0;
    lock.Lock();
    for (u32 i = 0; i < buffers.count; ++i)
    {
        if (!buffers.items[i])
            continue;
        size += buffers.items[i]->GetSize();
        capacity += buffers.items[i]->GetCapacity();
    }
    lock.Unlock();
}

Buffer *CacheEntry::GetLastBuffer()
{
    lock.Lock();
    Buffer *last = buffers.count ? buffers.items[buffers.count - 1] : nullptr;
    lock.Unlock();
    if (last)
        return last;
    Buffer *buffer = QEL_NEW(Buffer, kMemCache);
    if (!buffer)
        return nullptr;
    lock.Lock();
    const bool added = buffers.Add(buffer) != kNoIndex;
    lock.Unlock();
    if (!added)
    {
        QEL_DELETE(buffer);
        return nullptr;
    }
    return buffer;
}
