// GFXVertexBuffer: creation, locks, resizing and copies between layouts.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

#include "EngineCore/Kernel/DeviceContext.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Matrix44.h"

// Creates vertex buffers, opens and closes their lock window, resizes them and copies vertices
// between layouts. The memory, the window and the GPU buffer belong to `storage`, to which most
// calls here pass straight on; this class adds the format id, the component offsets copied from
// the layout table and the used count. An object is known to the device context from constructor
// to destructor. CopyFrom ties the parts together: it locks the source for reading and this buffer
// for writing, then moves bytes by the two offset tables.
bool GFXVertexBuffer::Create(u8 format, u8 usage, u32 flags, u32 count, GFXVertexBuffer **out)
{
    GFXVertexBuffer *buffer = Allocate();
    *out = buffer;
    if (!buffer)
        return false;
    buffer->storage.count = count;
    buffer->usedCount = count;
    buffer->format = format;
    buffer->storage.usage = usage;
    buffer->storage.creationFlags = flags;
    buffer->storage.elementSize = GFXVertexFormat::Get(format).stride;
    buffer->SetupComponentOffsets();
    return buffer->storage.AllocateData();
}

GFXVertexBuffer *GFXVertexBuffer::Allocate()
{
    GFXVertexBuffer *buffer = QEL_NEW(GFXVertexBuffer, kMemMeshes);
    if (!buffer)
        Log::Error(kLogRendering, "Not enough memory to allocate vertex buffer");
    return buffer;
}

GFXVertexBuffer::GFXVertexBuffer()
    : storage(GFXBufferStorage::kVertices), format(0), usedCount(0), stateBits(0), influences(4),
      lightmapSet(0)
{
    // Format 0 has no components, so every offset is -1 until Create or Load picks a layout.
    SetupComponentOffsets();
    DeviceContext::Get().RegisterVertexBuffer(this);
}

GFXVertexBuffer::~GFXVertexBuffer()
{
    storage.FreeData();
    // Without this the device context would keep a pointer to a destroyed buffer.
    DeviceContext::Get().UnregisterVertexBuffer(this);
}

// Component readers use this copy and not the table, so it must be refreshed whenever `format`
// changes.
void GFXVertexBuffer::SetupComponentOffsets()
{
    std::memcpy(offsets, GFXVertexFormat::Get(format).offsets, sizeof(offsets));
}

bool GFXVertexBuffer::Lock(u8 mode, u32 first, u32 count, u8 flags)
{
    return storage.Lock(mode, first, count, flags);
}

void GFXVertexBuffer::Unlock()
{
    storage.Unlock();
}

bool GFXVertexBuffer::SetDynamic(u8 usage)
{
    return storage.SetDynamic(usage);
}

bool GFXVertexBuffer::Resize(u32 count)
{
    // An equal count also leaves a lowered used count alone: with 100 vertices and 40 in use,
    // Resize(100) keeps 40, while Resize(120) makes it 120.
    if (count == storage.count)
        return true;
    if (!storage.Resize(count))
        return false;
    usedCount = count;
    return true;
}

namespace
{
// The components copied between layouts as plain bytes, with their sizes; skin weights
// and indices go separately, as a pair.
const struct
{
    // Tangents need no entry: layout 4 alone has them, and equal layouts are copied whole.
    GFXVertexComponent component;
    u32 bytes;
} kCopiedComponents[] = {
    {kGFXVertexPosition, 12}, {kGFXVertexNormal, 12},   {kGFXVertexTexCoord0, 8},
    {kGFXVertexTexCoord1, 8}, {kGFXVertexTexCoord2, 8}, {kGFXVertexColor, 4},
};

// A component missing on either side is skipped, so the destination keeps the bytes it had there.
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
    const u32 inStride = src->GetStride(), outStride = GetStride();
    // memmove, because a buffer copied onto itself may overlap, as when vertices 0 to 9 go to 5 to
    // 14.
    if (src->format == format)
        std::memmove(to, from, size_t(count) * outStride);
    else
    {
        // Testing the weights is enough: each layout with weights also has indices.
        const bool skin = in[kGFXVertexWeights] >= 0 && offsets[kGFXVertexWeights] >= 0;
        for (u32 i = 0; i < count; ++i)
        {
            const u8 *s = from + size_t(i) * inStride;
            u8 *d = to + size_t(i) * outStride;
            for (const auto &entry : kCopiedComponents)
                CopyComponent(d, offsets[entry.component], s, in[entry.component], entry.bytes);
            if (skin)
            {
                CopyComponent(d, offsets[kGFXVertexWeights], s, in[kGFXVertexWeights], 4);
                CopyComponent(d, offsets[kGFXVertexIndices], s, in[kGFXVertexIndices], 4);
            }
        }
    }
    // Replaces the positions just copied. Both strides are passed since layouts differ: from
    // layout 1 to 18, positions are read at byte 0 of every 32 and written at byte 24 of every 36.
    if (transform && in[kGFXVertexPosition] >= 0 && offsets[kGFXVertexPosition] >= 0)
        transform->TransformPoints(count, reinterpret_cast<const f32 *>(from + in[kGFXVertexPosition]),
                                   inStride, reinterpret_cast<f32 *>(to + offsets[kGFXVertexPosition]),
                                   outStride);
    if (transform && in[kGFXVertexNormal] >= 0 && offsets[kGFXVertexNormal] >= 0)
        transform->TransformNormals(count, reinterpret_cast<const f32 *>(from + in[kGFXVertexNormal]),
                                    inStride, reinterpret_cast<f32 *>(to + offsets[kGFXVertexNormal]),
                                    outStride);
    Unlock();
    src->Unlock();
    return true;
}
