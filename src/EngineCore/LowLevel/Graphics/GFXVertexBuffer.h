// GFXVertexBuffer: a reference-counted vertex buffer in one of the vertex formats, its bytes
// kept beside the device copy.
// Not yet: no streams, layout conversions or skin weights; a dynamic buffer gets no GPU copy.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"

// The components a vertex can hold, in the order of the offsets.
enum GFXVertexComponent : u32
{
    kGFXVertexPosition = 0,
    kGFXVertexNormal = 1,
    kGFXVertexTexCoord0 = 2,
    kGFXVertexTexCoord1 = 3,
    kGFXVertexTexCoord2 = 4,
    kGFXVertexColor = 5,
    kGFXVertexWeights = 6,
    kGFXVertexIndices = 7,
    kGFXVertexTangent = 8,
    kGFXVertexComponentCount = 9,
};

enum GFXLockMode : u8
{
    kGFXLockRead = 1,
    kGFXLockWrite = 2,
    kGFXLockReadWrite = 3,
};

// Every live vertex buffer is listed by the kernel, so a lost graphics context can be
// rebuilt from the CPU copy. Main thread only.
class GFXVertexBuffer : public RefCounted
{
  public:
    // Formats 1 to 21.
    static constexpr u8 kFormatCount = 21;

    // A buffer of `count` zeroed vertices of the format (stride 0 outside 1..21); usage 1 is
    // dynamic. False when the object cannot be made (`*out` null) or its storage cannot
    // (`*out` holds the buffer, which the caller releases).
    static bool Create(u8 format, u8 usage, u32 flags, u32 count, GFXVertexBuffer **out);

    GFXVertexBuffer();
    ~GFXVertexBuffer() override;
    void Release() override { ReleaseReference(this); }

    // Opens vertices [first, first + count) (count 0: all of them) for reading, writing or
    // both; false for an empty range or a buffer without storage.
    bool Lock(u8 mode, u32 first, u32 count, u8 flags);
    // Ends the lock; unless it was a read lock, the device copy gets the bytes.
    void Unlock();
    u8 *GetLockPointer() const { return lockPointer; }
    // Keeps the common prefix, zeroes the rest; false, with the buffer unchanged, when the
    // memory cannot be had.
    bool Resize(u32 count);
    // Turns the float components of the format into 16.16 fixed point and back.
    void SetFixedPoint(bool fixed);
    bool IsFixedPoint() const { return fixedPoint; }

    u32 GetVertexCount() const { return vertexCount; }
    u8 GetStride() const { return stride; }
    u8 GetFormat() const { return format; }
    u8 GetUsage() const { return usage; }
    // Byte offset of the component inside a vertex, -1 when the format lacks it.
    s8 GetComponentOffset(u32 component) const
    {
        return component < kGFXVertexComponentCount ? offsets[component] : -1;
    }

    bool SetData(u32 size, const void *bytes) { return storage.SetData(size, bytes); }
    const Buffer &GetData() const { return storage.GetData(); }
    void SetDynamic(bool value) { storage.SetDynamic(value); }

    bool CreateDeviceBuffer(bool upload) { return storage.CreateDeviceBuffer(upload); }
    void DestroyDeviceBuffer() { storage.DestroyDeviceBuffer(); }
    u32 GetDeviceBuffer() const { return storage.GetDeviceBuffer(); }

  private:
    void SetFormat(u8 newFormat);

    GFXBufferStorage storage{false};
    u32 vertexCount = 0;
    u32 usedCount = 0;
    u32 flags = 0;
    u8 stride = 0;
    u8 format = 0;
    u8 usage = 0;
    u8 lockMode = 0;
    u8 *lockPointer = nullptr;
    bool fixedPoint = false;
    s8 offsets[kGFXVertexComponentCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};
