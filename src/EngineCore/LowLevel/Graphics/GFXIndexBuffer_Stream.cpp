// GFXIndexBuffer: the index stream that mesh files embed, written and read back.
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"

// Loading empties the buffer first, and ReadStreamHeader sets the counts only once its checks
// pass, so a bad header leaves an empty buffer. LoadElements then relies on the count and element
// size set there.
bool GFXIndexBuffer::Save(File &file)
{
    return storage.Save(file, 0);
}

bool GFXIndexBuffer::ReadStreamHeader(File &file)
{
    u32 count = 0;
    bool tagged = false;
    u8 size = 0;
    if (!GFXBufferStorage::ReadStreamCount(file, &count, &tagged) || !file.ReadByte(&size))
    {
        Log::Warning(kLogLoadSave, "Could not read index buffer header");
        return false;
    }
    if (size != 2 && size != 4)
    {
        Log::WarningF(kLogLoadSave, "Index buffers hold 2- or 4-byte indices, not %u", size);
        return false;
    }
    // The product needs 64 bits: 0x80000000 indices of 2 bytes would wrap to 0 in 32 bits and
    // pass.
    if (u64(count) * size > GFXBufferStorage::GetBytesLeft(file))
    {
        Log::WarningF(kLogLoadSave, "Index buffer of %u indices of %u bytes runs past its data", count, size);
        return false;
    }
    storage.count = drawCount = indexLimit = count;
    storage.elementSize = size;
    return true;
}

bool GFXIndexBuffer::Load(File &file)
{
    storage.FreeData();
    storage.count = drawCount = indexLimit = 0;
    highestKnown = false;
    if (!ReadStreamHeader(file))
        return false;
    // A count of zero is a valid empty buffer, with no elements to read.
    return !storage.count || storage.LoadElements(file);
}
