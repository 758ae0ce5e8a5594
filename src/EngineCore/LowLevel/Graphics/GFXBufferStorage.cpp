// GFXBufferStorage: the CPU copy, its lock window, its GPU buffer and their resizing.
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"

#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// Keeps elements in a CPU block and mirrors them to a GPU buffer through a single lock window.
// Lock points the window into the block and Unlock sends that range to the device; full uploads
// and loading take the same path, while saving opens the window for reading. Replacing or freeing
// the block closes the window and drops the GPU buffer, so pointers from an earlier lock die with
// it. The count and element size must be set before AllocateData, which sizes the block from them.
const u32 kStreamTag = 0xFFFFFFFFu;
const u8 kStreamVersion = 1;

// The texts and channels of each kind.
const struct
{
    // Rows are indexed by Kind, so their order must follow that enum.
    const char *emptyLock;
    const char *noMemory;
    u32 memoryChannel;
    const char *saveLock;
    const char *saveWrite;
    u32 saveChannel;
    const char *loadLock;
} kMessages[] = {
    {"Locking an empty vertex buffer", "Not enough memory to allocate vertex buffer data", kLogRendering,
     "Could not lock vertex buffer data while attempting to save it",
     "Could not write vertex buffer data while attempting to save it", kLogRendering,
     "Could not lock vertex buffer data while attempting to load it"},
    {"Locking an empty index buffer", "Not enough memory to allocate Index buffer data", kLogNone,
     "Could not lock index buffer data while attempting to save it",
     "Could not write index buffer data while attempting to save it", kLogLoadSave,
     "Could not lock index buffer data while attempting to load it"},
};

// May be null, so callers check it before use.
GFXDevice *GetDevice()
{
    return DeviceContext::Get().graphicsDevice;
}
} // namespace

GFXBufferStorage::GFXBufferStorage(Kind kind)
    : data(nullptr), lockPointer(nullptr), lockOffset(0), lockSize(0), lockMode(0), lockFlags(0),
      elementSize(0), usage(kGFXBufferStatic), count(0), creationFlags(0), deviceBuffer(0), kind(kind)
{
}

GFXBufferStorage::~GFXBufferStorage()
{
    FreeData();
}

u8 *GFXBufferStorage::MakeBlock(u64 bytes) const
{
    void *block = nullptr;
    // The size arrives in 64 bits so that it can be checked before narrowing: 0x40000000 elements
    // of 4 bytes make 0x100000000, which is refused here instead of being cut to 0.
    if (bytes <= 0xFFFFFFFFull)
        block = ArrayBlock::Allocate(u32(bytes), 1, kMemMeshes, __FILE__, __LINE__);
    if (!block)
    {
        Log::Error(kMessages[kind].memoryChannel, kMessages[kind].noMemory);
        return nullptr;
    }
    std::memset(block, 0, size_t(bytes));
    return static_cast<u8 *>(block);
}

void GFXBufferStorage::FreeBlock(u8 *block)
{
    ArrayBlock::Release(block, 1);
}

bool GFXBufferStorage::AllocateData()
{
    FreeData();
    const u64 bytes = u64(count) * elementSize;
    // An empty buffer is a success with no copy and no GPU buffer.
    if (!bytes)
        return true;
    data = MakeBlock(bytes);
    if (!data)
        return false;
    // Created without contents; they reach the GPU when a write lock is closed.
    CreateDeviceBuffer(false);
    return true;
}

void GFXBufferStorage::FreeData()
{
    FreeBlock(data);
    data = nullptr;
    // The window points into the block just freed, so it must not outlive it.
    CloseWindow();
    DestroyDeviceBuffer();
}

// Takes ownership of the block but leaves the count alone and makes no GPU buffer; the caller does
// both afterwards, as Resize does.
void GFXBufferStorage::ReplaceData(u8 *block, u8 newElementSize)
{
    FreeData();
    data = block;
    elementSize = newElementSize;
}

bool GFXBufferStorage::CreateDeviceBuffer(bool upload)
{
    GFXDevice *device = GetDevice();
    // An empty buffer has nothing to mirror.
    if (!device || !data)
        return false;
    // The old handle goes first, because creation writes the new one over it.
    DestroyDeviceBuffer();
    const u32 bytes = count * elementSize;
    const bool created =
        kind == kVertices
            ? device->CreateVertexBuffer(&deviceBuffer, elementSize, bytes, usage, creationFlags)
            : device->CreateIndexBuffer(&deviceBuffer, elementSize, bytes, usage, creationFlags);
    if (!created)
        return false;
    // A write lock over everything, closed at once, is the upload. It also closes a window the
    // caller still had open.
    if (upload && Lock(kGFXLockWrite, 0, 0, 0))
        Unlock();
    return true;
}

void GFXBufferStorage::DestroyDeviceBuffer()
{
    if (!deviceBuffer)
        return;
    if (GFXDevice *device = GetDevice())
    {
        if (kind == kVertices)
            device->DestroyVertexBuffer(&deviceBuffer);
        else
            device->DestroyIndexBuffer(&deviceBuffer);
    }
    // The handle is forgotten even when there is no device left to destroy it.
    deviceBuffer = 0;
}

