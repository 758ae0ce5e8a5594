// GFXBufferStorage: the CPU copy and lock window that vertex and index buffers share.
#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

class File;
class GFXDevice;

// Lock modes, lock flags and usages of vertex and index buffers.
enum GFXBufferLockMode : u8
{
    kGFXLockNone = 0,
    kGFXLockRead = 1,
    kGFXLockWrite = 2,
    kGFXLockReadWrite = 3,
};
enum GFXBufferLockFlags : u8
{
    // The device orphans its buffer before taking the range, so it never waits for the GPU.
    kGFXLockDiscard = 1,
    kGFXLockNoOverwrite = 2,
};
enum GFXBufferUsage : u8
{
    kGFXBufferStatic = 0,
    kGFXBufferDynamic = 1,
};

// What vertex and index buffers share: the CPU copy of `count` elements of `elementSize`
// bytes, the lock window over it and the GPU buffer that mirrors it. The copy is one zeroed
// block whose byte count sits in the block header in front of the data (the core's
// size-prefixed blocks), so it is freed without being told its size. The window is empty
// outside a lock. The kind (vertices or indices) picks the device's buffer calls and the
// messages. Main thread only.
class GFXBufferStorage
{
  public:
    enum Kind : u8
    {
        kVertices,
        kIndices,
    };

    explicit GFXBufferStorage(Kind kind);
    ~GFXBufferStorage();
    GFXBufferStorage(const GFXBufferStorage &) = delete;
    GFXBufferStorage &operator=(const GFXBufferStorage &) = delete;

    // count x elementSize zeroed bytes and a GPU buffer without upload (which the device
    // may refuse: the buffer then lives on its copy). False, logged, when the bytes pass 32
    // bits or memory runs out.
    bool AllocateData();
    // The copy, the window and the GPU buffer go; the count stays.
    void FreeData();
    // The GPU buffer again at the whole size, with every element when `upload` is set;
    // false without a device, without a copy, or when the device refuses.
    bool CreateDeviceBuffer(bool upload);
    void DestroyDeviceBuffer();

    // The window on elements [first, first + count); count 0 means all of them. Warns on an
    // empty buffer. False, with the window closed, for an empty range, no copy, or a range
    // past the last element.
    bool Lock(u8 mode, u32 first, u32 count, u8 flags);
    // Sends the window to the GPU buffer unless it was opened for reading only; closes it.
    void Unlock();
    bool SetDynamic(u8 newUsage);
    // Keeps the first elements and zeroes new ones, then uploads them all. When the new
    // copy cannot be had the old one stays, with its count, and the result is false.
    bool Resize(u32 newCount);
    // Replaces the copy by a block from MakeBlock: the element size changes with it.
    void ReplaceData(u8 *block, u8 newElementSize);

    // A zeroed block for a copy, null (logged) when it cannot be had; freed by FreeBlock.
    u8 *MakeBlock(u64 bytes) const;
    static void FreeBlock(u8 *block);
    // The streams that mesh files embed: the tag 0xFFFFFFFF, the version 1, the count, the
    // element size, for vertices the layout id, then the elements as they are. False, with
    // nothing written, when the buffer cannot be locked (an empty one included).
    bool Save(File &file, u8 format);
    // The stream's header alone; with a count of 0 it is the whole stream of an empty
    // buffer, which Load reads back as one.
    static bool SaveHeader(File &file, Kind kind, u32 elementCount, u8 elementSize, u8 format);
    // The start of a header: the count after the tag and version, or, in the older stream
    // without them, the first word. False when the stream is cut short.
    static bool ReadStreamCount(File &file, u32 *count, bool *tagged);
    // The bytes of a stream between its cursor and its end, which bound the counts read.
    static u32 GetBytesLeft(const File &file);
    // Once a header set the count and element size: the elements read into a new copy and
    // uploaded.
    bool LoadElements(File &file);

    u8 *data;
    u8 *lockPointer;
    u32 lockOffset;
    u32 lockSize;
    u8 lockMode;
    u8 lockFlags;
    u8 elementSize;
    u8 usage;
    u32 count;
    u32 creationFlags;
    u32 deviceBuffer;

  private:
    void CloseWindow();

    Kind kind;
};
