// File stream: the open order, the binary and text encodings, chunks and compressed blocks.
#include "EngineCore/LowLevel/Core/File.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/CLocale.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Math.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
const char *const kSourceFile = "src/EngineCore/LowLevel/Core/File.cpp";

// The hooks are installed and removed by the main thread; the file manager's loader thread
// reads the open hook when it refills streams the hook serves.
std::atomic<FileOpenHook> openHook{nullptr};
std::atomic<void *> openHookUser{nullptr};
std::atomic<FileCloseHook> closeHook{nullptr};
std::atomic<void *> closeHookUser{nullptr};

bool BeginsWithRoot(const char *path, const String &root)
{
    return !root.IsEmpty() && std::strncmp(path, root.GetBuffer(), root.GetCharCount()) == 0;
}

// Before the engine confines content, the names it reads and writes must stay under the data
// path: once the engine has a root, a path under it may not climb out with "..", and any
// other path must be a plain relative name (looked up from the working directory). Without a
// root every path is taken as it is.
bool IsInsideRoots(const char *path)
{
    const FileContext &context = FileContext::Get();
    const String &dataPath = context.dataPath;
    const String &extraPath = context.extraSearchPath;
    if (dataPath.IsEmpty() && extraPath.IsEmpty())
        return true;
    for (const String *root : {&extraPath, &dataPath})
    {
        if (!BeginsWithRoot(path, *root))
            continue;
        // Only '/' goes on from a root: after one that does not end in it, a '\\' belongs
        // to the name of a folder beside the root.
        const char *rest = path + root->GetCharCount();
        while (*rest == '/')
            ++rest;
        return FileUtils::IsSafeRelativePath(rest);
    }
    return FileUtils::IsSafeRelativePath(path);
}

// The place of the host file for a name that content or scripts give; false when it may not
// be reached. Confined (the player), the place the walk from the game's folder reaches
// (FileContext::ReachContent); otherwise the name itself as a path, within the roots.
bool ReachHostFile(const char *path, FilePlace &place)
{
    const FileContext &context = FileContext::Get();
    if (context.IsContentConfined())
        return context.ReachContent(path, place);
    if (!IsInsideRoots(path))
        return false;
    place.SetPath(path);
    return true;
}
} // namespace

File::File()
    : hostDescriptor(-1), cursor(0), windowOffset(0), logicalSize(0), binary(false), open(false),
      hookServed(false), measureOnly(false), readOnly(true), skipLeadingSeparators(true), lastByte(0),
      sourceFlags(0), streamListed(false)
{
}

File::~File()
{
    Close();
    ReleaseHostDescriptor();
}

void File::HoldHostDescriptor(int descriptor)
{
    ReleaseHostDescriptor();
    hostDescriptor = descriptor;
}

void File::ReleaseHostDescriptor()
{
    if (hostDescriptor >= 0)
        close(hostDescriptor);
    hostDescriptor = -1;
}

bool File::ReadHeldHost(bool streamed)
{
    u32 hostSize = 0;
    if (hostDescriptor < 0 || !FileUtils::GetDescriptorSize(hostDescriptor, hostSize))
        return false;
    logicalSize = hostSize > windowOffset ? hostSize - windowOffset : 0;
    if (measureOnly && !streamed)
        return true;
    return FileUtils::ReadDescriptor(hostDescriptor, windowOffset, streamed ? kStreamWindowSize : 0, *this);
}

bool File::StreamHost(const FilePlace &host)
{
    ReleaseHostDescriptor();
    hostDescriptor = FileUtils::OpenFile(host, O_RDONLY, 0, true);
    if (ReadHeldHost(true))
        return true;
    ReleaseHostDescriptor();
    return false;
}

void File::SetOpenHook(FileOpenHook hook, void *user)
{
    openHook = hook;
    openHookUser = user;
}

void File::SetCloseHook(FileCloseHook hook, void *user)
{
    closeHook = hook;
    closeHookUser = user;
}

FileOpenHook File::GetOpenHook(void **user)
{
    if (user)
        *user = openHookUser;
    return openHook;
}

u32 File::GetPackedFileCRC(const String &path)
{
    FileManager *manager = FileContext::Get().fileManager;
    return manager ? manager->GetPackedFileCRC(path) : 0;
}

bool File::Lock(bool locking)
{
    if (locking)
        lock.Lock();
    else
        lock.Unlock();
    return true;
}