bool GFXBufferStorage::Lock(u8 mode, u32 first, u32 wanted, u8 flags)
{
    // Locking again drops an open window without sending its range to the GPU.
    CloseWindow();
    if (!count)
        Log::Warning(kLogDebug, kMessages[kind].emptyLock);
    if (!wanted)
        wanted = count;
    const u64 size = u64(wanted) * elementSize;
    if (!size || !data)
        return false;
    // Summed in 64 bits: first 0xFFFFFFFF with 2 wanted would wrap to 1 in 32 bits and pass the
    // check.
    if (u64(first) + wanted > count)
    {
        Log::WarningF(kLogDebug, "Locking %u elements from %u in a buffer of %u", wanted, first, count);
        return false;
    }
    // Within the copy, whose size fits 32 bits.
    lockOffset = first * elementSize;
    lockSize = u32(size);
    lockMode = mode;
    lockFlags = flags;
    lockPointer = data + lockOffset;
    return true;
}

void GFXBufferStorage::Unlock()
{
    GFXDevice *device = GetDevice();
    // Without a GPU buffer or a device, what was written stays in the CPU copy alone.
    if (lockPointer && lockMode != kGFXLockRead && deviceBuffer && device)
    {
        if (kind == kVertices)
            device->UpdateVertexBuffer(deviceBuffer, lockOffset, lockSize, lockPointer, lockFlags);
        else
            device->UpdateIndexBuffer(deviceBuffer, lockOffset, lockSize, lockPointer, lockFlags);
    }
    CloseWindow();
}

void GFXBufferStorage::CloseWindow()
{
    lockPointer = nullptr;
    lockOffset = 0;
    lockSize = 0;
    lockMode = 0;
    lockFlags = 0;
}

bool GFXBufferStorage::SetDynamic(u8 newUsage)
{
    if (newUsage == usage)
        return true;
    // Usage is fixed when the GPU buffer is created, so a change means a new buffer filled from
    // the copy. The new usage stays set even when none can be made, and applies to the next one.
    DestroyDeviceBuffer();
    usage = newUsage;
    return CreateDeviceBuffer(true);
}

bool GFXBufferStorage::Resize(u32 newCount)
{
    if (newCount == count)
        return true;
    const u64 oldBytes = u64(count) * elementSize, newBytes = u64(newCount) * elementSize;
    u8 *block = nullptr;
    if (newBytes)
    {
        // Made while the old copy still stands, so a refusal leaves the buffer as it was.
        block = MakeBlock(newBytes);
        if (!block)
            return false;
        // With 12-byte elements, going from 10 to 6 copies 72 bytes; going from 10 to 15 copies
        // 120 and leaves the last 60 as MakeBlock zeroed them.
        if (data)
            std::memcpy(block, data, size_t(oldBytes < newBytes ? oldBytes : newBytes));
    }
    ReplaceData(block, elementSize);
    // Set before the GPU buffer is made, which takes its size from the count. A GPU refusal does
    // not fail the resize, since the copy already stands.
    count = newCount;
    CreateDeviceBuffer(true);
    return true;
}

bool GFXBufferStorage::Save(File &file, u8 format)
{
    if (!Lock(kGFXLockRead, 0, 0, 0))
    {
        Log::Warning(kMessages[kind].saveChannel, kMessages[kind].saveLock);
        return false;
    }
    bool written = SaveHeader(file, kind, count, elementSize, format);
    written = written && file.WriteBytes(lockPointer, 1, lockSize);
    // The window was opened for reading, so this only closes it and uploads nothing.
    Unlock();
    if (!written)
        Log::Warning(kMessages[kind].saveChannel, kMessages[kind].saveWrite);
    return written;
}

bool GFXBufferStorage::SaveHeader(File &file, Kind kind, u32 elementCount, u8 size, u8 format)
{
    bool written = file.WriteUInt32(kStreamTag);
    written = written && file.WriteByte(kStreamVersion);
    written = written && file.WriteUInt32(elementCount);
    written = written && file.WriteByte(size);
    // The layout byte exists for vertices alone, so a reader must know the kind to find where the
    // elements begin.
    if (kind == kVertices)
        written = written && file.WriteByte(format);
    return written;
}

bool GFXBufferStorage::ReadStreamCount(File &file, u32 *streamCount, bool *tagged)
{
    u32 word = 0;
    bool read = file.ReadUInt32(&word);
    *tagged = word == kStreamTag;
    *streamCount = word;
    // The version is read and not looked at: every version so far has the same layout.
    u8 version = 0;
    // The real count replaces the tag put there above. If the version cannot be read the tag
    // remains, so the count means something only when the result is true.
    if (*tagged)
        read = read && file.ReadByte(&version) && file.ReadUInt32(streamCount);
    return read;
}

bool GFXBufferStorage::LoadElements(File &file)
{
    if (!AllocateData())
        return false;
    // A count of 0 passes the allocation but has no range to lock, so it ends here with false.
    if (!Lock(kGFXLockWrite, 0, 0, 0))
    {
        Log::Warning(kLogLoadSave, kMessages[kind].loadLock);
        return false;
    }
    file.ReadBytes(lockPointer, 1, lockSize);
    // Closing the write lock uploads the elements.
    Unlock();
    return true;
}

u32 GFXBufferStorage::GetBytesLeft(const File &file)
{
    const u32 cursor = file.GetCursor();
    // The comparison keeps the unsigned difference from wrapping: size 10 with the cursor at 12
    // gives 0, not 4294967294.
    return file.GetSize() > cursor ? file.GetSize() - cursor : 0;
}
