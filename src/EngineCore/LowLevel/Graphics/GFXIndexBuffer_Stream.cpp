// GFXIndexBuffer: the index stream that mesh files embed, written and read back.
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

namespace
{
const u32 kStreamTag = 0xFFFFFFFFu;
const u8 kStreamVersion = 1;
} // namespace

bool GFXIndexBuffer::Save(File &file)
{
    if (!Lock(kGFXLockRead, 0, 0, 0))
    {
        Log::Warning(kLogLoadSave, "Could not lock index buffer data while attempting to save it");
        return false;
    }
    bool written = file.WriteUInt32(kStreamTag);
    written = written && file.WriteByte(kStreamVersion);
    written = written && file.WriteUInt32(indexCount);
    written = written && file.WriteByte(indexSize);
    written = written && file.WriteBytes(storage.lockPointer, 1, storage.lockSize);
    Unlock();
    if (!written)
        Log::Warning(kLogLoadSave, "Could not write index buffer data while attempting to save it");
    return written;
}

bool GFXIndexBuffer::ReadStreamHeader(File &file)
{
    u32 word = 0;
    u8 version = 0;
    u32 count = 0;
    u8 size = 0;
    bool read = file.ReadUInt32(&word);
    if (word == kStreamTag)
        read = read && file.ReadByte(&version) && file.ReadUInt32(&count);
    else
        count = word;
    read = read && file.ReadByte(&size);
    if (!read)
    {
        Log::Warning(kLogLoadSave, "Could not read index buffer header");
        return false;
    }
    if (size != 2 && size != 4)
    {
        Log::WarningF(kLogLoadSave, "Index buffers hold 2- or 4-byte indices, not %u", size);
        return false;
    }
    if (u64(count) * size > GFXBufferStorage::GetBytesLeft(file))
    {
        Log::WarningF(kLogLoadSave, "Index buffer of %u indices of %u bytes runs past its data", count, size);
        return false;
    }
    indexCount = drawCount = indexLimit = count;
    indexSize = size;
    return true;
}

bool GFXIndexBuffer::Load(File &file)
{
    FreeData();
    indexCount = drawCount = indexLimit = 0;
    if (!ReadStreamHeader(file))
        return false;
    if (!indexCount)
        return true;
    if (!AllocateData())
        return false;
    if (!Lock(kGFXLockWrite, 0, 0, 0))
    {
        Log::Warning(kLogLoadSave, "Could not lock index buffer data while attempting to load it");
        return false;
    }
    file.ReadBytes(storage.lockPointer, 1, storage.lockSize);
    Unlock();
    return true;
}
