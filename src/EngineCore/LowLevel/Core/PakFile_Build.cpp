// PakFile writer: packs host files and memory blocks into a scrambled, compressed pack.
#include "EngineCore/LowLevel/Core/PakFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "EngineCore/LowLevel/Core/CRC32.h"
#include "EngineCore/LowLevel/Core/Compression.h"
#include "EngineCore/LowLevel/Core/FileContext.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
// Stored bytes wait in the work directory scrambled with this key, so that a half-built
// pack left there never shows plain contents.
const u8 kTemporaryKey[4] = {0x3B, 0xA7, 0x5E, 0xC1};

void EncodeU32(Buffer &buffer, u32 value)
{
    const u8 bytes[4] = {(u8)value, (u8)(value >> 8), (u8)(value >> 16), (u8)(value >> 24)};
    buffer.Append(4, bytes);
}

void EncodeU16(Buffer &buffer, u16 value)
{
    const u8 bytes[2] = {(u8)value, (u8)(value >> 8)};
    buffer.Append(2, bytes);
}

// A work directory of this build's own below ~/.VireoBuildPack, so that two builds never
// share their temporary files.
bool MakeWorkDirectory(String &directory)
{
    const char *home = std::getenv("HOME");
    String base((home && *home) ? home : ".");
    base.AppendText("/.VireoBuildPack");
    if (!FileUtils::CreateDirectory(base))
        return false;
    String pattern = String::ConcatCString(base, "/build.XXXXXX");
    if (!pattern.GetData() || !mkdtemp(pattern.GetData()))
        return false;
    directory.Assign(pattern);
    return true;
}

String TemporaryPath(const String &directory, u32 index)
{
    String file(directory);
    file.AppendChar('/');
    file.Append(String::FromUInt(index));
    return file;
}

void RemoveWorkDirectory(const String &directory, u32 fileCount)
{
    if (directory.IsEmpty())
        return;
    for (u32 i = 0; i < fileCount; ++i)
        unlink(TemporaryPath(directory, i).GetBuffer());
    rmdir(directory.GetBuffer());
}

// The source bytes of an entry: its memory block, or its host file loaded into `loaded`.
// A whole-stream read refuses an empty file, yet an empty file is a legal entry of zero
// bytes, as the same bytes in memory are. Only a regular file is a source: a folder, a FIFO
// (whose open would wait for a writer) or a device is refused.
const Buffer *LoadSource(const PakEntry &entry, Buffer &loaded)
{
    if (entry.sourcePath.IsEmpty())
        return &entry.sourceData;
    FILE *file = FileUtils::OpenStream(entry.sourcePath.GetBuffer(), "rb");
    if (!file)
        return nullptr;
    const bool empty = StdFile::GetSize(file) == 0 && std::fgetc(file) == EOF && !std::ferror(file);
    const bool read = empty || loaded.ReadFromStream(file, 0, 0);
    std::fclose(file);
    if (!read)
        return nullptr;
    if (empty)
        loaded.Empty(true);
    return &loaded;
}

bool SameBytes(const Buffer &a, const Buffer &b)
{
    return a.GetSize() == b.GetSize() &&
           (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0);
}
} // namespace

bool PakFile::AddSourceFile(const String &entryPath, const String &sourcePath, bool store)
{
    return AddSource(entryPath, &sourcePath, nullptr, store);
}

bool PakFile::AddSourceData(const String &entryPath, const Buffer &bytes, bool store)
{
    return AddSource(entryPath, nullptr, &bytes, store);
}

bool PakFile::AddSource(const String &entryPath, const String *sourcePath, const Buffer *bytes, bool store)
{
    if (entryPath.IsEmpty())
        return false;
    PakEntry entry;
    entry.path.Assign(entryPath);
    if (sourcePath)
        entry.sourcePath.Assign(*sourcePath);
    if (bytes && !entry.sourceData.Assign(*bytes))
        return false;
    entry.flags = store ? PakEntry::kStored : 0;

    const u32 entryKey = CRC32::ComputeString(entryPath.GetBuffer());
    u32 index;
    if (!entries.Find(entryKey, index))
        return entries.Add(entryKey, entry);
    // Another path with the same CRC-32 is kept aside; the same path twice is refused.
    if (entries.values.items[index].path.Compare(entryPath, true) == 0)
        return false;
    for (u32 i = 0; i < collisions.count; ++i)
        if (collisions.items[i].path.Compare(entryPath, true) == 0)
            return false;
    return collisions.Add(entry) != 0xFFFFFFFF;
}

// What the steps of Build share. The work directory goes with the object, on success and
// on failure alike.
struct PakBuildWork
{
    String workDirectory;
    // Temporary files 0 to temporaryFiles - 1 may exist.
    u32 temporaryFiles = 0;
    Buffer index;
    // The size of the data area so far.
    u64 dataBytes = 0;
    u8 keyBytes[4] = {};
    String outputPath;

