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

// The copy is one zeroed block whose byte count sits in the block header in front of the
// data (the core's size-prefixed blocks), so it is freed without being told its size. The
// window is empty outside a lock. Main thread only.
struct GFXBufferStorage
{
    GFXBufferStorage() : data(nullptr), lockPointer(nullptr), lockOffset(0), lockSize(0), lockMode(0), lockFlags(0)
    {
    }
    ~GFXBufferStorage() { Free(); }
    GFXBufferStorage(const GFXBufferStorage &) = delete;
    GFXBufferStorage &operator=(const GFXBufferStorage &) = delete;

    // Replaces the copy by `bytes` zeroed bytes; 0 leaves no copy. False, with no copy,
    // when the size passes 32 bits or memory runs out.
    bool Allocate(u64 bytes);
    // Frees the copy and closes the window.
    void Free();
    // Hands the copy over to the caller (who frees it with FreeBlock) and closes the
    // window; Attach takes such a block back, replacing the copy.
    u8 *Detach();
    void Attach(u8 *block);
    static void FreeBlock(u8 *block);
    // The window on elements [first, first + count) of `elementSize` bytes out of
    // `elementCount`; count 0 means all of them. False, with the window closed, for an
    // empty range, no copy, or a range past the last element.
    bool Lock(u8 mode, u32 first, u32 count, u8 flags, u32 elementSize, u32 elementCount);
    // Whether closing the window must send its bytes to the GPU buffer.
    bool HasWrittenRange() const { return lockPointer && lockMode != 1; }
    void CloseWindow();

    // The bytes of a stream between its cursor and its end, which bound the counts read.
    static u32 GetBytesLeft(const File &file);
    // The device the buffers mirror into: the kernel's, null while the kernel has none.
    static GFXDevice *GetDevice();

    u8 *data;
    u8 *lockPointer;
    u32 lockOffset;
    u32 lockSize;
    u8 lockMode;
    u8 lockFlags;
};