void File::Reset(bool binaryMode, bool readOnlyMode, const char *path)
{
    binary = binaryMode;
    hookServed = false;
    readOnly = readOnlyMode;
    lastByte = 0;
    sourceFlags = 0;
    cursor = 0;
    windowOffset = 0;
    logicalSize = 0;
    requestedPath.AssignText(path);
    resolvedPath.AssignText(path);
    hostPath.Clear();
    ReleaseHostDescriptor();
    Empty(false);
    chunks.Clear(false);
}

bool File::OpenForRead(const char *path, bool binaryMode, const char *separatorSet, bool skipSeparators,
                       u32 packFlags, bool streamed)
{
    if (!path || !*path)
        return false;
    if (open)
    {
        if (sourceFlags & kSourceStreamed)
            return true;
        Close();
    }
    Reset(binaryMode, true, path);
    separators.AssignText(separatorSet);
    skipLeadingSeparators = skipSeparators;

    // The file manager's memory cache and open packs answer first; without a file manager
    // (before the engine creates one) the search starts at the open hook.
    FileManager *manager = FileContext::Get().fileManager;
    bool servedByManager = manager && OpenThroughFileManager(manager, packFlags, streamed);
    bool served = servedByManager || (openHook && OpenThroughHook(streamed));
    if (served && !servedByManager)
        open = hookServed;
    if (!served)
        open = LoadFromHost(resolvedPath, streamed);
    if (!served && !open)
        open = LoadUnderDataPath(streamed);
    if (!open)
    {
        ReleaseHostDescriptor();
        Empty(true);
        return false;
    }
    // Files read from the host may be kept for the next open when the cache has a budget.
    if (!served && manager && manager->GetCacheBudget() && FileContext::Get().clientFlag == 1)
        manager->ReserveCachedFile(resolvedPath, GetSize(), GetData(), 1);
    // Registered last: the loader thread refills only files that are fully open.
    if (manager && (sourceFlags & kSourceStreamed))
    {
        manager->AddStreamedFile(this);
        streamListed = true;
    }
    return open;
}

bool File::MeasureForRead(const char *path, u32 &size)
{
    measureOnly = true;
    const bool opened = OpenForRead(path, true, " ", true, 0, false);
    measureOnly = false;
    size = opened ? logicalSize : 0;
    Close();
    return opened;
}

bool File::OpenThroughFileManager(FileManager *manager, u32 packFlags, bool streamed)
{
    // A cached file is whole and served whole, also to a streamed open: it is below the
    // cache's size limit and its window would never be refilled.
    if (manager->ReadCachedFile(resolvedPath, *this, 0, 0))
    {
        logicalSize = GetSize();
        open = true;
        return true;
    }
    const u32 window = streamed ? manager->GetStreamWindowSize() : 0;
    if (!manager->OpenFromPacks(resolvedPath, this, &logicalSize, packFlags, windowOffset, window))
        return false;
    if (streamed)
    {
        sourceFlags = (u8)((sourceFlags & ~(kSourceHost | kSourceHook)) | kSourceStreamed | kSourcePack);
        windowOffset += GetSize();
    }
    open = true;
    return true;
}

