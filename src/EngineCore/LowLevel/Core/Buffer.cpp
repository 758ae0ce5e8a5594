// Growable byte buffer with exact growth, whole-file load and save, search and XOR.
#include "EngineCore/LowLevel/Core/Buffer.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "EngineCore/LowLevel/Core/FilePlace.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace
{
const char *const kSourceFile = "src/EngineCore/LowLevel/Core/Buffer.cpp";
// Whole-stream loads read in pieces of this size into one block sized up front.
const u32 kReadPieceSize = 0x80000;
const u64 kMaxBufferBytes = 0xFFFFFFFFull;

// The capacity is stored at the start of the block, and callers get the address behind the header.
// FreeBlock reads it back to release exactly the size that was allocated.
u8 *AllocateBlock(u32 capacity)
{
    // Added in 64 bits, so a capacity close to 4 GiB is refused instead of wrapping to a tiny
    // block.
    if ((u64)capacity + Buffer::kBlockHeaderSize > kMaxBufferBytes)
        return nullptr;
    u8 *block = (u8 *)Memory::Alloc(capacity + Buffer::kBlockHeaderSize, kMemBuffers, kSourceFile, __LINE__);
    if (!block)
        return nullptr;
    std::memcpy(block, &capacity, sizeof(capacity));
    return block + Buffer::kBlockHeaderSize;
}

void FreeBlock(u8 *bytes)
{
    if (!bytes)
        return;
    u8 *block = bytes - Buffer::kBlockHeaderSize;
    u32 stored;
    std::memcpy(&stored, block, sizeof(stored));
    Memory::Free(block, stored + Buffer::kBlockHeaderSize);
}

// Sizes are u32; anything that would pass 4 GiB cannot be held.
bool FitsInBuffer(u64 bytes)
{
    // The header's share is taken off here, so a size that passes also passes the check in
    // AllocateBlock.
    return bytes <= kMaxBufferBytes - Buffer::kBlockHeaderSize;
}
} // namespace

Buffer::Buffer() : capacity(0), size(0), data(nullptr) {}

Buffer::~Buffer()
{
    Empty(true);
}

// Without freeMemory the block and its capacity stay for the next contents.
void Buffer::Empty(bool freeMemory)
{
    size = 0;
    if (freeMemory)
    {
        FreeBlock(data);
        data = nullptr;
        capacity = 0;
    }
}

// Sets the capacity exactly, up or down. The contents are copied to the new block before the old
// one goes, so a failed allocation changes nothing; a capacity below the size cuts the contents,
// and 0 releases the block.
bool Buffer::SetCapacity(u32 newCapacity)
{
    if (newCapacity == capacity)
        return true;
    if (newCapacity == 0)
    {
        FreeBlock(data);
        data = nullptr;
        capacity = 0;
        size = 0;
        return true;
    }
    u8 *block = AllocateBlock(newCapacity);
    if (!block)
    {
        Log::WarningF(kLogNone, "Not enough memory to allocate buffer (%u bytes requested)", newCapacity);
        return false;
    }
    if (size > newCapacity)
        size = newCapacity;
    if (size)
        Memory::Copy(block, data, size);
    FreeBlock(data);
    data = block;
    capacity = newCapacity;
    return true;
}

// Grows to exactly the capacity asked for and never shrinks. Many small appends therefore move the
// contents each time unless MakeRoom or a larger Reserve came first.
bool Buffer::Reserve(u32 newCapacity)
{
    if (newCapacity <= capacity)
        return true;
    return SetCapacity(newCapacity);
}

// An empty buffer that still has a block gives it back here, since its size of 0 becomes the
// capacity.
void Buffer::ShrinkToFit()
{
    if (data)
        SetCapacity(size);
}

// Never allocates. Bytes uncovered by a larger size hold whatever the block contained, so the
// caller must write them.
bool Buffer::SetSize(u32 newSize)
{
    if (newSize > capacity)
        return false;
    size = newSize;
    return true;
}

bool Buffer::MakeRoom(u32 extra)
{
    const u64 needed = u64(size) + extra;
    if (needed <= capacity)
        return true;
    if (!FitsInBuffer(needed))
        return false;
    // Doubling keeps repeated small additions cheap. With capacity 100 and size 90, 20 more bytes
    // need 110 and reserve 200, while 200 more need 290 and reserve just that. If the doubled
    // block cannot be had, the exact size is tried.
    const u64 doubled = u64(capacity) * 2;
    return (doubled > needed && FitsInBuffer(doubled) && Reserve(u32(doubled))) || Reserve(u32(needed));
}

