// GFXVertexBuffer: the vertex stream that mesh files embed, written and read back.
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace
{
const u32 kStreamTag = 0xFFFFFFFFu;
const u8 kStreamVersion = 1;
// In the older stream a stride of 4 can only be the colour stream.
const u8 kColorStreamStride = 4;
} // namespace

bool GFXVertexBuffer::Save(File &file)
{
    if (!Lock(kGFXLockRead, 0, 0, 0))
    {
        Log::Warning(kLogRendering, "Could not lock vertex buffer data while attempting to save it");
        return false;
    }
    bool written = file.WriteUInt32(kStreamTag);
    written = written && file.WriteByte(kStreamVersion);
    written = written && file.WriteUInt32(vertexCount);
    written = written && file.WriteByte(stride);
    written = written && file.WriteByte(format);
    written = written && file.WriteBytes(storage.lockPointer, 1, storage.lockSize);
    Unlock();
    if (!written)
        Log::Warning(kLogRendering, "Could not write vertex buffer data while attempting to save it");
    return written;
}

bool GFXVertexBuffer::ReadStreamHeader(File &file)
{
    u32 word = 0;
    u8 version = 0;
    u32 count = 0;
    u8 streamStride = 0, streamFormat = 0;
    bool read = file.ReadUInt32(&word);
    const bool tagged = word == kStreamTag;
    if (tagged)
        read = read && file.ReadByte(&version) && file.ReadUInt32(&count);
    else
        count = word;
    read = read && file.ReadByte(&streamStride) && file.ReadByte(&streamFormat);
    if (!read)
    {
        Log::Warning(kLogLoadSave, "Could not read vertex buffer header");
        return false;
    }
    if (!tagged && streamStride == kColorStreamStride)
        streamFormat = kGFXVertexFormatColorStream;
    // Every reader takes the component offsets from the layout: a stride that differs from
    // the layout's would let them run past the vertices.
    if (streamStride != GFXVertexFormat::Get(streamFormat).stride)
    {
        Log::WarningF(kLogLoadSave, "Vertex buffer stride %u does not match vertex format %u", streamStride,
                      streamFormat);
        return false;
    }
    if (u64(count) * streamStride > GFXBufferStorage::GetBytesLeft(file))
    {
        Log::WarningF(kLogLoadSave, "Vertex buffer of %u vertices of %u bytes runs past its data", count, streamStride);
        return false;
    }
    vertexCount = usedCount = count;
    stride = streamStride;
    format = streamFormat;
    SetupComponentOffsets();
    return true;
}

bool GFXVertexBuffer::Load(File &file)
{
    FreeData();
    vertexCount = usedCount = 0;
    if (!ReadStreamHeader(file))
        return false;
    if (!vertexCount)
        return true;
    if (!AllocateData())
        return false;
    if (!Lock(kGFXLockReadWrite, 0, 0, 0))
    {
        Log::Warning(kLogLoadSave, "Could not lock vertex buffer data while attempting to load it");
        return false;
    }
    file.ReadBytes(storage.lockPointer, 1, storage.lockSize);
    Unlock();
    ComputeMaxInfluences();

    GFXDevice *device = GFXBufferStorage::GetDevice();
    if (!device || !device->UsesAlternativeVertexFormats())
        return true;
    if (format == kGFXVertexFormatPositionNormalTex)
        ConvertToReversedFormat(kGFXVertexFormatReversedPositionNormalTex);
    else if (format == kGFXVertexFormatPositionColorTex)
        ConvertToReversedFormat(kGFXVertexFormatReversedPositionColorTex);
    else if (format != kGFXVertexFormatColorStream)
        Log::Warning(kLogLoadSave, "Could not find suitable reversed vertex format");
    return true;
}
