// The engine's growable byte array: file bodies, network streams, pack scratch blocks.
#pragma once

#include <cstdio>

#include "EngineCore/LowLevel/Core/Types.h"

class FilePlace;

// A plain record of three words with one heap block behind it. Growth is exact (no
// headroom), so callers that build data piecemeal reserve first. Operations that can
// allocate return false only when the allocation failed, and then leave the buffer as it
// was. Positions passed in are checked against the bytes present.
class Buffer
{
  public:
    // The block holds the capacity in a header in front of the bytes; 16 bytes keep the
    // bytes aligned for any type.
    static constexpr u32 kBlockHeaderSize = 16;
    // What Find returns when the pattern does not occur.
    static constexpr u32 kNotFound = 0xFFFFFFFFu;

    Buffer();
    ~Buffer();
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    u8 *GetData() { return data; }
    const u8 *GetData() const { return data; }
    u32 GetSize() const { return size; }
    u32 GetCapacity() const { return capacity; }

    void Empty(bool freeMemory);
    bool SetCapacity(u32 newCapacity);
    bool Reserve(u32 newCapacity);
    void ShrinkToFit();
    // Sets the size without growing the block: a size beyond the capacity is refused.
    bool SetSize(u32 newSize);

    // Room for `extra` more bytes, the capacity at least doubled when it grows: for buffers
    // that grow a record at a time, which exact growth would copy once per record.
    bool MakeRoom(u32 extra);
    bool Append(u32 length, const void *bytes);
    // One byte, or a u32 little-endian.
    bool AppendU8(u8 value) { return Append(1, &value); }
    bool AppendU32(u32 value);
    static bool AppendBuffer(Buffer &dst, const Buffer &src);
    // Writing beyond the end fills the gap between the old end and `offset` with zeros.
    bool WriteAt(u32 length, const void *bytes, u32 offset);
    bool InsertAt(u32 length, const void *bytes, u32 offset);
    bool InsertSpace(u32 count, u32 offset);
    // False, with nothing changed, unless start <= end <= size.
    bool Erase(u32 start, u32 end);
    void DropFront(u32 count);
    // False, with `out` unchanged, unless start <= end <= size.
    bool CopyRange(u32 start, u32 end, Buffer &out) const;
    bool Assign(const Buffer &other);
    // Exchanges the blocks of the two buffers: contents change hands without a copy.
    void Swap(Buffer &other);

    // Index of the first occurrence of the pattern at or after `start`, kNotFound if none.
    u32 Find(u32 length, const void *pattern, u32 start) const;
    // XORs [offset, offset + count) (clipped to the size) with the key repeated from
    // position `keyPhase`; applying it twice restores the bytes.
    void XorWithKey(u32 keyLength, const void *key, u32 offset, u32 count, u32 keyPhase);

    // Replaces the contents with `length` bytes of the stream from `offset`, or with the
    // rest of the stream when `length` is 0 (refused for streams of 4 GiB or more).
    bool ReadFromStream(FILE *file, u32 offset, u32 length);
    bool LoadFile(const char *path, u32 offset, u32 length);
    // LoadFile that says why it failed, for readers that must tell a file that is not there
    // from one that is there but could not be read. `error` is 0 after a read; ENOENT when
    // nothing is at the path (also for ENOTDIR: a file stands where a folder should); ENODATA
    // when the file holds no byte from `offset` on (a whole read of an empty file); EFBIG for
    // 4 GiB or more; ENOMEM when its bytes cannot be held; else the system's reason the file
    // could not be opened or read (EACCES, EIO, EMFILE, EISDIR...), or
    // FileUtils::kNotRegularFile for a FIFO, a socket or a device, which is never waited on.
    bool LoadFile(const char *path, u32 offset, u32 length, int &error);
    // The same of a place (FilePlace): a held one is read in its folder.
    bool LoadFile(const FilePlace &place, u32 offset, u32 length);
    bool LoadFile(const FilePlace &place, u32 offset, u32 length, int &error);
    // Replaces the file whole (FileReplacement): a kill or a full disk leaves the old file.
    // `options` are FileReplacement::Begin's (kKeepExisting: an existing file is never
    // replaced, errno EEXIST).
    bool SaveFile(const char *path) const;
    bool SaveFile(const FilePlace &place, u32 options = 0) const;
    // Adds the bytes at the end of a regular file (made when missing), as FileUtils::OpenFile
    // opens it.
    bool AppendToFile(const char *path) const;
    // The same of a place: a held one is written in its folder, its name never followed.
    bool AppendToFile(const FilePlace &place) const;

  private:
    // ReadFromStream's work: 0 after a read, else why not (as LoadFile's `error`).
    int ReadStream(FILE *file, u32 offset, u32 length);

    u32 capacity;
    u32 size;
    u8 *data;
};

// Stdio helpers shared by the buffer, the file manager and the pack reader. Positions and
// sizes are 64-bit so that large files are measured correctly before they are refused.
namespace StdFile
{
// Seeks to `offset` and reads; returns the element count read (0 when the seek fails).
u32 ReadAt(void *dst, u32 elementSize, u32 count, FILE *file, u64 offset);
// Size of the stream in bytes, 0 for a null stream; the position is kept.
u64 GetSize(FILE *file);
} // namespace StdFile
