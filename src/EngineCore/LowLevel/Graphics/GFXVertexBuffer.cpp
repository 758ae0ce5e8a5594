// GFXVertexBuffer: the vertex formats, creation, locks, resizing and fixed-point storage.
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace
{
struct VertexFormat
{
    u8 stride;
    // Position, normal, texture coordinates 0, 1 and 2, colour, weights, indices, tangent.
    s8 offsets[kGFXVertexComponentCount];
};

const VertexFormat kFormats[GFXVertexBuffer::kFormatCount] = {
    {32, {0, 12, 24, -1, -1, -1, -1, -1, -1}}, {40, {0, 12, 24, -1, -1, -1, 32, 36, -1}},
    {4, {-1, -1, -1, -1, -1, 0, -1, -1, -1}},  {16, {-1, -1, -1, -1, -1, -1, -1, -1, 0}},
    {16, {0, -1, -1, -1, -1, 12, -1, -1, -1}}, {24, {0, -1, 16, -1, -1, 12, -1, -1, -1}},
    {8, {-1, -1, 0, -1, -1, -1, -1, -1, -1}},  {44, {0, 12, 28, 36, -1, 24, -1, -1, -1}},
    {40, {0, 12, 24, 32, -1, -1, -1, -1, -1}}, {48, {0, 12, 24, 32, -1, -1, 40, 44, -1}},
    {52, {0, 12, 28, 36, 44, 24, -1, -1, -1}}, {44, {0, 12, 28, -1, -1, 24, 36, 40, -1}},
    {52, {0, 12, 28, 36, -1, 24, 44, 48, -1}}, {60, {0, 12, 28, 36, 44, 24, 52, 56, -1}},
    {36, {0, 12, 28, -1, -1, 24, -1, -1, -1}}, {24, {12, -1, 0, -1, -1, 8, -1, -1, -1}},
    {32, {20, 8, 0, -1, -1, -1, -1, -1, -1}},  {36, {24, 12, 0, -1, -1, 8, -1, -1, -1}},
    {16, {4, -1, -1, -1, -1, 0, -1, -1, -1}},  {20, {0, -1, 12, -1, -1, -1, -1, -1, -1}},
    {20, {8, -1, 0, -1, -1, -1, -1, -1, -1}},
};

// The float words each format keeps in 16.16 fixed point (byte offsets in the vertex).
struct FixedPointWords
{
    u8 format;
    u8 count;
    u8 offsets[10];
};

const FixedPointWords kFixedPointWords[] = {
    {1, 8, {0, 4, 8, 12, 16, 20, 24, 28}},
    {2, 8, {0, 4, 8, 12, 16, 20, 24, 28}},
    {17, 8, {0, 4, 8, 12, 16, 20, 24, 28}},
    {9, 10, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}},
    {10, 10, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36}},
    {5, 3, {0, 4, 8}},
    {6, 5, {0, 4, 8, 16, 20}},
    {16, 5, {0, 4, 12, 16, 20}},
    {7, 2, {0, 4}},
};

// Truncated toward zero; values whose 16.16 form does not fit saturate.
s32 ToFixedPoint(f32 value)
{
    const f64 scaled = f64(value) * 65536.0;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return 0x7FFFFFFF;
    if (scaled <= -2147483648.0)
        return s32(-0x7FFFFFFF - 1);
    return s32(scaled);
}
} // namespace

GFXVertexBuffer::GFXVertexBuffer()
{
    Kernel::GetInstance()->RegisterVertexBuffer(this);
}

GFXVertexBuffer::~GFXVertexBuffer()
{
    storage.DestroyDeviceBuffer();
    Kernel::GetInstance()->UnregisterVertexBuffer(this);
}

void GFXVertexBuffer::SetFormat(u8 newFormat)
{
    format = newFormat;
    if (newFormat >= 1 && newFormat <= kFormatCount)
    {
        stride = kFormats[newFormat - 1].stride;
        std::memcpy(offsets, kFormats[newFormat - 1].offsets, sizeof(offsets));
    }
    else
    {
        stride = 0;
        std::memset(offsets, -1, sizeof(offsets));
    }
}