bool File::OpenThroughHook(bool streamed)
{
    float progress = streamed ? 0.0f : 1.0f;
    lock.Lock();
    String pathBefore(resolvedPath);
    if (!openHook.load()(resolvedPath, this, &progress, &windowOffset, &logicalSize, openHookUser))
    {
        // Declined: the search goes on with the path as it was asked for.
        resolvedPath.Assign(pathBefore);
        windowOffset = 0;
        lock.Unlock();
        return false;
    }
    bool opened = true;
    sourceFlags = streamed ? (u8)(sourceFlags | kSourceStreamed) : (u8)(sourceFlags & ~kSourceStreamed);
    if (hostDescriptor >= 0 && resolvedPath.Compare(pathBefore, true) != 0)
    {
        // The hook handed the host file that holds the data, from windowOffset on, open: it is
        // read through that descriptor alone, a stream's later windows too.
        hostPath = resolvedPath;
        const bool found = ReadHeldHost(streamed);
        if (!streamed || !found)
            ReleaseHostDescriptor();
        if (!streamed && !measureOnly)
            logicalSize = GetSize();
        if (found)
            sourceFlags |= kSourceHook | kSourceHost;
        else
            sourceFlags &= (u8) ~(kSourceHook | kSourceHost);
        opened = found;
    }
    else if (progress > 0.0f && resolvedPath.Compare(pathBefore, true) != 0)
    {
        // The hook pointed at the host file that holds the data, from windowOffset on: a file
        // that content may reach, as every host file read for it.
        bool found = false;
        FileManager *manager = FileContext::Get().fileManager;
        FilePlace host;
        const bool reachable = FileContext::Get().ReachContent(resolvedPath.GetBuffer(), host);
        if (reachable)
            hostPath = resolvedPath;
        if (reachable && streamed)
        {
            // A stream holds the file it reached to its end: the loader thread refills it
            // through the same descriptor, never by the name again.
            found = StreamHost(host);
        }
        else if (reachable && manager && manager->ReadCachedFile(resolvedPath, *this, windowOffset, 0))
        {
            found = true;
            logicalSize = GetSize();
        }
        else if (reachable && FileUtils::FileExists(host))
        {
            found = LoadFile(host, windowOffset, 0);
            logicalSize = GetSize();
        }
        if (found)
            sourceFlags |= kSourceHook | kSourceHost;
        else
            sourceFlags &= (u8) ~(kSourceHook | kSourceHost);
        // A stream may be filled later by the pump; a whole file must be there now.
        opened = found || streamed;
    }
    else if (resolvedPath.Compare(pathBefore, true) == 0)
    {
        // The hook fills the file itself, also a stream whose first bytes are still on their
        // way (progress 0): the loader thread then refills it through the hook under the
        // file's lock, never while a reader holds it.
        sourceFlags |= kSourceHook;
        sourceFlags &= (u8)~kSourceHost;
    }
    if (opened && (sourceFlags & kSourceStreamed))
        windowOffset += GetSize();
    lock.Unlock();
    hookServed = opened;
    return true;
}

bool File::LoadFromHost(const String &path, bool streamed)
{
    FilePlace host;
    if (!ReachHostFile(path.GetBuffer(), host) || !FileUtils::FileExists(host))
        return false;
    hostPath = path;
    if (!streamed)
    {
        if (!LoadFile(host, windowOffset, 0))
            return false;
        logicalSize = GetSize();
        return true;
    }
    // A stream holds its file open to its end: the loader thread refills it through the same
    // descriptor, never by the name again.
    if (!StreamHost(host))
    {
        Empty(false);
        return false;
    }
    logicalSize += windowOffset;
    sourceFlags = (u8)((sourceFlags & 0xF0) | kSourceStreamed | kSourceHost);
    windowOffset += GetSize();
    return true;
}

bool File::LoadUnderDataPath(bool streamed)
{
    const String &dataPath = FileContext::Get().dataPath;
    if (dataPath.IsEmpty())
        return false;
    const char *path = resolvedPath.GetBuffer();
    const char *under = std::strstr(path, dataPath.GetBuffer());
    String candidate;
    if (!under)
    {
        // A relative name is looked for under the data path.
        if (!FileUtils::IsSafeRelativePath(path))
            return false;
        candidate = String::ConcatCString(dataPath, path);
        if (!LoadFromHost(candidate, streamed))
            return false;
        resolvedPath.Assign(candidate);
        return true;
    }
    // A path under the data path whose leading folders do not exist is looked for with
    // them dropped one at a time: data/a/b/c.dat, then data/b/c.dat, then data/c.dat.
    for (const char *rest = under + dataPath.GetCharCount(); (rest = std::strchr(rest, '/')) != nullptr;)
    {
        ++rest;
        if (!FileUtils::IsSafeRelativePath(rest))
            continue;
        candidate = String::ConcatCString(dataPath, rest);
        if (LoadFromHost(candidate, streamed))
        {
            resolvedPath.Assign(candidate);
            return true;
        }
    }
    return false;
}

bool File::OpenForWrite(const char *path, bool binaryMode, u32 initialCapacity)
{
    Close();
    Reset(binaryMode, false, path);
    FilePlace host;
    if (!path || !*path || !ReachHostFile(path, host))
        return false;
    hostPath.AssignText(path);
    // Halve a large first reservation until it fits, at most seven times.
    for (u32 request = initialCapacity, attempt = 0; request && attempt < 8; ++attempt, request /= 2)
        if (Reserve(request))
            break;
    // A cached copy of the old contents must not be served after this.
    if (FileManager *manager = FileContext::Get().fileManager)
        manager->UnloadFile(resolvedPath);

    // The new contents go to a file beside the old one, created now so that an unwritable
    // folder is reported here; Close renames it over the old file once it is complete.
    open = replacement.Begin(host);
    return open;
}

