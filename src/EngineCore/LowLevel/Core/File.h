// File: a whole file held in a Buffer with a cursor, in the engine's binary or text encoding.
#pragma once

#include <atomic>

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"

class File;
class FileManager;

// Installed by the download cache. The open hook either fills the file's buffer itself or
// redirects the path to the host file that holds the data, setting the offset of the data
// in it and the whole size; it may lower *progress to the share available. True when it
// serves the file.
typedef bool (*FileOpenHook)(String &path, File *file, float *progress, u32 *windowOffset, u32 *size,
                             void *user);
// Called when a file that the open hook served is closed.
typedef bool (*FileCloseHook)(String &path, void *user);

// The material loader's texture map record: byte, byte, u16 and four floats on disk.
struct FileMapParameters
{
    u8 kind;
    u8 options;
    u16 extra;
    f32 values[4];
};

// Binary values are little-endian; a String is a u32 count then its characters; a chunk is
// a u32 length then its content; a compressed block is a u32 packed length then a zlib
// stream. Every read is bounded by the bytes present: a read that would pass the end (a
// value, a string count, a chunk length, a packed length) fails, yields zero or empty and
// leaves the cursor at the end, so a truncated or corrupt file can never be read past.
// Inside a chunk opened for reading, its end is the end: a reader never takes the bytes
// that follow its chunk, whatever the chunk's content says.
class File : public Buffer
{
  public:
    // Source bits: how the file manager's pump refills a streamed file.
    enum SourceFlags : u8
    {
        kSourceStreamed = 1,
        kSourcePack = 2,
        kSourceHost = 4,
        kSourceHook = 8,
    };
    // The read window of a streamed file.
    static constexpr u32 kStreamWindowSize = 524288;

    File();
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    // Looks the path up in the memory cache, the open packs, the open hook, on the host as
    // given and under the data path, and brings the whole file (or a streamed
    // window of it) into memory. A host file is one that content may reach: inside the game's
    // folder once content is confined (FileContext::ReachContent), whatever way the
    // search reaches it.
    bool OpenForRead(const char *path, bool binary, const char *separators, bool skipLeadingSeparators,
                     u32 packFlags, bool streamed);
    // The size of the file OpenForRead (binary, whole) would open, found the same way; a host
    // file the open hook hands open is measured, not read, so the query costs nothing of the
    // file's size. The file is closed again; false when it cannot be opened.
    bool MeasureForRead(const char *path, u32 &size);
    // Nothing reaches the disk before Close, which writes a temporary file beside the path
    // and renames it over the old one, so the old contents survive a failed write. The path is
    // one content may reach, as for a read; what is written is the file the kernel reaches
    // through it (a dangling link's target too).
    bool OpenForWrite(const char *path, bool binary, u32 initialCapacity);
    // False only when a file opened for writing could not be written out.
    bool Close();
    // Closes without writing: a file opened for writing leaves the old file as it was.
    void Abandon();
    bool Lock(bool lock);

    // The open hook's: the host file it points the path at is read through this open
    // descriptor, which the file takes (and closes), whole or a window at a time for a stream,
    // never by reaching the path again: what a name gives may change between two reads.
    void HoldHostDescriptor(int descriptor);

    static void SetOpenHook(FileOpenHook hook, void *user);
    static void SetCloseHook(FileCloseHook hook, void *user);
    // The installed open hook (null when none) and its user value.
    static FileOpenHook GetOpenHook(void **user);
    static u32 GetPackedFileCRC(const String &path);

    Buffer *GetBuffer() { return this; }
    const Buffer *GetBuffer() const { return this; }

    bool IsOpen() const { return open; }
    bool IsBinary() const { return binary; }
    bool IsReadOnly() const { return readOnly; }
    bool IsHookServed() const { return hookServed; }
    u32 GetCursor() const { return cursor; }
    // Positions beyond the data are clipped to its end.
    void SetCursor(u32 position) { cursor = position < GetSize() ? position : GetSize(); }
    u32 GetLogicalSize() const { return logicalSize; }
    u32 GetWindowOffset() const { return windowOffset; }
    u8 GetSourceFlags() const { return sourceFlags; }
    u8 GetLastByte() const { return lastByte; }
    const String &GetResolvedPath() const { return resolvedPath; }
    // The name the host file read or written was reached by (FileContext::ReachContent);
    // empty for a file that no host file serves.
    const String &GetHostPath() const { return hostPath; }
    const String &GetRequestedPath() const { return requestedPath; }

