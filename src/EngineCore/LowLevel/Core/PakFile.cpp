// PakFile reader: header and index checks, entry lookup, whole and windowed entry reads.
#include "EngineCore/LowLevel/Core/PakFile.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/ByteOrder.h"
#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/FixedString.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogQuote.h"

// One index record as parsed, its path still in the index buffer.
struct PakIndexRecord
{
    u32 key;
    u32 order;
    u32 pathStart;
    u32 pathLength;
    u32 offset;
    u32 storedSize;
    u32 size;
    u32 crc;
    u16 flags;
    bool kept;
    bool collision;
};

namespace
{
// Bytes read at a time when a whole pack is checked.
constexpr u32 kCheckBlockSize = 256 * 1024;

u16 DecodeU16(const u8 *bytes)
{
    return (u16)(bytes[0] | (bytes[1] << 8));
}

// Holds the file manager's pack data mutex, when there is a file manager, for one read.
class PackDataLock
{
  public:
    PackDataLock()
    {
        FileManager *manager = FileContext::Get().fileManager;
        mutex = manager ? &manager->GetPackDataMutex() : nullptr;
        if (mutex)
            mutex->Lock();
    }
    ~PackDataLock()
    {
        if (mutex)
            mutex->Unlock();
    }
    PackDataLock(const PackDataLock &) = delete;
    PackDataLock &operator=(const PackDataLock &) = delete;