void Buffer::Swap(Buffer &other)
{
    std::swap(capacity, other.capacity);
    std::swap(size, other.size);
    std::swap(data, other.data);
}

bool Buffer::Append(u32 length, const void *bytes)
{
    if (length == 0)
        return true;
    u64 needed = (u64)size + length;
    if (!FitsInBuffer(needed))
        return false;
    // Growing frees the old block, so `bytes` must not point into this buffer when it has to grow;
    // AppendBuffer handles a buffer appended to itself.
    if (!Reserve((u32)needed))
        return false;
    // A null source still enlarges the buffer and leaves the new bytes unwritten for the caller to
    // fill.
    if (bytes)
        Memory::Copy(data + size, bytes, length);
    size = (u32)needed;
    return true;
}

bool Buffer::AppendU32(u32 value)
{
    // Low byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    return Append(4, bytes);
}

bool Buffer::AppendBuffer(Buffer &dst, const Buffer &src)
{
    if (&dst == &src)
    {
        // Appending a buffer to itself: grow first, then copy from the (moved) block.
        u32 length = src.size;
        // The length was saved beforehand because this call also changes src.size, the two being
        // one object.
        if (!dst.Append(length, nullptr))
            return false;
        Memory::Copy(dst.data + length, dst.data, length);
        return true;
    }
    return dst.Append(src.size, src.data);
}

bool Buffer::WriteAt(u32 length, const void *bytes, u32 offset)
{
    if (!bytes)
        return length == 0;
    if (offset == size)
        return Append(length, bytes);
    u64 end = (u64)offset + length;
    if (!FitsInBuffer(end))
        return false;
    if (!Reserve((u32)end))
        return false;
    // Writing past the end fills the gap with zeros: size 4, offset 10 and length 2 clear bytes 4
    // to 9 and end with size 12.
    if (offset > size)
        std::memset(data + size, 0, offset - size);
    if (length)
        Memory::Move(data + offset, bytes, length);
    // Overwriting bytes inside the contents leaves the size alone.
    if (end > size)
        size = (u32)end;
    return true;
}

bool Buffer::InsertAt(u32 length, const void *bytes, u32 offset)
{
    // WriteAt accepts null bytes only with a length of 0, so this answers without changing
    // anything.
    if (!bytes)
        return WriteAt(length, bytes, offset);
    if (offset == size)
        return Append(length, bytes);
    // Unlike WriteAt, an insertion never fills a gap: an offset past the end is refused.
    if (offset > size)
        return false;
    if (!InsertSpace(length, offset))
        return false;
    Memory::Copy(data + offset, bytes, length);
    return true;
}

// Opens `count` bytes at `offset` by shifting the tail up. The opened bytes keep old values until
// the caller writes them, as InsertAt does.
bool Buffer::InsertSpace(u32 count, u32 offset)
{
    if (count == 0)
        return true;
    if (offset > size)
        return false;
    u64 needed = (u64)size + count;
    if (!FitsInBuffer(needed))
        return false;
    if (!Reserve((u32)needed))
        return false;
    // The tail may overlap its new place, hence Move rather than Copy.
    if (offset < size)
        Memory::Move(data + offset + count, data + offset, size - offset);
    size = (u32)needed;
    return true;
}

// Removes the bytes from `start` up to but not including `end`: with size 10, erasing 2 to 5 moves
// five bytes down and leaves 7. The capacity stays.
bool Buffer::Erase(u32 start, u32 end)
{
    if (start > end || end > size)
        return false;
    if (end < size)
        Memory::Move(data + start, data + end, size - end);
    size -= end - start;
    return true;
}

void Buffer::DropFront(u32 count)
{
    // Clamped so that Erase cannot refuse the range; a count past the size empties the buffer.
    if (count > size)
        count = size;
    Erase(0, count);
}

bool Buffer::CopyRange(u32 start, u32 end, Buffer &out) const
{
    if (start > end || end > size)
        return false;
    u32 length = end - start;
    // Cutting the buffer down to a part of itself needs no allocation, but source and destination
    // may overlap.
    if (&out == this)
    {
        Memory::Move(out.data, data + start, length);
        out.size = length;
        return true;
    }
    if (!out.Reserve(length))
        return false;
    if (length)
        Memory::Copy(out.data, data + start, length);
    out.size = length;
    return true;
}