    PakBuildWork() = default;
    PakBuildWork(const PakBuildWork &) = delete;
    PakBuildWork &operator=(const PakBuildWork &) = delete;
    ~PakBuildWork() { RemoveWorkDirectory(workDirectory, temporaryFiles); }
};

bool PakFile::Build(const String &packName, String &outputFolder, bool alternatePack, bool scramble)
{
    SetEnabled(false);
    if (!scramble)
    {
        // An unscrambled pack could not be opened by the reader, which always unscrambles
        // its index with the check word.
        Log::Warning(kLogImportExport, "Unscrambled packs are not supported: the reader could not open them");
        return false;
    }
    name.Assign(packName);
    name.TrimLeft(" ");
    PakBuildWork work;
    work.outputPath = GetBuildOutputPath(outputFolder, alternatePack);
    const u32 count = GetEntryCount();
    SetTitle("Building packfile");
    SetTotal(count);
    if (!MakeWorkDirectory(work.workDirectory))
    {
        Log::WarningF(kLogImportExport, "Could not write file '%s'", "~/.VireoBuildPack");
        return false;
    }

    if (count && IsCancelled())
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        if (!PackEntry(i, work) || IsCancelled())
            return false;
    }
    if (!WriteHeaderAndIndex(work, alternatePack) || !AppendStoredBytes(work))
        return false;
    Log::MessageF(kLogImportExport, "QMK file generated : %d Ko", (int)(work.dataBytes / 1024));
    return true;
}

String PakFile::GetBuildOutputPath(String &outputFolder, bool alternatePack) const
{
    String fileName(path);
    if (!name.IsEmpty())
    {
        fileName.AppendChar('_');
        fileName.Append(name);
    }
    fileName.AppendText(alternatePack ? ".qme" : ".qmk");
    if (outputFolder.IsEmpty())
        outputFolder.Assign(FileContext::Get().dataPath);
    String outputPath(outputFolder);
    // Only '/' ends a folder: a '\\' at the end is the last character of its name.
    if (!outputFolder.IsEmpty() && !outputFolder.EndsWith(String("/")))
        outputPath.AppendChar('/');
    outputPath.Append(fileName);
    return outputPath;
}

bool PakFile::PackEntry(u32 index, PakBuildWork &work)
{
    PakEntry &entry = *MutableEntryAt(index);
    SetDetail(entry.path.GetBuffer());
    SetPosition(index);

    Buffer loaded;
    const Buffer *source = LoadSource(entry, loaded);
    if (!source)
    {
        Log::WarningF(kLogImportExport, "failed to load : '%s'", entry.sourcePath.GetBuffer());
        return false;
    }
    const u32 sourceCrc = CRC32::Compute(source->GetSize(), source->GetData());
    if (!ShareEarlierContents(index, *source, sourceCrc) && !StoreEntryBytes(index, *source, sourceCrc, work))
        return false;

    // The index record, from the values just settled.
    const u32 pathLength = entry.path.GetCharCount();
    EncodeU32(work.index, pathLength);
    work.index.Append(pathLength, entry.path.GetBuffer());
    EncodeU32(work.index, entry.offset);
    EncodeU32(work.index, entry.storedSize);
    EncodeU32(work.index, entry.size);
    EncodeU32(work.index, entry.crc);
    EncodeU16(work.index, entry.flags);
    return true;
}

bool PakFile::ShareEarlierContents(u32 index, const Buffer &source, u32 sourceCrc)
{
    // Identical contents are written once: same checksum and size, then the bytes.
    PakEntry &entry = *MutableEntryAt(index);
    for (u32 j = 0; j < index; ++j)
    {
        const PakEntry &earlier = *GetEntryAt(j);
        if (earlier.sourceCrc != sourceCrc || earlier.size != source.GetSize())
            continue;
        Buffer earlierLoaded;
        const Buffer *earlierSource = LoadSource(earlier, earlierLoaded);
        if (!earlierSource || !SameBytes(*earlierSource, source))
            continue;
        entry.offset = earlier.offset;
        entry.storedSize = earlier.storedSize;
        entry.size = earlier.size;
        entry.crc = earlier.crc;
        entry.sourceCrc = earlier.sourceCrc;
        // The stored bit describes the bytes shared: a stored entry of 4096 bytes or
        // less is scrambled whole, and only this bit tells it from a compressed one.
        entry.flags = (u16)(PakEntry::kShared | (earlier.flags & PakEntry::kStored));
        Log::MessageF(kLogImportExport, "Merge file in package: '%s' ", entry.path.GetBuffer());
        return true;
    }
    return false;
}

