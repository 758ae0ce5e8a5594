// CacheEntry: entry file names, the "QMC2" and "SEC2" entry files, header comparison,
// hand-over of received bytes to the file manager's writer and opening complete entries.
#include "ClientCore/Cache/CacheEntry.h"

#include <cstdio>
#include <cstring>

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

FileManager *GetFileManager()
{
    return Kernel::GetInstance()->GetFileManager();
}

bool HasMagic(const Buffer &bytes, const char magic[4])
{
    return bytes.GetSize() >= 4 && std::memcmp(bytes.GetData(), magic, 4) == 0;
}

// A header text as its length byte and that many leading bytes.
bool AppendHeaderText(Buffer &out, const String &text)
{
    const u8 length = static_cast<u8>(text.GetCharCount() & 0xFF);
    return out.Append(1, &length) && out.Append(length, text.GetBuffer());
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

CacheEntry::CacheEntry()
    : contentFile(false), flags(kHeaderStale), kind(kCacheEntryFile), day(0), headerLength(0),
      writeRequest(nullptr), received(kNone), expected(0), sent(kNone), sendTotal(0)
{
}

bool CacheEntry::Reach(FilePlace &place, u32 options) const
{
    return CacheManager::ReachFile(path, contentFile, place, options);
}

CacheEntry::~CacheEntry()
{
    if (writeRequest)
    {
        // Every queued write of the path goes, so the writer never reaches the request
        // freed below.
        CancelWrites();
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
        while (files->CancelWrite(path))
        {
        }
    }
    Clear(kWritePending);
    if (writeRequest)
    {
        writeRequest->Clear(FileRequest::kReady | FileRequest::kFailed);
        writeRequest->Set(FileRequest::kComplete);
        writeRequest->data.Empty(true);
    }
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
    if (Has(kComplete) && !FlushData())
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

bool CacheEntry::SaveCacheHeader(u32 writeDay, bool queue)
{
    if (!IsOnDisk())
        return true;
    Buffer header;
    const u16 previousLength = headerLength;
    const u32 length = GetHeaderLengthToWrite();
    const u16 length16 = static_cast<u16>(length);
    const u8 newline = '\n';
    if (!header.Reserve(length) || !header.Append(4, kDownloadedMagic) || !header.Append(4, &writeDay) ||
        !header.Append(2, &length16) || !AppendHeaderText(header, name) ||
        !AppendHeaderText(header, lastModified) || !AppendHeaderText(header, entityTag) ||
        !AppendHeaderText(header, contentLength) || !header.Append(1, &newline))
        return false;
    headerLength = length16;

    FileManager *files = GetFileManager();
    FileRequest *request = queue && files ? GetWriteRequest() : nullptr;
    // The header replaces the file: it waits for every earlier write of the path, which
    // would otherwise land after it and append to it, or have it inserted into its own data.
    if (!request || !IsWriteRequestFree() || files->IsWriteQueued(path))
        return false;
    Buffer *first = buffers.count ? buffers.items[0] : nullptr;
    request->data.Empty(false);
    bool filled;
    if (first && first->GetSize())
    {
        lock.Lock();
        filled = request->data.Append(header.GetSize(), header.GetData()) &&
                 request->data.Append(first->GetSize(), first->GetData());
        lock.Unlock();
    }
    else
    {
        // The header is rewritten in front of the data the file already holds.
        FilePlace place;
        if (!Reach(place) || !request->data.LoadFile(place, previousLength, 0))
            request->data.Empty(false);
        filled = request->data.InsertAt(header.GetSize(), header.GetData(), 0);
    }
    request->append = 0;
    if (!filled || !files->QueueRequest(request))
    {
        request->data.Empty(false);
        return false;
    }
    Set(kWritePending);
    Clear(kHeaderStale);
    return true;
}

u32 CacheEntry::GetHeaderLengthToWrite() const
{
    return 15 + (name.GetCharCount() & 0xFF) + (lastModified.GetCharCount() & 0xFF) +
           (entityTag.GetCharCount() & 0xFF) + (contentLength.GetCharCount() & 0xFF);
}

bool CacheEntry::LoadCacheHeader()
{
    if (!IsOnDisk())
        return true;
    Log::MessageF(kLogNone, "Load cache header from file : %s", path.GetBuffer());
    return ReadCacheHeader(*this, this);
}

bool CacheEntry::HasDownloadedHeader() const
{
    return ReadCacheHeader(*this, nullptr);
}

bool CacheEntry::ReadCacheHeader(const CacheEntry &from, CacheEntry *entry)
{
    // The bytes and the size of one place: the file the header was read from is the one
    // measured.
    FilePlace place;
    Buffer bytes;
    if (!from.Reach(place) || !bytes.LoadFile(place, 0, kHeaderProbeSize) ||
        !HasMagic(bytes, kDownloadedMagic))
        return false;
    const u8 *data = bytes.GetData();
    const u32 size = bytes.GetSize();
    if (size < 11)
        return false;
    u16 length;
    std::memcpy(&length, data + 8, 2);
    if (entry)
        entry->headerLength = length;
    // Every byte of the header must be among the bytes read.
    if (length > kMaxHeaderLength || length < 15 || length > size || data[length - 1] != '\n')
        return false;
    const u32 h = length;
    const u32 ln = data[10];
    if (ln >= h - 10)
        return false;
    // A file written for another entry is never taken for this one: whatever its validators
    // say, its data is another entry's.
    if (entry && (ln != (entry->name.GetCharCount() & 0xFF) ||
                  std::memcmp(data + 11, entry->name.GetBuffer(), ln) != 0))
    {
        Log::MessageF(kLogNone, "Cache : the entry file '%s' was written for another entry : it is not used",
                      from.path.GetBuffer());
        return false;
    }
    u32 p = 11 + ln;
    const u32 lm = data[p];
    if (lm >= h - p)
        return false;
    // Fields read before a later step fails keep their new values.
    if (entry)
    {
        entry->lastModified.Clear();
        entry->lastModified.AppendBytes(lm, data + p + 1);
    }
    p += 1 + lm;
    const u32 le = data[p];
    if (le >= h - p)
        return false;
    if (entry)
    {
        entry->entityTag.Clear();
        entry->entityTag.AppendBytes(le, data + p + 1);
    }
    p += 1 + le;
    const u32 lc = data[p];
    if (lc == 0)
        return true;
    u32 fileSize = 0;
    if (!FileUtils::GetFileSize(place, fileSize) || lc >= h - p)
        return false;
    String contentLength;
    contentLength.AppendBytes(lc, data + p + 1);
    if (entry)
        entry->contentLength = contentLength;
    u64 parsed;
    if (!ParseContentLength(contentLength, parsed) || fileSize < h || parsed != fileSize - h)
        return false;
    u32 writeDay;
    std::memcpy(&writeDay, data + 4, 4);
    if (entry)
        entry->day = writeDay & 0xFFFF;
    return true;
}

bool CacheEntry::IsStoredEntry()
{
    if (!IsOnDisk())
        return true;
    FilePlace place;
    Buffer bytes;
    const bool read = Reach(place) && bytes.LoadFile(place, 0, kHeaderProbeSize);
    headerLength = kStoredHeaderLength;
    return read && HasMagic(bytes, kStoredMagic);
}

bool CacheEntry::CheckCacheHeader(const String &responseHeader)
{
    if (!IsOnDisk())
        return true;
    Set(kHeaderCompared);
    bool ok = true;
    if (!responseHeader.IsEmpty())
    {
        // A partial answer carries the length of its part only: its status line says so.
        u32 status = 0;
        const bool partial = HTTPRequest::ReadStatusCode(responseHeader, status) && status == 206;
        String value;
        if (FindHeaderField(responseHeader, "Last-Modified", value))
        {
            ok = SameText(lastModified, value);
            if (!ok)
                Log::MessageF(kLogNone, "CheckCacheHeader failed due to LastModified field : %s - %s",
                              LogQuote(lastModified).GetText(), LogQuote(value).GetText());
            lastModified = value;
        }
        if (FindHeaderField(responseHeader, "ETag", value))
        {
            if (ok && !entityTag.IsEmpty() && !SameText(entityTag, value))
            {
                Log::MessageF(kLogNone, "CheckCacheHeader failed due to ETag field : %s - %s",
                              LogQuote(entityTag).GetText(), LogQuote(value).GetText());
                ok = false;
            }
            entityTag = value;
        }
        if (!partial)
        {
            if (!FindHeaderField(responseHeader, "Content-Length", value))
            {
                ok = false;
            }
            else if (!SameText(contentLength, value))
            {
                contentLength = value;
                ok = false;
            }
            else if (ok)
            {
                u32 fileSize = 0;
                u64 parsed = 0;
                const bool parsedOk = ParseContentLength(contentLength, parsed);
                FilePlace place;
                if (!Reach(place) || !FileUtils::GetFileSize(place, fileSize))
                {
                    ok = false;
                }
                else if (!parsedOk || fileSize < headerLength || parsed != fileSize - headerLength)
                {
                    Log::MessageF(kLogNone, "CheckCacheHeader failed due to ContentLength field : %i - %i",
                                  static_cast<s32>(parsed), static_cast<s32>(fileSize - headerLength));
                    ok = false;
                }
            }
        }
    }
    if (!lastModified.IsEmpty() || !entityTag.IsEmpty())
        return ok;
    return ok && !contentLength.IsEmpty();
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
    // Kept by the entry and idle: the file manager never frees it, and it may be filled. The
    // writer reaches a game's entry file as content reaches it, at each write.
    writeRequest->Set(FileRequest::kCallerOwned | FileRequest::kComplete |
                      (contentFile ? u32(FileRequest::kContentName) : 0u));
    return writeRequest;
}

bool CacheEntry::IsWriteRequestFree() const
{
    return IsWriteRequestIdle() && !writeRequest->Has(FileRequest::kFailed);
}

bool CacheEntry::TakeWriteFailure()
{
    FileManager *files = GetFileManager();
    if (Has(kWritePending) && !(files && files->IsWriteQueued(path)))
        Clear(kWritePending);
    // Once the file manager has let the request go (and logged the failure).
    if (Has(kWritePending) || !IsWriteRequestIdle() || !writeRequest->Has(FileRequest::kFailed))
        return false;
    CancelWrites();
    FreeBuffers();
    if (files)
        files->UnloadFile(path);
    // The file still holds the copy cached before when the write that failed was the one
    // replacing it: a pack whose copy reads whole is used as it is, with its own header.
    const bool pack = kind == kCacheEntryPack || kind == kCacheEntryExtraPack;
    FilePlace place;
    if (pack && LoadCacheHeader() && Reach(place) && PakFile::CheckFile(place, false, headerLength))
    {
        Clear(kHeaderStale);
        Set(kComplete | kTransferEnded);
        received = 1;
        expected = 1;
        ReportWriteFailure("the copy cached before is used instead of the one the server sends");
        return true;
    }
    // Bytes that did not reach the entry file leave it incomplete: the entry failed, and
    // what it holds goes, not to take the room of a full disk: the file at its name, never
    // what a link there leads to. A file that cannot be reached now stays as it is.
    if (IsOnDisk() && Reach(place, FilePlace::Rule::kEndAtLastName) && FileUtils::IsRegularFile(place))
        FileUtils::DeleteFile(place);
    received = kFailed;
    expected = kFailed;
    Set(kComplete | kTransferEnded);
    ReportWriteFailure("its download failed");
    return true;
}

void CacheEntry::ReportWriteFailure(const char *outcome) const
{
    Log::WarningF(kLogLoading, "Cache : could not write '%s' for '%s' : %s", LogQuote(path).GetText(),
                  LogURL(name).GetText(), outcome);
    std::fprintf(stderr, "Cannot write the cache file '%s' for '%s': %s\n", LogQuote(path).GetText(),
                 LogURL(name).GetText(), outcome);
}

bool CacheEntry::FlushData()
{
    if (TakeWriteFailure())
        return Has(kWritePending);
    // A stream's buffers are never written out: they are not even looked at here, since
    // the open hook may be taking from them on another thread.
    if (kind == kCacheEntryTemporary || kind == kCacheEntryStream || buffers.count == 0 || !buffers.items[0])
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
    Buffer *first = buffers.count ? buffers.items[0] : nullptr;
    if (!first || first->GetSize() == 0)
    {
        // Everything is on disk: a complete entry needs no blocks for bytes any more.
        if (Has(kComplete))
        {
            FreeBuffers();
            if (IsWriteRequestIdle())
                writeRequest->data.Empty(true);
        }
        return false;
    }
    QueueFirstBuffer();
    return true;
}

bool CacheEntry::QueueFirstBuffer()
{
    FileManager *files = GetFileManager();
    Buffer *first = buffers.count ? buffers.items[0] : nullptr;
    FileRequest *request = GetWriteRequest();
    // After a failed write nothing more goes to the file: the failure is taken first.
    if (!files || !first || !request || !IsWriteRequestFree())
        return false;
    lock.Lock();
    request->data.Swap(*first);
    lock.Unlock();
    request->append = received;
    if (!files->QueueRequest(request))
    {
        lock.Lock();
        request->data.Swap(*first);
        lock.Unlock();
        return false;
    }
    // The block the writer finished with takes the next bytes.
    lock.Lock();
    first->SetSize(0);
    lock.Unlock();
    Set(kWritePending);
    return true;
}

void CacheEntry::WriteReceived(u32 writeDay, bool finished)
{
    lock.Lock();
    Buffer *first = buffers.count ? buffers.items[0] : nullptr;
    lock.Unlock();
    // Without bytes a stale header is left alone: written now it would carry the old file's
    // data, which the new bytes must replace.
    if (!first || first->GetSize() == 0)
        return;
    if (Has(kHeaderStale))
    {
        // The header went out with the bytes buffered so far.
        if (SaveCacheHeader(writeDay, true))
        {
            lock.Lock();
            first->SetSize(0);
            lock.Unlock();
        }
        return;
    }
    if (finished || first->GetSize() > kWriteThreshold)
        QueueFirstBuffer();
}

bool CacheEntry::LoadFromCache()
{
    if (!Has(kComplete) || FlushData())
        return false;
    FileManager *files = GetFileManager();
    if (kind == kCacheEntryPack || kind == kCacheEntryExtraPack)
    {
        PakFile *pack = QEL_NEW(PakFile, kMemGeneral);
        if (!pack)
            return false;
        String gameName;
        FilePlace place;
        if (!Reach(place) ||
            !pack->Open(place, false, &gameName, String("gam"), headerLength, nullptr, false))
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