bool Buffer::Assign(const Buffer &other)
{
    if (&other == this)
        return true;
    // The capacity ends up exactly the other's size, even when the present block is larger. Only
    // an equal capacity lets the block be reused.
    if (other.size != capacity)
    {
        // Make the new block before giving the old one back, so a failure changes nothing.
        u8 *block = nullptr;
        if (other.size)
        {
            block = AllocateBlock(other.size);
            if (!block)
            {
                Log::WarningF(kLogNone, "Not enough memory to allocate buffer (%u bytes requested)",
                              other.size);
                return false;
            }
        }
        FreeBlock(data);
        data = block;
        capacity = other.size;
    }
    if (other.size)
        Memory::Copy(data, other.data, other.size);
    size = other.size;
    return true;
}

u32 Buffer::Find(u32 length, const void *pattern, u32 start) const
{
    // An empty pattern matches like a one-byte one: on its first byte.
    if (length == 0)
        length = 1;
    // The size is compared with the length before the subtraction, which would otherwise wrap.
    // With size 10 and length 4 the last possible start is 6.
    if (!pattern || start >= size || size < length || start > size - length)
        return kNotFound;
    const u8 *p = (const u8 *)pattern;
    for (u32 i = start; i <= size - length; ++i)
    {
        if (data[i] != p[0])
            continue;
        if (length == 1 || std::memcmp(data + i + 1, p + 1, length - 1) == 0)
            return i;
    }
    return kNotFound;
}

// XORs a range, cut at the buffer's end, with a repeating key; the same call again restores the
// bytes. keyPhase picks the key byte for the first byte of the range, so data handled in pieces
// can carry on where the key stood.
void Buffer::XorWithKey(u32 keyLength, const void *key, u32 offset, u32 count, u32 keyPhase)
{
    if (!key || keyLength == 0 || offset >= size)
        return;
    if (count > size - offset)
        count = size - offset;
    const u8 *k = (const u8 *)key;
    u8 *bytes = data + offset;
    u32 phase = keyPhase % keyLength;
    u32 i = 0;
    // True for key lengths 1, 2, 4 and 8. With 19 bytes, two words are done here and the last
    // three bytes by the loop below.
    if (8 % keyLength == 0 && count >= 16)
    {
        // A key whose length divides 8 repeats within every 8 bytes: whole words take the
        // key as it stands at the first byte, and leave the phase where it was. The packs'
        // 4-byte key scrambles whole entries, so this runs over megabytes.
        u8 pattern[8];
        // A 4-byte key at phase 3 gives the key bytes 3, 0, 1, 2, 3, 0, 1, 2.
        for (u32 j = 0; j < 8; ++j)
            pattern[j] = k[(phase + j) % keyLength];
        u64 mask;
        std::memcpy(&mask, pattern, 8);
        for (; i + 8 <= count; i += 8)
        {
            // Copying through a local word allows any alignment, and byte order does not matter
            // because the mask was loaded the same way.
            u64 word;
            std::memcpy(&word, bytes + i, 8);
            word ^= mask;
            std::memcpy(bytes + i, &word, 8);
        }
    }
    for (; i < count; ++i)
    {
        bytes[i] ^= k[phase];
        if (++phase == keyLength)
            phase = 0;
    }
}