bool PakFile::StoreEntryBytes(u32 index, const Buffer &source, u32 sourceCrc, PakBuildWork &work)
{
    PakEntry &entry = *MutableEntryAt(index);
    const u32 length = source.GetSize();
    Buffer stored;
    if (entry.flags & PakEntry::kStored)
    {
        if (!stored.Assign(source))
            return false;
        entry.crc = sourceCrc;
    }
    else
    {
        const u64 room = Compression::GetZlibBound(length);
        u32 packed = (u32)room;
        if (room > 0xFFFFFFFFu || !stored.Reserve(packed) ||
            !Compression::CompressZlib(source.GetData(), length, stored.GetData(), &packed))
            return false;
        stored.SetSize(packed);
        entry.flags = 0;
        entry.crc = CRC32::Compute(packed, stored.GetData());
    }
    entry.sourceCrc = sourceCrc;
    entry.size = length;
    entry.storedSize = stored.GetSize();
    if (work.dataBytes + entry.storedSize > 0xFFFFFFFFu)
        return false;
    entry.offset = (u32)work.dataBytes;
    // The stored bytes wait in temporary file `index` until the index is written.
    stored.XorWithKey(4, kTemporaryKey, 0, stored.GetSize(), 0);
    const String temporary = TemporaryPath(work.workDirectory, index);
    work.temporaryFiles = index + 1;
    if (!stored.SaveFile(temporary.GetBuffer()))
    {
        Log::WarningF(kLogImportExport, "Could not write file '%s'", temporary.GetBuffer());
        return false;
    }
    Log::MessageF(kLogImportExport, "Add file to package: '%s' (%.3f Ko)", entry.path.GetBuffer(),
                  entry.storedSize / 1024.0);
    work.dataBytes += entry.storedSize;
    return true;
}

bool PakFile::WriteHeaderAndIndex(PakBuildWork &work, bool alternatePack)
{
    Buffer &index = work.index;
    const u32 indexLength = index.GetSize();
    if ((u64)indexLength + kHeaderSize > 0xFFFFFFFFu)
        return false;
    u32 checkWord = CRC32::Compute(indexLength, index.GetData());
    if (alternatePack)
        checkWord += kAlternateKeyOffset;
    key = checkWord;
    version = kCurrentVersion;
    for (u32 i = 0; i < 4; ++i)
        work.keyBytes[i] = (u8)(checkWord >> (8 * i));
    index.XorWithKey(4, work.keyBytes, 0, indexLength, 0);

    Buffer output;
    if (!output.Reserve(kHeaderSize + indexLength))
        return false;
    char nameField[kNameLength + 1];
    std::snprintf(nameField, sizeof(nameField), "%*.*s", (int)kNameLength, (int)kNameLength,
                  name.GetBuffer());
    output.Append(1, &version);
    EncodeU32(output, kNameLength);
    output.Append(kNameLength, nameField);
    EncodeU32(output, checkWord);
    EncodeU32(output, GetEntryCount());
    EncodeU32(output, indexLength + kHeaderSize);
    Buffer::AppendBuffer(output, index);
    if (!output.SaveFile(work.outputPath.GetBuffer()))
    {
        Log::WarningF(kLogImportExport, "Could not write file '%s'", work.outputPath.GetBuffer());
        return false;
    }
    return true;
}

bool PakFile::AppendStoredBytes(PakBuildWork &work)
{
    const u32 count = GetEntryCount();
    for (u32 i = 0; i < count; ++i)
    {
        const PakEntry &entry = *GetEntryAt(i);
        if ((entry.flags & PakEntry::kShared) || entry.storedSize == 0)
            continue;
        Buffer stored;
        const String temporary = TemporaryPath(work.workDirectory, i);
        if (!stored.LoadFile(temporary.GetBuffer(), 0, 0) || stored.GetSize() != entry.storedSize)
        {
            Log::WarningF(kLogImportExport, "failed to load : '%s'", temporary.GetBuffer());
            return false;
        }
        stored.XorWithKey(4, kTemporaryKey, 0, stored.GetSize(), 0);
        // A stored entry is scrambled over its first bytes only, a compressed one whole.
        const u32 scrambled = (entry.flags & PakEntry::kStored) && stored.GetSize() > kStoredScrambleLength
                                  ? kStoredScrambleLength
                                  : stored.GetSize();
        stored.XorWithKey(4, work.keyBytes, 0, scrambled, 0);
        if (!stored.AppendToFile(work.outputPath.GetBuffer()))
        {
            Log::WarningF(kLogImportExport, "Could not write file '%s'", work.outputPath.GetBuffer());
            return false;
        }
        if (IsCancelled())
            return false;
    }
    return true;
}