bool File::CommitWrite()
{
    bool written = replacement.Write(GetData(), GetSize()) && replacement.Commit();
    if (!written)
        replacement.Abandon();
    return written;
}

bool File::Close()
{
    if (!open)
        return true;
    sourceFlags &= (u8)~kSourceStreamed;
    if (streamListed)
    {
        // Also when the loader thread has ended the stream itself: it may still be in the
        // pass that did so, and once the list's mutex is had that pass is over and the file
        // is off the list, so nothing of the loader thread reaches the file after Close.
        if (FileManager *manager = FileContext::Get().fileManager)
            manager->RemoveStreamedFile(this);
        streamListed = false;
    }
    lock.Lock();
    bool written = readOnly || CommitWrite();
    if (!written)
        Log::WarningF(kLogLoadSave, "Could not write file '%s'", resolvedPath.GetBuffer());
    Empty(true);
    ReleaseHostDescriptor();
    if (hookServed && closeHook)
        closeHook.load()(resolvedPath, closeHookUser);
    chunks.Clear(true);
    open = false;
    lock.Unlock();
    return written;
}

void File::Abandon()
{
    if (!open)
        return;
    replacement.Abandon();
    readOnly = true;
    Close();
}

// ---- Reading ----

bool File::Fail(void *out, u32 count)
{
    if (out && count)
        std::memset(out, 0, count);
    cursor = GetReadEnd();
    return false;
}

u32 File::GetEnclosingReadLimit() const
{
    return chunks.count ? chunks.items[chunks.count - 1].readLimit : 0xFFFFFFFFu;
}

u32 File::GetReadEnd() const
{
    // Every chunk open for reading bounds the reads inside it, so a reader can never take
    // the bytes of what follows its chunk (nor a nested chunk those of its parent's).
    const u32 limit = GetEnclosingReadLimit();
    return limit < GetSize() ? limit : GetSize();
}

u32 File::GetRemaining() const
{
    const u32 end = GetReadEnd();
    return cursor < end ? end - cursor : 0;
}

bool File::ReadRaw(void *out, u32 count)
{
    if (count > GetRemaining())
        return Fail(out, count);
    Memory::Copy(out, GetData() + cursor, count);
    cursor += count;
    return true;
}

