// GFXBufferStorage: allocation of the CPU copy and the bounds of the lock window.
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"

#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

bool GFXBufferStorage::Allocate(u64 bytes)
{
    Free();
    if (!bytes)
        return true;
    if (bytes > 0xFFFFFFFFull)
        return false;
    data = static_cast<u8 *>(ArrayBlock::Allocate(u32(bytes), 1, kMemMeshes, __FILE__, __LINE__));
    if (!data)
        return false;
    std::memset(data, 0, size_t(bytes));
    return true;
}

void GFXBufferStorage::Free()
{
    FreeBlock(Detach());
}

u8 *GFXBufferStorage::Detach()
{
    u8 *block = data;
    data = nullptr;
    CloseWindow();
    return block;
}

void GFXBufferStorage::Attach(u8 *block)
{
    Free();
    data = block;
}

void GFXBufferStorage::FreeBlock(u8 *block)
{
    ArrayBlock::Release(block, 1);
}

bool GFXBufferStorage::Lock(u8 mode, u32 first, u32 count, u8 flags, u32 elementSize, u32 elementCount)
{
    CloseWindow();
    if (!count)
        count = elementCount;
    const u64 size = u64(count) * elementSize;
    if (!size || !data)
        return false;
    if (u64(first) + count > elementCount)
    {
        Log::WarningF(kLogDebug, "Locking %u elements from %u in a buffer of %u", count, first, elementCount);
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

void GFXBufferStorage::CloseWindow()
{
    lockPointer = nullptr;
    lockOffset = 0;
    lockSize = 0;
    lockMode = 0;
    lockFlags = 0;
}

GFXDevice *GFXBufferStorage::GetDevice()
{
    return Kernel::GetInstance()->GetGFXDevice();
}

u32 GFXBufferStorage::GetBytesLeft(const File &file)
{
    const u32 cursor = file.GetCursor();
    return file.GetSize() > cursor ? file.GetSize() - cursor : 0;
}
