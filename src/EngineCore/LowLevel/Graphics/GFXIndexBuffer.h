// GFXIndexBuffer: 2- or 4-byte vertex indices, a CPU copy mirrored into a GPU buffer.
#pragma once

#include "EngineCore/LowLevel/Core/RefCounted.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferStorage.h"

class File;

// Follows GFXVertexBuffer: the CPU copy is the source of truth, an unlock after writing
// uploads the locked range, the kernel lists every live buffer for a lost context. The
// device draws 2-byte indices only, so Optimize narrows a buffer wherever its values allow.
// Main thread only.
class GFXIndexBuffer : public RefCounted
{
  public:
    // A new buffer of `count` zeroed indices of 2 or 4 bytes. False with *out null when the
    // object cannot be allocated or the index size is neither; false with *out set when
    // only the storage cannot, and the caller releases it.
    static bool Create(u8 indexSize, u8 usage, u32 flags, u32 count, GFXIndexBuffer **out);
    // An empty buffer of 4-byte indices, for Load; null when memory runs out.
    static GFXIndexBuffer *Allocate();

    GFXIndexBuffer();
    ~GFXIndexBuffer() override;
    void Release() override { ReleaseReference(this); }

    // As GFXVertexBuffer::Lock and Unlock, on indices.
    bool Lock(u8 mode, u32 first, u32 count, u8 flags);
    void Unlock();
    bool SetDynamic(u8 usage);
    // Keeps the first indices, zeroes new ones; the draw count and the index limit follow.
    bool Resize(u32 count);
    // Copies `count` indices of src, from srcFirst, over this buffer's from dstFirst, adding
    // *baseVertex when given; a 2-byte destination keeps the low 16 bits.
    bool CopyFrom(GFXIndexBuffer *src, u32 srcFirst, u32 dstFirst, u32 count, const u32 *baseVertex);
    // Narrows 4-byte indices to 2 bytes when every value fits, and with `reorder` brings
    // forward, after each triangle, the later triangle sharing most indices with it. True
    // when either changed the buffer.
    bool Optimize(bool reorder);

    // The largest index value held (0 for an empty buffer), counted again after a write
    // lock, a resize, a load or a write through WriteLockedIndex, so that owners can tell
    // cheaply whether every index names one of their vertices.
    u32 GetHighestIndex() const;
    // True when every index lies below `vertexCount` (an empty buffer always).
    bool IndicesBelow(u32 vertexCount) const { return !storage.count || GetHighestIndex() < vertexCount; }
    // Index `index` of the open lock window; false, nothing read or written, when the window
    // is closed or does not hold it. A write keeps the low 16 bits in a 2-byte buffer; it
    // changes memory under any lock mode, and the unlock sends it unless the lock was a read.
    bool ReadLockedIndex(u32 index, u32 &value) const;
    bool WriteLockedIndex(u32 index, u32 value);

    // The stream that mesh files embed: tag 0xFFFFFFFF, version 1, count, index size, the
    // indices. Load also reads the older stream without tag and version.
    bool Save(File &file);
    bool Load(File &file);

    // The GPU buffer, rebuilt on a lost context; false when the device refuses one.
    bool CreateDeviceBuffer(bool upload) { return storage.CreateDeviceBuffer(upload); }
    void DestroyDeviceBuffer() { storage.DestroyDeviceBuffer(); }

    u32 GetIndexCount() const { return storage.count; }
    // The indices the device draws; owners lower it when they use a prefix.
    u32 GetDrawCount() const { return drawCount; }
    void SetDrawCount(u32 count) { drawCount = count; }
    // The most indices the device draws under its index-limit option.
    u32 GetIndexLimit() const { return indexLimit; }
    void SetIndexLimit(u32 limit) { indexLimit = limit; }
    u8 GetIndexSize() const { return storage.elementSize; }
    u8 GetUsage() const { return storage.usage; }
    u32 GetCreationFlags() const { return storage.creationFlags; }
    u8 *GetData() const { return storage.data; }
    u8 *GetLockPointer() const { return storage.lockPointer; }
    u8 GetLockMode() const { return storage.lockMode; }
    u32 GetLockOffset() const { return storage.lockOffset; }
    u32 GetLockSize() const { return storage.lockSize; }
    u8 GetLockFlags() const { return storage.lockFlags; }
    u32 GetDeviceBuffer() const { return storage.deviceBuffer; }

  private:
    bool Narrow();
    bool Reorder();
    bool ReadStreamHeader(File &file);

    // The index count, the index size, the usage, the creation flags and the GPU buffer
    // are the storage's.
    GFXBufferStorage storage;
    u32 drawCount;
    u32 indexLimit;
    // GetHighestIndex's count, valid while highestKnown is set.
    mutable u32 highestIndex;
    mutable bool highestKnown;
};
