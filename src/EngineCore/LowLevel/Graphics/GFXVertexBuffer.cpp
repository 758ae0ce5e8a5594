// GFXVertexBuffer: creation, storage, locks and uploads, resizing and copies between layouts.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

bool GFXVertexBuffer::Create(u8 format, u8 usage, u32 flags, u32 count, GFXVertexBuffer **out)
{
    GFXVertexBuffer *buffer = Allocate();
    *out = buffer;
    if (!buffer)
        return false;
    buffer->vertexCount = count;
    buffer->usedCount = count;
    buffer->format = format;
    buffer->usage = usage;
    buffer->creationFlags = flags;
    buffer->stride = GFXVertexFormat::Get(format).stride;
    buffer->SetupComponentOffsets();
    return buffer->AllocateData();
}

GFXVertexBuffer *GFXVertexBuffer::Allocate()
{
    GFXVertexBuffer *buffer = QEL_NEW(GFXVertexBuffer, kMemMeshes);
    if (!buffer)
        Log::Error(kLogRendering, "Not enough memory to allocate vertex buffer");
    return buffer;
}

GFXVertexBuffer::GFXVertexBuffer()
    : vertexCount(0), stride(0), format(0), usage(kGFXBufferStatic), creationFlags(0), usedCount(0), stateBits(0),
      influences(4), lightmapSet(0), deviceBuffer(0)
{
    SetupComponentOffsets();
    Kernel::GetInstance()->RegisterVertexBuffer(this);
}

GFXVertexBuffer::~GFXVertexBuffer()
{
    FreeData();
    Kernel::GetInstance()->UnregisterVertexBuffer(this);
}

void GFXVertexBuffer::SetupComponentOffsets()
{
    std::memcpy(offsets, GFXVertexFormat::Get(format).offsets, sizeof(offsets));
}

bool GFXVertexBuffer::AllocateData()
{
    if (!storage.Allocate(u64(vertexCount) * stride))
    {
        Log::Error(kLogRendering, "Not enough memory to allocate vertex buffer data");
        return false;
    }
    // Without a GPU buffer the device draws from the CPU copy: not an error.
    if (storage.data)
        CreateDeviceBuffer(false);
    return true;
}

void GFXVertexBuffer::FreeData()
{
    storage.Free();
    DestroyDeviceBuffer();
}

bool GFXVertexBuffer::CreateDeviceBuffer(bool upload)
{
    GFXDevice *device = GFXBufferStorage::GetDevice();
    // An empty buffer has nothing to mirror.
    if (!device || !storage.data)
        return false;
    DestroyDeviceBuffer();
    if (!device->CreateVertexBuffer(&deviceBuffer, stride, vertexCount * stride, usage, creationFlags))
        return false;
    if (upload && Lock(kGFXLockWrite, 0, 0, 0))
        Unlock();
    return true;
}

void GFXVertexBuffer::DestroyDeviceBuffer()
{
    if (!deviceBuffer)
        return;
    if (GFXDevice *device = GFXBufferStorage::GetDevice())
        device->DestroyVertexBuffer(&deviceBuffer);
    deviceBuffer = 0;
}

bool GFXVertexBuffer::Lock(u8 mode, u32 first, u32 count, u8 flags)
{
    if (!vertexCount)
        Log::Warning(kLogDebug, "Locking an empty vertex buffer");
    return storage.Lock(mode, first, count, flags, stride, vertexCount);
}

void GFXVertexBuffer::Unlock()
{
    if (storage.HasWrittenRange())
        UploadLockedRange();
    storage.CloseWindow();
}

void GFXVertexBuffer::UploadLockedRange()
{
    GFXDevice *device = GFXBufferStorage::GetDevice();
    if (deviceBuffer && device)
        device->UpdateVertexBuffer(deviceBuffer, storage.lockOffset, storage.lockSize, storage.lockPointer,
                                   storage.lockFlags);
}

bool GFXVertexBuffer::SetDynamic(u8 newUsage)
{
    if (newUsage == usage)
        return true;
    DestroyDeviceBuffer();
    usage = newUsage;
    return CreateDeviceBuffer(true);
}