bool File::ReadTextInteger(s64 *value)
{
    // As "%d" parses: blanks, an optional sign, decimal digits; out of range saturates,
    // then the low bits are kept. Only the bytes of the buffer are looked at.
    const u8 *text = GetData();
    u32 end = GetReadEnd(), p = cursor;
    while (p < end && std::isspace(text[p]))
        ++p;
    bool negative = false;
    if (p < end && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    u32 digitsStart = p;
    u64 magnitude = 0;
    const u64 limit = negative ? (u64)INT64_MAX + 1 : (u64)INT64_MAX;
    for (; p < end && std::isdigit(text[p]); ++p)
    {
        u64 digit = text[p] - '0';
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (p == digitsStart)
    {
        *value = 0;
        return false;
    }
    *value = negative ? (s64)(0 - magnitude) : (s64)magnitude;
    cursor = p;
    return true;
}

bool File::ReadTextFloat(f32 *value)
{
    // As "%f" parses, on a terminated copy of the number's bytes so that the conversion
    // can never run past the buffer.
    const u8 *text = GetData();
    u32 end = GetReadEnd(), p = cursor;
    while (p < end && std::isspace(text[p]))
        ++p;
    char number[128];
    u32 available = p < end ? end - p : 0;
    u32 length = available < sizeof(number) - 1 ? available : (u32)sizeof(number) - 1;
    if (length)
        std::memcpy(number, text + p, length);
    number[length] = 0;
    char *stop = number;
    locale_t cLocale = CLocale::Get();
    f32 parsed = cLocale ? strtof_l(number, &stop, cLocale) : std::strtof(number, &stop);
    if (stop == number)
    {
        *value = 0.0f;
        return false;
    }
    *value = parsed;
    cursor = p + (u32)(stop - number);
    return true;
}

bool File::ReadByte(u8 *value)
{
    if (!binary && cursor >= GetReadEnd())
    {
        *value = lastByte = 0xFF;
        return false;
    }
    bool read = ReadRaw(value, 1);
    lastByte = *value;
    return read;
}

bool File::ReadChar(char *value)
{
    return ReadByte((u8 *)value);
}

bool File::ReadColor(u8 value[4])
{
    bool read = true;
    for (int i = 0; i < 4; ++i)
        read = ReadByte(&value[i]) && read;
    return read;
}

bool File::ReadUInt32(u32 *value)
{
    if (!binary)
    {
        s64 parsed;
        bool read = ReadTextInteger(&parsed);
        *value = (u32)parsed;
        return read;
    }
    u8 bytes[4];
    bool read = ReadRaw(bytes, 4);
    *value = ByteOrder::LoadU32LE(bytes);
    return read;
}

bool File::ReadInt32(s32 *value)
{
    return ReadUInt32((u32 *)value);
}

bool File::ReadUInt16(u16 *value)
{
    if (!binary)
    {
        s64 parsed;
        bool read = ReadTextInteger(&parsed);
        *value = (u16)parsed;
        return read;
    }
    u8 bytes[2];
    bool read = ReadRaw(bytes, 2);
    *value = (u16)(bytes[0] | (bytes[1] << 8));
    return read;
}

bool File::ReadInt16(s16 *value)
{
    return ReadUInt16((u16 *)value);
}

bool File::ReadFloat(f32 *value)
{
    if (!binary)
        return ReadTextFloat(value);
    u32 bits;
    bool read = ReadUInt32(&bits);
    *value = Math::BitsToFloat(bits);
    return read;
}

bool File::ReadFloats(f32 *values, u32 count)
{
    // In order, and every one even after a failure, so each yields a defined value.
    bool read = true;
    for (u32 i = 0; i < count; ++i)
        read = ReadFloat(&values[i]) && read;
    return read;
}

bool File::ReadVector2(f32 value[2])
{
    return ReadFloats(value, 2);
}

bool File::ReadVector3(f32 value[3])
{
    return ReadFloats(value, 3);
}

bool File::ReadVector4(f32 value[4])
{
    return ReadFloats(value, 4);
}

bool File::ReadUInt16x8(u16 value[8])
{
    bool read = true;
    for (int i = 0; i < 8; ++i)
        read = ReadUInt16(&value[i]) && read;
    return read;
}

bool File::ReadMapParameters(FileMapParameters *value)
{
    bool read = ReadByte(&value->kind);
    read = ReadByte(&value->options) && read;
    read = ReadUInt16(&value->extra) && read;
    return ReadFloats(value->values, 4) && read;
}

bool File::ReadBytes(void *out, u32 elementSize, u32 count)
{
    u64 wanted = (u64)elementSize * count;
    if (wanted == 0)
        return true;
    if (!out || wanted > 0xFFFFFFFFull)
        return false;
    u32 available = GetRemaining();
    if (wanted <= available)
        return ReadRaw(out, (u32)wanted);
    Memory::Copy(out, GetData() + cursor, available);
    std::memset((u8 *)out + available, 0, (size_t)(wanted - available));
    cursor = GetReadEnd();
    return false;
}

bool File::ReadStringLimited(String &out, u32 maxLength)
{
    out.Clear();
    if (binary)
    {
        u32 count;
        if (!ReadUInt32(&count))
            return false;
        if (count == 0)
            return true;
        if (count > maxLength)
            return false;
        if (count > GetRemaining())
            return Fail(nullptr, 0);
        out.AppendBytes(count, GetData() + cursor);
        cursor += count;
        return true;
    }

    // Text: one token between separators; a 0xFF byte ends it like the end of the data.
    const u8 *text = GetData();
    u32 end = GetReadEnd();
    const char *separatorSet = separators.GetBuffer();
    auto isSeparator = [separatorSet](u8 c) { return c && std::strchr(separatorSet, c); };
    if (skipLeadingSeparators)
    {
        for (;; ++cursor)
        {
            if (cursor >= end)
            {
                lastByte = 0xFF;
                return false;
            }
            lastByte = text[cursor];
            if (lastByte == 0xFF)
            {
                ++cursor;
                return false;
            }
            if (!isSeparator(lastByte))
                break;
        }
    }
    if (cursor >= end)
        return false;
    u32 start = cursor;
    while (cursor < end && text[cursor] != 0xFF && !isSeparator(text[cursor]))
        ++cursor;
    out.AppendBytes(cursor - start, text + start);
    if (cursor < end)
        ++cursor;
    return true;
}

bool File::ReadString(String &out)
{
    return ReadStringLimited(out, 0xFFFFFFFF);
}

bool File::ReadCompressed(void *out, u32 elementSize, u32 count)
{
    u64 wanted = (u64)elementSize * count;
    if (wanted == 0)
        return true;
    if (!out || wanted > 0xFFFFFFFFull)
        return false;
    u32 packed;
    if (!ReadUInt32(&packed) || packed > GetRemaining())
        return Fail(out, (u32)wanted);
    // The unpacked size comes from the caller's own record and must match it exactly;
    // a block that was never compressed (packed length 0) or fails to unpack gives zeros.
    u32 produced = (u32)wanted;
    bool unpacked = packed && Compression::UncompressZlib(GetData() + cursor, packed, out, &produced) &&
                    produced == wanted;
    if (!unpacked)
        std::memset(out, 0, (size_t)wanted);
    cursor += packed;
    return unpacked;
}

bool File::BeginReadChunk()
{
    Chunk chunk = {cursor, 0, 0};
    u8 bytes[4];
    bool read = ReadRaw(bytes, 4);
    if (read)
    {
        chunk.length = ByteOrder::LoadU32LE(bytes);
        // A length beyond the data is cut to what is there and reported as a failure.
        if (chunk.length > GetRemaining())
        {
            chunk.length = GetRemaining();
            read = false;
        }
    }
    // Reads inside stop at the chunk's end, or at the enclosing limit when that comes first.
    const u64 end = (u64)chunk.start + 4 + chunk.length;
    const u32 enclosing = GetEnclosingReadLimit();
    chunk.readLimit = end < enclosing ? (u32)end : enclosing;
    // The entry is pushed even for a failed read so that the caller's End still pairs.
    return chunks.Add(chunk) != 0xFFFFFFFF && read;
}

bool File::EndReadChunk()
{
    if (chunks.count == 0)
        return false;
    const Chunk &chunk = chunks.items[chunks.count - 1];
    u64 end = (u64)chunk.start + 4 + chunk.length;
    cursor = end < GetSize() ? (u32)end : GetSize();
    chunks.RemoveAt(chunks.count - 1);
    return true;
}

u32 File::GetChunkSize() const
{
    return chunks.count ? chunks.items[chunks.count - 1].length : 0;
}

// ---- Writing ----

bool File::WriteRaw(const void *bytes, u32 count)
{
    // Past the block the file grows by half again at least, so a file written value by
    // value costs time in proportion to its size; when memory is short, by what it needs.
    const u64 end = (u64)cursor + count;
    if (end > GetCapacity() && end <= 0xFFFFFFFFull)
    {
        const u64 grown = (u64)GetCapacity() + GetCapacity() / 2;
        if (grown <= end || grown > 0xFFFFFFFFull || !Reserve((u32)grown))
            Reserve((u32)end);
    }
    if (!WriteAt(count, bytes, cursor))
        return false;
    cursor += count;
    return true;
}

bool File::WriteText(const char *format, ...)
{
    // Numbers only: a few dozen characters at most, always in the "C" locale.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    CLocale::Scope cLocale;
    int length = std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (length < 0)
        return false;
    return WriteRaw(text, (u32)length < sizeof(text) ? (u32)length : (u32)sizeof(text) - 1);
}

bool File::WriteByte(u8 value)
{
    return WriteRaw(&value, 1);
}

bool File::WriteChar(char value)
{
    return WriteRaw(&value, 1);
}

bool File::WriteColor(const u8 value[4])
{
    if (!binary)
        return WriteText("%d", (int)ByteOrder::LoadU32LE(value));
    return WriteRaw(value, 4);
}

bool File::WriteUInt32(u32 value)
{
    if (!binary)
        return WriteText("%d", (int)value);
    u8 bytes[4];
    ByteOrder::StoreU32LE(bytes, value);
    return WriteRaw(bytes, 4);
}

bool File::WriteInt32(s32 value)
{
    return WriteUInt32((u32)value);
}

bool File::WriteUInt16(u16 value)
{
    if (!binary)
        return WriteText("%d", (int)value);
    u8 bytes[2] = {(u8)value, (u8)(value >> 8)};
    return WriteRaw(bytes, 2);
}

bool File::WriteInt16(s16 value)
{
    if (!binary)
        return WriteText("%d", (int)value);
    return WriteUInt16((u16)value);
}

bool File::WriteFloat(f32 value)
{
    if (!binary)
        return WriteText("%.3f", (double)value);
    return WriteUInt32(Math::FloatToBits(value));
}

bool File::WriteVector2(const f32 value[2])
{
    if (!binary)
        return WriteText("%.3f %.3f", (double)value[0], (double)value[1]);
    return WriteFloat(value[0]) && WriteFloat(value[1]);
}

bool File::WriteVector3(const f32 value[3])
{
    if (!binary)
        return WriteText("%.3f %.3f %.3f", (double)value[0], (double)value[1], (double)value[2]);
    return WriteFloat(value[0]) && WriteFloat(value[1]) && WriteFloat(value[2]);
}

bool File::WriteVector4(const f32 value[4])
{
    if (!binary)
        return WriteText("%.3f %.3f %.3f %.3f", (double)value[0], (double)value[1], (double)value[2],
                         (double)value[3]);
    return WriteFloat(value[0]) && WriteFloat(value[1]) && WriteFloat(value[2]) && WriteFloat(value[3]);
}

bool File::WriteUInt16x8(const u16 value[8])
{
    bool written = true;
    for (int i = 0; i < 8 && written; ++i)
        written = WriteUInt16(value[i]);
    return written;
}

bool File::WriteMapParameters(const FileMapParameters &value)
{
    return WriteByte(value.kind) && WriteByte(value.options) && WriteUInt16(value.extra) &&
           WriteFloat(value.values[0]) && WriteFloat(value.values[1]) && WriteFloat(value.values[2]) &&
           WriteFloat(value.values[3]);
}

bool File::WriteString(const String &value)
{
    u32 count = value.GetCharCount();
    if (binary && !WriteUInt32(count))
        return false;
    return count == 0 || WriteRaw(value.GetBuffer(), count);
}

bool File::WriteBytes(const void *bytes, u32 elementSize, u32 count)
{
    u64 total = (u64)elementSize * count;
    if (total == 0)
        return true;
    if (!bytes || total > 0xFFFFFFFFull)
        return false;
    return WriteRaw(bytes, (u32)total);
}

bool File::WriteCompressed(const void *bytes, u32 elementSize, u32 count)
{
    u64 total = (u64)elementSize * count;
    if (total == 0)
        return true;
    if (!bytes)
        return false;
    u64 room = Compression::GetZlibBound(total);
    void *scratch =
        room <= 0xFFFFFFFFull ? Memory::Alloc((u32)room, kMemGeneral, kSourceFile, __LINE__) : nullptr;
    if (!scratch)
    {
        // A packed length of 0 tells the reader there is nothing to unpack.
        WriteUInt32(0);
        return false;
    }
    u32 packed = (u32)room;
    bool compressed = Compression::CompressZlib(bytes, (u32)total, scratch, &packed);
    bool written = compressed ? WriteUInt32(packed) && WriteRaw(scratch, packed) : WriteUInt32(0);
    Memory::Free(scratch, (u32)room);
    return compressed && written;
}

bool File::BeginWriteChunk()
{
    Chunk chunk = {cursor, 0, GetEnclosingReadLimit()};
    if (chunks.Add(chunk) == 0xFFFFFFFF)
        return false;
    u8 placeholder[4] = {0, 0, 0, 0};
    return WriteRaw(placeholder, 4);
}

bool File::EndWriteChunk()
{
    if (chunks.count == 0)
        return false;
    Chunk chunk = chunks.items[chunks.count - 1];
    chunks.RemoveAt(chunks.count - 1);
    chunk.length = cursor >= chunk.start + 4 ? cursor - chunk.start - 4 : 0;
    u8 bytes[4];
    ByteOrder::StoreU32LE(bytes, chunk.length);
    bool written = WriteAt(4, bytes, chunk.start);
    u64 end = (u64)chunk.start + 4 + chunk.length;
    cursor = end < GetSize() ? (u32)end : GetSize();
    return written;
}