bool GFXVertexBuffer::Create(u8 format, u8 usage, u32 flags, u32 count, GFXVertexBuffer **out)
{
    GFXVertexBuffer *buffer = QEL_NEW(GFXVertexBuffer, kMemMeshes);
    *out = buffer;
    if (!buffer)
    {
        Log::Error(kLogRendering, "Not enough memory to allocate vertex buffer");
        return false;
    }
    buffer->SetFormat(format);
    buffer->usage = usage;
    buffer->flags = flags;
    const u64 size = u64(count) * buffer->stride;
    Buffer &data = buffer->storage.GetData();
    if (size > 0xFFFFFFFFu || (size && (!data.Reserve(u32(size)) || !data.SetSize(u32(size)))))
    {
        Log::Error(kLogRendering, "Not enough memory to allocate vertex buffer data");
        return false;
    }
    if (size)
        std::memset(data.GetData(), 0, size_t(size));
    buffer->vertexCount = count;
    buffer->usedCount = count;
    return true;
}

bool GFXVertexBuffer::Lock(u8 mode, u32 first, u32 count, u8)
{
    if (vertexCount == 0)
        Log::Warning(kLogDebug, "Locking an empty vertex buffer");
    const u64 offset = u64(first) * stride;
    const u64 size = u64(count ? count : vertexCount) * stride;
    Buffer &data = storage.GetData();
    // A range past the vertices would hand out memory beyond the copy.
    if (size == 0 || !data.GetData() || offset + size > data.GetSize())
    {
        lockPointer = nullptr;
        return false;
    }
    lockMode = mode;
    lockPointer = data.GetData() + offset;
    return true;
}

void GFXVertexBuffer::Unlock()
{
    // The device copy is rebuilt whole from the CPU copy.
    if (lockPointer && lockMode != kGFXLockRead && storage.GetDeviceBuffer())
        storage.CreateDeviceBuffer(true);
    lockPointer = nullptr;
    lockMode = 0;
}

bool GFXVertexBuffer::Resize(u32 count)
{
    if (count == vertexCount)
        return true;
    const u64 size = u64(count) * stride;
    if (size > 0xFFFFFFFFu)
        return false;
    Buffer resized;
    if (size && (!resized.Reserve(u32(size)) || !resized.SetSize(u32(size))))
        return false;
    const Buffer &old = storage.GetData();
    const u32 kept = old.GetSize() < size ? old.GetSize() : u32(size);
    if (size)
    {
        std::memset(resized.GetData(), 0, size_t(size));
        if (kept)
            std::memcpy(resized.GetData(), old.GetData(), kept);
    }
    if (!storage.GetData().Assign(resized))
        return false;
    vertexCount = count;
    usedCount = count;
    if (storage.GetDeviceBuffer())
        storage.CreateDeviceBuffer(true);
    return true;
}

void GFXVertexBuffer::SetFixedPoint(bool fixed)
{
    if (fixedPoint == fixed || !Lock(kGFXLockReadWrite, 0, 0, 0))
        return;
    for (const FixedPointWords &words : kFixedPointWords)
    {
        if (words.format != format)
            continue;
        for (u32 v = 0; v < vertexCount; ++v)
        {
            u8 *vertex = lockPointer + u64(v) * stride;
            for (u32 i = 0; i < words.count; ++i)
            {
                u8 *word = vertex + words.offsets[i];
                if (fixed)
                {
                    f32 value;
                    std::memcpy(&value, word, 4);
                    const s32 converted = ToFixedPoint(value);
                    std::memcpy(word, &converted, 4);
                }
                else
                {
                    s32 value;
                    std::memcpy(&value, word, 4);
                    const f32 converted = f32(value) * (1.0f / 65536.0f);
                    std::memcpy(word, &converted, 4);
                }
            }
        }
    }
    Unlock();
    fixedPoint = fixed;
}