bool GFXVertexBuffer::Resize(u32 count)
{
    if (count == vertexCount)
        return true;
    if (!count)
    {
        FreeData();
        vertexCount = usedCount = 0;
        return true;
    }
    // The new storage is made while the old vertices are held aside, so a refusal can give
    // them back unchanged.
    const u32 oldCount = vertexCount, oldUsed = usedCount;
    const u32 oldBytes = storage.data ? vertexCount * stride : 0;
    u8 *old = storage.Detach();
    DestroyDeviceBuffer();
    vertexCount = usedCount = count;
    if (!AllocateData())
    {
        vertexCount = oldCount;
        usedCount = oldUsed;
        storage.Attach(old);
        CreateDeviceBuffer(true);
        return false;
    }
    if (old && storage.data)
    {
        const u32 newBytes = vertexCount * stride;
        std::memcpy(storage.data, old, oldBytes < newBytes ? oldBytes : newBytes);
    }
    GFXBufferStorage::FreeBlock(old);
    if (Lock(kGFXLockWrite, 0, 0, 0))
        Unlock();
    return true;
}

namespace
{
// The components copied between layouts as plain bytes, with their sizes; skin weights
// and indices go separately, as a pair.
const struct
{
    GFXVertexComponent component;
    u32 bytes;
} kCopiedComponents[] = {
    {kGFXVertexPosition, 12},  {kGFXVertexNormal, 12}, {kGFXVertexTexCoord0, 8},
    {kGFXVertexTexCoord1, 8},  {kGFXVertexTexCoord2, 8}, {kGFXVertexColor, 4},
};

void CopyComponent(u8 *to, s8 toOffset, const u8 *from, s8 fromOffset, u32 bytes)
{
    if (toOffset >= 0 && fromOffset >= 0)
        std::memcpy(to + toOffset, from + fromOffset, bytes);
}
} // namespace

bool GFXVertexBuffer::CopyFrom(GFXVertexBuffer *src, u32 srcFirst, u32 dstFirst, u32 count,
                               const Matrix44 *transform)
{
    if (!src || !src->Lock(kGFXLockRead, srcFirst, count, 0))
        return false;
    // Taken before this buffer locks: src may be this buffer.
    const u8 *from = src->storage.lockPointer;
    if (!Lock(kGFXLockWrite, dstFirst, count, 0))
    {
        src->Unlock();
        return false;
    }
    u8 *to = storage.lockPointer;
    const s8 *in = src->offsets;
    if (src->format == format)
        std::memmove(to, from, size_t(count) * stride);
    else
    {
        const bool skin = in[kGFXVertexWeights] >= 0 && offsets[kGFXVertexWeights] >= 0;
        for (u32 i = 0; i < count; ++i)
        {
            const u8 *s = from + size_t(i) * src->stride;
            u8 *d = to + size_t(i) * stride;
            for (const auto &entry : kCopiedComponents)
                CopyComponent(d, offsets[entry.component], s, in[entry.component], entry.bytes);
            if (skin)
            {
                CopyComponent(d, offsets[kGFXVertexWeights], s, in[kGFXVertexWeights], 4);
                CopyComponent(d, offsets[kGFXVertexIndices], s, in[kGFXVertexIndices], 4);
            }
        }
    }
    if (transform && in[kGFXVertexPosition] >= 0 && offsets[kGFXVertexPosition] >= 0)
        transform->TransformPoints(count, reinterpret_cast<const f32 *>(from + in[kGFXVertexPosition]), src->stride,
                                   reinterpret_cast<f32 *>(to + offsets[kGFXVertexPosition]), stride);
    if (transform && in[kGFXVertexNormal] >= 0 && offsets[kGFXVertexNormal] >= 0)
        transform->TransformNormals(count, reinterpret_cast<const f32 *>(from + in[kGFXVertexNormal]), src->stride,
                                    reinterpret_cast<f32 *>(to + offsets[kGFXVertexNormal]), stride);
    Unlock();
    src->Unlock();
    return true;
}