// Replaces the contents with a range of the stream and returns 0 or an errno value. A length of 0
// means everything from `offset` to the end.
int Buffer::ReadStream(FILE *file, u32 offset, u32 length)
{
    if (!file)
        return EBADF;
    size = 0;
    bool wholeStream = length == 0;
    u32 wanted = length;
    if (wholeStream)
    {
        // GetSize answers 0 both for an empty stream and on failure; clearing errno first lets the
        // next check tell them apart.
        errno = 0;
        u64 streamSize = StdFile::GetSize(file);
        if (streamSize == 0 && errno != 0)
            return errno;
        // Nothing lies at or behind the offset, which includes every empty file.
        if (streamSize <= offset)
            return ENODATA;
        if (!FitsInBuffer(streamSize))
            return EFBIG;
        wanted = (u32)(streamSize - offset);
    }
    if (!Reserve(wanted))
        return ENOMEM;
    size = wanted;

    u32 done = 0;
    // A read may return less than a full piece, so the loop continues from what has arrived until
    // a read yields nothing.
    while (done < wanted)
    {
        u32 piece = wanted - done;
        if (piece > kReadPieceSize)
            piece = kReadPieceSize;
        errno = 0;
        u32 got = StdFile::ReadAt(data + done, 1, piece, file, (u64)offset + done);
        if (got == 0)
            break;
        done += got;
    }
    if (done == wanted)
        return 0;
    // A read that failed; the end of a whole stream met early (it shrank meanwhile) is no
    // read either.
    const int error = std::ferror(file) && errno ? errno : EIO;
    if (wholeStream || done == 0)
    {
        // A whole stream that could not be read is a failure; an explicit range that
        // lies past the end of the stream simply yields nothing.
        Empty(true);
        return wholeStream || std::ferror(file) ? error : 0;
    }
    // An explicit range that runs over the end keeps what was there: asking for 100 bytes where 60
    // remain gives size 60.
    size = done;
    return 0;
}

bool Buffer::ReadFromStream(FILE *file, u32 offset, u32 length)
{
    return ReadStream(file, offset, length) == 0;
}

bool Buffer::LoadFile(const char *path, u32 offset, u32 length)
{
    int error;
    return LoadFile(path, offset, length, error);
}

bool Buffer::LoadFile(const char *path, u32 offset, u32 length, int &error)
{
    // Set before the path is checked, so a null path reports EINVAL.
    error = EINVAL;
    if (!path)
        return false;
    FilePlace place;
    place.SetPath(path);
    return LoadFile(place, offset, length, error);
}

bool Buffer::LoadFile(const FilePlace &place, u32 offset, u32 length)
{
    int error;
    return LoadFile(place, offset, length, error);
}

bool Buffer::LoadFile(const FilePlace &place, u32 offset, u32 length, int &error)
{
    // Only a regular file is read: a FIFO would hold the open until a writer came, a device
    // may never end its reads, and a folder's reads fail (kNotRegularFile, EISDIR).
    FILE *file = FileUtils::OpenStream(place, "rb");
    if (!file)
    {
        // A path that runs through something other than a folder counts as a missing file, and an
        // unset errno becomes EIO so that a failed open never reports 0.
        error = errno == ENOTDIR ? ENOENT : errno ? errno : EIO;
        return false;
    }
    error = ReadStream(file, offset, length);
    std::fclose(file);
    // A failed load leaves no contents, though a block may stay allocated.
    if (error)
        size = 0;
    return error == 0;
}

bool Buffer::SaveFile(const char *path) const
{
    return path && FileUtils::ReplaceFile(path, data, size);
}

bool Buffer::SaveFile(const FilePlace &place, u32 options) const
{
    FileReplacement replacement;
    // Each step runs only if the one before succeeded, so Commit is never reached after a failed
    // write.
    return replacement.Begin(place, options) && replacement.Write(data, size) && replacement.Commit();
}

bool Buffer::AppendToFile(const char *path) const
{
    if (!path)
        return false;
    FilePlace place;
    place.SetPath(path);
    return AppendToFile(place);
}

bool Buffer::AppendToFile(const FilePlace &place) const
{
    FILE *file = FileUtils::OpenStream(place, "ab");
    if (!file)
        return false;
    // An empty buffer counts as written, but the file is still opened and closed.
    bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    // The data reaches the disk at the close: a full disk shows up there.
    if (std::fclose(file) != 0)
        written = false;
    return written;
}

u32 StdFile::ReadAt(void *dst, u32 elementSize, u32 count, FILE *file, u64 offset)
{
    // An offset above INT64_MAX would turn negative as off_t. The result counts whole elements,
    // not bytes, and 0 covers both a failed seek and the end of the file.
    if (!file || offset > (u64)INT64_MAX || fseeko(file, (off_t)offset, SEEK_SET) != 0)
        return 0;
    return (u32)std::fread(dst, elementSize, count, file);
}

u64 StdFile::GetSize(FILE *file)
{
    if (!file)
        return 0;
    // The position is remembered and restored after the seek to the end, so measuring does not
    // disturb a reader of the stream.
    off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 0;
    off_t end = ftello(file);
    fseeko(file, position, SEEK_SET);
    return end < 0 ? 0 : (u64)end;
}
