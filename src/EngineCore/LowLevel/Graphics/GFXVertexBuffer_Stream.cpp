// GFXVertexBuffer: the vertex stream that mesh files embed, written and read back.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace
{
// In the older stream a stride of 4 can only be the colour stream.
const u8 kColorStreamStride = 4;
} // namespace

bool GFXVertexBuffer::Save(File &file)
{
    return storage.Save(file, format);
}

bool GFXVertexBuffer::ReadStreamHeader(File &file)
{
    u32 count = 0;
    bool tagged = false;
    u8 streamStride = 0, streamFormat = 0;
    if (!GFXBufferStorage::ReadStreamCount(file, &count, &tagged) || !file.ReadByte(&streamStride) ||
        !file.ReadByte(&streamFormat))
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
        Log::WarningF(kLogLoadSave, "Vertex buffer of %u vertices of %u bytes runs past its data", count,
                      streamStride);
        return false;
    }
    storage.count = usedCount = count;
    storage.elementSize = streamStride;
    format = streamFormat;
    SetupComponentOffsets();
    return true;
}

bool GFXVertexBuffer::Load(File &file)
{
    storage.FreeData();
    storage.count = usedCount = 0;
    if (!ReadStreamHeader(file))
        return false;
    if (!storage.count)
        return true;
    if (!storage.LoadElements(file))
        return false;
    ComputeMaxInfluences();

    GFXDevice *device = DeviceContext::Get().graphicsDevice;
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