    // Reads: true when the whole value was there.
    bool ReadByte(u8 *value);
    bool ReadChar(char *value);
    bool ReadColor(u8 value[4]);
    bool ReadUInt32(u32 *value);
    bool ReadInt32(s32 *value);
    bool ReadUInt16(u16 *value);
    bool ReadInt16(s16 *value);
    bool ReadFloat(f32 *value);
    bool ReadVector2(f32 value[2]);
    bool ReadVector3(f32 value[3]);
    bool ReadVector4(f32 value[4]);
    bool ReadUInt16x8(u16 value[8]);
    bool ReadMapParameters(FileMapParameters *value);
    // Copies what is there of elementSize x count bytes; the rest of `out` is zeroed.
    bool ReadBytes(void *out, u32 elementSize, u32 count);
    // A stored count above maxLength yields an empty String (the count is consumed).
    bool ReadStringLimited(String &out, u32 maxLength);
    bool ReadString(String &out);
    // True only when the block unpacks to exactly elementSize x count bytes; otherwise
    // `out` is zeroed.
    bool ReadCompressed(void *out, u32 elementSize, u32 count);
    bool BeginReadChunk();
    // BeginReadChunk that leaves no entry behind when no chunk can be read: the caller ends
    // only a chunk it entered.
    bool EnterReadChunk()
    {
        if (BeginReadChunk())
            return true;
        EndReadChunk();
        return false;
    }
    // Moves to the end of the innermost chunk, skipping whatever was not read.
    bool EndReadChunk();
    u32 GetChunkSize() const;
    // Steps over one whole chunk by its length; false when no chunk could be read.
    bool SkipChunk()
    {
        const bool opened = BeginReadChunk();
        EndReadChunk();
        return opened;
    }
    // The bytes a read may still take: up to the end of the innermost read chunk, else of
    // the data. Readers check stored counts against it before they reserve anything.
    u32 GetRemaining() const;
    // Read into `field` only when the whole value is there, so a field that a short record
    // does not hold keeps its value.
    bool ReadKept(u8 &field) { return ReadKeptValue(field, &File::ReadByte); }
    bool ReadKept(u16 &field) { return ReadKeptValue(field, &File::ReadUInt16); }
    bool ReadKept(u32 &field) { return ReadKeptValue(field, &File::ReadUInt32); }
    bool ReadKept(f32 &field) { return ReadKeptValue(field, &File::ReadFloat); }

    // Writes at the cursor, overwriting or extending, and advance it.
    bool WriteByte(u8 value);
    bool WriteChar(char value);
    bool WriteColor(const u8 value[4]);
    bool WriteUInt32(u32 value);
    bool WriteInt32(s32 value);
    bool WriteUInt16(u16 value);
    bool WriteInt16(s16 value);
    bool WriteFloat(f32 value);
    bool WriteVector2(const f32 value[2]);
    bool WriteVector3(const f32 value[3]);
    bool WriteVector4(const f32 value[4]);
    bool WriteUInt16x8(const u16 value[8]);
    bool WriteMapParameters(const FileMapParameters &value);
    bool WriteString(const String &value);
    bool WriteBytes(const void *bytes, u32 elementSize, u32 count);
    bool WriteCompressed(const void *bytes, u32 elementSize, u32 count);
    bool BeginWriteChunk();
    bool EndWriteChunk();
    // A chunk of no content: its u32 length 0.
    bool WriteEmptyChunk() { return WriteUInt32(0); }

  private:
    // The file manager's loader thread refills streamed files: it reads the paths, and
    // under the file's lock changes the buffer, window offset and logical size.
    friend class FileManager;

    struct Chunk
    {
        u32 start;
        u32 length;
        // Where reads inside the chunk stop: its own end for a chunk opened by
        // BeginReadChunk, bounded by the enclosing chunks' limit, which a chunk opened for
        // writing passes on unchanged. Kept with each chunk so a read costs the same at any
        // depth of nesting.
        u32 readLimit;
    };

    template <typename T> bool ReadKeptValue(T &field, bool (File::*read)(T *))
    {
        T value;
        if (!(this->*read)(&value))
            return false;
        field = value;
        return true;
    }
    void Reset(bool binaryMode, bool readOnlyMode, const char *path);
    // True when the hook took the path (hookServed then says whether the file opened).
    bool OpenThroughFileManager(FileManager *manager, u32 packFlags, bool streamed);
    bool OpenThroughHook(bool streamed);
    bool LoadFromHost(const String &path, bool streamed);
    bool LoadUnderDataPath(bool streamed);
    // Reads the held host file from windowOffset (a window for a stream, else to its end);
    // logicalSize becomes the bytes from windowOffset to the file's end.
    bool ReadHeldHost(bool streamed);
    // Opens the host file a stream reads, held to its end, and reads its first window.
    bool StreamHost(const FilePlace &host);
    void ReleaseHostDescriptor();
    u32 GetReadEnd() const;
    // The read limit of the innermost open chunk; no limit when none is open.
    u32 GetEnclosingReadLimit() const;
    bool ReadRaw(void *out, u32 count);
    bool ReadFloats(f32 *values, u32 count);
    bool WriteRaw(const void *bytes, u32 count);
    bool WriteText(const char *format, ...);
    bool ReadTextInteger(s64 *value);
    bool ReadTextFloat(f32 *value);
    bool Fail(void *out, u32 count);
    bool CommitWrite();

    String resolvedPath;
    String requestedPath;
    // The name the host file was reached by, for messages.
    String hostPath;
    // The host file a stream reads, held open from the open to Close (set before the file is
    // listed as streamed): the loader thread refills it through this descriptor, so the
    // stream reads one file to its end whatever its name gives meanwhile. -1 when none.
    int hostDescriptor;
    // The temporary file beside the resolved path that Close fills and renames.
    FileReplacement replacement;
    u32 cursor;
    u32 windowOffset;
    u32 logicalSize;
    bool binary;
    // Read by the loader thread without the file's lock, as are the source flags.
    std::atomic<bool> open;
    bool hookServed;
    // Set by MeasureForRead while it opens: a held host file is measured, not read.
    bool measureOnly;
    bool readOnly;
    bool skipLeadingSeparators;
    u8 lastByte;
    std::atomic<u8> sourceFlags;
    // Set while the file is on the file manager's list of streamed files, by the thread
    // that opens and closes the file (never by the loader thread, which may end a stream
    // and clear kSourceStreamed itself): Close then takes the list's mutex, which the
    // loader thread holds for as long as it touches a listed file.
    bool streamListed;
    String separators;
    Array<Chunk> chunks;
    Mutex lock;
};