  private:
    Mutex *mutex;
};

// What the header says, once checked against the file.
struct PackHeader
{
    u8 version;
    u8 keyBytes[4];
    u32 key;
    u32 count;
    u64 dataStart;
    u64 fileSize;
};

// Reads the header at baseOffset and the index behind it, unscrambles the index and
// checks it against the check word (version 2 and above).
bool ReadHeaderAndIndex(FILE *file, u32 baseOffset, bool alternatePack, PackHeader &header, Buffer &index)
{
    header.fileSize = StdFile::GetSize(file);
    const u64 headerStart = baseOffset;
    if (header.fileSize < headerStart + PakFile::kHeaderSize)
        return false;
    u8 bytes[PakFile::kHeaderSize];
    if (StdFile::ReadAt(bytes, 1, PakFile::kHeaderSize, file, headerStart) != PakFile::kHeaderSize)
        return false;
    header.version = bytes[0];
    if (ByteOrder::LoadU32LE(bytes + 1) != PakFile::kNameLength)
        return false;
    std::memcpy(header.keyBytes, bytes + 13, 4);
    header.key = ByteOrder::LoadU32LE(bytes + 13);
    header.count = ByteOrder::LoadU32LE(bytes + 17);
    const u32 indexEnd = ByteOrder::LoadU32LE(bytes + 21);
    if (indexEnd < PakFile::kHeaderSize)
        return false;
    header.dataStart = headerStart + indexEnd;
    if (header.dataStart > header.fileSize)
        return false;

    const u32 indexLength = indexEnd - PakFile::kHeaderSize;
    index.Empty(false);
    if (indexLength)
    {
        if (!index.Reserve(indexLength) || StdFile::ReadAt(index.GetData(), 1, indexLength, file,
                                                           headerStart + PakFile::kHeaderSize) != indexLength)
            return false;
        index.SetSize(indexLength);
        index.XorWithKey(4, header.keyBytes, 0, indexLength, 0);
    }
    if (header.version >= 2)
    {
        u32 expected = CRC32::Compute(indexLength, index.GetData());
        if (alternatePack)
            expected += PakFile::kAlternateKeyOffset;
        if (header.key != expected)
            return false;
    }
    return true;
}

// Walks the count records of the index; every record must lie inside the index and its
// stored bytes inside the file.
bool ParseRecords(const Buffer &index, const PackHeader &header, Array<PakIndexRecord> *records)
{
    if (header.count == 0)
        return true;
    const u64 length = index.GetSize();
    if (length <= 3)
        return false;
    const u8 *bytes = index.GetData();
    u64 position = 0;
    for (u32 i = 0; i < header.count; ++i)
    {
        if (position + 4 > length)
            return false;
        const u32 pathLength = ByteOrder::LoadU32LE(bytes + position);
        if (position + 4 + pathLength + 18 > length)
            return false;
        const u8 *fields = bytes + position + 4 + pathLength;
        PakIndexRecord record;
        record.order = i;
        record.pathStart = (u32)(position + 4);
        record.pathLength = pathLength;
        record.offset = ByteOrder::LoadU32LE(fields);
        record.storedSize = ByteOrder::LoadU32LE(fields + 4);
        record.size = ByteOrder::LoadU32LE(fields + 8);
        record.crc = ByteOrder::LoadU32LE(fields + 12);
        record.flags = DecodeU16(fields + 16);
        record.kept = false;
        record.collision = false;
        if (header.dataStart + record.offset + record.storedSize > header.fileSize)
            return false;
        if (records)
        {
            record.key = CRC32::Compute(pathLength, bytes + record.pathStart);
            if (records->Add(record) == 0xFFFFFFFF)
                return false;
        }
        position += PakFile::kRecordFixedSize + pathLength;
    }
    return true;
}

// Whether the stored bytes of one record have the record's CRC-32, read a block at a time
// (zlib's crc32 continues the same checksum across blocks). From version 4 on an entry may
// be stored, only its first 4096 bytes scrambled, or compressed, all of them scrambled: the
// bytes are checked both ways in one pass, as a read tries both.
bool StoredBytesMatch(FILE *file, const PackHeader &header, u32 baseOffset, const PakIndexRecord &record,
                      Buffer &block)
{
    const u32 head = PakFile::kStoredScrambleLength;
    const u32 phase = header.version <= 3
                          ? (u32)((header.dataStart - baseOffset - PakFile::kHeaderSize + record.offset) & 3)
                          : 0;
    uLong whole = crc32(0L, Z_NULL, 0);
    uLong asStored = whole;
    for (u32 position = 0; position < record.storedSize;)
    {
        const u32 count = std::min(record.storedSize - position, block.GetCapacity());
        if (StdFile::ReadAt(block.GetData(), 1, count, file, header.dataStart + record.offset + position) !=
            count)
            return false;
        block.SetSize(count);
        const u8 *bytes = block.GetData();
        if (header.version <= 3)
        {
            block.XorWithKey(4, header.keyBytes, 0, count, (phase + position) & 3);
            whole = crc32(whole, bytes, count);
        }
        else
        {
            // The scrambled head reads the same both ways; past it a stored entry's bytes
            // stand as they are.
            const u32 inHead = position < head ? std::min(count, head - position) : 0;
            block.XorWithKey(4, header.keyBytes, 0, inHead, position & 3);
            whole = crc32(whole, bytes, inHead);
            asStored = crc32(asStored, bytes, count);
            block.XorWithKey(4, header.keyBytes, inHead, count - inHead, (position + inHead) & 3);
            whole = crc32(whole, bytes + inHead, count - inHead);
        }
        position += count;
    }
    return whole == record.crc || (header.version >= 4 && asStored == record.crc);
}

// Every record's stored bytes against its CRC-32, in file order; bytes that several records
// share are read once.
bool CheckStoredBytes(FILE *file, const PackHeader &header, u32 baseOffset,
                      const Array<PakIndexRecord> &records)
{
    Array<u32> byOffset;
    for (u32 i = 0; i < records.count; ++i)
        if (byOffset.Add(i) == 0xFFFFFFFF)
            return false;
    auto same = [&records](u32 a, u32 b)
    {
        const PakIndexRecord &ra = records.items[a], &rb = records.items[b];
        return ra.offset == rb.offset && ra.storedSize == rb.storedSize && ra.crc == rb.crc;
    };
    std::sort(byOffset.items, byOffset.items + byOffset.count,
              [&records](u32 a, u32 b)
              {
                  const PakIndexRecord &ra = records.items[a], &rb = records.items[b];
                  if (ra.offset != rb.offset)
                      return ra.offset < rb.offset;
                  return ra.storedSize != rb.storedSize ? ra.storedSize < rb.storedSize : ra.crc < rb.crc;
              });
    Buffer block;
    if (!block.Reserve(kCheckBlockSize))
        return false;
    for (u32 i = 0; i < byOffset.count; ++i)
    {
        if (i > 0 && same(byOffset.items[i - 1], byOffset.items[i]))
            continue;
        if (!StoredBytesMatch(file, header, baseOffset, records.items[byOffset.items[i]], block))
            return false;
    }
    return true;
}

// The header and the index of a pack file open as `file`, and with `storedBytes` every
// entry's stored bytes, checked without keeping anything; the file is closed in all cases.
// `readError` is the errno of a read that failed (the file was not read, so not found
// damaged), else 0.
bool CheckPackStream(FILE *file, bool alternatePack, u32 baseOffset, bool storedBytes, int &readError)
{
    PackHeader header;
    Buffer index;
    Array<PakIndexRecord> records;
    errno = 0;
    const bool valid = ReadHeaderAndIndex(file, baseOffset, alternatePack, header, index) &&
                       ParseRecords(index, header, storedBytes ? &records : nullptr) &&
                       (!storedBytes || CheckStoredBytes(file, header, baseOffset, records));
    readError = !valid && std::ferror(file) ? (errno ? errno : EIO) : 0;
    std::fclose(file);
    return valid;
}

bool CheckPackFile(const FilePlace &place, bool alternatePack, u32 baseOffset, bool storedBytes)
{
    if (place.IsEmpty())
        return false;
    FILE *file = FileUtils::OpenStream(place, "rb");
    int readError;
    return file && CheckPackStream(file, alternatePack, baseOffset, storedBytes, readError);
}

// A stream of its own over the file open as `descriptor` (a copy of it, closed with the
// stream); null with errno when none can be made.
FILE *OpenCopy(int descriptor)
{
    const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return nullptr;
    FILE *file = fdopen(copy, "rb");
    if (!file)
    {
        const int error = errno;
        close(copy);
        errno = error;
    }
    return file;
}

bool SamePath(const Buffer &index, const PakIndexRecord &a, const PakIndexRecord &b)
{
    return a.pathLength == b.pathLength &&
           std::memcmp(index.GetData() + a.pathStart, index.GetData() + b.pathStart, a.pathLength) == 0;
}

// The records' positions, ordered by key and then by index order.
bool SortByKey(const Array<PakIndexRecord> &records, Array<u32> &byKey)
{
    for (u32 i = 0; i < records.count; ++i)
        if (byKey.Add(i) == 0xFFFFFFFF)
            return false;
    std::sort(byKey.items, byKey.items + byKey.count,
              [&records](u32 a, u32 b)
              {
                  const PakIndexRecord &ra = records.items[a], &rb = records.items[b];
                  return ra.key != rb.key ? ra.key < rb.key : ra.order < rb.order;
              });
    return true;
}

// Of records with the same key the first in index order is kept; a later one with a
// different path (two paths of the same CRC-32) is kept aside, a later one with the same
// path is dropped.
bool MarkKeptRecords(const Buffer &index, Array<PakIndexRecord> &records, const Array<u32> &byKey)
{
    for (u32 i = 0, groupStart = 0; i < byKey.count; ++i)
    {
        PakIndexRecord &record = records.items[byKey.items[i]];
        if (i == 0 || records.items[byKey.items[i - 1]].key != record.key)
        {
            groupStart = i;
            record.kept = true;
            continue;
        }
        bool duplicate = false;
        for (u32 j = groupStart; j < i && !duplicate; ++j)
        {
            const PakIndexRecord &earlier = records.items[byKey.items[j]];
            duplicate = earlier.kept && SamePath(index, earlier, record);
        }
        record.kept = !duplicate;
        record.collision = !duplicate;
    }
    return true;
}

// A crc names the contents unless a kept entry earlier in the index has that crc at
// another offset.
bool MarkContentCRCs(Array<PakIndexRecord> &records)
{
    Array<u32> byCrc;
    for (u32 i = 0; i < records.count; ++i)
        if (records.items[i].kept && byCrc.Add(i) == 0xFFFFFFFF)
            return false;
    std::sort(byCrc.items, byCrc.items + byCrc.count,
              [&records](u32 a, u32 b)
              {
                  const PakIndexRecord &ra = records.items[a], &rb = records.items[b];
                  return ra.crc != rb.crc ? ra.crc < rb.crc : ra.order < rb.order;
              });
    u32 firstOffset = 0;
    bool severalOffsets = false;
    for (u32 i = 0; i < byCrc.count; ++i)
    {
        PakIndexRecord &record = records.items[byCrc.items[i]];
        record.flags = (u16)(record.flags | PakEntry::kContentCRC);
        if (i == 0 || records.items[byCrc.items[i - 1]].crc != record.crc)
        {
            firstOffset = record.offset;
            severalOffsets = false;
            continue;
        }
        if (severalOffsets || record.offset != firstOffset)
        {
            record.flags = (u16)(record.flags & ~PakEntry::kContentCRC);
            severalOffsets = true;
        }
    }
    return true;
}

bool EndsWith(const u8 *text, u32 length, const char *suffix, u32 suffixLength)
{
    return length >= suffixLength && std::memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

// The part of a path after the data path, when it begins with it.
const char *StripDataPath(const char *path, u32 &length)
{
    const String &dataPath = FileContext::Get().dataPath;
    const u32 prefix = dataPath.GetCharCount();
    if (prefix && length >= prefix && std::memcmp(path, dataPath.GetBuffer(), prefix) == 0)
    {
        length -= prefix;
        return path + prefix;
    }
    return path;
}
} // namespace

// ---- PakEntry ----

PakEntry::PakEntry() : offset(0), storedSize(0), size(0), crc(0), sourceCrc(0), flags(0) {}

PakEntry::PakEntry(const PakEntry &other) : PakEntry()
{
    *this = other;
}

PakEntry &PakEntry::operator=(const PakEntry &other)
{
    if (this == &other)
        return *this;
    path.Assign(other.path);
    sourcePath.Assign(other.sourcePath);
    sourceData.Assign(other.sourceData);
    offset = other.offset;
    storedSize = other.storedSize;
    size = other.size;
    crc = other.crc;
    sourceCrc = other.sourceCrc;
    flags = other.flags;
    return *this;
}

// ---- Life ----

PakFile::PakFile()
    : file(nullptr), version(kCurrentVersion), key(0), baseOffset(0), dataStart(0), fileSize(0),
      enabled(false)
{
}

PakFile::~PakFile()
{
    Close();
    data.Empty(true);
    collisions.Clear(true);
    manifestKeys.Clear(true);
    name.Clear();
    path.Clear();
    root.Clear();
}

void PakFile::Close()
{
    if (FileManager *manager = FileContext::Get().fileManager)
        manager->RemovePack(this);
    entries.Clear(true);
    collisions.Clear(true);
    if (file)
    {
        std::fclose(file);
        file = nullptr;
        Log::MessageF(kLogNone, "Closed PAK '%s'", path.GetBuffer());
    }
}

bool PakFile::Open(const String &packPath, bool alternatePack, String *gameName, const String &gameExtension,
                   u32 packBaseOffset, String *pluginDirectory, bool loadIntoMemory)
{
    return Open(FilePlace::OfPath(packPath), alternatePack, gameName, gameExtension, packBaseOffset,
                pluginDirectory, loadIntoMemory);
}

bool PakFile::Open(const FilePlace &place, bool alternatePack, String *gameName, const String &gameExtension,
                   u32 packBaseOffset, String *pluginDirectory, bool loadIntoMemory)
{
    if (place.IsEmpty())
        return false;
    path.Assign(place.Describe());
    return OpenFromStream(FileUtils::OpenStream(place, "rb"), alternatePack, gameName, gameExtension,
                          packBaseOffset, pluginDirectory, loadIntoMemory);
}

bool PakFile::Open(int descriptor, const String &packPath, bool alternatePack, String *gameName,
                   const String &gameExtension, u32 packBaseOffset, String *pluginDirectory,
                   bool loadIntoMemory)
{
    path.Assign(packPath);
    return OpenFromStream(OpenCopy(descriptor), alternatePack, gameName, gameExtension, packBaseOffset,
                          pluginDirectory, loadIntoMemory);
}

bool PakFile::OpenFromStream(FILE *stream, bool alternatePack, String *gameName, const String &gameExtension,
                             u32 packBaseOffset, String *pluginDirectory, bool loadIntoMemory)
{
    if (file)
        std::fclose(file);
    file = stream;
    entries.Clear(true);
    collisions.Clear(true);
    data.Empty(true);
    if (!file)
        return false;
    baseOffset = packBaseOffset;

    PackHeader header;
    Buffer index;
    if (!ReadHeaderAndIndex(file, baseOffset, alternatePack, header, index))
        return false;
    version = header.version;
    key = header.key;
    dataStart = header.dataStart;
    fileSize = header.fileSize;

    Array<PakIndexRecord> records;
    if (!ParseRecords(index, header, &records))
        return false;
    NoteManifestsAndGame(index, records, gameName, gameExtension);
    Array<u32> byKey;
    if (!SortByKey(records, byKey) || !MarkKeptRecords(index, records, byKey) || !MarkContentCRCs(records) ||
        !AddEntries(index, records, byKey, loadIntoMemory))
        return false;

    if (pluginDirectory)
    {
        if (manifestKeys.count == 0)
            pluginDirectory->Clear();
        else
            OpenPlugins(alternatePack, gameName, *pluginDirectory);
    }
    return !loadIntoMemory || LoadDataIntoMemory();
}

void PakFile::NoteManifestsAndGame(const Buffer &index, const Array<PakIndexRecord> &records,
                                   String *gameName, const String &gameExtension)
{
    // The game file and the plug-in manifests are named in index order.
    const u8 *indexBytes = index.GetData();
    const u32 extensionLength = gameExtension.GetCharCount();
    bool gameFound = false;
    manifestKeys.Clear(false);
    for (u32 i = 0; i < records.count; ++i)
    {
        const PakIndexRecord &record = records.items[i];
        const u8 *text = indexBytes + record.pathStart;
        if (record.pathLength >= 7 && std::memcmp(text, "Plugins", 7) == 0 &&
            EndsWith(text, record.pathLength, "Manifest.xml", 12))
            manifestKeys.Add(record.key);
        if (gameName && !gameFound &&
            EndsWith(text, record.pathLength, gameExtension.GetBuffer(), extensionLength))
        {
            // The prefix is removed by its length alone, as the client passes the folder
            // the game files live in.
            u32 start = std::min(gameName->GetCharCount(), record.pathLength);
            u32 end = record.pathLength >= extensionLength + 1 ? record.pathLength - extensionLength - 1 : 0;
            String found;
            if (end > start)
                found.AppendBytes(end - start, text + start);
            gameName->Assign(found);
            gameFound = true;
            Log::MessageF(kLogDebug, "Found entry for : %s", LogQuote(*gameName).GetText());
        }
    }
}

bool PakFile::AddEntries(const Buffer &index, const Array<PakIndexRecord> &records, const Array<u32> &byKey,
                         bool loadIntoMemory)
{
    // The table is filled in key order, so every insertion is an append.
    PakEntry entry;
    for (u32 i = 0; i < byKey.count; ++i)
    {
        const PakIndexRecord &record = records.items[byKey.items[i]];
        if (!record.kept)
            continue;
        entry.path.Clear();
        entry.path.AppendBytes(record.pathLength, index.GetData() + record.pathStart);
        if (entry.path.GetCharCount() != record.pathLength)
            return false;
        entry.offset = record.offset;
        entry.storedSize = record.storedSize;
        entry.size = record.size;
        entry.crc = record.crc;
        entry.flags = record.flags;
        if (loadIntoMemory)
            entry.flags = (u16)(entry.flags | PakEntry::kInMemory);
        bool added = record.collision ? collisions.Add(entry) != 0xFFFFFFFF : entries.Add(record.key, entry);
        if (!added)
            return false;
    }
    return true;
}

bool PakFile::LoadDataIntoMemory()
{
    const u64 dataLength = fileSize - dataStart;
    if (dataLength > 0xFFFFFFFFu)
        return false;
    data.Empty(false);
    if (dataLength)
    {
        if (!data.Reserve((u32)dataLength) ||
            StdFile::ReadAt(data.GetData(), 1, (u32)dataLength, file, dataStart) != dataLength)
            return false;
        data.SetSize((u32)dataLength);
    }
    std::fclose(file);
    file = nullptr;
    return true;
}

bool PakFile::Validate(const String &packPath, bool alternatePack, u32 packBaseOffset)
{
    return CheckPackFile(FilePlace::OfPath(packPath), alternatePack, packBaseOffset, false);
}

bool PakFile::CheckFile(const String &packPath, bool alternatePack, u32 packBaseOffset)
{
    return CheckPackFile(FilePlace::OfPath(packPath), alternatePack, packBaseOffset, true);
}

bool PakFile::CheckFile(const FilePlace &place, bool alternatePack, u32 packBaseOffset)
{
    return CheckPackFile(place, alternatePack, packBaseOffset, true);
}

bool PakFile::CheckFile(int descriptor, bool alternatePack, u32 packBaseOffset, int *readError)
{
    int error = 0;
    FILE *stream = OpenCopy(descriptor);
    bool whole = false;
    if (stream)
        whole = CheckPackStream(stream, alternatePack, packBaseOffset, true, error);
    else
        error = errno ? errno : EBADF;
    if (readError)
        *readError = error;
    return whole;
}

// ---- Lookups ----

void PakFile::NormalizePath(String &text)
{
    text.ReplaceChar('\\', '/');
    const u32 count = text.GetCharCount();
    if (count && text.GetBuffer()[count - 1] == '/')
        text.Erase(count - 1, 1);
}

const PakEntry *PakFile::GetEntryAt(u32 index) const
{
    if (index < entries.values.count)
        return entries.values.items + index;
    index -= entries.values.count;
    return index < collisions.count ? collisions.items + index : nullptr;
}

PakEntry *PakFile::MutableEntryAt(u32 index)
{
    return const_cast<PakEntry *>(static_cast<const PakFile *>(this)->GetEntryAt(index));
}

const PakEntry *PakFile::FindEntry(const char *relativePath, u32 length) const
{
    const u32 entryKey = CRC32::Compute(length, relativePath);
    auto matches = [relativePath, length](const PakEntry &entry)
    {
        return entry.path.GetCharCount() == length &&
               std::memcmp(entry.path.GetBuffer(), relativePath, length) == 0;
    };
    u32 index;
    if (entries.Find(entryKey, index) && matches(entries.values.items[index]))
        return entries.values.items + index;
    for (u32 i = 0; i < collisions.count; ++i)
        if (matches(collisions.items[i]))
            return collisions.items + i;
    return nullptr;
}

const PakEntry *PakFile::FindEntryNormalized(const char *relativePath, u32 length) const
{
    // Backslashes become slashes and one trailing slash goes; an unchanged path has
    // already been looked for.
    char local[FixedString::kCapacity];
    String heap;
    char *text = local;
    if (length >= sizeof(local))
    {
        heap.AppendBytes(length, relativePath);
        if (heap.GetCharCount() != length)
            return nullptr;
        text = heap.GetData();
    }
    else
    {
        std::memcpy(local, relativePath, length);
    }
    bool changed = false;
    for (u32 i = 0; i < length; ++i)
        if (text[i] == '\\')
        {
            text[i] = '/';
            changed = true;
        }
    u32 normalized = length;
    if (normalized && text[normalized - 1] == '/')
    {
        --normalized;
        changed = true;
    }
    return changed ? FindEntry(text, normalized) : nullptr;
}

const PakEntry *PakFile::LookUp(const char *text, u32 length, bool normalize) const
{
    const char *relative = StripDataPath(text, length);
    if (!IsEnabled())
        return nullptr;
    const PakEntry *entry = FindEntry(relative, length);
    if (!entry && normalize)
        entry = FindEntryNormalized(relative, length);
    return entry;
}

bool PakFile::GetEntrySizes(const char *entryPath, u32 length, u32 *storedSize, u32 *size)
{
    const PakEntry *entry = LookUp(entryPath, length, true);
    if (!entry)
        return false;
    if (storedSize)
        *storedSize = entry->storedSize;
    if (size)
        *size = entry->size;
    return true;
}

u32 PakFile::GetEntryContentCRC(const String &entryPath)
{
    const PakEntry *entry = LookUp(entryPath.GetBuffer(), entryPath.GetCharCount(), true);
    return entry && (entry->flags & PakEntry::kContentCRC) ? entry->crc : 0;
}

// ---- Reads ----

u32 PakFile::ReadStored(const PakEntry &entry, u32 position, u32 count, u8 *out)
{
    if (position >= entry.storedSize)
        return 0;
    count = std::min(count, entry.storedSize - position);
    PackDataLock lock;
    if (entry.flags & PakEntry::kInMemory)
    {
        const u64 start = (u64)entry.offset + position;
        if (start >= data.GetSize())
            return 0;
        count = (u32)std::min<u64>(count, data.GetSize() - start);
        Memory::Copy(out, data.GetData() + start, count);
        return count;
    }
    if (!file)
        return 0;
    return StdFile::ReadAt(out, 1, count, file, dataStart + entry.offset + position);
}

bool PakFile::HasPlausibleSizes(const PakEntry &entry) const
{
    const u64 held =
        (entry.flags & PakEntry::kInMemory) ? data.GetSize() : fileSize - std::min(fileSize, dataStart);
    if ((u64)entry.offset + entry.storedSize > held)
        return false;
    // Stored entries have size = stored size, well inside the bound.
    return (u64)entry.size <= (u64)entry.storedSize * kMaxUnpackRatio;
}

u32 PakFile::GetKeyPhase(const PakEntry &entry) const
{
    // Old packs continue the index's key sequence into the data area.
    if (version <= 3)
        return (u32)((dataStart - baseOffset - kHeaderSize + entry.offset) & 3);
    return 0;
}

void PakFile::Unscramble(Buffer &buffer, u32 start, u32 count, u32 phase) const
{
    u8 keyBytes[4] = {(u8)key, (u8)(key >> 8), (u8)(key >> 16), (u8)(key >> 24)};
    buffer.XorWithKey(4, keyBytes, start, count, phase);
}

bool PakFile::ReadWhole(const PakEntry &entry, Buffer &stored, Buffer &content, u32 *size, bool logFailures)
{
    const u32 count = entry.storedSize;
    stored.Empty(false);
    stored.SetSize(ReadStored(entry, 0, count, stored.GetData()));
    const u32 got = stored.GetSize();
    const u32 head = std::min(got, kStoredScrambleLength);

    // A stored entry has only its first 4096 bytes scrambled. Entries flagged as stored
    // are checked that way first: one of 4096 bytes or less is scrambled whole and would
    // pass the compressed entry's check too. The other reading is the fallback.
    const bool storedFirst = version >= 4 && (entry.flags & PakEntry::kStored);
    auto matchesAsStored = [&]()
    {
        Unscramble(stored, 0, head, 0);
        if (got == count && CRC32::Compute(got, stored.GetData()) == entry.crc)
            return true;
        Unscramble(stored, 0, head, 0);
        return false;
    };
    auto takeStored = [&]()
    {
        // The caller has made the room: a read never grows the output.
        if (got > content.GetCapacity())
            return false;
        content.Empty(false);
        content.Append(got, stored.GetData());
        if (size)
            *size = got;
        return true;
    };
    if (storedFirst && matchesAsStored())
        return takeStored();

    const u32 phase = GetKeyPhase(entry);
    Unscramble(stored, 0, got, phase);
    if (got == count && CRC32::Compute(got, stored.GetData()) == entry.crc)
    {
        u32 produced = content.GetCapacity();
        bool unpacked =
            version <= 2 ? Compression::UncompressUCL(stored.GetData(), got, content.GetData(), &produced)
                         : Compression::UncompressZlib(stored.GetData(), got, content.GetData(), &produced);
        if (unpacked && content.SetSize(produced))
        {
            if (size)
                *size = entry.size;
            return true;
        }
        content.Empty(false);
        if (logFailures)
            Log::Warning(kLogNone, "PakFile::OpenFile : decompression failed, file has been corrupted");
        FileContext::Get().NotifyCorruptedData();
        return false;
    }
    Unscramble(stored, 0, got, phase);
    if (version >= 4 && !storedFirst && matchesAsStored())
        return takeStored();

    if (logFailures)
        Log::Warning(kLogNone, "PakFile::OpenFile : Open file CRC Check failed");
    FileContext::Get().NotifyCorruptedData();
    return false;
}

bool PakFile::OpenFile(const String &entryPath, Buffer &out, u32 *size, u32 offset, u32 length)
{
    const PakEntry *entry = LookUp(entryPath.GetBuffer(), entryPath.GetCharCount(), true);
    if (!entry)
        return false;

    if (offset || length)
    {
        // Windows of stored entries, for streaming; packs before version 5 have none.
        if (version < 5)
            return offset == 0 ? OpenFile(entryPath, out, size, 0, 0) : false;
        if (offset == 0)
        {
            const u32 count = std::min(length, entry->storedSize);
            if (count == 0)
                return false;
            out.Empty(false);
            if (!out.Reserve(count))
                return false;
            out.SetSize(ReadStored(*entry, 0, count, out.GetData()));
            if (out.GetSize() == 0)
                return false;
            Unscramble(out, 0, std::min(out.GetSize(), kStoredScrambleLength), 0);
        }
        else
        {
            if (offset >= entry->storedSize || length == 0)
                return false;
            const u32 count = std::min(entry->storedSize - offset, length);
            const u32 start = out.GetSize();
            if ((u64)start + count > 0xFFFFFFFFu || !out.Reserve(start + count))
                return false;
            const u32 got = ReadStored(*entry, offset, count, out.GetData() + start);
            if (got == 0)
                return false;
            out.SetSize(start + got);
            // A window that still overlaps the scrambled head is unscrambled where it does.
            if (offset < kStoredScrambleLength)
                Unscramble(out, start, std::min(got, kStoredScrambleLength - offset), offset & 3);
        }
        if (size)
            *size = entry->size;
        return true;
    }

    // The index's sizes are believed only once they fit the bytes the pack holds: a
    // damaged or crafted record must not make every open of the entry reserve gigabytes.
    if (!HasPlausibleSizes(*entry))
    {
        Log::WarningF(
            kLogNone,
            "PakFile::OpenFile : '%s' claims %u bytes from %u stored bytes, file has been corrupted",
            LogQuote(entry->path).GetText(), entry->size, entry->storedSize);
        FileContext::Get().NotifyCorruptedData();
        return false;
    }
    Buffer stored;
    if (!stored.Reserve(entry->storedSize))
        return false;
    out.Empty(false);
    if ((u64)entry->size + 1 > 0xFFFFFFFFu || !out.Reserve(std::max(entry->size, entry->storedSize) + 1))
        return false;
    return ReadWhole(*entry, stored, out, size, true);
}

bool PakFile::ReadEntry(const FixedString &entryPath, Buffer &stored, Buffer &content, u32 offset, u32 length)
{
    const PakEntry *entry = LookUp(entryPath.GetBuffer(), entryPath.GetCharCount(), false);
    if (!entry)
        return false;
    if (entry->storedSize > stored.GetCapacity() || offset >= entry->storedSize ||
        entry->size > content.GetCapacity() || !HasPlausibleSizes(*entry))
        return false;

    if ((offset || length) && version < 5 && offset)
        return false;
    if ((offset || length) && version >= 5)
    {
        u32 count =
            offset == 0 ? std::min(length, entry->storedSize) : std::min(entry->storedSize - offset, length);
        count = std::min(count, content.GetCapacity());
        if (count == 0)
            return false;
        content.Empty(false);
        content.SetSize(ReadStored(*entry, offset, count, content.GetData()));
        if (content.GetSize() == 0)
            return false;
        if (offset < kStoredScrambleLength)
            Unscramble(content, 0, std::min(content.GetSize(), kStoredScrambleLength - offset), offset & 3);
        return true;
    }
    return ReadWhole(*entry, stored, content, nullptr, false);
}
